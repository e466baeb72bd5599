// Placeholders until the model module is built.
#include "gmod.h"

int gModInit() { return 0; }
int gModShutdown() { return 0; }
void gModSetMergeEnable(int) {}
