// gaitgen: writes one chassis's gait and one-shot keyframe scripts.
//
//   gaitgen CHASSIS OUTDIR [--hip-height H] [--hip-width W] [--lift L] [--stride-scale S]
//
// Writes OUTDIR/CHASSIS_NAME.qan for the gaits stand, step, walk, trot, run,
// limp and the one-shots fallf, fallb, landf, landb, getupf, getupb,
// collapser (the game mirrors the left collapse from the right). Every
// script is made before the first is written; each is written beside its
// target and renamed into place.
//
// Exit codes: toolkit.h (1 bad input, 2 usage, 3 failed write).
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "gait_shapes.h"
#include "toolkit.h"

namespace fs = std::filesystem;

namespace {

void usage() {
  std::fprintf(stderr,
               "usage: gaitgen CHASSIS OUTDIR [--hip-height H] [--hip-width W] [--lift L] [--stride-scale S]\n");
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

int run(int argc, char** argv) {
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
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    std::fprintf(stderr, "gaitgen: %s is not a folder\n", folder.string().c_str());
    return toolkit::kExitBadInput;
  }
  const std::vector<gaitgen::Script> scripts = gaitgen::MakeScripts(g);
  for (const gaitgen::Script& s : scripts) {
    const fs::path out = folder / (chassis + "_" + s.name + ".qan");
    if (!toolkit::writeReplacing(out.string(), s.text.data(), s.text.size(), &why)) {
      std::fprintf(stderr, "gaitgen: cannot write %s: %s\n", out.string().c_str(), why.c_str());
      return toolkit::kExitWriteFailed;
    }
  }
  return toolkit::kExitOk;
}

}  // namespace

int main(int argc, char** argv) { return toolkit::runGuarded("gaitgen", run, argc, argv); }
