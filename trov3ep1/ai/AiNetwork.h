// The game's base of every AI network (behaviour programs, path nets, named
// nets, the field base's waynet), its element interface, the three-link path
// element of vehicle path nets, and the one waynet of the mobile field base.
#pragma once

#include <cstdint>

#include "qmath.h"
#include "qnodenet.h"

class CQAiNetwork;
class CQAiProgram;
class CQAiStateDef;
class CQAiNetNode;
class CQAiNetSegment;
class CQMcbWaynet;
struct gwDIResult;

// The element interface of AI networks. Links are numbered slots; the
// defaults suit an element without links.
class CQAiObject : public CQNodeElement {
 public:
  // What the finishing passes of a network ask (see CQAiNetwork::Resolve):
  // an element may hand back another element to stand in its slot.
  virtual CQAiObject* ResolveElement() { return this; }
  virtual void Bind(CQAiNetwork*) {}
  virtual void SettleLinks() {}
  virtual CQAiObject* FinishElement() { return this; }

  // Links.
  virtual int32_t LinkCount() { return 0; }
  virtual CQAiObject* Link(int32_t) { return nullptr; }
  // The index of the last link to element; -1 when none.
  virtual int32_t IndexOfLink(const CQAiObject* element);
  virtual int32_t OfferLink(CQAiObject*) { return 0; }
  virtual void UnlinkAll() {}
  virtual void UnlinkOne(CQAiObject*) {}
  virtual int32_t LinkRequest(CQAiObject*, int32_t) { return 0; }
  // Stores element in link place i; 0 refuses (the default).
  virtual int32_t AcceptLink(CQAiObject*, int32_t) { return 0; }
  virtual int32_t RefreshLink(CQAiObject*, int32_t) { return 0; }
  virtual void FillLinkRecord(CQAiObject*, int32_t) {}
  // Another element of the network is going away: drop every link to it.
  virtual void ForgetElement(CQAiObject*) {}

  // The segment query from other's position to this one's into result, run
  // over the mission's world; result when it ran, else null (a position,
  // the world or result missing, or the query refused).
  virtual gwDIResult* QuerySegmentTo(CQAiObject* other, gwDIResult* result);

  // Shape and position.
  virtual bool IsBranch() { return false; }
  // Position(), else DefaultPosition().
  virtual const QVec3* PositionOrDefault();
  // The shared zero vector.
  virtual const QVec3* DefaultPosition();
  // 0 and nothing stored unless the element keeps a position.
  virtual int32_t SetPosition(const QVec3&) { return 0; }

  // The link handshake. The element that wants a change asks the other
  // side's Offer operation, which calls back the asker's Accept operation
  // with the place index; an element refuses by overriding Offer (or Accept).
  virtual int32_t RequestLink(CQAiObject*) { return 0; }
  virtual int32_t RequestUnlink(CQAiObject*) { return 0; }
  // Every linked element, from the last place down, is offered its place again.
  virtual void NotifyAllLinks();
  virtual int32_t NotifyLink(CQAiObject* target);
  virtual int32_t OfferLink(CQAiObject* requester, int32_t place) { return requester->AcceptLink(this, place); }
  virtual int32_t OfferUnlink(CQAiObject* requester, int32_t place) { return requester->AcceptUnlink(this, place); }
  virtual int32_t AcceptUnlink(CQAiObject*, int32_t) { return 0; }
  virtual int32_t OfferNotify(CQAiObject* requester, int32_t place) { return requester->AcceptNotify(this, place); }
  virtual int32_t AcceptNotify(CQAiObject*, int32_t) { return 0; }
  // Link(i) through AsObject(); null for a missing link.
  CQAiObject* LinkAsObject(int32_t i);

  // Interface casts.
  virtual CQAiObject* AsObject() { return this; }
  virtual CQAiStateDef* AsStateDef() { return nullptr; }
  virtual CQAiNetSegment* AsNetSegment() { return nullptr; }
  virtual CQAiNetNode* AsNetNode() { return nullptr; }
};

// The element interface of any element; null for a null pointer or an
// element that is not an AI object.
CQAiObject* AiObjectOf(CQNodeElement* element);

class CQAiNetwork : public CQNodeNetwork {
 public:
  explicit CQAiNetwork(int32_t id);
  ~CQAiNetwork() override = default;

  // "net_%02d" of the id.
  const char* GetName() override;
  // Three passes over the elements: each slot takes its element's
  // replacement, each element is bound to this network, each settles its
  // links.
  virtual void Resolve();
  // Two passes: each slot takes its element's finished form, then each
  // element settles its links.
  virtual void Finish();
  // The behaviour program that runs this network; null in the base.
  virtual CQAiProgram* GetProgram() { return nullptr; }
  // Whether a point lies inside the area the network marks; only the named
  // nets that serve as trigger regions answer true.
  virtual bool Contains(const QVec3&) { return false; }

  // The element nearest to point (the first of equally near ones); element
  // 0's object when none has a position.
  CQAiObject* FindNearestElement(const QVec3& point);
  // Undoes every link between element and the rest of the network before it
  // is deleted; 0 (and nothing done) for no element, element 0, a network
  // of fewer than two elements or an element not in the network, else 1.
  int32_t DetachElement(CQAiObject* element);
  // Element i's AI object; null out of range or for another kind.
  CQAiObject* ObjectAt(int32_t index) { return AiObjectOf(GetElement(index)); }

  // Filling the element vector belongs to the derived classes.
  void AppendElement(CQNodeElement* element) { elements.push_back(element); }
  void SetElement(int32_t index, CQNodeElement* element) { elements[index] = element; }
};

// The name of network id, "net_%02d", in one shared buffer that each call
// overwrites; one thread at a time (checked in debug builds).
const char* AiNetName(int32_t id);
// The name buffer's thread check.
QOneThreadCheck& AiNetNameThreadCheck();

// Resolve, then Finish, every registered AI network in registration order;
// plain engine networks are skipped.
void AiNetworksResolveAll();
void AiNetworksFinishAll();
// Loads every vehicle path net of the mission (mission loading).
void AiPathNetsLoadAll();

// The 60-byte record of one link of a path element.
struct CQAiPathLink {
  float words[15];
};
static_assert(sizeof(CQAiPathLink) == 60, "a path link record is 60 bytes");

// Writes the approach from one position to another on the ground plane into
// a link record.
void AiPathApproachVector(CQAiPathLink* out, const QVec3* from, const QVec3* to, float pathWidth);

// The path-parameter element of vehicle path nets: three link slots, each
// the linked element and its owned link record (a slot is free while its
// record is null). A network's null element does nothing and answers 0.
class CQAiPathParams : public CQAiObject {
 public:
  static constexpr int32_t kSlots = 3;

  CQAiPathParams(const QVec3& position, bool isNullElement = false);
  ~CQAiPathParams() override;
  CQAiPathParams(const CQAiPathParams&) = delete;
  CQAiPathParams& operator=(const CQAiPathParams&) = delete;

  const QVec3* Position() override { return &position; }
  CQNodeElement* NullElement() override { return nullElement; }
  void SetNullElement(CQAiPathParams* element) { nullElement = element; }

  int32_t LinkCount() override { return kSlots; }
  // The element in slot i; null for a free slot.
  CQAiObject* Link(int32_t i) override;
  using CQAiObject::OfferLink;
  int32_t OfferLink(CQAiObject* other) override;
  void UnlinkAll() override;
  void UnlinkOne(CQAiObject* element) override;
  int32_t LinkRequest(CQAiObject* other, int32_t otherIndex) override;
  int32_t AcceptLink(CQAiObject* other, int32_t slot) override;
  int32_t RefreshLink(CQAiObject* other, int32_t otherIndex) override;
  void FillLinkRecord(CQAiObject* other, int32_t slot) override;
  void ForgetElement(CQAiObject* element) override { UnlinkOne(element); }

  const CQAiPathLink* LinkRecord(int32_t slot) const;
  bool IsNull() const { return isNull; }

  QVec3 position;
  float pathWidth = 0.0f;

 private:
  int32_t FirstFreeSlot() const;
  void DropSlot(int32_t slot);

  bool isNull;
  CQAiPathParams* nullElement = nullptr;
  CQAiObject* linked[kSlots] = {nullptr, nullptr, nullptr};
  CQAiPathLink* records[kSlots] = {nullptr, nullptr, nullptr};
};

// The mobile field base's waynet, "mcbwaynet", created on first use with a
// free persistent id; null when it cannot be made.
CQMcbWaynet* McbWaynetGet();
// The waynet when a net made it, else null (makes none).
CQMcbWaynet* McbWaynetFind();
// Deletes the waynet, if any; the next McbWaynetGet makes a new one.
void McbWaynetDestroy();

struct QRdrNode;
// Builds the vehicle path net of a version-105 AI net from its reader tree,
// registered under number; null when it cannot.
CQAiNetwork* AiPathNetRead(int32_t number, QRdrNode* tree, const char* fileName);
