// Reading every chassis definition of the catalogue with its configuration
// store, as a mission's first requests do.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "TrovDefinition.h"
#include "TrovLib.h"
#include "plat_test.h"

namespace {

namespace fs = std::filesystem;

// A definition with handling keys, skins, fire points and four built-in configurations.
std::string definitionText() {
  // The text ends inside an open "configurations (" list: the loop appends complete variants, and
  // the return adds the last closing bracket.
  std::string t =
      "max_turn_rate 2.0 accel_rate 0.6 decel_rate 1.2 turn_accel_factor 1.8 crouch_height 1.1 "
      "torso_limits (95 -12 22) torso_shake (pitch_amp 20 yaw_amp 15 roll_amp 8 freq 12 damp_freq 2.5) "
      "headlight (light0 (offset (0 1 -60) color (1 1 0.9) range (40 55) ambient 0.4 diffuse 0.6) "
      "  model_offset (0 2 -5) lodrange (150 200)) lod_range (95 85) lean_angle 20 recoil_bend 25 "
      "aim_min_pitch -70 aim_max_pitch 60 aim_min_yaw -75 aim_max_yaw 75 "
      "skins (base (hull arm leg (torso torso_u) 0) damage (d_hull d_arm d_leg d_torso) night (_n) dusk (_k)) "
      "firepoints (fp_larm (radius 0.4 share 1 part larm) fp_rarm (radius 0.4 share 1 part rarm) "
      "  fp_ltorso (part ltorso) fp_rtorso (part rtorso) fp_head (part head)) configurations (";
  const char* weapons[] = {"Laser_Medium", "SRM4", "AC10", "LRM10"};
  for (int c = 0; c < 4; ++c) {
    // The engine rating is the only number that differs between variants: 150, 175, 200 and 225
    // for c = 0 to 3.
    t += "Variant" + std::to_string(c) +
         " (equipment ((ams torso) (sink ltorso) (sink rtorso)) engine (rating " + std::to_string(150 + 25 * c) +
         ") armor (mass 3.0 legs 4 arms 4 head 6 torso (8 3) torsolr (6 1)) weapons (";
    // All four weapons hang on the one fire point fp_larm and draw ammo from ltorso; w + 1 puts
    // them in groups 1 to 4.
    for (int w = 0; w < 4; ++w)
      t += std::string("(") + weapons[w] + " fp_larm ammo (10 part ltorso) group " + std::to_string(w + 1) + ") ";
    t += ")) ";
  }
  return t + ")";
}

// Writes the same definition for each chassis, runs one untimed pass that gives the stores a user
// configuration, then times loading them all from an unloaded library.
void BM_ReadAllDefinitionsWithStores(benchmark::State& state) {
  fs::path root = fs::temp_directory_path() / ("trov-bench-" + std::to_string(::getpid()));
  fs::create_directories(root / "game");
  fs::create_directories(root / "data" / "common" / "qrdr" / "trovs");
  std::string text = definitionText();
  for (int c = 0; c < kTrovChassisCount; ++c) {
    // The stream is a temporary, so each file is flushed and closed by the end of its statement,
    // before anything reads it.
    std::ofstream(root / "data" / "common" / "qrdr" / "trovs" / (std::string("dfn_") + TrovLibGetChassisName(c) + ".qrd"))
        << text;
  }
  std::string game = (root / "game").string();
  PlatTestOptions options;
  // The option holds a bare pointer into game, which is why the string is a named local that
  // outlives the run.
  options.gameFolder = game.c_str();
  platTestBegin(options);
  // A first pass saves one user configuration per chassis: the stores then have one to read.
  int configs = 0;
  for (int c = 0; c < kTrovChassisCount; ++c) {
    CQTrovDefinition* d = TrovLibGetDefinition(c);
    // Counted before "Mine" is added, so the counter shows only what the store held when it was
    // first read.
    if (d && d->store) configs += d->store->Count();
    if (d && d->store && d->store->Count() > 0) {
      // A copy, so the store's own first entry stays as it was; nothing here deletes the copy once
      // Add has it.
      CQTrovConfig* mine = new CQTrovConfig(*d->store->At(0));
      mine->name = "Mine";
      d->store->Add(mine);
    }
  }
  // Unloading writes the stores out and drops the definitions, so the first timed iteration
  // already finds a "Mine" to read.
  TrovLibUnload();
  for (auto _ : state) {
    int read = 0;
    // A definition that fails to load adds 0 and does not stop the loop.
    for (int c = 0; c < kTrovChassisCount; ++c) read += TrovLibGetDefinition(c) != nullptr;
    benchmark::DoNotOptimize(read);
    state.PauseTiming();
    TrovLibUnload();  // saves the stores again: not part of reading
    state.ResumeTiming();
  }
  state.counters["built_in_configs"] = configs;
  platTestEnd();
  // The folder goes last, since unloading the library still writes stores into it.
  fs::remove_all(root);
}
BENCHMARK(BM_ReadAllDefinitionsWithStores)->Unit(benchmark::kMillisecond);

}  // namespace
