// The Direct3D back end on the reference device: the states the device open
// leaves, pending states at scene begin, the state caches, hardware textures
// (refusals, square resampling, per-level conversion, reload, the defaults),
// both buckets with their limits, flush order and states, the overwrite
// bucket's missing depth test, the indexed draws and the layered batch.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <cmath>
#include <thread>
#include <cstring>
#include <memory>
#include <vector>

#include "gmod.h"
#include "gmod_clip.h"
#include "qvid_fixture.h"

namespace {

using qvidtest::makeImage;
using qvidtest::pixel;
using qvidtest::VideoTest;

float bitsFloat(uint32_t u) {
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

QVidTLVertex tl(float x, float y, float z, uint32_t colour = 0xFFFFFFFF, float u = 0, float v = 0) {
  return QVidTLVertex{x, y, z, z, colour, 0xFF000000, u, v};
}

// A quad covering pixels [x0, x1) x [y0, y1) at depth z, u and v 0..1.
std::vector<QVidTLVertex> quad(int x0, int y0, int x1, int y1, float z, uint32_t colour = 0xFFFFFFFF) {
  const float l = x0 - 0.5f, t = y0 - 0.5f, r = x1 - 0.5f, b = y1 - 0.5f;
  return {tl(l, t, z, colour, 0, 0), tl(r, t, z, colour, 1, 0), tl(r, b, z, colour, 1, 1), tl(l, b, z, colour, 0, 1)};
}

class D3DTest : public VideoTest {
 protected:
  void SetUp() override {
    VideoTest::SetUp();
    openD3D();
  }
  void openD3D() {
    ASSERT_EQ(qVidSelectDevice(0), 1);
    ASSERT_EQ(open(5, 1), 0);
    dev = qVidGetDevice3D();
    ASSERT_NE(dev, nullptr);
    qVidClearRenderBuffer(nullptr);
    qVidClearDepth(nullptr);
  }
  void TearDown() override {
    for (QTextureEntry* e : entries) {
      qVidFreeTexture(e->hwTexture);
      qImgFree(e->image);
      delete e;
    }
    gModBatchLayers = nullptr;
    VideoTest::TearDown();
  }
  uint16_t at(int x, int y) {
    EXPECT_EQ(qVidLockRenderBuffer(), 0);
    uint16_t v = pixel(qVidRenderBufferDesc, x, y);
    qVidUnlockRenderBuffer();
    return v;
  }
  QTextureEntry* entry(QImage* image, const char* name = "t") {
    auto* e = new QTextureEntry{};
    e->image = image;
    std::snprintf(e->name, sizeof e->name, "%s", name);
    entries.push_back(e);
    return e;
  }
  QTextureEntry* texture(QImage* image) {
    QTextureEntry* e = entry(image);
    e->hwTexture = qVidCreateTexture(e);
    return e;
  }
  uint32_t state(uint32_t s) { return platDevice3DGetState(dev, s); }
  PlatDevice3D* dev = nullptr;
  std::vector<QTextureEntry*> entries;
  std::vector<QVidTLVertex> verts;
};

TEST_F(D3DTest, DeviceOpenLeavesTheEngineStatesAndPublishesTheCaps) {
  EXPECT_EQ(state(kPlatRsCullMode), kPlatCullNone);
  EXPECT_EQ(state(kPlatRsZEnable), 1u);
  EXPECT_EQ(state(kPlatRsZFunc), kPlatCmpGreaterEqual);
  EXPECT_EQ(state(kPlatRsShadeMode), kPlatShadeFlat);
  EXPECT_EQ(state(kPlatRsSrcBlend), kPlatBlendSrcAlpha);
  EXPECT_EQ(state(kPlatRsDestBlend), kPlatBlendInvSrcAlpha);
  EXPECT_EQ(state(kPlatRsFogEnable), 1u);
  EXPECT_EQ(state(kPlatRsFogVertexMode), kPlatFogLinear);
  EXPECT_EQ(state(kPlatRsFogColour), 0x4D331Au);  // 76.5, 51, 25.5 rounded
  for (int s = 0; s < 8; ++s) {
    EXPECT_EQ(platDevice3DGetStage(dev, s, kPlatTssMinFilter), kPlatFilterLinear);
    EXPECT_EQ(platDevice3DGetStage(dev, s, kPlatTssMipFilter), kPlatMipLinear);
    EXPECT_EQ(platDevice3DGetStage(dev, s, kPlatTssTexCoordIndex), static_cast<uint32_t>(s));
    EXPECT_EQ(platDevice3DGetStage(dev, s, kPlatTssAddressU), kPlatAddressWrap);
  }
  EXPECT_EQ(qVidMaxTextureStages, 3);
  EXPECT_EQ(qVidMaxSimultaneousTextures, 2);
  EXPECT_EQ(qVidLayerCaps, 1);
  ASSERT_NE(qVidD3DDefaultTexture(), nullptr);
  ASSERT_NE(qVidD3DClearTexture(), nullptr);
  EXPECT_EQ(qVidD3DDefaultTexture()->alphaMode, 1);
  EXPECT_EQ(qVidD3DClearTexture()->alphaMode, 4);
}

TEST_F(D3DTest, PendingStatesReachTheDeviceAtSceneBegin) {
  qVidBeginScene();  // the first scene after the open takes every pending state
  qVidEndScene();
  qVidSetMipLodBias(3.0f);  // clamped to 1
  qVidSetDither(1);
  EXPECT_EQ(bitsFloat(platDevice3DGetStage(dev, 0, kPlatTssMipLodBias)), 0.0f);
  qVidBeginScene();
  EXPECT_EQ(bitsFloat(platDevice3DGetStage(dev, 0, kPlatTssMipLodBias)), 1.0f);
  EXPECT_EQ(state(kPlatRsDither), 0u);  // dither waits for the next device open
  EXPECT_EQ(state(kPlatRsFillMode), kPlatFillSolid);
  EXPECT_EQ(qVidSetWireframe(1), 1);
  EXPECT_EQ(state(kPlatRsFillMode), kPlatFillWireframe);
  qVidSetMipLodBias(-0.25f);
  EXPECT_EQ(bitsFloat(platDevice3DGetStage(dev, 0, kPlatTssMipLodBias)), 1.0f);
  qVidEndScene();
  qVidBeginScene();
  EXPECT_EQ(bitsFloat(platDevice3DGetStage(dev, 0, kPlatTssMipLodBias)), -0.25f);
  qVidEndScene();
  qVidClose();
  openD3D();
  qVidBeginScene();
  EXPECT_EQ(state(kPlatRsDither), 1u);
  EXPECT_EQ(state(kPlatRsFillMode), kPlatFillSolid);
  qVidEndScene();
}

TEST_F(D3DTest, CachedStatesAreSentOnlyWhenTheyChange) {
  platDevice3DSetState(dev, kPlatRsCullMode, kPlatCullCW);  // behind the cache's back
  EXPECT_EQ(qVidSetCullMode(kPlatCullNone), kPlatCullNone);
  EXPECT_EQ(state(kPlatRsCullMode), kPlatCullCW);  // unchanged value: nothing sent
  qVidSetCullMode(kPlatCullCCW);
  EXPECT_EQ(state(kPlatRsCullMode), kPlatCullCCW);
  qVidSetFiltering(0);
  EXPECT_EQ(platDevice3DGetStage(dev, 0, kPlatTssMagFilter), kPlatFilterPoint);
  qVidSetFiltering(1);
  EXPECT_EQ(platDevice3DGetStage(dev, 0, kPlatTssMinFilter), kPlatFilterLinear);
}

TEST_F(D3DTest, TextureRefusalsGiveTheDefaultTexture) {
  struct Case {
    int w, h;
    bool refused;
  };
  const Case cases[] = {{512, 512, true}, {48, 48, true}, {64, 48, true}, {256, 16, true},
                        {128, 16, false}, {16, 128, false}, {8, 8, false}};
  for (const Case& c : cases) {
    QTextureEntry* e = texture(makeImage(c.w, c.h, [](int, int) { return 0; }));
    EXPECT_EQ(e->hwTexture == qVidD3DDefaultTexture(), c.refused) << c.w << "x" << c.h;
  }
  QImage* palette = makeImage(8, 8, [](int, int) { return 0; });
  palette->paletteCount = 4;
  EXPECT_EQ(texture(palette)->hwTexture, qVidD3DDefaultTexture());
  palette->paletteCount = 0;
  // Freeing the default texture leaves it alone while video is open.
  qVidFreeTexture(qVidD3DDefaultTexture());
  ASSERT_NE(qVidD3DDefaultTexture(), nullptr);
  EXPECT_EQ(qVidD3DDefaultTexture()->levels, 1);
}

TEST_F(VideoTest, SquareOnlyDevicesGetSquareTexturesAndWideDevicesRefuseBadAspects) {
  PlatTestVideoOptions o;
  PlatDevice3DCaps& c = o.displays[0].drivers[0];
  c.squareOnly = true;
  start(o);
  ASSERT_EQ(qVidSelectDevice(0), 1);
  ASSERT_EQ(open(5, 1), 0);
  QTextureEntry e{};
  e.image = makeImage(64, 16, [](int x, int) { return static_cast<uint16_t>(x); });
  e.hwTexture = qVidCreateTexture(&e);
  ASSERT_NE(e.hwTexture, qVidD3DDefaultTexture());
  EXPECT_EQ(e.image->width, 32);  // sqrt(64 x 16) = 32
  EXPECT_EQ(e.image->height, 32);
  void* px;
  int32_t pitch;
  ASSERT_EQ(qVidLockTexture(e.hwTexture, &px, &pitch), 0);
  EXPECT_EQ(pitch, 64);
  EXPECT_EQ(static_cast<uint16_t*>(px)[31], 62);  // nearest sample of column 62
  qVidUnlockTexture(e.hwTexture);
  qVidFreeTexture(e.hwTexture);
  qImgFree(e.image);
  qVidClose();

  // No power-of-two rule and 512-wide textures: 512 x 32 is 16:1, refused; 256 x 32 is taken.
  c.squareOnly = false;
  c.powerOfTwo = false;
  c.maxTexW = c.maxTexH = 512;
  start(o);
  ASSERT_EQ(qVidSelectDevice(0), 1);
  ASSERT_EQ(open(5, 1), 0);
  for (int w : {512, 256}) {
    QTextureEntry t{};
    t.image = makeImage(w, 32, [](int, int) { return 0; });
    QHwTexture* hw = qVidCreateTexture(&t);
    EXPECT_EQ(hw == qVidD3DDefaultTexture(), w == 512) << w;
    qVidFreeTexture(hw);
    qImgFree(t.image);
  }
}

TEST_F(D3DTest, AlphaImagesAreConvertedPerLevelAndReloaded) {
  // A keyed image (no alpha plane): 1-5-5-5, black transparent.
  QImage* keyed = makeImage(2, 2, [](int x, int y) { return static_cast<uint16_t>(x || y ? 0xF800 : 0); });
  qImgSetFlags(keyed, kQImgFlag16Bit | kQImgFlagOwnsPixels | kQImgFlagAlpha);
  QTextureEntry* k = texture(keyed);
  ASSERT_EQ(k->hwTexture->alphaMode, 4);
  void* px;
  int32_t pitch;
  ASSERT_EQ(qVidLockTexture(k->hwTexture, &px, &pitch), 0);
  EXPECT_EQ(static_cast<uint16_t*>(px)[0], 0);
  EXPECT_EQ(static_cast<uint16_t*>(px)[1], 0xFC00);  // red moved to 5-5-5, alpha bit set
  qVidUnlockTexture(k->hwTexture);

  // An alpha plane with a two-level chain: 4-4-4-4 on every level.
  QImage* top = makeImage(4, 4, [](int, int) { return 0x07E0; });
  auto* alpha = static_cast<uint8_t*>(std::malloc(16));
  std::memset(alpha, 0x80, 16);
  qImgSetPixels(top, top->pixels, alpha);
  qImgSetFlags(top, kQImgFlag16Bit | kQImgFlagOwnsPixels | kQImgFlagOwnsAlpha | kQImgFlagAlpha);
  QImage* small = makeImage(2, 2, [](int, int) { return 0x001F; });
  auto* alpha2 = static_cast<uint8_t*>(std::malloc(4));
  std::memset(alpha2, 0xFF, 4);
  qImgSetPixels(small, small->pixels, alpha2);
  qImgSetFlags(small, kQImgFlag16Bit | kQImgFlagOwnsPixels | kQImgFlagOwnsAlpha | kQImgFlagAlpha);
  QTextureEntry* level1 = entry(small, "t1");
  QTextureEntry* chain = entry(top, "t0");
  chain->nextMip = level1;
  chain->hwTexture = qVidCreateTexture(chain);
  ASSERT_EQ(chain->hwTexture->levels, 2);
  PlatLock lk;
  ASSERT_EQ(platTextureLock(chain->hwTexture->texture, 0, &lk), PlatStatus::Ok);
  EXPECT_EQ(lk.pixels[0], 0x80F0);  // alpha 8, green 15
  platTextureUnlock(chain->hwTexture->texture, 0);
  ASSERT_EQ(platTextureLock(chain->hwTexture->texture, 1, &lk), PlatStatus::Ok);
  EXPECT_EQ(lk.pixels[0], 0xF00F);  // alpha 15, blue 15
  platTextureUnlock(chain->hwTexture->texture, 1);

  // Reload copies the changed image again.
  static_cast<uint16_t*>(top->pixels)[0] = 0xF800;
  EXPECT_EQ(qVidReloadTexture(chain), 0);
  ASSERT_EQ(platTextureLock(chain->hwTexture->texture, 0, &lk), PlatStatus::Ok);
  EXPECT_EQ(lk.pixels[0], 0x8F00);
  platTextureUnlock(chain->hwTexture->texture, 0);
  level1->hwTexture = nullptr;
  // Clamp flags become clamp addressing.
  QImage* clamped = makeImage(4, 4, [](int, int) { return 0; });
  clamped->textureFlags = kQImgTexClampU | kQImgTexClampV;
  QTextureEntry* c = texture(clamped);
  EXPECT_EQ(c->hwTexture->addressU, static_cast<int32_t>(kPlatAddressClamp));
  EXPECT_EQ(c->hwTexture->addressV, static_cast<int32_t>(kPlatAddressClamp));
  EXPECT_EQ(k->hwTexture->addressU, static_cast<int32_t>(kPlatAddressWrap));
}

TEST_F(D3DTest, BucketLimitsDropThePolygonThatDoesNotFit) {
  verts = quad(0, 0, 4, 4, 0.5f);
  qVidVertexArray = verts.data();
  for (int i = 0; i < 2999; ++i) qVidD3DQueueFlatPoly(0xF800, 128, 4, 0);
  EXPECT_EQ(qVidD3DTransparentCount(), 2999);
  qVidD3DQueueFlatPoly(0xF800, 128, 4, 0);  // the pool would hold exactly 12000
  EXPECT_EQ(qVidD3DTransparentCount(), 2999);
  qVidD3DQueueFlatPoly(0xF800, 128, 3, 0);  // 11999
  EXPECT_EQ(qVidD3DTransparentCount(), 3000);
  qVidD3DFlushTransparent();
  EXPECT_EQ(qVidD3DTransparentCount(), 0);
  for (int i = 0; i < 3001; ++i) qVidD3DQueueFlatPoly(0xF800, 128, 1, 0);
  EXPECT_EQ(qVidD3DTransparentCount(), 3000);  // the 3001st record is dropped
  for (int i = 0; i < 3001; ++i) qVidD3DQueueFlatPoly(0xF800, 255, 4, 1);
  EXPECT_EQ(qVidD3DOverwriteCount(), 3000);
  // A polygon of more than 64 vertices is refused before it is staged.
  std::vector<QVidTLVertex> big(65, tl(1, 1, 0.5f));
  qVidVertexArray = big.data();
  qVidD3DQueueFlatPoly(0xF800, 128, 65, 1);
  qVidD3DQueueFlatPoly(0xF800, 255, 65, 0);
  EXPECT_EQ(qVidD3DOverwriteCount(), 3000);
  qVidD3DFlushTransparent();
  qVidD3DFlushOverwrite();
}

TEST_F(D3DTest, TransparentFlushDrawsFarToNearThenRestoresTheStates) {
  qVidBeginScene();
  qVidD3DFlushTransparent();  // empty: still leaves blending off and depth writes on
  EXPECT_EQ(state(kPlatRsAlphaBlend), 0u);
  EXPECT_EQ(state(kPlatRsZWrite), 1u);
  // Submitted near (blue) first, then far (red): drawn red first, blue over it.
  std::vector<QVidTLVertex> nearQuad = quad(0, 0, 4, 4, 0.8f), farQuad = quad(0, 0, 4, 4, 0.2f);
  qVidVertexArray = nearQuad.data();
  qVidD3DQueueFlatPoly(0x001F, 128, 4, 0);
  qVidVertexArray = farQuad.data();
  qVidD3DQueueFlatPoly(0xF800, 128, 4, 0);
  // An additive textured polygon elsewhere adds to what is there.
  QImage* white = makeImage(2, 2, [](int, int) { return 0xFFFF; });
  white->textureFlags = kQImgTexAdditive;
  QTextureEntry* add = texture(white);
  std::vector<QVidTLVertex> addQuad = quad(8, 0, 12, 4, 0.5f, 0x40FFFFFF);
  qVidVertexArray = addQuad.data();
  qVidD3DDrawLitPolyA(4, add, 0.25f, 0);
  ASSERT_EQ(qVidD3DTransparentCount(), 3);
  EXPECT_EQ(at(1, 1), 0);  // nothing drawn before the flush
  // Slot 35 is the transparent bucket, 36 the overwrite bucket.
  ASSERT_EQ(qVidHookTable.flushTransparent, &qVidD3DFlushTransparent);
  ASSERT_EQ(qVidHookTable.flushOverwrite, &qVidD3DFlushOverwrite);
  qVidHookTable.flushOverwrite();
  EXPECT_EQ(qVidD3DTransparentCount(), 3);
  qVidHookTable.flushTransparent();
  qVidEndScene();
  // 5-6-5 red unpacks to 248: 248 x 128/255 = 124 (stored as 15, read back
  // as 123); blue over it: red 123 x 127/255 = 61, blue 124.
  EXPECT_EQ(at(1, 1), qVidPackColor(61, 0, 124));
  EXPECT_EQ(at(9, 1), qVidPackColor(64, 64, 64));  // white at alpha 0x40 added to black
  EXPECT_EQ(state(kPlatRsAlphaBlend), 0u);
  EXPECT_EQ(state(kPlatRsZWrite), 1u);
  EXPECT_EQ(state(kPlatRsDestBlend), kPlatBlendInvSrcAlpha);
  EXPECT_EQ(qVidD3DTransparentCount(), 0);
}

TEST_F(D3DTest, EachTransparentRecordKeepsItsFogColour) {
  qVidBeginScene();
  std::vector<QVidTLVertex> q = quad(0, 0, 2, 2, 0.5f);
  qVidVertexArray = q.data();
  const float first[3] = {10, 20, 30}, second[3] = {200, 100, 0};
  std::copy(first, first + 3, qVidFogColorInForce);
  qVidD3DQueueFlatPoly(0xF800, 128, 4, 0);
  std::copy(second, second + 3, qVidFogColorInForce);
  qVidApplyFogColorD3D();
  qVidD3DFlushTransparent();
  qVidEndScene();
  EXPECT_EQ(qVidFogColorInForce[0], 10.0f);
  EXPECT_EQ(state(kPlatRsFogColour), 0x0A141Eu);
}

TEST_F(D3DTest, OverwriteBucketDrawsLastWithoutDepthTest) {
  qVidBeginScene();
  std::vector<QVidTLVertex> nearQuad = quad(0, 0, 4, 4, 0.9f), behind = quad(0, 0, 4, 4, 0.1f);
  qVidVertexArray = nearQuad.data();
  qVidD3DQueueFlatPoly(0x07E0, 255, 4, 0);  // opaque green, drawn at once, writes depth 0.9
  qVidVertexArray = behind.data();
  qVidD3DQueueFlatPoly(0xF800, 255, 4, 0);  // behind: fails the depth test
  EXPECT_EQ(at(1, 1), 0x07E0);
  qVidD3DQueueFlatPoly(0xF800, 255, 4, 1);  // the same, in the overwrite bucket
  EXPECT_EQ(qVidD3DOverwriteCount(), 1);
  qVidD3DFlushOverwrite();
  qVidEndScene();
  EXPECT_EQ(at(1, 1), 0xF800);
  EXPECT_EQ(state(kPlatRsZFunc), kPlatCmpGreaterEqual);
  EXPECT_EQ(state(kPlatRsAlphaBlend), 0u);
  EXPECT_EQ(state(kPlatRsZWrite), 1u);
}

TEST_F(D3DTest, TwoQuadsIndexedFromEightVertices) {
  qVidBeginScene();
  std::vector<QVidTLVertex> a = quad(0, 0, 4, 4, 0.5f, 0xFFFF0000), b = quad(6, 0, 10, 4, 0.5f, 0xFF0000FF);
  std::copy(a.begin(), a.end(), qVidWorkVertices);
  std::copy(b.begin(), b.end(), qVidWorkVertices + 4);
  const uint16_t idx[12] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
  std::copy(idx, idx + 12, qVidIndexArray);
  // One vertex short: the device refuses the draw and nothing appears.
  qVidD3DDrawIndexedUntextured(12, 7, kPlatShadeGouraud);
  EXPECT_EQ(at(7, 1), 0);
  qVidD3DDrawIndexedUntextured(12, 8, kPlatShadeGouraud);
  qVidEndScene();
  EXPECT_EQ(at(1, 1), 0xF800);
  EXPECT_EQ(at(7, 1), 0x001F);
}

TEST_F(D3DTest, LayeredBatchDrawsTheBaseThenEachLayer) {
  qVidBeginScene();
  QTextureEntry* base = texture(makeImage(2, 2, [](int, int) { return 0xFFFF; }));
  QTextureEntry* grey = texture(makeImage(2, 2, [](int, int) { return qVidPackColor(128, 128, 128); }));
  std::vector<QVidTLVertex> q = quad(0, 0, 4, 4, 0.5f);
  qVidVertexArray = q.data();
  auto layers = std::make_unique<QClipLayers>();
  layers->count = 1;
  layers->kinds[0] = 1;  // multiplicative: the screen times the layer texture
  layers->textures[0] = grey->hwTexture;
  for (int i = 0; i < 4; ++i) layers->coords[0][i] = QTexCoord{q[i].u, q[i].v};
  gModBatchLayers = layers.get();
  qVidD3DDrawBatch(4, base);
  qVidEndScene();
  EXPECT_EQ(at(1, 1), qVidPackColor(132, 130, 132));  // white x grey texel (128 expands to 132 and 130)
  EXPECT_EQ(state(kPlatRsAlphaBlend), 0u);
  EXPECT_EQ(state(kPlatRsSrcBlend), kPlatBlendSrcAlpha);
  EXPECT_EQ(state(kPlatRsFogEnable), 1u);

  // An additive detail layer over a grey base: base x layer x vertex colour,
  // added at the layer's alpha (128) in the second texture's coordinates.
  qVidBeginScene();
  QTextureEntry* white = texture(makeImage(2, 2, [](int, int) { return 0xFFFF; }));
  std::vector<QVidTLVertex> p = quad(8, 0, 12, 4, 0.5f);
  qVidVertexArray = p.data();
  layers->kinds[0] = 2;
  layers->textures[0] = white->hwTexture;
  layers->alphas[0] = 0x80000000u;
  for (int i = 0; i < 4; ++i) {
    layers->coords[0][i] = QTexCoord{p[i].u, p[i].v};
    for (int c = 0; c < 3; ++c) layers->colors[0][i][c] = 255.0f;
  }
  qVidD3DDrawBatch(4, grey);
  qVidEndScene();
  // Grey reads back as 132, 130, 132; each adds (c x 128 + 127) / 255.
  EXPECT_EQ(at(9, 1), qVidPackColor(198, 195, 198));
  EXPECT_EQ(platDevice3DGetStage(dev, 1, kPlatTssColourOp), kPlatOpDisable);
  EXPECT_EQ(platDevice3DGetTexture(dev, 1), nullptr);
}

TEST_F(D3DTest, ScreenMaskWritesDepthButNoColour) {
  qVidBeginScene();
  // A triangle of (x, y, z) triples: the clear texture keeps the picture but
  // the depth is written, so what lies behind the mask is hidden.
  const float mask[] = {0, 0, 0.9f, 0, 8, 0.9f, 8, 0, 0.9f};
  qVidD3DDrawScreenPoly(mask, 3);
  EXPECT_EQ(at(1, 1), 0);
  std::vector<QVidTLVertex> q = quad(0, 0, 8, 8, 0.5f);
  qVidVertexArray = q.data();
  qVidD3DQueueFlatPoly(0xF800, 255, 4, 0);
  qVidEndScene();
  EXPECT_EQ(at(1, 1), 0);  // under the mask
  EXPECT_EQ(at(6, 6), 0xF800);  // outside it
  EXPECT_EQ(state(kPlatRsAlphaBlend), 0u);
}

TEST_F(D3DTest, TintCoversTheRectangleOverEverythingOnce) {
  qVidBeginScene();
  std::vector<QVidTLVertex> q = quad(0, 0, 8, 8, 0.999f);
  qVidVertexArray = q.data();
  qVidD3DQueueFlatPoly(0x001F, 255, 4, 0);  // nearer than the tint's 0.99
  QVidRect r{0, 0, 4, 4};
  qVidD3DSetViewportTint(0xF800, 0.5f, &r);
  qVidHookTable.drawTint();
  qVidHookTable.drawTint();  // disarmed after the first
  qVidEndScene();
  // Red 248 at alpha 127 over the stored blue (read back as 255):
  // 248 x 127/255 = 124 red, 255 x 128/255 = 128 blue.
  EXPECT_EQ(at(1, 1), qVidPackColor(124, 0, 128));
  EXPECT_EQ(at(5, 5), 0x001F);
  EXPECT_EQ(state(kPlatRsZFunc), kPlatCmpGreaterEqual);
  EXPECT_EQ(state(kPlatRsZWrite), 1u);
}

TEST_F(D3DTest, StateDumpListsRenderAndStageStates) {
  testing::internal::CaptureStderr();
  qVidDumpRenderStates();
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 64 + 8 + 2 * 23);
  EXPECT_NE(out.find("Render State 22 : 1\n"), std::string::npos);  // cull none
  EXPECT_NE(out.find("Render State 128 : 0\n"), std::string::npos);
  EXPECT_NE(out.find("Texture Stage 1 State 11 : 1\n"), std::string::npos);  // its coordinate set
}

TEST_F(D3DTest, ALostSurfaceAtSceneEndRestoresTheSurfaces) {
  qVidBeginScene();
  platTestLoseSurfaces();
  qVidEndScene();
  EXPECT_FALSE(platSurfaceIsLost(qVidRenderBufferDesc.surface));
  EXPECT_FALSE(platSurfaceIsLost(qVidZBuffer));
}

// The mission loader makes and reloads hardware textures while the main
// thread draws; the platform's texture calls take the device lock.
TEST_F(D3DTest, TexturesMadeOnTheLoaderThreadWhileTheMainThreadDraws) {
  std::vector<QTextureEntry*> made;
  for (int i = 0; i < 24; ++i) made.push_back(entry(makeImage(16, 16, [i](int, int) { return static_cast<uint16_t>(i); })));
  std::atomic<bool> done{false};
  std::thread loader([&] {
    for (QTextureEntry* e : made) {
      e->hwTexture = qVidCreateTexture(e);
      qVidReloadTexture(e);
    }
    done = true;
  });
  QTextureEntry* shown = texture(makeImage(4, 4, [](int, int) { return 0x07E0; }));
  std::vector<QVidTLVertex> q = quad(0, 0, 64, 64, 0.5f);
  int frames = 0;
  while (!done || frames < 3) {
    qVidBeginScene();
    qVidVertexArray = q.data();
    qVidD3DDrawTexturedPoly(4, shown, 1.0f, 0);
    qVidEndScene();
    ++frames;
  }
  loader.join();
  EXPECT_EQ(at(10, 10), 0x07E0);
  for (QTextureEntry* e : made) {
    ASSERT_NE(e->hwTexture, nullptr);
    EXPECT_NE(e->hwTexture, qVidD3DDefaultTexture());
  }
}

}  // namespace
