// Placeholders until the 2D layer is built.
#include "qtwod.h"

void qTwoDOverlaySetTarget(uint16_t*, int32_t, int32_t, int32_t) {}
void qTwoDFreeImageTiles(QImage*) {}
void qTwoDOverlayUpdate(float) {}
