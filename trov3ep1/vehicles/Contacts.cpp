// The contact pass and the targetable's contact operations. The pass owns
// every reference it makes: the references of one pass are deleted when the
// next one resets the object, and every pointer that other code keeps to
// one (a registered holder, the target fields) is either re-pointed at the
// fresh reference to the same target or cleared, so none outlives its record.
#include "Contacts.h"

#include <algorithm>
#include <vector>

#include "CameraManager.h"
#include "GameState.h"
#include "Mission.h"
#include "Trov.h"
#include "qent.h"

namespace {

int trovEquipment(CQTargetable* object, int type) {
  return object && object->AsTrov() ? TrovEquipmentCount(object->AsTrov(), type) : 0;
}

CQTargetable* targetableOf(CQEntity* e) { return e ? static_cast<CQTargetable*>(e->InterfaceC()) : nullptr; }

// The entity a reference aims at, compared by address only: the object
// behind it may be gone.
CQEntity* aimOf(const CQTargetRef* r) { return r ? r->targetEntity : nullptr; }

QVec3 boundPosition(CQTargetable* t) {
  gwNode* n = t->GetBoundNode();
  const float* p = nullptr;
  if (n == t->node) {
    p = t->GetWorldPosition();
  } else if (n) {
    CQEntityNode probe;
    probe.node = n;
    p = probe.GetWorldPosition();
    probe.node = nullptr;
  }
  return p ? QVec3{p[0], p[1], p[2]} : QVec3{0, 0, 0};
}

}  // namespace

int (*contactEquipmentSource)(CQTargetable* object, int type) = trovEquipment;

uint8_t ContactFlagsOf(CQTargetable* object, CQTargetable* player) {
  if (!object) return 0;
  uint8_t f = 0;
  if (object->targetFlags & kTargetLongRangeRadar) f |= kContactRadarMode;
  if (object->IsShutDown()) f |= kContactShutDown;
  if (!object->AsTrov()) return f;
  auto has = [object](int type) { return contactEquipmentSource(object, type) > 0; };
  if (has(kEquipActiveProbe)) f |= kContactActiveProbe;
  const bool master = has(kEquipCommandComputer), slave = has(kEquipNetworkSlave);
  if (object != player && (master || slave)) {
    // Another Trov joins the player's network by being the player's friend.
    if (player && (object->friendMask & player->teamMask)) f |= kContactNetworkMember;
  } else {
    if (master) f |= kContactCommandComputer;
    if (slave) f |= kContactNetworkMember;
  }
  if (has(kEquipJammer)) f |= kContactJammer;
  if (object->targetFlags & kTargetLancemate) f |= kContactLancemate;
  return f;
}

namespace {

// The radar rule once the target is known to take part.
bool radarRule(uint8_t looker, uint8_t target) {
  if (looker & kContactShutDown) return false;
  // An active probe off the long range reveals what does not jam it.
  if (!(looker & kContactRadarMode) && (looker & kContactActiveProbe) && !(target & kContactJammer)) return true;
  return !(target & kContactShutDown) && !((looker & kContactRadarMode) && (target & kContactRadarMode));
}

}  // namespace

bool ContactVisible(uint8_t lookerFlags, CQTargetable* target, uint8_t targetFlags) {
  if (!target || target->IsExcludedFromCollisions()) return false;
  return radarRule(lookerFlags, targetFlags);
}

bool ContactSenses(const CQTargetable* looker, uint8_t lookerFlags, uint8_t targetFlags, float d) {
  return d < looker->effectiveSensorRangeSq ||
         ((lookerFlags & kContactCommandComputer) && (targetFlags & kContactNetworkMember));
}

// ---- the targetable's contact operations ---------------------------------------------------------

void CQTargetable::ClearContacts() {
  for (CQTargetRef*& r : ownedContactRef) {
    delete r;
    r = nullptr;
  }
  for (CQTargetRef* r : contacts) delete r;
  contacts.clear();
}

bool CQTargetable::HasTarget(CQEntity* entity) {
  if (currentTarget && currentTarget->targetEntity == entity) return true;
  for (CQTargetRef* r : contacts) {
    if (r && r->targetEntity == entity) {
      SetTarget(r, false);
      return true;
    }
  }
  SetTarget(nullptr, false);
  return false;
}

void CQTargetable::AddRefHolder(CQTargetRef** holder) {
  if (holder && std::find(refHolders.begin(), refHolders.end(), holder) == refHolders.end())
    refHolders.push_back(holder);
}

void CQTargetable::RemoveRefHolder(CQTargetRef** holder) {
  refHolders.erase(std::remove(refHolders.begin(), refHolders.end(), holder), refHolders.end());
}

void CQTargetable::ForgetObject(CQTargetable* object) {
  if (!object) return;
  if (object == this) {
    for (CQTargetRef** h : refHolders)
      if (h) *h = nullptr;
    playerRef = nearestSquadRef = nullptr;
    currentTarget = lastAllyTarget = lastEnemyTarget = commandedLancemate = nullptr;
    closeContact = nullptr;
    ClearContacts();
    return;
  }
  CQEntity* gone = object->AsEntity();
  // What goes: the owned references and the contacts that aim at the object.
  std::vector<CQTargetRef*> doomed;
  for (CQTargetRef* r : ownedContactRef)
    if (r && aimOf(r) == gone) doomed.push_back(r);
  for (CQTargetRef* r : contacts)
    if (r && aimOf(r) == gone) doomed.push_back(r);
  auto dropped = [&](const CQTargetRef* r) {
    return r && (aimOf(r) == gone || std::find(doomed.begin(), doomed.end(), r) != doomed.end());
  };
  if (dropped(currentTarget)) SetTarget(nullptr, false);
  for (CQTargetRef** p : {&playerRef, &nearestSquadRef, &currentTarget, &lastAllyTarget, &lastEnemyTarget,
                          &commandedLancemate, &closeContact})
    if (dropped(*p)) *p = nullptr;
  for (CQTargetRef** h : refHolders)
    if (h && dropped(*h)) *h = nullptr;
  for (CQTargetRef*& r : ownedContactRef)
    if (r && aimOf(r) == gone) r = nullptr;
  contacts.erase(std::remove_if(contacts.begin(), contacts.end(), [&](CQTargetRef* r) { return !r || aimOf(r) == gone; }),
                 contacts.end());
  for (CQTargetRef* r : doomed) delete r;
}

// ---- the pass ------------------------------------------------------------------------------------

namespace {

// One object in one pass.
class CQContactRecord {
 public:
  struct Holder {
    CQTargetRef** holder;
    CQEntity* aim;  // what its reference aimed at when the pass began
    CQTargetRef* fresh;
  };

  CQContactRecord(CQTargetable* t, bool player, uint8_t f) : object(t), isPlayer(player), flags(f) {
    entity = t->AsEntity();
    position = boundPosition(t);
    excluded = t->IsExcludedFromCollisions();
  }
  virtual ~CQContactRecord() = default;
  CQContactRecord(CQContactRecord&&) = default;
  CQContactRecord& operator=(CQContactRecord&&) = default;

  virtual void AddContact(CQTargetRef* ref) { object->contacts.push_back(ref); }

  // Notes what the object's fields aimed at; the reset that follows deletes
  // their references.
  void Remember() {
    formerCurrent = aimOf(object->currentTarget);
    formerAlly = aimOf(object->lastAllyTarget);
    formerEnemy = aimOf(object->lastEnemyTarget);
    formerLancemate = aimOf(object->commandedLancemate);
    holders.clear();
    for (CQTargetRef** h : object->refHolders)
      if (h) holders.push_back(Holder{h, aimOf(*h), nullptr});
  }

  // A reference from this object to target; reuse is refilled in place (an
  // owned reference kept apart), else a new one is made.
  CQTargetRef* MakeRef(CQContactRecord& target, const QVec3& delta, float d, bool selectable,
                       CQTargetRef* reuse = nullptr) {
    CQTargetRef* ref = reuse;
    if (ref) {
      Detach(ref);
      *ref = CQTargetRef();
    } else {
      ref = new CQTargetRef();
    }
    ref->source = object;
    ref->target = target.entity;
    ref->targetEntity = target.entity;
    ref->distanceSquared = d;
    ref->delta = delta;
    ref->distance = -1.0f;
    ref->refFlags = selectable ? 1u : 0u;
    CQTargetable* b = target.object;
    if (isPlayer && selectable) b->targetFlags |= kTargetSeenByPlayer;
    if (selectable && (b->enemyMask & object->teamMask)) b->targetFlags |= kTargetSeenByEnemy;
    CQEntity* aim = target.entity;
    if (aim == formerCurrent) {
      freshCurrent = ref;
      if (b->targetFlags & kTargetSeenByEnemy) b->targetFlags |= kTargetCurrentOfEnemy;
    }
    if (aim == formerAlly) freshAlly = ref;
    if (aim == formerEnemy) freshEnemy = ref;
    if (aim == formerLancemate) freshLancemate = ref;
    for (Holder& h : holders)
      if (h.aim == aim && !h.fresh) h.fresh = ref;
    return ref;
  }

  // A reference about to be refilled for another target gives up the roles
  // it took for its old one.
  void Detach(const CQTargetRef* ref) {
    for (CQTargetRef** p : {&freshCurrent, &freshAlly, &freshEnemy, &freshLancemate})
      if (*p == ref) *p = nullptr;
    for (Holder& h : holders)
      if (h.fresh == ref) h.fresh = nullptr;
  }

  void SortByTarget() {
    if (sorted) return;
    std::sort(object->contacts.begin(), object->contacts.end(),
              [](const CQTargetRef* a, const CQTargetRef* b) { return a->targetEntity < b->targetEntity; });
    sorted = true;
  }

  CQTargetable* object;
  CQEntity* entity = nullptr;
  QVec3 position{0, 0, 0};
  bool excluded = false;
  CQTargetRef* freshCurrent = nullptr;
  CQEntity* formerCurrent = nullptr;
  CQTargetRef* freshAlly = nullptr;
  CQEntity* formerAlly = nullptr;
  CQTargetRef* freshEnemy = nullptr;
  CQEntity* formerEnemy = nullptr;
  CQTargetRef* freshLancemate = nullptr;
  CQEntity* formerLancemate = nullptr;
  std::vector<Holder> holders;
  bool isPlayer = false;
  uint8_t flags = 0;
  bool sorted = false;
};

// ContactVisible with the target's exclusion read once per record.
bool visibleTo(const CQContactRecord& a, const CQContactRecord& b) { return !b.excluded && radarRule(a.flags, b.flags); }

QVec3 minus(const QVec3& a, const QVec3& b) { return QVec3{a.x - b.x, a.y - b.y, a.z - b.z}; }
float lengthSq(const QVec3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }

// Tests of one pair of records.
struct CQContactPair {
  CQContactRecord& a;
  CQContactRecord& b;
  QVec3 delta;  // b's position minus a's
  float d;

  CQContactPair(CQContactRecord& first, CQContactRecord& second)
      : a(first), b(second), delta(minus(second.position, first.position)), d(lengthSq(delta)) {}

  bool ASensesB() const { return ContactSenses(a.object, a.flags, b.flags, d); }
  bool BSensesA() const { return ContactSenses(b.object, b.flags, a.flags, d); }
  QVec3 Back() const { return QVec3{-delta.x, -delta.y, -delta.z}; }

  // a is the player: b keeps a reference to the player whether it senses it
  // or not.
  void TestPlayerPair() {
    if (ASensesB()) a.AddContact(a.MakeRef(b, delta, d, visibleTo(a, b)));
    CQTargetRef* toPlayer = b.MakeRef(a, Back(), d, visibleTo(b, a));
    if (BSensesA())
      b.AddContact(toPlayer);
    else
      b.object->ownedPlayerRef = toPlayer;
    b.object->playerRef = b.object->nearestSquadRef = toPlayer;
  }

  // Returns b's reference to a, null when b does not sense a.
  CQTargetRef* TestPair() {
    if (ASensesB()) a.AddContact(a.MakeRef(b, delta, d, visibleTo(a, b)));
    if (!BSensesA()) return nullptr;
    CQTargetRef* back = b.MakeRef(a, Back(), d, visibleTo(b, a));
    b.AddContact(back);
    return back;
  }

  // a is one of the player's lancemates: b also learns whether a is the
  // nearest member of the squad.
  void TestSquadPair() {
    CQTargetRef* back = TestPair();
    CQTargetable* t = b.object;
    if (t->nearestSquadRef && !(d < t->nearestSquadRef->distanceSquared)) return;
    if (!back) {
      back = b.MakeRef(a, Back(), d, visibleTo(b, a), t->ownedSquadRef);
      t->ownedSquadRef = back;
    }
    t->nearestSquadRef = back;
  }
};

// The reset of an object's targeting at the start of a pass.
void resetTargeting(CQTargetable* t, CQContactRecord* record, bool active) {
  if (record) record->Remember();
  for (CQTargetRef** h : t->refHolders)
    if (h) *h = nullptr;
  if (!active) t->SetTarget(nullptr, false);
  t->playerRef = t->nearestSquadRef = nullptr;
  t->currentTarget = t->lastAllyTarget = t->lastEnemyTarget = t->commandedLancemate = nullptr;
  t->closeContact = nullptr;
  t->ClearContacts();
  t->targetFlags &= static_cast<uint8_t>(~(kTargetCurrentOfEnemy | kTargetSeenByEnemy));
  t->OnTargetingReset();
}

// The buffers of the pass, kept from frame to frame so a frame allocates
// only its references.
struct CQContactPassState {
  std::vector<CQContactRecord> vehicles;
  std::vector<CQContactRecord> named;
  std::vector<size_t> masters;
  std::vector<size_t> members;
  std::vector<CQTargetRef*> merge;
};

CQContactPassState& passState() {
  static CQContactPassState state;
  return state;
}

// Merges a network member's contacts into the master's, by target; the
// master's own reference wins and the member's are copied as the master's.
void mergeInto(CQContactRecord& m, CQContactRecord& s, std::vector<CQContactRecord>* const lists[2],
               std::vector<CQTargetRef*>& buffer) {
  m.SortByTarget();
  s.SortByTarget();
  std::vector<CQTargetRef*>& mine = m.object->contacts;
  const std::vector<CQTargetRef*>& theirs = s.object->contacts;
  buffer.clear();
  const QVec3 shift = minus(s.position, m.position);
  size_t i = 0, j = 0, taken = 0;
  auto take = [&](const CQTargetRef* r) {
    if (r->targetEntity == m.entity) return;
    const QVec3 delta{r->delta.x + shift.x, r->delta.y + shift.y, r->delta.z + shift.z};
    // The target's record, for the flags MakeRef sets on it.
    CQTargetable* target = targetableOf(r->targetEntity);
    for (std::vector<CQContactRecord>* list : {lists[0], lists[1]}) {
      for (CQContactRecord& rec : *list) {
        if (rec.object != target) continue;
        buffer.push_back(m.MakeRef(rec, delta, lengthSq(delta), (r->refFlags & 1) != 0));
        ++taken;
        return;
      }
    }
  };
  while (i < mine.size() || j < theirs.size()) {
    if (j == theirs.size() || (i < mine.size() && mine[i]->targetEntity < theirs[j]->targetEntity)) {
      buffer.push_back(mine[i++]);
    } else if (i == mine.size() || theirs[j]->targetEntity < mine[i]->targetEntity) {
      take(theirs[j++]);
    } else {
      buffer.push_back(mine[i++]);
      ++j;
    }
  }
  if (taken > 0) mine.swap(buffer);
}

void finishContacts(CQContactRecord& rec) {
  CQTargetable* t = rec.object;
  std::sort(t->contacts.begin(), t->contacts.end(),
            [](const CQTargetRef* a, const CQTargetRef* b) { return a->distanceSquared < b->distanceSquared; });
  if (!t->contacts.empty() && t->contacts.front()->distanceSquared < kCloseContactRangeSq)
    t->closeContact = t->contacts.front();
  t->lastAllyTarget = rec.freshAlly;
  t->lastEnemyTarget = rec.freshEnemy;
  t->commandedLancemate = rec.freshLancemate;
  if (rec.freshCurrent) {
    t->SetTarget(rec.freshCurrent, true);
  } else if (rec.formerCurrent) {
    if (rec.formerCurrent == rec.formerAlly)
      t->SelectClosestOfKind(kKindFriend);
    else
      t->SelectClosestNotOfKind(kKindFriend);
  }
  if (!t->KeepUpdating()) t->updateFlag = 0;
}

void playNearestEngineSound(CQTargetable* followed) {
  if (!followed) return;
  for (CQTargetRef* r : followed->contacts) {
    if (!(r->distanceSquared < followed->effectiveSensorRangeSq)) return;
    CQTargetable* t = r->GetTarget();
    CQVehicle* v = t ? t->AsVehicle() : nullptr;
    if (CQBasicVehicle* basic = v ? v->AsBasicVehicle() : nullptr) {
      BasicVehiclePlayEngineSound(basic);
      return;
    }
  }
}

}  // namespace

void RunContactPass(const QContactPassScene& scene) {
  CQContactPassState& s = passState();
  const std::vector<CQEntity*>& entities = qEntList().Entities();
  s.vehicles.clear();
  s.named.clear();
  s.masters.clear();
  s.members.clear();
  s.vehicles.reserve(entities.size() + 1);
  if (s.merge.capacity() < std::max<size_t>(32, entities.size())) s.merge.reserve(std::max<size_t>(32, entities.size()));

  auto visit = [&](std::vector<CQContactRecord>& into, CQTargetable* t, bool player) {
    t->RefreshIfLinked();
    into.emplace_back(t, player, ContactFlagsOf(t, scene.player));
    CQContactRecord& rec = into.back();
    if (&into == &s.vehicles) {
      if (rec.flags & kContactCommandComputer) s.masters.push_back(into.size() - 1);
      if (rec.flags & (kContactCommandComputer | kContactNetworkMember)) s.members.push_back(into.size() - 1);
    }
    t->updateFlag = 1;
    resetTargeting(t, &rec, true);
  };

  if (scene.player) {
    visit(s.vehicles, scene.player, true);
    scene.player->updateFlag = 0;  // the player updates itself
  }
  if (scene.observer && scene.observer != scene.player) {
    resetTargeting(scene.observer, nullptr, true);
    scene.observer->updateFlag = 0;
  }
  for (CQEntity* e : entities) {
    CQTargetable* t = targetableOf(e);
    if (t && (t == scene.player || t == scene.observer)) continue;
    if (!t) {
      e->updateFlag = 0;
    } else if (t->IsActive()) {
      visit(s.vehicles, t, false);
    } else {
      t->updateFlag = 0;
      resetTargeting(t, nullptr, false);
    }
  }
  for (CQNamedTarget* n : NamedTargets())
    if (n && n != scene.player && n->IsActive()) visit(s.named, n, false);

  // Pairs: the player with everyone, then the squad, then the rest.
  std::vector<CQContactRecord>& v = s.vehicles;
  std::vector<CQContactRecord>& named = s.named;
  const size_t first = scene.player ? 1 : 0;
  if (scene.player) {
    for (size_t j = 1; j < v.size(); ++j) CQContactPair(v[0], v[j]).TestPlayerPair();
    for (CQContactRecord& n : named) CQContactPair(v[0], n).TestPlayerPair();
  }
  bool squad = true;
  for (size_t i = first; i < v.size(); ++i) {
    squad = squad && (v[i].flags & kContactLancemate);
    for (size_t j = i + 1; j < v.size(); ++j) {
      CQContactPair pair(v[i], v[j]);
      squad ? pair.TestSquadPair() : static_cast<void>(pair.TestPair());
    }
    for (CQContactRecord& n : named) {
      CQContactPair pair(v[i], n);
      squad ? pair.TestSquadPair() : static_cast<void>(pair.TestPair());
    }
  }

  // The command network.
  std::vector<CQContactRecord>* const lists[2] = {&v, &named};
  for (size_t mi : s.masters) {
    for (size_t si : s.members) {
      CQContactRecord& m = v[mi];
      CQContactRecord& sm = v[si];
      if (si == mi || !(sm.flags & kContactNetworkMember) || !(sm.object->friendMask & m.object->teamMask)) continue;
      mergeInto(m, sm, lists, s.merge);
    }
  }

  for (CQContactRecord& rec : v) finishContacts(rec);
  playNearestEngineSound(scene.followed);

  // Holders whose target was not seen again are cleared (the reset did);
  // the others take their fresh reference.
  for (std::vector<CQContactRecord>* list : lists)
    for (CQContactRecord& rec : *list)
      for (const CQContactRecord::Holder& h : rec.holders) *h.holder = h.fresh;
  v.clear();
  named.clear();
  s.masters.clear();
  s.members.clear();
}

void RunCollisionPass() {
  QContactPassScene scene;
  scene.player = GamePlayerVehicle();
  scene.observer = ObserverVehicle();
  scene.followed = CameraFollowedVehicle();
  RunContactPass(scene);
}

void RemoveFromAllContacts(CQTargetable* object) {
  if (!object) return;
  AnimHooksForgetEntity(object->AsEntity());
  // A copy: forgetting may not change the list, but a departing object's
  // own code may.
  const std::vector<CQEntity*> entities = qEntList().Entities();
  for (CQEntity* e : entities)
    if (CQTargetable* t = targetableOf(e)) t->ForgetObject(object);
  // Named targets keep contacts too, and are no entities of the list.
  for (CQNamedTarget* n : NamedTargets())
    if (n) n->ForgetObject(object);
}
