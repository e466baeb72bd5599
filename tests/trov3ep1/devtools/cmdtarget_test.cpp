// The command target: one shared template node, one copied node per target,
// its team masks, the queries that pass it by and its casts; and the AI
// parameter comparisons the editor's store uses.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../../gameq/qClass/scene_support.h"
#include "AiParams.h"
#include "CmdTarget.h"
#include "NetEditor.h"
#include "gcls.h"

namespace {

// Counts instead of finding, because a search by name would return the first match and hide a
// second template. Entries without a node are passed over.
int countNamed(const char* name) {
  int n = 0;
  for (gwListEntry* e = gwListFirst(kGwListAll); e; e = e->next)
    if (e->node && std::strcmp(e->node->name, name) == 0) ++n;
  return n;
}

// The tests make targets with new and mostly leave them; TearDown frees them through the named
// target list while the scene they have nodes in still exists.
class CmdTarget : public scenetest::SceneTest {
 protected:
  void TearDown() override {
    FreeAllNamedTargets();
    scenetest::SceneTest::TearDown();
  }
};

TEST_F(CmdTarget, TwoTargetsShareOneTemplateAndOwnACopyEach) {
  // The scene must start without the template, so the one counted after the constructors was made
  // by them.
  ASSERT_EQ(gwListFindByName(kGwListAll, kCmdTargetTemplateName), nullptr);
  auto* a = new CQCmdTarget();
  auto* b = new CQCmdTarget();
  EXPECT_EQ(countNamed(kCmdTargetTemplateName), 1);
  gwNode* made = gwListFindByName(kGwListAll, kCmdTargetTemplateName);
  ASSERT_NE(made, nullptr);
  // Set to 1 before each query, so a 0 afterwards must have come from the node. With both surfaces
  // off, altitude and intersection tests pass over the template.
  int on = 1;
  gwNodeGetAltitudeSurface(made, &on);
  EXPECT_EQ(on, 0);
  on = 1;
  gwNodeGetIntersectSurface(made, &on);
  EXPECT_EQ(on, 0);

  ASSERT_NE(a->node, nullptr);
  ASSERT_NE(b->node, nullptr);
  EXPECT_NE(a->node, b->node);
  // The target's node is a copy, so moving a target does not move the template that later targets
  // are copied from.
  EXPECT_NE(a->node, made);
  EXPECT_STREQ(a->node->name, "Target");
  EXPECT_STREQ(b->node->name, "Target");
  // A third one still finds the same template.
  auto* c = new CQCmdTarget();
  EXPECT_EQ(countNamed(kCmdTargetTemplateName), 1);
  EXPECT_NE(c->node, a->node);
}

TEST_F(CmdTarget, MasksQueriesAndCasts) {
  // Raised first so that the constructor can be seen to clear it: a new target changes the teams,
  // and relations worked out earlier no longer hold.
  teamRelationsCurrent = true;
  auto* target = new CQCmdTarget();
  // Team 0 is bit 0, which gives the mask 1. It has no friends, and its enemies are all the other
  // bits, 0xFFFFFFFE.
  EXPECT_EQ(target->teamMask, 1u);
  EXPECT_EQ(target->friendMask, 0u);
  EXPECT_EQ(target->enemyMask, 0xFFFFFFFEu);
  EXPECT_FALSE(teamRelationsCurrent);

  auto* plain = new CQNamedTarget();
  struct Query {
    const char* what;
    bool (CQTargetable::*ask)();
  } queries[] = {
      {"hidden from displays", &CQTargetable::IsHiddenFromDisplays},
      {"skipped by zoom targeting", &CQTargetable::IsSkippedByZoomTargeting},
      {"skipped by cursor targeting", &CQTargetable::IsSkippedByCursorTargeting},
      {"excluded from collisions", &CQTargetable::IsExcludedFromCollisions},
  };
  for (const Query& q : queries) {
    // Called through the base class's member pointers, so the answers come from the overrides. The
    // plain named target must answer false to the same four questions.
    EXPECT_TRUE((target->*q.ask)()) << q.what;
    EXPECT_FALSE((plain->*q.ask)()) << q.what;
  }
  // Asked through a base pointer, as code holding only named targets would. A plain target gives
  // null, so the result tells the two kinds apart.
  CQNamedTarget* named = target;
  EXPECT_EQ(named->AsCmdTarget(), target);
  EXPECT_EQ(static_cast<const CQNamedTarget*>(named)->AsCmdTarget(), target);
  EXPECT_EQ(plain->AsCmdTarget(), nullptr);
}

TEST_F(CmdTarget, DeletingUnbindsTheNode) {
  auto* target = new CQCmdTarget();
  ASSERT_NE(target->node, nullptr);
  // Deleting must also take the target off the shared list, or the FreeAllNamedTargets in TearDown
  // would meet a dead pointer.
  const size_t before = NamedTargets().size();
  delete target;
  EXPECT_EQ(NamedTargets().size(), before - 1);
}

// ---- the parameter comparisons ----

CQAiParams withFlags(uint8_t byte1, uint8_t byte2 = 0) {
  CQAiParams p;
  p.block.flags[1] = byte1;
  p.block.flags[2] = byte2;
  return p;
}

// The two low bits of flag byte 1 are not independent: once bit 1 is set on both sides, bit 0 is
// ignored, so 0x02 and 0x03 match while 0x00 and 0x01 do not.
TEST(AiParamsCompare, FlagsMatchLooksAtTheLancemateBits) {
  struct Case {
    uint8_t a, b;
    bool match;
  } cases[] = {
      {0x00, 0x00, true},  {0x01, 0x00, false},  // bit 1 clear: bit 0 counts
      {0x02, 0x00, false}, {0x02, 0x03, true},   // bit 1 set: bit 0 does not
      {0x03, 0x02, true},  {0x01, 0x03, false},
      {0xFC, 0x00, true},  // the other bits never count
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CQAiParams::FlagsMatch(withFlags(c.a), withFlags(c.b)), c.match) << int(c.a) << " " << int(c.b);
    // Repeated with the sides swapped, since the result must not depend on which block comes
    // first.
    EXPECT_EQ(CQAiParams::FlagsMatch(withFlags(c.b), withFlags(c.a)), c.match) << int(c.b) << " " << int(c.a);
  }
}

TEST(AiParamsCompare, TailEqualsLooksAtTargetValuesAndTheHighFlagBits) {
  struct Case {
    const char* what;
    int value;  // target value to change, -1 none
    uint8_t byte1, byte2;
    bool equal;
  } cases[] = {
      {"same", -1, 0, 0, true},
      {"first target value", 0, 0, 0, false},
      {"last target value", 7, 0, 0, false},
      {"byte 1 bit 2", -1, 0x04, 0, false},
      {"byte 1 bit 7", -1, 0x80, 0, false},
      {"byte 1 bits 0-1 do not count", -1, 0x03, 0, true},
      {"byte 2 bit 0", -1, 0, 0x01, false},
      {"byte 2 bit 1 does not count", -1, 0, 0x02, true},
  };
  for (const Case& c : cases) {
    CQAiParams a, b;
    // Flips bits instead of assigning them, so the two blocks differ there whatever the default
    // flags are. The 1.0 added to a target value serves the same purpose.
    b.block.flags[1] ^= c.byte1;
    b.block.flags[2] ^= c.byte2;
    if (c.value >= 0) b.block.targetValue[c.value] += 1.0f;
    EXPECT_EQ(CQAiParams::TailEquals(a, b), c.equal) << c.what;
  }
}

}  // namespace

// ---- the world tree view ----

namespace {

// The tree view needs just the world from its environment, so the other calls keep the base
// class's answers.
class WorldOnly : public CQNetEditorEnv {
 public:
  gwNode* World() override { return world; }
  gwNode* world = nullptr;
};

class WorldTree : public scenetest::SceneTest {
 protected:
  void TearDown() override {
    // The environment is a local of the test, so its address must not stay installed for the next
    // one.
    NetEditorSetEnv(nullptr);
    scenetest::SceneTest::TearDown();
  }
};

TEST_F(WorldTree, SceneTreeThenOneItemPerArea) {
  WorldOnly env;
  env.world = gwWorldNew();
  gwNodeSetName(env.world, "valley");
  gwWorldSetExtents(env.world, 100, -100);
  // Cells of 50 by 50 over an extent of 100 by 100 give two rows of two, hence the four areas
  // expected below.
  ASSERT_EQ(gwWorldSetPartition(env.world, 50, -50), 0);
  gwNode* camp = gwObject3DNew();
  gwNodeSetName(camp, "camp");
  gwNode* tent = gwObject3DNew();
  gwNodeSetName(tent, "tent");
  gwNodeAddChild(camp, tent);
  gwWorldAddChild(env.world, camp);
  NetEditorSetEnv(&env);

  CQTreeViewDialog dialog;
  // The constructor alone makes the dialog current, before any window is created.
  EXPECT_EQ(TreeViewDialogCurrent(), &dialog);
  ASSERT_TRUE(dialog.Create());
  const auto& items = dialog.Control(kTreeViewTree)->items;
  // The world's own node, then its areas with the trees of the nodes each holds.
  ASSERT_GE(items.size(), 4u);
  EXPECT_EQ(items[0].text, "valley");
  EXPECT_EQ(items[0].depth, 0);
  EXPECT_EQ(items[1].text, "area 0 0");
  EXPECT_EQ(items[1].depth, 1);
  EXPECT_EQ(items[2].text, "camp");
  EXPECT_EQ(items[2].depth, 2);
  EXPECT_EQ(items[3].text, "tent");
  EXPECT_EQ(items[3].depth, 3);
  std::vector<std::string> areas;
  for (const ToolItem& item : items)
    if (item.text.rfind("area ", 0) == 0) areas.push_back(item.text);
  // The listing keeps areas that hold no nodes and runs through the second index first.
  EXPECT_EQ(areas, (std::vector<std::string>{"area 0 0", "area 0 1", "area 1 0", "area 1 1"}));
  dialog.DestroyWindow();
  EXPECT_EQ(TreeViewDialogCurrent(), nullptr);

  // Something that is not a world shows its own tree and no areas.
  env.world = camp;
  CQTreeViewDialog plain;
  ASSERT_TRUE(plain.Create());
  // The two items are camp and its child tent.
  EXPECT_EQ(plain.Control(kTreeViewTree)->items.size(), 2u);
  plain.DestroyWindow();
}

}  // namespace
