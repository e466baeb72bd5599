// The AI data files (AI nets, vehicles, traps, targets, valves): reader files
// whose top level is one list of name/record pairs, each held once for the
// whole program, loaded by its first user and unloaded by its last.
// CQRecordFile adds the records by index and name and the developer
// editor's edit cache, which keeps only what differs from the loaded file.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

struct QRdrNode;

class CQReaderFile {
 public:
  // name: with no suffix or ".qrd" (another suffix is reported and dropped).
  // maxUses: the users counted; the files of this program pass 0, no limit.
  CQReaderFile(const char* name, int32_t maxUses, int32_t recordStart, bool quiet);
  virtual ~CQReaderFile();
  CQReaderFile(const CQReaderFile&) = delete;
  CQReaderFile& operator=(const CQReaderFile&) = delete;

  virtual bool IsNameAvailable(const char*) { return true; }
  // Frees the tree; 1.
  virtual int Unload();
  virtual void OnLoaded() {}

  // 1 when this call loaded the file; 0 when it was loaded already or could
  // not be read.
  int Acquire();
  // Unload's answer when this was the last user; else 0.
  int Release();
  int32_t GetRecordCount() const;
  // Record i's node and name; null out of range.
  QRdrNode* GetRecord(int32_t i, const char** name) const;
  QRdrNode* FindRecordNode(const char* name);

  const char* FileName() const { return fileName.c_str(); }
  const char* Folder() const { return hasFolder ? folder.c_str() : nullptr; }
  QRdrNode* Tree() const { return tree; }
  int32_t UseCount() const { return useCount; }
  bool IsLoaded() const { return tree != nullptr; }
  // Installs a tree built elsewhere (the editor's new files, tests); the
  // file then counts as loaded. The object owns it.
  void AdoptTree(QRdrNode* root);

 protected:
  void FindFolder();

  std::string fileName;
  std::string folder;
  bool hasFolder = false;
  QRdrNode* tree = nullptr;
  int32_t useCount = 0;
  int32_t maxUses;
  int32_t recordStart;
  bool quiet;
  QRdrNode* lastRecordNode = nullptr;
};

// The record object of a record file, parsed from the tree into.
class CQFileRecord {
 public:
  virtual ~CQFileRecord() = default;
  virtual CQFileRecord* Clone() const = 0;
  virtual bool Equals(const CQFileRecord& other) const = 0;
  virtual void CopyFrom(const CQFileRecord& other) = 0;
};

class CQRecordFile : public CQReaderFile {
 public:
  // scratch: one record of the file's type, owned.
  CQRecordFile(const char* name, int32_t maxUses, int32_t recordStart, bool quiet, CQFileRecord* scratch);
  ~CQRecordFile() override;

  // Empties the edit cache, then frees the tree.
  int Unload() override;
  // The drive and folder the file was found in; null when not found.
  virtual const char* GetFolder();
  virtual int32_t WriteRecord(const CQFileRecord*, void*, const char*) { return 0; }
  // Fills into from a record node; null when it cannot.
  virtual CQFileRecord* ParseRecord(CQFileRecord*, QRdrNode*, const char*) { return nullptr; }
  virtual int32_t WriteHeader(void*) { return 0; }

  // Record i of the file, or its edit when the cache holds one (null for a
  // deleted record).
  CQFileRecord* GetRecordAt(int32_t i, const char** name);
  // The edit of that name, else the file's record, else null.
  CQFileRecord* GetRecordByName(const char* name);
  // Records an edit (null deletes); the cache keeps only differences.
  void StoreRecord(const char* name, const CQFileRecord* record);
  virtual bool IsModified() const { return !editCache.empty(); }

  CQFileRecord* LastRecord() const { return lastRecord; }
  const std::map<std::string, std::unique_ptr<CQFileRecord>>& EditCache() const { return editCache; }

 protected:
  // The file's record of that name parsed into scratch; null when the file
  // has none.
  CQFileRecord* ParseFileRecord(const char* name);

  std::unique_ptr<CQFileRecord> scratch;
  CQFileRecord* lastRecord = nullptr;
  std::string lastRecordName;
  std::map<std::string, std::unique_ptr<CQFileRecord>> editCache;
};

class CQAiNetSource;
// Opens the AI-net file of a net (by name, else "net_%02d" of the number):
// a handle that answers no records and a default header when the file is
// missing, so new nets can still take edits. The caller deletes it.
CQAiNetSource* AiNetFileOpen(int32_t number, const char* name);
