// Timed effects: the effect file, spawning near and far from the reference
// node, growth and retirement on the manual clock, reuse of idle instances,
// and spawning from an animation event.
#include "anim_support.h"

namespace animtest {
namespace {

// Loads a small effect file and follows spawned effects through their life on a clock that moves
// 100 ms a frame. The fixture builds a template node outside the world and a reference node at the
// origin, and the distance between that node and the spawn point decides how large an effect is or
// whether it shows at all. A live effect is a copy of the template under the world, and after
// retiring it is kept for the next spawn, which the made and reused counters reveal.
class Effects : public AnimTest {
 protected:
  void SetUp() override {
    AnimTest::SetUp();
    eye = node("Eye");
    gwNode* tpl = gwObject3DNew();
    gwNodeSetName(tpl, "FlashTpl");
    QModel3D* m = gModNewModel();
    QMaterial t{};
    gModMaterialDefaults(&t);
    QMaterial* mat = gModInternMaterial(&t);
    const QVec3 pos[3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    QIdSet id{0, {kQIdAny, kQIdAny, kQIdAny}};
    ASSERT_EQ(gModAddPolygon(m, 3, pos, nullptr, nullptr, 0, nullptr, 1, &mat, 0, 1, 0, &id, nullptr), 0);
    gwNodeSetModel(tpl, m);
    tree.write("game/effects.qrd",
               "EFFECTS ( (\"FlashTpl\" NAME \"flash\" MAPS (\"a\" \"b\") SPEED 10.0 LOOPING \"ON\")"
               " (\"Missing\" NAME \"ghost\") )");
    // The capture starts before the load, because the missing template is reported while the file
    // is read.
    testing::internal::CaptureStderr();
    ASSERT_EQ(qEffLoadEffects(world, eye, "effects.qrd"), 0) << qRdrLastError();
    log = testing::internal::GetCapturedStderr();
  }
  static float scaleOf(gwNode* n) {
    float x, y, z;
    gwObject3DGetScale(n, &x, &y, &z);
    return x;
  }
  // The live effect node (the copy of the template) under the world.
  gwNode* liveCopy() {
    // The copy keeps the template's name, and the template itself is not under the world, so a
    // match is a live effect. With several alive, the first is returned.
    for (int i = 0; i < world->childCount; ++i)
      if (std::string(world->children[i]->name) == "FlashTpl") return world->children[i];
    return nullptr;
  }
  gwNode* eye = nullptr;
  std::string log;
};

TEST_F(Effects, NamesAreFoundEvenWithoutTheirTemplate) {
  // Numbers follow the order in the file, and an entry without a template keeps its place. Names
  // are case sensitive.
  EXPECT_EQ(qEffFindEffect("flash"), 0);
  EXPECT_EQ(qEffFindEffect("ghost"), 1);
  EXPECT_EQ(qEffFindEffect("Flash"), -1);
  EXPECT_NE(log.find("Failed to find node (Missing) for (ghost)"), std::string::npos) << log;
  const QVec3 p{0, 0, 30};
  qEffSpawn(1, &p);
  qEffSpawn(77, &p);
  qEffSpawn(-1, &p);
  int32_t made, reused, spawns;
  qEffGetCounters(&made, &reused, &spawns);
  EXPECT_EQ(made + reused + spawns, 0);
}

TEST_F(Effects, NearSpawnShowsNothingAndRetiresInItsFirstTick) {
  const QVec3 p{0, 0, 5};  // 25 squared from the eye
  // This spawn takes an instance but shows nothing, so made rises while spawns stays 0.
  qEffSpawn(0, &p);
  EXPECT_EQ(liveCopy(), nullptr);
  frame();
  int32_t made, reused, spawns;
  qEffGetCounters(&made, &reused, &spawns);
  EXPECT_EQ(made, 1);
  EXPECT_EQ(spawns, 0);
  // The next spawn reuses the retired instance.
  const QVec3 q{0, 0, 20};  // 400 squared
  qEffSpawn(0, &q);
  qEffGetCounters(&made, &reused, &spawns);
  EXPECT_EQ(made, 1);
  EXPECT_EQ(reused, 1);
  EXPECT_EQ(spawns, 1);
  gwNode* n = liveCopy();
  ASSERT_NE(n, nullptr);
  EXPECT_FLOAT_EQ(scaleOf(n), 1.25f);
  frame();
  // At distance 20 the effect starts at 1.25 and grows 1.5 a second, so one frame adds 0.15.
  EXPECT_NEAR(scaleOf(n), 1.25f + 1.5f * 0.1f, 1e-5);
}

TEST_F(Effects, FarSpawnGrowsShrinksAndRetires) {
  const QVec3 p{0, 0, 50};
  qEffSpawn(0, &p);
  gwNode* n = liveCopy();
  ASSERT_NE(n, nullptr);
  EXPECT_FLOAT_EQ(scaleOf(n), 5.0f);
  frame(2);  // growing at 6 a second
  EXPECT_NEAR(scaleOf(n), 5.0f + 6.0f * 0.2f, 1e-4);
  frame();  // the growth time ends here
  frame(4);  // shrinking at 3.75 a second
  // Two frames of growth reach 5 + 1.2 = 6.2, and four of shrinking take off about 1.5. The slack
  // covers the frame in which growth turns to shrinking.
  EXPECT_NEAR(scaleOf(n), 6.2f - 3.75f * 0.4f, 0.5f);
  EXPECT_LT(scaleOf(n), 6.2f - 3.75f * 0.35f);
  frame(3);  // 1.0 s: retired
  EXPECT_EQ(liveCopy(), nullptr);
  // The node can still be read after retirement because the instance is kept, only inactive.
  EXPECT_FALSE(n->flags & kGwNodeActive);
  // Two at once need two instances.
  qEffSpawn(0, &p);
  qEffSpawn(0, &p);
  // The first of the two took the idle instance and the second had to be made.
  int32_t made, reused, spawns;
  qEffGetCounters(&made, &reused, &spawns);
  EXPECT_EQ(made, 2);
  EXPECT_EQ(reused, 1);
}

TEST_F(Effects, AnimationEventSpawnsTheEffect) {
  node("Door", nullptr, 0, 0, 40);
  // The animation finds the effect by name, so the effects must be loaded first, as SetUp does.
  ASSERT_EQ(load(oneSequence("(3 1 0.0 (i16 12 1) (i16 14 -100) (f 16 0.0 0.0 0.0))", "EFFECTS (\"flash\")")), 0);
  ASSERT_NE(qEffAnimStartOnNode(qEffAnimFindByName("door"), nullptr, nullptr), nullptr);
  frame();
  int32_t spawns;
  qEffGetCounters(nullptr, nullptr, &spawns);
  EXPECT_EQ(spawns, 1);
  gwNode* n = liveCopy();
  ASSERT_NE(n, nullptr);
  float x, y, z;
  gwObject3DGetTranslate(n, &x, &y, &z);
  // The event's offset is zero, so the effect appears at the door's own z of 40.
  EXPECT_FLOAT_EQ(z, 40.0f);
}

TEST_F(Effects, FileWithoutEffectsLoadsNone) {
  // The fixture's effects are unloaded first, so flash can only be found if the new load brings it
  // in.
  qEffUnloadEffects();
  tree.write("game/none.qrd", "OTHER 1");
  ASSERT_EQ(qEffLoadEffects(world, eye, "none.qrd"), 0);
  EXPECT_EQ(qEffFindEffect("flash"), -1);
  qEffUnloadEffects();
  testing::internal::CaptureStderr();
  // A file without the section is a success with no effects; only an unreadable file is an error.
  EXPECT_EQ(qEffLoadEffects(world, eye, "absent.qrd"), -1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Failed to read absent.qrd"), std::string::npos);
}

}  // namespace
}  // namespace animtest
