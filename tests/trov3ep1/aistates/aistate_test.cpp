// Behaviour-state definitions: the link handshake, resolving element
// indexes, the heading request, the built-in states and the weighted choice
// of the next definition.
#include <gtest/gtest.h>

#include "AiRoute.h"
#include "ai_fixture.h"
#include "qutl_misc.h"

using namespace aitest;

namespace {

// An element that refuses every link offered to it.
class Refuser : public CQAiBranchStateDef {
 public:
  Refuser() : CQAiBranchStateDef(nullptr, QVec3{0, 0, 0}) {}
  // Returning 0 turns the offer down, which must make the requesting side give up the link as
  // well.
  int32_t OfferLink(CQAiObject*, int32_t) override { return 0; }
};

// Returns the number that follows the given count of draws after a seed. It reseeds the shared
// generator, so a test has to seed again after calling it.
int32_t nextRandAfterSeed(uint32_t seed, int draws) {
  qUtlSeedRand(seed);
  for (int i = 0; i < draws; ++i) qUtlRand();
  return qUtlRand();
}

}  // namespace

TEST(StateLinks, LinkedDefinitionTakesOneSuccessorThroughTheHandshake) {
  CQAiLinkedStateDef linked;
  auto a = Branch(1, 0), b = Branch(2, 0);
  EXPECT_EQ(linked.LinkCount(), 0);
  // A missing successor is the null definition, not a null pointer, so callers may use the result
  // without a check.
  EXPECT_EQ(linked.Link(0), AiNullStateDef());
  EXPECT_EQ(linked.PositionOrDefault()->x, 0.0f);

  // Link calls answer 1 for accepted and 0 for refused; a refusal leaves the existing link as it
  // was.
  EXPECT_EQ(linked.RequestLink(a.get()), 1);
  EXPECT_EQ(linked.Next(), a.get());
  EXPECT_EQ(linked.LinkCount(), 1);
  EXPECT_EQ(linked.IndexOfLink(a.get()), 0);
  EXPECT_EQ(linked.Link(1), AiNullStateDef());
  EXPECT_EQ(linked.PositionOrDefault()->x, 1.0f) << "a linked state stands where its successor stands";
  EXPECT_EQ(linked.RequestLink(b.get()), 0) << "the one place is taken";
  EXPECT_EQ(linked.NotifyLink(a.get()), 1);
  EXPECT_EQ(linked.NotifyLink(b.get()), 0);
  EXPECT_EQ(linked.RequestUnlink(b.get()), 0);
  EXPECT_EQ(linked.RequestUnlink(a.get()), 1);
  EXPECT_EQ(linked.Next(), AiNullStateDef());
  // A free place holds the null definition, yet searching for that definition finds nothing, so a
  // free place is not mistaken for a link.
  EXPECT_EQ(linked.IndexOfLink(AiNullStateDef()), -1);

  Refuser refuser;
  // Both ends have to agree. The place is free again by now, so the refusal comes from the other
  // side.
  EXPECT_EQ(linked.RequestLink(&refuser), 0);
  EXPECT_EQ(linked.Next(), AiNullStateDef());
}

TEST(StateLinks, BranchFillsFreePlacesFirstAndRefusesDuplicates) {
  auto hub = Branch(0, 0, "hub");
  auto a = Branch(1, 0), b = Branch(2, 0), c = Branch(3, 0);
  EXPECT_TRUE(hub->IsBranch());
  EXPECT_STREQ(hub->Name(), "hub");
  Join(hub.get(), a.get());
  Join(hub.get(), b.get());
  // A duplicate is refused instead of taking a second place, which would double that successor's
  // share in the weighted choice.
  EXPECT_EQ(hub->RequestLink(a.get()), 0) << "already linked";
  EXPECT_EQ(hub->LinkCount(), 2);

  EXPECT_EQ(hub->RequestUnlink(a.get()), 1);
  EXPECT_EQ(hub->Link(0), AiNullStateDef()) << "the place stays, free";
  // The count covers places, not live links. Keeping the freed place means that b stays at index 1
  // instead of moving down.
  EXPECT_EQ(hub->LinkCount(), 2);
  Join(hub.get(), c.get());
  EXPECT_EQ(hub->Link(0), c.get()) << "the free place is reused";
  EXPECT_EQ(hub->IndexOfLink(b.get()), 1);
  // Indexes outside the list, below as well as above, give the null definition.
  EXPECT_EQ(hub->Link(-1), AiNullStateDef());
  EXPECT_EQ(hub->Link(2), AiNullStateDef());
  EXPECT_EQ(hub->NotifyLink(b.get()), 1);
  EXPECT_EQ(hub->NotifyLink(a.get()), 0);

  // Notifying every link offers each its own place again.
  hub->NotifyAllLinks();
  // Notifying must change neither the links nor their places.
  EXPECT_EQ(hub->Link(0), c.get());
  EXPECT_EQ(hub->Link(1), b.get());
}

TEST(StateLinks, ResolveTurnsIndexesIntoDefinitionsAndDropsTheRest) {
  auto a = Branch(1, 0), b = Branch(2, 0);
  CQAiStateDef* defs[] = {a.get(), b.get()};
  Borrowed program(900, defs, 2);
  // Element 3 does not exist; element 0 is the nearest-start definition.
  struct Case {
    int32_t index;
    CQAiStateDef* next;
  } cases[] = {{1, a.get()}, {2, b.get()}, {3, AiNullStateDef()}, {0, AiNearestStartStateDef()}};
  for (const Case& c : cases) {
    CQAiLinkedStateDef linked;
    linked.SetNextIndex(c.index);
    // Resolve looks the stored index up in the program. An index without an element leaves the
    // null definition, as 3 does here with elements 0 to 2.
    linked.Resolve(&program);
    EXPECT_EQ(linked.Next(), c.next) << "index " << c.index;
  }
  CQAiLinkedStateDef unset;
  unset.Resolve(&program);
  EXPECT_EQ(unset.Next(), AiNullStateDef()) << "a null next stays null";

  auto hub = Branch(0, 0);
  // 7 and -1 match no element and are dropped without leaving a gap, so the result is b, a, b.
  // Unlike RequestLink, this path keeps a duplicate.
  for (int32_t index : {2, 7, -1, 1, 2}) hub->AddLinkIndex(index);
  hub->Resolve(&program);
  ASSERT_EQ(hub->LinkCount(), 3);
  EXPECT_EQ(hub->Link(0), b.get());
  EXPECT_EQ(hub->Link(1), a.get());
  EXPECT_EQ(hub->Link(2), b.get());
}

TEST(HeadingRequest, ApproachFallsBackToTheForwardDirectionWhenClose) {
  struct Case {
    QVec3 from, target;
    QVec3 direction;
    float distance;
  } cases[] = {
      {{0, 0, 0}, {3, 5, 4}, {0.6f, 0, 0.8f}, 5.0f},
      {{0, 0, 0}, {0.5f, 0, 0}, {0, 0, 1}, 0.5f},
      {{2, 0, 2}, {2, 9, 2}, {0, 0, 1}, 0.1f},
  };
  for (const Case& c : cases) {
    CQAiHeadingRequest r;
    r.Init(c.from);
    // The forward direction (0, 3, 2) is flattened and normalised to (0, 0, 1). Near the target it
    // replaces the true direction, which is unreliable or undefined at such a short distance.
    r.Approach(nullptr, c.target, QVec3{0, 3, 2}, 0);
    EXPECT_NEAR(r.direction.x, c.direction.x, 1e-6f);
    EXPECT_EQ(r.direction.y, 0.0f);
    EXPECT_NEAR(r.direction.z, c.direction.z, 1e-6f);
    EXPECT_NEAR(r.distance, c.distance, 1e-6f);
    // The target lies distance ahead of the from point.
    EXPECT_NEAR(r.from.x + r.distance * r.direction.x, c.target.x, 1e-5f);
    // To keep this true when the forward direction is used, the from point itself moves: in the
    // second row to (0.5, -0.5) in x and z, in the third to (2, 1.9), as a distance of 0 is raised
    // to 0.1.
    EXPECT_NEAR(r.from.z + r.distance * r.direction.z, c.target.z, 1e-5f);
  }
}

TEST(ChooseNext, WeighsLinksByAgreementWithTheHeading) {
  World world;
  Driver d(world);
  auto hub = Branch(0, 0);
  Scored ahead(10, 0, 100.0f), behind(-10, 0, 100.0f);
  Join(hub.get(), &ahead);
  Join(hub.get(), &behind);
  // Along the heading 1.0 x s, against it 0.01 x s: about one choice in a hundred goes back.
  qUtlSeedRand(7);
  // The fixed seed makes the counts repeatable from run to run.
  int back = 0;
  const int draws = 20000;
  for (int i = 0; i < draws; ++i)
    if (hub->ChooseNext(&d.pilot, QVec3{1, 0, 0}) == &behind) ++back;
  // About 198 of 20000 draws are expected to go back. The margin of 0.003 is roughly four standard
  // deviations.
  EXPECT_NEAR(static_cast<double>(back) / draws, 0.01 / 1.01, 0.003);

  // Across the heading both weigh 0.505 x s.
  int first = 0;
  for (int i = 0; i < draws; ++i)
    if (hub->ChooseNext(&d.pilot, QVec3{0, 0, 1}) == &ahead) ++first;
  EXPECT_NEAR(static_cast<double>(first) / draws, 0.5, 0.02);
  // The scratch list is shared between calls, so leftovers from one choice would leak into the
  // next.
  EXPECT_TRUE(AiScoreScratch().empty()) << "the shared scratch is handed back empty";
}

TEST(ChooseNext, DrawsNoRandomNumberWithOneScoringLink) {
  World world;
  Driver d(world);
  Scored only(5, 0, 3.0f), zero(0, 5, 0.0f), other(-5, 0, 2.0f);
  struct Case {
    const char* what;
    std::vector<CQAiStateDef*> links;
    CQAiStateDef* expected;
  } cases[] = {
      {"one link", {&only}, &only},
      {"one link scoring 0", {&zero}, nullptr},
      {"one of several scores", {&zero, &only, &zero}, &only},
      {"none scores", {&zero}, nullptr},
  };
  // Computed before the loop because the helper reseeds the generator.
  const int32_t firstDraw = nextRandAfterSeed(11, 0), secondDraw = nextRandAfterSeed(11, 1);
  for (const Case& c : cases) {
    auto hub = Branch(0, 0);
    // AcceptLink places the link directly. That allows the row holding zero twice, which
    // RequestLink would refuse as a duplicate.
    for (CQAiStateDef* link : c.links) hub->AcceptLink(link, hub->LinkCount());
    qUtlSeedRand(11);
    EXPECT_EQ(hub->ChooseNext(&d.pilot, QVec3{1, 0, 0}), c.expected) << c.what;
    // If the choice drew nothing, this is the first number after the seed. After one draw, as with
    // two scoring links below, it is the second.
    EXPECT_EQ(qUtlRand(), firstDraw) << c.what << ": the generator was not drawn";
  }
  auto two = Branch(0, 0);
  Join(two.get(), &only);
  Join(two.get(), &other);
  qUtlSeedRand(11);
  EXPECT_NE(two->ChooseNext(&d.pilot, QVec3{1, 0, 0}), nullptr);
  EXPECT_EQ(qUtlRand(), secondDraw) << "two scoring links draw once";
}

TEST(ChooseNext, ADrawOfZeroNeverTakesALinkThatScoredNothing) {
  World world;
  Driver d(world);
  uint32_t seed = 0;
  // Looks for a seed instead of relying on a known one. It starts at 1 because 0 stands for not
  // found.
  for (uint32_t s = 1; s < 2000000; ++s) {
    qUtlSeedRand(s);
    if (qUtlRand() == 0) {
      seed = s;
      break;
    }
  }
  ASSERT_NE(seed, 0u) << "a seed whose first draw is 0";
  // zero is linked first, so a draw of 0 falls right at its empty share. It must be passed over
  // for a, the first link with a score.
  Scored zero(0, 5, 0.0f), a(5, 0, 2.0f), b(-5, 0, 2.0f);
  auto hub = Branch(0, 0);
  for (CQAiStateDef* link : {static_cast<CQAiStateDef*>(&zero), static_cast<CQAiStateDef*>(&a),
                             static_cast<CQAiStateDef*>(&b)})
    hub->AcceptLink(link, hub->LinkCount());
  qUtlSeedRand(seed);
  EXPECT_EQ(hub->ChooseNext(&d.pilot, QVec3{1, 0, 0}), &a);
}

TEST(ChooseNext, NullDefinitionLinksNeverScore) {
  World world;
  Driver d(world);
  auto hub = Branch(0, 0);
  // AcceptLink can fill places with the null definition. Such places count as links but must never
  // be chosen.
  hub->AcceptLink(AiNullStateDef(), 0);
  hub->AcceptLink(AiNullStateDef(), 1);
  EXPECT_EQ(hub->ChooseNext(&d.pilot, QVec3{1, 0, 0}), nullptr);
}

TEST(BuiltInStates, AnswerTheirDefinitionsAndOwnQueries) {
  World world;
  Driver d(world);
  Borrowed program(901, nullptr, 0);
  // This order is built directly and not pushed on the pilot, so the test ticks it by hand.
  CQAiOrder order(&d.pilot, &program, AiIdleStateDef());
  struct Case {
    CQAiStateDef* def;
    bool engages;
  } cases[] = {{AiNullStateDef(), true}, {AiIdleStateDef(), true}, {AiNearestStartStateDef(), false}};
  for (const Case& c : cases) {
    order.SwitchState(c.def);
    EXPECT_EQ(order.State()->Definition(), c.def);
    // Nearest start refuses both engaging and hit reactions, while commands are accepted in all
    // three states.
    EXPECT_EQ(order.State()->AllowsEngage(), c.engages);
    EXPECT_EQ(order.State()->AllowsHitReaction(), c.engages);
    EXPECT_TRUE(order.State()->AcceptsCommands());
  }
  order.SwitchState(AiNullStateDef());
  // Set beforehand so that the reset in the next tick becomes visible.
  d.controls.trigger = true;
  order.Tick(0.1f);
  // Several state switches have happened before this one tick, yet the count is 1: the null state
  // resets the controls when it runs, not when it is entered.
  EXPECT_EQ(d.controls.resets, 1);
  EXPECT_FALSE(d.controls.trigger);
  order.SwitchState(AiInertStateDef());
  order.Tick(0.1f);
  EXPECT_EQ(d.controls.resets, 1) << "the inert state does nothing";
  EXPECT_EQ(AiReturnStateDef()->Score(&d.pilot, AiNullStateDef()), 1048575.0f);
  // Without a pilot no state is created, so callers must be ready for null.
  EXPECT_EQ(AiNullStateDef()->CreateState(nullptr, &order), nullptr);
  // The built-in definitions outlive a destroy request.
  AiNullStateDef()->DestroySelf();
  EXPECT_EQ(AiNullStateDef()->LinkCount(), 0);
}

TEST(BuiltInStates, NearestStartSwitchesToTheClosestElement) {
  World world;
  Driver d(world);
  auto a = Branch(0, 0), b = Branch(50, 0);
  CQAiStateDef* defs[] = {a.get(), b.get()};
  Borrowed program(902, defs, 2);
  // About 10.4 from b at (50, 0) and 40.1 from a, so b is the nearer one.
  d.body().position = {40, 0, 3};
  // No definition is given, so the order begins by looking for the nearest element.
  CQAiOrder* order = d.pilot.PushState(&program, nullptr);
  d.pilot.Update(0.1f);
  EXPECT_EQ(order->State()->Definition(), b.get());
  // The switch costs no extra frame: the same update that finds b also advances the pilot.
  EXPECT_EQ(d.pilot.Advanced(), 1);
  d.pilot.ClearOrders();
}

TEST(BuiltInStates, ReturnFinishesTheOrderAndTheOneBelowResumes) {
  World world;
  Driver d(world);
  Borrowed program(903, nullptr, 0);
  d.pilot.PushState(&program, AiIdleStateDef());
  d.pilot.PushState(&program, AiReturnStateDef());
  ASSERT_EQ(d.pilot.OrderCount(), 2u);
  // The return state ends its own order only; the idle order beneath is uncovered unchanged.
  d.pilot.Update(0.1f);
  ASSERT_EQ(d.pilot.OrderCount(), 1u);
  EXPECT_EQ(d.pilot.TopOrder()->State()->Definition(), AiIdleStateDef());
  // A return state uncovered by a finished order finishes its own.
  d.pilot.ClearOrders();
  d.pilot.PushState(&program, AiIdleStateDef());
  d.pilot.PushState(&program, AiReturnStateDef());
  d.pilot.PushState(&program, AiReturnStateDef());
  // One update takes away both return orders, so a chain of them does not cost a frame for each.
  d.pilot.Update(0.1f);
  ASSERT_EQ(d.pilot.OrderCount(), 1u);
  EXPECT_EQ(d.pilot.TopOrder()->State()->Definition(), AiIdleStateDef());
}
