// Acquiring one chassis's type data: models from a vehicle library, the
// definition with one configuration (so the gaits get their nominal speed),
// and the thirteen gait and one-shot scripts the gait generator made, read
// from loose text files, prepared, mirrored and aligned. Each iteration sets
// the type data up from nothing and releases it. Goal: under 25 ms.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "TrovAnim.h"
#include "TrovData.h"
#include "TrovDefinition.h"
#include "TrovLib.h"
#include "gait_shapes.h"
#include "gcls.h"
#include "gmod.h"
#include "plat_test.h"
#include "qrdr.h"
#include "qutl_path.h"
#include "qvid.h"
#include "si_script.h"

namespace {

namespace fs = std::filesystem;
constexpr int kChassis = 4;

gwNode* boxNode(const std::string& name, float height) {
  QModel3D* m = gModNewModel();
  QMaterial t{};
  gModMaterialDefaults(&t);
  QMaterial* mat = gModInternMaterial(&t);
  const QVec3 pos[3] = {{0, 0, 0}, {1, 0, 0}, {1, height, 1}};
  QIdSet id{0, {kQIdAny, kQIdAny, kQIdAny}};
  gModAddPolygon(m, 3, pos, nullptr, nullptr, 0, nullptr, 1, &mat, 0, 1, 0, &id, nullptr);
  gwNode* n = gwObject3DNew();
  gwNodeSetName(n, name.c_str());
  gwNodeSetModel(n, m);
  return n;
}

// The chassis's two model levels written as a scene archive, turned into the
// vehicle library by the library tool.
bool writeLibrary(const fs::path& game, const std::string& chassis) {
  gwNode* world = gwWorldNew();
  gwNodeSetName(world, "field");
  gwWorldSetExtents(world, 100, -100);
  gwWorldSetPartition(world, 50, -50);
  gwWorldAddChild(world, boxNode("trov_" + chassis + ".flt", 2));
  gwWorldAddChild(world, boxNode("trov_" + chassis + "_1.flt", 1));
  gwSceneUpdate();
  if (gClsWriteArchive("scene.qbd") != 0) return false;
  fs::create_directories(game / "qbd");
  const std::string command = std::string(TROV_QNODELIB) + " " + (game / "scene.qbd").string() + " " +
                              (game / "qbd" / "trovlib.qbd").string() + " > /dev/null";
  if (std::system(command.c_str()) != 0) return false;
  gClsSceneFree();
  gModStop();
  return gModStart() == 0 && TrovLibLoad();
}

void BM_AcquireOneChassisTypeData(benchmark::State& state) {
  const fs::path root = fs::temp_directory_path() / ("trov-typedata-" + std::to_string(::getpid()));
  const fs::path game = root / "game";
  fs::create_directories(game / "anims");
  const std::string chassis = TrovLibGetChassisName(kChassis);
  for (const gaitgen::Script& s : gaitgen::MakeScripts(gaitgen::LegGeometry{}))
    std::ofstream(game / "anims" / (chassis + "_" + s.name + ".qan")) << s.text;
  const std::string gameFolder = game.string();
  PlatTestOptions options;
  options.gameFolder = gameFolder.c_str();
  platTestBegin(options);
  qVidRenderMode = 0;
  gModInit();
  gModStart();
  gClsInit();
  gwSetDeferredDelete(1);
  gClsSetWorldSaving(1);
  if (!writeLibrary(game, chassis)) {
    state.SkipWithError("the vehicle library could not be made");
  } else {
    const std::string text =
        "lod_range (95 85) configurations (Basic (engine (rating 200) armor (mass 2.0 legs 2 arms 2 head 3 "
        "torso (4 2) torsolr (3 1)) weapons ()))";
    CQTrovDefinition* def = new CQTrovDefinition(kChassis);
    def->Parse(qRdrParseMemory("dfn.qrd", text.data(), text.size()));
    g_trovChassis[kChassis].definition = def;
    qSIScriptPaths = qUtlPathListNew("anims");
    int valid = 0;
    float reference = 0.0f;
    for (auto _ : state) {
      CQTrovData* d = CQTrovData::Acquire(kChassis, true);
      benchmark::DoNotOptimize(d);
      if (d) {
        ++valid;
        reference = d->ReferenceSpeed();
        d->Release();
      }
    }
    state.counters["set_up"] = valid == static_cast<int>(state.iterations()) ? 1 : 0;
    state.counters["walk_nominal_speed"] = reference;
    qSIScriptPaths = qUtlPathListFree(qSIScriptPaths);
    CQTrovData::FreeAll();
    TrovLibUnload();
  }
  gClsSceneFree();
  gModShutdown();
  platTestEnd();
  fs::remove_all(root);
}
BENCHMARK(BM_AcquireOneChassisTypeData)->Unit(benchmark::kMillisecond);

}  // namespace
