// Placeholders until the list pool and the archive module are built.
#include "qlist.h"
#include "qutl_qar.h"

void qListPoolInit(int) {}
void* qListPoolFree() { return nullptr; }
int qUtlInit() { return 0; }
int qUtlShutdown() { return 0; }
