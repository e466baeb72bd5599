// What the node rendering shares with the frame routines of the walk.
#pragma once

#include <cstdint>

#include "gcls.h"

// Opacity stack: push sets the renderer's opacity; pop sets the value below
// (1.0 when empty). Push answers false, changing nothing, when full.
bool gclsPushOpacity(float value);
void gclsPopOpacity();

// The clip-flag stack of the model module: push answers false when full.
bool gclsPushClip(uint32_t clip);
void gclsPopClip();
