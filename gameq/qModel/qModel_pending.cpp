// Placeholders until projected shadows, particles and light subdivision are built.
#include "gmod.h"

int gModNeedsSubdivision(const QClipPolygon*) { return 0; }
int gModDrawSubdividedDirect3D(QClipPolygon*) { return 0; }
void gModShadowRenderModel(QModel3D*) {}
void gModShadowRenderNode(gwNode*) {}
void gModSetWindStaticVelocity(const QVec3*) {}
void gModSetWindRandomMaxSpeed(float) {}
void gModSetWindRandomAccel(float) {}
void gModSetWindRandomAngVel(float) {}
int gModPreLightWorld() { return 0; }
