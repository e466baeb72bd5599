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
