// The lobby protocol's fuzz bodies: a session on the loopback hub whose host
// (and one more player) are scripted peers speaking the input's records to
// this program's lobby handlers. The headless platform must have been begun.
#pragma once

#include <cstddef>
#include <cstdint>

// Messages 32, 30, 31 and 20, from the host or from another player: the
// record keeps indexes 0 .. 8, the lobby's lists keep list values, the chat
// list keeps at most its history, each header line inside its width.
void fuzzLobbyMessages(const uint8_t* data, size_t size);
// Player data (kinds 1 and 2, or anything) and team group data, then a roster
// rebuild: every skin lands in 0 .. 8, every side in 0 .. 7, every state in
// 0 .. 5; a configuration record read from the data lies inside it.
void fuzzLobbyData(const uint8_t* data, size_t size);
