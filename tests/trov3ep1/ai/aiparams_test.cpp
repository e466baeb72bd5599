// AI parameters: the default block, copies, unit conversion; triggers:
// equality, evaluation order and the shared nearest-enemy lookup; regions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "../vehicles/objects_support.h"
#include "AiNet.h"
#include "AiNetwork.h"
#include "AiParams.h"
#include "AiPilot.h"
#include "Valve.h"

namespace {

// Copies the bytes out instead of casting the pointer, so a float field can be read as raw bits
// without breaking the aliasing rules. The index counts four-byte words and is not range-checked:
// an entry past the end would read beyond the struct.
int32_t wordAt(const CQAiParamBlock& block, int index) {
  int32_t w;
  std::memcpy(&w, reinterpret_cast<const char*>(&block) + index * 4, 4);
  return w;
}
// Makes the comparison exact: a default stored as 0.1f matches 0.1f, while a nearby value, or
// minus zero against zero, fails.
int32_t bitsOf(float f) {
  int32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

// Compares the block by position rather than by field name, so inserting or reordering a field
// shows up even when the values are still right. A word without a row, such as 2 or 3, is not
// compared.
TEST(AiParams, DefaultBlockHoldsEveryDefaultWordByWord) {
  // word index -> expected bits; floats written as floats.
  struct Word {
    int index;
    // Squared ranges appear here as they are stored: 250000 is 500 squared and 900 is 30 squared,
    // the edit values that the unit test below expects. The flag row packs its bytes from the
    // lowest up, so it holds on a little-endian machine.
    int32_t bits;
  } words[] = {
      {0, 0},                  {1, bitsOf(0)},         {4, bitsOf(0)},       {5, 0},
      {6, bitsOf(250000)},     {7, bitsOf(10000)},     {8, bitsOf(40000)},   {9, bitsOf(50)},
      {10, bitsOf(42)},        {11, bitsOf(200)},      {12, bitsOf(2)},      {13, bitsOf(1)},
      {14, 0},                 {15, 0},                {16, bitsOf(50)},     {17, bitsOf(50)},
      {18, bitsOf(20)},        {19, bitsOf(0.1f)},     {20, 0},              {21, bitsOf(30)},
      {22, 0},                 {23, 0},                {24, bitsOf(5)},      {25, bitsOf(15)},
      {26, bitsOf(10)},        {27, bitsOf(20)},       {28, bitsOf(900)},    {29, bitsOf(15)},
      {30, bitsOf(50)},        {31, 1},                {32, bitsOf(1)},      {33, 0},
      {34, 1},                 {35, bitsOf(0.2f)},     {36, bitsOf(1)},      {37, 1},
      {38, 1},                 {39, 1},                {40, 0},              {41, bitsOf(4)},
      {42, bitsOf(4)},         {43, bitsOf(4)},        {44, bitsOf(0.5f)},   {45, bitsOf(1)},
      {46, 0},                 {47, bitsOf(0.5f)},     {48, -1},             {49, 0},
      {50, bitsOf(10)},        {51, bitsOf(10)},       {52, 0},              {53, 0},
      {54, bitsOf(1)},         {55, 0},                {56, 0},              {57, 0},
      {58, 0x0003fec1},  // flag bytes 0xc1, 0xfe, 0x03 from the lowest; the fourth 0
  };
  CQAiParams params;
  for (const Word& w : words) {
    SCOPED_TRACE(w.index);
    EXPECT_EQ(wordAt(params.block, w.index), w.bits);
  }
  EXPECT_TRUE(params.triggers.Empty());
  EXPECT_EQ(params.pilotName, nullptr);
  EXPECT_EQ(params.soundTag, nullptr);
  EXPECT_EQ(params.AsAiPilot(), nullptr);
  EXPECT_NE(params.block.flags[2] & kAiAcceptsCommands, 0);
}

// kAiParamRoleWords maps a role to a word of the block. A role placed on a behaviour word would
// give one value two meanings, and two roles on one word would overwrite each other, so the loop
// refuses both.
TEST(AiParams, SharedRoleWordsAreDistinctBehaviourWords) {
  // The words only the behaviour states read.
  const std::vector<int> behaviourWords = {9, 11, 12, 13, 20, 30, 32, 35, 42, 45, 47};
  std::vector<int> used;
  for (const CQAiParamRoleWord& entry : kAiParamRoleWords) {
    EXPECT_NE(std::find(behaviourWords.begin(), behaviourWords.end(), entry.word), behaviourWords.end())
        << entry.word;
    EXPECT_EQ(std::find(used.begin(), used.end(), entry.word), used.end()) << entry.word;
    used.push_back(entry.word);
  }
  CQAiParams params;
  // The field and the role name the same storage, so a write through p4Value3 shows up in
  // RoleValue. The second role still reads its default of 50, so the write did not reach it.
  params.block.p4Value3 = 0.75f;
  EXPECT_EQ(params.RoleValue(CQAiParamRole::CircleSpeed), 0.75f);
  EXPECT_EQ(params.RoleValue(CQAiParamRole::EscortNearDistance), 50.0f);
}

// ToEditUnits takes the square root of the squared ranges and turns radians into degrees, and
// ToInternalUnits reverses that. The triggers' ranges go along: 2500 becomes 50, and the default
// near range of 3600 becomes 60. approachRange is kept plain, so its 50 must stay 50.
TEST(AiParams, UnitsRoundTripAndTriggerRangesFollow) {
  CQAiParams params;
  params.block.heading = 1.25f;
  CQAiTrigger trigger;
  trigger.sightRange = 2500.0f;
  params.triggers.Add(trigger);
  params.ToEditUnits();
  struct Case {
    const char* what;
    // The array copies the values, so it has to be built between the two conversions, while params
    // is in edit units.
    float value, edit;
  } edits[] = {
      {"activation", params.block.activationRange, 500},
      {"leave net", params.block.leaveNetRange, 100},
      {"leash", params.block.leashRange, 200},
      {"scan", params.block.scanRange, 30},
      {"heading", params.block.heading, 1.25f * 57.29577951308f},
      {"sight", params.triggers.items.front().sightRange, 50},
      {"near", params.triggers.items.front().nearRange, 60},
      {"approach stays", params.block.approachRange, 50},
  };
  for (const Case& c : edits) EXPECT_NEAR(c.value, c.edit, 1e-3f) << c.what;
  params.ToInternalUnits();
  const CQAiParams defaults;
  // A square root followed by squaring in float need not give back the exact value, so the
  // tolerance grows with the number: 0.1 for 250000 but 0.001 for 900.
  EXPECT_NEAR(params.block.activationRange, defaults.block.activationRange, 0.1f);
  EXPECT_NEAR(params.block.leaveNetRange, defaults.block.leaveNetRange, 0.01f);
  EXPECT_NEAR(params.block.leashRange, defaults.block.leashRange, 0.01f);
  EXPECT_NEAR(params.block.scanRange, defaults.block.scanRange, 0.001f);
  EXPECT_NEAR(params.block.heading, 1.25f, 1e-6f);
  EXPECT_NEAR(params.triggers.items.front().sightRange, 2500.0f, 0.01f);
  EXPECT_NEAR(params.triggers.items.front().nearRange, 3600.0f, 0.01f);
}

class WithValves : public ::testing::Test {
 protected:
  // Valves are found by name, outside any one test, so a leftover valve would carry its value into
  // the next test that uses the name. This runs after the test body, when the lists local to it
  // are already gone.
  void TearDown() override { ValveDeleteAll(); }
};

TEST_F(WithValves, CopiesOwnTheirStringsAndTriggers) {
  // Lives on the heap so that it can be destroyed before the checks. A copy that merely shared the
  // strings or triggers would then point at freed memory.
  auto* source = new CQAiParams;
  source->SetPilotName("Vessa Korrin");
  source->SetSoundTag("vk");
  source->triggers.AddForValve("gate_open");
  source->block.team = 3;
  CQAiParams copy(*source);
  CQAiParams assigned;
  // Gives Assign an old name to replace, a case the copy constructor does not have.
  assigned.SetPilotName("old");
  assigned.Assign(*source);
  delete source;  // the copies stand alone
  for (CQAiParams* p : {&copy, &assigned}) {
    EXPECT_STREQ(p->pilotName, "Vessa Korrin");
    EXPECT_STREQ(p->soundTag, "vk");
    EXPECT_EQ(p->block.team, 3);
    ASSERT_EQ(p->triggers.Count(), 1);
    // The valve is the exception to the deep copy: the copied trigger points at the one registered
    // under the name.
    EXPECT_EQ(p->triggers.items.front().valve, CQValve::Find("gate_open"));
  }
  EXPECT_NE(copy.pilotName, assigned.pilotName);
  CQAiParams fresh;
  // Takes the block's values alone, so the names and triggers that copy holds do not follow.
  fresh.InitFromBlock(copy.block);
  EXPECT_EQ(fresh.block.team, 3);
  EXPECT_TRUE(fresh.triggers.Empty());
  EXPECT_EQ(fresh.pilotName, nullptr);
}

TEST_F(WithValves, TriggerListsCompareValvesAndConditionGroups) {
  CQValve* v = CQValve::GetOrCreate("v");
  CQValve* w = CQValve::GetOrCreate("w");
  auto listOf = [](std::vector<CQAiTrigger> items) {
    CQAiTriggerList l;
    for (auto& t : items) l.Add(t);
    return l;
  };
  // The variants below start from this trigger and change a single property, so a failing row
  // points at one comparison. It must not carry kNear, or nearBit would equal it.
  CQAiTrigger base(CQAiTrigger(), v);
  CQAiTrigger otherValve(CQAiTrigger(), w);
  CQAiTrigger heat = base;
  heat.heat = 0.9f;
  CQAiTrigger nearBit = base;
  nearBit.flags |= CQAiTrigger::kNear;
  CQAiTrigger region = base;
  region.regionBits = CQAiTrigger::kInside;
  struct Case {
    const char* what;
    CQAiTriggerList a, b;
    bool equal;
  } cases[] = {
      {"both empty", {}, {}, true},
      {"same", listOf({base, heat}), listOf({base, heat}), true},
      {"different counts", listOf({base}), listOf({base, base}), false},
      {"different valves", listOf({base}), listOf({otherValve}), false},
      {"different heat", listOf({base}), listOf({heat}), false},
      {"different flags", listOf({base}), listOf({nearBit}), false},
      {"different region bits", listOf({base}), listOf({region}), false},
      {"order matters", listOf({base, heat}), listOf({heat, base}), false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.a.Equals(c.b), c.equal) << c.what;
  // The list is a temporary that lives until the end of the full expression, so the trigger found
  // may be read here, but a pointer to it must not be kept.
  EXPECT_EQ(listOf({otherValve, base}).FindByValveName("v")->valve, v);
  // The lookup is case-sensitive and gives null on a miss.
  EXPECT_EQ(listOf({base}).FindByValveName("V"), nullptr);
}

// A region that holds every point with x below 0.
struct HalfSpace : CQAiNetwork {
  // Stores the pointer and not a copy of the text, so the name must outlive the region, as a
  // literal does.
  HalfSpace(int32_t id, const char* name) : CQAiNetwork(id), name(name) {}
  const char* GetName() override { return name; }
  bool Contains(const QVec3& p) override { return p.x < 0; }
  const char* name;
};

struct Brain : virtual CQController {
  bool WasHitRecently() override { return hit; }
  bool hit = false;
};

// Passes 1 to its base while the fixture's enemy carries 2, which makes them opponents. The
// starting x of 5 lies outside HalfSpace until a test moves it.
struct Mech : objtest::Vehicle {
  Mech() : objtest::Vehicle(1) {}
  float GetHealthRatio() override { return health; }
  float GetHeat() override { return heat; }
  const float* GetTargetableWorldPosition() override { return position; }
  float health = 1.0f, heat = 0.0f;
  float position[3] = {5, 0, 0};
};

class TriggerEvaluation : public WithValves {
 protected:
  void SetUp() override {
    mech.controller = &brain;
    valve = CQValve::GetOrCreate("alarm");
  }
  // One trigger that sets "alarm" to 1.
  CQAiTrigger Armed(uint8_t flags) {
    CQAiTrigger t(CQAiTrigger(), valve);
    // Adds the enable and value bits, so a case lists just the conditions it tests.
    t.flags = static_cast<uint8_t>(flags | CQAiTrigger::kEnabled | CQAiTrigger::kValue);
    return t;
  }
  // An enemy contact at that squared distance, nearest first.
  void AddEnemy(float distanceSquared) {
    auto* ref = new CQTargetRef(nullptr, &enemy);
    ref->distanceSquared = distanceSquared;
    // Nothing sorts here, so callers must add contacts in order of distance.
    mech.contacts.push_back(ref);
  }
  bool Fires(const CQAiTrigger& t) {
    // A trigger that sets the valve acts only while it is unset, so a leftover 1 would make a
    // quiet trigger look as if it had fired.
    valve->SetValue(0);
    CQAiTriggerList list;
    list.Add(t);
    // With a null cache the pass looks up the enemy by itself, so no contact carries over from an
    // earlier case.
    list.Evaluate(&brain, &mech, nullptr);
    return valve->GetValue() == 1;
  }
  Brain brain;
  Mech mech;
  objtest::Thing enemy{2};
  CQValve* valve = nullptr;
};

TEST_F(TriggerEvaluation, EachConditionFiresOnlyWhenItsBitIsSet) {
  HalfSpace west(1, "reg_inside_west");
  struct Case {
    const char* what;
    uint8_t flags;
    // The value 3 sets both the inside and the outside bit, which fires at any position but still
    // needs a region.
    uint8_t regionBits;
    bool useRegion;
    // The rows pin the edges. Heat fires at 0.8 and not at 0.79, and vehicle health fires at 0.1,
    // so those bounds are inclusive. The near range is strict: 3599 fires and 3600 does not. The
    // first row has extreme readings but no condition bit, and must stay quiet.
    float health, heat, enemy;  // enemy < 0: no contact
    bool hit, fires;
  } cases[] = {
      {"no conditions", 0, 0, false, 0.0f, 1.0f, 1.0f, true, false},
      {"recent hit", CQAiTrigger::kHitRecently, 0, false, 1, 0, -1, true, true},
      {"hit bit without a hit", CQAiTrigger::kHitRecently, 0, false, 1, 0, -1, false, false},
      {"heat at the threshold", CQAiTrigger::kHeat, 0, false, 1, 0.8f, -1, false, true},
      {"heat below", CQAiTrigger::kHeat, 0, false, 1, 0.79f, -1, false, false},
      {"vehicle health at the threshold", CQAiTrigger::kVehicleHealth, 0, false, 0.1f, 0, -1, false, true},
      {"vehicle health above", CQAiTrigger::kVehicleHealth, 0, false, 0.2f, 0, -1, false, false},
      {"controller health", CQAiTrigger::kControllerHealth, 0, false, 0.25f, 0, -1, false, true},
      {"enemy inside the near range", CQAiTrigger::kNear, 0, false, 1, 0, 3599, false, true},
      {"enemy at the near range", CQAiTrigger::kNear, 0, false, 1, 0, 3600, false, false},
      {"near bit without contact", CQAiTrigger::kNear, 0, false, 1, 0, -1, false, false},
      {"sight needs line of sight", CQAiTrigger::kSight, 0, false, 1, 0, 1, false, false},
      {"both region bits", 0, 3, true, 1, 0, -1, false, true},
      {"region bits without region", 0, 3, false, 1, 0, -1, false, false},
      {"inside bit, outside", 0, CQAiTrigger::kInside, true, 1, 0, -1, false, false},
      {"outside bit, outside", 0, CQAiTrigger::kOutside, true, 1, 0, -1, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mech.health = c.health;
    mech.heat = c.heat;
    brain.hit = c.hit;
    // The vector holds raw pointers, so clearing it without this loop would leak the previous
    // case's contacts.
    for (CQTargetRef* r : mech.contacts) delete r;
    mech.contacts.clear();
    if (c.enemy >= 0) AddEnemy(c.enemy);
    CQAiTrigger t = Armed(c.flags);
    t.regionBits = c.regionBits;
    t.region = c.useRegion ? &west : nullptr;
    EXPECT_EQ(Fires(t), c.fires);
  }
  // Moving into the region fires the inside trigger.
  CQAiTrigger inside = Armed(0);
  inside.region = &west;
  inside.regionBits = CQAiTrigger::kInside;
  // Going from 5 to -1 crosses the region's border at 0, and nothing else about the trigger
  // changes.
  mech.position[0] = -1;
  EXPECT_TRUE(Fires(inside));
}

TEST_F(TriggerEvaluation, ATriggerActsOnlyWhileTheValveDiffersFromItsValue) {
  CQAiTrigger always = Armed(0);
  always.region = nullptr;
  // Both region bits together with a region make a condition that holds everywhere, so the valve's
  // value alone decides whether the trigger acts.
  always.regionBits = 3;
  HalfSpace anywhere(1, "r");
  always.region = &anywhere;
  CQAiTriggerList list;
  list.Add(always);

  struct Listener : CQValveAction {
    void OnValveChanged(CQValve*) override { ++changes; }
    int changes = 0;
  };
  auto* listener = new Listener;
  ASSERT_TRUE(valve->AddAction(listener));
  valve->SetValue(0);
  // Counted from here because the SetValue above may already have notified the listener.
  const int before = listener->changes;
  list.Evaluate(&brain, &mech, nullptr);
  EXPECT_EQ(valve->GetValue(), 1);
  EXPECT_EQ(listener->changes, before + 1);
  list.Evaluate(&brain, &mech, nullptr);  // the valve holds the value: quiet
  EXPECT_EQ(listener->changes, before + 1);
  valve->SetValue(7);  // any nonzero counts as set
  list.Evaluate(&brain, &mech, nullptr);
  EXPECT_EQ(valve->GetValue(), 7);
  valve->SetValue(0);  // someone else clears it: it fires again
  list.Evaluate(&brain, &mech, nullptr);
  EXPECT_EQ(valve->GetValue(), 1);

  // A trigger that clears (value bit 0) acts while the valve is set.
  CQAiTriggerList clearing;
  CQAiTrigger off = always;
  // The mask leaves the enable bit in place. The valve still holds 1 from the step above, which
  // gives this trigger something to clear.
  off.flags &= static_cast<uint8_t>(~CQAiTrigger::kValue);
  clearing.Add(off);
  clearing.Evaluate(&brain, &mech, nullptr);
  EXPECT_EQ(valve->GetValue(), 0);

  // No valve: nothing happens.
  CQAiTriggerList unbound;
  CQAiTrigger loose = always;
  loose.ClearValve();
  unbound.Add(loose);
  // With the valve unset, the trigger would act on it if it were still bound.
  valve->SetValue(0);
  unbound.Evaluate(&brain, &mech, nullptr);
  EXPECT_EQ(valve->GetValue(), 0);
}

TEST_F(TriggerEvaluation, TheNearestEnemyIsLookedUpOncePerPassAndSharedWithTheCaller) {
  objtest::Thing friendly{1};
  auto* own = new CQTargetRef(nullptr, &friendly);
  // Puts the friendly contact ahead of the enemy, so the lookup has to pass over it. The enemy at
  // 100 is then well within the default near range of 3600.
  own->distanceSquared = 1;
  mech.contacts.push_back(own);  // nearest, but no enemy
  AddEnemy(100);
  CQAiTriggerList list;
  list.Add(Armed(CQAiTrigger::kNear));
  CQAiContactCache cache;
  list.Evaluate(&brain, &mech, &cache);
  EXPECT_TRUE(cache.valid);
  EXPECT_EQ(cache.contact, mech.contacts[1]);
  EXPECT_EQ(valve->GetValue(), 1);

  // A pass that finds the cache filled uses it as it stands.
  valve->SetValue(0);
  CQAiContactCache empty;
  // Marked valid but holding no contact, although the mech still has an enemy at 100. A pass that
  // searched again would find it and fire.
  empty.valid = true;
  list.Evaluate(&brain, &mech, &empty);
  EXPECT_EQ(valve->GetValue(), 0);

  // The player's controller entry runs the same evaluation.
  CQAiParams* params = AiParamsCreate();
  ASSERT_NE(params, nullptr);
  params->triggers.Add(Armed(CQAiTrigger::kNear));
  // The valve is still 0 from the check above, so a 1 afterwards can come only from this run,
  // which is given neither a controller nor a cache.
  AiParamsRunTriggers(params, &mech);
  EXPECT_EQ(valve->GetValue(), 1);
  AiParamsDestroy(params);
}

TEST(AiRegions, TheLastMatchingTriggerWins) {
  // The start of the name decides the kind of region; "reg_insid" is one letter short and must not
  // count as an inside region.
  HalfSpace inA(1, "reg_inside_a"), inB(2, "reg_inside_b"), outA(3, "reg_outside_a"), other(4, "reg_insid");
  CQAiNetwork unnamedPlain(5);  // named net_05
  auto with = [](CQAiNetwork* region) {
    CQAiTrigger t;
    t.region = region;
    return t;
  };
  CQAiTriggerList list;
  // Two inside regions, with others between and after them, tell the last match from the first and
  // from the last entry. The casts give the braced list a single element type.
  for (CQAiNetwork* r : {static_cast<CQAiNetwork*>(&inA), static_cast<CQAiNetwork*>(&outA),
                         static_cast<CQAiNetwork*>(&inB), static_cast<CQAiNetwork*>(&other), &unnamedPlain})
    list.Add(with(r));
  list.Add(CQAiTrigger());  // no region
  CQAiNetwork* inside = nullptr;
  CQAiNetwork* outside = nullptr;
  AiRegionFindInside(&list, &inside);
  AiRegionFindOutside(&list, &outside);
  EXPECT_EQ(inside, &inB);
  EXPECT_EQ(outside, &outA);
  // A lookup without a match does not write its output, so a caller must set the pointer
  // beforehand. A null list behaves the same way.
  CQAiNetwork* untouched = &other;
  CQAiTriggerList none;
  AiRegionFindInside(&none, &untouched);
  EXPECT_EQ(untouched, &other);
  AiRegionFindInside(nullptr, &untouched);
  EXPECT_EQ(untouched, &other);
}

// The regions a vehicle's controller carries in its triggers, and their
// outlines for the radar.
TEST(AiRegions, AVehiclesRegionsComeFromItsControllersTriggersWithTheirOutline) {
  // Overrides both overloads, so const and non-const callers reach the same parameters.
  struct Holder : CQController {
    Holder() : CQController(nullptr) {}
    const CQAiParams* GetParameters() const override { return &params; }
    CQAiParams* GetParameters() override { return &params; }
    CQAiParams params;
  } holder;
  objtest::Vehicle vehicle;
  EXPECT_EQ(AiRegionFindInside(&vehicle), nullptr) << "no controller";
  vehicle.controller = &holder;
  EXPECT_EQ(AiRegionFindInside(&vehicle), nullptr) << "no triggers";
  EXPECT_EQ(AiRegionFindInside(nullptr), nullptr);

  CQAiNamedNet yard("reg_inside_yard", 7, 3), edge("reg_outside_edge", 8, 0);
  const QVec3 corners[] = {{0, 0, 0}, {100, 0, 0}, {100, 0, 80}};
  // The modulo makes the third segment run from corner 2 back to corner 0, which closes the
  // triangle.
  for (int i = 0; i < 3; ++i) yard.AppendElement(new CQAiNetSegment(&corners[i], &corners[(i + 1) % 3]));
  for (CQAiNetwork* region : {static_cast<CQAiNetwork*>(&yard), static_cast<CQAiNetwork*>(&edge)}) {
    CQAiTrigger t;
    t.region = region;
    holder.params.triggers.Add(t);
  }
  ASSERT_EQ(AiRegionFindInside(&vehicle), &yard);
  ASSERT_EQ(AiRegionFindOutside(&vehicle), &edge);
  const std::vector<QVec3> outline = AiRegionPoints(&yard);
  // The three segments have six ends, but the outline gives one point for each segment and does
  // not repeat the closing corner.
  ASSERT_EQ(outline.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(outline[i].x, corners[i].x) << i;
    EXPECT_EQ(outline[i].z, corners[i].z) << i;
  }
  EXPECT_TRUE(AiRegionPoints(&edge).empty());
  EXPECT_TRUE(AiRegionPoints(nullptr).empty());
  // The controller is a local object, so the pointer is taken off before the vehicle's destructor
  // runs.
  vehicle.controller = nullptr;
}

}  // namespace
