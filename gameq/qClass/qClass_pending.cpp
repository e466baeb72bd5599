// Placeholders until the 3D device's drawing is built.
#include "gcls.h"

int gwCameraRenderDirect3D(gwNode*, int) { return 0; }
int ClutterAddTemplate(const char*) { return 0; }
