// The field base's stations of a multiplayer round: each nav point of the
// network gets a copy of the scene's station template at its place, named
// from mfb_station_04 on, and takes that name, so that the bay's node and
// animation are found by it; a second placing places nothing more; without
// the template nothing is placed. The stations then join the mission's
// waynet as field-base nav points.
#include "../../gameq/qClass/scene_support.h"
#include "FieldBaseStations.h"
#include "Waynet.h"

namespace {

class Stations : public scenetest::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    world = gwWorldNew();
    gwNodeSetName(world, "world1");
    network.AddNav(nav("pad_west", {900.0f, 2.0f, -660.0f}));
    network.AddNav(nav("pad_east", {1100.0f, 0.5f, -660.0f}));
  }
  static CQNavPoint* nav(const char* name, QVec3 at) {
    return new CQNavPoint(name, name, &at, nullptr, 0, true, true, false, false, false, false);
  }
  // The template outside the world: a pad with a part below it.
  void makeTemplate() {
    gwNode* pad = gwObject3DNew();
    gwNodeSetName(pad, kFieldBaseStationTemplate);
    gwNode* light = gwObject3DNew();
    gwNodeSetName(light, "pad_light");
    gwObject3DAddChild(pad, light);
  }
  gwNode* world = nullptr;
  CQWaynet network{"mcbwaynet", 10000};
};

TEST_F(Stations, EachStationGetsItsNodeAndName) {
  makeTemplate();
  ASSERT_EQ(FieldBaseStationsPlace(&network, world), 2);
  const struct {
    const char* node;
    float x, y, z;
  } kPlaced[] = {{"mfb_station_04", 900.0f, 2.0f, -660.0f}, {"mfb_station_05", 1100.0f, 0.5f, -660.0f}};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(kPlaced[i].node);
    gwNode* n = gwListFindByName(kGwListAll, kPlaced[i].node);
    ASSERT_NE(n, nullptr);
    EXPECT_TRUE(n->flags & kGwNodeActive);
    EXPECT_NE(gwNodeFindDescendant(n, "pad_light"), nullptr) << "the template's tree";
    bool inWorld = false;
    for (int k = 0; k < world->childCount; ++k) inWorld |= world->children[k] == n;
    EXPECT_TRUE(inWorld);
    float x = 0, y = 0, z = 0;
    gwObject3DGetTranslate(n, &x, &y, &z);
    EXPECT_FLOAT_EQ(x, kPlaced[i].x);
    EXPECT_FLOAT_EQ(y, kPlaced[i].y);
    EXPECT_FLOAT_EQ(z, kPlaced[i].z);
    const CQNavPoint* s = network.GetNav(i);
    EXPECT_STREQ(s->label, kPlaced[i].node);
    EXPECT_STREQ(s->name, kPlaced[i].node);
    EXPECT_TRUE(s->stationPlaced);
  }
  // Placed once: the next round's load copies nothing more.
  EXPECT_EQ(FieldBaseStationsPlace(&network, world), 0);
  EXPECT_EQ(gwListFindByName(kGwListAll, "mfb_station_06"), nullptr);

  CQWaynet waynet("waynet_mp1", 201);
  waynet.AddNav(nav("op_able", {1000.0f, 0.0f, -900.0f}));
  EXPECT_EQ(FieldBaseStationsAppend(&network, &waynet), 2);
  ASSERT_EQ(waynet.Count(), 3);
  EXPECT_STREQ(waynet.GetNav(2)->label, "mfb_station_05");
  EXPECT_TRUE(waynet.GetNav(2)->fieldBase);
  EXPECT_FLOAT_EQ(waynet.GetNav(2)->position.x, 1100.0f);
  EXPECT_EQ(waynet.FindNavByName("mfb_station_04"), waynet.GetNav(1));
}

TEST_F(Stations, WithoutTheTemplateNothingIsPlaced) {
  EXPECT_EQ(FieldBaseStationsPlace(&network, world), 0);
  EXPECT_EQ(world->childCount, 0);
  EXPECT_STREQ(network.GetNav(0)->label, "pad_west");
  EXPECT_FALSE(network.GetNav(0)->stationPlaced);
  EXPECT_EQ(FieldBaseStationsPlace(nullptr, world), 0);
}

}  // namespace
