// What the player's Trov sends in a multiplayer game, byte for byte: the state
// message idle and with shots and zones, every 26th carrying all zones, the
// limits of shots and velocities, the state interval, the other kinds, and
// the chat line's trimming.
#include <gtest/gtest.h>
#include "TrovLib.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "../trovbody/walker_support.h"
#include "MpMessages.h"
#include "MultiplayerGame.h"
#include "MultiplayerStates.h"
#include "Pilot.h"
#include "qloc.h"
#include "TrovController.h"
#include "TrovNet.h"
#include "Weapon.h"
#include "WeaponGroups.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The two ids differ, so in most of these tests the player is a client; the time-up test becomes
// the host by returning kLocal for both hooks.
constexpr DPID kLocal = 21, kHost = 40;

// One message as it reached the send hook. The bytes are copied, so later checks do not depend on
// the sender's buffer.
struct Sent {
  Bytes bytes;
  bool guaranteed;
  DPID to;
  // The kind is the first two bytes, low byte first: 18, 0 reads as 18. Bytes 2 and 3 hold the
  // size.
  uint16_t type() const { return uint16_t(bytes[0] | bytes[1] << 8); }
};
// One list for the whole process, because capture has no fixture to write into. It outlives each
// test, so SetUp has to empty it.
std::vector<Sent>& sent() {
  static std::vector<Sent> list;
  return list;
}
// Stands in for the network's send. The id is 100 plus the count after the append, so the first
// message gets 101 and the 27th gets 127; it is never 0, the value SendNetworkMessage gives when
// nothing went out.
uint32_t capture(const void* m, uint32_t size, uint8_t guaranteed, DPID to) {
  const auto* p = static_cast<const uint8_t*>(m);
  sent().push_back({Bytes(p, p + size), guaranteed != 0, to});
  return 100 + uint32_t(sent().size());
}
// The sender's clock during a test. It moves only when a test writes through the reference, so
// which state messages are due does not hang on real time.
float& clockNow() {
  static float t = 0.0f;
  return t;
}

// Built byte by byte, so neither alignment nor the machine's byte order matters. The index is not
// checked: at + 3 must lie inside the message, which is why the tests assert a size before reading
// far into it.
uint32_t le32(const Bytes& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
// Signed, because velocities can be negative: the bytes 0x02, 0xFF give 0xFF02, which is -254.
int16_t le16(const Bytes& b, size_t at) { return int16_t(b[at] | b[at + 1] << 8); }
// Copies the bit pattern instead of converting the number, so a float that travelled unchanged
// compares equal with EXPECT_EQ.
float f32(const Bytes& b, size_t at) {
  const uint32_t v = le32(b, at);
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}

// Puts a multiplayer pilot, a hand-moved clock and a recording send hook around the walker tests'
// world, so that a test can drive a Trov and read what it would have sent.
class TrovNetTest : public walkertest::WalkerTest {
 protected:
  // The list and the clock are cleared before anything can send, and the hooks, the clock and the
  // pilot are all in place before MpStart. A failed assertion here skips the test's body, but
  // TearDown still runs, so that has to cope with an empty pilot.
  void SetUp() override {
    WalkerTest::SetUp();
    sent().clear();
    clockNow() = 0.0f;
    const MpNetHooks hooks{capture, [] { return kLocal; }, [] { return kHost; }};
    MpSetNetHooks(&hooks);
    TrovNetSetClock([] { return clockNow(); });
    TrovNetReset();
    ASSERT_EQ(qLocLoadLibrary("trov3Msg.dll"), 1);
    pilot = std::make_unique<CQPilot>("Orrin Vask");
    pilot->SetGameType(kGameMultiplayer);
    // A plain pointer to what the fixture owns; TearDown clears it before the pilot is destroyed.
    CurrentPilot = pilot.get();
    MpStart();
  }
  // Undoes SetUp from the end: the layer stops while its pilot and hooks still exist, and
  // CurrentPilot is emptied before the object behind it goes. The base class comes last.
  void TearDown() override {
    MpStop();
    CurrentPilot = nullptr;
    pilot.reset();
    TrovNetSetClock(nullptr);
    MpSetNetHooks(nullptr);
    qLocFreeLibrary();
    WalkerTest::TearDown();
  }
  // The state messages sent so far.
  std::vector<Bytes> states() const {
    // Copies of the messages, so the result stays valid when more are sent or the list is cleared.
    std::vector<Bytes> out;
    for (const Sent& s : sent())
      if (s.type() == kMpMsgState) out.push_back(s.bytes);
    return out;
  }
  // Ticks once at each state time of a game with no other players (0.5 s).
  void tickStates(CQTrov* t, int count) {
    // Ticks first and moves the clock afterwards, so the first message is due at the present time.
    // 27 rounds from 0 send at 0.0, 0.5 and so on up to 13.0, and leave the clock at 13.5. Halves
    // add up exactly in a float, so no tick falls just short of its time.
    for (int i = 0; i < count; ++i) {
      t->NetworkTick(0.5f);
      clockNow() += 0.5f;
    }
  }
  std::unique_ptr<CQPilot> pilot;
};

TEST_F(TrovNetTest, IdleStateIsSixtyBytesOfTheTrovsFields) {
  CQTrov* t = standing();
  ASSERT_NE(t, nullptr);
  // Velocities travel as whole numbers, 127 to the unit: 1 gives 127, -2 gives -254 and 100 gives
  // 12700, at bytes 16, 18 and 20.
  t->velocity = {1.0f, -2.0f, 100.0f};
  const int id = t->SendNetworkMessage(kMpMsgState, 0);
  ASSERT_EQ(sent().size(), 1u);
  const Sent& s = sent()[0];
  // The hook's own id comes back to the caller: 100 plus the one message sent.
  EXPECT_EQ(id, 101);
  EXPECT_FALSE(s.guaranteed);
  EXPECT_EQ(s.to, 0u);
  ASSERT_EQ(s.bytes.size(), 60u);
  EXPECT_EQ(le16(s.bytes, 2), 60);
  const float* p = t->GetWorldPosition();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(f32(s.bytes, 4), p[0]);
  EXPECT_EQ(f32(s.bytes, 8), p[1]);
  EXPECT_EQ(f32(s.bytes, 12), p[2]);
  EXPECT_EQ(le16(s.bytes, 16), 127);
  EXPECT_EQ(le16(s.bytes, 18), -254);
  EXPECT_EQ(le16(s.bytes, 20), 12700);
  EXPECT_EQ(le16(s.bytes, 22), 0);
  EXPECT_EQ(le16(s.bytes, 38), 0);
  // The flag word is the last four of the 60 bytes. Bits 2 to 5 hold the low four bits of the
  // state, bits 11 to 17 the number of shots and bits 18 to 21 the number of zones; the shots or
  // zones themselves start at byte 60.
  const uint32_t flags = le32(s.bytes, 56);
  EXPECT_EQ((flags >> 11) & 0x7F, 0u);
  EXPECT_EQ((flags >> 18) & 0xF, 0u);
  EXPECT_EQ((flags >> 2) & 0xF, uint32_t(t->state & 15));
  EXPECT_NE(flags & kMpStateUnfollowed, 0u);  // no camera follows it here
  EXPECT_NE(flags & kMpStateLegLost, 0u);     // no leg lost: the bit reads "not the left leg"
}

TEST_F(TrovNetTest, HeadingTravelsAsHalfTheTurn) {
  CQTrov* t = standing();
  ASSERT_NE(t, nullptr);
  const QVec3 at{kCentreX, 0.0f, kCentreZ};
  // A quarter turn, 1.571, must arrive as 0.785 at byte 24; sent whole it would miss the tolerance
  // by far.
  t->SetPlacement(&at, 3.14159265f / 2.0f);
  t->SendNetworkMessage(kMpMsgState, 0);
  ASSERT_EQ(sent().size(), 1u);
  EXPECT_NEAR(f32(sent()[0].bytes, 24), 0.785f, 1e-3f);
}

TEST_F(TrovNetTest, ControlsAndFlagsComeFromTheController) {
  CQTrov* t = standing();
  ASSERT_NE(t, nullptr);
  // Lives on the stack, so the Trov may point to it only until the message has been built.
  CQTrovController c;
  // Axes are scaled by 127 and cut toward zero: -0.5 is -63.5 and becomes -63, while 0.75 is 95.25
  // and becomes 95. Had the throttle's target been sent, byte 37 would read 127.
  c.turnTarget = -0.5f;
  c.throttle = 0.75f;
  c.throttleTarget = 1.0f;  // the target does not travel, the smoothed throttle does
  c.twist = 0.25f;
  CQController* was = t->controller;
  t->controller = &c;
  t->crouching = 1;
  t->amsActive = 1;
  t->narcTimer = 2.0f;
  t->targetFlags |= kTargetLongRangeRadar;
  t->legLoss = 0;  // the left leg
  t->SendNetworkMessage(kMpMsgState, 0);
  // Put back before the first ASSERT, which may leave the test at once and would otherwise leave
  // the Trov with a pointer to a dead controller.
  t->controller = was;
  ASSERT_EQ(sent().size(), 1u);
  const Bytes& b = sent()[0].bytes;
  EXPECT_EQ(int8_t(b[36]), -63);
  EXPECT_EQ(int8_t(b[37]), 95);
  const uint32_t flags = le32(b, 56);
  EXPECT_NE(flags & kMpStateTwist, 0u);
  EXPECT_NE(flags & kMpStateCrouched, 0u);
  EXPECT_NE(flags & kMpStateAntiMissile, 0u);
  EXPECT_NE(flags & kMpStateJetRecharge, 0u);
  EXPECT_NE(flags & kMpStateRadarAlert, 0u);
  // The one flag that reads the other way round: losing the left leg clears it, while the idle
  // Trov with both legs has it set.
  EXPECT_EQ(flags & kMpStateLegLost, 0u);
  EXPECT_EQ(flags & kMpStateBooster, 0u);
}

TEST_F(TrovNetTest, VelocitiesAndAxesAreHeldAtTheirLimits) {
  // The fraction is cut toward zero on both sides: 0.999 is 126.87 and gives 126, and -0.999 gives
  // -126. 258 still fits as 32766; 258.1 would be 32778 and is held at 32767. NAN becomes 0, as a
  // plain conversion of it to an integer has no defined result.
  struct {
    float v;
    int16_t wire;
  } const velocities[] = {{0.0f, 0},         {1.0f, 127},        {-1.0f, -127},     {0.999f, 126},
                          {-0.999f, -126},   {258.0f, 32766},    {258.1f, 32767},   {300.0f, 32767},
                          {-300.0f, -32768}, {1e30f, 32767},     {NAN, 0}};
  for (const auto& c : velocities) EXPECT_EQ(TrovNetVelocity(c.v), c.wire) << c.v;
  // The lower limit is -127 and not the type's own -128, so full deflection is equally large both
  // ways.
  struct {
    float v;
    int8_t wire;
  } const axes[] = {{0.5f, 63}, {-0.5f, -63}, {1.0f, 127}, {2.0f, 127}, {-1.5f, -127}, {NAN, 0}};
  for (const auto& c : axes) EXPECT_EQ(TrovNetAxis(c.v), c.wire) << c.v;
  // A fast Trov never reads as one running backward.
  CQTrov* t = standing();
  ASSERT_NE(t, nullptr);
  // 400 times 127 is 50800. Cut to 16 bits that would read as -14736, motion the other way, so the
  // value has to be held at the limit before it is narrowed.
  t->velocity = {400.0f, 0.0f, -400.0f};
  t->SendNetworkMessage(kMpMsgState, 0);
  ASSERT_EQ(sent().size(), 1u);
  EXPECT_EQ(le16(sent()[0].bytes, 16), 32767);
  EXPECT_EQ(le16(sent()[0].bytes, 20), -32768);
}

TEST_F(TrovNetTest, EveryTwentySixthStateCarriesAllZones) {
  CQTrov* t = standing();
  ASSERT_NE(t, nullptr);
  // One more than a full cycle, so that the message after the complete one is seen as well.
  tickStates(t, 27);
  const std::vector<Bytes> s = states();
  ASSERT_EQ(s.size(), 27u);
  // Indices 0 to 24 are the first 25 messages; the 26th, at index 25, is the complete one, and
  // index 26 is idle again.
  for (int i = 0; i < 25; ++i) EXPECT_EQ(s[size_t(i)].size(), 60u) << i;
  // Eight records of four bytes behind the 60: 60 + 32 = 92. Each starts with its zone's number,
  // so zone 8 stands at byte 88.
  ASSERT_EQ(s[25].size(), 92u);
  EXPECT_EQ((le32(s[25], 56) >> 18) & 0xF, 8u);
  for (int z = 1; z <= 8; ++z) EXPECT_EQ(s[25][size_t(60 + 4 * (z - 1))], z);
  EXPECT_EQ(s[26].size(), 60u);
  // The id of the last state send is kept, not yet delivered.
  EXPECT_EQ(t->lastStateId, 100u + uint32_t(sent().size()));
  EXPECT_FALSE(t->stateDelivered);
}

TEST_F(TrovNetTest, ZoneRecordsCarryTheMarkedZonesInOrder) {
  CQTrov* t = standing();
  ASSERT_NE(t, nullptr);
  ASSERT_NE(t->torso, nullptr);
  // These two show up in zone 7's record: its number, the internal value of part 1, then the
  // armour of parts 1 and 4. The fractions 0.5 and 0.25 travel as 128 and 64.
  t->torso->SetArmour(0.5f, 1);
  t->torso->SetArmour(0.25f, 4);
  // Marking a zone sends nothing by itself; it waits for the next state message. 7 is marked
  // before 2 on purpose, as the records must come out by zone number and not in the order of
  // marking.
  t->SendNetworkMessage(kMpMsgZoneDirty, 7);
  t->SendNetworkMessage(kMpMsgZoneDirty, 2);
  t->SendNetworkMessage(kMpMsgZoneDirty, 9);  // a hand: counted, its record stays zero
  t->SendNetworkMessage(kMpMsgZoneDirty, 40);  // no such bit
  t->SendNetworkMessage(kMpMsgState, 0);
  ASSERT_EQ(sent().size(), 1u);
  const Bytes& b = sent()[0].bytes;
  // Zones 2, 7 and 9 make three records: 60 + 3 * 4 = 72. Number 40 adds none.
  ASSERT_EQ(b.size(), 72u);
  EXPECT_EQ((le32(b, 56) >> 18) & 0xF, 3u);
  EXPECT_EQ(b[60], 2);
  EXPECT_EQ(b[64], 7);
  EXPECT_EQ(b[65], MpEncodeFraction(t->torso->GetInternal(1)));
  EXPECT_EQ(b[66], 128);
  EXPECT_EQ(b[67], 64);
  EXPECT_EQ(le32(b, 68), 0u);
  // Sending uses the marks up; if they stayed, every later message would repeat the same zones.
  EXPECT_EQ(t->netDirty, 0u);
  // The next one is idle again.
  t->SendNetworkMessage(kMpMsgState, 0);
  EXPECT_EQ(sent()[1].bytes.size(), 60u);
}

TEST_F(TrovNetTest, AtMost127ShotsTravelAndTheRestWait) {
  CQTrov* t = standing();
  ASSERT_NE(t, nullptr);
  // The fields go into one byte each: the slot in the low four bits, the trigger state from bit 4
  // and the last one, the lock, as 0x40. 200 shots need two messages, 127 and then 73, and the
  // third message shows that nothing is sent twice.
  for (int i = 0; i < 200; ++i) t->netShots.push_back({i % 16, i % 4, 0, i % 2 == 1});
  t->SendNetworkMessage(kMpMsgState, 0);
  t->SendNetworkMessage(kMpMsgState, 0);
  t->SendNetworkMessage(kMpMsgState, 0);
  ASSERT_EQ(sent().size(), 3u);
  const Bytes& first = sent()[0].bytes;
  ASSERT_EQ(first.size(), 60u + 127u);
  // 127 is the most that seven bits hold. A count of 128 would carry into bit 18, where the number
  // of zones begins, and the receiver would misread what follows.
  EXPECT_EQ((le32(first, 56) >> 11) & 0x7F, 127u);
  EXPECT_EQ((le32(first, 56) >> 18) & 0xF, 0u);  // the count did not spill into d
  EXPECT_EQ(first[60], 0x00);
  // Shot 1 has slot 1, trigger state 1 and a lock: 0x01, 0x10 and 0x40.
  EXPECT_EQ(first[61], 0x01 | 0x10 | 0x40);
  // Shot 126 has slot 14, trigger state 2 and no lock, which gives 0x2E.
  EXPECT_EQ(first[60 + 127 - 1], (126 % 16) | ((126 % 4) << 4));
  const Bytes& second = sent()[1].bytes;
  ASSERT_EQ(second.size(), 60u + 73u);
  // The second message goes on with shot 127, so the cut neither drops nor repeats one: slot 15,
  // trigger state 3 and a lock make 0x7F.
  EXPECT_EQ(second[60], (127 % 16) | ((127 % 4) << 4) | 0x40);
  EXPECT_EQ(sent()[2].bytes.size(), 60u);
  EXPECT_TRUE(t->netShots.empty());
}

TEST_F(TrovNetTest, ShotsOfAWeaponAreQueuedAndCounted) {
  CQTrov* t = standing();
  ASSERT_NE(t, nullptr);
  ASSERT_NE(t->weaponGroups, nullptr);
  CQTrov* other = make("walker02");
  ASSERT_NE(other, nullptr);
  CQWeapon plain(t->weaponGroups, nullptr, 9);
  CQWeapon locked(t->weaponGroups, nullptr, 21);  // only four bits of slot travel
  locked.locked = 1;
  locked.lockedEntity = static_cast<CQEntityNode*>(other);
  // The trigger's state is noted when the shot is queued. By the time the state message goes out
  // the group is already released, yet the first shot must still say held.
  t->weaponGroups->triggerState = kTriggerHeld;
  t->SendNetworkMessage(kMpMsgShot, 0, &plain);
  t->weaponGroups->triggerState = kTriggerReleased;
  t->SendNetworkMessage(kMpMsgShot, 0, &locked);
  // A shot without a weapon is neither queued nor counted.
  t->SendNetworkMessage(kMpMsgShot, 0, nullptr);
  ASSERT_EQ(t->netShots.size(), 2u);
  EXPECT_EQ(pilot->GetMultiplayerGame(true)->shotsFired, 2);
  // A Trov that is no other player's vehicle gives no target player.
  EXPECT_EQ(t->netShots[1].target, 0u);
  t->SendNetworkMessage(kMpMsgState, 0);
  ASSERT_EQ(sent().size(), 1u);
  ASSERT_EQ(sent()[0].bytes.size(), 62u);
  EXPECT_EQ(sent()[0].bytes[60], 9 | (kTriggerHeld << 4));
  // Slot 21 travels as 5. Without the mask its bit 4 would land in the trigger's field.
  EXPECT_EQ(sent()[0].bytes[61], (21 & 15) | (kTriggerReleased << 4) | 0x40);
}

TEST_F(TrovNetTest, OtherKindsAndTheirDelivery) {
  CQTrov* t = standing();
  ASSERT_NE(t, nullptr);
  EXPECT_NE(t->SendNetworkMessage(kMpMsgRespawn, 0), 0);
  EXPECT_NE(t->SendNetworkMessage(kMpMsgDeath, 0, nullptr), 0);
  EXPECT_NE(t->SendNetworkMessage(kMpMsgAnimation, 6), 0);
  EXPECT_NE(t->SendNetworkMessage(kMpMsgRoundStatus, 0, pilot->GetMultiplayerGame(true)), 0);
  // An unknown kind returns 0 and reaches no one, so five calls leave four messages.
  EXPECT_EQ(t->SendNetworkMessage(99, 0), 0);
  ASSERT_EQ(sent().size(), 4u);
  const float* p = t->GetWorldPosition();
  // In the order of the calls above. The sizes include the four header bytes: a respawn adds a
  // position, a death the ids of victim and killer, an animation its number. Respawn and death are
  // sent guaranteed, the other two are not.
  struct {
    uint16_t type;
    size_t size;
    bool guaranteed;
  } const expected[] = {{18, 16, true}, {19, 12, true}, {23, 8, false}, {17, 12, false}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(sent()[i].type(), expected[i].type);
    EXPECT_EQ(sent()[i].bytes.size(), expected[i].size);
    EXPECT_EQ(le16(sent()[i].bytes, 2), int16_t(expected[i].size));
    EXPECT_EQ(sent()[i].guaranteed, expected[i].guaranteed) << expected[i].type;
    EXPECT_EQ(sent()[i].to, 0u);
  }
  EXPECT_EQ(f32(sent()[0].bytes, 4), p[0]);
  EXPECT_EQ(f32(sent()[0].bytes, 12), p[2]);
  // Death without an attacker: the player killed itself.
  EXPECT_EQ(le32(sent()[1].bytes, 4), kLocal);
  EXPECT_EQ(le32(sent()[1].bytes, 8), kLocal);
  EXPECT_EQ(le32(sent()[2].bytes, 4), 6u);
  // An attacker that is no other player's vehicle does not take the credit.
  CQTrov* other = make("walker02");
  ASSERT_NE(other, nullptr);
  t->SendNetworkMessage(kMpMsgDeath, 0, other);
  EXPECT_EQ(le32(sent().back().bytes, 8), kLocal);
}

TEST_F(TrovNetTest, NothingOutsideARunningLayerOrAGame) {
  CQTrov* t = standing();
  ASSERT_NE(t, nullptr);
  // With the layer stopped a state message returns 0, and a damaged zone is not even marked, so no
  // stale mark waits for the next game.
  MpStop();
  EXPECT_EQ(t->SendNetworkMessage(kMpMsgState, 0), 0);
  t->SendNetworkMessage(kMpMsgZoneDirty, 3);
  EXPECT_EQ(t->netDirty, 0u);
  t->NetworkTick(0.1f);
  EXPECT_TRUE(sent().empty());
  // Now the layer runs but the game type is wrong, which must be enough to keep the tick silent.
  MpStart();
  pilot->SetGameType(kGameSandbox);
  t->NetworkTick(0.1f);
  EXPECT_TRUE(sent().empty());
  pilot->SetGameType(kGameMultiplayer);
  // Longer than the longest interval, 0.5 s, so a state message is due whatever the silent ticks
  // did to the timing.
  clockNow() += 1.0f;
  t->NetworkTick(0.1f);
  EXPECT_EQ(states().size(), 1u);
}

// The host's clock runs out: the round's state at time up follows the rules
// of time up, so a tied one-base attack goes to the defenders (it went to
// overtime for ever while the decision was asked of a running round).
TEST_F(TrovNetTest, TheHostsTimeUpDecidesTheRoundAsTimeUp) {
  CQTrov* t = standing();
  ASSERT_NE(t, nullptr);
  // The local id and the host's id are the same here, which makes this player the host, the one
  // who decides the round.
  const MpNetHooks asHost{capture, [] { return kLocal; }, [] { return kLocal; }};
  MpSetNetHooks(&asHost);
  constexpr DPID kOther = 22, kDefenders = 300, kAttackers = 301;
  struct Case {
    const char* what;
    int kind;
    bool teams;
    int localKills;
    int state;  // at time up
  } const cases[] = {
      {"one base, tied: the defenders held", 3, true, 0, kMpRoundTimeUp},
      {"two bases, tied: overtime", 4, true, 0, kMpRoundOvertime},
      {"deathmatch, tied: overtime", 0, false, 0, kMpRoundOvertime},
      {"deathmatch with a leader", 0, false, 1, kMpRoundTimeUp},
  };
  CQMultiplayerGame* game = pilot->GetMultiplayerGame(true);
  ASSERT_NE(game, nullptr);
  // One Trov and one game serve all cases, so players, teams and the round's state are wiped
  // first; leftover kills would break a tie.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    game->ClearPlayers();
    game->ClearTeams();
    game->ResetRoundState();
    game->gameKind = c.kind;
    game->teamGame = c.teams ? 1 : 0;
    // The limit is in minutes, 0.04 * 60 = 2.4, so a single tick reaches the decision without
    // moving the clock.
    game->timeLimit = 0.04f;  // 2.4 s: under the 3 s of time up from the start
    game->AddPlayer(kLocal, "Orrin Vask");
    game->AddPlayer(kOther, "Tebb Moran");
    if (c.teams) {
      // Side 2 defends and side 1 attacks. The local player is put with the attackers, so the tied
      // one-base case is decided against the host's own team.
      game->AddTeam(kDefenders, "Salt Lanterns")->side = 2;
      game->AddTeam(kAttackers, "Ashen Wolves")->side = 1;
      game->FindPlayer(kLocal)->teamId = kAttackers;
      game->FindPlayer(kOther)->teamId = kDefenders;
    }
    // The other player stays at no kills, so 0 is a tie and 1 makes the local player the leader.
    game->SetKills(kLocal, c.localKills);
    // Leaves only this case's messages, so a round status found below cannot come from the case
    // before.
    sent().clear();
    t->NetworkTick(0.1f);
    EXPECT_EQ(game->roundState, c.state);
    // Announced at once, guaranteed, and heard by the host itself.
    const Sent* status = nullptr;
    // Searches by kind, since a state message may go out in the same tick. The pointer leads into
    // the list and holds only while nothing more is sent.
    for (const Sent& m : sent())
      if (m.type() == kMpMsgRoundStatus) status = &m;
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(le32(status->bytes, 4), uint32_t(c.state));
    EXPECT_TRUE(status->guaranteed);
    // Overtime must leave the round running; only time up ends it.
    EXPECT_EQ(game->roundOver != 0, c.state == kMpRoundTimeUp);
  }
}

TEST(TrovNetInterval, ByPlayersOnTheFirstThreeConnectionKinds) {
  // Indexed by the number of players: messages come fastest with two to four and thin out as more
  // join, from 1/7 s up to 1/2 s.
  const float byPlayers[10] = {0.5f, 0.5f, 1.0f / 7, 1.0f / 7, 1.0f / 7, 0.2f, 0.25f, 2.0f / 7, 1.0f / 3, 0.5f};
  for (int kind = 0; kind <= 2; ++kind)
    for (int n = 0; n <= 9; ++n) EXPECT_FLOAT_EQ(TrovStateInterval(n, kind), byPlayers[n]) << n << " on " << kind;
  // Any other connection kind, even a negative one, gets a fixed quarter second however many play.
  for (int n = 0; n <= 9; ++n) {
    EXPECT_FLOAT_EQ(TrovStateInterval(n, 3), 0.25f);
    EXPECT_FLOAT_EQ(TrovStateInterval(n, -1), 0.25f);
  }
  // Beyond the table's end the last interval holds; the count must not index past it.
  EXPECT_FLOAT_EQ(TrovStateInterval(12, 2), 0.5f);
}

TEST(TrovNetChat, TheTypedTextTrimmed) {
  // The text starts after the first '>', so a later one stays part of it, and a line without any
  // is taken whole. Blanks and tabs go at both ends, and the rest is cut at 40 characters: the
  // long line has 43 and loses XYZ.
  struct {
    const char* line;
    const char* text;
  } const cases[] = {
      {"CHAT ALL> hello", "hello"},
      {"CHAT ALL>   flank left   ", "flank left"},
      {"CHAT TEAM>\t go \t", "go"},
      {"CHAT ALL>     ", ""},
      {"CHAT ALL>", ""},
      {"CHAT ALL> a>b", "a>b"},
      {"CHAT ALL> 0123456789012345678901234567890123456789XYZ", "0123456789012345678901234567890123456789"},
      {"no prompt", "no prompt"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(TrovChatTakeLine(c.line), c.text) << c.line;
  EXPECT_EQ(TrovChatTakeLine(nullptr), "");
}

}  // namespace

namespace {

// A controller that lets the Trov's update run to its end.
class DrivingController : public walkertest::HeldController {
 public:
  // The nonzero result keeps the Trov's update from stopping early, so it gets as far as the
  // network tick.
  int Update(float) override { return 1; }
};

// The player's own Trov: its update ticks the sender, its death and its
// animations are told.
class PlayerTrovNetTest : public TrovNetTest {
 protected:
  // Makes the standing Trov the pilot's own vehicle. It hands back null for the test to assert on,
  // because ASSERT cannot be used in a function that returns a value.
  CQTrov* player() {
    CQTrov* t = standing();
    if (!t) return nullptr;
    t->controller = &driving;
    pilot->SetVehicle(t);
    return t;
  }
  void TearDown() override {
    // The pilot lets go of the vehicle before the base class destroys the pilot and then the
    // world.
    pilot->SetVehicle(nullptr);
    TrovNetTest::TearDown();
  }
  // A member rather than a local, so it outlives the Trov that points to it through the whole of
  // TearDown.
  DrivingController driving;
};

TEST_F(PlayerTrovNetTest, UpdateDeathAndAnimationsAreTold) {
  CQTrov* t = player();
  ASSERT_NE(t, nullptr);
  t->Update(1.0f / 30.0f);
  ASSERT_EQ(states().size(), 1u);
  // Only the player's own Trov speaks for the player.
  CQTrov* other = make("walker02");
  ASSERT_NE(other, nullptr);
  // A state message is overdue from here on, so the unchanged count shows that the other Trov's
  // death sends nothing at all.
  clockNow() += 1.0f;
  other->Die();
  EXPECT_EQ(sent().size(), 1u);
  t->StartAnimation(6, true);
  t->Die();
  ASSERT_EQ(sent().size(), 3u);
  if (t->specials[6]) {
    EXPECT_EQ(sent()[1].type(), kMpMsgAnimation);
    EXPECT_EQ(sent()[2].type(), kMpMsgDeath);
  } else {
    EXPECT_EQ(sent()[1].type(), kMpMsgDeath);
  }
}

// A beam that starts firing queues its shot for the next state message, as a
// projectile's launch does.
TEST_F(PlayerTrovNetTest, ABeamStartingToFireQueuesItsShot) {
  CQTrov* t = player();
  ASSERT_NE(t, nullptr);
  walkertest::loadFixtureWeapons(walkertest::testWorld());
  CQWeaponGroups* groups = t->weaponGroups;
  // Leaves the beam as the group's only weapon.
  groups->RemoveAllWeapons();
  CQWeapon* beam = groups->AddConfiguredWeapon(TrovLibFindWeapon("ERLaser_Medium"), 0, 0);
  ASSERT_NE(beam, nullptr);
  ASSERT_TRUE(beam->IsBeam());
  t->netShots.clear();
  QVec3 at{0, 0, 0};
  TrovGetPosition(t, &at);
  const QVec3 ahead{at.x, at.y + 5.0f, at.z - 60.0f};
  groups->SetAimPoint(&ahead);
  ASSERT_TRUE(beam->Pull());
  // The shot waits in the queue as soon as the trigger is pulled, before any state message goes
  // out.
  ASSERT_EQ(t->netShots.size(), 1u);
  EXPECT_EQ(t->netShots[0].slot, beam->slot);
  beam->Release();
  walkertest::unloadFixtureWeapons();
}

TEST_F(PlayerTrovNetTest, ChatWindowSendsTheTrimmedLineAndCloses) {
  CQTrov* t = player();
  ASSERT_NE(t, nullptr);
  t->OpenChatWindow(true);
  ASSERT_NE(t->chatWindow, nullptr);
  EXPECT_EQ(std::string(t->chatWindow->GetCurrentLineText()), t->chatWindow->Prompt());
  // These nine characters count toward the limit of 40 with their blanks, so only 31 of the 50
  // that follow are taken.
  for (const char* c = "  ridge  "; *c; ++c) t->chatWindow->OnChar(*c, 0);
  // No more than 40 characters fit the line.
  for (int i = 0; i < 50; ++i) t->chatWindow->OnChar('x', 0);
  EXPECT_EQ(std::strlen(t->chatWindow->GetCurrentLineText()), t->chatWindow->Prompt().size() + 40);
  // Character 13 is Enter. It sends the text at once but only marks the window as finished; the
  // next network tick removes it.
  t->chatWindow->OnChar(13, 0);
  EXPECT_TRUE(t->chatWindow->finished);
  ASSERT_EQ(sent().size(), 1u);
  MpChatMessage m;
  ASSERT_TRUE(MpReadChat(sent()[0].bytes.data(), sent()[0].bytes.size(), &m));
  // The two leading blanks are trimmed, while those after the word are now inside the text and
  // stay: 38 characters of the 40 typed.
  EXPECT_EQ(m.text, "ridge  " + std::string(31, 'x'));
  EXPECT_EQ(m.flags, 0u);
  t->NetworkTick(0.1f);
  EXPECT_EQ(t->chatWindow, nullptr);
  // A line of blanks sends nothing but closes the window all the same.
  t->OpenChatWindow(false);
  ASSERT_NE(t->chatWindow, nullptr);
  for (const char* c = "    "; *c; ++c) t->chatWindow->OnChar(*c, 0);
  t->chatWindow->OnChar(13, 0);
  const size_t before = sent().size();
  clockNow() = -100.0f;  // no state message due
  t->NetworkTick(0.1f);
  EXPECT_EQ(t->chatWindow, nullptr);
  EXPECT_EQ(sent().size(), before);
}

TEST_F(PlayerTrovNetTest, ChatCommandsOpenTheWindow) {
  CQTrov* t = player();
  ASSERT_NE(t, nullptr);
  t->HandleCommand(127);
  ASSERT_NE(t->chatWindow, nullptr);
  EXPECT_TRUE(t->chatWindow->toAll);
  EXPECT_EQ(t->chatWindow->Prompt(), "CHAT ALL> ");
  // Without a team there is nobody but everybody to talk to.
  t->HandleCommand(126);
  ASSERT_NE(t->chatWindow, nullptr);
  EXPECT_TRUE(t->chatWindow->toAll);
  // Closing directly takes effect at once, without waiting for a tick as Enter does.
  t->CloseChatWindow();
  EXPECT_EQ(t->chatWindow, nullptr);
}

TEST_F(PlayerTrovNetTest, DeliveryOfTheLastStateIsNoted) {
  CQTrov* t = player();
  ASSERT_NE(t, nullptr);
  t->NetworkTick(0.1f);
  ASSERT_NE(t->lastStateId, 0u);
  PlatNetSysMsg sys{};
  sys.kind = PlatNetSysKind::SendComplete;
  // A completion for some other id must not count as delivery of the state.
  sys.sendId = t->lastStateId + 1;  // another message
  sys.sendMs = 17;
  // The handler is given only the header; the id and the duration are reached through the pointer
  // that goes with it, so sys can be changed between the two calls.
  QNetSysRefMessage ref{{kQNetMsgSendComplete, 8}, &sys};
  MpOnSendComplete(kLocal, &ref.header);
  EXPECT_FALSE(t->stateDelivered);
  sys.sendId = t->lastStateId;
  MpOnSendComplete(kLocal, &ref.header);
  EXPECT_TRUE(t->stateDelivered);
  EXPECT_EQ(MpLastStateSendDuration(), 17u);
}

}  // namespace
