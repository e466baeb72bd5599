#include "fuzz_inputs.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "plat_files.h"
#include "plat_test.h"
#include "qlist.h"
#include "qrdr.h"
#include "qutl_qar.h"
#include "qutl_save.h"

namespace {

void check(bool ok, const char* rule) {
  if (ok) return;
  std::fprintf(stderr, "fuzz rule broken: %s\n", rule);
  std::abort();
}

// Writes the input as a file in the game folder and returns its name there.
const char* asFile(const uint8_t* data, size_t size, const char* name) {
  std::string path = platPathResolve(name);
  check(!path.empty(), "the input file's name resolves");
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return name;
}

// Walks a tree through the lookups and getters.
void exercise(QRdrNode* root) {
  static const char* const keys[] = {"a", "b", "name", "level", "1", ""};
  for (const char* key : keys) {
    QRdrNode* v = qRdrFindKey(root, key);
    int32_t i;
    float f;
    const char* s;
    int32_t v3[3];
    float f3[3];
    uint8_t b;
    qRdrNodeInt(v, &i);
    qRdrNodeFloat(v, &f);
    qRdrNodeString(v, &s);
    qRdrNodeBool(v, &i);
    qRdrNodeTriState(v, &i);
    qRdrNodeInt3(v, v3);
    qRdrNodeFloat3(v, f3);
    qRdrKeyBool8(root, key, &b);
    qRdrGetString(root, key);
    qRdrGetStringAt(root, key, 1);
  }
  qRdrDump(root);
}

std::string gSeen;

int loadSection(QSaveContext*, const char* name, const void* data, int32_t size, int32_t) {
  check(size >= 0, "an entry's size is not negative");
  check(std::strlen(name) < 80, "an entry's name fits its buffer");
  const auto* p = static_cast<const uint8_t*>(data);
  unsigned sum = 0;
  for (int32_t i = 0; i < size; ++i) sum += p[i];
  gSeen.assign(name);
  gSeen.push_back(static_cast<char>(sum));
  return 0;
}

}  // namespace

void fuzzReaderText(const uint8_t* data, size_t size) {
  qListPoolInit(0);
  QRdrNode* root = qRdrParseMemory("fuzz.qrd", data, size);
  if (!root) return;
  check(root->type == kQRdrList, "a file's root is a list");
  exercise(root);
  std::vector<uint8_t> bytes;
  check(qRdrCompile(root, &bytes), "a parsed tree compiles");
  QRdrNode* back = qRdrReadCompiled("fuzz.bin", bytes.data(), bytes.size());
  check(back != nullptr, "a compiled tree reads back");
  check(qRdrEqual(root, back), "the compiled tree equals the text's");
  qRdrFree(back);
  qRdrFree(root);
}

void fuzzReaderCompiled(const uint8_t* data, size_t size) {
  qListPoolInit(0);
  QRdrNode* root = qRdrReadCompiled("fuzz.bin", data, size);
  if (!root) return;
  exercise(root);
  std::vector<uint8_t> bytes;
  check(qRdrCompile(root, &bytes), "a tree that was read compiles");
  check(bytes.size() <= size, "a tree compiles to no more bytes than it was read from");
  QRdrNode* back = qRdrReadCompiled("fuzz.bin", bytes.data(), bytes.size());
  check(back != nullptr && qRdrEqual(root, back), "a tree compiles to bytes that read back equal");
  qRdrFree(back);
  qRdrFree(root);
}

void fuzzArchive(const uint8_t* data, size_t size) {
  qListPoolInit(0);
  const char* name = asFile(data, size, "fuzz.qbd");
  CQArchive archive;
  if (!archive.Open(name)) {
    check(archive.Handle() == kPlatFileInvalid, "a refused archive is closed");
    return;
  }
  int64_t fileSize = static_cast<int64_t>(size);
  std::vector<uint8_t> buffer;
  for (int i = 0; i < archive.Count(); ++i) {
    const QArchiveEntry* e = archive.Entry(i);
    check(std::strlen(e->name) <= 64, "names are terminated");
    check(e->offset >= 0 && e->size >= 0 && e->offset + static_cast<int64_t>(e->size) <= fileSize,
          "entries lie inside the file");
    check(archive.FindEntry(e->name) <= i, "a name finds its first entry");
    uint32_t n = static_cast<uint32_t>(e->size);
    buffer.resize(n);
    check(archive.ReadEntry(i, buffer.data(), &n) == kQArchiveOk, "an entry inside the file reads");
    // Compiled reader entries are read as such, bounded by the entry.
    PlatFile held = archive.SeekEntry(i, nullptr);
    check(held != kPlatFileInvalid, "an entry can be sought");
  }
  archive.VerifyChecksum();
  archive.Close();
  // The reader takes its entries from the archive in compiled form.
  if (qRdrOpenArchive(name, 1)) {
    CQArchive* opened = qRdrFiles().Current();
    for (int i = 0; i < opened->Count() && i < 8; ++i) {
      QRdrNode* root = qRdrReadFile(opened->Entry(i)->name, nullptr);
      if (root) exercise(root);
      qRdrFree(root);
    }
    qRdrCloseArchives(1);
  }
}

void fuzzSaveGame(const uint8_t* data, size_t size) {
  qListPoolInit(0);
  const char* name = asFile(data, size, "fuzz.sav");
  qSaveInit();
  qSaveRegister("GWWorld", nullptr, loadSection, 1000, 0);
  qSaveRegister("qDEClient", nullptr, loadSection, 1000, 1);
  qSaveRegister("Anim", nullptr, loadSection, 52, 2);
  qSaveManager()->ReadVersion(name);
  qSaveRestore(name, -1);
  qSaveShutdown();
}

namespace {
std::string gFuzzFolder;
void endPlatform() {
  platTestEnd();
  std::error_code ec;
  std::filesystem::remove_all(gFuzzFolder, ec);
}
}  // namespace

void fuzzBeginPlatform() {
  // A memory-backed folder when there is one: every input is written as a file.
  std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  std::string templ = base + "/trov-fuzz-XXXXXX";
  const char* made = mkdtemp(templ.data());
  if (!made) std::abort();
  gFuzzFolder = made;
  static std::string game = gFuzzFolder + "/game";
  std::error_code ec;
  if (!std::filesystem::create_directory(game, ec)) std::abort();
  PlatTestOptions options;
  options.gameFolder = game.c_str();
  platTestBegin(options);
  std::atexit(endPlatform);
  // The reader's messages for refused inputs would flood the output.
  if (!std::freopen("/dev/null", "w", stdout)) std::abort();
}

// ---- feature log ------------------------------------------------------------------------------

#include "gcls.h"
#include "gmod.h"
#include "qdec.h"
#include "qvid.h"

namespace {

// A world of 2 x 2 cells of 50 m with ground of 25 m quads over all of it.
gwNode* featureWorld() {
  gwNode* world = gwWorldNew();
  gwWorldSetExtents(world, 100, -100);
  gwWorldSetPartition(world, 50, -50);
  QMaterial t{};
  gModMaterialDefaults(&t);
  QMaterial* mat = gModInternMaterial(&t);
  QIdSet ids;
  gModIdSetReset(&ids);
  for (float x0 : {0.0f, 50.0f}) {
    for (float z0 : {-100.0f, -50.0f}) {
      gwNode* ground = gwObject3DNew();
      QModel3D* m = gModNewModel();
      for (float x = x0; x < x0 + 50; x += 25)
        for (float z = z0; z < z0 + 50; z += 25) {
          const QVec3 pos[4] = {{x, 0, z}, {x, 0, z + 25}, {x + 25, 0, z + 25}, {x + 25, 0, z}};
          gModAddPolygon(m, 4, pos, nullptr, nullptr, 0, nullptr, 1, &mat, 0, 0, 0, &ids, nullptr);
        }
      gwNodeSetModel(ground, m);
      gwNodeSetCanModify(ground, 1);
      gwNodeSetActive(ground, 1);
      gwNodeAddChild(world, ground);
    }
  }
  gwSceneUpdate();
  return world;
}

}  // namespace

void fuzzFeatureLog(const uint8_t* data, size_t size) {
  qVidRenderMode = 0;
  gModInit();
  check(gModStart() == 0, "the model module starts");
  gClsInit();
  qDecSetSaving(0);
  gwNode* world = featureWorld();
  check(qDecInit(world) == 0, "the feature client starts");
  size_t at = 0;
  while (at < size) {
    size_t n = data[at++];
    if (n > size - at) n = size - at;
    qDecLoadFeature(nullptr, "entry", data + at, static_cast<int32_t>(n), 0);
    gwSceneUpdate();
    at += n;
  }
  for (int32_t i = 0; i < qDecFeatureCount(); ++i) {
    const QDecFeatureEntry* e = qDecFeatureAt(i);
    check(e->type == kQDecCrater || e->type == kQDecQuickSand, "only craters and quicksand are logged");
    const int32_t points = static_cast<int32_t>(qUtlGetLE32(e->settings + 4));
    check(points >= kQDecMinRimPoints && points <= kQDecMaxRimPoints, "logged rims have a count the builder takes");
  }
  qDecShutdown();
  gClsSceneFree();
  gModShutdown();
  qDecSetSaving(1);
}
