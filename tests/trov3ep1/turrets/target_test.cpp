// Destructible targets and traps: health triggers, collapse under load,
// multiplayer bases, the record files' patterns, the take-over of the
// animation's damage callbacks and the checks of them.
#include <cstring>
#include <set>
#include <string>

#include "AivFile.h"
#include "MissionLoad.h"
#include "NodeOwner.h"
#include "turret_support.h"

namespace turrettest {
namespace {

// The tests work at two levels: some build a CQTarget straight from params and call its methods,
// others feed record text through adopt and let LoadTargetsForMission or LoadTrapsForMission find
// the nodes.
class Targets : public MissionObjectsTest {
 protected:
  void TearDown() override {
    // Both lists live outside the fixture, so records adopted by one test would otherwise still be
    // there for the next one.
    TargetsFile().Unload();
    TrapsFile().Unload();
    MissionObjectsTest::TearDown();
  }
  // Params of a target with that health and triggers (valve name, value, threshold).
  struct Trigger {
    const char* valve;
    int32_t value;
    float threshold;
  };
  // Current and maximum health are set alike, so each target starts at full health. The valves are
  // created here, which means ValveDeleteAll must run before this call, never between it and the
  // first hit.
  static CQTargetParams params(float health, std::initializer_list<Trigger> triggers) {
    CQTargetParams p;
    p.maxHealth = p.currentHealth = health;
    for (const Trigger& t : triggers) p.healthTriggers.push_back({CQValve::GetOrCreate(t.valve), t.value, t.threshold});
    return p;
  }
  // Nothing in the fixture deletes the returned target. The trigger and load tests end each round
  // with FreeAllNamedTargets, so that a target does not live on into the next round.
  CQTarget* target(CQTargetParams p, gwNode* n = nullptr) {
    auto* t = new CQTarget(n, p, nullptr);
    return t;
  }
  static int32_t valve(const char* name) { return CQValve::GetOrCreate(name)->GetValue(); }

  // Installs a file of records in place of the one on disk.
  static void adopt(CQTargetListFile& file, const char* text) {
    // The records held so far go first, then the text is wrapped in one more pair of parentheses
    // so that the records become the elements of a single list. The parse works from memory, and
    // the file name is the same for targets and traps.
    file.Unload();
    const std::string wrapped = std::string("(") + text + ")";
    file.AdoptTree(qRdrParseMemory("targets.qrd", wrapped.data(), wrapped.size()));
  }
};

TEST_F(Targets, HealthTriggersFireHighestFirstAndOnceEach) {
  struct Case {
    const char* what;
    std::vector<float> hits;
    int32_t high, low;  // the valves' values afterwards
    bool destroyed;
  };
  // From 300, a hit of 150 leaves 150, which is under 200 but not under 100. A second hit of 100
  // leaves 50 and passes both. In the last row a negative hit heals: 150, then 250, then 200, and
  // the low valve is never reached.
  const Case cases[] = {
      {"150 sets the 200 valve only", {150}, 2, 0, false},
      {"150 then 100 sets both", {150, 100}, 2, 1, false},
      {"straight from 300 to -10 sets both, then destroys", {310}, 2, 1, true},
      {"a heal does not fire anything again", {150, -100, 50}, 2, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Valves keep their values between rounds, so they are deleted before params creates them
    // again at 0.
    ValveDeleteAll();
    CQTarget* t = target(params(300, {{"wall_high", 2, 200}, {"wall_low", 1, 100}}));
    for (float h : c.hits) t->OnHit(h);
    EXPECT_EQ(valve("wall_high"), c.high);
    EXPECT_EQ(valve("wall_low"), c.low);
    EXPECT_EQ(t->isDestroyed, c.destroyed ? 1 : 0);
    // The flag falls together with isDestroyed, so the two must be kept in step.
    EXPECT_EQ(t->flag, c.destroyed ? 0 : 1);
    FreeAllNamedTargets();
  }
}

TEST_F(Targets, TriggersFireInThresholdOrderWhenAllGoAtOnce) {
  // One valve: the last trigger to fire leaves its value.
  CQTarget* t = target(params(250, {{"gate", 1, 200}, {"gate", 2, 100}, {"gate", 3, 50}}));
  // The hit takes 250 to -10 and so crosses 200, 100 and 50 in one go. Any order other than
  // falling thresholds would leave 1 or 2 in the valve.
  t->OnHit(260);
  EXPECT_EQ(valve("gate"), 3);
  // Health below zero counts as none, so the ratio is 0 and not -10 / 250.
  EXPECT_FLOAT_EQ(t->GetHealthRatio(), 0.0f);
}

TEST_F(Targets, EventFiftySixAtFullHealthFiresEveryTrigger) {
  CQTarget* t = target(params(300, {{"bridge_high", 5, 200}, {"bridge_low", 6, 100}}));
  // No hit comes before the event: it takes the health from 300 to 0 by itself, and the triggers
  // on the way fire just as they would for damage.
  t->HandleEvent(56);
  EXPECT_EQ(valve("bridge_high"), 5);
  EXPECT_EQ(valve("bridge_low"), 6);
  EXPECT_EQ(t->isDestroyed, 1);
  EXPECT_FLOAT_EQ(t->targetParams.currentHealth, 0.0f);
  // Event 0 clears the destroyed mark again.
  t->HandleEvent(0);
  EXPECT_EQ(t->isDestroyed, 0);
}

TEST_F(Targets, LoadAboveTheLimitCollapsesTheTargetBelowItHalves) {
  struct Case {
    std::vector<float> tons;  // the Trovs on it each frame
    int collapsesAt;          // the frame it goes in, 0 for never
  };
  // 75 on 60: each frame's evaluation adds 1.25, the 9th passes 10 (in the
  // frame after it). 50 on 60 halves each time. Two 40s in one frame bear 80,
  // 1.33 an evaluation: the 8th passes 10.
  const Case cases[] = {{{75}, 10}, {{50}, 0}, {{40, 40}, 9}, {{40}, 0}};
  for (const Case& c : cases) {
    // The label tells the rows apart by count and first weight: 175, 150, 240 and 140.
    SCOPED_TRACE(c.tons.size() * 100 + static_cast<size_t>(c.tons[0]));
    CQTargetParams p = params(100, {});
    p.loadLimit = 60;
    CQTarget* t = target(p);
    std::vector<Walker*> trovs;
    for (float tons : c.tons) trovs.push_back(walker("trov", 10, 0, -10, kTeamPlayerSide, tons));
    int collapsed = 0;
    float firstLoad = 0.0f, all = 0.0f;
    for (float tons : c.tons) all += tons;
    for (int frame = 1; frame <= 30 && !collapsed; ++frame) {
      // The frame counter is what separates one frame's load from the next. Without this step all
      // calls would count as one frame, and the load would only pile up without being evaluated.
      ++qVidFrameCount;
      for (Walker* w : trovs) t->OnSteppedOn(w);
      // The sum is read once all walkers of the first frame have stepped on, before the next
      // frame's first step evaluates it.
      if (frame == 1) firstLoad = t->loadSum;
      if (t->isDestroyed) collapsed = frame;
    }
    EXPECT_EQ(collapsed, c.collapsesAt);
    EXPECT_FLOAT_EQ(firstLoad, all);  // every Trov on it in the frame counts
    FreeAllNamedTargets();
  }
}

TEST_F(Targets, AMultiplayerBaseIgnoresCollisionsButNotWeapons) {
  CQTargetParams p = params(100, {});
  p.mpBaseSide = 1;
  CQTarget* t = target(p);
  // OnCollide returns the health that is left, so 100 means that the collision took nothing. The
  // same 40 as a weapon hit does count, and the plain target below loses 40 either way.
  EXPECT_FLOAT_EQ(t->OnCollide(40), 100.0f);
  t->OnHit(40);
  EXPECT_FLOAT_EQ(t->targetParams.currentHealth, 60.0f);
  CQTarget* plain = target(params(100, {}));
  EXPECT_FLOAT_EQ(plain->OnCollide(40), 60.0f);
}

TEST_F(Targets, SelectFlagsDecideDisplaysTargetingAndCollisions) {
  struct Case {
    uint8_t flags;
    bool hidden, zoomSkip, cursorSkip, noCollide;
  };
  // With no flag set a target is left out everywhere, and each flag lifts one exclusion. The radar
  // flag is the one that lets collisions through; it does not show the target on the displays. The
  // last row sets two flags at once and lifts both targeting exclusions.
  const Case cases[] = {{0, true, true, true, true},
                        {kTargetSelectDisplayed, false, true, true, true},
                        {kTargetSelectRadar, true, true, true, false},
                        {kTargetSelectReticule | kTargetSelectZoom, true, false, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    CQTargetParams p = params(100, {});
    p.selectFlags = c.flags;
    CQTarget* t = target(p);
    EXPECT_EQ(t->IsHiddenFromDisplays(), c.hidden);
    EXPECT_EQ(t->IsSkippedByZoomTargeting(), c.zoomSkip);
    EXPECT_EQ(t->IsSkippedByCursorTargeting(), c.cursorSkip);
    EXPECT_EQ(t->IsExcludedFromCollisions(), c.noCollide);
  }
}

TEST_F(Targets, RecordPatternsAndPrefixesPickTheirNodes) {
  for (const char* name : {"gate0", "gate7", "gate10", "gateA", "gatehouse", "tower"}) child(name);
  gwSceneUpdate();
  // The star stands for a single digit, so gate10, gateA and gatehouse are no targets. The trap
  // record has no star and takes its name as a prefix, which fits all five gate names. The node
  // tower fits neither.
  adopt(TargetsFile(), "gate* ( 2 name \"Outer gate\" )");
  adopt(TrapsFile(), "gate ( 2 )");
  LoadTargetsForMission();
  LoadTrapsForMission();
  std::set<std::string> targets, traps;
  // Targets and traps share this one list, so each entry has to be asked for its kind.
  for (CQNamedTarget* n : NamedTargets()) {
    if (n->AsTrap())
      traps.insert(n->GetNode()->name);
    else if (CQTarget* t = n->AsTarget())
      targets.insert(t->GetNode()->name);
  }
  EXPECT_EQ(targets, (std::set<std::string>{"gate0", "gate7"}));
  EXPECT_EQ(traps, (std::set<std::string>{"gate0", "gate7", "gate10", "gateA", "gatehouse"}));
  // The traps were built last: their marks are on the nodes.
  EXPECT_NE(CQNodeOwner(gwListFindByName(kGwListAll, "gatehouse")).GetTrap(), nullptr);
}

// ---- the destroy animation and its callbacks ------------------------------------------------

class TargetAnims : public Targets {
 protected:
  // A damageable "bridge_fall" on "bridge1", by weapons and collisions.
  gwNode* bridge() {
    // The box is made active and put into the world before the animation file is read, because
    // that file names it as root and object. The animation brings a health of 80 and leaves its
    // own damage callbacks on the node, which the takeover test then looks at.
    gwNode* n = boxNode("bridge1", -10, 0, -2, 10, 3, 2, 50, 0, -50);
    gwNodeSetActive(n, 1);
    gwNodeAddChild(world, n);
    gwSceneUpdate();
    EXPECT_EQ(loadAnims(R"(ANIMATIONS ( ( NAME "bridge_fall" ROOT "bridge1" OBJECT "bridge1" TRIGGER 2
        HEALTH (80.0 80.0) SEQUENCES ( (NAME "fall" EVENTS ( (6 1 0.0 (i32 12 0) (i16 16 -100)) )) ) ) ))"),
              0);
    return n;
  }
};

TEST_F(TargetAnims, ATargetTakesOverTheAnimationsCallbacksAndGivesThemBack) {
  gwNode* n = bridge();
  QAnimDef* anim = qEffAnimFindByName("bridge_fall");
  ASSERT_NE(anim, nullptr);
  QWepHitCallbacks* r = TargetNodeHitRecord(n);
  ASSERT_NE(r, nullptr);
  // Before any target exists the node's record is still the animation's own, the state the
  // takeover requires.
  EXPECT_TRUE(CheckTargetDamageCallbacks(r, anim, n, n, true));
  // destroy_anim gives only the start of the name, and bridge_ finds bridge_fall. The record names
  // no health on purpose, so that the animation's 80 has to be used.
  adopt(TargetsFile(),
        "bridge1 ( 2 name \"Stone bridge\" destroy_anim bridge_ health_below (bridge_out 1 40.0) display 1 )");
  LoadTargetsForMission();
  ASSERT_EQ(NamedTargets().size(), 1u);
  CQTarget* t = NamedTargets()[0]->AsTarget();
  ASSERT_NE(t, nullptr);
  EXPECT_FLOAT_EQ(t->targetParams.maxHealth, 80.0f);  // the animation's, as the record gives none
  EXPECT_EQ(t->targetParams.destroyAnim, anim);
  EXPECT_EQ(qEffAnimGetCallback(anim), AnimEventCallback);  // hooked to the target
  EXPECT_EQ(t->GetNode(), n);
  EXPECT_STREQ(t->GetDisplayName(), "Stone bridge");
  EXPECT_FALSE(t->IsHiddenFromDisplays());
  // The record is fetched again, since the pointer from before the load need not be the one in use
  // now.
  r = TargetNodeHitRecord(n);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->hit, TargetHitCallback);
  EXPECT_EQ(r->hitUser, t);
  EXPECT_EQ(r->collide, TargetCollideCallback);
  gwDIHit hit{};
  hit.node = n;
  // The hit goes through the weapon dispatch and not straight to OnHit, so it also proves the
  // callbacks just checked. It takes 80 to 30, under the trigger's 40, which sets bridge_out to 1.
  // The collision of 40 that follows is more than the remaining 30.
  qWepDispatchHit(nullptr, nullptr, nullptr, &hit, 50.0f, nullptr);
  EXPECT_FLOAT_EQ(t->targetParams.currentHealth, 30.0f);
  EXPECT_EQ(valve("bridge_out"), 1);
  EXPECT_FLOAT_EQ(qWepDispatchCollide(nullptr, &hit, 40.0f), 0.0f);  // destroyed: what is left is nothing
  EXPECT_EQ(t->isDestroyed, 1);
  EXPECT_EQ(anim->state, kQAnimRunning);  // the destroy animation plays
  FreeAllNamedTargets();
  EXPECT_FALSE(qWepNodeHasHitRecord(n));  // the target's callbacks left with it
}

TEST_F(TargetAnims, ARecordWhoseAnimationIsNotOnTheNodeBuildsNothing) {
  bridge();
  child("bridge2");
  gwSceneUpdate();
  // The pattern fits both nodes, but bridge_fall runs on bridge1 alone. A record that asks for a
  // destroy animation skips a node without it, so bridge2 gets no target at all, not even one
  // without an animation.
  adopt(TargetsFile(), "bridge* ( 2 destroy_anim bridge_ )");
  LoadTargetsForMission();
  ASSERT_EQ(NamedTargets().size(), 1u);
  EXPECT_STREQ(NamedTargets()[0]->GetNode()->name, "bridge1");
}

TEST_F(TargetAnims, AMultiplayerBaseRecordOutsideMultiplayerGetsTheDefaults) {
  bridge();
  // The node still gets a target, but mpoption makes the rest of the record count only in
  // multiplayer. The health becomes the default 100, neither the record's 500 nor the animation's
  // 80, and the display and radar settings are dropped as well.
  adopt(TargetsFile(), "bridge1 ( 2 destroy_anim bridge_ mpoption 1 health 500 display 1 radar 1 )");
  LoadTargetsForMission();
  ASSERT_EQ(NamedTargets().size(), 1u);
  CQTarget* t = NamedTargets()[0]->AsTarget();
  EXPECT_EQ(t->targetParams.destroyAnim, nullptr);
  EXPECT_EQ(t->targetParams.mpBaseSide, -1);
  EXPECT_FLOAT_EQ(t->targetParams.maxHealth, 100.0f);
  EXPECT_TRUE(t->IsHiddenFromDisplays());
  EXPECT_TRUE(t->IsSkippedByCursorTargeting());
  EXPECT_TRUE(t->IsSkippedByZoomTargeting());
}

TEST_F(TargetAnims, TheDamageCallbackChecks) {
  gwNode* n = bridge();
  QAnimDef* anim = qEffAnimFindByName("bridge_fall");
  // Only the address matters: it stands for an animation that is not the one being checked.
  QAnimDef other{};
  auto own = [&] {
    // In this struct each user pointer comes before its callback, first the pair for weapons and
    // then the pair for collisions.
    return QWepHitCallbacks{anim, qEffAnimDestroyDamageCallback(), anim, qEffAnimCollideDamageCallback()};
  };
  struct Case {
    const char* what;
    void (*change)(QWepHitCallbacks* r, QAnimDef* other);
    bool passes;
  };
  const Case cases[] = {
      {"the animation's own", [](QWepHitCallbacks*, QAnimDef*) {}, true},
      {"no collide entry", [](QWepHitCallbacks* r, QAnimDef*) { r->collide = nullptr; }, true},
      {"a foreign weapons callback", [](QWepHitCallbacks* r, QAnimDef*) { r->hit = TargetHitCallback; }, false},
      {"weapons for another animation", [](QWepHitCallbacks* r, QAnimDef* o) { r->hitUser = o; }, false},
      {"collide for another animation", [](QWepHitCallbacks* r, QAnimDef* o) { r->collideUser = o; }, false},
      {"a foreign collide callback", [](QWepHitCallbacks* r, QAnimDef*) { r->collide = TargetCollideCallback; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row starts from a fresh copy of the animation's own record and changes one field, so a
    // failed check can be put down to that field.
    QWepHitCallbacks r = own();
    c.change(&r, &other);
    EXPECT_EQ(CheckTargetDamageCallbacks(&r, anim, n, n, false), c.passes);
  }
  // A node without a record passes too, as there is no foreign callback on it.
  EXPECT_TRUE(CheckTargetDamageCallbacks(nullptr, anim, n, n, true));
}

}  // namespace
}  // namespace turrettest

namespace turrettest {
namespace {

class TargetPlacement : public Targets {};

TEST_F(TargetPlacement, HelperOffsetsAndTheTransformMovedUpToTheAnimationRoot) {
  // The root "silo1" carries no transform; its object "silo_body" is moved
  // and turned, and a sibling "silo_roof" sits in the root's space.
  gwNode* root = child("silo1", nullptr, 0, 0, 0);
  // The body stands at (60, 0, -40) under a root at the origin, so its place in the world is also
  // its place in the root's space.
  gwNode* body = boxNode("silo_body", -2, 0, -2, 2, 10, 2, 60, 0, -40);
  gwNodeSetActive(body, 1);
  gwNodeAddChild(root, body);
  gwObject3DRotate(body, 0.0f, 0.5f, 0.0f);
  gwNode* roof = child("silo_roof", root, 60, 10, -40);
  gwSceneUpdate();
  // The places are noted before the load, because moving the root would carry its children along
  // unless their own transforms are corrected for it.
  const QVec3 roofBefore = worldOf(roof), bodyBefore = worldOf(body);
  ASSERT_EQ(loadAnims(R"(ANIMATIONS ( ( NAME "silo_burn" ROOT "silo1" OBJECT "silo_body" TRIGGER 0
      HEALTH (60.0 60.0) SEQUENCES ( (NAME "burn" EVENTS ( (6 1 0.0 (i32 12 0) (i16 16 -100)) )) ) ) ))"),
            0);
  // The two offsets are heights above a root that stands on y 0, so the helpers end up at 4 and 7.
  // The record's height of 12 is what the target then reports as its radius.
  adopt(TargetsFile(), "silo1 ( 2 translate_to_anim_root destroy_anim silo_ centroid (centroid (0 4 0)) "
                       "target (target (0 7 0)) height 12 )");
  LoadTargetsForMission();
  ASSERT_EQ(NamedTargets().size(), 1u);
  CQTarget* t = NamedTargets()[0]->AsTarget();
  ASSERT_NE(t, nullptr);
  EXPECT_FLOAT_EQ(t->radius, 12.0f);
  // The root now stands where the body stood; the children kept their places.
  const QVec3 rootAt = worldOf(root), roofAfter = worldOf(roof), bodyAfter = worldOf(body);
  EXPECT_NEAR(rootAt.x, 60.0f, 1e-3);
  EXPECT_NEAR(rootAt.z, -40.0f, 1e-3);
  EXPECT_NEAR(roofAfter.x, roofBefore.x, 1e-3);
  EXPECT_NEAR(roofAfter.y, roofBefore.y, 1e-3);
  EXPECT_NEAR(roofAfter.z, roofBefore.z, 1e-3);
  EXPECT_NEAR(bodyAfter.x, bodyBefore.x, 1e-3);
  EXPECT_NEAR(bodyAfter.z, bodyBefore.z, 1e-3);
  // The helpers moved by the record's offsets and went with the root.
  EXPECT_NEAR(worldOf(t->GetCentroidNode()).y, 4.0f, 1e-3);
  EXPECT_NEAR(worldOf(t->GetTargetNode()).y, 7.0f, 1e-3);
}

class MissionHostObjects : public Targets {};

TEST_F(MissionHostObjects, TheHostBuildsTheMissionObjectsAndFreesThemAgain) {
  emplacement("gunpost1", 30, -30);
  child("depot1");
  gwSceneUpdate();
  // The turret records are read from a file written into the test's own directory, while the
  // target record is adopted from memory. In both the name is a start or an exact match for a node
  // that must already be in the scene: gunpost finds gunpost1.
  tree.write("game/aiTurrets.qrd", "TURRET ( gunpost ( PARTS (base gun fp1) ) )\n");
  adopt(TargetsFile(), "depot1 ( 2 )");
  CQMissionHost host;
  host.LoadMissionObjects();
  EXPECT_EQ(Turrets().size(), 1u);
  EXPECT_EQ(NamedTargets().size(), 1u);
  // Freeing empties both lists, so the turrets and targets the host built do not stay on for a
  // later mission.
  host.FreeMissionObjects();
  EXPECT_TRUE(Turrets().empty());
  EXPECT_TRUE(NamedTargets().empty());
}

}  // namespace
}  // namespace turrettest
