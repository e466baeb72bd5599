// Placeholders until the animation and effects module is built.
#include "qeff.h"

int qEffInit() { return 0; }
int qEffShutdown() { return 0; }
