// animgen: a database's animation file from its recipes.
//
//   animgen [--set NAME=V1,V2,...]... OUT.qbd RECIPE...
//
// Every recipe is read and made into definitions before OUT is touched; OUT
// is written beside itself and renamed into place, through the engine's own
// writer, and read back through the engine's reader before the rename.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "anim_recipe.h"
#include "qeff_anim_file.h"
#include "toolkit.h"

namespace {

void usage() { std::fprintf(stderr, "usage: animgen [--set NAME=V1,V2,...]... OUT.qbd RECIPE...\n"); }

int run(int argc, char** argv) {
  animrecipe::Sets sets;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--set")) {
      if (i + 1 >= argc || !animrecipe::parseSetArgument(argv[i + 1], &sets)) {
        std::fprintf(stderr, "animgen: --set needs NAME=V1,V2,...\n");
        return toolkit::kExitUsage;
      }
      ++i;
    } else if (argv[i][0] == '-' && argv[i][1]) {
      std::fprintf(stderr, "animgen: unknown option %s\n", argv[i]);
      usage();
      return toolkit::kExitUsage;
    } else {
      files.push_back(argv[i]);
    }
  }
  if (files.size() < 2) {
    usage();
    return toolkit::kExitUsage;
  }
  const std::string out = files[0];
  QAnimFileImage image;
  std::string why;
  for (size_t i = 1; i < files.size(); ++i) {
    if (toolkit::sameFile(files[i], out)) {
      std::fprintf(stderr, "animgen: %s is both a recipe and the output\n", out.c_str());
      return toolkit::kExitUsage;
    }
    std::vector<uint8_t> bytes;
    if (!toolkit::readInput(files[i], &bytes, &why) ||
        !animrecipe::addRecipe(files[i], std::string(bytes.begin(), bytes.end()), sets, &image, &why)) {
      std::fprintf(stderr, "animgen: %s\n", why.find(files[i]) == 0 ? why.c_str() : (files[i] + ": " + why).c_str());
      return toolkit::kExitBadInput;
    }
  }
  std::vector<uint8_t> bytes;
  qEffAnimWriteFile(image, &bytes);
  // What the game will read must read back.
  QAnimFileImage back;
  if (!qEffAnimParseFile(bytes.data(), bytes.size(), &back, &why)) {
    std::fprintf(stderr, "animgen: the written file does not read back: %s\n", why.c_str());
    return toolkit::kExitBadInput;
  }
  if (!toolkit::writeReplacing(out, bytes.data(), bytes.size(), &why)) {
    std::fprintf(stderr, "animgen: cannot write %s: %s\n", out.c_str(), why.c_str());
    return toolkit::kExitWriteFailed;
  }
  return toolkit::kExitOk;
}

}  // namespace

int main(int argc, char** argv) { return toolkit::runGuarded("animgen", run, argc, argv); }
