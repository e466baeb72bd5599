// The contact pass: the radar rules, sensing by range and by the command
// network, references to the player and the squad, re-targeting of lost
// targets, the close contact, the merged network contacts, registered
// holders, and forgetting objects.
#include <gtest/gtest.h>

#include "BasicVehicle.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "../../gameq/qClass/scene_support.h"
#include "contact_objects.h"

namespace {

using contacttest::contactTo;
using contacttest::Obj;

class ContactPass : public scenetest::SceneTest {
 protected:
  void SetUp() override {
    scenetest::SceneTest::SetUp();
    savedSource_ = contactEquipmentSource;
    contactEquipmentSource = contacttest::equipmentOf;
  }
  void TearDown() override {
    qEntDeleteAll();
    contacttest::equipment().clear();
    contactEquipmentSource = savedSource_;
    scenetest::SceneTest::TearDown();
  }
  Obj* add(uint32_t spec, bool trov, float x, float z, float range = 1000.0f) {
    return (new Obj(spec, trov, x, z))->Range(range);
  }
  void pass(CQTargetable* player, CQTargetable* followed = nullptr) {
    QContactPassScene scene;
    scene.player = player;
    scene.followed = followed;
    RunContactPass(scene);
  }

 private:
  int (*savedSource_)(CQTargetable*, int) = nullptr;
};

// ---- the rules alone ---------------------------------------------------------------------------------

TEST_F(ContactPass, RadarRuleDecidesWhatMayBeSelected) {
  constexpr uint8_t R = kContactRadarMode, S = kContactShutDown, P = kContactActiveProbe, J = kContactJammer;
  struct Case {
    uint8_t looker, target;
    bool excluded, selectable;
  } cases[] = {
      {0, 0, false, true},
      {S, 0, false, false},          // a shut-down looker selects nothing
      {S | P, S, false, false},      // not even with a probe
      {0, S, false, false},          // a shut-down target hides
      {P, S, false, true},           // except from an active probe
      {P, S | J, false, false},      // which a jammer defeats
      {P | R, S, false, false},      // and which the long range switches off
      {R, R, false, false},          // two long-range radars miss each other
      {R, 0, false, true},
      {0, R, false, true},
      {P, R | J, false, true},       // the jammer only hides from the probe
      {P, 0, true, false},           // an excluded object is never selectable
  };
  Obj* target = nullptr;
  for (const Case& c : cases) {
    Obj t(2, false, 0, 0);
    target = &t;
    t.excluded = c.excluded;
    EXPECT_EQ(ContactVisible(c.looker, target, c.target), c.selectable)
        << int(c.looker) << " " << int(c.target) << " " << c.excluded;
  }
  EXPECT_FALSE(ContactVisible(0, nullptr, 0));
}

TEST_F(ContactPass, SensingIsRangeOrTheCommandNetwork) {
  Obj looker(1, true, 0, 0);
  looker.SetEffectiveSensorRange(10.0f);
  struct Case {
    uint8_t looker, target;
    float d;
    bool senses;
  } cases[] = {
      {0, 0, 99.9f, true},
      {0, 0, 100.0f, false},  // the range itself is outside
      {kContactCommandComputer, kContactNetworkMember, 1e9f, true},
      {kContactCommandComputer, 0, 1e9f, false},
      {kContactNetworkMember, kContactNetworkMember, 1e9f, false},
  };
  for (const Case& c : cases) EXPECT_EQ(ContactSenses(&looker, c.looker, c.target, c.d), c.senses) << c.d;
}

TEST_F(ContactPass, FlagsOfObjectsAndTheNetworkMemberRule) {
  Obj* player = add(1, true, 0, 0);
  struct Case {
    uint32_t spec;
    bool trov;
    int equip;  // -1 none
    uint8_t targetFlags;
    bool shut;
    uint8_t expect;
  } cases[] = {
      {2, false, -1, kTargetLongRangeRadar, true, kContactRadarMode | kContactShutDown},
      {2, false, kEquipActiveProbe, kTargetLancemate, false, 0},  // only Trovs carry equipment and squads
      {2, true, kEquipActiveProbe, 0, false, kContactActiveProbe},
      {2, true, kEquipJammer, 0, false, kContactJammer},
      {1, true, -1, kTargetLancemate, false, kContactLancemate},
      // Another Trov with a network item is a member exactly when it is the player's friend.
      {1, true, kEquipCommandComputer, 0, false, kContactNetworkMember},
      {1, true, kEquipNetworkSlave, 0, false, kContactNetworkMember},
      {2, true, kEquipCommandComputer, 0, false, 0},
      {2, true, kEquipNetworkSlave, 0, false, 0},
  };
  for (const Case& c : cases) {
    Obj* o = add(c.spec, c.trov, 5, 5);
    if (c.equip >= 0) o->Carry(c.equip);
    o->targetFlags = c.targetFlags;
    o->shut = c.shut;
    EXPECT_EQ(ContactFlagsOf(o, player), c.expect) << c.spec << " " << c.equip;
  }
  player->Carry(kEquipCommandComputer);
  EXPECT_EQ(ContactFlagsOf(player, player), kContactCommandComputer);
  player->Carry(kEquipNetworkSlave);
  EXPECT_EQ(ContactFlagsOf(player, player), kContactCommandComputer | kContactNetworkMember);
}

TEST_F(ContactPass, RangeAndTheCommandNetworkDecideWhoIsSeen) {
  struct Case {
    bool playerComputer, memberSlave;
    uint32_t memberTeam;
    float distance;
    bool seen;
  } cases[] = {
      {false, false, 1, 99.0f, true},
      {false, false, 1, 101.0f, false},
      {true, true, 1, 500.0f, true},    // the network reaches beyond the range
      {true, false, 1, 500.0f, false},  // but only its members
      {true, true, 2, 500.0f, false},   // and only friendly ones
      {false, true, 1, 500.0f, false},
  };
  for (const Case& c : cases) {
    Obj* player = add(1, true, 0, 0, 100.0f);
    Obj* member = add(c.memberTeam, true, c.distance, 0, 100.0f);
    if (c.playerComputer) player->Carry(kEquipCommandComputer);
    if (c.memberSlave) member->Carry(kEquipNetworkSlave);
    pass(player);
    EXPECT_EQ(contactTo(player, member) != nullptr, c.seen) << c.distance << " " << c.memberTeam;
    // The member never sees the player beyond its own range.
    EXPECT_EQ(contactTo(member, player) != nullptr, c.distance < 100.0f);
    qEntDeleteAll();
  }
}

TEST_F(ContactPass, ShutDownLookersAndTargetsAndTheProbeAgainstTheJammer) {
  Obj* player = add(1, true, 0, 0);
  Obj* looker = add(2, true, 10, 0);
  Obj* quiet = add(1, true, 20, 0);
  Obj* jammed = add(1, true, 30, 0);
  quiet->shut = jammed->shut = true;
  jammed->Carry(kEquipJammer);
  pass(player);
  EXPECT_EQ(contactTo(looker, quiet)->refFlags & 1, 0u);
  EXPECT_EQ(contactTo(looker, player)->refFlags & 1, 1u);
  looker->Carry(kEquipActiveProbe);
  pass(player);
  EXPECT_EQ(contactTo(looker, quiet)->refFlags & 1, 1u);
  EXPECT_EQ(contactTo(looker, jammed)->refFlags & 1, 0u);
  // On the long range the probe is off.
  looker->targetFlags |= kTargetLongRangeRadar;
  pass(player);
  EXPECT_EQ(contactTo(looker, quiet)->refFlags & 1, 0u);
  // A shut-down looker still senses everything, selecting nothing.
  looker->targetFlags &= static_cast<uint8_t>(~kTargetLongRangeRadar);
  looker->shut = true;
  pass(player);
  ASSERT_EQ(looker->contacts.size(), 3u);
  for (CQTargetRef* r : looker->contacts) EXPECT_EQ(r->refFlags & 1, 0u);
  // What the player selectably saw is marked, for good.
  EXPECT_NE(looker->targetFlags & kTargetSeenByPlayer, 0);
  EXPECT_EQ(quiet->targetFlags & kTargetSeenByPlayer, 0);
}

TEST_F(ContactPass, EveryObjectKeepsAReferenceToThePlayerAfterEveryPass) {
  Obj* player = add(1, true, 0, 0, 100.0f);
  Obj* near = add(2, false, 50, 0, 100.0f);
  Obj* far = add(2, false, 500, 0, 100.0f);
  auto* named = new CQNamedTarget(gwObject3DNew());
  gwObject3DTranslate(named->node, 0, 0, 900);
  std::unique_ptr<CQNamedTarget> owned(named);
  Obj* asleep = add(2, false, 10, 0);
  asleep->flag = 0;
  for (int round = 0; round < 3; ++round) {
    pass(player);
    for (CQTargetable* t : {static_cast<CQTargetable*>(near), static_cast<CQTargetable*>(far),
                            static_cast<CQTargetable*>(named)}) {
      ASSERT_NE(t->playerRef, nullptr) << round;
      EXPECT_EQ(t->playerRef->GetTarget(), player);
      EXPECT_EQ(t->nearestSquadRef, t->playerRef);
    }
    EXPECT_EQ(near->playerRef, contactTo(near, player));
    EXPECT_EQ(near->ownedPlayerRef, nullptr);
    EXPECT_EQ(far->playerRef, far->ownedPlayerRef);
    EXPECT_EQ(contactTo(far, player), nullptr);
    // An inactive object is reset and left out.
    EXPECT_TRUE(asleep->contacts.empty());
    EXPECT_EQ(asleep->playerRef, nullptr);
    EXPECT_EQ(asleep->updateFlag, 0);
    EXPECT_EQ(contactTo(near, asleep), nullptr);
  }
  EXPECT_EQ(player->updateFlag, 0);
  EXPECT_EQ(near->updateFlag, 1);
  near->keep = false;
  pass(player);
  EXPECT_EQ(near->updateFlag, 0);
}

TEST_F(ContactPass, TheObserverAndPlainEntitiesTakeNoPart) {
  Obj* player = add(1, true, 0, 0);
  Obj* observer = add(0, false, 5, 0);
  Obj* other = add(2, false, 10, 0);
  auto* plain = new CQEntity(gwObject3DNew());  // registers itself
  plain->updateFlag = 1;
  QContactPassScene scene;
  scene.player = player;
  scene.observer = observer;
  for (int round = 0; round < 2; ++round) {
    RunContactPass(scene);
    EXPECT_EQ(observer->updateFlag, 0);
    EXPECT_TRUE(observer->contacts.empty());
    EXPECT_EQ(observer->playerRef, nullptr);
    EXPECT_EQ(contactTo(player, observer), nullptr);
    EXPECT_EQ(contactTo(other, observer), nullptr);
    EXPECT_EQ(plain->updateFlag, 0);
    EXPECT_EQ(other->updateFlag, 1);
    EXPECT_EQ(player->contacts.size(), 1u);
  }
}

TEST_F(ContactPass, LostTargetsPassOnByKind) {
  // The looker (team 2) sees, nearest first: friend F1, enemy E1, friend F2, enemy E2.
  struct Case {
    int chosen;   // index of the target chosen by command
    int leaving;  // index of the object that leaves the range (-1 none)
    int expect;   // index of the target after the pass (-1 none)
  } cases[] = {
      {3, 3, 1},    // a lost enemy passes to the closest non-friend
      {2, 2, 0},    // a lost ally to the closest friend
      {1, -1, 1},   // a target still in range stays
      {3, 1, 3},    // others leaving change nothing
  };
  for (const Case& c : cases) {
    Obj* player = add(1, true, 900, 900, 10.0f);
    Obj* looker = add(2, false, 0, 0, 100.0f);
    Obj* others[4] = {add(2, false, 10, 0), add(1, false, 20, 0), add(2, false, 30, 0), add(1, false, 40, 0)};
    pass(player);
    looker->SetTarget(contactTo(looker, others[c.chosen]));
    if (c.leaving >= 0) others[c.leaving]->MoveTo(500, 0);
    pass(player);
    CQTargetable* now = looker->currentTarget ? looker->currentTarget->GetTarget() : nullptr;
    EXPECT_EQ(now, c.expect < 0 ? nullptr : others[c.expect]) << c.chosen << " " << c.leaving;
    // The current target is always one of the fresh contacts.
    if (looker->currentTarget) {
      EXPECT_NE(std::find(looker->contacts.begin(), looker->contacts.end(), looker->currentTarget),
                looker->contacts.end());
    }
    qEntDeleteAll();
  }
  // With no contact of the kind left, the object is left without a target.
  Obj* player = add(1, true, 900, 900, 10.0f);
  Obj* looker = add(2, false, 0, 0, 100.0f);
  Obj* enemy = add(1, false, 10, 0);
  pass(player);
  looker->SetTarget(contactTo(looker, enemy));
  enemy->MoveTo(500, 0);
  pass(player);
  EXPECT_EQ(looker->currentTarget, nullptr);
  EXPECT_EQ(looker->lastEnemyTarget, nullptr);
}

TEST_F(ContactPass, CloseContactIsStrictlyNearerThanEight) {
  struct Case {
    float x;
    bool close;
  } cases[] = {{std::sqrt(63.9f), true}, {8.0f, false}, {20.0f, false}};
  for (const Case& c : cases) {
    Obj* player = add(1, true, 900, 900, 10.0f);
    Obj* looker = add(2, false, 0, 0);
    Obj* other = add(2, false, c.x, 0);
    pass(player);
    ASSERT_FALSE(looker->contacts.empty());
    EXPECT_EQ(looker->contacts.front()->GetTarget(), other);
    EXPECT_EQ(looker->closeContact != nullptr, c.close) << c.x << " d " << looker->contacts.front()->distanceSquared;
    if (c.close) {
      EXPECT_EQ(looker->closeContact, looker->contacts.front());
    }
    qEntDeleteAll();
  }
}

TEST_F(ContactPass, PlayerWithCommandComputerHasTheMembersContacts) {
  Obj* player = add(1, true, 0, 0, 50.0f);
  player->Carry(kEquipCommandComputer);
  Obj* member = add(1, true, 200, 0, 50.0f);
  member->Carry(kEquipNetworkSlave);
  Obj* stranger = add(2, true, -200, 0, 50.0f);
  stranger->Carry(kEquipNetworkSlave);  // a member of no friendly network
  Obj* far = add(2, false, 230, 0, 50.0f);
  Obj* strangerSees = add(2, false, -230, 0, 50.0f);
  Obj* shared = add(2, false, 10, 0, 50.0f);
  for (int round = 0; round < 2; ++round) {
    pass(player);
    std::vector<CQTargetable*> seen;
    for (CQTargetRef* r : player->contacts) {
      seen.push_back(r->GetTarget());
      EXPECT_EQ(r->source, player);
    }
    const std::vector<CQTargetable*> expect = {shared, member, far};
    EXPECT_EQ(seen, expect) << round;  // nearest first, each once, never itself
    CQTargetRef* copy = contactTo(player, far);
    ASSERT_NE(copy, nullptr);
    EXPECT_FLOAT_EQ(copy->distanceSquared, 230.0f * 230.0f);
    EXPECT_FLOAT_EQ(copy->delta.x, 230.0f);
    EXPECT_EQ(contactTo(player, strangerSees), nullptr);
    // The member keeps its own contact and its own reference.
    EXPECT_NE(contactTo(member, far), copy);
    EXPECT_EQ(contactTo(member, far)->source, member);
  }
}

TEST_F(ContactPass, SquadMembersBecomeTheNearestSquadReference) {
  Obj* player = add(1, true, 0, 0, 100.0f);
  Obj* mate = add(1, true, 600, 0, 100.0f);
  mate->targetFlags |= kTargetLancemate;
  Obj* mateOutOfSight = add(1, true, 700, 0, 100.0f);
  mateOutOfSight->targetFlags |= kTargetLancemate;
  Obj* nearMate = add(2, false, 650, 0, 40.0f);  // sees neither lancemate: they are 50 away
  Obj* byMate = add(2, false, 620, 0, 100.0f);   // sees the first one
  pass(player);
  ASSERT_NE(byMate->nearestSquadRef, nullptr);
  EXPECT_EQ(byMate->nearestSquadRef->GetTarget(), mate);
  EXPECT_EQ(byMate->nearestSquadRef, contactTo(byMate, mate));
  EXPECT_EQ(byMate->playerRef->GetTarget(), player);
  // Both lancemates are 50 away; the first found keeps the place, held apart.
  ASSERT_NE(nearMate->nearestSquadRef, nullptr);
  EXPECT_EQ(nearMate->nearestSquadRef->GetTarget(), mate);
  EXPECT_EQ(nearMate->nearestSquadRef, nearMate->ownedSquadRef);
  EXPECT_EQ(contactTo(nearMate, mate), nullptr);
  // A nearer member takes over the owned reference.
  mateOutOfSight->MoveTo(690, 0);
  pass(player);
  EXPECT_EQ(nearMate->nearestSquadRef->GetTarget(), mateOutOfSight);
  EXPECT_EQ(nearMate->nearestSquadRef, nearMate->ownedSquadRef);
}

TEST_F(ContactPass, EnemiesMarkWhatTheySeeAndTarget) {
  Obj* player = add(1, true, 0, 0);
  Obj* hunter = add(2, false, 10, 0);
  Obj* prey = add(1, false, 20, 0);
  add(2, false, 30, 0);
  pass(player);
  EXPECT_NE(prey->targetFlags & kTargetSeenByEnemy, 0);
  EXPECT_EQ(prey->targetFlags & kTargetCurrentOfEnemy, 0);
  hunter->SetTarget(contactTo(hunter, prey));
  pass(player);
  EXPECT_NE(prey->targetFlags & kTargetCurrentOfEnemy, 0);
  EXPECT_EQ(hunter->targetFlags & (kTargetCurrentOfEnemy | kTargetSeenByEnemy), kTargetSeenByEnemy);
  hunter->SetTarget(nullptr);
  pass(player);
  EXPECT_EQ(prey->targetFlags & kTargetCurrentOfEnemy, 0);
}

// ---- holders and forgetting ----------------------------------------------------------------------------

TEST_F(ContactPass, HoldersFollowTheirTargetOrAreCleared) {
  Obj* player = add(1, true, 900, 900, 10.0f);
  Obj* looker = add(2, false, 0, 0, 100.0f);
  Obj* target = add(1, false, 20, 0);
  CQTargetRef* held = nullptr;
  CQTargetRef* empty = nullptr;
  looker->AddRefHolder(&held);
  looker->AddRefHolder(&empty);
  looker->AddRefHolder(&held);  // once only
  EXPECT_EQ(looker->refHolders.size(), 2u);
  pass(player);
  held = contactTo(looker, target);
  for (int round = 0; round < 2; ++round) {
    pass(player);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held, contactTo(looker, target));
    EXPECT_EQ(empty, nullptr);
  }
  target->MoveTo(500, 0);
  pass(player);
  EXPECT_EQ(held, nullptr);
  // An inactive holder's owner is reset too: its holders go with it.
  target->MoveTo(20, 0);
  pass(player);
  held = contactTo(looker, target);
  looker->flag = 0;
  pass(player);
  EXPECT_EQ(held, nullptr);
  looker->RemoveRefHolder(&held);
  looker->RemoveRefHolder(&empty);
  EXPECT_TRUE(looker->refHolders.empty());
}

TEST_F(ContactPass, ForgettingDeletesOnlyTheDepartingObjectsReferences) {
  Obj* player = add(1, true, 0, 0);
  Obj* looker = add(2, false, 100, 0);
  Obj* close = add(1, false, 102, 0);
  Obj* gone = add(1, false, 105, 0);
  pass(player);
  CQTargetRef* held = contactTo(looker, gone);
  CQTargetRef* keep = contactTo(looker, close);
  looker->AddRefHolder(&held);
  looker->SetTarget(held);
  ASSERT_EQ(looker->closeContact, keep);
  looker->ForgetObject(gone);
  EXPECT_EQ(held, nullptr);
  EXPECT_EQ(looker->currentTarget, nullptr);
  EXPECT_EQ(looker->lastEnemyTarget, nullptr);
  EXPECT_EQ(looker->closeContact, keep);  // not the departing one
  EXPECT_EQ(contactTo(looker, gone), nullptr);
  EXPECT_EQ(looker->contacts.size(), 2u);
  looker->ForgetObject(close);
  EXPECT_EQ(looker->closeContact, nullptr);
  // The reference to the player owned apart goes when the player does,
  // from named targets too.
  Obj* far = add(2, false, 5000, 0, 10.0f);
  std::unique_ptr<CQNamedTarget> named(new CQNamedTarget(gwObject3DNew()));
  named->SetEffectiveSensorRange(10.0f);
  gwObject3DTranslate(named->node, -5000, 0, 0);
  pass(player);
  ASSERT_NE(named->ownedPlayerRef, nullptr);
  ASSERT_NE(far->ownedPlayerRef, nullptr);
  held = far->playerRef;
  far->AddRefHolder(&held);
  RemoveFromAllContacts(player);
  EXPECT_EQ(far->ownedPlayerRef, nullptr);
  EXPECT_EQ(far->playerRef, nullptr);
  EXPECT_EQ(far->nearestSquadRef, nullptr);
  EXPECT_EQ(held, nullptr);
  EXPECT_EQ(named->ownedPlayerRef, nullptr);
  EXPECT_EQ(named->playerRef, nullptr);
  EXPECT_EQ(contactTo(looker, player), nullptr);
  EXPECT_EQ(looker->playerRef, nullptr);
  // Forgetting itself drops everything.
  pass(player);
  looker->ForgetObject(looker);
  EXPECT_TRUE(looker->contacts.empty());
  EXPECT_EQ(looker->playerRef, nullptr);
  EXPECT_EQ(looker->closeContact, nullptr);
}

TEST_F(ContactPass, HasTargetPicksTheNearestContactOfTheEntity) {
  Obj* player = add(1, true, 0, 0);
  Obj* a = add(2, false, 10, 0);
  Obj* b = add(2, false, 20, 0);
  pass(player);
  EXPECT_TRUE(player->HasTarget(b));
  EXPECT_EQ(player->currentTarget, contactTo(player, b));
  EXPECT_TRUE(player->HasTarget(b));
  EXPECT_TRUE(player->HasTarget(a));
  EXPECT_EQ(player->currentTarget->GetTarget(), a);
  EXPECT_FALSE(player->HasTarget(player));
  EXPECT_EQ(player->currentTarget, nullptr);
  // The engine sound of a basic vehicle is asked for without harm when
  // the followed vehicle has one among its contacts.
  gwNode* truckNode = gwObject3DNew();
  gwObject3DTranslate(truckNode, 15, 0, 0);
  auto* truck = new CQBasicVehicle(nullptr, truckNode);
  truck->SetTeams(2);
  pass(player, player);
  EXPECT_NE(contactTo(player, truck), nullptr);
}

TEST_F(ContactPass, ClearContactsDeletesOwnedAndContactReferences) {
  Obj* player = add(1, true, 0, 0);
  Obj* far = add(2, false, 5000, 0, 10.0f);
  add(2, false, 4995, 0);
  pass(player);
  ASSERT_NE(far->ownedPlayerRef, nullptr);
  ASSERT_FALSE(far->contacts.empty());
  const size_t capacity = far->contacts.capacity();
  far->ClearContacts();
  EXPECT_EQ(far->ownedPlayerRef, nullptr);
  EXPECT_TRUE(far->contacts.empty());
  EXPECT_EQ(far->contacts.capacity(), capacity);
  far->playerRef = far->nearestSquadRef = nullptr;
}

}  // namespace
