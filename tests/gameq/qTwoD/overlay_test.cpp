// The screen overlay (one-frame tint and ripples, effects per rectangle),
// weather particles on the engine's seeded generator, and the centre
// message stack's ageing.
#include <string>
#include <vector>

#include "gcls.h"
#include "twod_support.h"

namespace {

// Counts its renders and where they went.
class CountingEffect : public CQTwoDOverlayEffect {
 public:
  // Stores the address and not a copy, so the tests can tell which rectangle was passed, not just
  // one with equal numbers.
  void Render() override { rects.push_back(rect); }
  std::vector<const QVidRect*> rects;
};

class Overlay : public twodtest::TwoDTest {
 protected:
  // The overlay and the tint state outlive the test, while the rectangles are members of this
  // fixture. They must be detached before the fixture goes away.
  void TearDown() override {
    qTwoDOverlaySetRect(0, nullptr);
    qTwoDOverlaySetRect(1, nullptr);
    qRndrClearTint();
    TwoDTest::TearDown();
  }
  // One frame of the overlay inside the 2D drawing bracket.
  void frame(float seconds = 0.02f) {
    qTwoDBeginDraw();
    qTwoDOverlayUpdate(seconds);
    qTwoDEndDraw();
  }
  QVidRect left{0, 0, 320, 480}, right{320, 0, 640, 480};
};

TEST_F(Overlay, TintIsArmedForTheFrameItWasSetIn) {
  qTwoDOverlaySetRect(0, &left);
  qTwoDOverlaySet(0xF800, 0.5);
  frame();
  EXPECT_EQ(qRndrTintState.armed, 1);
  EXPECT_EQ(qRndrTintState.colour, 0xF800);
  EXPECT_DOUBLE_EQ(qRndrTintState.intensity, 0.5);
  EXPECT_EQ(qRndrTintState.right, 320);
  // The tint hides itself once it has rendered, which is what limits it to one frame.
  EXPECT_TRUE(qTwoDGetOverlay()->tint.IsHidden());
  // The renderer's tint stays armed until it is cleared. Clearing it here means the next frame
  // could only find it armed if the overlay had set it again.
  qRndrClearTint();
  frame();
  EXPECT_EQ(qRndrTintState.armed, 0);
}

TEST_F(Overlay, EveryEffectRendersOncePerRectangleThatIsSet) {
  CountingEffect effect;
  CQTwoDOverlay* overlay = qTwoDGetOverlay();
  overlay->AddObject(&effect);
  qTwoDOverlaySetRect(0, &left);
  // One rectangle is set, so this frame renders once. The frame after the second is set renders
  // twice, which makes three entries in all.
  frame();
  qTwoDOverlaySetRect(1, &right);
  frame();
  qTwoDOverlaySetRect(7, &left);  // only 0 and 1 exist
  // The effect is a local object and the overlay is shared, so it is taken out before the checks.
  overlay->RemoveObject(&effect);
  EXPECT_EQ(effect.rects, (std::vector<const QVidRect*>{&left, &left, &right}));
  EXPECT_EQ(effect.rect, &left);  // left at the first rectangle
  EXPECT_EQ(overlay->pixels, qVidBackBufferDesc.pixels);  // the lock handed the target over
}

TEST_F(Overlay, RipplesStartedInOneFrameFillTheFiveSlotsThenReuseTheLast) {
  CQTwoDOverlay* overlay = qTwoDGetOverlay();
  for (int i = 0; i < 6; ++i) {
    // The first parameter and the x position both carry the start number, so each slot shows which
    // call filled it last.
    const int32_t params[5] = {i, 0, 0, 0, 0};
    qTwoDOverlayStartEffect(10 * i, 5, params);
  }
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(overlay->ripples[i].params[0], i);
    EXPECT_EQ(overlay->ripples[i].x, 10 * i);
    EXPECT_FALSE(overlay->ripples[i].IsHidden());
  }
  // The sixth start, number 5, has overwritten number 4 in the last slot.
  EXPECT_EQ(overlay->ripples[4].params[0], 5);
  // The counter stops at 4, the index of the last slot, so further starts keep landing there and
  // never run past the array.
  EXPECT_EQ(overlay->ripplesStarted, 4);
  // Updating the overlay ends the batch: the counter returns to 0 and all five ripples are hidden.
  frame();
  EXPECT_EQ(overlay->ripplesStarted, 0);
  for (const CQTwoDRipple& r : overlay->ripples) EXPECT_TRUE(r.IsHidden());
}

class Weather : public Overlay {
 protected:
  void SetUp() override {
    Overlay::SetUp();
    gClsInit();
    camera = gwObject3DNew();
    // A fatal failure in SetUp keeps the test body from running, so the tests can use the camera
    // without checking it.
    ASSERT_NE(camera, nullptr);
  }
  void TearDown() override {
    gClsSceneFree();
    Overlay::TearDown();
  }
  gwNode* camera = nullptr;
  QVidRect view{0, 0, 640, 480};
};

TEST_F(Weather, RespawnedParticlesStayInTheBoxBeforeTheCamera) {
  // The constructor places the particles with random numbers, so the seed has to be set before it
  // runs.
  qRndrSeedRand(7);
  CQTwoDSnowFall snow(200);
  for (int i = 0; i < 200; ++i) {
    const QVec3 p = snow.Positions()[i];
    EXPECT_GE(p.z, 0.5f);
    EXPECT_LE(p.z, 1.0f);
    EXPECT_GE(p.x, -1.0f);
    EXPECT_LT(p.x, 1.0f);
    EXPECT_GE(p.y, -p.z);  // the last flip is y's
    // Both position buffers start with the same values, whichever one is read first.
    EXPECT_EQ(snow.buffers[0][i].x, snow.buffers[1][i].x);
  }
  // The same seed gives the same field.
  qRndrSeedRand(7);
  CQTwoDRainFall rain(200);
  // The last particle depends on all the numbers drawn before it, so equality here shows that rain
  // and snow consume the generator alike.
  EXPECT_EQ(rain.Positions()[199].y, snow.Positions()[199].y);
}

TEST_F(Weather, ParticlesFallWithTheWindAndBecomeStreaks) {
  qRndrSeedRand(1);
  CQTwoDSnowFall snow(2);
  snow.rect = &view;
  snow.Update(0.02f);  // no camera: nothing moves
  snow.camera = camera;
  // Overwrites the random start with known positions, so that the result of one step can be worked
  // out by hand.
  snow.buffers[0][0] = QVec3{0.0f, 0.0f, 1.0f};
  // The step adds 0.1 to y, giving 1.05, which is beyond the box at this depth.
  snow.buffers[0][1] = QVec3{0.0f, 0.95f, 1.0f};  // will leave the box
  qTwoDBeginDraw();
  snow.Update(0.02f);
  qTwoDEndDraw();
  // Wind 0.1 along the world's z (away from the camera's view: towards it),
  // gravity 0.1 down: (0, 0.1, -0.1) in camera space; streaks of 0.1.
  const QVec3 moved = snow.Positions()[0];
  EXPECT_FLOAT_EQ(moved.x, 0.0f);
  EXPECT_FLOAT_EQ(moved.y, 0.1f);
  EXPECT_FLOAT_EQ(moved.z, 0.9f);
  const QRndrLineRecord& r = snow.records[0];
  // x is 0, so the streak lies on the centre column: 0.5 x 640.
  EXPECT_EQ(r.x, 320);
  EXPECT_EQ(r.y, 259);  // ((1.5 - 0.9293) x 0.0707 + 0.5) x 480
  EXPECT_EQ(r.dx, 0);
  // The other end is the old position: y = 0 projects to 0.5 x 480 = 240, and 240 - 259 = -19.
  EXPECT_EQ(r.dy, -19);
  EXPECT_EQ(r.colour, 0x7FFFu);
  EXPECT_NEAR(r.endIntensity, 0.5707f, 1e-3f);
  EXPECT_NEAR(r.startIntensity, 0.025f, 1e-6f);
  // The product is 1.75, cut to a whole pixel.
  EXPECT_EQ(r.thickness, 1);  // 3.5 x 0.5
  const QVec3 respawned = snow.Positions()[1];
  EXPECT_GE(respawned.z, 0.5f);
  EXPECT_LE(respawned.z, 1.0f);
  // Without the respawn the particle would simply have moved on to 1.05.
  EXPECT_NE(respawned.y, 1.05f);

  qRndrSeedRand(1);
  CQTwoDRainFall rain(1);
  rain.rect = &view;
  rain.camera = camera;
  rain.buffers[0][0] = QVec3{0.0f, 0.0f, 1.0f};
  qTwoDBeginDraw();
  rain.Update(0.02f);
  qTwoDEndDraw();
  EXPECT_EQ(rain.records[0].thickness, 1);
  // A flake with the same start moved to 0.1 above, so any other value means the drop was placed
  // anew.
  EXPECT_NE(rain.Positions()[0].y, 0.1f);  // rain starts every drop afresh
}

class MessageStack : public twodtest::TwoDTest {
 protected:
  void SetUp() override {
    TwoDTest::SetUp();
    // The lines are shared by all tests, so messages left by an earlier one are hidden first.
    for (int i = 0; i < kQTwoDStackLines; ++i) qTwoDMessageStackLine(i)->Hide();
  }
  std::vector<std::string> lines() {
    std::vector<std::string> out;
    for (int i = 0; i < kQTwoDStackLines; ++i) {
      CQTwoDText* t = qTwoDMessageStackLine(i);
      // Collects visible lines only, from the top down, so the expected lists read as they stand
      // on the screen.
      if (!t->IsHidden()) out.push_back(t->text);
    }
    return out;
  }
  void age(float seconds) {
    qTwoDBeginDraw();
    qTwoDMessageStack()->UpdateAll(seconds);
    qTwoDEndDraw();
  }
};

TEST_F(MessageStack, NewMessagesEnterAtTheTopAndARepeatOnlyRestartsItsTime) {
  qTwoDMessageStackPrint("A", 5.0f);
  qTwoDMessageStackPrint("B", 5.0f);
  qTwoDMessageStackPrint("C", 5.0f);
  EXPECT_EQ(lines(), (std::vector<std::string>{"C", "B", "A"}));
  // All three lines drop from 5 to 2 seconds. The repeated C then sets only its own line back to
  // 5.
  age(3.0f);
  qTwoDMessageStackPrint("C", 5.0f);
  EXPECT_EQ(lines(), (std::vector<std::string>{"C", "B", "A"}));
  EXPECT_FLOAT_EQ(qTwoDMessageStackLine(0)->displayTime, 5.0f);
  EXPECT_FLOAT_EQ(qTwoDMessageStackLine(1)->displayTime, 2.0f);
  // The first line is at y = 30 and each further one 18 lower, so the third is at 66.
  EXPECT_EQ(qTwoDMessageStackLine(2)->y, 30 + 2 * 18);
  EXPECT_EQ(qTwoDMessageStackLine(2)->alignment, 1);
}

TEST_F(MessageStack, EachLineKeepsItsRemainingTimeAsItMovesDown) {
  qTwoDMessageStackPrint("old", 1.0f);
  age(0.6f);
  qTwoDMessageStackPrint("new", 2.0f);
  EXPECT_NEAR(qTwoDMessageStackLine(1)->displayTime, 0.4f, 1e-6f);
  // The old line runs out, as 0.4 is less than 0.5, while the new one keeps 1.5. The step of 1.6
  // below ends that too.
  age(0.5f);
  EXPECT_EQ(lines(), (std::vector<std::string>{"new"}));
  age(1.6f);
  EXPECT_TRUE(lines().empty());
  // A full stack loses its oldest line.
  for (int i = 0; i < kQTwoDStackLines + 2; ++i) qTwoDMessageStackPrint(std::to_string(i).c_str(), 10.0f);
  std::vector<std::string> want;
  for (int i = kQTwoDStackLines + 1; i >= 2; --i) want.push_back(std::to_string(i));
  EXPECT_EQ(lines(), want);
}

TEST_F(MessageStack, ANegativeTimeHidesTheTopLineAtOnceAndTextIsData) {
  qTwoDMessageStackPrint("gone", -1.0f);
  EXPECT_TRUE(lines().empty());
  // The percent signs must come out unchanged. Taken as a format, the %s would ask for an argument
  // that was never passed.
  qTwoDMessageStackPrint("100% %s", 1.0f);
  EXPECT_EQ(lines(), (std::vector<std::string>{"100% %s"}));
}

}  // namespace
