// Definition files: every key with its default and conversion, the lookup
// order of keys, skins, fire points, built-in configurations with their
// checks, and the fire-point fix-up.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include "TrovDefinition.h"
#include "plat_test.h"
#include "qrdr.h"
#include "trov_test.h"

namespace {

// Feeds short definition texts to CQTrovDefinition::Parse and checks the fields that come out:
// angles are written in degrees and held in radians, which kDeg converts. Parsed does this wholly
// in memory, while the DefinitionFiles tests run in a game tree because a definition with
// configurations also has a store on disk. From there the tests follow a definition through
// TrovLibGetDefinition, which caches it, and TrovLibUnload, which saves the store. The last test
// drives CFixup with a stub host, turning named fire points into zones and aim windows.
constexpr float kDeg = 0.017453292f;

// Parses the text for one chassis and keeps Parse's result in ok. Chassis 4 is the default here
// and is the one named kestrune in reports and file names.
struct Parsed {
  explicit Parsed(const std::string& text, int chassis = 4) : def(chassis) {
    ok = def.Parse(qRdrParseMemory("dfn.qrd", text.data(), text.size()));
  }
  CQTrovDefinition def;
  bool ok;
};

TEST(TrovDefinition, DefaultsWithoutKeys) {
  // The one key here is not a definition key, so Parse gets a real tree and still leaves the
  // defaults in place.
  Parsed p("nothing 0");
  ASSERT_TRUE(p.ok);
  const CQTrovDefinition& d = p.def;
  EXPECT_EQ(d.read, 1);
  EXPECT_EQ(d.chicken, 0);
  // The default goes through the same halving as a value from the file: 1.2566371 becomes about
  // 0.628.
  EXPECT_FLOAT_EQ(d.maxTurnRate, 1.2566371f * 0.5f);
  EXPECT_FLOAT_EQ(d.accelRate, 0.5f);
  EXPECT_FLOAT_EQ(d.decelRate, 1.3f);
  EXPECT_FLOAT_EQ(d.turnAccel, 1.5f);
  EXPECT_FLOAT_EQ(d.crouch, 1.0f);
  EXPECT_EQ(d.minRating, 10);
  EXPECT_EQ(d.maxRating, 400);
  EXPECT_FLOAT_EQ(d.twistLimit, 100 * kDeg);
  EXPECT_FLOAT_EQ(d.minPitch, -12 * kDeg);
  EXPECT_FLOAT_EQ(d.maxPitch, 20 * kDeg);
  EXPECT_FLOAT_EQ(d.shakePitch, 28 * kDeg);
  EXPECT_FLOAT_EQ(d.shakeFreq, 14.0f);
  EXPECT_FLOAT_EQ(d.lodRange[0], 95.0f);
  EXPECT_FLOAT_EQ(d.lodRange[1], 85.0f);
  EXPECT_FLOAT_EQ(d.leanAngle, 25 * kDeg);
  // Unlike the other angles this one is not held in radians: 90 in the file gives 1.0, as the next
  // test shows.
  EXPECT_NEAR(d.recoilBend, 0.5f, 1e-6);
  EXPECT_FLOAT_EQ(d.recoilTwist, 20 * kDeg);
  EXPECT_FLOAT_EQ(d.aimMinPitch, -80 * kDeg);
  EXPECT_FLOAT_EQ(d.aimMaxYaw, 80 * kDeg);
  EXPECT_FLOAT_EQ(d.aimArmPitch, 0.3f);
  EXPECT_EQ(d.skins, nullptr);
  EXPECT_EQ(d.store, nullptr);
  EXPECT_TRUE(d.firePoints.empty());
  // Headlight defaults and its distance factors: 1 at the near distance, 0 at the far.
  EXPECT_NEAR(d.headlight.lodA * 150 * 150 + d.headlight.lodB, 1.0f, 1e-4);
  // The factor is linear in the squared distance. With 150 and 200, lodA is -1/17500 and lodB is
  // 40000/17500, so at 200 the two cancel.
  EXPECT_NEAR(d.headlight.lodA * 200 * 200 + d.headlight.lodB, 0.0f, 1e-4);
  EXPECT_STREQ(d.parts[15].node, "hip");
  EXPECT_EQ(d.parts[6].zone, 6);
  // An entry may have no zone (-1) or no node (null), so code that walks the parts must allow for
  // both.
  EXPECT_EQ(d.parts[7].zone, -1);
  EXPECT_EQ(d.parts[0].node, nullptr);
  CQTrovDefinition none(4);
  EXPECT_FALSE(none.Parse(nullptr));
}

TEST(TrovDefinition, EveryKeyWithItsConversion) {
  // Where the defaults test checks a field, the value here differs from that default, so a key
  // that is not read shows up. The exception is engine_minmax, which this chassis ignores.
  Parsed p(
      "chicken true max_turn_rate 2.0 accel_rate 0.7 decel_rate 1.1 turn_accel_factor 2.5 crouch_height 0 "
      "engine_minmax (20 300) torso_limits (90 -10 25) "
      "torso_shake (pitch_amp 10 yaw_amp 5 roll_amp 2 freq 9 damp_freq 1.5) "
      "headlight (light0 (offset (0 1 -60) color (1 0.5 0.25) range (30 45) ambient 0.3 diffuse 0.7 subdivide false) "
      "           model_offset (0 3 -4) lodrange (100 300)) "
      "lod_range (90 80) lean_angle 30 lean_factor 2 lean_speed 3 recoil_bend 90 recoil_slide 0.4 recoil_twist 10 "
      "aim_slerp_freq 4 aim_min_pitch -45 aim_max_pitch 45 aim_min_yaw -60 aim_max_yaw 60 "
      "aim_arm_pitch_factor 0.6 aim_ignore_arms true");
  ASSERT_TRUE(p.ok);
  const CQTrovDefinition& d = p.def;
  EXPECT_EQ(d.chicken, 1);
  // The file's 2.0 is halved.
  EXPECT_FLOAT_EQ(d.maxTurnRate, 1.0f);
  EXPECT_FLOAT_EQ(d.accelRate, 0.7f);
  EXPECT_FLOAT_EQ(d.decelRate, 1.1f);
  EXPECT_FLOAT_EQ(d.turnAccel, 2.5f);
  EXPECT_FLOAT_EQ(d.crouch, 0.0f);
  EXPECT_EQ(d.minRating, 10);  // only the 10-ton chassis reads its limits
  // The three numbers of torso_limits are the twist limit, the lowest pitch and the highest pitch,
  // in that order.
  EXPECT_FLOAT_EQ(d.twistLimit, 90 * kDeg);
  EXPECT_FLOAT_EQ(d.minPitch, -10 * kDeg);
  EXPECT_FLOAT_EQ(d.maxPitch, 25 * kDeg);
  EXPECT_FLOAT_EQ(d.shakePitch, 10 * kDeg);
  EXPECT_FLOAT_EQ(d.shakeYaw, 5 * kDeg);
  EXPECT_FLOAT_EQ(d.shakeRoll, 2 * kDeg);
  EXPECT_FLOAT_EQ(d.shakeFreq, 9.0f);
  EXPECT_FLOAT_EQ(d.shakeDamp, 1.5f);
  EXPECT_FLOAT_EQ(d.headlight.lightOffset[2], -60.0f);
  EXPECT_FLOAT_EQ(d.headlight.color[2], 0.25f);
  EXPECT_FLOAT_EQ(d.headlight.range[1], 45.0f);
  EXPECT_FLOAT_EQ(d.headlight.ambient, 0.3f);
  EXPECT_FLOAT_EQ(d.headlight.diffuse, 0.7f);
  EXPECT_EQ(d.headlight.subdivide, 0);
  // The headlight has two offsets: the one inside light0 goes to lightOffset, and model_offset
  // goes to flareOffset.
  EXPECT_FLOAT_EQ(d.headlight.flareOffset[1], 3.0f);
  // With lodrange (100 300), lodA is -1/80000 and lodB is 1.125, so the factor reaches 0 at 300.
  EXPECT_NEAR(d.headlight.lodA * 300 * 300 + d.headlight.lodB, 0.0f, 1e-4);
  EXPECT_FLOAT_EQ(d.lodRange[0], 90.0f);
  EXPECT_FLOAT_EQ(d.leanAngle, 30 * kDeg);
  EXPECT_FLOAT_EQ(d.leanFactor, 2.0f);
  EXPECT_FLOAT_EQ(d.leanSpeed, 3.0f);
  EXPECT_NEAR(d.recoilBend, 1.0f, 1e-6);
  EXPECT_FLOAT_EQ(d.recoilSlide, 0.4f);
  EXPECT_FLOAT_EQ(d.recoilTwist, 10 * kDeg);
  EXPECT_FLOAT_EQ(d.aimFreq, 4.0f);
  EXPECT_FLOAT_EQ(d.aimMinPitch, -45 * kDeg);
  EXPECT_FLOAT_EQ(d.aimMaxPitch, 45 * kDeg);
  EXPECT_FLOAT_EQ(d.aimMinYaw, -60 * kDeg);
  EXPECT_FLOAT_EQ(d.aimMaxYaw, 60 * kDeg);
  EXPECT_FLOAT_EQ(d.aimArmPitch, 0.6f);
  EXPECT_EQ(d.ignoreArms, 1);
  // Chassis 11 is the 10-ton one, so the same key now replaces the limits 10 and 400.
  Parsed tiny("engine_minmax (20 300)", 11);
  EXPECT_EQ(tiny.def.minRating, 20);
  EXPECT_EQ(tiny.def.maxRating, 300);
}

TEST(TrovDefinition, TopLevelKeysWinOverKeysInsideEarlierSections) {
  // The lean_angle inside torso_shake comes first in the text, so a plain search in file order
  // would return 50 instead of 30.
  Parsed p("torso_shake (freq 9 lean_angle 50) lean_angle 30 firepoints (fp (radius 2)) radius 7");
  EXPECT_FLOAT_EQ(p.def.leanAngle, 30 * kDeg);
  // Absent at the top level, a key is still found inside a section.
  Parsed q("torso_shake (freq 9 lean_speed 4)");
  // Because of this fallback, a new top-level key should not share its name with a key used inside
  // a section: when the top-level one is left out, the section's value is taken.
  EXPECT_FLOAT_EQ(q.def.leanSpeed, 4.0f);
}

TEST(TrovDefinition, SkinsFullDamageAndDerived) {
  // The base list fills three slots: a plain name, a pair of names, and 0 for an empty slot. The
  // damage list is kept apart, desert is derived from base by a suffix, and the bare word nobase
  // adds no skin, which leaves two skins.
  Parsed p("skins (base (hull (arm arm_u) 0) damage (dmg_hull dmg_arm) desert (_d) nobase)");
  ASSERT_NE(p.def.skins, nullptr);
  const CQTrovSkinSet& s = *p.def.skins;
  ASSERT_EQ(s.skins.size(), 2u);
  const CQTrovSkin* base = s.FindByName("base");
  ASSERT_NE(base, nullptr);
  ASSERT_EQ(base->Count(), 3);
  EXPECT_EQ(base->textures[0]->name, "hull");
  // A texture given as a single name uses it for both name and second.
  EXPECT_EQ(base->textures[0]->second, "hull");
  EXPECT_EQ(base->textures[1]->second, "arm_u");
  EXPECT_TRUE(base->textures[2]->Empty());
  ASSERT_NE(s.damage, nullptr);
  // The damage list may be shorter than base (2 slots against 3), so an index valid for one need
  // not be valid for the other.
  EXPECT_EQ(s.damage->Count(), 2);
  EXPECT_EQ(s.FindByName("damage"), nullptr);  // never a selectable skin
  const CQTrovSkin* desert = s.FindByName("desert");
  ASSERT_NE(desert, nullptr);
  EXPECT_EQ(desert->textures[0]->name, "hull_d");
  EXPECT_EQ(desert->textures[0]->second, "hull_d");
  EXPECT_EQ(desert->textures[1]->name, "arm_d");
  // The suffix goes on each name of the pair separately: arm and arm_u become arm_d and arm_u_d.
  EXPECT_EQ(desert->textures[1]->second, "arm_u_d");
  // An empty slot stays empty when derived. It does not turn into a texture called "_d", and later
  // slots keep their index.
  EXPECT_TRUE(desert->textures[2]->Empty());
  CQTrovSkinSet empty;
  // Without a base skin there is nothing to derive from, so the result is null.
  EXPECT_EQ(empty.DeriveSkin("x", "_y"), nullptr);
}

TEST(TrovDefinition, FirePoints) {
  Parsed p("firepoints (fp_larm (radius 0.5 share 1 aimTolerance 10 aimMinPitch -5 aimMaxYaw 15 part larm) "
           "fp_head (part nose) fp_bare ())");
  ASSERT_EQ(p.def.firePoints.size(), 3u);
  const CQTrovFirePoint& a = p.def.firePoints[0];
  EXPECT_EQ(a.name, "fp_larm");
  EXPECT_FLOAT_EQ(a.radius, 0.5f);
  EXPECT_FLOAT_EQ(a.share, 1.0f);
  EXPECT_FLOAT_EQ(a.aimTolerance, 10 * kDeg);
  EXPECT_FLOAT_EQ(a.minPitch, -5 * kDeg);
  EXPECT_FLOAT_EQ(a.maxYaw, 15 * kDeg);
  EXPECT_EQ(a.fileZone, 2);
  // The part name nose is not recognised, which leaves the zone at -1 but keeps the fire point.
  EXPECT_EQ(p.def.firePoints[1].fileZone, -1);
  // This default is already in radians, about 27.1 degrees, and must not be converted again.
  EXPECT_FLOAT_EQ(p.def.firePoints[2].aimTolerance, 0.473451f);
  EXPECT_EQ(p.def.FindFirePoint("fp_head"), 1);
  // The lookup is case-sensitive and returns an index into firePoints, or -1 when the name is
  // absent.
  EXPECT_EQ(p.def.FindFirePoint("FP_HEAD"), -1);
}

// Two tests share this text and count its configurations. Standard mixes valid entries with ones
// to be dropped (nothing, Bogus), Plain relies on defaults, and Overdrawn asks for more armour
// than its mass allows.
const char* kConfigs =
    "max_turn_rate 2.0 firepoints (fp_larm (part larm)) "
    "configurations ( "
    "  Standard ( "
    "    equipment ((ams torso) (ecm rtorso sphere) (jjets lleg) (sink ltorso) nothing) "
    "    engine (rating 250 xl true max_turn_rate 1.5) "
    "    internal ENDOSTEEL double_sinks true "
    "    armor (mass 4.0 legs 4 arms 6 head 9 torso (10 4) torsolr (8 2)) "
    "    weapons ((AC10 fp_larm ammo (20 part ltorso extra (10 0)) group 3) (Bogus fp_larm) (PPC fp_new group 9)) "
    "  ) "
    "  Plain (hidden true) "
    "  Overdrawn (armor (mass 0.5 head 9 legs 20)) "
    ")";

// Definitions with configurations load and save their stores: in a game tree.
class DefinitionFiles : public trovtest::HeadlessTest {};

TEST_F(DefinitionFiles, ConfigurationsAreBuiltCheckedAndStored) {
  Parsed p(kConfigs);
  ASSERT_NE(p.def.store, nullptr);
  const CQTrovConfigStore& store = *p.def.store;
  // Standard and Plain remain; Overdrawn fails its check and is left out of the store.
  ASSERT_EQ(store.Count(), 2);
  EXPECT_NE(platTestDebugOutput().find("Invalid Config (Overdrawn): discarding\n"), std::string::npos);
  // The allocation report of the overdrawn armour.
  EXPECT_NE(p.def.lastArmourReport.find("Armor Allocation Error (kestrune: Overdrawn configuration)"),
            std::string::npos);
  // Half a ton gives 8 points, while the head's 9 and 20 for each of two legs ask for 49.
  EXPECT_NE(p.def.lastArmourReport.find("Computed Factor (8), Assigned Factor (49)"), std::string::npos);
  EXPECT_NE(p.def.lastArmourReport.find("Mass 0.50 tons of standard armor"), std::string::npos);

  const CQTrovConfig* s = store.FindByName("Standard");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->user, 0);
  EXPECT_EQ(s->engine.GetRating(), 250);
  EXPECT_EQ(s->engine.xl, 1);
  EXPECT_FLOAT_EQ(s->handling[1], 1.5f);  // as written inside the engine section
  EXPECT_FLOAT_EQ(s->handling[3], 0.5f);
  EXPECT_EQ(s->endoSteel, 1);
  EXPECT_EQ(s->sinkCount, 11);  // one sink was added first: the double flag is not read
  EXPECT_EQ(s->sinkDouble, 0);
  EXPECT_FLOAT_EQ(s->armourTons, 4.0f);
  // The order is torso, the two side torsos, the second numbers of those same three, head, two
  // arms, two legs. They add up to 63, within the 64 that 4 tons give at the rate of 8 points per
  // half ton.
  int expected[11] = {10, 8, 8, 4, 2, 2, 9, 6, 6, 4, 4};
  for (int i = 0; i < 11; ++i) EXPECT_EQ(s->GetArmourPoints(i), expected[i]) << i;
  EXPECT_EQ(s->CountEquipment(8, 2), 1);
  EXPECT_EQ(s->CountEquipment(0, 1), 1);  // no tech word: the chassis's (clan)
  int weapons = 0, bins = 0;
  // The loop goes by kind and index, so it does not depend on the order in which the sections were
  // added.
  for (int i = 0; i < s->Count(); ++i) {
    const CQInventoryItem* it = s->Item(i);
    if (it->GetKind() == kItemWeapon) {
      ++weapons;
      if (it->GetIndex() == 2) {
        // Groups are written from 1 and stored from 0, so group 3 becomes 2. The position of a
        // weapon is the index of its fire point.
        EXPECT_EQ(it->assignment, 2);
        EXPECT_EQ(it->position, 0);
      } else {
        EXPECT_EQ(it->GetIndex(), 8);
        // Group 9 ends up as 4, not 8.
        EXPECT_EQ(it->assignment, 4);
        EXPECT_EQ(it->position, 1);
      }
    }
    if (it->GetKind() == kItemAmmo) {
      ++bins;
      EXPECT_EQ(it->position, 7);
    }
  }
  EXPECT_EQ(weapons, 2);
  // Both bins come from the AC10's ammo entry. They stay separate although they hold the same
  // ammunition, and the 0 under extra makes no third bin.
  EXPECT_EQ(bins, 2);
  // A weapon naming an unknown fire point creates it.
  ASSERT_EQ(p.def.firePoints.size(), 2u);
  // New fire points go at the end, so the indices already stored as weapon positions remain valid.
  EXPECT_EQ(p.def.firePoints[1].name, "fp_new");
  EXPECT_FLOAT_EQ(p.def.firePoints[1].share, -1.0f);
  EXPECT_EQ(p.def.firePoints[1].fileZone, -1);

  const CQTrovConfig* plain = store.FindByName("Plain");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->flags[0], 1);
  // Without an engine section the rating is 200 and the engine is not XL.
  EXPECT_EQ(plain->engine.GetRating(), 200);
  EXPECT_EQ(plain->engine.xl, 0);
  EXPECT_FLOAT_EQ(plain->handling[1], 1.0f);  // the file's value, halved
}

TEST_F(DefinitionFiles, AtMostSixteenWeapons) {
  std::string weapons;
  // Two more than the limit. The surplus weapons are dropped, but the configuration itself is
  // kept.
  for (int i = 0; i < 18; ++i) weapons += "(Laser_Small fp) ";
  Parsed p("configurations (Many (weapons (" + weapons + ")))");
  ASSERT_NE(p.def.store, nullptr);
  ASSERT_EQ(p.def.store->Count(), 1);
  EXPECT_EQ(p.def.store->At(0)->CountWeapons(), 16);
}

TEST_F(DefinitionFiles, ReadOnFirstRequestAndSavedAtUnload) {
  EXPECT_EQ(TrovLibGetDefinition(4), nullptr);  // no file yet: asked again next time
  tree.write("data/common/qrdr/trovs/dfn_kestrune.qrd", std::string("lean_speed 2 ") + kConfigs);
  CQTrovDefinition* d = TrovLibGetDefinition(4);
  ASSERT_NE(d, nullptr);
  // A definition that has been read is cached, so the second request returns the same object.
  EXPECT_EQ(TrovLibGetDefinition(4), d);
  EXPECT_FLOAT_EQ(d->leanSpeed, 2.0f);
  ASSERT_NE(d->store, nullptr);
  // The copy is handed to the store by Add and is not deleted here.
  CQTrovConfig* mine = new CQTrovConfig(*d->store->FindByName("Standard"));
  mine->name = "Mine";
  ASSERT_TRUE(d->store->Add(mine));
  // Unloading writes the store and drops the cached definition, so d must be fetched again before
  // its next use.
  EXPECT_TRUE(TrovLibUnload());
  EXPECT_TRUE(std::filesystem::exists(tree.game() / "configs" / "kestrune.kx3"));
  // The stored configuration comes back with the built-in ones.
  d = TrovLibGetDefinition(4);
  ASSERT_NE(d, nullptr);
  // Standard and Plain are rebuilt from the definition file, and Mine is read from the saved
  // store.
  EXPECT_EQ(d->store->Count(), 3);
  ASSERT_NE(d->store->FindByName("Mine"), nullptr);
  // The copy started with Standard's user value of 0; a configuration from the saved store has 1.
  EXPECT_EQ(d->store->FindByName("Mine")->user, 1);
  CQInventory inv;
  EXPECT_TRUE(inv.AddTrovByName(4, "Mine"));
  EXPECT_EQ(inv.CountChassis(), 1);
  // Unload while the game tree still exists, because unloading saves the store.
  TrovLibUnload();
}

// A model with parts by node name, and fixed aim limits.
class Host : public CQFirePointHost {
 public:
  const char* DisplayName() const override { return "Testbed"; }
  bool FindPart(const char* node, int* zone, float t[3]) const override {
    // The name fp_missing is left out on purpose, so that one fire point finds no part.
    static const struct {
      const char* node;
      int zone;
    } kNodes[] = {{"fp_torso", 1}, {"fp_larm", 2}, {"fp_rhand", 10}, {"fp_lcalf", 11}, {"fp_odd", 16 + 4}};
    for (const auto& n : kNodes) {
      if (std::strcmp(n.node, node) != 0) continue;
      *zone = n.zone;
      t[0] = 1.0f;
      t[1] = 2.0f;
      t[2] = 3.0f;
      return true;
    }
    return false;
  }
  // The order is lowest pitch, highest pitch, lowest yaw, highest yaw. The expected torso windows
  // span -1 to 1, so the highest yaw counts for both sides.
  CQAimLimits Torso() const override { return {-0.1f, 0.2f, 0.0f, 1.0f}; }
  CQAimLimits LeftArm() const override { return {-0.3f, 0.4f, -0.5f, 0.6f}; }
  // The same numbers as the left arm, so any difference between the two arms' windows comes from
  // the mirroring.
  CQAimLimits RightArm() const override { return {-0.3f, 0.4f, -0.5f, 0.6f}; }
};

TEST(TrovFirePoint, FixupWidensByZoneOnce) {
  std::vector<CQTrovFirePoint> points(6);
  const char* names[] = {"fp_torso", "fp_larm", "fp_rhand", "fp_lcalf", "fp_missing", "fp_odd"};
  for (int i = 0; i < 6; ++i) points[static_cast<size_t>(i)].name = names[i];
  Host host;
  CQTrovFirePoint::CFixup(points, host);
  // An arm's limits are added to the torso's. For the left arm the pitch runs from -0.1 - 0.3 =
  // -0.4 to 0.2 + 0.4 = 0.6, and the yaw from -1 - 0.5 = -1.5 to 1 + 0.6 = 1.6. The right arm
  // swaps its yaw limits, which gives -1.6 to 1.5.
  struct Case {
    int zone;
    float minP, maxP, minY, maxY;
  } cases[] = {
      {1, -0.1f, 0.2f, -1.0f, 1.0f},
      {2, -0.4f, 0.6f, -1.5f, 1.6f},
      {10, -0.4f, 0.6f, -1.6f, 1.5f},  // the right arm mirrored
      {1, -0.1f, 0.2f, -1.0f, 1.0f},   // a leg point moved to the torso
  };
  // Only the first four points have a window to compare; the last two are checked below.
  for (int i = 0; i < 4; ++i) {
    const CQTrovFirePoint& fp = points[static_cast<size_t>(i)];
    const Case& c = cases[i];
    EXPECT_EQ(fp.fixed, 1);
    EXPECT_EQ(fp.zone, c.zone) << fp.name;
    EXPECT_FLOAT_EQ(fp.translation[2], 3.0f);
    EXPECT_NEAR(fp.window.minPitch, c.minP, 1e-6) << fp.name;
    EXPECT_NEAR(fp.window.maxPitch, c.maxP, 1e-6) << fp.name;
    EXPECT_NEAR(fp.window.minYaw, c.minY, 1e-6) << fp.name;
    EXPECT_NEAR(fp.window.maxYaw, c.maxY, 1e-6) << fp.name;
  }
  EXPECT_EQ(points[4].zone, -1);  // no part: unchanged
  // A point without a part is marked as fixed too, so a later host that does have the part is not
  // asked.
  EXPECT_EQ(points[4].fixed, 1);
  // A zone of 16 or more is stored as the host gave it.
  EXPECT_EQ(points[5].zone, 20);
  // Fixed once: a second vehicle changes nothing.
  points[0].zone = 7;
  // The 7 serves as a marker: a second fix-up would set the zone back to 1 and widen the window
  // again.
  CQTrovFirePoint::CFixup(points, host);
  EXPECT_EQ(points[0].zone, 7);
}

}  // namespace
