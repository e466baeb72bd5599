// AI net files: one reader file per net ("<net name>.qrd", the name being
// "net_%02d" of the net id when none is given) holding the net's header and
// its node records "node_%02d". The file objects are shared by name through
// handles; the developer editor's edits stay in each file's edit cache until
// the net is written back in text form.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "AiNet.h"
#include "ReaderFile.h"

struct QRdrNode;

// One node record as the record files keep it.
class CQAiNodeRecord : public CQFileRecord {
 public:
  CQAiNodeRecord() = default;
  explicit CQAiNodeRecord(const CQAiNodeParams& p) : params(p) {}
  CQFileRecord* Clone() const override { return new CQAiNodeRecord(params); }
  bool Equals(const CQFileRecord& other) const override;
  void CopyFrom(const CQFileRecord& other) override;

  CQAiNodeParams params;
};

// The oldest and newest net file versions this program reads; 105 nets hold
// at most this many links per node.
constexpr int32_t kAiNetVersionOldest = 105;
constexpr int32_t kAiNetVersionNewest = 108;
constexpr int32_t kAiNetOldLinkMax = 3;

// Reads the header keys of a net file's tree into header (its id is never
// read from the file). fileBase: the file name without suffix, the first
// insert of every report; report false parses silently.
void AiNetHeaderParse(QRdrNode* tree, const char* fileBase, CQAiNetHeader* header, bool report = true);

// Fills into from one node record (its name "node_<number>"); a record of
// neither form, or a tag with values of the wrong count or type, keeps its
// defaults and is reported. into is reset first.
void AiNetNodeParse(CQAiNodeParams* into, QRdrNode* record, const char* name);

// The header lines of a net of that header (see CQAiNetFile::WriteHeader);
// baseName stands in for a missing name of a 107 or 108 net.
std::string AiNetHeaderText(const CQAiNetHeader& header, const char* baseName);
// The lines of one node record for a net of that header; false (with a
// report naming the node) when the record cannot be written in that
// version's form: a 105 net keeps at most three links per node.
bool AiNetRecordText(const CQAiNetHeader& header, const CQAiNodeParams& record, const char* name, std::string* out);

class CQAiNetFile : public CQRecordFile {
 public:
  // name: the net name (the file name without suffix).
  CQAiNetFile(const char* name, int32_t id);

  // Parses the header from the loaded tree and finds where the records start.
  void OnLoaded() override;
  // The file's folder; for a file not on disk the folder of the AI vehicle
  // file, looked up once per run.
  const char* GetFolder() override;
  // file: a FILE*. The characters written; -1 when the record cannot be
  // written (nothing is written then).
  int32_t WriteRecord(const CQFileRecord* record, void* file, const char* name) override;
  CQFileRecord* ParseRecord(CQFileRecord* into, QRdrNode* node, const char* name) override;
  int32_t WriteHeader(void* file) override;
  // Edits pending, nothing loaded, or the loaded header differs from ours.
  bool IsModified() const override;

  // The file name up to its last '.'.
  const char* BaseName();
  // The records of the file, edits applied (deleted records left out), in
  // file order followed by new records of the edit cache.
  int32_t CollectRecords(std::vector<std::pair<std::string, CQAiNodeParams>>* out);

  CQAiNetHeader header;
  int32_t firstRecordIndex = -1;

 private:
  std::string baseName;
};

// A handle on the shared file object of one net; each handle is one use.
class CQAiNetFileRef {
 public:
  // The net name is name, or "net_%02d" of id; the first handle of a name
  // creates its file object with its id.
  CQAiNetFileRef(int32_t id, const char* name);
  ~CQAiNetFileRef();
  CQAiNetFileRef(const CQAiNetFileRef&) = delete;
  CQAiNetFileRef& operator=(const CQAiNetFileRef&) = delete;

  const CQAiNetHeader* GetHeader() const { return file ? &file->header : nullptr; }
  void SetHeader(const CQAiNetHeader& h);
  int32_t GetRecordCount() const { return file ? file->GetRecordCount() : 0; }
  // Record i, the edit cache first; null out of range or deleted.
  const CQAiNodeParams* GetRecordAt(int32_t i, const char** name);
  // Record i of the loaded file only.
  const CQAiNodeParams* GetFileRecordAt(int32_t i, const char** name);
  const CQAiNodeParams* GetRecordByName(const char* name);
  // Null deletes the record.
  void StoreRecord(const char* name, const CQAiNodeParams* record);
  std::string GetFileName() const { return file ? file->FileName() : std::string(); }
  QRdrNode* GetTree() const { return file ? file->Tree() : nullptr; }
  bool IsModified() const { return file ? file->IsModified() : false; }
  CQAiNetFile* File() const { return file; }

 private:
  CQAiNetFile* file = nullptr;
};

// The shared file object of a net name; null when no handle ever made it.
CQAiNetFile* AiNetFileFind(const char* name);

// Writes a whole net file: the opening line, the header, every record
// (edits applied), the closing line; written beside path and renamed into
// place, then read back and compared record by record. False with *error
// set when a record cannot be written, the file cannot be written (then
// *writeFailed is set too, when given), or the read-back differs; path is
// left untouched then.
bool AiNetFileSave(CQAiNetFile& file, const char* path, std::string* error, bool* writeFailed = nullptr);
