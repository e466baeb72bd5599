// Fuzz bodies for the engine's loaders of outside input: images, texture
// archives and the scene archive's texture directory, bitmap fonts, the
// models and materials sections, the material list, the world save record.
// Shared, like fuzz_inputs.h, by the libFuzzer programs and by the tests that
// replay each seed corpus; a broken rule aborts. The headless platform must
// have been begun with a game folder the body may write into.
#pragma once

#include <cstddef>
#include <cstdint>

// One image stream: read, drawn, written and read back.
void fuzzImageStream(const uint8_t* data, size_t size);
// A texture archive: every entry its directory names is loaded as a texture
// and as an image, shaded and drawn.
void fuzzImageArchive(const uint8_t* data, size_t size);
// The scene archive's texture directory section: the first two bytes give
// the entry count, the rest is the section.
void fuzzTextureDirectory(const uint8_t* data, size_t size);
// A font description (reader text), a zero byte, then the image archive that
// holds the strips it names.
void fuzzFonts(const uint8_t* data, size_t size);
// The materials section followed by the models section.
void fuzzModels(const uint8_t* data, size_t size);
// The material list (reader text of surface type names).
void fuzzMaterialList(const uint8_t* data, size_t size);
// One "GWWorld" save record: the first byte picks the world it names, the
// rest is the record.
void fuzzWorldSave(const uint8_t* data, size_t size);
