// Placeholders until the 3D device's drawing is built.
#include "gcls.h"

int gwCameraRenderDirect3D(gwNode*, int) { return 0; }
