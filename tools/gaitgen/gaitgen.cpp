// gaitgen: writes one chassis's gait and one-shot keyframe scripts.
//
//   gaitgen CHASSIS OUTDIR [--hip-height H] [--hip-width W] [--lift L] [--stride-scale S]
//   gaitgen --listing CHASSIS_LISTING OUTDIR
//
// Writes OUTDIR/CHASSIS_NAME.qan for the gaits stand, step, walk, trot, run,
// limp and the one-shots fallf, fallb, landf, landb, getupf, getupb,
// collapser (the game mirrors the left collapse from the right). Every
// script is made before the first is written; each is written beside its
// target and renamed into place. The second form writes the scripts of every
// chassis of the build's chassis listing, each from the leg geometry its
// generated walker has (hip height and width), all made before any is written.
//
// Exit codes: toolkit.h (1 bad input, 2 usage, 3 failed write).
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "datagen.h"
#include "gait_shapes.h"
#include "toolkit.h"
#include "walker.h"

namespace fs = std::filesystem;

namespace {

void usage() {
  std::fprintf(stderr,
               "usage: gaitgen CHASSIS OUTDIR [--hip-height H] [--hip-width W] [--lift L] [--stride-scale S]\n"
               "       gaitgen --listing CHASSIS_LISTING OUTDIR\n");
}

bool number(const char* text, float* out) {
  char* end = nullptr;
  errno = 0;
  const float v = std::strtof(text, &end);
  if (end == text || *end != '\0' || errno != 0 || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

// Lower-case letters, digits and underscores, short enough for the longest
// script name to fit the loader's 66 characters.
bool chassisName(const std::string& name) {
  if (name.empty() || name.size() > 48) return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

struct Output {
  fs::path path;
  std::string text;
};

int writeAll(const std::vector<Output>& outputs) {
  std::string why;
  for (const Output& o : outputs) {
    if (!toolkit::writeReplacing(o.path.string(), o.text.data(), o.text.size(), &why)) {
      std::fprintf(stderr, "gaitgen: cannot write %s: %s\n", o.path.string().c_str(), why.c_str());
      return toolkit::kExitWriteFailed;
    }
  }
  return toolkit::kExitOk;
}

bool isFolder(const fs::path& folder) {
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return true;
  std::fprintf(stderr, "gaitgen: %s is not a folder\n", folder.string().c_str());
  return false;
}

int runListing(const std::string& listing, const fs::path& folder) {
  std::vector<catalogue::ListedChassis> chassis;
  std::string why;
  if (!datagen::readChassisListing(listing, &chassis, &why)) {
    std::fprintf(stderr, "gaitgen: %s: %s\n", listing.c_str(), why.c_str());
    return toolkit::kExitBadInput;
  }
  if (!isFolder(folder)) return toolkit::kExitBadInput;
  std::vector<Output> outputs;
  for (const catalogue::ListedChassis& c : chassis) {
    if (!chassisName(c.name)) {
      std::fprintf(stderr, "gaitgen: %s: chassis name \"%s\" is not 1-48 of a-z, 0-9, _\n", listing.c_str(),
                   c.name.c_str());
      return toolkit::kExitBadInput;
    }
    const trovgen::WalkerShape shape = trovgen::ShapeFromLegs(c.thigh, c.calf, c.foot, c.hip);
    gaitgen::LegGeometry g;
    g.hipHeight = shape.hipHeight;
    g.hipWidth = shape.hipWidth;
    if (!gaitgen::CheckGeometry(g, &why)) {
      std::fprintf(stderr, "gaitgen: %s: chassis %s: %s\n", listing.c_str(), c.name.c_str(), why.c_str());
      return toolkit::kExitBadInput;
    }
    for (gaitgen::Script& s : gaitgen::MakeScripts(g))
      outputs.push_back({folder / (c.name + "_" + s.name + ".qan"), std::move(s.text)});
  }
  return writeAll(outputs);
}

int run(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--listing") return runListing(argv[2], argv[3]);
  if (argc < 3) {
    usage();
    return toolkit::kExitUsage;
  }
  const std::string chassis = argv[1];
  const fs::path folder = argv[2];
  if (!chassisName(chassis)) {
    std::fprintf(stderr, "gaitgen: chassis name \"%s\": use 1 to 48 lower-case letters, digits or underscores\n",
                 chassis.c_str());
    return toolkit::kExitUsage;
  }
  gaitgen::LegGeometry g;
  for (int i = 3; i < argc; i += 2) {
    const std::string option = argv[i];
    float* target = option == "--hip-height"     ? &g.hipHeight
                    : option == "--hip-width"    ? &g.hipWidth
                    : option == "--lift"         ? &g.footLift
                    : option == "--stride-scale" ? &g.strideScale
                                                 : nullptr;
    if (!target) {
      std::fprintf(stderr, "gaitgen: unknown option %s\n", option.c_str());
      usage();
      return toolkit::kExitUsage;
    }
    if (i + 1 >= argc || !number(argv[i + 1], target)) {
      std::fprintf(stderr, "gaitgen: %s needs a number\n", option.c_str());
      return toolkit::kExitUsage;
    }
  }
  std::string why;
  if (!gaitgen::CheckGeometry(g, &why)) {
    std::fprintf(stderr, "gaitgen: %s\n", why.c_str());
    return toolkit::kExitBadInput;
  }
  if (!isFolder(folder)) return toolkit::kExitBadInput;
  std::vector<Output> outputs;
  for (gaitgen::Script& s : gaitgen::MakeScripts(g))
    outputs.push_back({folder / (chassis + "_" + s.name + ".qan"), std::move(s.text)});
  return writeAll(outputs);
}

}  // namespace

int main(int argc, char** argv) { return toolkit::runGuarded("gaitgen", run, argc, argv); }
