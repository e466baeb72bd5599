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
