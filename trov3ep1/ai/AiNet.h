// What every AI net shares at run time: the net's header, the parameter
// record of one node with the default of every field, the node element a
// net program object holds per node, and regions (closed loops of nodes
// turned into a horizontal containment test) with the list of named ones.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "AiNetwork.h"
#include "Valve.h"

class CQAiNetEdit;
struct QSound;

// The header of one net.
struct CQAiNetHeader {
  int32_t number = 0;
  // 105 path net, 106 behaviour program, 107 way-net, 108 region.
  int32_t version = 106;
  int32_t hasPosition = 0;
  QVec3 position{0.0f, 0.0f, 0.0f};
  std::optional<std::string> name;

  void SetDefaults() { *this = CQAiNetHeader{}; }
  void FreeName();
  const char* Name() const;
  // Positions count only when has-position is set.
  bool operator==(const CQAiNetHeader& other) const;
};

// Every field of a node record but the first three; compared field by
// field (valves and sounds by identity).
struct CQAiNodeTags {
  int32_t speedMode = 0;
  float speed = 1.0f;
  int32_t waitIntervalMode = 0;
  float waitInterval = 0.0f;
  int32_t waitTimeMode = 0;
  float waitTime = 0.0f;
  int32_t valveMode = 0;
  CQValve* valve = nullptr;
  uint8_t valveHasValue = 0;
  int32_t valveValue = 0;
  int32_t canleave = 0;
  int32_t canleaveKind = 1;
  int32_t jump = 0;
  float jumpValue = 10.0f;
  int32_t scanAim = 0;
  int32_t scanAimKind = 0;
  int32_t scanHit = 0;
  int32_t scanHitKind = 0;
  int32_t scanTime = 0;
  int32_t scanTimeKind = 0;
  uint8_t hiddenSet = 0, hidden = 0;
  uint8_t fixedSet = 0, fixed = 0;
  uint8_t autonextSet = 0, autonext = 1;
  uint8_t visibleSet = 0, visible = 1;
  uint8_t deploySet = 0;
  uint8_t deployFirstNumber = 0;
  uint8_t deploySecondNumber = 0;
  int16_t deployNode = 0;
  CQValve* deployFirstValve = nullptr;
  CQValve* deploySecondValve = nullptr;
  uint8_t arrangeSet = 0;
  float arrangeRadius = 0.0f;
  uint8_t mcbwaitSet = 0;
  uint8_t mcbwaitNumber = 0;
  float mcbwaitTime = 0.0f;
  CQValve* mcbwaitValve = nullptr;
  QSound* sound = nullptr;
  uint8_t backup = 0;
  uint8_t shunt = 0;
  // Stored squared; the default is already a squared value.
  float viaRadiusSquared = 20.0f;
  int32_t viaNode = 0;
  uint8_t terminus = 0;
  uint8_t staticMfbSet = 0, staticMfb = 0;

  bool operator==(const CQAiNodeTags&) const = default;
};

// The plain block of a node record that copy, assignment and reset move as a unit.
struct CQAiNodeBlock : CQAiNodeTags {
  // 0: a positioned node; 1: a link-parameter record (links only).
  int32_t form = 0;
  int32_t index = -1;
  QVec3 position{0.0f, 0.0f, 0.0f};
};

// One node of an AI-net file.
class CQAiNodeParams : public CQAiNodeBlock {
 public:
  CQAiNodeParams() = default;
  explicit CQAiNodeParams(const CQAiNodeBlock& block) : CQAiNodeBlock(block) {}
  CQAiNodeParams(const CQAiNodeParams&) = default;
  CQAiNodeParams& operator=(const CQAiNodeParams&) = default;
  virtual ~CQAiNodeParams() = default;

  // Frees the texts, the union and the assignment, empties the links and
  // restores the default block.
  void Reset() { *this = CQAiNodeParams{}; }
  // Form 0 compares positions, form 1 does not; any other form is never equal.
  bool operator==(const CQAiNodeParams& other) const;

  const char* Name() const { return name ? name->c_str() : nullptr; }
  const char* AuxName() const { return auxname ? auxname->c_str() : nullptr; }
  const char* Gate() const { return gate ? gate->c_str() : nullptr; }
  // How many parameter states the record puts on each link it applies to.
  int32_t ParameterStateCount() const;

  std::optional<std::string> name;
  std::optional<std::string> auxname;
  std::string viaFence;
  std::vector<int32_t> links;
  std::optional<std::string> gate;
  std::optional<std::vector<CQValveCondition>> valveUnion;
  std::optional<CQValveCondition> valveAssign;
};

// "node_%02d" of index in one shared buffer that the next call overwrites
// (one thread at a time); copy it before calling again.
const char* AiNetNodeName(int32_t index);
// The same name as a copy of its own.
std::string AiNetNodeNameCopy(int32_t index);

// The node element of a net program object: its parameter record, its
// links as node indexes of the owner, and the link handshake.
class CQAiNetNode : public CQAiObject {
 public:
  CQAiNetNode(const CQAiNodeParams& record, CQAiNetEdit* owner) : params(record), owner(owner) {}
  explicit CQAiNetNode(CQAiNetEdit* owner) : owner(owner) {}

  int32_t LinkCount() override { return static_cast<int32_t>(params.links.size()); }
  // The owner's element at links[i]; null for i outside the links.
  CQAiObject* Link(int32_t i) override;
  int32_t IndexOfLink(const CQAiObject* element) override;
  CQNodeElement* NullElement() override;
  bool IsBranch() override { return params.form == 0; }
  const QVec3* Position() override { return &params.position; }
  const QVec3* PositionOrDefault() override { return &params.position; }
  const QVec3* DefaultPosition() override { return &params.position; }
  int32_t SetPosition(const QVec3& point) override;
  int32_t RequestLink(CQAiObject* element) override;
  int32_t RequestUnlink(CQAiObject* element) override;
  int32_t NotifyLink(CQAiObject* element) override;
  int32_t AcceptLink(CQAiObject* element, int32_t place) override;
  int32_t AcceptNotify(CQAiObject* element, int32_t place) override;
  int32_t AcceptUnlink(CQAiObject* element, int32_t place) override;
  CQAiNetNode* AsNetNode() override { return this; }
  // The network lets go of an element: links to it are dropped.
  void UnlinkOne(CQAiObject* element) override { ForgetElement(element); }
  void ForgetElement(CQAiObject* element) override;

  // Places the linked nodes on a circle of the arrangenodes radius, their
  // bearings snapped to whole fractions of a turn.
  void ArrangeNeighbours();
  // The developer tools' node view; 1.
  int32_t ShowInNodeDialog();

  CQAiNetEdit* Owner() const { return owner; }
  // This node's index in its owner; -1 when it is not there.
  int32_t OwnIndex();

  CQAiNodeParams params;

 protected:
  // The index of element's node in the owner; -1 when it is no node of the owner.
  int32_t IndexInOwner(CQAiObject* element);
  void ReportChanged();

  CQAiNetEdit* owner;
};

// Arranges the neighbours of element's node, if it is one.
void AiNetElementArrange(CQAiObject* element);

// One side of a region: a start point and the unit normal toward the inside.
class CQAiNetSegment : public CQAiObject {
 public:
  // Null points stand for the origin; equal horizontal points give the up normal.
  CQAiNetSegment(const QVec3* a, const QVec3* b);

  CQAiObject* Link(int32_t) override;
  CQNodeElement* NullElement() override;
  bool IsBranch() override { return true; }
  const QVec3* Position() override { return &start; }
  CQAiNetSegment* AsNetSegment() override { return this; }
  // True when p lies on the inner side (or on the line).
  bool Admits(const QVec3& p) const;

  QVec3 start;
  QVec3 normal;
};

// A region: segments in loop order and a cursor on the one that last
// rejected a point.
class CQAiNet : public CQAiNetwork {
 public:
  CQAiNet(int32_t id, int32_t reserve);
  ~CQAiNet() override;

  bool Contains(const QVec3& point) override;
  void ResetCursor() { cursor = 0; }
  int32_t Cursor() const { return cursor; }
  virtual CQAiNet* AsRegion() { return this; }
  virtual class CQAiNamedNet* AsNamedRegion() { return nullptr; }

 private:
  int32_t cursor = 0;
};

class CQAiNamedNet : public CQAiNet {
 public:
  CQAiNamedNet(const char* name, int32_t id, int32_t reserve);
  const char* GetName() override { return name ? name->c_str() : nullptr; }
  CQAiNamedNet* AsNamedRegion() override { return this; }

 private:
  std::optional<std::string> name;
};

// The listed region of that name (exact text); null when none.
CQAiNamedNet* AiNamedNetFind(const char* name);
// The listed region, else one built from the net of that name and listed;
// null for a null name or when no such region can be built.
CQAiNamedNet* AiNamedNetGet(const char* name);
// Deletes every listed region.
void AiNamedNetsClear();
