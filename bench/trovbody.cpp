// The body update of 32 Trovs (the generated walker) on the reference
// scene's terrain: skis, hip and legs to the ground, every part's update,
// with each Trov lifting and planting a foot in turn as it steps. One
// iteration is one frame of all 32. Goal: under 1 ms per frame on one core.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Mission.h"
#include "Trov.h"
#include "TrovConfig.h"
#include "TrovData.h"
#include "TrovDefinition.h"
#include "TrovLib.h"
#include "TrovParts.h"
#include "Vehicle.h"
#include "gait_shapes.h"
#include "gcls.h"
#include "gmod.h"
#include "plat_test.h"
#include "qrdr.h"
#include "qutl_path.h"
#include "qvid.h"
#include "refscene.h"
#include "si_script.h"
#include "walker.h"

namespace {

namespace fs = std::filesystem;
constexpr int kChassis = 5;
constexpr int kTrovs = 32;

gwNode* gWorld = nullptr;
gwNode* benchWorld() { return gWorld; }
float benchGravity() { return 30.0f; }

// The walker's library, made in a scene of its own before the reference scene starts.
bool writeLibrary(const fs::path& game, const std::string& chassis) {
  gModInit();
  gModStart();
  gClsInit();
  trovgen::BuildWalkerWorld(chassis);
  bool ok = gClsWriteArchive("scene.qbd") == 0;
  fs::create_directories(game / "qbd");
  const std::string command = std::string(TROV_QNODELIB) + " " + (game / "scene.qbd").string() + " " +
                              (game / "qbd" / "trovlib.qbd").string() + " > /dev/null";
  ok = ok && std::system(command.c_str()) == 0;
  gClsSceneFree();
  gModShutdown();
  return ok;
}

void BM_BodyUpdateOf32Trovs(benchmark::State& state) {
  const fs::path root = fs::temp_directory_path() / ("trov-body-" + std::to_string(::getpid()));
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
  if (!writeLibrary(game, chassis)) {
    state.SkipWithError("the vehicle library could not be made");
    platTestEnd();
    fs::remove_all(root);
    return;
  }
  {
    refscene::Options o;
    o.width = 64;
    o.height = 48;
    o.cells = 16;
    o.objects = 0;
    refscene::Scene scene(o);
    gWorld = scene.world();
    CQTrov::worldSource = benchWorld;
    CQTrov::gravitySource = benchGravity;
    if (!TrovLibLoad()) {
      state.SkipWithError("the vehicle library could not be read");
    } else {
      const std::string text = trovgen::WalkerDefinition(chassis);
      CQTrovDefinition* def = new CQTrovDefinition(kChassis);
      def->Parse(qRdrParseMemory("dfn.qrd", text.data(), text.size()));
      delete g_trovChassis[kChassis].definition;
      g_trovChassis[kChassis].definition = def;
      qSIScriptPaths = qUtlPathListNew("anims");
      CQTrov::LoadClassResources();
      CQTrovData* data = CQTrovData::Acquire(kChassis, true);
      std::vector<std::unique_ptr<CQController>> controllers;
      std::vector<std::unique_ptr<CQTrov>> trovs;
      if (data) {
        for (int i = 0; i < kTrovs; ++i) {
          controllers.push_back(std::make_unique<CQController>());
          CQTrov* t = CQTrov::Create(data, controllers.back().get(), data->GetConfiguration(0), nullptr);
          if (!t) break;
          const float x = 200.0f + 40.0f * static_cast<float>(i % 8), z = -200.0f - 40.0f * static_cast<float>(i / 8);
          const QVec3 at{x, refscene::Scene::groundHeight(x, z), z};
          t->SetPlacement(&at, 0.3f * static_cast<float>(i));
          trovs.emplace_back(t);
        }
        data->Release();
      }
      if (static_cast<int>(trovs.size()) != kTrovs) {
        state.SkipWithError("the Trovs could not be made");
      } else {
        int frame = 0;
        for (auto _ : state) {
          ++frame;
          for (size_t i = 0; i < trovs.size(); ++i) {
            CQTrov* t = trovs[i].get();
            t->push = {0, 0, 0};
            t->UpdateBody(1.0f / 30.0f);
            // Every other Trov steps: one foot lifted for half a second, then the other.
            if (i % 2 == 0) {
              CQTrovLegPart* leg = (frame / 15) % 2 ? t->leftLeg : t->rightLeg;
              const QVec3 rest = leg->foot->rest;
              const float lift = 0.8f * std::sin(static_cast<float>(frame % 15) * 3.14159265f / 15.0f);
              const QVec3 target{rest.x, leg->foot->Translation().y + lift, rest.z - 1.0f};
              leg->Reach(&target, nullptr);
              leg->UpdateFoot();
            }
          }
        }
        int footfalls = 0;
        for (const auto& t : trovs) footfalls += t->GetFoot(0)->footfalls + t->GetFoot(1)->footfalls;
        state.counters["footfalls"] = footfalls;
      }
      trovs.clear();
      qSIScriptPaths = qUtlPathListFree(qSIScriptPaths);
      CQTrovData::FreeAll();
      TrovLibUnload();
    }
    CQTrov::worldSource = MissionGetWorld;
    gWorld = nullptr;
  }
  platTestEnd();
  fs::remove_all(root);
}
BENCHMARK(BM_BodyUpdateOf32Trovs)->Unit(benchmark::kMicrosecond);

}  // namespace
