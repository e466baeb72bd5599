// The scene archive: a whole database (texture directory, materials, models,
// node records and their class blocks) in one file, the stack of archives
// written or read since the scene began with its time stamp, the texture
// resolver the material reader calls, and the reloading of single models.
//
// Archives are outside input: every count, index and grid size is checked
// against the file and the pool before it is used, and a read that fails
// takes back the nodes and models it appended.
#include <algorithm>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gcls_internal.h"
#include "gcls_record.h"
#include "gmod.h"
#include "plat_files.h"
#include "qimg.h"
#include "qutl_qar.h"

namespace {

constexpr uint32_t kMagic = 0x02971222;
constexpr int32_t kVersion = 41;
// Ten fields of four bytes each, 10 * 4 = 40, as codeHeader lays them out. A field added there
// must be counted here too, since readHeaderOf reads exactly this many bytes.
constexpr int kHeaderBytes = 40;

// The offsets are positions from the start of the file. They stay 0 in the first header
// gClsWriteArchive puts out and get their values as each section is reached.
struct Header {
  uint32_t magic = kMagic;
  int32_t version = kVersion;
  uint32_t timeStamp = 0;
  int32_t textureCount = 0;
  int32_t textureOffset = 0;
  int32_t materialOffset = 0;
  int32_t modelOffset = 0;
  int32_t nodeCount = 0;
  int32_t freeHead = 0;
  int32_t nodeOffset = 0;
};

// Serves both directions: the codec is a writer in gClsWriteArchive and a reader in readHeaderOf.
// The order of the calls is therefore the file layout, and a change to it makes existing archives
// unreadable.
void codeHeader(GclsCodec& c, Header& h) {
  c.u32(h.magic);
  c.i32(h.version);
  c.u32(h.timeStamp);
  c.i32(h.textureCount);
  c.i32(h.textureOffset);
  c.i32(h.materialOffset);
  c.i32(h.modelOffset);
  c.i32(h.nodeCount);
  c.i32(h.freeHead);
  c.i32(h.nodeOffset);
}

// One archive written or read since the scene began. Model reloads need to
// know where its records went: a read archive's record k sits in pool slot
// poolBase + k; a written one lists the pool slot of each record.
struct StackEntry {
  // Kept because gClsReloadModels opens the file again long after the read or write has closed it.
  std::string path;
  Header header;
  int32_t poolBase = 0;
  std::vector<int32_t> recordSlots;  // written archives only
  // Index of the archive's first material, as gModReadMaterials returned it. It stays 0 for a
  // written archive and is handed to gModReadModel on a reload.
  int32_t materialBase = 0;
};

// The time stamp and model reloads are available only while this holds exactly one entry.
std::vector<StackEntry> gStack;

// The archive being read.
struct Current {
  FILE* file = nullptr;
  // Points into gStack, so it holds only until the stack is next pushed or popped; closeCurrent
  // clears it at the end of a read.
  const StackEntry* entry = nullptr;
  int64_t fileSize = 0;
  int32_t base = 0;  // pool slot of record 0
  // 0 means a class block is being read on its own, in which case nodeOf takes the rest of the
  // pool from base as its limit.
  int32_t count = 0;  // records of this archive
  // Null until readNodes has decided which records stay; nodeOf then skips that check.
  const std::vector<uint8_t>* live = nullptr;  // records that stay in use
};
Current gCur;
// 1 when the texture directory was empty before the read, so that the archive's texture indices
// are also the directory's. When 0, gClsArchiveResolveTexture has to go through the texture's
// name.
int gArchiveTextures = 0;

void report(const char* text) { qErrReportf(kQErrLevel, __FILE__, __LINE__, "%s", text); }

// Returns -1 when the position can't be told or the end can't be reached. Otherwise the stream is
// put back where it stood, so a caller may ask in the middle of reading.
int64_t fileSizeOf(FILE* f) {
  const long here = std::ftell(f);
  if (here < 0 || std::fseek(f, 0, SEEK_END) != 0) return -1;
  const long end = std::ftell(f);
  std::fseek(f, here, SEEK_SET);
  return end;
}

// The range is tested on 64 bits before the cast to long. A position equal to the size is
// accepted: an empty section may sit at the very end, and a read from there then fails by itself.
bool seekTo(FILE* f, int64_t at, int64_t size) {
  return at >= 0 && at <= size && std::fseek(f, static_cast<long>(at), SEEK_SET) == 0;
}

// Reads n bytes of the file; false when they are not all there.
bool readBytes(FILE* f, std::vector<uint8_t>* out, size_t n) {
  // The buffer grows before anything is read, so a caller with a length taken from the file must
  // bound it first, as readRefs does with fits.
  out->resize(n);
  return n == 0 || std::fread(out->data(), 1, n, f) == n;
}

// True when count records of size bytes can still be in the file.
bool fits(FILE* f, int64_t count, int64_t size) {
  if (count < 0) return false;
  if (count == 0) return true;
  const long here = std::ftell(f);
  if (here < 0) return false;
  // Depends on gCur.fileSize, which must be set before the first call. Dividing what is left
  // avoids overflow in count * size: with 100 bytes left and records of 12, 100 / 12 = 8, so 8
  // records pass and 9 do not.
  const int64_t left = gCur.fileSize - here;
  return left >= 0 && count <= left / size;
}

// ---- writing ------------------------------------------------------------------------

// The record index of a node through the index map, -1 for none.
int32_t refOf(const gwNode* node, const int32_t* map) {
  // A null map makes each reference -1. With the map from writeNodes, a slot that is not in use
  // also gives -1, because the map starts out filled with it.
  if (!node || !map) return -1;
  const int index = gwNodeGetPoolIndex(node);
  return index < 0 ? -1 : map[index];
}

// Puts out exactly count words even if the array is null, writing -1 for each, so that the list's
// length agrees with the count already stored in the node record.
bool putRefs(FILE* f, gwNode* const* nodes, int32_t count, const int32_t* map) {
  GclsCodec c = GclsCodec::Writer();
  for (int32_t i = 0; i < count; ++i) c.word(refOf(nodes ? nodes[i] : nullptr, map));
  return gclsPutBytes(f, c.bytes());
}

// Returns -1 so that a caller can report and leave in one statement; readFailed does the same for
// reading.
int writeFailed(const char* text) {
  report(text);
  return -1;
}

// Writes every node in use: records, class blocks, then the records again
// with their blocks' offsets. The node count, or -1.
int32_t writeNodes(FILE* f, std::vector<int32_t>* slots) {
  // The records come first in the section, but each one holds the offset of its class block, which
  // is unknown until the block is written. Hence the records are written once to take up their
  // space and again when the offsets are known.
  const int capacity = gwNodeGetPoolCapacity();
  if (capacity == 0) return 0;
  // Turns pool slots into record numbers without gaps. With slots 0, 2 and 5 in use, map[0] = 0,
  // map[2] = 1, map[5] = 2, and slots receives 0, 2, 5, which is the way back that
  // gClsReloadModels needs.
  std::vector<int32_t> map(static_cast<size_t>(capacity), -1);
  std::vector<gwNode*> nodes;
  for (int i = 0; i < capacity; ++i) {
    if (!gclsPoolInUse(i)) continue;
    map[i] = static_cast<int32_t>(nodes.size());
    nodes.push_back(gwNodeFromPoolIndex(i));
    slots->push_back(i);
  }
  // Per record, the values that stand in the file where the node in memory has pointers.
  std::vector<GclsNodeWords> words(nodes.size());
  for (size_t k = 0; k < nodes.size(); ++k) {
    gwNode* n = nodes[k];
    // The box pointer aims into the node itself, so only a code for its target is stored: 1 for
    // modelBox, 2 for childrenBox, 0 for anything else. readNodes turns the code back, with 0
    // becoming ownBox.
    words[k].box = n->box == n->modelBox ? 1 : n->box == n->childrenBox ? 2 : 0;
    words[k].model = n->model ? gModModelIndex(n->model) : -1;
    words[k].poolWord = kGwPoolInUse;
    // Only reported; the node is still written.
    if (n->action)
      qErrReportf(kQErrLevel, __FILE__, __LINE__, "Writing gameq.qbd; node %s has action callback defined.", n->name);
  }
  // Codes from copies, leaving the pool's nodes untouched. Both calls must produce the same number
  // of bytes, or the second would run into the first class block.
  auto putRecords = [&]() {
    GclsCodec c = GclsCodec::Writer();
    for (size_t k = 0; k < nodes.size(); ++k) {
      gwNode copy = *nodes[k];
      gclsCodeNode(c, copy, words[k], true);
    }
    return gclsPutBytes(f, c.bytes());
  };
  const long recordsAt = std::ftell(f);
  if (recordsAt < 0 || !putRecords()) return writeFailed("Error writing node data.");
  for (size_t k = 0; k < nodes.size(); ++k) {
    const long at = std::ftell(f);
    // The offset is stored as a signed 32-bit word, so a position beyond INT32_MAX fails the write
    // instead of being cut short.
    if (at < 0 || at > INT32_MAX) return writeFailed("Error writing node data.");
    words[k].classBlock = static_cast<int32_t>(at);
    if (gClsWriteNode(nodes[k], f, map.data()) != 0) return -1;
  }
  // The second pass overwrites the first in place; the last seek then leaves the stream behind the
  // class blocks again.
  if (std::fseek(f, recordsAt, SEEK_SET) != 0 || !putRecords() || std::fseek(f, 0, SEEK_END) != 0)
    return writeFailed("Error writing node data.");
  return static_cast<int32_t>(nodes.size());
}

// ---- reading ------------------------------------------------------------------------

// The node a stored reference names, checked against this archive's records;
// ok turns false for a reference outside them or to a record that does not
// stay in use, or to a node of another class than wanted (0: any).
gwNode* nodeOf(int32_t ref, uint32_t wantedClass, bool* ok) {
  // -1 is the stored form of null and leaves ok alone, so a caller that needs a node must test the
  // result as well. ok is only ever set to false here, which lets one flag gather the outcome of
  // many calls.
  if (ref == -1) return nullptr;
  const int32_t count = gCur.count > 0 ? gCur.count : gwNodeGetPoolCapacity() - gCur.base;
  if (ref < 0 || ref >= count || (gCur.live && !(*gCur.live)[static_cast<size_t>(ref)])) {
    *ok = false;
    return nullptr;
  }
  // Record numbers are relative to the archive: with base 64, reference 3 is pool slot 67. The
  // class test needs the target's record to be decoded already, which is why readNodes decodes all
  // records before it reads any class block.
  gwNode* n = gwNodeFromPoolIndex(gCur.base + ref);
  if (!n || (wantedClass != 0 && n->classType != wantedClass)) {
    *ok = false;
    return nullptr;
  }
  return n;
}

// count node references into a new array (null for 0); false when they are
// not in the file or name nodes they may not.
bool readRefs(FILE* f, int32_t count, uint32_t wantedClass, bool allowNull, gwNode*** out) {
  *out = nullptr;
  if (count == 0) return true;
  std::vector<uint8_t> bytes;
  // fits comes first and also turns away a negative count, so neither the buffer nor the node
  // array is sized by a number the file can't back up.
  if (!fits(f, count, 4) || !readBytes(f, &bytes, static_cast<size_t>(count) * 4)) return false;
  auto** nodes = static_cast<gwNode**>(qrealloc(nullptr, static_cast<int32_t>(sizeof(gwNode*) * count)));
  if (!nodes) return false;
  GclsCodec c = GclsCodec::Reader(bytes.data(), bytes.size());
  bool ok = true;
  for (int32_t i = 0; i < count; ++i) {
    int32_t ref = 0;
    c.i32(ref);
    nodes[i] = nodeOf(ref, wantedClass, &ok);
    // nodeOf accepts -1 as null; here it becomes a failure unless the caller allows gaps.
    if (!nodes[i] && !allowNull) ok = false;
  }
  // On failure the array is released here and out stays null. On success it belongs to the caller,
  // who stores it in the node or its class data.
  if (!ok) {
    qfree(nodes);
    return false;
  }
  *out = nodes;
  return true;
}

// Reads a fixed class record into fresh class data.
template <typename T>
T* readClassRecord(FILE* f, int bytes, void (*code)(GclsCodec&, T&)) {
  std::vector<uint8_t> in;
  // The bytes are read before the class data is allocated, so a null result leaves nothing to
  // release.
  if (!readBytes(f, &in, static_cast<size_t>(bytes))) return nullptr;
  auto* d = static_cast<T*>(gclsAllocData(sizeof(T)));
  GclsCodec c = GclsCodec::Reader(in.data(), in.size());
  code(c, *d);
  return d;
}

// Follows the order putWorld writes: the record, the light references, the sound references, then
// the cells row by row. The stored counts are set aside and zeroed, and each goes back only once
// its array exists, so a failure at any point leaves a world whose counts match what it holds.
bool readWorldBlock(gwNode* node, FILE* f) {
  auto* w = readClassRecord<gwWorldData>(f, kGclsWorldBytes, gclsCodeWorld);
  if (!w) return false;
  // Attached before the rest is read, so that rollBack finds the world through its node if a later
  // step fails.
  node->classData = w;
  w->gridNotOwned = 0;
  w->dirtyCount = w->dirtyCapacity = 0;
  const int32_t lights = w->lightCount, sounds = w->soundCount;
  const int32_t rows = w->rows, columns = w->columns;
  w->lightCount = w->soundCount = w->rows = w->columns = 0;
  if (lights < 0 || sounds < 0) return false;
  if (!readRefs(f, lights, kGwClassLight, false, &w->lightNodes)) return false;
  w->lightCount = lights;
  if (lights > 0) w->lightData = static_cast<gwLightData**>(qrealloc(nullptr, static_cast<int32_t>(sizeof(void*) * lights)));
  if (lights > 0 && !w->lightData) return false;
  // A light with a higher record number hasn't had its own block read yet, so these pointers are
  // provisional; readNodes fills them again after the last block.
  for (int32_t i = 0; i < lights; ++i) w->lightData[i] = gclsLight(w->lightNodes[i]);
  if (!readRefs(f, sounds, kGwClassSound, false, &w->soundNodes)) return false;
  w->soundCount = sounds;
  if (sounds > 0) w->soundData = static_cast<gwSoundData**>(qrealloc(nullptr, static_cast<int32_t>(sizeof(void*) * sounds)));
  if (sounds > 0 && !w->soundData) return false;
  for (int32_t i = 0; i < sounds; ++i) w->soundData[i] = gclsSound(w->soundNodes[i]);

  // The grid: its size against the partition limit and the bytes left.
  if (rows < 0 || columns < 0 || rows > kGwMaxPartitions || columns > kGwMaxPartitions) {
    report("Error reading world area partition data.");
    return false;
  }
  // A world without a grid is valid: rows and columns are already 0 and no cells follow in the
  // file.
  if (rows == 0 || columns == 0) return true;
  // A lower bound only: each cell takes at least its fixed record, and the entries behind it are
  // checked cell by cell below. It keeps a large grid size in a short file from causing large
  // allocations.
  if (!fits(f, static_cast<int64_t>(rows) * columns, kGclsCellBytes)) {
    report("Error reading world area partition data.");
    return false;
  }
  w->grid = static_cast<gwPartitionCell**>(gclsAllocData(static_cast<size_t>(rows) * sizeof(gwPartitionCell*)));
  for (int32_t r = 0; r < rows; ++r)
    w->grid[r] = static_cast<gwPartitionCell*>(gclsAllocData(static_cast<size_t>(columns) * sizeof(gwPartitionCell)));
  // The size is set once every row is allocated and before the cells are read, so that a failure
  // halfway still leaves dimensions that match the memory.
  w->rows = rows;
  w->columns = columns;
  std::vector<uint8_t> in;
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t col = 0; col < columns; ++col) {
      gwPartitionCell& cell = w->grid[r][col];
      if (!readBytes(f, &in, kGclsCellBytes)) {
        report("Error reading world area partition data.");
        return false;
      }
      GclsCodec c = GclsCodec::Reader(in.data(), in.size());
      gclsCodeCell(c, cell);
      // Clutter is placed by the game after load; the file carries none.
      cell.clutterCount = 0;
      cell.clutterTreeSize = 0;
      const int16_t entries = cell.entryCount;
      // Held at 0 until the entries are loaded and checked, so the cell never claims entries it
      // doesn't have.
      cell.entryCount = 0;
      if (entries < 0 || !fits(f, entries, kGclsCellEntryBytes)) {
        report("Error reading world area partition data.");
        return false;
      }
      if (entries == 0) continue;
      if (!readBytes(f, &in, static_cast<size_t>(entries) * kGclsCellEntryBytes)) return false;
      cell.entries = static_cast<gwCellEntry*>(std::calloc(static_cast<size_t>(entries), sizeof(gwCellEntry)));
      if (!cell.entries) return false;
      GclsCodec e = GclsCodec::Reader(in.data(), in.size());
      bool ok = true;
      for (int16_t i = 0; i < entries; ++i) {
        int32_t ref = 0;
        e.i32(ref);
        // Class 0 lets a node of any class stand in a cell, but the test below refuses a null one.
        cell.entries[i].node = nodeOf(ref, 0, &ok);
        e.f32(cell.entries[i].minY);
        e.f32(cell.entries[i].maxY);
        if (!cell.entries[i].node) ok = false;
      }
      if (!ok) {
        report("Error reading world area partition data.");
        // The entries come from calloc, so they go back through std::free and not through qfree as
        // the reference arrays do. The pointer is cleared because the cell stays part of the
        // world.
        std::free(cell.entries);
        cell.entries = nullptr;
        return false;
      }
      cell.entryCount = entries;
    }
  }
  return true;
}

// The reading counterpart of writeFailed. It only reports; taking back what was appended is left
// to gClsReadArchive.
int readFailed(const char* text) {
  report(text);
  return -1;
}

// Takes back what a failed read appended: its nodes (off every list, their
// arrays and class data), its pool blocks, its models, the materials they
// used and the texture entries it added.
struct Appended {
  int32_t poolBase = 0, blocksAdded = 0;
  // A base of -1 says that the read never got as far as this section, and rollBack then skips it.
  int32_t modelBase = -1, modelCount = 0;
  int32_t materialBase = -1, textureCount = 0;
};

// Undoes the sections in the reverse of the order they were read: nodes refer to models and models
// to materials, so whatever refers goes before what it refers to.
void rollBack(const Appended& a) {
  if (a.blocksAdded > 0) {
    for (int i = a.poolBase; i < gwNodeGetPoolCapacity(); ++i) {
      if (!gclsPoolInUse(i)) continue;
      gwNode* n = gwNodeFromPoolIndex(i);
      // Only nodes whose block was read were put on lists.
      if (n->classData) gwListRemoveFromAll(n);
    }
    // Must run before the truncation, while the slots that queued nodes occupy still exist.
    gwListFlushDeletes();
    gclsPoolTruncate(a.poolBase);
  }
  for (int32_t i = 0; a.modelBase >= 0 && i < a.modelCount; ++i) {
    QModel3D* m = gModModelAt(a.modelBase + i);
    if (!m) continue;
    // Nothing outside this read can hold these records yet.
    m->useCount = 0;
    gModFreeModel(m);
  }
  if (a.materialBase >= 0) gModTruncateMaterials(a.materialBase);
  // Cuts back to the count taken before the read began, which changes nothing if the read added no
  // textures.
  qImgTruncateTextureDirectory(a.textureCount);
}

// Node records and class blocks; 0 or -1.
int readNodes(FILE* f, const Header& h, int32_t modelBase, int32_t modelCount, int32_t* blocksAdded) {
  // Works in stages: decode all records, decide which stay, turn stored words into pointers while
  // reading the class blocks, then check the links as a whole. A failure leaves the appended nodes
  // in place; the caller removes them, using blocksAdded to tell whether there are any.
  const int32_t n = h.nodeCount;
  *blocksAdded = 0;
  if (n == 0) return 0;
  // Besides the file limits, the pool's new size must stay below kGwPoolNextMask. The sum is made
  // on 64 bits so that it can't wrap.
  if (n < 0 || !seekTo(f, h.nodeOffset, gCur.fileSize) || !fits(f, n, kGclsPoolNodeBytes) ||
      static_cast<int64_t>(gwNodeGetPoolCapacity()) + n >= static_cast<int64_t>(kGwPoolNextMask)) {
    return readFailed("Error reading GameQ Node buffer.");
  }
  // Rounds up to whole blocks. If a block had 64 slots, 100 records would need (100 + 63) / 64 = 2
  // blocks, and the slots after the last record would be handed back below.
  const int32_t blocks = (n + kGwPoolBlockSlots - 1) / kGwPoolBlockSlots;
  const int base = gclsPoolAppendBlocks(blocks);
  if (base < 0) return readFailed("Error reading GameQ Node buffer.");
  *blocksAdded = blocks;
  // nodeOf resolves against these two, so they must be set before the first class block is read.
  gCur.base = base;
  gCur.count = n;

  std::vector<GclsNodeWords> words(static_cast<size_t>(n));
  std::vector<uint8_t> in;
  // Reads at most one pool block of records at a time, which bounds the buffer whatever the node
  // count; the last chunk may be shorter.
  for (int32_t k = 0; k < n; k += kGwPoolBlockSlots) {
    const int32_t chunk = std::min<int32_t>(kGwPoolBlockSlots, n - k);
    if (!readBytes(f, &in, static_cast<size_t>(chunk) * kGclsPoolNodeBytes))
      return readFailed("Error reading GameQ Node buffer.");
    GclsCodec c = GclsCodec::Reader(in.data(), in.size());
    for (int32_t i = 0; i < chunk; ++i) gclsCodeNode(c, *gwNodeFromPoolIndex(base + k + i), words[k + i], true);
  }
  // Returned from the top, so that new nodes take them in order.
  for (int i = gwNodeGetPoolCapacity() - 1; i >= base + n; --i) gwNodeReturnPoolIndex(i);

  // Which records stay: those of a storable class, and class-0 records that
  // link others. The rest go back to the free slots.
  std::vector<uint8_t> live(static_cast<size_t>(n), 0);
  for (int32_t k = 0; k < n; ++k) {
    const gwNode* node = gwNodeFromPoolIndex(base + k);
    const uint32_t cls = node->classType;
    const bool storable = cls <= kGwClassLOD || cls == kGwClassLight || cls == kGwClassSound;
    // Box codes outside 0 to 2, negative link counts, and models that are outside this archive's
    // range or whose record is free all end the read before any of these values is used.
    if (!storable || words[k].box < 0 || words[k].box > 2 || node->parentCount < 0 || node->childCount < 0 ||
        words[k].model < -1 || words[k].model >= modelCount ||
        (words[k].model >= 0 && gModModelIsFree(modelBase + words[k].model) != 0)) {
      return readFailed("Error reading GameQ node data.");
    }
    live[k] = cls != kGwClassNone || node->parentCount > 0 || node->childCount > 0;
  }
  // Points at a local vector, so the guard below has to clear it on every way out, early returns
  // included.
  gCur.live = &live;
  struct Forget {
    ~Forget() { gCur.live = nullptr; }
  } forget;
  // All records are marked before the first block is read, because a block may refer to records
  // that come after it.
  for (int32_t k = 0; k < n; ++k) {
    if (live[k]) gclsPoolMarkRead(base + k);
  }
  for (int32_t k = 0; k < n; ++k) {
    gwNode* node = gwNodeFromPoolIndex(base + k);
    node->box = words[k].box == 1 ? node->modelBox : words[k].box == 2 ? node->childrenBox : node->ownBox;
    node->model = words[k].model >= 0 ? gModModelAt(modelBase + words[k].model) : nullptr;
    // Nothing queued it; the mark alone would keep it from ever being queued.
    node->flags &= ~kGwNodeQueued;
    const int16_t parents = node->parentCount, children = node->childCount;
    node->parentCount = node->childCount = 0;
    // A record dropped here has class 0 and no links, so its class block is empty. Skipping it
    // without reading keeps the file position right for the next node.
    if (!live[k]) {
      gwNodeReturnPoolIndex(base + k);
      continue;
    }
    node->parentCount = parents;
    node->childCount = children;
    // Blocks are read straight on from the end of the records, in record order, as writeNodes put
    // them out. Each call must consume exactly its own block or the following ones are misread.
    if (gClsReadNode(node, f, base) != 0) return readFailed("Error reading GameQ node data.");
  }

  // Links must agree both ways and the children may not lead back to a node
  // itself: the walks would never end.
  std::vector<uint8_t> state(static_cast<size_t>(n), 0);
  std::vector<std::pair<int32_t, int>> stack;
  for (int32_t k = 0; k < n; ++k) {
    if (!live[k] || state[k]) continue;
    stack.push_back({k, 0});
    state[k] = 1;
    while (!stack.empty()) {
      // These names refer into the top of the stack. The push at the end of the loop may move its
      // storage, so neither may be used after that.
      auto& [at, next] = stack.back();
      gwNode* node = gwNodeFromPoolIndex(base + at);
      if (next >= node->childCount) {
        state[at] = 2;
        stack.pop_back();
        continue;
      }
      gwNode* child = node->children[next++];
      bool listed = false;
      for (int p = 0; p < child->parentCount && !listed; ++p) listed = child->parents[p] == node;
      if (!listed) return readFailed("Error reading GameQ Node list.");
      // Within 0 to n - 1, because readRefs accepted only nodes of this archive for the children
      // array.
      const int32_t ci = gwNodeGetPoolIndex(child) - base;
      if (state[ci] == 1) return readFailed("Error reading GameQ Node list.");
      if (state[ci] == 0) {
        state[ci] = 1;
        stack.push_back({ci, 0});
      }
    }
  }
  // The walk above proved that each child names its parent; this proves the reverse. A world is
  // exempt: a node may name one as its parent without being among the world's children.
  for (int32_t k = 0; k < n; ++k) {
    if (!live[k]) continue;
    gwNode* node = gwNodeFromPoolIndex(base + k);
    for (int p = 0; p < node->parentCount; ++p) {
      gwNode* parent = node->parents[p];
      bool listed = false;
      for (int c = 0; c < parent->childCount && !listed; ++c) listed = parent->children[c] == node;
      if (!listed && !gclsIsWorld(parent)) return readFailed("Error reading GameQ Node list.");
    }
  }

  // Worlds point at their lights' and sounds' records.
  for (gwListEntry* e = gwListFirst(kGwListWorlds); e; e = e->next) {
    if (!e->node || !e->node->classData) continue;
    gwWorldData* w = gclsWorld(e->node);
    for (int32_t i = 0; i < w->lightCount; ++i) w->lightData[i] = gclsLight(w->lightNodes[i]);
    for (int32_t i = 0; i < w->soundCount; ++i) w->soundData[i] = gclsSound(w->soundNodes[i]);
  }
  return 0;
}

// Ends a read, whether it succeeded or not. Resetting gArchiveTextures along with gCur makes the
// texture resolver return null until the next read.
void closeCurrent() {
  if (gCur.file) std::fclose(gCur.file);
  gCur = Current{};
  gArchiveTextures = 0;
}

// Reads from the current position, so the file must be freshly opened. Closing it after a failure
// is up to the caller.
bool readHeaderOf(FILE* f, Header* h) {
  std::vector<uint8_t> in;
  if (!readBytes(f, &in, kHeaderBytes)) {
    report("Error reading GameQ header data.");
    return false;
  }
  GclsCodec c = GclsCodec::Reader(in.data(), in.size());
  codeHeader(c, *h);
  if (h->magic != kMagic) {
    report("Error reading GameQ header data; incompatible file type");
    return false;
  }
  if (h->version != kVersion) {
    report("Error reading GameQ header data; incompatible file version");
    return false;
  }
  return true;
}

// The models section's record count (its first word), -1 when unreadable.
int32_t modelSectionCount(FILE* f, int32_t at) {
  std::vector<uint8_t> in;
  const long here = std::ftell(f);
  if (here < 0 || !seekTo(f, at, gCur.fileSize) || !readBytes(f, &in, 4)) return -1;
  // The position is put back only on success; after -1 the caller gives up the read.
  std::fseek(f, here, SEEK_SET);
  return static_cast<int32_t>(qUtlGetLE32(in.data()));
}

}  // namespace

// ---- class blocks ---------------------------------------------------------------------

namespace {

// What a class block's write and read failures report.
const char* writeFailureOf(uint32_t classType) {
  switch (classType) {
    case kGwClassCamera: return "Error writing node camera data.";
    case kGwClassWorld: return "Error writing node world data.";
    case kGwClassWindow: return "Error writing node window data.";
    case kGwClassDisplay: return "Error writing node display data.";
    case kGwClassObject3D: return "Error writing node object3d data.";
    case kGwClassLOD: return "Error writing node lod data.";
    case kGwClassLight: return "Error writing node light data.";
    case kGwClassSound: return "Error writing node sound data.";
    default: return "Error writing node data.";
  }
}

const char* readFailureOf(uint32_t classType) {
  switch (classType) {
    case kGwClassCamera: return "Error reading node camera data.";
    case kGwClassWorld: return "Error reading node world data.";
    case kGwClassWindow: return "Error reading node window data.";
    case kGwClassDisplay: return "Error reading node display data.";
    case kGwClassObject3D: return "Error reading node object3d data.";
    case kGwClassLOD: return "Error reading node lod data.";
    case kGwClassLight: return "Error reading node light data.";
    case kGwClassSound: return "Error reading node sound data.";
    default: return "Error reading GameQ node data.";
  }
}

// A class record coded from a copy, so the node's own data stays untouched.
template <typename T>
void codeCopy(GclsCodec& c, void* data, void (*code)(GclsCodec&, T&)) {
  // The coding functions take their data by non-const reference because they serve reading as well
  // as writing.
  T d = *static_cast<T*>(data);
  code(c, d);
}

// Writes no count of its own. The count is a field of the light's or sound's record, which is
// where gClsReadNode takes it from.
void putWorldRefs(GclsCodec& c, gwNode* const* worlds, int32_t count, const int32_t* map) {
  for (int32_t i = 0; i < count; ++i) c.word(refOf(worlds[i], map));
}

// The world's record, lists and grid.
bool putWorld(FILE* file, gwWorldData* w, const int32_t* map) {
  GclsCodec c = GclsCodec::Writer();
  gwWorldData d = *w;
  // Without a grid no cells follow, so the stored size has to be 0 as well, or the reader would
  // look for them.
  if (!w->grid) d.rows = d.columns = 0;
  gclsCodeWorld(c, d);
  for (int32_t i = 0; i < w->lightCount; ++i) c.word(refOf(w->lightNodes[i], map));
  for (int32_t i = 0; i < w->soundCount; ++i) c.word(refOf(w->soundNodes[i], map));
  if (!gclsPutBytes(file, c.bytes())) {
    report("Error writing node world data.");
    return false;
  }
  for (int32_t r = 0; w->grid && r < w->rows; ++r) {
    for (int32_t col = 0; col < w->columns; ++col) {
      gwPartitionCell cell = w->grid[r][col];
      GclsCodec cc = GclsCodec::Writer();
      // The cell's record carries entryCount, and the entries follow at once, each a reference and
      // two floats: 4 + 4 + 4 = 12 bytes.
      gclsCodeCell(cc, cell);
      for (int16_t i = 0; i < cell.entryCount; ++i) {
        cc.word(refOf(cell.entries[i].node, map));
        cc.f32(cell.entries[i].minY);
        cc.f32(cell.entries[i].maxY);
      }
      if (!gclsPutBytes(file, cc.bytes())) {
        report("Error writing world area partition data.");
        return false;
      }
    }
  }
  return true;
}

// A record without node lists of its own into fresh class data, on the
// all-nodes list and the class's list (-1: none).
template <typename T>
bool readPlain(gwNode* node, FILE* f, int bytes, void (*code)(GclsCodec&, T&), int list) {
  T* d = readClassRecord<T>(f, bytes, code);
  if (!d) return false;
  // The class data is attached and the node listed only after a complete read. rollBack relies on
  // this when it takes class data as the sign that a node may be on lists.
  node->classData = d;
  gwListPushFront(kGwListAll, node);
  if (list >= 0) gwListPushFront(list, node);
  return true;
}

}  // namespace

// A block is the class record, the references that belong to it, then the parents and the
// children. gClsReadNode reads the same sequence, so a change to one needs the same change in the
// other. The list lengths are not repeated here; they are in the node record.
int gClsWriteNode(gwNode* node, FILE* file, const int32_t* indexMap) {
  if (!node || !file) return -1;
  GclsCodec c = GclsCodec::Writer();
  const uint32_t cls = node->classType;
  void* data = node->classData;
  const char* failure = writeFailureOf(cls);
  const bool storable = cls <= kGwClassLOD || cls == kGwClassLight || cls == kGwClassSound;
  if (!storable) {
    qErrReportf(kQErrLevel, __FILE__, __LINE__,
                "gClsWriteNode(): Unrecognized node class type:\n  node = %s class_type = %d\n", node->name,
                static_cast<int>(cls));
    return 0;
  }
  // A class-0 node has no class data and writes only its links; the other classes can't be written
  // without it.
  if (cls != kGwClassNone && !data) return writeFailed(failure);
  switch (cls) {
    case kGwClassCamera: {
      // The four references are passed in the order world, window, horizon, flatHorizon, and
      // gClsReadNode resolves them by the same positions.
      gwCameraData d = *gclsCamera(node);
      int32_t refs[4] = {refOf(d.world, indexMap), refOf(d.window, indexMap), refOf(d.horizon, indexMap),
                         refOf(d.flatHorizon, indexMap)};
      gclsCodeCamera(c, d, refs);
      break;
    }
    case kGwClassWorld:
      // putWorld writes to the file itself, so c stays empty for a world and the write after the
      // switch adds nothing.
      if (!putWorld(file, gclsWorld(node), indexMap)) return -1;
      break;
    case kGwClassWindow:
      codeCopy(c, data, gclsCodeWindow);
      break;
    case kGwClassDisplay:
      codeCopy(c, data, gclsCodeDisplay);
      break;
    case kGwClassObject3D:
      codeCopy(c, data, gclsCodeObject3D);
      break;
    case kGwClassLOD:
      codeCopy(c, data, gclsCodeLOD);
      break;
    case kGwClassLight:
      codeCopy(c, data, gclsCodeLight);
      putWorldRefs(c, gclsLight(node)->worlds, gclsLight(node)->worldCount, indexMap);
      break;
    case kGwClassSound:
      report("Writing sound node data: Must complete software.");
      codeCopy(c, data, gclsCodeSound);
      putWorldRefs(c, gclsSound(node)->worlds, gclsSound(node)->worldCount, indexMap);
      break;
    default:
      break;
  }
  if (!gclsPutBytes(file, c.bytes())) return writeFailed(failure);
  if (!putRefs(file, node->parents, node->parentCount, indexMap) ||
      !putRefs(file, node->children, node->childCount, indexMap))
    return writeFailed("Error writing node data.");
  return 0;
}

// The file must stand at the start of the node's block, and the node's class and link counts must
// already be decoded. After a failure the node may be half filled, with counts that cover only the
// arrays it has; base matters only when no archive is being read.
int gClsReadNode(gwNode* node, FILE* file, int32_t base) {
  if (!node || !file) return -1;
  const Current saved = gCur;
  if (!gCur.file) {
    // A block read on its own: references are checked against the pool.
    gCur.fileSize = fileSizeOf(file);
    gCur.base = base;
    gCur.count = 0;
  }
  struct Restore {
    const Current& saved;
    ~Restore() {
      // Only a block read on its own changed gCur, so only then is it put back; during an archive
      // read it is left as it is.
      if (!saved.file) gCur = saved;
    }
  } restore{saved};

  const char* failure = readFailureOf(node->classType);
  bool ok = true;
  switch (node->classType) {
    case kGwClassNone:
      break;
    case kGwClassCamera: {
      std::vector<uint8_t> in;
      if (!readBytes(file, &in, kGclsCameraBytes)) return readFailed(failure);
      auto* d = static_cast<gwCameraData*>(gclsAllocData(sizeof(gwCameraData)));
      node->classData = d;
      int32_t refs[4] = {};
      GclsCodec c = GclsCodec::Reader(in.data(), in.size());
      gclsCodeCamera(c, *d, refs);
      d->world = nodeOf(refs[0], kGwClassWorld, &ok);
      d->window = nodeOf(refs[1], kGwClassWindow, &ok);
      d->horizon = nodeOf(refs[2], 0, &ok);
      d->flatHorizon = nodeOf(refs[3], 0, &ok);
      if (!ok) return readFailed(failure);
      gwListPushFront(kGwListAll, node);
      gwListPushFront(kGwListCameras, node);
      // The setters get the values just loaded, so whatever else they set is set for a read camera
      // too.
      gwCameraSetNearFarClip(node, d->nearDist, d->farDist);
      gwCameraSetZoom(node, d->zoom[0], d->zoom[1]);
      break;
    }
    case kGwClassWorld: {
      if (!readWorldBlock(node, file)) return readFailed(failure);
      gwWorldData* w = gclsWorld(node);
      // The world goes on its lists only once its block is complete; a failed one is never listed.
      gwListPushFront(kGwListAll, node);
      gwListPushFront(kGwListWorlds, node);
      gwWorldSetFogState(node, w->fogState);
      gwWorldSetFogColor(node, w->fogColor[0], w->fogColor[1], w->fogColor[2]);
      gwWorldSetFogAltitude(node, w->fogAltitudeLow, w->fogAltitudeHigh);
      gwWorldSetFogRange(node, w->fogNear, w->fogFar);
      gwWorldSetFogDensity(node, w->fogDensity);
      // Comes after the fog setters, so the update sees the loaded fog values.
      gwWorldUpdate(node);
      break;
    }
    case kGwClassWindow:
      if (!readPlain(node, file, kGclsWindowBytes, gclsCodeWindow, kGwListWindows)) return readFailed(failure);
      break;
    case kGwClassDisplay: {
      if (!readPlain(node, file, kGclsDisplayBytes, gclsCodeDisplay, kGwListDisplays)) return readFailed(failure);
      const gwDisplayData* d = gclsDisplay(node);
      gwDisplaySetClearColor(node, d->clearColor[0], d->clearColor[1], d->clearColor[2]);
      break;
    }
    case kGwClassObject3D:
      // -1 because objects have no list of their own and go only on the all-nodes list; the same
      // holds for LOD nodes.
      if (!readPlain(node, file, kGclsObject3DBytes, gclsCodeObject3D, -1)) return readFailed(failure);
      break;
    case kGwClassLOD:
      if (!readPlain(node, file, kGclsLODBytes, gclsCodeLOD, -1)) return readFailed(failure);
      break;
    case kGwClassLight:
    case kGwClassSound: {
      const bool isLight = node->classType == kGwClassLight;
      if (!isLight) report("Reading sound node data: Must complete software.");
      auto* light = isLight ? readClassRecord<gwLightData>(file, kGclsLightBytes, gclsCodeLight) : nullptr;
      auto* sound = isLight ? nullptr : readClassRecord<gwSoundData>(file, kGclsSoundBytes, gclsCodeSound);
      // At most one of the two can be set, according to the class, so both being null means that
      // the record could not be read.
      if (!light && !sound) return readFailed(failure);
      node->classData = isLight ? static_cast<void*>(light) : static_cast<void*>(sound);
      int32_t& count = isLight ? light->worldCount : sound->worldCount;
      gwNode**& worlds = isLight ? light->worlds : sound->worlds;
      const int32_t stored = count;
      // Kept at 0 until the worlds array is there, so that a failure doesn't leave a count without
      // an array.
      count = 0;
      if (stored < 0 || !readRefs(file, stored, kGwClassWorld, false, &worlds)) return readFailed(failure);
      count = stored;
      gwListPushFront(kGwListAll, node);
      gwListPushFront(isLight ? kGwListLights : kGwListSounds, node);
      break;
    }
    default:
      return readFailed(failure);
  }
  // The same care for the node's links: each count returns only after its array has been read and
  // checked.
  const int16_t parents = node->parentCount, children = node->childCount;
  node->parentCount = node->childCount = 0;
  if (!readRefs(file, parents, 0, false, &node->parents)) return readFailed("Error reading GameQ Node list.");
  node->parentCount = parents;
  if (!readRefs(file, children, 0, false, &node->children)) return readFailed("Error reading GameQ Node list.");
  node->childCount = children;
  return 0;
}

// ---- the archive -------------------------------------------------------------------------

int gClsWriteArchive(const char* path) {
  // Sections go out in the order textures, materials, models, nodes, because gClsReadArchive needs
  // each one to resolve references in the next. The header is written twice, as its offsets and
  // counts are known only at the end.
  if (!path || !*path) return -1;
  FILE* f = platFOpen(path, "wb");
  if (!f) {
    qErrReportf(kQErrLevel, __FILE__, __LINE__, "Error opening %s for writing.", path);
    return -1;
  }
  Header h;
  h.timeStamp = static_cast<uint32_t>(std::time(nullptr));
  // A null text closes the file without a further report.
  auto fail = [&](const char* text) {
    if (text) report(text);
    std::fclose(f);
    return -1;
  };
  auto putHeader = [&]() {
    GclsCodec c = GclsCodec::Writer();
    codeHeader(c, h);
    return gclsPutBytes(f, c.bytes());
  };
  // Takes up the first 40 bytes, so the texture directory begins at offset 40.
  if (!putHeader()) return fail("Error writing GameQ header data.");
  auto here = [&]() { return static_cast<int32_t>(std::ftell(f)); };
  h.textureOffset = here();
  h.textureCount = qImgWriteTextureDirectory(f);
  // A result of 0 is also right for an empty directory, so it counts as a failure only when there
  // are textures to write. Materials and models are judged the same way.
  if (qImgGetTextureCount() > 0 && h.textureCount == 0) return fail(nullptr);
  h.materialOffset = here();
  if (gModWriteMaterials(f) == 0 && gModGetMaterialArraySize() > 0) return fail(nullptr);
  h.modelOffset = here();
  if (gModWriteModels(f) == 0 && gModGetModelCount() > 0) return fail(nullptr);
  // Done before the pool is looked at, so that nodes waiting for deletion do not end up in the
  // archive.
  gwListFlushDeletes();
  h.freeHead = gwNodeGetPoolFreeHead();
  h.nodeOffset = here();
  StackEntry entry;
  const int32_t count = writeNodes(f, &entry.recordSlots);
  if (count < 0) return fail(nullptr);
  h.nodeCount = count;
  if (std::fseek(f, 0, SEEK_SET) != 0 || !putHeader()) return fail("Error writing GameQ header data.");
  // Closing flushes buffered data, so an error here is still a failed write. fail is not used
  // because it would close the file a second time.
  if (std::fclose(f) != 0) {
    report("Error writing GameQ header data.");
    return -1;
  }
  entry.path = path;
  entry.header = h;
  // Only a completely written archive gets on the stack, so a failed write leaves time stamp and
  // reloads as they were.
  gStack.push_back(std::move(entry));
  return 0;
}

// Appends the archive's content to what is already loaded. The entry goes on the stack before the
// sections are read, because the texture resolver needs its header while gModReadMaterials runs.
int gClsReadArchive(const char* path) {
  if (!path || !*path) return -1;
  FILE* f = platFOpen(path, "rb");
  if (!f) {
    qErrReportf(kQErrLevel, __FILE__, __LINE__, "Error opening %s for reading.", path);
    return -1;
  }
  Header h;
  if (!readHeaderOf(f, &h)) {
    std::fclose(f);
    return -1;
  }
  StackEntry entry;
  entry.path = path;
  entry.header = h;
  gStack.push_back(std::move(entry));
  gCur = Current{};
  gCur.file = f;
  gCur.entry = &gStack.back();
  gCur.fileSize = fileSizeOf(f);

  int32_t materialBase = -1, modelBase = -1, modelCount = 0, blocksAdded = 0;
  // The sizes before anything is added; rollBack cuts the pool and the texture directory back to
  // them.
  const int32_t poolBase = gwNodeGetPoolCapacity();
  const int32_t textureCount = qImgGetTextureCount();
  // Captures by reference, so rollBack is given the bases and counts as they stand at the moment
  // of failure.
  auto fail = [&](const char* text) {
    if (text) report(text);
    gStack.pop_back();
    closeCurrent();
    rollBack(Appended{poolBase, blocksAdded, modelBase, modelCount, materialBase, textureCount});
    return -1;
  };
  if (gCur.fileSize < kHeaderBytes) return fail("Error reading GameQ header data.");
  if (h.textureCount < 0 || (h.textureCount > 0 && (!seekTo(f, h.textureOffset, gCur.fileSize) ||
                                                    !fits(f, h.textureCount, kQImgDirectoryEntryBytes))))
    return fail("Error reading GameQ texture data.");
  // The directory is read only into an empty one, where the file's indices can serve unchanged.
  // Otherwise the textures already loaded keep their indices, and the resolver looks the archive's
  // up by name.
  if (qImgGetTextureCount() == 0) {
    if (h.textureCount > 0 && qImgReadTextureDirectory(h.textureCount, f) < 0)
      return fail("Error reading GameQ texture data.");
    gArchiveTextures = 1;
  }
  if (!seekTo(f, h.materialOffset, gCur.fileSize)) return fail("Error reading GameQ material data.");
  materialBase = gModReadMaterials(f);
  if (materialBase < 0) return fail("Error reading GameQ material data.");
  // Fetched ahead of gModReadModels, which returns only the base. The count bounds the nodes'
  // model indices and tells rollBack how many models to free.
  modelCount = modelSectionCount(f, h.modelOffset);
  if (modelCount < 0 || !seekTo(f, h.modelOffset, gCur.fileSize)) {
    modelCount = 0;
    return fail("Error reading GameQ model3d data.");
  }
  modelBase = gModReadModels(f, materialBase);
  if (modelBase < 0) {
    // The model reader returned no base, so rollBack must not count any models as appended.
    modelCount = 0;
    return fail("Error reading GameQ model3d data.");
  }
  if (readNodes(f, h, modelBase, modelCount, &blocksAdded) != 0) return fail("Error reading GameQ node data.");
  // Filled in only now that the read has succeeded; gClsReloadModels uses both to find its way
  // from a node back to its record.
  gStack.back().poolBase = poolBase;
  gStack.back().materialBase = materialBase;
  closeCurrent();
  return 0;
}

// Returns 0 when no archive or more than one is on the stack, since no single stamp would then
// describe the scene.
uint32_t gClsArchiveGetTimeStamp() { return gStack.size() == 1 ? gStack[0].header.timeStamp : 0; }

// Forgets the archives but leaves nodes and models alone. Afterwards gClsReloadModels returns 1
// until exactly one archive is on the stack again.
void gClsArchiveFreeStack() { gStack.clear(); }

// Works only while an archive is being read. If the directory came from this archive the index is
// used directly; otherwise the entry is read from the file and its texture fetched by name. Null
// stands for no texture as well as for a failure.
QTextureEntry* gClsArchiveResolveTexture(int32_t index) {
  if (gArchiveTextures) return index == -1 ? nullptr : qImgTextureFromIndex(index);
  if (!gCur.file || !gCur.entry || index < 0 || index >= gCur.entry->header.textureCount) return nullptr;
  FILE* f = gCur.file;
  const long here = std::ftell(f);
  std::vector<uint8_t> in;
  // Entries have a fixed size, so with the directory at 40 and, say, 100 bytes an entry, index 2
  // would be at 40 + 2 * 100 = 240. The sum is made on 64 bits to keep it from overflowing.
  const int64_t at = static_cast<int64_t>(gCur.entry->header.textureOffset) + static_cast<int64_t>(index) * kQImgDirectoryEntryBytes;
  const bool read = here >= 0 && seekTo(f, at, gCur.fileSize) && readBytes(f, &in, kQImgDirectoryEntryBytes);
  // The caller is in the middle of the material section, so its position is restored whether or
  // not the entry could be read.
  if (here >= 0) std::fseek(f, here, SEEK_SET);
  if (!read) {
    report("Error reading GameQ Texture directory data.");
    return nullptr;
  }
  // One byte longer than the field and zeroed, so a name that fills the whole field is still
  // terminated.
  char name[kQImgTextureNameBytes + 1] = {};
  std::memcpy(name, in.data() + 12, kQImgTextureNameBytes);
  if (!name[0]) return nullptr;
  return qImgGetTexture(name);
}

// Returns 0 once the starting node is matched to a record, even if its model could not be
// replaced, and 1 if the archive or the record can't be used. With recursive set, descendants are
// tried too, but their outcome doesn't affect the result.
int gClsReloadModels(gwNode* node, int recursive) {
  if (gStack.size() != 1 || !node) return 1;
  const StackEntry& entry = gStack[0];
  FILE* f = platFOpen(entry.path.c_str(), "rb");
  if (!f) return 1;
  Header h;
  const int64_t size = fileSizeOf(f);
  // The file may have been replaced since it was read or written. If its node count or offsets
  // differ from the remembered header, record numbers would point at the wrong data.
  if (!readHeaderOf(f, &h) || h.nodeCount != entry.header.nodeCount || h.modelOffset != entry.header.modelOffset ||
      h.nodeOffset != entry.header.nodeOffset) {
    std::fclose(f);
    return 1;
  }
  // The record a node came from: a read archive placed record k in slot
  // poolBase + k; a written one lists its records' slots.
  auto recordOf = [&](const gwNode* n) -> int32_t {
    const int slot = gwNodeGetPoolIndex(n);
    if (slot < 0) return -1;
    if (!entry.recordSlots.empty()) {
      for (size_t k = 0; k < entry.recordSlots.size(); ++k)
        if (entry.recordSlots[k] == slot) return static_cast<int32_t>(k);
      return -1;
    }
    const int32_t k = slot - entry.poolBase;
    // A node whose slot lies outside the archive's range, such as one from a pool block added
    // later, has no record.
    return k >= 0 && k < h.nodeCount ? k : -1;
  };
  auto reload = [&](gwNode* n) {
    const int32_t k = recordOf(n);
    if (k < 0) return false;
    std::vector<uint8_t> in;
    const int64_t at = static_cast<int64_t>(h.nodeOffset) + static_cast<int64_t>(k) * kGclsPoolNodeBytes + 60;
    // The model index is the word at byte 60 of the node record. true means only that the node
    // belongs to the archive; here it keeps the model it has.
    if (!seekTo(f, at, size) || !readBytes(f, &in, 4)) return true;
    const int32_t index = static_cast<int32_t>(qUtlGetLE32(in.data()));
    // -1 marks a node that had no model when it was archived.
    if (index < 0 || !seekTo(f, h.modelOffset, size)) return true;
    QModel3D* fresh = gModReadModel(f, index, entry.materialBase);
    QModel3D* old = n->model;
    // The old model is detached first, so that its use count no longer includes this node when it
    // is tested below. If no new model could be read, the old one is put back.
    gwNodeSetModel(n, nullptr);
    if (!fresh) {
      gwNodeSetModel(n, old);
      return true;
    }
    gwNodeSetModel(n, fresh);
    // Another node may still share the old model.
    if (old && gModGetUseCount(old) == 0) gModFreeModel(old);
    return true;
  };
  if (!reload(node)) {
    std::fclose(f);
    return 1;
  }
  if (recursive) {
    // Walks the descendants with an explicit list instead of recursion. It ends because the links
    // have no cycles, and a node under two parents is visited once for each.
    std::vector<gwNode*> todo(node->children, node->children + node->childCount);
    while (!todo.empty()) {
      gwNode* n = todo.back();
      todo.pop_back();
      reload(n);
      // The children are added even if the node itself has no record, since nodes from the archive
      // may hang below one that was created later.
      todo.insert(todo.end(), n->children, n->children + n->childCount);
    }
  }
  std::fclose(f);
  return 0;
}
