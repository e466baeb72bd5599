// Mission maps (reading "maps.qrd", world and map pixels, the ground below a
// map point, choosing the large map) and voice cues (repeat delays, the
// records read from sound definitions, radio sets of allied voices).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "MissionMap.h"
#include "VoiceCue.h"
#include "gcls.h"
#include "mission_fakes.h"

namespace {

using missiontest::fakeSound;

// Images that are only addresses, counted as the library would.
class MapServices : public missiontest::FakeServices {
 public:
  QImage* AcquireImage(const char* name) override {
    for (size_t i = 0; i < loadable.size(); ++i)
      if (loadable[i] == name) {
        ++uses;
        return &images[i];
      }
    return nullptr;
  }
  void ReleaseImage(QImage*) override { --uses; }
  std::vector<std::string> loadable;
  QImage images[4] = {};
  int uses = 0;
};

class Maps : public missiontest::MissionTest {
 protected:
  void SetUp() override {
    MissionTest::SetUp();
    MissionServicesInstall(&maps);
    for (QImage& i : maps.images) {
      i.width = 200;
      i.height = 100;
    }
  }
  void TearDown() override {
    MapFreeAll();
    EXPECT_EQ(maps.uses, 0);
    MissionTest::TearDown();
  }
  MapServices maps;
};

TEST_F(Maps, ReadsEntriesInOrderWithMissingKeysAtZero) {
  EXPECT_FALSE(MapLoadTree(parse("other ( 1 )")));
  ASSERT_TRUE(MapLoadTree(parse("maps ( ( name \"m3_large\" bitmap \"m3l\" offset (1000 0 2000) mpp 10 ) "
                                "( name \"m3_small\" mpp (0) ) 7 )")));
  ASSERT_EQ(MapList().size(), 2u);
  CQMissionMap* a = MapList()[0];
  EXPECT_STREQ(a->mapName, "m3_large");
  EXPECT_STREQ(a->bitmapName, "m3l");
  EXPECT_EQ(a->offset.z, 2000.0f);
  EXPECT_FLOAT_EQ(a->pixelsPerMetre, 0.1f);
  CQMissionMap* b = MapList()[1];
  EXPECT_EQ(b->bitmapName, nullptr);
  EXPECT_EQ(b->pixelsPerMetre, 0.0f);
  // Loaded once: a second file is not read.
  EXPECT_TRUE(MapLoadTree(parse("maps ( ( name \"x\" ) )")));
  EXPECT_EQ(MapList().size(), 2u);
}

TEST_F(Maps, WorldToMapAndBack) {
  ASSERT_TRUE(MapLoadTree(parse("maps ( ( name \"m\" offset (1000 0 2000) mpp 10 ) ( name \"flat\" mpp 0 ) )")));
  CQMissionMap* m = MapList()[0];
  struct Case {
    QVec3 world;
    int32_t x, y;
    bool inside;
  };
  const Case cases[] = {
      {{500, 0, 1500}, 50, 50, true},     {{1100, 0, 1500}, -10, 50, false}, {{1000, 0, 2000}, 0, 0, true},
      {{-5400, 0, 2000}, 640, 0, true},   {{-5410, 0, 2000}, 641, 0, false}, {{1000, 0, -4410}, 0, 641, false},
      {{995, 0, 2000}, 0, 0, true},  // truncated toward zero
  };
  for (const Case& c : cases) {
    int32_t px[2] = {99, 99};
    EXPECT_EQ(m->WorldToMap(&c.world, px), c.inside) << c.world.x << "," << c.world.z;
    EXPECT_EQ(px[0], c.x);
    EXPECT_EQ(px[1], c.y);
  }
  int32_t px[2];
  QVec3 anywhere{12345, 0, -999};
  EXPECT_TRUE(MapList()[1]->WorldToMap(&anywhere, px));
  EXPECT_EQ(px[0], 0);
  EXPECT_EQ(px[1], 0);

  // A tiny scale puts far positions beyond any pixel number: off the map, never overflowing.
  CQMissionMap tiny;
  tiny.pixelsPerMetre = 1.0e30f;
  for (float x : {-1.0e6f, 1.0e6f}) {
    QVec3 far{x, 0, x};
    EXPECT_FALSE(tiny.WorldToMap(&far, px)) << x;
  }

  QVec3 w{1, 1, 1};
  EXPECT_FALSE(m->MapToWorld(50, 50, &w, nullptr));  // no ground: height 0
  EXPECT_EQ(w.x, 500.0f);
  EXPECT_EQ(w.z, 1500.0f);
  EXPECT_EQ(w.y, 0.0f);
  maps.hasGround = true;
  maps.groundHeight = 37.5f;
  gwDIHit hit{};
  EXPECT_TRUE(m->MapToWorld(50, 50, &w, &hit));
  EXPECT_EQ(w.y, 37.5f);
  EXPECT_EQ(hit.point.y, 37.5f);
  ASSERT_FALSE(maps.groundQueries.empty());
  EXPECT_EQ(maps.groundQueries.back().y, 1000.0f);  // probed from height 1000
}

TEST_F(Maps, SelectLargeLoadsTheMissionsImagesAndPrefersLarge) {
  ASSERT_TRUE(MapLoadTree(parse("maps ( ( name \"m2_large\" bitmap \"a\" ) ( name \"m3_small\" bitmap \"b\" ) "
                                "( name \"m3_large\" bitmap \"c\" ) ( name \"m4_small\" bitmap \"d\" ) )")));
  maps.loadable = {"a", "b", "c", "d"};
  EXPECT_EQ(MapFind(nullptr), nullptr);
  EXPECT_EQ(MapSelectLarge("m3"), MapList()[2]);
  EXPECT_EQ(MapList()[0]->image, nullptr);  // only the mission's own maps load
  ASSERT_NE(MapList()[1]->clip, nullptr);
  EXPECT_EQ(MapList()[1]->clip->right, 199);
  EXPECT_EQ(MapList()[1]->clip->bottom, 99);
  EXPECT_EQ(MapSelectLarge("m4"), MapList()[2]);  // "large" among all loaded maps first
  MapReleaseImages();
  EXPECT_EQ(maps.uses, 0);
  EXPECT_EQ(MapSelectLarge("m4"), MapList()[3]);
  maps.loadable = {};
  MapReleaseImages();
  EXPECT_EQ(MapSelectLarge("m2"), nullptr);  // an image that cannot load is skipped
  MapLoadImages(nullptr);
}

class Cues : public missiontest::MissionTest {
 protected:
  void TearDown() override {
    while (!VoiceCueRecords().empty()) VoiceCueFree(nullptr, VoiceCueRecords().front());
    MissionTest::TearDown();
  }
  QVoiceCueRecord* cue(const std::string& definition, QSound* sound) {
    auto* r = static_cast<QVoiceCueRecord*>(VoiceCueRead(sound, parse(definition)));
    if (r) fake.userData[sound] = r;
    return r;
  }
};

TEST_F(Cues, RepeatsWithinTheDelayAreDropped) {
  ASSERT_NE(cue("( file \"a.wav\" MINDELAY (5.0) )", fakeSound(1)), nullptr);
  struct Play {
    float at;
    bool plays;
  };
  for (Play p : {Play{10, true}, Play{12, false}, Play{15, true}, Play{19.9f, false}, Play{20, true}}) {
    fake.clock = p.at;
    EXPECT_EQ(VoiceCuePlay(fakeSound(1), 1.0f) != nullptr, p.plays) << p.at;
  }
  // A sound without a record always plays; a null sound never does.
  fake.clock = 20;
  EXPECT_NE(VoiceCuePlay(fakeSound(2), 1.0f), nullptr);
  EXPECT_NE(VoiceCuePlayAt(fakeSound(2), 1.0f, nullptr, nullptr, -1.0f), nullptr);
  EXPECT_EQ(VoiceCuePlay(nullptr, 1.0f), nullptr);
}

TEST_F(Cues, RecordsReadDelayAndSubtitle) {
  EXPECT_EQ(cue("( file \"plain.wav\" )", fakeSound(3)), nullptr);
  QVoiceCueRecord* whole = cue("( MINDELAY (3) )", fakeSound(4));  // whole seconds
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(whole->minDelay, 3.0f);
  QVoiceCueRecord* sub = cue("( SUBTITLE (\"MSG_OBJ_DESTROY\") )", fakeSound(5));
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->minDelay, 0.0f);
  EXPECT_STREQ(sub->subtitle, "Destroy Enemy 'Trovs");
  EXPECT_EQ(VoiceCueRecords().size(), 2u);
  VoiceCueFree(fakeSound(4), whole);
  fake.userData.erase(fakeSound(4));
  EXPECT_EQ(VoiceCueRecords().size(), 1u);
}

TEST_F(Cues, PairPlaysBothWithoutADelayCheck) {
  ASSERT_NE(cue("( MINDELAY (100.0) )", fakeSound(1)), nullptr);
  fake.clock = 1;
  ASSERT_NE(VoiceCuePlay(fakeSound(1), 1.0f), nullptr);
  QSndVoice* second = nullptr;
  EXPECT_NE(VoiceCuePlayPair(fakeSound(1), fakeSound(2), 0.5f, nullptr, nullptr, 0, &second), nullptr);
  EXPECT_NE(second, nullptr);
  EXPECT_EQ(fake.played.size(), 3u);
}

TEST_F(Cues, RadioSetsAreForAlliesOnly) {
  fake.sounds["kestrel_low_ammo"] = fakeSound(1);
  fake.sounds["kestrel_objective"] = fakeSound(2);
  fake.playerTeamMask = (1u << 1) | (1u << 3);
  RadioSet* set = nullptr;
  RadioSetAcquireFor(&set, "kestrel", 3);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->lines[9], fakeSound(1));
  EXPECT_EQ(set->lines[15], fakeSound(2));
  EXPECT_EQ(set->lines[0], nullptr);  // a line the voice lacks
  EXPECT_STREQ(RadioLineName(5), "disengages_order");
  RadioSetAcquireFor(&set, "kestrel", 2);  // an enemy: the old set goes, none comes
  EXPECT_EQ(set, nullptr);
  RadioSetAcquireFor(&set, "kestrel", 35);  // base-32 digits 1 and 3
  EXPECT_NE(set, nullptr);
  fake.player = nullptr;  // without the player's vehicle every voice talks
  RadioSetAcquireFor(&set, "kestrel", 2);
  EXPECT_NE(set, nullptr);
  RadioSetAcquire(&set, nullptr);
  EXPECT_EQ(set, nullptr);
  EXPECT_EQ(RadioTeamBit(0), 1u);
  EXPECT_EQ(RadioTeamBit(31), 1u << 31);
  EXPECT_EQ(RadioTeamBit(33), 1u << 1);
}

TEST_F(Cues, RadioLineNamesNeverPassTheirBuffer) {
  // "disengages_order" leaves 14 characters for the voice in 31.
  RadioSet* set = RadioSetCreate("abcdefghijklmn");
  size_t longest = 0;
  for (const std::string& n : fake.soundLookups) longest = std::max(longest, n.size());
  EXPECT_EQ(longest, 31u);
  EXPECT_EQ(fake.soundLookups.size(), 16u);
  RadioSetRelease(&set);
  fake.soundLookups.clear();
  set = RadioSetCreate("abcdefghijklmno");
  EXPECT_EQ(fake.soundLookups.size(), 15u);  // the one that does not fit is not formed
  for (const std::string& n : fake.soundLookups) EXPECT_LE(n.size(), 31u);
  RadioSetRelease(&set);
}

}  // namespace
