// Start-up of the game on the staged sample data: the time from process
// start to the first presented main-menu frame, as the program logs it
// (wall and CPU milliseconds), headless, leaving with Escape at once.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void BM_StartToMainMenu(benchmark::State& state) {
  const fs::path game = fs::path(TROV_STAGE_DIR) / "game";
  const fs::path temp = fs::temp_directory_path() / ("trov-bench-startup-" + std::to_string(getpid()));
  fs::create_directories(temp / "config");
  fs::create_directories(temp / "run");
  {
    std::ofstream script(temp / "quit.txt");
    // Escape every half second and Enter between: the first Escape after the
    // menu is up asks its quit question and the Enter answers it.
    for (int t = 500; t < 60000; t += 500)
      script << t << " key 0x01 down\n" << t + 40 << " key 0x01 up\n" << t + 250 << " key 0x1C down\n" << t + 290
             << " key 0x1C up\n";
  }
  const std::string command = "cd '" + game.string() + "' && TROV_HEADLESS=1 XDG_CONFIG_HOME='" +
                              (temp / "config").string() + "' XDG_RUNTIME_DIR='" + (temp / "run").string() +
                              "' TROV_INPUT_SCRIPT='" + (temp / "quit.txt").string() +
                              "' timeout 120 ./trov3ep1 >/dev/null 2>&1";
  double wall = 0.0, cpu = 0.0;
  int runs = 0;
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("trov3ep1 did not end cleanly");
      break;
    }
    const std::string log = readAll(game / "trov3.out");
    double w = 0.0, c = 0.0;
    const size_t at = log.find("first menu frame: ");
    if (at == std::string::npos ||
        std::sscanf(log.c_str() + at, "first menu frame: %lf ms after start, %lf ms of CPU", &w, &c) != 2) {
      state.SkipWithError("no first menu frame in the output log");
      break;
    }
    wall += w;
    cpu += c;
    ++runs;
  }
  if (runs > 0) {
    state.counters["start_to_menu_ms"] = wall / runs;
    state.counters["start_to_menu_cpu_ms"] = cpu / runs;
  }
  std::error_code ec;
  fs::remove_all(temp, ec);
}
BENCHMARK(BM_StartToMainMenu)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
