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

// Slide-show script: loads the bytes as "fmv.qrd" with a script "S" and
// checks the result and the action list it built.
void fuzzSlideShow(const uint8_t* data, size_t size);

// Begins the headless platform in a fresh temporary game folder (for the
// fuzz programs; tests bring their own).
void fuzzBeginPlatform();
