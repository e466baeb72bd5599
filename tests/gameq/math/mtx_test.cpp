/*
 * Exercises the matrix stack and the euler, camera, inverse, box and billboard functions around
 * it. A push makes the caller's own matrix the storage of the new level, so a test pushes a local,
 * runs operations on the top, pops, and reads the result from that local. Expected values come
 * from hand-worked points or from product() and apply(), which do the row-vector arithmetic
 * separately. The stack, the camera set through qMtxSetCamera and qErrBuffer are shared state, so
 * pushes and pops must pair up, and a test sets the camera or clears the buffer before relying on
 * it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "math_check.h"
#include "qerr.h"
#include "qmath.h"

using namespace mathtest;

namespace {

// Every test starts and must end with the stack at its base.
class MatrixStack : public ::testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body, so a level left over from an earlier test
  // is not built upon.
  void SetUp() override { ASSERT_EQ(qMtxGetTop(), nullptr); }
  // A level still pushed here would point at a test's local matrix that no longer exists.
  void TearDown() override { EXPECT_EQ(qMtxGetTop(), nullptr) << "stack left unbalanced"; }
};

// Angles are radians: x is pitch, y is yaw, z is roll. The result is written straight into m
// because m is the pushed level. The push and pop pair leaves the caller's top as it was, so this
// can be called in the middle of another stack sequence.
QMatrix eulerMatrix(QVec3 angles, QVec3 t = {0, 0, 0}, QVec3 scale = {1, 1, 1}) {
  QMatrix m;
  qMtxPush(&m);
  qMtxLoadIdentity();
  qMtxFromEuler(&angles, &t, &scale);
  qMtxPop();
  return m;
}

// Row i is the image of local axis i, including its scale.
QVec3 row(const QMatrix& m, int i) { return QVec3{m.m[i * 3], m.m[i * 3 + 1], m.m[i * 3 + 2]}; }
QVec3 translation(const QMatrix& m) { return QVec3{m.m[9], m.m[10], m.m[11]}; }

QVec3 cross(const QVec3& a, const QVec3& b) {
  return QVec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// a followed by b, written out independently of the code under test.
QMatrix product(const QMatrix& a, const QMatrix& b) {
  // Rows 0 to 2 are the rotation and row 3 the translation. A point goes through a and then b, so
  // a's translation is turned by b's rotation and b's translation is added on top.
  QMatrix r{};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 3; ++j) {
      double sum = i == 3 ? b.m[9 + j] : 0.0;
      // Summing in double keeps this reference result's rounding error well below the float
      // tolerances it is compared with.
      for (int k = 0; k < 3; ++k) sum += double(a.m[i * 3 + k]) * b.m[k * 3 + j];
      r.m[i * 3 + j] = static_cast<float>(sum);
    }
  }
  return r;
}

TEST_F(MatrixStack, TranslateThenTurnMovesAlongTheTurnedAxes) {
  QMatrix m;
  qMtxPush(&m);
  qMtxLoadIdentity();
  qMtxTranslate(1, 2, 3);
  // The later call acts on the point first: the quarter turn takes (1, 0, 0) to (0, 0, -1), then
  // the translation gives (1, 2, 2). In the opposite order the translation itself would be turned.
  qMtxRotateY(kPi / 2);
  QVec3 p{1, 0, 0};
  qMtxTransformPoints(&p, 1);
  EXPECT_TRUE(vecNear(p, {1, 2, 2}, 1e-6f));
  qMtxPop();
}

// Each elementary operation on a flagged identity top and on the same matrix
// loaded without the flag must agree: the flagged path is only a shortcut.
TEST_F(MatrixStack, FlaggedShortcutsAgreeWithTheGeneralPath) {
  struct Op {
    const char* name;
    std::function<void()> run;
  } ops[] = {
      {"scale", [] { qMtxScale(2, 3, 4); }},
      {"translate", [] { qMtxTranslate(1, -2, 3); }},
      {"rotate x", [] { qMtxRotateX(0.7f); }},
      {"rotate y", [] { qMtxRotateY(-1.1f); }},
      {"rotate z", [] { qMtxRotateZ(2.3f); }},
      {"multiply", [] {
         // eulerMatrix pushes and pops a level of its own, so the level under test is the top
         // again when the multiply runs.
         QMatrix e = eulerMatrix({0.2f, 0.4f, 0.6f}, {5, 6, 7}, {2, 1, 0.5f});
         qMtxMultiply(&e, 1);
       }},
      {"from euler", [] {
         QVec3 a{0.3f, -0.8f, 1.4f}, t{-1, 2, 9}, s{1, 2, 1};
         qMtxFromEuler(&a, &t, &s);
       }},
  };
  const QMatrix ident = identity();
  for (const Op& op : ops) {
    QMatrix flagged, plain;
    qMtxPush(&flagged);
    qMtxLoadIdentity();
    op.run();
    // The flag has to drop once the top has changed, or the next operation would treat the level
    // as an identity and lose this one.
    EXPECT_EQ(qMtxIsIdentity(), 0) << op.name;
    qMtxPop();
    qMtxPush(&plain);
    // qMtxLoad clears the flag even for identity content, which sends the operation down the
    // general path.
    qMtxLoad(&ident);
    op.run();
    qMtxPop();
    EXPECT_TRUE(floatsNear(flagged.m, plain.m, 12, 1e-6f)) << op.name;
  }
}

TEST_F(MatrixStack, RotationsFollowTheRightHandRule) {
  struct Case {
    const char* name;
    void (*rotate)(float);
    QVec3 in, want;
  } cases[] = {
      {"yaw turns forward toward -x", qMtxRotateY, {0, 0, -1}, {-1, 0, 0}},
      {"pitch turns forward up", qMtxRotateX, {0, 0, -1}, {0, 1, 0}},
      {"roll turns x toward y", qMtxRotateZ, {1, 0, 0}, {0, 1, 0}},
  };
  for (const Case& c : cases) {
    QMatrix m;
    qMtxPush(&m);
    qMtxLoadIdentity();
    // A quarter turn maps axis onto axis, so a wrong sign shows up as an error of 2 rather than a
    // small difference.
    c.rotate(kPi / 2);
    QVec3 p = c.in;
    qMtxTransformPoints(&p, 1);
    EXPECT_TRUE(vecNear(p, c.want, 1e-6f)) << c.name;
    qMtxPop();
  }
}

TEST_F(MatrixStack, FromEulerIsRollThenPitchThenYaw) {
  // The third entry has pitch at a quarter turn, where angles are ambiguous. Comparing matrices
  // instead of angles keeps the case well defined.
  const QVec3 table[] = {{0.3f, 1.2f, -0.5f}, {-1.0f, 2.5f, 0.1f}, {kPi / 2, 0.4f, 0.7f}, {0, -3.0f, 1.5f}};
  for (const QVec3& a : table) {
    QMatrix composed;
    qMtxPush(&composed);
    qMtxLoadIdentity();
    // The last call reaches a point first, so calling yaw, pitch, roll applies roll, then pitch,
    // then yaw.
    qMtxRotateY(a.y);
    qMtxRotateX(a.x);
    qMtxRotateZ(a.z);
    qMtxPop();
    QMatrix fromEuler = eulerMatrix(a);
    EXPECT_TRUE(floatsNear(fromEuler.m, composed.m, 12, 1e-6f)) << a.x << " " << a.y << " " << a.z;
  }

  QMatrix m = eulerMatrix({0, kPi / 2, 0}, {5, 0, 0});
  // The turn takes (0, 0, -1) to (-1, 0, 0), and the untouched translation (5, 0, 0) moves it to
  // (4, 0, 0).
  EXPECT_TRUE(vecNear(apply(m, {0, 0, -1}), {4, 0, 0}, 1e-6f));

  // Scale applies to the local axes, before the turn.
  QMatrix s = eulerMatrix({0, kPi / 2, 0}, {0, 0, 0}, {2, 3, 4});
  // Scaling gives (2, 3, 4) first; the quarter yaw then sends x to -z and z to x, giving (4, 3,
  // -2). Scaling after the turn would give (2, 3, -4).
  EXPECT_TRUE(vecNear(apply(s, {1, 1, 1}), {4, 3, -2}, 1e-6f));
}

TEST_F(MatrixStack, FromEulerComposesOntoTheTop) {
  QMatrix m;
  qMtxPush(&m);
  qMtxLoadIdentity();
  qMtxTranslate(0, 10, 0);
  QVec3 a{0, kPi / 2, 0}, t{5, 0, 0}, s{1, 1, 1};
  qMtxFromEuler(&a, &t, &s);  // the node's own frame inside its parent's
  QVec3 p{0, 0, -1};
  qMtxTransformPoints(&p, 1);
  // In the node's frame the point becomes (-1, 0, 0) + (5, 0, 0) = (4, 0, 0), and the parent's
  // translation then lifts it by 10.
  EXPECT_TRUE(vecNear(p, {4, 10, 0}, 1e-6f));
  qMtxPop();
}

TEST_F(MatrixStack, MultiplyOntoFlaggedTopIsAnExactCopy) {
  const QMatrix e = eulerMatrix({0.31f, -0.72f, 1.13f}, {1.5f, -2.25f, 3.125f}, {1.1f, 1, 0.9f});
  QMatrix flagged, plain;
  qMtxPush(&flagged);
  qMtxLoadIdentity();
  qMtxMultiply(&e, 1);
  EXPECT_EQ(qMtxIsIdentity(), 0);
  qMtxPop();
  // Compared bit for bit: multiplying through an identity could round or change the sign of a
  // zero, a copy cannot.
  EXPECT_TRUE(sameBits(&flagged, &e, sizeof e));

  const QMatrix ident = identity();
  qMtxPush(&plain);
  qMtxLoad(&ident);
  // Mode 3 must carry the translation too, since 12 floats are compared below. Mode 2 would leave
  // the top's zero translation in place.
  qMtxMultiply(&e, 3);
  qMtxPop();
  EXPECT_TRUE(floatsNear(plain.m, e.m, 12, 1e-6f));
}

TEST_F(MatrixStack, MultiplyPutsTheArgumentFirst) {
  const QMatrix a = eulerMatrix({0.2f, 0.9f, -0.4f}, {1, 2, 3});
  const QMatrix b = eulerMatrix({-0.6f, 0.1f, 0.3f}, {-4, 5, 0.5f}, {2, 2, 2});
  QMatrix top = b;
  qMtxPush(&top);
  qMtxLoad(&b);
  qMtxMultiply(&a, 1);
  qMtxPop();
  // The expected order is a first, then b: the argument acts on points before what was already on
  // the top. Both matrices have rotation and translation, so the swapped order would give a
  // different result.
  QMatrix want = product(a, b);
  EXPECT_TRUE(floatsNear(top.m, want.m, 12, 1e-5f));

  // Mode 2 composes the rotation only and keeps the top's translation.
  QMatrix rot;
  qMtxPush(&rot);
  qMtxLoad(&b);
  qMtxMultiply(&a, 2);
  qMtxPop();
  // Only the nine rotation floats are compared, because want holds the translation of the full
  // product, which mode 2 does not compute.
  EXPECT_TRUE(floatsNear(rot.m, want.m, 9, 1e-5f));
  // A zero tolerance, because the translation must be left alone rather than recomputed.
  EXPECT_TRUE(vecNear(translation(rot), translation(b), 0));
}

TEST_F(MatrixStack, ScaleOnFlaggedTopIsADiagonal) {
  QMatrix m;
  // Fills the matrix with huge finite floats, so an element that neither the identity load nor the
  // scale writes fails the exact comparison below.
  std::memset(&m, 0x7f, sizeof m);
  qMtxPush(&m);
  qMtxLoadIdentity();
  qMtxScale(2, 3, 4);
  EXPECT_EQ(qMtxIsIdentity(), 0);
  qMtxPop();
  const float want[12] = {2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0};
  EXPECT_TRUE(floatsNear(m.m, want, 12, 0));
}

TEST_F(MatrixStack, IdentityFlagTravelsOnlyWithPushCopy) {
  QMatrix base, copy, fresh;
  qMtxPush(&base);
  qMtxLoadIdentity();
  EXPECT_EQ(qMtxIsIdentity(), 1);

  // The copy takes the content and the flag of the level below, while the storage is the caller's
  // own matrix.
  qMtxPushCopy(&copy);
  EXPECT_EQ(qMtxIsIdentity(), 1);
  EXPECT_EQ(qMtxGetTop(), &copy);
  EXPECT_EQ(qMtxGetPrevious(), &base);
  EXPECT_TRUE(sameBits(&copy, &base, sizeof base));
  qMtxPop();

  const QMatrix marker = eulerMatrix({1, 2, 3}, {4, 5, 6});
  fresh = marker;
  // A plain push must clear the flag although the level below is flagged. Otherwise the marker
  // content would be taken for an identity.
  qMtxPush(&fresh);
  EXPECT_EQ(qMtxIsIdentity(), 0);
  EXPECT_TRUE(sameBits(&fresh, &marker, sizeof marker));  // push leaves the content alone
  qMtxPop();

  // fresh has been popped, so this changes base. The following push copy must then hand on a
  // cleared flag along with the new content.
  qMtxTranslate(1, 0, 0);
  EXPECT_EQ(qMtxIsIdentity(), 0);
  qMtxPushCopy(&copy);
  EXPECT_EQ(qMtxIsIdentity(), 0);
  EXPECT_TRUE(sameBits(&copy, &base, sizeof base));
  qMtxPop();
  qMtxPop();
}

TEST_F(MatrixStack, LoadsClearTheFlag) {
  QMatrix cameraNode = eulerMatrix({0.1f, 0.2f, 0.3f}, {1, 2, 3});
  // Gives the view and camera loads something other than an identity to load, so a load that did
  // nothing would be noticed.
  qMtxSetCamera(&cameraNode);
  const float rot[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
  struct Case {
    const char* name;
    std::function<void()> load;
    std::function<QMatrix()> want;
  } cases[] = {
      {"load", [&] { qMtxLoad(&cameraNode); }, [&] { return cameraNode; }},
      {"load view", [] { qMtxLoadView(); }, [] { return *qMtxGetViewMatrix(); }},
      {"load camera", [] { qMtxLoadCamera(); }, [] { return *qMtxGetCameraMatrix(); }},
      {"load rotation", [&] { qMtxLoadRotation(rot); },
       [&] { return QMatrix{{0, 1, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0}}; }},
  };
  for (const Case& c : cases) {
    QMatrix m;
    qMtxPush(&m);
    // Sets the flag first, so that the check after the load proves the load cleared it.
    qMtxLoadIdentity();
    c.load();
    EXPECT_EQ(qMtxIsIdentity(), 0) << c.name;
    // Evaluated after the load and compared with zero tolerance: a load copies values and does no
    // arithmetic on them.
    QMatrix want = c.want();
    EXPECT_TRUE(floatsNear(m.m, want.m, 12, 0)) << c.name;
    qMtxPop();
  }
}

TEST_F(MatrixStack, ViewConcatTakesTheNodeIntoCameraSpace) {
  // A camera at (0, 0, 10) looking down -z; a node 4 units in front of it.
  QMatrix cameraNode = identity();
  cameraNode.m[11] = 10;
  qMtxSetCamera(&cameraNode);
  QMatrix world = eulerMatrix({0, 0, 0}, {1, 2, 6}), modelView;
  qMtxPush(&world);
  // The order matters: the concat reads the node's matrix from the level directly below the top
  // and writes its product with the view into the top.
  qMtxPush(&modelView);
  qMtxLoadViewConcat();
  QVec3 p{0, 0, 0};
  // The model origin sits at (1, 2, 6) in the world, which is (1, 2, -4) from the camera; flipping
  // y and z gives (1, -2, 4).
  qMtxTransformPoints(&p, 1);
  EXPECT_TRUE(vecNear(p, {1, -2, 4}, 1e-6f));  // x right, y down, z forward
  qMtxPop();
  qMtxPop();
}

TEST_F(MatrixStack, DepthIsCheckedAndReported) {
  std::vector<QMatrix> levels(kQMtxStackLevels);
  // Starts at 1 because the base counts as level 0. The stack therefore holds kQMtxStackLevels - 1
  // pushed matrices, and levels[0] stays unused.
  for (int i = 1; i < kQMtxStackLevels; ++i) qMtxPush(&levels[i]);
  ASSERT_EQ(qMtxGetTop(), &levels[kQMtxStackLevels - 1]);

  // Emptied before the call under test, so text found afterwards was written by that call.
  qErrBuffer[0] = '\0';
  QMatrix extra;
  qMtxPush(&extra);
  EXPECT_NE(qMtxGetTop(), &extra) << "a refused push does not take the caller's matrix";
  EXPECT_NE(std::strstr(qErrBuffer, "full"), nullptr) << qErrBuffer;
  // Pairs with the refused push: it has to cancel that push and leave the deepest real level on
  // top.
  qMtxPop();
  EXPECT_EQ(qMtxGetTop(), &levels[kQMtxStackLevels - 1]);

  qErrBuffer[0] = '\0';
  qMtxPushCopy(&extra);
  EXPECT_NE(qErrBuffer[0], '\0');
  qMtxPop();

  for (int i = kQMtxStackLevels - 1; i >= 1; --i) {
    // Checking the address at each step shows that the refused pushes have not shifted the count.
    EXPECT_EQ(qMtxGetTop(), &levels[i]);
    qMtxPop();
  }
  ASSERT_EQ(qMtxGetTop(), nullptr);
  EXPECT_EQ(qMtxGetPrevious(), nullptr);

  qErrBuffer[0] = '\0';
  // Popping at the base must report and not move the level below zero, which the push that follows
  // confirms by landing on level 1.
  qMtxPop();
  EXPECT_NE(std::strstr(qErrBuffer, "base"), nullptr) << qErrBuffer;
  // Still usable: one push lands on level 1 and one pop returns to the base.
  QMatrix m;
  qMtxPush(&m);
  EXPECT_EQ(qMtxGetTop(), &m);
  EXPECT_EQ(qMtxGetPrevious(), nullptr);
  qMtxPop();
}

// A caller that pushes past the top, writes and pops as usual must neither
// write its parent's level nor pop it, however deep it goes past the top.
TEST_F(MatrixStack, PushesPastTheTopWriteNothingBelowAndPopInPairs) {
  std::vector<QMatrix> levels(kQMtxStackLevels);
  for (int i = 1; i < kQMtxStackLevels; ++i) {
    qMtxPush(&levels[i]);
    qMtxLoadIdentity();
    // Tags each level with its own index in m[9], so the unwinding at the end can tell whether a
    // level was overwritten.
    qMtxTranslate(float(i), 0, 0);
  }
  QMatrix& parent = levels[kQMtxStackLevels - 1];
  // A snapshot of the deepest real level, which is the one a write past the top would hit if the
  // refused push simply left it as the top.
  const QMatrix kept = parent;
  const std::function<void()> writes[] = {
      [] { qMtxLoadIdentity(); },
      [] { qMtxTranslate(5, 6, 7); },
      [] { qMtxScale(2, 3, 4); },
      [] { qMtxRotateX(0.5f); },
      [] { qMtxRotateY(0.5f); },
      [] { qMtxRotateZ(0.5f); },
      [] {
        QMatrix m = identity();
        m.m[9] = 9;
        qMtxMultiply(&m, 1);
      },
      [] { qMtxLoadViewConcat(); },
      [] { qMtxBillboardYaw(0.3f); },
      [] { qMtxBillboardAlign(); },
      [] { qMtxBillboardEuler(); },
      [] { qMtxBillboardQuat(); },
  };
  for (int depth = 1; depth <= 3; ++depth) {
    SCOPED_TRACE(depth);
    std::vector<QMatrix> mine(depth);
    for (int d = 0; d < depth; ++d) {
      // Alternates the two kinds of push, so depth 3 runs push, push copy, push, and both have to
      // count as a refused level.
      if (d % 2) qMtxPushCopy(&mine[d]);
      else qMtxPush(&mine[d]);
      // Past the limit there must still be a top to work on, because callers go on writing without
      // checking whether the push succeeded.
      ASSERT_NE(qMtxGetTop(), nullptr);
      for (const auto& write : writes) write();
      QVec3 p{1, 1, 1};
      qMtxTransformPoints(&p, 1);
    }
    // One pop for each refused push. If refusals were not counted, the first of these would
    // already remove the parent.
    for (int d = 0; d < depth; ++d) qMtxPop();
    ASSERT_EQ(qMtxGetTop(), &parent);
    EXPECT_TRUE(sameBits(&parent, &kept, sizeof kept)) << "the parent's level was written";
    EXPECT_EQ(qMtxGetPrevious(), &levels[kQMtxStackLevels - 2]);
  }
  for (int i = kQMtxStackLevels - 1; i >= 1; --i) {
    ASSERT_EQ(qMtxGetTop(), &levels[i]);
    // The translation by float(i) onto an identity is exact, so equality without a tolerance is
    // valid.
    EXPECT_EQ(levels[i].m[9], float(i));
    qMtxPop();
  }
}

// At the base there is no top and nothing below it: every operation is
// refused with a report or reads the identity, and none touches memory.
TEST_F(MatrixStack, OperationsAtTheBaseAreRefused) {
  QMatrix m = identity();
  QVec3 p{1, 2, 3}, q{};
  const std::function<void()> ops[] = {
      [] { qMtxLoadIdentity(); },
      [&] { qMtxLoad(&m); },
      [&] { qMtxLoadRotation(m.m); },
      [] { qMtxLoadView(); },
      [] { qMtxLoadCamera(); },
      [] { qMtxLoadViewConcat(); },
      [&] { qMtxMultiply(&m, 1); },
      [&] { qMtxMultiply(&m, 2); },
      [] { qMtxScale(2, 2, 2); },
      [] { qMtxTranslate(1, 1, 1); },
      [] { qMtxRotateX(1); },
      [] { qMtxRotateY(1); },
      [] { qMtxRotateZ(1); },
      [] {
        QVec3 a{0, 1, 0}, t{1, 2, 3}, s{1, 1, 1};
        qMtxFromEuler(&a, &t, &s);
      },
      [] { qMtxBillboardYaw(1); },
      [] { qMtxBillboardAlign(); },
      [] { qMtxBillboardEuler(); },
      [] { qMtxBillboardQuat(); },
      [&] { qMtxRotatePoints(&p, 1); },
      [&] { qMtxRotatePointsT(&p, 1); },
      [&] { qMtxTransformPoints(&p, 1); },
  };
  for (const auto& op : ops) {
    // Cleared for each operation, so a report from the previous one cannot satisfy the check.
    qErrBuffer[0] = '\0';
    op();
    EXPECT_NE(std::strstr(qErrBuffer, "base"), nullptr) << qErrBuffer;
    EXPECT_EQ(qMtxGetTop(), nullptr);
  }
  // The in-place point functions ran in the loop above with no top, and must have left p as it
  // was.
  EXPECT_EQ(p.x, 1);
  EXPECT_EQ(p.z, 3);
  // The two-array forms still have to fill their output, so with no top they copy the source: q
  // becomes (1, 2, 3).
  qMtxRotatePointsTo(&p, &q, 1);
  EXPECT_EQ(q.y, 2) << "a missing top passes points through";
  qMtxInvTransformPoints(&p, &q, 1);
  EXPECT_EQ(q.z, 3);
  // No top means no flag, even though the missing matrix is read as an identity.
  EXPECT_EQ(qMtxIsIdentity(), 0);
}

// One level above the base: the level below is missing and reads as the
// identity for the operations that compose onto it.
TEST_F(MatrixStack, MissingLevelBelowReadsAsIdentity) {
  QMatrix cam = identity();
  // Moves the camera off the origin, so the view differs from that of an identity node.
  cam.m[9] = 4;
  qMtxSetCamera(&cam);
  QMatrix m;
  qMtxPush(&m);
  qErrBuffer[0] = '\0';
  qMtxLoadViewConcat();
  EXPECT_NE(qErrBuffer[0], '\0');
  const QMatrix* view = qMtxGetViewMatrix();
  // Identity followed by the view is the view itself, and it must match bit for bit even though
  // the missing level was reported.
  EXPECT_TRUE(sameBits(&m, view, sizeof m));
  qMtxBillboardYaw(0.2f);
  qMtxBillboardAlign();
  qMtxBillboardEuler();
  qMtxBillboardQuat();
  qMtxPop();
}

TEST_F(MatrixStack, PushCopyAtTheBaseStartsFromIdentity) {
  QMatrix m;
  // Overwrites m with non-identity content, so a push copy that only set the flag would fail the
  // bit comparison.
  std::memset(&m, 0x7f, sizeof m);
  qErrBuffer[0] = '\0';
  qMtxPushCopy(&m);
  EXPECT_NE(qErrBuffer[0], '\0');
  // Unlike a push on a full stack, this one is reported but still accepted: m becomes level 1.
  EXPECT_EQ(qMtxGetTop(), &m);
  EXPECT_EQ(qMtxIsIdentity(), 1);
  QMatrix ident = identity();
  EXPECT_TRUE(sameBits(&m, &ident, sizeof m));
  qMtxPop();
}

TEST(MatrixEuler, DecomposesWhatFromEulerBuilds) {
  // Pitch stays inside a quarter turn either way and yaw and roll inside a half turn. Outside
  // those ranges other angles describe the same matrix, and the decomposition could not return the
  // ones put in.
  const QVec3 table[] = {{0.3f, 1.2f, -0.5f}, {-1.2f, -2.8f, 3.0f}, {1.5f, 0.2f, -0.1f}, {0, 0, 0}};
  for (const QVec3& a : table) {
    QMatrix m = eulerMatrix(a);
    QVec3 out;
    qMtxToEuler(m.m, &out);
    EXPECT_TRUE(vecNear(out, a, 2e-5f));
  }
}

TEST(MatrixEuler, StraightUpOrDownPutsTheTurnInYaw) {
  // Pitch exactly a quarter turn up, yaw 0.9: m[7] = -1.
  float m[9] = {std::cos(0.9f), 0, -std::sin(0.9f), std::sin(0.9f), 0, std::cos(0.9f), 0, -1, 0};
  QVec3 out;
  qMtxToEuler(m, &out);
  // At the pole yaw and roll turn about the same line, so only their combination can be recovered.
  // The rule is roll 0 with the whole turn in yaw.
  EXPECT_EQ(out.x, 1.570796326795f);
  EXPECT_NEAR(out.y, 0.9f, 1e-6f);
  EXPECT_EQ(out.z, 0.0f);

  // The literal becomes the float just beyond -1, for which asin would return NaN.
  m[7] = -1.0000001f;  // rounding past the pole must not reach the arc sine
  qMtxToEuler(m, &out);
  EXPECT_EQ(out.x, 1.570796326795f);

  // m[7] is minus the sine of the pitch, so +1 means straight down. Only the pitch is checked, as
  // the other elements still belong to the upward matrix.
  m[7] = 1;
  qMtxToEuler(m, &out);
  EXPECT_EQ(out.x, -1.570796326795f);
}

TEST(MatrixCamera, CameraLooksDownTheNodesNegativeZ) {
  QMatrix ident = identity();
  qMtxSetCamera(&ident);
  // For an identity node the camera matrix just flips y and z. That flip is its own inverse, so
  // the view matrix has the same values.
  const float want[12] = {1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0};
  EXPECT_TRUE(floatsNear(qMtxGetCameraMatrix()->m, want, 12, 0));
  EXPECT_TRUE(floatsNear(qMtxGetViewMatrix()->m, want, 12, 0));

  QMatrix node = eulerMatrix({0.4f, -1.3f, 0.2f}, {3, -7, 11});
  qMtxSetCamera(&node);
  const QMatrix& cam = *qMtxGetCameraMatrix();
  const QMatrix& view = *qMtxGetViewMatrix();
  // Camera-space forward is the node's -z, camera-space down is the node's -y.
  EXPECT_TRUE(vecNear(row(cam, 2), {-node.m[6], -node.m[7], -node.m[8]}, 0));
  EXPECT_TRUE(vecNear(row(cam, 1), {-node.m[3], -node.m[4], -node.m[5]}, 0));
  // The camera matrix goes from camera space to world space and the view goes back, so together
  // they must cancel.
  QMatrix both = product(cam, view);
  EXPECT_TRUE(floatsNear(both.m, ident.m, 12, 1e-5f));
  // The camera's own position maps to the eye.
  EXPECT_TRUE(vecNear(apply(view, translation(node)), {0, 0, 0}, 1e-5f));
}

TEST(MatrixInvert, RoundTripsAndRefusesSingular) {
  // The third matrix is neither a rotation nor a scaled one: its rows are not at right angles and
  // its determinant is 25. It passes only with a general inverse, not with a transpose.
  const QMatrix table[] = {
      eulerMatrix({0.3f, 1.2f, -0.5f}, {1, 2, 3}),
      eulerMatrix({-1.0f, 0.4f, 2.0f}, {-5, 0.5f, 9}, {2, 0.5f, 3}),
      QMatrix{{1, 2, 0, 0, 1, 3, 4, 0, 1, 7, -8, 9}},
  };
  for (const QMatrix& m : table) {
    QMatrix inv;
    ASSERT_EQ(qMtxInvert(&m, &inv, 1), 1);
    QMatrix both = product(m, inv);
    QMatrix ident = identity();
    EXPECT_TRUE(floatsNear(both.m, ident.m, 12, 1e-5f));
    QVec3 p{0.5f, -3, 2};
    EXPECT_TRUE(vecNear(apply(inv, apply(m, p)), p, 1e-5f));
  }

  QMatrix noTrans;
  std::memset(&noTrans, 0, sizeof noTrans);
  // With the last argument 0 only the rotation part is written. The 42s must survive, which shows
  // that the translation slots are left to the caller.
  noTrans.m[9] = noTrans.m[10] = noTrans.m[11] = 42;
  ASSERT_EQ(qMtxInvert(&table[0], &noTrans, 0), 1);
  EXPECT_TRUE(vecNear(translation(noTrans), {42, 42, 42}, 0));

  QMatrix zeroRow = eulerMatrix({0.1f, 0.2f, 0.3f}, {1, 1, 1});
  // A zero row makes the determinant 0. The call must return 0 and leave the output as it was, so
  // a caller can keep its previous matrix.
  zeroRow.m[3] = zeroRow.m[4] = zeroRow.m[5] = 0;
  QMatrix out = eulerMatrix({1, 1, 1}), before = out;
  EXPECT_EQ(qMtxInvert(&zeroRow, &out, 1), 0);
  EXPECT_TRUE(sameBits(&out, &before, sizeof out));
}

TEST_F(MatrixStack, PointTransformsByTheTop) {
  const QMatrix m = eulerMatrix({0.3f, 1.2f, -0.5f}, {4, -5, 6});
  const QVec3 src[3] = {{1, 0, 0}, {0, 2, -1}, {-3, 0.5f, 7}};
  QMatrix top;
  qMtxPush(&top);
  qMtxLoad(&m);

  QVec3 pts[3] = {src[0], src[1], src[2]};
  qMtxTransformPoints(pts, 3);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(vecNear(pts[i], apply(m, src[i]), 1e-6f));

  QVec3 back[3];
  qMtxInvTransformPoints(pts, back, 3);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(vecNear(back[i], src[i], 1e-5f));

  // The rotate functions ignore translation, so the reference drops it as well.
  QMatrix rotOnly = m;
  rotOnly.m[9] = rotOnly.m[10] = rotOnly.m[11] = 0;
  QVec3 rot[3];
  qMtxRotatePointsTo(src, rot, 3);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(vecNear(rot[i], apply(rotOnly, src[i]), 1e-6f));
  QVec3 inPlace[3] = {src[0], src[1], src[2]};
  qMtxRotatePoints(inPlace, 3);
  // The in-place and two-array forms must agree exactly, not just within rounding.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(vecNear(inPlace[i], rot[i], 0));
  qMtxRotatePointsT(inPlace, 3);  // the transpose undoes a rigid turn
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(vecNear(inPlace[i], src[i], 1e-5f));

  QVec3 none[1] = {{9, 9, 9}};
  // A zero count must not touch even the first element.
  qMtxTransformPoints(none, 0);
  qMtxRotatePoints(none, 0);
  EXPECT_TRUE(vecNear(none[0], {9, 9, 9}, 0));

  // A flagged top leaves points alone, and the two-array forms copy.
  qMtxLoadIdentity();
  QVec3 kept[3] = {src[0], src[1], src[2]};
  qMtxTransformPoints(kept, 3);
  qMtxRotatePoints(kept, 3);
  qMtxRotatePointsT(kept, 3);
  // Starts at zero, so a two-array form that returned early on the flag without copying would be
  // caught.
  QVec3 copied[3] = {};
  qMtxRotatePointsTo(src, copied, 3);
  QVec3 copied2[3] = {};
  qMtxInvTransformPoints(src, copied2, 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(vecNear(kept[i], src[i], 0));
    EXPECT_TRUE(vecNear(copied[i], src[i], 0));
    EXPECT_TRUE(vecNear(copied2[i], src[i], 0));
  }
  qMtxPop();
}

TEST(MatrixBox, CornersInOrder) {
  QMatrix m = identity();
  m.m[9] = 10;
  // The box is stored as minimum x, y, z followed by maximum x, y, z.
  const float box[6] = {-1, -2, -3, 1, 2, 3};
  QVec3 c[8];
  qMtxTransformBox(&m, box, c);
  // The four corners at minimum y come first, then the four at maximum y, each ring starting at
  // minimum x, maximum z and going round. Translation by 10 turns x -1 and 1 into 9 and 11.
  const QVec3 want[8] = {{9, -2, 3},  {11, -2, 3},  {11, -2, -3}, {9, -2, -3},
                         {9, 2, 3},   {11, 2, 3},   {11, 2, -3},  {9, 2, -3}};
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(vecNear(c[i], want[i], 0)) << i;

  // Eight x, z pairs in the same corner order, with y left out.
  float xz[16];
  qMtxTransformBoxXZ(&m, box, xz);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(xz[i * 2], want[i].x) << i;
    EXPECT_EQ(xz[i * 2 + 1], want[i].z) << i;
  }
}

TEST(MatrixBox, BoundsOfATurnedBox) {
  QMatrix m = eulerMatrix({0, kPi / 4, 0});
  const float box[6] = {-1, -1, -1, 1, 1, 1};
  float out[6];
  qMtxTransformBounds(&m, box, out);
  // Turned by an eighth about y, the corner (1, y, 1) lands on an axis at distance sqrt(2), while
  // the y range stays -1 to 1.
  const float want[6] = {-1.4142135f, -1, -1.4142135f, 1.4142135f, 1, 1.4142135f};
  EXPECT_TRUE(floatsNear(out, want, 6, 1e-6f));

  // The XZ form keeps the six-float layout but must not write the y slots 1 and 4, hence the
  // marker values there.
  float xz[6] = {0, 77, 0, 0, 88, 0};
  qMtxTransformBoundsXZ(&m, box, xz);
  EXPECT_EQ(xz[1], 77);
  EXPECT_EQ(xz[4], 88);
  EXPECT_NEAR(xz[0], -1.4142135f, 1e-6f);
  EXPECT_NEAR(xz[5], 1.4142135f, 1e-6f);
}

TEST(MatrixBox, BoundsEnclosingTheCornersExactly) {
  const QMatrix table[] = {
      eulerMatrix({0.3f, 1.2f, -0.5f}, {4, -5, 6}),
      eulerMatrix({-2.0f, 0.1f, 0.9f}, {0, 1, 0}, {3, 0.5f, 2}),
  };
  const float box[6] = {-2, 0, 1, 3, 4, 1.5f};
  for (const QMatrix& m : table) {
    QVec3 c[8];
    qMtxTransformBox(&m, box, c);
    // Seeded from the first corner, not from zero, because a box that does not contain the origin
    // would otherwise get bounds that are too large.
    float want[6] = {c[0].x, c[0].y, c[0].z, c[0].x, c[0].y, c[0].z};
    for (const QVec3& p : c) {
      want[0] = std::min(want[0], p.x), want[1] = std::min(want[1], p.y), want[2] = std::min(want[2], p.z);
      want[3] = std::max(want[3], p.x), want[4] = std::max(want[4], p.y), want[5] = std::max(want[5], p.z);
    }
    float out[6];
    qMtxTransformBounds(&m, box, out);
    // The bounds must equal the extremes of the eight transformed corners, so a merely
    // conservative box would fail.
    EXPECT_TRUE(floatsNear(out, want, 6, 1e-5f));
  }
}

// Facades: the node's model-to-world matrix sits on the level below the top.
class Billboard : public MatrixStack {
 protected:
  void SetUp() override {
    // Runs first, so the base check sees the stack before this fixture pushes its own two levels.
    MatrixStack::SetUp();
    // Camera at (0, 2, 10), turned a little, so the view is not trivial.
    QMatrix cameraNode = eulerMatrix({-0.1f, 0.2f, 0}, {0, 2, 10});
    qMtxSetCamera(&cameraNode);
    node = eulerMatrix({0.3f, 0.9f, 0.4f}, {2, 1, -5});
    // The billboard functions read the node from the level below and write the top, so node has to
    // be pushed before top.
    qMtxPush(&node);
    qMtxPush(&top);
  }
  void TearDown() override {
    // Both levels come off before the parent's teardown checks that the stack is at its base.
    qMtxPop();
    qMtxPop();
    MatrixStack::TearDown();
  }
  // The ordinary model-view matrix without any facing, computed outside the stack as the reference
  // for position and axes.
  QMatrix modelView() const { return product(node, *qMtxGetViewMatrix()); }
  QMatrix node, top;
};

TEST_F(Billboard, YawSetsTheHeadingAndKeepsTheTilt) {
  const QMatrix before = node;
  qMtxBillboardYaw(0.5f);
  // The level below is input only; children drawn from it would otherwise inherit the turn.
  EXPECT_TRUE(sameBits(&node, &before, sizeof node));
  EXPECT_EQ(qMtxIsIdentity(), 0);
  // Back into the parent frame through the camera matrix.
  QMatrix inParent = product(top, *qMtxGetCameraMatrix());
  // A yaw of t takes the z axis to (sin t, 0, cos t), so atan2 of m[6] and m[8] gives the heading
  // back.
  EXPECT_NEAR(std::atan2(inParent.m[6], inParent.m[8]), 0.5f, 1e-5f);
  // The y component of each axis is its tilt against the vertical. A turn about the vertical
  // cannot change it, so it must match the node's.
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(inParent.m[i * 3 + 1], node.m[i * 3 + 1], 1e-5f) << i;
  EXPECT_TRUE(vecNear(translation(inParent), translation(node), 1e-4f));
}

TEST_F(Billboard, YawOfAnIdentityParentIsAPlainTurn) {
  // This makes the fixture's top a flagged identity, which then serves as the parent of the extra
  // level.
  qMtxLoadIdentity();
  QMatrix turned;
  qMtxPush(&turned);  // the facade's own level above an identity parent
  qMtxBillboardYaw(-1.25f);
  QMatrix want = product(eulerMatrix({0, -1.25f, 0}), *qMtxGetViewMatrix());
  EXPECT_TRUE(floatsNear(turned.m, want.m, 12, 1e-5f));
  qMtxPop();
}

TEST_F(Billboard, AlignPointsTheModelsYAxisAtTheEye) {
  qMtxBillboardAlign();
  QMatrix mv = modelView();
  EXPECT_TRUE(vecNear(translation(top), translation(mv), 1e-5f));
  // In camera space the eye is the origin, so the direction from the model to the eye is its
  // negated translation.
  QVec3 toEye = unit({-top.m[9], -top.m[10], -top.m[11]});
  EXPECT_TRUE(vecNear(unit(row(top, 1)), toEye, 1e-5f));
  // Still a rigid turn.
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(dot(row(top, i), row(top, i)), 1.0f, 1e-5f) << i;
  // The cross product of x and y must be z, which rules out a mirrored result that unit-length
  // rows alone would let through.
  EXPECT_TRUE(vecNear(cross(row(top, 0), row(top, 1)), row(top, 2), 1e-5f));
}

TEST_F(Billboard, EulerTurnsOnlyAboutTheModelsZ) {
  qMtxBillboardEuler();
  QMatrix mv = modelView();
  EXPECT_TRUE(vecNear(translation(top), translation(mv), 1e-5f));
  QVec3 z = unit(row(mv, 2));
  // The z axis is the hinge, so it must point the same way as without the billboard.
  EXPECT_TRUE(vecNear(unit(row(top, 2)), z, 1e-4f));
  QVec3 e{-mv.m[9], -mv.m[10], -mv.m[11]};
  float along = dot(e, z);
  // Removes the part of the eye direction that lies along z. What is left is the closest the y
  // axis can get to the eye while turning only about z.
  QVec3 lean = unit({e.x - along * z.x, e.y - along * z.y, e.z - along * z.z});
  EXPECT_TRUE(vecNear(unit(row(top, 1)), lean, 1e-4f));
}

TEST_F(Billboard, QuatTurnsOnlyAboutTheModelsX) {
  qMtxBillboardQuat();
  QMatrix mv = modelView();
  EXPECT_TRUE(vecNear(translation(top), translation(mv), 1e-5f));
  QVec3 x = unit(row(mv, 0));
  // Here the x axis is the hinge and keeps its direction. The y axis is checked in the same way as
  // for the z hinge, against the eye direction with its x part removed.
  EXPECT_TRUE(vecNear(unit(row(top, 0)), x, 1e-4f));
  QVec3 e{-mv.m[9], -mv.m[10], -mv.m[11]};
  float along = dot(e, x);
  QVec3 lean = unit({e.x - along * x.x, e.y - along * x.y, e.z - along * x.z});
  EXPECT_TRUE(vecNear(unit(row(top, 1)), lean, 1e-4f));
}

}  // namespace
