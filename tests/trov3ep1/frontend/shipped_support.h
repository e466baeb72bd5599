// The data the game ships, as the build stages it: the screens' dialog files,
// fonts and the image archive drawn at build time, put where the screen tests
// read theirs, so a screen can be pictured as the player will see it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "qimg.h"
#include "qrdr.h"
#include "trov_test.h"

namespace shippedtest {

// Puts the staged image archive and every staged reader file in the test's
// game folder and loads the fonts of fonts.qrd (freed with the image library
// when the test's screen closes). With fromArchive, the reader files come
// from the staged reader archive alone, as an installation without loose
// files reads them.
class ShippedData {
 public:
  explicit ShippedData(const trovtest::GameTree& tree, bool fromArchive = false) : archive(fromArchive) {
    namespace fs = std::filesystem;
    const fs::path stage = TROV_STAGE_DIR;
    fs::create_directories(tree.game() / "qbd");
    fs::copy_file(stage / "game" / "qbd" / "image.qbd", tree.game() / "qbd" / "image.qbd",
                  fs::copy_options::overwrite_existing);
    qImgOpenImagePool(1);
    if (archive) {
      fs::copy_file(stage / "game" / "qbd" / "reader.qbd", tree.game() / "qbd" / "reader.qbd",
                    fs::copy_options::overwrite_existing);
      archiveOpened = qRdrOpenArchive("qbd\\reader.qbd", 1) != nullptr;
    } else {
      for (const auto& e : fs::directory_iterator(stage / "data" / "common" / "qrdr"))
        if (e.is_regular_file() && e.path().extension() == ".qrd")
          fs::copy_file(e.path(), tree.game() / e.path().filename(), fs::copy_options::overwrite_existing);
    }
    fontsLoaded = qImgLoadFonts("fonts.qrd") == 0;
  }
  ~ShippedData() {
    if (archive) qRdrCloseArchives(1);
  }
  ShippedData(const ShippedData&) = delete;
  ShippedData& operator=(const ShippedData&) = delete;
  bool archive = false;
  bool archiveOpened = false;
  bool fontsLoaded = false;
};

}  // namespace shippedtest
