// Placeholders until the video layer is built.
#include "qvid.h"

int qVidInitGlobals() { return 0; }
int qVidFreeWorkBuffer() { return 0; }
int qVidUpdateWindowRect() { return 0; }
void qVidRestoreIconic() {}
void qVidClose() {}
int qVidRenderMode = 0;
