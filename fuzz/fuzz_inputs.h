// One body per fuzz target, shared by the libFuzzer programs and by the test
// that replays every seed corpus. Each takes one input and checks what must
// hold for any input; a broken rule aborts. The headless platform must have
// been begun with a game folder that the body may write into.
#pragma once

#include <cstddef>
#include <cstdint>

// Reader text: parses, then checks that the compiled form reads back equal.
void fuzzReaderText(const uint8_t* data, size_t size);
// Compiled reader form: reads, and a tree that was read compiles to bytes
// that read back equal.
void fuzzReaderCompiled(const uint8_t* data, size_t size);
// Archive directory and entries: opens the bytes as an archive and reads every entry.
void fuzzArchive(const uint8_t* data, size_t size);
// Scene archive: reads the bytes as a scene archive into an empty scene.
void fuzzSceneArchive(const uint8_t* data, size_t size);
// Saved game: restores the bytes as a saved game into a few sections.
void fuzzSaveGame(const uint8_t* data, size_t size);
// Dialog file: reads the bytes as a dialog file with a dialog "D", binds a
// button "B", a check box "C", a slider "S" and a text "P", and checks the
// dialog's group stays a proper list that empties when they are gone.
void fuzzDialogFile(const uint8_t* data, size_t size);
// WAVE sample: reads the bytes as a sound file; what it finds lies inside
// them, and a playable one fills a buffer that the mixer plays.
void fuzzWave(const uint8_t* data, size_t size);

// Aborts with the rule's text when ok is false.
void fuzzCheck(bool ok, const char* rule);

// Feature log save section: entries (each a length byte and that many bytes)
// restored into a world with flat terrain; every feature logged afterwards
// has a rim count the builder accepts.
void fuzzFeatureLog(const uint8_t* data, size_t size);

// Slide-show script: loads the bytes as "fmv.qrd" with a script "S" and
// checks the result and the action list it built.
void fuzzSlideShow(const uint8_t* data, size_t size);
struct gwNode;
// A world of 2 x 2 cells of 50 m with modifiable flat ground over all of it
// (the model module and the scene graph running).
gwNode* fuzzFeatureWorld();

// Begins the headless platform in a fresh temporary game folder (for the
// fuzz programs; tests bring their own).
void fuzzBeginPlatform();

// Keyframe script, binary form: reads, evaluates at a few times, and a
// script that was read writes bytes that read back equal.
void fuzzSIScript(const uint8_t* data, size_t size);
// Keyframe script, text form: parses, evaluates, and its binary form reads
// back with the same poses.
void fuzzSIScriptText(const uint8_t* data, size_t size);
// The interpreter's script package: opens it and runs its scripts through
// the built-in words, a hook taking every other word.
void fuzzInterpPackage(const uint8_t* data, size_t size);

// Weapon definition file (reader text): loads it into a small world; the
// pool, counts and ranges it builds stay within their limits, and a shot of
// every type flies a few frames and the pool is whole again afterwards.
void fuzzWeaponFile(const uint8_t* data, size_t size);
// The "Weapons" save section: the bytes restored as a saved game, then
// handed to the section as its entry; only a 4-byte entry changes the hit
// counter.
void fuzzWeaponSave(const uint8_t* data, size_t size);
// The game's weapon keys and the minefield loader: the text loads as a weapon
// file through the game's type extension, whose counts stay within their
// limits, and each installed impact callback runs on the ground with the
// pool whole afterwards; the same text read as a mine file for mission "M1"
// lays armed mines only when it names a weapon type, and each goes off under
// its own position.
void fuzzGameWeaponKeys(const uint8_t* data, size_t size);

// Key-map file (reader text) read into the game's command map: every binding
// and axis source stays within its range, and the map writes and reads back
// the same.
void fuzzKeyMap(const uint8_t* data, size_t size);
// Force-feedback project text: loads whole or not at all, every value within
// its range.
void fuzzForceProject(const uint8_t* data, size_t size);
