// Owner marks: written when a targetable binds a subtree, read by hit handling.
//
// The owner field holds the object as the kind names it (a CQTurret* for a
// turret mark, a CQTrov* for a Trov mark, ...), so every lookup is one read
// and no cast walks a class tree at hit time.
#include "NodeOwner.h"

#include "Trov.h"
#include "Vehicle.h"
#include "gcls.h"

namespace {

void markTree(gwNode* n, uint32_t kind, void* owner) {
  n->ownerKind = static_cast<int32_t>(kind);
  n->owner = owner;
  for (int i = 0; i < n->childCount; ++i) markTree(n->children[i], kind, owner);
}

void unmarkTree(gwNode* n, uint32_t kind, void* owner) {
  for (int i = 0; i < n->childCount; ++i) unmarkTree(n->children[i], kind, owner);
  if (n->owner == owner) {
    n->ownerKind = static_cast<int32_t>(static_cast<uint32_t>(n->ownerKind) & ~kind);
    n->owner = nullptr;
  }
}

}  // namespace

uint32_t CQNodeOwner::Kind() const { return node ? static_cast<uint32_t>(node->ownerKind) : 0; }
void* CQNodeOwner::Owner() const { return node ? node->owner : nullptr; }

void CQNodeOwner::Mark(uint32_t kind, void* owner) {
  if (node) markTree(node, kind, owner);
}

void CQNodeOwner::Unmark(uint32_t kind, void* owner) {
  if (node) unmarkTree(node, kind, owner);
}

void CQNodeOwner::SetOwner(CQTargetable* object) {
  if (!node || !object) return;
  if (object->AsTurret()) return Mark(kOwnerTurret, object);
  if (CQVehicle* v = object->AsVehicle()) {
    if (v->AsTrov()) return Mark(kOwnerTrov, object);
    if (v->AsBasicVehicle()) return Mark(kOwnerBasicVehicle, object);
    return Mark(kOwnerVehicle, object);
  }
  if (CQNamedTarget* n = object->AsNamedTarget()) {
    if (n->AsTrap()) return Mark(kOwnerTrap, object);
    if (n->AsTarget()) return Mark(kOwnerTarget, object);
    return Mark(kOwnerNamedTarget, object);
  }
  Mark(kOwnerEntity, object);
}

// Decided by the marks alone, so it works while the owner is being destroyed.
void CQNodeOwner::ClearOwner(CQTargetable* object) {
  if (!node) return;
  const uint32_t k = Kind();
  if (k & kOwnerTurret) return Unmark(kOwnerTurret, Owner());
  if (k & kOwnerTrovMask) return Unmark(kOwnerTrov, Owner());
  // A part's node: its Trov's marks go; the part clears its own.
  if (k & kOwnerTrovPartMask) {
    if (CQTargetable* trov = TrovPartOwner(static_cast<CQTrovPart*>(Owner()))) return Unmark(kOwnerTrov, trov);
  }
  if (k & kOwnerBasicVehicle) return Unmark(kOwnerBasicVehicle, Owner());
  if (k & kOwnerVehicle) return Unmark(kOwnerVehicle, Owner());
  if (k & kOwnerTrap) return Unmark(kOwnerTrap, Owner());
  if (k & kOwnerTarget) return Unmark(kOwnerTarget, Owner());
  if (k & kOwnerNamedTarget) return Unmark(kOwnerNamedTarget, Owner());
  Unmark(kOwnerEntity, object);
}

// Every object mark holds the object's targetable pointer; the kind bit says
// which cast answers, so the casts below never fail on a marked node.
CQTargetable* CQNodeOwner::Object() const { return static_cast<CQTargetable*>(Owner()); }

CQTrovPart* CQNodeOwner::GetTrovPart() const {
  return (Kind() & kOwnerTrovPartMask) ? static_cast<CQTrovPart*>(Owner()) : nullptr;
}

CQTrov* CQNodeOwner::GetTrov() const {
  const uint32_t k = Kind();
  if (k & kOwnerTrovMask) return Object()->AsTrov();
  if (k & kOwnerTrovPartMask) {
    CQTargetable* t = TrovPartOwner(static_cast<CQTrovPart*>(Owner()));
    return t ? t->AsTrov() : nullptr;
  }
  return nullptr;
}

CQBasicVehicle* CQNodeOwner::GetBasicVehicle() const {
  return (Kind() & kOwnerBasicVehicle) ? Object()->AsVehicle()->AsBasicVehicle() : nullptr;
}

CQVehicle* CQNodeOwner::GetVehicle() const {
  const uint32_t k = Kind();
  if (k & (kOwnerVehicle | kOwnerTrovMask | kOwnerBasicVehicle)) return Object()->AsVehicle();
  if (k & kOwnerTrovPartMask) {
    CQTargetable* t = TrovPartOwner(static_cast<CQTrovPart*>(Owner()));
    return t ? t->AsVehicle() : nullptr;
  }
  return nullptr;
}

CQTurret* CQNodeOwner::GetTurret() const { return (Kind() & kOwnerTurret) ? Object()->AsTurret() : nullptr; }

CQTarget* CQNodeOwner::GetTarget() const {
  return (Kind() & kOwnerTarget) ? Object()->AsNamedTarget()->AsTarget() : nullptr;
}

CQTrap* CQNodeOwner::GetTrap() const {
  return (Kind() & kOwnerTrap) ? Object()->AsNamedTarget()->AsTrap() : nullptr;
}

CQNamedTarget* CQNodeOwner::GetNamedTarget() const {
  if (Kind() & (kOwnerNamedTarget | kOwnerTarget | kOwnerTrap)) return Object()->AsNamedTarget();
  return nullptr;
}

CQTargetable* CQNodeOwner::GetEntity() const {
  const uint32_t k = Kind();
  if (k & (kOwnerEntity | kOwnerTurret | kOwnerVehicle | kOwnerTrovMask | kOwnerBasicVehicle | kOwnerNamedTarget |
           kOwnerTarget | kOwnerTrap))
    return Object();
  if (k & kOwnerTrovPartMask) return TrovPartOwner(static_cast<CQTrovPart*>(Owner()));
  return nullptr;
}
