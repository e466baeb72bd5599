// Whom a computer pilot attacks: the filter's kinds and exclusions, the
// scorer's steps, the order of commanded, preferred, attacker and best
// target, the hand-over to the current target, and the aiming error's circle.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "AiFirePlan.h"
#include "AiTargetChoice.h"
#include "WeaponGroups.h"
#include "attack_support.h"
#include "qutl_misc.h"

namespace {

using attacktest::Shooter;
using attacktest::Unit;
using attacktest::World;

// The shooter is built with kFriend; enemy() and Placed put their objects on kEnemy. A unit that
// shares the shooter's team is refused even when it is the commanded target.
constexpr uint32_t kEnemy = 2;
constexpr uint32_t kFriend = 1;

// A unit that answers the field base query with a non-null pointer, which is enough to move it
// from kind bit 0x20 to 0x40. No CQMobileFieldBase stands behind that pointer, so it may be tested
// for null but its members must not be used.
class FieldBase : public Unit {
 public:
  using Unit::Unit;
  const CQMobileFieldBase* AsMobileFieldBase() const override { return reinterpret_cast<const CQMobileFieldBase*>(this); }
  CQMobileFieldBase* AsMobileFieldBase() override { return reinterpret_cast<CQMobileFieldBase*>(this); }
};

// A turret or a named target at a place of its own.
template <class Base>
class Placed : public Base {
 public:
  // The first argument is the place; whatever follows goes on to the base's constructor, as the
  // kTarget that Named takes.
  template <class... A>
  Placed(QVec3 at, A... a) : Base(a...) {
    p[0] = at.x;
    p[1] = at.y;
    p[2] = at.z;
    // The base depends on the template parameter, so SetTeams is found only through this->.
    this->SetTeams(kEnemy);
  }
  const float* GetTargetableWorldPosition() override { return p; }
  float p[3];
};

// Stands on the enemy side 50 units ahead, a distance at which other enemies are admitted, so
// neither team nor range can account for its refusal.
class CommandMarker : public CQNamedTarget {
 public:
  CommandMarker() { SetTeams(kEnemy); }
  CQCmdTarget* AsCmdTarget() override { return reinterpret_cast<CQCmdTarget*>(this); }
  const float* GetTargetableWorldPosition() override { return p; }
  float p[3] = {0, 0, -50};
};

// One shooter and whatever enemies a test places before it. Members are destroyed in reverse
// order: the enemies first, then the shooter, then the world, so keep the world declared first.
class Choice : public ::testing::Test {
 protected:
  // An enemy unit d units straight ahead (x aside).
  Unit* enemy(float d, float x = 0.0f, bool trov = false) {
    // Ahead is negative z, and d is measured along that axis only: enemy(50, 5) stands at (5, 0,
    // -50), slightly more than 50 units away.
    owned.push_back(std::make_unique<Unit>(kEnemy, QVec3{x, 0.0f, -d}, trov));
    // The cast holds because the entry just added is a Unit. Later additions may move the vector's
    // pointers but not the objects, so the result stays valid until the fixture ends.
    return static_cast<Unit*>(owned.back().get());
  }
  CQAttackFrame frame() {
    CQAttackFrame f;
    f.vehicle = &s.unit;
    return f;
  }
  // Makes one choice and checks that frame, plan and vehicle agree on the same target reference.
  // Null means either no plan or a plan without a target.
  CQTargetable* chosen() {
    CQAttackFrame f = frame();
    CQAttackPlan* plan = s.planner().ChooseTarget(&f);
    EXPECT_EQ(f.target, s.unit.currentTarget);
    if (!plan) return nullptr;
    EXPECT_EQ(plan->Target(), s.unit.currentTarget) << "the plan follows the vehicle's current target";
    return plan->Target() ? plan->Target()->GetTarget() : nullptr;
  }

  World world;
  Shooter s{kFriend};
  std::vector<std::unique_ptr<CQTargetable>> owned;
};

// ---- the filter ----

enum Kind { kTrov, kPlainVehicle, kFieldBase, kTurret, kMissionTarget, kPlayer, kLancemate, kThing };

TEST_F(Choice, FilterAdmitsByKindBitsAndMissionTargetBit) {
  // Each kind has a bit of its own: 0x04 a Trov, 0x08 the player, 0x10 a lancemate, 0x20 a plain
  // vehicle, 0x40 a field base, 0x80 a turret. The mission bit admits independently of them: a
  // Thing fails with 0xE4 alone and passes once that bit is set.
  const struct {
    uint8_t kinds;
    bool missionBit;
    Kind kind;
    bool admitted;
  } cases[] = {
      {0x04, false, kTrov, true},          {0x04, false, kPlainVehicle, false}, {0x20, false, kPlainVehicle, true},
      {0x20, false, kTrov, false},         {0x20, false, kFieldBase, false},    {0x40, false, kFieldBase, true},
      {0x80, false, kTurret, true},        {0x00, true, kMissionTarget, true},  {0x00, false, kMissionTarget, false},
      {0x08, false, kPlayer, true},        {0x10, false, kLancemate, true},     {0x10, false, kPlainVehicle, false},
      {0xE4, false, kThing, false},        {0xE4, true, kThing, true},          {0xFC, true, kPlayer, true},
  };
  for (const auto& c : cases) {
    std::unique_ptr<CQTargetable> t;
    const QVec3 at{0, 0, -50};
    switch (c.kind) {
      case kTrov: t = std::make_unique<Unit>(kEnemy, at, true); break;
      case kFieldBase: t = std::make_unique<FieldBase>(kEnemy, at); break;
      case kTurret: t = std::make_unique<Placed<objtest::Turret>>(at); break;
      case kMissionTarget: t = std::make_unique<Placed<objtest::Named>>(at, objtest::Named::kTarget); break;
      case kThing: t = std::make_unique<Placed<objtest::Thing>>(at); break;
      default: t = std::make_unique<Unit>(kEnemy, at); break;
    }
    // Player, lancemate and plain vehicle are the same Unit from the default branch; only the
    // world's player pointer or the flag set below tells them apart.
    if (c.kind == kPlayer) world.player = static_cast<Unit*>(t.get());
    if (c.kind == kLancemate) t->targetFlags |= kTargetLancemate;
    // The kinds occupy the upper six bits, so the lower two are carried over. The shooter's block
    // outlives each case, which is why both flag bytes are written anew every time.
    s.block().flags[1] = static_cast<uint8_t>((s.block().flags[1] & 0x03) | c.kinds);
    s.block().flags[2] = static_cast<uint8_t>((s.block().flags[2] & ~1) | (c.missionBit ? 1 : 0));
    CQTargetRef ref(&s.unit, t.get());
    // A new filter for each case, since count grows with every admission and would otherwise run
    // on into the next row.
    CQTargetFilter filter(&s.planner(), &s.unit, 8);
    EXPECT_EQ(!filter.Reject(&ref), c.admitted) << "kinds " << int(c.kinds) << " kind " << c.kind;
    EXPECT_EQ(filter.count, c.admitted ? 1 : 0);
    // The object dies at the end of this pass, so the world must not keep pointing at it.
    world.player = nullptr;
  }
}

TEST_F(Choice, FilterNeverAdmitsFriendsInactiveObjectsForeignMarkersOrFarContacts) {
  Unit mate(kFriend, QVec3{0, 0, -50});
  Unit sleeping(kEnemy, QVec3{0, 0, -50});
  sleeping.flag = 0;
  Unit far(kEnemy, QVec3{0, 0, -600});
  CommandMarker marker;
  Unit fine(kEnemy, QVec3{0, 0, -60});
  CQTargetFilter filter(&s.planner(), &s.unit, 8);
  ASSERT_TRUE(filter.attackEverything) << "the default block attacks everything";
  for (CQTargetable* t : std::initializer_list<CQTargetable*>{&mate, &sleeping, &far, &marker}) {
    CQTargetRef ref(&s.unit, t);
    EXPECT_TRUE(filter.Reject(&ref));
  }
  CQTargetRef ok(&s.unit, &fine);
  // With room for one, the same contact passes first and fails second, so the refusal comes from
  // the count and not from the contact.
  CQTargetFilter one(&s.planner(), &s.unit, 1);
  EXPECT_FALSE(one.Reject(&ok));
  EXPECT_TRUE(one.Reject(&ok)) << "the limit is reached";
}

// ---- the scorer ----

TEST_F(Choice, ScorerSteps) {
  // The base score is the squared distance, 100 * 100, and lower is better. Each row changes one
  // condition: out of arc gives 20000, unseen 100000, a quarter of the health 5000, a shooter
  // facing away 90000.
  const float base = 10000.0f;  // 100 units straight ahead, whole, in arc, seen
  const struct {
    const char* name;
    std::function<void(Unit* target)> set;
    float score;
    bool inArc, sight;
  } cases[] = {
      {"plain", [](Unit*) {}, base, true, true},
      {"out of arc doubles", [this](Unit*) { s.unit.inArc = false; }, 2 * base, false, true},
      {"unseen ten times", [this](Unit* t) { world.blind.insert(t); }, 10 * base, true, false},
      {"hurt target scores better", [](Unit* t) { t->health = 0.25f; }, 0.5f * base, true, true},
      {"facing away", [this](Unit*) { s.unit.heading = QVec3{0, 0, 1}; }, 9 * base, true, true},
  };
  for (const auto& c : cases) {
    // The rows change the shared shooter and world, so both are restored first. The blind set
    // holds addresses, and the next target may well be created at the same one.
    s.unit.inArc = true;
    s.unit.heading = QVec3{0, 0, -1};
    world.blind.clear();
    Unit target(kEnemy, QVec3{0, 0, -100});
    c.set(&target);
    CQTargetRef r(&s.unit, &target);
    CQTargetRef* ref = &r;
    CQTargetCandidate candidate;
    // A candidate points at a list entry that in turn points at the reference, hence the extra
    // local pointer, which must outlive the call to Score.
    candidate.slot = &ref;
    CQTargetScorer scorer(&s.unit, &s.planner(), 400.0f);
    ASSERT_TRUE(scorer.Score(&candidate)) << c.name;
    EXPECT_NEAR(candidate.score, c.score, c.score * 1e-5f) << c.name;
    EXPECT_EQ(candidate.inArc != 0, c.inArc) << c.name;
    EXPECT_EQ(candidate.lineOfSight != 0, c.sight) << c.name;
  }
}

TEST_F(Choice, ScorerWeighsATrovsHeat) {
  // Heat makes a Trov more attractive: 10000 when cold, about 6667 at 0.75 and about 3333 at 1.8.
  const struct {
    float heat, factor;
  } cases[] = {{0.0f, 1.0f}, {0.75f, 2.0f / 3.0f}, {1.8f, 1.0f / 3.0f}};
  for (const auto& c : cases) {
    Unit trov(kEnemy, QVec3{0, 0, -100}, true);
    trov.heat = c.heat;
    CQTargetRef r(&s.unit, &trov);
    CQTargetRef* ref = &r;
    CQTargetCandidate candidate;
    candidate.slot = &ref;
    CQTargetScorer scorer(&s.unit, &s.planner(), 400.0f);
    ASSERT_TRUE(scorer.Score(&candidate));
    EXPECT_NEAR(candidate.score, 10000.0f * c.factor, 0.1f) << c.heat;
  }
}

TEST_F(Choice, ScorerGoesInactiveAtTheFirstContactBeyondTheBaseRange) {
  Unit a(kEnemy, QVec3{0, 0, -50}), b(kEnemy, QVec3{0, 0, -150}), c(kEnemy, QVec3{0, 0, -60});
  CQTargetRef ra(&s.unit, &a), rb(&s.unit, &b), rc(&s.unit, &c);
  // One scorer serves all three contacts on purpose. The one at 150 exceeds the range of 100 and
  // switches it off, so the one at 60 fails too although it is within range. Contacts must
  // therefore be offered nearest first.
  CQTargetScorer scorer(&s.unit, &s.planner(), 100.0f);
  CQTargetRef* refs[] = {&ra, &rb, &rc};
  const bool expected[] = {true, false, false};
  for (int i = 0; i < 3; ++i) {
    CQTargetCandidate candidate;
    candidate.slot = &refs[i];
    EXPECT_EQ(scorer.Score(&candidate), expected[i]) << i;
  }
  EXPECT_EQ(scorer.active, 0);
}

TEST_F(Choice, ScorerRejectsTooSteepCandidatesAndOnesOnTopOfTheShooter) {
  // Rises 50 over 86.6 units, which is 30 degrees at a distance of 100, so the range of 400 is not
  // what rejects it.
  Unit steep(kEnemy, QVec3{0, 50, -50.0f * std::sqrt(3.0f)});
  Unit onTop(kEnemy, QVec3{0, 0, -0.5f});
  for (CQTargetable* t : std::initializer_list<CQTargetable*>{&steep, &onTop}) {
    CQTargetRef r(&s.unit, t);
    CQTargetRef* ref = &r;
    CQTargetCandidate candidate;
    candidate.slot = &ref;
    CQTargetScorer scorer(&s.unit, &s.planner(), 400.0f);
    EXPECT_FALSE(scorer.Score(&candidate));
  }
}

// ---- the order of the choice ----

TEST_F(Choice, CommandedTargetComesFirstButNeverAFriend) {
  Unit* nearest = enemy(50);
  Unit* commanded = enemy(120);
  Unit mate(kFriend, QVec3{0, 0, -70});
  s.unit.See(nearest);
  s.unit.See(&mate);
  s.unit.See(commanded);
  // The commanded enemy is the farthest of the three contacts and would lose to the one at 50 on
  // distance alone.
  s.planner().commandedTarget = commanded;
  EXPECT_EQ(chosen(), commanded);
  s.planner().commandedTarget = &mate;
  // Without this the planner could keep its present plan; holding fire resets the rechoose time,
  // so the next call chooses afresh.
  s.planner().HoldFire();
  EXPECT_EQ(chosen(), nearest) << "a commanded friend is skipped";
}

TEST_F(Choice, PreferredTargetIsConsumedByOneChoice) {
  Unit* nearest = enemy(50);
  Unit* preferred = enemy(100);
  // Exists in the world but is never passed to See, so it is not among the shooter's contacts.
  Unit* absent = enemy(80);
  s.unit.See(nearest);
  s.unit.See(preferred);
  s.planner().SetPreferredTarget(preferred);
  EXPECT_EQ(chosen(), preferred);
  EXPECT_EQ(s.planner().preferredTarget, nullptr);
  s.planner().HoldFire();
  EXPECT_EQ(chosen(), nearest);
  s.planner().SetPreferredTarget(absent);
  s.planner().HoldFire();
  EXPECT_EQ(chosen(), nearest) << "a preferred target that is no contact is skipped";
  EXPECT_EQ(s.planner().preferredTarget, nullptr) << "and consumed all the same";
}

// Static storage lets the lambda given to SetClock read the time without a capture, while the test
// moves it through the returned reference.
float& threatClock() {
  static float t = 0.0f;
  return t;
}

TEST_F(Choice, AttackerByTargetMode) {
  Unit* nearest = enemy(50, 5);
  Unit* strong = enemy(100);
  Unit* latest = enemy(120, -5);
  s.unit.See(nearest);
  s.unit.See(strong);
  s.unit.See(latest);
  // The clock belongs to the class, not to this pilot's memory, so it is taken back at the end for
  // the sake of later tests.
  CQThreatMemory::SetClock([] { return threatClock(); });
  threatClock() = 1.0f;
  s.pilot.threats.Add(0, 0, 50.0f, strong);
  threatClock() = 1.5f;
  s.pilot.threats.Add(0, 0, 5.0f, latest);
  // The hit of 50 came at 1.0 and the hit of 5 at 1.5. Modes 0 and 1 take the newest attacker, 2
  // and 3 the one that hit hardest, 4 and 5 ignore attackers and take the best score, and 6
  // chooses nobody.
  const struct {
    int mode;
    CQTargetable* target;
  } cases[] = {{0, latest}, {1, latest}, {2, strong}, {3, strong}, {4, nearest}, {5, nearest}, {6, nullptr}};
  for (const auto& c : cases) {
    s.block().targetValue[2] = static_cast<float>(c.mode);
    s.planner().HoldFire();
    EXPECT_EQ(chosen(), c.target) << "mode " << c.mode;
  }
  EXPECT_EQ(s.unit.currentTarget, nullptr) << "no choice clears the current target";
  CQThreatMemory::SetClock(nullptr);
}

TEST_F(Choice, BestOfTheEightNearestOnly) {
  // Ten enemies 50..140 units ahead; the eight nearest are unseen, so the
  // ninth would score best, but only the eight nearest are looked at.
  std::vector<Unit*> line;
  for (int i = 0; i < 10; ++i) {
    line.push_back(enemy(50.0f + 10.0f * i, 0.5f * i));
    s.unit.See(line.back());
    if (i < 8) world.blind.insert(line.back());
  }
  s.block().targetValue[2] = 4;
  // By the scorer's steps the first, unseen, has 10 * 2500 = 25000, while the ninth, seen at 130
  // units, would have about 16900 and win if it were considered.
  EXPECT_EQ(chosen(), line[0]);
  // Once seen, the fourth at 80 units drops to about 6400 and beats the first one's 25000.
  world.blind.erase(line[3]);
  s.planner().HoldFire();
  EXPECT_EQ(chosen(), line[3]);
}

TEST_F(Choice, KeepsItsPlanUntilTheRechooseTime) {
  Unit* first = enemy(100);
  s.unit.See(first);
  // The wait before a new choice is 5 seconds: after 4 the old target stands although a nearer one
  // is known, after 5.5 the nearer one is taken.
  s.block().targetValue[0] = 5.0f;
  EXPECT_EQ(chosen(), first);
  Unit* nearer = enemy(40);
  // Put at the front because the list runs from nearest to farthest and 40 comes before 100.
  s.unit.contacts.insert(s.unit.contacts.begin(), new CQTargetRef(&s.unit, nearer));
  world.clock += 4.0f;
  EXPECT_EQ(chosen(), first);
  world.clock += 1.5f;
  EXPECT_EQ(chosen(), nearer);
}

TEST_F(Choice, AFriendHitNearTheLineOfFireBlocksThatTarget) {
  Unit* behindFriend = enemy(100);
  Unit* aside = enemy(150, 120);
  // One unit beside the line to the first enemy and far from the line to the second, which lies
  // nearly 39 degrees off. The friend is no contact; the planner learns of it only through
  // OnFriendlyFire.
  Unit mate(kFriend, QVec3{1.0f, 0, -50});
  s.unit.See(behindFriend);
  s.unit.See(aside);
  s.planner().OnFriendlyFire(&mate);
  EXPECT_EQ(chosen(), aside);
  EXPECT_EQ(s.planner().friendlyVictim, nullptr) << "forgotten once a clear candidate scored";
}

TEST_F(Choice, NoContactsClearTheCurrentTarget) {
  Unit* e = enemy(50);
  CQTargetRef stale(&s.unit, e);
  // Set by hand to a reference that is not in the contact list, so the choice has something to
  // clear.
  s.unit.currentTarget = &stale;
  EXPECT_EQ(chosen(), nullptr);
  EXPECT_EQ(s.unit.currentTarget, nullptr);
}

// ---- the aiming error ----

TEST_F(Choice, ErrorCircleAtOneHundredFiftyUnitsHasRadiusTwo) {
  Unit* far = enemy(150);
  s.unit.See(far);
  s.planner().values.aimError = 1.0f;
  ASSERT_EQ(chosen(), far);
  // A fixed seed makes the random offsets the same on every run.
  qUtlSeedRand(99);
  CQAimJitter jitter;
  for (int i = 0; i < 200; ++i) {
    jitter.Start(s.planner().plan, nullptr, &s.pilot);
    ASSERT_TRUE(jitter.active);
    EXPECT_NEAR(jitter.radiusSquared, 4.0f, 1e-4f);
    const float r = std::sqrt(jitter.offset.x * jitter.offset.x + jitter.offset.y * jitter.offset.y +
                              jitter.offset.z * jitter.offset.z);
    // Offsets fall in a ring from 0.6 of the radius to the full radius, here 1.2 to 2.0, so a
    // fresh draw never starts near the centre.
    EXPECT_GE(r, 1.2f - 1e-4f);
    EXPECT_LE(r, 2.0f + 1e-4f);
    EXPECT_NEAR(jitter.offset.z, 0.0f, 1e-4f) << "the offset lies across the line of fire";
    // A negative dot product means that drift and offset point to opposite sides; z can be left
    // out because the offset has none.
    const float back = jitter.offset.x * jitter.drift.x + jitter.offset.y * jitter.drift.y;
    EXPECT_LT(back, 0.0f) << "the drift leads back across the target";
  }
}

TEST_F(Choice, NoErrorAgainstAnObjectThatIsNoVehicle) {
  Placed<objtest::Named> post(QVec3{0, 0, -80}, objtest::Named::kTarget);
  s.unit.See(&post);
  ASSERT_EQ(chosen(), &post);
  CQWeaponGroups groups(nullptr);
  CQAimJitter jitter;
  jitter.Start(s.planner().plan, nullptr, &s.pilot);
  EXPECT_FALSE(jitter.active);
  // Apply still has work to do while the error is inactive: it sets the aim point to the target's
  // exact position and allows locking.
  jitter.Apply(0.1f, s.planner().plan, nullptr, &groups, &s.pilot);
  EXPECT_EQ(groups.aimPointSet, 1);
  EXPECT_FLOAT_EQ(groups.aimPoint.z, -80.0f);
  EXPECT_FLOAT_EQ(groups.aimPoint.x, 0.0f);
  EXPECT_EQ(groups.lockingAllowed, 1);
}

TEST_F(Choice, TheWanderingPointStaysNearTheCircle) {
  Unit* far = enemy(80);
  s.unit.See(far);
  ASSERT_EQ(chosen(), far);
  qUtlSeedRand(5);
  CQWeaponGroups groups(nullptr);
  CQAimJitter jitter;
  jitter.Start(s.planner().plan, nullptr, &s.pilot);
  const float radius = 0.02f * 80.0f;
  for (int i = 0; i < 400; ++i) {
    jitter.Apply(0.05f, s.planner().plan, nullptr, &groups, &s.pilot);
    const QVec3 p = groups.aimPoint;
    // The target stands at x = 0 and y = 0, so these two coordinates are the error itself. The
    // limit is 1.6 * 1.06, about 1.7 units, over 20 simulated seconds.
    const float off = std::sqrt(p.x * p.x + p.y * p.y);
    // One frame of drift beyond the circle at most before it is redrawn.
    EXPECT_LE(off, radius * 1.06f) << i;
    EXPECT_NEAR(p.z, -80.0f, 1e-3f);
  }
}

}  // namespace
