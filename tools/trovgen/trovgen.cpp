// trovgen: the generated walker of a chassis.
//
//   trovgen CHASSIS SCENE DEFINITION
//
// Writes the scene archive SCENE holding the walker's two model levels
// ("trov_CHASSIS.flt", "trov_CHASSIS_1.flt"), from which the library tool
// makes the vehicle library, and the chassis definition text DEFINITION.
// Both are written beside their targets and renamed into place once both
// are complete.
//
// Exit code 0 on success, kExitUsage for bad arguments, kExitWriteFailed
// when an output cannot be written.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "gcls.h"
#include "gmod.h"
#include "plat_files.h"
#include "qerr.h"
#include "qimg.h"
#include "qvid.h"
#include "toolkit.h"
#include "walker.h"

namespace fs = std::filesystem;

namespace {

bool validChassis(const std::string& name) {
  if (name.empty() || name.size() > 31) return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

int run(int argc, char** argv) {
  if (argc != 4 || !validChassis(argv[1])) {
    std::fprintf(stderr, "usage: trovgen CHASSIS SCENE DEFINITION (CHASSIS: 1-31 of a-z, 0-9, _)\n");
    return toolkit::kExitUsage;
  }
  const std::string chassis = argv[1];
  const std::string scene = fs::absolute(argv[2]).string();
  const std::string definition = fs::absolute(argv[3]).string();
  if (scene == definition) {
    std::fprintf(stderr, "trovgen: the scene and the definition must be different files\n");
    return toolkit::kExitUsage;
  }
  platFilesSetGameFolder("/");
  qVidRenderMode = 0;
  gModInit();
  if (gModStart() != 0) {
    std::fprintf(stderr, "trovgen: the model store cannot start\n");
    return toolkit::kExitWriteFailed;
  }
  gClsInit();
  trovgen::BuildWalkerWorld(chassis);
  const std::string sceneTemp = scene + ".tmp";
  const std::string text = trovgen::WalkerDefinition(chassis) + "\n";
  int status = 0;
  std::string why;
  const std::string definitionTemp = definition + ".tmp";
  if (gClsWriteArchive(sceneTemp.c_str()) != 0) {
    std::fprintf(stderr, "trovgen: cannot write %s: %s\n", sceneTemp.c_str(), qErrBuffer);
    status = toolkit::kExitWriteFailed;
  } else if (!toolkit::writeReplacing(definitionTemp, text.data(), text.size(), &why)) {
    std::fprintf(stderr, "trovgen: %s\n", why.c_str());
    status = toolkit::kExitWriteFailed;
  }
  gClsSceneFree();
  gModShutdown();
  qImgFreeTextureDirectory();
  platFilesSetGameFolder(nullptr);
  std::error_code ec;
  if (status == 0) {
    fs::rename(sceneTemp, scene, ec);
    if (!ec) fs::rename(definitionTemp, definition, ec);
    if (ec) {
      std::fprintf(stderr, "trovgen: cannot replace the outputs: %s\n", ec.message().c_str());
      status = toolkit::kExitWriteFailed;
    }
  }
  fs::remove(sceneTemp, ec);
  fs::remove(definitionTemp, ec);
  return status;
}

}  // namespace

int main(int argc, char** argv) { return toolkit::runGuarded("trovgen", run, argc, argv); }
