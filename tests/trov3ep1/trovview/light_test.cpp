// The headlight: made only in Direct3D mode, its distance factor, the fade
// in and out with its snaps, and moving between mounts.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "../../gameq/qClass/scene_support.h"
#include "TrovLight.h"

namespace {

// Gives each test a fresh spotlight with default parameters, made for a mount but not yet hung
// under it, and helpers that read the scene nodes themselves.
class Headlight : public scenetest::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    params.Read(nullptr);
    mount = group("torso");
    // Must be set before Create, which returns null in any mode that is not Direct3D.
    qVidRenderMode = 1;
    light.reset(CQSpotlight::Create(mount, &params));
    ASSERT_NE(light, nullptr);
  }
  void TearDown() override {
    // The light goes before the scene, since its node may still hang under one of the scene's
    // mounts.
    light.reset();
    SceneTest::TearDown();
  }
  // The strength actually given to the renderer's light, after both the fade and the distance
  // factor.
  float diffuse() const { return static_cast<gwLightData*>(light->light->node->classData)->diffuseIntensity; }
  bool lightOn() const { return light->light->node->flags & kGwNodeActive; }
  // Null for no parent and also for more than one, so a match proves that the node hangs in
  // exactly one place.
  gwNode* parentOf(gwNode* n) const { return n->parentCount == 1 ? n->parents[0] : nullptr; }

  CQLightParams params;
  gwNode* mount = nullptr;
  std::unique_ptr<CQSpotlight> light;
};

TEST_F(Headlight, OnlyDirect3DRenderingHasOne) {
  qVidRenderMode = 0;
  EXPECT_EQ(CQSpotlight::Create(mount, &params), nullptr);
  // The one made in Direct3D mode starts dark, under nothing, its light named and off.
  EXPECT_STREQ(light->node->name, "spotlight");
  EXPECT_STREQ(light->light->node->name, "light0");
  EXPECT_EQ(light->intensity, 0.0f);
  EXPECT_FALSE(light->IsActive());
  EXPECT_FALSE(lightOn());
  EXPECT_EQ(parentOf(light->node), nullptr);
  EXPECT_EQ(parentOf(light->light->node), light->node);
  EXPECT_EQ(light->fadeRate, -5.0f);
}

TEST_F(Headlight, StrengthFallsFromTheNearToTheFarDistance) {
  light->SetOn(true, false);
  const struct {
    // Full up to 150 and nothing from 200 on. Between them the squares of the distances are used:
    // at 175 it is (40000 - 30625) / 17500, about 0.54, where a straight line would give 0.5.
    float distance, factor;
  } cases[] = {{0, 1}, {100, 1}, {150, 1}, {175, (200.f * 200 - 175.f * 175) / (200.f * 200 - 150.f * 150)},
               {199, (200.f * 200 - 199.f * 199) / (200.f * 200 - 150.f * 150)}, {200, 0}, {300, 0}};
  for (const auto& c : cases) {
    // Takes the squared distance, which saves the caller a root.
    light->UpdateLod(c.distance * c.distance);
    EXPECT_NEAR(light->lodFactor, c.factor, 1e-3) << c.distance;
    // UpdateLod only stores the factor; it is the fade that carries it over to the light.
    light->Fade(0.016f);
    EXPECT_NEAR(diffuse(), c.factor * params.diffuse, 1e-3) << c.distance;
    EXPECT_EQ(lightOn(), c.factor > 1e-6f) << c.distance;
    EXPECT_TRUE(light->IsActive());  // the spotlight itself stays lit
  }
  // Switched off, the factor is left where it was.
  light->SetOn(false, false);
  // At distance 0 a lit one would get 1, so the 0 left from the last case shows that the call was
  // skipped.
  light->UpdateLod(0);
  EXPECT_EQ(light->lodFactor, 0.0f);
}

TEST_F(Headlight, FadesInAndOutAtRateFiveAndSnapsAtTheEnds) {
  light->SetOn(true, true);  // deferred: the fade gets there
  EXPECT_EQ(light->intensity, 0.0f);
  EXPECT_EQ(light->target, 1.0f);
  light->Fade(0);  // no time, no change
  EXPECT_EQ(light->intensity, 0.0f);
  // Each tenth of a second leaves e^-0.5, about 0.6065, of the way still to go: 0.3935, then
  // 0.6321. The sixth step alone would reach 0.9502 but snaps to 1; without the snap the fade
  // would only creep toward its end.
  const float up[] = {0.3935f, 0.6321f, 0.7769f, 0.8647f, 0.9179f, 1.0f};
  for (float want : up) {
    light->Fade(0.1f);
    EXPECT_NEAR(light->intensity, want, 1e-3);
    EXPECT_TRUE(light->IsActive());
    EXPECT_EQ(parentOf(light->node), mount);
  }
  light->SetOn(false, true);
  // The same curve downward: the sixth step would leave 0.0498 and snaps to 0.
  const float down[] = {0.6065f, 0.3679f, 0.2231f, 0.1353f, 0.0821f, 0.0f};
  for (float want : down) {
    light->Fade(0.1f);
    EXPECT_NEAR(light->intensity, want, 1e-3);
  }
  EXPECT_FALSE(light->IsActive());
  // Only at full dark does the node leave its mount; while fading it has to stay, or the light
  // would vanish at once.
  EXPECT_EQ(parentOf(light->node), nullptr);
  EXPECT_FALSE(lightOn());
  // Off and dark: a fade changes nothing.
  light->Fade(0.1f);
  EXPECT_EQ(light->intensity, 0.0f);
}

TEST_F(Headlight, MovesBetweenMountsAndComesBackAfterADetach) {
  light->SetOn(true, false);
  ASSERT_EQ(parentOf(light->node), mount);
  light->Detach(0.1f);
  EXPECT_EQ(parentOf(light->node), nullptr);
  // The mount is remembered, which is how Reattach finds its way back without being told where.
  EXPECT_EQ(light->savedMount, mount);
  light->Reattach(0.1f);
  EXPECT_EQ(parentOf(light->node), mount);
  gwNode* other = group("torso2");
  const float offset[3] = {1, 2, 3};
  // Moving takes the node off the old mount first, as the empty child list there shows.
  light->AttachTo(other, offset);
  EXPECT_EQ(parentOf(light->node), other);
  EXPECT_EQ(mount->childCount, 0);
  float x = 0, y = 0, z = 0;
  gwObject3DGetTranslate(light->node, &x, &y, &z);
  EXPECT_FLOAT_EQ(y, 2);
  // A null mount just takes the light off; no offset is needed then.
  light->AttachTo(nullptr, nullptr);
  EXPECT_EQ(parentOf(light->node), nullptr);
  EXPECT_EQ(other->childCount, 0);
}

}  // namespace
