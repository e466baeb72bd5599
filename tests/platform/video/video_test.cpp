// Displays and 16-bit surfaces on the headless back end: locks that keep
// their pointer, fills, keyed and stretched blits, flips, what reaches the
// screen, lost surfaces and what a closed display takes with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "plat_app.h"
#include "plat_test.h"
#include "plat_video.h"
#include "plat_video_test.h"
#include "trov_test.h"

namespace {

using trovtest::PlatformScope;

// The pitch counts bytes, so the row is found on a byte pointer before x indexes 16-bit pixels.
// The surface must not be locked on entry, since a second lock answers Busy. The check is an
// EXPECT because gtest's ASSERT macros need a function that returns void.
uint16_t pixelAt(PlatSurface* s, int x, int y) {
  PlatLock l;
  EXPECT_EQ(platSurfaceLock(s, &l), PlatStatus::Ok);
  uint16_t v = reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(l.pixels) + y * l.pitch)[x];
  platSurfaceUnlock(s);
  return v;
}

// Takes and drops its own lock for each pixel, so it can be mixed freely with blits and fills,
// which refuse a locked surface. A failed ASSERT leaves only this helper; the calling test goes
// on.
void setPixel(PlatSurface* s, int x, int y, uint16_t v) {
  PlatLock l;
  ASSERT_EQ(platSurfaceLock(s, &l), PlatStatus::Ok);
  reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(l.pixels) + y * l.pitch)[x] = v;
  platSurfaceUnlock(s);
}

// An 8 x 8 image: a black (transparent) border around a pattern of distinct colours.
void fillPattern(PlatSurface* img) {
  // The inner values run from 0x0109 at (1,1) to 0x0136 at (6,6), so none is 0 and a key of 0 can
  // match the border alone.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) setPixel(img, x, y, (x == 0 || y == 0 || x == 7 || y == 7) ? 0 : uint16_t(0x0100 + y * 8 + x));
}

// Members are built in the order declared and destroyed in reverse, so scope exists before frame
// and outlasts it.
class DisplayTest : public ::testing::Test {
 protected:
  // The options are set before the display is opened and its mode chosen. The pad is added to the
  // byte length of a row, which makes code that mistakes width for pitch show up in the pixel
  // checks.
  void open(int greenBits, int pad, int w = 640, int h = 480) {
    PlatTestVideoOptions o;
    o.displayGreenBits = greenBits;
    o.pitchPadBytes = pad;
    platTestSetVideoOptions(o);
    ASSERT_TRUE(frame.Create("T", "t", w, h, 0, 0));
    d = platDisplayOpen(frame.Window(), 0, true);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(platDisplaySetMode(d, w, h, 16), PlatStatus::Ok);
  }
  // The display and window go first because the scope's end reports what is still open, and the
  // test demands 0. A test that closes the display itself must set d to null.
  void TearDown() override {
    if (d) platDisplayClose(d);
    frame.DestroyWindow();
    EXPECT_EQ(scope.end(), 0);
  }
  PlatformScope scope;
  PlatFrame frame;
  PlatDisplay* d = nullptr;
};

TEST_F(DisplayTest, KeyedBlitThenPresentReachesTheScreen) {
  open(5, 64);
  PlatSurface* front = platSurfaceCreatePrimary(d, 0, false);
  PlatSurface* back = platSurfaceCreate(d, 640, 480, PlatPlacement::System, false);
  PlatSurface* img = platSurfaceCreate(d, 8, 8, PlatPlacement::System, false);
  ASSERT_TRUE(front && back && img);
  // 0x3E0 is bits 5 to 9, the five green bits asked for; six would give 0x7E0.
  EXPECT_EQ(platSurfaceFormat(front).g, 0x3E0u);
  fillPattern(img);
  // Both key arguments are 0, the border's value, so the blit leaves the fill colour showing
  // there.
  platSurfaceSetKey(img, 0, 0);
  ASSERT_EQ(platSurfaceFill(back, nullptr, 0x7C00), PlatStatus::Ok);
  // Right and bottom are exclusive: 108 - 100 is 8, the width of the image, so nothing is
  // stretched.
  PlatRect dst{100, 50, 108, 58};
  ASSERT_EQ(platSurfaceBlit(back, &dst, img, nullptr, kPlatBlitKey | kPlatBlitWait), PlatStatus::Ok);
  EXPECT_EQ(platTestPresentCount(), 0u);  // nothing reached the front yet
  // A blit onto the primary surface is itself a present: the count goes from 0 to 1 without a
  // flip.
  ASSERT_EQ(platSurfaceBlit(front, nullptr, back, nullptr, kPlatBlitWait), PlatStatus::Ok);
  std::vector<uint16_t> px;
  int w = 0, h = 0;
  ASSERT_TRUE(platTestFrontBuffer(&px, &w, &h));
  EXPECT_EQ(platTestPresentCount(), 1u);
  ASSERT_EQ(w, 640);
  ASSERT_EQ(h, 480);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      bool border = x == 0 || y == 0 || x == 7 || y == 7;
      // For example image pixel (1,1) lands at index 51 * 640 + 101 = 32741 and must be 0x0109,
      // while the corner at (100,50) keeps the fill, 0x7C00.
      EXPECT_EQ(px[(50 + y) * 640 + 100 + x], border ? 0x7C00 : 0x0100 + y * 8 + x) << x << "," << y;
    }
  EXPECT_EQ(px[0], 0x7C00);

  PlatLock before, after;
  // This lock only records the address and pitch, for comparison after the loss and restore.
  ASSERT_EQ(platSurfaceLock(back, &before), PlatStatus::Ok);
  platSurfaceUnlock(back);
  platTestLoseSurfaces();
  // Once lost, a surface refuses locks and blits until it is restored; a lost source is enough to
  // stop a blit to the front.
  EXPECT_EQ(platSurfaceLock(back, &after), PlatStatus::Lost);
  EXPECT_EQ(platSurfaceBlit(front, nullptr, back, nullptr, 0), PlatStatus::Lost);
  EXPECT_EQ(platSurfaceRestore(back), PlatStatus::Ok);
  ASSERT_EQ(platSurfaceLock(back, &after), PlatStatus::Ok);
  EXPECT_EQ(after.pixels, before.pixels);
  // 640 pixels of 2 bytes plus the 64 bytes of padding, 1344 in all.
  EXPECT_EQ(after.pitch, 640 * 2 + 64);
  EXPECT_EQ(after.pixels[0], 0x7C00);  // a restore keeps the contents
  platSurfaceUnlock(back);
  platSurfaceRelease(img);
  platSurfaceRelease(back);
  platSurfaceRelease(front);
}

TEST_F(DisplayTest, StretchedBlitDoublesEveryPixel) {
  open(6, 2);
  PlatSurface* small = platSurfaceCreate(d, 2, 2, PlatPlacement::Video, false);
  PlatSurface* big = platSurfaceCreate(d, 4, 4, PlatPlacement::System, false);
  setPixel(small, 0, 0, 1);
  setPixel(small, 1, 0, 2);
  setPixel(small, 0, 1, 3);
  setPixel(small, 1, 1, 4);
  ASSERT_EQ(platSurfaceBlit(big, nullptr, small, nullptr, kPlatBlitWait), PlatStatus::Ok);
  // Each source pixel covers a 2 x 2 block: the 2 at (1,0) fills columns 2 and 3 of rows 0 and 1.
  const uint16_t want[4][4] = {{1, 1, 2, 2}, {1, 1, 2, 2}, {3, 3, 4, 4}, {3, 3, 4, 4}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(pixelAt(big, x, y), want[y][x]) << x << "," << y;
  // Shrinking takes every other pixel; a keyed stretch leaves the keyed ones.
  ASSERT_EQ(platSurfaceBlit(small, nullptr, big, nullptr, 0), PlatStatus::Ok);
  // Every 2 x 2 block of the big surface holds one value, so the result is 4 whichever pixel of
  // the block is sampled.
  EXPECT_EQ(pixelAt(small, 1, 1), 4);
  // After the shrink the small surface holds 1 to 4 again, so a key of 4 masks just its bottom
  // right pixel.
  platSurfaceSetKey(small, 4, 4);
  // 9 occurs nowhere in the source, so a 9 left after the blit proves that the pixel was skipped.
  ASSERT_EQ(platSurfaceFill(big, nullptr, 9), PlatStatus::Ok);
  ASSERT_EQ(platSurfaceBlit(big, nullptr, small, nullptr, kPlatBlitKey), PlatStatus::Ok);
  EXPECT_EQ(pixelAt(big, 0, 0), 1);
  EXPECT_EQ(pixelAt(big, 3, 3), 9);
  EXPECT_EQ(platSurfacePlacement(small), PlatPlacement::Video);
  platSurfaceRelease(small);
  platSurfaceRelease(big);
}

TEST_F(DisplayTest, RectanglesOutsideTheSurfaceAndLockedSurfacesAreRefused) {
  open(6, 0);
  PlatSurface* a = platSurfaceCreate(d, 16, 16, PlatPlacement::System, false);
  PlatSurface* b = platSurfaceCreate(d, 16, 16, PlatPlacement::System, false);
  // In order: a left edge below 0, a right edge and a bottom edge one past 16, a width of zero
  // (left and right both 4), and a left edge beyond the right.
  const PlatRect bad[] = {{-1, 0, 4, 4}, {0, 0, 17, 4}, {0, 0, 4, 17}, {4, 4, 4, 8}, {5, 0, 4, 4}};
  // Each rectangle is tried as destination, as source and as fill area; none may be clipped to
  // fit.
  for (const PlatRect& r : bad) {
    EXPECT_EQ(platSurfaceBlit(a, &r, b, nullptr, 0), PlatStatus::InvalidArg);
    EXPECT_EQ(platSurfaceBlit(a, nullptr, b, &r, 0), PlatStatus::InvalidArg);
    EXPECT_EQ(platSurfaceFill(a, &r, 1), PlatStatus::InvalidArg);
  }
  PlatLock l;
  ASSERT_EQ(platSurfaceLock(a, &l), PlatStatus::Ok);
  // Locks do not nest, even for the same caller. The blits below show that a lock blocks the
  // surface both as destination and as source.
  EXPECT_EQ(platSurfaceLock(a, &l), PlatStatus::Busy);
  EXPECT_EQ(platSurfaceBlit(a, nullptr, b, nullptr, 0), PlatStatus::Busy);
  EXPECT_EQ(platSurfaceBlit(b, nullptr, a, nullptr, 0), PlatStatus::Busy);
  EXPECT_EQ(platSurfaceFill(a, nullptr, 1), PlatStatus::Busy);
  EXPECT_EQ(platSurfaceUnlock(a), PlatStatus::Ok);
  // One unlock was enough, so the refused second lock left nothing to undo.
  EXPECT_EQ(platSurfaceUnlock(a), PlatStatus::Failed);
  platSurfaceRelease(a);
  platSurfaceRelease(b);
}

TEST_F(DisplayTest, OverlappingBlitWithinOneSurfaceCopiesTheOldPixels) {
  open(6, 0);
  PlatSurface* s = platSurfaceCreate(d, 8, 1, PlatPlacement::System, false);
  for (int x = 0; x < 8; ++x) setPixel(s, x, 0, uint16_t(x + 1));
  // The target starts two pixels right of the source, so they share pixels 2 to 5. A plain
  // left-to-right copy would read its own output and give 1, 2, 1, 2, 1, 2, 1, 2.
  PlatRect from{0, 0, 6, 1}, to{2, 0, 8, 1};
  ASSERT_EQ(platSurfaceBlit(s, &to, s, &from, 0), PlatStatus::Ok);
  const uint16_t want[8] = {1, 2, 1, 2, 3, 4, 5, 6};
  for (int x = 0; x < 8; ++x) EXPECT_EQ(pixelAt(s, x, 0), want[x]);
  platSurfaceRelease(s);
}

// The present hook sees each picture shown, with the clock it may move (a
// test pacing a loop that never waits), and goes with the hook cleared.
TEST_F(DisplayTest, PresentHookRunsForEachPictureShown) {
  open(6, 0);
  PlatSurface* front = platSurfaceCreatePrimary(d, 1, true);
  ASSERT_NE(front, nullptr);
  struct Seen {
    int calls = 0;
    uint32_t presentsAtLastCall = 0;
  } seen;
  platTestSetPresentHook(
      [](void* user) {
        // The lambda captures nothing, so it can be passed as a plain function pointer; its state
        // comes through the user pointer, which must stay valid until the hook is cleared.
        auto* s = static_cast<Seen*>(user);
        ++s->calls;
        // Reading the count inside the hook shows the order: the second call must already see 2.
        s->presentsAtLastCall = platTestPresentCount();
        platTestAdvanceClock(33);
      },
      &seen);
  const uint32_t start = platClockTickMs();
  ASSERT_EQ(platSurfaceFlip(front, true), PlatStatus::Ok);
  ASSERT_EQ(platSurfaceFlip(front, true), PlatStatus::Ok);
  EXPECT_EQ(seen.calls, 2);
  EXPECT_EQ(seen.presentsAtLastCall, 2u) << "called once the picture is shown";
  // Two flips at 33 ms each. The equality holds only while nothing but the hook moves the clock.
  EXPECT_EQ(platClockTickMs() - start, 66u);
  platTestSetPresentHook(nullptr, nullptr);
  ASSERT_EQ(platSurfaceFlip(front, true), PlatStatus::Ok);
  EXPECT_EQ(seen.calls, 2);
  // The third flip is still presented; only the call to the hook is gone.
  EXPECT_EQ(platTestPresentCount(), 3u);
}

TEST_F(DisplayTest, FlipShowsTheBackBufferAndNeitherPointerMoves) {
  open(6, 0);
  PlatSurface* front = platSurfaceCreatePrimary(d, 1, true);
  ASSERT_NE(front, nullptr);
  PlatSurface* back = platSurfaceBackBuffer(front);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(platSurfaceCreatePrimary(d, 0, false), nullptr);  // one front surface per display
  // The first letter names the surface, front or back, and the second the moment, before or after
  // the flip. Each lock is dropped at once, as just the address is wanted.
  PlatLock fb, bb, fa, ba;
  platSurfaceLock(front, &fb);
  platSurfaceUnlock(front);
  platSurfaceLock(back, &bb);
  platSurfaceUnlock(back);
  // Filling the back buffer changes no picture on screen, so the count stays 0 until the flip.
  ASSERT_EQ(platSurfaceFill(back, nullptr, 0x07E0), PlatStatus::Ok);
  EXPECT_EQ(platTestPresentCount(), 0u);
  ASSERT_EQ(platSurfaceFlip(front, true), PlatStatus::Ok);
  EXPECT_EQ(platTestPresentCount(), 1u);
  std::vector<uint16_t> px;
  int w, h;
  ASSERT_TRUE(platTestFrontBuffer(&px, &w, &h));
  // The last pixel, index 307199 at 640 x 480, shows that the picture was carried over to its end.
  EXPECT_EQ(px[w * h - 1], 0x07E0);
  platSurfaceLock(front, &fa);
  platSurfaceUnlock(front);
  platSurfaceLock(back, &ba);
  platSurfaceUnlock(back);
  EXPECT_EQ(fa.pixels, fb.pixels);
  EXPECT_EQ(ba.pixels, bb.pixels);
  EXPECT_TRUE(platSurfaceDone(front));
  // A lost chain refuses to flip until it is restored whole.
  platTestLoseSurfaces();
  EXPECT_EQ(platSurfaceFlip(front, true), PlatStatus::Lost);
  EXPECT_EQ(platSurfaceRestore(front), PlatStatus::Ok);
  EXPECT_EQ(platSurfaceFlip(front, true), PlatStatus::Ok);
  // Releasing the back buffer alone does nothing; the front takes it along.
  platSurfaceRelease(back);
  // The front and its back buffer count as one surface, so the chain still stands at 1 here.
  EXPECT_EQ(platTestSurfaceCount(), 1);
  platSurfaceRelease(front);
  EXPECT_EQ(platTestSurfaceCount(), 0);
}

TEST_F(DisplayTest, DepthSurfacesTakeDepthFillsOnly) {
  open(6, 0);
  PlatSurface* target = platSurfaceCreate(d, 32, 16, PlatPlacement::Video, true);
  PlatSurface* depth = platSurfaceCreateDepth(d, 32, 16);
  // Half the width of the target, so attaching it must be refused.
  PlatSurface* wrong = platSurfaceCreateDepth(d, 16, 16);
  EXPECT_EQ(platSurfaceAttachDepth(target, wrong), PlatStatus::InvalidArg);
  ASSERT_EQ(platSurfaceAttachDepth(target, depth), PlatStatus::Ok);
  EXPECT_EQ(platSurfaceDepth(target), depth);
  // (4,4) is the first pixel inside and (8,8) the first beyond the exclusive corner, which must
  // still read 0.
  PlatRect r{4, 4, 8, 8};
  EXPECT_EQ(platSurfaceFillDepth(depth, &r, 0x1234), PlatStatus::Ok);
  EXPECT_EQ(pixelAt(depth, 4, 4), 0x1234);
  EXPECT_EQ(pixelAt(depth, 8, 8), 0);
  // Each fill accepts its own kind of surface: depth fills refuse a colour target, and colour
  // fills a depth surface.
  EXPECT_EQ(platSurfaceFillDepth(target, nullptr, 1), PlatStatus::InvalidArg);
  EXPECT_EQ(platSurfaceFill(depth, nullptr, 1), PlatStatus::InvalidArg);
  platSurfaceRelease(depth);
  EXPECT_EQ(platSurfaceDepth(target), nullptr);  // a released depth surface is detached
  platSurfaceRelease(wrong);
  platSurfaceRelease(target);
}

TEST_F(DisplayTest, ClosingTheDisplayReleasesWhatWasMadeOnIt) {
  open(6, 0);
  platSurfaceCreatePrimary(d, 1, false);
  platSurfaceCreate(d, 10, 10, PlatPlacement::System, false);
  // The front with its back buffer counts once and the plain surface once.
  EXPECT_EQ(platTestSurfaceCount(), 2);
  platDisplayClose(d);
  // Keeps TearDown from closing the display a second time.
  d = nullptr;
  EXPECT_EQ(platTestSurfaceCount(), 0);
}

TEST(PlatDisplay, ModesMemoryAndFixedAnswers) {
  PlatformScope scope;
  ASSERT_EQ(platDisplayCount(), 1);
  PlatDisplayInfo info;
  ASSERT_TRUE(platDisplayInfo(0, &info));
  EXPECT_STREQ(info.name, "Display");
  EXPECT_STREQ(info.description, "Primary display");
  EXPECT_FALSE(info.nonLocalMemory);
  ASSERT_EQ(info.driverCount, 1);
  EXPECT_STREQ(info.drivers[0].name, "reference");
  EXPECT_TRUE(info.drivers[0].hardware && info.drivers[0].rgb && info.drivers[0].fmt4444);
  EXPECT_EQ(info.drivers[0].depthBits, 16);
  EXPECT_FALSE(platDisplayInfo(1, &info));

  std::vector<std::pair<int, int>> modes;
  // Gathers the sizes so that the checks below do not depend on the order of the list.
  for (int m = 0; m < platDisplayModeCount(0); ++m) {
    int w, h, bits;
    ASSERT_TRUE(platDisplayModeAt(0, m, &w, &h, &bits));
    EXPECT_EQ(bits, 16);
    modes.emplace_back(w, h);
  }
  EXPECT_NE(std::find(modes.begin(), modes.end(), std::make_pair(1600, 1200)), modes.end());
  EXPECT_NE(std::find(modes.begin(), modes.end(), std::make_pair(640, 400)), modes.end());

  PlatDisplay* d = platDisplayOpen(nullptr, 0, false);
  ASSERT_NE(d, nullptr);
  // With one display, 0 is the only valid index.
  EXPECT_EQ(platDisplayOpen(nullptr, 1, false), nullptr);
  EXPECT_EQ(platDisplaySetMode(d, 640, 480, 32), PlatStatus::Unsupported);
  EXPECT_EQ(platDisplaySetMode(d, 700, 500, 16), PlatStatus::Unsupported);
  EXPECT_EQ(platSurfaceCreatePrimary(d, 0, false), nullptr);  // no mode yet
  uint32_t total, freeBytes;
  ASSERT_TRUE(platDisplayMemory(d, PlatMemKind::Video, &total, &freeBytes));
  EXPECT_EQ(total, 32u << 20);
  EXPECT_EQ(freeBytes, 28u << 20);
  ASSERT_TRUE(platDisplayMemory(d, PlatMemKind::Texture, &total, &freeBytes));
  EXPECT_EQ(total, 16u << 20);
  EXPECT_EQ(freeBytes, 16u << 20);
  EXPECT_STREQ(platDisplayDriverName(d), "reference");
  uint32_t version;
  int kind;
  platVideoProbe(&version, &kind);
  EXPECT_EQ(version, 0x700u);
  EXPECT_EQ(kind, 2);
  platDisplayClose(d);
  // total still holds 16 << 20 from the texture query, so the 0 below shows that a refused query
  // clears it.
  EXPECT_FALSE(platDisplayMemory(d, PlatMemKind::Video, &total, &freeBytes));
  EXPECT_EQ(total, 0u);
}

TEST(PlatDisplay, LeftOpenDisplaysAndSurfacesCountAsLeaks) {
  // Begin and end are called directly, with nothing closed in between, so that the end's count can
  // be checked against 3.
  platTestBegin({});
  PlatDisplay* d = platDisplayOpen(nullptr, 0, false);
  ASSERT_EQ(platDisplaySetMode(d, 640, 480, 16), PlatStatus::Ok);
  platSurfaceCreatePrimary(d, 1, false);
  platSurfaceCreate(d, 4, 4, PlatPlacement::System, false);
  EXPECT_EQ(platTestEnd(), 3);  // the display, the flip chain and the plain surface
}

}  // namespace
