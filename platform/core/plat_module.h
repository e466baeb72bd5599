// Loading shared libraries by their Windows name, and the message tables they carry.
#pragma once

#include <cstdarg>
#include <cstdint>

struct PlatModule;

// "trov3Msg.dll" finds the shared object built for trov3Msg beside the
// executable, then through the system's search. Null on failure, with the
// loader's text kept for platErrorText(platLastError()).
PlatModule* platModuleLoad(const char* name);
void* platModuleSymbol(PlatModule* module, const char* symbol);
void platModuleFree(PlatModule* module);

// The raw message table of a module (block count, blocks, entries), validated
// once; null when the module has none or it is malformed.
const unsigned char* platModuleMessageTable(PlatModule* module, uint32_t* size);

// The text of message id in the module's table, through its terminator (the
// stored CR LF included); null when the module has no valid table or no such
// message. *length (optional) gets the text's length.
const char* platModuleMessageText(PlatModule* module, uint32_t id, uint32_t* length);

// What a message library exports, with C linkage, for the table above: its
// table for a language (0: its own), in the layout below, and the size in bytes.
using PlatMessageTableAccessor = const unsigned char* (*)(unsigned language, unsigned* size);
constexpr const char* kPlatMessageTableSymbol = "platMessageTableData";

// Message-table layout, little-endian: u32 block count; per block {u32 lowest
// id, u32 highest id, u32 offset of its first entry from the table's start};
// per message of a block, in id order {u16 entry length including this 4-byte
// head, u16 flags (0: ANSI text), text ending in CR LF and NUL, padding}.
// True when every count, offset, length and id lies inside the table and every
// text is terminated inside its entry.
bool platMessageTableValid(const unsigned char* table, uint32_t size);
// The text of id in a table that platMessageTableValid accepted; null when absent.
const char* platMessageTableText(const unsigned char* table, uint32_t size, uint32_t id,
                                 uint32_t* length);
