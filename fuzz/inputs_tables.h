// Fuzz bodies for the settings file and the message table, shared (as the
// bodies in fuzz_inputs.h are) by their fuzz programs and the seed replay test.
#pragma once

#include <cstddef>
#include <cstdint>

// Settings file: the bytes as a hive file; its values are read, one is
// written, and writing the file again after reading it back changes nothing.
void fuzzSettings(const uint8_t* data, size_t size);
// Message table: the bytes as a library's table; every text found lies inside
// the table, a valid table gives every id of its blocks, and the formatter
// takes each text.
void fuzzMessageTable(const uint8_t* data, size_t size);
