// Placeholders until the model drawing is built.
#include "gmod.h"

int gModDrawSoftware(gwNode*, uint32_t) { return 0; }
int gModDrawDirect3D(gwNode*, uint32_t) { return 0; }
int gModAllocBatchBuffers() { return 0; }
void gModFreeBatchBuffers() {}
void gModCollectLights(gwNode**, gwLightData**, int32_t) {}
void gModShadowRenderModel(QModel3D*) {}
void gModShadowRenderNode(gwNode*) {}
