// Animation-event hooks: what each installer binds, the events' delivery to
// entities and valves, the teleport, and the list's unload steps.
#include "turret_support.h"

namespace turrettest {
namespace {

// Each test builds its nodes, calls gwSceneUpdate, loads an animation named "door" whose events
// come from event(), installs the hooks and then reads the record back with hookOf. The nodes come
// before the animation and the installer because binding starts from the root node and may climb
// its parents.
class Hooks : public MissionObjectsTest {
 protected:
  // An animation "door" on the node whose sequence holds the game events.
  int doorWith(const std::string& events, const char* root = "Door") {
    // Root and object are the same node here, so a test picks what the hooks bind to just by
    // passing another root name. The result is that of loadAnims, 0 when the file was accepted.
    return loadAnims(std::string("ANIMATIONS ( ( NAME \"door\" ROOT \"") + root + "\" OBJECT \"" + root +
                     "\" FLAGS 16 SEQUENCES ( (NAME \"main\" EVENTS ( " + events + " )) ) ) )");
  }
  // The trailing space lets several events be joined with + into one list. The time is written by
  // std::to_string with six decimals, so 0.1f becomes 0.100000.
  static std::string event(int id, float at = 0.0f) {
    return "(35 1 " + std::to_string(at) + " (i32 12 " + std::to_string(id) + ")) ";
  }
  // Runs the animation a few frames on the manual clock.
  void play(QAnimDef* anim, int frames = 3) {
    // The clock has to move before the tick and the tick before the actions, or a frame would run
    // with the old time. Each call starts the animation anew, so a test that wants to go on with a
    // running one must step the clock itself.
    const float still[3] = {0, 0, 0};
    qEffAnimStartOnNode(anim, nullptr, still);
    for (int i = 0; i < frames; ++i) {
      platTestAdvanceClock(100);
      qUtlClockTick();
      gwSceneRunActions();
    }
  }
  // The callback is compared first because the user data is an untyped pointer: only under
  // AnimEventCallback may it be cast to a hook record. An animation with a foreign callback, or
  // none, gives null.
  static CQAnimEventHook* hookOf(QAnimDef* a) {
    return qEffAnimGetCallback(a) == AnimEventCallback ? static_cast<CQAnimEventHook*>(qEffAnimGetCallbackData(a))
                                                       : nullptr;
  }
  // Reading a valve that does not exist yet creates it, so a name that nothing has written to
  // reads as 0 in these tests rather than failing.
  static int32_t valve(const char* name) { return CQValve::GetOrCreate(name)->GetValue(); }
};

TEST_F(Hooks, ValveEventsBindTheRootOrAnAncestorThroughSingleParents) {
  struct Case {
    const char* what;
    std::string events;
    const char* bound;  // the valve the record holds, or null for no hook
    int32_t value;      // the bound valve's value after a run
  };
  // The nodes form the chain Keep, Wing, Hall, Door from the top down, so climbing two parents
  // from Door ends at Wing. In the second row 43 runs at time 0 and 42 at 0.1, so the valve goes
  // to 1 and then back to 0.
  const Case cases[] = {
      {"43 sets the root's valve to 1", event(43), "Door", 1},
      {"42 sets it to 0", event(43) + event(42, 0.1f), "Door", 0},
      {"45 climbs one parent", event(45), "Hall", 1},
      {"47 climbs two", event(47), "Wing", 1},
      {"49 climbs three", event(49), "Keep", 1},
      // 46's own valve is another and is not bound; run, it sets the bound one to 0.
      {"43 then 46: the later valve is another and is ignored", event(43) + event(46), "Door", 0},
      {"50 alone hooks nothing", event(50), nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Valves outlive a round, and the first row leaves Door at 1. They are deleted before the
    // hooks are installed because a record keeps a pointer to its valve.
    ValveDeleteAll();
    gwNode* keep = child("Keep");
    gwNode* wing = child("Wing", keep);
    gwNode* hall = child("Hall", wing);
    child("Door", hall);
    gwSceneUpdate();
    ASSERT_EQ(doorWith(c.events), 0);
    QAnimDef* a = qEffAnimFindByName("door");
    InstallAnimEventHooks();
    CQAnimEventHook* h = hookOf(a);
    if (!c.bound) {
      EXPECT_EQ(h, nullptr);
    } else {
      ASSERT_NE(h, nullptr);
      ASSERT_NE(h->valve, nullptr);
      EXPECT_STREQ(h->valve->GetName(), c.bound);
      play(a);
      EXPECT_EQ(valve(c.bound), c.value);
      // A hook that bound the right valve but also wrote to another node's would be caught here.
      for (const char* other : {"Door", "Hall", "Wing", "Keep"}) {
        if (std::string(other) != c.bound) {
          EXPECT_EQ(valve(other), 0) << other;
        }
      }
    }
    // Deleting the top node takes the whole chain along, so the next round's root name can find
    // only its own Door.
    gwNodeDeleteTree(keep);
    gwSceneUpdate();
  }
}

TEST_F(Hooks, AChainWithTwoParentsBindsNothing) {
  gwNode* a = child("Left");
  gwNode* b = child("Right");
  gwNode* door = child("Door", a);
  // Door now hangs under both Left and Right, so event 45, which climbs one parent, has no single
  // node to bind. The installer leaves the animation without a hook instead of picking one of
  // them.
  gwNodeAddChild(b, door);
  gwSceneUpdate();
  ASSERT_EQ(doorWith(event(45)), 0);
  InstallAnimEventHooks();
  EXPECT_EQ(hookOf(qEffAnimFindByName("door")), nullptr);
}

TEST_F(Hooks, AnAnimationWithAnotherCallbackIsNeverHooked) {
  child("Door");
  gwSceneUpdate();
  ASSERT_EQ(doorWith(event(43) + event(0)), 0);
  QAnimDef* a = qEffAnimFindByName("door");
  // The lambda captures nothing and so converts to a plain function pointer, one that differs from
  // AnimEventCallback.
  auto other = [](QAnimDef*, void*, int32_t) {};
  qEffAnimSetCallback(a, other, nullptr);
  InstallAnimEventHooks();
  EXPECT_EQ(hookOf(a), nullptr);
  objtest::Thing thing;
  // Asking for the hook directly for one entity is refused as well, and the empty list shows that
  // neither attempt left a record behind.
  EXPECT_FALSE(InstallTurretAnimHooks(&thing, a));
  EXPECT_EQ(AnimHookList().Count(), 0u);
}

TEST_F(Hooks, ATurretHookedFirstKeepsItsAuxAnimation) {
  gwNode* post = emplacement("post", 50, -50);
  gwNode* shed = child("Shed");
  gwSceneUpdate();
  ASSERT_EQ(doorWith(event(0) + event(51, 0.1f), "Shed"), 0);
  QAnimDef* a = qEffAnimFindByName("door");
  objtest::Thing owner;
  owner.SetNode(shed);  // the root's own owner, which event 0 would bind
  // Building the turret already hooks its AUX_ANIM, so it must come before InstallAnimEventHooks
  // for the test to show that the general pass leaves an existing record alone.
  CQTurret* t = turret(post, "(PARTS (base gun fp1) AUX_ANIM (door))");
  ASSERT_EQ(t->auxAnims.size(), 1u);
  InstallAnimEventHooks();
  CQAnimEventHook* h = hookOf(a);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->entity, t);
  EXPECT_EQ(AnimHookList().Count(), 1u);
  EXPECT_FALSE(InstallTurretAnimHooks(&owner, a));  // another entity is refused
  play(a);
  EXPECT_EQ(t->idle, 1);  // 51: asleep
  // The node Shed outlives the local owner, so the owner lets go of it first.
  owner.SetNode(nullptr);
}

TEST_F(Hooks, EventZeroBindsTheRootsOwnerAndEntitiesHearEventsFirst) {
  gwNode* post = emplacement("post", 50, -50);
  // The animation's root is the turret's own node, so event 0 finds the turret as the owner.
  ASSERT_EQ(doorWith(event(0) + event(51, 0.25f) + event(50, 0.45f) + event(52, 0.65f), "post"), 0);
  CQTurret* t = turret(post, "(PARTS (base gun fp1))");
  InstallAnimEventHooks();
  QAnimDef* a = qEffAnimFindByName("door");
  ASSERT_NE(hookOf(a), nullptr);
  EXPECT_EQ(hookOf(a)->entity, t);
  play(a, 3);
  EXPECT_EQ(t->idle, 1);
  // The animation is carried on by hand, since play would start it again from time 0. With the
  // three frames before, these five bring it past the last event at 0.65.
  for (int i = 0; i < 5; ++i) {
    platTestAdvanceClock(100);
    qUtlClockTick();
    gwSceneRunActions();
  }
  EXPECT_EQ(t->flag, 0);  // 52 destroyed it
  // The entity pointer is cleared but the record stays with the animation, so a later event finds
  // no entity instead of a turret that may be gone.
  AnimHooksForgetEntity(t);
  EXPECT_EQ(hookOf(a)->entity, nullptr);
}

TEST_F(Hooks, AfterMissionUnloadEventsReachNoEntityAndNoValve) {
  gwNode* post = emplacement("post", 50, -50);
  ASSERT_EQ(doorWith(event(0) + event(43) + event(51, 0.1f), "post"), 0);
  CQTurret* t = turret(post, "(PARTS (base gun fp1))");
  InstallAnimEventHooks();
  QAnimDef* a = qEffAnimFindByName("door");
  // Unloading has two steps. This one only clears what the record points to, because the animation
  // still carries the record as its callback data and may yet run; OnDatabaseUnload below drops
  // the records themselves.
  AnimHookList().OnMissionUnload();
  ASSERT_NE(hookOf(a), nullptr);  // the record stays
  EXPECT_EQ(hookOf(a)->valve, nullptr);
  play(a);
  EXPECT_EQ(t->idle, 0);
  EXPECT_EQ(valve("post"), 0);
  AnimHookList().OnDatabaseUnload();
  EXPECT_EQ(AnimHookList().Count(), 0u);
}

TEST_F(Hooks, TeleportGoesToTheViaNodeAndWithoutItNothingMoves) {
  Walker* w = walker("player", 10, 0, -20);
  // No viaNode exists yet, so this call has to come before the node is made.
  EXPECT_FALSE(AnimEventTeleportPlayer(w, true));
  EXPECT_TRUE(w->placements.empty());
  gwNode* via = child("viaNode", nullptr, 5, 1, -5);
  gwObject3DRotate(via, 0.0f, 0.75f, 0.0f);
  gwSceneUpdate();
  // With true the via node's position is added to the player's: (10, 0, -20) plus (5, 1, -5) gives
  // (15, 1, -25). With false, further down, the player lands on the node itself, at x 5. The
  // heading is the node's own turn of 0.75.
  EXPECT_TRUE(AnimEventTeleportPlayer(w, true));
  ASSERT_EQ(w->placements.size(), 1u);
  EXPECT_FLOAT_EQ(w->placements[0].x, 15.0f);
  EXPECT_FLOAT_EQ(w->placements[0].y, 1.0f);
  EXPECT_FLOAT_EQ(w->placements[0].z, -25.0f);
  EXPECT_FLOAT_EQ(w->headings[0], 0.75f);
  EXPECT_TRUE(AnimEventTeleportPlayer(w, false));
  EXPECT_FLOAT_EQ(w->placements[1].x, 5.0f);
  EXPECT_FALSE(AnimEventTeleportPlayer(nullptr, true));
}

TEST_F(Hooks, ATeleportEventWithoutAPlayerOrViaNodeIsHarmless) {
  child("Door");
  gwSceneUpdate();
  ASSERT_EQ(doorWith(event(17) + event(58)), 0);
  InstallAnimEventHooks();
  QAnimDef* a = qEffAnimFindByName("door");
  ASSERT_NE(hookOf(a), nullptr);  // teleport and fence events count as hooked
  play(a);
}

}  // namespace
}  // namespace turrettest
