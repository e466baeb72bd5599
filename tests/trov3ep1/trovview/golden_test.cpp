// A golden image of a skinned walker with a hole in its hull, lit by the
// reference scene's sun and shaded by an occluder between it and the sun.
// Set TROV_UPDATE_GOLDEN=1 to write it anew.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "../../gameq/qImage/img_support.h"
#include "TrovShade.h"
#include "TrovSkin.h"
#include "gcls.h"
#include "gmod.h"
#include "golden.h"
#include "qutl_misc.h"
#include "refscene.h"

#ifdef TROV_VIEW_GOLDEN_DIR

namespace {

// Small enough to keep the stored image small, yet the walker must still cover more than 100 of
// these 3072 pixels.
constexpr int kW = 64, kH = 48;
// 16-bit colours, five bits red, six green, five blue. Both plates are neutral greys and the
// underskin is pure red, so a red pixel on the walker can only come from the hole.
constexpr uint16_t kPlateDark = 0x6B4D, kPlateLight = 0x9CD3, kUnder = 0xF800;

// A global, because the world source handed to the shading is a lambda that captures nothing.
gwNode* gWorld = nullptr;

// A black stamp whose mask is 255 in every pixel. The mask is allocated here and handed to the
// image; the flag marks it as the image's own, and without it nobody would free it.
QImage* hole(int w, int h) {
  QImage* image = trovtest::image16(w, h, [](int, int) { return 0; });
  auto* mask = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(w) * h));
  std::memset(mask, 255, static_cast<size_t>(w) * h);
  image->alpha = mask;
  image->flags |= kQImgFlagOwnsAlpha;
  return image;
}

// A closed box whose every face maps the whole texture.
void addBox(QModel3D* m, QMaterial* mat, float x0, float y0, float z0, float x1, float y1, float z1) {
  // The least corner, then the greatest; through the identity matrix the call simply yields the
  // box's eight corners.
  const float box[6] = {x0, y0, z0, x1, y1, z1};
  QMatrix identity{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
  QVec3 c[8];
  qMtxTransformBox(&identity, box, c);
  // The indices rely on the corner order of qMtxTransformBox and on the winding of each face. The
  // order of the faces counts too: the test picks a polygon by its number.
  static const int kFaces[6][4] = {{0, 4, 7, 3}, {0, 1, 5, 4}, {5, 1, 2, 6}, {7, 6, 2, 3}, {0, 3, 2, 1}, {4, 5, 6, 7}};
  const QTexCoord uv[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  const QTexCoord* layers[1] = {uv};
  for (const auto& f : kFaces) {
    const QVec3 pos[4] = {c[f[0]], c[f[1]], c[f[2]], c[f[3]]};
    QIdSet zone{0, {kQIdAny, kQIdAny, kQIdAny}};
    // Six polygons are added for each box, in the order of the faces, so the third box begins at
    // polygon 12.
    EXPECT_EQ(gModAddPolygon(m, 4, pos, nullptr, layers, 0, nullptr, 1, &mat, 0, 0, 0, &zone, nullptr), 0);
  }
}

// A simple walker: two legs and a torso, all in the hull texture.
gwNode* walker(float x, float y, float z) {
  QMaterial t{};
  gModMaterialDefaults(&t);
  // Looked up by name, so the texture pools must be set up before a walker is made.
  t.texture = qImgGetTexture("hull");
  t.flags |= kQMatTextured;
  QMaterial* mat = gModInternMaterial(&t);
  QModel3D* m = gModNewModel();
  // Legs first, torso last: the hit below relies on the torso holding polygons 12 to 17.
  addBox(m, mat, -1.6f, 0, -0.6f, -0.6f, 3, 0.6f);
  addBox(m, mat, 0.6f, 0, -0.6f, 1.6f, 3, 0.6f);
  addBox(m, mat, -2.2f, 3, -1.2f, 2.2f, 6, 1.2f);
  gModSetLightingFlag(m, 1);
  gwNode* n = gwObject3DNew();
  gwNodeSetName(n, "walker");
  gwNodeSetModel(n, m);
  gwNode* c = gwObject3DNew();
  gwNodeSetName(c, "centroid");
  // Four units above the feet, the same height the slab is later aimed at.
  gwObject3DTranslate(c, 0, 4, 0);
  gwNodeAddChild(n, c);
  gwObject3DTranslate(n, x, y, z);
  return n;
}

// The underskin's red, as the sun lights it.
bool reddish(uint16_t p) {
  // Widens the fields to about eight bits each. The plain underskin gives 248, 0, 0 and passes;
  // the lighter plate gives 152 three times and fails on red as well as on the others.
  const int r = (p >> 11) << 3, g = ((p >> 5) & 63) << 2, b = (p & 31) << 3;
  return r > 180 && g < 120 && b < 120;
}

class WalkerGolden : public trovtest::HeadlessTest {
 protected:
  // Switches, world source and stamp position are global and would leak into other tests. The
  // scene was a local of the test and is already gone, so the world source must not stay set.
  void TearDown() override {
    ShadingEnable(false);
    ShadingSetWorldSource(nullptr);
    TrovSkinSetDamageTextures(false);
    gModSetStampCoords(0, 0);
    qImgShutdown();
    qImgLibraryFree();
    HeadlessTest::TearDown();
  }
};

TEST_F(WalkerGolden, SkinnedWalkerWithAHoleLitAndShaded) {
  refscene::Options o;
  o.width = kW;
  o.height = kH;
  o.cells = 2;
  o.objects = 0;
  refscene::Scene scene(o);
  gWorld = scene.world();

  // The textures are made on the spot in the test's own game folder, so no game data is needed.
  std::filesystem::create_directories(tree.game() / "qbd");
  imgtest::writeArchive(tree.game() / "qbd" / "texture.qbd",
                        {{"hull", trovtest::image16(16, 16, [](int x, int y) {
                            return ((x / 4 + y / 4) & 1) ? kPlateLight : kPlateDark;
                          })},
                         {"hull_dmg", imgtest::solid(16, 16, kUnder)},
                         {"hole_8x8", hole(8, 8)}});
  qImgInit(nullptr, 0);
  qImgAddSearchPath("qbd");
  // The same archive serves twice, as a pool of textures and as a pool of images.
  qImgAddTexturePool("texture", 0, 0);
  qImgAddImagePool("texture", 0, 0);

  TrovSkinSetDamageTextures(true);
  CQTrovSkinSet set;
  auto* base = new CQTrovSkin("base", 1);
  base->AddTexture("hull", nullptr);
  set.Add(base);
  auto* damage = new CQTrovSkin("damage", 1);
  damage->AddTexture("hull_dmg", nullptr);
  set.Add(damage);

  // The feet are set on the ground at this spot, which need not be at height 0.
  const float x = 100, z = -100, y = refscene::Scene::groundHeight(x, z);
  gwNode* w = walker(x, y, z);
  scene.placeCamera(x + 3, y + 5, z + 11, -0.15f, 0.25f);
  // Rendered before the walker joins the world: this is the empty picture that later tells walker
  // pixels from ground. It is copied, since the next render replaces the scene's pixels.
  scene.render();
  const std::vector<uint16_t> ground = scene.pixels();
  set.ApplyDefault(w);
  // The applied skin belongs to the test and is destroyed before the set it was made from.
  std::unique_ptr<CQTrovSkin> skin(set.ApplyByIndex(0, w));
  ASSERT_NE(skin, nullptr);
  // Has to come before the next render and the hit, which both need the hull's pixels.
  qImgLoadPendingTextures();
  gwWorldAddChild(scene.world(), w);
  gwSceneUpdate();

  // A hit in the middle of the torso's front.
  qUtlSeedRand(11);
  gwDIHit hit{};
  // Polygon 12 is the torso's first face, after two legs of six faces each.
  hit.material = gModPolyMaterial(&w->model->polygons[12]);
  // The middle of the texture, which on 16 by 16 pixels is the pixel at 8, 8 checked below.
  gModSetStampCoords(0.5f, 0.5f);
  set.ApplyHitDamage(skin.get(), &hit);
  ASSERT_NE(skin->textures[0]->damage, nullptr);
  ASSERT_EQ(TrovSkinHoleCount(), 1);
  // The hit must land in the skin's own texture, the one the polygon now shows; otherwise the
  // damage would be drawn where nobody sees it.
  ASSERT_EQ(hit.material->texture, skin->textures[0]->handle);
  EXPECT_EQ(imgtest::px(hit.material->texture->image, 8, 8), kUnder);

  scene.render();
  const std::vector<uint16_t> lit = scene.pixels();
  int holePixels = 0;
  for (uint16_t p : lit) holePixels += reddish(p) ? 1 : 0;
  EXPECT_GT(holePixels, 0);  // the underskin shows through the hole

  // A slab between the walker and the sun: half a second of shade.
  ShadingSetWorldSource([] { return gWorld; });
  ASSERT_TRUE(ShadingEnable(true));
  gwNode* sun = ShadingSunLight();
  // Brings the light's world direction up to date before it is read on the next line.
  gwLightUpdate(sun);
  const QVec3 d = static_cast<gwLightData*>(sun->classData)->worldDirection;
  // Steps 60 units from the walker's middle against the light's direction, so the slab lies on the
  // line to the sun. It is 40 units wide, which leaves room to cover the whole walker.
  const QVec3 at{x - 60 * d.x, y + 4 - 60 * d.y, z - 60 * d.z};
  QModel3D* slabModel = gModNewModel();
  QMaterial t{};
  gModMaterialDefaults(&t);
  addBox(slabModel, gModInternMaterial(&t), at.x - 20, at.y - 1, at.z - 20, at.x + 20, at.y + 1, at.z + 20);
  gwNode* slab = gwObject3DNew();
  gwNodeSetModel(slab, slabModel);
  gwWorldAddChild(scene.world(), slab);
  gwSceneUpdate();
  CQTrovOccluder record(nullptr, nullptr);
  record.Bind(w);
  // Two steps of a tenth of a second, each counted as a new frame.
  for (int i = 0; i < 2; ++i) {
    ++qVidFrameCount;
    record.Update(0.1f);
  }
  // From the sun's own level, 0.1 a tenth of a second.
  const float sunLevel = static_cast<gwLightData*>(sun->classData)->diffuseIntensity;
  // Each step takes 0.1 off, so two of them leave the level 0.2 below the sun's.
  EXPECT_NEAR(record.fade.currentLevel, sunLevel - 0.2f, 1e-5);
  ASSERT_EQ(record.shaded, 1);
  // The slab has done its work once the record is shaded. It must be out of the world before the
  // render, or it could change the picture itself.
  gwWorldRemoveChild(scene.world(), slab);
  gwSceneUpdate();

  scene.render();
  const std::vector<uint16_t>& shaded = scene.pixels();
  // The shade changes the walker and nothing else.
  int walkerPixels = 0, changed = 0, changedElsewhere = 0;
  // A pixel counts as the walker's when the lit picture differs from the empty one. One that
  // happens to match the ground counts as ground, which is why the checks ask for a share and not
  // for every pixel.
  for (size_t i = 0; i < lit.size(); ++i) {
    const bool onWalker = lit[i] != ground[i];
    walkerPixels += onWalker ? 1 : 0;
    if (lit[i] != shaded[i]) {
      ++changed;
      changedElsewhere += onWalker ? 0 : 1;
    }
  }
  EXPECT_GT(walkerPixels, 100);
  EXPECT_GT(changed, walkerPixels / 2);
  EXPECT_EQ(changedElsewhere, 0);
  // Compared last, so that a broken hole or shade is first reported by the plainer checks above.
  EXPECT_EQ(trovtest::compareGolden(std::string(TROV_VIEW_GOLDEN_DIR) + "/walker_hole_shaded.trg", shaded, kW, kH),
            0);
  // Taken out of the world earlier, so the scene no longer frees it.
  gwNodeDeleteTree(slab);
}

}  // namespace

#endif
