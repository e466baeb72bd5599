// trovgen: the generated walker of a chassis.
//
//   trovgen CHASSIS SCENE DEFINITION
//   trovgen --listing CHASSIS_LISTING SCENE
//   trovgen --fieldbase SCENE SCRIPT
//
// Writes the scene archive SCENE holding the walker's two model levels
// ("trov_CHASSIS.flt", "trov_CHASSIS_1.flt"), from which the library tool
// makes the vehicle library, and the chassis definition text DEFINITION.
// Both are written beside their targets and renamed into place once both
// are complete. The second form writes the scene archive of every chassis
// of the build's chassis listing, each walker shaped from its leg geometry
// with its fire points on the torso: the source of qbd/trovlib.qbd. The
// third writes the mobile field base: the scene archive SCENE holding the
// model tree "mobilehq" alone (no world, so a database script can read it
// beside its own scene) and its arms' keyframe script SCRIPT ("mobilehq.qan").
//
// Exit code 0 on success, kExitUsage for bad arguments, kExitWriteFailed
// when an output cannot be written.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>
#include <system_error>

#include "gcls.h"
#include "qerr.h"
#include "toolkit.h"
#include "datagen.h"
#include "fieldbase.h"
#include "walker.h"

namespace fs = std::filesystem;

namespace {

bool validChassis(const std::string& name) {
  if (name.empty() || name.size() > 31) return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

void usage() {
  std::fprintf(stderr,
               "usage: trovgen CHASSIS SCENE DEFINITION (CHASSIS: 1-31 of a-z, 0-9, _)\n"
               "       trovgen --listing CHASSIS_LISTING SCENE\n"
               "       trovgen --fieldbase SCENE SCRIPT\n");
}

int runListing(const std::string& listing, const std::string& scene) {
  std::vector<catalogue::ListedChassis> chassis;
  std::string why;
  if (!datagen::readChassisListing(listing, &chassis, &why)) {
    std::fprintf(stderr, "trovgen: %s: %s\n", listing.c_str(), why.c_str());
    return toolkit::kExitBadInput;
  }
  if (chassis.empty()) {
    std::fprintf(stderr, "trovgen: %s lists no chassis\n", listing.c_str());
    return toolkit::kExitBadInput;
  }
  std::vector<trovgen::NamedShape> walkers;
  for (const catalogue::ListedChassis& c : chassis) {
    if (!validChassis(c.name)) {
      std::fprintf(stderr, "trovgen: %s: chassis name \"%s\" is not 1-31 of a-z, 0-9, _\n", listing.c_str(),
                   c.name.c_str());
      return toolkit::kExitBadInput;
    }
    if (!(c.thigh > 0.1f && c.thigh < 50.0f && c.calf > 0.1f && c.calf < 50.0f && c.foot > 0.1f && c.foot < 20.0f &&
          c.hip > 0.1f && c.hip < 20.0f)) {
      std::fprintf(stderr, "trovgen: %s: chassis %s has leg lengths out of range\n", listing.c_str(), c.name.c_str());
      return toolkit::kExitBadInput;
    }
    walkers.push_back({c.name, trovgen::ShapeFromLegs(c.thigh, c.calf, c.foot, c.hip)});
  }
  const std::string sceneTemp = scene + ".tmp";
  int status = 0;
  {
    datagen::SceneEngine engine;
    if (!engine.started) {
      std::fprintf(stderr, "trovgen: the model store cannot start\n");
      return toolkit::kExitWriteFailed;
    }
    trovgen::BuildWalkersWorld(walkers);
    if (gClsWriteArchive(sceneTemp.c_str()) != 0) {
      std::fprintf(stderr, "trovgen: cannot write %s: %s\n", sceneTemp.c_str(), qErrBuffer);
      status = toolkit::kExitWriteFailed;
    }
  }
  std::error_code ec;
  if (status == 0) {
    fs::rename(sceneTemp, scene, ec);
    if (ec) {
      std::fprintf(stderr, "trovgen: cannot replace %s: %s\n", scene.c_str(), ec.message().c_str());
      status = toolkit::kExitWriteFailed;
    }
  }
  fs::remove(sceneTemp, ec);
  return status;
}

// Builds a scene, then writes it as the archive scene and text beside it as
// textPath; both are written beside their targets and renamed into place once
// both are complete.
int writeSceneAndText(const std::string& scene, const std::string& textPath, const std::string& text,
                      const std::function<void()>& build) {
  // A folder as either target is refused before anything is written: the
  // rename of the second would fail after the first had replaced its file.
  for (const std::string* target : {&scene, &textPath}) {
    std::error_code folderCheck;
    if (fs::is_directory(*target, folderCheck)) {
      std::fprintf(stderr, "trovgen: %s is a folder, not a file\n", target->c_str());
      return toolkit::kExitUsage;
    }
  }
  const std::string sceneTemp = scene + ".tmp";
  const std::string textTemp = textPath + ".tmp";
  int status = 0;
  {
    datagen::SceneEngine engine;
    if (!engine.started) {
      std::fprintf(stderr, "trovgen: the model store cannot start\n");
      return toolkit::kExitWriteFailed;
    }
    build();
    std::string why;
    if (gClsWriteArchive(sceneTemp.c_str()) != 0) {
      std::fprintf(stderr, "trovgen: cannot write %s: %s\n", sceneTemp.c_str(), qErrBuffer);
      status = toolkit::kExitWriteFailed;
    } else if (!toolkit::writeReplacing(textTemp, text.data(), text.size(), &why)) {
      std::fprintf(stderr, "trovgen: %s\n", why.c_str());
      status = toolkit::kExitWriteFailed;
    }
  }
  std::error_code ec;
  if (status == 0) {
    fs::rename(sceneTemp, scene, ec);
    if (!ec) fs::rename(textTemp, textPath, ec);
    if (ec) {
      std::fprintf(stderr, "trovgen: cannot replace the outputs: %s\n", ec.message().c_str());
      status = toolkit::kExitWriteFailed;
    }
  }
  fs::remove(sceneTemp, ec);
  fs::remove(textTemp, ec);
  return status;
}

int run(int argc, char** argv) {
  const std::string form = argc > 1 ? argv[1] : "";
  if (argc == 4 && form == "--listing") return runListing(argv[2], fs::absolute(argv[3]).string());
  if (argc == 4 && form == "--fieldbase") {
    const std::string scene = fs::absolute(argv[2]).string(), script = fs::absolute(argv[3]).string();
    if (scene == script) {
      std::fprintf(stderr, "trovgen: the scene and the script must be different files\n");
      return toolkit::kExitUsage;
    }
    return writeSceneAndText(scene, script, trovgen::FieldBaseArmsScript(), [] {
      trovgen::BuildFieldBase();
      gwSceneUpdate();
    });
  }
  if (argc != 4 || !validChassis(argv[1])) {
    usage();
    return toolkit::kExitUsage;
  }
  const std::string chassis = argv[1];
  const std::string scene = fs::absolute(argv[2]).string();
  const std::string definition = fs::absolute(argv[3]).string();
  if (scene == definition) {
    std::fprintf(stderr, "trovgen: the scene and the definition must be different files\n");
    return toolkit::kExitUsage;
  }
  return writeSceneAndText(scene, definition, trovgen::WalkerDefinition(chassis) + "\n",
                           [&chassis] { trovgen::BuildWalkerWorld(chassis); });
}

}  // namespace

int main(int argc, char** argv) { return toolkit::runGuarded("trovgen", run, argc, argv); }
