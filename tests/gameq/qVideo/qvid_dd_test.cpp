// The display driver: device enumeration and its limits, device selection,
// the memory and AGP queries, the Direct3D flip chain, the text section and
// the window helpers.
#include <gtest/gtest.h>

#include <string>

#include "qutl_sys.h"
#include "qvid_fixture.h"

namespace {

using qvidtest::makeImage;
using qvidtest::pixel;
using qvidtest::screen;
using qvidtest::VideoTest;

// Only the description is set, so the rest of the record keeps the defaults of PlatTestDisplay; a
// test then changes just the fields its case depends on.
PlatTestDisplay display(const char* description) {
  PlatTestDisplay d;
  d.description = description;
  return d;
}

TEST_F(VideoTest, TheOneDisplayListsItsReferenceDriverAndEveryModeThatFits) {
  ASSERT_EQ(qVidGetDeviceCount(), 1);
  EXPECT_EQ(qVidGetDriverCount(), 1);
  QVidDevice* d = qVidGetDevice(0);
  EXPECT_STREQ(d->name, "Display");
  EXPECT_STREQ(qVidGetDeviceNameAt(0), "Primary display");
  EXPECT_STREQ(qVidGetDeviceName(), "Primary display");
  EXPECT_STREQ(qVidGetDriverName(), "GameQ");  // no Direct3D driver selected
  // The primary display has a null GUID, as in DirectDraw enumeration; a further display gets a
  // pointer, which the next test checks on its second device.
  EXPECT_EQ(d->guidPointer, nullptr);
  EXPECT_EQ(d->videoTotal, 32 << 20);
  EXPECT_EQ(d->videoFreeBeyondTextures, 12 << 20);
  ASSERT_EQ(d->driverCount, 1);
  EXPECT_STREQ(d->drivers[0].name, "reference");
  EXPECT_EQ(d->drivers[0].caps.maxTexW, 256);
  // 320-wide modes are too narrow.
  ASSERT_EQ(d->modeCount, 7);
  EXPECT_STREQ(d->modes[0].name, "640x400x16");
  EXPECT_STREQ(d->modes[6].name, "1600x1200x16");
  EXPECT_EQ(d->modes[6].valid, 1);
  // Index -1 is accepted and finds mode 6 although no device has been selected, while -2 and the
  // index just past the single display find nothing. Type 10 is the 1600x1200 mode; types 3 and 4
  // are refused for this display, as are 11 and 32.
  struct Case {
    int device, type, has;
  } cases[] = {{-1, 6, 1}, {0, 5, 1}, {0, 10, 1}, {0, 4, 0}, {0, 3, 0}, {0, 11, 0}, {0, 32, 0}, {1, 6, 0}, {-2, 6, 0}};
  for (const Case& c : cases) EXPECT_EQ(qVidDeviceHasMode(c.device, c.type), c.has) << c.device << " " << c.type;
}

// Three 16-bit buffers take 1600 x 1200 x 2 x 3 = 11,520,000 bytes, so the first display sits
// exactly on the limit and the second is one KB under it.
TEST_F(VideoTest, The1600ModeNeedsRoomForThreeBuffersBeyondTextures) {
  PlatTestVideoOptions o;
  o.displays = {display("enough"), display("short")};
  // 11,520,000 bytes is exactly 11,250 KB beyond the textures.
  o.displays[0].videoFreeKB = o.displays[0].textureFreeKB + 11250;
  // One KB too little costs this display type 10 but leaves type 9, so the room is checked mode by
  // mode and not for the device as a whole.
  o.displays[1].videoFreeKB = o.displays[1].textureFreeKB + 11249;
  start(o);
  ASSERT_EQ(qVidGetDeviceCount(), 2);
  EXPECT_EQ(qVidDeviceHasMode(0, 10), 1);
  EXPECT_EQ(qVidDeviceHasMode(1, 10), 0);
  EXPECT_EQ(qVidDeviceHasMode(1, 9), 1);
  EXPECT_NE(qVidGetDevice(1)->guidPointer, nullptr);
}

TEST_F(VideoTest, AFifthDisplayIsIgnored) {
  PlatTestVideoOptions o;
  o.displays = {display("one"), display("two"), display("three"), display("four"), display("five")};
  // Capture has to begin before start, because the devices are enumerated, and the messages about
  // them written, while start runs.
  testing::internal::CaptureStderr();
  start(o);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(qVidGetDeviceCount(), 4);
  EXPECT_EQ(qVidGetDriverCount(), 4);
  EXPECT_STREQ(qVidGetDeviceNameAt(3), "four");
  EXPECT_NE(log.find("Device [Display] - five\n\nCan't handle this many devices - IGNORING THE REST"), std::string::npos)
      << log;
}

TEST_F(VideoTest, ADeviceWithoutUsableDriversGivesItsRecordToTheNext) {
  PlatTestVideoOptions o;
  o.displays = {display("no drivers"), display("caps fail"), display("usable")};
  // The copies are taken while the reference caps are still intact. Changing software first and
  // copying it afterwards would make mono and deep fail the hardware check too, and their own
  // reasons would not reach the log.
  PlatDevice3DCaps software = platDevice3DReferenceCaps(), mono = software, deep = software;
  software.hardware = false;
  mono.rgb = false;
  deep.depthBits = 24;
  o.displays[0].drivers = {software, mono, deep};
  // This display drops out for another reason than the first: its info query fails. Neither may
  // leave an entry behind, so the third display must end up at index 0.
  o.displays[1].infoFails = true;
  testing::internal::CaptureStderr();
  start(o);
  std::string log = testing::internal::GetCapturedStderr();
  ASSERT_EQ(qVidGetDeviceCount(), 1);
  EXPECT_STREQ(qVidGetDeviceNameAt(0), "usable");
  EXPECT_EQ(qVidGetDriverCount(), 1);
  for (const char* line : {"-----SKIPPED - Does not interface with hardware\n", "-----SKIPPED - Does not support RGB color\n",
                           "-----SKIPPED - Does not support 16-bit Z buffer\n", "No useable drivers\n",
                           "DRIVER:reference - Reference 3D device\n+++++OK\n"})
    EXPECT_NE(log.find(line), std::string::npos) << line;
}

TEST_F(VideoTest, AnAgpDeviceLosesItsFlagOnceInUseButKeepsItsMark) {
  PlatTestVideoOptions o;
  o.displays = {display("agp card"), display("long name")};
  o.displays[0].nonLocalMemory = true;
  o.displays[1].nonLocalMemory = true;
  // The name has 30 characters. It is cut to 26 so that the five characters of [AGP] still fit,
  // which gives 31 in all; the mark is kept whole at the cost of the name.
  o.displays[1].name = "AVeryLongDisplayDriverNameOf30";
  start(o);
  EXPECT_STREQ(qVidGetDevice(0)->name, "Display[AGP]");
  EXPECT_STREQ(qVidGetDevice(1)->name, "AVeryLongDisplayDriverName[AGP]");
  EXPECT_EQ(qVidIsAgpDevice(0), 1);
  EXPECT_EQ(qVidIsAgpDevice(-1), 1);
  EXPECT_EQ(qVidSelectDevice(0), 1);
  ASSERT_EQ(open(5, 1), 0);
  // Before the open, -1 reported AGP; with device 0 in use it reports 0. The second device still
  // reports 1, so the flag is cleared for the device in use and not for the whole list.
  EXPECT_EQ(qVidIsAgpDevice(-1), 0);
  EXPECT_EQ(qVidIsAgpDevice(1), 1);
  EXPECT_EQ(qVidIsAgpDevice(4), 0);
  EXPECT_STREQ(qVidGetDevice(0)->name, "Display[AGP]");
}

// A refused index has to reset everything a selection sets: the render mode, the selected driver
// and the present entry of the driver table. The selected device falls back to device 0 and does
// not become null.
TEST_F(VideoTest, SelectingDevicesSwitchesTheRenderModeAndRefusesUnknownIndices) {
  EXPECT_EQ(qVidHasCaps(3), 1);  // software rendering can do everything it needs
  EXPECT_EQ(qVidSelectDevice(0), 1);
  EXPECT_EQ(qVidRenderMode, 1);
  EXPECT_EQ(qVidDriverTable.present, &qVidPresentFlip);
  EXPECT_STREQ(qVidGetDriverName(), "Reference 3D device");
  EXPECT_EQ(qVidHasCaps(1), 1);
  EXPECT_EQ(qVidHasCaps(2), 1);
  // An index from the settings store that names no device gives software rendering.
  for (int bad : {1, 4, 999, -2}) {
    // Hardware mode is selected again before each bad index. Without this, the passes after the
    // first would start in software mode and could not show that the bad index caused the change.
    qVidSelectDevice(0);
    EXPECT_EQ(qVidSelectDevice(bad), 0) << bad;
    EXPECT_EQ(qVidRenderMode, 0) << bad;
    EXPECT_EQ(qVidGetSelectedDriver(), nullptr);
    EXPECT_EQ(qVidGetSelectedDevice(), qVidGetDevice(0));
  }
  EXPECT_EQ(qVidSelectDevice(-1), 0);
  EXPECT_EQ(qVidDriverTable.present, &qVidPresentBlit);

  PlatTestVideoOptions o;
  // A driver that cannot clamp texture addresses is still usable: it can be selected and passes
  // caps query 1, and the missing feature shows up in query 2 alone.
  PlatDevice3DCaps noClamp = platDevice3DReferenceCaps();
  noClamp.clampAddress = false;
  o.displays[0].drivers = {noClamp};
  start(o);
  qVidSelectDevice(0);
  EXPECT_EQ(qVidHasCaps(1), 1);
  EXPECT_EQ(qVidHasCaps(2), 0);
}

TEST_F(VideoTest, MemoryQueries) {
  PlatTestVideoOptions o;
  o.displays = {display("split"), display("shared")};
  // Equal video and texture totals make this a display with one shared pool, so its free figure is
  // worked out differently from that of the split display.
  o.displays[1].videoTotalKB = o.displays[1].textureTotalKB = 8192;
  o.displays[1].videoFreeKB = 6000;
  start(o);
  // Both start at 1 so that the zeros below prove the failing call wrote its outputs.
  int32_t total = 1, freeBytes = 1;
  EXPECT_EQ(qVidGetVideoMemory(0, &total, &freeBytes), 0);  // software mode
  EXPECT_EQ(total, 0);
  EXPECT_EQ(freeBytes, 0);
  EXPECT_EQ(qVidGetTextureMemory(-1, &total, &freeBytes), 0);  // no display open
  qVidSelectDevice(0);
  EXPECT_EQ(qVidGetVideoMemory(0, &total, &freeBytes), 1);
  EXPECT_EQ(total, 32 << 20);
  // With separate pools the texture memory is taken off the free video memory: 28 MB - 16 MB = 12
  // MB, the same amount the device record holds as videoFreeBeyondTextures.
  EXPECT_EQ(freeBytes, (28 << 20) - (16 << 20));
  EXPECT_EQ(qVidGetVideoMemory(1, &total, &freeBytes), 1);
  EXPECT_EQ(total, 8192 * 1024);
  // The shared pool has 6000 x 1024 = 6,144,000 bytes free; less the fixed 2,048,000 that leaves
  // 4,096,000. Subtracting the 8 MB texture total here would go below zero.
  EXPECT_EQ(freeBytes, 6000 * 1024 - 2048000);  // video and texture memory are one
  EXPECT_EQ(qVidGetVideoMemory(7, &total, &freeBytes), 0);
  ASSERT_EQ(open(5, 1), 0);
  EXPECT_EQ(qVidGetVideoMemory(-1, &total, &freeBytes), 1);
  EXPECT_EQ(freeBytes, (28 << 20) - (16 << 20));
  EXPECT_EQ(qVidGetTextureMemory(-1, &total, &freeBytes), 1);
  EXPECT_EQ(total, 16 << 20);
  EXPECT_EQ(qVidGetTextureMemory(1, &total, &freeBytes), 1);
  EXPECT_EQ(total, 8192 * 1024);
  EXPECT_EQ(qVidErrorName(kQVidErrOutOfVideoMemory, "test", 1), -1);  // asks both queries as well
}

TEST_F(VideoTest, Direct3DModePresentsByFlippingTheRenderBuffer) {
  qVidSelectDevice(0);
  ASSERT_EQ(open(5, 1), 0);
  EXPECT_EQ(qVidRenderMode, 1);
  ASSERT_EQ(qVidLockRenderBuffer(), 0);
  pixel(qVidRenderBufferDesc, 3, 3) = 0x0123;
  qVidUnlockRenderBuffer();
  // Drawing goes to the render buffer, which must be unlocked before the present. The three
  // presents in this test are expected to return 1, 2 and 3 in turn.
  EXPECT_EQ(qVidPresent(nullptr, nullptr, 1, 0), 1);
  EXPECT_EQ(screen()[3 * 640 + 3], 0x0123);
  // The variant copies the 2D back buffer over the render buffer first.
  ASSERT_EQ(qVidLockBackBuffer(), 0);
  pixel(qVidBackBufferDesc, 4, 4) = 0x0456;
  qVidUnlockBackBuffer();
  EXPECT_EQ(qVidPresent(nullptr, nullptr, 1, 1), 2);
  EXPECT_EQ(screen()[4 * 640 + 4], 0x0456);
  uint32_t shown = platTestPresentCount();
  qVidFlipToGdi();
  EXPECT_EQ(platTestPresentCount(), shown);  // the picture stays, nothing new is presented
  // Losing the surfaces must not make the next present fail: it still returns its value and puts
  // exactly one more picture on the screen.
  platTestLoseSurfaces();
  EXPECT_EQ(qVidPresent(nullptr, nullptr, 1, 0), 3);
  EXPECT_EQ(platTestPresentCount(), shown + 1);
}

TEST_F(VideoTest, TheTextSectionGrowsForImagesLargerThanTheScreen) {
  ASSERT_EQ(open(5), 0);
  QImage* image = makeImage(800, 600, [](int, int) { return uint16_t(0x1111); });
  QVidTextDC* dc = nullptr;
  ASSERT_EQ(qVidGetTextDC(image, &dc), 1);
  ASSERT_NE(dc, nullptr);
  ASSERT_GE(dc->width, 800);
  ASSERT_GE(dc->height, 600);
  EXPECT_EQ(dc->greenMask, 0x07E0u);
  // Pitch counts bytes and the section may be wider than the image, so the row is found through a
  // byte pointer and not as y * 800. Because dc is captured by reference, the lambda also works on
  // the section returned by the second qVidGetTextDC call.
  auto at = [&](int x, int y) -> uint16_t& {
    return reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(dc->pixels) + y * dc->pitch)[x];
  };
  // The image's last pixel lies outside a 640x480 section, so it survives the trip only if the
  // section has really grown in both directions.
  at(799, 599) = 0xABCD;
  at(10, 10) = 0x2222;
  ASSERT_EQ(qVidTakeTextPixels(image), 1);
  const auto* px = static_cast<const uint16_t*>(image->pixels);
  EXPECT_EQ(px[599 * 800 + 799], 0xABCD);
  EXPECT_EQ(px[10 * 800 + 10], 0x2222);
  EXPECT_EQ(px[10 * 800 + 11], 0x1111);  // blank section pixels leave the image alone
  ASSERT_EQ(qVidGetTextDC(image, &dc), 1);
  EXPECT_EQ(at(799, 599), 0);  // cleared for the next text
  qImgFree(image);
}

TEST_F(VideoTest, WindowHelpers) {
  ASSERT_EQ(open(5), 0);
  PlatRect client = platWindowClientOnScreen(frame.Window());
  QVidRect r = qVidGetWindowRect();
  EXPECT_EQ(r.right - r.left, client.right - client.left);
  platWindowShow(frame.Window(), PlatShow::Minimise);
  qVidRestoreIconic();
  EXPECT_FALSE(platWindowIsMinimised(frame.Window()));
  qVidClose();
  // The same steps as above, now after qVidClose: the window must stay minimised.
  platWindowShow(frame.Window(), PlatShow::Minimise);
  qVidRestoreIconic();  // only while video is open
  EXPECT_TRUE(platWindowIsMinimised(frame.Window()));
  // The call returns a display count. Balanced hide and show calls leave it at 0, so one more hide
  // gives -1; a missing show on close would give -2.
  EXPECT_EQ(platCursorShow(false), -1);  // video open hid it and close showed it again
}

TEST_F(VideoTest, AWindowedDisplayNeverLocksTheFrontAndReleasesEverythingOnClose) {
  ASSERT_EQ(open(5, 0, 0), 0);
  EXPECT_EQ(qVidFrontBufferDesc.lockSeen, 0);
  // In a window the call still returns 0, but nothing gets locked, so callers must look at the
  // descriptor's locked field before they touch front buffer pixels.
  EXPECT_EQ(qVidLockFrontBuffer(), 0);
  EXPECT_EQ(qVidFrontBufferDesc.locked, 0);
  pixel(qVidBackBufferDesc, 0, 0) = 0x0042;
  EXPECT_EQ(qVidPresent(nullptr, nullptr, 1, 0), 1);
  EXPECT_EQ(screen()[0], 0x0042);
  EXPECT_EQ(qVidClose(), 0);
  EXPECT_EQ(qVidFrontBufferDesc.surface, nullptr);
  EXPECT_EQ(qVidBackBufferDesc.surface, nullptr);
  // The count covers all surfaces of the test platform, so it also catches one that no descriptor
  // points to any more.
  EXPECT_EQ(platTestSurfaceCount(), 0);
  ASSERT_EQ(open(5, 0, 0), 0);  // and opens again cleanly
}

TEST_F(VideoTest, TheGraphicsFlagsPlaceTheOffScreenBuffers) {
  ASSERT_EQ(open(5), 0);
  EXPECT_EQ(platSurfacePlacement(qVidBackBufferDesc.surface), PlatPlacement::System);
  // Only the low-resolution modes and AGP devices give images surfaces of their own here.
  QImage* image = makeImage(4, 4, [](int, int) { return uint16_t(1); });
  EXPECT_EQ(qVidHookTable.createImageSurface(image), nullptr);
  qVidClose();
  // The flag is added while video is closed, so that the following open, which creates the
  // buffers, can take it into account.
  QSetting* flags = qSysAddSetting("GfxFlags_SW", kQSettingDword, 4, kQScopeUser);
  ASSERT_NE(flags, nullptr);
  flags->value.i32 = 0x10000;  // all video buffer
  ASSERT_EQ(open(3), 0);
  EXPECT_EQ(platSurfacePlacement(qVidRenderBufferDesc.surface), PlatPlacement::Video);
  PlatSurface* surface = qVidHookTable.createImageSurface(image);
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(platSurfacePlacement(surface), PlatPlacement::Video);
  qImgFree(image);
  // The settings are dropped so that the placement flag does not carry over into a later test.
  qSysFreeSettings();
}

}  // namespace
