// Sound groups: weights, seeded picks, chains, repeats, play counts, solo
// plays and the detached lists of the pause screen.
#include "qrndr_2d.h"
#include "sound_support.h"

namespace {

// Plays sound groups on a hand-driven clock and reads the group records to see which member was
// picked, when it started and when the play was recycled. SetUp opens one definition file with all
// the groups and loads the set their members name. The tests get a QSndGroupPlay from play() and
// step it with frame(). A start shows as a drop in a member's remaining count; a play's state
// reads 1 while it waits to start and 4 once it has finished but is not yet recycled.
class GroupTest : public sndtest::SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    writeSound("a.wav", constantWave(0.1));
    writeSound("long.wav", constantWave(2.0));
    // The delays are multiples of 0.125 s, so frames of 125 ms land on them exactly. PLAY_COUNT
    // 100 is far above what a test uses up, which lets remaining count the starts.
    open(R"(
      SOUND_PATH "sounds"
      SETS ("S" (("a" "a.wav") ("b" "a.wav") ("c" "a.wav") ("long" "long.wav")))
      SOUND_GROUPS (
        ("three" ("a") ("b") ("c"))
        ("dyn" DYNAMIC_WEIGHTS 0.5 ("a" WEIGHT 50) ("b" WEIGHT 50))
        ("rep" REPEAT 2 DELAY_REPEAT 1.0 ("a" DELAY_PLAY 0 PLAY_COUNT 100))
        ("once" ("a" PLAY_COUNT 1))
        ("solo" PLAY_SOLO ("long"))
        ("chain" ("a" DELAY_PLAY 0.25 PLAY_COUNT 100 ("b" DELAY_PLAY 0.5 PLAY_COUNT 100)))
        ("weighted" ("a" WEIGHT 10) ("b" WEIGHT 90))
        ("bad" REPEAT "x" DYNAMIC_WEIGHTS -3 ("a"))
        ("silent" ("NULL" DELAY_PLAY 0.25))
        ("forever" REPEAT -1 DELAY_REPEAT 0.5 DELAY_TERMINATION 1 ("a" PLAY_COUNT 1000))
      )
    )");
    ASSERT_EQ(qSndLoadSet("S"), 1);
  }
  QSndGroup* group(const char* name) { return qsndGroupOf(qSndFind(name)); }
  QSndGroupPlay* play(const char* name) { return qsndGroupPlayOf(qSndPlay(qSndFind(name), 1.0f)); }
};

TEST_F(GroupTest, GroupsAreFoundAfterTheSoundsAndWeighEvenlyWithoutWeights) {
  QSndGroup* g = group("three");
  ASSERT_NE(g, nullptr);
  EXPECT_STREQ(qSndGetName(g), "three");
  ASSERT_EQ(g->members.size(), 3u);
  for (QSndMember* m : g->members) EXPECT_NEAR(m->weight, 33.33f, 0.01f);
  EXPECT_EQ(group("bad")->repeatCount, 0) << "a value of the wrong type is ignored";
  // -3 still switches dynamic weights on, but the negative factor is stored as 0.
  EXPECT_EQ(group("bad")->dynamicWeights, 1);
  EXPECT_FLOAT_EQ(group("bad")->dynamicFactor, 0.0f);
  EXPECT_EQ(group("forever")->repeatCount, -1);
}

TEST_F(GroupTest, DynamicWeightsLowerWhatWasJustPicked) {
  QSndGroupPlay* p = play("dyn");
  ASSERT_NE(p, nullptr);
  ASSERT_NE(p->current, nullptr);
  QSndGroup* g = group("dyn");
  const QSndMember* other = p->current == g->members[0] ? g->members[1] : g->members[0];
  // The picked weight is multiplied by 0.5, then both are scaled back to a total of 100: 25 and 50
  // become 25/75 and 50/75 of 100.
  EXPECT_NEAR(p->current->weight, 33.33f, 0.01f);
  EXPECT_NEAR(other->weight, 66.67f, 0.01f);
}

TEST_F(GroupTest, SeededPicksFollowTheWeightsByTheFormula) {
  QSndGroup* g = group("weighted");
  // Seeding here and again before the check replays the same numbers, which works only while a
  // play of this group draws exactly one number.
  qRndrSeedRand(20261217);
  std::vector<int> picked;
  for (int i = 0; i < 300; ++i) {
    QSndGroupPlay* p = play("weighted");
    ASSERT_NE(p, nullptr);
    picked.push_back(p->current == g->members[0] ? 0 : 1);
    qSndStop(p);
  }
  qRndrSeedRand(20261217);
  int firsts = 0;
  for (int i = 0; i < 300; ++i) {
    const float r = static_cast<float>(qRndrRand()) / 32767.0f * 100.0f;
    // The draw is scaled to 0..100 and the first member wins up to its weight plus a tolerance of
    // 0.1. A draw of 3309 gives 10.0986 and picks it; 3310 gives 10.1016 and picks the second.
    const int expected = 10.0f + 100.0f * 0.001f >= r ? 0 : 1;
    EXPECT_EQ(picked[static_cast<size_t>(i)], expected) << i;
    firsts += expected == 0;
  }
  EXPECT_GT(firsts, 15);
  EXPECT_LT(firsts, 50);
}

TEST_F(GroupTest, RepeatsStartOneRepeatDelayAfterThePreviousStart) {
  QSndGroupPlay* p = play("rep");
  QSndMember* m = group("rep")->members[0];
  frame(125);
  EXPECT_EQ(m->remaining, 99) << "plays at the first update";
  for (int i = 0; i < 7; ++i) frame(125);
  EXPECT_EQ(m->remaining, 99);
  frame(125);  // one second after the start
  EXPECT_EQ(m->remaining, 98);
  for (int i = 0; i < 8; ++i) frame(125);
  EXPECT_EQ(m->remaining, 97);
  EXPECT_EQ(qSndIsPlaying(p), 1);
  for (int i = 0; i < 8; ++i) frame(125);
  EXPECT_EQ(m->remaining, 97) << "two repeats after the first play";
  EXPECT_EQ(qSndIsPlaying(p), 0) << "finished and recycled";
}

TEST_F(GroupTest, ChainedMemberFollowsItsDelayAfterThePrevious) {
  QSndGroup* g = group("chain");
  QSndMember* a = g->members[0];
  ASSERT_NE(a->next, nullptr);
  QSndMember* b = a->next;
  QSndGroupPlay* p = play("chain");
  frame(125);
  EXPECT_EQ(a->remaining, 100);
  frame(125);
  EXPECT_EQ(a->remaining, 99) << "0.25 s after the pick";
  // Three frames are 0.375 s, by which time the 0.1 s sound of a has ended while b is still
  // waiting.
  for (int i = 0; i < 3; ++i) frame(125);
  EXPECT_EQ(b->remaining, 100);
  EXPECT_EQ(qSndIsPlaying(p), 1) << "between members";
  frame(125);
  EXPECT_EQ(b->remaining, 99) << "0.5 s after a";
}

TEST_F(GroupTest, PlayCountRunsOutUntilTheGroupsAreReset) {
  QSndMember* m = group("once")->members[0];
  QSndGroupPlay* p = play("once");
  ASSERT_NE(p, nullptr);
  frame(125);
  EXPECT_EQ(m->remaining, 0);
  QSndGroupPlay* again = play("once");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->state, 4) << "nothing to pick: finished at once";
  // Two frames, since the earlier play may be recycled first and only one play finishes per frame.
  frame(125);
  frame(125);
  EXPECT_EQ(qSndIsPlaying(again), 0);
  // Stopping the groups also puts remaining back to PLAY_COUNT, so a pick works again.
  qSndStopGroups();
  EXPECT_EQ(m->remaining, 1);
  EXPECT_EQ(play("once")->state, 1);
}

TEST_F(GroupTest, SoloGroupRefusesASecondPlayWhileTheFirstIsActive) {
  QSndGroupPlay* first = play("solo");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(play("solo"), nullptr);
  frame(125);
  EXPECT_EQ(qSndStop(first), 1);
  EXPECT_EQ(qSndStop(first), 1) << "still active until it is recycled";
  frame(125);
  EXPECT_EQ(qSndStop(first), 0);
  EXPECT_NE(play("solo"), nullptr);
}

TEST_F(GroupTest, NullMemberPlaysNothingButTakesItsDelay) {
  QSndGroupPlay* p = play("silent");
  frame(125);
  EXPECT_EQ(p->state, 1);
  frame(125);
  EXPECT_TRUE(p->voices.empty());
  EXPECT_EQ(p->state, 4);
  frame(125);
  EXPECT_EQ(qSndIsPlaying(p), 0);
}

TEST_F(GroupTest, OnlyOnePlayFinishesAFrame) {
  QSndGroupPlay* p1 = play("silent");
  QSndGroupPlay* p2 = play("silent");
  frame(125);
  frame(125);
  // Both plays reached state 4 in the second frame; this one recycles p1, and p2 has to wait for
  // the next.
  frame(125);
  EXPECT_EQ(qSndIsPlaying(p1), 0);
  EXPECT_EQ(qSndIsPlaying(p2), 1);
  frame(125);
  EXPECT_EQ(qSndIsPlaying(p2), 0);
}

TEST_F(GroupTest, ActivePlaysDetachAndComeBack) {
  QSndGroupPlay* p = play("forever");
  frame(125);
  // Taking the active plays hands their list to the caller, who gives it back with
  // qSndGroupsPutActive or frees it with qSndGroupsFreeActive.
  QSndGroupPlays* frozen = qSndGroupsTakeActive();
  EXPECT_EQ(qSndIsPlaying(p), 0) << "detached";
  QSndMember* m = group("forever")->members[0];
  const int16_t before = m->remaining;
  for (int i = 0; i < 8; ++i) frame(125);
  EXPECT_EQ(m->remaining, before) << "frozen while detached";
  QSndGroupPlay* during = play("three");
  // Putting the list back joins it to the plays started meanwhile instead of replacing them.
  EXPECT_EQ(qSndGroupsPutActive(frozen), 1);
  EXPECT_EQ(qSndIsPlaying(p), 1);
  EXPECT_EQ(qSndIsPlaying(during), 1);
  for (int i = 0; i < 8; ++i) frame(125);
  EXPECT_LT(m->remaining, before) << "runs again";
  QSndGroupPlays* again = qSndGroupsTakeActive();
  EXPECT_EQ(qSndGroupsFreeActive(again), 1);
  EXPECT_EQ(qSndIsPlaying(p), 0);
}

}  // namespace
