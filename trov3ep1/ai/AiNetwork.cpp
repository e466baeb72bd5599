/*
 * Implements the links between AI net elements, the passes a network runs over its elements, and
 * the single shared waynet. Resolve and Finish may put another object in an element's slot, so
 * each does its replacements for the whole net before settling links. A path element keeps, per
 * slot, a link record it owns and a plain pointer to the neighbour; linking fills a slot on both
 * sides, while UnlinkOne clears just its own side. The name buffer and the waynet pointer are
 * state shared by the whole program.
 */
#include "AiNetwork.h"

#include <cfloat>
#include <cstdio>
#include <cstring>
#include <new>

#include "AiPilot.h"
#include "Mission.h"
#include "gcls.h"
#include "qerr.h"

namespace {

// One buffer for every name, as the net file reader and writer expect.
char netNameBuffer[16];
QOneThreadCheck netNameCheck{"AI net name buffer"};

CQMcbWaynet* mcbWaynet = nullptr;

}  // namespace

CQAiObject* AiObjectOf(CQNodeElement* element) { return dynamic_cast<CQAiObject*>(element); }

// Searches from the last slot down, so an element linked twice yields its highest index. Null
// matches an empty slot, which is why NotifyLink tests its target as well.
int32_t CQAiObject::IndexOfLink(const CQAiObject* element) {
  for (int32_t i = LinkCount() - 1; i >= 0; --i)
    if (Link(i) == element) return i;
  return -1;
}

const QVec3* CQAiObject::PositionOrDefault() {
  const QVec3* p = Position();
  return p ? p : DefaultPosition();
}

const QVec3* CQAiObject::DefaultPosition() {
  static const QVec3 zero{0.0f, 0.0f, 0.0f};
  return &zero;
}

void CQAiObject::NotifyAllLinks() {
  for (int32_t i = LinkCount() - 1; i >= 0; --i)
    if (CQAiObject* link = Link(i)) link->OfferNotify(this, i);
}

int32_t CQAiObject::NotifyLink(CQAiObject* target) {
  const int32_t i = IndexOfLink(target);
  if (i < 0 || !target) return 0;
  return AcceptNotify(target, i) ? 1 : 0;
}

CQAiObject* CQAiObject::LinkAsObject(int32_t i) {
  CQAiObject* link = Link(i);
  return link ? link->AsObject() : nullptr;
}

// The segment runs from other's position to this element's. A query return of 0 hands back the
// caller's result; anything else, or a missing position, world or result, gives null.
gwDIResult* CQAiObject::QuerySegmentTo(CQAiObject* other, gwDIResult* result) {
  const QVec3* from = other ? other->Position() : nullptr;
  const QVec3* to = Position();
  gwNode* world = MissionGetWorld();
  if (!from || !to || !result || !world) return nullptr;
  return gwDIQuerySegment(world, from->x, from->y, from->z, to->x, to->y, to->z, result) == 0 ? result : nullptr;
}

// Id 7 gives "net_07" and 123 gives "net_123". The next call overwrites the text, so a caller that
// keeps a name must copy it first.
const char* AiNetName(int32_t id) {
  QOneThreadScope scope(netNameCheck);
  std::snprintf(netNameBuffer, sizeof netNameBuffer, "net_%02d", id);
  return netNameBuffer;
}

QOneThreadCheck& AiNetNameThreadCheck() { return netNameCheck; }

CQAiNetwork::CQAiNetwork(int32_t id) : CQNodeNetwork(id) {}

const char* CQAiNetwork::GetName() { return AiNetName(id); }

// Three separate passes: Bind must see the final objects, not ones about to be replaced, and links
// settle once every element is bound. The count is taken once, so elements appended meanwhile are
// not visited.
void CQAiNetwork::Resolve() {
  const size_t count = elements.size();
  for (size_t i = 0; i < count; ++i)
    if (CQAiObject* object = AiObjectOf(elements[i])) elements[i] = object->ResolveElement();
  for (size_t i = 0; i < count; ++i)
    if (CQAiObject* object = AiObjectOf(elements[i])) object->Bind(this);
  for (size_t i = 0; i < count; ++i)
    if (CQAiObject* object = AiObjectOf(elements[i])) object->SettleLinks();
}

void CQAiNetwork::Finish() {
  const size_t count = elements.size();
  for (size_t i = 0; i < count; ++i)
    if (CQAiObject* object = AiObjectOf(elements[i])) elements[i] = object->FinishElement();
  for (size_t i = 0; i < count; ++i)
    if (CQAiObject* object = AiObjectOf(elements[i])) object->SettleLinks();
}

// Compares squared distances, which order the same as real ones and need no root. On a tie the
// earlier element wins.
CQAiObject* CQAiNetwork::FindNearestElement(const QVec3& point) {
  float best = FLT_MAX;
  CQAiObject* nearest = nullptr;
  for (CQNodeElement* element : elements) {
    CQAiObject* object = AiObjectOf(element);
    const QVec3* p = object ? object->Position() : nullptr;
    if (!p) continue;
    const float dx = p->x - point.x, dy = p->y - point.y, dz = p->z - point.z;
    const float d2 = dx * dx + dy * dy + dz * dz;
    if (d2 < best) {
      best = d2;
      nearest = object;
    }
  }
  // When no element has a usable position the first one stands in; the result is null for an empty
  // net or a first element that is no AI object.
  if (nearest) return nearest;
  return elements.empty() ? nullptr : AiObjectOf(elements[0]);
}

// The first element can't be detached, and links to it are left in place here. The element drops
// its other links itself, then each AI object in the net is told to forget it.
int32_t CQAiNetwork::DetachElement(CQAiObject* element) {
  if (!element || elements.size() < 2) return 0;
  CQAiObject* first = AiObjectOf(elements[0]);
  if (element == first || IndexOfElement(element) < 0) return 0;
  for (int32_t i = element->LinkCount() - 1; i >= 0; --i) {
    CQAiObject* other = element->Link(i);
    if (other && other != first) element->UnlinkOne(other);
  }
  for (CQNodeElement* each : elements)
    if (CQAiObject* object = AiObjectOf(each)) object->ForgetElement(element);
  return 1;
}

namespace {

template <typename Step>
void forEachAiNetwork(Step step) {
  // Copied first: a pass may create or delete networks.
  std::list<CQNodeNetwork*> networks;
  {
    // The scope covers only the copy, so the steps run outside it.
    QOneThreadScope scope(NodeNetworkRegistry().threadCheck);
    networks = NodeNetworkRegistry().Networks();
  }
  for (CQNodeNetwork* network : networks)
    if (auto* ai = dynamic_cast<CQAiNetwork*>(network)) step(ai);
}

}  // namespace

void AiNetworksResolveAll() {
  forEachAiNetwork([](CQAiNetwork* n) { n->Resolve(); });
}

void AiNetworksFinishAll() {
  forEachAiNetwork([](CQAiNetwork* n) { n->Finish(); });
}

CQAiPathParams::CQAiPathParams(const QVec3& p, bool isNullElement) : position(p), isNull(isNullElement) {}

CQAiPathParams::~CQAiPathParams() {
  for (CQAiPathLink* record : records) delete record;
}

// The record decides whether a slot is in use; the linked pointer counts only beside one.
CQAiObject* CQAiPathParams::Link(int32_t i) {
  if (i < 0 || i >= kSlots || !records[i]) return nullptr;
  return linked[i];
}

const CQAiPathLink* CQAiPathParams::LinkRecord(int32_t slot) const {
  return slot >= 0 && slot < kSlots ? records[slot] : nullptr;
}

int32_t CQAiPathParams::FirstFreeSlot() const {
  for (int32_t i = 0; i < kSlots; ++i)
    if (!records[i]) return i;
  return -1;
}

void CQAiPathParams::DropSlot(int32_t slot) {
  delete records[slot];
  records[slot] = nullptr;
  linked[slot] = nullptr;
}

// The handshake: if A has slot 1 free, it calls B's LinkRequest(A, 1); B picks its own free slot,
// say 0, stores A there, then has A store B in slot 1. With either side full, neither is changed.
int32_t CQAiPathParams::OfferLink(CQAiObject* other) {
  if (isNull || !other) return 0;
  const int32_t slot = FirstFreeSlot();
  if (slot < 0) return 0;
  return other->LinkRequest(this, slot);
}

void CQAiPathParams::UnlinkAll() {
  if (isNull) return;
  for (int32_t i = kSlots - 1; i >= 0; --i) {
    if (!records[i]) continue;
    CQAiObject* other = linked[i];
    // Dropped here first, so the other side cannot reach back into it.
    DropSlot(i);
    if (other) other->UnlinkOne(this);
  }
}

// Leaves the neighbour's slot alone, so UnlinkAll can call it on the other side without a call
// coming back.
void CQAiPathParams::UnlinkOne(CQAiObject* element) {
  if (isNull) return;
  const int32_t slot = IndexOfLink(element);
  if (slot >= 0) DropSlot(slot);
}

int32_t CQAiPathParams::LinkRequest(CQAiObject* other, int32_t otherIndex) {
  if (isNull || !other) return 0;
  const int32_t slot = FirstFreeSlot();
  if (slot < 0) return 0;
  AcceptLink(other, slot);
  other->AcceptLink(this, otherIndex);
  return 1;
}

int32_t CQAiPathParams::AcceptLink(CQAiObject* other, int32_t slot) {
  if (isNull || slot < 0 || slot >= kSlots) return 0;
  if (!records[slot]) {
    records[slot] = new (std::nothrow) CQAiPathLink;
    if (!records[slot]) return 0;
  }
  // Set before the fill; an existing record is reused, so accepting into a used slot replaces its
  // neighbour.
  linked[slot] = other;
  FillLinkRecord(other, slot);
  return 1;
}

// Recomputes both ends of an existing link without moving slots; otherIndex is this element's slot
// in other.
int32_t CQAiPathParams::RefreshLink(CQAiObject* other, int32_t otherIndex) {
  if (isNull || !other) return 0;
  const int32_t slot = IndexOfLink(other);
  if (slot < 0) return 0;
  FillLinkRecord(other, slot);
  other->FillLinkRecord(this, otherIndex);
  return 1;
}

void CQAiPathParams::FillLinkRecord(CQAiObject* other, int32_t slot) {
  if (isNull || slot < 0 || slot >= kSlots || !records[slot]) return;
  // Cleared first, so a neighbour without a position leaves a zeroed record rather than stale
  // values.
  std::memset(records[slot], 0, sizeof(CQAiPathLink));
  const QVec3* from = other ? other->Position() : nullptr;
  if (from) AiPathApproachVector(records[slot], from, &position, pathWidth);
}

// Created on first use; after a failure the pointer stays null and the next call tries again.
CQMcbWaynet* McbWaynetGet() {
  if (mcbWaynet) return mcbWaynet;
  const int32_t id = AiNetworkFreeId();
  if (id < 0) {
    // Every persistent id is taken: a network under -1 would share its id.
    qErrReportf(kQErrLevel, __FILE__, __LINE__, "McbWaynetGet: no free network id in %d-%d",
                kNodeNetPersistentIdStart, kNodeNetPersistentIdEnd - 1);
    return nullptr;
  }
  mcbWaynet = McbWaynetCreate(id, "mcbwaynet");
  if (mcbWaynet) McbWaynetLoadHudIcons(mcbWaynet);
  return mcbWaynet;
}

CQMcbWaynet* McbWaynetFind() { return mcbWaynet; }

void McbWaynetDestroy() {
  CQMcbWaynet* waynet = mcbWaynet;
  // Cleared before the delete, so McbWaynetFind can't return the waynet while it is being torn
  // down. A later McbWaynetGet makes a new one.
  mcbWaynet = nullptr;
  if (waynet) McbWaynetDelete(waynet);
}

// Waynets take 200-299: clear of the editor's nets, the programs and the net
// programs, and of the persistent range.
int AiWaynetIdBase() { return 200; }

int AiNetworkFreeId() {
  return AiNetworkFreeId(kNodeNetPersistentIdStart, kNodeNetPersistentIdEnd, kNodeNetPersistentIdStart);
}

int AiNetworkFreeId(int low, int high, int preferred) { return CQNodeNetwork::FindFreeId(low, high, preferred); }
