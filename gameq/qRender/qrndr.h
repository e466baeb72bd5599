// The software renderer.
#pragma once

int qRndrInit();
int qRndrShutdown();

#include <cstdint>

struct QVidRect;

// The software rasteriser's target: pixels, clip rectangle (null keeps the
// clip size), bits per pixel (0 keeps the bytes per pixel), pitch in bytes.
int32_t qRndrSetTarget(uint16_t* pixels, const QVidRect* clip, int32_t bits, int32_t pitch);
// The screen effects' target.
void qRndrSetEffectTarget(uint16_t* pixels, int32_t width, int32_t height, int32_t pitch);
// Takes the fog colour (each component clamped to 0..1 in place) for the
// software fog tables.
void qRndrSetFogColor(float colour[3]);
