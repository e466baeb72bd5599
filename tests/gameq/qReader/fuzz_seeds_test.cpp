// Every seed of every fuzz corpus, replayed through the fuzz target's own body.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_inputs.h"
#include "inputs_ai.h"
#include "inputs_anim.h"
#include "inputs_pilot.h"
#include "inputs_population.h"
#include "inputs_tables.h"
#include "inputs_trov.h"
#include "inputs_vehicles.h"
#include "qrdr.h"
#include "qutl_path.h"
#include "trov_test.h"

namespace fs = std::filesystem;

namespace {

// Replays stored fuzz inputs as ordinary tests. A Target pairs a name with a fuzz body, and the
// list at the end of the file turns each pair into one test, which reads the files of the fixture
// folder of that name in sorted order and hands their raw bytes to the body. The test checks only
// that the folder exists and is not empty. The bodies return nothing, so a bad seed shows up as a
// crash or as an expectation failing inside the body.
struct Target {
  const char* name;
  void (*body)(const uint8_t*, size_t);
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Target. Without it a failure would print the raw bytes of the struct.
void PrintTo(const Target& target, std::ostream* os) { *os << target.name; }

class FuzzSeeds : public trovtest::HeadlessTest, public ::testing::WithParamInterface<Target> {
 protected:
  // Runs once per target, not per seed: paths a body leaves set stay in place for the later seeds
  // of the same corpus.
  void TearDown() override {
    qRdrShutdownPaths();
    qUtlPathListFreeDefault();
    HeadlessTest::TearDown();
  }
};

TEST_P(FuzzSeeds, ReplayWithoutFindings) {
  fs::path corpus = fs::path(TROV_FIXTURES_DIR) / "fuzz" / GetParam().name;
  // Stops here on a missing folder, since the directory iterator below would throw on it.
  ASSERT_TRUE(fs::is_directory(corpus)) << corpus;
  std::vector<fs::path> seeds;
  for (const auto& e : fs::directory_iterator(corpus)) seeds.push_back(e.path());
  // The iteration order of a directory is unspecified; sorting gives the same replay order on each
  // machine.
  std::sort(seeds.begin(), seeds.end());
  ASSERT_FALSE(seeds.empty());
  // GoogleTest allows one stderr capture at a time, so a body must not start its own.
  testing::internal::CaptureStderr();  // the messages for the broken seeds
  for (const fs::path& seed : seeds) {
    SCOPED_TRACE(seed.filename().string());
    std::ifstream in(seed, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration. An empty seed
    // gives size 0 and possibly a null pointer, which a body has to accept.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    GetParam().body(bytes.data(), bytes.size());
  }
  testing::internal::GetCapturedStderr();
}

// The name is both the corpus folder and the test's suffix, so it must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Corpora, FuzzSeeds,
                         ::testing::Values(Target{"reader_text", fuzzReaderText},
                                           Target{"reader_compiled", fuzzReaderCompiled},
                                           Target{"archive", fuzzArchive}, Target{"savegame", fuzzSaveGame},
                                           Target{"dialog_file", fuzzDialogFile},
                                           Target{"scene_archive", fuzzSceneArchive},
                                           Target{"settings", fuzzSettings},
                                           Target{"message_table", fuzzMessageTable},
                                           Target{"features", fuzzFeatureLog},
                                           Target{"slide_show", fuzzSlideShow},
                                           Target{"anim_file", fuzzAnimFile}, Target{"anim_save", fuzzAnimSave},
                                           Target{"weapons", fuzzWeaponFile},
                                           Target{"weapons_save", fuzzWeaponSave},
                                           Target{"game_weapons", fuzzGameWeaponKeys},
                                           Target{"key_map", fuzzKeyMap},
                                           Target{"force_project", fuzzForceProject},
                                           Target{"trov_config", fuzzTrovConfig}, Target{"inventory", fuzzInventory},
                                           Target{"trov_net", fuzzTrovNetRecord},
                                           Target{"trov_export", fuzzTrovExport},
                                           Target{"trov_definition", fuzzTrovDefinition},
                                           Target{"pilot_file", fuzzPilotFile},
                                           Target{"ai_vehicles", fuzzAiVehicleFiles},
                                           Target{"valves", fuzzValveFile},
                                           Target{"dynamics_block", fuzzDynamicsBlock},
                                           Target{"population", fuzzPopulation}),
                         [](const ::testing::TestParamInfo<Target>& info) { return std::string(info.param.name); });

}  // namespace
