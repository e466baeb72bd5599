// Placeholders until the render walk and the scene archive are built.
#include "gcls.h"

QTextureEntry* gClsArchiveResolveTexture(int32_t) { return nullptr; }
gwRenderHook gwSetPreRenderHook(gwRenderHook) { return nullptr; }
gwRenderHook gwSetPostRenderHook(gwRenderHook) { return nullptr; }
void gClsArchiveFreeStack() {}
