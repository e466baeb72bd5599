// Behaviour programs: construction, the search flag, what each program
// kind's run object answers, the default program's elements, the built-in
// programs and the chooser state that starts a program.
#include <gtest/gtest.h>

#include "ai_fixture.h"

using namespace aitest;

namespace {

// Counts its own destruction.
class Counted : public CQAiBranchStateDef {
 public:
  // The counter belongs to the caller and must outlive the object, because the destructor writes
  // through the pointer.
  explicit Counted(int* destroyed) : CQAiBranchStateDef(nullptr, QVec3{0, 0, 0}), destroyed(destroyed) {}
  ~Counted() override { ++*destroyed; }
  int* destroyed;
};

}  // namespace

TEST(Programs, StartWithTheNearestStartStateThenTheGivenDefinitions) {
  // A null list with count 0 is valid. As no id is passed, the program picks one from the range
  // checked below, whose end is exclusive.
  CQAiProgram empty(nullptr, 0);
  EXPECT_GE(empty.GetId(), kAiProgramIdFirst);
  EXPECT_LT(empty.GetId(), kAiProgramIdEnd);
  // Element 0 is always the nearest-start definition, so definitions handed to the constructor are
  // numbered from 1. Links given as indexes rely on this.
  ASSERT_EQ(empty.GetElementCount(), 1);
  EXPECT_EQ(empty.GetElement(0), AiNearestStartStateDef());
  // Both programs are alive at once, so their ids have to differ.
  CQAiProgram second(nullptr, 0);
  EXPECT_NE(second.GetId(), empty.GetId());
  EXPECT_EQ(empty.GetProgram(), &empty);
  EXPECT_EQ(empty.AsDefaultProgram(), nullptr);
}

TEST(Programs, DestroyFreeTheirOwnDefinitionsOnly) {
  int destroyed = 0;
  // Two heap objects that the program takes over, mixed with two shared built-in definitions that
  // it must leave alone.
  CQAiStateDef* defs[] = {new Counted(&destroyed), AiNullStateDef(), new Counted(&destroyed), AiIdleStateDef()};
  auto* program = new CQAiProgram(904, defs, 4);
  delete program;
  EXPECT_EQ(destroyed, 2);
  // The built-ins are used again after the delete. Had the program freed them, these calls would
  // reach dead objects.
  EXPECT_EQ(AiNullStateDef()->LinkCount(), 0);
  EXPECT_EQ(AiIdleStateDef()->Link(0), AiNullStateDef());
}

// SetSearching returns true only when it changes the flag. A caller can thus claim the program for
// its search and learn in the same call whether another one holds it.
TEST(Programs, SearchFlagClearsMarksOnlyWhenItTurnsOn) {
  auto a = Branch(1, 0);
  CQAiStateDef* defs[] = {a.get()};
  Borrowed program(905, defs, 1);
  a->SetMark(true);
  EXPECT_TRUE(program.SetSearching(true));
  EXPECT_FALSE(a->IsMarked());
  // The mark is set again so that a refused call which still cleared the marks would be noticed.
  // Doing so would spoil the search already under way.
  a->SetMark(true);
  EXPECT_FALSE(program.SetSearching(true)) << "a search already runs";
  EXPECT_TRUE(a->IsMarked()) << "the refused call clears nothing";
  EXPECT_TRUE(program.SetSearching(false));
  EXPECT_FALSE(program.SetSearching(false));
  // Turning the flag off leaves the marks in place; they go when the next search turns it on.
  EXPECT_TRUE(a->IsMarked());
}

TEST(Programs, RunObjectsAnswerByProgramKind) {
  World world;
  Driver d(world);
  objtest::Thing owner;
  CQAiProgram plain(906, nullptr, 0);
  CQAiViaProgram via(907, nullptr, 0);
  CQAiDefaultProgram def(&owner);
  struct Case {
    const char* what;
    CQAiProgram* program;
    // The expected answers of the run object. The default program differs from a plain one in
    // refusing to engage and in being castable to a default run.
    bool query, engage, commands, slack, defaultRun;
  } cases[] = {
      {"plain", &plain, true, true, true, true, false},
      {"via", &via, false, false, false, false, false},
      {"default", &def, true, false, true, true, true},
  };
  for (const Case& c : cases) {
    // The orders pile up over the rows; each check uses the order returned by its own push.
    CQAiOrder* order = d.pilot.PushProgram(c.program);
    CQAiProgramRun* run = order->Run();
    ASSERT_NE(run, nullptr) << c.what;
    EXPECT_EQ(run->Program(), c.program) << c.what;
    EXPECT_EQ(run->Query(), c.query) << c.what;
    EXPECT_EQ(run->AllowsEngage(), c.engage) << c.what;
    EXPECT_EQ(run->AcceptsCommands(), c.commands) << c.what;
    EXPECT_EQ(run->AllowsTrackSlack(), c.slack) << c.what;
    EXPECT_EQ(run->AsDefaultRun() != nullptr, c.defaultRun) << c.what;
    // A null first argument yields no run object, even with a valid order.
    EXPECT_EQ(c.program->CreateRun(nullptr, order), nullptr) << c.what;
  }
  // The driver was declared before the programs and so outlives them; its orders have to go first.
  d.pilot.ClearOrders();
}

TEST(DefaultProgram, ElementsByKindAndTheirCasts) {
  objtest::Thing owner;
  CQAiDefaultProgram program(&owner);
  ASSERT_EQ(program.GetElementCount(), CQAiDefaultProgram::kElements);
  EXPECT_EQ(program.Owner(), &owner);
  // Kinds 1 to 7 skip places 1 and 5, which hold the dispatch and escort elements and have
  // accessors of their own. Kind 4, for example, lands on place 6. Kind 8, like a negative kind,
  // falls back to element 0.
  const int32_t placeOfKind[] = {0, 2, 3, 4, 6, 7, 8, 9, 0};
  for (int32_t kind = 0; kind <= 8; ++kind)
    EXPECT_EQ(program.ElementForKind(kind), program.GetElement(placeOfKind[kind])) << "kind " << kind;
  EXPECT_EQ(program.ElementForKind(-3), program.GetElement(0));
  EXPECT_EQ(program.StartElement(), program.GetElement(0));
  EXPECT_EQ(program.DispatchElement(), program.GetElement(1));
  EXPECT_EQ(program.EscortElement(), program.GetElement(5));
  // Every element casts to a default state definition, but the dispatch and escort casts must
  // return null everywhere except at their own place.
  for (int32_t place = 0; place < CQAiDefaultProgram::kElements; ++place) {
    CQAiStateDef* def = AiStateDefOf(program.GetElement(place));
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->AsDefaultStateDef(), def);
    EXPECT_EQ(def->AsDispatchStateDef() != nullptr, place == 1);
    EXPECT_EQ(def->AsEscortStateDef() != nullptr, place == 5);
  }
}

TEST(BuiltInPrograms, HoldPersistentIdsAndTheirStates) {
  CQAiProgram* stand = AiStandProgram();
  CQAiProgram* hold = AiHoldProgram();
  // Repeated calls return the same object, so callers may compare by pointer.
  EXPECT_EQ(AiStandProgram(), stand);
  for (CQAiProgram* p : {stand, hold}) {
    EXPECT_GE(p->GetId(), kNodeNetPersistentIdStart);
    EXPECT_LT(p->GetId(), kNodeNetPersistentIdEnd);
    EXPECT_EQ(p->GetElement(0), AiNearestStartStateDef());
  }
  EXPECT_NE(stand->GetId(), hold->GetId());
  // The definition appears twice in this program: once as the element each program starts with,
  // and once as the one it was given.
  EXPECT_EQ(stand->GetElement(1), AiNearestStartStateDef());
  EXPECT_EQ(hold->GetElement(1), AiIdleStateDef());
  // Works on the registry shared by the whole process. The lookup by id that follows shows that
  // the program is still registered, which calling AiStandProgram() again would not.
  NodeNetworkRegistry().PurgeMissionNetworks();
  EXPECT_EQ(CQNodeNetwork::FindById(stand->GetId()), stand) << "the mission purge leaves them";
}

TEST(Chooser, StartsThePilotWhereItShould) {
  World world;
  objtest::Vehicle player;
  objtest::Thing owner;
  world.player = &player;
  auto a = Branch(0, 0), b = Branch(100, 0);
  CQAiStateDef* defs[] = {a.get(), b.get()};
  Borrowed program(908, defs, 2);
  // The test takes over this program: it deletes it at the end and clears the player's pointer, so
  // the player is not left holding a freed object.
  CQAiProgram* lead = player.GetDefaultProgram();
  ASSERT_NE(lead, nullptr);

  struct Case {
    const char* what;
    bool lancemate, hasPilot;
    int gameType;
    CQAiProgram* program;  // of the pushed order; null: nothing pushed
    CQAiStateDef* state;
  } cases[] = {
      {"an ordinary unit starts at the nearest element", false, true, 1, &program, b.get()},
      {"a lancemate in training holds", true, true, kAiGameTraining, AiHoldProgram(), nullptr},
      {"a lancemate follows the player's default program", true, true, 1, lead,
       lead->AsDefaultProgram()->StartElement()},
      {"a lancemate without a current pilot waits", true, false, 1, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    // A new driver for each row, destroyed at the end of the iteration, so no pilot still refers
    // to lead when it is deleted.
    Driver d(world);
    // At x 90 the body is 10 from b and 90 from a, so the nearest element is not simply the first
    // in the list.
    d.body().position = {90, 0, 0};
    d.body().lancemate = c.lancemate;
    world.hasPilot = c.hasPilot;
    world.gameType = c.gameType;
    d.pilot.SetProgram(&program);
    ASSERT_EQ(d.pilot.OrderCount(), 1u);
    EXPECT_EQ(d.pilot.TopOrder()->State()->Definition(), AiProgramChooserStateDef());
    // The chooser keeps its own order at the bottom and pushes the chosen program as a second one,
    // hence the count of 2. While it has to wait, the count stays 1.
    d.pilot.Update(0.1f);
    if (!c.program) {
      EXPECT_EQ(d.pilot.OrderCount(), 1u) << c.what;
      continue;
    }
    ASSERT_EQ(d.pilot.OrderCount(), 2u) << c.what;
    EXPECT_EQ(d.pilot.TopOrder()->Program(), c.program) << c.what;
    if (c.state) {
      EXPECT_EQ(d.pilot.TopOrder()->State()->Definition(), c.state) << c.what;
    }
    // Only the ordinary start is checked for recording the body's position as its starting point.
    if (!c.lancemate) {
      EXPECT_EQ(d.pilot.lastStart.x, 90.0f);
    }
  }
  delete lead;
  player.defaultProgram = nullptr;
}
