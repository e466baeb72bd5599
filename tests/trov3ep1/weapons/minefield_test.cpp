// Loading the mines of a mission and setting them off.
#include <gtest/gtest.h>

#include <string>

#include "Minefield.h"
#include "game_weapon_support.h"

namespace {

using gameweapontest::GameWeaponWorld;
using weapontest::seenHits;

// Loads mine lists from text in memory, moves a position towards them and checks which mines go
// off and what their splash hits. A test loads through loadText and then calls MinefieldCheck,
// whose effect shows in the armed flags of MinefieldMines(). The mines, the radius and the world
// are held outside the fixture, so both SetUp and TearDown reset the minefield. Splash is worked
// out in the weapon tick, so a test must run frame() between setting off a mine and reading
// seenHits().
class Mines : public GameWeaponWorld {
 protected:
  void SetUp() override {
    GameWeaponWorld::SetUp();
    ASSERT_EQ(loadGame("(VERSION 2) (BALLISTICS (MINE ((DAMAGE 10.0) (IMPACT_PROXIMITY 8.0))))"), 0);
    MinefieldClear();
    MinefieldSetWorld(world);
  }
  // The minefield lets go of the world before the base fixture takes that world down; in the other
  // order it would still point at it.
  void TearDown() override {
    MinefieldClear();
    MinefieldSetWorld(nullptr);
    GameWeaponWorld::TearDown();
  }
  // The tree is freed before the caller looks at the mines, so nothing a test reads may point into
  // it. EXPECT is used because gtest's ASSERT macros only work in functions returning void.
  static bool loadText(const std::string& text, const char* mission = "M1") {
    QRdrNode* tree = qRdrParseMemory("landmines.qrd", text.data(), text.size());
    EXPECT_NE(tree, nullptr);
    const bool ok = MinefieldLoadTree(tree, mission);
    qRdrFree(tree);
    return ok;
  }
};

TEST_F(Mines, LoadingRules) {
  const struct {
    const char* label;
    const char* text;
    bool ok;
    // In the row of mixed entries only the first and last count, giving 2: the others are
    // integers, two values, four values and a bare number.
    size_t mines;
    // 20 is the radius when the text gives no single float.
    float radius;
  } cases[] = {
      {"no list for the mission", "weapon (MINE) radius (30.0) M2 ((1.0 2.0 3.0))", true, 0, 30},
      {"an integer radius is not a float", "weapon (MINE) radius (30) M1 ((1.0 2.0 3.0))", true, 1, 20},
      {"two values are not a radius", "weapon (MINE) radius (30.0 2.0)", true, 0, 20},
      {"only lists of three floats", "weapon (MINE) M1 ((1.0 2.0 3.0) (1 2 3) (1.0 2.0) (4.0 5.0 6.0 7.0) 8.0 (9.0 0.0 1.0))",
       true, 2, 20},
      {"no such weapon", "weapon (Nothing) M1 ((1.0 2.0 3.0))", false, 0, 20},
      {"two weapons", "weapon (MINE MINE) M1 ((1.0 2.0 3.0))", false, 0, 20},
      {"no weapon", "M1 ((1.0 2.0 3.0))", false, 0, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    MinefieldClear();
    EXPECT_EQ(loadText(c.text), c.ok);
    EXPECT_EQ(MinefieldMines().size(), c.mines);
    // The radius column is not compared for texts that are refused.
    if (c.ok) {
      EXPECT_FLOAT_EQ(MinefieldRadius(), c.radius);
    }
    for (const CQMine& m : MinefieldMines()) EXPECT_EQ(m.armed, 1);
  }
  EXPECT_TRUE(MinefieldLoad("no_such_landmines.qrd", "M1")) << "no file, no mines";
}

TEST_F(Mines, TriggerDistanceIsStrict) {
  ASSERT_TRUE(loadText("weapon (MINE) M1 ((50.0 0.0 -50.0) (20.0 0.0 -20.0))"));
  const struct {
    QVec3 at;
    bool boom;
  } steps[] = {{{70, 0, -50}, false}, {{50, 0, -30}, false}, {{69, 0, -50}, true}, {{69, 0, -50}, false}};
  // The text names no radius, so 20 applies. The first two steps are exactly 20 from the first
  // mine and do nothing, the third is 19 away and sets it off, and the fourth finds it spent. The
  // second mine is over 30 away throughout.
  for (const auto& s : steps) EXPECT_EQ(MinefieldCheck(&s.at), s.boom) << s.at.x << " " << s.at.z;
  EXPECT_EQ(MinefieldMines()[0].armed, 0) << "a mine explodes once";
  EXPECT_EQ(MinefieldMines()[1].armed, 1);
}

TEST_F(Mines, NeighbouringMinesGoOffTogetherAndHitWhatStandsThere) {
  gwNode* truck = target("truck", 55, -50);
  qWepSetHitCallback(nullptr, truck, 1, weapontest::recordHit);
  ASSERT_TRUE(loadText("weapon (MINE) radius (10.0) M1 ((50.0 0.0 -50.0) (58.0 0.0 -50.0) (90.0 0.0 -50.0))"));
  const QVec3 at{54, 0, -50};
  // The position is 4 from the mines at 50 and 58 and 36 from the one at 90, so a radius of 10
  // takes the first two in one call.
  EXPECT_TRUE(MinefieldCheck(&at));
  EXPECT_EQ(MinefieldMines()[0].armed, 0);
  EXPECT_EQ(MinefieldMines()[1].armed, 0);
  EXPECT_EQ(MinefieldMines()[2].armed, 1);
  frame();  // splash waits for the weapon tick
  bool hit = false;
  for (const auto& h : seenHits()) hit = hit || h.node == truck;
  EXPECT_TRUE(hit);
}

TEST_F(Mines, AMineWithoutGroundMakesNoImpactAndNoSplash) {
  gwNode* truck = target("truck", 5, -5);
  qWepSetHitCallback(nullptr, truck, 1, weapontest::recordHit);
  // The first mine stands on the terrain, the second beyond its edge, next to the truck.
  ASSERT_TRUE(loadText("weapon (MINE) radius (5.0) M1 ((60.0 0.0 -60.0) (3.0 0.0 3.0))"));
  const QVec3 onGround{60, 0, -60};
  EXPECT_TRUE(MinefieldCheck(&onGround));
  frame();
  // Hits of the first mine are dropped so that the check below sees those of the second alone.
  seenHits().clear();
  const QVec3 offGround{3, 0, 3};
  EXPECT_TRUE(MinefieldCheck(&offGround));
  frame();
  EXPECT_TRUE(seenHits().empty()) << "no splash at the earlier mine's place or anywhere";
  EXPECT_EQ(MinefieldMines()[1].armed, 0);
}

}  // namespace
