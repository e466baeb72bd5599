// The other players' Trovs: made from their published configurations (and
// refused when those are missing, undecodable or invalid), driven by the
// state messages the player's own Trov writes, eased toward the received
// position with dead reckoning, rebuilt in place on a respawn, and damaged
// only by their owners' zone records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../trovbody/walker_support.h"
#include "MpMessages.h"
#include "MpRemote.h"
#include "MpRemoteTrov.h"
#include "MpScores.h"
#include "MultiplayerGame.h"
#include "MultiplayerStates.h"
#include "Pilot.h"
#include "TrovController.h"
#include "TrovNet.h"
#include "WeaponGroups.h"
#include "qwep.h"
#include "qdec.h"
#include "../trovbody/sunlit_view.h"
#include "golden.h"

namespace {

// The two ids are equal, so under the fixture's hooks this machine is also the host; the drawn
// stream test at the end installs other hooks to play a client.
constexpr DPID kLocal = 7, kHost = 7;

// The players' published data and names as the session would give them.
std::map<DPID, std::vector<uint8_t>>& published() {
  // This map outlives a single test because it is a function static, so SetUp has to empty it or
  // one test's players would still be published in the next.
  static std::map<DPID, std::vector<uint8_t>> data;
  return data;
}
std::map<DPID, std::string>& playerNames() {
  static std::map<DPID, std::string> n;
  return n;
}
// A player without an entry gives false and leaves out as it was; creation answers that with -2.
bool dataOf(DPID player, std::vector<uint8_t>* out) {
  auto it = published().find(player);
  if (it == published().end()) return false;
  *out = it->second;
  return true;
}
// The pointer leads into the map's own string, so it is good only until that player's name is
// changed or the map is cleared. A player without a name gives null.
const char* nameOf(DPID player) {
  auto it = playerNames().find(player);
  return it == playerNames().end() ? nullptr : it->second.c_str();
}
// Stands in for the network by returning 1 and dropping the message, so tests that don't look at
// traffic need no session.
uint32_t swallow(const void*, uint32_t, uint8_t, DPID) { return 1; }
// Writes to the same map that dataOf reads, which lets a test take what the local player published
// and build a remote vehicle from it.
bool publishData(DPID player, const void* data, uint32_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  published()[player].assign(p, p + size);
  return true;
}

// For a unit quaternion turning about y this is half the rotation angle: {cos 0.35, 0, sin 0.35,
// 0} gives 0.35. The heading of a state message is compared on the same scale, so the two need no
// conversion.
float headingOf(const QQuat& q) { return std::atan2(q.y, q.w); }

class RemoteTrovTest : public walkertest::WalkerTest {
 protected:
  // The maps are emptied before the player source is installed, and the pilot is set to
  // multiplayer before it becomes CurrentPilot. The tests rely on this to find a game through
  // MpCurrentGame.
  void SetUp() override {
    WalkerTest::SetUp();
    published().clear();
    playerNames().clear();
    const MpPlayerSource source{dataOf, nameOf, publishData};
    MpSetPlayerSource(&source);
    const MpNetHooks hooks{swallow, [] { return kLocal; }, [] { return kHost; }};
    MpSetNetHooks(&hooks);
    pilot = std::make_unique<CQPilot>("Teodric Vale");
    pilot->SetGameType(kGameMultiplayer);
    CurrentPilot = pilot.get();
    ground(0.0f);
  }
  // Undoes SetUp from the inside out: configurations first, then the vehicle is taken off the
  // pilot, and CurrentPilot is cleared before the pilot is destroyed so that the global doesn't
  // dangle. The hooks go while the base fixture still stands.
  void TearDown() override {
    MpReleaseReceivedConfigs(nullptr);
    pilot->SetVehicle(nullptr);
    CurrentPilot = nullptr;
    pilot.reset();
    MpSetNetHooks(nullptr);
    MpSetPlayerSource(nullptr);
    WalkerTest::TearDown();
  }

 public:
  // The walker's first configuration as a player publishes it.
  std::vector<uint8_t> configRecord() {
    // EXPECT is used because the ASSERT macros need a function returning void. The reference to
    // the data is released once the record has been built; without data the result is an empty
    // record.
    CQTrovData* d = data();
    EXPECT_NE(d, nullptr);
    std::vector<uint8_t> record = d ? d->GetConfiguration(0)->BuildNetRecord() : std::vector<uint8_t>{};
    if (d) d->Release();
    return record;
  }
  // Wraps the record with a skin and a chassis number of its own. The chassis is thus stated
  // twice, here and inside the record, and a test can make the two disagree.
  void publish(DPID player, const std::vector<uint8_t>& record, int32_t chassis = walkertest::kChassis,
               int32_t skin = 0) {
    published()[player] = MpWriteConfigData(skin, chassis, record.data(), record.size());
  }
  // A player with a published walker, its vehicle made and placed at p.
  CQRemoteTrov* remoteAt(DPID player, QVec3 p = {kCentreX, 0.0f, kCentreZ}) {
    // Name and configuration have to be in place before the creation call, which looks both up by
    // player id. If creation fails the result is null, so callers assert on it before use.
    playerNames()[player] = "Pilot " + std::to_string(player);
    publish(player, configRecord());
    EXPECT_EQ(MpCreateRemotePlayer(player), 0);
    CQRemoteTrov* r = MpFindRemote(player);
    if (r) r->Place(p);
    return r;
  }
  // A state message at a position, followed by a camera on the sender.
  static MpStateMessage stateAt(QVec3 p, uint32_t flags = 0) {
    // The state number shares the flags word with the switches and is ORed in as 1. Flags passed
    // in must therefore leave the state bits clear; a test wanting another state overwrites them
    // afterwards.
    MpStateMessage m;
    m.position[0] = p.x;
    m.position[1] = p.y;
    m.position[2] = p.z;
    m.flags = flags | (1u << kMpStateStateShift);  // standing
    return m;
  }

 protected:
  std::unique_ptr<CQPilot> pilot;
};

// ---- the round trip of the Trov's own sender ----

TEST_F(RemoteTrovTest, WhatTheTrovSendsDrivesTheRemoteTrov) {
  // The sender is a full local Trov, so this test covers filling, writing, reading and applying a
  // message in one chain. The test drops its own reference to the data as soon as the Trov is
  // made.
  CQTrovData* d = data();
  ASSERT_NE(d, nullptr);
  CQTrovController senderControl;
  std::unique_ptr<CQTrov> sender(CQTrov::Create(d, &senderControl, d->GetConfiguration(0), "sender"));
  d->Release();
  ASSERT_NE(sender, nullptr);
  const QVec3 at{kCentreX + 3.0f, 0.0f, kCentreZ - 4.0f};
  sender->SetPlacement(&at, 0.0f);
  settle(sender.get(), 2);
  // Velocity travels in steps of 1/127: 1.5 would be 190.5 steps and -0.25 would be -31.75, so
  // neither arrives exactly, while 3.0 is 381 whole steps. That is why the checks below allow one
  // step.
  sender->velocity = {1.5f, -0.25f, 3.0f};
  sender->orientation = {std::cos(0.35f), 0.0f, std::sin(0.35f), 0.0f};
  QQuat aim{1, 0, 0, 0};
  qQuatFromYawPitch(0.3f, 0.1f, &aim);
  sender->torso->aim = aim;
  senderControl.throttle = 0.5f;
  senderControl.turnTarget = -0.25f;
  senderControl.twist = 0.5f;
  sender->weaponGroups->aimPoint = {10.0f, 2.0f, -30.0f};
  sender->amsActive = 1;
  sender->narcTimer = 2.0f;
  sender->targetFlags |= kTargetLongRangeRadar;

  MpStateMessage out;
  TrovFillState(sender.get(), &out);
  // The sender's camera follows it in play; here none does.
  out.flags &= ~kMpStateUnfollowed;
  uint8_t bytes[kMpStateMostBytes];
  const int size = MpWriteState(out, bytes, sizeof bytes);
  // The sender is undamaged and the size is the same 60 bytes as for the hand-made messages
  // further down that carry no zone records.
  ASSERT_EQ(size, 60);
  MpStateMessage in;
  ASSERT_TRUE(MpReadState(bytes, size_t(size), &in));

  CQRemoteTrov* r = remoteAt(31);
  ASSERT_NE(r, nullptr);
  r->ApplyState(in);
  EXPECT_NEAR(r->netVelocity.x, 1.5f, 1.0f / 127);
  EXPECT_NEAR(r->netVelocity.y, -0.25f, 1.0f / 127);
  EXPECT_NEAR(r->netVelocity.z, 3.0f, 1.0f / 127);
  EXPECT_NEAR(headingOf(r->targetOrientation), 0.35f, 1e-5f);
  EXPECT_NEAR(r->targetOrientation.w, sender->orientation.w, 1e-5f);
  EXPECT_NEAR(r->targetOrientation.y, sender->orientation.y, 1e-5f);
  // The torso aims where the sender's does.
  for (auto [got, want] : {std::pair{r->torso->aim.w, aim.w}, std::pair{r->torso->aim.x, aim.x},
                           std::pair{r->torso->aim.y, aim.y}, std::pair{r->torso->aim.z, aim.z}})
    EXPECT_NEAR(got, want, 1e-3f);
  CQController* c = r->GetController();
  ASSERT_NE(c, nullptr);
  EXPECT_NEAR(c->GetThrottleTarget(), 0.5f, 1.0f / 127);
  EXPECT_NEAR(c->GetTurnTarget(), -0.25f, 1.0f / 127);
  ASSERT_NE(c->AsTrovController(), nullptr);
  // The sender's twist was 0.5, but the message carries only a bit for it, so the remote
  // controller gets a full 1.0.
  EXPECT_EQ(c->AsTrovController()->twist, 1.0f);
  EXPECT_EQ(r->weaponGroups->aimPoint.x, 10.0f);
  EXPECT_EQ(r->weaponGroups->aimPoint.z, -30.0f);
  EXPECT_EQ(r->amsActive, 1);
  // The timer's 2.0 is not sent either, just a bit, so the test can ask no more than that it is
  // running.
  EXPECT_GT(r->narcTimer, 0.0f);
  EXPECT_NE(r->targetFlags & kTargetLongRangeRadar, 0);
  EXPECT_FALSE(r->IsShutDown());
  // Unlike the velocity, the position is not rounded to steps, so it is compared exactly.
  EXPECT_EQ(r->received.x, at.x);
  EXPECT_EQ(r->received.z, at.z);
}

// One flag at a time, as the sender writes it and the remote Trov takes it.
TEST_F(RemoteTrovTest, StateBitsTurnTheRemoteTrovsSwitches) {
  // Each row pairs a bit of the message with a way to read its effect. The lambdas capture
  // nothing, which is what lets them be stored as plain function pointers.
  struct Case {
    const char* name;
    uint32_t bit;
    bool (*on)(CQRemoteTrov*);
  };
  const Case cases[] = {
      {"shut down", kMpStateShutDown, [](CQRemoteTrov* r) { return r->IsShutDown(); }},
      {"anti-missile", kMpStateAntiMissile, [](CQRemoteTrov* r) { return r->amsActive != 0; }},
      {"jet recharge", kMpStateJetRecharge, [](CQRemoteTrov* r) { return r->narcTimer > 0.0f; }},
      {"twist", kMpStateTwist, [](CQRemoteTrov* r) { return r->GetController()->AsTrovController()->twist != 0.0f; }},
      {"radar alert", kMpStateRadarAlert, [](CQRemoteTrov* r) { return (r->targetFlags & kTargetLongRangeRadar) != 0; }},
      {"crouched", kMpStateCrouched, [](CQRemoteTrov* r) { return r->crouching != 0; }},
  };
  CQRemoteTrov* r = remoteAt(32);
  ASSERT_NE(r, nullptr);
  const QVec3 p{kCentreX, 0.0f, kCentreZ};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The bit is first set, then cleared on the same Trov. The second half proves that a message
    // without the bit switches the effect off again, and it also leaves the Trov ready for the
    // next row.
    r->ApplyState(stateAt(p, c.bit));
    EXPECT_TRUE(c.on(r));
    r->ApplyState(stateAt(p, 0));
    EXPECT_FALSE(c.on(r));
  }
}

// ---- creation ----

TEST_F(RemoteTrovTest, CreationRefusesMissingUndecodableAndInvalidConfigurations) {
  // The expected numbers tell the refusals apart: -2 when there is no usable published data, -3
  // when the record can't be decoded, -4 when it decodes but doesn't fit the chassis, and 0 for
  // success.
  struct Case {
    const char* name;
    int expected;
    void (*prepare)(RemoteTrovTest* t, DPID player);
  };
  const Case cases[] = {
      {"nothing published", -2, [](RemoteTrovTest*, DPID) {}},
      {"data of another kind", -2,
       [](RemoteTrovTest* t, DPID p) {
         t->publish(p, t->configRecord());
         // Changes the first byte of the published data, outside the record, so the record itself
         // is still good and the refusal comes before it is decoded.
         published()[p][0] = 3;
       }},
      {"record cut inside an item", -3,
       [](RemoteTrovTest* t, DPID p) {
         std::vector<uint8_t> r = t->configRecord();
         r.resize(r.size() - 5);
         // The record begins with its own length, low byte first. It is rewritten to match the
         // shortened data, for example 295 as 0x27, 0x01, so that the refusal comes from the cut
         // item and not from a wrong length.
         r[0] = uint8_t(r.size());
         r[1] = uint8_t(r.size() >> 8);
         t->publish(p, r);
       }},
      {"record of another chassis", -4,
       [](RemoteTrovTest* t, DPID p) {
         std::vector<uint8_t> r = t->configRecord();
         // Only the chassis inside the record changes; publish still states the walker's chassis
         // around it, so the two disagree.
         r[2] = uint8_t(walkertest::kChassis + 1);
         t->publish(p, r);
       }},
      {"armour beyond the chassis", -4,
       [](RemoteTrovTest* t, DPID p) {
         std::vector<uint8_t> r = t->configRecord();
         r[5] |= 0xF0;  // armour tons in the thousands
         r[6] = r[7] = 0x3F;
         t->publish(p, r);
       }},
      {"a good walker", 0, [](RemoteTrovTest* t, DPID p) { t->publish(p, t->configRecord()); }},
  };
  DPID player = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new id for each row keeps the cases apart: a vehicle or configuration found under it can
    // only come from this row.
    ++player;
    c.prepare(this, player);
    EXPECT_EQ(MpCreateRemotePlayer(player), c.expected);
    // A refusal must leave nothing behind, neither a vehicle nor a received configuration. The
    // count after the loop confirms it over all rows: only the good walker remains.
    EXPECT_EQ(MpFindRemote(player) != nullptr, c.expected == 0);
    EXPECT_EQ(MpReceivedConfig(player) != nullptr, c.expected == 0);
  }
  EXPECT_EQ(MpRemoteCount(), 1);
}

TEST_F(RemoteTrovTest, EachPlayerKeepsOneConfigurationAndItsOwnController) {
  CQRemoteTrov* a = remoteAt(51);
  CQRemoteTrov* b = remoteAt(52);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a->GetController(), b->GetController());
  EXPECT_NE(a->config, b->config);
  EXPECT_EQ(MpReceivedConfig(51)->name, "Pilot 51's Config");
  // The player leaves and comes back: its configuration is replaced, not added.
  MpRemoteDelete(a);
  EXPECT_EQ(MpCreateRemotePlayer(51), 0);
  EXPECT_EQ(MpReceivedConfigCount(), 2);
  EXPECT_EQ(MpRemoteCount(), 2);
  // Player 51 was first in the list. Its deletion moves 52 to position 0, and the vehicle made
  // anew is added at the end, at position 1.
  EXPECT_EQ(MpRemoteOwner(MpRemoteAt(1)), 51u);
  EXPECT_EQ(MpRemoteOwnerOf(MpFindRemote(52)), 52u);
}

TEST_F(RemoteTrovTest, LongNamesAreCutAndSidesFromPeersAreHeld) {
  CQMultiplayerGame* game = MpCurrentGame();
  ASSERT_NE(game, nullptr);
  struct Case {
    DPID player;
    int index;
    uint32_t teamMask;
  };
  // Without teams a player's index is its side; one beyond the sides counts as 0.
  const Case cases[] = {{61, 3, 1u << 3}, {62, 40, 1u}, {63, -5, 1u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.player);
    CQMpPlayer* p = game->AddPlayer(c.player, "Quillon Dray");
    ASSERT_NE(p, nullptr);
    // The index has to be set before the vehicle is created, since the side is taken from it then.
    // Index 3 gives the mask 8, while 40 and -5 both fall back to side 0 and give 1.
    p->index = c.index;
    playerNames()[c.player] = std::string(100, 'k');
    // A skin that doesn't exist must not make creation fail, as the assertion on the next line
    // shows.
    publish(c.player, configRecord(), walkertest::kChassis, 1000 + c.index);  // no such skin
    ASSERT_EQ(MpCreateRemotePlayer(c.player), 0);
    CQRemoteTrov* r = MpFindRemote(c.player);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->teamMask, c.teamMask);
    // 63 characters of the 100 remain, which with the terminator fills 64 bytes.
    EXPECT_EQ(std::strlen(r->displayName), 63u);
  }
}

// ---- smoothing ----

TEST(RemoteSmoothing, TheFastExponentialStaysNearTheTrueOneAndWithinItsRange) {
  // The tolerance is relative, 6.5 percent of the true value: at -3, where the true value is about
  // 0.0498, the result may be off by about 0.0032.
  for (float x : {0.0f, -0.01f, -0.05f, -0.2f, -0.65f, -1.0f, -3.0f}) {
    SCOPED_TRACE(x);
    EXPECT_NEAR(MpFastExp(x, true), std::exp(x), 0.065f * std::exp(x));
  }
  EXPECT_EQ(MpFastExp(0.0f, true), 1.0f);
  // Far below the range the result is exactly 0, so the eased share 1 - t becomes exactly 1.
  // Not-a-number also gives 0, which keeps a bad frame time from spreading into positions through
  // this factor.
  EXPECT_EQ(MpFastExp(-200.0f, true), 0.0f);
  EXPECT_EQ(MpFastExp(std::nanf(""), true), 0.0f);
  // A frame of minutes never turns a velocity around.
  for (float x : {-86.9f, -87.5f, -90.0f, -150.0f, -1e30f}) {
    SCOPED_TRACE(x);
    EXPECT_GE(MpFastExp(x, false), 0.0f);
    EXPECT_LT(MpFastExp(x, false), 1e-30f);
  }
}

TEST_F(RemoteTrovTest, ThePositionEasesTowardTheReceivedOneAsTheOrientationDoes) {
  // The share of the way taken in a frame is 1 - t, t the fast e^(-6.5 dt)
  // (its accuracy is checked above): none at dt 0, all of it after seconds.
  const float frames[] = {0.0f, 1.0f / 60, 1.0f / 30, 0.1f, 5.0f};
  const QVec3 start{kCentreX, 0.0f, kCentreZ};
  const float h = 0.5f;
  DPID player = 70;
  for (float dt : frames) {
    SCOPED_TRACE(dt);
    // Worked for a frame of 1/30 second: e^(-0.217) is about 0.81, so roughly a fifth of the way
    // is taken, some 2 of the 10 units. At 5 seconds the factor is practically 0 and the whole way
    // is covered. The fast function is used here too, so that its error doesn't count against the
    // easing.
    const float share = 1.0f - MpFastExp(-6.5f * dt, true);
    CQRemoteTrov* r = remoteAt(++player, start);
    ASSERT_NE(r, nullptr);
    MpStateMessage m = stateAt({start.x + 10.0f, 0.0f, start.z});
    m.heading = h;
    r->ApplyState(m);
    r->NetworkTick(dt);
    EXPECT_NEAR(r->shown.x - start.x, 10.0f * share, 1e-3f);
    // The message moves the Trov along x only and carries no velocity, so z has to stay exactly as
    // it was.
    EXPECT_EQ(r->shown.z, start.z);
    // The orientation turns the same share of the way to the received heading.
    EXPECT_NEAR(headingOf(r->orientation), h * share, 0.02f * h * share + 1e-4f);
    const float* w = r->GetWorldPosition();
    ASSERT_NE(w, nullptr);
    // The shown position must also reach the node in the world, not just the Trov's own field.
    EXPECT_NEAR(w[0], r->shown.x, 1e-3f);
  }
}

TEST_F(RemoteTrovTest, BetweenMessagesTheReceivedPositionMovesOnWithADampedVelocity) {
  const QVec3 start{kCentreX, 0.0f, kCentreZ};
  CQRemoteTrov* r = remoteAt(81, start);
  ASSERT_NE(r, nullptr);
  MpStateMessage m = stateAt(start);
  // The wire value is -508, and -508 / 127 gives -4.
  m.velocity[2] = -127 * 4;  // 4 units a second toward -z
  r->ApplyState(m);
  const float dt = 1.0f / 30;
  float expectedZ = start.z, v = -4.0f;
  for (int i = 0; i < 30; ++i) {
    r->NetworkTick(dt);
    // The order matters: the position moves with the velocity of before the frame, and only then
    // is the velocity damped. Damping first would shift the end position by about 0.035 units over
    // the 30 frames, far beyond the tolerance of 0.001.
    expectedZ += v * dt;
    v *= MpFastExp(-0.3f * dt, false);
  }
  EXPECT_NEAR(r->received.z, expectedZ, 1e-3f);
  EXPECT_NEAR(r->netVelocity.z, v, 1e-4f);
  // A second of damping takes off about a quarter of the speed.
  EXPECT_NEAR(r->netVelocity.z, -4.0f * std::exp(-0.3f), 0.3f);
  // What is shown follows behind, never ahead.
  EXPECT_LT(r->shown.z, start.z);
  EXPECT_GT(r->shown.z, r->received.z);
}

TEST_F(RemoteTrovTest, ContactSnapsAndAnUnfollowedSenderMovesNothingButStillTakesDamage) {
  const QVec3 start{kCentreX, 0.0f, kCentreZ};
  const QVec3 there{start.x + 6.0f, 0.0f, start.z - 2.0f};
  CQRemoteTrov* snap = remoteAt(91, start);
  CQRemoteTrov* still = remoteAt(92, start);
  ASSERT_NE(snap, nullptr);
  ASSERT_NE(still, nullptr);
  // With the contact flag a single tick covers the whole way, where easing over the same 1/30
  // second would take about a fifth of it. The heading jumps in the same manner.
  MpStateMessage m = stateAt(there, kMpStateContact);
  m.heading = 1.0f;
  snap->ApplyState(m);
  snap->NetworkTick(1.0f / 30);
  EXPECT_EQ(snap->shown.x, there.x);
  EXPECT_EQ(snap->shown.z, there.z);
  EXPECT_NEAR(headingOf(snap->orientation), 1.0f, 1e-5f);

  const float armourBefore = still->leftArm->GetArmour(0);
  // The first byte selects the left arm and the third is the armour in 255ths: 128 / 255 is about
  // 0.502. The message only points at this array, so it must stay alive until ApplyState has
  // returned.
  const uint8_t zone[4] = {2, 255, 128, 255};  // the left arm's front armour at half
  MpStateMessage u = stateAt(there, kMpStateUnfollowed);
  u.zones = zone;
  u.zoneCount = 1;
  still->ApplyState(u);
  still->NetworkTick(1.0f / 30);
  // The message did carry another position; the unfollowed flag makes the Trov ignore it while the
  // zone record of the same message still takes effect.
  EXPECT_EQ(still->shown.x, start.x);
  EXPECT_EQ(still->shown.z, start.z);
  EXPECT_NE(still->leftArm->GetArmour(0), armourBefore);
  EXPECT_NEAR(still->leftArm->GetArmour(0), 128.0f / 255, 1e-4f);
}

// ---- state changes, respawn and rebuild ----

TEST_F(RemoteTrovTest, AReceivedStateChangeMovesTheRemoteTrovAlong) {
  // Each row forces a state on the Trov, applies a message with another one and looks at the trace
  // left: the last animation queued, or legLoss, which is negative while no leg is lost.
  struct Case {
    const char* name;
    int before, received;
    bool (*check)(CQRemoteTrov*);
  };
  const Case cases[] = {
      {"fallen back gets up", 12, 1,
       [](CQRemoteTrov* r) { return !r->animationQueue.empty() && r->animationQueue.back() == 6; }},
      {"fallen front gets up", 13, 5,
       [](CQRemoteTrov* r) { return !r->animationQueue.empty() && r->animationQueue.back() == 5; }},
      {"a standing Trov loses a leg", 1, 0, [](CQRemoteTrov* r) { return r->legLoss >= 0; }},
      {"falling waits", 11, 1, [](CQRemoteTrov* r) { return r->animationQueue.empty() && r->legLoss < 0; }},
  };
  DPID player = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CQRemoteTrov* r = remoteAt(++player);
    ASSERT_NE(r, nullptr);
    r->state = c.before;
    MpStateMessage m = stateAt({kCentreX, 0.0f, kCentreZ});
    // The old state has to be masked out first, because stateAt has already put a 1 there. Merely
    // ORing in the received 0 would leave 1, and the lost leg would go unseen.
    m.flags = (m.flags & ~(15u << kMpStateStateShift)) | uint32_t(c.received) << kMpStateStateShift;
    r->ApplyState(m);
    EXPECT_TRUE(c.check(r));
  }
}

TEST_F(RemoteTrovTest, ARespawnRebuildsTheTrovInPlaceKeepingItsListPosition) {
  std::vector<CQRemoteTrov*> before;
  for (DPID p : {111u, 112u, 113u}) before.push_back(remoteAt(p));
  for (CQRemoteTrov* r : before) ASSERT_NE(r, nullptr);
  CQRemoteTrov* dead = before[1];
  // Controller and configuration are noted before the respawn, since the rebuilt Trov must go on
  // with the same two objects and not get new ones.
  CQController* controller = dead->GetController();
  CQTrovConfig* config = dead->config;
  dead->state = 10;
  dead->alive = 0;
  dead->leftArm->SetArmour(0.0f, 0);
  const QVec3 there{kCentreX + 20.0f, 0.0f, kCentreZ + 10.0f};
  // A standing state received for a Trov in state 10 is what sets off the rebuild; no separate
  // respawn message is needed.
  dead->ApplyState(stateAt(there));

  ASSERT_EQ(MpRemoteCount(), 3);
  // The addresses must be the same as before, not just the order, so pointers held elsewhere to a
  // remote Trov still lead to that player's vehicle after a respawn.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(MpRemoteAt(i), before[size_t(i)]);
  CQRemoteTrov* rebuilt = MpRemoteAt(1);
  EXPECT_EQ(rebuilt->owner, 112u);
  EXPECT_EQ(rebuilt->GetController(), controller);
  EXPECT_EQ(rebuilt->config, config);
  EXPECT_STREQ(rebuilt->GetDisplayName(), "Pilot 112");
  EXPECT_NE(rebuilt->state, 10);
  EXPECT_EQ(rebuilt->alive, 1);
  EXPECT_GT(rebuilt->leftArm->GetArmour(0), 0.0f);
  EXPECT_EQ(rebuilt->remote, 1);
  const float* w = rebuilt->GetWorldPosition();
  ASSERT_NE(w, nullptr);
  // The rebuilt Trov stands at the received place at once. Easing over the 20 units from where it
  // died would drag it across the field.
  EXPECT_NEAR(w[0], there.x, 1e-3f);
  EXPECT_NEAR(w[2], there.z, 1e-3f);
  EXPECT_EQ(MpFindRemote(112), rebuilt);

  // The message of a respawn does the same for the last one.
  const float spot[3] = {kCentreX - 15.0f, 0.0f, kCentreZ};
  // This Trov was alive and undamaged, so the rebuild by message doesn't depend on its being dead
  // first.
  MpRemoteOnRespawnPosition(before[2], spot);
  EXPECT_EQ(MpRemoteAt(2), before[2]);
  EXPECT_EQ(MpRemoteCount(), 3);
  EXPECT_NEAR(before[2]->shown.x, spot[0], 1e-4f);
}

// ---- hits ----

TEST_F(RemoteTrovTest, LocalHitsDoNoDamageToARemoteTrov) {
  CQTrov* local = make("local");
  CQRemoteTrov* remote = remoteAt(121);
  ASSERT_NE(local, nullptr);
  ASSERT_NE(remote, nullptr);
  const QVec3 at{kCentreX - 30.0f, 0.0f, kCentreZ};
  local->SetPlacement(&at, 0.0f);
  struct Case {
    const char* name;
    CQTrov* trov;
    bool damaged;
  };
  const Case cases[] = {{"the player's own Trov", local, true}, {"a remote Trov", remote, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.trov->torso, nullptr);
    ASSERT_NE(c.trov->torso->node, nullptr);
    // Armour and internal structure are added up so that damage counts whichever of the two takes
    // it.
    const float before = c.trov->torso->GetArmour(0) + c.trov->torso->GetInternal(0);
    gwDIHit hit{};
    // Only the node is filled in; from it the dispatcher has to find the Trov that was hit. Five
    // hits of 40 leave a clear drop on a Trov that takes damage.
    hit.node = c.trov->torso->node;
    const QVec3 origin{0.0f, 5.0f, 0.0f};
    for (int i = 0; i < 5; ++i) qWepDispatchHit(nullptr, nullptr, &origin, &hit, 40.0f, nullptr);
    const float after = c.trov->torso->GetArmour(0) + c.trov->torso->GetInternal(0);
    EXPECT_EQ(after < before, c.damaged);
    // The owner's zone record is what damages a remote Trov.
    c.trov->WeaponHit(c.trov->leftArm, 40.0f, nullptr);
  }
  EXPECT_EQ(remote->leftArm->GetArmour(0), 1.0f);
  // 51 of 255 is exactly 0.2, the armour expected once the owner's message has been applied.
  const uint8_t zone[4] = {2, 255, 51, 255};
  MpStateMessage m = stateAt({kCentreX, 0.0f, kCentreZ});
  m.zones = zone;
  m.zoneCount = 1;
  remote->ApplyState(m);
  EXPECT_NEAR(remote->leftArm->GetArmour(0), 0.2f, 1e-4f);
}

// ---- through the dispatcher ----

TEST_F(RemoteTrovTest, AFirstStateMessageMakesThePlayersTrovWhereItStandsAndTheStopSalvagesIt) {
  CQMultiplayerGame* game = MpCurrentGame();
  ASSERT_NE(game, nullptr);
  MpStart();
  playerNames()[140] = "Ashgrove Penn";
  publish(140, configRecord());
  const QVec3 there{kCentreX + 12.0f, 0.0f, kCentreZ - 5.0f};
  // The buffer is read through a header pointer, so it needs that type's alignment; a plain byte
  // array wouldn't guarantee it.
  alignas(NetMessageHeader) uint8_t bytes[kMpStateMostBytes];
  ASSERT_EQ(MpWriteState(stateAt(there, kMpStateContact), bytes, sizeof bytes), 60);
  const auto* message = reinterpret_cast<const NetMessageHeader*>(bytes);
  // A stranger without a published configuration is not heard.
  MpDispatch(141, message);
  EXPECT_EQ(MpFindRemote(141), nullptr);
  MpDispatch(140, message);
  CQRemoteTrov* r = MpFindRemote(140);
  ASSERT_NE(r, nullptr);
  const float* w = r->GetWorldPosition();
  ASSERT_NE(w, nullptr);
  EXPECT_NEAR(w[0], there.x, 1e-3f);
  EXPECT_NEAR(w[2], there.z, 1e-3f);
  EXPECT_STREQ(r->GetDisplayName(), "Ashgrove Penn");
  EXPECT_EQ(MpRemoteCount(), 1);

  // Taken before the stop, because stopping is what moves the remote vehicle's chassis into the
  // salvage pool. It also empties the lists of vehicles and configurations.
  const int chassisBefore = game->salvagePool.CountChassis();
  MpStop();
  EXPECT_EQ(MpRemoteCount(), 0);
  EXPECT_EQ(MpReceivedConfigCount(), 0);
  EXPECT_EQ(game->salvagePool.CountChassis(), chassisBefore + 1);
}

// ---- the player's own vehicle ----

TEST_F(RemoteTrovTest, EnteringTheMissionPublishesWhatTheOthersBuildTheVehicleFrom) {
  CQMultiplayerGame* game = MpCurrentGame();
  ASSERT_NE(game, nullptr);
  CQMpPlayer* me = game->AddPlayer(kLocal, "Teodric Vale");
  ASSERT_NE(me, nullptr);
  me->index = 2;
  CQTrov* own = make("own");
  ASSERT_NE(own, nullptr);
  pilot->SetVehicle(own);
  // A value other than 0, so that the reset on entering the mission can be seen.
  own->lastStateId = 99;
  // The fixture's mission has no spawn records: the vehicle is not placed.
  EXPECT_FALSE(MpEnterMission(pilot.get()));
  EXPECT_EQ(own->lastStateId, 0u);
  EXPECT_EQ(own->teamMask, 1u << 2);
  ASSERT_EQ(published().count(kLocal), 1u);
  // Another machine reads it as this player's vehicle.
  published()[130] = published()[kLocal];
  ASSERT_EQ(MpCreateRemotePlayer(130), 0);
  CQRemoteTrov* seen = MpFindRemote(130);
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(seen->Chassis(), own->Chassis());
  EXPECT_EQ(MpRemoteWeaponCount(seen), own->weaponsMounted);
  EXPECT_EQ(seen->config->Count(), own->config->Count());
}

TEST_F(RemoteTrovTest, WithoutRespawnsTheDeadPlayerWatches) {
  CQMultiplayerGame* game = MpCurrentGame();
  ASSERT_NE(game, nullptr);
  CQTrov* own = make("own");
  ASSERT_NE(own, nullptr);
  pilot->SetVehicle(own);
  game->respawn = 0;
  // Set to 1 beforehand so that its clearing is visible: a refused respawn must also switch this
  // setting off.
  game->externalCameras = 1;
  EXPECT_FALSE(MpRespawnLocalPlayer(pilot.get()));
  EXPECT_EQ(game->externalCameras, 0);
}

// ---- collisions between players' vehicles ----

struct SentMessage {
  // The bytes are copied, since the sender's buffer need not outlive the send call.
  std::vector<uint8_t> bytes;
  bool guaranteed = false;
  DPID to = 0;
};
std::vector<SentMessage>& sentMessages() {
  static std::vector<SentMessage> sent;
  return sent;
}
// Returns 1 like swallow, so the sending code takes the same path whether its messages are
// recorded or dropped.
uint32_t recordSend(const void* message, uint32_t size, uint8_t guaranteed, DPID to) {
  const auto* p = static_cast<const uint8_t*>(message);
  sentMessages().push_back({std::vector<uint8_t>(p, p + size), guaranteed != 0, to});
  return 1;
}

TEST_F(RemoteTrovTest, ACollisionGoesToTheOwnerAndComesBackAsAnImpactOnThePlayersTrov) {
  const MpNetHooks hooks{recordSend, [] { return kLocal; }, [] { return kHost; }};
  MpSetNetHooks(&hooks);
  // The list is static and may hold messages from earlier, so it is emptied before the count below
  // can mean anything.
  sentMessages().clear();
  CQTrov* local = make("local");
  CQRemoteTrov* remote = remoteAt(121);
  ASSERT_NE(local, nullptr);
  ASSERT_NE(remote, nullptr);
  // To the vehicle's owner, unguaranteed; a vehicle nobody remote owns gets nothing.
  MpSendCollision(remote, 0.2f, 1.5f, -2.0f);
  // Neither a local vehicle nor null has a remote owner, so of the three calls only the first
  // leaves a message.
  MpSendCollision(local, 0.2f, 1.5f, -2.0f);
  MpSendCollision(nullptr, 0.2f, 1.5f, -2.0f);
  ASSERT_EQ(sentMessages().size(), 1u);
  const SentMessage& s = sentMessages()[0];
  EXPECT_EQ(s.to, 121u);
  EXPECT_FALSE(s.guaranteed);
  MpCollisionMessage m;
  ASSERT_TRUE(MpReadCollision(s.bytes.data(), s.bytes.size(), &m));
  EXPECT_FLOAT_EQ(m.damage, 0.2f);
  EXPECT_FLOAT_EQ(m.velocityX, 1.5f);
  EXPECT_FLOAT_EQ(m.velocityZ, -2.0f);
  // The player's Trov hears of it: damage, the sender as attacker and an
  // impact its collision pass answers.
  pilot->SetVehicle(local);
  const float before = local->torso->GetArmour(0) + local->torso->GetInternal(0);
  MpRemoteOnCollision(remote, MpCollisionMessage{0.05f, 3.0f, 0.0f});
  EXPECT_LT(local->torso->GetArmour(0) + local->torso->GetInternal(0), before);
  EXPECT_EQ(local->lastAttacker, static_cast<CQTargetable*>(remote));
  EXPECT_TRUE(local->netImpact.pending);
  // The impact is stamped with the current frame count, which lets the collision pass tell when it
  // arrived.
  EXPECT_EQ(local->netImpact.frame, local->frameCount);
  EXPECT_FLOAT_EQ(local->netImpact.vx, 3.0f);
  EXPECT_FLOAT_EQ(local->netImpact.vz, 0.0f);
  pilot->SetVehicle(nullptr);
}

// ---- a scripted stream, drawn ----

#ifdef MP_REMOTE_GOLDEN_DIR

class RemoteStreamGolden : public RemoteTrovTest {
 protected:
  static constexpr int kW = 160, kH = 120;
  static constexpr DPID kClient = 7, kRemoteHost = 50;
  // Multiplayer is stopped first, while the hooks, the pilot and the ground features are still
  // there; the base class then takes down the rest.
  void TearDown() override {
    MpStop();
    qDecShutdown();
    RemoteTrovTest::TearDown();
  }
  void Dispatch(DPID from, const uint8_t* bytes) {
    MpDispatch(from, reinterpret_cast<const NetMessageHeader*>(bytes));
  }
};

TEST_F(RemoteStreamGolden, ARemoteTrovMidStrideBesideACraterTheHostRelayed) {
  // This machine is a client; the host is the remote player.
  const MpNetHooks hooks{swallow, [] { return kClient; }, [] { return kRemoteHost; }};
  MpSetNetHooks(&hooks);
  gwNode* world = gridGround(kCentreX - 40, kCentreZ - 40, kCentreX + 40, kCentreZ + 40);
  qDecSetSaving(0);
  ASSERT_EQ(qDecInit(world), 0);
  MpStart();

  // The host's vehicle walks toward -z; its state messages come 7 a second,
  // the frames 30 a second.
  playerNames()[kRemoteHost] = "Corvin Ashdale";
  publish(kRemoteHost, configRecord());
  const float speed = 3.0f;
  alignas(NetMessageHeader) uint8_t bytes[kMpStateMostBytes];
  // Gives the host's true state at a moment: it starts 6 units beyond the centre and walks 3 units
  // a second, so after one second it is at +3. The velocity sent, -381 steps, agrees with that,
  // and dead reckoning between messages follows the same line.
  auto stateAtTime = [&](float seconds) {
    MpStateMessage m = stateAt({kCentreX, 0.0f, kCentreZ + 6.0f - speed * seconds});
    // Assigned and not ORed, so that walking replaces the standing state set by stateAt.
    m.flags = (5u << kMpStateStateShift);  // walking
    m.velocity[2] = int16_t(-speed * 127);
    m.throttle = 90;
    m.heading = 3.14159265f;  // facing -z
    return m;
  };
  ASSERT_EQ(MpWriteState(stateAtTime(0), bytes, sizeof bytes), 60);
  Dispatch(kRemoteHost, bytes);
  CQRemoteTrov* r = MpFindRemote(kRemoteHost);
  ASSERT_NE(r, nullptr);
  gwWorldAddChild(world, r->node);

  // A crater the host made and relayed appears here; one it did not relay does not.
  MpCraterMessage crater{0, -1, {kCentreX + 5.0f, 0.0f, kCentreZ - 4.0f}, 3.5f};
  ASSERT_EQ(MpWriteCrater(crater, bytes, sizeof bytes), 28);
  Dispatch(kRemoteHost, bytes);
  // The same crater is sent twice and differs only in its flag. The count of 0 after the first
  // proves that the flag decides, not the sender or the place.
  EXPECT_EQ(qDecFeatureCount(), 0);
  crater.flags = kMpCraterRelayed;
  ASSERT_EQ(MpWriteCrater(crater, bytes, sizeof bytes), 28);
  Dispatch(kRemoteHost, bytes);
  EXPECT_EQ(qDecFeatureCount(), 1);

  const float dt = 1.0f / 30;
  int frame = 0;
  for (; frame < 40; ++frame) {
    // Every fourth frame at 30 a second is 7.5 messages a second. Over 40 frames the last one goes
    // out at frame 36, and the final three frames run on dead reckoning alone.
    if (frame % 4 == 0) {
      ASSERT_EQ(MpWriteState(stateAtTime(frame * dt), bytes, sizeof bytes), 60);
      Dispatch(kRemoteHost, bytes);
    }
    // The whole frame update runs here, not just NetworkTick as in the smoothing tests, because
    // the picture needs the legs in mid-stride.
    r->Update(dt);
  }
  // It has walked with the stream: behind the last report, never ahead.
  EXPECT_LT(r->shown.z, kCentreZ + 6.0f - speed * 0.5f);
  // After the loop frame is 40, which is 1.33 seconds and puts the stream at +2. The shown
  // position must lie between +1.5 and +4.5, the half unit being slack for the prediction.
  EXPECT_GT(r->shown.z, kCentreZ + 6.0f - speed * frame * dt - 0.5f);

  walkertest::SunlitView view(world, kW, kH, 1.2f);
  view.Shoot(kCentreX - 16.0f, 12.0f, kCentreZ - 20.0f, -0.35f, 3.14159265f + 0.6f);
  EXPECT_EQ(trovtest::compareGolden(std::string(MP_REMOTE_GOLDEN_DIR) + "/remote_stream.trg", view.pixels, kW, kH), 0);
  // The node leaves the world before TearDown, where MpStop drops the remote Trov that owns it.
  gwWorldRemoveChild(world, r->node);
}

#endif

}  // namespace
