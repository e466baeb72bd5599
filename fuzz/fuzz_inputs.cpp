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

#include "gcls.h"
#include "gmod.h"
#include "plat_files.h"
#include "plat_test.h"
#include "qlist.h"
#include "qfmv.h"
#include "qimg.h"
#include "qrdr.h"
#include "qtwod.h"
#include "qutl_qar.h"
#include "qutl_save.h"
#include "qvid.h"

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

// Scene archive: a refused archive leaves the pool as it was; an accepted
// one writes back out and reads again to the same node count.
void fuzzSceneArchive(const uint8_t* data, size_t size) {
  const char* name = asFile(data, size, "fuzz_scene.qbd");
  qVidRenderMode = 0;
  gModInit();
  check(gModStart() == 0, "the model store starts");
  gClsInit();
  const int capacity = gwNodeGetPoolCapacity();
  const int live = gwNodeGetLiveCount();
  const int32_t models = gModGetUsedModelCount();
  if (gClsReadArchive(name) == 0) {
    const int read = gwNodeGetLiveCount();
    for (int i = 0; i < gwNodeGetPoolCapacity(); ++i) {
      gwNode* n = gwNodeFromPoolIndex(i);
      if (gwNodeGetArchiveIndex(n) >= 0) gClsReloadModels(n, 1);
    }
    check(gClsWriteArchive("fuzz_scene_out.qbd") == 0, "an accepted archive writes back");
    gClsSceneFree();
    gModStop();
    qImgFreeTextureDirectory();
    check(gModStart() == 0, "the model store starts again");
    check(gClsReadArchive("fuzz_scene_out.qbd") == 0, "a written archive reads back");
    check(gwNodeGetLiveCount() == read, "a written archive reads back to the same nodes");
  } else {
    check(gwNodeGetPoolCapacity() == capacity && gwNodeGetLiveCount() == live, "a refused archive leaves the pool");
    check(gModGetUsedModelCount() == models, "a refused archive leaves no models");
  }
  gClsSceneFree();
  gModShutdown();
  qImgFreeTextureDirectory();
}

namespace {

// The group's list ends at its last object within a bounded walk.
bool wellLinked(const CQTwoDObjectGroup& group, int bound) {
  const CQTwoDObject* o = group.first;
  const CQTwoDObject* seen = nullptr;
  for (int n = 0; o && n <= bound; ++n) {
    if (o->owner != &group) return false;
    seen = o;
    o = o->next;
  }
  return !o && seen == group.last;
}

}  // namespace

void fuzzDialogFile(const uint8_t* data, size_t size) {
  const char* name = asFile(data, size, "dlg.qrd");
  CQTwoDDialog dialog;
  if (!dialog.Load(name, "D", true)) {
    check(dialog.first == nullptr && dialog.fileTree == nullptr, "a refused dialog keeps nothing");
    return;
  }
  {
    CQTwoDButton button;
    CQTwoDCheckBox box;
    CQTwoDSliderBar slider;
    CQTwoDText text;
    dialog.BindButton(&button, "B");
    dialog.BindButton(&box, "C");
    dialog.BindButton(&slider, "S");
    dialog.BindPrimitive(&text, "P");
    for (const auto& list : button.labels) check(list.size() <= 4 * 64, "labels per list are bounded");
    check(wellLinked(dialog, 100000), "the dialog's objects form one list");
    dialog.Activate(true);
    dialog.Activate(false);
  }
  check(wellLinked(dialog, 100000), "bound objects leave the list when destroyed");
  dialog.FreeDefinition();
}

void fuzzSlideShow(const uint8_t* data, size_t size) {
  const char* name = asFile(data, size, "fmv.qrd");
  CQFmvScript script;
  const int result = script.Load(name, "S");
  check(result >= -1, "a load gives a count, 0 or -1");
  int actions = 0;
  for (CQFmvAction* a = script.First(); a && actions <= 100000; a = a->next) ++actions;
  check(result <= 0 || actions <= result, "no more actions than entries");
  check(result != -1 || actions == 0, "an unreadable file builds nothing");
  check((actions == 0) == (script.Current() == nullptr), "the first action is current");
  script.Clear(false);
  check(script.Current() == script.First(), "a rewind goes back to the first action");
  script.Clear(true);
  check(script.First() == nullptr && script.Current() == nullptr, "clearing empties the list");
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
