// Dialog files: the objects a definition builds, buttons bound by name with
// their looks and labels, check boxes and sliders driven by the mouse.
#include <cmath>
#include <memory>
#include <string>

#include "twod_support.h"

namespace {

using twodtest::mouseAt;
constexpr int kDown = kQTwoDButtonPressed, kHeld = kQTwoDButtonHeld, kUp = kQTwoDButtonReleased;
constexpr uint16_t kGreen = 0x07E0, kRed = 0xF800, kBlue = 0x001F, kGrey = 0x8410, kWhite = 0xFFFF;

// Images of different colours let a test read from one pixel which look or part was drawn.
class DialogFile : public twodtest::TwoDTest {
 protected:
  void SetUp() override {
    TwoDTest::SetUp();
    writeImages({{"btn", imgtest::solid(40, 20, kGreen)},
                 {"btnr", imgtest::solid(40, 20, kRed)},
                 {"btnp", imgtest::solid(40, 20, kBlue)},
                 {"chk", imgtest::solid(16, 16, kWhite)},
                 {"box", imgtest::solid(16, 16, kGrey)},
                 {"bar", imgtest::solid(120, 8, kGrey)},
                 {"fill", imgtest::solid(120, 8, kRed)},
                 {"back", imgtest::solid(8, 4, kBlue)},
                 {"arrow", imgtest::solid(4, 4, kWhite)}});
  }
  // Every call writes the same path, so a dialog must be loaded after the write it is meant to
  // read.
  void write(const std::string& text) { tree.write("game/dlg.qrd", text); }
};

TEST_F(DialogFile, DefinitionBuildsFontsBackgroundObjectsAndCursor) {
  write(R"((MAIN (
    FONTS ((0 "Sans" 12 (255 255 255))
           (3 "Serif" 14 ((255 0 0) (0 0 255)) 1 700 "RIGHT")
           (25 "Sans" 9 (1 2 3))
           (-1 "Sans" 9 (1 2 3))
           (4 12 9 (1 2 3)))
    BACKGROUND_IMAGES (("back" 30 40) ("missing"))
    BACKGROUND_TEXT (("MSG_TITLE" 10 20 3) ("MSG_BAD_FONT" 10 40 42) ("MSG_SHORT" 1 2) ("MSG_NEGATIVE" 0 0 -7))
    CURSOR (BITMAP ("arrow") CAPTURE 0)
  )))");
  // The colour has to be on the screen before Load, which captures what it finds there.
  clearBack(0x1111);
  CQTwoDDialog dialog;
  ASSERT_TRUE(dialog.Load("dlg.qrd", "MAIN", false));

  const QTwoDDialogFont* plain = dialog.Font(0);
  ASSERT_NE(plain, nullptr);
  // Font 0 gives only face, size and colour, so the checks down to its colour count show the
  // defaults for the rest, such as weight 500.
  EXPECT_STREQ(plain->face, "Sans");
  EXPECT_EQ(plain->weight, 500);
  EXPECT_EQ(plain->shadow, 0);
  EXPECT_EQ(plain->alignment, 0);
  EXPECT_EQ(plain->colour, 0xFFFFFFu);
  EXPECT_EQ(plain->colourCount, 1);
  const QTwoDDialogFont* two = dialog.Font(3);
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(two->colour, 0x0000FFu);
  EXPECT_EQ(two->backColour, 0xFF0000u);
  EXPECT_EQ(two->colourCount, 2);
  EXPECT_EQ(two->weight, 700);
  EXPECT_EQ(two->alignment, 2);
  EXPECT_EQ(dialog.Font(4), nullptr);  // a face that is not a string
  // Indices 25 and -1 lie outside the font table, so these entries are dropped without making Load
  // fail.
  EXPECT_EQ(dialog.Font(25), nullptr);
  EXPECT_EQ(dialog.Font(-1), nullptr);

  EXPECT_NE(dialog.images[0].image, nullptr);
  EXPECT_EQ(dialog.images[0].x, 30);
  // A missing image keeps its slot and its place in the member count; only the image pointer stays
  // null.
  EXPECT_EQ(dialog.images[1].image, nullptr);

  ASSERT_NE(dialog.texts[0], nullptr);
  EXPECT_STREQ(dialog.texts[0]->text, "MSG_TITLE");
  // Text 0 takes its look from font 3: "RIGHT" becomes alignment 2, the shadow sets shadowX, and
  // the second colour gives back mode 2 where a text without a font has 1.
  EXPECT_EQ(dialog.texts[0]->alignment, 2);
  EXPECT_EQ(dialog.texts[0]->backMode, 2);
  EXPECT_EQ(dialog.texts[0]->shadowX, 1);
  // Font indices outside the table leave the text with its own defaults.
  ASSERT_NE(dialog.texts[1], nullptr);
  EXPECT_EQ(dialog.texts[1]->GetFontHandle(), nullptr);
  EXPECT_EQ(dialog.texts[1]->backMode, 1);
  // "MSG_SHORT" has no font index and makes no text. Its slot stays empty instead of being filled
  // by the next entry, which still goes to slot 3.
  EXPECT_EQ(dialog.texts[2], nullptr);
  ASSERT_NE(dialog.texts[3], nullptr);
  EXPECT_EQ(dialog.texts[3]->GetFontHandle(), nullptr);
  // Two images and three texts; the cursor is not a member.
  EXPECT_EQ(dialog.Count(), 5);
  EXPECT_EQ(dialog.cursor, &dialog.dialogCursor);
  EXPECT_EQ(dialog.dialogCursor.capture, 0);

  // The composed background holds the background image; the screen is put back.
  ASSERT_NE(dialog.composed, nullptr);
  ASSERT_NE(dialog.captured, nullptr);
  EXPECT_EQ(imgtest::px(dialog.composed, 30, 40), kBlue);
  EXPECT_EQ(imgtest::px(dialog.captured, 30, 40), 0x1111);
  EXPECT_EQ(back(30, 40), 0x1111);
}

TEST_F(DialogFile, MissingFilesDialogsAndBindingsFailCleanly) {
  CQTwoDDialog dialog;
  EXPECT_FALSE(dialog.Load("nothing.qrd", "MAIN", false));
  write("(MAIN (FONTS ((0 \"Sans\" 12 (1 1 1)))))");
  // The file is there but has no such dialog. The failed load must leave no tree behind, and that
  // makes the two binds below fail as well.
  EXPECT_FALSE(dialog.Load("dlg.qrd", "OTHER", false));
  EXPECT_EQ(dialog.fileTree, nullptr);
  EXPECT_EQ(dialog.Count(), 0);
  CQTwoDButton button;
  EXPECT_FALSE(dialog.BindButton(&button, "OK"));
  CQTwoDText text;
  EXPECT_FALSE(dialog.BindPrimitive(&text, "TITLE"));
  EXPECT_EQ(text.owner, nullptr);
  // The keep-background read captures nothing.
  ASSERT_TRUE(dialog.Load("dlg.qrd", "MAIN", true));
  EXPECT_EQ(dialog.captured, nullptr);
  EXPECT_EQ(dialog.composed, nullptr);
}

TEST_F(DialogFile, ButtonLooksFollowThePointerAndLabelsLeaveTheDialogWithTheButton) {
  write(R"((MAIN (
    FONTS ((0 "Sans" 12 (255 255 0)))
    BUTTONS (
      OK (POSITION (100 200) BITMAP ("btn" offset (5 5))
          LABEL (("MSG_OK" 10 4 0) ("MSG_OK2" offset (10 30) 99))
          FLASH (RATE 0 COLOR (1 2 3))
          ROLLOVER (BITMAP ("btnr" offset (5 5)) LABEL ("MSG_OVER" 10 4 0))
          ACTIVATE (BITMAP ("btnp")))
    ))))");
  CQTwoDDialog dialog;
  ASSERT_TRUE(dialog.Load("dlg.qrd", "MAIN", true));
  // The button lives on the heap so that it can be deleted while the dialog is still running.
  auto* button = new CQTwoDButton();
  ASSERT_TRUE(dialog.BindButton(button, "OK"));
  EXPECT_EQ(button->x, 105);
  EXPECT_EQ(button->y, 205);
  ASSERT_EQ(button->labels[CQTwoDButton::kNormal].size(), 2u);
  ASSERT_EQ(button->labels[CQTwoDButton::kRollover].size(), 1u);
  CQTwoDFlashText* first = button->labels[CQTwoDButton::kNormal][0];
  // Labels count from POSITION and not from the shifted bitmap: 100 + 10 = 110, although the image
  // itself starts at 105.
  EXPECT_EQ(first->x, 110);
  EXPECT_EQ(first->y, 204);
  EXPECT_NE(first->GetFontHandle(), nullptr);
  EXPECT_EQ(button->labels[CQTwoDButton::kNormal][1]->y, 230);
  EXPECT_EQ(button->labels[CQTwoDButton::kNormal][1]->GetFontHandle(), nullptr);  // index 99 is not a font
  EXPECT_EQ(first->mode, 0);  // RATE 0 changes nothing
  EXPECT_EQ(dialog.Count(), 4);  // the button and its three labels

  QImage* normal = button->image;
  dialog.Activate(true);
  // The bitmap covers 105 to 145 by 205 to 225, so this point is on the button and brings up the
  // rollover image with its own label.
  twodtest::queueMouse({mouseAt(110, 210)});
  frame(dialog);
  EXPECT_EQ(button->image, button->rolloverImage);
  EXPECT_FALSE(button->labels[CQTwoDButton::kRollover][0]->IsHidden());
  EXPECT_TRUE(first->IsHidden());
  twodtest::mouseScript().clear();
  twodtest::queueMouse({mouseAt(110, 210, kDown), mouseAt(110, 210, kUp)});
  frame(dialog);
  frame(dialog);
  EXPECT_EQ(button->image, button->pressedImage);
  twodtest::mouseScript().clear();
  twodtest::queueMouse({mouseAt(10, 10)});
  frame(dialog);
  EXPECT_EQ(button->image, normal);
  EXPECT_FALSE(first->IsHidden());

  // A disabled button ignores the pointer and shows its disabled look.
  button->enabled = 0;
  button->RefreshState();
  // The definition has no disabled look, so the button ends up with no image and therefore no
  // bounds. The direct write to enabled takes effect through RefreshState.
  EXPECT_EQ(button->image, nullptr);
  EXPECT_EQ(button->GetBounds(), nullptr);
  button->OnMouseEnter();
  EXPECT_EQ(button->image, nullptr);

  // The destructor takes the button and its three labels out of the dialog; otherwise the next
  // frame would call deleted objects.
  delete button;
  EXPECT_EQ(dialog.Count(), 0);
  frame(dialog);  // nothing of the button is reached any more
}

TEST_F(DialogFile, LookImagesHoldOneUseEachWhateverIsOnShow) {
  write(R"((MAIN (BUTTONS (OK (POSITION (0 0) BITMAP ("btn") ROLLOVER (BITMAP ("btnr")) ACTIVATE (BITMAP ("btnp")))))))");
  CQTwoDDialog dialog;
  ASSERT_TRUE(dialog.Load("dlg.qrd", "MAIN", true));
  QImage* normal = nullptr;
  {
    CQTwoDButton ok;
    ASSERT_TRUE(dialog.BindButton(&ok, "OK"));
    ASSERT_TRUE(dialog.BindButton(&ok, "OK"));  // read again: the old uses are dropped
    normal = ok.normalImage;
    ASSERT_NE(normal, nullptr);
    EXPECT_EQ(qImgLibraryUseCount(normal), 1);
    EXPECT_EQ(qImgLibraryUseCount(ok.rolloverImage), 1);
    // Calling the handlers directly goes through the looks without frames or mouse input. Changing
    // the image on show must not add a use.
    ok.OnMouseEnter();
    ok.OnClick();
    EXPECT_EQ(ok.image, ok.pressedImage);
    EXPECT_EQ(qImgLibraryUseCount(ok.pressedImage), 1);
  }
  // Every use went with the button.
  QImage* again = qImgAcquire("btn");
  // The one use is the acquire just above; a use left behind by the button would make it 2.
  EXPECT_EQ(qImgLibraryUseCount(again), 1);
  qImgRelease(again);
}

TEST_F(DialogFile, LabelsOnlyButtonsTakeTheirBoundsFromTheLabels) {
  write(R"((MAIN (FONTS ((0 "Sans" 12 (255 255 255) 0 500 "CENTER"))
               BUTTONS (GO (POSITION (200 100) LABEL ("MSG_GO_ON" 0 0 0))))))");
  CQTwoDDialog dialog;
  ASSERT_TRUE(dialog.Load("dlg.qrd", "MAIN", true));
  CQTwoDButton go;
  ASSERT_TRUE(dialog.BindButton(&go, "GO"));
  CQTwoDFlashText* label = go.labels[CQTwoDButton::kNormal][0];
  // The height must be asked for first: the width read on the next line is only known once the
  // label has been rendered.
  const int h = label->GetHeight();  // renders the label
  const int w = label->width;
  ASSERT_GT(w, 0);
  const QVidRect* b = go.GetBounds();
  ASSERT_NE(b, nullptr);
  // The label is centred on x = 200, so the bounds reach half its width to each side. That is why
  // 200 + w misses the button below.
  EXPECT_EQ(b->left, 200 - w / 2);
  EXPECT_EQ(b->right, 200 + w / 2);
  EXPECT_EQ(b->top, 100);
  EXPECT_EQ(b->bottom, 100 + h);
  EXPECT_TRUE(go.HitTest(200, 101));
  EXPECT_FALSE(go.HitTest(200 + w, 101));
}

TEST_F(DialogFile, CheckBoxToggleAndSliderDrag) {
  write(R"((MAIN (FONTS ((0 "Sans" 12 (255 255 255)))
    BUTTONS (
      SOUND_ON (POSITION (20 20) BITMAP ("box") CHECKED (BITMAP ("chk") TEXT ("MSG_ON" 20 0 0)))
      VOLUME (POSITION (100 300) BITMAP ("bar") FILLBITMAP ("fill" 0 0))
    ))))");
  CQTwoDDialog dialog;
  ASSERT_TRUE(dialog.Load("dlg.qrd", "MAIN", true));
  // Declared after the dialog, both controls are destroyed before it, while the dialog they belong
  // to still exists.
  CQTwoDCheckBox box;
  CQTwoDSliderBar slider;
  ASSERT_TRUE(dialog.BindButton(&box, "SOUND_ON"));
  ASSERT_TRUE(dialog.BindButton(&slider, "VOLUME"));
  ASSERT_NE(box.checkText, nullptr);
  EXPECT_TRUE(box.checkText->IsHidden());
  dialog.Activate(true);

  // One full click takes three frames: press, release and a plain move. Clearing the script first
  // keeps old mouse states out of the count.
  auto click = [&](int x, int y) {
    twodtest::mouseScript().clear();
    twodtest::queueMouse({mouseAt(x, y, kDown), mouseAt(x, y, kUp), mouseAt(x, y)});
    for (int i = 0; i < 3; ++i) frame(dialog);
  };
  click(25, 25);
  EXPECT_EQ(box.checked, 1);
  EXPECT_EQ(box.image, box.checkedImage);
  EXPECT_FALSE(box.checkText->IsHidden());
  click(25, 25);
  EXPECT_EQ(box.checked, 0);
  EXPECT_EQ(box.image, box.uncheckedImage);
  EXPECT_TRUE(box.checkText->IsHidden());

  // Pressed at 30, dragged to 60 and released there: the value is taken on release.
  twodtest::mouseScript().clear();
  twodtest::queueMouse({mouseAt(130, 302, kDown), mouseAt(145, 302, kHeld), mouseAt(160, 302, kUp), mouseAt(10, 10)});
  // Two frames cover the press and the drag, and neither may change the value yet.
  for (int i = 0; i < 2; ++i) frame(dialog);
  EXPECT_FLOAT_EQ(slider.value, 0.0f);
  frame(dialog);
  // The release at x = 160 is 60 pixels into the 120-pixel bar, so the value is 60 / 120 = 0.5.
  // Both rectangles meet at 60, with no gap or overlap.
  EXPECT_FLOAT_EQ(slider.value, 0.5f);
  EXPECT_EQ(slider.fillRect.right, 60);
  EXPECT_EQ(slider.restRect.left, 60);
  frame(dialog);
  // The bar shows the fill image up to the value and the full image beyond it.
  EXPECT_EQ(back(100 + 59, 302), kRed);
  EXPECT_EQ(back(100 + 61, 302), kGrey);

  // Values above the range are cut to 1. A NaN fails every comparison, so a simple range check
  // could let it through; it has to become 0.
  slider.SetValue(1.7f);
  EXPECT_FLOAT_EQ(slider.value, 1.0f);
  slider.SetValue(std::nanf(""));
  EXPECT_FLOAT_EQ(slider.value, 0.0f);
}

TEST_F(DialogFile, BackgroundSoundsAreCountedAndStartOnlyWhenActive) {
  std::string sounds;
  for (int i = 0; i < 12; ++i) sounds += "(\"tune" + std::to_string(i) + "\" 0.5)";
  write("(MAIN (BACKGROUND_SOUNDS (" + sounds + ")))");
  CQTwoDDialog dialog;
  EXPECT_EQ(dialog.soundsOff, 1);
  ASSERT_TRUE(dialog.Load("dlg.qrd", "MAIN", false));
  EXPECT_EQ(dialog.soundsOff, 0);
  // Twelve entries are given but the count stops at 10, so index 8 holds the last sound that was
  // read.
  EXPECT_EQ(dialog.soundCount, 10);  // nine entries and the list's count
  EXPECT_FLOAT_EQ(dialog.sounds[8].volume, 0.5f);
  // Activate returns the state from before the call: 0 at first, then 1 twice, even when the
  // second call changes nothing.
  EXPECT_EQ(dialog.Activate(true), 0);
  EXPECT_EQ(dialog.Activate(true), 1);
  EXPECT_EQ(dialog.Activate(false), 1);
}

TEST_F(DialogFile, FastMenuKeepsScreenButtonsFromTakingABackground) {
  write(R"((MAIN (BUTTONS (GO (POSITION (10 10) BITMAP ("btn"))))))");
  for (int fast : {0, 1}) {
    // The lambda captures nothing, so the value it returns has to be static; each pass assigns it
    // again.
    static int setting;
    setting = fast;
    qTwoDSetFastMenuSource([] { return setting; });
    CQTwoDScreenDialog screen;
    ASSERT_TRUE(screen.Load("dlg.qrd", "MAIN", false));
    CQTwoDScreenButton go(1);
    ASSERT_TRUE(screen.BindButton(&go, "GO"));
    // The button takes a background only when the setting is 0. Its bounds must be there in both
    // cases.
    EXPECT_EQ(go.background != nullptr, fast == 0) << fast;
    EXPECT_NE(go.GetBounds(), nullptr);  // outside the read the bounds are there
  }
  // The source is shared by the whole program, so it is taken out again before other tests run.
  qTwoDSetFastMenuSource(nullptr);
}

TEST_F(DialogFile, OneLabelKeyMakesAtMostSixtyFourLabels) {
  std::string labels;
  for (int i = 0; i < 70; ++i) labels += "(\"MSG_X\" 0 " + std::to_string(i) + ")";
  write("(MAIN (BUTTONS (MANY (POSITION (0 0) LABEL (" + labels + ")))))");
  CQTwoDDialog dialog;
  ASSERT_TRUE(dialog.Load("dlg.qrd", "MAIN", true));
  CQTwoDButton many;
  ASSERT_TRUE(dialog.BindButton(&many, "MANY"));
  // Of the 70 entries, those past the 64th are dropped and the bind still succeeds.
  EXPECT_EQ(many.labels[CQTwoDButton::kNormal].size(), 64u);
  // Binding again reads new labels but never adds the button a second time.
  ASSERT_TRUE(dialog.BindButton(&many, "MANY"));
  // The labels of the first bind remain members, which gives 1 + 2 * 64 = 129.
  EXPECT_EQ(dialog.Count(), 1 + 128);
}

TEST_F(DialogFile, PrimitivesBindByNameWithTheirPositionAndMouseTrap) {
  write(R"((MAIN (PRIMITIVES (TITLE (TEXT ("MSG_HEAD") WORDWRAP (200 50) POSITION (12 34) MOUSETRAP (1 2 3 4))))))");
  CQTwoDDialog dialog;
  ASSERT_TRUE(dialog.Load("dlg.qrd", "MAIN", true));
  CQTwoDText title;
  ASSERT_TRUE(dialog.BindPrimitive(&title, "TITLE"));
  EXPECT_STREQ(title.text, "MSG_HEAD");
  EXPECT_EQ(title.x, 12);
  EXPECT_EQ(title.y, 34);
  EXPECT_EQ(title.wordWrap, 1);
  EXPECT_EQ(title.wrapBox.right, 200);
  // The trap is written in the primitive's entry but stored in the dialog, with 4 as its bottom
  // edge.
  EXPECT_EQ(dialog.mouseTrap.bottom, 4);
  // The hidden bit is masked out, so the check holds whether or not the text is shown; beyond it
  // only the on-demand flag may be set.
  EXPECT_EQ(title.flags & ~kQTwoDHidden, kQTwoDOnDemand);
  EXPECT_EQ(title.owner, &dialog);
}

}  // namespace
