// Placeholders until the scene archive and the 3D device's drawing are built.
#include "gcls.h"

QTextureEntry* gClsArchiveResolveTexture(int32_t) { return nullptr; }
void gClsArchiveFreeStack() {}
int gwCameraRenderDirect3D(gwNode*, int) { return 0; }
int gClsWriteArchive(const char*) { return -1; }
int gClsReadArchive(const char*) { return -1; }
gwNode* gwNodeFindSubNode(gwNode*, const char*) { return nullptr; }
int gwNodeSetLighting(gwNode*, int) { return 0; }
int ClutterAddTemplate(const char*) { return 0; }
