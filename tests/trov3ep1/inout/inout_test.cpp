// Entry/exit fences: building fences from polygons, the crossing analysis
// and decision (no detour, far fence, around a corner, the way out, gates),
// blue fences, corner clips, animation events and the selector's group names.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "AiNetEdit.h"
#include "InOutFence.h"
#include "InOutNets.h"
#include "qerr.h"

namespace {

const float kRed[3] = {255, 0, 0};
const float kYellow[3] = {255, 255, 0};
const float kBlue[3] = {0, 0, 255};
const float kCyan[3] = {0, 255, 255};
const float kGrey[3] = {128, 128, 128};

// A square from (x0, z0) to (x1, z1) wound so that a red fence keeps
// vehicles out of its inside.
std::vector<QVec3> square(float x0, float z0, float x1, float z1) {
  return {{x0, 0, z0}, {x0, 0, z1}, {x1, 0, z1}, {x1, 0, z0}};
}

CQInOutFence* fence(const std::vector<QVec3>& v, const float* rgb, const char* name = "inoutm1Wall") {
  return InOutFenceBuild(v.data(), static_cast<int32_t>(v.size()), rgb, name);
}

struct Answer {
  bool detour;
  QVec3 point;
  CQInOutRoute route;
};

Answer ask(CQInOutGroup* group, const QVec3& from, const QVec3& to, bool vias = false) {
  Answer a{};
  a.detour = InOutGroupRoute(group, &a.route, from, to, &a.point, 0, vias, 7, from);
  return a;
}

TEST(InOutFenceBuild, ColourClassesParityAndActivity) {
  struct Case {
    const float* rgb;
    int32_t colourClass;
    uint8_t parity, active;
  };
  const Case cases[] = {
      {kRed, kInOutRed, 0, 1},   {kYellow, kInOutYellow, 0, 0}, {kBlue, kInOutBlue, 1, 1},
      {kCyan, kInOutCyan, 1, 0}, {kGrey, kInOutRed, 0, 1},      {nullptr, kInOutRed, 0, 1},
  };
  const std::vector<QVec3> v = square(0, 0, 100, 100);
  for (const Case& c : cases) {
    std::unique_ptr<CQInOutFence> f(fence(v, c.rgb));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->colourClass, c.colourClass);
    EXPECT_EQ(f->parity, c.parity);
    EXPECT_EQ(f->active, c.active);
    // Blue and cyan fences take their vertices in reverse.
    EXPECT_FLOAT_EQ(f->corners[0].vertex.x, c.parity ? 100.0f : 0.0f);
  }
  EXPECT_STREQ(qErrBuffer, "Net without color");
  EXPECT_EQ(fence({{0, 0, 0}, {1, 0, 0}}, kRed), nullptr);
}

TEST(InOutFenceBuild, CornersMoveByTheMarginTowardTheAllowedSide) {
  std::unique_ptr<CQInOutFence> red(fence(square(0, 0, 100, 100), kRed));
  const CQInOutEdge& c = red->corners[0];  // the vertex (0, 0)
  EXPECT_NEAR(c.point.x, -3.0f, 1e-4f);
  EXPECT_NEAR(c.point.z, -3.0f, 1e-4f);
  EXPECT_NEAR(c.outerPoint.x, -3.5f, 1e-4f);
  EXPECT_NEAR(c.outerPoint.z, -3.5f, 1e-4f);
  EXPECT_NEAR(c.length, 106.0f, 1e-3f);
  EXPECT_NEAR(red->corners[2].start, 212.0f, 1e-3f);
  EXPECT_NEAR(red->perimeter, 424.0f, 1e-3f);
  EXPECT_NEAR(red->bounds[0].x, -3.0f, 1e-4f);
  EXPECT_NEAR(red->bounds[1].z, 103.0f, 1e-4f);
  // A blue fence's points move inside.
  std::unique_ptr<CQInOutFence> blue(fence(square(0, 0, 100, 100), kBlue));
  EXPECT_NEAR(blue->corners[0].point.x, 97.0f, 1e-4f);
  EXPECT_NEAR(blue->corners[0].point.z, 3.0f, 1e-4f);
  EXPECT_NEAR(blue->perimeter, 376.0f, 1e-3f);
}

TEST(InOutFenceBuild, LongFencesTakeTheirParameterSet) {
  struct Case {
    float scale;  // of a pentagon whose perimeter is 5 * scale
    float margin, routeLimit, farDistance, nearDistance;
  };
  const Case cases[] = {
      {200.0f, 3.0f, 15000.0f, 1000.0f, 2.0f},
      {5000.0f, 12.0f, 3500.0f, 500.0f, 4.0f},
      {8000.0f, 12.0f, 10000.0f, 500.0f, 4.0f},
  };
  for (const Case& c : cases) {
    // A regular pentagon of side `scale`.
    std::vector<QVec3> v;
    const float radius = c.scale / (2.0f * std::sin(3.14159265f / 5.0f));
    for (int i = 0; i < 5; ++i) {
      const float a = -2.0f * 3.14159265f * static_cast<float>(i) / 5.0f;
      v.push_back({radius * std::cos(a), 0, radius * std::sin(a)});
    }
    std::unique_ptr<CQInOutFence> f(fence(v, kRed));
    EXPECT_FLOAT_EQ(f->margin, c.margin) << c.scale;
    EXPECT_FLOAT_EQ(f->routeLimit, c.routeLimit) << c.scale;
    EXPECT_FLOAT_EQ(f->farDistance, c.farDistance) << c.scale;
    EXPECT_FLOAT_EQ(f->nearDistance, c.nearDistance) << c.scale;
  }
}

TEST(InOutFenceBuild, NamesLoseTheirGroupPrefix) {
  EXPECT_EQ(InOutFenceName("inoutm3Gate"), "Gate");
  EXPECT_EQ(InOutFenceName("INOUTiaDoor"), "Door");
  EXPECT_EQ(InOutFenceName("inoutia"), "inoutia");
  EXPECT_EQ(InOutFenceName("Palisade"), "Palisade");
  EXPECT_EQ(InOutFenceName(nullptr), "");
}

TEST(InOutDecision, StatusesOfARedSquare) {
  struct Case {
    const char* what;
    std::vector<QVec3> square;
    QVec3 from, to;
    bool detour;
    int32_t status;
  };
  const Case cases[] = {
      {"way beside the fence", square(100, 100, 200, 200), {0, 0, 0}, {0, 0, 300}, false, kInOutStatusClear},
      {"fence beyond the far distance", square(1500, -50, 1600, 50), {0, 0, 0}, {3000, 0, 0}, true, kInOutStatusFar},
      {"fence near, way around short", square(100, -50, 200, 50), {0, 0, 0}, {300, 0, 0}, true,
       kInOutStatusCorner},
      {"from inside, far from the edge", square(-100, -100, 100, 100), {0, 0, 0}, {10, 0, 0}, true,
       kInOutStatusWayOut},
  };
  for (const Case& c : cases) {
    CQInOutGroup group;
    group.Add(fence(c.square, kRed));
    const Answer a = ask(&group, c.from, c.to);
    EXPECT_EQ(a.detour, c.detour) << c.what;
    EXPECT_EQ(a.route.status, c.status) << c.what;
    EXPECT_EQ(a.route.detour, c.detour ? 1 : 0) << c.what;
  }
}

TEST(InOutDecision, FarFenceAnswersTheFirstCrossingMovedOffTheFence) {
  CQInOutGroup group;
  group.Add(fence(square(1500, -50, 1600, 50), kRed));
  const Answer a = ask(&group, {0, 5, 0}, {3000, 8, 0});
  ASSERT_EQ(a.route.status, kInOutStatusFar);
  EXPECT_NEAR(a.point.x, 1496.5f, 1e-3f);
  EXPECT_NEAR(a.point.z, 0.0f, 1e-3f);
  EXPECT_FLOAT_EQ(a.point.y, 8.0f);  // the height of to
}

TEST(InOutDecision, NearFenceAnswersAVisibleOuterCorner) {
  CQInOutGroup group;
  group.Add(fence(square(100, -50, 200, 50), kRed));
  const Answer a = ask(&group, {0, 0, 0}, {300, 0, 0});
  ASSERT_EQ(a.route.status, kInOutStatusCorner);
  EXPECT_NEAR(a.point.x, 96.5f, 1e-3f);
  EXPECT_NEAR(std::fabs(a.point.z), 53.5f, 1e-3f);
  EXPECT_FALSE(group.Crosses({0, 0, 0}, a.point));
  // The route remembers the fence and the allowed position.
  EXPECT_EQ(a.route.fence, group.fences[0]);
  EXPECT_EQ(a.route.positionRecorded, 1);
  EXPECT_EQ(a.route.allowedFrame, 7u);
  EXPECT_EQ(a.route.fromForbidden, 0);
  ASSERT_NE(a.route.nearestEdge, nullptr);
  EXPECT_NEAR(a.route.edgeDistance, 97.0f, 1e-3f);
}

TEST(InOutDecision, WayAroundBeyondTheRouteLimitFollowsTheFence) {
  // A wall 10000 long and 200 deep (perimeter above 20000: route limit 3500,
  // margin 12); the vehicle stands 100 in front of its middle.
  struct Case {
    QVec3 to;
    int32_t status;
    QVec3 answer;
  };
  const Case cases[] = {
      // Behind the middle: the middle of the near edge's outer line.
      {{0, 0, 300}, kInOutStatusOwnEdge, {0.5f, 0, -12.5f}},
      // Behind the end: toward the end edge, backwards along the fence (+3);
      // its middle is hidden (+1), so the corner between.
      {{4900, 0, 300}, kInOutStatusTowardEdge + 3 + 1, {5012.5f, 0, -12.5f}},
  };
  for (const Case& c : cases) {
    CQInOutGroup group;
    group.Add(fence(square(-5000, 0, 5000, 200), kRed));
    ASSERT_FLOAT_EQ(group.fences[0]->routeLimit, 3500.0f);
    const Answer a = ask(&group, {0, 0, -100}, c.to);
    EXPECT_TRUE(a.detour) << c.to.x;
    EXPECT_EQ(a.route.status, c.status) << c.to.x;
    EXPECT_NEAR(a.point.x, c.answer.x, 1e-2f) << c.to.x;
    EXPECT_NEAR(a.point.z, c.answer.z, 1e-2f) << c.to.x;
  }
}

TEST(InOutDecision, WayOutOfARedFence) {
  CQInOutGroup group;
  group.Add(fence(square(-100, -100, 100, 100), kRed));
  // Deep inside: steer to the nearest edge, just outside it.
  Answer a = ask(&group, {0, 0, 60}, {0, 0, 0});
  EXPECT_EQ(a.route.status, kInOutStatusWayOut);
  EXPECT_EQ(a.route.fromForbidden, 1);
  EXPECT_EQ(a.route.positionRecorded, 0);
  EXPECT_NEAR(a.point.z, 103.5f, 1e-3f);
  EXPECT_NEAR(a.point.x, 0.0f, 1e-3f);
  // Within the near distance of the fence: on it, no longer forbidden, so no
  // way out is asked for.
  a = ask(&group, {0, 0, 102}, {0, 0, 300});
  EXPECT_EQ(a.route.fromForbidden, 0);
  EXPECT_NE(a.route.status, kInOutStatusWayOut);
  EXPECT_EQ(a.route.positionRecorded, 1);
}

TEST(InOutDecision, BlueFenceKeepsVehiclesInside) {
  struct Case {
    QVec3 from, to;
    bool detour;
  };
  const Case cases[] = {
      {{0, 0, 0}, {50, 0, 0}, false},    // inside to inside
      {{0, 0, 0}, {300, 0, 0}, true},    // inside to outside
      {{-50, 0, 20}, {60, 0, -30}, false},
  };
  for (const Case& c : cases) {
    CQInOutGroup group;
    group.Add(fence(square(-100, -100, 100, 100), kBlue));
    const Answer a = ask(&group, c.from, c.to);
    EXPECT_EQ(a.detour, c.detour) << c.to.x;
    EXPECT_EQ(a.route.toForbidden, c.detour ? 1 : 0) << c.to.x;
    if (c.detour) {
      // The answer stays inside the fence.
      EXPECT_LT(std::fabs(a.point.x), 100.0f);
      EXPECT_LT(std::fabs(a.point.z), 100.0f);
    }
  }
}

TEST(InOutDecision, ClippingACornerByLessThanOneIsIgnored) {
  // The square's corner point lies at (97, 97); ways run across it along
  // x + z = sum.
  struct Case {
    float sum;
    bool detour;
  };
  for (const Case c : {Case{194.5f, false}, Case{198.0f, true}}) {
    CQInOutGroup group;
    group.Add(fence(square(100, 100, 200, 200), kRed));
    const Answer a = ask(&group, {60, 0, c.sum - 60}, {c.sum - 60, 0, 60});
    EXPECT_EQ(a.detour, c.detour) << c.sum;
  }
}

TEST(InOutDecision, LastFenceIsAskedFirstAndAMissingGroupAnswersNoDetour) {
  CQInOutGroup group;
  group.Add(fence(square(100, -50, 200, 50), kRed));
  group.Add(fence(square(100, 500, 200, 600), kRed));
  Answer a = ask(&group, {0, 0, 0}, {300, 0, 0});
  ASSERT_TRUE(a.detour);
  // Next query of the same vehicle, now beside the second fence.
  CQInOutRoute route = a.route;
  QVec3 out;
  EXPECT_TRUE(InOutGroupRoute(&group, &route, {0, 0, 550}, {300, 0, 550}, &out, 0, false, 8, {0, 0, 550}));
  EXPECT_EQ(route.fence, group.fences[1]);
  EXPECT_EQ(route.queryFrame, 8u);
  // No group: no detour, and the route forgets its fence.
  EXPECT_FALSE(InOutGroupRoute(nullptr, &route, {0, 0, 0}, {300, 0, 0}, &out, 0, false, 9, {0, 0, 0}));
  EXPECT_EQ(route.fence, nullptr);
  EXPECT_EQ(route.nearestEdge, nullptr);
  EXPECT_FLOAT_EQ(out.x, 300.0f);
}

TEST(InOutEvents, Event57SwitchesFencesOfTheNodeName) {
  CQInOutGroup group;
  group.Add(fence(square(100, -50, 200, 50), kRed, "inoutm1Door"));
  group.Add(fence(square(100, -50, 200, 50), kYellow, "inoutm1Door"));
  group.Add(fence(square(100, 500, 200, 600), kRed, "inoutm1Keep"));
  struct Case {
    int32_t code;
    uint8_t red, yellow;
  };
  const Case cases[] = {{57, 0, 1}, {58, 1, 0}, {60, 0, 0}, {57, 0, 1}};
  for (const Case& c : cases) {
    InOutGroupAnimEvent(&group, "Door", c.code);
    EXPECT_EQ(group.fences[0]->active, c.red) << c.code;
    EXPECT_EQ(group.fences[1]->active, c.yellow) << c.code;
    EXPECT_EQ(group.fences[2]->active, 1) << c.code;
    // Whichever is on blocks the way; with both off it is clear.
    EXPECT_EQ(ask(&group, {0, 0, 0}, {300, 0, 0}).detour, c.red || c.yellow) << c.code;
  }
}

TEST(InOutSelector, GroupNamesByGameType) {
  struct Case {
    int32_t gameType, mission;
    const char* child;
    int32_t group, selected;
  };
  const Case cases[] = {
      {2, 1, "inoutia", 0, 0},   {2, 1, "INOUTIA", 0, 0},  {2, 1, "inoutia2", -1, 0},
      {1, 3, "inoutm3", 2, 2},   {1, 3, "inoutM10", 9, 2}, {1, 3, "inoutm11", -1, 2},
      {1, 3, "inoutm", -1, 2},   {1, 3, "inoutm3x", -1, 2}, {1, 3, "inoutm0", -1, 2},
      {5, 2, "inoutsa1", 0, 1},  {4, 1, "inoutt", 0, 0},   {4, 1, "inoutia", -1, 0},
      {3, 1, "inoutia", -1, 0},  {6, 1, "inoutm1", -1, 0},
  };
  for (const Case& c : cases) {
    const CQInOutSelector s = InOutSelectorFor(c.gameType, c.mission);
    EXPECT_EQ(InOutSelectorGroupOf(s, c.child), c.group) << c.gameType << " " << c.child;
    if (s.enabled) {
      EXPECT_EQ(s.selected, c.selected) << c.gameType;
    }
  }
  const CQInOutSelector campaign = InOutSelectorFor(1, 1);
  EXPECT_STREQ(campaign.prefix, "inoutm");
  EXPECT_EQ(campaign.groupCount, 10);
  EXPECT_TRUE(campaign.numbered);
}

// Holds the state a gate leads to.
struct GateNet : CQAiNetwork {
  GateNet() : CQAiNetwork(9417) {}
  ~GateNet() override {
    for (CQNodeElement* e : elements) delete e;
  }
};

TEST(InOutVias, GateNearTheEntryIsTakenByJumpingVehicles) {
  CQInOutGroup group;
  group.Add(fence(square(100, -50, 200, 50), kRed));
  // A gate just before the fence leading through it to the far side.
  GateNet net;
  net.AppendElement(new CQAiBranchStateDef("beyond", {205, 0, 0}));
  CQAiViaStateDef gate("gate", {95, 0, 0}, "Wall", 0, 0.0f);
  gate.Resolve(&net);
  ASSERT_NE(gate.Target(), nullptr);
  CQAiViaStateDef lost("lost", {900, 0, 900}, "Wall", -1, 0.0f);
  EXPECT_TRUE(InOutGroupBindVia(&group, nullptr, &gate, "Ridge Pass"));
  EXPECT_FALSE(InOutGroupBindVia(&group, nullptr, &lost, "Ridge Pass"));
  EXPECT_NE(std::strstr(qErrBuffer, "was not associated with any fences"), nullptr);
  EXPECT_EQ(group.fences[0]->viaLinks.size(), 1u);

  Answer a = ask(&group, {0, 0, 0}, {300, 0, 0}, true);
  EXPECT_EQ(a.route.status, kInOutStatusVia + 5);
  EXPECT_EQ(a.route.atVia, 1);
  ASSERT_NE(a.route.viaLink, nullptr);
  EXPECT_EQ(a.route.viaLink->via, &gate);
  EXPECT_FLOAT_EQ(a.point.x, 95.0f);
  // Without jump jets the corner is taken.
  a = ask(&group, {0, 0, 0}, {300, 0, 0}, false);
  EXPECT_EQ(a.route.status, kInOutStatusCorner);
  // Rewinding drops the gate.
  InOutGroupRewind(&group);
  EXPECT_TRUE(group.fences[0]->viaLinks.empty());
  for (const CQInOutEdge& e : group.fences[0]->corners) EXPECT_TRUE(e.viaLinks.empty());
  a = ask(&group, {0, 0, 0}, {300, 0, 0}, true);
  EXPECT_EQ(a.route.status, kInOutStatusCorner);
}

TEST(InOutNets, CurrentGroupAnswersForVehiclesAndEvents) {
  auto* group = new CQInOutGroup;
  group->Add(fence(square(100, -50, 200, 50), kRed, "inoutm1Door"));
  CQInOutGroup* list[] = {group};
  InOutNetsAdoptGroups(list, 1);
  EXPECT_EQ(InOutNetsCurrentGroup(), nullptr);
  QVec3 from{0, 0, 0}, to{300, 0, 0};
  EXPECT_FALSE(InOutRouteTarget(nullptr, &from, &to, &to, 0));
  InOutNetsSelectGroup(0);
  EXPECT_EQ(InOutNetsCurrentGroup(), group);
  QVec3 out = to;
  EXPECT_TRUE(InOutRouteTarget(nullptr, &from, &to, &out, 3));
  EXPECT_EQ(group->query.mode, 3);
  InOutNetsAnimEventNamed("Door", 57);
  EXPECT_EQ(group->fences[0]->active, 0);
  EXPECT_FALSE(InOutRouteTarget(nullptr, &from, &to, &out, 0));
  EXPECT_TRUE(InOutNetsEmpty());
  InOutNetsFreeAll();
  EXPECT_EQ(InOutNetsGroupCount(), 0);
  EXPECT_EQ(InOutNetsCurrentGroup(), nullptr);
}

TEST(InOutNets, RegisteredProgramsBindTheirGatesToTheCurrentGroup) {
  auto* group = new CQInOutGroup;
  group->Add(fence(square(100, -50, 200, 50), kRed, "inoutm1Wall"));
  CQInOutGroup* list[] = {group};
  InOutNetsAdoptGroups(list, 1);
  // Element 0 of a program is its start state: the gate is 1, beyond it 2.
  auto* gate = new CQAiViaStateDef("gate", {95, 0, 0}, "Wall", 2, 0.0f);
  auto* beyond = new CQAiBranchStateDef("beyond", {205, 0, 0});
  CQAiStateDef* defs[] = {gate, beyond};
  CQAiViaProgram program(9421, defs, 2);
  gate->Resolve(&program);
  ASSERT_EQ(gate->Target(), beyond);

  InOutNetsBindVias();  // no current group yet: nothing
  EXPECT_TRUE(group->fences[0]->viaLinks.empty());
  InOutNetsSelectGroup(0);
  InOutNetsBindVias();
  ASSERT_EQ(group->fences[0]->viaLinks.size(), 1u);
  EXPECT_EQ(group->fences[0]->viaLinks[0].program, &program);
  EXPECT_EQ(group->fences[0]->viaLinks[0].targetEdge, 2);  // the far side
  // Binding again adds to the fence but never a second link of the same
  // program and target to an edge.
  InOutNetsBindVias();
  EXPECT_EQ(group->fences[0]->corners[0].viaLinks.size(), 1u);
  InOutNetsRewind();
  EXPECT_TRUE(group->fences[0]->viaLinks.empty());
  EXPECT_TRUE(group->fences[0]->corners[0].viaLinks.empty());
  InOutNetsFreeAll();
}

}  // namespace
