// Placeholders until the Direct3D model drawing, projected shadows and puffers are built.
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
void gModShadowRenderModel(QModel3D*) {}
void gModShadowRenderNode(gwNode*) {}
void gModSetWindStaticVelocity(const QVec3*) {}
void gModSetWindRandomMaxSpeed(float) {}
void gModSetWindRandomAccel(float) {}
void gModSetWindRandomAngVel(float) {}
int gModPreLightWorld() { return 0; }
void gModPufferStart(int) {}
void gModPufferTickInit() {}
void gModPufferStop() {}
QPuffer* gModPufferNew() { return nullptr; }
int gModPufferFree(QPuffer*) { return 0; }
void gModPufferSetEnabled(QPuffer*, int) {}
void gModPufferSetNode(QPuffer*, gwNode*) {}
void gModPufferSetPosition(QPuffer*, const QVec3*) {}
void gModPufferSetVelocity(QPuffer*, const QVec3*) {}
void gModPufferSetVelocityOffset(QPuffer*, const QVec3*) {}
void gModPufferSetVelocityMin(QPuffer*, const QVec3*) {}
void gModPufferSetVelocityMax(QPuffer*, const QVec3*) {}
void gModPufferSetAcceleration(QPuffer*, const QVec3*) {}
void gModPufferSetDistanceDriven(QPuffer*, int) {}
void gModPufferSetInterval(QPuffer*, float) {}
void gModPufferSetSizeMin(QPuffer*, float) {}
void gModPufferSetSizeMax(QPuffer*, float) {}
void gModPufferSetLifetimeMin(QPuffer*, float) {}
void gModPufferSetLifetimeMax(QPuffer*, float) {}
void gModPufferSetStartAgeMin(QPuffer*, float) {}
void gModPufferSetStartAgeMax(QPuffer*, float) {}
void gModPufferSetJitter(QPuffer*, float) {}
void gModPufferSetDrag(QPuffer*, float) {}
void gModPufferSetWindFactor(QPuffer*, float) {}
void gModPufferSetDepthBias(QPuffer*, float) {}
void gModPufferSetBurstCount(QPuffer*, int32_t) {}
void gModPufferSetNearFade(QPuffer*, float, float) {}
void gModPufferSetFarFade(QPuffer*, float, float) {}
void gModPufferClearTextures(QPuffer*) {}
void gModPufferAddTexture(QPuffer*, QTextureEntry*) {}
void gModPufferAddTimedTexture(QPuffer*, float, QTextureEntry*) {}
void gModPufferClearColorKeys(QPuffer*) {}
void gModPufferAddColorKey(QPuffer*, float, float, float, float, float) {}
void gModPufferClearSizeKeys(QPuffer*) {}
void gModPufferAddSizeKey(QPuffer*, float, float) {}
