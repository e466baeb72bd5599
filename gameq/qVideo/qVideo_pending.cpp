// Placeholders until the 3D back end is built.
#include "qvid.h"

// Always null, so callers must treat a missing texture as a normal result.
QHwTexture* qVidCreateTexture(QTextureEntry*) { return nullptr; }
// Neither output is written: the caller's pixel pointer and pitch keep their earlier contents,
// whatever the return value suggests.
int32_t qVidLockTexture(QHwTexture*, void**, int32_t*) { return 0; }
int32_t qVidUnlockTexture(QHwTexture*) { return 0; }
void qVidReleaseComObject(void**) {}
int32_t qVidReloadTexture(QTextureEntry*) { return 0; }
void qVidFreeTexture(QHwTexture*) {}
void qVidSetFogEnable(int32_t) {}
void qVidSetFogStart(float) {}
void qVidSetFogEnd(float) {}
void qVidSetFog(int32_t, float, float) {}
void qVidD3DDrawScreenPoly(const float*, int32_t) {}
void qVidD3DDrawLines(uint32_t, int32_t, int32_t) {}
// Nothing is queued and the arguments are dropped, so the two flush functions below have no
// records to draw.
void qVidD3DQueueFlatPoly(uint32_t, int32_t, int32_t, int32_t) {}
void qVidD3DQueueShadedPoly(const float*, const uint16_t*, int32_t, int32_t, int32_t) {}
void qVidD3DDrawSolidPoly(int32_t, int32_t, int32_t) {}
void qVidD3DDrawTexturedPoly(int32_t, QTextureEntry*, float, int32_t) {}
void qVidD3DDrawLitPolyA(int32_t, QTextureEntry*, float, int32_t) {}
void qVidD3DDrawLitPolyB(int32_t, QTextureEntry*, float, int32_t) {}
void qVidD3DDrawLitPolyC(int32_t, QTextureEntry*, float, int32_t) {}
void qVidD3DDrawLitPolyD(int32_t, int32_t, QTextureEntry*, float, int32_t) {}
void qVidD3DDrawBatch(int32_t, QTextureEntry*) {}
void qVidD3DDrawIndexedTextured(int32_t, int32_t, QTextureEntry*, int32_t) {}
void qVidD3DDrawIndexedUntextured(int32_t, int32_t, int32_t) {}
void qVidD3DDrawPoints(const float*, int32_t, int32_t) {}
void qVidD3DFlushTransparent() {}
void qVidD3DFlushOverwrite() {}
void qVidD3DDrawTint() {}
void qVidApplyFogColorD3D() {}
// Zero equals kQVidOk, so a caller comparing with that status carries on as if the scene had
// begun.
int32_t qVidBeginSceneD3D() { return 0; }
int32_t qVidEndSceneD3D() { return 0; }
// Also returns the kQVidOk value, though no device exists afterwards; success here does not mean
// that 3D drawing is available.
int32_t qVidOpenDevice3D() { return 0; }
void qVidD3DClearCaps() {}
void qVidD3DOpenDefaults() {}
void qVidD3DFreeDefaults() {}
void qVidD3DReleaseDevice() {}
void qVidSetViewport(float, float, float, float) {}
// The mode is not stored, and 0 comes back for on and off alike.
int32_t qVidSetWireframe(int) { return 0; }
void qVidSetDither(int) {}
void qVidSetDepthBias(float) {}
// The pointer is discarded, so the getter below returns null even straight after a set.
void qVidSetLightMapTexture(QTextureEntry*) {}
// Declared for the model drawing's light-map layers.
QTextureEntry* qVidGetLightMapTexture() { return nullptr; }
