// Placeholders until the weapon engine is built.
#include "qwep.h"

int qWepInit() { return 0; }
int qWepShutdown() { return 0; }
int qWepSetHitCallback(void*, gwNode*, int, QWepHitCallback) { return 0; }
int qWepSetCollideCallback(void*, gwNode*, QWepCollideCallback) { return 0; }
