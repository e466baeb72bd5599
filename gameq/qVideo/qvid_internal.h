// State shared by the video module's own files.
#pragma once

#include <cstdint>
#include <vector>

#include "qvid.h"

struct PlatDisplay;

namespace qvid {

struct State {
  int renderMode = 0;
  int modeType = 0;
  int bitsPerPixel = 0;
  int lowRes = 0;
  int fullScreen = 1;
  int open = 0;
  int bufferSwap = 0;
  int flipChain = 0;
  int clearEnable = 0;
  uint16_t clearColor = 0;
  int suspend = 0;
  int sceneDepth = 0;

  // The display format and what the packers derive from it.
  int rBits = 0, gBits = 0, bBits = 0;
  uint32_t rMask = 0, gMask = 0, bMask = 0;
  int rShift = 0, gShift = 0, bShift = 0;
  uint32_t rKeep = 0, gKeep = 0, bKeep = 0;
  // The four-channel (texture) format: red, green, blue, alpha.
  int aBits[4] = {};
  uint32_t aMasks[4] = {};
  int aShifts[4] = {};

  QVidDevice devices[kQVidMaxDevices] = {};
  int deviceCount = 0;
  int driverCount = 0;
  QVidDevice* selectedDevice = nullptr;
  QVidDriver3D* selectedDriver = nullptr;

  PlatDisplay* display = nullptr;
  PlatWindow* window = nullptr;
  QVidRect windowRect = {};

  // The text section; it grows to the largest image drawn into it.
  std::vector<uint16_t> text;
  QVidTextDC textDC = {};

  QVidPaletteEntry palette[256] = {};
  char paletteName[256] = {};
  uint8_t brightnessStep = 4;
};

State& state();
void resetState();

// The display-format result code of a platform status (0 for Ok).
int32_t resultCode(int32_t platStatus);
// Reports a failed platform call by its result code; -1 (0 for Ok).
int32_t report(int32_t platStatus, const char* source, int line);

// The buffer an image blit draws into: the render buffer in Direct3D mode,
// else the back buffer.
int32_t clippedBlit(qVidBufferDesc* target, QImage* image, int x, int y, const QVidRect* src,
                    const QVidRect* dst, int keyed);

void freeTextSection();

// Locks and unlocks a buffer for a copy of its pixels, also where drawing
// never locks it (the front buffer in a window, which still holds the last
// presented picture). 0, or the failure status.
int32_t lockForCopy(qVidBufferDesc* b);
int32_t unlockForCopy(qVidBufferDesc* b);

}  // namespace qvid

#define QVID_REPORT(status) qvid::report(static_cast<int32_t>(status), "gameq\\qVideo\\" QVID_SOURCE, __LINE__)
