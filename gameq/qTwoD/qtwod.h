// The 2D layer: objects, dialogs, text and overlays.
#pragma once

#include <cstdint>

// The 2D overlay's target, set each time video locks the render or back buffer.
void qTwoDOverlaySetTarget(uint16_t* pixels, int32_t width, int32_t height, int32_t pitch);

struct QImage;
// Frees the image's hardware tile set and clears its slot; the image module
// calls it when it frees an image that has one.
void qTwoDFreeImageTiles(QImage* image);

// Updates and draws the 2D overlay group for this frame (the render walk
// calls it inside the frame when asked for the overlay).
void qTwoDOverlayUpdate(float frameTime);

// ---- text console ----------------------------------------------------------------

// A list of text lines whose last line is the current (input) line.
class CQTwoDTextList {
 public:
  // Adds one line built from a printf format and its arguments.
  int AddLineF(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // The text of the current (input) line.
  const char* GetCurrentLineText();
  // Removes all lines and rewinds the list.
  void Reset();
};

// A text console window with a one-line editor over its own text list.
class CQTwoDConsole {
 public:
  CQTwoDConsole();
  // Removes the console from the screen overlay, clears its text callback
  // and pops its command map.
  virtual ~CQTwoDConsole();
  CQTwoDConsole(const CQTwoDConsole&) = delete;
  CQTwoDConsole& operator=(const CQTwoDConsole&) = delete;
  CQTwoDTextList textList;
};
