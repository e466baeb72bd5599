// Placeholders until the weapon engine is built.
#include "qwep.h"

int qWepInit() { return 0; }
int qWepShutdown() { return 0; }
