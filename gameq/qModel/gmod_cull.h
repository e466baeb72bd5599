// View-frustum culling of bounding spheres, the span-buffer occlusion test
// and the fog factors of spheres, polygons and model vertices.
#pragma once

#include <cstdint>

#include "gmod.h"
#include "qmath.h"

struct gwCameraData;

// Clip flags: the frustum planes a bounding sphere straddles, which the
// nodes below must still test and the drawing must still clip against.
constexpr uint32_t kQModClipLeft = 0x01;
constexpr uint32_t kQModClipRight = 0x02;
constexpr uint32_t kQModClipTop = 0x04;
constexpr uint32_t kQModClipBottom = 0x08;
constexpr uint32_t kQModClipNear = 0x10;
constexpr uint32_t kQModClipFar = 0x20;
constexpr uint32_t kQModClipAll = 0x3F;
constexpr uint32_t kQModClipEdges = 0x0F;  // the four screen edges

// Camera plane normals in the order of the clip-flag bits: plane i has bit 1 << i.
constexpr int kQModPlaneLeft = 0;
constexpr int kQModPlaneRight = 1;
constexpr int kQModPlaneTop = 2;
constexpr int kQModPlaneBottom = 3;
constexpr int kQModPlaneNear = 4;
constexpr int kQModPlaneFar = 5;

// The camera's six inward plane normals in its own axes, from its half angles.
void gModSetupFrustum(gwCameraData* camera);
// The same normals turned into world axes by the camera's world matrix.
void gModTransformFrustum(gwCameraData* camera);

// Sphere test against the current camera (gModView.camera). On entry
// *clipFlags holds the planes to test; on return, the tested planes the sphere
// straddles. Result 0 when the sphere is outside none of them, else the bit of
// the plane that rejected it (the word is then incomplete).
using QModCullSphereFn = uint32_t (*)(const QVec3* centre, float radius, uint32_t* clipFlags);
// Always call through this: it holds the ring member that tests first the
// side plane that rejected the last sphere, so that a run of nodes off the
// same side costs one plane test each.
extern QModCullSphereFn gModCullSphere;
uint32_t gModSphereTestNear(const QVec3* centre, float radius, uint32_t* clipFlags);
uint32_t gModSphereTestLeft(const QVec3* centre, float radius, uint32_t* clipFlags);
uint32_t gModSphereTestRight(const QVec3* centre, float radius, uint32_t* clipFlags);
uint32_t gModSphereTestTop(const QVec3* centre, float radius, uint32_t* clipFlags);
uint32_t gModSphereTestBottom(const QVec3* centre, float radius, uint32_t* clipFlags);

// 1 when some part of a world-space sphere may lie in front of what the
// software renderer's span buffer already holds, else 0.
int gModIsSphereVisible(const QVec3* centre, float radius);

// Fog factor 0..1 of a sphere whose centre is in camera space: the densest
// fog over it (its far side in distance, its lowest point in height).
float gModFogFactor(const QVec3* point, float radius);
// Fog of the software drawing's current polygon (gModSoftPolygon, its first
// count positions, at most 64). The caller sets *varies to 0 first. Nonzero
// when some vertex is fogged by more than 1/255: each such vertex's level
// (attribute word 3) becomes its factor x 255, and *varies becomes 1 when the
// factors differ across the polygon.
int gModFogPoints(int32_t count, int32_t* varies);
// The same for a current polygon whose positions are still the model's
// transformed vertices at the given indices: each vertex's factor is worked
// out once per model and kept until gModFogForgetVertices.
int gModFogPolygonVertices(int32_t count, const int32_t* indices, int32_t* varies);
// A new model, or new transformed vertices: the kept factors are stale.
void gModFogForgetVertices();
// Fog factor of each of the first count transformed vertices of the current
// model (gModXformVertices) into gModVertexFog; 1 when some factor exceeds
// 1/255 (the device's fog colour then becomes the module's), else 0. A count
// beyond the arrays is refused with 0.
int gModFogVertices(int32_t count);

// The Direct3D drawing's fog factor per model vertex (part of the model
// module's render state, beside gModXformVertices).
extern float gModVertexFog[kQModMaxVertices];
