// Skins: private texture copies under the damage-texture switch and shared
// ones without it, a hole changing only the hit texture, the damage skin
// never selectable, damage links, fair hole choice, and references freed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "../../gameq/qImage/img_support.h"
#include "TrovSkin.h"
#include "gcls.h"
#include "gmod.h"
#include "qutl_misc.h"

namespace {

constexpr uint16_t kPaintA = 0x1111, kPaintB = 0x2222, kUnderA = 0xF800, kUnderB = 0x07E0;

// A hole of w x h whose mask lets the underskin through everywhere.
QImage* holeImage(int w, int h) {
  QImage* image = trovtest::image16(w, h, [](int, int) { return 0; });
  auto* mask = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(w) * h));
  std::memset(mask, 255, static_cast<size_t>(w) * h);
  image->alpha = mask;
  image->flags |= kQImgFlagOwnsAlpha;
  return image;
}

class Skins : public imgtest::ImageTest {
 protected:
  void SetUp() override {
    ImageTest::SetUp();
    qImgFreeTextureDirectory();
    gModInit();
    ASSERT_EQ(gModStart(), 0);
    gClsInit();
    imgtest::writeArchive(qbd("texture.qbd"), {{"skin_a", imgtest::solid(16, 16, kPaintA)},
                                               {"skin_b", imgtest::solid(16, 16, kPaintB)},
                                               {"dmg_a", imgtest::solid(16, 16, kUnderA)},
                                               {"dmg_b", imgtest::solid(16, 16, kUnderB)},
                                               {"dmg_small", imgtest::solid(8, 8, kUnderB)},
                                               {"hole_8x8", holeImage(4, 4)},
                                               {"hole_16x16", holeImage(6, 6)}});
    qImgAddTexturePool("texture", 0, 0);
    qImgAddImagePool("texture", 0, 0);
    qUtlSeedRand(7);
    baseRefs = TrovSkinLiveReferences();
  }
  void TearDown() override {
    TrovSkinSetDamageTextures(false);
    gModSetStampCoords(0, 0);
    gClsSceneFree();
    gModShutdown();
    qImgLibraryFree();
    ImageTest::TearDown();
  }

  // The set a definition file would give: a base skin, a second one and the damage skin.
  static std::unique_ptr<CQTrovSkinSet> makeSet(const char* damageB = "dmg_b") {
    auto set = std::make_unique<CQTrovSkinSet>();
    auto* base = new CQTrovSkin("base", 2);
    base->AddTexture("skin_a", nullptr);
    base->AddTexture("skin_b", nullptr);
    set->Add(base);
    set->Add(set->DeriveSkin("desert", "_d"));
    auto* damage = new CQTrovSkin("damage", 2);
    damage->AddTexture("dmg_a", nullptr);
    damage->AddTexture(damageB, nullptr);
    set->Add(damage);
    return set;
  }

  // A walker's model: two squares, one painted with each texture.
  static gwNode* walkerTree(const char* name) {
    QModel3D* m = gModNewModel();
    const char* textures[2] = {"skin_a", "skin_b"};
    for (int i = 0; i < 2; ++i) {
      QMaterial t{};
      gModMaterialDefaults(&t);
      t.texture = qImgGetTexture(textures[i]);
      t.flags |= kQMatTextured;
      QMaterial* mat = gModInternMaterial(&t);
      const float x = static_cast<float>(i) * 2;
      const QVec3 pos[4] = {{x, 0, 0}, {x, 1, 0}, {x + 1, 1, 0}, {x + 1, 0, 0}};
      const QTexCoord uv[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
      const QTexCoord* layers[1] = {uv};
      QIdSet zone{0, {kQIdAny, kQIdAny, kQIdAny}};
      EXPECT_EQ(gModAddPolygon(m, 4, pos, nullptr, layers, 0, nullptr, 1, &mat, 0, 0, 0, &zone, nullptr), 0);
    }
    gwNode* n = gwObject3DNew();
    gwNodeSetName(n, name);
    gwNodeSetModel(n, m);
    return n;
  }
  static QTextureEntry* textureOf(gwNode* tree, int polygon) {
    return gModPolyMaterial(&tree->model->polygons[polygon])->texture;
  }
  static uint16_t centre(const QTextureEntry* e) { return imgtest::px(e->image, 8, 8); }

  int baseRefs = 0;
};

TEST_F(Skins, DamageTexturesGiveEachVehicleItsOwnCopiesElseTheyShare) {
  for (bool damage : {true, false}) {
    SCOPED_TRACE(damage);
    TrovSkinSetDamageTextures(damage);
    {
      auto set = makeSet();
      gwNode* one = walkerTree("one");
      gwNode* two = walkerTree("two");
      set->ApplyDefault(one);
      set->ApplyDefault(two);
      std::unique_ptr<CQTrovSkin> skinOne(set->ApplyByIndex(0, one));
      std::unique_ptr<CQTrovSkin> skinTwo(set->ApplyByIndex(0, two));
      ASSERT_NE(skinOne, nullptr);
      ASSERT_NE(skinTwo, nullptr);
      qImgLoadPendingTextures();
      for (int p = 0; p < 2; ++p) {
        EXPECT_EQ(textureOf(one, p) != textureOf(two, p), damage) << p;
        EXPECT_EQ(skinOne->textures[p] != skinTwo->textures[p], damage) << p;
        EXPECT_EQ(skinOne->textures[p] != set->skins[0]->textures[p], damage) << p;
        ASSERT_NE(textureOf(one, p)->image, nullptr);
        EXPECT_EQ(centre(textureOf(one, p)), p == 0 ? kPaintA : kPaintB);
        // Only a texture with an underskin is marked for decals.
        EXPECT_EQ((gModPolyMaterial(&one->model->polygons[p])->flags & kQMatWritable) != 0, damage) << p;
      }
      EXPECT_EQ(TrovSkinHoleCount(), damage ? 2 : 0);
    }
    EXPECT_EQ(TrovSkinLiveReferences(), baseRefs);  // every reference and copy freed
    EXPECT_EQ(TrovSkinHoleCount(), 0);  // with the last set the holes go
  }
}

TEST_F(Skins, AHitPunchesAHoleIntoTheHitTextureOnly) {
  TrovSkinSetDamageTextures(true);
  auto set = makeSet();
  gwNode* one = walkerTree("one");
  gwNode* two = walkerTree("two");
  set->ApplyDefault(one);
  set->ApplyDefault(two);
  std::unique_ptr<CQTrovSkin> skinOne(set->ApplyByIndex(0, one));
  std::unique_ptr<CQTrovSkin> skinTwo(set->ApplyByIndex(0, two));
  qImgLoadPendingTextures();
  QTextureEntry* shared = qImgFindTexture("skin_a");
  gwDIHit hit{};
  hit.material = gModPolyMaterial(&one->model->polygons[0]);
  gModSetStampCoords(0.5f, 0.5f);
  EXPECT_FALSE(set->ApplyHitDamage(skinOne.get(), &hit));
  EXPECT_EQ(centre(textureOf(one, 0)), kUnderA);  // the underskin shows through
  EXPECT_EQ(imgtest::px(textureOf(one, 0)->image, 0, 0), kPaintA);  // around the hole the paint stays
  EXPECT_EQ(centre(textureOf(one, 1)), kPaintB);
  EXPECT_EQ(centre(textureOf(two, 0)), kPaintA);  // the other vehicle keeps its paint
  EXPECT_EQ(centre(textureOf(two, 1)), kPaintB);
  ASSERT_NE(shared, nullptr);
  if (shared->image) {
    EXPECT_EQ(centre(shared), kPaintA);  // so does the chassis's own texture
  }
  // A hit on a texture the vehicle skin does not hold, or none at all, does nothing.
  gwDIHit stray{};
  EXPECT_FALSE(set->ApplyHitDamage(skinOne.get(), &stray));
  hit.material = gModPolyMaterial(&two->model->polygons[1]);
  EXPECT_FALSE(set->ApplyHitDamage(skinOne.get(), &hit));
  EXPECT_EQ(centre(textureOf(two, 1)), kPaintB);
}

TEST_F(Skins, TheDamageSkinIsNeverSelectable) {
  auto set = makeSet();
  ASSERT_NE(set->damage, nullptr);
  EXPECT_EQ(set->FindByName("damage"), nullptr);
  ASSERT_EQ(set->skins.size(), 2u);
  for (const CQTrovSkin* s : set->skins) EXPECT_NE(s->name, "damage");
  gwNode* tree = walkerTree("one");
  for (int i : {-1, 2, 3}) EXPECT_EQ(set->ApplyByIndex(i, tree), nullptr) << i;
  // Another "damage" replaces the first one and still stays apart.
  set->Add(new CQTrovSkin("damage", 0));
  EXPECT_EQ(set->skins.size(), 2u);
  EXPECT_EQ(set->damage->Count(), 0);
}

TEST_F(Skins, DamageLinksNeedALoadedUnderskinOfTheSameSize) {
  TrovSkinSetDamageTextures(true);
  struct Case {
    const char* under;
    bool loadSkinAsImage;
    bool linked;
  } cases[] = {
      {"dmg_b", true, true},  // same size
      {"dmg_small", true, false},  // size differs: reported, no link
      {"dmg_small", false, true},  // the skin has no image to compare: linked
      {"no_such_image", true, false},  // not loaded: reported, no link
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.under);
    auto set = makeSet(c.under);
    CQTrovSkinTexture* ref = set->skins[0]->textures[1];
    if (c.loadSkinAsImage) {
      ASSERT_TRUE(ref->Load(false, false));
    }
    ASSERT_NE(set->BuildDamageSkin(), nullptr);
    EXPECT_EQ(ref->damage != nullptr, c.linked);
    // Every skin of the set links by position, the derived one too.
    EXPECT_EQ(set->skins[1]->textures[0]->damage, set->damage->textures[0]);
  }
  TrovSkinSetDamageTextures(false);
  auto off = makeSet();
  EXPECT_EQ(off->BuildDamageSkin(), nullptr);
}

TEST_F(Skins, EveryHoleImageIsEquallyLikely) {
  for (int n : {1, 2, 3, 8}) {
    std::vector<int> hits(static_cast<size_t>(n), 0);
    for (int32_t r = 0; r <= kQUtlRandMax; ++r) {
      const int i = TrovSkinHoleIndex(r, n);
      ASSERT_GE(i, 0);
      ASSERT_LT(i, n);
      ++hits[static_cast<size_t>(i)];
    }
    const int share = (kQUtlRandMax + 1) / n;
    for (int h : hits) EXPECT_LE(std::abs(h - share), 1) << n;
  }
  EXPECT_EQ(TrovSkinHoleIndex(0, 8), 0);
  EXPECT_EQ(TrovSkinHoleIndex(32767, 8), 7);
  EXPECT_EQ(TrovSkinHoleIndex(28672, 8), 7);  // the last hole takes its full eighth
  EXPECT_EQ(TrovSkinHoleIndex(5, 0), 0);
}

}  // namespace
