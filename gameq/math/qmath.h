// The engine's math: three-float vectors, the matrix stack of 3x4 matrices,
// the viewport projection and its numeric helpers, and rotation quaternions.
//
// World space is right-handed with y up; an unturned object looks along -z.
// Points are row vectors: p' = p R + t. Camera space has x right, y down and
// z forward. Angles are radians; angle triples are stored pitch, yaw, roll.
#pragma once

#include <bit>
#include <cstdint>

struct QVec3 {
  float x, y, z;
};

// Rows 0..2 (m[0..8]) are the images of the local x, y, z axes; m[9..11] is
// the translation.
struct QMatrix {
  float m[12];
};

// Stored scalar first.
struct QQuat {
  float w, x, y, z;
};

// Approximate square root for radii, fog and LOD distances: the float whose
// bits are the argument's bits shifted right by one plus 0x1FC00000. Exact at
// even powers of two, never below the true root for positive x and at most
// about 6.1 % above it; 0 gives about 8.1e-20, so callers may divide by it.
inline float qMathFastSqrt(float x) {
  return std::bit_cast<float>((std::bit_cast<int32_t>(x) >> 1) + 0x1FC00000);
}

// ---- guarded runtime math -------------------------------------------------
// The C library here has no hook for its math errors, so the few functions
// whose errors the engine answers go through these. Each writes
// "Math Exception: type=%d, [%s(%.8f, %.8f)]" to stderr on an error.

// An argument outside [-1, 1] (rounding just past 1, say) is clamped, so the
// result is +-pi/2 instead of a NaN.
double qMathAsin(double x);
// A NaN argument gives 0.
double qMathCeil(double x);
double qMathFloor(double x);

// ---- vectors --------------------------------------------------------------
// qVecAddScaled, qVecDiv, qVecReflect, qVecDirection, qVecDirectionXZ,
// qVecNormalizeXZ and qVecArrayAddScaled may write their output over an input.

// Scales v to unit length and returns its former length; a vector whose
// length rounds to 0 is left as it is and 0 is returned.
float qVecNormalize(QVec3* v);
float qVecDistSq(const QVec3* a, const QVec3* b);
float qVecDist(const QVec3* a, const QVec3* b);
// Horizontal (x-z) distances; y is ignored.
float qVecDistSqXZ(const QVec3* a, const QVec3* b);
float qVecDistXZ(const QVec3* a, const QVec3* b);
// out = a + s b
void qVecAddScaled(const QVec3* a, const QVec3* b, float s, QVec3* out);
// out = v (1/s); s exactly 0 copies v.
void qVecDiv(const QVec3* v, float s, QVec3* out);
// Unit vector of (v.x, v.z) into out.x, out.z (0, 0 for a zero pair); out.y
// is not written.
QVec3* qVecNormalizeXZ(const QVec3* v, QVec3* out);
// Reflects v in the plane of unit normal n; a v lying in the plane (n . v
// exactly 0) comes back reversed.
void qVecReflect(const QVec3* n, const QVec3* v, QVec3* out);
// a = t a + (1 - t) b in place: t = 1 keeps a, t = 0 gives b.
QVec3* qVecLerp(QVec3* a, const QVec3* b, float t);
// out = unit vector from -> to; returns the distance (0 and a zero out for
// coincident points).
float qVecDirection(const QVec3* from, const QVec3* to, QVec3* out);
// The same in the horizontal plane (out.y = 0); returns the horizontal distance.
float qVecDirectionXZ(const QVec3* from, const QVec3* to, QVec3* out);
// Direction between unit directions a and b at fraction t (t <= 0 gives a,
// t >= 1 gives b). Close directions are blended linearly; nearly opposite ones
// swing through the x-y perpendicular of a.
void qVecSlerpDir(const QVec3* a, const QVec3* b, float t, QVec3* out);
// Unit perpendicular (v.y, -v.x, 0) of the 2D vector (v.x, v.y), scaled with
// the fast root; v.x exactly 0 gives (1, 0, 0).
void qVec2Perp(const QVec3* v, QVec3* out);
// out[i] = a[i] + s b[i] for i < n.
void qVecArrayAddScaled(QVec3* out, const QVec3* a, const QVec3* b, uint32_t n, float s);
// Unit direction of (pitch, yaw): (-cos p sin w, sin p, -cos p cos w).
void qVecFromAngles(const QVec3* angles, QVec3* out);
// (-sin w, 0, -cos w)
void qVecFromYaw(float yaw, QVec3* out);
// (-v.z, 0, v.x)
QVec3* qVecPerpXZ(const QVec3* v, QVec3* out);
// (pitch, yaw, 0) of the direction from -> to; the inverse of qVecFromAngles.
QVec3* qVecAnglesTo(QVec3* out, const QVec3* from, const QVec3* to);
float qVecPitchTo(const QVec3* from, const QVec3* to);
// Unit normal of (b - a) x (c - a); a degenerate triangle gives the zero vector.
void qVecPlaneNormal(const QVec3* a, const QVec3* b, const QVec3* c, QVec3* out);
// Unit firing direction from p for a shot of speed r meeting a target at c
// that moves with velocity v. Returns 1, or 0 (out untouched) when the shot
// cannot meet it.
int qVecInterceptDir(const QVec3* p, float r, const QVec3* c, const QVec3* v, QVec3* out);

// ---- matrix stack ---------------------------------------------------------
// One process-wide stack of 32 levels. Each level points at a matrix the
// caller owns and carries a flag saying it holds exactly the identity, so
// that composing onto it is a copy. Level 0 is the base and holds no matrix;
// at most 31 levels can be pushed above it. A push past the last level is
// refused with an error report but still counts: it stands on a scratch level
// (qMtxGetTop answers the scratch matrix, not the caller's) that takes the
// writes meant for it and that its matching pop discards, so every push is
// paired with a pop, refused or not. A pop at the base is refused with a
// report and changes nothing; so is every operation on the top while there is
// none, and a level below that is missing reads as the identity.
// Operations that write the top clear its identity flag, except
// qMtxLoadIdentity and qMtxPushCopy.

constexpr int kQMtxStackLevels = 32;

// New level pointing at m (content untouched, flag 0).
void qMtxPush(QMatrix* m);
// New level pointing at m, which receives a copy of the level below and its
// flag. Above the base there is nothing to copy: m becomes the identity.
void qMtxPushCopy(QMatrix* m);
void qMtxPop();
// Null at the base level.
QMatrix* qMtxGetTop();
int qMtxIsIdentity();
// The matrix of the level below the top (null when that is the base).
QMatrix* qMtxGetPrevious();
void qMtxLoadIdentity();
void qMtxLoad(const QMatrix* src);
// Replaces the top's rotation rows with nine floats; translation kept.
void qMtxLoadRotation(const float* src);
void qMtxLoadView();
void qMtxLoadCamera();
// top = (level below) . view: the model-to-camera matrix of the node whose
// model-to-world matrix is the level below.
void qMtxLoadViewConcat();
// top = m . top (m first, then the top). A flagged top becomes a copy of m.
// Mode 2 composes only the rotation and leaves the top's translation as it
// was; any other mode composes the whole matrix.
void qMtxMultiply(const QMatrix* m, int mode);
// Scale, move and turn in the top's own frame (applied before the top).
void qMtxScale(float sx, float sy, float sz);
void qMtxTranslate(float tx, float ty, float tz);
void qMtxRotateX(float angle);
void qMtxRotateY(float angle);
void qMtxRotateZ(float angle);
// top = M . top with M = Rz(roll) Rx(pitch) Ry(yaw), rows scaled by scale and
// translation t.
void qMtxFromEuler(const QVec3* angles, const QVec3* t, const QVec3* scale);
// m is a camera node's node-to-world matrix (looking along its -z, y up).
// Sets the camera matrix (camera space x right, y down, z forward, to world)
// and the view matrix (its inverse). The top is not touched.
void qMtxSetCamera(const QMatrix* m);
const QMatrix* qMtxGetCameraMatrix();
const QMatrix* qMtxGetViewMatrix();
// Facades drawn with the node's model-to-world matrix on the level below; each
// leaves the model-to-camera matrix in the top.
// Turned about the parent's vertical so the model's z axis has heading angle.
void qMtxBillboardYaw(float angle);
// The model's y axis pointed at the eye.
void qMtxBillboardAlign();
// Turned about the model's own z axis so its y axis leans toward the eye.
void qMtxBillboardEuler();
// Turned about the model's own x axis so its y axis leans toward the eye.
void qMtxBillboardQuat();

// Stateless matrix operations.

// (pitch, yaw, roll) of nine rotation floats.
void qMtxToEuler(const float* m, QVec3* out);
// Inverse of m's rotation (and, when withTranslation is nonzero, its
// translation) into out. Returns 0 and writes nothing for a singular rotation.
int qMtxInvert(const QMatrix* m, QMatrix* out, int withTranslation);
// Point transforms by the top; a flagged top leaves points as they are (the
// two-array forms copy).
void qMtxRotatePoints(QVec3* points, uint32_t n);
void qMtxRotatePointsT(QVec3* points, uint32_t n);
void qMtxRotatePointsTo(const QVec3* src, QVec3* dst, uint32_t n);
void qMtxTransformPoints(QVec3* points, uint32_t n);
void qMtxInvTransformPoints(const QVec3* src, QVec3* dst, uint32_t n);
// A box is six floats: minimum x, y, z, then maximum x, y, z. Corners, with
// (x0, y0, z0) the minimum and (x1, y1, z1) the maximum: 0 (x0,y0,z1),
// 1 (x1,y0,z1), 2 (x1,y0,z0), 3 (x0,y0,z0), 4 (x0,y1,z1), 5 (x1,y1,z1),
// 6 (x1,y1,z0), 7 (x0,y1,z0).
void qMtxTransformBox(const QMatrix* m, const float* box, QVec3* out);
// (x, z) pairs of the same eight corners: 16 floats.
void qMtxTransformBoxXZ(const QMatrix* m, const float* box, float* out);
// Axis-aligned bounds of the transformed box.
void qMtxTransformBounds(const QMatrix* m, const float* box, float* out);
// The same for x and z; out's y bounds are not written.
void qMtxTransformBoundsXZ(const QMatrix* m, const float* box, float* out);

// ---- projection -----------------------------------------------------------

// The viewport projection, set by the camera set-up and read by the drawing,
// clipping and lighting code. A camera-space point (x, y, z), z > 0, lands on
// the screen at (centreX + scaleX x/z, centreY + scaleY y/z).
struct QProjection {
  float offsetX, offsetY;        // viewport's top-left corner in pixels
  float halfWidth, halfHeight;
  float factorX, factorY;        // the camera's projection factors
  float invFactorX, invFactorY;
  float scaleX, scaleY;          // half size x factor
  float invScaleX, invScaleY;
  float centreX, centreY;
  float nearZ, farZ;
  float depthFactor;             // 1/near on the Direct3D path, 1 in software
  float perspScaleX, perspScaleY;  // scale x depth factor
  float rangeA, rangeB;          // kept for the camera; nothing reads them back
};
extern QProjection qProjection;

struct QProjScale {
  float x, y;
};

// Fills the whole record; the depth factor follows the render mode now in force.
void qProjSetViewport(float offsetX, float offsetY, float halfWidth, float halfHeight,
                      float factorX, float factorY, float nearZ, float farZ);
void qProjSetCameraRange(float a, float b);
QProjScale qProjGetScale();
// Into (and out of) the space where the frustum's sides are x = +-z, y = +-z.
void qProjScalePoints(QVec3* points, uint32_t n);
void qProjScalePointsInv(QVec3* points, uint32_t n);
// Camera space to screen (x, y, 1/z). dst may be src.
void qProjProjectPoints(const QVec3* src, QVec3* dst, int n);
// Direct3D form: screen (x, y, near/z).
void qProjProjectPointsPersp(const QVec3* src, QVec3* dst, int n);
// Inverses of the two projections, back to camera space.
void qProjScreenToCamera(const QVec3* src, QVec3* dst, int n);
void qProjScreenToCameraPersp(const QVec3* src, QVec3* dst, int n);
// Screen points with depth 1/z to world space through the camera matrix.
void qProjUnprojectPoints(const QVec3* src, QVec3* dst, int n);

// exp(-x) from a 256-step table over [0, 5]: 1 below 0, 0 above 5.
float qMathExpNeg(float x);
// Gradient (dh/dx, dh/dy) of the plane through (x0, y0, h0), (x1, y1, h1),
// (x2, y2, h2); note the second vertex comes first. Collinear points give 0, 0.
void qMathGradient2D(float x1, float y1, float x0, float y0, float x2, float y2,
                     float h1, float h0, float h2, float* gx, float* gy);
// Screen-space gradients for perspective-correct spans over a camera-space
// triangle: d(1/z), d(u/z), d(v/z) per screen pixel (x, y pairs) and each
// value at the viewport centre. uv holds (u, v) for each vertex.
void qMathTrianglePlaneGradients(const QVec3* tri, const float* uv, float* dInvZ, float* invZ,
                                 float* dUZ, float* uZ, float* dVZ, float* vZ);

// ---- quaternions ----------------------------------------------------------
// Hamilton products: a (x) b applies b first, then a. The roots taken by
// qQuatNormalize, qQuatLog, qQuatPow and qQuatSlerp are the fast approximate
// ones, so their results are approximate. Outputs may be the same as inputs.

// The rotation of qMtxFromEuler for the same angles (note the order here).
void qQuatFromEuler(float yaw, float pitch, float roll, QQuat* out);
void qQuatFromYawPitch(float yaw, float pitch, QQuat* out);
// axis must be a unit vector.
void qQuatFromAxisAngle(const QVec3* axis, float angle, QQuat* out);
void qQuatNormalize(const QQuat* src, QQuat* dst);
void qQuatConjugate(const QQuat* src, QQuat* dst);
// a (x) b
void qQuatMultiply(const QQuat* a, const QQuat* b, QQuat* out);
// a (x) conjugate(b)
void qQuatMulConj(const QQuat* a, const QQuat* b, QQuat* out);
// Nine rotation floats of unit q; p m rotates p by q.
void qQuatToMatrix(const QQuat* q, float* m);
void qQuatRotate(const QQuat* q, const QVec3* v, QVec3* out);
// Half-angle forms: exp of a vector of length theta turns by 2 theta; log
// returns half the turn times the axis, never longer than pi/2.
void qQuatExp(const QVec3* v, QQuat* out);
void qQuatLog(const QQuat* q, QVec3* out);
// The turn that takes unit direction a onto unit direction b.
void qQuatFromTo(const QVec3* a, const QVec3* b, QQuat* out);
// q's turn scaled by t.
void qQuatPow(const QQuat* q, float t, QQuat* out);
// Along the shorter arc; t is not clamped, and the result is not renormalised.
void qQuatSlerp(const QQuat* a, const QQuat* b, float t, QQuat* out);
// (pitch, yaw, roll)
void qQuatToEuler(const QQuat* q, QVec3* out);
