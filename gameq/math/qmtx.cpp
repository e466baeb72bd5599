// The matrix stack, the camera and view matrices, and the stateless matrix
// operations.
#include <cmath>

#include "qerr.h"
#include "qmath.h"

namespace {

// One pushed level. The matrix belongs to the caller and the stack keeps just its address, so it
// must stay alive until the matching pop.
struct Level {
  QMatrix* m;
  // Nonzero when the matrix is known to hold the identity, which lets the operations below write a
  // few elements instead of multiplying. Zero means unknown, so a matrix that happens to equal the
  // identity still takes the general path. Code that writes through a pointer from qMtxGetTop does
  // not update this flag.
  int32_t identity;
};

// Level 0 is the base and never holds a matrix.
Level gStack[kQMtxStackLevels];
// Index of the current top; 0 means nothing is pushed. It stops at kQMtxStackLevels - 1, so one
// slot fewer than the array size can be used.
int gTop = 0;

// Pushes refused because the stack was full. Each stands for a scratch level
// above the top that takes the caller's writes and that its matching pop
// discards, so the caller's parent level is neither written nor popped.
int gOverflow = 0;
QMatrix gScratch;
// All refused levels share this one entry, so nested refused pushes overwrite each other's
// contents.
Level gScratchLevel{&gScratch, 0};

// Camera-to-world matrix and its inverse. qMtxSetCamera writes both together, and they must stay a
// pair.
QMatrix gCamera;
QMatrix gView;

constexpr QMatrix kIdentity{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};

// A level as read from below the top: the base level has no matrix and reads
// as the identity.
struct Below {
  const QMatrix* m;
  int32_t identity;
};

// a followed by b: rotation a.R b.R, translation a.t b.R + b.t.
QMatrix concat(const QMatrix& a, const QMatrix& b) {
  // Points are row vectors, so a acts first. The loop's fourth row is a's translation turned by
  // b's rotation; b's own translation is added afterwards because the matrix stores no fourth
  // column. Building the result in a local lets callers assign it over either input.
  QMatrix r;
  for (int i = 0; i < 4; ++i) {
    const float* row = &a.m[i * 3];
    for (int j = 0; j < 3; ++j) {
      r.m[i * 3 + j] = row[0] * b.m[j] + row[1] * b.m[3 + j] + row[2] * b.m[6 + j];
    }
  }
  r.m[9] += b.m[9];
  r.m[10] += b.m[10];
  r.m[11] += b.m[11];
  return r;
}

// Rotation rows of a followed by rotation rows of b (nine floats each).
void concatRotation(const float* a, const float* b, float* out) {
  // Buffered because callers pass the same array as input and output; writing directly would feed
  // finished elements into later sums.
  float r[9];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      r[i * 3 + j] = a[i * 3] * b[j] + a[i * 3 + 1] * b[3 + j] + a[i * 3 + 2] * b[6 + j];
    }
  }
  for (int k = 0; k < 9; ++k) out[k] = r[k];
}

// Rigid inverse: transposed rotation, translation -t R^T.
QMatrix rigidInverse(const QMatrix& a) {
  // Valid for orthonormal rows alone: with a scale in the matrix, the transpose is not the
  // inverse. Each new translation element is minus the dot product of the old translation with one
  // old row, so an unrotated matrix at (1, 2, 3) gives (-1, -2, -3).
  const float* m = a.m;
  QMatrix r;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) r.m[i * 3 + j] = m[j * 3 + i];
  }
  for (int j = 0; j < 3; ++j) {
    r.m[9 + j] = -(m[9] * m[j * 3] + m[10] * m[j * 3 + 1] + m[11] * m[j * 3 + 2]);
  }
  return r;
}

// The level operations act on: the scratch level while pushes are refused,
// null at the base.
Level* topLevel() {
  if (gOverflow > 0) return &gScratchLevel;
  return gTop > 0 ? &gStack[gTop] : nullptr;
}

// The top for an operation that writes or reads it; at the base the operation
// is refused with a report.
Level* top(const char* op) {
  Level* t = topLevel();
  if (!t) qErrReportf(kQErrLevel, __FILE__, __LINE__, "%s: no matrix at the stack's base", op);
  return t;
}

// The level below the top, for the operations that compose onto it.
Below below(const char* op) {
  // With two or more refused pushes, both the top and the level under it are the scratch. With
  // exactly one, the level under it is the last real one, gStack[gTop]. Otherwise it is gTop - 1,
  // and index 0 is the base, which has no matrix to give.
  if (gOverflow > 1) return Below{&gScratch, gScratchLevel.identity};
  int i = gOverflow > 0 ? gTop : gTop - 1;
  if (i > 0) return Below{gStack[i].m, gStack[i].identity};
  qErrReportf(kQErrLevel, __FILE__, __LINE__, "%s: no level below the top; the identity stands in", op);
  return Below{&kIdentity, 1};
}

// Turns between camera space (y down, z forward) and a frame with y up and z
// toward the eye by negating the y and z of the first `rows` rows.
void flipYZ(QMatrix& m, int rows) {
  // Three rows flip the rotation alone and four include the translation. A second call with the
  // same count undoes the first.
  for (int i = 0; i < rows; ++i) {
    m.m[i * 3 + 1] = -m.m[i * 3 + 1];
    m.m[i * 3 + 2] = -m.m[i * 3 + 2];
  }
}

// Steps shared by the two facades that turn about one model axis: the
// model-to-camera matrix in the flipped frame and the direction to the eye in
// the model's own axes.
QMatrix facadeStart(const char* op, QVec3* eyeInModel) {
  QMatrix m = concat(*below(op).m, gView);
  // All four rows are flipped, so the negated translation is the vector from the model's origin to
  // the eye in the flipped frame. Its dot products with the three rows then express it along the
  // model's axes.
  flipYZ(m, 4);
  QVec3 e{-m.m[9], -m.m[10], -m.m[11]};
  eyeInModel->x = e.x * m.m[0] + e.y * m.m[1] + e.z * m.m[2];
  eyeInModel->y = e.x * m.m[3] + e.y * m.m[4] + e.z * m.m[5];
  eyeInModel->z = e.x * m.m[6] + e.y * m.m[7] + e.z * m.m[8];
  return m;
}

// Replaces the rotation with that of q. The quaternion conversion writes nine floats, so the
// translation from facadeStart survives, and the second flip returns it to camera space. Since q
// is normalised by the callers, a scale in the parent does not carry over.
void facadeFinish(Level* t, QMatrix& m, const QQuat& q) {
  qQuatToMatrix(&q, m.m);
  flipYZ(m, 4);
  *t->m = m;
  t->identity = 0;
}

// Row vector times matrix plus translation: rows 0 to 2 are the images of the x, y and z axes.
QVec3 transformPoint(const float* m, const QVec3& p) {
  return QVec3{p.x * m[0] + p.y * m[3] + p.z * m[6] + m[9], p.x * m[1] + p.y * m[4] + p.z * m[7] + m[10],
               p.x * m[2] + p.y * m[5] + p.z * m[8] + m[11]};
}

// The box is three minima followed by three maxima. Corners 0 to 3 go round the y0 face, and
// corner i + 4 lies over corner i on the y1 face.
void boxCorners(const float* box, QVec3* c) {
  float x0 = box[0], y0 = box[1], z0 = box[2], x1 = box[3], y1 = box[4], z1 = box[5];
  c[0] = {x0, y0, z1};
  c[1] = {x1, y0, z1};
  c[2] = {x1, y0, z0};
  c[3] = {x0, y0, z0};
  c[4] = {x0, y1, z1};
  c[5] = {x1, y1, z1};
  c[6] = {x1, y1, z0};
  c[7] = {x0, y1, z0};
}

// Bounds along output axis j.
void boundsAxis(const QMatrix* m, const float* box, int j, float* lo, float* hi) {
  // Starts from the translation and adds, for each input axis, whichever end of the box gives the
  // smaller or larger product. A coefficient of -2 over the range 1 to 3 adds -6 to the minimum
  // and -2 to the maximum. This gives the bounds of all eight corners without transforming them,
  // provided each box minimum is no greater than its maximum.
  float mn = m->m[9 + j], mx = m->m[9 + j];
  for (int i = 0; i < 3; ++i) {
    float e = m->m[i * 3 + j];
    if (e >= 0.0f) {
      mn += e * box[i];
      mx += e * box[3 + i];
    } else {
      mn += e * box[3 + i];
      mx += e * box[i];
    }
  }
  *lo = mn;
  *hi = mx;
}

}  // namespace

// ---- stack ----------------------------------------------------------------

void qMtxPush(QMatrix* m) {
  // Once one push has been refused, later ones are refused too until the pops have used up
  // gOverflow; this keeps pushes and pops matched in order.
  if (gOverflow > 0 || gTop + 1 >= kQMtxStackLevels) {
    qErrReportf(kQErrLevel, __FILE__, __LINE__, "qMtxPush: matrix stack full (%d levels)", gTop);
    ++gOverflow;
    gScratchLevel.identity = 0;
    return;
  }
  ++gTop;
  // The matrix is not initialised here: the level starts with whatever the caller left in it,
  // hence the cleared flag.
  gStack[gTop] = Level{m, 0};
}

void qMtxPushCopy(QMatrix* m) {
  // Fetched before anything is pushed, so it names the level to copy from.
  const Level* t = topLevel();
  if (gOverflow > 0 || gTop + 1 >= kQMtxStackLevels) {
    qErrReportf(kQErrLevel, __FILE__, __LINE__, "qMtxPushCopy: matrix stack full (%d levels)", gTop);
    // The scratch level and the caller's matrix both start as the copy.
    if (t->m != &gScratch) gScratch = *t->m;
    // The flag travels with the contents, so a copied identity keeps its shortcuts.
    gScratchLevel.identity = t->identity;
    *m = gScratch;
    ++gOverflow;
    return;
  }
  if (!t) {
    qErrReportf(kQErrLevel, __FILE__, __LINE__, "qMtxPushCopy: nothing to copy at the base level");
    *m = kIdentity;
    gStack[++gTop] = Level{m, 1};
    return;
  }
  const Level copied = *t;
  // Pushing the matrix that is already on top needs no copy; the two levels then share storage.
  if (m != copied.m) *m = *copied.m;
  gStack[++gTop] = Level{m, copied.identity};
}

void qMtxPop() {
  // Refused pushes are the most recent ones, so they are popped first and the real stack stays as
  // it was.
  if (gOverflow > 0) {
    --gOverflow;
    return;
  }
  if (gTop <= 0) {
    qErrReportf(kQErrLevel, __FILE__, __LINE__, "qMtxPop: matrix stack already at its base");
    return;
  }
  gStack[gTop] = Level{nullptr, 0};
  --gTop;
}

// Returns null at the base without a report, so this also serves as a quiet test for an empty
// stack.
QMatrix* qMtxGetTop() {
  Level* t = topLevel();
  return t ? t->m : nullptr;
}

// Returns the flag, not a comparison of elements: 0 can mean the base level or a matrix whose
// contents were not tracked.
int qMtxIsIdentity() {
  Level* t = topLevel();
  return t ? t->identity : 0;
}

// Chooses the level as below() does, but answers null instead of reporting and lending the
// identity.
QMatrix* qMtxGetPrevious() {
  if (gOverflow > 1) return &gScratch;
  int i = gOverflow > 0 ? gTop : gTop - 1;
  return i > 0 ? gStack[i].m : nullptr;
}

void qMtxLoadIdentity() {
  Level* t = top("qMtxLoadIdentity");
  if (!t) return;
  *t->m = kIdentity;
  t->identity = 1;
}

void qMtxLoad(const QMatrix* src) {
  Level* t = top("qMtxLoad");
  if (!t) return;
  *t->m = *src;
  t->identity = 0;
}

// Replaces the nine rotation floats and keeps the translation that is already in the top matrix.
void qMtxLoadRotation(const float* src) {
  Level* t = top("qMtxLoadRotation");
  if (!t) return;
  float* m = t->m->m;
  for (int k = 0; k < 9; ++k) m[k] = src[k];
  t->identity = 0;
}

void qMtxLoadView() { qMtxLoad(&gView); }

void qMtxLoadCamera() { qMtxLoad(&gCamera); }

// Overwrites the top with the level below followed by the view. With a single level pushed,
// below() reports and lends the identity, so the result is the view matrix itself.
void qMtxLoadViewConcat() {
  Level* t = top("qMtxLoadViewConcat");
  if (!t) return;
  *t->m = concat(*below("qMtxLoadViewConcat").m, gView);
  t->identity = 0;
}

// The new matrix goes in front: points pass through m first and then through what the top held
// before. Successive calls therefore build a transform from the outermost step inward.
void qMtxMultiply(const QMatrix* m, int mode) {
  Level* top_ = top("qMtxMultiply");
  if (!top_) return;
  Level& t = *top_;
  if (t.identity) {
    *t.m = *m;
  } else if (mode == 2) {
    // Mode 2 composes the nine rotation floats and leaves the top's translation in place.
    concatRotation(m->m, t.m->m, t.m->m);
  } else {
    *t.m = concat(*m, *t.m);
  }
  t.identity = 0;
}

// Scales the rows, so it acts before the existing transform and leaves the translation alone. On
// an identity translated by (0, 0, 5), a scale of 2 sends the point (0, 0, 1) to z = 7, not 12.
void qMtxScale(float sx, float sy, float sz) {
  Level* top_ = top("qMtxScale");
  if (!top_) return;
  Level& t = *top_;
  float* m = t.m->m;
  if (t.identity) {
    m[0] = sx;
    m[4] = sy;
    m[8] = sz;
  } else {
    for (int j = 0; j < 3; ++j) {
      m[j] *= sx;
      m[3 + j] *= sy;
      m[6 + j] *= sz;
    }
  }
  t.identity = 0;
}

void qMtxTranslate(float tx, float ty, float tz) {
  Level* top_ = top("qMtxTranslate");
  if (!top_) return;
  Level& t = *top_;
  float* m = t.m->m;
  if (t.identity) {
    m[9] = tx;
    m[10] = ty;
    m[11] = tz;
  } else {
    // The offset is given in the top's own axes and passes through its rows. After a quarter turn
    // about y, row 0 is (0, 0, -1), so a step of 1 along x moves the translation by -1 in z.
    for (int j = 0; j < 3; ++j) m[9 + j] += tx * m[j] + ty * m[3 + j] + tz * m[6 + j];
  }
  t.identity = 0;
}

// Turns ahead of the existing transform, with the angle in radians; a positive angle carries +y
// toward +z. The identity branch writes four elements because the other entries of an identity are
// already right.
void qMtxRotateX(float angle) {
  Level* top_ = top("qMtxRotateX");
  if (!top_) return;
  Level& t = *top_;
  float* m = t.m->m;
  float s = std::sin(angle), c = std::cos(angle);
  if (t.identity) {
    m[4] = c;
    m[5] = s;
    m[7] = -s;
    m[8] = c;
  } else {
    for (int j = 0; j < 3; ++j) {
      // Both old values are held, since each new row needs the other row as it was before the
      // turn.
      float r1 = m[3 + j], r2 = m[6 + j];
      m[3 + j] = c * r1 + s * r2;
      m[6 + j] = c * r2 - s * r1;
    }
  }
  t.identity = 0;
}

// A positive angle carries +z toward +x, so the signs of s are opposite to those in the x and z
// turns.
void qMtxRotateY(float angle) {
  Level* top_ = top("qMtxRotateY");
  if (!top_) return;
  Level& t = *top_;
  float* m = t.m->m;
  float s = std::sin(angle), c = std::cos(angle);
  if (t.identity) {
    m[0] = c;
    m[2] = -s;
    m[6] = s;
    m[8] = c;
  } else {
    for (int j = 0; j < 3; ++j) {
      float r0 = m[j], r2 = m[6 + j];
      m[j] = c * r0 - s * r2;
      m[6 + j] = s * r0 + c * r2;
    }
  }
  t.identity = 0;
}

// A positive angle carries +x toward +y.
void qMtxRotateZ(float angle) {
  Level* top_ = top("qMtxRotateZ");
  if (!top_) return;
  Level& t = *top_;
  float* m = t.m->m;
  float s = std::sin(angle), c = std::cos(angle);
  if (t.identity) {
    m[0] = c;
    m[1] = s;
    m[3] = -s;
    m[4] = c;
  } else {
    for (int j = 0; j < 3; ++j) {
      float r0 = m[j], r1 = m[3 + j];
      m[j] = c * r0 + s * r1;
      m[3 + j] = c * r1 - s * r0;
    }
  }
  t.identity = 0;
}

// Angles hold pitch in x, yaw in y and roll in z. The closed form equals roll, then pitch, then
// yaw, the order that qMtxToEuler takes apart; changing one requires changing the other.
void qMtxFromEuler(const QVec3* angles, const QVec3* t, const QVec3* scale) {
  float sp = std::sin(angles->x), cp = std::cos(angles->x);
  float sw = std::sin(angles->y), cw = std::cos(angles->y);
  float sr = std::sin(angles->z), cr = std::cos(angles->z);
  QMatrix e{{sw * sp * sr + cr * cw, sr * cp, sp * sr * cw - sw * cr,
             sw * sp * cr - sr * cw, cr * cp, sp * cr * cw + sw * sr,
             sw * cp, -sp, cw * cp,
             t->x, t->y, t->z}};
  const float factor[3] = {scale->x, scale->y, scale->z};
  for (int i = 0; i < 3; ++i) {
    if (factor[i] == 1.0f) continue;
    // Scaling rows makes the scale act before the rotation, along the model's own axes, and leaves
    // the translation unscaled.
    for (int j = 0; j < 3; ++j) e.m[i * 3 + j] *= factor[i];
  }
  qMtxMultiply(&e, 1);
}

void qMtxSetCamera(const QMatrix* m) {
  QMatrix cam = *m;
  // Negating the y and z rows turns a camera with y up and z backward into one with y down and z
  // forward. An unrotated camera at (0, 0, 10) then sees the world origin at depth 10. The input
  // must be free of scale, because the view comes from rigidInverse.
  for (int j = 3; j < 9; ++j) cam.m[j] = -cam.m[j];
  gCamera = cam;
  gView = rigidInverse(cam);
}

const QMatrix* qMtxGetCameraMatrix() { return &gCamera; }

const QMatrix* qMtxGetViewMatrix() { return &gView; }

// ---- facades --------------------------------------------------------------

void qMtxBillboardYaw(float angle) {
  Level* t = top("qMtxBillboardYaw");
  if (!t) return;
  const Below parent = below("qMtxBillboardYaw");
  const float* p = parent.m->m;
  float heading = 0.0f;
  // The parent's heading is the yaw of its z axis. If that axis is vertical it has no heading, and
  // 0 is used.
  if (!parent.identity && !(p[6] == 0.0f && p[8] == 0.0f)) heading = std::atan2(p[6], p[8]);
  qMtxLoadIdentity();
  // Cancels the parent's heading and puts the wanted one in its place: with a parent heading of
  // 0.5 and an angle of 0.2, the extra turn is -0.3. It is applied after the parent's rotation, so
  // the parent's tilt is kept.
  qMtxRotateY(angle - heading);
  QMatrix& m = *t->m;
  concatRotation(p, m.m, m.m);
  m.m[9] = p[9];
  m.m[10] = p[10];
  m.m[11] = p[11];
  m = concat(m, gView);
  t->identity = 0;
}

void qMtxBillboardAlign() {
  Level* t = top("qMtxBillboardAlign");
  if (!t) return;
  QMatrix m = concat(*below("qMtxBillboardAlign").m, gView);
  flipYZ(m, 3);
  // The translation was not flipped with the rows, so its y and z already have the sign that
  // negating a flipped translation would give; x alone is negated here.
  QVec3 toEye{-m.m[9], m.m[10], m.m[11]};
  // An eye exactly at the model's origin gives no direction, so the x axis stands in. The same is
  // done for a zero up row, as qQuatFromTo needs unit vectors.
  if (qVecNormalize(&toEye) == 0.0f) toEye.x = 1.0f;
  QVec3 up{m.m[3], m.m[4], m.m[5]};
  if (qVecNormalize(&up) == 0.0f) up.x = 1.0f;
  QQuat q;
  qQuatFromTo(&up, &toEye, &q);
  float turn[9];
  qQuatToMatrix(&q, turn);
  // Applied after the model's rotation, this swings the model's y axis onto the direction to the
  // eye.
  concatRotation(m.m, turn, m.m);
  flipYZ(m, 3);
  *t->m = m;
  t->identity = 0;
}

void qMtxBillboardEuler() {
  Level* t = top("qMtxBillboardEuler");
  if (!t) return;
  QVec3 eye;
  QMatrix m = facadeStart("qMtxBillboardEuler", &eye);
  // Angle about the model's z axis that brings its y axis toward the eye, ignoring the eye's z. An
  // eye at (-1, 0, 0) gives a quarter turn, which carries +y to -x.
  float delta = std::atan2(-eye.x, eye.y);
  QVec3 angles;
  qMtxToEuler(m.m, &angles);
  QQuat q;
  // Roll is the first turn applied, so adding delta to it spins the model about its own z axis.
  // The arguments are yaw, pitch, roll, while the vector holds pitch, yaw, roll.
  qQuatFromEuler(angles.y, angles.x, angles.z + delta, &q);
  qQuatNormalize(&q, &q);
  facadeFinish(t, m, q);
}

void qMtxBillboardQuat() {
  Level* t = top("qMtxBillboardQuat");
  if (!t) return;
  QVec3 eye;
  QMatrix m = facadeStart("qMtxBillboardQuat", &eye);
  // Angle about the model's x axis that brings its y axis toward the eye, ignoring the eye's x.
  float phi = std::atan2(eye.z, eye.y);
  QVec3 angles;
  qMtxToEuler(m.m, &angles);
  QQuat q1, q2, q;
  qQuatFromEuler(angles.y, angles.x, angles.z, &q1);
  QVec3 axis{m.m[0], m.m[1], m.m[2]};
  qQuatFromAxisAngle(&axis, phi, &q2);
  // The right-hand factor acts first: the model takes its orientation q1 and then turns about its
  // x axis as it already stands in the flipped frame, which is row 0.
  qQuatMultiply(&q2, &q1, &q);
  qQuatNormalize(&q, &q);
  facadeFinish(t, m, q);
}

// ---- stateless ------------------------------------------------------------

void qMtxToEuler(const float* m, QVec3* out) {
  QVec3 r;
  // Catches values that rounding has pushed past 1, for which asin would return NaN.
  if (std::fabs(m[7]) >= 1.0f) {
    // Looking straight up or down: yaw and roll turn about the same axis,
    // so all of it goes to yaw.
    r.x = static_cast<float>(-std::copysign(1.570796326795, double(m[7])));
    r.y = std::atan2(-m[2], m[0]);
    r.z = 0.0f;
  } else {
    r.x = static_cast<float>(std::asin(-double(m[7])));
    r.y = std::atan2(m[6], m[8]);
    r.z = std::atan2(m[1], m[4]);
  }
  *out = r;
}

int qMtxInvert(const QMatrix* src, QMatrix* out, int withTranslation) {
  const float* m = src->m;
  // Cofactors of row 0 give the determinant and the first column of the
  // adjugate.
  float c00 = m[4] * m[8] - m[5] * m[7];
  float c01 = m[5] * m[6] - m[3] * m[8];
  float c02 = m[3] * m[7] - m[4] * m[6];
  float det = m[0] * c00 + m[1] * c01 + m[2] * c02;
  // A singular matrix returns 0 and leaves out untouched, so callers must check the result. Only
  // an exact zero is caught here.
  if (det == 0.0f) return 0;
  float inv = 1.0f / det;
  float r[9] = {
      c00 * inv, (m[2] * m[7] - m[1] * m[8]) * inv, (m[1] * m[5] - m[2] * m[4]) * inv,
      c01 * inv, (m[0] * m[8] - m[2] * m[6]) * inv, (m[2] * m[3] - m[0] * m[5]) * inv,
      c02 * inv, (m[1] * m[6] - m[0] * m[7]) * inv, (m[0] * m[4] - m[1] * m[3]) * inv,
  };
  // Saved before out is written, so src and out may be the same matrix. Without withTranslation,
  // out keeps its old translation. A scale of 2 with translation (4, 0, 0) inverts to a scale of
  // 0.5 with translation (-2, 0, 0).
  float t[3] = {m[9], m[10], m[11]};
  for (int k = 0; k < 9; ++k) out->m[k] = r[k];
  if (withTranslation) {
    for (int j = 0; j < 3; ++j) out->m[9 + j] = -(t[0] * r[j] + t[1] * r[3 + j] + t[2] * r[6 + j]);
  }
  return 1;
}

// Ignores the translation, which suits directions. At the base the points stay unchanged after a
// report.
void qMtxRotatePoints(QVec3* points, uint32_t n) {
  const Level* t = top("qMtxRotatePoints");
  if (!t || t->identity) return;
  const float* m = t->m->m;
  for (uint32_t i = 0; i < n; ++i) {
    QVec3 p = points[i];
    points[i] = QVec3{p.x * m[0] + p.y * m[3] + p.z * m[6], p.x * m[1] + p.y * m[4] + p.z * m[7],
                      p.x * m[2] + p.y * m[5] + p.z * m[8]};
  }
}

// Multiplies by the transpose, which undoes qMtxRotatePoints as long as the top holds no scale.
void qMtxRotatePointsT(QVec3* points, uint32_t n) {
  const Level* t = top("qMtxRotatePointsT");
  if (!t || t->identity) return;
  const float* m = t->m->m;
  for (uint32_t i = 0; i < n; ++i) {
    QVec3 p = points[i];
    points[i] = QVec3{p.x * m[0] + p.y * m[1] + p.z * m[2], p.x * m[3] + p.y * m[4] + p.z * m[5],
                      p.x * m[6] + p.y * m[7] + p.z * m[8]};
  }
}

void qMtxRotatePointsTo(const QVec3* src, QVec3* dst, uint32_t n) {
  const Level* t = top("qMtxRotatePointsTo");
  // Unlike the in-place versions, this must still copy when there is nothing to rotate, or dst
  // would be left unset.
  if (!t || t->identity) {
    for (uint32_t i = 0; i < n; ++i) dst[i] = src[i];
    return;
  }
  const float* m = t->m->m;
  for (uint32_t i = 0; i < n; ++i) {
    QVec3 p = src[i];
    dst[i] = QVec3{p.x * m[0] + p.y * m[3] + p.z * m[6], p.x * m[1] + p.y * m[4] + p.z * m[7],
                   p.x * m[2] + p.y * m[5] + p.z * m[8]};
  }
}

void qMtxTransformPoints(QVec3* points, uint32_t n) {
  const Level* t = top("qMtxTransformPoints");
  if (!t || t->identity) return;
  const QMatrix m = *t->m;
  for (uint32_t i = 0; i < n; ++i) points[i] = transformPoint(m.m, points[i]);
}

void qMtxInvTransformPoints(const QVec3* src, QVec3* dst, uint32_t n) {
  const Level* t = top("qMtxInvTransformPoints");
  if (!t || t->identity) {
    for (uint32_t i = 0; i < n; ++i) dst[i] = src[i];
    return;
  }
  const float* m = t->m->m;
  for (uint32_t i = 0; i < n; ++i) {
    // Takes the translation off first and then applies the transpose, the reverse order of
    // qMtxTransformPoints. It is an exact inverse for a top without scale.
    QVec3 p{src[i].x - m[9], src[i].y - m[10], src[i].z - m[11]};
    dst[i] = QVec3{p.x * m[0] + p.y * m[1] + p.z * m[2], p.x * m[3] + p.y * m[4] + p.z * m[5],
                   p.x * m[6] + p.y * m[7] + p.z * m[8]};
  }
}

void qMtxTransformBox(const QMatrix* m, const float* box, QVec3* out) {
  QVec3 c[8];
  boxCorners(box, c);
  for (int i = 0; i < 8; ++i) out[i] = transformPoint(m->m, c[i]);
}

void qMtxTransformBoxXZ(const QMatrix* m, const float* box, float* out) {
  QVec3 c[8];
  boxCorners(box, c);
  for (int i = 0; i < 8; ++i) {
    QVec3 p = transformPoint(m->m, c[i]);
    out[i * 2] = p.x;
    out[i * 2 + 1] = p.z;
  }
}

void qMtxTransformBounds(const QMatrix* m, const float* box, float* out) {
  // Collected first so that out may be the same array as box.
  float r[6];
  for (int j = 0; j < 3; ++j) boundsAxis(m, box, j, &r[j], &r[3 + j]);
  for (int k = 0; k < 6; ++k) out[k] = r[k];
}

// Uses the six-float box layout but leaves the y entries, out[1] and out[4], unwritten.
void qMtxTransformBoundsXZ(const QMatrix* m, const float* box, float* out) {
  float x0, x1, z0, z1;
  boundsAxis(m, box, 0, &x0, &x1);
  boundsAxis(m, box, 2, &z0, &z1);
  out[0] = x0;
  out[2] = z0;
  out[3] = x1;
  out[5] = z1;
}
