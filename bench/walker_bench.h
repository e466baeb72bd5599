// 32 Trovs of the generated walker on the reference scene's terrain, for the
// Trov benchmarks: the walker's vehicle library is made in a scene of its own,
// then the Trovs are placed in a grid and handed to the benchmark's body.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Mission.h"
#include "Trov.h"
#include "TrovConfig.h"
#include "TrovData.h"
#include "TrovDefinition.h"
#include "TrovLib.h"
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

namespace walkerbench {

namespace fs = std::filesystem;
// Picks both the chassis name that prefixes the script files and the slot of g_trovChassis that
// receives the walker's definition.
constexpr int kChassis = 5;
constexpr int kTrovs = 32;

// A function-local static in an inline function is one object for the whole program, so a header
// can hold it without a separate definition.
inline gwNode*& world() {
  static gwNode* w = nullptr;
  return w;
}
// A plain function whose address fits CQTrov::worldSource. It reads the slot at each call, so
// withWalkers can fill and clear the world without installing it again.
inline gwNode* benchWorld() { return world(); }
inline float benchGravity() { return 30.0f; }

// The walker's library, made in a scene of its own before the reference scene starts.
inline bool writeLibrary(const fs::path& game, const std::string& chassis) {
  gModInit();
  gModStart();
  gClsInit();
  trovgen::BuildWalkerWorld(chassis);
  // Written by a relative name but handed to the tool as game / "scene.qbd", so the game folder
  // must already be set by platTestBegin.
  bool ok = gClsWriteArchive("scene.qbd") == 0;
  fs::create_directories(game / "qbd");
  const std::string command = std::string(TROV_QNODELIB) + " " + (game / "scene.qbd").string() + " " +
                              (game / "qbd" / "trovlib.qbd").string() + " > /dev/null";
  // The tool is not run when the archive failed, yet the scene and model module below are closed
  // on either path.
  ok = ok && std::system(command.c_str()) == 0;
  gClsSceneFree();
  gModShutdown();
  return ok;
}

using Trovs = std::vector<std::unique_ptr<CQTrov>>;
using MakeController = std::function<std::unique_ptr<CQController>()>;

// Makes 32 walkers under controllers from makeController and runs body with
// them; reports an error on the state when any step fails.
inline void withWalkers(benchmark::State& state, const char* tag, const MakeController& makeController,
                        const std::function<void(Trovs&)>& body) {
  // The process id keeps two runs at the same time out of each other's folder.
  const fs::path root = fs::temp_directory_path() / (std::string(tag) + "-" + std::to_string(::getpid()));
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
    // A small target and no objects, so the scene adds little beyond the terrain the Trovs stand
    // on.
    refscene::Options o;
    o.width = 64;
    o.height = 48;
    o.cells = 16;
    o.objects = 0;
    refscene::Scene scene(o);
    // Filled before any Trov is created, because benchWorld hands out whatever the slot holds at
    // that moment.
    world() = scene.world();
    CQTrov::worldSource = benchWorld;
    CQTrov::gravitySource = benchGravity;
    if (!TrovLibLoad()) {
      state.SkipWithError("the vehicle library could not be read");
    } else {
      const std::string text = trovgen::WalkerDefinition(chassis);
      CQTrovDefinition* def = new CQTrovDefinition(kChassis);
      def->Parse(qRdrParseMemory("dfn.qrd", text.data(), text.size()));
      // The slot may be empty, which delete accepts; otherwise the old definition is freed before
      // its pointer is overwritten.
      delete g_trovChassis[kChassis].definition;
      g_trovChassis[kChassis].definition = def;
      qSIScriptPaths = qUtlPathListNew("anims");
      CQTrov::LoadClassResources();
      CQTrovData* data = CQTrovData::Acquire(kChassis, true);
      // Declared before trovs and so destroyed after them: each Trov is given a raw pointer to its
      // controller.
      std::vector<std::unique_ptr<CQController>> controllers;
      Trovs trovs;
      if (data) {
        for (int i = 0; i < kTrovs; ++i) {
          controllers.push_back(makeController());
          CQTrov* t = CQTrov::Create(data, controllers.back().get(), data->GetConfiguration(0), nullptr);
          if (!t) break;
          // Eight columns and four rows, 40 apart: i = 10 is column 2 of row 1, at x = 280 and z =
          // -240. The height comes from the terrain at that spot.
          const float x = 200.0f + 40.0f * static_cast<float>(i % 8), z = -200.0f - 40.0f * static_cast<float>(i / 8);
          const QVec3 at{x, refscene::Scene::groundHeight(x, z), z};
          t->SetPlacement(&at, 0.3f * static_cast<float>(i));
          trovs.emplace_back(t);
        }
        // Gives back only the hold taken by Acquire above; body still works with the Trovs made
        // from this data.
        data->Release();
      }
      // One check covers both failures: no type data leaves the list empty, and a failed Create
      // leaves it short.
      if (static_cast<int>(trovs.size()) != kTrovs)
        state.SkipWithError("the Trovs could not be made");
      else
        body(trovs);
      // The Trovs go before the type data and the library they were built from.
      trovs.clear();
      qSIScriptPaths = qUtlPathListFree(qSIScriptPaths);
      CQTrovData::FreeAll();
      TrovLibUnload();
    }
    // The scene dies at the end of this block, so the lookup returns to the mission and the slot
    // is cleared while the world still exists.
    CQTrov::worldSource = MissionGetWorld;
    world() = nullptr;
  }
  platTestEnd();
  fs::remove_all(root);
}

}  // namespace walkerbench
