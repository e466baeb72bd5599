/*
 * Gives each test its own folder tree and a headless platform that lives inside it. HeadlessTest
 * ties the parts together: its GameTree makes the folders, SetUp() points the platform options at
 * them, and TearDown() ends the platform while the folders still exist.
 */
#include "trov_test.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace trovtest {

namespace fs = std::filesystem;

TempDir::TempDir() {
  static std::atomic<int> counter{0};
  fs::path base = fs::temp_directory_path();
  for (;;) {
    // The process id keeps parallel test programs apart and the counter keeps folders within one
    // program apart, as in trovtest-4321-0 and trovtest-4321-1. A name already taken makes
    // create_directory return false, and the next number is tried.
    path_ = base / ("trovtest-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    std::error_code ec;
    if (fs::create_directory(path_, ec)) break;
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  // A test may have taken permissions away, which would stop the removal. A folder is visited
  // before its contents are opened, so its rights are back in time.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  for (auto& e : fs::recursive_directory_iterator(path_, ec))
    fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

fs::path TempDir::write(const std::string& relative, const std::string& content) const {
  fs::path p = path_ / relative;
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out << content;
  return p;
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

ToolRun runTool(const std::string& tool, const std::string& args, const TempDir& dir) {
  // The shell splits args, so a caller quotes any argument that holds spaces.
  std::string command = "cd '" + dir.str() + "' && '" + std::string(TROV_BIN_DIR) + "/" + tool + "' " + args +
                        " >out.txt 2>err.txt";
  int status = std::system(command.c_str());
  return ToolRun{WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(dir.path() / "out.txt"),
                 readFile(dir.path() / "err.txt")};
}

GameTree::GameTree() {
  fs::create_directories(game());
  fs::create_directories(data());
  fs::create_directories(config());
}

PlatformScope::PlatformScope(PlatTestOptions options) { platTestBegin(options); }

int PlatformScope::end() {
  if (ended_) return 0;
  // Set first, so the destructor does not end the platform again after an early end().
  ended_ = true;
  return platTestEnd();
}

PlatformScope::~PlatformScope() {
  if (!ended_) {
    EXPECT_EQ(end(), 0) << "platform handles left open";
  }
}

PlatTestOptions HeadlessTest::options() const {
  PlatTestOptions o;
  // These point into the fixture's strings, which must be filled before this call and outlive the
  // platform.
  o.gameFolder = gameFolder_.c_str();
  o.userSettingsFolder = configFolder_.c_str();
  return o;
}

void HeadlessTest::SetUp() {
  gameFolder_ = tree.game().string();
  configFolder_ = tree.config().string();
  platform = std::make_unique<PlatformScope>(options());
}

void HeadlessTest::TearDown() { platform.reset(); }

}  // namespace trovtest
