// Placeholders until the Direct3D model drawing and its lighting are built.
#include "gmod.h"

int gModDrawDirect3D(gwNode*, uint32_t) { return 0; }
int gModAllocBatchBuffers() { return 0; }
void gModFreeBatchBuffers() {}
int gModDrawHaloDirect3D(const QVec3*, uint32_t, QModelHalo*) { return 0; }
int32_t gModSelectLightsDirect3D(const QVec3*, float) { return 0; }
void gModSortLightsDirect3D() {}
void gModBakeStaticLights(QModel3D*) {}
int gModLightPolygonDirect3D(QClipPolygon*, int32_t, const float*, int32_t) { return 0; }
int gModHasLightMapLight(const QClipPolygon*) { return 0; }
