// The file chooser run modally on a headless screen, driven frame by frame
// with injected keys: the offered name, typed and refused characters, the
// folder's files in order without folders, open mode's first row, cancel,
// and the display state put back afterwards.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "LoadSaveDialog.h"
#include "plat_files.h"
#include "qrndr.h"
#include "qvid.h"
#include "screen_support.h"
#include "shipped_support.h"

namespace {

using Step = std::function<void(CQLoadSaveDialog*)>;

std::deque<Step>& script() {
  static std::deque<Step> steps;
  return steps;
}

// One step a frame; with the script used up the chooser is cancelled, so
// that a test never hangs.
void runScript(CQLoadSaveDialog* dialog) {
  if (script().empty()) {
    ADD_FAILURE() << "the chooser was still open after its script";
    dialog->Cancel();
    return;
  }
  Step step = script().front();
  script().pop_front();
  step(dialog);
}

// Key down in one frame, up in the next.
void key(int scan) {
  script().push_back([scan](CQLoadSaveDialog*) { platTestInjectKey(scan, true); });
  script().push_back([scan](CQLoadSaveDialog*) { platTestInjectKey(scan, false); });
}

class LoadSave : public screentest::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    writeImages({{"ls_box", imgtest::solid(320, 200, 0x39E7)},
                 {"ls_btn", imgtest::solid(40, 20, 0x07E0)},
                 {"ls_field", imgtest::solid(160, 18, 0x0000)}});
    std::ifstream in(std::string(TROV_FIXTURES_DIR) + "/lab/dlgLoadSave.qrd", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    tree.write("game/dlgLoadSave.qrd", s.str());
    script().clear();
    LoadSaveDialogSetFrameHook(&runScript);
  }
  void TearDown() override {
    LoadSaveDialogSetFrameHook(nullptr);
    script().clear();
    ScreenTest::TearDown();
  }
};

constexpr int kEnter = 0x1C, kEscape = 0x01, kSlash = 0x35, kBackspace = 0x0E;
constexpr int kA = 0x1E, kB = 0x30;

TEST_F(LoadSave, SaveOffersTheNameAndAcceptsItUnchanged) {
  char buffer[64] = "Graveholt_Longhaul";
  script().push_back([](CQLoadSaveDialog* d) {
    EXPECT_STREQ(d->field.GetText(), "Graveholt_Longhaul");
    EXPECT_TRUE(d->field.focus);
  });
  key(kEnter);
  EXPECT_TRUE(LoadSaveDialogSave("configs", "*.t3c", buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "Graveholt_Longhaul");
}

TEST_F(LoadSave, TypedKeysEditTheNameAndRefusedOnesDoNothing) {
  char buffer[64] = "Ab";
  key(kBackspace);
  key(kSlash);  // refused
  key(kA);
  key(kB);
  key(kEnter);
  EXPECT_TRUE(LoadSaveDialogSave("configs", "*.t3c", buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "Aab");
}

TEST_F(LoadSave, NameFieldRefusesSeparatorsAndA26thCharacter) {
  CQLoadSaveDialog dialog("configs", "*.t3c", nullptr, 0, CQLoadSaveDialog::kSave);
  for (char c : std::string(CQFileNameField::kRefused)) {
    dialog.field.SetText("ab");
    dialog.field.OnChar(static_cast<unsigned char>(c), 0);
    EXPECT_STREQ(dialog.field.GetText(), "ab") << c;
  }
  dialog.field.SetText("");
  for (int i = 0; i < 26; ++i) dialog.field.OnChar('a' + i, 0);
  EXPECT_STREQ(dialog.field.GetText(), "abcdefghijklmnopqrstuvwxy");
}

TEST_F(LoadSave, OpenListsFilesInFolderOrderWithoutFoldersAndSelectsTheFirst) {
  for (const char* name : {"Marrowline.t3c", "Alder.t3c", "Quillback.t3c", "notes.txt"})
    tree.write(std::string("game/configs/") + name, "x");
  std::filesystem::create_directories(tree.game() / "configs" / "Hidden.t3c");
  // The folder listing's own order.
  std::vector<std::string> expected;
  PlatFindData d{};
  PlatFind* f = platFindFirst("configs\\*.t3c", &d);
  ASSERT_NE(f, nullptr);
  do {
    if (!d.folder) expected.push_back(std::filesystem::path(d.name).stem().string());
  } while (platFindNext(f, &d));
  platFindClose(f);
  ASSERT_EQ(expected.size(), 3u);

  char buffer[64] = "";
  script().push_back([&](CQLoadSaveDialog* dlg) {
    ASSERT_EQ(dlg->files.Count(), 3);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(dlg->files.items[static_cast<size_t>(i)].text, expected[static_cast<size_t>(i)]);
      EXPECT_EQ(dlg->files.GetItemValue(i), i);
    }
    EXPECT_EQ(dlg->files.Selected(), 0);
    EXPECT_EQ(dlg->field.GetText(), expected[0]);
    EXPECT_EQ(std::string(buffer), expected[0]);
    dlg->files.Select(2);
    EXPECT_EQ(dlg->field.GetText(), expected[2]);
  });
  script().push_back([](CQLoadSaveDialog* dlg) { dlg->OnCommand(0, 1, 0); });  // the accept button
  EXPECT_TRUE(LoadSaveDialogOpen("configs", "*.t3c", buffer, sizeof buffer));
  EXPECT_EQ(std::string(buffer), expected[2]);
}

TEST_F(LoadSave, CancelAndAnEmptyFolder) {
  char buffer[16] = "";
  script().push_back([](CQLoadSaveDialog* dlg) { EXPECT_EQ(dlg->files.Count(), 0); });
  key(kEscape);
  EXPECT_FALSE(LoadSaveDialogOpen("nowhere", "*.t3c", buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "");
  // Accepting an empty list gives what the field holds: nothing.
  script().push_back([](CQLoadSaveDialog* dlg) { dlg->OnCommand(0, 1, 0); });
  EXPECT_TRUE(LoadSaveDialogOpen("nowhere", "*.t3c", buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "");
  // The cancel button; other ids do nothing.
  script().push_back([](CQLoadSaveDialog* dlg) { dlg->OnCommand(5, 1, 0); });
  script().push_back([](CQLoadSaveDialog* dlg) {
    EXPECT_FALSE(dlg->done);
    dlg->OnCommand(1, 1, 0);
  });
  char offered[16] = "Kept";
  EXPECT_FALSE(LoadSaveDialogSave("configs", "*.t3c", offered, sizeof offered));
  EXPECT_STREQ(offered, "Kept");
}

TEST_F(LoadSave, DisplayStateIsPutBack) {
  qVidSetBufferSwap(1);
  qTwoDSetDoubleBuffered(true);
  // The rasteriser aimed at the back buffer, as the screens leave it.
  qRndrSetTarget(qVidGetBackBufferPixels(), qVidGetScreenRect(), qVidGetBitsPerPixel(), qVidGetBackBufferPitch());
  const QRndrTarget before = qRndrTarget;
  char buffer[16] = "x";
  script().push_back([](CQLoadSaveDialog*) { EXPECT_EQ(qTwoDGetRedrawMask(), 4); });
  key(kEnter);
  EXPECT_TRUE(LoadSaveDialogSave("configs", "*.t3c", buffer, sizeof buffer));
  EXPECT_EQ(qTwoDGetRedrawMask(), 12);
  EXPECT_EQ(qVidSetBufferSwap(1), 1);
  EXPECT_EQ(qRndrTarget.pixels, before.pixels);
  EXPECT_EQ(qRndrTarget.pitch, before.pitch);
  // Bad buffers are refused at once.
  EXPECT_FALSE(LoadSaveDialogSave("configs", "*.t3c", nullptr, 10));
  EXPECT_FALSE(LoadSaveDialogOpen("configs", "*.t3c", buffer, 0));
}

// The shipped chooser opening the one configuration of the folder, pictured
// after its third frame.
TEST_F(LoadSave, PictureWithTheShippedFiles) {
  shippedtest::ShippedData shipped(tree);
  ASSERT_TRUE(shipped.fontsLoaded);
  tree.write("game/configs/Marrowline.t3c", "x");
  char buffer[64] = "";
  for (int i = 0; i < 3; ++i) script().push_back([](CQLoadSaveDialog*) {});
  script().push_back([this](CQLoadSaveDialog* d) {
    EXPECT_EQ(d->files.Count(), 1);
    expectGolden("shipped_load_save");
    d->Cancel();
  });
  EXPECT_FALSE(LoadSaveDialogOpen("configs", "*.t3c", buffer, sizeof buffer));
}

}  // namespace
