// Node rendering by class: zone masks, the sphere test with landmarks and
// boxes, LOD choice and its scale fade, nested opacity, tint and overwrite,
// switch masks, sequences and the render hooks.
#include <gtest/gtest.h>

#include <cstring>

#include "gcls_internal.h"
#include "render_support.h"

namespace {

using rendertest::drawn;
using rendertest::drawnNames;
using rendertest::RenderTest;
using Names = std::vector<std::string>;

// Renders small box nodes before a camera at the origin that looks along -z, then checks the
// records the draws leave in drawn(): which nodes, in what order, and with what clip mask, scale,
// opacity and tint. The usual box spans z -11 to -9, well inside a far distance of 100, so only
// the rule under test can drop it. Records pile up over successive render calls, so loops clear
// them first. Links made after boxNode need a gwSceneUpdate before rendering. Several tests also
// check that the nested render state is back at depth zero afterwards.
class NodeRender : public RenderTest {};

// With zone 3 active, mask 3 matches, 4 does not, and 255 is drawn although it differs from the
// zone. The mask test flag is set the same way in all three cases, so the differing results come
// from the mask alone.
TEST_F(NodeRender, ZoneMaskDecidesWhateverTheMaskTestFlag) {
  camera(nullptr, 0, 0, 0, 100);
  gModZoneSwitching = 2;
  gModActiveIdSet = QIdSet{1, {3, kQIdAny, kQIdAny}};
  struct Case {
    int mask;
    bool drawn;
  } cases[] = {{3, true}, {4, false}, {255, true}};
  for (const Case& c : cases) {
    drawn().clear();
    gwNode* n = boxNode("box", -1, -1, -11, 1, 1, -9);
    gwNodeSetMask(n, c.mask);
    gwNodeClearMaskTest(n, 1);
    render(n);
    EXPECT_EQ(drawn().size(), c.drawn ? 1u : 0u) << "mask " << c.mask;
  }
}

// The boxes are centred at z -150, 50 past the far distance. The landmark mark lifts only the far
// limit: the node at x 301 lies about 63 degrees off the axis and is still rejected by the sides.
TEST_F(NodeRender, LandmarkBeyondFarPlaneIsDrawn) {
  camera(nullptr, 0, 0, 0, 100);
  gwNode* plain = boxNode("plain", -1, -1, -151, 1, 1, -149);
  gwNode* mark = boxNode("mark", -1, -1, -151, 1, 1, -149);
  gwNodeSetLandmark(mark, 1);
  gwNode* aside = boxNode("aside", 300, -1, -151, 302, 1, -149);
  gwNodeSetLandmark(aside, 1);
  render(plain);
  render(mark);
  render(aside);
  EXPECT_EQ(drawnNames(), (Names{"mark"}));
  EXPECT_FALSE(plain->flags & kGwNodeDrawn);
  EXPECT_TRUE(mark->flags & kGwNodeDrawn);
}

TEST_F(NodeRender, ObjectWithoutBoxDrawnOnlyWithoutTest) {
  camera(nullptr, 0, 0, 0, 100);
  gwNode* n = boxNode("box", -1, -1, -11, 1, 1, -9);
  // The box is taken away by hand after boxNode has updated the scene; no further update runs here
  // that could compute it again.
  n->flags &= ~kGwNodeHasBox;
  n->flags2 |= kGwNode2Moved;
  render(n, kQModClipAll, 2);  // tested: the bounds cannot be had
  EXPECT_TRUE(drawn().empty());
  render(n, 0, 1);  // a lone child inside the view: no test
  EXPECT_EQ(drawnNames(), (Names{"box"}));
}

TEST_F(NodeRender, ChildOfWhollyVisibleParentIsNotTestedAgain) {
  camera(nullptr, 0, 0, 0, 100);
  gwNode* parent = boxNode("parent", -1, -1, -11, 1, 1, -9);
  gwNode* child = boxNode("child", -1, -1, -11, 1, 1, -9);
  gwObject3DAddChild(parent, child);
  // boxNode updated each node before the two were linked, so the parent's bounds must be brought
  // up to date once more.
  gwSceneUpdate();
  render(parent);
  ASSERT_EQ(drawnNames(), (Names{"parent", "child"}));
  EXPECT_EQ(drawn()[0].clip, 0u);  // wholly inside every plane
  EXPECT_EQ(drawn()[1].clip, 0u);
}

// A LOD over one small child centred d along the view, distance switch on.
struct LODScene {
  gwNode* lod;
  gwNode* child;
};

class NodeRenderLOD : public NodeRender {
 protected:
  // The child is a unit cube centred at (0, 0, -d), so a camera at the origin is d away from it: d
  // = 64 gives z -64.5 to -63.5. The update at the end is needed because the LOD's sphere centre
  // is read from the finished bounds.
  static LODScene lodAt(float d) {
  LODScene s{gwLODNew(), boxNode("child", -0.5f, -0.5f, -d - 0.5f, 0.5f, 0.5f, -d + 0.5f)};
  gwLODAddChild(s.lod, s.child);
  gwLODSetDistanceSwitch(s.lod, 1);
  gwSceneUpdate();
  return s;
}
};

// The near limit belongs to the range and the far limit does not: squared distance 100 is drawn,
// 400 is not.
TEST_F(NodeRenderLOD, LODDrawsWithinItsSquaredRange) {
  camera(nullptr, 0, 0, 0, 1000);
  struct Case {
    float d2;
    bool drawn;
  } cases[] = {{99, false}, {100, true}, {399, true}, {400, false}};
  for (const Case& c : cases) {
    drawn().clear();
    LODScene s = lodAt(std::sqrt(c.d2));
    gwLODData* d = static_cast<gwLODData*>(s.lod->classData);
    d->nearSq = 100;
    d->farSq = 400;
    d->outer = 20;
    render(s.lod);
    // The centre lies where the box says, up to float rounding of the root.
    const float d2 = qVecDistSq(&gwCameraCurrentData->worldPosition, &s.lod->sphereCentre);
    // The expectation follows the distance the scene really has, since a root such as that of 99
    // is rounded. The limits themselves are exact, with roots 10 and 20.
    const bool expected = d2 >= 100 && d2 < 400;
    EXPECT_EQ(drawn().size(), expected ? 1u : 0u) << c.d2;
    // The table's own answer is checked only where rounding left the squared distance practically
    // unchanged.
    if (std::fabs(d2 - c.d2) < 1e-3f) {
      EXPECT_EQ(expected, c.drawn) << c.d2;
    }
  }
}

TEST_F(NodeRenderLOD, LODScaleFadeAndMorph) {
  camera(nullptr, 0, 0, 0, 1000);
  LODScene s = lodAt(64);  // 64 squared has an exact fast root
  gwLODData* d = static_cast<gwLODData*>(s.lod->classData);
  d->nearSq = 0;
  d->farSq = 10000;
  // The child at 64 is 4 short of the outer range with a fade length of 8, so it is halfway
  // towards the target scale 0: (68 - 64) / 8 = 0.5.
  d->outer = 68;
  d->fadeLength[0] = 8;
  d->fadeSwitch[0] = 1;
  d->fadeTarget[0] = 0;
  d->uniformScale = 1;
  d->morph = 1;
  // The length counts back from farSq: it is 6808 here, so morphing starts at 10000 - 6808 = 3192
  // and the weight is 904 / 6808, about 0.133.
  d->morphLengthSq = 10000 - 4096 + 904;  // m = 4096 - 904 = 3192
  render(s.lod);
  ASSERT_EQ(drawn().size(), 1u);
  EXPECT_FLOAT_EQ(drawn()[0].scaleX, 0.5f);
  EXPECT_NEAR(drawn()[0].morphWeight, (4096.0f - 3192.0f) / (10000.0f - 3192.0f), 1e-4f);
  EXPECT_EQ(gwRenderLODDepth, 0);
}

TEST_F(NodeRenderLOD, LODOpacityFadeOut) {
  camera(nullptr, 0, 0, 0, 1000);
  LODScene s = lodAt(64);
  gwLODData* d = static_cast<gwLODData*>(s.lod->classData);
  d->nearSq = 0;
  d->farSq = 10000;
  d->outer = 80;
  // The fade covers the last 32 units before the outer range, from 48 to 80, and 64 is its middle.
  d->opacityFadeOut = 32;
  d->opacityFadeOutSwitch = 1;
  render(s.lod);
  ASSERT_EQ(drawn().size(), 1u);
  EXPECT_FLOAT_EQ(drawn()[0].opacity, 0.5f);  // (80 - 64) / 32
  // Whatever the LOD pushed must be popped again, or the nodes drawn after it would inherit the
  // fade.
  EXPECT_EQ(gwRenderOpacityDepth(), 0);
  EXPECT_FLOAT_EQ(gModRender.opacity, 1.0f);
}

// An inner opacity replaces the outer one and is not multiplied with it: inner is drawn at 0.25,
// not 0.125. The node after it sets none of its own, so its 0.5 shows that the outer value came
// back.
TEST_F(NodeRender, NestedOpacityRestoresOuterThenOne) {
  camera(nullptr, 0, 0, 0, 100);
  gwNode* outer = boxNode("outer", -1, -1, -11, 1, 1, -9);
  gwNode* inner = boxNode("inner", -1, -1, -11, 1, 1, -9);
  gwNode* after = boxNode("after", -1, -1, -11, 1, 1, -9);
  gwObject3DAddChild(outer, inner);
  gwObject3DAddChild(outer, after);
  gwObject3DSetOpacity(outer, 0.5f);
  gwObject3DSetOpacityIsSet(outer, 1);
  gwObject3DSetOpacity(inner, 0.25f);
  gwObject3DSetOpacityIsSet(inner, 1);
  gwSceneUpdate();
  render(outer);
  ASSERT_EQ(drawnNames(), (Names{"outer", "inner", "after"}));
  EXPECT_FLOAT_EQ(drawn()[0].opacity, 0.5f);
  EXPECT_FLOAT_EQ(drawn()[1].opacity, 0.25f);
  EXPECT_FLOAT_EQ(drawn()[2].opacity, 0.5f);
  EXPECT_FLOAT_EQ(gModRender.opacity, 1.0f);
  EXPECT_EQ(gwRenderOpacityDepth(), 0);
}

// The kid sets neither tint nor overwrite and gets both from its parent. The node rendered next
// lies outside that subtree and must show neither.
TEST_F(NodeRender, TintAndOverwriteHoldForTheSubtreeOnly) {
  camera(nullptr, 0, 0, 0, 100);
  gwNode* top = boxNode("top", -1, -1, -11, 1, 1, -9);
  gwNode* kid = boxNode("kid", -1, -1, -11, 1, 1, -9);
  gwNode* next = boxNode("next", -1, -1, -11, 1, 1, -9);
  gwObject3DAddChild(top, kid);
  const float red[3] = {1, 0, 0};
  gwObject3DSetTint(top, red, 0.5f);
  gwObject3DSetTintOn(top, 1);
  gwNodeSetOverwrite(top, 1);
  gwSceneUpdate();
  render(top);
  render(next);
  ASSERT_EQ(drawnNames(), (Names{"top", "kid", "next"}));
  EXPECT_FLOAT_EQ(drawn()[1].tintAmount, 0.5f);
  EXPECT_EQ(drawn()[1].forceTransparent, 1);
  EXPECT_FLOAT_EQ(drawn()[2].tintAmount, 0.0f);
  EXPECT_EQ(drawn()[2].forceTransparent, 0);
  EXPECT_EQ(gwRenderTintDepth(), 0);
}

// A switch record as scene data stores it: state, a spare word, one mask per state.
gwNode* switchNode(int32_t state, uint32_t mask0, uint32_t mask1) {
  gwNode* n = gwNodeNew();
  gwNodeSetName(n, "switch");
  // The class and its record are put on a plain node by hand, so the test controls the exact
  // memory layout.
  n->classType = kGwClassSwitch;
  // One word more than the struct takes, to hold the mask of the second state.
  auto* s = static_cast<gwSwitchData*>(gclsAllocData(sizeof(gwSwitchData) + sizeof(uint32_t)));
  s->state = state;
  s->masks[0] = mask0;
  uint32_t second = mask1;
  // Copied to the word right after masks[0], where the mask of state 1 is looked up.
  std::memcpy(reinterpret_cast<char*>(s->masks) + sizeof(uint32_t), &second, sizeof second);
  n->classData = s;
  return n;
}

// State 1 selects the second mask, whose bits 0 and 2 stand for c0 and c2. The first mask has all
// bits set, so using it by mistake would draw c1 as well.
TEST_F(NodeRender, SwitchDrawsTheChildrenOfItsStateMask) {
  camera(nullptr, 0, 0, 0, 100);
  gwNode* sw = switchNode(1, 0xFFFFFFFF, 0b101);
  for (const char* name : {"c0", "c1", "c2"}) gwSwitchAddChild(sw, boxNode(name, -1, -1, -11, 1, 1, -9));
  gwSceneUpdate();
  render(sw, kQModClipAll, 1);
  EXPECT_EQ(drawnNames(), (Names{"c0", "c2"}));
}

// A sequence that is not active draws none of its children. Once active it draws just the one at
// its current index.
TEST_F(NodeRender, SequenceDrawsItsCurrentChildWhileRunning) {
  camera(nullptr, 0, 0, 0, 100);
  gwNode* seq = gwSequenceNew();
  gwSequenceAddChild(seq, boxNode("s0", -1, -1, -11, 1, 1, -9), 0, 1.0f);
  gwSequenceAddChild(seq, boxNode("s1", -1, -1, -11, 1, 1, -9), 1, 1.0f);
  gwSceneUpdate();
  render(seq, kQModClipAll, 1);
  EXPECT_TRUE(drawn().empty());
  gwSequenceSetActive(seq, 1);
  // The index is set directly, so the result does not depend on the frame clock.
  static_cast<gwSequenceData*>(seq->classData)->current = 1;
  render(seq, kQModClipAll, 1);
  EXPECT_EQ(drawnNames(), (Names{"s1"}));
}

// The hooks are plain functions that receive only the node, so their log must be reachable
// globally. It outlives a single test and has to be cleared before use.
std::vector<std::string>& hookLog() {
  static std::vector<std::string> log;
  return log;
}
void preHook(gwNode* n) { hookLog().push_back(std::string("pre ") + n->name); }
void postHook(gwNode* n) { hookLog().push_back(std::string("post ") + n->name); }

// Setting a hook is not enough; a node must also ask for it. Node b asks only for the later hook
// and therefore logs no "pre".
TEST_F(NodeRender, HooksRunAroundNodesThatAskForThem) {
  camera(nullptr, 0, 0, 0, 100);
  hookLog().clear();
  EXPECT_NE(gwSetPreRenderHook(preHook), nullptr);  // the default
  gwSetPostRenderHook(postHook);
  gwNode* a = boxNode("a", -1, -1, -11, 1, 1, -9);
  gwNode* b = boxNode("b", -1, -1, -11, 1, 1, -9);
  gwNodeSetPreRenderHook(a, 1);
  gwNodeSetPostRenderHook(a, 1);
  gwNodeSetPostRenderHook(b, 1);
  render(a);
  render(b);
  EXPECT_EQ(hookLog(), (Names{"pre a", "post a", "post b"}));
  // The setter hands back the hook it replaces, here the test's own. Node a still asks for both
  // hooks afterwards, but with null set nothing is logged.
  EXPECT_EQ(gwSetPreRenderHook(nullptr), preHook);
  gwSetPostRenderHook(nullptr);
  hookLog().clear();
  render(a);
  EXPECT_TRUE(hookLog().empty());
}

}  // namespace
