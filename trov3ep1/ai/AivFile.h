// The mission's vehicle and fixed-object files: "aiv" (one record per AI
// vehicle and the players' start records) and "traps"/"targets" (one record
// per destructible object). Records are read from the loaded tree; the aiv
// file keeps the parameter editor's edits in a cache until it unloads.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AiParams.h"
#include "ReaderFile.h"

class CQValve;

// An edited aiv record as the cache keeps it. It holds no use of the file:
// the cache lives inside the file and must not keep it loaded.
struct CQAivStored {
  CQAiParams params;
  int32_t hasTrov3Flag = 0;
  int32_t trov3Flag = 0;
};

class CQAivFile : public CQReaderFile {
 public:
  CQAivFile();
  // False when an entity or a cached edit already has the name.
  bool IsNameAvailable(const char* name) override;
  // Empties the edit cache, then frees the tree.
  int Unload() override;

  std::map<std::string, std::unique_ptr<CQAivStored>> cache;
};

class CQTargetListFile : public CQReaderFile {
 public:
  explicit CQTargetListFile(const char* name);
};

// The program's three files.
CQAivFile& AivFile();
CQTargetListFile& TrapsFile();
CQTargetListFile& TargetsFile();

class CQAivRecord : public CQAiParams {
 public:
  // Default parameters; holds one use of "aiv" for its whole life.
  CQAivRecord();
  CQAivRecord(const CQAivRecord& other);
  CQAivRecord& operator=(const CQAivRecord& other);
  ~CQAivRecord() override;

  void Reset();
  void AssignParams(const CQAiParams* params);
  // The cached edit of that name, else the file's record; null (and this
  // record unchanged) when neither exists.
  CQAivRecord* LoadByName(const char* name);
  // Record i of the file (or its cached edit) and its name; null out of range.
  CQAivRecord* LoadByIndex(int32_t i, const char** name);
  // Fills the record from a record node. A node that is no list leaves the
  // defaults and is reported; false then.
  bool Parse(QRdrNode* node, const char* name);

  int32_t hasTrov3Flag = 0;
  int32_t trov3Flag = 0;

 private:
  // Copies the cached edit of that name; false when there is none.
  bool LoadCached(const char* name);
};

// Stores a copy under the name in the edit cache; false (nothing stored) for
// a null record or one equal to the cached copy.
bool AivFileStoreRecord(const char* name, const CQAivRecord* record);

// Bits of CQTargetRecord::flags.
constexpr uint8_t kTargetHealthGiven = 0x01;
constexpr uint8_t kTargetTranslateToAnimRoot = 0x02;
constexpr uint8_t kTargetOnRadar = 0x04;
constexpr uint8_t kTargetDisplayed = 0x08;
constexpr uint8_t kTargetReticuleSelect = 0x10;
constexpr uint8_t kTargetZoomSelect = 0x20;

struct CQTargetHealthTrigger {
  CQValve* valve;
  int32_t value;
  float threshold;
};

// One trap or target record. Its texts are copies: they stay valid after the
// file unloads and after later lookups.
struct CQTargetRecord {
  CQTargetRecord();
  void SetDefaults();
  // Defaults, then the record's tags; null for a null node.
  CQTargetRecord* Read(QRdrNode* node, const char* recordName);
  CQTargetRecord* ReadOrNull(QRdrNode* node, const char* recordName) { return Read(node, recordName); }
  void FreeHealthTriggers() { healthTriggers.clear(); }

  // Null for an unset text.
  const char* Name() const { return hasName ? name.c_str() : nullptr; }
  const char* DestroyAnim() const { return destroyAnim.empty() ? nullptr : destroyAnim.c_str(); }
  const char* TargetNode() const { return targetNode.empty() ? nullptr : targetNode.c_str(); }
  const char* CentroidNode() const { return centroidNode.empty() ? nullptr : centroidNode.c_str(); }
  const char* FootfallAnim() const { return footfallAnim.empty() ? nullptr : footfallAnim.c_str(); }

  int32_t team;
  bool hasName;
  std::string name;
  float health;
  std::string destroyAnim;
  std::string targetNode;
  float targetOffset[3];
  std::string centroidNode;
  float centroidOffset[3];
  std::vector<CQTargetHealthTrigger> healthTriggers;
  float height;
  int32_t mpOption;
  uint8_t flags;
  std::string footfallAnim;
  float loadLimit;
};
