// The texture directory: names, pending entries, loading from archives, mip
// chains, archive levels, bad archives and the scene archive's section.
#include <atomic>
#include <thread>

#include "img_support.h"
#include "qrndr.h"

using namespace imgtest;

namespace {

// Frees the directory before each test, so entry counts and indices start from zero whatever an
// earlier test left. A test adds its own pools and has to write the archive before the first load,
// because that is when a pool looks for its file.
class Texture : public ImageTest {
 protected:
  void SetUp() override {
    ImageTest::SetUp();
    qImgFreeTextureDirectory();
  }
  // A texture pool of the level (resolved on first use).
  void pool(int level = 0, int r = 0) { qImgAddTexturePool("texture", level, r); }
};

// A request only reserves a pending entry; the image arrives when qImgLoadPendingTextures runs.
// The entry keeps the spelling of the first request without its extension, and later lookups
// compare without regard to case, so three spellings give one entry.
TEST_F(Texture, RequestsFindOrMakeTheBaseNameEntry) {
  writeArchive(qbd("texture.qbd"), {{"rocks01", solid(8, 8, 0x0F0F)}});
  pool();
  QTextureEntry* e = qImgGetTexture("Rocks01.BMP");
  EXPECT_STREQ(e->name, "Rocks01");
  EXPECT_EQ(e->state, kQTexPending);
  EXPECT_EQ(qImgGetTexture("Rocks01"), e);
  EXPECT_EQ(qImgGetTexture("ROCKS01.tga"), e);  // case and extension do not make another entry
  EXPECT_EQ(qImgFindTexture("rocks01"), e);
  EXPECT_EQ(qImgGetTextureCount(), 1);
  EXPECT_EQ(qImgLoadPendingTextures(), 0);
  EXPECT_EQ(e->state, kQTexLoaded);
  ASSERT_NE(e->image, nullptr);
  EXPECT_EQ(px(e->image, 3, 3), 0x0F0F);  // found as rocks01 in the archive
  EXPECT_EQ(e->image->log2Width, 3);  // prepared for the software rasteriser
}

TEST_F(Texture, NamesWithFoldersOrSeveralDotsFindTheirEntryAgain) {
  const char* names[] = {"maps\\wall.bmp", "maps/wall.bmp", "a.b.c", "x\\y\\z.q.r"};
  for (const char* n : names) {
    QTextureEntry* e = qImgGetTexture(n);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(qImgGetTexture(n), e) << n;
  }
  EXPECT_EQ(qImgGetTextureCount(), 4);  // the separator stays in the name: \wall and /wall differ
  EXPECT_STREQ(qImgGetTexture("maps\\wall.bmp")->name, "\\wall");
  EXPECT_STREQ(qImgGetTexture("a.b.c")->name, "a");
  EXPECT_STREQ(qImgGetTexture("x\\y\\z.q.r")->name, "\\z");
}

TEST_F(Texture, BaseNamesAndExtensions) {
  char out[64];
  struct Case {
    const char* in;
    const char* base;
  } cases[] = {{"Rocks01.BMP", "Rocks01"}, {"dir\\sub\\name.ext", "\\name"}, {"dir/name.a.b", "/name"},
               {"plain", "plain"}, {"", ""}};
  for (const Case& c : cases) {
    qImgSetBaseName(c.in, out, sizeof out);
    EXPECT_STREQ(out, c.base) << c.in;
  }
  char path[32] = "a\\b.c\\d.e";
  // This does not go by the base name: in a\b.c\d.e everything from .c on is replaced.
  qImgSetExtension(path, sizeof path, "qbd");
  EXPECT_STREQ(path, "a\\b.qbd");  // the first dot after the first backslash
  char bare[16] = "texture";
  qImgSetExtension(bare, sizeof bare, "qbd");
  EXPECT_STREQ(bare, "texture.qbd");
  // The result needs 7 + 4 + 1 = 12 bytes and only 9 are there. The function leaves the text whole
  // instead of cutting the extension short.
  char tight[9] = "texture";
  qImgSetExtension(tight, sizeof tight, "qbd");
  EXPECT_STREQ(tight, "texture");  // no room: unchanged
  qImgSetExtension(bare, sizeof bare, nullptr);
  EXPECT_STREQ(bare, "texture");
}

TEST_F(Texture, AFullDirectoryAnswersTheDefaultEntry) {
  char name[16];
  for (int i = 0; i < kQImgMaxTextures; ++i) {
    std::snprintf(name, sizeof name, "t%d", i);
    ASSERT_NE(qImgGetTexture(name), qImgGetDefaultTexture()) << i;
  }
  EXPECT_EQ(qImgGetTextureCount(), kQImgMaxTextures);
  // Callers get a usable entry even when the table is full: qImgGetTexture answers the default
  // entry, while qImgNewTextureEntry returns null and must be checked. Names already in the table
  // are still found.
  EXPECT_EQ(qImgGetTexture("one_more"), qImgGetDefaultTexture());
  EXPECT_EQ(qImgNewTextureEntry(), nullptr);
  EXPECT_EQ(qImgGetTexture("t17"), qImgTextureFromIndex(17));
  EXPECT_STREQ(qImgGetDefaultTexture()->name, "DEFAULT_TEXTURE");
  // A freed entry is reused before anything is appended.
  qImgFreeTextureEntry(qImgTextureFromIndex(5));
  EXPECT_EQ(qImgGetTexture("newcomer"), qImgTextureFromIndex(5));
}

TEST_F(Texture, IndicesAndGroups) {
  EXPECT_EQ(qImgTextureToIndex(nullptr), -1);
  EXPECT_EQ(qImgTextureFromIndex(-1), nullptr);
  EXPECT_EQ(qImgTextureFromIndex(0), nullptr);  // none in use yet
  QTextureEntry* a = qImgGetTexture("a");
  qImgSetTextureGroup(3);
  QTextureEntry* b = qImgGetTexture("b");
  EXPECT_EQ(qImgTextureToIndex(b), 1);
  EXPECT_EQ(qImgTextureFromIndex(1), b);
  EXPECT_EQ(qImgTextureFromIndex(2), nullptr);
  EXPECT_EQ(a->group, 0);
  EXPECT_EQ(b->group, 3);
  EXPECT_EQ(qImgTextureToIndex(qImgGetDefaultTexture()), -1);
  // Group 3 loads alone; b finds nothing and takes the default image.
  qImgLoadTextureGroup(3);
  EXPECT_EQ(a->state, kQTexPending);
  EXPECT_EQ(b->state, kQTexLoaded);
  EXPECT_EQ(b->image, qImgGetDefaultImage());
  qImgSetTextureGroup(0);
}

// Loading wall also tries wall_1, wall_2 and so on until a name is not found. The gap at wall_3
// stops the walk, so wall_4 is not reached and the count stays at 3; the failed search leaves no
// entry behind.
TEST_F(Texture, MipChainFollowsNumberedNames) {
  writeArchive(qbd("texture.qbd"), {{"wall", solid(8, 8, 1)}, {"wall_1", solid(4, 4, 2)}, {"wall_2", solid(2, 2, 3)},
                                    {"wall_4", solid(1, 1, 4)}});
  pool();
  QTextureEntry* e = qImgLoadTexture("wall", 0, 0);
  ASSERT_EQ(e->state, kQTexLoaded);
  ASSERT_NE(e->nextMip, nullptr);
  EXPECT_STREQ(e->nextMip->name, "wall_1");
  ASSERT_NE(e->nextMip->nextMip, nullptr);
  EXPECT_STREQ(e->nextMip->nextMip->name, "wall_2");
  EXPECT_EQ(e->nextMip->nextMip->nextMip, nullptr);  // wall_3 absent ends it
  EXPECT_EQ(px(e->nextMip->nextMip->image, 0, 0), 3);
  EXPECT_EQ(qImgGetTextureCount(), 3);
  // Unloading drops the images along the chain but keeps the entries and their links, which is why
  // nextMip can still be followed here.
  qImgUnloadMipChain(e);
  EXPECT_EQ(e->state, kQTexUnloaded);
  EXPECT_EQ(e->nextMip->state, kQTexUnloaded);
  EXPECT_EQ(e->image, nullptr);
}

TEST_F(Texture, AMipLevelWithoutPixelsBreaksTheChain) {
  writeArchive(qbd("texture.qbd"), {{"wall", solid(8, 8, 1)}, {"wall_1", solid(4, 4, 2)}});
  pool();
  QTextureEntry* level = qImgLoadTexture("wall_1", 0, 0);
  qImgFreeData(level->image);  // its pixels went to a texture of its own
  // wall_1 is already in the directory as loaded, so this load finds that entry instead of reading
  // the archive again. Without pixels it cannot serve as a level, and the chain ends at wall.
  QTextureEntry* e = qImgLoadTexture("wall", 0, 0);
  EXPECT_EQ(e->nextMip, nullptr);
}

TEST_F(Texture, DirectorySectionRoundTripAndLimits) {
  QTextureEntry* a = qImgGetTexture("alpha");
  qImgGetTexture("beta");
  a->nextMip = qImgTextureFromIndex(1);
  FILE* f = std::tmpfile();
  // Each entry takes 44 bytes: a 20-byte name at offset 12, the state at 32 and the next level at
  // 40. A pointer means nothing in a file, so the link is written as an index, with -1 for none.
  ASSERT_EQ(qImgWriteTextureDirectory(f), 2);
  ASSERT_EQ(std::ftell(f), 2 * kQImgDirectoryEntryBytes);
  std::rewind(f);
  std::string bytes(88, '\0');
  ASSERT_EQ(std::fread(bytes.data(), 1, 88, f), 88u);
  EXPECT_EQ(bytes.substr(12, 5), "alpha");
  EXPECT_EQ(bytes[32], kQTexPending);
  EXPECT_EQ(bytes[40], 1);                         // a's next level is entry 1
  EXPECT_EQ(static_cast<uint8_t>(bytes[84]), 0xFF);  // b has none: -1
  qImgFreeTextureDirectory();
  qImgSetTextureGroup(2);
  std::rewind(f);
  // Reading makes pending entries in the current group, here 2. The stored next-level index is not
  // turned back into a link, so alpha comes back with none; loading a texture builds its chain
  // from the numbered names.
  ASSERT_EQ(qImgReadTextureDirectory(2, f), 2);
  std::fclose(f);
  QTextureEntry* r = qImgTextureFromIndex(0);
  EXPECT_STREQ(r->name, "alpha");
  EXPECT_EQ(r->state, kQTexPending);
  EXPECT_EQ(r->group, 2);
  EXPECT_EQ(r->nextMip, nullptr);
  EXPECT_EQ(r->image, nullptr);
  qImgSetTextureGroup(0);

  // Names without a terminator end at the entry's 20 bytes.
  std::string full(4096 * 44, 'n');
  FILE* big = memFile(full);
  qImgFreeTextureDirectory();
  EXPECT_EQ(qImgReadTextureDirectory(4096, big), 4096);
  EXPECT_EQ(std::strlen(qImgTextureFromIndex(4095)->name), 19u);
  std::rewind(big);
  EXPECT_EQ(qImgReadTextureDirectory(4097, big), -1);
  EXPECT_EQ(qImgGetTextureCount(), 4096);  // unchanged
  std::fclose(big);
  FILE* shortFile = memFile(std::string(44 * 3 - 1, 'x'));
  EXPECT_EQ(qImgReadTextureDirectory(3, shortFile), -1);
  EXPECT_EQ(qImgGetTextureCount(), 4096);
  EXPECT_EQ(qImgReadTextureDirectory(0, shortFile), 0);
  std::fclose(shortFile);
  qImgFreeTextureDirectory();
  FILE* empty = std::tmpfile();
  EXPECT_EQ(qImgWriteTextureDirectory(empty), 0);
  std::fclose(empty);
}

// Which archive a pool takes, by level and the leading-r names.
TEST_F(Texture, ArchiveLevels) {
  struct Case {
    const char* what;
    std::vector<std::string> files;
    int setting;  // software texture-memory setting, or -16 for 16 MB of Direct3D memory
    std::string expect;
  } cases[] = {
      {"setting 3 takes level 8", {"texture8.qbd", "texture4.qbd"}, 3, "texture8.qbd"},
      {"setting 5 takes level 4 down", {"texture8.qbd", "texture4.qbd"}, 5, "texture4.qbd"},
      {"only the plain name", {"texture.qbd"}, 3, "texture.qbd"},
      {"level 0 tries the plain name first", {"texture.qbd", "texture8.qbd"}, 0, "texture.qbd"},
      {"level 0 falls back to 8 down", {"texture3.qbd"}, 0, "texture3.qbd"},
      {"Direct3D tries the r name first", {"rtexture16.qbd", "texture16.qbd"}, -16, "rtexture16.qbd"},
      {"Direct3D goes down the levels", {"texture15.qbd"}, -16, "texture15.qbd"},
      {"nothing found", {}, 3, ""},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(tree.game() / "qbd");
    for (const std::string& f : c.files) writeArchive(qbd(f), {{"x", solid(1, 1, 1)}});
    qImgFreeTextureDirectory();
    if (c.setting < 0) {
      // The Direct3D branch fakes the display: one hook reports 16 MB of texture memory and
      // createTexture makes nothing. Both are needed only while the pool is opened, so the hooks
      // and software mode are restored before the load below.
      qVidRenderMode = 1;
      auto saved = qVidHookTable;
      qVidHookTable.textureMemory = [](int32_t, int32_t* total, int32_t* freeBytes) -> int32_t {
        *total = 16 << 20;
        *freeBytes = 0;
        return 1;
      };
      qVidHookTable.createTexture = [](QTextureEntry*) -> QHwTexture* { return nullptr; };
      qImgOpenTexturePool(1);
      qVidHookTable = saved;
      qVidRenderMode = 0;
    } else {
      qImgAddTexturePool("texture", c.setting == 0 ? 0 : std::vector<int>{0, 12, 10, 8, 6, 4, 2}[c.setting], 0);
    }
    qImgFree(qImgLoad("x", 1));
    const std::string found = qImgPoolFileName(0, 0);
    // The pool's path uses backslashes. If there is none, find_last_of gives npos and npos + 1
    // wraps to 0, so the whole path is kept.
    if (c.expect.empty())
      EXPECT_EQ(found, "") << c.what;
    else
      EXPECT_EQ(std::filesystem::path(found.substr(found.find_last_of('\\') + 1)).string(), c.expect) << c.what;
  }
}

TEST_F(Texture, SharedPalettesAreAttachedAndConverted) {
  // The image's own two colours are zero, so the colours checked below can only have come from the
  // archive's palette 0. The switch to 5-5-5 comes after writing, so they are converted at load:
  // 0xF800 becomes 0x7C00.
  QImage* a = image8(2, 1, {0, 0}, [](int x, int) { return x; });
  writeArchive(qbd("texture.qbd"), {{"pal", a, 0}}, {{0xF800, 0x001F}});
  use555();
  pool();
  QTextureEntry* e = qImgLoadTexture("pal", 0, 0);
  ASSERT_NE(e->image, qImgGetDefaultImage());
  ASSERT_NE(e->image->palette, nullptr);
  EXPECT_TRUE(e->image->flags & kQImgFlagSharedPalette);
  EXPECT_EQ(e->image->palette[0], 0x7C00);
  EXPECT_EQ(e->image->palette[1], 0x001F);
}

// Archives are outside input: every bad count, offset, palette index or
// stream fails its load and the default image stands in.
TEST_F(Texture, CorruptArchivesGiveTheDefaultImage) {
  writeArchive(qbd("good.qbd"), {{"img", solid(4, 4, 0x4444)}, {"pal", image8(1, 1, {0}, [](int, int) { return 0; }), 0}},
               {{0x1234}});
  const std::string good = trovtest::readFile(qbd("good.qbd"));
  // The header takes 24 bytes and each entry 40: a 32-byte name, the stream offset at 32 and the
  // palette index at 36. In the header the version is at 4, the palette count at 8 and the entry
  // count at 12.
  const size_t e0 = 24, e1 = 24 + 40;  // entries sorted: img, pal
  struct Case {
    const char* what;
    std::string bytes;
    const char* name;
  };
  std::vector<Case> cases;
  auto with = [&](auto edit) {
    std::string s = good;
    edit(s);
    return s;
  };
  cases.push_back({"version 2", with([](std::string& s) { put32(&s, 4, 2); }), "img"});
  cases.push_back({"entry count past the file", with([](std::string& s) { put32(&s, 12, 100000); }), "img"});
  cases.push_back({"negative entry count", with([](std::string& s) { put32(&s, 12, -1); }), "img"});
  cases.push_back({"palette count past the file", with([](std::string& s) { put32(&s, 8, 5000); }), "img"});
  cases.push_back({"offset past the file", with([&](std::string& s) { put32(&s, e0 + 32, 1 << 30); }), "img"});
  cases.push_back({"negative offset", with([&](std::string& s) { put32(&s, e0 + 32, -8); }), "img"});
  cases.push_back({"palette index out of range", with([&](std::string& s) { put32(&s, e1 + 36, 7); }), "pal"});
  cases.push_back({"shared flag without a palette", with([&](std::string& s) { put32(&s, e1 + 36, -1); }), "pal"});
  cases.push_back({"palette for an image with its own", with([&](std::string& s) { put32(&s, e0 + 36, 0); }), "img"});
  cases.push_back({"stream cut", good.substr(0, good.size() - 3), "pal"});
  cases.push_back({"header cut", good.substr(0, 20), "img"});
  int n = 0;
  for (const Case& c : cases) {
    qImgFreeTextureDirectory();
    const std::string file = "bad" + std::to_string(n++);
    trovtest::TempDir unused;
    std::ofstream(qbd(file + ".qbd"), std::ios::binary) << c.bytes;
    qImgAddTexturePool(file.c_str(), 0, 0);
    QTextureEntry* e = qImgLoadTexture(c.name, 0, 0);
    EXPECT_EQ(e->state, kQTexLoaded) << c.what;
    EXPECT_EQ(e->image, qImgGetDefaultImage()) << c.what;
  }
  qImgFreeTextureDirectory();
  qImgAddTexturePool("good", 0, 0);
  EXPECT_EQ(px(qImgLoadTexture("img", 0, 0)->image, 0, 0), 0x4444);
  EXPECT_EQ(qImgLoadTexture("pal", 0, 0)->image->palette[0], 0x1234);
}

TEST_F(Texture, AFullLengthArchiveNameIsFoundWithoutReadingPastIt) {
  const std::string name(31, 'q');
  writeArchive(qbd("texture.qbd"), {{name, solid(1, 1, 9)}});
  std::string bytes = trovtest::readFile(qbd("texture.qbd"));
  // Fills the last byte of the 32-byte name field, where the terminator was. A comparison that ran
  // on to a zero byte would read into the offset field.
  bytes[24 + 31] = 'q';  // 32 characters and no terminator
  std::ofstream(qbd("texture.qbd"), std::ios::binary) << bytes;
  pool();
  QImage* found = qImgLoad((name + "q").c_str(), 1);
  EXPECT_NE(found, nullptr);
  qImgFree(found);
}

TEST_F(Texture, ImagesComeFromTheOtherListWhenThisOneFails) {
  writeArchive(qbd("image.qbd"), {{"menu", solid(2, 2, 0x5555)}});
  pool();
  qImgOpenImagePool(1);
  EXPECT_EQ(qImgLoad("menu", 1), nullptr);  // texture pools only
  QImage* m = qImgLoad("menu", 0);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(px(m, 1, 1), 0x5555);
  qImgFree(m);
  qImgEnableArchives(0);
  EXPECT_EQ(qImgLoad("menu", 0), nullptr);
  qImgEnableArchives(1);
}

TEST_F(Texture, ShadesExtendPalettes) {
  QImgShadeRecord fog{{0, 0, 0}, {1, 1, 1}, 0.0f, 1.0f};
  const uint16_t base[2] = {0x0000, 0xF800};
  uint16_t out[2];
  qImgShadePalette(&fog, base, 2, 0, out);
  EXPECT_EQ(out[0], 0x0000);
  EXPECT_EQ(out[1], 0xF800);
  // Levels run from 0, which leaves the colours alone, to 31, which replaces them with the
  // record's colour. With white at level 31 both entries become 0xFFFF.
  qImgShadePalette(&fog, base, 2, 31, out);
  EXPECT_EQ(out[0], 0xFFFF);
  EXPECT_EQ(out[1], 0xFFFF);

  QImage* own = image8(1, 1, {0xF800, 0x07E0}, [](int, int) { return 1; });
  writeArchive(qbd("texture.qbd"), {{"own", own}, {"shared", image8(1, 1, {0}, [](int, int) { return 0; }), 0}},
               {{0x001F}});
  pool();
  QTextureEntry* a = qImgLoadTexture("own", 0, 0);
  QTextureEntry* b = qImgLoadTexture("shared", 0, 0);
  // The shade is added after both textures are loaded, so palettes already in use have to grow
  // too. The checks read image->palette afresh after this call and keep no earlier pointer.
  EXPECT_EQ(qImgAddPaletteShade(&fog), 0);
  EXPECT_EQ(qImgAddPaletteShade(&fog), 0);  // an equal record is found
  EXPECT_EQ(qImgGetPaletteShadeCount(), 1);
  const float white[3] = {1, 1, 1};
  EXPECT_EQ(qImgFindPaletteShadeByColor(white), 0);
  // Level 31 of record 0 is the fog colour for every colour.
  EXPECT_EQ(a->image->palette[256 + 31 * 256 + 1], 0xFFFF);
  EXPECT_EQ(a->image->palette[256 + 1], 0x07E0);
  EXPECT_EQ(b->image->palette[0], 0x001F);
  EXPECT_EQ(b->image->palette[256 + 31 * 256], 0xFFFF);
  // A new image of the same archive gets the grown palette too.
  QImage* later = qImgLoad("shared", 1);
  // The palette belongs to the archive, not to the image, so both images point at the same grown
  // copy.
  EXPECT_EQ(later->palette, b->image->palette);
  // Each image knows how far its palette reaches, so no shade reads past it.
  const int32_t shaded = 256 + kQImgShadeLevels * 256;
  EXPECT_EQ(a->image->paletteEntries, shaded);
  EXPECT_EQ(b->image->paletteEntries, shaded);
  EXPECT_EQ(later->paletteEntries, shaded);
  qImgFree(later);
}

}  // namespace

namespace {

// The mission loader loads textures while the main thread takes images for
// the briefing: neither turns the other's searches to the wrong pool list.
TEST_F(Texture, LoaderAndMainThreadShareThePools) {
  writeArchive(qbd("texture.qbd"), {{"wall", solid(8, 8, 1)}, {"wall_1", solid(4, 4, 2)}});
  writeArchive(qbd("image.qbd"), {{"menu", solid(2, 2, 3)}});
  pool();
  qImgOpenImagePool(1);
  std::atomic<int> chains{0};
  std::thread loader([&] {
    for (int i = 0; i < 200; ++i) {
      QTextureEntry* e = qImgLoadTexture("wall", 0, 0);
      // A search turned to the wrong list would give the default image (first pixel 0xF800, not 1)
      // or a chain without wall_1, and the count would fall short of 200.
      if (e->nextMip && e->image && px(e->image, 0, 0) == 1) ++chains;
      // The next level goes first, since its link is read from e. Freeing both makes the next
      // round load from the archive again instead of finding the entries, which keeps the pools
      // busy.
      qImgFreeTextureEntry(e->nextMip);
      qImgFreeTextureEntry(e);
    }
  });
  int menus = 0;
  for (int i = 0; i < 200; ++i) {
    QImage* m = qImgAcquire("menu");
    if (m && px(m, 0, 0) == 3) ++menus;
    qImgRelease(m);
  }
  // The thread uses chains by reference, so it must end before the count is read and the local
  // goes away.
  loader.join();
  EXPECT_EQ(chains.load(), 200);
  EXPECT_EQ(menus, 200);
}

}  // namespace
