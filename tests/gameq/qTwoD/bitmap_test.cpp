// Bitmaps (centring, the draw queue) and the dialog's cursor with and
// without saving the screen under it.
#include "twod_support.h"

namespace {

using twodtest::mouseAt;
constexpr uint16_t kWhite = 0xFFFF;

// Two library images of known size and colour let one pixel tell which of them was drawn: "pic" is
// green, "arrow" is white.
class Bitmap : public twodtest::TwoDTest {
 protected:
  void SetUp() override {
    TwoDTest::SetUp();
    writeImages({{"pic", imgtest::solid(40, 20, 0x07E0)}, {"arrow", imgtest::solid(4, 4, kWhite)}});
  }
  // Gives neighbouring pixels different colours. patternAt must keep the same formula, because it
  // supplies the value a restored pixel should have, such as (11 * 7) ^ 11 = 70 at (11, 11).
  void pattern() {
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) qvidtest::pixel(qVidBackBufferDesc, x, y) = static_cast<uint16_t>((x * 7) ^ y);
  }
  static uint16_t patternAt(int x, int y) { return static_cast<uint16_t>((x * 7) ^ y); }
};

TEST_F(Bitmap, CentredBitmapStoresItsTopLeftAndReportsItsCentre) {
  CQTwoDBitmap b("pic", 100, 100, true);
  ASSERT_NE(b.image, nullptr);
  // The 40 by 20 image is centred on (100, 100), so its corner is 100 - 20 = 80 and 100 - 10 = 90.
  EXPECT_EQ(b.x, 80);
  EXPECT_EQ(b.y, 90);
  EXPECT_EQ(b.GetX(), 100);
  EXPECT_EQ(b.GetY(), 100);
  b.FitClipRect();
  EXPECT_EQ(b.clip.left, 80);
  EXPECT_EQ(b.clip.top, 90);
  EXPECT_EQ(b.clip.right, 120);
  EXPECT_EQ(b.clip.bottom, 110);
  EXPECT_EQ(qImgLibraryUseCount(b.image), 1);
}

TEST_F(Bitmap, QueuedDrawsRunOutAfterTheirFrames) {
  CQTwoDBitmap b("pic", 0, 0, false);
  // The queued draw lasts three frames and replaces the plain one meanwhile: frames 0 to 2 show
  // green at (200, 100) and nothing at (0, 0).
  b.queue[0] = CQTwoDBitmap::QueuedDraw{3, 200, 100, QVidRect{0, 0, 4, 4}};
  b.queued = 1;
  for (int i = 0; i < 4; ++i) {
    // Without a clear in each frame, green left from an earlier one would hide that a draw had
    // stopped.
    clearBack(0);
    qTwoDBeginDraw();
    b.Draw();
    qTwoDEndDraw();
    EXPECT_EQ(back(200, 100), i < 3 ? 0x07E0 : 0) << i;
    EXPECT_EQ(back(0, 0), i < 3 ? 0 : 0x07E0) << i;  // the plain draw returns once the queue is empty
  }
  EXPECT_EQ(b.queued, 0);
}

TEST_F(Bitmap, CursorRestoresTheOldPlaceOnlyWithCapture) {
  for (int capture : {1, 0}) {
    SCOPED_TRACE(capture);
    tree.write("game/cur.qrd", "(MAIN (CURSOR (BITMAP (\"arrow\") CAPTURE " + std::to_string(capture) + ")))");
    pattern();
    CQTwoDDialog dialog;
    ASSERT_TRUE(dialog.Load("cur.qrd", "MAIN", true));
    ASSERT_EQ(dialog.cursor, &dialog.dialogCursor);
    dialog.Activate(true);
    twodtest::mouseScript().clear();
    twodtest::queueMouse({mouseAt(10, 10), mouseAt(50, 60)});
    frame(dialog);
    EXPECT_EQ(back(11, 11), kWhite);
    frame(dialog);
    EXPECT_EQ(back(51, 61), kWhite);
    EXPECT_EQ(back(11, 11), capture ? patternAt(11, 11) : kWhite);
    // A cursor half off the screen draws and saves only the part on it.
    twodtest::mouseScript().clear();
    // At x = -2 the 4-pixel arrow covers screen columns 0 and 1 only, so column 2 is the first
    // that capture must leave alone.
    twodtest::queueMouse({mouseAt(-2, 100), mouseAt(300, 300)});
    frame(dialog);
    EXPECT_EQ(back(0, 101), kWhite);
    // Without capture the clip rectangle stays the whole image.
    EXPECT_EQ(back(2, 101), capture ? patternAt(2, 101) : kWhite);
    frame(dialog);
    EXPECT_EQ(back(0, 101), capture ? patternAt(0, 101) : kWhite);
  }
}

TEST_F(Bitmap, FlashingBitmapBlinksAndAlternatesEachHalfPeriod) {
  CQTwoDFlashBitmap blink("pic", 0, 0, false);
  blink.flashing = 1;
  blink.mode = 1;
  blink.timer = blink.halfPeriod;
  int shown = 0;
  qTwoDBeginDraw();
  for (int i = 0; i < 8; ++i) {
    clearBack(0);
    blink.Update(0.2f);
    shown += back(1, 1) != 0;
  }
  qTwoDEndDraw();
  // Three to five visible frames out of eight prove that the image goes both on and off, without
  // fixing the exact frame of each change.
  EXPECT_GT(shown, 2);
  EXPECT_LT(shown, 6);

  CQTwoDFlashBitmap swap("pic", 0, 0, false);
  QImage* other = imgtest::solid(40, 20, 0x001F);
  swap.alternate = other;
  swap.flashing = 1;
  swap.mode = 2;
  // From here one step of 0.4 is enough to swap the pictures, and the next step swaps them back.
  swap.timer = 0.35f;
  QImage* first = swap.image;
  qTwoDBeginDraw();
  swap.Update(0.4f);
  EXPECT_EQ(swap.image, other);
  EXPECT_EQ(back(1, 1), 0x001F);
  swap.Update(0.4f);
  EXPECT_EQ(swap.image, first);
  qTwoDEndDraw();
  qImgFree(other);
}

}  // namespace
