// Placeholders until light subdivision on the 3D device is built.
#include "gmod.h"

int gModNeedsSubdivision(const QClipPolygon*) { return 0; }
int gModDrawSubdividedDirect3D(QClipPolygon*) { return 0; }
