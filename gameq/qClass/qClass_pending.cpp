// Placeholders until the scene archive and the 3D device's drawing are built.
#include "gcls.h"

QTextureEntry* gClsArchiveResolveTexture(int32_t) { return nullptr; }
void gClsArchiveFreeStack() {}
int gwCameraRenderDirect3D(gwNode*, int) { return 0; }
int gClsReloadModels(gwNode*, int) { return 1; }
