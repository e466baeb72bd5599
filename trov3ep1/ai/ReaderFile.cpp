/*
 * Reads a named record file into a tree, counts its users, and hands out records by index or name.
 * CQReaderFile loads the tree for its first user and frees it with its last; records it returns
 * are nodes inside that tree and die with it. CQRecordFile parses those nodes into one scratch
 * object and lays a cache of edited records over them, which its lookups consult before the file.
 * Edits stay in memory and are dropped on unload.
 */
#include "ReaderFile.h"

#include <cstring>
#include <filesystem>

#include "plat_files.h"
#include "qerr.h"
#include "qrdr.h"

namespace {

constexpr const char* kSuffix = ".qrd";
// Folder paths are cut to one character less than this.
constexpr size_t kFolderMax = 260;

// The inner list of a tree whose top level holds exactly one list; else null.
const QRdrNode* recordList(const QRdrNode* tree) {
  // The list size counts element 0 as well, so a size of 2 means a single item, found at index 1.
  if (!tree || tree->type != kQRdrList || qRdrListSize(tree) != 2) return nullptr;
  const QRdrNode* inner = &tree->value.list[1];
  return inner->type == kQRdrList ? inner : nullptr;
}

}  // namespace

CQReaderFile::CQReaderFile(const char* name, int32_t maxUses, int32_t recordStart, bool quiet)
    : maxUses(maxUses), recordStart(recordStart), quiet(quiet) {
  std::string base = name ? name : "";
  // A '.' inside a folder name is no suffix.
  const size_t dot = base.rfind('.');
  const size_t slash = base.find_last_of("/\\");
  // In "sets.v2/main" the dot comes before the slash and stays; in "main.txt" it comes after, so
  // the name ends up as "main.qrd".
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
    const std::string suffix = base.substr(dot);
    if (suffix != kSuffix)
      qErrReportf(kQErrLevel, __FILE__, __LINE__, "%s: suffix should be \"%s\" or nothing", base.c_str(), kSuffix);
    else
      qErrReportf(kQErrLevel, __FILE__, __LINE__, "%s: suffix is ignored", base.c_str());
    base.erase(dot);
  }
  fileName = base + kSuffix;
}

CQReaderFile::~CQReaderFile() { qRdrFree(tree); }

int CQReaderFile::Unload() {
  // Nodes handed out earlier point into the freed tree, so the remembered one is cleared too.
  tree = qRdrFree(tree);
  lastRecordNode = nullptr;
  return 1;
}

void CQReaderFile::FindFolder() {
  // Only a success is remembered; after a failure the next call searches again.
  if (hasFolder) return;
  const char* found = qRdrFindFile(fileName.c_str(), nullptr);
  if (!found) return;
  const std::string native = platPathResolve(found);
  if (native.empty()) return;
  std::error_code error;
  const std::filesystem::path full = std::filesystem::absolute(native, error);
  if (error) return;
  std::string dir = full.parent_path().string();
  if (!dir.empty() && dir.back() != '/') dir += '/';
  if (dir.size() >= kFolderMax) dir.resize(kFolderMax - 1);
  folder = dir;
  hasFolder = true;
}

// Users are counted without limit (maxUses is not a ceiling): a file that
// stopped counting would unload while users still hold records that point
// into its tree.
int CQReaderFile::Acquire() {
  // Only the step from no users to one reads the file. If that read fails the user still counts,
  // so no new attempt is made until the count is back at zero. The result is 1 only when this call
  // loaded the tree.
  const bool hadUsers = useCount > 0;
  ++useCount;
  if (hadUsers || tree) return 0;
  tree = qRdrReadFile(fileName.c_str(), nullptr);
  if (!tree) {
    if (!quiet) qErrReportf(kQErrLevel, __FILE__, __LINE__, "Couldn't read %s", fileName.c_str());
    return 0;
  }
  FindFolder();
  OnLoaded();
  return 1;
}

int CQReaderFile::Release() {
  const int32_t before = useCount;
  if (useCount > 0) --useCount;
  // A tree installed by AdoptTree may have no counted users, so a release at count zero unloads it
  // as well.
  if (before <= 1 && tree) return Unload();
  return 0;
}

void CQReaderFile::AdoptTree(QRdrNode* root) {
  // Adopting the tree already held must not free it. Any other root is owned from here on.
  if (root == tree) return;
  qRdrFree(tree);
  tree = root;
  lastRecordNode = nullptr;
}

// A name left without its record at the end of the list does not count.
int32_t CQReaderFile::GetRecordCount() const {
  const QRdrNode* list = recordList(tree);
  if (!list || recordStart < 0) return 0;
  const int32_t items = qRdrListSize(list) - 1;
  // Records are name and value pairs after recordStart items. With recordStart 1 and a list size
  // of 6 there are 5 items, giving (5 - 1) / 2 = 2 records; a sixth item would be a lone name and
  // still give 2.
  return items > recordStart ? (items - recordStart) / 2 : 0;
}

QRdrNode* CQReaderFile::GetRecord(int32_t i, const char** name) const {
  if (name) *name = nullptr;
  if (i < 0 || i >= GetRecordCount()) return nullptr;
  QRdrNode* items = recordList(tree)->value.list;
  // The extra 1 steps over element 0: with recordStart 1, record 1 has its name at index 4 and its
  // value at index 5.
  const QRdrNode& key = items[recordStart + 2 * i + 1];
  if (name && key.type == kQRdrString) *name = key.value.s;
  return &items[recordStart + 2 * i + 2];
}

QRdrNode* CQReaderFile::FindRecordNode(const char* name) {
  lastRecordNode = tree && name ? qRdrFindKey(tree, name) : nullptr;
  return lastRecordNode;
}

CQRecordFile::CQRecordFile(const char* name, int32_t maxUses, int32_t recordStart, bool quiet,
                           CQFileRecord* scratchRecord)
    : CQReaderFile(name, maxUses, recordStart, quiet), scratch(scratchRecord) {}

CQRecordFile::~CQRecordFile() = default;

int CQRecordFile::Unload() {
  // Edited records not saved elsewhere are lost here, and lastRecord may point to one of them.
  editCache.clear();
  lastRecord = nullptr;
  return CQReaderFile::Unload();
}

const char* CQRecordFile::GetFolder() {
  FindFolder();
  return Folder();
}

CQFileRecord* CQRecordFile::ParseFileRecord(const char* name) {
  QRdrNode* node = FindRecordNode(name);
  if (!node || !scratch) return nullptr;
  // Records read from the file share the scratch object, so a later parse can overwrite what an
  // earlier lookup returned.
  return ParseRecord(scratch.get(), node, name);
}

CQFileRecord* CQRecordFile::GetRecordAt(int32_t i, const char** name) {
  const char* recordName = nullptr;
  QRdrNode* node = GetRecord(i, &recordName);
  if (name) *name = recordName;
  lastRecord = nullptr;
  if (!node) return nullptr;
  if (recordName) {
    auto entry = editCache.find(recordName);
    // An edited record replaces the file's. An entry holding null hides it, so the lookup answers
    // null.
    if (entry != editCache.end()) return lastRecord = entry->second.get();
  }
  lastRecordNode = node;
  lastRecordName = recordName ? recordName : "";
  return lastRecord = scratch ? ParseRecord(scratch.get(), node, recordName) : nullptr;
}

CQFileRecord* CQRecordFile::GetRecordByName(const char* name) {
  if (!name) return lastRecord = nullptr;
  auto entry = editCache.find(name);
  if (entry != editCache.end()) return lastRecord = entry->second.get();
  lastRecordName = name;
  return lastRecord = ParseFileRecord(name);
}

// Keeps an entry only where the stored record differs from the file's. A null record marks the
// name as removed.
void CQRecordFile::StoreRecord(const char* name, const CQFileRecord* record) {
  if (!name) return;
  auto entry = editCache.find(name);
  CQFileRecord* fileRecord = ParseFileRecord(name);
  if (entry == editCache.end()) {
    // A record equal to the file's needs no entry, since lookups find it in the file anyway.
    if (!fileRecord || !record || !record->Equals(*fileRecord)) {
      auto& slot = editCache[name];
      slot.reset(record ? record->Clone() : nullptr);
      lastRecord = slot.get();
    } else {
      lastRecord = fileRecord;
    }
    return;
  }
  std::unique_ptr<CQFileRecord>& cached = entry->second;
  if (!record) {
    // The empty entry stays while the file has a record of that name, as it must be hidden;
    // otherwise there is nothing to hide and the entry goes.
    cached.reset();
    lastRecord = nullptr;
    if (!fileRecord) editCache.erase(entry);
    return;
  }
  if (cached && record->Equals(*cached)) {
    lastRecord = cached.get();
    return;
  }
  if (fileRecord && record->Equals(*fileRecord)) {
    editCache.erase(entry);  // the file's record stands again
    lastRecord = fileRecord;
    return;
  }
  // An existing cached object is updated in place, so pointers to it stay valid; an entry marked
  // as removed gets a new copy.
  if (cached)
    cached->CopyFrom(*record);
  else
    cached.reset(record->Clone());
  lastRecord = cached.get();
}
