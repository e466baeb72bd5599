// The settings store: two hives (user and machine) of keys holding typed values,
// kept as text files and written whole through a temporary file and a rename.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plat_core.h"

enum class PlatHive { User, Machine };
enum class PlatValueType { Dword, Binary, String };
struct PlatKey;

// Read: NotFound when the key is absent. Write: creates it; AccessDenied when
// the hive cannot be written.
PlatStatus platSettingsOpen(PlatHive hive, const char* keyPath, bool forWrite, PlatKey** out);
PlatStatus platSettingsQuery(PlatKey* key, const char* name, PlatValueType* type, uint32_t* size);
// BufferTooSmall with the needed size in *size; a null buf asks for the size only.
PlatStatus platSettingsRead(PlatKey* key, const char* name, void* buf, uint32_t* size);
PlatStatus platSettingsWrite(PlatKey* key, const char* name, PlatValueType type, const void* data,
                             uint32_t size);
PlatStatus platSettingsClose(PlatKey* key);  // commits a changed hive

// The native file a hive lives in; empty when the hive has none (the machine
// hive under a test that gave no file).
std::string platSettingsHiveFile(PlatHive hive);
// Points a hive at another file (null: back to its usual place). For tools
// that write a settings file for an installed game.
void platSettingsSetHiveFile(PlatHive hive, const char* file);

// A value in the settings file's text form, which mksettings takes too:
//   dword:N        N decimal, 0x and hex digits, or eight hex digits (the form
//                  the store writes); at most 0xFFFFFFFF
//   hex:AA,BB,...  bytes (nothing after the colon: no bytes)
//   "TEXT"         text with \\ and \" escaped; string:TEXT  text as it stands
// Text has no control characters. False when the text is none of these.
bool platSettingsParseValue(const std::string& text, PlatValueType* type, std::vector<uint8_t>* data);
