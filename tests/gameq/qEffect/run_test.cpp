// The animation run time and the event handlers on a small scene: time
// bases, loops, if/else, the event codes, stop, reset, pause, finish,
// instances, gates, and scripts or indices that are corrupt.
#include <cmath>
#include <functional>

#include "anim_support.h"

namespace animtest {
namespace {

// Events that move the root: x + dx (added).
std::string moveX(float dx, int base = 1, float time = 0) {
  // The base picks the clock and the time a moment on it. Byte 12 set to 1 makes the vector at 16
  // an offset instead of a position. At 28, -100 stands for the animation's own root; 0 at 30
  // gives no reference node.
  return "(7 " + std::to_string(base) + " " + std::to_string(time) + " (u8 12 1) (f 16 " + std::to_string(dx) +
         " 0.0 0.0) (i16 28 -100) (i16 30 0))";
}
std::string moveY(float dy) {
  // Works on y, so a test can count these apart from the moves along x.
  return "(7 1 0.0 (u8 12 1) (f 16 0.0 " + std::to_string(dy) + " 0.0) (i16 28 -100) (i16 30 0))";
}

class AnimRun : public AnimTest {
 protected:
  // EXPECT records a missing name but does not leave the function, so the returned pointer still
  // has to be tested. A null root starts the definition on the root it was bound to.
  QAnimDef* start(const char* name = "door") {
    QAnimDef* d = qEffAnimFindByName(name);
    EXPECT_NE(d, nullptr);
    return qEffAnimStartOnNode(d, nullptr, nullptr);
  }
};

TEST_F(AnimRun, EachTimeBaseFiresOnItsClock) {
  // The first event fires at 0.2 s (frame 2); the second waits 0.35 s on its
  // time base: the animation clock (frame 4), the sequence clock begun by the
  // first event (frame 5), or the time since the first event (frame 6).
  const struct {
    int base;
    int frame;
  } cases[] = {{1, 4}, {2, 5}, {3, 6}};
  // A frame is 0.1 s. On base 1, 0.35 s is first passed at 0.4 s, in frame 4. On base 3 the event
  // is due at 0.2 + 0.35 = 0.55 s, in frame 6.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base);
    gwNode* door = node("Door");
    ASSERT_EQ(load(oneSequence(moveX(1, 1, 0.2f) + moveX(10, c.base, 0.35f))), 0);
    ASSERT_NE(start(), nullptr);
    int fired = 0;
    for (int f = 1; f <= 8 && !fired; ++f) {
      frame();
      // The first event brings x to 1 and the second to 11, so a value above 5 means that the
      // second has fired. The loop ends there and keeps the frame number.
      if (at(door).x > 5) fired = f;
      if (f == 2) {
        EXPECT_FLOAT_EQ(at(door).x, 1.0f);
      }
    }
    EXPECT_EQ(fired, c.frame);
    // The definitions point at the bound nodes, so they go before the node does. Removing the node
    // lets the next case bind to its own new "Door".
    qEffAnimFreeAll();
    gwNodeRemoveChild(world, door);
  }
}

TEST_F(AnimRun, LoopsRepeatTheirEventsThenGoOn) {
  gwNode* door = node("Door");
  // The loop event holds the total number of passes, not of repeats: with 3 the move runs three
  // times and x ends at 3. The move along y stands after the loop and must run once.
  ASSERT_EQ(load(oneSequence(moveX(1) + "(30 1 0.0 (i32 12 1) (i16 16 3)) " + moveY(1))), 0);
  QAnimDef* d = start();
  ASSERT_NE(d, nullptr);
  frame(6);
  EXPECT_FLOAT_EQ(at(door).x, 3.0f);
  EXPECT_FLOAT_EQ(at(door).y, 1.0f);
  EXPECT_EQ(d->state, kQAnimStopped);
}

TEST_F(AnimRun, EndlessLoopRunsOncePerFrameAndHoldsItsClock) {
  gwNode* door = node("Door");
  ASSERT_EQ(load(oneSequence(moveX(1) + "(30 1 0.0 (i32 12 1) (i16 16 -1))")), 0);
  QAnimDef* d = start();
  ASSERT_NE(d, nullptr);
  // Jumping back ends the work of the frame. Without that rule an endless loop would never hand
  // control back, and x would not equal the number of frames.
  frame(20);
  EXPECT_FLOAT_EQ(at(door).x, 20.0f);
  // Puts the clock beyond its limit by hand, since reaching 90000 s in steps of 0.1 s would take
  // 900000 frames. The run has to survive the correction.
  d->clock = 90000.0f;
  frame();
  EXPECT_LE(d->clock, 86400.0f);
  EXPECT_EQ(d->state, kQAnimRunning);
}

TEST_F(AnimRun, IfElseRunsExactlyOneBranch) {
  // Code 31 opens the test, 33 tests again, 32 is the else and 34 closes the block. The flags at
  // 12 select the kind of condition and the value at 20 is what it compares with.
  auto cond = [](const char* flags, const char* v) {
    return std::string("(31 1 0.0 (i32 12 ") + flags + ") (f 20 " + v + "))";
  };
  auto elseIf = [](const char* flags, const char* v) {
    return std::string("(33 1 0.0 (i32 12 ") + flags + ") (f 20 " + v + " 200.0))";
  };
  const struct {
    const char* what;
    std::string events;
    // The branches add 1, 10 or 100, so x tells which of them ran; then and else together would
    // give 11. y becomes 1 when the move after the closing event ran as well.
    float x, y;
  } cases[] = {
      {"health at most 150: then", cond("2048", "150.0") + moveX(1) + "(32 1 0.0)" + moveX(10) + "(34 1 0.0)" + moveY(1),
       1, 1},
      {"health at most 50: else", cond("2048", "50.0") + moveX(1) + "(32 1 0.0)" + moveX(10) + "(34 1 0.0)" + moveY(1),
       10, 1},
      {"else-if taken", cond("2048", "50.0") + moveX(1) + elseIf("4096", "90.0") + moveX(100) + "(32 1 0.0)" +
                            moveX(10) + "(34 1 0.0)" + moveY(1),
       100, 1},
      {"random below 1: always", cond("1", "1.0") + moveX(1) + "(34 1 0.0)", 1, 0},
      {"random below -1: never", cond("1", "-1.0") + moveX(1) + "(34 1 0.0)" + moveY(1), 0, 1},
      {"false with no end: the sequence ends", cond("2048", "50.0") + moveX(1) + moveY(1), 0, 0},
      {"no condition flag: false", cond("0", "1.0") + moveX(1) + "(34 1 0.0)", 0, 0},
  };
  // Health is 100 in all cases. "At most 150" holds and x gets 1. "At most 50" fails, so control
  // jumps to the next 33 or 32. With no closing event there is nowhere to jump to, and the last
  // move is not reached either.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    gwNode* door = node("Door");
    ASSERT_EQ(load(oneSequence(c.events, "HEALTH (100.0 100.0)")), 0);
    ASSERT_NE(start(), nullptr);
    frame(3);
    EXPECT_FLOAT_EQ(at(door).x, c.x);
    EXPECT_FLOAT_EQ(at(door).y, c.y);
    qEffAnimFreeAll();
    gwNodeRemoveChild(world, door);
  }
}

// Starts at -1 because 0 is a real reason, the one passed when a run stops.
int gReason = -1;
int gCalls = 0;
// Passed as a plain function, so it reports through globals: the last reason and the number of
// calls. Tests set these again before they rely on them.
void remember(QAnimDef*, void*, int32_t reason) {
  gReason = reason;
  ++gCalls;
}

TEST_F(AnimRun, EventCodesActOnTheScene) {
  // In the events below, reference 1 is "Panel" and 2 is "Loose", while light 1 and sound node 1
  // are "Lamp" and "Hum". -100 stands for the root "Door".
  const char* refs = "REFS ( (\"Panel\" 0 0) (\"Loose\" 0 0) ) LIGHTS (\"Lamp\") SOUNDNODES (\"Hum\")";
  struct Case {
    const char* what;
    // Becomes the whole script of the sequence "main". Names at offset 12 fill 32 bytes, and the
    // index after them is a shortcut: where it is out of range, the entry is looked up by name.
    std::string events;
    // Called after five frames. By then most short scripts have finished, so the check sees the
    // state the run left behind.
    std::function<void(gwNode* door, gwNode* panel, gwNode* loose, QAnimDef* d)> check;
  } cases[] = {
      {"6 active off", "(6 1 0.0 (i32 12 0) (i16 16 1))",
       [](gwNode*, gwNode* p, gwNode*, QAnimDef*) { EXPECT_FALSE(p->flags & kGwNodeActive); }},
      {"7 place", "(7 1 0.0 (u8 12 0) (f 16 1.0 2.0 3.0) (i16 28 1) (i16 30 0))",
       [](gwNode*, gwNode* p, gwNode*, QAnimDef*) {
         // Byte 12 is 0 here, so the vector replaces the position instead of being added to it.
         EXPECT_FLOAT_EQ(at(p).x, 1.0f);
         EXPECT_FLOAT_EQ(at(p).z, 3.0f);
       }},
      {"7 at the root's origin", "(7 1 0.0 (u8 12 0) (f 16 0.0 1.0 0.0) (i16 28 2) (i16 30 -100))",
       [](gwNode*, gwNode*, gwNode* l, QAnimDef*) {
         // With -100 as reference node, the vector (0, 1, 0) counts from the root at (5, 0, 0) and
         // gives (5, 1, 0).
         EXPECT_FLOAT_EQ(at(l).x, 5.0f);
         EXPECT_FLOAT_EQ(at(l).y, 1.0f);
       }},
      {"8 scale", "(8 1 0.0 (f 12 2.0 3.0 4.0) (i16 24 1))",
       [](gwNode*, gwNode* p, gwNode*, QAnimDef*) {
         float x, y, z;
         gwObject3DGetScale(p, &x, &y, &z);
         EXPECT_FLOAT_EQ(y, 3.0f);
       }},
      {"9 rotate", "(9 1 0.0 (i32 12 0) (f 16 0.5 0.0 0.0) (i16 28 1) (i16 30 0))",
       [](gwNode*, gwNode* p, gwNode*, QAnimDef*) {
         float x, y, z;
         gwObject3DGetRotate(p, &x, &y, &z);
         EXPECT_FLOAT_EQ(x, 0.5f);
       }},
      {"11 translation over 0.3 s", "(11 1 0.0 (u8 12 1) (i32 16 1) (f 32 0.0 0.0 0.0 3.0 0.0 0.0 10.0 0.0 0.0) (f 140 0.3))",
       [](gwNode*, gwNode* p, gwNode*, QAnimDef*) { EXPECT_NEAR(at(p).x, 3.0f, 1e-5); }},
      {"13 opacity", "(13 1 0.0 (i16 12 1) (i16 14 1) (f 16 0.25) (i16 20 1))",
       [](gwNode*, gwNode* p, gwNode*, QAnimDef*) {
         // Both start values differ from the expected ones, so the checks fail if a getter writes
         // nothing.
         float o = 0;
         int on = 0;
         gwObject3DGetOpacity(p, &o);
         gwObject3DGetOpacityIsSet(p, &on);
         EXPECT_FLOAT_EQ(o, 0.25f);
         EXPECT_EQ(on, 1);
       }},
      {"15 add child once", "(15 1 0.0 (i16 12 1) (i16 14 2)) (15 1 0.0 (i16 12 1) (i16 14 2))",
       [](gwNode*, gwNode* p, gwNode* l, QAnimDef*) {
         // The second event finds "Loose" already among the children and must not link it again.
         EXPECT_EQ(p->childCount, 1);
         EXPECT_EQ(p->children[0], l);
       }},
      {"16 remove child", "(16 1 0.0 (i16 12 -100) (i16 14 1))",
       [](gwNode* d, gwNode* p, gwNode*, QAnimDef*) {
         // Looks at both ends of the link, since parent and child each keep a count.
         EXPECT_EQ(d->childCount, 0);
         EXPECT_EQ(p->parentCount, 0);
       }},
      {"28 fog", "(28 1 0.0 (u8 44 9) (i32 48 2) (f 72 10.0 500.0))",
       [this](gwNode*, gwNode*, gwNode*, QAnimDef*) {
         int32_t state = 0;
         float n = 0, f = 0;
         gwWorldGetFogState(world, &state);
         gwWorldGetFogRange(world, &n, &f);
         EXPECT_EQ(state, 2);
         EXPECT_FLOAT_EQ(f, 500.0f);
       }},
      {"35 game event", "(35 1 0.0 (i32 12 42))",
       [](gwNode*, gwNode*, gwNode*, QAnimDef*) { EXPECT_EQ(gReason, 0); /* the stop came last */ }},
      {"4 light twice is in the world once",
       "(4 1 0.0 (s 12 32 \"Lamp\") (i32 52 1)) (4 1 0.0 (s 12 32 \"Lamp\") (i32 52 1)) (34 1 9.0)",
       [this](gwNode*, gwNode*, gwNode*, QAnimDef* d) {
         // The event at 9 s keeps the run alive after the five frames; otherwise the light would
         // already have been taken out.
         EXPECT_EQ(static_cast<gwWorldData*>(world->classData)->lightCount, 1);
         EXPECT_EQ(d->lights[1].inWorld, 1);
         qEffAnimStop(d);  // the end of the run takes it out again
         EXPECT_EQ(static_cast<gwWorldData*>(world->classData)->lightCount, 0);
         EXPECT_EQ(d->lights[1].inWorld, 0);
       }},
      {"2 sound node on", "(2 1 0.0 (s 12 32 \"Hum\") (i32 52 1) (i32 48 1) (f 60 1.0 2.0 3.0))",
       [](gwNode*, gwNode*, gwNode*, QAnimDef* d) {
         float x = 0, y = 0, z = 0;
         gwSoundGetTranslate(d->soundNodes[1].object, &x, &y, &z);
         EXPECT_FLOAT_EQ(y, 2.0f);
       }},
      {"22 enables an armed sequence", "(22 1 0.0 (s 12 32 \"armed\") (i32 44 -7))",
       [](gwNode* d, gwNode*, gwNode*, QAnimDef*) { EXPECT_FLOAT_EQ(at(d).x, 6.0f); }},
      {"23 ends another sequence", "(23 1 0.0 (s 12 32 \"armed\") (i32 44 0)) (22 1 0.0 (s 12 32 \"armed\"))",
       [](gwNode* d, gwNode*, gwNode*, QAnimDef*) { EXPECT_FLOAT_EQ(at(d).x, 5.0f); }},
      {"23 ends its own sequence", "(23 1 0.0 (s 12 32 \"main\") (i32 44 0)) (6 1 0.0 (i32 12 0) (i16 16 1))",
       [](gwNode*, gwNode* p, gwNode*, QAnimDef*) { EXPECT_TRUE(p->flags & kGwNodeActive); }},
      {"27 holds by name: the run ends held", "(27 1 0.0 (s 12 32 \"door\") (i32 44 0))",
       [](gwNode*, gwNode*, gwNode*, QAnimDef* d) { EXPECT_EQ(d->state, kQAnimHeld); }},
      // Indices out of range change nothing.
      {"bad references", "(6 1 0.0 (i32 12 0) (i16 16 99)) (7 1 0.0 (f 16 1.0 1.0 1.0) (i16 28 -5) (i16 30 300)) "
                         "(15 1 0.0 (i16 12 1) (i16 14 32000)) (8 1 0.0 (f 12 0.0 0.0 0.0) (i16 24 3))",
       [](gwNode*, gwNode* p, gwNode*, QAnimDef*) {
         // The list has entries 0 to 2, so index 3 in the scale event is the first one beyond it.
         // The others, 99, -5, 300 and 32000, lie further out on both sides.
         EXPECT_TRUE(p->flags & kGwNodeActive);
         EXPECT_EQ(p->childCount, 0);
       }},
      {"bad entries", "(1 1 0.0 (i16 12 50) (i16 14 1)) (3 1 0.0 (i16 12 7)) (38 1 0.0 (i32 12 1000)) "
                      "(4 1 0.0 (s 12 32 \"\") (i32 44 9999) (i32 52 1)) (2 1 0.0 (s 12 32 \"\") (i32 44 -3) (i32 52 1))",
       [](gwNode*, gwNode*, gwNode*, QAnimDef* d) {
         // The light's cached index was out of range: it was found (here: added) by its name.
         EXPECT_EQ(d->lights.size(), 3u);
       }},
      {"bad sequence, slot and definition indices",
       "(22 1 0.0 (s 12 32 \"nothing\") (i32 44 1000)) (25 1 0.0 (s 12 32 \"nothing\") (i16 44 999) (i16 46 32000)) "
       "(26 1 0.0 (s 12 32 \"nothing\") (i32 44 30000)) (24 1 0.0 (s 12 32 \"nothing\") (i16 48 -4) (i16 50 77)) "
       "(19 1 0.0 (i32 12 1) (s 16 32 \"nothing\") (i16 48 30000) (i16 50 -2)) "
       "(41 1 0.0 (u8 12 65 65 65 65 65 65 65 65 65 65) (i16 22 -200))",
       [](gwNode*, gwNode*, gwNode*, QAnimDef* d) { EXPECT_EQ(d->state, kQAnimStopped); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gReason = -1;
    gwNode* door = node("Door", nullptr, 5, 0, 0);
    gwNode* panel = node("Panel", door);
    gwNode* loose = node("Loose");
    // "armed" has initial status 3 and waits until event 22 enables it. It then moves the root
    // from x = 5 to 6, which the cases for 22 and 23 look for.
    const std::string text = "ANIMATIONS ( ( NAME \"door\" ROOT \"Door\" OBJECT \"Door\" " + std::string(refs) +
                             " SEQUENCES ( (NAME \"main\" EVENTS ( " + c.events + " )) "
                             "(NAME \"armed\" INITIAL 3 EVENTS ( " + moveX(1) + " )) ) ) )";
    ASSERT_EQ(load(text), 0);
    // The callback setter hands back the definition it was given, so start and registration fit in
    // one step before the first frame.
    QAnimDef* d = qEffAnimSetCallback(start(), remember, nullptr);
    ASSERT_NE(d, nullptr);
    frame(5);
    c.check(door, panel, loose, d);
    // A bad index costs the event its effect but leaves the definition usable, unlike a corrupt
    // event header, which invalidates it.
    EXPECT_NE(d->state, ANIM_STATE_INVALID);
    qEffAnimFreeAll();
    // After event 15 "Loose" has two parents, the world and "Panel". The loops take the first
    // entry off until the count is 0, because the list shrinks with each removal.
    for (gwNode* n : {door, loose})
      while (n->parentCount) gwNodeRemoveChild(n->parents[0], n);
    while (panel->parentCount) gwNodeRemoveChild(panel->parents[0], panel);
    while (panel->childCount) gwNodeRemoveChild(panel, panel->children[0]);
  }
}

TEST_F(AnimRun, GameEventsReachTheCallback) {
  node("Door");
  ASSERT_EQ(load(oneSequence("(35 1 0.0 (i32 12 42)) (35 2 0.25 (i32 12 43))", "FLAGS 16")), 0);
  QAnimDef* d = qEffAnimFindByName("door");
  std::vector<int32_t> seen;
  // Lists the event values in script order before the animation has been started. The lambda
  // captures nothing, so that it converts to a plain function pointer; the vector travels through
  // the user argument.
  qEffAnimForEachGameEvent(
      d, [](QAnimDef*, void* user, int32_t v) { static_cast<std::vector<int32_t>*>(user)->push_back(v); }, &seen);
  EXPECT_EQ(seen, (std::vector<int32_t>{42, 43}));
  // Null begins the walk and the previous result continues it; null comes back at the end.
  EXPECT_EQ(qEffAnimNextWithGameEvents(nullptr), d);
  EXPECT_EQ(qEffAnimNextWithGameEvents(d), nullptr);
  gCalls = 0;
  qEffAnimSetCallback(start(), remember, nullptr);
  frame();
  EXPECT_EQ(gReason, 42);
  // The second event waits for 0.25 s on the sequence clock, and the run stops after it. Two more
  // frames cover both.
  frame(2);
  EXPECT_EQ(gCalls, 3);  // 42, 43, then the stop
  EXPECT_EQ(gReason, 0);
}

TEST_F(AnimRun, CorruptScriptsInvalidateTheDefinitionOnly) {
  // One event with a code that does not run, one with time base 9 where the clocks are 1 to 3, and
  // the codes 0 and 46. The loader accepts all four; the definition becomes invalid when the run
  // reaches the event.
  for (const char* events : {"(29 1 0.0)", "(6 9 0.0 (i32 12 0) (i16 16 -100))", "(0 1 0.0)", "(46 1 0.0)"}) {
    SCOPED_TRACE(events);
    gwNode* door = node("Door");
    ASSERT_EQ(load(oneSequence(events)), 0);
    QAnimDef* d = start();
    ASSERT_NE(d, nullptr);
    frame(3);
    EXPECT_EQ(d->state, ANIM_STATE_INVALID);
    EXPECT_EQ(qEffAnimFindByName("door"), nullptr);
    // The pointer can still be passed in, but an invalid definition neither starts nor resets.
    EXPECT_EQ(qEffAnimStartOnNode(d, nullptr, nullptr), nullptr);
    EXPECT_EQ(qEffAnimReset(d, nullptr, 1), -1);
    qEffAnimFreeAll();
    gwNodeRemoveChild(world, door);
  }
}

TEST_F(AnimRun, StopResetPauseAndFinish) {
  gwNode* door = node("Door", nullptr, 1, 0, 0);
  ASSERT_EQ(load(R"(ANIMATIONS (
      ( NAME "move" ROOT "Door" OBJECT "Door" FLAGS 65536 NODES ( ("Door" 0 0) )
        SEQUENCES ( (NAME "s" EVENTS ( (7 1 0.0 (u8 12 1) (f 16 1.0 0.0 0.0) (i16 28 -100) (i16 30 0))
                                       (34 1 5.0) )) ) )
      ( NAME "delayed" ROOT "Door" OBJECT "Door" FLAGS 65536 STOPDELAY 2.0 NODES ( ("Door" 0 0) )
        SEQUENCES ( (NAME "s" EVENTS ( (7 1 0.0 (u8 12 1) (f 16 1.0 0.0 0.0) (i16 28 -100) (i16 30 0))
                                       (34 1 5.0) )) ) )
      ( NAME "once" ROOT "Door" OBJECT "Door" STOPDELAY -99.0 )
      ( NAME "empty" ROOT "Door" OBJECT "Door" ) ))"),
            0);
  QAnimDef* move = qEffAnimFindByName("move");
  // On its own root the definition itself runs, so the same pointer comes back and no instance is
  // made.
  ASSERT_EQ(qEffAnimStartOnNode(move, nullptr, nullptr), move);
  frame(2);
  // The script adds 1 once, from x = 1 to 2. Its event at 5 s then keeps the animation running
  // through the calls that follow.
  EXPECT_FLOAT_EQ(at(door).x, 2.0f);
  // A second start on the root it runs on is refused.
  EXPECT_EQ(qEffAnimStartOnNode(move, door, nullptr), nullptr);
  // Held while running: the run goes on, starts are refused.
  EXPECT_EQ(qEffAnimPause(move), 0);
  EXPECT_EQ(move->state, kQAnimHeldRunning);
  EXPECT_EQ(qEffAnimStartOnNode(move, nullptr, nullptr), nullptr);
  gCalls = 0;
  qEffAnimSetCallback(move, remember, nullptr);
  EXPECT_EQ(qEffAnimStop(move), 0);  // no delay: stopped at once, held
  EXPECT_EQ(move->state, kQAnimHeld);
  EXPECT_EQ(gCalls, 1);
  EXPECT_FLOAT_EQ(at(door).x, 2.0f);  // the final node state stays
  // Resume: out of hold and reset with the saved node states.
  EXPECT_EQ(qEffAnimResume(move, nullptr), 0);
  EXPECT_EQ(move->state, kQAnimIdle);
  // The entry in NODES gives the reset the root's saved position, x = 1, to put back.
  EXPECT_FLOAT_EQ(at(door).x, 1.0f);
  EXPECT_EQ(qEffAnimStop(nullptr), -1);

  // A stop with a delay tells the game at once and resets 2 s later.
  QAnimDef* delayed = qEffAnimFindByName("delayed");
  ASSERT_NE(qEffAnimStartOnNode(delayed, nullptr, nullptr), nullptr);
  frame();
  EXPECT_FLOAT_EQ(at(door).x, 2.0f);
  gCalls = 0;
  qEffAnimSetCallback(delayed, remember, nullptr);
  qEffAnimStop(delayed);
  EXPECT_EQ(gCalls, 1);
  EXPECT_EQ(delayed->state, kQAnimRunning);
  // 19 frames are 1.9 s and two more make 2.1 s. A frame of room on each side of the 2 s delay
  // keeps rounding in the summed steps from deciding the result.
  frame(19);
  EXPECT_EQ(delayed->state, kQAnimRunning);
  frame(2);
  EXPECT_EQ(delayed->state, kQAnimIdle);
  EXPECT_FLOAT_EQ(at(door).x, 1.0f);
  // The reset after the delay makes no second call, as the callback already ran when the stop was
  // asked for.
  EXPECT_EQ(gCalls, 1);
  // In immediate mode both happen at once.
  ASSERT_NE(qEffAnimStartOnNode(delayed, nullptr, nullptr), nullptr);
  frame();
  qEffAnimSetImmediateStop(1);
  qEffAnimStop(delayed);
  // The mode is a switch for the whole module, not for one definition, so it is turned off as soon
  // as the stop is done.
  qEffAnimSetImmediateStop(0);
  EXPECT_EQ(delayed->state, kQAnimIdle);
  EXPECT_FLOAT_EQ(at(door).x, 1.0f);

  // Stop delay -99: no restart while stopped, but from idle.
  QAnimDef* once = qEffAnimFindByName("once");
  ASSERT_NE(qEffAnimStartOnNode(once, nullptr, nullptr), nullptr);
  frame();  // no sequences: stopped in its first tick
  EXPECT_EQ(once->state, kQAnimStopped);
  EXPECT_EQ(qEffAnimStartOnNode(once, nullptr, nullptr), nullptr);
  // The reset takes the definition from stopped to idle, the state from which the start below is
  // accepted.
  EXPECT_EQ(qEffAnimReset(once, nullptr, 0), 0);
  EXPECT_EQ(once->state, kQAnimIdle);
  EXPECT_NE(qEffAnimStartOnNode(once, nullptr, nullptr), nullptr);
}

TEST_F(AnimRun, InstancesRunOnOtherRoots) {
  gwNode* a = node("Door");
  gwNode* b = node("Door2");
  ASSERT_EQ(load(oneSequence(moveX(1) + "(34 1 5.0)")), 0);
  QAnimDef* d = qEffAnimFindByName("door");
  ASSERT_EQ(qEffAnimStartOnNode(d, nullptr, nullptr), d);
  // The definition is busy on its own root, so a start on another root makes a separate instance,
  // linked behind the definition through next.
  QAnimDef* other = qEffAnimStartOnNode(d, b, nullptr);
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other, d);
  EXPECT_EQ(d->next, other);
  EXPECT_EQ(qEffAnimGetRootNode(other), b);
  frame();
  EXPECT_FLOAT_EQ(at(a).x, 1.0f);
  EXPECT_FLOAT_EQ(at(b).x, 1.0f);
  EXPECT_EQ(qEffAnimStartOnNode(d, b, nullptr), nullptr);  // already runs there
  // Stops the instance that runs on this root; the definition on the other root must go on.
  EXPECT_EQ(qEffAnimStopAllOnNode(b, 1, 0), 0);
  EXPECT_EQ(other->state, kQAnimStopped);
  EXPECT_EQ(d->state, kQAnimRunning);
  EXPECT_EQ(qEffAnimStopAll(1), 0);
  EXPECT_EQ(d->state, kQAnimStopped);
}

TEST_F(AnimRun, RangeGateRunsOnlyInsideItsBand) {
  gwNode* door = node("Door");
  // The two bounds are squared distances. A viewer 15 units away gives 225, inside 100 to 400; one
  // at 25 units gives 625, outside.
  ASSERT_EQ(load(oneSequence(moveX(1) + "(30 1 0.0 (i32 12 1) (i16 16 -1))", "FLAGS 2 RANGE (100.0 400.0)")), 0);
  ASSERT_NE(start(), nullptr);
  frame(3);
  EXPECT_FLOAT_EQ(at(door).x, 0.0f);  // no viewer
  QVec3 near{0, 0, 15};
  qEffAnimSetViewPoint(&near);
  frame();
  EXPECT_FLOAT_EQ(at(door).x, 1.0f);
  QVec3 far{0, 0, 25};
  qEffAnimSetViewPoint(&far);
  frame(12);  // the gate sleeps between tests, and never passes
  const float x = at(door).x;
  // An upper bound instead of an exact value, because the gate is not tested in every frame and a
  // few passes may still get through. The second wait then shows that x has come to rest.
  EXPECT_LE(x, 3.0f);
  frame(12);
  EXPECT_FLOAT_EQ(at(door).x, x);
}

TEST_F(AnimRun, ZoneSetsWithTheWildcardAreRefused) {
  // The first byte is the number of zones that follow: 7 and 255 here. 255 is the wildcard and
  // gives the result 2. With a count of 0 the ids after it are ignored and the result is 0.
  const uint8_t wildcard[4] = {2, 7, 255, 0};
  EXPECT_EQ(qEffAnimSetActiveZones(wildcard), 2);
  const uint8_t none[4] = {0, 1, 2, 3};
  EXPECT_EQ(qEffAnimSetActiveZones(none), 0);
  const uint8_t two[4] = {2, 7, 8, 0};
  EXPECT_EQ(qEffAnimSetActiveZones(two), 1);
}

TEST_F(AnimRun, DamageRunsTheDamageSequenceAndStartsAtZero) {
  gwNode* door = node("Door");
  ASSERT_EQ(load(R"(ANIMATIONS ( ( NAME "wall" ROOT "Door" OBJECT "Door" TRIGGER 1 HEALTH (10.0 10.0) THRESHOLD 8.0
      DAMAGE ( (7 1 0.0 (u8 12 1) (f 16 0.0 1.0 0.0) (i16 28 -100) (i16 30 0)) )
      SEQUENCES ( (NAME "fall" EVENTS ( (6 1 0.0 (i32 12 0) (i16 16 -100)) )) ) ) ))"),
            0);
  QAnimDef* d = qEffAnimFindByName("wall");
  // The result is the health that remains. A hit of 5 stays under the threshold of 8 and takes
  // nothing; a hit of 10 takes the 2 above it, so 10 becomes 8.
  EXPECT_FLOAT_EQ(qEffAnimApplyCollideDamage(d, nullptr, 5), 10.0f);  // below the threshold
  EXPECT_FLOAT_EQ(at(door).y, 0.0f);
  EXPECT_FLOAT_EQ(qEffAnimApplyCollideDamage(d, nullptr, 10), 8.0f);
  // No frame lies between the hit and this check: the damage sequence runs inside the call.
  EXPECT_FLOAT_EQ(at(door).y, 1.0f);
  // Takes 20 - 8 = 12 from a health of 8. That uses it up, and the call itself starts the run.
  qEffAnimApplyCollideDamage(d, nullptr, 20);
  EXPECT_EQ(d->state, kQAnimRunning);
  frame();
  EXPECT_FALSE(door->flags & kGwNodeActive);
  EXPECT_FLOAT_EQ(d->health, 10.0f);  // full again when the run ended
  // Weapon hits do nothing to a collision-triggered definition.
  EXPECT_EQ(qEffAnimApplyDestroyDamage(d, nullptr, nullptr, 100), 0);
  EXPECT_FLOAT_EQ(d->health, 10.0f);
}

}  // namespace
}  // namespace animtest

namespace animtest {
namespace {

class AnimTimed : public AnimTest {};

TEST_F(AnimTimed, TimedEventsRunTheirDurationAndEndAtTheirEndValues) {
  struct Case {
    const char* what;
    std::string events;
    std::string extra;
    std::function<void(AnimTimed* t, QAnimDef* d)> check;
  };
  const Case cases[] = {
      {"12 motion track: linear translation over two keys",
       "(12 1 0.0 (i32 12 1) (i32 16 0))", "",
       [](AnimTimed*, QAnimDef* d) {
         // Key 1: 0.2 s from (0,0,0) at 10/s along x; key 2: 0.2 s at (5,0,0) + 1/s along y.
         EXPECT_NEAR(at(d->refs[1].node).x, 5.0f, 1e-4);
         EXPECT_NEAR(at(d->refs[1].node).y, 0.2f, 1e-4);
       }},
      {"12 track index out of range", "(12 1 0.0 (i32 12 1) (i32 16 7)) (6 1 0.0 (i32 12 0) (i16 16 1))", "",
       [](AnimTimed*, QAnimDef* d) { EXPECT_FALSE(d->refs[1].node->flags & kGwNodeActive); }},
      {"5 light fade: ranges at their rates", "(4 1 0.0 (s 12 32 \"Lamp\") (i32 52 1) (i32 48 8) (f 112 1.0 10.0)) "
       "(5 1 0.0 (s 12 32 \"Lamp\") (f 48 0.0 10.0) (f 108 0.5))", "LIGHTS (\"Lamp\")",
       [](AnimTimed*, QAnimDef* d) {
         float n = 0, f = 0;
         gwLightGetRanges(d->lights[1].object, &n, &f);
         // The far range starts at 10 and grows by 10 a second for 0.5 s: 10 + 5 = 15.
         EXPECT_NEAR(f, 15.0f, 1e-3);
       }},
      {"21 camera over time: far clip ramps to its end", "(21 1 0.0 (u8 12 2) (i32 16 2) (f 32 100.0 300.0 1000.0) (f 104 0.2))",
       "",
       [](AnimTimed*, QAnimDef* d) {
         float n = 0, f = 0;
         gwCameraGetNearFarClip(d->refs[2].node, &n, &f);
         // 100 + 1000 * 0.2 reaches 300. The comparison is exact because the event finishes on its
         // stored end value and not on a sum of steps.
         EXPECT_FLOAT_EQ(f, 300.0f);
       }},
      {"18 stretch between two nodes", "(18 1 0.0 (i32 12 33) (i16 16 1) (i16 18 3) (i16 20 4) (f 80 0.2))", "",
       [](AnimTimed*, QAnimDef* d) {
         gwNode* n = d->refs[1].node;
         // Both posts stand at x = 10. "Panel" hangs under a door at the origin, so its local
         // position is also its place in the world.
         EXPECT_FLOAT_EQ(at(n).x, 10.0f);
         float sx, sy, sz;
         gwObject3DGetScale(n, &sx, &sy, &sz);
         // The posts are 8 apart along z, and the stretch puts that length into the z scale. The
         // tolerance is 7 percent, or 0.56.
         EXPECT_NEAR(sz, 8.0f, 8.0f * 0.07f);  // the fast root of 64
       }},
      {"14 opacity fade to its end", "(14 1 0.0 (i32 12 1) (i16 16 1) (i16 18 0) (f 20 1.0 0.0 -2.0) (f 32 0.5))", "",
       [](AnimTimed*, QAnimDef* d) {
         // Both values start as the opposite of what is expected. The fade itself runs from 1 at
         // -2 a second for 0.5 s, down to 0, and then switches opacity off.
         float o = 1;
         int on = 1;
         gwObject3DGetOpacity(d->refs[1].node, &o);
         gwObject3DGetOpacityIsSet(d->refs[1].node, &on);
         EXPECT_FLOAT_EQ(o, 0.0f);
         EXPECT_EQ(on, 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gwNode* door = node("Door");
    gwNode* cam = gwCameraNew();
    gwNodeSetName(cam, "Cam");
    node("Panel", door);
    node("From", nullptr, 10, 0, 0);
    node("To", nullptr, 10, 0, 8);
    // Two keys of the track: translation only, 12 + 76 bytes each.
    std::string keys;
    // Appends one key as text: type, start and end, then seven values for base and rate with a 0
    // between them, then twelve zeros. That is 3 + 7 + 12 = 22 values of four bytes, or 88 bytes.
    auto key = [&keys](float start, float end, QVec3 base, QVec3 rate) {
      keys += " 1 " + std::to_string(start) + " " + std::to_string(end);
      for (float v : {base.x, base.y, base.z, 0.0f, rate.x, rate.y, rate.z}) keys += " " + std::to_string(v);
      for (int i = 0; i < 12; ++i) keys += " 0.0";
    };
    key(0.0f, 0.2f, {0, 0, 0}, {10, 0, 0});
    key(0.2f, 0.4f, {5, 0, 0}, {0, 1, 0});
    const std::string text = "ANIMATIONS ( ( NAME \"door\" ROOT \"Door\" OBJECT \"Door\" " + c.extra +
                             " REFS ( (\"Panel\" 0 0) (\"Cam\" 0 0) (\"From\" 0 0) (\"To\" 0 0) )"
                             " SEQUENCES ( (NAME \"main\" EVENTS ( " + c.events + " )) ) ) )"
                             " TRACKS ( (CURVE 0 KEYS (" + keys + ")) )";
    ASSERT_EQ(load(text), 0);
    QAnimDef* d = qEffAnimStartOnNode(qEffAnimFindByName("door"), nullptr, nullptr);
    ASSERT_NE(d, nullptr);
    // 0.8 s, longer than the longest event here, which takes 0.5 s, so the end values are in place
    // and the run has stopped.
    frame(8);
    EXPECT_EQ(d->state, kQAnimStopped);
    c.check(this, d);
    // The definitions go while the nodes they point at still exist. Then the whole scene is built
    // anew, which also needs a new world pointer, handed to the animation module before the next
    // load.
    qEffAnimFreeAll();
    gClsSceneFree();
    gClsInit();
    world = gwWorldNew();
    qEffAnimSetWorld(world);
  }
}

}  // namespace
}  // namespace animtest

namespace animtest {
namespace {

class AnimPhysics : public AnimTest {
 protected:
  // Returns void because the ASSERT macros inside it leave the function with a plain return. Such
  // a return ends this helper, not the test that called it.
  void fallOnto(int surface);
};

TEST_F(AnimPhysics, MotionForItsDurationThenTheNextEvent) {
  gwNode* door = node("Door");
  // Start velocity (10, 0, 0) for 0.5 s, then the root goes inactive.
  ASSERT_EQ(load(oneSequence("(10 1 0.0 (i32 12 1028) (i16 16 -100) (f 64 10.0 0.0 0.0) (f 328 0.5)) "
                             "(6 1 0.0 (i32 12 0) (i16 16 -100))")),
            0);
  ASSERT_NE(qEffAnimStartOnNode(qEffAnimFindByName("door"), nullptr, nullptr), nullptr);
  // Four frames at 10 units a second give x = 4, and the motion still holds back the next event.
  frame(4);
  EXPECT_NEAR(at(door).x, 4.0f, 1e-3);
  EXPECT_TRUE(door->flags & kGwNodeActive);
  frame(3);
  // Three more frames would reach x = 7 if the motion went on. It ends at 0.5 s with x = 5, and
  // the event after it has switched the node off.
  EXPECT_NEAR(at(door).x, 5.0f, 1e-3);
  EXPECT_FALSE(door->flags & kGwNodeActive);
}

TEST_F(AnimPhysics, FallWithoutGroundEndsAfterFifteenSeconds) {
  gwNode* door = node("Door", nullptr, 0, 100, 0);
  ASSERT_EQ(load(oneSequence("(10 1 0.0 (i32 12 5) (i16 16 -100) (f 24 -1.0) (f 64 0.0 -1.0 0.0)) "
                             "(6 1 0.0 (i32 12 0) (i16 16 -100))")),
            0);
  QAnimDef* d = qEffAnimStartOnNode(qEffAnimFindByName("door"), nullptr, nullptr);
  ASSERT_NE(d, nullptr);
  // 14.5 s, just short of the limit. The ten frames further down bring it to 15.5 s.
  frame(145);
  EXPECT_TRUE(door->flags & kGwNodeActive);
  // The start speed of 1 alone would leave y at 100 - 14.5 = 85.5, so a value below 0 shows that
  // the speed grows.
  EXPECT_LT(at(door).y, 0.0f);  // falling with gravity
  frame(10);
  EXPECT_FALSE(door->flags & kGwNodeActive);
  EXPECT_EQ(d->state, kQAnimStopped);
}

}  // namespace
}  // namespace animtest

namespace animtest {
namespace {

// A rock falling onto a floor of the surface type: it stays on the floor,
// and only a bounce on water runs the splash sequence (which moves it along x).
void AnimPhysics::fallOnto(int surface) {
  {
    // A separate world with extents and a partition takes the place of the fixture's world, and
    // the animation module is pointed at it before the load.
    gwNode* w = gwWorldNew();
    gwNodeSetName(w, "Ground world");
    gwWorldSetExtents(w, 256, -256);
    EXPECT_EQ(gwWorldSetPartition(w, 64, -64), 0);
    qEffAnimSetWorld(w);
    // A floor over the whole world at height 0, water or plain.
    QMaterial t{};
    gModMaterialDefaults(&t);
    gModSetMaterialSurface(&t, surface);
    QMaterial* mat = gModInternMaterial(&t);
    QModel3D* m = gModNewModel();
    // The corners run so that the normal points up: (0, 0, 256) x (256, 0, 0) = (0, 65536, 0). The
    // rock at x = 32, z = -32 is above this area.
    const QVec3 pos[4] = {{0, 0, -256}, {0, 0, 0}, {256, 0, 0}, {256, 0, -256}};
    QIdSet zone{0, {kQIdAny, kQIdAny, kQIdAny}};
    EXPECT_EQ(gModAddPolygon(m, 4, pos, nullptr, nullptr, 0, nullptr, 1, &mat, 0, 0, 0, &zone, nullptr), 0);
    gwNode* floor = gwObject3DNew();
    gwNodeSetName(floor, "Floor");
    gwNodeSetModel(floor, m);
    gwSceneUpdate();
    EXPECT_EQ(gwNodeAddChild(w, floor), 0);
    gwNode* rock = gwObject3DNew();
    gwNodeSetName(rock, "Rock");
    gwObject3DTranslate(rock, 32, 5, -32);
    gwSceneUpdate();
    EXPECT_EQ(gwNodeAddChild(w, rock), 0);
    gwSceneUpdate();
    // Down at 10 a second for 1.5 s; a bounce on water (entry 1) starts "splash".
    ASSERT_EQ(load("ANIMATIONS ( ( NAME \"fall\" ROOT \"Rock\" OBJECT \"Rock\" SEQUENCES ("
                   " (NAME \"main\" EVENTS ( (10 1 0.0 (i32 12 3077) (i16 16 -100) (f 64 0.0 -10.0 0.0) (f 328 1.5)"
                   "   (s 248 32 \"splash\") (i16 280 -1)) ))"
                   " (NAME \"splash\" INITIAL 3 EVENTS ( (7 1 0.0 (u8 12 1) (f 16 1.0 0.0 0.0) (i16 28 -100)) )) ) ) )"),
              0);
    ASSERT_NE(qEffAnimStartOnNode(qEffAnimFindByName("fall"), nullptr, nullptr), nullptr);
    frame(4);
    // 5 - 10 * 0.4 = 1, so the rock has not touched the floor yet and x must still be unchanged.
    EXPECT_NEAR(at(rock).y, 1.0f, 1e-3);
    EXPECT_FLOAT_EQ(at(rock).x, 32.0f);
    // After 0.7 s a rock without a floor would be at y = -2.
    frame(3);
    EXPECT_GE(at(rock).y, -1e-3f);  // held at the floor
    if (surface == 1) {
      EXPECT_GE(at(rock).x, 33.0f);  // each bounce on water runs the splash
    } else {
      EXPECT_FLOAT_EQ(at(rock).x, 32.0f);  // entry 0 has no sequence
    }
    // 1.7 s in all, beyond the 1.5 s of the motion, so the rock must also stay up once the event
    // has ended.
    frame(10);
    EXPECT_GE(at(rock).y, -1e-3f);
    qEffAnimFreeAll();
    gwNodeRemoveChild(w, rock);
    gwNodeRemoveChild(w, floor);
  }
}

TEST_F(AnimPhysics, FallStopsOnWaterAndRunsTheWaterBounce) { fallOnto(1); }

TEST_F(AnimPhysics, FallStopsOnPlainGroundWithTheFirstBounceEntry) { fallOnto(0); }

}  // namespace
}  // namespace animtest

namespace animtest {
namespace {

class AnimChildren : public AnimTest {};

TEST_F(AnimChildren, StartChildWaitsForItAndStopChildStopsIt) {
  gwNode* door = node("Door");
  gwNode* lamp = node("Lamp");
  gwNode* a = node("PostA", nullptr, 1, 0, 0);
  gwNode* b = node("PostB", nullptr, 2, 0, 0);
  // Event 24 starts "kid" and waits, so the two events after it run once "kid" has ended at 0.5 s.
  // Event 19 then starts "wire" with references 2 and 3, the posts, as its targets. Event 25 comes
  // 0.3 s later and has the index -1, which leaves the slot name "beam" to find the child.
  ASSERT_EQ(load(R"(ANIMATIONS (
      ( NAME "door" ROOT "Door" OBJECT "Door" CHILDREN ( ("slot" "kid" 1) ("beam" "wire" 1) )
        REFS ( ("Lamp" 0 0) ("PostA" 0 0) ("PostB" 0 0) )
        SEQUENCES ( (NAME "main" EVENTS (
          (24 1 0.0 (s 12 32 "kid") (i16 44 1) (i16 46 16) (i16 48 0) (i16 50 0))
          (6 1 0.0 (i32 12 0) (i16 16 -100))
          (19 1 0.0 (i32 12 65) (s 16 32 "wire") (i16 50 1) (i16 52 2) (i16 54 3))
          (25 3 0.3 (s 12 32 "beam") (i16 44 -1) (i16 46 0))
          (34 1 1.5) )) ) )
      ( NAME "kid" ROOT "Lamp" OBJECT "Lamp" SEQUENCES ( (NAME "k" EVENTS ( (34 1 0.5) )) ) )
      ( NAME "wire" ROOT "Lamp" OBJECT "Lamp" SEQUENCES ( (NAME "w" EVENTS ( (34 1 5.0) )) ) ) ))"),
            0);
  QAnimDef* d = qEffAnimStartOnNode(qEffAnimFindByName("door"), nullptr, nullptr);
  ASSERT_NE(d, nullptr);
  frame(2);
  // Child slots count from 0, with no reserved entry: 0 is "slot" and 1 is "beam". Here the slot
  // still holds the running child; it is cleared when the child stops.
  QAnimDef* kid = d->children[0].child;
  ASSERT_NE(kid, nullptr);
  EXPECT_EQ(qEffAnimGetRootNode(kid), lamp);
  EXPECT_EQ(kid->state, kQAnimRunning);
  EXPECT_TRUE(door->flags & kGwNodeActive);  // waiting for the child
  frame(5);
  EXPECT_EQ(kid->state, kQAnimStopped);
  EXPECT_FALSE(door->flags & kGwNodeActive);
  EXPECT_EQ(d->children[0].child, nullptr);
  // The wire runs between the two posts, then is stopped by its slot's name.
  QAnimDef* wire = qEffAnimFindByName("wire");
  EXPECT_EQ(wire->target, a);
  EXPECT_EQ(wire->target2, b);
  EXPECT_EQ(d->children[1].child, wire);
  EXPECT_EQ(wire->state, kQAnimRunning);
  // 1.1 s in all. "wire" would run for 5 s by itself and the parent lasts until 1.5 s, so neither
  // end explains the stop: it comes from event 25.
  frame(4);
  EXPECT_EQ(wire->state, kQAnimStopped);
}

TEST_F(AnimChildren, ResetByNameAndRestartAll) {
  gwNode* door = node("Door");
  ASSERT_EQ(load(R"(ANIMATIONS (
      ( NAME "open" ROOT "Door" OBJECT "Door" FLAGS 65536 NODES ( ("Door" 0 0) ) TRIGGER 4
        SEQUENCES ( (NAME "s" EVENTS ( (7 1 0.0 (u8 12 1) (f 16 1.0 0.0 0.0) (i16 28 -100)) )) ) )
      ( NAME "undo" ROOT "Door" OBJECT "Door"
        SEQUENCES ( (NAME "s" EVENTS ( (26 1 0.0 (s 12 32 "open") (i32 44 0)) )) ) ) ))"),
            0);
  // Trigger mode 4 starts this definition during the load, which is why no start call comes before
  // the first frame.
  QAnimDef* open = qEffAnimFindByName("open");
  EXPECT_EQ(open->state, kQAnimRunning);  // started on its own root at load
  frame();
  EXPECT_FLOAT_EQ(at(door).x, 1.0f);
  EXPECT_EQ(open->state, kQAnimStopped);
  ASSERT_NE(qEffAnimStartOnNode(qEffAnimFindByName("undo"), nullptr, nullptr), nullptr);
  frame();
  EXPECT_EQ(open->state, kQAnimIdle);
  // The definition saves its node states, so the reset by name from the other animation also moves
  // the door back from 1 to 0.
  EXPECT_FLOAT_EQ(at(door).x, 0.0f);
  // Restart: trigger-mode 4 definitions start again on their own root.
  EXPECT_EQ(qEffAnimRestartAll(1), 0);
  EXPECT_EQ(open->state, kQAnimRunning);
  frame();
  EXPECT_FLOAT_EQ(at(door).x, 1.0f);
}

TEST_F(AnimChildren, ZoneGateRunsInTheActiveZonesOnly) {
  gwNode* door = node("Door");
  // The gate compares this zone with the active set: {6} does not contain 5 and {6, 5} does.
  door->zoneId = 5;
  ASSERT_EQ(load(oneSequence("(7 1 0.0 (u8 12 1) (f 16 1.0 0.0 0.0) (i16 28 -100)) (30 1 0.0 (i32 12 1) (i16 16 -1))",
                             "FLAGS 8")),
            0);
  ASSERT_NE(qEffAnimStartOnNode(qEffAnimFindByName("door"), nullptr, nullptr), nullptr);
  frame(2);
  EXPECT_FLOAT_EQ(at(door).x, 0.0f);  // no zones set
  const uint8_t other[4] = {1, 6, 0, 0};
  ASSERT_EQ(qEffAnimSetActiveZones(other), 1);
  // The long wait outlasts the sleep between two tests of the gate, so x = 0 shows that the zone
  // was refused and not just untested.
  frame(25);
  EXPECT_FLOAT_EQ(at(door).x, 0.0f);
  const uint8_t mine[4] = {2, 6, 5, 0};
  ASSERT_EQ(qEffAnimSetActiveZones(mine), 1);
  frame(25);
  EXPECT_GT(at(door).x, 10.0f);  // after at most one sleep it runs every frame
}

TEST_F(AnimChildren, CameraEventKeepsTheOtherOfEachPair) {
  gwNode* cam = gwCameraNew();
  gwNodeSetName(cam, "Cam");
  gwCameraSetNearFarClip(cam, 1.0f, 500.0f);
  node("Door");
  // The mask 6 is 2 + 4 and selects the far clip and the LOD multiplier. The near value 7 is in
  // the event but not selected, so the camera keeps its 1.
  ASSERT_EQ(load(oneSequence("(20 1 0.0 (u8 12 6) (i32 16 1) (f 20 7.0 900.0 2.0))", "REFS ( (\"Cam\" 0 0) )")), 0);
  ASSERT_NE(qEffAnimStartOnNode(qEffAnimFindByName("door"), nullptr, nullptr), nullptr);
  frame();
  float n = 0, f = 0, lod = 0;
  gwCameraGetNearFarClip(cam, &n, &f);
  gwCameraGetLODMultiplier(cam, &lod);
  EXPECT_FLOAT_EQ(n, 1.0f);
  EXPECT_FLOAT_EQ(f, 900.0f);
  EXPECT_FLOAT_EQ(lod, 2.0f);
}

}  // namespace
}  // namespace animtest
