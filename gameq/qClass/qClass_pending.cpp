// Placeholders until the scene graph is built.
#include "gcls.h"

int gClsInit() { return 0; }
int gClsShutdown() { return 0; }
