// Objectives: reading the groups and kinds from reader trees, evaluation on a
// manual mission clock, lists with goal counts and simultaneous goals, the
// announcements of a decided objective, display texts and objective sets.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Objectives.h"
#include "Valve.h"
#include "Waynet.h"
#include "qin.h"
#include "GameState.h"
#include "gcls.h"
#include "qlist.h"
#include "mission_fakes.h"

namespace {

using missiontest::fakeSound;

// Drives the objective code from short reader texts. read() parses whole groups into the five
// pointers, while one() builds a single objective; a test then changes the fake world, the clock,
// a valve or a node and calls Test() or Evaluate(). The results show in the return value, in the
// objective's fields and in what the fake recorded. A decided objective normally keeps its answer,
// so the false case is checked before the true one, and loops build a new objective for each case.
// Valves are found by name outside the fixture, so they are deleted after each test and between
// rounds that reuse a name.
class Objectives : public missiontest::MissionTest {
 protected:
  void TearDown() override {
    // The groups go first, while the valves and the base fixture are still up. Objectives held in
    // owned go later still, with the fixture object itself, so they outlive this call.
    ObjectivesFree(&desc, &primary, &secondary, &finalGroup, &fail);
    ValveDeleteAll();
    MissionTest::TearDown();
  }
  bool read(const std::string& text) {
    return ObjectivesRead(parse(text), &desc, &primary, &secondary, &finalGroup, &fail);
  }
  // One objective from "(kind (params))".
  CQObjective* one(const std::string& text) {
    QRdrNode* t = parse(text);
    // Slot 0 of the list is not an item: the kind sits at index 1 and its parameters at index 2. A
    // size below 3 therefore means that the pair is incomplete.
    if (!t || qRdrListSize(t) < 3) return nullptr;
    CQObjective* o = ObjectiveRead(&t->value.list[1]);
    // The fixture keeps ownership, so the returned pointer stays good for the whole test and
    // callers must not delete it. A null result is passed on as it is, for tests of text that
    // makes nothing.
    if (o) owned.emplace_back(o);
    return o;
  }
  void setValve(const char* name, int v) { CQValve::GetOrCreate(name)->SetValue(v); }

  // These start as null and are filled by read(). A group that is absent from the text, or ends up
  // with no objectives, leaves its pointer null.
  char* desc = nullptr;
  CQObjectiveList* primary = nullptr;
  CQObjectiveList* secondary = nullptr;
  CQObjectiveList* finalGroup = nullptr;
  CQObjectiveList* fail = nullptr;
  std::vector<std::unique_ptr<CQObjective>> owned;
};

TEST_F(Objectives, TimeLimitCompletesTheGroupAfterTheClockPassesIt) {
  ASSERT_TRUE(read("primary ( time_limit (30) )"));
  ASSERT_NE(primary, nullptr);
  EXPECT_EQ(secondary, nullptr);
  EXPECT_EQ(fail, nullptr);
  // The limit itself is not enough: 30.0 still answers false and 30.01 is the first value here to
  // answer true.
  for (float t : {0.0f, 29.9f, 30.0f}) {
    fake.clock = t;
    EXPECT_FALSE(primary->Evaluate(false)) << t;
  }
  EXPECT_TRUE(fake.printed.empty());
  fake.clock = 30.01f;
  EXPECT_TRUE(primary->Evaluate(false));
  // The objective has no text: only the group announces itself.
  EXPECT_EQ(fake.printed, std::vector<std::string>{"Completed: Primary Objectives"});
  // Evaluating a decided group again still answers true, but the count of printed lines stays at
  // one, so the announcement is not repeated.
  EXPECT_TRUE(primary->Evaluate(false));
  EXPECT_EQ(fake.printed.size(), 1u);
}

TEST_F(Objectives, TimeLimitIsTheListsFirstNumber) {
  // The number is found as a bare value, as the only item of a list, and behind a desc key whose
  // string is passed over.
  for (const char* form : {"time_limit 12", "time_limit ( 12.0 )", "time_limit ( desc (\"d\") 12 )"}) {
    CQObjective* o = one(form);
    ASSERT_NE(o, nullptr) << form;
    fake.clock = 12;
    EXPECT_FALSE(o->Test()) << form;
    fake.clock = 12.5f;
    EXPECT_TRUE(o->Test()) << form;
  }
  // With a description but no number there is no limit to wait for, so no objective is made.
  EXPECT_EQ(one("time_limit ( desc (\"d\") )"), nullptr);
}

TEST_F(Objectives, GroupsTakeTheirDefaultTextsOwnKeysAndTheTopDescription) {
  ASSERT_TRUE(read("desc (\"MSG_OBJ_DESTROY\") "
                   "secondary ( time_limit (5) ) "
                   "final ( desc (\"Hold the ridge\") visible (0) time_limit (5) ) "
                   "fail ( time_limit (5) ) "
                   "primary ( heat_warning () bogus_kind (1) )"));
  ASSERT_NE(desc, nullptr);
  // The key MSG_OBJ_DESTROY comes back as its display text, whereas plain text such as "Hold the
  // ridge" below is kept as written.
  EXPECT_STREQ(desc, "Destroy Enemy 'Trovs");
  ASSERT_TRUE(primary && secondary && finalGroup && fail);
  // A group without a desc of its own takes a fixed title; only the final group brings one here.
  EXPECT_STREQ(primary->text, "Primary Objectives");
  EXPECT_STREQ(secondary->text, "Secondary Objectives");
  EXPECT_STREQ(finalGroup->text, "Hold the ridge");
  EXPECT_STREQ(fail->text, "Fail Actions");
  EXPECT_EQ(finalGroup->visible, 0);
  EXPECT_EQ(primary->children.size(), 1u);  // the unknown kind gives nothing
  // One completed child is enough to decide the fail group.
  EXPECT_EQ(fail->goalCount, 1);
  EXPECT_TRUE(ObjectiveGroupsVisible(primary, secondary, finalGroup, fail));
  // At 6 seconds every limit of 5 has passed, but only the final group is evaluated. The visible
  // answer thus changes because of that group alone, although secondary and fail are still
  // undecided.
  fake.clock = 6;
  finalGroup->Evaluate(false);
  EXPECT_FALSE(ObjectiveGroupsVisible(primary, secondary, finalGroup, fail));
}

TEST_F(Objectives, NothingReadableAnswersFalseAndDropsEmptyGroups) {
  // The first group holds an unknown kind and the second a key name that is not accepted. Both
  // lose their only child, so neither group is kept.
  EXPECT_FALSE(read("primary ( nothing (1) ) fail ( key_press ( key (\"KEY_WIN\") ) )"));
  EXPECT_EQ(primary, nullptr);
  EXPECT_EQ(fail, nullptr);
  EXPECT_EQ(desc, nullptr);
}

TEST_F(Objectives, FailGroupFailsWhenEitherObjectiveCompletes) {
  for (const char* which : {"a", "b"}) {
    // Each round starts without groups or valves. Otherwise valve "a", set to 1 in the first
    // round, would still be set when "b" is meant to act alone.
    ObjectivesFree(&desc, &primary, &secondary, &finalGroup, &fail);
    ValveDeleteAll();
    ASSERT_TRUE(read("fail ( valve_change ( valve (\"a\") ) valve_change ( valve (\"b\") ) )"));
    ASSERT_NE(fail, nullptr);
    EXPECT_FALSE(fail->Evaluate(false));
    setValve(which, 1);
    EXPECT_TRUE(fail->Evaluate(false)) << which;
  }
}

TEST_F(Objectives, ListGoalCountAndSimultaneousGoals) {
  // The %s leaves room for one more key, so the two lists below differ only in whether
  // simultaneous is given.
  const char* kList =
      "obj_list ( goal_count (2) %s list ( valve_change ( valve (\"a\") ) valve_change ( valve (\"b\") ) "
      "valve_change ( valve (\"c\") ) ) )";
  char text[512];
  std::snprintf(text, sizeof text, kList, "");
  CQObjectiveList* l = one(text)->AsList();
  ASSERT_NE(l, nullptr);
  ASSERT_EQ(l->children.size(), 3u);
  setValve("a", 1);
  EXPECT_FALSE(l->Evaluate(false));
  setValve("a", 0);  // a stays decided
  // The goal count of 2 is reached by a and c, although a is back at 0 by now: without
  // simultaneous, goals met at different times add up.
  setValve("c", 1);
  EXPECT_TRUE(l->Evaluate(false));

  // The first list left c at 1, which would count as a goal for the second, so the valves are
  // dropped before it is built.
  ValveDeleteAll();
  std::snprintf(text, sizeof text, kList, "simultaneous (1)");
  CQObjectiveList* s = one(text)->AsList();
  ASSERT_NE(s, nullptr);
  setValve("a", 1);
  EXPECT_FALSE(s->Evaluate(false));
  EXPECT_EQ(s->children[0]->decided, 0);  // taken back: goals must hold together
  setValve("a", 0);
  // b alone is one goal of two, because a went back to 0 and its earlier success was taken back.
  // Only when a returns to 1 do both hold in the same evaluation.
  setValve("b", 1);
  EXPECT_FALSE(s->Evaluate(false));
  setValve("a", 1);
  EXPECT_TRUE(s->Evaluate(false));
}

TEST_F(Objectives, ListFailChildrenDecideFirstAndProgressSoundPlaysOnNewBest) {
  // The list names no sound of its own, so the default one is what the progress check finds in the
  // queue.
  fake.defaultSound = fakeSound(9);
  CQObjectiveList* l = one("obj_list ( list ( valve_change ( valve (\"a\") ) valve_change ( valve (\"b\") ) ) "
                           "fails ( valve_change ( valve (\"x\") ) ) )")
                           ->AsList();
  ASSERT_NE(l, nullptr);
  setValve("a", 1);
  // The first call decides a and raises the count from 0 to 1, which queues the sound. The second
  // finds the count still at 1 and queues nothing.
  EXPECT_FALSE(l->Evaluate(true));
  EXPECT_FALSE(l->Evaluate(true));
  ASSERT_EQ(fake.queued.size(), 1u);  // only the first time a count is reached
  EXPECT_EQ(fake.queued[0], std::make_pair(fakeSound(9), 0));
  // The fail child and the last missing goal come true before the same evaluation. Evaluate()
  // answers true because the list is decided, not because it succeeded; failed tells the two
  // apart.
  setValve("x", 1);
  setValve("b", 1);
  EXPECT_TRUE(l->Evaluate(true));
  EXPECT_EQ(l->failed, 1);
}

TEST_F(Objectives, ReachVelocityComparisons) {
  struct Case {
    const char* test;
    float speed;
    bool reached;
  };
  // Without a test key the speed must be at least the given velocity: 50 passes and 49.9 does not.
  // The comparison words are matched by case, so "lt" at 50 falls back to that rule, while "LT" at
  // 50 answers false.
  const Case cases[] = {
      {"", 50, true},         {"", 49.9f, false},       {"test (\"lt\")", 50, true},  // lower case: GE
      {"test (\"LT\")", 50, false}, {"test (\"LT\")", 49, true}, {"test (\"GT\")", 50, false},
      {"test (\"EQ\")", 50, true},  {"test (\"NE\")", 50, false}, {"test (\"LE\")", 50, true},
  };
  for (const Case& c : cases) {
    CQObjective* o = one(std::string("reach_velocity ( velocity (50) ") + c.test + " )");
    ASSERT_NE(o, nullptr) << c.test;
    fake.hudSpeed = c.speed;
    EXPECT_EQ(o->Test(), c.reached) << c.test << " at " << c.speed;
  }
  // The velocity is required; a comparison alone makes nothing.
  EXPECT_EQ(one("reach_velocity ( test (\"GT\") )"), nullptr);
  CQObjective* o = one("reach_velocity ( velocity (10) )");
  // 99 is far above the wanted 10, so the false answer can only come from the HUD not being shown.
  fake.hudSpeed = 99;
  fake.showsHud = false;  // only while the player's vehicle is followed and has a HUD
  EXPECT_FALSE(o->Test());
}

TEST_F(Objectives, InputKindsReadListValuesAndTestBitZero) {
  // Key display names come with the command map.
  ASSERT_NE(qInCmdMapCreate(4, "ObjectiveTestMap"), nullptr);
  // The destructor removes the command maps on each way out, including the early return of a
  // failed ASSERT.
  struct MapScope {
    ~MapScope() { qInCmdMapDestroyAll(); }
  } mapScope;
  struct Case {
    const char* text;
    QObjectiveKind kind;
    int key, joy, mouse;  // what makes it true
  };
  // Several key names join into one number: 512 | 0x1E is 542 for the first case. In the second,
  // the unknown third name adds nothing and does not spoil the two that were read. -1 marks a
  // device the case does not use.
  const Case cases[] = {
      {"key_press ( key (\"KEY_CTRL\" \"A\") )", QObjectiveKind::KeyPress, 512 | 0x1E, -1, -1},
      {"key_press ( key (\"KEY_SHIFT\" \"KEY_ALT\" \"nosuchkey\") )", QObjectiveKind::KeyPress, 1280, -1, -1},
      {"joystick_press ( button (3) )", QObjectiveKind::JoystickPress, -1, 3, -1},
      {"mouse_press ( button (\"RIGHT\") )", QObjectiveKind::MousePress, -1, -1, 2},
  };
  for (const Case& c : cases) {
    CQObjective* o = one(c.text);
    ASSERT_NE(o, nullptr) << c.text;
    EXPECT_EQ(o->Kind(), c.kind);
    // -1 matches none of the wanted inputs, so the objective must start out false before the
    // case's own value is set.
    fake.keyDown = fake.joyDown = fake.mouseDown = -1;
    EXPECT_FALSE(o->Test()) << c.text;
    fake.keyDown = c.key;
    fake.joyDown = c.joy;
    fake.mouseDown = c.mouse;
    EXPECT_TRUE(o->Test()) << c.text;
  }
  // Made of nothing: other "KEY_" names, bare values where a list is needed,
  // button 0, unknown buttons.
  for (const char* none : {"key_press ( key (\"KEY_WIN\") )", "key_press ( key \"A\" )",
                           "joystick_press ( button 3 )", "joystick_press ( button (0) )",
                           "mouse_press ( button (\"side\") )", "weapon_group_select ( group (6) )",
                           "weapon_group_select ( group 2 )", "User_Command ( cmd (\"NoSuchCommand\") )",
                           "weapon_fire ( weapon (\"NoSuchWeapon\") )"})
    EXPECT_EQ(one(none), nullptr) << none;
}

TEST_F(Objectives, VehicleKindsAnswerTheirDecidedFlagWithoutAVehicle) {
  CQObjective* heat = one("heat_warning ()");
  CQObjective* group = one("weapon_group_select ( group (2) )");
  CQObjective* area = one("reach_area ( point (100 0 0) radius (10) )");
  ASSERT_TRUE(heat && group && area);
  // All three conditions already hold: there is heat, group (2) in the text is index 1 in the
  // fake, and x = 95 lies 5 from the point with a radius of 10. The false answers below therefore
  // come from the missing vehicle alone.
  fake.heat = 1;
  fake.currentGroup = 1;
  fake.playerPosition = QVec3{95, 0, 0};
  fake.player = nullptr;
  EXPECT_FALSE(heat->Test());
  EXPECT_FALSE(group->Test());
  EXPECT_FALSE(area->Test());
  fake.player = missiontest::fakeVehicle(1);
  EXPECT_TRUE(heat->Test());
  EXPECT_TRUE(group->Test());
  EXPECT_TRUE(area->Test());
  fake.heat = 0;  // decided objectives stay decided
  EXPECT_TRUE(heat->Test());
}

TEST_F(Objectives, ReachAreaUsesAStrictRadiusAndFallsBackFromNavToPoint) {
  CQObjective* area = one("reach_area ( point (0 0 0) )");  // radius 25
  ASSERT_NE(area, nullptr);
  // A distance equal to the radius is still outside; 24.9 is inside.
  fake.playerPosition = QVec3{25.0f, 0, 0};
  EXPECT_FALSE(area->Test());
  fake.playerPosition = QVec3{24.9f, 0, 0};
  EXPECT_TRUE(area->Test());

  CQWaynet net("waynet_t", 0);
  QVec3 at{500, 0, 0};
  auto* alpha = new CQNavPoint("Alpha", "alpha", &at, nullptr, 0, false, true, false, false, false, false);
  net.AddNav(alpha);
  fake.waynet = &net;
  // The nav name matches regardless of case and wins over the point. Standing exactly on the point
  // at 0 answers false, while 490 is 10 away from the nav at 500 and so within the default radius
  // of 25.
  CQObjective* byNav = one("reach_area ( nav (\"ALPHA\") point (0 0 0) )");
  ASSERT_NE(byNav, nullptr);
  ASSERT_EQ(net.objectiveNavs.size(), 1u);  // registered as an objective nav
  fake.playerPosition = QVec3{0, 0, 0};
  EXPECT_FALSE(byNav->Test());
  fake.playerPosition = QVec3{490, 0, 0};
  EXPECT_TRUE(byNav->Test());
  // A name that is not in the net falls back to the point, and with no point either there is no
  // place to reach, so nothing is made.
  EXPECT_NE(one("reach_area ( nav (\"nowhere\") point (1 2 3) )"), nullptr);
  EXPECT_EQ(one("reach_area ( nav (\"nowhere\") )"), nullptr);
}

TEST_F(Objectives, DestroyEntityNamesSkipEveryCommonKey) {
  fake.addObject("tank1");
  fake.addObject("tank2");
  fake.sounds["boom"] = fakeSound(1);
  // A bare string in the list is a target name. A single name gives a plain objective, which takes
  // the desc as its own text.
  CQObjective* single = one("destroy_entity ( desc (\"Kill it\") \"tank1\" )");
  ASSERT_NE(single, nullptr);
  EXPECT_EQ(single->Kind(), QObjectiveKind::DestroyEntity);
  EXPECT_STREQ(single->text, "Kill it");

  // Two names give a list with one child for each. The desc, sound and persist value then belong
  // to the list, and the children show their entity names.
  CQObjective* two = one("destroy_entity ( desc (\"Both\") sound (\"boom\") persist (\"p\") \"tank1\" \"tank2\" )");
  ASSERT_NE(two, nullptr);
  CQObjectiveList* l = two->AsList();
  ASSERT_NE(l, nullptr);
  ASSERT_EQ(l->children.size(), 2u);  // the sound and persist values are not names
  EXPECT_STREQ(l->children[0]->text, "tank1");
  EXPECT_STREQ(l->children[1]->text, "tank2");
  EXPECT_STREQ(l->text, "Both");
  EXPECT_EQ(l->sound, fakeSound(1));
  EXPECT_STREQ(l->persist, "p");
  EXPECT_EQ(one("destroy_entity ( desc (\"x\") )"), nullptr);
}

TEST_F(Objectives, DestroyEntityNeedsTheTargetSeenBeforeItCountsGone) {
  fake.addObject("gate", missiontest::Object{{0, 0, 0}, 1, "North Gate"});
  // With no desc given, the text is built from the object's display name rather than from "gate".
  CQObjective* named = one("destroy_entity ( \"gate\" )");
  ASSERT_NE(named, nullptr);
  EXPECT_STREQ(named->text, "Destroy North Gate");
  // The bunker does not exist yet; the objective is made all the same and looks for its target
  // when tested.
  CQObjective* later = one("destroy_entity ( \"bunker\" )");
  CQObjective* disabled = one("destroy_entity ( \"gate\" )");
  ASSERT_TRUE(later && disabled);

  EXPECT_FALSE(later->Test());  // never found: undecided, not achieved
  EXPECT_FALSE(later->Test());
  EXPECT_FALSE(named->Test());
  fake.addObject("bunker");
  // This test is what finds the bunker. Without it, the removal below would look the same as a
  // target that was never there, and the answer would stay false.
  EXPECT_FALSE(later->Test());
  fake.removeObject("bunker");  // found once, then gone
  EXPECT_TRUE(later->Test());
  // A target that is still in the world but no longer enabled counts as destroyed.
  fake.object("gate")->enabled = 0;
  EXPECT_TRUE(disabled->Test());
}

TEST_F(Objectives, EntityKindsResolveTargetsByName) {
  CQTargetable* tank = fake.addObject("tank", missiontest::Object{{0, 0, 100}, 1, ""});
  CQObjective* target = one("target_object ( entity (\"tank\") )");
  CQObjective* view = one("view_object ( entity (\"tank\") )");
  // Here the entity is a bare string instead of a list, and it is read just as well.
  CQObjective* face = one("face_object ( entity \"tank\" )");
  ASSERT_TRUE(target && view && face);
  EXPECT_EQ(one("view_object ( )"), nullptr);
  // The tank lies straight ahead on z. The camera looks along x, for a dot of 0, and the player's
  // forward without its height points the opposite way, for a dot of -1.
  fake.cameraForward = QVec3{1, 0, 0};
  fake.playerForward = QVec3{0, 5, -1};
  EXPECT_FALSE(target->Test());
  EXPECT_FALSE(view->Test());
  EXPECT_FALSE(face->Test());
  fake.currentTarget = tank;
  fake.cameraForward = QVec3{0.1f, -3, 1};  // height does not count; dot 0.995
  fake.playerForward = QVec3{0.3f, 0, 1};   // dot 0.958
  EXPECT_TRUE(target->Test());
  EXPECT_TRUE(view->Test());
  // face_object turns down 0.958, so its limit lies above that value, while view_object has just
  // accepted 0.995.
  EXPECT_FALSE(face->Test());
}

TEST_F(Objectives, DecidedObjectiveAnnouncesItself) {
  fake.sounds["yes"] = fakeSound(1);
  fake.sounds["no"] = fakeSound(2);
  // The \n becomes a real line break in the data, and so the description is printed as two lines.
  CQObjective* o = one("time_limit ( 5 desc (\"Hold out\n%s%n and more\") sound (\"yes\") fail_sound (\"no\") "
                       "persist (\"held\") set_valve (\"done\" 7) )");
  ASSERT_NE(o, nullptr);
  fake.clock = 6;
  // Test() does more than answer: the call that decides the objective also prints, queues the
  // sound, stores the persist name, sets the valve to 7 and has the page built once.
  EXPECT_TRUE(o->Test());
  // The second line is shown as it stands: data is never a format.
  EXPECT_EQ(fake.printed, (std::vector<std::string>{"Completed: Hold out", "%s%n and more"}));
  ASSERT_EQ(fake.queued.size(), 1u);
  EXPECT_EQ(fake.queued[0], std::make_pair(fakeSound(1), 1));
  EXPECT_EQ(fake.persisted, std::vector<std::string>{"held"});
  EXPECT_EQ(CQValve::GetOrCreate("done")->GetValue(), 7);
  EXPECT_EQ(fake.pageBuilds, 1);

  struct Case {
    const char* keys;
    bool success;
    size_t prints, sounds;
  };
  // silent drops only the sound and visible (0) only the text, so the last case, which has both,
  // announces nothing. "off" is read as 0. The outcome picks between "Completed" with sound and
  // "Failed" with fail_sound.
  const Case cases[] = {
      {"", false, 1, 1}, {"silent (1)", true, 1, 0}, {"visible (0)", true, 0, 1}, {"visible (\"off\") silent (1)", false, 0, 0},
  };
  for (const Case& c : cases) {
    CQObjective* x = one(std::string("heat_warning ( desc (\"Cool\") sound (\"yes\") fail_sound (\"no\") ") + c.keys + ")");
    ASSERT_NE(x, nullptr);
    // The records still hold the previous case's output and would spoil the counts.
    fake.printed.clear();
    fake.queued.clear();
    x->SetStatus(true, c.success);
    EXPECT_EQ(fake.printed.size(), c.prints) << c.keys;
    if (c.prints) {
      EXPECT_EQ(fake.printed[0], c.success ? "Completed: Cool" : "Failed: Cool");
    }
    ASSERT_EQ(fake.queued.size(), c.sounds) << c.keys;
    if (c.sounds) {
      EXPECT_EQ(fake.queued[0].first, c.success ? fakeSound(1) : fakeSound(2));
    }
    EXPECT_EQ(x->failed, c.success ? 0 : 1);
  }
  // Without the player's vehicle the outcome is kept but not announced.
  CQObjective* quiet = one("heat_warning ( desc (\"Cool\") )");
  fake.printed.clear();
  fake.player = nullptr;
  quiet->SetStatus(true, true);
  EXPECT_EQ(quiet->decided, 1);
  EXPECT_TRUE(fake.printed.empty());
}

TEST_F(Objectives, DisplayTextJoinsTheNavPointAndFitsSixtyFourCharacters) {
  QVec3 at{0, 0, 0};
  CQNavPoint nav("Bravo", "b", &at, nullptr, 0, false, true, false, false, false, false);
  CQObjective* o = one("heat_warning ( desc (\"Cool down\") )");
  ASSERT_NE(o, nullptr);
  // The argument asks for the nav point as well, but with none set the description stands alone
  // and no separator is added.
  EXPECT_STREQ(o->GetDisplayText(true), "Cool down");
  o->nav = &nav;
  EXPECT_STREQ(o->GetDisplayText(false), "Cool down");
  EXPECT_STREQ(o->GetDisplayText(true), "Cool down  OP: Bravo");
  // Without a description the nav part is shown by itself, again with no leading spaces.
  o->SetText(nullptr);
  EXPECT_STREQ(o->GetDisplayText(true), "OP: Bravo");
  // The text alone overfills the 64 characters. It is cut to 63, which leaves one for the
  // terminator, and nothing of the nav point fits behind it.
  std::string longText(100, 'x');
  o->SetText(longText.c_str());
  EXPECT_EQ(std::string(o->GetDisplayText(true)), std::string(63, 'x'));
}

TEST_F(Objectives, ObjectiveSetsSelectStepAndClear) {
  CQObjectiveSets sets;
  for (int i = 0; i < 2; ++i) {
    CQObjectiveSet s;
    s.text = strdup(i ? "second" : "first");
    s.primary = new CQObjectiveList;
    EXPECT_EQ(sets.Add(s), i);
  }
  char* text = nullptr;
  CQObjectiveList *p = nullptr, *s = nullptr, *f = nullptr, *x = nullptr;
  // Adding sets does not select one, so there is no current set to hand out.
  EXPECT_EQ(sets.GetCurrent(&text, &p, &s, &f, &x), -1);
  EXPECT_EQ(text, nullptr);  // untouched
  // Only indices 0 and 1 exist; a choice outside them is answered with -1.
  EXPECT_EQ(sets.Select(5), -1);
  EXPECT_EQ(sets.Select(0), 0);
  EXPECT_EQ(sets.GetCurrent(&text, &p, &s, &f, &x), 0);
  EXPECT_STREQ(text, "first");
  // The caller gets the set's own pointer and not a copy, so the list still belongs to the set.
  EXPECT_EQ(p, sets.sets[0].primary);
  EXPECT_EQ(sets.Next(&text, &p, &s, &f, &x), 1);
  EXPECT_STREQ(text, "second");
  // Stepping past the last set drops the selection and nulls the outputs checked here, unlike
  // GetCurrent above, which left the text untouched when nothing was selected.
  EXPECT_EQ(sets.Next(&text, &p, &s, &f, &x), -1);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(sets.current, -1);
  sets.Clear();
  EXPECT_EQ(sets.Count(), 0);
}

TEST_F(Objectives, CampaignFailGroupProtectsTheFieldBases) {
  fake.gameType = kGameCampaign;
  fake.addObject("mobilehq_01");
  fake.addObject("mobilehq_02", missiontest::Object{{0, 0, 0}, 0, ""});  // already disabled
  fake.addObject("mobilehq_03", missiontest::Object{{0, 0, 0}, 1, "Depot Kilo"});
  // The text has no fail group, so whatever is in fail afterwards was added for the field bases.
  ASSERT_TRUE(read("primary ( heat_warning () )"));
  ASSERT_NE(fail, nullptr);  // made for the field bases
  EXPECT_STREQ(fail->text, "Fail Actions");
  EXPECT_EQ(fail->goalCount, 1);
  ASSERT_EQ(fail->children.size(), 1u);
  CQObjectiveList* bases = fail->children[0]->AsList();
  ASSERT_NE(bases, nullptr);
  EXPECT_STREQ(bases->text, "Failed to Protect Mobile Field Bases");
  // Three bases exist, but the one already disabled when the text is read is left out; otherwise
  // it would count as lost from the start.
  ASSERT_EQ(bases->children.size(), 2u);
  // A base without a display name gets a fixed text, and one with a name gets "Destroy" and that
  // name.
  EXPECT_STREQ(bases->children[0]->text, "Mobile Field Base Destroyed");
  EXPECT_STREQ(bases->children[1]->text, "Destroy Depot Kilo");
  EXPECT_FALSE(fail->Evaluate(false));
  // One of the two listed bases is now lost, which does not decide the inner list. Losing
  // mobilehq_01 as well does, and that list is the single goal the fail group needs.
  fake.object("mobilehq_03")->enabled = 0;
  EXPECT_FALSE(fail->Evaluate(false));  // the loss comes when every base is gone
  fake.object("mobilehq_01")->enabled = 0;
  EXPECT_TRUE(fail->Evaluate(false));

  // Without field bases nothing is added.
  CQObjectiveList* none = nullptr;
  ObjectivesAddFieldBaseGroup("x", &none);
  EXPECT_EQ(none, nullptr);
}

TEST_F(Objectives, InstantActionListsEnabledEnemies) {
  using missiontest::fakeVehicle;
  // To be listed, a vehicle must be on the enemy side, be enabled and not keep out of objectives.
  // Only 2 and 6 pass all three checks.
  fake.vehicles[fakeVehicle(2)] = {1u << 2, 1, false, ""};
  fake.vehicles[fakeVehicle(3)] = {1u << 2, 0, false, ""};  // disabled
  fake.vehicles[fakeVehicle(4)] = {1u << 1, 1, false, ""};  // a friend
  fake.vehicles[fakeVehicle(5)] = {1u << 2, 1, true, ""};   // keeps out of objectives
  fake.vehicles[fakeVehicle(6)] = {1u << 2, 1, false, "Sable Nine"};
  ObjectivesInstantAction(&primary, &secondary);
  ASSERT_NE(primary, nullptr);
  EXPECT_EQ(secondary, nullptr);
  ASSERT_EQ(primary->children.size(), 1u);
  CQObjectiveList* l = primary->children[0]->AsList();
  ASSERT_NE(l, nullptr);
  EXPECT_STREQ(l->text, "Destroy Enemy 'Trovs");
  ASSERT_EQ(l->children.size(), 2u);
  // A vehicle without a name is still listed, but has no text.
  EXPECT_EQ(l->children[0]->text, nullptr);
  EXPECT_STREQ(l->children[1]->text, "Destroy Sable Nine");
  EXPECT_FALSE(primary->Evaluate(false));
  // The vehicles are disabled after the list was built, so evaluation has to read their present
  // state.
  fake.vehicles[fakeVehicle(2)].enabled = 0;
  fake.vehicles[fakeVehicle(6)].enabled = 0;
  EXPECT_TRUE(primary->Evaluate(false));
  // With no enemy to list, no group is made and the pointer stays null.
  fake.vehicles.clear();
  CQObjectiveList* empty = nullptr;
  ObjectivesInstantAction(&empty, &empty);
  EXPECT_EQ(empty, nullptr);
}

// Kinds that read scene nodes, over a small scene.
class NodeObjectives : public Objectives {
 protected:
  void SetUp() override {
    Objectives::SetUp();
    qListPoolInit(0);
    gClsInit();
    world = gwWorldNew();
    gwNodeSetName(world, "World");
  }
  void TearDown() override {
    // Groups and valves are freed while the scene still stands, and the scene goes last.
    Objectives::TearDown();
    gClsSceneFree();
  }
  gwNode* node(const char* name, gwNode* parent, float x = 0) {
    gwNode* n = gwObject3DNew();
    gwNodeSetName(n, name);
    // The shift is relative to the parent, so the door and hinge below, made with x = 0, stay at
    // the base's 1000.
    gwObject3DTranslate(n, x, 0, 0);
    gwNodeAddChild(parent, n);
    return n;
  }
  gwNode* world = nullptr;
};

TEST_F(NodeObjectives, NodePathsStatesAndTheAimWalk) {
  gwNode* base = node("base", world, 1000);
  gwNode* door = node("door", base);
  gwNode* hinge = node("hinge", door);
  gwNodeSetActive(door, 1);
  // The names form a path from parent to child. The base has no child "nope", so the path leads
  // nowhere and nothing is made.
  EXPECT_EQ(one("node_change ( node (\"base\" \"nope\") )"), nullptr);
  // Without a state key the objective waits for the node to be inactive. The door starts active,
  // so only the second objective holds at first.
  CQObjective* closed = one("node_change ( node (\"base\" \"door\") )");
  CQObjective* open = one("node_change ( node (\"base\" \"door\") state (\"active\") )");
  ASSERT_TRUE(closed && open);
  EXPECT_TRUE(open->Test());
  EXPECT_FALSE(closed->Test());
  gwNodeSetActive(door, 0);
  EXPECT_TRUE(closed->Test());

  CQObjective* aim = one("aim_at_object ( node (\"door\") )");
  ASSERT_NE(aim, nullptr);
  // The walk goes from the aimed node up through its parents. The base lies above the door, so it
  // does not count, while the hinge below it does.
  fake.aimNode = base;
  EXPECT_FALSE(aim->Test());
  fake.aimNode = hinge;  // reached from the hinge by its one parent
  EXPECT_TRUE(aim->Test());

  // The base stands at 1000 with a radius of 10: 985 is 15 away and outside, 995 is 5 away and
  // inside.
  CQObjective* area = one("reach_area ( node (\"base\") radius (10) )");
  ASSERT_NE(area, nullptr);
  fake.playerPosition = QVec3{985, 0, 0};
  EXPECT_FALSE(area->Test());
  fake.playerPosition = QVec3{995, 0, 0};
  EXPECT_TRUE(area->Test());
}

TEST_F(NodeObjectives, SalvageOnSuccessAndConditionalSalvageEitherWay) {
  gwNode* cache = node("cache", world);
  gwNodeSetActive(cache, 1);
  const char* kText =
      "heat_warning ( desc (\"Cool\") salvage ( ammo ((AC10 40)) ) "
      "cond_salvage ( node_state ( node (\"cache\") state (\"active\") salvage ( ammo ((SRM2 12)) ) ) "
      "node_state ( node (\"cache\") salvage ( ammo ((LRM5 10)) ) ) "
      "node_state ( node (\"nowhere\") salvage ( ammo ((LRM5 10)) ) ) ) )";
  for (bool success : {true, false}) {
    CQObjective* o = one(kText);
    ASSERT_NE(o, nullptr);
    ASSERT_NE(o->salvage, nullptr);
    ASSERT_EQ(o->conditionalSalvage.size(), 2u);  // the entry without its node is skipped
    fake.printed.clear();
    fake.salvageAdds = 0;
    // The cache is active, so the SRM2 entry holds, while the LRM5 entry without a state wants it
    // inactive and gives nothing. Success thus adds two lots, the objective's own and SRM2, and
    // failure adds only SRM2.
    o->SetStatus(true, success);
    // Awarded salvage only on success; the entry whose condition holds either way.
    EXPECT_EQ(fake.salvageAdds, success ? 2 : 1) << success;
    // One line announces the outcome and each lot adds its own: 1 + 2 on success, 1 + 1 on
    // failure.
    ASSERT_EQ(fake.printed.size(), success ? 3u : 2u) << success;
    EXPECT_EQ(fake.printed.back().rfind("Salvaged: ", 0), 0u) << fake.printed.back();
    // Awarded salvage is taken off the objective, so it cannot be given twice. After a failure it
    // stays, but the conditional entries are cleared either way.
    EXPECT_EQ(o->salvage == nullptr, success);
    EXPECT_TRUE(o->conditionalSalvage.empty());
  }
}

TEST_F(Objectives, KindNamesCoverEveryKind) {
  EXPECT_STREQ(ObjectiveKindName(QObjectiveKind::DestroyEntity), "destroy_entity");
  EXPECT_STREQ(ObjectiveKindName(QObjectiveKind::UserCommand), "User_Command");
  EXPECT_STREQ(ObjectiveKindName(QObjectiveKind::WeaponGroupSelect), "weapon_group_select");
  // Sets is a value of the enum without a name in the reader text, so callers must be ready for
  // null.
  EXPECT_EQ(ObjectiveKindName(QObjectiveKind::Sets), nullptr);
}

}  // namespace
