// Placeholders until the input module is built.
#include "qin.h"

int qInInit(PlatWindow*, void*) { return 0; }
int qInShutdown() { return 0; }
int qInMouseShutdown() { return 1; }
void qInResume() {}
void qInSuspend() {}
