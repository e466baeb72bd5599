// The field-base commander: registration limits, the full repair operation
// on the manual clock, aborts, the occupied cue, the multiplayer too-close
// rule and fixed repair bays.
#include <cmath>

#include "fieldbase_support.h"
#include "qwep.h"

namespace {

using mfbtest::FieldBaseTest;

// `made` is how many bases the test builds and `registered` how many the commander should accept.
// The name becomes part of the test's name, so gtest allows no spaces in it.
struct LimitCase {
  const char* name;
  int gameType;
  int campaignCount;
  int made;
  int registered;
};

class RegisterLimit : public FieldBaseTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(RegisterLimit, BasesPastTheLimitAreSwitchedOff) {
  const LimitCase& c = GetParam();
  host.gameType = c.gameType;
  host.campaignCount = c.campaignCount;
  // The game type and campaign count have to be in the host before this, because the commander
  // starts over for the game type it finds.
  reset();
  const QVec3 at[4] = {{0, 2, 50}, {50, 2, 0}, {-50, 2, 0}, {0, 2, -50}};
  const char* names[4] = {"mfb_dunmore", "mfb_eskel", "mfb_fairlow", "mfb_gantry"};
  for (int i = 0; i < c.made; ++i) base(names[i], at[i]);
  // Bases past the limit still exist as objects, but the commander does not count them.
  // Registration goes by order of creation, so the first ones are kept.
  EXPECT_EQ(MfbCommander().baseCount, c.registered);
  EXPECT_EQ(MfbCommander().CountActive(), c.registered);
  for (int i = 0; i < c.made; ++i) {
    const bool on = i < c.registered;
    EXPECT_EQ(bases[static_cast<size_t>(i)]->IsActive(), on) << names[i];
    // The base and its node hold the active state separately, and the two must agree.
    EXPECT_EQ((bases[static_cast<size_t>(i)]->node->flags & kGwNodeActive) != 0, on) << names[i];
    // Each registered base has its valve, created at 0.
    CQValve* v = CQValve::Find(names[i]);
    EXPECT_EQ(v != nullptr, on) << names[i];
    if (v) {
      EXPECT_EQ(v->GetValue(), 0);
    }
  }
}

// Three is the ceiling and a campaign count can only lower it: a count of 1 takes one of two
// bases, 0 takes none, and 5 still takes three of four.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegisterLimit,
    ::testing::Values(LimitCase{"FourthBaseOff", kGameSandbox, -1, 4, 3},
                      LimitCase{"CampaignOfOneTakesOne", kGameCampaign, 1, 2, 1},
                      LimitCase{"CampaignOfThreeTakesThree", kGameCampaign, 3, 3, 3},
                      LimitCase{"CampaignSpentTakesNone", kGameCampaign, 0, 1, 0},
                      LimitCase{"CountAboveThreeStillThree", kGameCampaign, 5, 4, 3}),
    [](const auto& info) { return std::string(info.param.name); });

// The whole operation from the call to the bases driving off, with one base
// or three: the movers wait only for the bases there are.
class Operation : public FieldBaseTest, public ::testing::WithParamInterface<int> {};

TEST_P(Operation, RepairRunsFromCallToDrivingOffWithinTenMinutes) {
  const int count = GetParam();
  reset();
  threeBases(count);
  CQNavPoint* s = station("kell_ridge", {0, 0, 0});
  stations->SelectNav(0);
  CQBasicVehicle* trov = vehicle("trov_veska");
  // About 42 units from the station and still running, so the operation has to wait for the Trov
  // once the bases have arrived.
  host.where[trov] = {30, 0, 30};
  host.followed = trov;
  CQValve* kell = CQValve::GetOrCreate("kell_ridge");

  frame();  // S1 enters
  ASSERT_EQ(front(), 1);
  EXPECT_EQ(MfbCommander().Mode(), 1);
  EXPECT_EQ(MfbCommander().CountAvailable(), 1);
  // Notify returns the Trov being served, here the caller itself. The call also raises the called
  // flag, the shared deploy valve and the valve named after the station.
  EXPECT_EQ(MfbCommander().Notify(trov), trov);
  EXPECT_EQ(gMfbCalled, 1);
  EXPECT_EQ(CQValve::Find("mcbdeploy")->GetValue(), 1);
  EXPECT_EQ(kell->GetValue(), 1);
  EXPECT_TRUE(MfbCommander().OfferVehicle(trov)) << "called and not yet busy";
  // The deploy and approach points round the station.
  EXPECT_FLOAT_EQ(MfbCommander().deployPoints[0].z, 15.4f);
  // The three points lie 120 degrees apart, on a circle of 15.4 for deploying and 45.4 for the
  // approach. The third approach point has z = -45.4 * 0.5 = -22.7, just where threeBases puts its
  // third base.
  EXPECT_FLOAT_EQ(MfbCommander().deployPoints[1].x, 15.4f * 0.866f);
  EXPECT_FLOAT_EQ(MfbCommander().approachPoints[2].z, -45.4f * 0.5f);

  std::vector<int> seen;
  bool parked = false;
  float repairAt = -1.0f, endAt = -1.0f;
  int maxCamera = 0;
  // The limit is mission time on the manual clock. If the operation hangs, the loop ends with
  // endAt still at -1 and the assertion below fails.
  while (host.now < 600.0f) {
    frame();
    const int f = front();
    // Only changes of state are kept, so a state that lasts many frames appears once.
    if (seen.empty() || seen.back() != f) seen.push_back(f);
    maxCamera = std::max(maxCamera, host.camera);
    // The bases' programs report their arrival through their valves.
    if (f == 3 && host.now > 3.0f)
      for (int i = 0; i < count; ++i) setValve(bases[static_cast<size_t>(i)]->node->name, 1);
    // Parking is held back until after 8 s so that the waiting state is really exercised. The Trov
    // must be both on the station and shut down before it counts as parked.
    if (f == 2 && !parked && host.now > 8.0f) {
      host.where[trov] = {1, 0, 1};
      host.shut.insert(trov);
      parked = true;
    }
    if (!host.repaired.empty() && repairAt < 0) repairAt = host.now;
    // State 1 is also where the run begins. More than two entries in `seen` shows that the
    // commander has left it and come back.
    if (f == 1 && seen.size() > 2) {
      endAt = host.now;
      break;
    }
  }
  // The state numbers do not follow the order of events: 3 is the bases' approach and comes before
  // 2, the wait for the Trov. Then the arms unfold in 4, the repair is done in 5 and the arms fold
  // in 6.
  const std::vector<int> expected = {1, 3, 2, 4, 5, 6, 7, 1};
  EXPECT_EQ(seen, expected);
  ASSERT_GT(endAt, 0.0f) << "the operation ended within 600 s";
  ASSERT_EQ(host.repaired.size(), 1u);
  EXPECT_EQ(host.repaired[0], trov);
  EXPECT_GT(endAt - repairAt, 0.0f);
  EXPECT_EQ(maxCamera, 4) << "the deploy view was used";
  EXPECT_EQ(host.camera, 1) << "and the saved camera came back";
  // The Trov was parked at 1, 0, 1, so a zero here shows that the commander moved it to the exact
  // centre.
  EXPECT_FLOAT_EQ(host.where[trov].x, 0.0f) << "the Trov was placed on the station";
  for (int i = 0; i < count; ++i) {
    CQMobileFieldBase* b = bases[static_cast<size_t>(i)].get();
    EXPECT_FLOAT_EQ(b->armPosition, 0.0f) << "arms folded in again";
    EXPECT_TRUE(b->moveQueue.states.empty());
  }
  // Everything the call raised has to be back at 0, or the next call would find the service still
  // taken.
  EXPECT_EQ(gMfbCalled, 0);
  EXPECT_EQ(gMfbPlayerWaiting, 0);
  EXPECT_EQ(CQValve::Find("mcbdeploy")->GetValue(), 0);
  // The whole list is compared, so a repeated, extra or misplaced cue fails as well.
  const std::vector<std::string> cues = {"mcb_contact", "mcb_waiting", "mcb_deploy", "mcb_complete"};
  EXPECT_EQ(host.cues, cues);
  EXPECT_EQ(MfbCommander().busy, 0);
  (void)s;
}

INSTANTIATE_TEST_SUITE_P(Bases, Operation, ::testing::Values(1, 3));

// Runs an operation up to the given state with the Trov parked on the station.
class Midway : public FieldBaseTest {
 protected:
  // The Trov is on the station and shut down from the start, so the wait in state 2 ends by
  // itself. While the front state is 3 the valves are set by hand, standing in for the bases'
  // arrival reports. The loop stops after 1800 frames at most, and the check after it reports a
  // state that was not reached.
  CQBasicVehicle* startTo(int state) {
    reset();
    threeBases();
    station("kell_ridge", {0, 0, 0});
    stations->SelectNav(0);
    trov = vehicle("trov_veska");
    host.where[trov] = {1, 0, 1};
    host.shut.insert(trov);
    host.followed = trov;
    frame();
    MfbCommander().Notify(trov);
    for (int i = 0; i < 60 * 30 && front() != state; ++i) {
      frame();
      if (front() == 3)
        for (auto& b : bases) setValve(b->node->name, 1);
    }
    EXPECT_EQ(front(), state);
    return trov;
  }
  CQBasicVehicle* trov = nullptr;
};

TEST_F(Midway, PoweringUpDuringTheDeployFoldsTheArmsAndDrivesOff) {
  startTo(4);
  for (auto& b : bases) EXPECT_NEAR(b->DistanceTo({0, 0, 0}), 45.4f, 2.5f);
  // Sixty frames bring the arms partly out. The state is checked again afterwards, since the abort
  // must strike during the deploy.
  for (int i = 0; i < 30 * 2; ++i) frame();
  ASSERT_EQ(front(), 4);
  EXPECT_GT(bases[0]->armPosition, 0.0f) << "the arms were unfolding";
  host.cues.clear();
  host.shut.erase(trov);  // the player powers up
  frame();
  EXPECT_EQ(front(), 6);
  ASSERT_FALSE(host.cues.empty());
  EXPECT_EQ(host.cues[0], "mcb_abort");
  // The abort sets only the target at once. The arms take further frames to fold, so their
  // position is checked after the loop.
  for (auto& b : bases) EXPECT_FLOAT_EQ(b->armTarget, 0.0f);
  for (int i = 0; i < 30 * 120 && front() != 1; ++i) frame();
  EXPECT_EQ(front(), 1);
  EXPECT_TRUE(host.repaired.empty()) << "no repair after an abort";
  for (auto& b : bases) EXPECT_FLOAT_EQ(b->armPosition, 0.0f);
}

TEST_F(Midway, AnotherTrovCallingDuringTheRepairHearsOccupied) {
  startTo(5);
  CQBasicVehicle* other = vehicle("trov_orrin");
  host.cues.clear();
  // The return value names the Trov being served, not the caller, so a caller can tell from it
  // that it was turned down.
  EXPECT_EQ(MfbCommander().Notify(other), trov) << "the served Trov stays served";
  EXPECT_EQ(host.cues, std::vector<std::string>{"mcb_occupied"});
  EXPECT_EQ(front(), 5);
  EXPECT_FALSE(MfbCommander().OfferVehicle(other)) << "busy";
  // The served Trov calling again is no trouble.
  host.cues.clear();
  MfbCommander().Notify(trov);
  EXPECT_TRUE(host.cues.empty());
}

TEST_F(Midway, AbortWhileWaitingEndsWithoutMovingTheArms) {
  startTo(2);
  // The abort takes effect within the call, before any frame. It goes to state 7 and skips 6,
  // because there are no arms to fold yet.
  MfbCommander().AbortCurrent();
  EXPECT_EQ(front(), 7);
  EXPECT_EQ(host.cues.back(), "mcb_pos_cancel");
  frame();
  frame();
  EXPECT_EQ(front(), 1);
  for (auto& b : bases) EXPECT_FLOAT_EQ(b->armPosition, 0.0f);
}

TEST_F(Midway, LosingEveryBaseAbortsTheOperation) {
  startTo(4);
  // The damage is far above any health a base has here. Losing the last base starts the abort from
  // within ApplyDamage, as the state is already 6 with no frame run.
  for (auto& b : bases) b->ApplyDamage(nullptr, nullptr, 1.0e9f);
  EXPECT_EQ(MfbCommander().CountActive(), 0);
  EXPECT_EQ(front(), 6);
  // Thirty frames are far too few for a real drive away, so this passes only if the lost bases are
  // not waited for.
  for (int i = 0; i < 30 && front() != 1; ++i) frame();
  EXPECT_EQ(front(), 1) << "movers of lost bases count as done";
}

struct TooCloseCase {
  float at;
  bool printed;
};

TEST_F(FieldBaseTest, TooCloseMessageRepeatsAtMostEveryFiveSeconds) {
  host.gameType = kGameMultiplayer;
  reset();
  CQNavPoint* s = station("mfb_station_04", {0, 0, 0});
  CQBasicVehicle* trov = vehicle("trov_veska");
  struct NamedTrov : CQTargetable {
    const char* GetDisplayName() override { return "Harrow Quell"; }
  } enemy;
  host.where[trov] = {6, 0, 0};
  host.shut.insert(trov);
  host.nearTrov = &enemy;
  // The five seconds run from the last message printed, not the last attempt: 5.1 prints after
  // 0.0, 7.0 is only 1.9 s later and stays silent, and 10.2 prints again. Service is refused every
  // time, with or without the message.
  const TooCloseCase cases[] = {{0.0f, true}, {2.0f, false}, {4.9f, false}, {5.1f, true}, {7.0f, false}, {10.2f, true}};
  for (const TooCloseCase& c : cases) {
    host.now = c.at;
    host.printed.clear();
    EXPECT_FALSE(MfbCommander().CanServe(trov, s)) << c.at;
    EXPECT_EQ(host.printed.size(), c.printed ? 1u : 0u) << c.at;
    if (c.printed && !host.printed.empty()) {
      EXPECT_EQ(host.printed[0], "Harrow Quell is too close for MFB deployment");
    }
  }
  host.nearTrov = nullptr;
  EXPECT_TRUE(MfbCommander().CanServe(trov, s));
  // A distance of 6 was accepted just above, so the limit lies between 6 and 6.5.
  host.where[trov] = {6.5f, 0, 0};
  EXPECT_FALSE(MfbCommander().CanServe(trov, s)) << "the station radius counts one unit more";
  host.shut.clear();
  // Back at the centre, distance can no longer be the reason for a refusal; only the running Trov
  // is left.
  host.where[trov] = {0, 0, 0};
  EXPECT_FALSE(MfbCommander().CanServe(trov, s)) << "only a Trov that is shut down";
}

TEST_F(FieldBaseTest, MultiplayerPlayerShutDownOnAStationIsServed) {
  host.gameType = kGameMultiplayer;
  reset();
  station("mfb_station_04", {100, 0, 100}, true);
  station("mfb_station_05", {0, 0, 0}, true);
  CQBasicVehicle* trov = vehicle("trov_veska");
  host.player = trov;
  host.where[trov] = {1, 0, 0};
  // Two frames on the station with the Trov still running must not start anything.
  frame();
  frame();
  EXPECT_EQ(front(), 1);
  host.shut.insert(trov);
  frame();  // S1 finds the near station and takes the call
  frame();  // S8 enters
  EXPECT_EQ(front(), 8);
  frame();
  ASSERT_EQ(host.bayStarts.size(), 1u);
  // The "+done" mark shows that the bay was asked to report its end. The index sent to the others
  // is 1, the station's place in the network.
  EXPECT_EQ(host.bayStarts[0], "mfb_station_05+done");
  EXPECT_EQ(host.sent, std::vector<int>{1});
  EXPECT_EQ(host.held.count(trov), 1u);
  // A result other than 0 comes back unchanged and repairs nothing, and the Trov stays held. Only
  // the 0 that follows repairs it, lifts the hold and powers it up.
  EXPECT_EQ(MfbBayDone(3), 3) << "a failed animation is passed on";
  EXPECT_TRUE(host.repaired.empty());
  EXPECT_EQ(MfbBayDone(0), 0);
  EXPECT_EQ(host.repaired, std::vector<CQVehicle*>{trov});
  EXPECT_EQ(host.held.count(trov), 0u);
  EXPECT_EQ(host.poweredUp, std::vector<CQVehicle*>{trov});
  frame();
  frame();
  EXPECT_EQ(front(), 1);
  EXPECT_EQ(gMfbCalled, 0);
}

TEST_F(FieldBaseTest, RemoteOrdersAreCheckedAgainstTheNetwork) {
  reset();
  station("mfb_station_04", {0, 0, 0}, true);
  CQBasicVehicle* other = vehicle("trov_orrin");
  host.remote.insert(other);
  // With one station in the network only index 0 is valid. These are one below, one above and far
  // beyond, and none may start a bay.
  const int indices[] = {-1, 1, 1000000};
  for (int i : indices) MfbServeRemote(other, i);
  EXPECT_TRUE(host.bayStarts.empty());
  MfbServeRemote(other, 0);
  EXPECT_EQ(host.bayStarts, std::vector<std::string>{"mfb_station_04"}) << "remote: no completion";
  EXPECT_TRUE(host.held.empty());
}

TEST_F(FieldBaseTest, AvailabilityWithoutBasesCountsUnusedFixedBays) {
  reset();
  EXPECT_EQ(MfbCommander().CountAvailable(), 0) << "no network";
  station("kell_ridge", {0, 0, 0});
  station("mfb_station_04", {50, 0, 0}, true);
  station("mfb_station_05", {90, 0, 0}, true);
  // Without a base only the two fixed bays count; kell_ridge needs a mobile base to be of use.
  EXPECT_EQ(MfbCommander().CountAvailable(), 2);
  threeBases(1);
  EXPECT_EQ(MfbCommander().CountAvailable(), 3) << "with a base every station serves";
}

TEST_F(FieldBaseTest, LosingOneOfSeveralBasesIsAnnounced) {
  reset();
  threeBases(2);
  bases[0]->ApplyDamage(nullptr, nullptr, 1.0e9f);
  EXPECT_EQ(host.cues, std::vector<std::string>{"mcb_lost_vehicle"});
  // While another base is left the stations must stay in place, since it can still serve them.
  EXPECT_EQ(host.releases, 0);
  bases[1]->ApplyDamage(nullptr, nullptr, 1.0e9f);
  EXPECT_GT(host.releases, 0) << "the last one releases the stations";
  host.cues.clear();
  bases[1]->ApplyDamage(nullptr, nullptr, 1.0f);
  EXPECT_TRUE(host.cues.empty()) << "a destroyed base takes no more damage";
}

// A hit that leaves the base standing: the attack cue, and the player's
// side takes hits scaled by the intensity outside multiplayer.
TEST_F(FieldBaseTest, HitsOnABaseAreAnnouncedAndScaledForThePlayersSide) {
  reset();
  threeBases(1);
  CQMobileFieldBase* b = bases[0].get();
  CQBasicVehicle* trov = vehicle("trov_veska");
  // The shared mask bit puts the player and the base on the same side, which the scaling depends
  // on.
  trov->friendMask = 0x2;
  b->teamMask = 0x2;
  host.player = trov;
  host.damageFactor = 0.7f;
  QWepType weapon{};
  const struct {
    int gameType;
    float lost;
  } cases[] = {{kGameSandbox, 0.7f}, {kGameMultiplayer, 1.0f}};
  for (const auto& c : cases) {
    host.gameType = c.gameType;
    // Both cases use the same base, so its health is refilled each time. A hit of 1 leaves 100 -
    // 0.7 = 99.3 in the sandbox and 99 in multiplayer, where the factor is ignored.
    b->controller->health = 100.0f;
    b->controller->maxHealth = 100.0f;
    host.cues.clear();
    b->ApplyDamage(&weapon, nullptr, 1.0f);
    EXPECT_FLOAT_EQ(b->controller->health, 100.0f - c.lost) << c.gameType;
    EXPECT_EQ(host.cues, std::vector<std::string>{"mcb_under_attack"});
  }
}

}  // namespace
