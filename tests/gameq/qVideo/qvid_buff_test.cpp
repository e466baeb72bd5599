// The video front end: colour packing in both display formats, every mode
// type opened and closed, presentation and the frame count, buffer swapping,
// locks, clears, captures and clipped image blits.
#include <gtest/gtest.h>

#include "qvid_fixture.h"

namespace {

using qvidtest::makeImage;
using qvidtest::pixel;
using qvidtest::screen;
using qvidtest::VideoTest;

// Packing keeps the top bits of each channel and unpacking shifts them back without filling the
// low ones, so 255 returns as 0xF8, or as 0xFC for six-bit green. In 5-6-5, (8, 4, 8) is one step
// in each channel: 0x0800 + 0x0020 + 0x0001 = 0x0821.
TEST(QVidColour, PackAndUnpackInBothFormats) {
  struct Case {
    int greenBits;
    int r, g, b;
    uint16_t packed;
    uint32_t unpacked;  // with alpha 0x80
  } cases[] = {
      {6, 255, 255, 255, 0xFFFF, 0x80F8FCF8}, {6, 255, 0, 0, 0xF800, 0x80F80000},
      {6, 0, 255, 0, 0x07E0, 0x8000FC00},     {6, 0, 0, 255, 0x001F, 0x800000F8},
      {6, 8, 4, 8, 0x0821, 0x80080408},       {6, 7, 3, 7, 0x0000, 0x80000000},  // below one step
      {5, 255, 255, 255, 0x7FFF, 0x80F8F8F8}, {5, 255, 0, 0, 0x7C00, 0x80F80000},
      {5, 0, 255, 0, 0x03E0, 0x8000F800},     {5, 0, 0, 255, 0x001F, 0x800000F8},
      {5, 8, 8, 8, 0x0421, 0x80080808},
  };
  for (const Case& c : cases) {
    if (c.greenBits == 6)
      qVidSetPixelFormat(5, 6, 5, 0xF800, 0x07E0, 0x001F);
    else
      qVidSetPixelFormat(5, 5, 5, 0x7C00, 0x03E0, 0x001F);
    EXPECT_EQ(qVidPackColor(c.r, c.g, c.b), c.packed) << c.greenBits << " " << c.r << "," << c.g << "," << c.b;
    EXPECT_EQ(qVidUnpackColor(c.packed, 0x80), c.unpacked) << c.greenBits << " " << std::hex << c.packed;
  }
  // The table ends in 5-5-5, so 5-6-5 has to be set again before the shifts and the vector packing
  // below are checked.
  qVidSetPixelFormat(5, 6, 5, 0xF800, 0x07E0, 0x001F);
  int r, g, b;
  // Red and green shifts go left and the blue one goes right: 0xF8 << 8 = 0xF800, 0xFC << 3 =
  // 0x07E0, 0xF8 >> 3 = 0x001F.
  qVidGetColorShifts(&r, &g, &b);
  EXPECT_EQ(r, 8);
  EXPECT_EQ(g, 3);
  EXPECT_EQ(b, 3);
  // Vectors round half up and are not clamped: 300 wraps through the red mask.
  const float half[3] = {127.4f, 127.5f, 0.4f};
  EXPECT_EQ(qVidPackColorVec(half), qVidPackColor(127, 128, 0));
  const float over[3] = {300.0f, 0.0f, 0.0f};
  // 300 << 8 is 0x12C00, and the mask 0xF800 leaves 0x2800 of it. Callers that need saturation
  // must clamp before packing.
  EXPECT_EQ(qVidPackColorVec(over), 0x2800);
  const float rgb[3] = {1.4f, 254.5f, 16.0f};
  // This result does not depend on the display format: each channel is rounded to a whole byte,
  // 1.4 to 0x01, 254.5 to 0xFF and 16 to 0x10, with red highest and the top byte zero.
  EXPECT_EQ(qVidColorVecToRGB(rgb), 0x0001FF10u);
}

TEST_F(VideoTest, StartUpStateAndTheTextureFormat) {
  EXPECT_EQ(qVidRenderMode, 0);
  EXPECT_EQ(qVidFrameCount, 0);
  EXPECT_EQ(qVidPrimitiveType, 6);
  EXPECT_EQ(qVidDrawFlags, 0x18u);
  EXPECT_FLOAT_EQ(qVidHwInvDepthTolerance, 0.02f);
  EXPECT_EQ(qVidDitherState, -1);
  ASSERT_NE(qVidWorkBuffer, nullptr);
  // The vertices start at the first 32-byte boundary inside the work buffer, which costs at most
  // 31 bytes of it. The buffer pointer and the vertex pointer can therefore differ.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(qVidWorkVertices) % 32, 0u);
  EXPECT_LE(reinterpret_cast<uint8_t*>(qVidWorkVertices) - qVidWorkBuffer, 31);
  int bits[4], shifts[4];
  uint32_t masks[4];
  qVidGetAlphaPixelFormat(bits, masks, shifts);
  // The two arrays are ordered differently: the masks begin with the top nibble, while the shifts
  // begin with red and have alpha last. The same index need not mean the same channel.
  EXPECT_EQ(masks[0], 0xF000u);
  EXPECT_EQ(masks[3], 0x000Fu);
  EXPECT_EQ(shifts[0], 4);  // red
  EXPECT_EQ(shifts[1], 0);  // green
  EXPECT_EQ(shifts[2], 4);  // blue, to the right
  EXPECT_EQ(shifts[3], 12);  // alpha
  uint32_t r, g, b;
  qVidGetColorMasks(&r, &g, &b);
  EXPECT_EQ(r | g | b, 0u);  // no display format before surfaces exist
  // The setter returns the mode it replaces, so a caller can put the old one back as the second
  // call does here.
  EXPECT_EQ(qVidSetRenderMode(1), 0);
  EXPECT_EQ(qVidRenderMode, 1);
  EXPECT_EQ(qVidSetRenderMode(0), 1);
}

TEST_F(VideoTest, EveryModeTypeOpensPresentsAndCloses) {
  struct Case {
    int type, renderW, renderH, frontW, frontH, lowRes;
  } cases[] = {
      {2, 320, 200, 640, 400, 1},   {3, 320, 240, 640, 480, 1},     {4, 640, 400, 640, 400, 0},
      {5, 640, 480, 640, 480, 0},   {6, 800, 600, 800, 600, 0},     {7, 1024, 768, 1024, 768, 0},
      {8, 1152, 864, 1152, 864, 0}, {9, 1280, 1024, 1280, 1024, 0}, {10, 1600, 1200, 1600, 1200, 0},
  };
  // Each pass must close what it opened, since an open on top of another is refused. The surface
  // count at the end shows that nothing is carried into the next mode.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    ASSERT_EQ(open(c.type), 0);
    EXPECT_TRUE(qVidIsOpen());
    EXPECT_EQ(qVidGetModeType(), c.type);
    EXPECT_EQ(qVidIsLowRes(), c.lowRes);
    EXPECT_EQ(qVidGetBitsPerPixel(), 16);
    EXPECT_EQ(qVidGetRenderBufferWidth(), c.renderW);
    EXPECT_EQ(qVidGetRenderBufferHeight(), c.renderH);
    // The low-resolution modes have a back and front buffer twice the render size each way, such
    // as 320 x 200 drawn and 640 x 400 shown. In the other modes all the sizes agree.
    EXPECT_EQ(qVidGetBackBufferWidth(), c.frontW);
    EXPECT_EQ(qVidGetFrontBufferHeight(), c.frontH);
    EXPECT_EQ(qVidGetBackBufferState(), 1);
    EXPECT_EQ(qVidGetScreenRect()->right, c.frontW);
    ASSERT_NE(qVidGetBackBufferPixels(), nullptr);
    ASSERT_NE(qVidGetRenderBufferPixels(), nullptr);
    if (c.lowRes) {
      // The renderer draws at half size; the copy to the back buffer doubles it.
      pixel(qVidRenderBufferDesc, c.renderW - 1, c.renderH - 1) = 0x1234;
      // For type 2 the render pixel (319, 199) becomes the block from (638, 398) to (639, 399).
      // That is why the checks below expect the value at one and two pixels from the corner, and
      // zero at three.
      ASSERT_EQ(qVidHookTable.copyRenderToBack(nullptr, nullptr), 0);
    } else {
      pixel(qVidBackBufferDesc, c.frontW - 2, c.frontH - 2) = 0x1234;
      pixel(qVidBackBufferDesc, c.frontW - 1, c.frontH - 1) = 0x1234;
    }
    // The return value is the new frame count. It is 1 in every pass because opening resets the
    // count.
    EXPECT_EQ(qVidPresent(nullptr, nullptr, 1, 0), 1);
    int w, h;
    std::vector<uint16_t> px = screen(&w, &h);
    ASSERT_EQ(w, c.frontW);
    ASSERT_EQ(h, c.frontH);
    EXPECT_EQ(px[(h - 1) * w + w - 1], 0x1234);
    EXPECT_EQ(px[(h - 2) * w + w - 2], 0x1234);
    EXPECT_EQ(px[(h - 3) * w + w - 3], 0);
    EXPECT_EQ(qVidClose(), 0);
    EXPECT_EQ(platTestSurfaceCount(), 0);
  }
}

TEST_F(VideoTest, OpenAndCloseStatuses) {
  EXPECT_EQ(qVidClose(), kQVidNotOpen);
  EXPECT_EQ(qVidResetMode(5), kQVidNotOpen);
  EXPECT_EQ(qVidChangeMode(5), kQVidNotOpen);
  ASSERT_EQ(open(5), 0);
  // A refused open leaves the running mode alone: the front buffer is still 640 wide, not the 800
  // that type 6 would give.
  EXPECT_EQ(open(6), kQVidAlreadyOpen);
  EXPECT_EQ(qVidGetFrontBufferWidth(), 640);
  EXPECT_EQ(qVidClose(), 0);
  EXPECT_EQ(qVidClose(), kQVidNotOpen);
  // Fresh from start-up a mode type with no size cannot be set: the open
  // fails and leaves video closed.
  start(PlatTestVideoOptions{});
  EXPECT_NE(open(0), 0);
  EXPECT_FALSE(qVidIsOpen());
  EXPECT_EQ(platTestSurfaceCount(), 0);
}

TEST_F(VideoTest, UnknownModeTypesKeepTheSizesAndRefusedChangesPutThemBack) {
  // The sizes can be set while video is closed. Type 6 gives 800 x 600, which the unknown types
  // must then leave in place although the mode type itself falls back to 0.
  qVidSetModeSize(6);
  for (int type : {1, 11, 0}) {
    qVidSetModeSize(type);
    EXPECT_EQ(qVidGetModeType(), 0);
    EXPECT_EQ(qVidGetBackBufferWidth(), 800);
    EXPECT_EQ(qVidGetRenderBufferHeight(), 600);
  }
  PlatTestVideoOptions o;
  // Only two modes are offered, so types 5 and 6 can be set and type 7 has to be refused.
  o.displays[0].modes = {{640, 480, 16}, {800, 600, 16}};
  start(o);
  ASSERT_EQ(open(5), 0);
  EXPECT_EQ(qVidChangeMode(6), 0);
  EXPECT_EQ(qVidGetFrontBufferWidth(), 800);
  EXPECT_EQ(qVidChangeMode(7), 1);  // the display has no 1024 x 768
  EXPECT_EQ(qVidGetModeType(), 6);
  EXPECT_EQ(qVidGetFrontBufferWidth(), 800);
  // Drawing and presenting after the refusal shows that the surfaces were put back in working
  // order, not just the recorded sizes.
  pixel(qVidBackBufferDesc, 0, 0) = 0x4321;
  qVidPresent(nullptr, nullptr, 1, 0);
  EXPECT_EQ(screen()[0], 0x4321);
}

TEST_F(VideoTest, PresentCountsFramesUnlessSuspended) {
  ASSERT_EQ(open(5), 0);
  EXPECT_EQ(qVidPresent(nullptr, nullptr, 1, 0), 1);
  EXPECT_EQ(qVidPresent(nullptr, nullptr, 0, 0), 2);
  uint32_t shown = platTestPresentCount();
  uint32_t before = platClockTickMs();
  // Argument 0 suspends and returns the suspend counter, now 1; argument 1 below resumes and
  // returns it to 0. Suspending also moves the platform clock on by 100 ms.
  EXPECT_EQ(qVidSuspendPresent(0), 1);
  EXPECT_EQ(platClockTickMs() - before, 100u);
  // While suspended the return value is not a frame number, so a caller cannot use it to tell that
  // a frame was shown. The count stays at 2 and goes on to 3 after the resume.
  EXPECT_EQ(qVidPresent(nullptr, nullptr, 1, 0), 1);  // the suspend counter, nothing shown
  EXPECT_EQ(qVidFrameCount, 2);
  EXPECT_EQ(platTestPresentCount(), shown);
  EXPECT_EQ(qVidSuspendPresent(1), 0);
  EXPECT_EQ(qVidPresent(nullptr, nullptr, 1, 0), 3);
  EXPECT_EQ(qVidHookTable.isAgpDevice(-1), 0);
  EXPECT_EQ(qVidDriverTable.presentDone(), 1);
  // Opening again starts the count from nothing.
  qVidClose();
  ASSERT_EQ(open(5), 0);
  EXPECT_EQ(qVidFrameCount, 0);
}

TEST_F(VideoTest, BufferSwapExchangesRenderAndBackAtEachPresent) {
  ASSERT_EQ(open(5), 0);
  uint16_t* back = qVidGetBackBufferPixels();
  uint16_t* render = qVidGetRenderBufferPixels();
  ASSERT_NE(back, render);
  // The setter returns the previous setting, hence 0 for the first call and 1 for the second.
  EXPECT_EQ(qVidSetBufferSwap(1), 0);
  EXPECT_EQ(qVidSetBufferSwap(1), 1);  // unchanged
  pixel(qVidBackBufferDesc, 5, 5) = 0x00FF;
  qVidPresent(nullptr, nullptr, 0, 0);
  EXPECT_EQ(screen()[5 * 640 + 5], 0x00FF);
  // The two pixel addresses have changed places. A pointer fetched before a present is then the
  // other buffer's, so drawing code must fetch it again after each swap.
  EXPECT_EQ(qVidGetBackBufferPixels(), render);
  EXPECT_EQ(qVidGetRenderBufferPixels(), back);
  qVidPresent(nullptr, nullptr, 0, 1);  // this variant keeps the buffers where they are
  EXPECT_EQ(qVidGetBackBufferPixels(), render);
  // Turning it off copies the back buffer into the render buffer.
  pixel(qVidBackBufferDesc, 7, 7) = 0x0F0F;
  EXPECT_EQ(qVidSetBufferSwap(0), 1);
  EXPECT_EQ(pixel(qVidRenderBufferDesc, 7, 7), 0x0F0F);
  qVidPresent(nullptr, nullptr, 0, 0);
  EXPECT_EQ(qVidGetBackBufferPixels(), render);

  // In the low-resolution modes swapping stays off.
  qVidClose();
  ASSERT_EQ(open(3), 0);
  uint16_t* lowBack = qVidGetBackBufferPixels();
  // The return value 0 is only the earlier setting, the same as when swapping is really turned on.
  // The unchanged address after the present is what proves that it stayed off.
  EXPECT_EQ(qVidSetBufferSwap(1), 0);
  qVidPresent(nullptr, nullptr, 0, 0);
  EXPECT_EQ(qVidGetBackBufferPixels(), lowBack);
}

TEST_F(VideoTest, BackBufferLocksByConfiguration) {
  ASSERT_EQ(open(5), 0);
  EXPECT_EQ(qVidLockBackBuffer(), 0);
  // A successful status does not mean the surface is held: in this mode the lock returns 0 and the
  // locked flag stays clear.
  EXPECT_EQ(qVidBackBufferDesc.locked, 0);  // software draws through the kept pixels
  EXPECT_EQ(qVidLockRenderBuffer(), 0);
  EXPECT_EQ(qVidIsRenderBufferLocked(), 1);
  uint16_t* kept = qVidGetRenderBufferPixels();
  EXPECT_EQ(qVidLockRenderBuffer(), 0);  // a second lock changes nothing
  // Locks are a state and not a count. After two locks this one unlock releases the buffer, and
  // unlocking again is harmless and still returns 0, so nested users must not unlock on behalf of
  // an outer one.
  EXPECT_EQ(qVidUnlockRenderBuffer(), 0);
  EXPECT_EQ(qVidUnlockRenderBuffer(), 0);
  EXPECT_EQ(qVidIsRenderBufferLocked(), 0);
  EXPECT_EQ(qVidLockRenderBuffer(), 0);
  // Locking again yields the same address, so the pixel pointer outlives an unlock as long as the
  // buffers are not swapped.
  EXPECT_EQ(qVidGetRenderBufferPixels(), kept);
  qVidUnlockRenderBuffer();
  qVidClose();

  ASSERT_EQ(open(2), 0);  // low resolution: locked for the targets, then unlocked at once
  EXPECT_EQ(qVidLockBackBuffer(), 0);
  EXPECT_EQ(qVidBackBufferDesc.locked, 0);
  EXPECT_EQ(qVidBackBufferDesc.attached, 1);
  qVidClose();

  // The second argument of open selects the Direct3D configuration. Here the lock must be paired
  // with an unlock, unlike the two configurations above where it does not stay held.
  ASSERT_EQ(open(5, 1), 0);  // Direct3D: the back buffer stays locked for 2D work
  EXPECT_EQ(qVidLockBackBuffer(), 0);
  EXPECT_EQ(qVidBackBufferDesc.locked, 1);
  EXPECT_EQ(qVidUnlockBackBuffer(), 0);
  EXPECT_EQ(qVidRenderBufferDesc.attached, 1);
}

TEST_F(VideoTest, LostSurfacesAreRestoredAndTheCallRepeated) {
  ASSERT_EQ(open(5), 0);
  uint16_t* render = qVidGetRenderBufferPixels();
  pixel(qVidBackBufferDesc, 1, 1) = 0x5555;
  // Surfaces are lost three times, once before each kind of call that has to recover: a present, a
  // lock and a copy between buffers.
  platTestLoseSurfaces();
  EXPECT_EQ(qVidPresent(nullptr, nullptr, 1, 0), 1);
  // Index 641 is pixel (1, 1), 1 * 640 + 1. The value written before the loss must still be shown
  // after the restore.
  EXPECT_EQ(screen()[641], 0x5555);
  platTestLoseSurfaces();
  EXPECT_EQ(qVidLockRenderBuffer(), 0);
  EXPECT_EQ(qVidGetRenderBufferPixels(), render);
  qVidUnlockRenderBuffer();
  platTestLoseSurfaces();
  EXPECT_EQ(qVidHookTable.copyBackToRender(nullptr, nullptr), 0);
  EXPECT_EQ(pixel(qVidRenderBufferDesc, 1, 1), 0x5555);
}

TEST_F(VideoTest, ClearsFillOnlyWhenEnabled) {
  ASSERT_EQ(open(5), 0);
  qVidSetClearColor(0x1234);
  // A clear that is turned off still returns 0, so the status does not tell whether anything was
  // filled.
  EXPECT_EQ(qVidClearBackBuffer(nullptr), 0);
  EXPECT_EQ(pixel(qVidBackBufferDesc, 0, 0), 0);
  EXPECT_EQ(qVidSetClearEnable(1), 0);
  // Right and bottom are exclusive: columns 10 to 29 and rows 20 to 39 are filled, which the four
  // pixels below test on both sides of the edge.
  QVidRect r{10, 20, 30, 40};
  EXPECT_EQ(qVidClearBackBuffer(&r), 0);
  EXPECT_EQ(pixel(qVidBackBufferDesc, 10, 20), 0x1234);
  EXPECT_EQ(pixel(qVidBackBufferDesc, 29, 39), 0x1234);
  EXPECT_EQ(pixel(qVidBackBufferDesc, 30, 39), 0);
  EXPECT_EQ(pixel(qVidBackBufferDesc, 9, 20), 0);
  EXPECT_EQ(qVidClearRenderBuffer(nullptr), 0);
  EXPECT_EQ(pixel(qVidRenderBufferDesc, 639, 479), 0x1234);
  EXPECT_EQ(qVidClearDepth(nullptr), 0);  // no depth buffer in software mode
}

TEST_F(VideoTest, CapturesCopyTheBufferThatIsLocked) {
  ASSERT_EQ(open(4), 0);
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 640; ++x) {
      // The two buffers get different patterns, so a capture from the wrong one is noticed: pixel
      // (1, 1) is 65 in the back buffer and 2 in the render buffer.
      pixel(qVidBackBufferDesc, x, y) = uint16_t(x ^ (y << 6));
      pixel(qVidRenderBufferDesc, x, y) = uint16_t(x + y);
    }
  // The present has to come after the back buffer is filled, because the front buffer capture is
  // compared with the back buffer's contents.
  qVidPresent(nullptr, nullptr, 1, 0);
  for (int which : {0, 1, 2}) {
    SCOPED_TRACE(which);
    QImage* copy = qVidCaptureBuffer(which);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->width, 640);
    EXPECT_EQ(copy->height, 400);
    // The pitch is counted in pixels; 640 pixels of 16 bits would be 1280 bytes.
    EXPECT_EQ(copy->pitch, 640);
    EXPECT_EQ(copy->flags, kQImgFlag16Bit | kQImgFlagOwnsPixels);
    const auto* px = static_cast<const uint16_t*>(copy->pixels);
    qVidBufferDesc& b = which == 0 ? qVidRenderBufferDesc : qVidBackBufferDesc;  // front shows the back buffer
    bool same = true;
    for (int y = 0; y < 400 && same; ++y)
      for (int x = 0; x < 640 && same; ++x) same = px[y * 640 + x] == pixel(b, x, y);
    EXPECT_TRUE(same);
    // The caller owns the captured image and has to free it; its flags show that the pixels go
    // with it.
    qImgFree(copy);
    EXPECT_EQ(qVidRenderBufferDesc.locked + qVidBackBufferDesc.locked + qVidFrontBufferDesc.locked, 0);
  }
  EXPECT_EQ(qVidCaptureBuffer(3), nullptr);
  EXPECT_EQ(qVidCaptureBuffer(-1), nullptr);
  // The caller's own lock survives a capture.
  ASSERT_EQ(qVidLockRenderBuffer(), 0);
  // The render buffer is already locked here. The capture must use that lock and leave it in
  // place, while in the loop above it had to release the lock it took itself.
  QImage* copy = qVidCaptureBuffer(0);
  ASSERT_NE(copy, nullptr);
  qImgFree(copy);
  EXPECT_EQ(qVidIsRenderBufferLocked(), 1);
  qVidUnlockRenderBuffer();
}

TEST_F(VideoTest, CaptureRectKeepsRelativePlacesAndSkipsWhatLiesOutside) {
  ASSERT_EQ(open(5), 0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) pixel(qVidBackBufferDesc, x, y) = uint16_t(1 + y * 4 + x);
  QImage* image = makeImage(6, 6, [](int, int) { return uint16_t(0xEEEE); });
  // The rectangle is 6 x 6, like the image, and starts two pixels outside the buffer. Buffer pixel
  // (0, 0) therefore lands at image (2, 2), and (3, 3), holding 1 + 12 + 3 = 16, at (5, 5). The
  // first two rows and columns keep their old 0xEEEE.
  QVidRect r{-2, -2, 4, 4};
  EXPECT_EQ(qVidCaptureRect(1, &r, image), image);
  const auto* px = static_cast<const uint16_t*>(image->pixels);
  EXPECT_EQ(px[0], 0xEEEE);  // cut off by the buffer's edge
  EXPECT_EQ(px[1 * 6 + 5], 0xEEEE);
  EXPECT_EQ(px[2 * 6 + 2], 1);
  EXPECT_EQ(px[5 * 6 + 5], 16);
  // The first rectangle starts just past the last column, 639; the second has equal left and right
  // edges. Neither leaves a pixel to copy, and that gives null just as an unknown buffer number
  // does.
  QVidRect outside{640, 0, 650, 10}, empty{5, 5, 5, 9};
  EXPECT_EQ(qVidCaptureRect(1, &outside, image), nullptr);
  EXPECT_EQ(qVidCaptureRect(1, &empty, image), nullptr);
  EXPECT_EQ(qVidCaptureRect(7, &r, image), nullptr);
  qImgFree(image);
}

// An 8 x 8 image: black border (transparent when keyed), distinct colours inside.
uint16_t bordered(int x, int y) { return (x == 0 || y == 0 || x == 7 || y == 7) ? 0 : uint16_t(0x100 + y * 8 + x); }

TEST_F(VideoTest, ImageBlitsAreClippedToTheBackBuffer) {
  ASSERT_EQ(open(5), 0);
  struct Case {
    const char* what;
    int x, y;
    QVidRect src;  // left < 0: whole image
    int keyed;
    // Zero means that some of the image was drawn. Otherwise it tells how far off the image lies:
    // x 640 is 1 past the last column 639, y 490 is 11 past the last row 479, and 8 columns from
    // -20 end at -12.
    int32_t status;
    int firstCol, firstRow;  // first image column and row that reach the buffer
    int destX, destY, cols, rows;
  } cases[] = {
      {"inside", 100, 50, {-1, 0, 0, 0}, 0, 0, 0, 0, 100, 50, 8, 8},
      {"keyed", 100, 50, {-1, 0, 0, 0}, 1, 0, 0, 0, 100, 50, 8, 8},
      {"left of the buffer", -3, 10, {-1, 0, 0, 0}, 0, 0, 3, 0, 0, 10, 5, 8},
      {"above the buffer", 10, -6, {-1, 0, 0, 0}, 0, 0, 0, 6, 10, 0, 8, 2},
      {"past the right edge", 636, 10, {-1, 0, 0, 0}, 0, 0, 0, 0, 636, 10, 4, 8},
      {"past the bottom", 10, 476, {-1, 0, 0, 0}, 0, 0, 0, 0, 10, 476, 8, 4},
      {"source part", 20, 30, {2, 3, 6, 5}, 0, 0, 2, 3, 20, 30, 4, 2},
      {"at the right edge", 640, 10, {-1, 0, 0, 0}, 0, 1, 0, 0, 0, 0, 0, 0},
      {"beyond the bottom", 10, 490, {-1, 0, 0, 0}, 0, 11, 0, 0, 0, 0, 0, 0},
      {"wholly left", -20, 10, {-1, 0, 0, 0}, 0, -12, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QImage* image = makeImage(8, 8, bordered);
    image->flags |= c.keyed ? kQImgFlagAlpha : 0;
    ASSERT_NE(qVidCreateImageSurface(image, QVidMemory::System), nullptr);
    EXPECT_FALSE(image->flags & kQImgFlagOwnsPixels);  // the pixels moved into the surface
    qVidSetClearEnable(1);
    // The image holds only 0 and values from 0x109 to 0x136, so 0x7777 marks every pixel that the
    // blit left untouched.
    qVidSetClearColor(0x7777);
    qVidClearBackBuffer(nullptr);
    EXPECT_EQ(qVidBlitImage(image, c.x, c.y, c.src.left < 0 ? nullptr : &c.src), c.status);
    int drawn = 0;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) {
        uint16_t p = pixel(qVidBackBufferDesc, x, y);
        // For the images that miss the buffer, cols and rows are 0, so no pixel counts as inside
        // and the whole buffer must still have the clear colour.
        bool inside = x >= c.destX && x < c.destX + c.cols && y >= c.destY && y < c.destY + c.rows;
        if (!inside) {
          if (p != 0x7777) ADD_FAILURE() << "drawn outside at " << x << "," << y;
          continue;
        }
        // Maps the buffer pixel back to the image pixel that belongs there. With the image at x
        // -3, buffer column 0 must show image column 3.
        uint16_t want = bordered(c.firstCol + x - c.destX, c.firstRow + y - c.destY);
        // Black pixels of a keyed image are skipped by the blit, so the background shows through
        // the border.
        if (c.keyed && want == 0) want = 0x7777;
        EXPECT_EQ(p, want) << x << "," << y;
        ++drawn;
      }
    // Confirms that the whole expected rectangle was compared, for example 5 * 8 = 40 pixels when
    // three columns are cut off at the left.
    EXPECT_EQ(drawn, c.cols * c.rows);
    qImgFree(image);
  }
}

TEST_F(VideoTest, ImageBlitHookMakesTheSurfaceAndStretches) {
  ASSERT_EQ(open(5), 0);
  QImage* image = makeImage(2, 2, [](int x, int y) { return uint16_t(1 + y * 2 + x); });
  QVidRect dst{10, 10, 14, 14};
  // No surface was made beforehand; the hook creates it on first use. The 2 x 2 image fills a 4 x
  // 4 rectangle, so each image pixel covers a 2 x 2 block: (11, 11) still shows 1, and (12, 10)
  // shows 2.
  EXPECT_EQ(qVidHookTable.blitImage(image, 0, nullptr, &dst), 0);
  ASSERT_NE(image->surface, nullptr);
  EXPECT_EQ(pixel(qVidBackBufferDesc, 10, 10), 1);
  EXPECT_EQ(pixel(qVidBackBufferDesc, 11, 11), 1);
  EXPECT_EQ(pixel(qVidBackBufferDesc, 12, 10), 2);
  EXPECT_EQ(pixel(qVidBackBufferDesc, 13, 13), 4);
  // Releasing the surface forgets it and the pixels that lived in it.
  PlatSurface* surface = image->surface;
  // The address is saved first because the call clears the image's own pointer. The returned value
  // is only compared and must not be used as a live surface.
  EXPECT_EQ(qVidHookTable.releaseImageSurface(image), surface);
  EXPECT_EQ(image->surface, nullptr);
  EXPECT_EQ(image->pixels, nullptr);
  qImgFree(image);
  // A palettised image has no 16-bit pixels to move into a surface.
  QImage* indexed = makeImage(2, 2, [](int, int) { return uint16_t(0); });
  indexed->paletteCount = 4;
  EXPECT_EQ(qVidCreateImageSurface(indexed, QVidMemory::System), nullptr);
  // The status is 0 even for an image that cannot be given a surface.
  EXPECT_EQ(qVidHookTable.blitImage(indexed, 0, nullptr, nullptr), 0);
  qImgFree(indexed);
}

// Resampling an image whose pixels live in a surface leaves it owning its
// new pixels and without the old surface; a blit makes a surface of the new
// size again (the leak checker sees the new block freed with the image).
TEST_F(VideoTest, ResampledSurfaceImageOwnsItsNewPixels) {
  ASSERT_EQ(open(5), 0);
  QImage* image = makeImage(4, 2, [](int x, int y) { return uint16_t(1 + y * 4 + x); });
  ASSERT_NE(qVidCreateImageSurface(image, QVidMemory::System), nullptr);
  ASSERT_FALSE(image->flags & kQImgFlagOwnsPixels);
  qImgResampleSquare(image, 2);
  EXPECT_EQ(image->surface, nullptr);
  EXPECT_TRUE(image->flags & kQImgFlagOwnsPixels);
  ASSERT_NE(image->pixels, nullptr);
  const auto* px = static_cast<const uint16_t*>(image->pixels);
  // Nearest sampling from 4 x 2 to 2 x 2 keeps columns 0 and 2 of both rows: 1 and 3, then 5 and
  // 7.
  EXPECT_EQ(px[0], 1);
  EXPECT_EQ(px[1], 3);
  EXPECT_EQ(px[2], 5);
  EXPECT_EQ(px[3], 7);
  EXPECT_EQ(qVidHookTable.blitImage(image, 0, nullptr, nullptr), 0);
  ASSERT_NE(image->surface, nullptr);
  // Without a destination rectangle the image goes to the top left corner at its own size. The old
  // 4 x 2 pixels would have given 6 here, so 7 proves that the surface was made from the new ones.
  EXPECT_EQ(pixel(qVidBackBufferDesc, 1, 1), 7);
  qImgFree(image);
}

TEST_F(VideoTest, ImageBlitWithoutABackBufferIsNotASuccess) {
  QImage* image = makeImage(4, 4, [](int, int) { return uint16_t(1); });
  // Video is never opened in this test, so both ways to blit must report that instead of 0, which
  // callers take as drawn.
  EXPECT_EQ(qVidBlitImage(image, 0, 0, nullptr), kQVidNotOpen);
  EXPECT_EQ(qVidHookTable.blitImage(image, 0, nullptr, nullptr), kQVidNotOpen);
  qImgFree(image);
}

TEST(QVidClampSpan, ReportsHowFarTheValueMoved) {
  struct Case {
    int32_t value, lo, hi, moved, result;
  } cases[] = {{-5, 0, 639, -5, 0}, {0, 0, 639, 0, 0}, {639, 0, 639, 0, 639}, {700, 0, 639, 61, 639}, {5, 0, 639, 0, 5}};
  for (const Case& c : cases) {
    int32_t v = c.value;
    // The value is clamped in place and the result is the signed distance it moved: 700 becomes
    // 639 and gives 61, -5 becomes 0 and gives -5. Both limits are inclusive, so 639 is unchanged.
    EXPECT_EQ(qVidClampSpan(&v, c.lo, c.hi), c.moved) << c.value;
    EXPECT_EQ(v, c.result);
  }
}

TEST_F(VideoTest, FogColourReachesTheDeviceOnlyWhenItChanged) {
  const float fog[3] = {0.1f, 0.2f, 0.3f};
  qVidSetFogColor(fog);
  // Colours come in as 0 to 1 and are stored as 0 to 255, so 0.3 becomes 76.5. Setting fills only
  // the setup copy; the colour in force stays 0 until it is applied.
  EXPECT_FLOAT_EQ(qVidFogColorSetup[2], 76.5f);
  EXPECT_FLOAT_EQ(qVidFogColorInForce[2], 0.0f);
  qVidApplyFogColor();
  EXPECT_FLOAT_EQ(qVidFogColorInForce[0], 25.5f);
  EXPECT_FLOAT_EQ(qVidFogColorInForce[2], 76.5f);
  const float shade[3] = {1.0f, 0.0f, 0.5f};
  qVidSetShadeColor(shade);
  // The shade colour is scaled the same way but takes effect at once, with no apply step.
  EXPECT_FLOAT_EQ(qVidShadeColor[0], 255.0f);
  EXPECT_FLOAT_EQ(qVidShadeColor[2], 127.5f);
}

}  // namespace
