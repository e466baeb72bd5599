// Targeting: packed team lists, target cycling, the targeting order of the
// entity list, the friendly turn, line of sight, the lead solver, sensor
// ranges, named targets and deferred calls.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../gameq/qClass/scene_support.h"
#include "GameState.h"
#include "objects_support.h"

namespace {

using objtest::Named;
using objtest::Thing;
using objtest::Vehicle;

// ---- teams -----------------------------------------------------------------------------------------

TEST(Teams, PackedTeamListsGiveTeamFriendAndEnemyMasks) {
  // A spec holds up to six team numbers of five bits each, and each number n sets bit n of the
  // team mask. Friends are the same bits without bit 0, and enemies are everything outside the
  // team, again without bit 0. So team 0 is neutral, neither friend nor enemy to others. The row
  // with groups 1, 0 and 3 gives bits 1, 0 and 3, which is 0xB, then friends 0xA and enemies
  // 0xFFFFFFF4.
  struct Case {
    uint32_t spec;
    uint32_t team, friends, enemies;
  } cases[] = {
      {0, 0x1, 0x0, 0xFFFFFFFE},
      {1, 0x2, 0x2, 0xFFFFFFFC},
      {2, 0x4, 0x4, 0xFFFFFFFA},
      {1 | (2 << 5), 0x6, 0x6, 0xFFFFFFF8},
      // A zero group ends the list only when nothing higher follows.
      {(0 << 5) | (3 << 10) | 1, 0xB, 0xA, 0xFFFFFFF4},
      {31, 0x80000000, 0x80000000, 0x7FFFFFFE},
      {1 | (2 << 5) | (3 << 10) | (4 << 15) | (5 << 20) | (6u << 25), 0x7E, 0x7E, 0xFFFFFF80},
  };
  for (const Case& c : cases) {
    Thing t(c.spec);
    EXPECT_EQ(t.teamMask, c.team) << c.spec;
    EXPECT_EQ(t.friendMask, c.friends) << c.spec;
    EXPECT_EQ(t.enemyMask, c.enemies) << c.spec;
  }
}

TEST(Teams, PackTeamMaskRoundTrips) {
  // Mask 0x6 holds teams 1 and 2, which pack as 1 + (2 << 5) = 65.
  EXPECT_EQ(PackTeamMask(0x6), 65u);
  EXPECT_EQ(TeamMaskOfSpec(65), 0x6u);
  for (uint32_t mask : {0x2u, 0x6u, 0x80000002u, 0x7Eu, 0x60000000u, 0x80000000u}) {
    EXPECT_EQ(TeamMaskOfSpec(PackTeamMask(mask)), mask) << std::hex << mask;
  }
  // Six groups at most: the seventh team is dropped.
  EXPECT_EQ(TeamMaskOfSpec(PackTeamMask(0xFE)), 0x7Eu);
}

TEST(Teams, MaskTestsAndKindsAndSideWords) {
  // The last object belongs to teams 1 and 2 together. To the player on team 1 it is a friend
  // through one bit and an enemy through the other, so neither answer may be derived by negating
  // the other.
  Thing player(1), enemy(2), neutral(0), both(1 | (2 << 5));
  struct Case {
    CQTargetable* other;
    bool isFriend, isEnemy;
    // The index is the kind number taken by the cycling commands: 0 is friend, 1 is enemy, 2 is
    // neither of them, and 3 matches whatever it is given.
    bool kinds[4];
  } cases[] = {
      {&player, true, false, {true, false, false, true}},
      {&enemy, false, true, {false, true, false, true}},
      {&neutral, false, false, {false, false, true, true}},
      {&both, true, true, {true, true, false, true}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(player.IsFriend(c.other), c.isFriend);
    EXPECT_EQ(player.IsEnemy(c.other), c.isEnemy);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(player.TargetKindMatches(k, c.other), c.kinds[k]) << k;
  }
  EXPECT_EQ(TeamOfSide(0), 1);
  EXPECT_EQ(TeamOfSide(1), 2);
  EXPECT_EQ(TeamOfSide(7), 0);
  // The words are compared with case, so "Player" is not the player's word and gets the same side
  // as "enemy". A null word is accepted and answers 0.
  EXPECT_EQ(SideOfTeamWord("player"), 1);
  EXPECT_EQ(SideOfTeamWord("stealth"), 0);
  EXPECT_EQ(SideOfTeamWord(nullptr), 0);
  EXPECT_EQ(SideOfTeamWord("Player"), 2);
  EXPECT_EQ(SideOfTeamWord("enemy"), 2);
}

// ---- target references ----------------------------------------------------------------------------

TEST(TargetRef, DistanceAndDirectionOnFirstRequest) {
  Thing a, b;
  CQTargetRef r(&a, &b);
  EXPECT_EQ(r.refFlags, 1u);
  // The -1 marks a distance that has not been worked out yet.
  EXPECT_EQ(r.distance, -1.0f);
  EXPECT_EQ(r.GetTarget(), &b);
  // GetDistance fills in the direction along with the distance, so the direction must not be read
  // before it. Here the 3-4-5 triangle gives a distance of 5 and a direction of 3 / 5 and -4 / 5.
  r.delta = QVec3{3, 0, -4};
  EXPECT_FLOAT_EQ(r.GetDistance(), 5.0f);
  EXPECT_FLOAT_EQ(r.direction.x, 0.6f);
  EXPECT_FLOAT_EQ(r.direction.z, -0.8f);
  b.radius = 7.5f;
  EXPECT_EQ(r.GetTargetRadius(), 7.5f);
  // A reference without a target still answers with a radius of 5 and does not follow the null
  // pointer.
  CQTargetRef none(nullptr, nullptr);
  EXPECT_EQ(none.GetTargetRadius(), 5.0f);
}

// ---- cycling -------------------------------------------------------------------------------------------

// The shooter (team 1) sees, nearest first: ally A1, neutral N, enemy E1,
// ally A2, enemy E2, and enemy E3 that cycling may not choose.
class Cycling : public ::testing::Test {
 protected:
  // The order of this list is the order the commands walk, nearest first, and the tables below
  // name contacts by these indices: A1 0, N 1, E1 2, A2 3, E2 4, E3 5.
  void SetUp() override {
    for (Thing* t : {&a1, &n, &e1, &a2, &e2, &e3}) self.contacts.push_back(new CQTargetRef(&self, t));
    // A new reference starts with flag 1 set. Clearing it makes E3 unselectable while it still
    // takes up a place in the list.
    self.contacts[5]->refFlags = 0;
  }
  CQTargetRef* at(int i) { return i < 0 ? nullptr : self.contacts[static_cast<size_t>(i)]; }
  // Null, or a reference outside the contacts, gives -1, which matches the -1 that at() turns into
  // null.
  int indexOf(const CQTargetRef* r) {
    for (size_t i = 0; i < self.contacts.size(); ++i)
      if (self.contacts[i] == r) return static_cast<int>(i);
    return -1;
  }
  Thing self{1}, a1{1}, n{0}, e1{2}, a2{1}, e2{2}, e3{2};
};

TEST_F(Cycling, CommandsFollowRememberedJumpsThenTheContactOrder) {
  using Cmd = std::function<void(CQTargetable&)>;
  // The three numbers are the current target, the remembered ally and the remembered enemy. The
  // wrapping enemy row starts at 4, passes over 5 as unselectable, wraps to 0 and 1, which are no
  // enemies, and stops at 2. The backward friend row starts at 0, wraps to 5 and passes 5 and 4 to
  // reach 3.
  struct Case {
    const char* name;
    int current, ally, enemy;
    Cmd command;
    int expected;
  } cases[] = {
      {"next not-friend with nothing remembered takes the nearest, neutral included", -1, -1, -1,
       [](CQTargetable& s) { s.CycleNextNotOfKind(0); }, 1},
      {"next friend jumps to the remembered ally over a nearer one", -1, 3, -1,
       [](CQTargetable& s) { s.CycleNextOfKind(0); }, 3},
      {"next not-friend from the remembered ally jumps to the remembered enemy", 3, 3, 4,
       [](CQTargetable& s) { s.CycleNextNotOfKind(0); }, 4},
      {"next not-friend from another object cycles on from it", 0, 3, 4,
       [](CQTargetable& s) { s.CycleNextNotOfKind(0); }, 1},
      {"next not-enemy jumps to the remembered ally", 2, 0, -1, [](CQTargetable& s) { s.CycleNextNotOfKind(1); }, 0},
      {"next enemy wraps past the end, skipping the unselectable", 4, -1, 4,
       [](CQTargetable& s) { s.CycleNextOfKind(1); }, 2},
      {"a single match that is current stays", 1, -1, -1, [](CQTargetable& s) { s.CycleNextOfKind(2); }, 1},
      {"previous friend steps back", 3, 3, -1, [](CQTargetable& s) { s.CyclePrevOfKind(0); }, 0},
      {"previous friend wraps from the front to the back", 0, 0, -1, [](CQTargetable& s) { s.CyclePrevOfKind(0); },
       3},
      {"previous not-friend jumps to the remembered enemy", 2, -1, 4,
       [](CQTargetable& s) { s.CyclePrevNotOfKind(0); }, 4},
      {"previous not-friend without a jump steps back", 4, -1, 4, [](CQTargetable& s) { s.CyclePrevNotOfKind(0); },
       2},
      {"closest enemy", -1, -1, -1, [](CQTargetable& s) { s.SelectClosestOfKind(1); }, 2},
      {"closest not-enemy", 4, -1, -1, [](CQTargetable& s) { s.SelectClosestNotOfKind(1); }, 0},
      {"closest of a kind nobody matches changes nothing", 2, -1, -1,
       [](CQTargetable& s) { s.SelectClosestNotOfKind(3); }, 2},
  };
  for (const Case& c : cases) {
    // The fields are written directly because SetTarget would also change the remembered targets.
    // All three are set again for each row, since the previous command may have moved them.
    self.currentTarget = at(c.current);
    self.lastAllyTarget = at(c.ally);
    self.lastEnemyTarget = at(c.enemy);
    c.command(self);
    EXPECT_EQ(indexOf(self.currentTarget), c.expected) << c.name;
  }
}

TEST_F(Cycling, KindThreeMatchesEverySelectableSoNextMovesOn) {
  // A1 matches kind 3 itself, yet the command goes on to the neutral at 1. A matching current
  // target is kept only when nothing else matches.
  self.currentTarget = at(0);
  self.CycleNextOfKind(3);
  EXPECT_EQ(indexOf(self.currentTarget), 1);
}

TEST_F(Cycling, ACurrentTargetOutsideTheContactsActsAsClosest) {
  // The stray points at E2 but is not one of the contacts, so there is no place in the list to
  // step on from. The command picks the nearest enemy, E1.
  CQTargetRef stray(&self, &e2);
  stray.source = nullptr;  // a reference the contact pass did not make
  self.currentTarget = &stray;
  self.CycleNextOfKind(1);
  EXPECT_EQ(indexOf(self.currentTarget), 2);
}

TEST_F(Cycling, EmptyContactsLeaveTheTarget) {
  Thing lone(1);
  // The only reference is the current target and the contact list stays empty, so there is nothing
  // to choose from. The commands must leave the old target in place and not clear it.
  CQTargetRef r(&lone, &e1);
  lone.currentTarget = &r;
  lone.CycleNextOfKind(1);
  lone.SelectClosestOfKind(0);
  lone.CyclePrevLancemate();
  EXPECT_EQ(lone.currentTarget, &r);
}

TEST_F(Cycling, SetTargetRemembersUnlessQuietAndClearingForgets) {
  // The second argument makes the change quiet: the current target moves, but no ally is
  // remembered.
  self.SetTarget(at(3), true);
  EXPECT_EQ(self.lastAllyTarget, nullptr);
  self.SetTarget(at(3));
  EXPECT_EQ(self.lastAllyTarget, at(3));
  self.SetTarget(at(2));
  EXPECT_EQ(self.lastEnemyTarget, at(2));
  self.SetTarget(at(1));  // neutral: only the current target changes
  EXPECT_EQ(self.lastAllyTarget, at(3));
  EXPECT_EQ(self.lastEnemyTarget, at(2));
  EXPECT_EQ(self.currentTarget, at(1));
  self.SetTarget(at(3));
  // The target being cleared is the remembered ally, so that memory goes with it. The remembered
  // enemy is a different reference and survives.
  self.SetTarget(nullptr);
  EXPECT_EQ(self.currentTarget, nullptr);
  EXPECT_EQ(self.lastAllyTarget, nullptr);
  EXPECT_EQ(self.lastEnemyTarget, at(2));
}

TEST_F(Cycling, LancematesAndTheCommandedLock) {
  // Only A2 carries the lancemate flag at this point, so the closest lancemate is index 3 even
  // though the ally A1 is nearer. Choosing it also makes it the commanded one.
  a2.targetFlags |= kTargetLancemate;
  self.SelectClosestLancemate();
  EXPECT_EQ(self.currentTarget, at(3));
  EXPECT_EQ(self.commandedLancemate, at(3));
  self.LockCommandedLancemate();
  EXPECT_TRUE(self.targetFlags & kTargetLancemateLocked);
  // While locked, choosing another lancemate does not move the commanded one.
  a1.targetFlags |= kTargetLancemate;
  // The current target moves to A1, now a lancemate as well, while the commanded one stays at A2.
  // That is why GetLockedTarget below still answers index 3, and why the next lancemate after A1
  // is A2.
  self.SetTarget(at(0));
  EXPECT_EQ(self.commandedLancemate, at(3));
  EXPECT_EQ(self.GetLockedTarget(), at(3));
  self.CycleNextLancemate();  // no player vehicle: the remembered enemy is tried, then the contacts
  EXPECT_EQ(self.currentTarget, at(3));
  self.UnlockCommandedLancemate();
  // Unlocking only drops the flag; the commanded lancemate is kept until another is chosen.
  EXPECT_FALSE(self.targetFlags & kTargetLancemateLocked);
  EXPECT_EQ(self.commandedLancemate, at(3));
}

TEST_F(Cycling, ForgetObjectDropsItsReferences) {
  self.SetTarget(at(2));
  self.ForgetObject(&e1);
  EXPECT_EQ(self.currentTarget, nullptr);
  EXPECT_EQ(self.lastEnemyTarget, nullptr);
  // Removing the entry shifts the later contacts down by one, so the indices used by at() no
  // longer fit. The next check therefore compares the target object and not an index.
  EXPECT_EQ(self.contacts.size(), 5u);
  self.SelectClosestOfKind(1);
  EXPECT_EQ(self.currentTarget->GetTarget(), &e2);
}

// ---- the targeting order -------------------------------------------------------------------------------

class Order : public scenetest::SceneTest {
 protected:
  // The entities go while the scene holding their nodes still stands.
  void TearDown() override {
    qEntDeleteAll();
    scenetest::SceneTest::TearDown();
  }
};

TEST_F(Order, PlayerFirstObserverLastFriendsLancematesTrovs) {
  // These vehicles are never bound or registered, so the entity list does not own them and the
  // test deletes them itself at the end.
  auto* player = new Vehicle(1, true);
  auto* observer = new Vehicle(0);
  auto* mateTrov = new Vehicle(1, true);
  auto* mateOther = new Vehicle(1, false);
  auto* friendTrov = new Vehicle(1, true);
  auto* enemy = new Vehicle(2, true);
  mateTrov->targetFlags |= kTargetLancemate;
  mateOther->targetFlags |= kTargetLancemate;
  CQEntity plain;
  // The rows run from the strongest rule to the weakest: the player first and the observer last,
  // then targetable before plain, friend before enemy, lancemate before other friends, and Trov
  // before other kinds. A Trov that is no lancemate therefore still comes after a lancemate of
  // another kind.
  struct Case {
    const char* name;
    CQEntity* a;
    CQEntity* b;
    bool before;
  } cases[] = {
      {"not before itself", player, player, false},
      {"player before the observer", player, observer, true},
      {"observer after a plain entity", observer, &plain, false},
      {"player before a lancemate", player, mateTrov, true},
      {"targetable before plain", enemy, &plain, true},
      {"friend before enemy", friendTrov, enemy, true},
      {"lancemate before plain friend", mateOther, friendTrov, true},
      {"lancemate Trov before lancemate other", mateTrov, mateOther, true},
      {"lancemate other after lancemate Trov", mateOther, mateTrov, false},
  };
  for (const Case& c : cases) EXPECT_EQ(TargetingOrderBefore(c.a, c.b, player, observer), c.before) << c.name;
  // Ties fall to the address.
  EXPECT_NE(TargetingOrderBefore(enemy, observer, player, nullptr), TargetingOrderBefore(observer, enemy, player, nullptr));
  for (CQTargetable* t : {static_cast<CQTargetable*>(player), static_cast<CQTargetable*>(observer),
                          static_cast<CQTargetable*>(mateTrov), static_cast<CQTargetable*>(mateOther),
                          static_cast<CQTargetable*>(friendTrov), static_cast<CQTargetable*>(enemy)})
    delete t;
}

TEST_F(Order, SortPutsPlayerFirstObserverLastAndSetsTheFriendlyRange) {
  // The vehicles register in mixed order, with the player fifth, so the order checked below has to
  // come from the sort.
  auto* enemy = (new Vehicle(2, true))->Bind("enemy");
  auto* observer = (new Vehicle(0))->Bind("observer");
  auto* f1 = (new Vehicle(1, true))->Bind("f1");
  auto* enemy2 = (new Vehicle(2, false))->Bind("enemy2");
  auto* player = (new Vehicle(1, true))->Bind("player");
  auto* f2 = (new Vehicle(1, true))->Bind("f2");
  // The flag is lowered by hand so that finding it raised afterwards proves that the sort brought
  // the relations up to date.
  teamRelationsCurrent = false;
  std::vector<CQEntity*>& list = qEntList().entities;
  SortEntitiesForTargeting(list, player, observer);
  ASSERT_EQ(list.size(), 6u);
  EXPECT_EQ(list.front(), player);
  EXPECT_EQ(list.back(), observer);
  EXPECT_TRUE(teamRelationsCurrent);
  // The range is half open: the player sits at 0, the friendly Trovs f1 and f2 at 1 and 2, and the
  // end index 3 is the first entry after them. The player is not part of the range.
  EXPECT_EQ(friendlyTrovFirst, 1u);
  EXPECT_EQ(friendlyTrovEnd, 3u);
  for (size_t i = 1; i < 3; ++i) EXPECT_TRUE(list[i] == f1 || list[i] == f2);
  for (size_t i = 3; i < 5; ++i) EXPECT_TRUE(list[i] == enemy || list[i] == enemy2);
  // Without a pilot nobody is a lancemate; everyone is a friend of both marker teams.
  EXPECT_FALSE(f1->targetFlags & kTargetLancemate);
  // The mask 0x60000000 is bits 29 and 30, the two marker teams. The enemy is checked as well,
  // since even it must not be hostile to them.
  EXPECT_EQ(f1->friendMask & 0x60000000u, 0x60000000u);
  EXPECT_EQ(enemy->enemyMask & 0x60000000u, 0u);

  // The friendly turn: the player's friendly Trovs join team 31 and turn on the player.
  TurnFriendlyTrovsOf(player);
  // Turning the Trovs changes masks after the sort, so the relations are marked as out of date
  // again.
  EXPECT_FALSE(teamRelationsCurrent);
  for (CQTargetable* t : {static_cast<CQTargetable*>(f1), static_cast<CQTargetable*>(f2)}) {
    // These are the masks of a pure team 31, as in the packed team table. The enemy mask covers
    // teams 1 to 30, which takes in the player's team 1.
    EXPECT_EQ(t->teamMask, 0x80000000u);
    EXPECT_EQ(t->friendMask, 0x80000000u);
    EXPECT_EQ(t->enemyMask, 0x7FFFFFFEu);
    EXPECT_TRUE(t->IsEnemy(player));
    // The relation is one-sided on purpose: they treat the player as an enemy while the player
    // still counts them as friends. Code that asks IsFriend must mind which of the two it asks.
    EXPECT_TRUE(player->IsFriend(t));
  }
  EXPECT_EQ(enemy->teamMask, 0x4u);
  // Bit 0 must stay out of the player's friends, or neutrals would become friends as well.
  EXPECT_FALSE(player->friendMask & 1u);
  // The player still reaches them with the friend commands.
  player->contacts.push_back(new CQTargetRef(player, f2));
  player->contacts.push_back(new CQTargetRef(player, enemy));
  player->CycleNextOfKind(0);
  ASSERT_NE(player->currentTarget, nullptr);
  EXPECT_EQ(player->currentTarget->GetTarget(), f2);
}

TEST_F(Order, FewerThanTwoEntriesLeaveTheRangeEmpty) {
  auto* only = (new Vehicle(1, true))->Bind("only");
  // Stale bounds from an earlier sort are planted here. With fewer than two entries they must
  // still be overwritten, or later code would walk indices 4 to 8 of a list with one entry.
  friendlyTrovFirst = 4;
  friendlyTrovEnd = 9;
  SortEntitiesForTargeting(qEntList().entities, only, nullptr);
  EXPECT_EQ(friendlyTrovFirst, friendlyTrovEnd);
  EXPECT_TRUE(teamRelationsCurrent);
}

// ---- line of sight -------------------------------------------------------------------------------------

class Sight : public scenetest::SceneTest {
 protected:
  void TearDown() override {
    // The ray query settings take no world or object, so they would carry over into the next test
    // unless they were put back here.
    gwDISetFirstHitOnly(0);
    gwDISetExcludeFlags(0);
    qEntDeleteAll();
    scenetest::SceneTest::TearDown();
  }
  static gwNode* makeWorld() {
    gwNode* w = gwWorldNew();
    gwWorldSetExtents(w, 256, -256);
    EXPECT_EQ(gwWorldSetPartition(w, 64, -64), 0);
    return w;
  }
  // A two-sided quad from (x0, z0) to (x1, z1), 0 to 20 high, in the node's own frame.
  static gwNode* wall(gwNode* parent, const char* name, float x0, float z0, float x1, float z1) {
    QModel3D* m = gModNewModel();
    QMaterial t{};
    gModMaterialDefaults(&t);
    QMaterial* mat = gModInternMaterial(&t);
    QIdSet any{0, {kQIdAny, kQIdAny, kQIdAny}};
    // The quad runs from y -10 to y 20, so a line at the height of 5 used by at() meets its middle
    // and not its edge.
    const QVec3 front[4] = {{x0, -10, z0}, {x0, 20, z0}, {x1, 20, z1}, {x1, -10, z1}};
    // The same corners in reverse order face the other way, so a line is stopped from either side.
    const QVec3 back[4] = {front[3], front[2], front[1], front[0]};
    EXPECT_EQ(gModAddPolygon(m, 4, front, nullptr, nullptr, 0, nullptr, 1, &mat, 0, 0, 0, &any, nullptr), 0);
    EXPECT_EQ(gModAddPolygon(m, 4, back, nullptr, nullptr, 0, nullptr, 1, &mat, 0, 0, 0, &any, nullptr), 0);
    gwNode* n = objtest::newNode(name);
    gwNodeSetModel(n, m);
    gwSceneUpdate();
    EXPECT_EQ(gwNodeAddChild(parent, n), 0);
    gwSceneUpdate();
    return n;
  }
  // Registering puts the vehicle in the entity list, and qEntDeleteAll in TearDown deletes it from
  // there.
  static Vehicle* at(gwNode* world, const char* name, float x, float z) {
    auto* v = new Vehicle(1);
    gwNode* n = objtest::newNode(name);
    gwObject3DTranslate(n, x, 5, z);
    gwSceneUpdate();
    EXPECT_EQ(gwNodeAddChild(world, n), 0);
    v->SetNode(n);
    qEntRegister(v);
    gwSceneUpdate();
    return v;
  }
};

TEST_F(Sight, WallsBlockTheObjectsThemselvesDoNot) {
  // From a, the line to b runs along z = -100 and meets the wall at x = 100, which spans z from
  // -150 to -50. The line to c runs along x = 20 and stays clear of it.
  gwNode* w = makeWorld();
  Vehicle* a = at(w, "a", 20, -100);
  Vehicle* b = at(w, "b", 200, -100);
  Vehicle* c = at(w, "c", 20, -200);
  gwNode* block = wall(w, "wall", 100, -150, 100, -50);
  // A part of the shooter's own lies across the line to c, and must not count.
  wall(a->node, "own", -10, -5, 10, -5);
  gwDIResult direct{};
  // This plain query answers 0 for a hit. It proves that the vehicle's own part, at z = -105 in
  // the world, really crosses the line, so the clear sight below comes from leaving the shooter's
  // subtree out.
  ASSERT_EQ(gwDIQuerySegment(w, 20, 5, -100, 20, 5, -200, &direct), 0);  // the part does lie across
  // The node flags are saved because a sight test must leave both objects exactly as it found
  // them, whether the answer is yes or no.
  const uint32_t aFlags = a->node->flags, bFlags = b->node->flags;
  EXPECT_FALSE(a->LineOfSightInWorld(w, b, nullptr));
  EXPECT_TRUE(a->LineOfSightInWorld(w, c, nullptr));
  EXPECT_EQ(a->node->flags, aFlags);
  EXPECT_EQ(b->node->flags, bFlags);
  // A wall that excludes itself from targeting lets the line through.
  block->flags |= kGwNodeNoTargeting;
  EXPECT_TRUE(a->LineOfSightInWorld(w, b, nullptr));
  block->flags &= ~kGwNodeNoTargeting;
  // An explicit point beside the wall.
  const QVec3 beside{200, 5, -250};
  EXPECT_TRUE(a->LineOfSightInWorld(w, b, &beside));
  // Objects in zones that share nothing never see each other.
  a->zone = QIdSet{1, {3, kQIdAny, kQIdAny}};
  c->zone = QIdSet{1, {4, kQIdAny, kQIdAny}};
  EXPECT_FALSE(a->LineOfSightInWorld(w, c, nullptr));
  // No world: nothing is seen.
  EXPECT_FALSE(a->HasLineOfSight(c, nullptr));
}

// ---- lead aim --------------------------------------------------------------------------------------------

TEST(Lead, SolverCases) {
  // Each row asks when a projectile of speed s from the origin meets a target at d + v t. In the
  // first row 100 - 10t = 10t gives t = 5. In the crossing row 300² + (40t)² = (50t)² gives 30t =
  // 300, so t = 10. In the slower receding row 100 + 5t = 10t gives t = 20.
  struct Case {
    const char* name;
    QVec3 d, v;
    float s;
    bool solved;
    float t;
  } cases[] = {
      // A = 0: the target runs exactly as fast as the projectile.
      {"A zero, closing", {100, 0, 0}, {-10, 0, 0}, 10, true, 5.0f},
      {"A zero, no closing motion", {100, 0, 0}, {0, 10, 0}, 10, false, 0},
      {"A zero, running away", {100, 0, 0}, {10, 0, 0}, 10, false, 0},
      // Negative discriminant: a faster target crossing away.
      {"negative discriminant", {100, 0, 0}, {20, 0, 0}, 10, false, 0},
      // Crossing target, slower than the projectile: |d + v t| = s t.
      {"crossing", {0, 0, -300}, {40, 0, 0}, 50, true, 10.0f},
      {"receding, slower", {100, 0, 0}, {5, 0, 0}, 10, true, 20.0f},
  };
  for (const Case& c : cases) {
    float t = -1;
    EXPECT_EQ(SolveLeadTime(c.d, c.v, c.s, &t), c.solved) << c.name;
    // The root is the fast approximation, a few percent high at most.
    if (c.solved) {
      EXPECT_NEAR(t, c.t, c.t * 0.07f) << c.name;
    }
  }
}

TEST(Lead, AimPointsMoveByTheLead) {
  // The crossing row takes the lead time of 10 from the solver, so the point moves 40 x 10 = 400
  // along x. The first row has a squared speed of 0.0008; a projectile of speed 1 needs about 300
  // to arrive, so a lead would have shifted the point by some 6 units.
  struct Case {
    const char* name;
    QVec3 v;
    float s;
    bool solved;
    QVec3 point;
  } cases[] = {
      // Relative speed squared below 0.001: aimed straight at, even with a crawling projectile.
      {"still relative to the shooter", {0.02f, 0, 0.02f}, 1.0f, true, {0, 0, -300}},
      {"crossing", {40, 0, 0}, 50.0f, true, {400, 0, -300}},
      {"outrunning the projectile", {0, 0, -60}, 50.0f, false, {0, 0, -300}},
  };
  const QVec3 fire{0, 0, 0};
  for (const Case& c : cases) {
    // The point goes in as the target's position and comes out as the aim point. When there is no
    // solution it must come back unchanged.
    QVec3 p{0, 0, -300};
    EXPECT_EQ(LeadAimPoint(fire, c.v, c.s, &p), c.solved) << c.name;
    // Only x carries the approximate root, so its tolerance grows with the lead. No row moves z,
    // and it is held to a fixed small error.
    EXPECT_NEAR(p.x, c.point.x, std::fabs(c.point.x) * 0.07f + 1e-3f) << c.name;
    EXPECT_NEAR(p.z, c.point.z, 1e-3f) << c.name;
  }
}

TEST(Lead, StationaryTargetIsAimedAtDirectlyAndWithoutWeaponNoLead) {
  Thing shooter(1), target(2);
  target.velocity = QVec3{0, 0, 0};
  CQTargetRef r(&shooter, &target);
  // The nines show that the call really writes the result, since the expected point is all zeros.
  QVec3 out{9, 9, 9};
  // No node: the point is the origin, and without a weapon it stays there.
  EXPECT_TRUE(shooter.ComputeAimPoint(&r, nullptr, &out));
  EXPECT_EQ(out.x, 0.0f);
  EXPECT_EQ(out.y, 0.0f);
  EXPECT_EQ(out.z, 0.0f);
  // A moving target without lead still yields its point: a non-Trov's estimate is exact.
  target.velocity = QVec3{30, 0, 0};
  EXPECT_TRUE(shooter.ComputeAimPoint(&r, nullptr, &out));
  EXPECT_EQ(out.x, 0.0f);
}

// ---- sensor ranges ---------------------------------------------------------------------------------------

TEST(Sensors, RangesByGameType) {
  // The player's Trov gets 50000 in instant action, and in multiplayer when the unlimited setting
  // is on. In the other rows the given range is capped at 1000, so 3000 becomes 1000 while 800 and
  // 500 pass unchanged. The campaign row shows that the unlimited setting does nothing there.
  struct Case {
    float range;
    bool playerTrov;
    int type;
    bool unlimited;
    float expected;
  } cases[] = {
      {800, true, kGameInstantAction, false, 50000},
      {800, true, kGameMultiplayer, true, 50000},
      {800, true, kGameMultiplayer, false, 800},
      {3000, true, kGameCampaign, true, 1000},
      {3000, false, kGameInstantAction, false, 1000},
      {500, false, kGameSandbox, false, 500},
  };
  for (const Case& c : cases)
    EXPECT_EQ(EffectiveSensorRangeFor(c.range, c.playerTrov, c.type, c.unlimited), c.expected)
        << c.range << " " << c.type;
  Thing t;
  // The requested 2500 is kept as it is, while the capped 1000 goes into the effective range. The
  // square is stored beside it and must change whenever the effective range does.
  t.SetSensorRange(2500);
  EXPECT_EQ(t.sensorRange, 2500.0f);
  EXPECT_EQ(t.effectiveSensorRange, 1000.0f);
  EXPECT_EQ(t.effectiveSensorRangeSq, 1000000.0f);
  // Setting the effective range directly skips the cap and leaves the requested range alone.
  t.SetEffectiveSensorRange(3000);
  EXPECT_EQ(t.effectiveSensorRange, 3000.0f);
  EXPECT_EQ(t.effectiveSensorRangeSq, 9000000.0f);
  EXPECT_EQ(t.sensorRange, 2500.0f);
}

// ---- named targets and the lookups by name -------------------------------------------------------------

class NamedRegistry : public scenetest::SceneTest {
 protected:
  void TearDown() override {
    FreeAllNamedTargets();
    qEntDeleteAll();
    scenetest::SceneTest::TearDown();
  }
};

TEST_F(NamedRegistry, RegistryRemovesByMovingTheLastInAndFreesAll) {
  // The constructors fill slots 0 to 3 in this order. Deleting the first moves the last, unbound
  // one into slot 0, so indices into the registry do not survive a removal.
  auto* a = new Named(Named::kPlain, objtest::newNode("alpha"));
  auto* b = new Named(Named::kTarget, objtest::newNode("bravo"));
  auto* c = new Named(Named::kTrap, objtest::newNode("charlie"));
  auto* unbound = new Named();
  ASSERT_EQ(NamedTargets().size(), 4u);
  delete a;
  ASSERT_EQ(NamedTargets().size(), 3u);
  // This entry has no node and therefore no name, and the lookups below must still give the right
  // answers with it in the registry.
  EXPECT_EQ(NamedTargets()[0], unbound);
  EXPECT_EQ(FindTargetableByName("bravo"), b);
  EXPECT_EQ(FindTargetableByName("charlie"), c);
  EXPECT_EQ(FindTargetableByName("Charlie"), nullptr);
  EXPECT_EQ(FindTargetableByName("alpha"), nullptr);
  // A lookup by name also covers the entity list, so a registered vehicle is found just as a named
  // target is.
  auto* v = (new Vehicle(2))->Bind("delta");
  EXPECT_EQ(FindTargetableByName("delta"), v);
  // This deletes the targets as well as emptying the registry, so b, c and unbound must not be
  // used after it.
  FreeAllNamedTargets();
  EXPECT_TRUE(NamedTargets().empty());
}

// ---- deferred calls -------------------------------------------------------------------------------------

TEST(Deferred, DrainRunsEachCallAfterItLeavesTheList) {
  struct Call : CQDeferredCall {
    Call(std::vector<int>* log, int id, CQDeferredCallList* list) : log(log), id(id), list(list) {}
    void Run() override {
      // The log entry joins the id with the number of calls still waiting, which shows whether the
      // running call has already left the list.
      log->push_back(id * 10 + static_cast<int>(list->Count()));
      if (id == 1) list->Add(new Call(log, 3, list));
      // A call deletes itself at the end of Run, so the list must not touch it once Run has
      // returned.
      delete this;
    }
    std::vector<int>* log;
    int id;
    CQDeferredCallList* list;
  };
  CQDeferredCallList list;
  std::vector<int> log;
  list.Add(new Call(&log, 1, &list));
  list.Add(new Call(&log, 2, &list));
  list.Drain();
  // Call 1 sees only call 2 waiting and logs 11, then adds call 3. Call 2 sees call 3 and logs 21,
  // and call 3 finds the list empty and logs 30. A call added during the drain is thus run in the
  // same drain.
  EXPECT_EQ(log, (std::vector<int>{11, 21, 30}));
  EXPECT_EQ(list.Count(), 0u);
  // The same number must lead to the same list each time, or calls added through one reference
  // would be missed when another is drained.
  EXPECT_EQ(&DeferredCallList(5), &DeferredCallList(5));
}

}  // namespace
