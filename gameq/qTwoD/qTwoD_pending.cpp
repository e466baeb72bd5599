// Placeholders until the 2D overlay is built.
#include "qtwod.h"

void qTwoDOverlaySetTarget(uint16_t*, int32_t, int32_t, int32_t) {}
void qTwoDOverlayUpdate(float) {}
