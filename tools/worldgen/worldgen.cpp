// worldgen: a database's world (the battle maps c1 to c4, the training
// ground t1, the lab's floor, the developers' dev1 and dev2), built with the
// engine's own scene calls and written by its scene-archive writer.
//
//   worldgen database SOILS.qrd GAMEFOLDER [--database DB]
//   worldgen map OUT.qis [--database DB]
//
// --database picks the map (default c1): c1-c4, t1, lab, dev1 or dev2; each
// has its own hills and soil mix (world_shape.h). Below, c1 stands for the
// chosen one.
//
// SOILS.qrd is the soil list the database script loads first (LoadSoils):
// the archive's materials name their surface type by its number in the
// surface table, so the table must grow in the same order here and in the
// game. Writes, under GAMEFOLDER:
//   qbd/c1/c1.qbd        world1 (2048 m square, partitioned into 128 m
//                        cells) with its ground of one active terrain node
//                        per cell (altitude and intersect surfaces, each
//                        quad's material typed by its soil), the directed
//                        light sunlight, camera1 with window1 (640x480),
//                        and display; outside the world the effects'
//                        templates fx_dust and fx_blast, and the grass's
//                        clutter template clutter_grass; on c1-c4 also the
//                        missions' fixed objects (mission_sites.h)
//   <db>.gs              the database script: the soils, the archive, then
//                        the name of the animation file qbd/<db>/anim.qbd,
//                        on c1-c4 the field base's model qbd/mobilehq.qbd,
//                        and the clutter template
//   support/additive.gw  the script run at each database load that marks
//                        additive textures (none of the map's are)
// The soil list is read before anything is written; each file is written
// beside its target and renamed into place.
//
// map draws the map picture of the mission area (512 x 512, 4 m a pixel):
// ground shaded by its height and slope in the colours of its soils. Pixel
// (0, 0) is the world's corner (2048, 0); pixels run toward -x and -z, as
// the mission maps place them ("maps.qrd": offset (2048.0 0.0 0.0), mpp 4.0).
//
// Exit codes: toolkit.h (1 bad input, 2 usage, 3 failed write).
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "datagen.h"
#include "gcls.h"
#include "gmod.h"
#include "plat_files.h"
#include "qimg.h"
#include "qrdr.h"
#include "site_models.h"
#include "toolkit.h"
#include "mission_sites.h"
#include "world_shape.h"

namespace fs = std::filesystem;
using namespace worldshape;

namespace {

void usage() {
  std::fprintf(stderr,
               "usage: worldgen database SOILS.qrd GAMEFOLDER [--database DB]\n"
               "       worldgen map OUT.qis [--database DB]\n"
               "DB: c1, c2, c3, c4, t1, lab, dev1 or dev2\n");
}

constexpr int kMapPixels = 512;
constexpr float kMetresPerPixel = kSize / kMapPixels;

int drawMap(const char* out, int db) {
  static const datagen::Rgb kSoil[kSurfaceKinds] = {{78, 112, 56}, {128, 104, 74}, {74, 62, 48}, {150, 150, 146}};
  datagen::Picture p(kMapPixels, kMapPixels);
  for (int py = 0; py < kMapPixels; ++py)
    for (int px = 0; px < kMapPixels; ++px) {
      const float x = kSize - (static_cast<float>(px) + 0.5f) * kMetresPerPixel;
      const float z = -(static_cast<float>(py) + 0.5f) * kMetresPerPixel;
      // Lit from the north-west: brighter where the ground faces it, higher ground lighter.
      const float slope = height(x - 2.0f, z, db) - height(x + 2.0f, z, db) + height(x, z + 2.0f, db) - height(x, z - 2.0f, db);
      const double shade = std::clamp(0.8 + slope * 0.08 + height(x, z, db) * 0.006, 0.45, 1.25);
      const datagen::Rgb c = kSoil[surfaceAt(x, z, db)];
      p.set(px, py, {std::min(255, static_cast<int>(c.r * shade)), std::min(255, static_cast<int>(c.g * shade)),
                     std::min(255, static_cast<int>(c.b * shade))});
    }
  std::string why;
  if (!datagen::writeStream(out, p, false, &why)) {
    std::fprintf(stderr, "worldgen: cannot write %s: %s\n", out, why.c_str());
    return toolkit::kExitWriteFailed;
  }
  return toolkit::kExitOk;
}

const QIdSet kAnyZone{0, {kQIdAny, kQIdAny, kQIdAny}};

QMaterial* soilMaterial(Surface s) {
  QMaterial t{};
  gModMaterialDefaults(&t);
  t.flags |= kQMatTextured;
  t.texture = qImgGetTexture(textureName(s));
  t.surfaceType = gModSurfaceTypeOfName(surfaceName(s));
  return gModInternMaterial(&t);
}

// One partition cell of ground: kQuads x kQuads quads following the height.
gwNode* groundCell(int column, int row, QMaterial* const* materials, int db) {
  QModel3D* m = gModNewModel();
  const float x0 = static_cast<float>(column) * kCell, z0 = -static_cast<float>(row) * kCell;
  const float s = kCell / kQuads;
  static const QTexCoord uv[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  const QTexCoord* layers[1] = {uv};
  for (int j = 0; j < kQuads; ++j)
    for (int i = 0; i < kQuads; ++i) {
      const float xa = x0 + static_cast<float>(i) * s, xb = xa + s;
      const float za = z0 - static_cast<float>(j) * s, zb = za - s;
      // Wound so that the face points up.
      const QVec3 q[4] = {{xa, height(xa, za, db), za}, {xb, height(xb, za, db), za},
                          {xb, height(xb, zb, db), zb}, {xa, height(xa, zb, db), zb}};
      QMaterial* mat = materials[surfaceAt(xa + s / 2, za - s / 2, db)];
      gModAddPolygon(m, 4, q, nullptr, layers, 0, nullptr, 1, &mat, 0, 0, 0, &kAnyZone, nullptr);
    }
  gModSetLightingFlag(m, 1);
  gwNode* n = gwObject3DNew();
  char name[32];
  std::snprintf(name, sizeof name, "ground_%02d_%02d", column, row);
  gwNodeSetName(n, name);
  gwNodeSetModel(n, m);
  gwNodeSetAltitudeSurface(n, 1);
  gwNodeSetIntersectSurface(n, 1);
  // Weapons dig their craters into the ground.
  gwNodeSetCanModify(n, 1);
  gwNodeSetActive(n, 1);
  return n;
}

// The timed effects' template nodes (effects.qrd names them): an upright
// textured quad each, kept outside the world; the effects module copies one
// into the world wherever the effect shows. The effects module draws them as
// facades, turned so that their +z side faces the camera: the quad's front
// is wound toward +z, or every effect would show the camera its back.
void effectTemplates(QMaterial* const* materials) {
  static const struct {
    const char* name;
    Surface look;
  } kTemplates[] = {{"fx_dust", kDirt}, {"fx_blast", kMud}};
  static const QTexCoord uv[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
  const QTexCoord* layers[1] = {uv};
  static const QVec3 quad[4] = {{-0.5f, 0, 0}, {0.5f, 0, 0}, {0.5f, 1, 0}, {-0.5f, 1, 0}};
  for (const auto& t : kTemplates) {
    QModel3D* m = gModNewModel();
    QMaterial* mat = materials[t.look];
    gModAddPolygon(m, 4, quad, nullptr, layers, 0, nullptr, 1, &mat, 0, 0, 0, &kAnyZone, nullptr);
    gwNode* n = gwObject3DNew();
    gwNodeSetName(n, t.name);
    gwNodeSetModel(n, m);
  }
}

// The clutter template of the grass (the database script names it): one
// grass-textured square metre whose child, a small rock, sits where each
// grass quad of the ground gets one; kept outside the world.
void clutterTemplate(QMaterial* const* materials) {
  static const QTexCoord uv[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  const QTexCoord* layers[1] = {uv};
  static const QVec3 square[4] = {{0, 0, 0}, {1, 0, 0}, {1, 0, -1}, {0, 0, -1}};
  QModel3D* plate = gModNewModel();
  QMaterial* grass = materials[kGrass];
  gModAddPolygon(plate, 4, square, nullptr, layers, 0, nullptr, 1, &grass, 0, 0, 0, &kAnyZone, nullptr);
  gwNode* tmpl = gwObject3DNew();
  gwNodeSetName(tmpl, "clutter_grass");
  gwNodeSetModel(tmpl, plate);

  // A four-sided pyramid 0.6 m high on a 0.8 m base.
  QModel3D* rock = gModNewModel();
  QMaterial* stone = materials[kConcrete];
  static const QTexCoord tri[3] = {{0, 0}, {1, 0}, {0.5f, 1}};
  const QTexCoord* triLayers[1] = {tri};
  const QVec3 top{0, 0.6f, 0};
  const QVec3 base[4] = {{-0.4f, 0, 0.4f}, {0.4f, 0, 0.4f}, {0.4f, 0, -0.4f}, {-0.4f, 0, -0.4f}};
  for (int i = 0; i < 4; ++i) {
    const QVec3 face[3] = {base[i], base[(i + 1) % 4], top};
    gModAddPolygon(rock, 3, face, nullptr, triLayers, 0, nullptr, 1, &stone, 0, 0, 0, &kAnyZone, nullptr);
  }
  gwNode* child = gwObject3DNew();
  gwNodeSetName(child, "clutter_rock");
  gwNodeSetModel(child, rock);
  gwObject3DTranslate(child, 0.35f, 0.1f, -0.6f);
  gwNodeAddChild(tmpl, child);
}

void buildScene(int db) {
  QMaterial* materials[kSurfaceKinds];
  for (int s = 0; s < kSurfaceKinds; ++s) materials[s] = soilMaterial(static_cast<Surface>(s));
  gwNode* world = gwWorldNew();
  gwNodeSetName(world, "world1");
  gwWorldSetOrigin(world, 0, 0);
  gwWorldSetExtents(world, kSize, -kSize);
  gwWorldSetPartition(world, kCell, -kCell);
  gwWorldSetPartitionInclusionTolerance(world, 1.0f, 1.0f);
  // Quads bend a little over the hills: kept whole rather than cut.
  const double coplanar = gModSetCoplanarTolerance(0.5);
  for (int r = 0; r < kCells; ++r)
    for (int c = 0; c < kCells; ++c) gwWorldAddChild(world, groundCell(c, r, materials, db));
  gModSetCoplanarTolerance(coplanar);
  worldgen::BuildSites(world, db);
  effectTemplates(materials);
  clutterTemplate(materials);

  gwNode* sun = gwLightNew();
  gwNodeSetName(sun, "sunlight");
  gwLightSetDirectedSource(sun);
  gwLightSetOrientation(sun, -0.8f, 0.5f, 0.0f);
  gwLightSetColor(sun, 1.0f, 0.95f, 0.85f);
  gwLightSetAmbient(sun, 0.4f);
  gwLightSetDiffuse(sun, 0.6f);
  gwWorldAddLight(world, sun);

  gwNode* window = gwWindowNew();
  gwNodeSetName(window, "window1");
  gwWindowSetResolution(window, 640, 480);
  gwWindowSetOrigin(window, 0, 0);
  gwNode* camera = gwCameraNew();
  gwNodeSetName(camera, "camera1");
  gwCameraSetWorld(camera, world);
  gwCameraSetWindow(camera, window);
  gwCameraSetNearFarClip(camera, 1.0f, 1200.0f);
  // 1 rad wide, 0.75 rad high: the 4:3 window's view; the game widens it to
  // other screen shapes.
  gwCameraSetFOV(camera, 1.0f, 0.75f);
  gwCameraSetTranslate(camera, kArenaX, 8.0f, kArenaZ);
  gwNode* display = gwDisplayNew();
  gwNodeSetName(display, "display");
  gwDisplaySetResolution(display, 640, 480);
  gwDisplaySetClearColor(display, 0.55f, 0.65f, 0.8f);
  gwSceneUpdate();
}

// A text file beside its target, renamed into place.
bool writeText(const fs::path& path, const std::string& text) {
  std::string why;
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (toolkit::writeReplacing(path.string(), text.data(), text.size(), &why)) return true;
  std::fprintf(stderr, "worldgen: cannot write %s: %s\n", path.c_str(), why.c_str());
  return false;
}

int database(int argc, char** argv, int db) {
  if (argc != 3) {
    usage();
    return toolkit::kExitUsage;
  }
  std::error_code ec;
  if (!fs::is_directory(argv[2], ec)) {
    std::fprintf(stderr, "worldgen: %s is not a folder\n", argv[2]);
    return toolkit::kExitUsage;
  }
  const fs::path soils = fs::absolute(argv[1]);
  const fs::path game = fs::canonical(argv[2]);
  std::vector<uint8_t> bytes;
  std::string why;
  if (!toolkit::readInput(soils.string(), &bytes, &why)) {
    std::fprintf(stderr, "worldgen: %s: %s\n", argv[1], why.c_str());
    return toolkit::kExitBadInput;
  }
  // Every path of the machine through the engine's file layer.
  platFilesSetGameFolder("/");
  gModInit();
  gModStart();
  gClsInit();
  gModLoadMaterialList(soils.c_str());
  int status = toolkit::kExitOk;
  for (int s = 0; s < kSurfaceKinds; ++s)
    if (gModSurfaceTypeOfName(surfaceName(static_cast<Surface>(s))) < 0) {
      std::fprintf(stderr, "worldgen: %s: no soil %s in its list\n", argv[1], surfaceName(static_cast<Surface>(s)));
      status = toolkit::kExitBadInput;
    }
  const std::string name = databaseName(db);
  const fs::path archive = game / "qbd" / name / (name + ".qbd");
  if (status == toolkit::kExitOk) {
    buildScene(db);
    fs::create_directories(archive.parent_path(), ec);
    const fs::path temp = archive.string() + ".new";
    if (gClsWriteArchive(temp.c_str()) != 0) {
      std::fprintf(stderr, "worldgen: cannot write %s\n", archive.c_str());
      status = toolkit::kExitWriteFailed;
    } else {
      fs::rename(temp, archive, ec);
      if (ec) {
        std::fprintf(stderr, "worldgen: cannot write %s: %s\n", archive.c_str(), ec.message().c_str());
        status = toolkit::kExitWriteFailed;
      }
    }
    fs::remove(temp, ec);
  }
  gClsSceneFree();
  qImgFreeTextureDirectory();
  gModShutdown();
  platFilesSetGameFolder(nullptr);
  if (status != toolkit::kExitOk) return status;
  // The operations' missions may field the mobile field base: its model
  // (the vehicle the missions' "mobilehq" records copy) after the scene.
  const std::string fieldBase = HasSites(db) ? "# The mobile field base's model, outside the world.\n"
                                               "GameQReadQBDFile qbd\\mobilehq.qbd\n"
                                             : "";
  const std::string script = "# The database " + name + ": the soil names first (the archive's materials give\n"
                             "# their surface type by number), then the scene archive.\n"
                             "LoadSoils " + soils.filename().string() + "\nGameQReadQBDFile qbd\\" + name + "\\" +
                             name + ".qbd\n" +
                             "# The scene animations the mission loads after the archive.\n"
                             "AnimSetQBDFile qbd\\" + name + "\\anim.qbd\n" +
                             fieldBase +
                             "# The clutter of the grass (placed when the mission loads).\n"
                             "AddClutterTemplates clutter_grass\n";
  const std::string additive = "# Run at each database load: marks the textures drawn additively.\n"
                               "# The ground of the battle maps has none.\n";
  if (!writeText(game / (name + ".gs"), script) || !writeText(game / "support" / "additive.gw", additive))
    return toolkit::kExitWriteFailed;
  return toolkit::kExitOk;
}

int run(int argc, char** argv) {
  // "--database cN" may stand anywhere after the command; the rest keep their order.
  int db = 1;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::string(argv[i]) != "--database") {
      args.push_back(argv[i]);
      continue;
    }
    db = i + 1 < argc ? databaseOfName(argv[i + 1]) : 0;
    if (db == 0) {
      std::fprintf(stderr, "worldgen: --database wants c1, c2, c3, c4, t1, lab, dev1 or dev2\n");
      return toolkit::kExitUsage;
    }
    ++i;
  }
  argc = static_cast<int>(args.size());
  argv = args.data();
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "database") return database(argc - 1, argv + 1, db);
  if (command == "map" && argc == 3) return drawMap(argv[2], db);
  usage();
  return toolkit::kExitUsage;
}

}  // namespace

int main(int argc, char** argv) { return toolkit::runGuarded("worldgen", run, argc, argv); }
