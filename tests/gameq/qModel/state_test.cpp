// The module's life cycle and render state: draw hook, switches, fog, the
// camera's viewport, point projection, texture scrolling and stamping.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <type_traits>

#include "gcls.h"
#include "model_support.h"
#include "qutl_sys.h"

namespace {

using modtest::flat;
using modtest::ModelTest;
using modtest::TestTexture;

// Adds nothing to ModelTest. It groups the tests that call a setter and then read the module's
// globals (gModRender, gModFog, gModView) directly. Many setters return the requested value and
// not the resulting state, so the tests check the return and the stored field separately.
class ModelRenderState : public ModelTest {};

TEST_F(ModelRenderState, DefaultsAfterInit) {
  EXPECT_EQ(gModDrawHook, &gModDrawSoftware);
  EXPECT_EQ(gModGetBackFaceTolerance(), 0.005f);
  EXPECT_EQ(gModRender.inverseZTolerance, 0.01f);
  EXPECT_EQ(gModRender.paletteShading, 1);
  EXPECT_EQ(gModRender.halos, 1);
  EXPECT_EQ(gModRender.opacity, 1.0f);
  EXPECT_EQ(gModView.viewRight, 320.0f);
  EXPECT_EQ(gModView.lastRow, 199.0f);
  EXPECT_EQ(gModView.minDoubledArea, 4.0f);
  EXPECT_EQ(gModGetFogState(), 1);
  // Distances are kept squared: 490000 is 700 x 700. FogRecord builds on this far distance of 700.
  EXPECT_EQ(gModFog.farSq, 490000.0f);
  EXPECT_EQ(gModFog.color[2], 1.0f);
  EXPECT_EQ(*gModGfxFlags, -1);
  EXPECT_EQ(gModBakeAllowed, 1);
  EXPECT_NE(gModFaceNormals, nullptr);
  EXPECT_EQ(gModIsWriteTextureOn(), 0);
}

TEST_F(ModelRenderState, StartingTwiceAndStoppingWithModelsLeft) {
  QModel3D* a = gModNewModel();
  modtest::groundSquare(0, 1, 0, flat(1, 1, 1)).add(a);
  EXPECT_EQ(gModStart(), 0);  // already started: nothing changes
  EXPECT_EQ(gModGetUsedModelCount(), 1);
  // With the model above, 801 models are alive at once, each with its own polygon, so the stop has
  // a long list to release.
  for (int i = 0; i < 800; ++i) modtest::groundSquare(0, 1, static_cast<float>(i), flat(2, 2, 2)).add(gModNewModel());
  // An extra use on one model must not keep it alive through gModStop: the counts below still have
  // to reach 0.
  gModAddUse(a);
  EXPECT_EQ(gModStop(), 0);
  EXPECT_EQ(gModGetUsedModelCount(), 0);
  EXPECT_EQ(gModGetModelCount(), 0);
  EXPECT_EQ(gModGetMaterialCount(), 0);
  EXPECT_EQ(gModFaceNormals, nullptr);
  EXPECT_EQ(gModStop(), 0);  // stopping twice frees nothing twice
}

TEST_F(ModelRenderState, Direct3DModeInstallsItsOwnHook) {
  const float savedTolerance = qVidHwInvDepthTolerance;
  // The module is shut down before the mode changes because gModInit chooses defaults by render
  // mode: the inverse depth tolerance becomes 0.02 here and is 0.01 in software mode.
  gModShutdown();
  qVidRenderMode = 1;
  gModInit();
  EXPECT_EQ(gModRender.inverseZTolerance, 0.02f);
  ASSERT_EQ(gModStart(), 0);
  EXPECT_EQ(gModDrawHook, &gModDrawDirect3D);
  EXPECT_EQ(gModRender.paletteShading, 0);
  // The call returns the requested 1, yet the stored switch stays 0 in this mode, so a caller
  // cannot learn the state from the return value.
  EXPECT_EQ(gModSetPaletteShading(1), 1);
  EXPECT_EQ(gModRender.paletteShading, 0);
  // In this mode the tolerance is also written to the device's global, which outlives the module.
  // That is why the test saves it first and puts it back at the end.
  EXPECT_EQ(gModSetInverseZTolerance(0.5f), 1);
  EXPECT_EQ(qVidHwInvDepthTolerance, 0.5f);
  gModStop();
  EXPECT_EQ(gModDrawHook, &gModDrawDirect3D);  // stopping keeps it
  qVidHwInvDepthTolerance = savedTolerance;
}

TEST_F(ModelRenderState, BindingTheGraphicsFlags) {
  // With no setting name the flags live in the module's own storage and start at the given
  // fallback. A name that is not registered, as below, ends the same way.
  gModBindFlags(nullptr, 5);
  EXPECT_EQ(*gModGfxFlags, 5);
  gModBindFlags("NoSuchSetting", 7);
  EXPECT_EQ(*gModGfxFlags, 7);
  QSetting* s = qSysAddSetting("GfxFlags_Test", kQSettingDword, 4, 1);
  ASSERT_NE(s, nullptr);
  s->value.i32 = 0x30;
  gModBindFlags("GfxFlags_Test", 7);
  EXPECT_EQ(*gModGfxFlags, 0x30);
  // Once bound, gModGfxFlags points at the setting's own value, so a later change shows through
  // without binding again. The fallback 7 is ignored.
  s->value.i32 = 0x31;
  EXPECT_EQ(*gModGfxFlags, 0x31);
  // Lets go of this test's setting and returns to the default of all bits set.
  gModBindFlags(nullptr, -1);
}

TEST_F(ModelRenderState, FogRecord) {
  EXPECT_EQ(gModSetFogState(2), 2);
  // The return echoes the argument 1 although the state remains 2, as the next line shows. Going
  // from 2 to 1 takes a step through 0.
  EXPECT_EQ(gModSetFogState(1), 1);
  EXPECT_EQ(gModGetFogState(), 2);  // only switching off leaves state 2
  gModSetFogState(0);
  gModSetFogState(1);
  EXPECT_EQ(gModGetFogState(), 1);

  // The far distance is still the default 700, so the inverse range is 1 / (700 - 600) = 0.01.
  gModSetFogNear(600);
  EXPECT_FLOAT_EQ(gModFog.invRange, 0.01f);
  EXPECT_EQ(gModFog.nearSq, 360000.0f);
  // A range of 0 would mean dividing by zero, so the last inverse is kept while the near distance
  // itself still moves to 700: the next call gives 1 / (800 - 700).
  gModSetFogNear(700);  // far equals near: the inverse stays
  EXPECT_FLOAT_EQ(gModFog.invRange, 0.01f);
  gModSetFogFar(800);
  EXPECT_FLOAT_EQ(gModFog.invRange, 0.01f);
  gModSetFogFar(1700);
  EXPECT_FLOAT_EQ(gModFog.invRange, 0.001f);

  // The height band follows the same rule as the distances: an empty band keeps the old inverse,
  // and 350 - 300 then gives 1 / 50 = 0.02.
  gModSetFogAltitudeLow(300);  // equal to high
  EXPECT_FLOAT_EQ(gModFog.invHeight, 0.01f);
  gModSetFogAltitudeHigh(350);
  EXPECT_FLOAT_EQ(gModFog.invHeight, 0.02f);
  EXPECT_EQ(gModSetFogDensity(3), 3.0f);
  EXPECT_EQ(gModSetFogLinear(0), 0);
}

// Kept at namespace scope because the hook below is a lambda without captures and could not reach
// a local counter.
int gFogHookCalls = 0;

TEST_F(ModelRenderState, FogColourReachesTheDevice) {
  const float colour[3] = {0.5f, 0.25f, 1.0f};
  const auto saved = qVidHookTable.applyFogColour;
  qVidHookTable.applyFogColour = [] { ++gFogHookCalls; };
  gFogHookCalls = 0;
  gModSetFogColor(colour);  // software mode: only the module's colour
  EXPECT_EQ(gModFog.color[1], 0.25f);
  EXPECT_EQ(gFogHookCalls, 0);
  qVidRenderMode = 1;
  // Clears the colour in force so that the next set counts as a change. The device is told only
  // when the new colour differs from this record.
  qVidFogColorInForce[0] = qVidFogColorInForce[1] = qVidFogColorInForce[2] = 0;
  gModSetFogColor(colour);
  EXPECT_EQ(gFogHookCalls, 1);
  // The device's record runs from 0 to 255, unlike the module's 0 to 1: 0.5 x 255 = 127.5.
  EXPECT_EQ(qVidFogColorInForce[0], 127.5f);
  gModSetFogColor(colour);  // unchanged: no second call
  EXPECT_EQ(gFogHookCalls, 1);
  qVidHookTable.applyFogColour = saved;
}

TEST_F(ModelRenderState, TintFollowsTheLastAmount) {
  const float red[3] = {1, 0, 0};
  gModSetTint(red, 0.5f);
  EXPECT_EQ(gModRender.tintOn, 1);
  // A null colour changes the amount alone and keeps the last colour, red here.
  gModSetTint(nullptr, 0.25f);
  EXPECT_EQ(gModRender.tintColor[0], 1.0f);
  EXPECT_EQ(gModRender.tintOn, 1);
  // The tint goes off at a small amount that is not yet zero: 1/255 already counts as none.
  gModSetTint(nullptr, 1.0f / 255.0f);
  EXPECT_EQ(gModRender.tintOn, 0);
  EXPECT_EQ(gModSetTextureWorldScale(0.5f, 0.25f), 0.5f);
  EXPECT_EQ(gModRender.texWorldScale[1], 0.25f);
}

// Supplies a 640 x 480 back buffer and a camera with near distance 1 and far distance 1000, from
// which gModSetCamera derives the viewport. The buffer description is a global, so TearDown sets
// it back to zero.
class ModelCameraView : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    qVidBackBufferDesc.width = 640;
    qVidBackBufferDesc.height = 480;
    camera.nearDist = 1;
    camera.farDist = 1000;
    camera.projFactors[0] = camera.projFactors[1] = 1;
    camera.fov[0] = camera.fov[1] = 1.5f;
  }
  void TearDown() override {
    qVidBackBufferDesc.width = qVidBackBufferDesc.height = 0;
    ModelTest::TearDown();
  }
  gwCameraData camera{};
};

TEST_F(ModelCameraView, ViewportOfTheWindowInBothModes) {
  // No window can be read here: origin (0, 0) and the back buffer's size.
  ASSERT_EQ(gModSetCamera(&camera), 0);
  EXPECT_EQ(gModView.camera, &camera);
  EXPECT_FLOAT_EQ(gModView.clipRight, 639.999f);
  EXPECT_FLOAT_EQ(gModView.clipBottom, 479.999f);
  // Software mode widens the view past the picture, from -0.499 to 641.499, and the last column is
  // one less than the right edge. The clip edges stay just inside, at 640 - 0.001.
  EXPECT_FLOAT_EQ(gModView.viewLeft, -0.499f);
  EXPECT_FLOAT_EQ(gModView.viewRight, 641.499f);
  EXPECT_FLOAT_EQ(gModView.lastColumn, 640.499f);
  EXPECT_FLOAT_EQ(qProjection.halfWidth, 320.0f);
  float first[3], second[3];
  gModGetViewport(first, second);
  EXPECT_FLOAT_EQ(first[0], -0.499f);
  EXPECT_EQ(first[2], 1.0f);
  EXPECT_EQ(second[2], 1000.0f);

  // The bounds depend on the render mode at the time of the call, so the camera has to be set
  // again after the switch. Here the view starts at exactly 0 and the last row is no longer one
  // less than the height.
  qVidRenderMode = 1;
  gModSetCamera(&camera);
  EXPECT_EQ(gModView.viewLeft, 0.0f);
  EXPECT_FLOAT_EQ(gModView.viewRight, 640.001f);
  EXPECT_FLOAT_EQ(gModView.lastRow, 480.001f);
  EXPECT_EQ(gModSetCamera(nullptr), 5);
}

TEST_F(ModelCameraView, ProjectingPoints) {
  gModSetCamera(&camera);
  QMatrix atOrigin{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};  // looking along -z
  qMtxSetCamera(&atOrigin);
  QVec3 screen;
  const QVec3 ahead{0, 0, -10};
  EXPECT_EQ(gModProjectPoint(&ahead, &screen), 0u);
  EXPECT_FLOAT_EQ(screen.x, 320.0f);
  EXPECT_FLOAT_EQ(screen.y, 240.0f);
  // The z result is the inverse depth: 1 / 10 for a point 10 ahead.
  EXPECT_FLOAT_EQ(screen.z, 0.1f);
  struct Case {
    const char* name;
    QVec3 point;
    uint32_t code;
    float x, y;
  } cases[] = {
      {"far left", {-100, 0, -10}, 1, 0, 240},
      {"far right", {100, 0, -10}, 2, 639.999f, 240},
      {"high", {0, 100, -10}, 4, 320, 0},
      {"low", {0, -100, -10}, 8, 320, 478.999f},
      {"left and low", {-100, -100, -10}, 9, 0, 478.999f},
  };
  // The code is a set of bits: 1 left, 2 right, 4 above, 8 below, so left and low gives 1 + 8 = 9.
  // Points outside are pulled onto the edge they crossed, and the other coordinate is kept.
  for (const Case& c : cases) {
    EXPECT_EQ(gModProjectPoint(&c.point, &screen), c.code) << c.name;
    EXPECT_FLOAT_EQ(screen.x, c.x) << c.name;
    EXPECT_FLOAT_EQ(screen.y, c.y) << c.name;
  }
  // Behind the camera: onto the bottom edge, x squeezed onto the width.
  const QVec3 behind{0, 0, 10};
  EXPECT_EQ(gModProjectPoint(&behind, &screen), 8u);
  EXPECT_FLOAT_EQ(screen.y, 479.999f);
  // The x of 320 is shifted by 5000 and scaled by 640.499 / 10000, giving about 340.7. A point far
  // beyond -5000, like the next one, ends at column 0.
  EXPECT_NEAR(screen.x, (320.0f + 5000.0f) * 640.499f / 10000.0f, 1e-3f);
  const QVec3 farLeftBehind{-1e6f, 0, 10};
  gModProjectPoint(&farLeftBehind, &screen);
  EXPECT_NEAR(screen.x, 0.0f, 1e-3f);
}

TEST_F(ModelRenderState, ScrollingMovesOncePerFrame) {
  QTextureEntry tex{};
  QModel3D* m = gModNewModel();
  modtest::Poly p = modtest::groundSquare(0, 1, 0, modtest::textured(&tex));
  p.uv = {{{0.875f, 0}, {0.875f, 0.5f}, {0.9375f, 0.5f}, {0.9375f, 0}}};
  p.add(m);
  EXPECT_EQ(gModSetTextureScroll(m, 1, 0.5f, 0), 0);
  EXPECT_TRUE(m->flags & kQModScroll);
  // The 400 ms step has to count in full, so the clock's clamp is switched off before the tick.
  qUtlClockEnableClamp(0);
  qUtlClockReset();
  tick(400);
  // Scrolling is keyed to the frame count, so the count must advance or the call moves nothing.
  ++qVidFrameCount;
  ASSERT_EQ(gModScrollTexture(m), 0);
  const QTexCoord* c = m->polygons[0].layerCoords[0];
  // 0.4 s at 0.5 per second adds 0.2: 0.875 becomes 1.075 and wraps to 0.075, and 0.9375 becomes
  // 1.1375 and wraps to 0.1375.
  EXPECT_NEAR(c[0].u, 0.075f, 1e-5f);
  EXPECT_NEAR(c[2].u, 0.1375f, 1e-5f);
  EXPECT_EQ(c[1].v, 0.5f);
  gModScrollTexture(m);  // same frame: no second step
  EXPECT_NEAR(c[0].u, 0.075f, 1e-5f);
  EXPECT_EQ(gModScrollTexture(nullptr), -1);
  EXPECT_EQ(gModSetTextureScroll(nullptr, 1, 0, 0), 1);
}

// Stamps one small texture into another through a hit record and inspects the target's pixels. The
// 5-6-5 format is set up front because the expected blend results are worked out per channel in
// it.
class TextureStamping : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    qVidSetPixelFormat(5, 6, 5, 0xF800, 0x07E0, 0x001F);
  }
  // Stamps source into target at (u, v); returns the stamp's result.
  int stamp(TestTexture& source, TestTexture& target, float u, float v, uint16_t extra = kQMatWritable) {
    // The type selects the slot that the map call then fills, so it has to come first.
    gModSetWriteTextureType(1);
    gModSetWriteTextureMap(&source.entry);
    QMaterial* mat = modtest::textured(&target.entry, extra);
    gwDIHit hit{};
    hit.material = mat;
    gModSetStampCoords(u, v);
    return gModStampTexture(&hit);
  }
  // The first and last columns of row 0 that the stamp wrote.
  static std::pair<int, int> written(const TestTexture& t) {
    int first = -1, last = -1;
    for (int x = 0; x < t.image.width; ++x) {
      // Zero means untouched, so sources measured this way need non-zero pixels. If nothing was
      // written, both ends come back as -1.
      if (t.pixels[x] != 0) {
        if (first < 0) first = x;
        last = x;
      }
    }
    return {first, last};
  }
};

TEST_F(TextureStamping, PlacementAlongAnAxis) {
  struct Case {
    const char* name;
    int sourceWidth, targetWidth;
    float u;
    int first, last;
  } cases[] = {
      {"at u = 0", 64, 256, 0.0f, 0, 63},
      {"at u = 1", 64, 256, 1.0f, 192, 255},
      {"at the middle", 64, 256, 0.5f, 96, 159},
      {"wrapped from 1.5", 64, 256, 1.5f, 96, 159},
      {"narrower target", 8, 4, 0.3f, 0, 3},
      {"odd difference", 7, 4, 0.0f, 0, 3},
  };
  for (const Case& c : cases) {
    TestTexture source(c.sourceWidth, 1), target(c.targetWidth, 1);
    // Each pixel holds its column plus 1, which names the column and avoids 0, the transparent
    // value.
    for (int x = 0; x < c.sourceWidth; ++x) source.pixels[x] = static_cast<uint16_t>(x + 1);
    EXPECT_EQ(stamp(source, target, c.u, 0.5f), 1) << c.name;
    EXPECT_EQ(written(target), std::make_pair(c.first, c.last)) << c.name;
    // A source wider than the target is cropped evenly: 8 into 4 skips 2 columns, so the first
    // pixel is 3. For 7 into 4 the odd difference rounds down to 1, so the first pixel is 2.
    if (c.sourceWidth > c.targetWidth) {
      // The middle of the source.
      EXPECT_EQ(target.pixels[0], (c.sourceWidth - c.targetWidth) / 2 + 1) << c.name;
    }
  }
}

TEST_F(TextureStamping, TransparencyAndAlpha) {
  // The images point at these buffers: fill them in place.
  auto fill = [](auto& buffer, std::initializer_list<int> values) {
    int i = 0;
    for (int v : values) buffer[i++] = static_cast<std::remove_reference_t<decltype(buffer[0])>>(v);
  };
  TestTexture source(2, 1), target(2, 1);
  fill(source.pixels, {0, 0x1234});
  fill(target.pixels, {0x0F0F, 0x0F0F});
  stamp(source, target, 0, 0);
  EXPECT_EQ(target.pixels[0], 0x0F0F);  // 0 is transparent
  EXPECT_EQ(target.pixels[1], 0x1234);

  TestTexture alpha(4, 1, kQImgFlagAlpha), under(4, 1);
  fill(alpha.pixels, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF});
  // Values near the ends are not blended: 252 copies the pixel whole, where the blend would give
  // 31 * 252 >> 8 = 30. The target starts black, so only the source's share shows in the other
  // pixels.
  fill(alpha.alpha, {3, 252, 128, 4});
  stamp(alpha, under, 0, 0);
  EXPECT_EQ(under.pixels[0], 0);
  EXPECT_EQ(under.pixels[1], 0xFFFF);
  // Half way in each channel: 31 * 128 >> 8 = 15, 63 * 128 >> 8 = 31.
  EXPECT_EQ(under.pixels[2], (15 << 11) | (31 << 5) | 15);
  EXPECT_EQ(under.pixels[3], 0);  // 31 * 4 >> 8 = 0
}

TEST_F(TextureStamping, RefusedTargets) {
  TestTexture source(2, 2), target(2, 2);
  for (uint16_t& p : source.pixels) p = 1;
  EXPECT_EQ(stamp(source, target, 0, 0, 0), 0);  // not writable
  // The cycled flag refuses the stamp even when the writable flag is set too.
  EXPECT_EQ(stamp(source, target, 0, 0, kQMatWritable | kQMatCycled), 0);
  target.image.paletteCount = 16;
  EXPECT_EQ(stamp(source, target, 0, 0), 0);
  // One target serves all three refused stamps, so this checks that none of them wrote to its
  // first pixel.
  EXPECT_EQ(target.pixels[0], 0);
  // A hit without a material is refused as well, and does not crash.
  gwDIHit none{};
  EXPECT_EQ(gModStampTexture(&none), 0);
}

// Reports failure with 0 and leaves both output arguments unset, so the caller must not use them.
int32_t failingLock(QHwTexture*, void**, int32_t*) { return 0; }

TEST_F(TextureStamping, AFailedLockWritesNothing) {
  TestTexture source(2, 2), target(2, 2);
  for (uint16_t& p : source.pixels) p = 1;
  // Any non-null pointer will do as the handle, because failingLock never looks at it.
  target.entry.hwTexture = reinterpret_cast<QHwTexture*>(&target);
  const auto saved = qVidHookTable.lockTexture;
  qVidHookTable.lockTexture = failingLock;
  EXPECT_EQ(stamp(source, target, 0, 0), 0);
  qVidHookTable.lockTexture = saved;
  EXPECT_EQ(target.pixels[0], 0);
}

TEST_F(ModelRenderState, WriteTextureSlots) {
  QTextureEntry a{}, b{};
  EXPECT_EQ(gModIsWriteTexture(&a), 0);
  gModSetWriteTextureType(2);
  EXPECT_EQ(gModSetWriteTextureMap(&a), &a);
  EXPECT_EQ(gModIsWriteTextureOn(), 1);
  EXPECT_EQ(gModIsWriteTexture(&a), 1);
  EXPECT_EQ(gModIsWriteTexture(&b), 0);
  EXPECT_EQ(gModIsWriteTexture(nullptr), 0);
  // The refused type leaves slot 2 selected, so the next map call replaces a with b there.
  gModSetWriteTextureType(7);  // out of range: the selection stays
  gModSetWriteTextureMap(&b);
  EXPECT_EQ(gModIsWriteTexture(&a), 0);
  EXPECT_EQ(gModIsWriteTexture(&b), 1);
}

}  // namespace
