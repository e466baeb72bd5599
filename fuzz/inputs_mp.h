// The in-mission messages' fuzz body, shared by the libFuzzer program and by
// the test that replays its seed corpus.
#pragma once

#include <cstddef>
#include <cstdint>

// A run of records ([u8 sender][u16 length][bytes]) handed to the mission's
// dispatcher as messages from the host, a known player or a stranger. Every
// message the checks accept reads back, and writes back to the same bytes.
void fuzzMpDispatch(const uint8_t* data, size_t size);
