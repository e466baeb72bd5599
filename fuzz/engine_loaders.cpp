/*
 * Feeds arbitrary bytes to the engine's image, texture, font, model, material and world-save
 * loaders, and aborts when a loaded result breaks a rule. Each fuzz function starts the modules it
 * needs, hands over the bytes as a stream, a game file or a memory block, then checks, draws or
 * writes back what came out. Refused input is a normal outcome; only accepted data has to satisfy
 * the rules. The modules keep global state, so set-up and teardown happen within each call, and
 * the helper objects rely on being destroyed in reverse order: streams, then the canvas, then the
 * image module.
 */
#include "engine_loaders.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gcls.h"
#include "gmod.h"
#include "plat_files.h"
#include "qimg.h"
#include "qlist.h"
#include "qrndr.h"
#include "qutl_save.h"
#include "qvid.h"

namespace {

// Aborts instead of using assert, so the rules also hold in builds with NDEBUG, and a fuzzer
// records the input as a crash.
void rule(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz rule broken: %s\n", what);
  std::abort();
}

// Writes bytes as a file at a path below the game folder (folders made).
void writeGameFile(const char* name, const uint8_t* data, size_t size) {
  const std::filesystem::path path = platPathResolve(name);
  rule(!path.empty(), "a fuzz file's name resolves");
  // The error code overload keeps a folder failure from throwing.
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// A temporary stdio file holding the bytes, rewound; closed with the object.
class BytesFile {
 public:
  BytesFile(const uint8_t* data, size_t size) : f_(std::tmpfile()) {
    rule(f_ != nullptr, "a temporary file opens");
    // Skipped for size 0, where data may be null; BytesFile(nullptr, 0) is how callers get an
    // empty file to write to.
    if (size) std::fwrite(data, 1, size, f_);
    // Besides going back to the start, C requires a reposition between writing a stream and
    // reading it.
    std::rewind(f_);
  }
  ~BytesFile() { std::fclose(f_); }
  // A copy would close the same FILE twice.
  BytesFile(const BytesFile&) = delete;
  BytesFile& operator=(const BytesFile&) = delete;
  FILE* get() const { return f_; }

 private:
  FILE* f_;
};

// The image module in software mode on a 5-6-5 display, archives searched
// in the game folder's qbd folder.
class ImageModule {
 public:
  // The pixel format and render mode are set before qImgInit, so images are handled for this
  // display from the first load.
  ImageModule() {
    qListPoolInit(0);
    qVidSetPixelFormat(5, 6, 5, 0xF800, 0x07E0, 0x001F);
    qVidRenderMode = 0;
    // An empty file written only for its side effect: it creates the qbd folder before that folder
    // becomes a search path.
    writeGameFile("qbd/.keep", nullptr, 0);
    qImgInit(nullptr, 0);
    qImgAddSearchPath("qbd");
  }
  ~ImageModule() { qImgShutdown(); }
  ImageModule(const ImageModule&) = delete;
  ImageModule& operator=(const ImageModule&) = delete;
};

// A 64 x 64 software target with the span buffer open.
class Canvas {
 public:
  Canvas() : pixels_(kSize * kSize, 0) {
    qRndrInit();
    QVidRect clip{0, 0, kSize, kSize};
    // The pitch is in bytes: 64 pixels of 2 bytes make 128 a row.
    qRndrSetTarget(pixels_.data(), &clip, 16, kSize * 2);
    qRndrOpen();
    qRndrHseOpen(kSize);
  }
  // Closes in the reverse order of opening and detaches the target while pixels_ still exists, so
  // the renderer keeps no pointer to freed memory.
  ~Canvas() {
    qRndrHseClose();
    qRndrShutdown();
    qRndrSetTarget(nullptr, nullptr, 0, 0);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  // Blits the image and draws it as a texture with no shade, a shade level
  // and a level past every shade record, plain, keyed and fogged.
  void draw(QImage* image) {
    if (!image) return;
    // Starts left of the canvas, so the clipping of the first columns is exercised too.
    qRndrBlitImage(image, -3, 5, 0, nullptr);
    const QVidRect part{1, 1, 3, 4};
    qRndrBlitImage(image, 10, 10, 1, &part);
    // A stand-alone entry on the stack: the image can be drawn without being in the texture
    // directory.
    QTextureEntry entry{};
    entry.image = image;
    qRndrSetTextureMetrics(image);
    // Small: enough to reach every filler, cheap enough for many runs.
    const QVec3 quad[4] = {{0, 0, 0}, {0, 9, 0}, {9, 9, 0}, {9, 0, 0}};
    const QVec3 plane[3] = {{0, 0, 1}, {9, 0, 1}, {0, 9, 1}};
    const float uv[6] = {0, 0, 1, 0, 0, 1};
    const float fog[3] = {0, 120, 255};
    // The first level after the last record. It is worked out for each draw because records can be
    // added between draws: with none it is 0, with one it is kQImgShadeLevels.
    const int32_t beyond = qImgGetPaletteShadeCount() * kQImgShadeLevels;
    for (int32_t shade : {-1, 5, beyond}) {
      // The same area is drawn again and again, so the span buffer is emptied before each polygon;
      // spans left from the one before could hide it.
      qRndrHseReset();
      qRndrTexPoly(&entry, quad, nullptr, plane, uv, 4, shade);
      qRndrHseReset();
      qRndrKeyedTexPoly(&entry, quad, plane, uv, 4, shade);
      qRndrHseReset();
      qRndrTexFogTriangle(&entry, quad, nullptr, plane, uv, fog, 3, 0, shade);
    }
  }

 private:
  static constexpr int kSize = 64;
  std::vector<uint16_t> pixels_;
};

// What any image the module hands out must hold; every byte it claims is
// read, so a block shorter than its sizes shows under the sanitizers.
void checkImage(const QImage* image) {
  if (!image) return;
  rule(image->width >= 0 && image->height >= 0, "sizes are not negative");
  rule(image->pixelCount == image->width * image->height, "the pixel count is width x height");
  const bool palettised = image->paletteCount != 0;
  // Palettised pixels count one byte each whatever the 16-bit flag says. For 2048 pixels that is
  // 2048 bytes, against 4096 for a 16-bit image without a palette.
  const size_t bytes = static_cast<size_t>(image->pixelCount) * (!palettised && (image->flags & kQImgFlag16Bit) ? 2 : 1);
  unsigned sum = 0;
  if (bytes) {
    rule(image->pixels != nullptr, "pixels are there");
    for (size_t i = 0; i < bytes; ++i) sum += static_cast<const uint8_t*>(image->pixels)[i];
  }
  if (image->alpha)
    for (int32_t i = 0; i < image->pixelCount; ++i) sum += image->alpha[i];
  if (palettised && image->palette) {
    // At least 256 entries must be readable even if the image claims fewer, because a pixel byte
    // can index any of 0 to 255.
    const int32_t entries = image->paletteEntries > 256 ? image->paletteEntries : 256;
    for (int32_t i = 0; i < entries; ++i) sum += image->palette[i];
  }
  // A palettised image may lack a palette only when it is marked as using the shared one.
  if (palettised && !(image->flags & kQImgFlagSharedPalette))
    rule(image->palette != nullptr, "an image's own palette is there");
  if (sum == 0xFFFFFFFFu) std::fputc(' ', stderr);  // keeps the reads
}

// The lower-case names an archive's directory holds (at most eight), read
// from the bytes as the archive lays them out.
std::vector<std::string> archiveNames(const uint8_t* data, size_t size) {
  std::vector<std::string> names;
  // Entries are taken from byte 24 on, and a last one cut short by the end of the input is left
  // out. strnlen bounds a name that fills its field without a terminator.
  for (size_t at = 24; at + kQImgArchiveEntryBytes <= size && names.size() < 8; at += kQImgArchiveEntryBytes) {
    const char* name = reinterpret_cast<const char*>(data + at);
    names.emplace_back(name, strnlen(name, kQImgArchiveNameBytes));
  }
  // Added to every list, so even input too short for one entry still drives a lookup.
  names.emplace_back("absent");
  return names;
}

// Loads each name by both routes, through the texture directory and as a plain image. A texture
// load must answer an entry even for an unknown name, while a plain load may give null, which
// checkImage and draw accept.
void loadAndDraw(Canvas& canvas, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    QTextureEntry* entry = qImgLoadTexture(name.c_str(), 0, 0);
    rule(entry != nullptr, "a texture load answers an entry");
    checkImage(entry->image);
    canvas.draw(entry->image);
    QImage* image = qImgLoad(name.c_str(), 0);
    checkImage(image);
    canvas.draw(image);
    // Only the plain image is released here; the entry's image stays with the directory.
    qImgFreeUnlessDefault(image);
  }
}

// The world a record names: 0 and 1 the two worlds there are, 2 one that is
// not there.
const char* const kWorldNames[] = {"Dunes", "Marsh", "Nowhere"};

}  // namespace

void fuzzImageStream(const uint8_t* data, size_t size) {
  ImageModule module;
  Canvas canvas;
  BytesFile in(data, size);
  QImage* image = qImgRead(in.get());
  if (!image) return;
  checkImage(image);
  canvas.draw(image);
  // A palettised image without a palette of its own is not written, as there are no colours to
  // store with it.
  if (image->paletteCount == 0 || image->palette) {
    BytesFile out(nullptr, 0);
    if (qImgWrite(out.get(), image)) {
      std::rewind(out.get());
      QImage* back = qImgRead(out.get());
      rule(back != nullptr, "an image written reads back");
      rule(back->width == image->width && back->height == image->height, "it reads back the same size");
      checkImage(back);
      qImgFree(back);
    }
  }
  // Comes last because it changes the image in place; the comparison above needs the original
  // size.
  if (image->width > 0 && image->height > 0 && image->pixels) {
    qImgResampleSquare(image, 8);
    checkImage(image);
  }
  qImgFree(image);
}

// Loads the archive's names, draws them again under a new shade record, then empties the directory
// and loads them afresh, so palettes are both extended after loading and built with the record
// already present.
void fuzzImageArchive(const uint8_t* data, size_t size) {
  ImageModule module;
  Canvas canvas;
  writeGameFile("qbd/fuzz.qbd", data, size);
  qImgAddTexturePool("fuzz", 0, 0);
  const std::vector<std::string> names = archiveNames(data, size);
  loadAndDraw(canvas, names);
  // A shade record grows every palette loaded so far; the textures are drawn
  // again with its levels, and loaded again after it.
  const QImgShadeRecord fog{{0, 0, 0}, {0.5f, 0.5f, 0.5f}, 0.0f, 1.0f};
  rule(qImgAddPaletteShade(&fog) >= 0, "a shade record is added");
  for (int32_t i = 0; i < qImgGetTextureCount(); ++i) {
    QTextureEntry* entry = qImgTextureFromIndex(i);
    // Entries that never loaded are passed over.
    if (entry && entry->state == kQTexLoaded) {
      checkImage(entry->image);
      canvas.draw(entry->image);
    }
  }
  qImgFreeTextureDirectory();
  qImgAddTexturePool("fuzz", 0, 0);
  loadAndDraw(canvas, names);
}

void fuzzTextureDirectory(const uint8_t* data, size_t size) {
  if (size < 2) return;
  ImageModule module;
  // Emptied first, so that the count checked below is exactly the number of entries read.
  qImgFreeTextureDirectory();
  // The first two bytes are a signed little-endian count: 02 00 asks for 2 entries, FF FF for -1.
  // It need not match the amount of data that follows.
  const auto count = static_cast<int16_t>(data[0] | data[1] << 8);
  BytesFile in(data + 2, size - 2);
  const int32_t read = qImgReadTextureDirectory(count, in.get());
  if (read <= 0) return;
  rule(read == count && qImgGetTextureCount() == read, "the directory holds the entries read");
  for (int32_t i = 0; i < read; ++i) {
    QTextureEntry* entry = qImgTextureFromIndex(i);
    rule(entry != nullptr, "every entry read is there");
    // Checked before the lookups below, which take the name as a C string and would run past an
    // unterminated field.
    rule(strnlen(entry->name, kQImgTextureNameBytes) < static_cast<size_t>(kQImgTextureNameBytes),
         "names are terminated");
    rule(qImgTextureToIndex(entry) == i, "an entry's index is its place");
    qImgFindTexture(entry->name);
    qImgGetTexture(entry->name);
  }
  qImgLoadPendingTextures();
  BytesFile out(nullptr, 0);
  qImgWriteTextureDirectory(out.get());
  // The file began empty, so the position after writing is the number of bytes written.
  const long written = std::ftell(out.get());
  rule(written == static_cast<long>(qImgGetTextureCount()) * kQImgDirectoryEntryBytes,
       "the directory writes one record an entry");
  std::rewind(out.get());
  qImgFreeTextureDirectory();
  // The entry count is recovered from the file's length, and all of those records must be accepted
  // again.
  rule(qImgReadTextureDirectory(static_cast<int32_t>(written / kQImgDirectoryEntryBytes), out.get()) ==
           written / kQImgDirectoryEntryBytes,
       "a written directory reads back");
}

// Splits the input at its first zero byte: the font list before it, an image archive after it. Six
// bytes with the zero at index 3 give 3 bytes of text and 2 of archive; without a zero everything
// is text and no archive is written.
void fuzzFonts(const uint8_t* data, size_t size) {
  const auto* zero = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  const size_t textSize = zero ? static_cast<size_t>(zero - data) : size;
  ImageModule module;
  Canvas canvas;
  writeGameFile("fonts.qrd", data, textSize);
  if (zero) writeGameFile("qbd/image.qbd", zero + 1, size - textSize - 1);
  qImgOpenImagePool(1);
  qImgLoadFonts("fonts.qrd");
  for (int32_t id = 0; id < kQImgMaxFonts; ++id) {
    QBitmapFont* font = qImgGetFont(id);
    if (!font || !font->strip) continue;
    checkImage(font->strip);
    // Right and bottom may equal the strip's size, as they are edges and not the last pixel.
    for (const QVidRect& box : font->boxes)
      rule(box.left >= 0 && box.left <= box.right && box.right <= font->strip->width && box.top >= 0 &&
               box.bottom <= font->strip->height,
           "glyph boxes lie inside the strip");
    int32_t w = 0, h = 0;
    // The string mixes plain glyphs with a space, a line break, the control code 7F and the byte
    // C8, which is negative where char is signed.
    qImgGetTextExtent("Az!~ \n#\x7f\xc8", id, &w, &h);
    qRndrDrawText("Az!~ #\x7f\xc8", 1, 2, id);
    // Placed across the left edge and close to the bottom of the 64-pixel canvas, to reach the
    // clipping of glyphs.
    qRndrDrawText("!", -4, 60, id);
  }
  qImgFreeFonts();
}

void fuzzModels(const uint8_t* data, size_t size) {
  qListPoolInit(0);
  qVidRenderMode = 0;
  gModInit();
  rule(gModStart() == 0, "the model module starts");
  BytesFile in(data, size);
  int32_t base = gModReadMaterials(in.get());
  // Input that does not begin with a material block is read again from its start as models alone,
  // with material numbers counted from 0.
  if (base < 0) {
    std::rewind(in.get());
    base = 0;
  }
  const int32_t first = gModReadModels(in.get(), base);
  const int32_t materials = gModGetMaterialArraySize();
  // A negative first means the models were refused, and the loop body never runs.
  for (int32_t index = first < 0 ? 0 : first; first >= 0 && index < gModGetModelCount(); ++index) {
    const QModel3D* m = gModModelAt(index);
    if (!m || !m->polygons) continue;
    rule(m->vertexCount >= 0 && m->vertexCount <= kQModMaxVertices, "vertex counts fit the drawing buffers");
    for (int32_t p = 0; p < m->polygonCount; ++p) {
      const QPolygon& poly = m->polygons[p];
      const int32_t n = gModPolyVertexCount(&poly);
      for (int32_t k = 0; k < n; ++k) {
        // Each index is tested against the model's own arrays, as drawing would use it unchecked
        // to reach a vertex.
        rule(poly.vertexIndices[k] >= 0 && poly.vertexIndices[k] < m->vertexCount, "vertex indices are in range");
        if (poly.flags & kQPolyNormals)
          rule(poly.normalIndices[k] >= 0 && poly.normalIndices[k] < m->normalCount, "normal indices are in range");
      }
      // Must come before the loop below, which uses the count to index layerMaterials.
      rule(poly.layerCount >= 0 && poly.layerCount <= kQModMaxLayers, "layer counts are in range");
      for (int32_t l = 0; l < poly.layerCount; ++l) {
        QMaterial* mat = poly.layerMaterials[l];
        // A layer without a material is allowed; one that has a material must point into the
        // module's array.
        if (mat) rule(gModMaterialIndex(mat) >= 0 && gModMaterialIndex(mat) < materials, "materials are stored ones");
      }
    }
    float reach = 0;  // every halo point is read
    for (int32_t h = 0; h < m->haloCount; ++h)
      for (int32_t k = 0; k < m->halos[h].pointCount; ++k) reach += std::fabs(m->halos[h].points[k].y);
    // A sum of absolute values is never below zero, so nothing is printed; the test only stops the
    // compiler from dropping the reads.
    if (reach < 0) std::fputc(' ', stderr);
  }
  gModMarkUsedMaterials();
  gModShutdown();
}

void fuzzMaterialList(const uint8_t* data, size_t size) {
  qListPoolInit(0);
  writeGameFile("materials.qrd", data, size);
  gModLoadMaterialList("materials.qrd");
  const int32_t count = gModGetSurfaceTypeCount();
  rule(count >= 0 && count <= kQMatMaxSurfaceTypes, "surface types fit their table");
  for (int32_t type = 0; type < count; ++type) {
    const char* name = gModGetSurfaceTypeName(type);
    rule(name != nullptr, "every surface type has a name");
    // This also demands unique names: if two types shared one, the lookup could answer only one of
    // their numbers.
    rule(gModSurfaceTypeOfName(name) == type, "a name finds its own type");
  }
}

// The first byte picks the world name and the rest is the save record, given straight to the
// section's load handler without a save file around it. A first byte of 5 gives 5 % 3 = 2, the
// name that no world has.
void fuzzWorldSave(const uint8_t* data, size_t size) {
  if (size < 1) return;
  qListPoolInit(0);
  qVidRenderMode = 0;
  qVidSetPixelFormat(5, 6, 5, 0xF800, 0x07E0, 0x001F);
  qSaveInit();
  gModInit();
  rule(gModStart() == 0, "the model module starts");
  qRndrInit();
  gClsInit();
  gClsSetWorldSaving(1);
  gClsSceneInit();
  gwNode* worlds[2] = {gwWorldNew(), gwWorldNew()};
  gwNodeSetName(worlds[0], kWorldNames[0]);
  gwNodeSetName(worlds[1], kWorldNames[1]);
  QSaveSection* section = nullptr;
  // The handler is found by the name it registered under, so the set-up above must have run first.
  for (QSaveSection* s : qSaveManager()->sections)
    if (std::strcmp(s->name, "GWWorld") == 0) section = s;
  rule(section != nullptr && section->load != nullptr, "the world registers its save section");
  QSaveContext context{qSaveManager(), section};
  // In a heap block of exactly this size, a read past the record's end is a read past the
  // allocation, which the sanitizers report.
  const std::vector<uint8_t> record(data + 1, data + size);  // a block of its own size
  section->load(&context, kWorldNames[data[0] % 3], record.data(), static_cast<int32_t>(record.size()), 0);
  // Both worlds are checked whichever one was named, so a record that reaches the wrong world
  // shows as well.
  for (gwNode* w : worlds) {
    gwWorldUpdate(w);
    float r = 0, g = 0, b = 0;
    gwWorldGetFogColor(w, &r, &g, &b);
    // A NaN fails both comparisons, so it breaks the rule too.
    for (float c : {r, g, b}) rule(c >= 0.0f && c <= 1.0f, "the fog colour is clamped to 0..1");
  }
  // The scene with its worlds goes first, while the class, render and model modules it uses are
  // still up.
  gClsSceneFree();
  gClsShutdown();
  qRndrShutdown();
  gModShutdown();
  qSaveShutdown();
}
