// The team liveries as the game loads them: every chassis's definition made
// by the definition maker and its skins drawn by the texture maker into both
// skin archives; each skin of the set loads through the game's skin code from
// either archive (never the stand-in for a missing texture), and no two
// skins of a chassis look alike.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../../gameq/qImage/img_support.h"
#include "TrovDefinition.h"
#include "TrovLib.h"
#include "TrovSkin.h"
#include "walker_names.h"

namespace fs = std::filesystem;

namespace {

const std::string kWeapons = std::string(TROV_SOURCE_DIR) + "/data/common/qrdr/weapons.qrd";
const std::string kListing = std::string(TROV_BIN_DIR) + "/../catalogue/chassis.txt";

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// The pixels of a loaded texture entry, row by row.
std::string pixelsOf(const QTextureEntry* e) {
  const QImage* image = e ? e->image : nullptr;
  if (!image || !image->pixels) return {};
  std::string out;
  for (int y = 0; y < image->height; ++y)
    out.append(reinterpret_cast<const char*>(static_cast<const uint16_t*>(image->pixels) + y * image->pitch),
               static_cast<size_t>(image->width) * 2);
  return out;
}

class TeamSkins : public imgtest::ImageTest {
 protected:
  void SetUp() override {
    ImageTest::SetUp();
    trovtest::TempDir dir;
    fs::create_directories(tree.root() / "data/common/qrdr/trovs");
    const trovtest::ToolRun defs =
        trovtest::runTool("dfngen", quoted(kWeapons) + " " + quoted(kListing) + " " +
                                        quoted((tree.root() / "data/common/qrdr/trovs").string()),
                          dir);
    ASSERT_EQ(defs.status, 0) << defs.err;
    const trovtest::ToolRun skins = trovtest::runTool(
        "texgen", "skins " + quoted(kListing) + " " + quoted(qbd("trovtexS.qbd").string()) + " " +
                      quoted(qbd("trovtex.qbd").string()),
        dir);
    ASSERT_EQ(skins.status, 0) << skins.err;
  }
  void TearDown() override {
    TrovLibUnload();
    ImageTest::TearDown();
  }
  // Starts the image module again with only the skin archive of one renderer.
  void usePool(const char* pool) {
    qImgShutdown();
    qImgInit(nullptr, 0);
    qImgAddSearchPath("qbd");
    qImgAddTexturePool(pool, 0, 0);
  }
};

TEST_F(TeamSkins, EverySkinOfEveryChassisLoadsFromBothArchivesAndDiffersFromTheOthers) {
  for (const char* pool : {"trovtexS", "trovtex"}) {
    SCOPED_TRACE(pool);
    usePool(pool);
    for (int c = 0; c < kTrovChassisCount; ++c) {
      const std::string name = TrovLibGetChassisName(c);
      SCOPED_TRACE(name);
      CQTrovDefinition* def = TrovLibGetDefinition(c);
      ASSERT_NE(def, nullptr);
      ASSERT_NE(def->skins, nullptr);
      const std::vector<CQTrovSkin*>& set = def->skins->skins;
      ASSERT_EQ(set.size(), static_cast<size_t>(walker::kTeamSkins + 1));
      // Each skin's pictures, hull and limb joined.
      std::vector<std::string> looks;
      for (size_t k = 0; k < set.size(); ++k) {
        SCOPED_TRACE("skin " + std::to_string(k));
        CQTrovSkin* skin = set[k];
        ASSERT_TRUE(skin->Load(true, false));
        std::string look;
        for (CQTrovSkinTexture* t : skin->textures) {
          auto* e = static_cast<QTextureEntry*>(t->handle);
          ASSERT_NE(e, nullptr) << t->name;
          EXPECT_NE(e, qImgGetDefaultTexture()) << t->name << " is not in " << pool;
          const std::string pixels = pixelsOf(e);
          EXPECT_FALSE(pixels.empty()) << t->name;
          look += pixels;
        }
        skin->Unload();
        for (size_t j = 0; j < looks.size(); ++j) EXPECT_NE(look, looks[j]) << "skin " << k << " looks like skin " << j;
        looks.push_back(look);
      }
    }
  }
}

}  // namespace
