// Placeholders until the scene graph is built.
#include "gcls.h"

int gClsInit() { return 0; }
int gClsShutdown() { return 0; }
int gwWindowGetOrigin(gwNode*, int32_t*, int32_t*) { return 5; }
int gwWindowGetResolution(gwNode*, int32_t*, int32_t*) { return 5; }
void* gwDIHitOwner(gwNode*) { return nullptr; }
QTextureEntry* gClsArchiveResolveTexture(int32_t) { return nullptr; }
