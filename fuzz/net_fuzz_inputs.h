// The network fuzz targets' bodies, shared by the libFuzzer programs and by
// the test that replays their seed corpora. The headless platform must have
// been begun (platTestBegin) before any of them runs.
#pragma once

#include <cstddef>
#include <cstdint>

// Layer records: a session of three loopback peers; the input is a run of
// records ([u8 route][u16 length][bytes]) that the second peer sends the host
// or the third peer. Whatever it sent, the host and the third peer still
// exchange guaranteed messages in order.
void fuzzNetRecords(const uint8_t* data, size_t size);
// The lobby file: parsed; what is accepted is bounded and its results path
// stays inside the game's folders.
void fuzzNetLobby(const uint8_t* data, size_t size);
// The engine's pump fed by a scripted peer: messages of any length and
// content, roster changes, data, departures; handlers only ever see messages
// whose size word is their length.
void fuzzNetPump(const uint8_t* data, size_t size);
