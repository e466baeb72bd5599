// Placeholders until the sound module is built. qSndInit reports success (1)
// as the module does; CD audio is not enabled, so a stop returns 0.
#include "qsnd.h"

int qSndInit(PlatWindow*) { return 1; }
int qSndClose() { return 1; }
void qSndCdOnNotify(int, int) {}
int qSndCdStop() { return 0; }
