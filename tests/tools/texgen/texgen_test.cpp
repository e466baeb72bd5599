// The texture maker: terrain and skin archives read back through the
// engine's texture pools, their names sorted, lower case, without extension
// and within the name limit, their sizes powers of two from 8 to 256; the
// two skin archives hold the same skins, every skin a definition names; bad
// arguments write nothing.
#include <algorithm>
#include <set>
#include <sstream>

#include "../../gameq/qImage/img_support.h"
#include "catalogue_table.h"
#include "walker_names.h"

namespace {

namespace fs = std::filesystem;

const std::string kListing = std::string(TROV_BIN_DIR) + "/../catalogue/chassis.txt";

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// The entry names of a texture archive, in file order.
std::vector<std::string> entryNames(const fs::path& archive) {
  const std::string b = trovtest::readFile(archive);
  std::vector<std::string> names;
  if (b.size() < static_cast<size_t>(kQImgArchiveHeaderBytes)) return names;
  uint32_t count = 0;
  std::memcpy(&count, b.data() + 12, 4);
  for (uint32_t i = 0; i < count; ++i) {
    const size_t e = kQImgArchiveHeaderBytes + static_cast<size_t>(i) * kQImgArchiveEntryBytes;
    if (e + kQImgArchiveEntryBytes > b.size()) break;
    names.emplace_back(b.c_str() + e, strnlen(b.data() + e, kQImgArchiveNameBytes));
  }
  return names;
}

std::vector<std::string> listed(const std::string& what, const trovtest::TempDir& dir) {
  const trovtest::ToolRun r = trovtest::runTool("texgen", "list " + what, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> out;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

bool powerOfTwoInRange(int v) { return v >= 8 && v <= 256 && (v & (v - 1)) == 0; }

class TexGen : public imgtest::ImageTest {
 protected:
  // Every entry is named as the loader needs and loads through the pool.
  void expectArchive(const char* pool, const std::vector<std::string>& want) {
    SCOPED_TRACE(pool);
    const std::vector<std::string> names = entryNames(qbd(std::string(pool) + ".qbd"));
    ASSERT_EQ(names.size(), want.size());
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    std::vector<std::string> sortedWant = want;
    std::sort(sortedWant.begin(), sortedWant.end());
    EXPECT_EQ(names, sortedWant);
    qImgAddTexturePool(pool, 0, 0);
    for (const std::string& n : names) {
      SCOPED_TRACE(n);
      EXPECT_LT(n.size(), static_cast<size_t>(kQImgArchiveNameBytes));
      EXPECT_EQ(n.find('.'), std::string::npos);
      EXPECT_TRUE(std::none_of(n.begin(), n.end(), [](char c) { return c >= 'A' && c <= 'Z'; }));
      QImage* image = qImgLoad(n.c_str(), 1);
      ASSERT_NE(image, nullptr);
      EXPECT_TRUE(powerOfTwoInRange(image->width)) << image->width;
      EXPECT_TRUE(powerOfTwoInRange(image->height)) << image->height;
      qImgFree(image);
    }
  }
};

TEST_F(TexGen, TerrainArchiveLoadsThroughThePool) {
  trovtest::TempDir dir;
  const trovtest::ToolRun r = trovtest::runTool("texgen", "terrain " + quoted(qbd("texture.qbd").string()), dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> want = listed("terrain", dir);
  // A texture for each surface the ground is typed with.
  for (const char* surface : {"ter_grass", "ter_dirt", "ter_mud"})
    EXPECT_NE(std::find(want.begin(), want.end(), surface), want.end()) << surface;
  expectArchive("texture", want);
}

TEST_F(TexGen, BothSkinArchivesHoldEverySkinOfEveryChassis) {
  trovtest::TempDir dir;
  const trovtest::ToolRun r = trovtest::runTool(
      "texgen", "skins " + quoted(kListing) + " " + quoted(qbd("trovtexS.qbd").string()) + " " +
                    quoted(qbd("trovtex.qbd").string()),
      dir);
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<catalogue::ListedChassis> chassis;
  std::string why;
  ASSERT_TRUE(catalogue::parseChassisListing(trovtest::readFile(kListing), &chassis, &why)) << why;
  std::vector<std::string> want = walker::damageSkin();
  for (const catalogue::ListedChassis& c : chassis)
    for (const std::string& s : walker::skinTextures(c.name)) want.push_back(s);
  std::vector<std::string> made = listed("skins " + quoted(kListing), dir);
  std::sort(made.begin(), made.end());
  std::vector<std::string> sortedWant = want;
  std::sort(sortedWant.begin(), sortedWant.end());
  EXPECT_EQ(made, sortedWant);
  EXPECT_EQ(entryNames(qbd("trovtexS.qbd")), entryNames(qbd("trovtex.qbd")));
  expectArchive("trovtexS", want);
  expectArchive("trovtex", want);
}

TEST(TexGenArguments, BadArgumentsWriteNothing) {
  trovtest::TempDir dir;
  const fs::path kept = dir.write("kept.qbd", "old");
  dir.write("longname.txt", "0 brightfeathered 50 1 sphere 2.4 2.6 1.2 0.9\n");
  struct Case {
    std::string args;
    int status;
  };
  const Case cases[] = {
      {"", 2},
      {"terrain", 2},
      {"terrain a.qbd b.qbd", 2},
      {"skins " + quoted(kListing), 2},
      {"skins missing.txt kept.qbd", 1},
      // A chassis whose livery textures the game's texture directory could
      // not name (19 characters at most).
      {"skins longname.txt kept.qbd", 1},
      {"skins " + quoted(kListing) + " kept.qbd kept.qbd", 2},
      {"list nothing", 2},
      {"terrain no/such/folder/t.qbd", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const trovtest::ToolRun r = trovtest::runTool("texgen", c.args, dir);
    EXPECT_EQ(r.status, c.status);
    EXPECT_FALSE(r.err.empty());
  }
  EXPECT_EQ(trovtest::readFile(kept), "old");
}

}  // namespace
