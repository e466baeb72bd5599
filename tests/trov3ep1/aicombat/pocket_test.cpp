// The pocket commander: row colours and enable rules, unit rows and their
// select keys, orders at a ground point, the three-frame close and the
// command-screen toggle.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "CmdTarget.h"
#include "HudReticle.h"
#include "TrovPocket.h"
#include "combat_support.h"
#include "hud_support.h"
#include "qin.h"
#include "qnodenet.h"

using namespace combattest;

namespace {

// A scripted world for the pocket commander: tests set the plain fields to decide what it answers,
// and the containers record what it was told. It installs itself on construction and uninstalls on
// destruction, so one must exist before a screen or menu is used, and just one at a time.
class ScreenWorld : public CQPocketWorld {
 public:
  ScreenWorld() { PocketSetWorld(this); }
  ~ScreenWorld() override { PocketSetWorld(nullptr); }
  void PlaySound(const char* name) override { sounds.push_back(name); }
  int ActiveFieldBases() override { return fieldBases; }
  int ScreenWidth() override { return 800; }
  void ShowMarker(CQTargetable* m, bool show) override {
    // The flag is changed along with the record, so a hidden marker also counts as inactive for
    // code that looks at the object itself.
    m->flag = show ? 1 : 0;
    shown[m] = show;
  }
  void MoveMarker(CQTargetable* m, const QVec3& p) override { at[m] = p; }
  bool MarkerPosition(CQTargetable* m, QVec3* out) override {
    // A target that was not placed has no position, and the output is left untouched. Tests use
    // this for units that stand nowhere.
    if (!at.count(m)) return false;
    *out = at[m];
    return true;
  }
  void EnterScreen(CQVehicle*, bool on) override { screen.push_back(on); }
  std::vector<CQTargetable*> Candidates() override { return candidates; }
  bool FireDown() override { return fire; }
  bool PickUnderReticle(CQVehicle*, CQTargetable** object, QVec3* point) override {
    *object = pickObject;
    *point = pickPoint;
    return pickHit;
  }
  // A flat view from above: world x and z are screen pixels from the centre.
  bool ScreenPoint(CQVehicle*, const QVec3& p, int32_t* x, int32_t* y) override {
    // Projection is off unless a test asks for it. When on, a world point (10, 0, 20) lands on
    // pixel (330, 260), whatever ScreenWidth answers.
    if (!project) return false;
    *x = 320 + static_cast<int32_t>(p.x);
    *y = 240 + static_cast<int32_t>(p.z);
    return true;
  }
  bool CurrentNav(const void** id, QVec3* p, CQTargetable** named) override {
    // The id serves as identity alone, so the address of any object will do. Without one there is
    // no nav point.
    if (!navId) return false;
    *id = navId;
    *p = navAt;
    *named = navNamed;
    return true;
  }

  std::vector<std::string> sounds;
  int fieldBases = 0;
  std::map<CQTargetable*, bool> shown;
  std::map<CQTargetable*, QVec3> at;
  std::vector<bool> screen;
  std::vector<CQTargetable*> candidates;
  bool fire = false, pickHit = false;
  CQTargetable* pickObject = nullptr;
  QVec3 pickPoint{0, 0, 0};
  const void* navId = nullptr;
  QVec3 navAt{0, 0, 0};
  CQTargetable* navNamed = nullptr;
  bool project = false;
};

// A squad member: a lancemate vehicle with a display name and an AI pilot.
class Member : public objtest::Vehicle {
 public:
  // The pilot is given the address of controls, which is declared before it and so is constructed
  // first. The hold program pushed here is the one standing order a member has before it is
  // commanded, which is why tests expect an order count of 1 for units left alone.
  Member(const char* name, CombatWorld&) : objtest::Vehicle(1, true), name(name), pilot(this, &controls) {
    flag = 1;
    targetFlags = 0x18;
    friendMask |= 1u;  // counts the commander's team as a friend
    controller = &pilot;
    pilot.block.mayLeaveNet = 1;
    pilot.PushProgram(AiHoldProgram());
  }
  // The references are dropped and the orders cleared while the pilot and the vehicle are both
  // still whole. playerRef often points at a local of the test that is already gone by now, so it
  // must be null before the base destructor runs.
  ~Member() override {
    playerRef = nullptr;
    controller = nullptr;
    pilot.ClearOrders();
  }
  const char* GetDisplayName() override { return name; }
  const char* name;
  movetest::MoveControls controls;
  CQAiPilot pilot;
};

// A command map for the screen to push, made fresh for each test.
struct CommandMap {
  CommandMap() { map = qInCmdMapCreate(128, nullptr); }
  // Destroying all maps also removes one a screen pushed, so the next test starts from an empty
  // stack.
  ~CommandMap() { qInCmdMapDestroyAll(); }
  CQCmdMap* map;
};

struct Squad {
  // The count must not exceed five, the number of names in the table. Members are held by
  // unique_ptr, so their addresses, which candidates and pilots keep, stay valid when the vector
  // grows.
  explicit Squad(CombatWorld& world, int count) {
    static const char* names[] = {"Harl Venn", "Orsa Tey", "Mikkel Dray", "Juno Pask", "Tamsin Orr"};
    commander.flag = 1;
    for (int i = 0; i < count; ++i) members.push_back(std::make_unique<Member>(names[i], world));
  }
  std::vector<CQTargetable*> All() {
    std::vector<CQTargetable*> out;
    for (auto& m : members) out.push_back(m.get());
    return out;
  }
  objtest::Vehicle commander{1, false};
  std::vector<std::unique_ptr<Member>> members;
};

// The command screen opened by a commander with a squad of count members.
struct Screen {
  // Orders build the default programs of their targets on demand; the
  // mission frees them at its end, here the screen does, after everything else.
  struct MissionPrograms {
    ~MissionPrograms() { NodeNetworkRegistry().PurgeMissionNetworks(); }
  };
  explicit Screen(int count) : squad(world, count) {
    screen.candidates = squad.All();
    driver.vehicle = &squad.commander;
  }
  // The same action opens and closes the screen, and it answers the controller that is to drive
  // from then on. If the screen did not open, the cast gives null, so callers check the result
  // before using it.
  CQPocketController* Open() {
    pocket = dynamic_cast<CQPocketController*>(PocketCommanderAction(&driver, kPocketScreen));
    return pocket;
  }
  // Members are destroyed in reverse order, so being first makes this the last to go, after the
  // squad whose orders run on those programs. The world likewise has to come before the squad,
  // which is built with it.
  MissionPrograms programs;
  CombatWorld world;
  ScreenWorld screen;
  CommandMap map;
  Squad squad;
  CQTrovController driver;
  CQPocketController* pocket = nullptr;
};

}  // namespace

// Bit 1 is hovered, bit 2 selected and bit 4 enabled. Without the enabled bit a row is grey
// whatever else is set, as 3 shows. With it the other two bits choose among four colours, and bit
// 8 has no influence.
TEST(PocketItem, ColourFollowsEnabledSelectedAndHovered) {
  const struct {
    uint32_t state;
    QPocketColour colour;
  } cases[] = {{0, {190, 190, 190}}, {1, {190, 190, 190}}, {3, {190, 190, 190}}, {4, {0, 255, 0}},
               {5, {128, 128, 0}},   {6, {255, 255, 0}},   {7, {255, 0, 0}},     {8 | 4, {0, 255, 0}}};
  for (const auto& c : cases) EXPECT_EQ(CQPocketItem::ColourOf(c.state), c.colour) << c.state;
}

// The rows vary one condition at a time. Attack wants a selected unit and an enemy or a marker,
// defend a friendly or a marker, follow and hold any selection at all. Repair wants exactly one
// unit and an active base, so two units with a base are refused.
TEST(PocketOrders, EnableRules) {
  QPocketTargetKind none, enemy, friendly, marker;
  enemy.exists = enemy.enemy = true;
  friendly.exists = friendly.friendly = true;
  marker.exists = marker.marker = true;
  const struct {
    int32_t type;
    int selected;
    QPocketTargetKind target;
    int bases;
    bool enabled;
  } cases[] = {
      {kPocketAttack, 0, enemy, 0, false},   {kPocketAttack, 1, enemy, 0, true},
      {kPocketAttack, 2, friendly, 0, false}, {kPocketAttack, 1, marker, 0, true},
      {kPocketAttack, 1, none, 0, false},    {kPocketDefend, 1, friendly, 0, true},
      {kPocketDefend, 1, enemy, 0, false},   {kPocketDefend, 1, marker, 0, true},
      {kPocketFollow, 0, none, 0, false},    {kPocketFollow, 3, none, 0, true},
      {kPocketHold, 1, none, 0, true},       {kPocketRepair, 1, none, 1, true},
      {kPocketRepair, 2, none, 1, false},    {kPocketRepair, 1, none, 0, false},
      {kPocketScreen, 1, enemy, 1, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PocketOrderEnabled(c.type, c.selected, c.target, c.bases), c.enabled) << c.type << " " << c.selected;
  EXPECT_EQ(PocketItemCreate(kPocketScreen, nullptr, 0, 0), nullptr) << "no row for the screen itself";
}

TEST(PocketMenu, NoSelectionLeavesEveryOrderGreyAndAClickKeepsTheScreenOpen) {
  CombatWorld world;
  ScreenWorld screen;
  CommandMap map;
  Squad squad(world, 2);
  screen.candidates = squad.All();
  CQPocketMenu menu(660, 95);
  menu.Build(&squad.commander, screen.candidates);
  menu.Evaluate(&squad.commander, nullptr, nullptr);
  ASSERT_EQ(menu.UnitCount(), 2);
  EXPECT_EQ(menu.ReservedUnitRows(), 3);
  // One heading, two units and five orders. Unit rows therefore start at index 1, while order rows
  // are addressed from firstOrder, which moves with the size of the squad.
  ASSERT_EQ(menu.rows.size(), 1u + 2u + 5u);
  for (size_t i = menu.firstOrder; i < menu.rows.size(); ++i) {
    EXPECT_FALSE(menu.rows[i]->Enabled()) << menu.rows[i]->label;
    EXPECT_EQ(menu.rows[i]->Colour(), (QPocketColour{190, 190, 190}));
  }
  int32_t type = -1;
  // A click on a grey row answers 2, which keeps the screen open, and leaves the type at -1 so
  // that no order can be issued from it. The select sound is played all the same.
  EXPECT_EQ(menu.Click(menu.firstOrder + 2, &type, &squad.commander, nullptr, nullptr), 2);
  EXPECT_EQ(type, -1);
  ASSERT_EQ(screen.sounds.size(), 1u);
  EXPECT_EQ(screen.sounds[0], "pckt_select");
  // Rows stand 12 pixels apart from the menu's position.
  EXPECT_EQ(menu.rows[0]->y, 95);
  EXPECT_EQ(menu.rows[1]->y, 107);
  EXPECT_EQ(menu.rows[1]->x, 660);
}

TEST(PocketMenu, OnlyTheFirstFourUnitsGetSelectKeys) {
  Screen t(5);
  ASSERT_NE(t.map.map, nullptr);
  CQPocketController* pocket = t.Open();
  ASSERT_NE(pocket, nullptr);
  EXPECT_EQ(pocket->menu.UnitCount(), 5);
  // The unit commands follow one another and so do their key codes: unit 0 has key 2, unit 3 has
  // key 5. The fifth unit is listed in the menu but its command has no key, shown as 0.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(qInGetCmdMap()->GetKey(kCmdSelectFirstUnit + i), 2 + i);
  EXPECT_EQ(qInGetCmdMap()->GetKey(kCmdSelectFirstUnit + 4), 0) << "no command beyond the fourth";
  // 93-96 toggle units 1-4.
  pocket->HandleCommand(kCmdSelectFirstUnit + 1);
  pocket->HandleCommand(kCmdSelectFirstUnit + 3);
  const std::vector<CQTargetable*> chosen = pocket->menu.SelectedUnits();
  ASSERT_EQ(chosen.size(), 2u);
  EXPECT_EQ(chosen[0], t.squad.members[1].get());
  EXPECT_EQ(chosen[1], t.squad.members[3].get());
  // The command toggles, so a second press takes unit 1 out again and leaves unit 3 as the
  // selection.
  pocket->HandleCommand(kCmdSelectFirstUnit + 1);
  EXPECT_EQ(pocket->menu.SelectedUnits().size(), 1u);
  // The keys of the pushed command map reach the screen.
  qInGetCmdMap()->Invoke(kCmdSelectFirstUnit);
  EXPECT_EQ(pocket->menu.SelectedUnits().size(), 2u);
  // The screen is closed by hand before the fixture goes away, which also checks that the driver
  // gets control back.
  EXPECT_EQ(PocketCommanderAction(pocket, kPocketScreen), &t.driver);
}

TEST(PocketScreen, TheToggleRestoresTheControllerCommandMapAndView) {
  Screen t(1);
  CQTrovController& driver = t.driver;
  driver.viewMode = 1;
  // The depth is taken before opening and compared relatively, so the test does not depend on how
  // many maps are already on the stack.
  const int depth = qInCmdMapDepth();
  CQTrovController* open = t.Open();
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(PocketControllerOpen(), open);
  EXPECT_EQ(qInCmdMapDepth(), depth + 1);
  EXPECT_EQ(open->viewMode, 2);
  // This is set on the screen's controller, not on the driver's. Closing has to copy it back, or
  // the vehicle would jump to its old throttle when the screen goes away.
  open->throttle = 0.4f;
  CQTrovController* back = PocketCommanderAction(open, kPocketScreen);
  EXPECT_EQ(back, &driver);
  EXPECT_EQ(PocketControllerOpen(), nullptr);
  EXPECT_EQ(qInCmdMapDepth(), depth);
  EXPECT_EQ(driver.throttle, 0.4f) << "the driving state carries over";
  EXPECT_EQ(t.screen.screen, (std::vector<bool>{true, false}));
  // A vehicle destroyed while the screen is open closes it just the same.
  open = t.Open();
  ASSERT_NE(open, nullptr);
  // This way out involves no action call, so it has to release the command map and the open
  // controller by itself. The pointer is not used again afterwards.
  open->OnVehicleDestroyed();
  EXPECT_EQ(PocketControllerOpen(), nullptr);
  EXPECT_EQ(qInCmdMapDepth(), depth);
}

TEST(PocketScreen, AnOrderClosesTheScreenAfterThreeFramesAndOneMore) {
  Screen t(2);
  Squad& squad = t.squad;
  CQPocketController* pocket = t.Open();
  ASSERT_NE(pocket, nullptr);
  // A follow order needs a reference to the player on the unit. Taking it away and putting it back
  // is how this test makes the same order fail and then succeed.
  CQTargetRef toPlayer(nullptr, &squad.commander);
  squad.members[0]->playerRef = &toPlayer;
  pocket->HandleCommand(kCmdSelectFirstUnit);
  pocket->ClickRow(pocket->menu.firstOrder + 2);  // "Follow Me"
  // Result 1 means an order was chosen. It is kept as the pending action and issued later, when
  // the replacement controller is asked for, not at the click.
  ASSERT_EQ(pocket->menuResult, 1);
  EXPECT_EQ(pocket->pendingAction, kPocketFollow);
  // State 1 lasts three updates, then 2, 3 and 4 take one each, and the swap is requested by the
  // sixth. The count goes by calls to Update and not by the time passed to it.
  const int32_t states[] = {1, 1, 1, 2, 3, 4};
  for (int32_t want : states) {
    pocket->Update(0.1f);
    EXPECT_EQ(pocket->state, want);
  }
  EXPECT_EQ(pocket->swapRequest, 1);
  squad.members[0]->playerRef = nullptr;
  // The order is tried here, after the wait. When no selected unit takes it, the screen answers
  // itself as the replacement and goes back to state 0, ready for another choice.
  EXPECT_EQ(pocket->GetReplacement(), pocket) << "nobody could take the order: the screen stays";
  EXPECT_EQ(pocket->state, 0);
  squad.members[0]->playerRef = &toPlayer;
  EXPECT_EQ(PocketCommanderAction(pocket, kPocketFollow), &t.driver);
  EXPECT_EQ(PocketControllerOpen(), nullptr);
}

TEST(PocketScreen, NoJumpingOrFiringWhileOpen) {
  Screen t(1);
  CQPocketController* pocket = t.Open();
  ASSERT_NE(pocket, nullptr);
  // The inputs are given first and checked after an update, so it does not matter whether they are
  // refused at once or cleared during the frame.
  pocket->SetJump(1.0f);
  pocket->SetJetForward(1.0f);
  pocket->SetTrigger(true);
  pocket->Update(0.1f);
  EXPECT_EQ(pocket->jump, 0.0f);
  EXPECT_EQ(pocket->jetForward, 0.0f);
  EXPECT_FALSE(pocket->trigger);
  PocketCommanderAction(pocket, kPocketScreen);
}

TEST(PocketOrders, AttackAtAGroundPointSendsDefendOrdersAtEachUnitsOwnMarker) {
  Screen t(3);
  Squad& squad = t.squad;
  ScreenWorld& screen = t.screen;
  // Start refuses to run twice, so a commander left running by an earlier test is stopped first.
  // The shared ground marker exists from Start until Stop.
  PocketCommander().Stop();
  ASSERT_TRUE(PocketCommander().Start());
  CQTargetable* ground = PocketOrderMarker();
  ASSERT_NE(ground, nullptr);
  EXPECT_FALSE(PocketCommander().Start()) << "a second start is refused";
  screen.at[ground] = {120, 0, -40};
  CQPocketController* pocket = t.Open();
  ASSERT_NE(pocket, nullptr);
  pocket->HandleCommand(kCmdSelectFirstUnit);
  pocket->HandleCommand(kCmdSelectFirstUnit + 2);
  // The marker itself as target is what stands for a ground point. It is no enemy, yet it enables
  // the attack row for the two selected units.
  pocket->SetTarget(ground);
  EXPECT_TRUE(pocket->menu.rows[pocket->menu.firstOrder]->Enabled()) << "attack is open at a ground point";
  EXPECT_EQ(PocketCommanderAction(pocket, kPocketAttack), &t.driver) << "the orders close the screen";
  for (int i : {0, 2}) {
    // Each ordered pilot has a marker of its own, apart from the shared one, placed at the same
    // point (120, -40). With the friend team mask an order to attack a place turns into defending
    // it.
    CQCmdTarget* own = AiPilotCommandMarker(&squad.members[i]->pilot);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->teamMask, TeamMaskOfSpec(kTeamMarkerFriend)) << "attack became defend";
    EXPECT_TRUE(screen.shown[own]);
    EXPECT_EQ(screen.at[own].x, 120.0f);
    EXPECT_EQ(screen.at[own].z, -40.0f);
  }
  EXPECT_EQ(AiPilotCommandMarker(&squad.members[1]->pilot), nullptr) << "not selected, not ordered";
  // A plain object keeps the order as it is and hides the unit's marker.
  objtest::Vehicle enemy(2, true);
  // With a real object as the target the order needs no place, so the unit's marker from the
  // earlier order is hidden and its team mask becomes 1. The shared marker is passed too, since
  // comparing it with the target is how the two cases can be told apart.
  EXPECT_TRUE(PocketIssueOrder(&squad.members[0]->pilot, kPocketAttack, &enemy, ground));
  CQCmdTarget* own = AiPilotCommandMarker(&squad.members[0]->pilot);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->teamMask, 1u);
  EXPECT_FALSE(screen.shown[own]);
  EXPECT_FALSE(PocketIssueOrder(&squad.members[1]->pilot, kPocketAttack, nullptr, ground)) << "no argument";
  PocketCommander().Stop();
  EXPECT_EQ(PocketOrderMarker(), nullptr);
}

TEST(PocketOrders, WithTheScreenClosedTheLockedLancemateFollowsAndAttacks) {
  Screen t(2);
  Member& mate = *t.squad.members[1];
  objtest::Vehicle enemy(2, true);
  enemy.flag = 1;
  // The programs are made here and installed by hand, so that the test knows the exact pointer
  // each order should run. They are destroyed before the fixture, so they must be detached at the
  // end.
  CQAiDefaultProgram commanderProgram(&t.squad.commander), enemyProgram(&enemy);
  t.squad.commander.defaultProgram = &commanderProgram;
  enemy.defaultProgram = &enemyProgram;
  CQTargetRef toMate(nullptr, &mate), toEnemy(nullptr, &enemy), toPlayer(nullptr, &t.squad.commander);
  mate.playerRef = &toPlayer;
  // Locking takes the commander's current target as the lancemate. The mate therefore has to be
  // the target first, and the enemy is set after the lock, which keeps the mate.
  t.squad.commander.currentTarget = &toMate;
  t.squad.commander.LockCommandedLancemate();
  t.squad.commander.currentTarget = &toEnemy;

  // Following runs the default program of the player's vehicle, attacking that of the enemy, and
  // holding the shared stop program. With no screen open the action answers the driver unchanged.
  const struct {
    int32_t type;
    CQAiProgram* program;
  } orders[] = {{kPocketFollow, &commanderProgram}, {kPocketAttack, &enemyProgram}, {kPocketHold, AiStopProgram()}};
  for (const auto& o : orders) {
    EXPECT_EQ(PocketCommanderAction(&t.driver, o.type), &t.driver) << o.type;
    ASSERT_NE(mate.pilot.TopOrder(), nullptr);
    EXPECT_EQ(mate.pilot.TopOrder()->Program(), o.program) << o.type;
  }
  EXPECT_EQ(t.squad.members[0]->pilot.OrderCount(), 1u) << "only the locked lancemate is ordered";

  // The references and programs are locals declared after the fixture and die before it. The
  // mate's top orders may still run on them, so its orders are cleared as well.
  t.squad.commander.currentTarget = nullptr;
  t.squad.commander.commandedLancemate = nullptr;
  t.squad.commander.defaultProgram = nullptr;
  enemy.defaultProgram = nullptr;
  mate.pilot.ClearOrders();
}

TEST(PocketScreen, RowsLightUnderTheMouseAndTheTargetFollowsThePlayers) {
  Screen t(2);
  CQPocketController* pocket = t.Open();
  ASSERT_NE(pocket, nullptr);
  CQPocketMenu& menu = pocket->menu;
  menu.Hover(1);
  // The second call finds the row already hovered, so the rollover sound is not repeated. Row 1 is
  // the first unit, since row 0 is the heading.
  menu.Hover(1);
  EXPECT_EQ(t.screen.sounds, (std::vector<std::string>{"pckt_rollover"})) << "once on entering";
  EXPECT_EQ(menu.rows[1]->Colour(), (QPocketColour{128, 128, 0}));
  menu.Hover(2);
  EXPECT_EQ(menu.rows[1]->Colour(), (QPocketColour{0, 255, 0}));
  // The largest index stands for no row at all. It takes the hover off the last row without giving
  // it to another.
  menu.Hover(static_cast<size_t>(-1));
  EXPECT_EQ(menu.rows[2]->state & CQPocketItem::kHovered, 0u);

  // The player's new target becomes the screen's, and enables attack once a unit is chosen.
  objtest::Vehicle enemy(2, true);
  enemy.flag = 1;
  CQTargetRef toEnemy(nullptr, &enemy);
  t.squad.commander.currentTarget = &toEnemy;
  pocket->HandleCommand(kCmdSelectFirstUnit);
  // A key press leaves a result behind that drawing the menu would normally reset. Nothing is
  // drawn here, so it is reset by hand before the update.
  pocket->menuResult = 0;
  pocket->Update(0.1f);
  EXPECT_EQ(pocket->Target(), &enemy);
  EXPECT_TRUE(menu.rows[menu.firstOrder]->Enabled()) << "attack my target";
  EXPECT_FALSE(menu.rows[menu.firstOrder + 1]->Enabled()) << "defend my target";
  t.squad.commander.currentTarget = nullptr;
  PocketCommanderAction(pocket, kPocketScreen);
}

TEST(PocketScreen, ANewNavPointBecomesTheTargetOrMovesTheMarkerOntoIt) {
  Screen t(1);
  PocketCommander().Stop();
  ASSERT_TRUE(PocketCommander().Start());
  CQPocketController* pocket = t.Open();
  ASSERT_NE(pocket, nullptr);
  // Their addresses serve as two different nav ids; the values are not used.
  int first = 0, second = 0;
  objtest::Vehicle depot(0, false);
  t.screen.navId = &first;
  t.screen.navNamed = &depot;
  pocket->Update(0.1f);
  EXPECT_EQ(pocket->Target(), &depot);
  // A change of id is what triggers the update. This nav point names no object, so the shared
  // marker is moved to (50, 70) and becomes the target in place of the depot.
  t.screen.navId = &second;
  t.screen.navNamed = nullptr;
  t.screen.navAt = {50, 0, 70};
  pocket->Update(0.1f);
  EXPECT_EQ(pocket->Target(), PocketOrderMarker());
  EXPECT_EQ(t.screen.at[PocketOrderMarker()].x, 50.0f);
  EXPECT_EQ(t.screen.at[PocketOrderMarker()].z, 70.0f);
  // The same nav point again changes nothing.
  pocket->SetTarget(&depot);
  pocket->Update(0.1f);
  EXPECT_EQ(pocket->Target(), &depot);
  PocketCommanderAction(pocket, kPocketScreen);
  PocketCommander().Stop();
}

// The picked point is at height 5 and the marker stands one unit above the surface. Without ground
// that is 5 + 1 = 6. A roof at 9 is near enough to count and gives 9 + 1 = 10, while a surface at
// 30, 25 units up, is ignored and the result is 6 again.
TEST(PocketScreen, ReleasingFirePicksAnObjectOrAGroundPointForTheMarker) {
  const struct {
    const char* what;
    bool hit, object, ground;
    float groundY;
    float wantY;  // the marker's height for a ground hit
  } cases[] = {
      {"nothing hit: no change", false, false, false, 0, 0},
      {"an object", true, true, false, 0, 0},
      {"open ground, no surface found", true, false, false, 0, 6.0f},
      {"a roof 4 units above the point", true, false, true, 9.0f, 10.0f},
      {"a surface too far above", true, false, true, 30.0f, 6.0f},
  };
  for (const auto& c : cases) {
    Screen t(1);
    PocketCommander().Stop();
    ASSERT_TRUE(PocketCommander().Start());
    CQPocketController* pocket = t.Open();
    ASSERT_NE(pocket, nullptr);
    objtest::Vehicle crate(0, false);
    t.world.hasGround = c.ground;
    t.world.groundY = c.groundY;
    t.screen.pickHit = c.hit;
    t.screen.pickObject = c.object ? &crate : nullptr;
    t.screen.pickPoint = {10, 5, 20};
    // The pick happens when the button goes from down to up, so it takes two updates, and the
    // target must still be null after the first.
    t.screen.fire = true;
    pocket->Update(0.1f);
    EXPECT_EQ(pocket->Target(), nullptr) << c.what << ": nothing before the release";
    t.screen.fire = false;
    pocket->Update(0.1f);
    if (!c.hit) {
      EXPECT_EQ(pocket->Target(), nullptr) << c.what;
    } else if (c.object) {
      EXPECT_EQ(pocket->Target(), &crate) << c.what;
    } else {
      CQTargetable* marker = PocketOrderMarker();
      EXPECT_EQ(pocket->Target(), marker) << c.what;
      EXPECT_EQ(t.screen.at[marker].y, c.wantY) << c.what;
      EXPECT_EQ(t.screen.at[marker].x, 10.0f) << c.what;
    }
    PocketCommanderAction(pocket, kPocketScreen);
    // The commander is stopped in every round, because the next one asserts that Start succeeds.
    PocketCommander().Stop();
  }
}

// Commands 84, 91 and 62 are no squad orders and give -1. So does 93, the first unit select
// command, which is handled by the open screen instead.
TEST(PocketOrders, TheTrovHandsItsSquadOrderCommandsOver) {
  const struct {
    int32_t command, type;
  } cases[] = {{83, kPocketScreen}, {85, kPocketHold},   {86, kPocketFollow}, {87, kPocketProgram},
               {88, kPocketAttack}, {89, kPocketDefend}, {90, kPocketRepair}, {84, -1},
               {91, -1},            {93, -1},            {62, -1}};
  for (const auto& c : cases) EXPECT_EQ(PocketActionOfCommand(c.command), c.type) << c.command;
}

TEST(PocketScreen, DrawingTheMenuEndsTheFramesMenuResult) {
  Screen t(2);
  PocketCommanderDrawMenu(0.0f);  // closed: nothing to draw
  CQPocketController* pocket = t.Open();
  ASSERT_NE(pocket, nullptr);
  // A click on a unit row changes the selection and gives 2, not the 1 of an order. The result
  // lasts until the menu is drawn, so the same click is not seen again in the next frame.
  pocket->ClickRow(1);
  EXPECT_EQ(pocket->menuResult, 2);
  PocketCommanderDrawMenu(0.0f);
  EXPECT_EQ(pocket->menuResult, 0);
  PocketCommanderAction(pocket, kPocketScreen);
}

namespace {

constexpr char kMenuFonts[] = R"(WINDOWS_FONTS (
  "pocket_menu_grey" (face "Sans" height -11 weight 400 color (190 190 190))
))";

// An enemy Trov with a name for the target label.
class Named : public objtest::Vehicle {
 public:
  Named(const char* name, uint32_t team) : objtest::Vehicle(team, true), name(name) { flag = 1; }
  const char* GetDisplayName() override { return name; }
  const char* name;
};

// Adds what the command screen draws on top of the plain HUD: three reticle images that differ
// from each other, and the menu font. The font is parsed from text, so the picture does not depend
// on font files.
class CommandScreenPicture : public hudtest::HudTest {
 protected:
  std::vector<imgtest::Item> moreImages() override {
    return {{"ret_on", imgtest::solid(9, 9, 0xF800)},
            {"ret_off", imgtest::solid(9, 9, 0x07E0)},
            {"ret_cmd", imgtest::image16(15, 15, [](int x, int y) {
               return static_cast<uint16_t>(x == 7 || y == 7 ? hudtest::kCyan : 0);
             })}};
  }
  void SetUp() override {
    HudTest::SetUp();
    // The size is reduced by one to leave out the terminating zero of the literal. Fonts loaded
    // earlier are freed before the new table goes in.
    fonts = qRdrParseMemory("fonts", kMenuFonts, sizeof kMenuFonts - 1);
    ASSERT_NE(fonts, nullptr);
    qImgWinFontsFree();
    qImgWinFontsLoad(qRdrFindKey(fonts, "WINDOWS_FONTS"));
  }
  void TearDown() override {
    // The teardown runs backwards: the fonts go before the parsed tree they were loaded from, and
    // the base class comes last.
    qImgWinFontsFree();
    qRdrFree(fonts);
    HudTest::TearDown();
  }
  QRdrNode* fonts = nullptr;
};

}  // namespace

TEST_F(CommandScreenPicture, MenuUnitBracketsTargetAndCommandReticle) {
  CombatWorld world;
  ScreenWorld screen;
  CommandMap map;
  Squad squad(world, 4);
  Named enemy("Corvane Six", 2);
  screen.candidates = squad.All();
  screen.project = true;
  // With the flat projection these become pixels around (320, 240): the first unit lands on (200,
  // 300) and the enemy, at (-30, -150), on (290, 90).
  const QVec3 places[] = {{-120, 0, 60}, {-60, 0, 90}, {40, 0, 110}, {150, 0, -40}};
  for (size_t i = 0; i < squad.members.size(); ++i) screen.at[squad.members[i].get()] = places[i];
  screen.at[&enemy] = {-30, 0, -150};
  // The menu where a 640 pixel screen puts it, two units selected, the
  // pointer over "Follow Me", an enemy as the target.
  CQPocketMenu menu(640 - 140, 95);
  menu.Build(&squad.commander, screen.candidates);
  ASSERT_TRUE(menu.ToggleUnit(0, &squad.commander, &enemy, nullptr));
  ASSERT_TRUE(menu.ToggleUnit(2, &squad.commander, &enemy, nullptr));
  menu.SetTargetLabel(enemy.GetDisplayName());
  // Row states depend on the selection and the target, so they are evaluated after both toggles.
  // The hover is set last and touches just the one row.
  menu.Evaluate(&squad.commander, &enemy, nullptr);
  menu.Hover(menu.firstOrder + 2);
  CQHudReticle reticle("ret_on", "ret_off");
  reticle.SetPosition(320, 240);
  reticle.SetCommandScreen(true);

  clearBack();
  qTwoDBeginDraw();
  reticle.Draw(0.0f);
  menu.Draw();
  menu.DrawMarks(&squad.commander, &enemy, nullptr);
  qTwoDEndDraw();
  // The marks and the menu; the empty left of the screen is left out.
  EXPECT_EQ(goldenAt("command_screen", 180, 70, 460, 330), 0);
}

TEST_F(CommandScreenPicture, AGroundPointTargetIsACrossAtTheMarker) {
  CombatWorld world;
  ScreenWorld screen;
  CommandMap map;
  Squad squad(world, 1);
  objtest::Vehicle marker(1, false);
  screen.candidates = squad.All();
  screen.project = true;
  screen.at[&marker] = {10, 0, 20};
  CQPocketMenu menu(500, 95);
  menu.Build(&squad.commander, screen.candidates);
  clearBack();
  qTwoDBeginDraw();
  // The same object is passed as target and as order marker, and that match is what makes it a
  // ground point drawn as a cross. At (10, 20) its centre is pixel (330, 260).
  menu.DrawMarks(&squad.commander, &marker, &marker);
  qTwoDEndDraw();
  const uint16_t yellow = qVidPackColor(255, 255, 0);
  // The cross's arms, and no bracket corner.
  EXPECT_EQ(back(330 - CQPocketMark::kArm, 260), yellow);
  EXPECT_EQ(back(330, 260 + CQPocketMark::kArm), yellow);
  EXPECT_EQ(back(330 - CQPocketMark::kHalf, 260 - CQPocketMark::kHalf), 0);
  // The unit has no place: nothing is drawn for it.
  EXPECT_EQ(back(320, 240), 0);
}

namespace {

// One frame of a squad member's simulated body: the pilot thinks, the body
// turns at 1.5 rad/s at full turn and moves at throttle x top speed.
void stepMember(CombatWorld& world, Member& m, float dt) {
  // The order matters: the track is brought up to date, the pilot thinks and sets the controls,
  // and the body then moves by those new controls in the same frame.
  m.pilot.track.Tick(dt, &m);
  m.pilot.Update(dt);
  aitest::Body& b = world.body(&m);
  const float a = m.controls.turn * 1.5f * dt;
  const QVec3 f = b.forward;
  // Both components need the old direction, hence the copy. The rotation keeps the length, so a
  // unit vector stays one over thousands of steps. Full turn for 0.05 s is 0.075 rad.
  b.forward = {f.x * std::cos(a) + f.z * std::sin(a), 0, -f.x * std::sin(a) + f.z * std::cos(a)};
  const float speed = m.controls.throttle * world.topSpeed;
  m.controls.current = m.controls.throttle;
  // The speed is written back so that the pilot's next step sees how fast its body really goes.
  world.motion[&m].speed = speed;
  b.position.x += b.forward.x * speed * dt;
  b.position.z += b.forward.z * speed * dt;
}

float apart(CombatWorld& world, CQVehicle* a, CQVehicle* b) {
  return HorizontalDistance(world.body(a).position, world.body(b).position);
}

// The player's orders from the command screen: both members selected by
// their keys, the order row clicked, and the frames until the screen hands
// control back.
void orderFromTheScreen(Screen& t, size_t orderRow, CQTargetable* target) {
  CQPocketController* pocket = t.Open();
  ASSERT_NE(pocket, nullptr);
  pocket->HandleCommand(kCmdSelectFirstUnit);
  pocket->HandleCommand(kCmdSelectFirstUnit + 1);
  if (target) pocket->SetTarget(target);
  pocket->ClickRow(pocket->menu.firstOrder + orderRow);
  ASSERT_EQ(pocket->menuResult, 1);
  // Six updates are just enough: three of waiting and one for each of the three states after it.
  for (int frame = 0; frame < 6 && !pocket->swapRequest; ++frame) pocket->Update(0.05f);
  ASSERT_EQ(pocket->swapRequest, 1);
  // Asking for the replacement is what hands the orders to the units, so it must happen before a
  // caller looks at their programs.
  EXPECT_EQ(pocket->GetReplacement(), &t.driver);
  EXPECT_EQ(PocketControllerOpen(), nullptr);
}

}  // namespace

// A headless run of two squad members on simulated bodies: ordered to
// follow they come to the player and keep with it when it moves on; ordered
// to attack they leave it for the enemy.
TEST(PocketSquad, SquadMembersFollowThePlayerAndAttackOnItsOrders) {
  Screen t(2);
  Squad& squad = t.squad;
  CombatWorld& world = t.world;
  objtest::Vehicle enemy(2, true);
  enemy.flag = 1;
  CQAiDefaultProgram commanderProgram(&squad.commander), enemyProgram(&enemy);
  squad.commander.defaultProgram = &commanderProgram;
  enemy.defaultProgram = &enemyProgram;
  world.player = &squad.commander;
  // The player starts about 320 units from the members, well outside their far travel distance of
  // 40, so the follow order has real ground to cover.
  world.body(&squad.commander).position = {200, 0, -250};
  world.body(&squad.commander).forward = {0, 0, -1};
  world.body(&enemy).position = {-300, 0, 150};
  std::vector<std::unique_ptr<CQTargetRef>> toPlayer;
  for (size_t i = 0; i < squad.members.size(); ++i) {
    Member& m = *squad.members[i];
    world.motion[&m].trov = true;
    m.pilot.block.flags[2] |= kAiAcceptsCommands;
    movetest::SetRole(m.pilot, CQAiParamRole::FarTravelDistance, 40.0f);
    movetest::SetRole(m.pilot, CQAiParamRole::NearTravelDistance, 15.0f);
    world.body(&m).position = {10.0f * static_cast<float>(i), 0, 0};
    world.body(&m).forward = {0, 0, -1};
    // The members keep raw pointers to these references. Holding them by unique_ptr keeps their
    // addresses fixed while the vector grows.
    toPlayer.push_back(std::make_unique<CQTargetRef>(nullptr, &squad.commander));
    m.playerRef = toPlayer.back().get();
  }
  // Simulates 0.05 s a frame, so 1200 frames are one minute and 600 are half a minute. Both
  // members step within the same frame, at the same clock.
  auto run = [&](int frames) {
    for (int frame = 0; frame < frames; ++frame) {
      world.clock += 0.05f;
      for (auto& m : squad.members) stepMember(world, *m, 0.05f);
    }
  };

  orderFromTheScreen(t, 2, nullptr);  // "Follow Me"
  for (auto& m : squad.members) EXPECT_EQ(m->pilot.TopOrder()->Program(), &commanderProgram) << m->name;
  run(1200);
  for (auto& m : squad.members) {
    // Both bounds count: the members have to come within the far travel distance and also stop
    // short of the near one, instead of driving into the player.
    EXPECT_GT(apart(world, m.get(), &squad.commander), 15.0f) << m->name;
    EXPECT_LT(apart(world, m.get(), &squad.commander), 40.0f) << m->name;
  }
  // The player jumps about 304 units and gives no new order, so the members can catch up only if
  // the first follow order is still running.
  world.body(&squad.commander).position = {-100, 0, -300};
  run(1200);
  for (auto& m : squad.members) EXPECT_LT(apart(world, m.get(), &squad.commander), 40.0f) << m->name;

  std::vector<float> before;
  // The distances are taken before the order, as the members' exact places after following are not
  // known. The enemy is about 490 units from the player, which leaves room to close by more than
  // 100.
  for (auto& m : squad.members) before.push_back(apart(world, m.get(), &enemy));
  orderFromTheScreen(t, 0, &enemy);  // "Attack my target"
  for (auto& m : squad.members) EXPECT_EQ(m->pilot.TopOrder()->Program(), &enemyProgram) << m->name;
  run(600);
  for (size_t i = 0; i < squad.members.size(); ++i) {
    Member& m = *squad.members[i];
    EXPECT_LT(apart(world, &m, &enemy), before[i] - 100.0f) << m.name << " closes on the enemy";
    EXPECT_GT(apart(world, &m, &squad.commander), 40.0f) << m.name << " has left the player";
  }

  // The orders run on programs that are locals here, and the references are locals too. Both are
  // let go before they are destroyed, since the squad lives longer than they do.
  for (auto& m : squad.members) {
    m->pilot.ClearOrders();
    m->playerRef = nullptr;
  }
  squad.commander.defaultProgram = nullptr;
  enemy.defaultProgram = nullptr;
}

// On the large map a unit is chosen by its mark: the nearest active vehicle
// whose bracket holds the reticle; never the commander.
TEST(PocketScreen, OnTheMapTheReticleChoosesTheUnitWhoseMarkHoldsIt) {
  CombatWorld world;
  ScreenWorld screen;
  Squad squad(world, 3);
  screen.project = true;
  objtest::Vehicle ground(1, false);  // a vehicle that stands nowhere on the map
  std::vector<CQTargetable*> all = squad.All();
  all.push_back(&squad.commander);
  all.push_back(&ground);
  screen.at[&squad.commander] = {0, 0, 0};
  screen.at[squad.members[0].get()] = {6, 0, 0};
  screen.at[squad.members[1].get()] = {-5, 0, 3};
  screen.at[squad.members[2].get()] = {40, 0, 40};
  // The members' marks are at pixels (326, 240), (315, 243) and (360, 280). From (320, 240) the
  // second is about 5.8 pixels away and the first 6, so the second wins although both brackets
  // hold the point. The commander, at distance 0, is passed over. The edge at kHalf still belongs
  // to the mark and one pixel more does not.
  const struct {
    int32_t x, y;
    CQTargetable* unit;
  } cases[] = {
      {320, 240, squad.members[1].get()},  // the commander's own place: the nearest other mark
      {326, 240, squad.members[0].get()},
      {360 + CQPocketMark::kHalf, 280, squad.members[2].get()},  // the mark's edge
      {360 + CQPocketMark::kHalf + 1, 280, nullptr},
      {100, 100, nullptr},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PocketUnitUnderPoint(&squad.commander, c.x, c.y, all), c.unit) << c.x << "," << c.y;
  // With the nearest unit inactive, the same point now goes to the next one, 6 pixels away.
  squad.members[1]->flag = 0;  // an inactive unit is passed over
  EXPECT_EQ(PocketUnitUnderPoint(&squad.commander, 320, 240, all), squad.members[0].get());
}
