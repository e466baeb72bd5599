// Placeholders until the software renderer is built.
#include "qrndr.h"

int qRndrInit() { return 0; }
int qRndrShutdown() { return 0; }
