// The pilot file's fuzz body.
#pragma once

#include <cstddef>
#include <cstdint>

// Pilot file: a refused file is left byte for byte as it was; an accepted one
// saves to a file that loads again and saves to the same bytes.
void fuzzPilotFile(const uint8_t* data, size_t size);
