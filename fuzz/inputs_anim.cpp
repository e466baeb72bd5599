/*
 * Puts animation bytes through the reader, the writer and the mission loader, and save chunks
 * through replay and restore, then runs what came out on a small scene. Both bodies hold a Scene,
 * whose constructor starts the engine modules and whose destructor ends them, so qEffAnimFreeAll
 * has to come while it still lives. The loader takes a file name, so the bytes reach it by way of
 * fuzz.anm. Time moves on when Scene::frames advances the test clock.
 */
#include "inputs_anim.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz_inputs.h"
#include "gcls.h"
#include "gmod.h"
#include "plat_files.h"
#include "plat_test.h"
#include "qeff.h"
#include "qimg.h"
#include "qlist.h"
#include "qutl_clock.h"
#include "qutl_qar.h"
#include "qutl_save.h"
#include "qvid.h"

namespace {

void writeFile(const char* name, const void* data, size_t size) {
  const std::string path = platPathResolve(name);
  fuzzCheck(!path.empty(), "the input file's name resolves");
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// The engine with a world and a few named nodes: "A" with children "B" and
// "C", and a second "A".
struct Scene {
  gwNode* world = nullptr;
  Scene() {
    qListPoolInit(0);
    qVidRenderMode = 0;
    gModInit();
    fuzzCheck(gModStart() == 0, "the model store starts");
    gClsInit();
    gwSetDeferredDelete(0);
    qSaveInit();
    qUtlClockReset();
    qEffInit();
    world = gwWorldNew();
    gwNodeSetName(world, "World");
    gwNode* a = add("A", world);
    add("B", a);
    add("C", a);
    add("A", world);
    qEffAnimSetWorld(world);
  }
  ~Scene() {
    qEffShutdown();
    qSaveShutdown();
    gClsSceneFree();
    gModShutdown();
    qImgFreeTextureDirectory();
  }
  static gwNode* add(const char* name, gwNode* parent) {
    gwNode* n = gwObject3DNew();
    gwNodeSetName(n, name);
    gwNodeAddChild(parent, n);
    return n;
  }
  static void frames(int n) {
    for (int i = 0; i < n; ++i) {
      // The clock moves first, so that the tick and the actions after it see the new time;
      // frames(5) covers 500 clock units.
      platTestAdvanceClock(100);
      qUtlClockTick();
      gwSceneRunActions();
    }
  }
  // Every valid definition is started and the scene runs.
  static void runAll() {
    // Slot 0 is skipped, the one saveBodyFile fills with a blank definition. After a failed load
    // the count is 0 and nothing is started.
    for (int i = 1; i < qEffAnimCount(); ++i) {
      QAnimDef* d = qEffAnimGetDef(i);
      if (qEffAnimIfValid(d)) qEffAnimStartOnNode(d, nullptr, nullptr);
    }
    frames(5);
    qEffAnimStopAll(1);
    frames(1);
  }
};

// A script of events with the head written and the arguments zero.
void event(std::vector<uint8_t>* s, int code, int base, float time, std::initializer_list<std::pair<int, int32_t>> ints) {
  // The buffer has just the event's minimum size, so an offset in ints must leave room for four
  // bytes before its end. The size goes in at 4 and the time at 8, which leaves the arguments from
  // 12 on.
  std::vector<uint8_t> e(qEffAnimEventMinSize(code), 0);
  e[0] = static_cast<uint8_t>(code);
  e[1] = static_cast<uint8_t>(base);
  qEffPut32(e.data(), 4, static_cast<uint32_t>(e.size()));
  qEffPutF(e.data(), 8, time);
  for (const auto& [off, v] : ints) qEffPut32(e.data(), off, static_cast<uint32_t>(v));
  s->insert(s->end(), e.begin(), e.end());
}

// The fixed file of the save body: "move" on "A" with a node entry, a light
// and a sound node, moving its root in an endless loop.
std::vector<uint8_t> saveBodyFile() {
  QAnimFileImage image;
  image.defs.push_back(qEffAnimNewDef());
  QAnimDef* d = qEffAnimNewDef();
  image.defs.push_back(d);
  std::strcpy(d->name, "move");
  std::strcpy(d->rootName, "A");
  std::strcpy(d->objectName, "A");
  d->flags = kQAnimRestoreNodes;
  d->stopDelay = -1;
  d->trigger = kQAnimTriggerNone;
  // Names begin at entry 1 in the nodes, refs, lights and sound nodes, and entry 0 stays as resize
  // made it; the sequences begin at 0.
  d->nodes.resize(3);
  std::strcpy(d->nodes[1].name, "B");
  std::strcpy(d->nodes[2].name, "C");
  d->refs.resize(2);
  std::strcpy(d->refs[1].name, "B");
  d->lights.resize(2);
  std::strcpy(d->lights[1].name, "Lamp");
  d->soundNodes.resize(2);
  std::strcpy(d->soundNodes[1].name, "Hum");
  d->sequences.resize(1);
  std::strcpy(d->sequences[0].name, "s");
  std::vector<uint8_t>& s = d->sequences[0].script;
  // 0x3F800000 is the bit pattern of 1.0f, and 0xFF9C is -100 in 16 bits (65536 - 100 = 65436), so
  // the upper half of that word stays zero.
  event(&s, 7, 1, 0.0f, {{12, 1}, {16, 0x3F800000}, {28, 0xFF9C}});  // x + 1 on the root (ref -100)
  event(&s, 4, 1, 0.0f, {{52, 1}});
  event(&s, 30, 1, 0.0f, {{12, 1}, {16, 0xFFFF}});
  std::vector<uint8_t> bytes;
  qEffAnimWriteFile(image, &bytes);
  return bytes;
}

}  // namespace

void fuzzAnimFile(const uint8_t* data, size_t size) {
  QAnimFileImage image;
  std::string why;
  const bool ok = qEffAnimParseFile(data, size, &image, &why);
  if (ok) {
    std::vector<uint8_t> bytes, again;
    qEffAnimWriteFile(image, &bytes);
    QAnimFileImage read;
    fuzzCheck(qEffAnimParseFile(bytes.data(), bytes.size(), &read, &why), "a written animation file reads");
    qEffAnimWriteFile(read, &again);
    // The two written forms are compared with each other, so the input itself need not match them.
    fuzzCheck(again == bytes, "a written animation file reads back to the same bytes");
  } else {
    fuzzCheck(!why.empty(), "a refused animation file has a reason");
  }
  Scene scene;
  writeFile("fuzz.anm", data, size);
  qEffAnimSetQbdFileName("fuzz.anm");
  const int result = qEffAnimLoadMission();
  fuzzCheck(result == 0 || result == -1, "the load answers 0 or -1");
  if (result != 0) fuzzCheck(qEffAnimCount() == 0, "a failed load keeps no definition");
  if (!ok) fuzzCheck(result == -1, "a file the reader refuses fails its load");
  Scene::runAll();
  qEffAnimFreeAll();
}

void fuzzAnimSave(const uint8_t* data, size_t size) {
  Scene scene;
  const std::vector<uint8_t> file = saveBodyFile();
  writeFile("fuzz.anm", file.data(), file.size());
  qEffAnimSetQbdFileName("fuzz.anm");
  fuzzCheck(qEffAnimLoadMission() == 0, "the fixed animation file loads");
  const int count = qEffAnimCount();
  // One run and one kept record to be saved over.
  qEffAnimStartOnNode(qEffAnimFindByName("move"), nullptr, nullptr);
  Scene::frames(2);
  CQArchive archive;
  fuzzCheck(archive.Create("fuzz_anim.sav") == 1, "the save archive is made");
  uint8_t header[8];
  qUtlPutLE32(header, 8);
  qUtlPutLE32(header + 4, 1);
  archive.AddEntry(kQSaveHeaderName, header, 8);
  static const char* const kSections[] = {"AnimActivation/Activation%04d", "RunningAnim/Running%03d",
                                          "Anim/Anim%04d"};
  int entries = 0;
  for (size_t at = 0; at + 3 <= size;) {
    const int kind = data[at] % 4;
    size_t n = data[at + 1] | (data[at + 2] << 8);
    at += 3;
    // A length past the end is cut to what is left: 500 with 20 bytes remaining gives 20 and ends
    // the loop.
    if (n > size - at) n = size - at;
    const uint8_t* bytes = data + at;
    at += n;
    if (kind == 0) {
      QAnimActivationRecord r{};
      // A short chunk leaves the rest of the record zero, and a long one is cut to the record's
      // size.
      std::memcpy(r.bytes, bytes, n < sizeof r.bytes ? n : sizeof r.bytes);
      qEffAnimReplayRecord(&r);
      continue;
    }
    char name[64];
    // Running entries share the number 001, while the other two kinds take the count of entries so
    // far: kinds 1, 3, 2 give Activation0000, Anim0001 and Running001.
    std::snprintf(name, sizeof name, kSections[kind - 1], kind == 2 ? 1 : entries);
    archive.AddEntry(name, bytes, static_cast<int32_t>(n));
    ++entries;
  }
  // The archive must be closed before qSaveRestore opens it by name.
  fuzzCheck(archive.Close() == 1, "the save archive is written");
  qSaveRestore("fuzz_anim.sav", -1);
  fuzzCheck(qEffAnimCount() == count, "restoring keeps the table");
  Scene::frames(3);
  Scene::runAll();
  qEffAnimFreeAll();
}
