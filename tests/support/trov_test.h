// Shared test helpers: a scope that begins and ends the headless platform,
// and a temporary folder tree removed at the end of the test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "plat_test.h"

namespace trovtest {

// A fresh temporary folder, removed (with everything in it) on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  // Writes a file below the folder (creating its folders) and returns its path.
  std::filesystem::path write(const std::string& relative, const std::string& content) const;

 private:
  std::filesystem::path path_;
};

// The whole content of a file ("" when it cannot be read).
std::string readFile(const std::filesystem::path& path);

// What a program of the build printed and how it ended.
struct ToolRun {
  int status;  // its exit code, -1 when it did not exit normally
  std::string out, err;
};
// Runs a program of the build's output folder with its working folder in dir.
ToolRun runTool(const std::string& tool, const std::string& args, const TempDir& dir);

// A game tree <root>/game and <root>/data in a temporary folder, with the
// platform's settings pointed at <root>/config.
class GameTree {
 public:
  GameTree();
  std::filesystem::path root() const { return dir_.path(); }
  std::filesystem::path game() const { return dir_.path() / "game"; }
  std::filesystem::path data() const { return dir_.path() / "data"; }
  std::filesystem::path config() const { return dir_.path() / "config"; }
  std::filesystem::path write(const std::string& relative, const std::string& content) const {
    return dir_.write(relative, content);
  }

 private:
  TempDir dir_;
};

// Begins the headless platform for the scope of a test; the destructor ends it
// and the test fails when handles were left open.
class PlatformScope {
 public:
  explicit PlatformScope(PlatTestOptions options = {});
  ~PlatformScope();
  PlatformScope(const PlatformScope&) = delete;
  PlatformScope& operator=(const PlatformScope&) = delete;
  // Ends early, returning the count of handles left open.
  int end();

 private:
  bool ended_ = false;
};

// A fixture with a temporary game tree and a headless platform rooted in it.
class HeadlessTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  virtual PlatTestOptions options() const;
  GameTree tree;
  std::unique_ptr<PlatformScope> platform;
  std::string gameFolder_, configFolder_;
};

}  // namespace trovtest
