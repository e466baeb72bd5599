/*
 * Checks how zone id sets meet each other and the globally active set, and how a model's polygons
 * take on a default zone. The set tests pass pairs of sets to the two comparison functions, which
 * must agree: a common id, a wildcard or an empty set counts as a match, otherwise the answers are
 * 0 and -1. Every answer also depends on the global switching mode, and the single-id test on the
 * global active set as well, so the first fixture saves both and puts them back. The second
 * fixture builds a small model and compares its polygons' whole records.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "gmod_idset.h"
#include "model_support.h"

namespace {

// Plays two parts in the tables: inside a set's count it is the wildcard, past the count it merely
// fills a slot that must not be read.
constexpr uint8_t A = kQIdAny;

// Zone tests read two globals; each test sets them and the old values return.
class IdSets : public ::testing::Test {
 protected:
  void SetUp() override {
    savedMode_ = gModZoneSwitching;
    savedActive_ = gModActiveIdSet;
    // Mode 0 would let every test pass, so each test starts with switching on.
    gModZoneSwitching = 1;
  }
  void TearDown() override {
    gModZoneSwitching = savedMode_;
    gModActiveIdSet = savedActive_;
  }

 private:
  int32_t savedMode_ = 1;
  QIdSet savedActive_{};
};

// The column first holds the id found in a's order, 255 when a wildcard or an unrestricted set
// decides, and -1 for no match; intersect is 0 exactly where first is -1.
TEST_F(IdSets, PairsOfSets) {
  struct Case {
    const char* name;
    QIdSet a, b;
    int intersect, first;
  } cases[] = {
      {"shared id", {2, {4, 7, A}}, {1, {7, A, A}}, 1, 7},
      {"nothing shared", {2, {4, 7, A}}, {1, {9, A, A}}, 0, -1},
      {"wildcard in a", {1, {A, A, A}}, {1, {9, A, A}}, 1, 255},
      {"wildcard in b", {1, {9, A, A}}, {2, {3, A, A}}, 1, 255},
      {"unrestricted a", {0, {A, A, A}}, {2, {1, 2, A}}, 1, 255},
      {"unrestricted b", {3, {1, 2, 3}}, {0, {A, A, A}}, 1, 255},
      {"a's order decides", {2, {5, 7, A}}, {2, {7, 5, A}}, 1, 5},
      {"a's order decides, swapped", {2, {7, 5, A}}, {2, {5, 7, A}}, 1, 7},
      {"match met before b's wildcard", {1, {4, A, A}}, {3, {4, A, 9}}, 1, 4},
      {"b's wildcard met before a later match", {2, {1, 4, A}}, {2, {A, 4, A}}, 1, 255},
      {"a's wildcard answers before b is looked at", {2, {A, 4, A}}, {1, {4, A, A}}, 1, 255},
      {"ids beyond the count are not read", {1, {4, 7, A}}, {1, {7, 4, A}}, 0, -1},
      {"zone 0 is a real zone", {1, {0, A, A}}, {2, {3, 0, A}}, 1, 0},
      {"254 is a real zone", {1, {254, A, A}}, {1, {253, A, A}}, 0, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gModIdSetsIntersect(&c.a, &c.b), c.intersect) << c.name;
    EXPECT_EQ(gModIdSetFirstCommon(&c.a, &c.b), c.first) << c.name;
  }
}

TEST_F(IdSets, ResetSetMatchesEverything) {
  QIdSet reset;
  // Fills the record with 17s, so a field the reset forgets cannot look right by chance.
  std::memset(&reset, 0x11, sizeof reset);
  gModIdSetReset(&reset);
  EXPECT_EQ(reset.count, 0);
  EXPECT_EQ(reset.ids[0], A);
  EXPECT_EQ(reset.ids[1], A);
  EXPECT_EQ(reset.ids[2], A);
  gModIdSetReset(nullptr);  // ignored

  const QIdSet others[] = {{1, {9, A, A}}, {3, {0, 1, 2}}, {0, {A, A, A}}};
  for (const QIdSet& o : others) {
    EXPECT_EQ(gModIdSetFirstCommon(&reset, &o), 255);
    EXPECT_EQ(gModIdSetFirstCommon(&o, &reset), 255);
    EXPECT_EQ(gModIdSetsIntersect(&reset, &o), 1);
  }
}

TEST_F(IdSets, SwitchingOffPassesEveryTest) {
  gModZoneSwitching = 0;
  gModActiveIdSet = QIdSet{1, {3, A, A}};
  const QIdSet a{2, {4, 7, A}}, b{1, {9, A, A}};
  EXPECT_EQ(gModIdSetsIntersect(&a, &b), 1);
  EXPECT_EQ(gModIdSetFirstCommon(&a, &b), 255);
  // Id 3 is the one listed as active; 0, 4, 200 and 254 pass just because the mode is 0.
  for (int id : {0, 3, 4, 200, 254, 255}) EXPECT_EQ(gModIdIsActive(id), 1) << id;

  // Camera zones switch the tests back on, as application zones do.
  gModZoneSwitching = 2;
  EXPECT_EQ(gModIdSetsIntersect(&a, &b), 0);
  EXPECT_EQ(gModIdIsActive(4), 0);
}

TEST_F(IdSets, ActiveZones) {
  struct Case {
    const char* name;
    QIdSet active;
    int id, want;
  } cases[] = {
      {"listed", {2, {4, 7, A}}, 7, 1},
      {"not listed", {2, {4, 7, A}}, 5, 0},
      {"beyond the count", {1, {4, 7, A}}, 7, 0},
      {"255 is always active", {1, {4, A, A}}, 255, 1},
      {"compared as a byte", {1, {4, A, A}}, 256 + 4, 1},
      {"-1 is the byte 255", {1, {4, A, A}}, -1, 1},
      {"unrestricted active set", {0, {A, A, A}}, 9, 1},
      {"wildcard in the active set", {2, {4, A, A}}, 9, 1},
  };
  for (const Case& c : cases) {
    gModActiveIdSet = c.active;
    EXPECT_EQ(gModIdIsActive(c.id), c.want) << c.name;
  }
}

TEST_F(IdSets, CountPastThreeNeverReadsPastTheRecord) {
  // A zone record from a damaged file; only its three id slots exist.
  QIdSet bad{200, {1, 2, 3}};
  // Id 3 sits in the last real slot and must still be found, while 9 is nowhere, so that search
  // has to stop by itself after three slots despite the count of 200.
  const QIdSet b{1, {3, A, A}}, c{1, {9, A, A}};
  EXPECT_EQ(gModIdSetFirstCommon(&bad, &b), 3);
  EXPECT_EQ(gModIdSetFirstCommon(&c, &bad), -1);
  gModActiveIdSet = bad;
  EXPECT_EQ(gModIdIsActive(3), 1);
  EXPECT_EQ(gModIdIsActive(9), 0);
}

// A model's unrestricted polygons move into the default zone; polygons that
// already name zones keep them.
class DefaultZone : public modtest::ModelTest {};

TEST_F(DefaultZone, OnlyUnrestrictedPolygonsTakeTheZone) {
  QModel3D* model = gModNewModel();
  ASSERT_NE(model, nullptr);
  modtest::rawVertices(model, 4);
  QMaterial* mat = modtest::flat(1, 1, 1);
  // The last record names the wildcard with a count of 1. It is not unrestricted by count, so it
  // must keep its 255.
  const QIdSet records[] = {{0, {A, A, A}}, {2, {4, 7, A}}, {0, {A, A, A}}, {1, {A, A, A}}};
  for (const QIdSet& r : records) modtest::rawPolygon(model, {0, 1, 2}, mat)->idSet = r;
  gModSetDefaultZone(model, 9);
  const QIdSet want[] = {{1, {9, A, A}}, {2, {4, 7, A}}, {1, {9, A, A}}, {1, {A, A, A}}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    // Comparing whole records also covers the unused slots, which must still hold 255 after the
    // zone is written.
    EXPECT_EQ(std::memcmp(&model->polygons[i].idSet, &want[i], sizeof(QIdSet)), 0);
  }
  // Once set, a second default zone changes nothing.
  gModSetDefaultZone(model, 3);
  EXPECT_EQ(model->polygons[0].idSet.ids[0], 9);
  gModSetDefaultZone(nullptr, 3);
  gModFreeModel(model);
}

}  // namespace
