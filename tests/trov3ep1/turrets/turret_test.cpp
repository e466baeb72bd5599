// Turrets: the record's keys, construction, the turret file, aiming, the
// fire loop (bursts, beams, charge-up, alternating fire points, ballistic
// shells, self-detonation), the anti-missile search, hits and events.
#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include "NodeOwner.h"
#include "turret_support.h"

namespace turrettest {
namespace {

// Adds nothing to MissionObjectsTest; TEST_F takes the suite's name from the class. The base
// fixture has already loaded the weapon types of weaponText(), so a record here may name Spitter,
// Lobber, Glimmer or Popper.
class TurretSetUp : public MissionObjectsTest {};

// The number of names decides what each one means: four are base, gun and two fire points, three
// are base, gun and one, two are gun and one. A list of another length, or one holding a number,
// leaves every part unresolved.
TEST_F(TurretSetUp, PartsNamesResolveByTheirCount) {
  struct Case {
    const char* parts;
    bool base;
    int firePoints;
    const char* second;  // the second fire point's node, or null
  };
  const Case cases[] = {
      {"(base gun fp1 fp2)", true, 2, "fp2"},
      {"(base gun fp1)", true, 1, nullptr},
      {"(gun fp1)", false, 1, nullptr},
      {"(gun)", false, 0, nullptr},                  // too few: reported, nothing resolved
      {"(base gun fp1 fp2 flash)", false, 0, nullptr},  // too many
      {"(base 7 fp1)", false, 0, nullptr},            // not a name
  };
  // Each case gets its own node name because the earlier turrets stay in the turret list, and in
  // the world, until TearDown.
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parts);
    gwNode* n = emplacement(("post" + std::to_string(i++)).c_str(), 50, -50);
    CQTurret* t = turret(n, std::string("(PARTS ") + c.parts + ")");
    // The flag follows the "healthy" child and not the parts, so it is 1 even in the rows whose
    // PARTS list is refused.
    EXPECT_EQ(t->flag, 1);  // "healthy" is there
    EXPECT_EQ(t->baseNode != nullptr, c.base);
    EXPECT_EQ(t->firePointCount, c.firePoints);
    if (c.firePoints > 0) {
      ASSERT_NE(t->gunNode, nullptr);
      EXPECT_STREQ(t->gunNode->name, "gun");
      EXPECT_STREQ(t->firePointNodes[0]->name, "fp1");
      // A turret without a base has no base matrix, so code that turns the base has to check for
      // null; the gun matrix exists whenever the parts resolved.
      EXPECT_EQ(t->baseMatrix != nullptr, c.base);
      EXPECT_NE(t->gunMatrix, nullptr);
      // Fire point positions are kept relative to the gun: fp1 was placed at x -1 under it, while
      // its world x is 49.
      EXPECT_FLOAT_EQ(t->firePointPositions[0].x, -1.0f);
    }
    if (c.second)
      EXPECT_STREQ(t->firePointNodes[1]->name, c.second);
    else
      EXPECT_EQ(t->firePointNodes[1], nullptr);
  }
}

// The two names in PARTS would be a valid list and "gun" exists, yet gunNode stays null: without
// "healthy" the parts are not resolved at all.
TEST_F(TurretSetUp, WithoutAHealthyNodeTheTurretStaysInactive) {
  gwNode* n = boxNode("bare", -2, 0, -2, 2, 6, 2, 50, 0, -50);
  gwNodeAddChild(world, n);
  child("gun", n);
  CQTurret* t = turret(n, "(PARTS (gun gun))");
  EXPECT_EQ(t->flag, 0);
  EXPECT_EQ(t->gunNode, nullptr);
  EXPECT_FALSE(t->KeepUpdating());
}

// The first row holds the defaults; each later row shows what one key, or a refused value,
// changes. A refused value leaves the default in place and the turret is still built.
TEST_F(TurretSetUp, RecordKeysAndTheirChecks) {
  struct Case {
    const char* text;
    float damageScale, detectionRange, interval, burst, pause, radius;
    bool antiMissile, ally;
  };
  // HEALTH is stored as its inverse, 1 / 40 = 0.025. A known weapon lends its RANGE as detection
  // range (150 for Spitter) unless DETECTION_RANGE is given, but not its FIRE_RATE: Spitter's 0.5
  // leaves the interval at 1.0. For the beam the interval becomes the burst length, 2.0.
  const Case cases[] = {
      {"()", 1.0f, 200.0f, 1.0f, 0, 0, 6.0f, false, false},
      {"(HEALTH 40.0)", 0.025f, 200.0f, 1.0f, 0, 0, 6.0f, false, false},
      {"(HEALTH 0)", 1.0f, 200.0f, 1.0f, 0, 0, 6.0f, false, false},        // refused: no division by zero
      {"(HEALTH \"lots\")", 1.0f, 200.0f, 1.0f, 0, 0, 6.0f, false, false},  // not a number
      {"(WEAPON (NAME Spitter))", 1.0f, 150.0f, 1.0f, 0, 0, 6.0f, false, false},
      {"(WEAPON (NAME Nothing))", 1.0f, 200.0f, 1.0f, 0, 0, 6.0f, false, false},
      {"(WEAPON (NAME Spitter DETECTION_RANGE 90 FIRE_RATE 0.5 FIRE_LIMITS (2 3)))", 1.0f, 90.0f, 0.5f, 2, 3, 6.0f,
       false, false},
      {"(WEAPON (FIRE_LIMITS (2)))", 1.0f, 200.0f, 1.0f, 0, 0, 6.0f, false, false},  // one number: ignored
      {"(WEAPON (FIRE_LIMITS (-2 3)))", 1.0f, 200.0f, 1.0f, 0, 0, 6.0f, false, false},
      {"(WEAPON (NAME Glimmer FIRE_LIMITS (2 3)))", 1.0f, 120.0f, 2.0f, 2, 3, 6.0f, false, false},  // a beam burns a burst
      {"(AMS_RANGE 80.0 ALLY)", 1.0f, 200.0f, 1.0f, 0, 0, 6.0f, true, true},
      {"(AMS_RANGE -5)", 1.0f, 200.0f, 1.0f, 0, 0, 6.0f, false, false},
      {"(TURRET_HEIGHT 11.5)", 1.0f, 200.0f, 1.0f, 0, 0, 11.5f, false, false},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CQTurret* t = turret(emplacement(("keys" + std::to_string(i++)).c_str(), 50, -50), c.text);
    EXPECT_FLOAT_EQ(t->damageScale, c.damageScale);
    EXPECT_FLOAT_EQ(t->detectionRange, c.detectionRange);
    // The effective range starts out equal to the detection range, whichever key or weapon that
    // came from.
    EXPECT_FLOAT_EQ(t->effectiveSensorRange, c.detectionRange);
    EXPECT_FLOAT_EQ(t->fireInterval, c.interval);
    EXPECT_FLOAT_EQ(t->burstDuration, c.burst);
    EXPECT_FLOAT_EQ(t->burstPause, c.pause);
    EXPECT_FLOAT_EQ(t->radius, c.radius);
    EXPECT_EQ(t->antiMissile != nullptr, c.antiMissile);
    // The flag and the pointer must agree; a negative AMS_RANGE leaves both unset.
    EXPECT_EQ(t->hasAntiMissile, c.antiMissile ? 1 : 0);
    // The mask holds a single team bit, and ALLY moves it from the opposing side to the player's.
    EXPECT_EQ(t->teamMask, c.ally ? 1u << kTeamPlayerSide : 1u << kTeamOpposingSide);
    EXPECT_EQ(t->ammoCount, 50);
  }
}

// The centroid sits at half the height and the target point at 0.65 of it: 3.0 and 3.9 for the 6
// high box, 5.2 for the default height of 8.
TEST_F(TurretSetUp, HelperNodesSitAtFractionsOfTheHeight) {
  CQTurret* boxed = turret(emplacement("boxed", 50, -50), "(PARTS (base gun fp1))");
  EXPECT_NEAR(worldOf(boxed->GetCentroidNode()).y, 3.0f, 1e-4);
  EXPECT_NEAR(worldOf(boxed->GetTargetNode()).y, 3.9f, 1e-4);
  // Without a box: 8 high, 4 wide.
  gwNode* n = child("plain", nullptr, 20, 0, -20);
  child("healthy", n);
  // The node has "healthy" as its only child, so that name stands for both gun and fire point to
  // make a list of two.
  CQTurret* plain = turret(n, "(PARTS (healthy healthy))");
  EXPECT_NEAR(worldOf(plain->GetTargetNode()).y, 5.2f, 1e-4);
  // The radius takes the height, not half the width: 8 here, 6 for the boxed emplacement, or the
  // value of TURRET_HEIGHT.
  EXPECT_FLOAT_EQ(plain->radius, 8.0f);
}

// The name in the file is a prefix, so "gunpost" finds gunpost1 and gunpost2 and passes over
// "watchtower". GENERIC_DESTROY_ANIM names an animation that was never loaded, and the load
// succeeds all the same.
TEST_F(TurretSetUp, TheFileBuildsTurretsOnPrefixedNodesAndTheCounterRestarts) {
  emplacement("gunpost1", 20, -20);
  emplacement("gunpost2", 60, -20);
  gwNode* asleep = emplacement("gunpost3", 80, -20);
  // An inactive "healthy" counts like a missing one: gunpost3 matches the prefix but gets no
  // turret.
  gwNodeSetActive(gwNodeFindDescendant(asleep, "healthy"), 0);
  emplacement("watchtower", 40, -60);
  const char* text = "GENERIC_DESTROY_ANIM nothing TURRET ( gunpost ( PARTS (base gun fp1 fp2) ) )";
  // Nothing is unloaded between the two rounds, so the second load must replace the first turrets
  // itself. Otherwise the list would hold four, with indices running on from 2.
  for (int mission = 0; mission < 2; ++mission) {
    SCOPED_TRACE(mission);
    ASSERT_TRUE(LoadTurretsFromTree(qRdrParseMemory("aiTurrets.qrd", text, std::strlen(text)), nullptr));
    ASSERT_EQ(Turrets().size(), 2u);
    EXPECT_EQ(TurretCount(), 2u);
    EXPECT_EQ(Turrets()[0]->turretIndex, 0u);
    EXPECT_EQ(Turrets()[1]->turretIndex, 1u);
    // The names are gathered in a set because the order in which the nodes are found is not part
    // of the check; only the indices must follow the list.
    std::set<std::string> names;
    for (CQTurret* t : Turrets()) {
      names.insert(t->GetNode()->name);
      // The node must lead back to its own turret, also after the second load has put a new one in
      // place of the first.
      EXPECT_EQ(CQNodeOwner(t->GetNode()).GetTurret(), t);
    }
    EXPECT_EQ(names, (std::set<std::string>{"gunpost1", "gunpost2"}));
  }
  UnloadTurretsForMission();
  EXPECT_TRUE(Turrets().empty());
  EXPECT_FALSE(LoadTurretsForMission("aiTurrets.qrd", nullptr));  // no such file
}

TEST_F(TurretSetUp, ANodeThatHasAnOwnerStillGetsATurret) {
  gwNode* n = emplacement("gunpost1", 20, -20);
  objtest::Thing other;
  // The node is bound to another object before the load, so the loader meets a node that is
  // already owned and must take it over.
  other.SetNode(n);
  const char* text = "TURRET ( gunpost ( PARTS (gun fp1) ) )";
  ASSERT_TRUE(LoadTurretsFromTree(qRdrParseMemory("aiTurrets.qrd", text, std::strlen(text)), nullptr));
  ASSERT_EQ(Turrets().size(), 1u);
  EXPECT_EQ(CQNodeOwner(n).GetTurret(), Turrets()[0]);
  other.node = nullptr;  // the turret took the node's marks
}

// An entry needs a non-empty name followed directly by a list. Bad entries are skipped one at a
// time: in "gunpost 9 gunpost (...)" the first pair is dropped and the second still builds. Wrong
// values inside a record cost only that key, not the turret.
TEST_F(TurretSetUp, MalformedFilesBuildWhatTheyCanAndNothingElse) {
  emplacement("gunpost1", 20, -20);
  struct Case {
    const char* text;
    size_t turrets;
  };
  const Case cases[] = {
      {"TURRET 5", 0},
      {"TURRET ( gunpost )", 0},
      {"TURRET ( 7 ( PARTS (gun fp1) ) )", 0},
      {"TURRET ( \"\" ( PARTS (gun fp1) ) )", 0},
      {"TURRET ( gunpost 9 gunpost ( PARTS (gun fp1) ) )", 1},
      {"TURRET ( gunpost ( PARTS (gun fp1) EFFECT (flash) LIMITS (YAW (x)) DEACTIVATE (1 2) SOUNDS 4 ) )", 1},
      {"GENERIC_DESTROY_ANIM ( ) TURRET ( gunpost ( DESTROY_ANIM ( ) ONFIRE_ANIM (3) PARTS (gun fp1) ) )", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    QRdrNode* tree = qRdrParseMemory("aiTurrets.qrd", c.text, std::strlen(c.text));
    ASSERT_NE(tree, nullptr);
    // Building nothing is not a failure: the load returns true even for the rows that end with no
    // turret.
    EXPECT_TRUE(LoadTurretsFromTree(tree, nullptr));
    EXPECT_EQ(Turrets().size(), c.turrets);
    UnloadTurretsForMission();
  }
}

// ---- aiming -------------------------------------------------------------------------------

TEST_F(TurretSetUp, SmoothingRateIsEightWithAntiMissileAndThreeWithout) {
  // The aim closes on the target by a share of 1 - exp(-rate x step). Over 0.1 s the plain turret
  // keeps h = 0.741 of its old direction and ends near (-0.33, 0, -0.94); with anti-missile h is
  // 0.449 and it ends near (-0.77, 0, -0.63).
  for (bool ams : {false, true}) {
    SCOPED_TRACE(ams);
    CQTurret* t = turret(emplacement(ams ? "ams" : "plain", 50, -50), ams ? "(PARTS (base gun fp1) AMS_RANGE 50)"
                                                                       : "(PARTS (base gun fp1))");
    t->aimDirection = QVec3{0, 0, -1};
    // Aim is called directly, without Update, so the test has to set the time step that the turn
    // depends on.
    t->frameStep = 0.1f;
    const QVec3 point{10, 2, -50};  // level with the gun pivot (50, 2, -50), straight to the left
    ASSERT_TRUE(t->Aim(&point));
    const float h = qMathExpNeg(0.1f * (ams ? 8.0f : 3.0f));
    // h (0, 0, -1) + (1 - h) (-1, 0, 0), normalised.
    const float len = std::sqrt(h * h + (1 - h) * (1 - h));
    EXPECT_NEAR(t->aimDirection.x, -(1 - h) / len, 2e-3);
    EXPECT_NEAR(t->aimDirection.z, -h / len, 2e-3);
    // The remaining angle is about 71 degrees for the plain turret and 39 with anti-missile, both
    // outside the firing cone.
    EXPECT_EQ(t->fireEnabled, 0);  // still far off the target's direction
  }
}

// Two conditions must hold together. The cone's edge lies between the 22 degrees that fire and the
// 31 that do not; the row at 31 degrees is only 117 away, so the angle alone refuses it, and the
// row 250 away is straight ahead, so the distance alone does.
TEST_F(TurretSetUp, FiresOnlyInsideTheConeAndTheDetectionRange) {
  struct Case {
    QVec3 point;
    QVec3 aim;
    uint8_t fires;
  };
  // The gun pivot is at (50, 2, -50); the targets are a little above it.
  const Case cases[] = {
      {{50, 8, -150}, {0, 0, -1}, 1},                   // straight ahead, 100 away
      {{50, 8, -300}, {0, 0, -1}, 0},                   // beyond the 200 of detection range
      {{50 - 60, 8, -150}, {0, 0, -1}, 0},              // about 31 degrees off
      {{50 - 40, 8, -150}, {0, 0, -1}, 1},              // about 22 degrees off
      {{50 - 100, 8, -50}, {0, 0, -1}, 0},              // square to the side
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(i);
    CQTurret* t = turret(emplacement(("cone" + std::to_string(i++)).c_str(), 50, -50), "(PARTS (base gun fp1))");
    t->aimDirection = c.aim;
    t->frameStep = 0.0f;  // no turn this frame: the cone tests the aim as it was
    // The return value is ignored because it tells whether the turret could turn, not whether it
    // may fire; fireEnabled carries the answer.
    t->Aim(&c.point);
    EXPECT_EQ(t->fireEnabled, c.fires);
  }
}

TEST_F(TurretSetUp, YawLimitsLeaveBaseAndGunWhereTheyWere) {
  CQTurret* t = turret(emplacement("limited", 50, -50), "(PARTS (base gun fp1) LIMITS (YAW (-30 30)))");
  // Copies of the matrices, not the pointers, since those lead to the live matrices that Aim
  // writes.
  const QMatrix base = *t->baseMatrix, gun = *t->gunMatrix;
  t->aimDirection = QVec3{0, 0, -1};
  t->frameStep = 5.0f;  // turns all the way at once
  const QVec3 behind{50, 8, 50};
  // The point lies half a turn away, outside the 30 degrees to either side. Aim then returns false
  // and keeps the old direction, so a refused turn leaves no partial movement behind.
  EXPECT_FALSE(t->Aim(&behind));
  EXPECT_EQ(t->fireEnabled, 0);
  EXPECT_FLOAT_EQ(t->aimDirection.z, -1.0f);
  // All twelve values are compared, the nine of the rotation and the three of the position.
  for (int k = 0; k < 12; ++k) {
    EXPECT_FLOAT_EQ(t->baseMatrix->m[k], base.m[k]);
    EXPECT_FLOAT_EQ(t->gunMatrix->m[k], gun.m[k]);
  }
  const QVec3 ahead{60, 8, -150};
  // This point is about 6 degrees off and 101 away. The earlier refusal leaves no trace: the same
  // turret turns and may fire at once.
  EXPECT_TRUE(t->Aim(&ahead));
  EXPECT_EQ(t->fireEnabled, 1);
}

// With a base the yaw goes to the base and the pitch to the gun; without one the gun takes both.
// Forward is -z in either case.
TEST_F(TurretSetUp, TheMatricesTakeYawAndPitchWithAndWithoutABase) {
  for (bool withBase : {true, false}) {
    SCOPED_TRACE(withBase);
    CQTurret* t = turret(emplacement(withBase ? "based" : "bare", 50, -50, withBase),
                         withBase ? "(PARTS (base gun fp1))" : "(PARTS (gun fp1))");
    t->aimDirection = QVec3{0, 0, -1};
    t->frameStep = 20.0f;
    // Up and to the left of the gun pivot (50, 2, -50): the direction (-0.6, 0.8, 0).
    const QVec3 point{50 - 30, 2 + 40, -50};
    ASSERT_TRUE(t->Aim(&point));
    const float x = t->aimDirection.x, y = t->aimDirection.y, z = t->aimDirection.z;
    EXPECT_NEAR(x, -0.6f, 1e-3);
    EXPECT_NEAR(y, 0.8f, 1e-3);
    // The expected values come from the direction actually reached, so the tiny remainder of the
    // smoothing does not matter. Here c is 0.6, cs about 0 and sn about 1: a quarter turn to the
    // left.
    const float c = qMathFastSqrt(x * x + z * z), cs = -z / c, sn = -x / c;
    const float* g = t->gunMatrix->m;
    if (withBase) {
      const float* b = t->baseMatrix->m;
      EXPECT_FLOAT_EQ(b[0], cs);
      EXPECT_FLOAT_EQ(b[2], -sn);
      EXPECT_FLOAT_EQ(b[6], sn);
      EXPECT_FLOAT_EQ(b[8], cs);
      EXPECT_FLOAT_EQ(g[4], c);
      EXPECT_FLOAT_EQ(g[5], y);
      EXPECT_FLOAT_EQ(g[7], -y);
      EXPECT_FLOAT_EQ(g[8], c);
      EXPECT_FLOAT_EQ(g[0], 1.0f);  // the gun only pitches
    } else {
      // The gun carries the product of yaw and pitch. Its last row, g[6] to g[8], is the aim
      // direction negated, about (0.6, -0.8, 0).
      EXPECT_FLOAT_EQ(g[0], cs);
      EXPECT_FLOAT_EQ(g[2], -sn);
      EXPECT_FLOAT_EQ(g[3], sn * y);
      EXPECT_FLOAT_EQ(g[4], c);
      EXPECT_FLOAT_EQ(g[5], cs * y);
      EXPECT_FLOAT_EQ(g[6], c * sn);
      EXPECT_FLOAT_EQ(g[7], -y);
      EXPECT_FLOAT_EQ(g[8], c * cs);
    }
    // The gun stays where its parent put it.
    EXPECT_FLOAT_EQ(g[10], 2.0f);
  }
}

// ---- the fire loop -------------------------------------------------------------------------

// A turret aimed at a vehicle straight ahead, already facing it.
class TurretFire : public MissionObjectsTest {
 protected:
  // The gun pivot is at (50, 2, -40) and the vehicle 70 ahead of it. The aim is set almost onto
  // the target, so the first shot waits for its due time and not for the turret to turn.
  CQTurret* armed(const std::string& text, bool withBase = true) {
    CQTurret* t = turret(emplacement("gunpost", 50, -40, withBase), text);
    CQTargetable* v = walker("victim", 50, 2, -110, kTeamPlayerSide);
    aimAt(t, v);
    t->aimDirection = QVec3{0, -0.03f, -1};
    qVecNormalize(&t->aimDirection);
    return t;
  }
  // Frames of 125 ms (exact in binary, so the clock's total lands on the
  // due times) until the frame clock reaches seconds.
  // Every shot sets the time of the next one, so each change is a shot.
  void runTo(CQTurret* t, float seconds) {
    // The time is a point on the frame clock, not a duration, so later calls carry on from earlier
    // ones. Stopping 0.06 early, just under half a frame, makes 1.1 end on the frame at 1.125 and
    // 0.9 on the one at 0.875, either side of a shot due at 1.0.
    while (qUtlFrameTotal() < seconds - 0.06f) {
      const float due = t->nextFireTime;
      step(t, 125);
      if (t->nextFireTime != due) ++shots;
    }
  }
  // Shots since the start of the test, added up over every runTo call.
  int shots = 0;
};

// The burst of 2 seconds is counted from its first shot at 1.0, and the pause of 3 seconds from
// the last one at 3.0.
TEST_F(TurretFire, BurstsFireAtTheRateUntilTheirEndThenPause) {
  CQTurret* t = armed("(PARTS (base gun fp1) WEAPON (NAME Spitter FIRE_RATE 0.5 FIRE_LIMITS (2 3)))");
  struct Check {
    float at;
    int shots;
  };
  // Shots at 1.0, 1.5, 2.0, 2.5 and 3.0 (the one at or after the burst's end),
  // then 3 seconds of pause: the next at 6.0.
  for (const Check& c : {Check{0.9f, 0}, Check{1.1f, 1}, Check{2.9f, 4}, Check{3.1f, 5}, Check{5.9f, 5},
                         Check{6.1f, 6}, Check{6.6f, 7}}) {
    runTo(t, c.at);
    EXPECT_EQ(shots, c.shots) << "at " << c.at;
  }
}

// A beam fires no separate shots, so beamOn is checked instead: lit at 1.0, out at 3.0 and lit
// again at 6.0.
TEST_F(TurretFire, ABeamBurnsForTheBurstAndRestsForThePause) {
  CQTurret* t = armed("(PARTS (base gun fp1) WEAPON (NAME Glimmer FIRE_LIMITS (2 3)))");
  ASSERT_NE(t->beamLauncher, nullptr);
  struct Check {
    float at;
    uint8_t on;
  };
  for (const Check& c : {Check{0.9f, 0}, Check{1.1f, 1}, Check{2.9f, 1}, Check{3.1f, 0}, Check{5.9f, 0},
                         Check{6.1f, 1}}) {
    runTo(t, c.at);
    EXPECT_EQ(t->beamOn, c.on) << "at " << c.at;
  }
}

TEST_F(TurretFire, TheEffectShowsForItsDurationBeforeEveryShot) {
  CQTurret* t = armed("(PARTS (base gun fp1) EFFECT (flash 0.5) WEAPON (NAME Spitter FIRE_RATE 2.0))");
  ASSERT_NE(t->effectNode, nullptr);
  // The emplacement made "flash" active, so it was the turret's construction that hid it.
  EXPECT_FALSE(t->effectNode->flags & kGwNodeActive);
  // The shot due at 1.0 only starts the effect; the shell leaves 0.5 later, at 1.5. The fire rate
  // of 2.0 counts from there, which makes the next one due at 3.5.
  runTo(t, 1.1f);
  EXPECT_TRUE(t->effectNode->flags & kGwNodeActive);  // charging
  EXPECT_EQ(live("Spitter"), 0);
  runTo(t, 1.6f);
  EXPECT_FALSE(t->effectNode->flags & kGwNodeActive);  // the shot hid it
  EXPECT_EQ(live("Spitter"), 1);
  runTo(t, 3.6f);  // the next shot is due at 3.5 and charges first
  EXPECT_TRUE(t->effectNode->flags & kGwNodeActive);
  // Still one shell: the second charge began at 3.5 and has not run its 0.5 seconds. The first
  // shell is still counted because step() does not call weapon_tick, which would move it on.
  EXPECT_EQ(live("Spitter"), 1);
}

// The index moves on before the shot, so a turret with two fire points starts with the second: 1,
// 0, 1, 0.
TEST_F(TurretFire, FourPartsAlternateFirePointsFewerFireFromTheFirst) {
  struct Case {
    const char* text;
    std::vector<int> points;
  };
  const Case cases[] = {
      {"(PARTS (base gun fp1 fp2) WEAPON (NAME Spitter FIRE_RATE 0.5))", {1, 0, 1, 0}},
      {"(PARTS (base gun fp1) WEAPON (NAME Spitter FIRE_RATE 0.5))", {0, 0, 0, 0}},
      {"(PARTS (gun fp1) WEAPON (NAME Spitter FIRE_RATE 0.5))", {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CQTurret* t = armed(c.text, std::string(c.text).find("base") != std::string::npos);
    std::vector<int> seen;
    std::vector<float> muzzleX;
    // Counts live shells and hides the fixture's member of the same name. A rise in the number of
    // live shells marks a shot, which works because they are not used up between frames.
    int shots = 0;
    // The limit of 40 frames, 4 seconds, ends the loop if the turret does not fire; the comparison
    // of the points then fails instead of the test hanging.
    for (int f = 0; f < 40 && seen.size() < c.points.size(); ++f) {
      step(t);
      if (live("Spitter") > shots) {
        shots = live("Spitter");
        seen.push_back(t->firePointIndex);
        muzzleX.push_back(t->muzzlePoint.x);
      }
    }
    EXPECT_EQ(seen, c.points);
    // The gun stands at x 50 with fp1 and fp2 one to either side, so the muzzle must be near 49
    // for index 0 and 51 for index 1.
    for (size_t k = 0; k < seen.size(); ++k) EXPECT_NEAR(muzzleX[k], seen[k] ? 51.0f : 49.0f, 0.2f);
    UnloadTurretsForMission();
    // The next case starts counting from zero, so shells left over from this one would be taken
    // for a shot in its first frame.
    qWepClearAllProjectiles();
  }
}

TEST_F(TurretFire, ABallisticShellIsFiredUpward) {
  CQTurret* t = armed("(PARTS (base gun fp1) WEAPON (NAME Lobber))");
  runTo(t, 1.1f);
  ASSERT_EQ(live("Lobber"), 1);
  // 67 away of 180 range: the pitch value 67/180 x 0.24 plus the small drop.
  EXPECT_GT(t->fireDirection.y, 0.05f);
  // The direction must still have length 1 after the upward part has been added to it.
  EXPECT_NEAR(t->fireDirection.x * t->fireDirection.x + t->fireDirection.y * t->fireDirection.y +
                  t->fireDirection.z * t->fireDirection.z,
              1.0f, 1e-4);
}

TEST_F(TurretFire, ASelfDetonatingTurretGoesOffWhenItHasATarget) {
  CQTurret* t = armed("(PARTS (base gun fp1) WEAPON (NAME Popper))");
  step(t);
  EXPECT_EQ(live("Popper"), 0);  // nothing launched: it detonates where it stands
  EXPECT_EQ(t->hasTarget, 1);
}

TEST_F(TurretFire, WithoutATargetNothingFiresAndTheBeamStops) {
  CQTurret* t = armed("(PARTS (base gun fp1) WEAPON (NAME Glimmer FIRE_LIMITS (4 1)))");
  // The burst lasts from 1.0 to 5.0, so at 1.5 the beam has most of its time left and can only go
  // out because the target is gone.
  runTo(t, 1.5f);
  ASSERT_EQ(t->beamOn, 1);
  t->SetTarget(nullptr, true);
  step(t);
  EXPECT_EQ(t->hasTarget, 0);
  EXPECT_EQ(t->fireEnabled, 0);
  EXPECT_EQ(t->beamOn, 0);
}

TEST_F(TurretFire, TheAntiMissileSearchesTheShotsNotHostileToThePlayerEvenForAnAlly) {
  // ALLY gives the turret the player's team, yet the list it searches stays the same.
  CQTurret* t = turret(emplacement("ams", 50, -50), "(PARTS (base gun fp1) AMS_RANGE 60 ALLY)");
  QWepProjectile friendly{}, hostile{};
  friendly.position = QVec3{50, 10, -90};
  // The distances from the gun are about 13 for this shot and 41 for the other, both inside the 60
  // of AMS_RANGE. A search over both lists for the nearest would pick this one and give z -60.
  hostile.position = QVec3{50, 10, -60};  // nearer, but hostile to the player
  RegisterHostileProjectile(&hostile);
  RegisterFriendlyProjectile(&friendly);
  ASSERT_TRUE(t->AcquireTarget());
  EXPECT_EQ(t->antiMissileFound, 1);
  EXPECT_FLOAT_EQ(t->targetPoint.z, -90.0f);
  // A shot is followed by its point alone; the lock on a vehicle's node stays empty.
  EXPECT_EQ(t->lockTarget.node, nullptr);
  ClearProjectileRegistry();
  // With no shots registered and no vehicle among the contacts, the search must also clear the
  // target of the previous call.
  EXPECT_FALSE(t->AcquireTarget());
  EXPECT_EQ(t->hasTarget, 0);
}

TEST_F(TurretFire, ADeactivationNodeOrAHiddenHealthyNodeSwitchesTheTurretOff) {
  gwNode* supply = child("pumphouse");
  child("valve", supply);
  // DEACTIVATE takes two names, a node in the world and a node below it; the second is the one
  // watched.
  CQTurret* t = armed("(PARTS (base gun fp1) DEACTIVATE (pumphouse valve))");
  ASSERT_NE(t->deactivationNode, nullptr);
  step(t);
  EXPECT_EQ(t->flag, 1);
  gwNodeSetActive(t->deactivationNode, 0);
  step(t);
  EXPECT_EQ(t->flag, 0);
  // Switching off is not damage: the turret is inactive with its health untouched.
  EXPECT_FLOAT_EQ(t->healthFraction, 1.0f);
}

// ---- hits and events -----------------------------------------------------------------------

TEST_F(TurretSetUp, HitsTakeHealthByTheScaleAndTheLastOneDestroys) {
  gwNode* n = emplacement("post", 50, -50);
  // The animation is loaded before the turret is built, because the record's DESTROY_ANIM is
  // looked up by name during construction.
  ASSERT_EQ(loadAnims(R"(ANIMATIONS ( ( NAME "post_wreck" ROOT "post" OBJECT "post"
      SEQUENCES ( (NAME "fall" EVENTS ( (6 1 0.0 (i32 12 0) (i16 16 -100)) )) ) ) ))"),
            0);
  CQTurret* t = turret(n, "(PARTS (base gun fp1) HEALTH 100 DESTROY_ANIM post_wreck)");
  ASSERT_NE(t->destroyAnim, nullptr);
  ASSERT_TRUE(qWepNodeHasHitRecord(n));
  gwDIHit hit{};
  // The hit lands on the gun while the hit record belongs to the emplacement's node, so a hit on a
  // part has to reach the turret that owns it.
  hit.node = gwNodeFindDescendant(n, "gun");
  qWepDispatchHit(nullptr, nullptr, nullptr, &hit, 40.0f, nullptr);
  // HEALTH 100 gives a scale of 0.01, so 40 damage takes 0.4. The next hit of 70 takes 0.7 from
  // the remaining 0.6 and brings the fraction to zero or below.
  EXPECT_NEAR(t->healthFraction, 0.6f, 1e-6);
  EXPECT_EQ(t->flag, 1);
  qWepDispatchHit(nullptr, nullptr, nullptr, &hit, 70.0f, nullptr);
  EXPECT_LE(t->healthFraction, 0.0f);
  EXPECT_EQ(t->flag, 0);
  EXPECT_FALSE(qWepNodeHasHitRecord(n));  // no more hits reach it
  EXPECT_EQ(t->destroyAnim->state, kQAnimRunning);
}

// The record names no animation and no generic one is passed in. No hit record is made then, and
// the HEALTH of 10 is out of the weapons' reach.
TEST_F(TurretSetUp, WithoutADestroyAnimationWeaponsCannotHurtIt) {
  gwNode* n = emplacement("post", 50, -50);
  CQTurret* t = turret(n, "(PARTS (base gun fp1) HEALTH 10)");
  EXPECT_EQ(t->destroyAnim, nullptr);
  EXPECT_FALSE(qWepNodeHasHitRecord(n));
}

// IS_IDLE starts the turret asleep; wake and sleep events switch that state back and forth.
TEST_F(TurretSetUp, EventsWakeSleepAndDestroy) {
  CQTurret* t = turret(emplacement("post", 50, -50), "(PARTS (base gun fp1) IS_IDLE 1)");
  EXPECT_TRUE(t->IsShutDown());
  EXPECT_FALSE(t->IsActive());
  t->HandleEvent(kAnimEventWake);
  EXPECT_FALSE(t->IsShutDown());
  t->HandleEvent(kAnimEventSleep);
  EXPECT_EQ(t->idle, 1);
  t->HandleEvent(kAnimEventWake);
  t->HandleEvent(kAnimEventDestroy);
  EXPECT_EQ(t->flag, 0);
  EXPECT_FLOAT_EQ(t->healthFraction, 1.0f);  // destroyed without a change of health
  // After a destroy event the fraction still reads 1.0, so whoever needs to know whether the
  // turret lives must ask GetHealthRatio, which gives 0. A direct call to Destroy sets the
  // fraction itself to 0.
  EXPECT_FLOAT_EQ(t->GetHealthRatio(), 0.0f);
  CQTurret* u = turret(emplacement("post2", 20, -20), "(PARTS (base gun fp1))");
  u->Destroy();
  EXPECT_FLOAT_EQ(u->healthFraction, 0.0f);
  EXPECT_EQ(u->flag, 0);
}

TEST_F(TurretSetUp, KeepsUpdatingOnlyWithThePlayerInsideTheDetectionRange) {
  CQTurret* t = turret(emplacement("post", 50, -50), "(PARTS (base gun fp1) WEAPON (DETECTION_RANGE 30))");
  Walker* player = walker("player", 50, 0, -70);
  CQTargetRef near(t, player);
  // KeepUpdating reads the contact in slot 1. The player is 20 away, inside the range of 30; the
  // second vehicle, at 40, is not, and an empty slot counts as out of range.
  t->contactRef[1] = &near;
  EXPECT_TRUE(t->KeepUpdating());
  CQTargetRef far(t, walker("far", 50, 0, -90));
  t->contactRef[1] = &far;
  EXPECT_FALSE(t->KeepUpdating());
  // Also leaves the slot empty before the two references on the stack go out of scope, since the
  // turret lives on until TearDown.
  t->contactRef[1] = nullptr;
  EXPECT_FALSE(t->KeepUpdating());
}

}  // namespace
}  // namespace turrettest
