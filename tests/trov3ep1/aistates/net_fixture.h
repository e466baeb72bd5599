// AI nets built in the test: node records served to the net program object
// in place of the net's file, and what it hands back.
#pragma once

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "AiNetEdit.h"

namespace aitest {

class FakeNetFile : public CQAiNetSource {
 public:
  void GetHeader(CQAiNetHeader* out) override { *out = header; }
  int32_t RecordCount() override { return static_cast<int32_t>(records.size()); }
  const CQAiNodeParams* Record(int32_t i) override {
    return i >= 0 && i < RecordCount() ? &records[static_cast<size_t>(i)] : nullptr;
  }
  void StoreRecord(const char* name, const CQAiNodeParams* record) override {
    stored.push_back({name, record != nullptr});
  }
  void StoreHeader(const CQAiNetHeader& h) override { storedHeader = h; }
  bool HasUnsavedChanges() override { return !stored.empty(); }
  QRdrNode* Tree() override { return nullptr; }
  const char* FileName() override { return "fixture"; }

  CQAiNetHeader header;
  std::vector<CQAiNodeParams> records;
  struct Stored {
    std::string name;
    bool present;
  };
  std::vector<Stored> stored;
  CQAiNetHeader storedHeader;
};

// The nets the tests serve, by file name ("net_%02d" of the number without one).
inline std::map<std::string, FakeNetFile>& Nets() {
  static std::map<std::string, FakeNetFile> nets;
  return nets;
}

inline CQAiNetSource* OpenFixture(int32_t number, const char* name) {
  const std::string key = name ? name : AiNetNodeNameCopy(number).replace(0, 4, "net");
  auto at = Nets().find(key);
  if (at == Nets().end()) return nullptr;
  return new FakeNetFile(at->second);
}

// Serves the fixture nets while alive; clears them, the named regions and
// the mission's networks afterwards.
struct NetScope {
  NetScope() { AiNetSetSourceOpener(OpenFixture); }
  ~NetScope() {
    AiNetSetSourceOpener(nullptr);
    Nets().clear();
    AiNamedNetsClear();
    NodeNetworkRegistry().PurgeMissionNetworks();
  }
};

inline CQAiNodeParams Node(int32_t index, float x, float z, std::initializer_list<int32_t> links = {}) {
  CQAiNodeParams p;
  p.index = index;
  p.position = {x, 0.0f, z};
  p.links = links;
  return p;
}

// A link-parameter record: links only.
inline CQAiNodeParams LinkRecord(int32_t index, std::initializer_list<int32_t> links) {
  CQAiNodeParams p;
  p.form = 1;
  p.index = index;
  p.links = links;
  return p;
}

inline FakeNetFile& AddNet(const std::string& name, int32_t version, std::vector<CQAiNodeParams> records,
                           const char* headerName = nullptr) {
  FakeNetFile& f = Nets()[name];
  f.header.version = version;
  if (headerName) f.header.name = headerName;
  f.records = std::move(records);
  return f;
}

}  // namespace aitest
