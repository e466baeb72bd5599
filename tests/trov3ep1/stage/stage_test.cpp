// The staged game tree as the build makes it: the program starts in a copy
// of it, plays the intro and reaches the main menu; the start-up dialogs,
// fonts and images it holds are read by the engine's own code.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../../gameq/qTwoD/twod_support.h"
#include "qfmv.h"
#include "qimg.h"
#include "qin.h"
#include "qrdr.h"
#include "qtwod.h"
#include "trov_test.h"

namespace {

namespace fs = std::filesystem;

const fs::path kStage = TROV_STAGE_DIR;

// The staged game and data folders copied into the test's tree.
void copyStage(const trovtest::GameTree& tree) {
  fs::copy(kStage / "game", tree.game(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  fs::copy(kStage / "data", tree.data(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

class StagedGame : public trovtest::HeadlessTest {
 protected:
  void runOnce(const char* installOptions) {
    copyStage(tree);
    tree.write("game/machine.reg",
               std::string("[SOFTWARE\\Halcyra\\Trovlancer 3 EP1\\1.0]\n\"InstallOptions\"=dword:") + installOptions + "\n");
    // Escape every half second and Enter between: they cut the intro's waits
    // short, then Escape asks the menu's quit question and Enter answers it.
    std::string script;
    for (int t = 300; t < 60000; t += 500)
      script += std::to_string(t) + " key 0x01 down\n" + std::to_string(t + 40) + " key 0x01 up\n" +
                std::to_string(t + 250) + " key 0x1C down\n" + std::to_string(t + 290) + " key 0x1C up\n";
    tree.write("script.txt", script);
    fs::create_directories(tree.root() / "run");
    const std::string command = "cd '" + tree.game().string() + "' && TROV_HEADLESS=1 XDG_CONFIG_HOME='" +
                                tree.config().string() + "' XDG_RUNTIME_DIR='" + (tree.root() / "run").string() +
                                "' TROV_INPUT_SCRIPT='" + (tree.root() / "script.txt").string() +
                                "' timeout 60 ./trov3ep1 >console.txt 2>&1";
    const int status = std::system(command.c_str());
    const std::string out = trovtest::readFile(tree.game() / "trov3.out");
    const std::string err = trovtest::readFile(tree.game() / "trov3.err");
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << trovtest::readFile(tree.game() / "console.txt") << err;
    size_t at = 0;
    for (const char* line : {"qImgInit:  PASSED\n", "qSndOpen:  PASSED\n", "state: Intro State\n",
                             "state: Main State\n", "first menu frame: ", "state: Exit State\n"}) {
      const size_t found = out.find(line, at);
      ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << out;
      at = found;
    }
    // Nothing the start-up reads is missing or short.
    for (const char* fault : {"Failed to read", "Only found", "failed", "is missing or damaged", "Bad texture archive"}) {
      EXPECT_EQ(out.find(fault), std::string::npos) << fault << "\n" << out;
      EXPECT_EQ(err.find(fault), std::string::npos) << fault << "\n" << err;
    }
  }
};

// The staged program as installed for the software renderer (its component
// bits, as the build stages them) and for the 3D device (hardware bits 0x07):
// both play the intro and reach the main menu, the second on the reference
// device. The run command's install step may have changed the staged file,
// so each case writes its own.
TEST_F(StagedGame, StartsPlaysTheIntroAndReachesTheMainMenu) {
  struct Case {
    const char* installOptions;
    const char* hardwareFlag;  // HWCardFlag and HWCardDev stored at the end
    const char* device;
  };
  const Case cases[] = {{"0x0000FF00", "00000000", "ffffffff"}, {"0x00000007", "00000001", "00000000"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.installOptions);
    runOnce(c.installOptions);
    const std::string settings = trovtest::readFile(tree.config() / "trov3ep1" / "settings.reg");
    EXPECT_NE(settings.find(std::string("\"HWCardFlag\"=dword:") + c.hardwareFlag), std::string::npos) << settings;
    EXPECT_NE(settings.find(std::string("\"HWCardDev\"=dword:") + c.device), std::string::npos) << settings;
    fs::remove(tree.config() / "trov3ep1" / "settings.reg");  // each run starts as a fresh install
  }
}

class StagedDialogs : public twodtest::TwoDTest {
 protected:
  void SetUp() override {
    TwoDTest::SetUp();
    fs::copy_file(kStage / "game" / "qbd" / "image.qbd", tree.game() / "qbd" / "image.qbd",
                  fs::copy_options::overwrite_existing);
    qImgOpenImagePool(1);
    fs::create_directories(tree.data() / "common");
    fs::copy(kStage / "data" / "common" / "qrdr", tree.data() / "common" / "qrdr");
    qRdrInitPath("..\\data\\common\\qrdr");
  }
  void TearDown() override {
    qRdrShutdownPaths();
    TwoDTest::TearDown();
  }
};

TEST_F(StagedDialogs, FontsGiveEveryStripInItsPlace) {
  ASSERT_EQ(qImgLoadFonts("fonts.qrd"), 0);
  int32_t heights[3] = {};
  for (int32_t id = 0; id < 3; ++id) {
    QBitmapFont* font = qImgGetFont(id);
    ASSERT_NE(font, nullptr) << id;
    ASSERT_NE(font->strip, nullptr) << id;
    EXPECT_GT(font->boxes['~' - '!'].right, font->boxes['~' - '!'].left) << "the last glyph was found";
    int32_t w = 0;
    qImgGetTextExtent("Trovlancer", id, &w, &heights[id]);
    EXPECT_GT(w, 0);
  }
  EXPECT_LT(heights[0], heights[2]) << "the small font is smaller than the large one";
  ASSERT_NE(qImgWinFontFind("debug_font"), nullptr);
  qImgFreeFonts();
}

TEST_F(StagedDialogs, MainMenuBindsEveryButtonAndPrimitive) {
  CQTwoDDialog dialog;
  ASSERT_TRUE(dialog.Load("dialog.qrd", "MAINMENU", false)) << qRdrLastError();
  CQTwoDButton buttons[7];
  const char* const names[7] = {"INSTANTACTION", "NEWCAMPAIGN", "MULTIPLAYER", "STANDALONE",
                                "OPTIONS",       "CREDITS",     "QUIT"};
  for (int i = 0; i < 7; ++i) {
    EXPECT_TRUE(dialog.BindButton(&buttons[i], names[i])) << names[i];
    EXPECT_NE(buttons[i].normalImage, nullptr) << names[i];
    EXPECT_NE(buttons[i].rolloverImage, nullptr) << names[i];
    EXPECT_NE(buttons[i].pressedImage, nullptr) << names[i];
    EXPECT_EQ(buttons[i].labels[CQTwoDButton::kNormal].size(), 1u) << names[i];
  }
  // The buttons stand apart, top to bottom.
  for (int i = 1; i < 7; ++i) EXPECT_GE(buttons[i].baseY, buttons[i - 1].baseY + 28) << names[i];
  CQTwoDBitmap background, title;
  EXPECT_TRUE(dialog.BindPrimitive(&background, "BACKGROUND"));
  EXPECT_TRUE(dialog.BindPrimitive(&title, "TROV3TEXT"));
  ASSERT_NE(background.image, nullptr);
  EXPECT_EQ(background.image->width, 640) << "the backdrop covers the screen";
  EXPECT_EQ(background.image->height, 480);
  EXPECT_NE(title.image, nullptr);
  EXPECT_NE(dialog.cursor, nullptr) << "the dialog has its pointer";
  dialog.FreeDefinition();
}

TEST_F(StagedDialogs, MessageBoxBindsEveryButtonAndEachSetStandsApart) {
  CQTwoDMessageBox box("dlgMessage.qrd", "MESSAGEBOX", false);
  EXPECT_EQ(box.bound, 0xFF) << "all eight buttons";
  for (int type = 0; type <= 5; ++type) {
    const unsigned set = CQTwoDMessageBox::ButtonSet(type);
    for (int a = 0; a < CQTwoDMessageBox::kButtons; ++a)
      for (int b = a + 1; b < CQTwoDMessageBox::kButtons; ++b)
        if ((set >> a & 1) && (set >> b & 1)) {
          EXPECT_NE(box.buttons[a].baseX, box.buttons[b].baseX) << "type " << type << ": " << a << " and " << b;
        }
  }
}

// Every show the game plays, from the staged fmv.qrd and image archive,
// played to its end on the manual clock: every entry builds an action, every
// image it shows is found, and it ends on its own.
TEST_F(StagedDialogs, EveryShowTheGamePlaysRunsToItsEnd) {
  ASSERT_EQ(qInInit(nullptr, nullptr), 0);
  std::vector<std::string> shows{"INTRO", "ATTRACT", "campaign", "c4win"};
  for (int m = 1; m <= 10; ++m) shows.push_back("m" + std::to_string(m));
  for (const std::string& name : shows) {
    SCOPED_TRACE(name);
    CQFmvScript show;
    const int entries = show.Load("fmv.qrd", name.c_str());
    ASSERT_GT(entries, 0);
    int actions = 0;
    for (CQFmvAction* a = show.First(); a; a = a->next) ++actions;
    EXPECT_EQ(actions, entries) << "an entry the player does not know";
    ASSERT_TRUE(show.StartAt(0.0));
    double t = 0.0;
    bool imageShown = false;
    for (bool running = true; running; t += 0.05) {
      if (auto* image = dynamic_cast<CQFmvImageAction*>(show.Current())) {
        ASSERT_NE(image->image, nullptr) << "an image not in the archive";
        imageShown = true;
      }
      running = show.UpdateAt(t);
      ASSERT_LT(t, 60.0) << "the show never ends";
    }
    EXPECT_TRUE(imageShown);
    EXPECT_GE(t, 2.0) << "a show too short to read";
    EXPECT_EQ(show.Current(), nullptr);
  }
  qInShutdown();
}

}  // namespace
