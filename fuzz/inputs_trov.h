// The vehicle library's fuzz bodies: configuration and inventory binary
// forms, the network record, export files and definition files.
#pragma once

#include <cstddef>
#include <cstdint>

// Configuration binary form: a read that succeeds gives a configuration
// that obeys the rules and writes bytes that read back the same.
void fuzzTrovConfig(const uint8_t* data, size_t size);
// Inventory binary form: what was read writes back and reads back equal.
void fuzzInventory(const uint8_t* data, size_t size);
// Network record: an accepted record builds a record that is accepted again
// with the same items.
void fuzzTrovNetRecord(const uint8_t* data, size_t size);
// Export file: an accepted one has a matching checksum and a known chassis.
void fuzzTrovExport(const uint8_t* data, size_t size);
// Definition file (reader text): parses into a definition whose stored
// configurations all obey the rules and whose weapons name fire points.
void fuzzTrovDefinition(const uint8_t* data, size_t size);
