/*
 * Feeds arbitrary bytes to the engine's readers and loaders and aborts through fuzzCheck when a
 * rule does not hold. Bytes are either parsed in memory or written into the game folder under a
 * fixed name and opened from there. A refusal by the loader is a valid outcome and ends the body
 * early; accepted input is walked, and where a writer exists, written out, read again and
 * compared. The bodies share those file names, the engine's global modules and the report stream,
 * so they must run one after another, after the platform has begun.
 */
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
#include "plat_sound.h"
#include "plat_sound_test.h"
#include "plat_test.h"
#include "qlist.h"
#include "qfmv.h"
#include "qimg.h"
#include "qrdr.h"
#include "qtwod.h"
#include "qsnd.h"
#include "qutl_qar.h"
#include "qutl_save.h"
#include "qvid.h"

namespace {

// Where broken rules are told: the standard error the program started with.
FILE* gReport = stderr;

void check(bool ok, const char* rule) { fuzzCheck(ok, rule); }

// Writes the input as a file in the game folder and returns its name there.
const char* asFile(const uint8_t* data, size_t size, const char* name) {
  // Resolving through the platform makes the stream below write to the place where the engine will
  // look for the same name.
  std::string path = platPathResolve(name);
  check(!path.empty(), "the input file's name resolves");
  // The stream closes when the function returns, so the bytes are on file before the caller opens
  // the name.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return name;
}

// Walks a tree through the lookups and getters.
void exercise(QRdrNode* root) {
  static const char* const keys[] = {"a", "b", "name", "level", "1", ""};
  for (const char* key : keys) {
    // The lookup's result is passed on unchecked, so the getters must cope with whatever a missing
    // key gives. The outputs start uninitialised and are not read, because a getter that refuses
    // may leave them alone.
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

// Takes the sections that fuzzSaveGame restores. Summing touches each byte of the entry, so a size
// larger than the memory behind data shows up as an invalid read under a sanitizer. The size is
// checked first because a negative one would merely skip the loop.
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

// Takes text to a tree, the tree to bytes and the bytes to a second tree. Only the two trees are
// compared, so the rule covers the compiler and the compiled reader together.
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
  // The limit is one-sided: 40 bytes read may compile to 36, but not to 41.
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
    // A handle left open here would cost one descriptor for each refused input, and a long run
    // would use them up.
    check(archive.Handle() == kPlatFileInvalid, "a refused archive is closed");
    return;
  }
  int64_t fileSize = static_cast<int64_t>(size);
  std::vector<uint8_t> buffer;
  for (int i = 0; i < archive.Count(); ++i) {
    const QArchiveEntry* e = archive.Entry(i);
    check(std::strlen(e->name) <= 64, "names are terminated");
    // The size is widened before the addition so the sum is made in 64 bits: 2147483000 + 1000
    // gives 2147484000, where a 32-bit sum would wrap to a negative number and pass.
    check(e->offset >= 0 && e->size >= 0 && e->offset + static_cast<int64_t>(e->size) <= fileSize,
          "entries lie inside the file");
    // Names may repeat. With the entries a, b, a, looking up the name of entry 2 may give 0, but
    // no index after 2.
    check(archive.FindEntry(e->name) <= i, "a name finds its first entry");
    uint32_t n = static_cast<uint32_t>(e->size);
    buffer.resize(n);
    // n goes in by address holding the buffer's size. For an empty entry it is 0 and the buffer's
    // pointer may be null, and the read must still succeed.
    check(archive.ReadEntry(i, buffer.data(), &n) == kQArchiveOk, "an entry inside the file reads");
    // Compiled reader entries are read as such, bounded by the entry.
    PlatFile held = archive.SeekEntry(i, nullptr);
    check(held != kPlatFileInvalid, "an entry can be sought");
  }
  archive.VerifyChecksum();
  // Closed before the reader opens the same file again through its own archive list.
  archive.Close();
  // The reader takes its entries from the archive in compiled form.
  if (qRdrOpenArchive(name, 1)) {
    CQArchive* opened = qRdrFiles().Current();
    // The cap of eight bounds the cost of one input, however many entries the directory lists.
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
  // All three names lead to the same callback, so whichever of them the input contains gets the
  // same checks.
  qSaveRegister("GWWorld", nullptr, loadSection, 1000, 0);
  qSaveRegister("qDEClient", nullptr, loadSection, 1000, 1);
  qSaveRegister("Anim", nullptr, loadSection, 52, 2);
  // Neither this result nor the restore's is checked, since a damaged save may be refused. The
  // rules tested here are those inside loadSection.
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
  // The baseline is taken once the modules are up and before the read, so anything they create at
  // start is not mistaken for a leftover of a refused archive.
  const int capacity = gwNodeGetPoolCapacity();
  const int live = gwNodeGetLiveCount();
  const int32_t models = gModGetUsedModelCount();
  if (gClsReadArchive(name) == 0) {
    const int read = gwNodeGetLiveCount();
    // Goes over the whole pool, free slots included, and reloads models only for nodes with an
    // archive index of 0 or more.
    for (int i = 0; i < gwNodeGetPoolCapacity(); ++i) {
      gwNode* n = gwNodeFromPoolIndex(i);
      if (gwNodeGetArchiveIndex(n) >= 0) gClsReloadModels(n, 1);
    }
    check(gClsWriteArchive("fuzz_scene_out.qbd") == 0, "an accepted archive writes back");
    // Scene, models and texture directory are all dropped before the second read. A node left over
    // from the first would be counted again and break the comparison with read.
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
  // A list that loops never reaches null, so the walk gives up after bound + 1 steps with o still
  // set and the test at the end fails. An empty group passes only if its last pointer is null too.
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
    // The controls live in an inner block so that their destructors run while the dialog still
    // exists; the check after the block then sees whether they unlinked themselves.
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

void fuzzWave(const uint8_t* data, size_t size) {
  QSndSample* s = qSndReadSampleMemory("fuzz.wav", data, size);
  if (!s) return;
  const uint8_t* begin = s->image;
  // The end comes from the input's real size and not from a length in its header, so a false
  // length cannot widen the permitted range.
  const uint8_t* end = s->image + size;
  if (s->data) check(s->data >= begin && s->data + s->dataSize <= end, "the data lies inside the file");
  // A WAVE cue point takes 24 bytes. The count is widened first: 200000000 points need 4800000000
  // bytes, which 32-bit arithmetic would wrap to 505032704.
  if (s->cues) check(s->cues >= begin && s->cues + size_t{s->cueCount} * 24 <= end, "the cue points lie inside the file");
  for (uint32_t i = 0; i < s->cueCount; ++i) qSndSampleCuePosition(s, i);
  // Samples above 1048576 bytes are not played, which bounds the time and memory one input can
  // take.
  if (s->loaded && s->dataSize > 0 && s->dataSize <= (1u << 20) && platWaveFormatPlayable(s->format)) {
    PlatSoundDevice* device = platSoundOpen();
    PlatStatus status;
    PlatSoundBuffer* b = platSoundBufferCreate(device, s->format, s->dataSize, kPlatSoundCtrlVolume, &status);
    check(b != nullptr, "a playable format makes a buffer");
    check(platSoundBufferWrite(b, 0, s->data, s->dataSize) == PlatStatus::Ok, "the data fits its buffer");
    platSoundBufferPlay(b, true);
    // Two channels for each of the 256 frames mixed, so 512 values.
    std::vector<int16_t> out(2 * 256);
    platSoundMixForBench(out.data(), 256);
    platSoundClose(device);
  }
  qSndFreeSample(s);
}

void fuzzSlideShow(const uint8_t* data, size_t size) {
  const char* name = asFile(data, size, "fmv.qrd");
  CQFmvScript script;
  const int result = script.Load(name, "S");
  check(result >= -1, "a load gives a count, 0 or -1");
  int actions = 0;
  // The cap ends the walk if the list loops back on itself.
  for (CQFmvAction* a = script.First(); a && actions <= 100000; a = a->next) ++actions;
  // An entry need not yield an action: with a result of 5, three actions pass and six do not.
  check(result <= 0 || actions <= result, "no more actions than entries");
  check(result != -1 || actions == 0, "an unreadable file builds nothing");
  check((actions == 0) == (script.Current() == nullptr), "the first action is current");
  // Passing false only rewinds and keeps the actions; passing true, further down, removes them.
  script.Clear(false);
  check(script.Current() == script.First(), "a rewind goes back to the first action");
  script.Clear(true);
  check(script.First() == nullptr && script.Current() == nullptr, "clearing empties the list");
}

namespace {
// Kept at namespace scope because an exit handler takes no arguments.
std::string gFuzzFolder;
// Ends the platform before deleting the folder it works in. The error code overload keeps a failed
// removal from throwing during exit. An abort skips exit handlers, so the folder stays behind
// after a broken rule.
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
  // mkdtemp replaces the six X characters in place, so it needs the string's own writable buffer.
  const char* made = mkdtemp(templ.data());
  if (!made) std::abort();
  gFuzzFolder = made;
  // Static, so the pointer given to the platform stays valid until the process exits.
  static std::string game = gFuzzFolder + "/game";
  std::error_code ec;
  if (!std::filesystem::create_directory(game, ec)) std::abort();
  PlatTestOptions options;
  options.gameFolder = game.c_str();
  platTestBegin(options);
  std::atexit(endPlatform);
  // The messages for refused inputs (the reader's, the settings store's) would
  // flood the output. The program's standard error stream is pointed at
  // nothing; the fuzzer and the sanitizers keep writing to the real one (the
  // fuzzer holds its own pointer to it, the sanitizers write to descriptor 2).
  if (!std::freopen("/dev/null", "w", stdout)) std::abort();
  // Must be saved before stderr is replaced, or the text of a broken rule would vanish with the
  // other messages.
  gReport = stderr;
  FILE* quiet = std::fopen("/dev/null", "w");
  if (!quiet) std::abort();
  // Only the variable changes. Reopening the stream with freopen would redirect the descriptor
  // beneath it and silence the sanitizers as well.
  stderr = quiet;
}

// The abort is what makes libFuzzer report the input as a crash. The flush comes first because
// abort need not write out buffered text.
void fuzzCheck(bool ok, const char* rule) {
  if (ok) return;
  std::fprintf(gReport, "fuzz rule broken: %s\n", rule);
  std::fflush(gReport);
  std::abort();
}

// ---- keyframe scripts and the interpreter's package ------------------------------

#include "qinterp_parse.h"
#include "si_script.h"

namespace {

// Poses of every object at a few times, in both time modes.
std::vector<float> poses(CQSIScript& s) {
  std::vector<float> out;
  for (uint32_t looping = 0; looping < 2; ++looping) {
    s.looping = looping;
    // The times take in the start, the loop point itself, a time before the start and a fixed
    // later one.
    for (float t : {0.0f, 0.013f, 0.5f, s.loopTime, 7.25f, -1.0f}) {
      s.SetTime(t, true);
      s.SetTimeUnlooped(t, true);
      // An index equal to frameCount is allowed because the keys number one more than the frames:
      // 10 frames have keys 0 to 10.
      check(s.lowerKey >= 0 && s.upperKey >= 0 && s.lowerKey <= static_cast<int32_t>(s.frameCount) &&
                s.upperKey <= static_cast<int32_t>(s.frameCount),
            "key indices stay inside the keys");
      for (uint32_t i = 0; i < s.objectCount; ++i) {
        CQSIScriptObject* o = s.objects[i];
        if (!o) continue;
        QVec3 v, d;
        QQuat q;
        o->GetTranslation(t, &v);
        o->GetRotation(t, &q);
        o->GetDelta(t, &d);
        // Slot 0 may be empty even though this object exists; the object is then blended with
        // itself.
        o->GetTranslationBlend(t, s.objects[0] ? s.objects[0] : o, 0.5f, &v);
        o->GetRotationBlend(t, o, 0.25f, &q);
        // Ten floats for each object and time, so three objects over six times and two modes give
        // 360. Equal scripts must give lists of equal length.
        out.insert(out.end(), {v.x, v.y, v.z, q.w, q.x, q.y, q.z, d.x, d.y, d.z});
      }
    }
  }
  return out;
}

// The script written as its binary form and read back.
void roundTrip(CQSIScript& s) {
  PlatFile f = platFileOpen("fuzz_out.bin", PlatAccess::ReadWrite, PlatDisposition::CreateAlways);
  check(f != kPlatFileInvalid, "the output file opens");
  check(s.Write(f) == 1, "a script writes");
  // Writing leaves the position at the end of the script, so the read has to start over from the
  // beginning.
  platFileSeek(f, 0, PlatSeek::Begin);
  CQSIScript back;
  check(back.Read(f), "a written script reads back");
  platFileClose(f);
  check(back.frameCount == s.frameCount && back.objectCount == s.objectCount, "counts read back equal");
  back.speed = s.speed;
  for (uint32_t i = 0; i < s.objectCount; ++i) {
    check(back.objects[i]->name == s.objects[i]->name, "names read back equal");
    // Covers frameCount + 1 keys. Comparing bytes lets a NaN that came through unchanged count as
    // equal, which a float comparison would deny.
    check(std::memcmp(back.objects[i]->translation, s.objects[i]->translation,
                      sizeof(QVec3) * (s.frameCount + 1)) == 0,
          "translations read back equal");
  }
}

// Drains the arguments of each command the hook is given, so that fetching them is exercised for
// arbitrary words, and holds each one to the expansion limit.
class FuzzInterp : public CQInterp {
 public:
  FuzzInterp() : CQInterp("fuzz.qbd", ".") {}
  bool DoPreCommand(const char*) override {
    for (const char* a = NextArg(); a; a = NextArg()) check(std::strlen(a) <= kInterpExpansionChars, "arguments fit");
    return false;
  }
};

}  // namespace

void fuzzSIScript(const uint8_t* data, size_t size) {
  const char* name = asFile(data, size, "fuzz.bin");
  PlatFile f = platFileOpenRead(name);
  check(f != kPlatFileInvalid, "the input opens");
  CQSIScript s;
  const bool ok = s.Read(f);
  // Closed before the result is looked at, so a refused script does not leave the file open.
  platFileClose(f);
  if (!ok) {
    check(s.objectCount == 0, "a refused script holds no objects");
    return;
  }
  check(s.frameCount > 0, "a script read has frames");
  poses(s);
  roundTrip(s);
}

void fuzzSIScriptText(const uint8_t* data, size_t size) {
  CQSIScript s;
  if (!s.ParseText(reinterpret_cast<const char*>(data), size)) {
    check(s.objectCount == 0, "a refused script holds no objects");
    return;
  }
  check(s.frameCount > 0, "a script parsed has frames");
  // Has to come before the reopening below, because it leaves the script's binary form in
  // fuzz_out.bin.
  roundTrip(s);
  const std::vector<float> a = poses(s);
  PlatFile f = platFileOpenRead("fuzz_out.bin");
  CQSIScript back;
  check(back.Read(f), "the binary form reads");
  platFileClose(f);
  // These settings must precede the evaluation, since the two pose lists are compared byte for
  // byte.
  back.loaded = 1;
  back.SetFrameRate(30.0f);
  const std::vector<float> b = poses(back);
  // The empty case is tested first because an empty vector may give a null pointer, which memcmp
  // must not be passed even for zero bytes.
  check(a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0),
        "text and binary forms give the same poses");
}

void fuzzInterpPackage(const uint8_t* data, size_t size) {
  // The name must match the one FuzzInterp passes to its base class.
  asFile(data, size, "fuzz.qbd");
  FuzzInterp in;
  in.Source("a.gs");
  if (in.OpenPackage()) {
    check(in.packageDirectory.size() == in.packageCount, "the directory holds its count");
    for (size_t i = 0; i < in.packageDirectory.size() && i < 8; ++i) {
      check(std::strlen(in.packageDirectory[i].path) <= static_cast<size_t>(kInterpPackagePathBytes),
            "paths are terminated");
      in.Source(in.packageDirectory[i].path);
    }
  }
  check(in.fileStack.empty() && in.currentFile == nullptr, "every script file is closed");
}

// ---- feature log ------------------------------------------------------------------------------

#include "gcls.h"
#include "gmod.h"
#include "qdec.h"
#include "qvid.h"

// A world of 2 x 2 cells of 50 m with ground of 25 m quads over all of it.
gwNode* fuzzFeatureWorld() {
  gwNode* world = gwWorldNew();
  gwWorldSetExtents(world, 100, -100);
  gwWorldSetPartition(world, 50, -50);
  QMaterial t{};
  gModMaterialDefaults(&t);
  QMaterial* mat = gModInternMaterial(&t);
  QIdSet ids;
  gModIdSetReset(&ids);
  // Four ground objects with four quads each cover x from 0 to 100 and z from -100 to 0, the same
  // span as the extents set above.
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

void fuzzFeatureLog(const uint8_t* data, size_t size) {
  qVidRenderMode = 0;
  gModInit();
  check(gModStart() == 0, "the model module starts");
  gClsInit();
  // Saving is a global switch, so it is turned on again at the end for whatever runs next in the
  // process.
  qDecSetSaving(0);
  gwNode* world = fuzzFeatureWorld();
  check(qDecInit(world) == 0, "the feature client starts");
  size_t at = 0;
  while (at < size) {
    // A length byte larger than what remains is cut down: with 5 followed by three bytes, n
    // becomes 3. A zero length gives an empty entry, and the loop still advances because the
    // length byte is already consumed.
    size_t n = data[at++];
    if (n > size - at) n = size - at;
    qDecLoadFeature(nullptr, "entry", data + at, static_cast<int32_t>(n), 0);
    gwSceneUpdate();
    at += n;
  }
  for (int32_t i = 0; i < qDecFeatureCount(); ++i) {
    const QDecFeatureEntry* e = qDecFeatureAt(i);
    check(e->type == kQDecCrater || e->type == kQDecQuickSand, "only craters and quicksand are logged");
    // The rim's point count is a little-endian 32-bit number at byte 4 of the settings.
    const int32_t points = static_cast<int32_t>(qUtlGetLE32(e->settings + 4));
    check(points >= kQDecMinRimPoints && points <= kQDecMaxRimPoints, "logged rims have a count the builder takes");
  }
  qDecShutdown();
  gClsSceneFree();
  gModShutdown();
  qDecSetSaving(1);
}
