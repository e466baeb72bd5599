// The turret file's fuzz body.
#pragma once

#include <cstddef>
#include <cstdint>

// Turret file (reader text) loaded over a world of four emplacements named
// "tur0".."tur3" with our weapon types: whatever it says, the turrets it
// builds keep their counts and numbers in range, aim, fire, take hits and
// events for a few frames, and all leave with the unload.
void fuzzTurretFile(const uint8_t* data, size_t size);
