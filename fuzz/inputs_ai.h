// The AI data files' fuzz body.
#pragma once

#include <cstddef>
#include <cstdint>

// AI record file: the first byte picks the record offset, the rest is the
// file's text. Every record counted can be reached by index and by name, and
// edits stored over the file's records leave the edit cache holding only
// differences.
void fuzzAiRecordFile(const uint8_t* data, size_t size);

// AI nets from node records: the first byte picks the version (program,
// way-net, region), the rest is decoded into up to 24 node records of any
// shape. Every program slot holds a definition whose links stay inside the
// program, every region closes its loop, and nothing is written past a
// node's block.
void fuzzAiNets(const uint8_t* data, size_t size);
// AI net file text: the header and every node record are read; each record
// keeps no negative link, a version-105 net refuses to write a node of more
// than three links, and every record written reads back with the same
// number, form and links.
void fuzzAiNetFile(const uint8_t* data, size_t size);
// AI vehicle, trap and target files: the first byte picks the file (aiv,
// traps, targets), the rest is its text. Every record is read; aiv records
// stored in the edit cache come back unchanged by name.
void fuzzAiVehicleFiles(const uint8_t* data, size_t size);

// Valve file text: every record is built, every valve is changed twice and
// the delayed updates are ticked once; cycles in the file must end.
void fuzzValveFile(const uint8_t* data, size_t size);
