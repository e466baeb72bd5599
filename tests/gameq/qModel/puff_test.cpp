// Particle emitters and the wind, on the manual clock with a seeded
// generator: emission along the path with fractional start ages, jumps that
// emit nothing, refused settings, the key snapshots particles share, drag,
// the wind's random walk and its limit, and particles drawn as sprites.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "gmod_puff.h"
#include "golden_support.h"
#include "plat_test.h"
#include "qrndr.h"
#include "qrndr_2d.h"
#include "qutl_misc.h"
#include "scene_model_support.h"

namespace {

class Puffers : public modtest::SceneModelTest {
 protected:
  void SetUp() override {
    SceneModelTest::SetUp();
    qUtlSeedRand(12345);
    qUtlClockReset();
    qUtlClockEnableClamp(0);
    gModPufferStart(0);
  }
  void TearDown() override {
    gModPufferStop();
    SceneModelTest::TearDown();
  }

  // One frame of ms on the manual clock, then the puffers' tick.
  static void frame(uint32_t ms) {
    tick(ms);
    gModPufferTick(nullptr);
  }

  static std::vector<const QPuffParticle*> particles() {
    std::vector<const QPuffParticle*> out;
    for (int32_t i = 0; i < gModPufferParticleCount(); ++i) out.push_back(gModPufferParticleAt(i));
    return out;
  }

  // A puffer that emits one particle every interval seconds (or units), with
  // no randomness left in what it emits.
  static QPuffer* steadyPuffer(float interval, float lifetime = 10) {
    QPuffer* p = gModPufferNew();
    gModPufferSetInterval(p, interval);
    gModPufferSetLifetimeMin(p, lifetime);
    gModPufferSetLifetimeMax(p, lifetime);
    return p;
  }
};

TEST_F(Puffers, TimeDrivenEmissionSpreadsStartAgesAndPositionsAlongTheStep) {
  QPuffer* p = steadyPuffer(0.25f);
  gModPufferSetBurstCount(p, 2);
  const QVec3 a{0, 0, 0}, b{8, 0, 0};
  gModPufferSetPosition(p, &a);
  frame(1000);  // the first update only remembers where the emitter is
  EXPECT_EQ(gModPufferParticleCount(), 0);
  gModPufferSetPosition(p, &b);
  frame(1000);
  // Four steps of two; step l sits at l/4 of the way with start age
  // (1 - l/4) s, and the tick then ages every particle by the frame.
  const auto ps = particles();
  ASSERT_EQ(ps.size(), 8u);
  for (size_t i = 0; i < ps.size(); ++i) {
    const float f = static_cast<float>(i / 2 + 1) / 4;
    EXPECT_NEAR(ps[i]->position.x, 8 * f, 1e-5f) << i;
    EXPECT_NEAR(ps[i]->age, (1 - f) + 1, 1e-5f) << i;
  }
}

TEST_F(Puffers, EmitterThatJumpsEmitsNothingForThatMove) {
  struct Case {
    const char* name;
    bool distanceDriven;
    float step;  // how far the node moves in the second frame
    int expected;
  };
  const Case cases[] = {
      {"distance, 250 units", true, 250, 0},
      {"time, 250 units", false, 250, 0},
      {"distance, 200 units", true, 200, 200},
      {"time, 150 units", false, 150, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gwNode* node = gwObject3DNew();
    gwSceneUpdate();
    QPuffer* p = steadyPuffer(c.distanceDriven ? 1.0f : 0.1f);
    gModPufferSetDistanceDriven(p, c.distanceDriven);
    gModPufferSetNode(p, node);
    frame(1000);
    gwObject3DTranslate(node, c.step, 0, 0);
    gwSceneUpdate();
    frame(1000);
    EXPECT_EQ(gModPufferParticleCount(), c.expected);
    // After the jump the emitter carries on from its new place.
    gModPufferStop();
    gModPufferStart(0);
  }
}

TEST_F(Puffers, DisablingForgetsThePreviousPosition) {
  QPuffer* p = steadyPuffer(1.0f);
  gModPufferSetDistanceDriven(p, 1);
  frame(100);
  gModPufferSetEnabled(p, 0);
  const QVec3 far{150, 0, 0};
  gModPufferSetPosition(p, &far);
  frame(100);
  gModPufferSetEnabled(p, 1);
  frame(100);
  EXPECT_EQ(gModPufferParticleCount(), 0);
}

TEST_F(Puffers, RefusedSettingsAndSuppressedParticles) {
  QPuffer* p = steadyPuffer(0.5f, 1);
  gModPufferSetInterval(p, 0);
  EXPECT_FLOAT_EQ(p->interval, 0.5f);
  EXPECT_FLOAT_EQ(p->invInterval, 2);
  gModPufferSetNearFade(p, 3, 3);
  EXPECT_FLOAT_EQ(p->nearInv, 0);
  gModPufferSetFarFade(p, 10, 20);
  EXPECT_FLOAT_EQ(p->farInv, 0.1f);
  // Every start age at or above the lifetime: nothing is made.
  gModPufferSetStartAgeMin(p, 1);
  gModPufferSetStartAgeMax(p, 2);
  frame(100);
  frame(1000);
  EXPECT_EQ(gModPufferParticleCount(), 0);
}

TEST_F(Puffers, ParticlesKeepTheKeysTheyWereBornWith) {
  QPuffer* p = steadyPuffer(1.0f);
  gModPufferAddColorKey(p, 255, 0, 0, 1, 0);
  frame(1000);
  frame(1000);
  ASSERT_EQ(gModPufferParticleCount(), 1);
  QPuffKeys* first = particles()[0]->keys;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->refs, 2);  // the puffer's and the particle's
  frame(1000);
  ASSERT_EQ(gModPufferParticleCount(), 2);
  EXPECT_EQ(particles()[1]->keys, first);
  EXPECT_EQ(first->refs, 3);
  gModPufferClearColorKeys(p);
  gModPufferAddColorKey(p, 0, 0, 255, 1, 0);
  EXPECT_EQ(first->refs, 2);  // the puffer let go
  frame(1000);
  ASSERT_EQ(gModPufferParticleCount(), 3);
  const QPuffKeys* second = particles()[2]->keys;
  ASSERT_NE(second, first);
  EXPECT_FLOAT_EQ(second->colors[0].blue, 255);
  EXPECT_FLOAT_EQ(first->colors[0].red, 255);
  // Texture changes do not make a new snapshot.
  gModPufferAddTexture(p, qImgGetDefaultTexture());
  frame(1000);
  EXPECT_EQ(particles()[3]->keys, second);
}

TEST_F(Puffers, DragRelaxesTheVelocityTowardTheWindShare) {
  QPuffer* p = steadyPuffer(1.0f);
  const QVec3 v{10, 0, 0}, wind{0, 0, 4};
  gModPufferSetVelocity(p, &v);
  gModPufferSetDrag(p, 1);
  gModPufferSetWindFactor(p, 0.5f);
  gModSetWindStaticVelocity(&wind);
  frame(1000);
  frame(1000);
  ASSERT_EQ(gModPufferParticleCount(), 1);
  // Emitted at the end of the step: one frame of drag, c = e^-1.
  const float c = qMathExpNeg(1);
  const QPuffParticle* q = particles()[0];
  EXPECT_NEAR(q->velocity.x, c * 10, 1e-5f);
  EXPECT_NEAR(q->velocity.z, 2 + c * (0 - 2), 1e-5f);
  EXPECT_NEAR(q->position.x, 10, 1e-5f);  // moved with the velocity before the drag
}

TEST_F(Puffers, WindSpeedNeverPassesItsLimit) {
  const QVec3 steady{1, 2, 3};
  gModSetWindStaticVelocity(&steady);
  struct Case {
    const char* name;
    float maxSpeed;
  };
  const Case cases[] = {{"no random part", 0}, {"limit 3", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gModSetWindRandomMaxSpeed(c.maxSpeed);
    gModSetWindRandomAccel(5);
    gModSetWindRandomAngVel(2);
    float largest = 0;
    for (int i = 0; i < 500; ++i) {
      frame(40);
      QVec3 w;
      gModGetWindVelocity(&w);
      EXPECT_FLOAT_EQ(w.y, 2);
      largest = std::max(largest, std::hypot(w.x - steady.x, w.z - steady.z));
    }
    if (c.maxSpeed == 0) {
      EXPECT_EQ(largest, 0);
    } else {
      EXPECT_LE(largest, c.maxSpeed + 1e-5f);
      EXPECT_GT(largest, 0.5f * c.maxSpeed);  // the walk does move
    }
  }
  // A start resets the wind.
  gModPufferStart(0);
  QVec3 w;
  frame(40);
  gModGetWindVelocity(&w);
  EXPECT_EQ(w.x, 0);
  EXPECT_EQ(w.z, 0);
}

TEST_F(Puffers, FreeNewAndStopKeepTheListsRight) {
  QPuffer* a = gModPufferNew();
  QPuffer* b = gModPufferNew();
  EXPECT_EQ(gModPufferCount(), 2);
  EXPECT_EQ(gModPufferFree(a), 1);
  EXPECT_EQ(gModPufferFree(a), 0);  // no longer listed
  EXPECT_EQ(gModPufferFree(b), 0);
  EXPECT_EQ(gModPufferCount(), 0);
  gModPufferStart(1);
  ASSERT_NE(gModPufferTickNode(), nullptr);
  EXPECT_EQ(gModPufferTickNode()->actionPriority, 5);
  gModPufferStop();
  EXPECT_EQ(gModPufferTickNode(), nullptr);
}

// ---- drawing on the software path ---------------------------------------------------

constexpr int kSize = 16;

class PufferDraw : public Puffers {
 protected:
  void SetUp() override {
    Puffers::SetUp();
    savedProjection_ = qProjection;
    ASSERT_EQ(modtest::openSoftTarget(&pixels, kSize), 0);
    QModViewState& v = gModView;
    v.camera = nullptr;  // no frustum: every particle is offered to the fades
    v.clipLeft = v.clipTop = 0;
    v.clipRight = v.clipBottom = kSize - 0.001f;
    qProjSetViewport(0, 0, kSize / 2.0f, kSize / 2.0f, 1, 1, 1, 1000);
    const QMatrix id{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
    qMtxSetCamera(&id);  // looking along world -z
    texels.assign(64, 0);
    for (int i = 0; i < 64; ++i) texels[static_cast<size_t>(i)] = static_cast<uint16_t>(0x1000 + i);
    image.width = image.height = 8;
    image.pixelCount = 64;
    image.pitch = 8;
    image.flags = kQImgFlag16Bit;
    image.pixels = texels.data();
    qRndrSetTextureMetrics(&image);
    texture.image = &image;
  }
  void TearDown() override {
    qRndrHseClose();
    qRndrShutdown();
    const QMatrix id{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
    qMtxSetCamera(&id);
    qProjection = savedProjection_;
    Puffers::TearDown();
  }

  void drawFrame() {
    std::fill(pixels.begin(), pixels.end(), 0);
    qRndrHseReset();
    gModPufferDrawAll();
    qRndrDrawDeferred();
    qRndrDrawDeferredPoly();
  }

  std::vector<std::string> picture() const {
    std::vector<std::string> rows;
    for (int y = 0; y < kSize; ++y) {
      std::string r;
      for (int x = 0; x < kSize; ++x) r += pixels[static_cast<size_t>(y * kSize + x)] ? '#' : '.';
      rows.push_back(r);
    }
    return rows;
  }

  std::vector<uint16_t> pixels, texels;
  QImage image{};
  QTextureEntry texture{};

 private:
  QProjection savedProjection_{};
};

TEST_F(PufferDraw, OpaqueParticleIsASquareOfItsProjectedSize) {
  // Emitted 10 ahead with size 5 and a size key of 1 at every age: half
  // size 8 x 5 / 10 = 4 pixels about the centre (8, 8).
  QPuffer* p = steadyPuffer(1.0f);
  const QVec3 at{0, 0, -10};
  gModPufferSetPosition(p, &at);
  gModPufferSetSizeMin(p, 5);
  gModPufferSetSizeMax(p, 5);
  gModPufferAddTexture(p, &texture);
  gModPufferAddColorKey(p, 255, 255, 255, 1, 0);
  gModPufferAddSizeKey(p, 0, 1);
  frame(500);
  frame(1000);
  ASSERT_EQ(gModPufferParticleCount(), 1);
  drawFrame();
  const std::vector<std::string> want = {
      "................", "................", "................", "................",
      "....########....", "....########....", "....########....", "....########....",
      "....########....", "....########....", "....########....", "....########....",
      "................", "................", "................", "................",
  };
  EXPECT_EQ(picture(), want);
  // Texels one to one: the top-left pixel shows the texture's top row
  // (v runs from 1 at the top), the bottom-right its first.
  EXPECT_EQ(pixels[4 * kSize + 4], texels[7 * 8 + 0]);
  EXPECT_EQ(pixels[11 * kSize + 11], texels[0 * 8 + 7]);

  // Behind the near fade (its default start and end 0 means: in front of
  // the camera only) nothing is drawn.
  gModPufferStop();
  gModPufferStart(0);
  QPuffer* behind = steadyPuffer(1.0f);
  const QVec3 back{0, 0, 10};
  gModPufferSetPosition(behind, &back);
  gModPufferAddTexture(behind, &texture);
  frame(500);
  frame(1000);
  ASSERT_EQ(gModPufferParticleCount(), 1);
  drawFrame();
  EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](uint16_t v) { return v == 0; }));
}

TEST_F(PufferDraw, SmokePlumeMatchesItsGoldenImage) {
  // A rising, spreading plume of fading grey puffs over a dark background.
  for (size_t i = 0; i < texels.size(); ++i) texels[i] = qVidPackColor(200 - 4 * static_cast<int>(i % 8), 200, 205);
  QPuffer* p = gModPufferNew();
  const QVec3 at{0, -4, -10}, up{0, 3, 0}, lo{-1.5f, 0, -1}, hi{1.5f, 0, 1};
  gModPufferSetPosition(p, &at);
  gModPufferSetVelocity(p, &up);
  gModPufferSetVelocityMin(p, &lo);
  gModPufferSetVelocityMax(p, &hi);
  gModPufferSetInterval(p, 0.25f);
  gModPufferSetLifetimeMin(p, 2);
  gModPufferSetLifetimeMax(p, 3);
  gModPufferSetSizeMin(p, 1);
  gModPufferSetSizeMax(p, 1.5f);
  gModPufferSetJitter(p, 0.5f);
  gModPufferAddTexture(p, &texture);
  gModPufferAddSizeKey(p, 0, 1);
  gModPufferAddSizeKey(p, 1, 2.5f);
  for (int i = 0; i < 20; ++i) frame(125);
  ASSERT_GT(gModPufferParticleCount(), 4);
  std::fill(pixels.begin(), pixels.end(), 0);
  drawFrame();
  EXPECT_EQ(trovtest::compareGolden(std::string(TROV_MODEL_GOLDEN_DIR) + "/puffer_smoke.trg", pixels, kSize, kSize),
            0);
}

}  // namespace
