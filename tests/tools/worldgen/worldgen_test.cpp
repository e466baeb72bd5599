// The world maker: its database script loads the archive through the
// engine's interpreter; the world, camera, window, display and sun are
// there; the ground covers the map as active altitude and intersect
// surfaces whose heights and soils are the map's; bad arguments write
// nothing. The grass carries the clutter of the clutter file. The battle
// maps carry the missions' fixed objects on their ground and read the field
// base's model; the other grounds have neither.
#include <array>
#include <cmath>
#include <vector>

#include "../../gameq/qClass/scene_support.h"
#include "MissionMap.h"
#include "gcls_clutter.h"
#include "gmod.h"
#include "pixel_support.h"
#include "qrdr.h"
#include "qinterp_parse.h"
#include "mission_sites.h"
#include "world_shape.h"

namespace {

namespace fs = std::filesystem;

const std::string kSoils = std::string(TROV_SOURCE_DIR) + "/data/common/qrdr/soils.qrd";

// The engine's interpreter, keeping the words of the lines that failed.
class Interp : public CQInterp {
 public:
  Interp() : CQInterp("interp.qbd", ".;qbd") {}
  bool OnLineFailed(const char* word) override {
    failed.push_back(word);
    return CQInterp::OnLineFailed(word);
  }
  std::vector<std::string> failed;
};

class WorldGen : public scenetest::SceneTest {
 protected:
  void TearDown() override {
    ClutterFree();  // the script names the clutter template on every load
    gClsSceneFree();
    qImgFreeTextureDirectory();
    scenetest::SceneTest::TearDown();
  }
  // Makes the database (c1 when none is named) into the tree's game folder
  // and loads it as the game does.
  void makeAndLoad(const std::string& db = "") {
    trovtest::TempDir dir;
    const std::string option = db.empty() ? "" : " --database " + db;
    const trovtest::ToolRun r =
        trovtest::runTool("worldgen", "database '" + kSoils + "' '" + tree.game().string() + "'" + option, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    // The battle maps' scripts read the field base's model beside their own.
    const std::string name = db.empty() ? "c1" : db;
    if (worldshape::HasSites(worldshape::databaseOfName(name.c_str())) && !fs::exists(tree.game() / "qbd/mobilehq.qbd")) {
      const trovtest::ToolRun base = trovtest::runTool(
          "trovgen", "--fieldbase '" + (tree.game() / "qbd/mobilehq.qbd").string() + "' mobilehq.qan", dir);
      ASSERT_EQ(base.status, 0) << base.err;
    }
    // The script finds the soil list on the reader path.
    tree.write("game/soils.qrd", trovtest::readFile(kSoils));
    Interp in;
    ASSERT_TRUE(in.Source(((db.empty() ? "c1" : db) + ".gs").c_str()));
    EXPECT_TRUE(in.failed.empty()) << in.failed.front();
    world = gwListFindByName(kGwListWorlds, "world1");
    ASSERT_NE(world, nullptr);
  }
  gwNode* world = nullptr;
};

TEST_F(WorldGen, TheDatabaseScriptLoadsEveryRequiredNode) {
  makeAndLoad();
  const std::string script = trovtest::readFile(tree.game() / "c1.gs");
  EXPECT_NE(script.find("GameQReadQBDFile qbd\\c1\\c1.qbd\n"), std::string::npos) << script;
  // The mission's animations come from the database's own animation file.
  EXPECT_NE(script.find("AnimSetQBDFile qbd\\c1\\anim.qbd\n"), std::string::npos) << script;
  // The effects' templates, outside the world, each with its picture. The
  // effects turn them to face the camera with their +z side, so each face is
  // wound toward +z (as the ground's faces are toward +y); the other way the
  // camera only ever sees their backs, which are not drawn.
  for (const char* name : {"fx_dust", "fx_blast"}) {
    gwNode* n = gwListFindByName(kGwListAll, name);
    ASSERT_NE(n, nullptr) << name;
    ASSERT_NE(n->model, nullptr) << name;
    EXPECT_EQ(n->parentCount, 0) << name;
    const QModel3D* m = n->model;
    ASSERT_GT(m->polygonCount, 0) << name;
    for (int32_t i = 0; i < m->polygonCount; ++i) {
      const QPolygon& p = m->polygons[i];
      ASSERT_GE(gModPolyVertexCount(&p), 3) << name;
      const QVec3 &a = m->vertices[p.vertexIndices[0]], &b = m->vertices[p.vertexIndices[1]],
                  &c = m->vertices[p.vertexIndices[2]];
      const float facing = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
      EXPECT_GT(facing, 0.0f) << name << " polygon " << i << " faces away from the camera";
    }
  }
  EXPECT_TRUE(fs::is_regular_file(tree.game() / "support" / "additive.gw"));
  const auto* w = static_cast<const gwWorldData*>(world->classData);
  EXPECT_FLOAT_EQ(w->width, 2048.0f);
  EXPECT_FLOAT_EQ(w->depth, -2048.0f);
  EXPECT_EQ(w->columns, 16);
  EXPECT_EQ(w->rows, 16);
  gwNode* camera = gwListFindByName(kGwListCameras, "camera1");
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(gwCameraGetWorld(camera), world);
  gwNode* window = gwListFindByName(kGwListWindows, "window1");
  ASSERT_NE(window, nullptr);
  const auto* wd = static_cast<const gwWindowData*>(window->classData);
  EXPECT_EQ(wd->width, 640);
  EXPECT_EQ(wd->height, 480);
  EXPECT_NE(gwListFindByName(kGwListDisplays, "display"), nullptr);
  EXPECT_NE(gwListFindByName(kGwListLights, "sunlight"), nullptr);
  // Every ground node is active and an altitude and intersect surface.
  int ground = 0;
  for (gwListEntry* e = gwListFirst(kGwListAll); e; e = e->next) {
    const gwNode* n = e->node;
    if (!n || std::string(n->name).rfind("ground_", 0) != 0) continue;
    ++ground;
    const uint32_t want = kGwNodeActive | kGwNodeAltitudeSurface | kGwNodeIntersectSurface;
    EXPECT_EQ(n->flags & want, want) << n->name;
  }
  EXPECT_EQ(ground, worldshape::kCells * worldshape::kCells);
}

TEST_F(WorldGen, GroundHasTheMapsHeightsAndSoils) {
  makeAndLoad();
  gwSceneUpdate();
  struct Case {
    const char* label;
    float x, z;
    worldshape::Surface surface;
  };
  const Case cases[] = {{"the pad in the arena", 1030.0f, -1020.0f, worldshape::kConcrete},
                        {"the track", 1300.0f, -1024.0f + 0.35f * -276.0f + 2.0f, worldshape::kDirt},
                        {"grass in the arena", 1200.0f, -900.0f, worldshape::kGrass},
                        {"hills near a corner", 300.0f, -1700.0f, worldshape::surfaceAt(300.0f, -1700.0f)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_EQ(worldshape::surfaceAt(c.x, c.z), c.surface);
    gwDIResult result{};
    ASSERT_EQ(gwDIQueryGround(world, c.x, 500.0f, c.z, &result), 0);
    ASSERT_GE(result.count, 1);
    // Quads are planar only near the arena; the hills bend by little.
    EXPECT_NEAR(result.hits[0].point.y, worldshape::height(c.x, c.z), 1.0f);
    ASSERT_NE(result.hits[0].material, nullptr);
    EXPECT_STREQ(gModGetSurfaceTypeName(result.hits[0].material->surfaceType),
                 worldshape::surfaceName(c.surface));
  }
  // The arena is flat.
  EXPECT_FLOAT_EQ(worldshape::height(worldshape::kArenaX + 200.0f, worldshape::kArenaZ), 0.0f);
}

// The turrets' trees with every part their file names, the power station
// and the bases on the ground, the station template outside the world and
// the field base's model: on every battle map, on none of the others.
TEST_F(WorldGen, TheBattleMapsCarryTheMissionsFixedObjects) {
  for (const char* name : {"c1", "c2", "c3", "c4", "t1", "lab"}) {
    SCOPED_TRACE(name);
    const int db = worldshape::databaseOfName(name);
    ASSERT_NO_FATAL_FAILURE(makeAndLoad(name));
    gwSceneUpdate();
    const bool battle = worldshape::HasSites(db);
    const std::string script = trovtest::readFile(tree.game() / (std::string(name) + ".gs"));
    EXPECT_EQ(script.find("GameQReadQBDFile qbd\\mobilehq.qbd\n") != std::string::npos, battle) << script;
    gwNode* base = gwListFindByName(kGwListAll, "mobilehq");
    EXPECT_EQ(base != nullptr, battle);
    if (base) {
      EXPECT_EQ(base->parentCount, 0) << "the field base's model is in the world";
    }
    gwNode* pad = gwListFindByName(kGwListAll, worldshape::kStationTemplate);
    EXPECT_EQ(pad != nullptr, battle);
    if (pad) {
      EXPECT_EQ(pad->parentCount, 0) << "the station template is in the world";
    }
    std::vector<worldshape::Site> standing(std::begin(worldshape::kTurrets), std::end(worldshape::kTurrets));
    standing.push_back(worldshape::kPowerHouse);
    standing.insert(standing.end(), std::begin(worldshape::kBases), std::end(worldshape::kBases));
    for (const worldshape::Site& site : standing) {
      SCOPED_TRACE(site.node);
      gwNode* n = gwListFindByName(kGwListAll, site.node);
      ASSERT_EQ(n != nullptr, battle);
      if (!n) continue;
      float x = 0, y = 0, z = 0;
      gwObject3DGetTranslate(n, &x, &y, &z);
      EXPECT_FLOAT_EQ(x, site.x);
      EXPECT_FLOAT_EQ(z, site.z);
      EXPECT_NEAR(y, worldshape::height(x, z, db), 0.01f) << "not on the ground";
      EXPECT_TRUE(n->flags & kGwNodeActive);
      for (const char* aim : {"centroid", "target"}) EXPECT_NE(gwNodeFindDescendant(n, aim), nullptr) << aim;
    }
    for (const worldshape::Site& site : worldshape::kTurrets) {
      gwNode* n = gwListFindByName(kGwListAll, site.node);
      if (!n) continue;
      SCOPED_TRACE(site.node);
      gwNode* healthy = gwNodeFindDescendant(n, "healthy");
      ASSERT_NE(healthy, nullptr);
      EXPECT_TRUE(healthy->flags & kGwNodeActive) << "a turret without an active healthy node stays off";
      for (const char* part : worldshape::kTurretParts) EXPECT_NE(gwNodeFindDescendant(healthy, part), nullptr) << part;
      gwNode* rubble = gwNodeFindDescendant(n, "destroyed");
      ASSERT_NE(rubble, nullptr);
      EXPECT_FALSE(rubble->flags & kGwNodeActive) << "the rubble shows before the turret falls";
    }
    gClsSceneFree();
    qImgFreeTextureDirectory();
  }
}

// The other databases (the operations, the training ground, the lab's floor,
// the developers' grounds): each script reads its own archive with the
// required nodes, and each ground is its own, not c1's: other hills and
// another soil mix.
TEST_F(WorldGen, EachDatabaseHasItsOwnGround) {
  const int kProbes = 24;
  std::vector<std::array<int, worldshape::kSurfaceKinds>> mixes;
  std::vector<float> crests;
  for (int db = 1; db <= worldshape::kGrounds; ++db) {
    const std::string name = worldshape::databaseName(db);
    SCOPED_TRACE(name);
    ASSERT_NO_FATAL_FAILURE(makeAndLoad(db == 1 ? "" : name));
    const std::string script = trovtest::readFile(tree.game() / (name + ".gs"));
    EXPECT_NE(script.find("GameQReadQBDFile qbd\\" + name + "\\" + name + ".qbd\n"), std::string::npos) << script;
    for (const char* node : {"camera1", "window1", "display", "sunlight"})
      EXPECT_NE(gwListFindByName(kGwListAll, node), nullptr) << node;
    gwSceneUpdate();
    // Heights and soils on a diagonal from the arena out to the hills.
    std::array<int, worldshape::kSurfaceKinds> mix{};
    for (int i = 0; i < kProbes; ++i) {
      const float x = 100.0f + 75.0f * static_cast<float>(i) + 7.0f, z = -1980.0f + 40.0f * static_cast<float>(i) + 7.0f;
      gwDIResult result{};
      ASSERT_EQ(gwDIQueryGround(world, x, 500.0f, z, &result), 0);
      ASSERT_GE(result.count, 1);
      EXPECT_NEAR(result.hits[0].point.y, worldshape::height(x, z, db), 1.0f) << x << " " << z;
      ASSERT_NE(result.hits[0].material, nullptr);
      EXPECT_STREQ(gModGetSurfaceTypeName(result.hits[0].material->surfaceType),
                   worldshape::surfaceName(worldshape::surfaceAt(x, z, db)));
    }
    for (int i = 0; i < 64 * 64; ++i)
      ++mix[worldshape::surfaceAt(16.0f + 32.0f * static_cast<float>(i % 64), -16.0f - 32.0f * static_cast<float>(i / 64), db)];
    mixes.push_back(mix);
    crests.push_back(worldshape::height(300.0f, -1700.0f, db));
    EXPECT_FLOAT_EQ(worldshape::height(worldshape::kArenaX + 200.0f, worldshape::kArenaZ, db), 0.0f) << "a flat arena";
    gClsSceneFree();
    qImgFreeTextureDirectory();
  }
  for (size_t a = 0; a < mixes.size(); ++a)
    for (size_t b = a + 1; b < mixes.size(); ++b) {
      const std::string pair = std::string(worldshape::databaseName(static_cast<int>(a) + 1)) + " and " +
                               worldshape::databaseName(static_cast<int>(b) + 1);
      EXPECT_NE(mixes[a], mixes[b]) << pair << " share a soil mix";
      EXPECT_GT(std::fabs(crests[a] - crests[b]), 1.0f) << pair << " share their hills";
    }
}

// The map picture and its description: the game places the picture so that
// each pixel shows the ground under it.
TEST(WorldGenMap, PictureAndDescriptionAgreeWithTheGround) {
  trovtest::TempDir dir;
  ASSERT_EQ(trovtest::runTool("worldgen", "map map.qis", dir).status, 0);
  QImage* image = trovtest::readImageStream(dir.path() / "map.qis");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width, 512);
  EXPECT_EQ(image->height, 512);
  const std::string text = trovtest::readFile(std::string(TROV_SOURCE_DIR) + "/data/common/qrdr/maps.qrd");
  QRdrNode* tree = qRdrParseMemory("maps.qrd", text.data(), text.size());
  ASSERT_NE(tree, nullptr);
  ASSERT_TRUE(MapLoadTree(tree));
  qRdrFree(tree);
  // A map per operation and mission (three instant-action missions, two
  // multiplayer maps), one per campaign mission and the training ground's
  // one mission; the missions of an operation share its picture.
  ASSERT_EQ(MapList().size(), 31u);
  const CQMissionMap* map = nullptr;
  for (const CQMissionMap* m : MapList()) {
    const std::string name = m->mapName, db = name.substr(0, 2);
    EXPECT_STREQ(m->bitmapName, db == "c1" ? "map_c1ia1" : ("map_" + db).c_str()) << name;
    if (name == "c1ia1") map = m;
  }
  ASSERT_NE(map, nullptr);
  struct Case {
    const char* label;
    float x, z;
  };
  const Case cases[] = {{"the pad", worldshape::kArenaX, worldshape::kArenaZ},
                        {"grass in the arena", 1200.0f, -900.0f},
                        {"near a corner", 300.0f, -1700.0f}};
  auto channels = [](uint16_t p) { return std::array<int, 3>{(p >> 11) << 3, ((p >> 5) & 63) << 2, (p & 31) << 3}; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const QVec3 at{c.x, 0.0f, c.z};
    int32_t pixel[2];
    ASSERT_TRUE(map->WorldToMap(&at, pixel));
    ASSERT_LT(pixel[0], 512);
    ASSERT_LT(pixel[1], 512);
    const auto rgb = channels(static_cast<const uint16_t*>(image->pixels)[pixel[1] * 512 + pixel[0]]);
    if (worldshape::surfaceAt(c.x, c.z) == worldshape::kConcrete) {
      EXPECT_LE(std::abs(rgb[0] - rgb[1]), 24);
    } else if (worldshape::surfaceAt(c.x, c.z) == worldshape::kGrass) {
      EXPECT_GT(rgb[1], rgb[0]);
      EXPECT_GT(rgb[1], rgb[2]);
    }
  }
  // The whole map area lies on the picture.
  const QVec3 corner{0.5f, 0.0f, -2047.5f};
  int32_t pixel[2];
  EXPECT_TRUE(map->WorldToMap(&corner, pixel));
  EXPECT_LT(pixel[0], 512);
  EXPECT_LT(pixel[1], 512);
  MapFreeAll();
  qImgFree(image);
}

TEST(WorldGenArguments, BadArgumentsWriteNothing) {
  trovtest::TempDir dir;
  fs::create_directories(dir.path() / "game");
  const fs::path kept = dir.write("game/c1.gs", "old\n");
  dir.write("nosoil.qrd", "(grass dirt)\n");
  struct Case {
    std::string args;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {"", 2, "usage"},
      {"database '" + kSoils + "'", 2, "usage"},
      {"'" + kSoils + "' game", 2, "usage"},
      {"database '" + kSoils + "' nowhere", 2, "not a folder"},
      {"database missing.qrd game", 1, "missing.qrd"},
      {"database nosoil.qrd game", 1, "no soil mud"},
      {"map", 2, "usage"},
      {"map nowhere/map.qis", 3, "nowhere/map.qis"},
      {"map map.qis --database c5", 2, "--database wants c1, c2, c3, c4, t1, lab, dev1 or dev2"},
      {"map map.qis --database dev3", 2, "--database wants"},
      {"database '" + kSoils + "' game --database", 2, "--database wants"},
      {"database '" + kSoils + "' game --database C2", 2, "--database wants"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const trovtest::ToolRun r = trovtest::runTool("worldgen", c.args, dir);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  EXPECT_EQ(trovtest::readFile(kept), "old\n");
  EXPECT_FALSE(fs::exists(dir.path() / "game" / "qbd"));
}

// The grass's clutter as a mission places it: the script names the
// template, templates.qrd varies the rocks, and every grass quad of the
// ground gets one rock filed in its cell.
TEST_F(WorldGen, TheGrassCarriesRocksOfTheClutterFile) {
  makeAndLoad();
  tree.write("game/templates.qrd",
             trovtest::readFile(std::string(TROV_SOURCE_DIR) + "/data/common/qrdr/templates.qrd"));
  ClutterSetFlag(1);
  ASSERT_EQ(ClutterReadParams("templates.qrd"), 1);
  const auto& params = ClutterParamsList();
  ASSERT_EQ(params.size(), 1u);
  EXPECT_EQ(params[0]->name, "clutter_rock");
  EXPECT_NE(params[0]->destructible, 0);
  ClutterLoadTemplates();
  gwNode* plate = gwListFindByName(kGwListAll, "clutter_grass");
  ASSERT_NE(plate, nullptr);
  const auto* placements = ClutterPlacementsFor(gModPolyMaterial(&plate->model->polygons[0])->texture);
  ASSERT_NE(placements, nullptr);
  ASSERT_EQ(placements->size(), 1u);
  EXPECT_EQ((*placements)[0].params, params[0]);
  ClutterPlace(world);
  int rocks = 0;
  for (int r = 0; r < 16; ++r)
    for (int c = 0; c < 16; ++c) rocks += gwWorldGetCell(world, c, r)->clutterCount;
  EXPECT_GT(rocks, 1000);
  EXPECT_LE(rocks, 16 * 16 * 8 * 8);  // at most one a quad
}

}  // namespace
