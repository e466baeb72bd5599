// The mission objectives' fuzz body.
#pragma once

#include <cstddef>
#include <cstdint>

// Objectives from reader text: the groups read from any tree answer as their
// children say, evaluate on a stepped clock with changing inputs, stay decided
// once decided, format their display texts within bounds and free cleanly.
void fuzzObjectives(const uint8_t* data, size_t size);
