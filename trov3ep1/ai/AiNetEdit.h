// The net program object: loads an AI net's nodes from its file and builds
// what the file's version stands for (a vehicle path net, a behaviour
// program, a way-net's nav points or a named region); the developer tools
// edit nets through it. Also the main states of net nodes that only the
// builder makes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AiNet.h"
#include "AiNodeStates.h"
#include "AiProgram.h"

struct QRdrNode;
class CQWaynet;

// What a net program object reads of and hands back to the net's file.
class CQAiNetSource {
 public:
  virtual ~CQAiNetSource() = default;
  virtual void GetHeader(CQAiNetHeader* out) = 0;
  virtual int32_t RecordCount() = 0;
  // Record i in file order; null out of range.
  virtual const CQAiNodeParams* Record(int32_t i) = 0;
  // Stores a changed record under a node name; null removes it.
  virtual void StoreRecord(const char* name, const CQAiNodeParams* record) = 0;
  virtual void StoreHeader(const CQAiNetHeader& header) = 0;
  virtual bool HasUnsavedChanges() = 0;
  // The reader tree a path net is read from; null when not loaded.
  virtual QRdrNode* Tree() = 0;
  virtual const char* FileName() = 0;
};

// How a net program object opens a net's file (number, name or null); the
// AI files' opener unless replaced (tests). Null restores it.
using AiNetSourceOpener = CQAiNetSource* (*)(int32_t number, const char* name);
void AiNetSetSourceOpener(AiNetSourceOpener opener);

// Net program ids.
constexpr int32_t kAiNetEditIdFirst = 400;
constexpr int32_t kAiNetEditIdEnd = 500;

// The main state of a node with the "via" key: a gate of the entry/exit nets.
class CQAiViaStateDef : public CQAiBranchStateDef {
 public:
  CQAiViaStateDef(const char* name, const QVec3& position, const char* fence, int32_t targetIndex,
                  float radiusSquared);
  CQAiViaStateDef* AsViaStateDef() override { return this; }
  void Resolve(CQAiNetwork* network) override;
  const char* FenceName() const { return fence.c_str(); }
  // The state the gate leads to (after Resolve); null before.
  CQAiStateDef* Target() const { return target; }
  int32_t TargetIndex() const { return targetIndex; }
  float RadiusSquared() const { return radiusSquared; }

 private:
  std::string fence;
  int32_t targetIndex;
  CQAiStateDef* target = nullptr;
  float radiusSquared;
};

// Main states of nodes that back up, end a program or deploy the field base.
class CQAiTerminusStateDef : public CQAiBranchStateDef {
 public:
  explicit CQAiTerminusStateDef(const QVec3& position) : CQAiBranchStateDef(nullptr, position) {}
  CQAiState* CreateState(void* buffer, CQAiOrder* order) override;
};

class CQAiBackupStateDef : public CQAiBranchStateDef {
 public:
  explicit CQAiBackupStateDef(const QVec3& position) : CQAiBranchStateDef(nullptr, position) {}
  CQAiState* CreateState(void* buffer, CQAiOrder* order) override;
};

class CQAiDeployStateDef : public CQAiBranchStateDef {
 public:
  CQAiDeployStateDef(const char* name, const QVec3& position, CQValve* firstValve, int32_t firstNumber,
                     CQValve* secondValve, int32_t secondNumber, int32_t targetIndex)
      : CQAiBranchStateDef(name, position), firstValve(firstValve), firstNumber(firstNumber),
        secondValve(secondValve), secondNumber(secondNumber), targetIndex(targetIndex) {}
  CQAiState* CreateState(void* buffer, CQAiOrder* order) override;
  CQValve* firstValve;
  int32_t firstNumber;
  CQValve* secondValve;
  int32_t secondNumber;
  int32_t targetIndex;
};

// A node tagged "valve_assign": driven like a plain node; the valve's name,
// the value and the next node are read through the definition.
class CQAiValveAssignNodeDef : public CQAiBranchStateDef {
 public:
  CQAiValveAssignNodeDef(const char* name, const QVec3& position, const char* valveName, int32_t value,
                         int32_t nextIndex)
      : CQAiBranchStateDef(name, position), value(value), nextIndex(nextIndex), valveName(valveName ? valveName : "") {}
  CQAiState* CreateState(void* buffer, CQAiOrder* order) override;
  CQAiValveAssignNodeDef* AsValveAssign() override { return this; }
  // The next node's index becomes its definition.
  void Resolve(CQAiNetwork* network) override;
  const char* ValveName() const { return valveName.c_str(); }

  int32_t value;
  int32_t nextIndex;
  CQAiStateDef* next = nullptr;

 private:
  std::string valveName;
};

// The default node: fills free slots and takes no links.
class CQAiNetDefaultNode : public CQAiNetNode {
 public:
  explicit CQAiNetDefaultNode(CQAiNetEdit* owner) : CQAiNetNode(owner) {}
  int32_t RequestLink(CQAiObject*) override { return 0; }
  int32_t OfferLink(CQAiObject*, int32_t) override { return 0; }
  int32_t AcceptLink(CQAiObject*, int32_t) override { return 0; }
  int32_t AcceptNotify(CQAiObject*, int32_t) override { return 0; }
  int32_t SetPosition(const QVec3&) override { return 0; }
};

class CQAiNetEdit : public CQAiNetwork {
 public:
  // Loads net number (or the net of that name) and, with build set, builds it
  // unless a network is already registered under the number.
  CQAiNetEdit(int32_t number, const char* name, bool build);
  ~CQAiNetEdit() override;
  CQAiNetEdit(const CQAiNetEdit&) = delete;
  CQAiNetEdit& operator=(const CQAiNetEdit&) = delete;

  static CQAiNetEdit* CreateForNet(int32_t number, bool build);
  static CQAiNetEdit* CreateFromData(const char* name, bool build);
  // Net number with the file of that name.
  static CQAiNetEdit* CreateForName(int32_t number, const char* name, bool build);

  // Never null: the default node outside the vector.
  CQNodeElement* GetElement(int32_t index) override;
  const char* GetName() override { return header.Name(); }
  CQAiProgram* GetProgram() override;
  CQAiNet* AsRegion();
  CQAiNamedNet* AsNamedRegion();
  CQAiNetEdit* AsNetEdit() { return this; }
  // What was built, or the network already under the number; not owned.
  CQNodeNetwork* Built() const { return built; }

  // The behaviour program of a version-106 net, built again (replacing the
  // old one and moving its pilots over); null for another version.
  CQAiProgram* BuildProgram();
  // Fills waynet with one nav point per node of a version-107 net.
  bool BuildWaynet(CQWaynet* waynet);

  // Puts a node (a new default one for null) in the first free slot.
  CQAiNetNode* AddNode(CQAiObject* element);
  // Detaches and deletes a node; false when it cannot be detached.
  bool RemoveNode(CQAiObject* element);
  // Hands a changed record to the file while editing; null removes it.
  void ReportChanged(CQAiNetNode* node, const CQAiNodeParams* record);
  int32_t Sync();
  // The developer net dialog, opened on this net; 1.
  int32_t ShowDialog();

  CQAiNetDefaultNode* DefaultNode() { return &defaultNode; }
  const CQAiNetHeader& Header() const { return header; }
  bool Modified() const { return modified; }
  void SetEditing(bool on) { editing = on; }
  // Problems the last load or build found (also reported to the error log).
  const std::vector<std::string>& Problems() const { return problems; }

 private:
  void Build();
  void BuildPathNet();
  void BuildRegion();
  void Report(const std::string& text);
  // Which links of a node build a chain: not those naming a missing or
  // unpositioned node, nor a node the node already links.
  std::vector<bool> ChainLinks(CQAiNetNode* node);
  // Vehicles that dropped the old built object, which is then deleted.
  std::vector<class CQVehicle*> DropBuilt();
  void HandOver(const std::vector<class CQVehicle*>& vehicles, CQAiProgram* program);

  CQAiNetHeader header;
  CQNodeNetwork* built = nullptr;
  bool editing = false;
  bool modified = false;
  CQAiNetSource* file = nullptr;
  CQAiNetDefaultNode defaultNode;
  std::vector<std::string> problems;
};

// The developer net dialog (one, modeless), told to show the net in its own
// editor; the developer tools provide it.
void NetDialogShow(CQAiNetEdit* net);
