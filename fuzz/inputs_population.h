// The mission population's fuzz body.
#pragma once

#include <cstddef>
#include <cstdint>

// The first byte picks the input: a "player.qrd" tree for the gravities, or
// an aiv file whose records the population loop turns into vehicles (made by
// recorders). Every name handed to a maker fits a scene node, and nothing is
// made twice for one record.
void fuzzPopulation(const uint8_t* data, size_t size);
