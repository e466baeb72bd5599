// Vehicle path nets: small graphs of way points, up to three links a node,
// that AI ground vehicles patrol; and the path-following state machine that
// moves such a vehicle between patrolling, pursuing, facing and firing.
#pragma once

#include <cstdint>
#include <string>

#include "AiNetwork.h"

struct QRdrNode;

// The kinds of path net, from the first two letters of its "type" key.
constexpr int32_t kAiPathNetPatrol = 0;  // "ST"
constexpr int32_t kAiPathNetHide = 1;    // "HI": wait facing the player, ambush
constexpr int32_t kAiPathNetFire = 2;    // "FI": stand and fire

constexpr int32_t kAiPathNodeLinks = 3;
// Node keys run from node_00 to this one.
constexpr int32_t kAiPathNodeLast = 98;

class CQAiPathNode : public CQAiObject {
 public:
  // index -1 marks a temporary node.
  CQAiPathNode(int32_t index, const QVec3& position);
  ~CQAiPathNode() override;
  CQAiPathNode(const CQAiPathNode&) = delete;
  CQAiPathNode& operator=(const CQAiPathNode&) = delete;

  const QVec3* Position() override { return &position; }
  int32_t SetPosition(const QVec3& p) override {
    position = p;
    return 1;
  }
  // The one shared null node (index -1, no links, position 0).
  CQNodeElement* NullElement() override;
  int32_t LinkCount() override { return kAiPathNodeLinks; }
  // The linked node, or the null node for a missing link or an index outside 0..2.
  CQAiObject* Link(int32_t i) override;
  // Searched from link 2 down; -1 for the null node or a node not linked.
  int32_t IndexOfLink(const CQAiObject* element) override;

  // The node of link i; null for none.
  CQAiPathNode* LinkedNode(int32_t i) const { return i >= 0 && i < kAiPathNodeLinks ? links[i] : nullptr; }
  int32_t ExistingLinks() const;
  // Points link i at node (null drops it) with its record for pathWidth.
  void SetLink(int32_t i, CQAiPathNode* node, float pathWidth);
  bool IsTemporary() const { return index < 0; }

  QVec3 position;
  // Node indices while reading; -1 for no link.
  int32_t linkIndex[kAiPathNodeLinks] = {-1, -1, -1};
  CQAiPathNode* links[kAiPathNodeLinks] = {nullptr, nullptr, nullptr};
  CQAiPathLink* linkRecords[kAiPathNodeLinks] = {nullptr, nullptr, nullptr};
  int32_t value = 0;
  int32_t index = -1;
  CQAiPathNode* nextNode = nullptr;
};

// The shared null node.
CQAiPathNode* AiPathNullNode();

// The words of a link record that path following reads.
inline QVec3 AiPathLinkDirection(const CQAiPathLink& link) { return {link.words[0], link.words[1], link.words[2]}; }
inline float AiPathLinkReach(const CQAiPathLink& link) { return link.words[3]; }

class CQAiPathNet : public CQAiNetwork {
 public:
  // Registered as network number and appended to the list of path nets.
  explicit CQAiPathNet(int32_t number);
  // Deletes the nodes and leaves the list.
  ~CQAiPathNet() override;

  const QVec3* GetReferencePosition() override;
  int32_t GetElementCount() override { return static_cast<int32_t>(elements.size()); }
  CQNodeElement* GetElement(int32_t index) override;
  int32_t GetId() override { return number; }
  const char* GetName() override { return name.c_str(); }
  CQAiPathNet* AsPathNet() { return this; }

  // The node numbered index; null when the net has none.
  CQAiPathNode* FindNode(int32_t index) const;
  // Appends node to the node list and stores it in element slot node->index
  // (the gaps hold the null node).
  void AddNode(CQAiPathNode* node);

  int32_t number;
  std::string name;
  int32_t netType = kAiPathNetPatrol;
  float pathWidth = 10.0f;
  float activateRadius = 0.0f;
  float attackRadius = 0.0f;
  float attackDwell = 0.0f;
  float notPursuitDwell = 0.0f;
  float pursuitFar = 0.0f;
  float pursuitNear = 0.0f;
  float returnRange = 0.0f;
  CQAiPathNode* firstNode = nullptr;
  CQAiPathNet* nextNet = nullptr;
  // Nodes the reader found without any link (also reported).
  int32_t unlinkedNodes = 0;
};

// Reads one path net from a reader tree; the net is appended to the list.
// Null only for a missing tree. Declared in AiNetwork.h as well.
CQAiNetwork* AiPathNetRead(int32_t number, QRdrNode* tree, const char* defaultName);
// Builds the AI-net program of every net number 1..99 (which reads the path
// nets among them).
void AiPathNetsLoadAll();
CQAiPathNet* AiPathNetFind(int32_t number);
// The first net of the list; null when empty.
CQAiPathNet* AiPathNetFirst();
void AiPathNetsFreeAll();
// Mission unload: path nets and the developer markers go.
void FreeAiPathNetsAndMarkers();

// ---- path following ----

// Weapon-type flags path following tells apart.
constexpr uint32_t kAiPathWeaponBeam = 0x2;
constexpr uint32_t kAiPathWeaponLockOn = 0x8000;

// The controller's current weapon as path following uses it.
struct CQAiPathWeapon {
  float timer = 0.0f;
  float refireDelay = 1.0f;
  float minRange2 = 0.0f;
  float maxRange2 = 0.0f;
  uint32_t typeFlags = 0;
  bool firing = false;
};

// What path following reads of the target vehicle this frame.
struct CQAiPathTarget {
  QVec3 position{0.0f, 0.0f, 0.0f};  // its world position
  QVec3 centroid{0.0f, 0.0f, 0.0f};  // its "centroid" node
  QVec3 aimPoint{0.0f, 0.0f, 0.0f};  // its "target" node
  QVec3 velocity{0.0f, 0.0f, 0.0f};
  bool active = false;
  bool inSight = false;  // line of sight from the follower
};

// What path following reads of and does to the vehicle it drives; the AI
// vehicle controller answers these from its vehicle and simulation.
class CQAiPathDriver {
 public:
  virtual ~CQAiPathDriver() = default;
  virtual float Now() = 0;
  virtual QVec3 Position() = 0;
  virtual QVec3 Centroid() = 0;
  // Horizontal unit forward vector.
  virtual QVec3 Heading() = 0;
  virtual QVec3 Velocity() = 0;
  // Health over maximum health.
  virtual float HealthFraction() = 0;
  // This frame's simulation bounced the vehicle or met a wall.
  virtual bool BouncedOrHitWall() = 0;
  // A collision probe along from -> to met a wall or a vehicle.
  virtual bool ProbeBlocked(const QVec3& from, const QVec3& to) = 0;
  virtual void SetThrottle(float value) = 0;
  virtual void SetTurn(float value) = 0;
  // The simulation turns the vehicle on the spot toward direction.
  virtual void RequestHeading(const QVec3& direction) = 0;
  virtual bool HeadingRequestDone() = 0;
  // The point the simulation aims at.
  virtual void SetAimPoint(const QVec3& point) = 0;
  // Null when the vehicle has no current weapon.
  virtual CQAiPathWeapon* CurrentWeapon() = 0;
  virtual void StartBeam() = 0;
  virtual void LockOn(const QVec3& position, const QVec3& velocity) = 0;
  virtual void ClearLock() = 0;
  // Uniform in 0..n-1.
  virtual int32_t Random(int32_t n) = 0;
};

// Path-following states.
constexpr int32_t kAiPathPatrol = 0;
constexpr int32_t kAiPathPursue = 1;
constexpr int32_t kAiPathFace = 2;
constexpr int32_t kAiPathStandFire = 3;
constexpr int32_t kAiPathWait = 4;

// The path state of an AI vehicle controller. Temporary nodes it makes are
// its own: AiPathStateClear frees them.
struct CQAiPathState {
  CQAiPathNet* net = nullptr;
  CQAiPathNode* current = nullptr;
  int32_t link = 0;
  int32_t state = kAiPathPatrol;
  float dwellEnd = 0.0f;
  float attackDwell = 0.0f;
  float notPursuitDwell = 0.0f;
  float attackRadius2 = 0.0f;
  float pursuitFar2 = 0.0f;
  float pursuitNear2 = 0.0f;
  float returnRange2 = 0.0f;
  QVec3 patrolPosition{0.0f, 0.0f, 0.0f};
  float tempNodeTime = 0.0f;
  float activateRange2 = 0.0f;
  // Set once the vehicle steers toward a node ahead of it.
  bool steering = false;
  // At a node without links: stopped, waiting.
  bool stranded = false;
};

// The state a net's type starts in: "ST" patrol, "HI" face, "FI" stand and fire.
int32_t AiPathInitialState(const CQAiPathNet* net);
// Starts state on net at node (null: the net's first node) with the net's
// ranges squared; the path state is cleared first.
void AiPathStateBegin(CQAiPathState* state, CQAiPathNet* net, CQAiPathNode* node);
// Frees the temporary nodes and forgets the net.
void AiPathStateClear(CQAiPathState* state);
// The current node after dropping (and freeing) leading temporary nodes.
CQAiPathNode* AiPathCurrentNode(CQAiPathState* state);
// One frame of path following against target.
void AiPathFollow(CQAiPathState* state, CQAiPathDriver* driver, const CQAiPathTarget& target);
