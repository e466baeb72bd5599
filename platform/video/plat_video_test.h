// Test hooks of the display: the display format, padded rows, fake display
// devices, what the screen shows, and lost surfaces. Only tests include this.
// platTestBegin puts every option back to its default.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plat_device3d.h"

struct PlatTestDisplay {
  std::string name = "Display";
  std::string description = "Primary display";
  bool infoFails = false;  // asking for its capabilities fails
  bool nonLocalMemory = false;
  uint32_t videoTotalKB = 32768, videoFreeKB = 28672, textureTotalKB = 16384, textureFreeKB = 16384;
  std::vector<PlatDevice3DCaps> drivers = {platDevice3DReferenceCaps()};  // at most 4 are listed
  // Listed display modes (width, height, bits); empty: the usual 16-bit list.
  std::vector<std::vector<int>> modes;
};

struct PlatTestVideoOptions {
  int displayGreenBits = 6;  // 6: a 5-6-5 display, 5: 5-5-5
  int pitchPadBytes = 0;  // extra bytes per surface row (rounded up to even)
  std::vector<PlatTestDisplay> displays = {PlatTestDisplay{}};
  std::string driverName = "reference";
};

void platTestSetVideoOptions(const PlatTestVideoOptions& options);
// What the screen shows now (the front surface as last presented); false
// when no display has shown anything.
bool platTestFrontBuffer(std::vector<uint16_t>* px, int* w, int* h);
// Pictures shown since platTestBegin.
uint32_t platTestPresentCount();
// Called after each picture shown on the main thread (null: none, the
// default), so a test can let time pass as a display paces a loop that never
// waits, a modal box's say, or look at the picture.
void platTestSetPresentHook(void (*hook)(void* user), void* user);
// Every surface becomes lost, as after a mode switch by another program.
void platTestLoseSurfaces();
// Surfaces not yet released.
int platTestSurfaceCount();
