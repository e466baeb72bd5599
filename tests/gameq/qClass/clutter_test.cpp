// Clutter: parameters, templates, the scatter from a seed and the reactions.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gcls_clutter.h"
#include "qimg.h"
#include "qrdr.h"
#include "qutl_misc.h"
#include "qwep.h"
#include "scene_support.h"

namespace {

using scenetest::SceneTest;

QTextureEntry gGrass{};  // only its address matters: the key of the template map

// The templates and the ground both use this material. Sharing the texture pointer is what
// connects a template's children to the ground polygons they are scattered on.
QMaterial* grassMaterial() {
  QMaterial t{};
  gModMaterialDefaults(&t);
  t.flags |= kQMatTextured;
  t.texture = &gGrass;
  return gModInternMaterial(&t);
}

// One quad facing up over x0..x1, z0..z1 at height y with u = x / tile and v = z / tile.
void addQuad(QModel3D* m, QMaterial* mat, float x0, float z0, float x1, float z1, float y, float tile, uint8_t zone = 255) {
  // The corners run in the order that makes the normal point up, +y. The texture coordinates are
  // not wrapped: a quad from x 20 to 40 with a tile of 10 has u from 2 to 4, so one quad can cover
  // several tiles.
  const QVec3 pos[4] = {{x0, y, z0}, {x0, y, z1}, {x1, y, z1}, {x1, y, z0}};
  QTexCoord uv[4];
  for (int i = 0; i < 4; ++i) uv[i] = QTexCoord{pos[i].x / tile, pos[i].z / tile};
  const QTexCoord* layers[1] = {uv};
  // Zone 255 stands for no zone and gives an empty id set; another value gives a set of one.
  // Unused places in the set are filled with 255.
  QIdSet ids{uint8_t(zone == 255 ? 0 : 1), {zone, 255, 255}};
  ASSERT_EQ(gModAddPolygon(m, 4, pos, nullptr, layers, 0, nullptr, 1, &mat, 0, 0, 0, &ids, nullptr), 0);
}

// Parses from memory, so no file is needed. The tree belongs to the caller, who frees it with
// qRdrFree after the parameters have been read.
QRdrNode* parse(const std::string& text) { return qRdrParseMemory("templates.qrd", text.data(), text.size()); }

class ClutterScatter : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    ClutterSetFlag(1);
  }
  // Runs in the reverse order of SetUp. The clutter data points at scene nodes, such as models and
  // substitutes, so it is released while the scene still exists.
  void TearDown() override {
    ClutterFree();
    // Substitutes carry weapon-hit records, which a mission's unload frees.
    qWepResetHitRecords();
    SceneTest::TearDown();
  }
  // A template node at the origin: one quad over 0..10 in x and z (u, v =
  // x / 10 + offset, z / 10 + offset) and the named children at (x, y, z).
  gwNode* makeTemplate(const char* name, std::vector<std::pair<std::string, QVec3>> children, float offset = 0) {
    gwNode* t = gwObject3DNew();
    gwNodeSetName(t, name);
    QModel3D* m = gModNewModel();
    QMaterial* mat = grassMaterial();
    const QVec3 pos[4] = {{0, 0, 0}, {0, 0, 10}, {10, 0, 10}, {10, 0, 0}};
    QTexCoord uv[4];
    // The offset shifts the whole texture mapping, which lets a test put children at negative
    // coordinates without moving any geometry.
    for (int i = 0; i < 4; ++i) uv[i] = QTexCoord{pos[i].x / 10 + offset, pos[i].z / 10 + offset};
    const QTexCoord* layers[1] = {uv};
    QIdSet ids;
    gModIdSetReset(&ids);
    EXPECT_EQ(gModAddPolygon(m, 4, pos, nullptr, layers, 0, nullptr, 1, &mat, 0, 0, 0, &ids, nullptr), 0);
    gwNodeSetModel(t, m);
    for (auto& [childName, p] : children) {
      gwNode* c = gwObject3DNew();
      gwNodeSetName(c, childName.c_str());
      gwObject3DTranslate(c, p.x, p.y, p.z);
      gwNodeAddChild(t, c);
    }
    // The children's translations are applied by the update, so their positions are current when
    // the template is loaded.
    gwSceneUpdate();
    return t;
  }
  // A world of 4 x 4 cells of 25 m with grass over 0..100 x -100..0 in quads of 20 m.
  gwNode* makeWorld() {
    // The extents and the cell size are negative in z because the world runs from 0 down to -100.
    // The 20 m quads do not line up with the 25 m cells, so some polygons cross cell borders. With
    // a tile of 10 m, the 25 quads carry 100 tiles in all.
    gwNode* w = gwWorldNew();
    gwWorldSetExtents(w, 100, -100);
    EXPECT_EQ(gwWorldSetPartition(w, 25, -25), 0);
    gwNode* ground = gwObject3DNew();
    gwNodeSetName(ground, "ground");
    QModel3D* m = gModNewModel();
    for (float x = 0; x < 100; x += 20)
      for (float z = -100; z < 0; z += 20) addQuad(m, grassMaterial(), x, z, x + 20, z + 20, 0, 10);
    gwNodeSetModel(ground, m);
    gwNodeSetActive(ground, 1);
    gwNodeAddChild(w, ground);
    gwSceneUpdate();
    return w;
  }
  // Copies the instances out cell by cell, column first. The fixed order allows two worlds to be
  // compared index by index. Being copies, they do not show changes made to the cells afterwards.
  static std::vector<ClutterInstance> instances(gwNode* w) {
    std::vector<ClutterInstance> out;
    auto* d = static_cast<gwWorldData*>(w->classData);
    for (int c = 0; c < d->columns; ++c)
      for (int r = 0; r < d->rows; ++r) {
        gwPartitionCell* cell = gwWorldGetCell(w, c, r);
        out.insert(out.end(), cell->clutter, cell->clutter + cell->clutterCount);
      }
    return out;
  }
};

TEST_F(ClutterScatter, ParametersReadTheirRangesSectionsAndSubstitutes) {
  // The nodes are made before the text is read, because names in it are resolved to nodes while
  // reading.
  gwNode* bush = gwObject3DNew();
  gwNodeSetName(bush, "bush");
  gwNode* stump = gwObject3DNew();
  gwNodeSetName(stump, "stump");
  QRdrNode* tree = parse(
      "((node fern) (scale_range (0.5 2.0)) (translate_uv_range ((-0.1 -0.2) (0.1 0.2)))"
      " (far_fade_range ((10 20) (30 60))) (rotation_range ((0 -90 0) (0 90 45))) (min_slope (10)) (max_slope (60))"
      " (OnWeaponHit (health 50 model stump)) (OnCollide (health 5)) (OnCrater (anim boom)) align_normal"
      " (substitute ((1 bush) (1 \"\") (2 nowhere))))"
      " ((scale_range (3 4)))");
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(ClutterReadParamsTree(tree), 1) << "an entry without a node is skipped";
  qRdrFree(tree);
  ASSERT_EQ(ClutterParamsList().size(), 1u);
  const ClutterParams& p = *ClutterParamsList()[0];
  EXPECT_EQ(p.name, "fern");
  EXPECT_FLOAT_EQ(p.scale[1], 2.0f);
  EXPECT_FLOAT_EQ(p.translateU[0], -0.1f);
  // The ranges come as two (u v) pairs, low then high, and are stored by axis: translateV is
  // {-0.2, 0.2}. The fades are split the same way from (start end) pairs, so fadeStart is {10, 30}
  // and fadeEnd is {20, 60}.
  EXPECT_FLOAT_EQ(p.translateV[1], 0.2f);
  EXPECT_FLOAT_EQ(p.fadeStart[1], 30);
  EXPECT_FLOAT_EQ(p.fadeEnd[0], 20);
  // The text gives angles in degrees and they are stored in radians. The slopes are stored as
  // cosines, so the steeper limit is the smaller number: 60 degrees gives 0.5.
  EXPECT_NEAR(p.rotation[2], -3.14159265f / 2, 1e-5);
  EXPECT_NEAR(p.rotation[5], 3.14159265f / 4, 1e-5);
  EXPECT_NEAR(p.cosMinSlope, std::cos(10 * 3.14159265f / 180), 1e-5);
  EXPECT_NEAR(p.cosMaxSlope, 0.5f, 1e-5);
  EXPECT_EQ(p.destructible, 1);
  EXPECT_FLOAT_EQ(p.onWeaponHit.health, 50);
  EXPECT_EQ(p.onWeaponHit.model, stump);
  EXPECT_FLOAT_EQ(p.onCollide.health, 5);
  EXPECT_FLOAT_EQ(p.onCrater.health, 0) << "no health, nothing of the section read";
  EXPECT_EQ(p.alignNormal, 1);
  ASSERT_EQ(p.substitutes.size(), 3u);
  // The weights are divided by their sum: 1, 1 and 2 add up to 4, so the first becomes 0.25. An
  // entry without a node keeps its place in the list and its share of the weight.
  EXPECT_FLOAT_EQ(p.substitutes[0].weight, 0.25f);
  EXPECT_EQ(p.substitutes[0].node, bush);
  EXPECT_EQ(p.substitutes[1].node, nullptr);
  EXPECT_EQ(p.substitutes[2].node, nullptr) << "a name not found places nothing";
  EXPECT_TRUE(bush->flags & kGwNodeOwnerOnAncestor);
}

// Each child is dropped vertically onto the template's polygon, and the texture coordinates found
// there are wrapped into 0..1. The fern at x 10, z 5 has u = 1 - 1.25 = -0.25, giving 0.75, and v
// = 0.5 - 1.25 = -0.75, giving 0.25. Its height of 0.3 does not matter. The rock at x 20 is
// outside the quad's 0..10.
TEST_F(ClutterScatter, TemplateChildrenProjectOntoItsPolygonAndWrap) {
  // u = x / 10 - 1.25: a child at x 10 has u -0.25 (0.75), one at x 2.5 has -1.
  gwNode* t = makeTemplate("grass_tpl", {{"fern", {10, 0.3f, 5}}, {"rock", {20, 0, 5}}, {"twig", {2.5f, 0, 2.5f}}},
                           -1.25f);
  ASSERT_EQ(LoadTemplates(t), 0);
  const std::vector<ClutterPlacement>* list = ClutterPlacementsFor(&gGrass);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->size(), 2u) << "the child beside the polygon is skipped";
  EXPECT_EQ(std::string((*list)[0].node->name), "fern");
  EXPECT_NEAR((*list)[0].u, 0.75f, 1e-5);
  EXPECT_NEAR((*list)[0].v, 0.25f, 1e-5);
  EXPECT_NEAR((*list)[1].u, 0.0f, 1e-5) << "exactly -1 becomes 0";
}

TEST_F(ClutterScatter, ATemplateWithoutOneTexturedPolygonIsIgnoredAndChildrenAreSearched) {
  gwNode* group = gwObject3DNew();
  gwNodeSetName(group, "group");
  gwNode* bad = gwObject3DNew();
  QModel3D* m = gModNewModel();
  // Two polygons leave it unclear which one the children would be projected on, so this node is
  // not taken as a template. The search still has to go on to its sibling.
  addQuad(m, grassMaterial(), 0, 0, 10, 10, 0, 10);
  addQuad(m, grassMaterial(), 10, 0, 20, 10, 0, 10);
  gwNodeSetModel(bad, m);
  gwNodeAddChild(group, bad);
  gwNodeAddChild(group, makeTemplate("tpl", {{"fern", {5, 0, 5}}}));
  LoadTemplates(group);
  ASSERT_NE(ClutterPlacementsFor(&gGrass), nullptr);
  EXPECT_EQ(ClutterPlacementsFor(&gGrass)->size(), 1u);
}

// Places the same scatter twice from one seed and once from another. Every random choice has to
// come from the seeded generator, in a fixed order, for the first two to agree.
TEST_F(ClutterScatter, PlacementIsReproducibleFromASeed) {
  QRdrNode* tree = parse(
      "((node fern) (scale_range (0.5 2.0)) (translate_uv_range ((-0.2 -0.2) (0.2 0.2)))"
      " (rotation_range ((0 -180 0) (0 180 0))) (far_fade_range ((50 80) (90 120))))");
  ClutterReadParamsTree(tree);
  qRdrFree(tree);
  makeTemplate("tpl", {{"fern", {5, 0, 5}}, {"pebble", {2, 0, 7}}});
  ClutterAddTemplate("tpl");
  ClutterLoadTemplates();
  gwNode* first = makeWorld();
  // Seeded directly before placing, after the world is built, so that each run starts from the
  // same generator state.
  qUtlSeedRand(1234);
  ASSERT_EQ(ClutterPlace(first), 0);
  std::vector<ClutterInstance> a = instances(first);
  // Ground of 100 x 100 m tiled every 10 m: one fern and one pebble a tile.
  EXPECT_GT(a.size(), 150u);
  EXPECT_LE(a.size(), 200u);
  gwNode* second = makeWorld();
  qUtlSeedRand(1234);
  ClutterPlace(second);
  std::vector<ClutterInstance> b = instances(second);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].node, b[i].node);
    // Compared exactly, without a tolerance: the same draws through the same arithmetic must give
    // the same floats.
    for (int k = 0; k < 12; ++k) ASSERT_EQ(a[i].placement.m[k], b[i].placement.m[k]) << i;
    EXPECT_EQ(a[i].fadeEndSq, b[i].fadeEndSq);
  }
  gwNode* third = makeWorld();
  qUtlSeedRand(99);
  ClutterPlace(third);
  std::vector<ClutterInstance> c = instances(third);
  // A different count already settles it and skips the loop, so the index into a stays within
  // range.
  bool differs = c.size() != a.size();
  for (size_t i = 0; i < c.size() && !differs; ++i) differs = c[i].placement.m[9] != a[i].placement.m[9];
  EXPECT_TRUE(differs) << "another seed, another scatter";
  // Every instance lies where the terrain is and faded as its parameters say.
  for (const ClutterInstance& i : a) {
    EXPECT_GT(i.placement.m[9], 0);
    EXPECT_LT(i.placement.m[9], 100);
    if (std::string(i.node->name) == "fern") {
      // The start is drawn between 50 and 90 and the end between 80 and 120, and both are stored
      // squared. The slack of 1 covers rounding.
      EXPECT_GE(i.fadeStartSq, 50 * 50 - 1);
      EXPECT_LE(i.fadeEndSq, 120 * 120 + 1);
    } else {
      // The pebble has no parameters. Its fade start is the largest float, beyond any real squared
      // distance, so it does not fade.
      EXPECT_EQ(i.fadeStartSq, 3.4028235e38f);
    }
  }
}

// One quad with u from 0 to 3 must give three instances, at x 5, 15 and 25, and not one per
// polygon. No parameters are read here, so nothing shifts them at random. The strip crosses the
// cell border at x 25, so the count is taken over all cells.
TEST_F(ClutterScatter, ATriangleSpanningThreeTilesGetsThePatternOnEach) {
  // (u, v) = (0.5, 0.3) keeps the points off the quad's diagonal.
  makeTemplate("tpl", {{"fern", {5, 0, 3}}});
  ClutterAddTemplate("tpl");
  ClutterLoadTemplates();
  gwNode* w = gwWorldNew();
  gwWorldSetExtents(w, 100, -100);
  gwWorldSetPartition(w, 25, -25);
  gwNode* strip = gwObject3DNew();
  QModel3D* m = gModNewModel();
  addQuad(m, grassMaterial(), 0, -10, 30, 0, 0, 10);  // u 0..3, v -1..0
  gwNodeSetModel(strip, m);
  gwNodeSetActive(strip, 1);
  gwNodeAddChild(w, strip);
  gwSceneUpdate();
  ClutterPlace(w);
  EXPECT_EQ(instances(w).size(), 3u);
}

TEST_F(ClutterScatter, AnInstanceTakesItsPolygonsOwnZone) {
  makeTemplate("tpl", {{"fern", {5, 0, 3}}});
  ClutterAddTemplate("tpl");
  ClutterLoadTemplates();
  gwNode* w = gwWorldNew();
  gwWorldSetExtents(w, 100, -100);
  gwWorldSetPartition(w, 25, -25);
  gwNode* ground = gwObject3DNew();
  QModel3D* m = gModNewModel();
  addQuad(m, grassMaterial(), 0, -10, 10, 0, 0, 10, 7);
  addQuad(m, grassMaterial(), 20, -10, 30, 0, 0, 10, 255);
  gwNodeSetModel(ground, m);
  gwNodeSetActive(ground, 1);
  // The fallback for polygons without a zone of their own. The quad with zone 7 has its instance
  // at x 5; the one with 255 has its instance at x 25 and takes 3 from the node. The x of 15
  // tested below lies between them.
  gwNodeSetMask(ground, 3);
  gwNodeAddChild(w, ground);
  gwSceneUpdate();
  ClutterPlace(w);
  std::vector<ClutterInstance> all = instances(w);
  ASSERT_EQ(all.size(), 2u);
  for (const ClutterInstance& i : all) EXPECT_EQ(i.zoneId, i.placement.m[9] < 15 ? 7u : 3u) << i.placement.m[9];
}

TEST_F(ClutterScatter, DestructibleInstancesBreakAndCratersRemoveThem) {
  gwNode* wreck = gwObject3DNew();
  gwNodeSetName(wreck, "wreck");
  gwNode* splinters = gwObject3DNew();
  gwNodeSetName(splinters, "splinters");
  QRdrNode* tree = parse("((node fern) (OnWeaponHit (health 50 model wreck)) (OnCollide (health 20 model splinters)))");
  ClutterReadParamsTree(tree);
  qRdrFree(tree);
  makeTemplate("tpl", {{"fern", {5, 0, 5}}});
  ClutterAddTemplate("tpl");
  ClutterLoadTemplates();
  gwNode* w = makeWorld();
  ClutterPlace(w);
  gwPartitionCell* cell = gwWorldGetCell(w, 0, 0);
  ASSERT_GE(cell->clutterCount, 2);
  ClutterInstance& a = cell->clutter[0];
  EXPECT_EQ(a.flags, kClutterDestructible);
  // The reactions find the instance through the owner of the hit, so that is the one field filled
  // in.
  gwDIHit hit{};
  hit.owner = &a;
  // The first hit takes the health of 50 down to 20 and changes nothing visible. The second uses
  // up the rest: the node is replaced by the wreck, and the destructible flag goes, so only the
  // changed flag is left.
  ClutterOnWeaponHit(nullptr, nullptr, &hit, 30);
  EXPECT_EQ(a.flags & kClutterDisabled, 0u);
  ClutterOnWeaponHit(nullptr, nullptr, &hit, 30);
  EXPECT_EQ(a.node, wreck) << "the wreck shows";
  EXPECT_EQ(a.flags, kClutterChanged);
  // A second instance, still whole. One collision of 25 exceeds its collision health of 20 and
  // breaks it at once, while its weapon health is not touched.
  ClutterInstance& b = cell->clutter[1];
  hit.owner = &b;
  ClutterOnCollide(nullptr, &hit, 25);
  EXPECT_EQ(b.node, splinters) << "a collision takes its own section's wreck";
  EXPECT_FLOAT_EQ(b.weaponHealth, 50) << "and its own health";

  const float centre[3] = {50, 0, -50};
  ClutterRemoveInRadius(w, centre, 12);
  int removed = 0, total = 0;
  for (const ClutterInstance& i : instances(w)) {
    ++total;
    // Distance is measured in x and z only, against 12 squared. The centre's z is -50, hence the
    // plus. The nearest tile centres are about 7.1 m away and the next about 15.8 m, so the radius
    // separates them clearly.
    const float dx = i.placement.m[9] - 50, dz = i.placement.m[11] + 50;
    const bool inside = dx * dx + dz * dz < 144;
    if (inside) {
      // Removed instances stay in their cell and are only marked disabled, so they still appear in
      // the list and count towards the total.
      EXPECT_TRUE(i.flags & kClutterDisabled);
      ++removed;
    }
  }
  EXPECT_GT(removed, 0);
  EXPECT_LT(removed, total);
}

}  // namespace
