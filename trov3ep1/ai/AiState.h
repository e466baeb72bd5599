// Behaviour states: the definitions a behaviour program is made of, the
// running state an order builds in place from a definition, the heading
// request that scores fill, the built-in definitions and the choice of the
// next definition among several links.
#pragma once

#include <cstdint>
#include <new>
#include <vector>

#include "AiNetwork.h"

class CQAiOrder;
class CQAiPilot;
class CQAiState;
class CQAiBranchStateDef;
class CQAiViaStateDef;

// Every score that admits a transition without preferring it.
constexpr int32_t kAiScoreAny = 1048575;
inline float AiScoreAny() { return static_cast<float>(kAiScoreAny); }

// A transition's horizontal direction and length, as scores leave it.
struct CQAiHeadingRequest {
  int32_t id = -1;
  float distance = 0.0f;
  QVec3 from{0.0f, 0.0f, 0.0f};
  QVec3 direction{0.0f, 0.0f, -1.0f};

  void Init(const QVec3& point) {
    from = point;
    id = -1;
  }
  // from (when given) replaces the from point; the direction is the
  // horizontal unit vector toward target.
  void Set(const QVec3* newFrom, const QVec3& target, int32_t newId);
  // As Set; closer than 1.0 the direction is fallback's and the from point
  // moves back so that target lies at least 0.1 ahead.
  void Approach(const QVec3* newFrom, const QVec3& target, const QVec3& fallback, int32_t newId);
};

class CQAiStateDef : public CQAiObject {
 public:
  CQAiStateDef() = default;

  // Link(i) of a definition never answers null: the null definition stands in.
  CQAiObject* Link(int32_t) override;
  CQNodeElement* NullElement() override;
  CQAiStateDef* AsStateDef() override { return this; }

  // Turns stored element indexes into definitions of network.
  virtual void Resolve(CQAiNetwork*) {}
  // Constructs the running state in buffer (null gives null).
  virtual CQAiState* CreateState(void* buffer, CQAiOrder* order);
  virtual CQAiStateDef* AsDefaultStateDef() { return nullptr; }
  virtual CQAiStateDef* AsDispatchStateDef() { return nullptr; }
  virtual CQAiStateDef* AsEscortStateDef() { return nullptr; }
  virtual CQAiBranchStateDef* AsBranchDef() { return nullptr; }
  virtual CQAiViaStateDef* AsViaStateDef() { return nullptr; }
  virtual class CQAiValveAssignNodeDef* AsValveAssign() { return nullptr; }
  // Frees the definition; the built-in definitions stay.
  virtual void DestroySelf() { delete this; }
  float Score(CQAiPilot* pilot, CQAiStateDef* from);
  // Points request toward this definition; kAiScoreAny.
  virtual float ScoreWithHeading(CQAiPilot* pilot, CQAiStateDef* from, CQAiHeadingRequest& request);
  virtual bool CanEnter(CQAiPilot*, CQAiStateDef*) { return true; }
  bool SetMark(bool mark) {
    flags = static_cast<uint8_t>((flags & ~1u) | (mark ? 1u : 0u));
    return mark;
  }
  bool IsMarked() const { return flags & 1u; }

  // The successor among the links: the active route's next step, else a
  // draw weighted by score and by agreement with heading; null when no link
  // scores above 0.
  CQAiStateDef* ChooseNext(CQAiPilot* pilot, const QVec3& heading);

 protected:
  uint8_t flags = 0;
  int32_t word = 0;
};

// The definition of an element, null when it is not one.
CQAiStateDef* AiStateDefOf(CQAiObject* object);
CQAiStateDef* AiStateDefOf(CQNodeElement* element);

// A definition with one successor. While a program is built, next holds the
// successor's element index (SetNextIndex); Resolve turns it into the definition.
class CQAiLinkedStateDef : public CQAiStateDef {
 public:
  CQAiLinkedStateDef();

  int32_t LinkCount() override;
  CQAiObject* Link(int32_t i) override;
  int32_t IndexOfLink(const CQAiObject* element) override;
  const QVec3* PositionOrDefault() override;
  int32_t RequestLink(CQAiObject* target) override;
  int32_t AcceptLink(CQAiObject* element, int32_t place) override;
  int32_t RequestUnlink(CQAiObject* target) override;
  int32_t AcceptUnlink(CQAiObject* element, int32_t place) override;
  int32_t NotifyLink(CQAiObject* target) override;
  int32_t AcceptNotify(CQAiObject*, int32_t) override { return 1; }
  void Resolve(CQAiNetwork* network) override;
  float ScoreWithHeading(CQAiPilot* pilot, CQAiStateDef* from, CQAiHeadingRequest& request) override;

  CQAiStateDef* Next() const { return next; }
  void SetNext(CQAiStateDef* def);
  // Stores an element index for Resolve.
  void SetNextIndex(int32_t index);
  bool HasPendingIndex() const { return pendingIndex >= 0; }

 protected:
  CQAiStateDef* next;
  int32_t pendingIndex = -1;
};

// A definition with a name, a position and several links (the null
// definition marks a free place). While a program is built the links are
// element indexes (AddLinkIndex); Resolve turns them into definitions.
class CQAiBranchStateDef : public CQAiStateDef {
 public:
  CQAiBranchStateDef(const char* name, const QVec3& position);
  ~CQAiBranchStateDef() override;

  bool IsBranch() override { return true; }
  const QVec3* Position() override { return &position; }
  const QVec3* PositionOrDefault() override { return &position; }
  int32_t SetPosition(const QVec3& p) override {
    position = p;
    return 1;
  }
  const char* Name() override { return name; }
  CQAiBranchStateDef* AsBranchDef() override { return this; }

  int32_t LinkCount() override { return static_cast<int32_t>(links.size()); }
  CQAiObject* Link(int32_t i) override;
  int32_t IndexOfLink(const CQAiObject* element) override;
  int32_t RequestLink(CQAiObject* target) override;
  int32_t AcceptLink(CQAiObject* element, int32_t place) override;
  int32_t RequestUnlink(CQAiObject* target) override;
  int32_t AcceptUnlink(CQAiObject* element, int32_t place) override;
  int32_t NotifyLink(CQAiObject* target) override;
  int32_t AcceptNotify(CQAiObject*, int32_t) override { return 1; }
  // Drops the indexes that name no definition (or the null one), keeping order.
  void Resolve(CQAiNetwork* network) override;
  CQAiState* CreateState(void* buffer, CQAiOrder* order) override;

  void AddLinkIndex(int32_t index) { pending.push_back(index); }

 protected:
  char* name = nullptr;
  QVec3 position;
  std::vector<CQAiStateDef*> links;
  std::vector<int32_t> pending;
};

// The running instance of a definition, built in place in an order's buffer.
class CQAiState {
 public:
  explicit CQAiState(CQAiOrder* order) : order(order) {}
  virtual ~CQAiState() = default;
  CQAiState(const CQAiState&) = delete;
  CQAiState& operator=(const CQAiState&) = delete;

  virtual bool AllowsEngage() { return true; }
  virtual bool AllowsHitReaction() { return true; }
  virtual void OnCovered() {}
  virtual void OnResumed() {}
  // The plain update: reset the controls, trigger released.
  virtual void Update(float dt);
  virtual CQAiStateDef* Definition() { return nullptr; }
  virtual bool AcceptsCommands() { return true; }
  virtual bool AllowsTrackSlack() { return true; }

  CQAiOrder* Order() const { return order; }
  CQAiPilot* Pilot() const;

 protected:
  // Resets the pilot's controls and releases the trigger.
  void PlainUpdate();

  CQAiOrder* order;
};

// Constructs a state of type S in an order's buffer, checking at compile
// time that it fits.
template <typename S, typename... Args>
CQAiState* AiBuildState(void* buffer, Args&&... args) {
  static_assert(sizeof(S) <= 80, "a running state fits the order's state buffer");
  static_assert(alignof(S) <= 16, "a running state fits the buffer's alignment");
  if (!buffer) return nullptr;
  return new (buffer) S(static_cast<Args&&>(args)...);
}

// A state that runs the plain update and answers a definition.
class CQAiPlainState : public CQAiState {
 public:
  CQAiPlainState(CQAiOrder* order, CQAiStateDef* def) : CQAiState(order), def(def) {}
  CQAiStateDef* Definition() override { return def; }

 protected:
  CQAiStateDef* def;
};

// The built-in definitions: alive for the whole run, never freed.
CQAiStateDef* AiNullStateDef();
CQAiStateDef* AiIdleStateDef();
CQAiStateDef* AiInertStateDef();
CQAiStateDef* AiNearestStartStateDef();
// The face-threat scans of an AI pilot: on the ground, and the jumping one.
CQAiStateDef* AiFaceThreatGroundStateDef();
CQAiStateDef* AiFaceThreatStateDef();
// Whether a field-base deployment may start from the pilot's top order.
bool CanDeployAt(CQAiPilot* pilot, CQAiOrder* order);
CQAiStateDef* AiProgramChooserStateDef();
CQAiStateDef* AiReturnStateDef();

// A definition whose state finishes its order (the order below resumes);
// scores kAiScoreAny without steering.
class CQAiReturnStateDef : public CQAiStateDef {
 public:
  float ScoreWithHeading(CQAiPilot*, CQAiStateDef*, CQAiHeadingRequest&) override { return AiScoreAny(); }
  CQAiState* CreateState(void* buffer, CQAiOrder* order) override;
};

// The scratch of cumulative weights ChooseNext shares; reserve it to the
// largest branch count of the loaded programs.
std::vector<float>& AiScoreScratch();
void AiScoreScratchReserve(size_t count);
