// Fuzz bodies for the animation module, shared (as the bodies in
// fuzz_inputs.h are) by their fuzz programs and the seed replay test.
#pragma once

#include <cstddef>
#include <cstdint>

// Animation file: the bytes as a mission's animation file. A file that reads
// writes back to the same bytes; it loads against a small scene (a failed
// load keeps no definition), every definition is started and runs a few
// frames, and everything is freed.
void fuzzAnimFile(const uint8_t* data, size_t size);
// Animation save data and activation records: the input is a run of chunks
// (kind byte, 16-bit little-endian length, bytes): activation records that
// are replayed, and entries of the three animation save sections that are
// restored, against a fixed animation file on a small scene; the scene and
// the table come through whole and run a few frames.
void fuzzAnimSave(const uint8_t* data, size_t size);
