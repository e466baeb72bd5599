// qimgtool: image streams and texture archives from pictures.
//
//   qimgtool stream [OPTIONS] INPUT OUTPUT          one image stream
//   qimgtool archive [OPTIONS] ARCHIVE [NAME=]INPUT...  a texture archive; entries
//                                                   named NAME or by the input's base name
//   qimgtool list ARCHIVE                           name, offset, size, flags, palette
//
// INPUT is a BMP (24 or 32 bits, uncompressed), a binary PPM (P6) or an image
// stream (.qis). Options:
//   --key          draw with transparency: black (0) is the key
//   --alpha FILE   an alpha plane from a binary PGM (P5) of the same size
//   --palette      store 8-bit indices with the image's own palette (at most 256 colours)
//   --shared       (archive) palettised images share palettes in the archive
//   --clamp-u, --clamp-v, --additive   texture flags
//
// Exit codes: toolkit.h (1 bad input, 2 usage, 3 failed write).
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "plat_files.h"
#include "qimg.h"
#include "toolkit.h"

namespace fs = std::filesystem;

namespace {

// Turns pictures into image streams and texture archives, and prints the directory of an archive.
// The body function picks a command, and stream and archive share one path: parseOptions fills an
// Options, then load reads a file, decodes it into a Picture and builds the QImage from it. Both
// open the output only after their inputs have loaded, and commit it only once the writer reports
// success, so bad input stops the run before the output is touched. The list command works on the
// raw bytes with le, checking each offset against the file size before reading there.
void usage() {
  std::fprintf(stderr,
               "usage: qimgtool stream [OPTIONS] INPUT OUTPUT\n"
               "       qimgtool archive [OPTIONS] ARCHIVE [NAME=]INPUT...\n"
               "       qimgtool list ARCHIVE\n"
               "options: --key --alpha FILE --palette --shared --clamp-u --clamp-v --additive\n");
}

// One set of options applies to every input of a command, so with the archive command an --alpha
// plane has to match the size of each picture.
struct Options {
  bool key = false, palette = false, shared = false;
  std::string alpha;
  int16_t textureFlags = 0;
};

// A picture as 8-bit red, green, blue.
struct Picture {
  int w = 0, h = 0;
  // Holds w * h * 3 bytes, top row first and with no padding between rows; load relies on this
  // when it walks the pixels by a single index.
  std::vector<uint8_t> rgb;
};

// The file whole; false with a message naming it.
bool readBytes(const std::string& path, std::vector<uint8_t>* out) {
  std::string why;
  if (toolkit::readInput(path, out, &why)) return true;
  std::fprintf(stderr, "qimgtool: cannot read %s: %s\n", path.c_str(), why.c_str());
  return false;
}

// Reads n bytes, lowest first, so 0x34 0x12 with n = 2 gives 0x1234. There is no bounds check
// here: the caller must know that at + n lies within b, and n may be at most 4.
uint32_t le(const std::vector<uint8_t>& b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v |= static_cast<uint32_t>(b[at + i]) << (8 * i);
  return v;
}

// Returns false without a message when the bytes are no BMP it takes, because load goes on to try
// readPpm on the same bytes.
bool readBmp(const std::vector<uint8_t>& b, Picture* p) {
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return false;
  const uint32_t offset = le(b, 10, 4);
  const int32_t w = static_cast<int32_t>(le(b, 18, 4)), hRaw = static_cast<int32_t>(le(b, 22, 4));
  const int bits = static_cast<int>(le(b, 28, 2)), compression = static_cast<int>(le(b, 30, 4));
  // The range check on hRaw has to come before the negation below, since the lowest 32-bit value
  // has no positive counterpart. The limit of 4096 also keeps the later size products small.
  if (w <= 0 || w > 4096 || hRaw == 0 || hRaw < -4096 || hRaw > 4096 || (bits != 24 && bits != 32) ||
      (compression != 0 && compression != 3))
    return false;
  const int h = hRaw < 0 ? -hRaw : hRaw;
  // Rows in the file are padded to a multiple of four bytes: 5 pixels of 24 bits take 15 bytes,
  // and (15 + 3) & ~3 gives 16.
  const size_t stride = (static_cast<size_t>(w) * (bits / 8) + 3) & ~size_t{3};
  if (offset + stride * h > b.size()) return false;
  p->w = w;
  p->h = h;
  p->rgb.resize(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y) {
    // A positive height means that the bottom row is stored first, a negative one that the top row
    // is. With h = 4 and a positive height, y = 0 reads stored row 3, so the Picture comes out top
    // row first either way.
    const size_t row = offset + stride * static_cast<size_t>(hRaw < 0 ? y : h - 1 - y);
    for (int x = 0; x < w; ++x) {
      const uint8_t* px = &b[row + static_cast<size_t>(x) * (bits / 8)];
      uint8_t* o = &p->rgb[(static_cast<size_t>(y) * w + x) * 3];
      // The file keeps blue, green, red; the Picture wants red first. A fourth byte in 32-bit
      // pixels is passed over.
      o[0] = px[2];
      o[1] = px[1];
      o[2] = px[0];
    }
  }
  return true;
}

// Binary PNM header: magic, width, height, maxval; comments skipped.
bool pnmHeader(const std::vector<uint8_t>& b, const char* magic, int* w, int* h, size_t* data) {
  if (b.size() < 2 || b[0] != magic[0] || b[1] != magic[1]) return false;
  size_t i = 2;
  int values[3];
  for (int& v : values) {
    // A '#' skips to the end of its line, and the newline itself is then consumed as ordinary
    // white space on the next turn.
    while (i < b.size() && (std::isspace(b[i]) || b[i] == '#')) {
      if (b[i] == '#')
        while (i < b.size() && b[i] != '\n') ++i;
      else
        ++i;
    }
    long n = 0;
    bool any = false;
    while (i < b.size() && std::isdigit(b[i])) {
      n = n * 10 + (b[i++] - '0');
      any = true;
      // Stopping here keeps n from overflowing on a long run of digits; the real size limit is
      // applied at the end.
      if (n > 1 << 20) return false;
    }
    if (!any) return false;
    v = static_cast<int>(n);
  }
  // Exactly one byte separates the maxval from the pixels. Skipping more white space would eat
  // pixel bytes that happen to have such a value. This may leave i one past the end, so callers
  // compare data plus the pixel size with the file size.
  ++i;
  *w = values[0];
  *h = values[1];
  *data = i;
  // A maxval of 255 means one byte per sample, which is what both callers assume when they compute
  // the data size.
  return values[2] == 255 && *w > 0 && *h > 0 && *w <= 4096 && *h <= 4096;
}

bool readPpm(const std::vector<uint8_t>& b, Picture* p) {
  int w = 0, h = 0;
  size_t at = 0;
  if (!pnmHeader(b, "P6", &w, &h, &at) || at + static_cast<size_t>(w) * h * 3 > b.size()) return false;
  p->w = w;
  p->h = h;
  // The samples are already red, green, blue with the top row first and unpadded, so they are
  // copied as they are.
  p->rgb.assign(b.begin() + static_cast<ptrdiff_t>(at), b.begin() + static_cast<ptrdiff_t>(at + size_t(w) * h * 3));
  return true;
}

// The plane must match the picture's width and height exactly, because alpha bytes and pixels
// share one index.
bool readPgm(const std::string& path, int w, int h, std::vector<uint8_t>* out) {
  std::vector<uint8_t> b;
  int pw = 0, ph = 0;
  size_t at = 0;
  if (!readBytes(path, &b) || !pnmHeader(b, "P5", &pw, &ph, &at) || pw != w || ph != h ||
      at + static_cast<size_t>(w) * h > b.size())
    return false;
  out->assign(b.begin() + static_cast<ptrdiff_t>(at), b.begin() + static_cast<ptrdiff_t>(at + size_t(w) * h));
  return true;
}

// Keeps the top 5, 6 and 5 bits: 255, 128, 0 becomes 31 << 11 | 32 << 5 | 0 = 0xFC00. Close
// colours can merge, and a near black such as 7, 3, 7 packs to 0, the key value.
uint16_t pack565(const uint8_t* c) {
  return static_cast<uint16_t>((c[0] >> 3) << 11 | (c[1] >> 2) << 5 | (c[2] >> 3));
}

// The comparison ignores case, so "WALL.QIS" counts as a stream too.
bool endsWith(const std::string& s, const char* tail) {
  const size_t n = std::strlen(tail);
  return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, tail) == 0;
}

// An image (16-bit 5-6-5, or palettised with its own palette) from a file;
// null with a message on failure.
QImage* load(const std::string& path, const Options& o) {
  std::vector<uint8_t> bytes;
  if (!readBytes(path, &bytes)) return nullptr;
  // A stream is returned as it was read: the options below apply only to pictures. The memory file
  // reads straight from bytes, so it is closed before bytes goes out of scope.
  if (endsWith(path, ".qis")) {
    FILE* f = bytes.empty() ? nullptr : fmemopen(bytes.data(), bytes.size(), "rb");
    QImage* image = f ? qImgRead(f) : nullptr;
    if (f) std::fclose(f);
    if (!image) std::fprintf(stderr, "qimgtool: %s: not an image stream\n", path.c_str());
    return image;
  }
  Picture pic;
  if (!(readBmp(bytes, &pic) || readPpm(bytes, &pic))) {
    std::fprintf(stderr, "qimgtool: %s: not a picture this tool reads\n", path.c_str());
    return nullptr;
  }
  const size_t n = static_cast<size_t>(pic.w) * pic.h;
  QImage* image = qImgNew();
  qImgSetSize(image, pic.w, pic.h);
  int flags = kQImgFlag16Bit | kQImgFlagOwnsPixels;
  if (o.palette) {
    // Indices are handed out in order of first appearance, so pixels red, blue, red become 0, 1,
    // 0. Colours are compared after packing, which means the limit of 256 counts 5-6-5 values and
    // not the 24-bit ones.
    std::map<uint16_t, uint8_t> index;
    auto* px = static_cast<uint8_t*>(std::malloc(n));
    // Always 256 entries, zeroed, however few colours are used: archive copies and compares all
    // 256 when palettes are shared.
    auto* pal = static_cast<uint16_t*>(std::calloc(256, 2));
    for (size_t i = 0; i < n; ++i) {
      const uint16_t c = pack565(&pic.rgb[i * 3]);
      auto it = index.find(c);
      if (it == index.end()) {
        // Must be tested before the new index is made, as a 257th colour would wrap to index 0 in
        // eight bits. The two buffers are not attached to the image yet, so they are freed by
        // hand.
        if (index.size() == 256) {
          std::fprintf(stderr, "qimgtool: %s: more than 256 colours\n", path.c_str());
          std::free(px);
          std::free(pal);
          qImgFree(image);
          return nullptr;
        }
        const uint8_t k = static_cast<uint8_t>(index.size());
        pal[k] = c;
        it = index.emplace(c, k).first;
      }
      px[i] = it->second;
    }
    image->paletteCount = static_cast<int16_t>(index.size());
    image->palette = pal;
    flags |= kQImgFlagOwnsPalette;
    qImgSetPixels(image, px, nullptr);
  } else {
    auto* px = static_cast<uint16_t*>(std::malloc(n * 2));
    for (size_t i = 0; i < n; ++i) px[i] = pack565(&pic.rgb[i * 3]);
    qImgSetPixels(image, px, nullptr);
  }
  if (o.key) flags |= kQImgFlagAlpha;
  qImgSetFlags(image, flags);
  image->textureFlags = o.textureFlags;
  if (!o.alpha.empty()) {
    std::vector<uint8_t> a;
    if (!readPgm(o.alpha, pic.w, pic.h, &a)) {
      std::fprintf(stderr, "qimgtool: %s: not a PGM of %dx%d\n", o.alpha.c_str(), pic.w, pic.h);
      qImgFree(image);
      return nullptr;
    }
    // The image keeps a raw pointer and the vector dies with this block, so the plane needs its
    // own allocation. The ownership flag is set along with the pointer, and the alpha flag is set
    // even without --key.
    auto* plane = static_cast<uint8_t*>(std::malloc(n));
    std::memcpy(plane, a.data(), n);
    image->alpha = plane;
    image->flags |= kQImgFlagAlpha | kQImgFlagOwnsAlpha;
  }
  return image;
}

// Returns the index of the first argument that is not an option, or -1 for an unknown option or an
// --alpha with no file after it. For "stream --key --alpha a.pgm in.bmp out.qis" it starts at 2
// and returns 5. Options after the first plain argument are not recognised.
int parseOptions(int argc, char** argv, int i, Options* o) {
  for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
    const std::string a = argv[i];
    if (a == "--key") o->key = true;
    else if (a == "--palette") o->palette = true;
    else if (a == "--shared") o->shared = true;
    else if (a == "--clamp-u") o->textureFlags |= kQImgTexClampU;
    else if (a == "--clamp-v") o->textureFlags |= kQImgTexClampV;
    else if (a == "--additive") o->textureFlags |= kQImgTexAdditive;
    else if (a == "--alpha" && i + 1 < argc) o->alpha = argv[++i];
    else return -1;
  }
  return i;
}

int stream(int argc, char** argv) {
  Options o;
  int i = parseOptions(argc, argv, 2, &o);
  if (i < 0 || argc - i != 2) {
    usage();
    return toolkit::kExitUsage;
  }
  QImage* image = load(argv[i], o);
  if (!image) return toolkit::kExitBadInput;
  toolkit::ReplacingFile out(argv[i + 1]);
  // The default text serves when qImgWrite fails, since that call gets no string to put a reason
  // in.
  std::string why = "cannot write the image";
  FILE* f = out.Open(&why) ? out.Stream() : nullptr;
  // The order matters: Commit runs only if the whole image was written, so a failed write never
  // gets committed.
  const bool ok = f && qImgWrite(f, image) == 1 && out.Commit(&why);
  qImgFree(image);
  if (!ok) {
    std::fprintf(stderr, "qimgtool: cannot write %s: %s\n", argv[i + 1], why.c_str());
    return toolkit::kExitWriteFailed;
  }
  return toolkit::kExitOk;
}

int archive(int argc, char** argv) {
  Options o;
  int i = parseOptions(argc, argv, 2, &o);
  if (i < 0 || argc - i < 2) {
    usage();
    return toolkit::kExitUsage;
  }
  const std::string out = argv[i++];
  std::vector<QImage*> images;
  std::vector<std::string> names;
  std::vector<QImgArchiveItem> items;
  std::vector<std::vector<uint16_t>> palettes;
  int status = 0;
  for (; i < argc; ++i) {
    std::string arg = argv[i], name, path = arg;
    const size_t eq = arg.find('=');
    // Only the first '=' splits, so a path may contain further ones. Without any, "tex/wall.bmp"
    // is named "wall".
    if (eq != std::string::npos) {
      name = arg.substr(0, eq);
      path = arg.substr(eq + 1);
    } else {
      name = fs::path(path).stem().string();
    }
    QImage* image = load(path, o);
    if (!image) {
      status = toolkit::kExitBadInput;
      break;
    }
    // Stored before the checks that follow, so that the loop at the end frees this image even when
    // one of them breaks out.
    images.push_back(image);
    names.push_back(name);
    // A stream whose palette lives in some other archive (flag 0x10) has
    // none to write or share here.
    if (image->paletteCount != 0 && !image->palette) {
      std::fprintf(stderr, "qimgtool: %s: a palettised image without a palette of its own\n", path.c_str());
      status = toolkit::kExitBadInput;
      break;
    }
    // The value -1 stays for an image that uses no shared palette.
    int32_t shared = -1;
    if (o.shared && image->paletteCount != 0) {
      std::vector<uint16_t> pal(image->palette, image->palette + 256);
      auto it = std::find(palettes.begin(), palettes.end(), pal);
      // For a palette not seen before, find returns the end, whose distance is the index the push
      // below gives it. With palettes A, B, A the images get 0, 1, 0.
      shared = static_cast<int32_t>(it - palettes.begin());
      if (it == palettes.end()) palettes.push_back(pal);
    }
    items.push_back(QImgArchiveItem{nullptr, image, shared});
  }
  if (status == 0) {
    // The name pointers are taken only now that names has stopped growing; a growing vector moves
    // its strings and would leave earlier pointers dangling.
    for (size_t k = 0; k < items.size(); ++k) items[k].name = names[k].c_str();
    std::vector<const uint16_t*> pals;
    for (const auto& p : palettes) pals.push_back(p.data());
    toolkit::ReplacingFile file(out);
    std::string why;
    FILE* f = file.Open(&why) ? file.Stream() : nullptr;
    if (!f) {
      std::fprintf(stderr, "qimgtool: cannot write %s: %s\n", out.c_str(), why.c_str());
      status = toolkit::kExitWriteFailed;
    } else if (qImgWriteArchive(f, items.data(), static_cast<int32_t>(items.size()), pals.data(),
                                static_cast<int32_t>(pals.size())) != 1) {
      std::fprintf(stderr, "qimgtool: cannot write %s (names must be unique and shorter than 32)\n", out.c_str());
      status = toolkit::kExitBadInput;
    } else if (!file.Commit(&why)) {
      std::fprintf(stderr, "qimgtool: cannot write %s: %s\n", out.c_str(), why.c_str());
      status = toolkit::kExitWriteFailed;
    }
  }
  // The items only point at the images, so these are freed after the archive is written; failed
  // runs pass here as well.
  for (QImage* image : images) qImgFree(image);
  return status;
}

int list(int argc, char** argv) {
  if (argc != 3) {
    usage();
    return toolkit::kExitUsage;
  }
  std::vector<uint8_t> b;
  if (!readBytes(argv[2], &b)) return toolkit::kExitBadInput;
  if (b.size() < kQImgArchiveHeaderBytes || le(b, 4, 4) != 1) {
    std::fprintf(stderr, "qimgtool: %s: not a texture archive\n", argv[2]);
    return toolkit::kExitBadInput;
  }
  const uint32_t palettes = le(b, 8, 4), count = le(b, 12, 4);
  // Dividing the remaining size avoids a product that could overflow for a huge count, and the
  // size check above keeps the subtraction from going below zero.
  if (count > (b.size() - kQImgArchiveHeaderBytes) / kQImgArchiveEntryBytes) {
    std::fprintf(stderr, "qimgtool: %s: entry count %u does not fit the file\n", argv[2], count);
    return toolkit::kExitBadInput;
  }
  std::printf("%u palettes, %u images\n", palettes, count);
  int status = toolkit::kExitOk;
  for (uint32_t i = 0; i < count; ++i) {
    const size_t e = kQImgArchiveHeaderBytes + static_cast<size_t>(i) * kQImgArchiveEntryBytes;
    // The extra zero byte ends a name that fills its whole field.
    char name[kQImgArchiveNameBytes + 1] = {};
    std::memcpy(name, &b[e], kQImgArchiveNameBytes);
    const uint32_t offset = le(b, e + 32, 4);
    const int32_t pal = static_cast<int32_t>(le(b, e + 36, 4));
    // In 64 bits: an offset near 0xFFFFFFFF must not wrap past the check.
    if (uint64_t{offset} + kQImgStreamHeaderBytes > b.size()) {
      std::printf("%-32s offset %u outside the file\n", name, offset);
      // The remaining entries are still listed; the bad one only shows in the exit code and the
      // closing message.
      status = toolkit::kExitBadInput;
      continue;
    }
    std::printf("%-32s %4ux%-4u flags 0x%02x palette %d colours %u\n", name, le(b, offset + 4, 2),
                le(b, offset + 6, 2), b[offset], pal, le(b, offset + 12, 2));
  }
  if (status != toolkit::kExitOk) std::fprintf(stderr, "qimgtool: %s: entries lie outside the file\n", argv[2]);
  return status;
}

// Commands receive the full argument list, which is why their own arguments start at index 2.
int body(int argc, char** argv) {
  if (argc < 2) {
    usage();
    return toolkit::kExitUsage;
  }
  const std::string command = argv[1];
  if (command == "stream") return stream(argc, argv);
  if (command == "archive") return archive(argc, argv);
  if (command == "list") return list(argc, argv);
  usage();
  return toolkit::kExitUsage;
}

}  // namespace

int main(int argc, char** argv) { return toolkit::runGuarded("qimgtool", body, argc, argv); }
