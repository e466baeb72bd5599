// The in-mission messages on the wire: every type written byte for byte and
// read back, malformed sizes and counts refused, and who may send what.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "MpMessages.h"
#include "MultiplayerStates.h"
#include "qdec.h"
#include "inputs_mp.h"
#include "trov_test.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Expected bytes spelled field by field.
struct Wire {
  Bytes b;
  // Each call returns the object itself, so a whole message can be spelled as one chain in wire
  // order.
  Wire& u8(uint8_t v) {
    b.push_back(v);
    return *this;
  }
  // Low byte first: 0x1234 becomes 34 12. The wider helpers build on this one, so the byte order
  // is decided here and does not depend on the machine running the test.
  Wire& u16(uint16_t v) { return u8(uint8_t(v)).u8(uint8_t(v >> 8)); }
  Wire& u32(uint32_t v) { return u16(uint16_t(v)).u16(uint16_t(v >> 16)); }
  // The bit pattern is copied rather than the value converted, so 1.0f goes out as 0x3F800000,
  // again low byte first.
  Wire& f32(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return u32(v);
  }
  // Spells the padding and the trailing zero bytes explicitly, so that a writer leaving them unset
  // fails the comparison.
  Wire& zeros(int n) {
    b.insert(b.end(), size_t(n), 0);
    return *this;
  }
};

// Runs one writer into a scratch buffer and keeps as many bytes as it reports. A refusal (0 or
// less) comes back as an empty vector, which matches no expected layout.
template <typename M>
Bytes written(const M& m, int (*write)(const M&, uint8_t*, int)) {
  // The 0xCD filling makes a byte that the writer skipped visible: zeroed memory would hide
  // forgotten padding.
  Bytes out(400, 0xCD);
  const int n = write(m, out.data(), int(out.size()));
  out.resize(size_t(n > 0 ? n : 0));
  return out;
}

// The state message holds only pointers to its shots and zones, so their bytes live at namespace
// scope and outlast each copy of the message.
const uint8_t kShots[3] = {0x05, 0x12 | 0x40, 0x3F};
// Two zone records of four bytes each.
const uint8_t kZones[8] = {1, 255, 128, 0, 7, 10, 20, 30};

// The base for the state cases, with a different value in nearly every field so that swapped
// fields show. Its flags leave bits 11 to 21 clear, where the writer puts the shot and zone
// counts.
MpStateMessage sampleState() {
  MpStateMessage m;
  m.position[0] = 100.5f, m.position[1] = -2.0f, m.position[2] = 3.25f;
  m.velocity[0] = -300, m.velocity[1] = 0, m.velocity[2] = 32767;
  m.heading = 0.785f;
  m.torso[0] = 0.1f, m.torso[1] = -0.2f;
  m.turn = -127, m.throttle = 64;
  m.aim[0] = 1.0f, m.aim[1] = 2.0f, m.aim[2] = 3.0f;
  m.target = 0x01020304;
  m.flags = 0x80000005;
  m.shots = kShots, m.shotCount = 3;
  m.zones = kZones, m.zoneCount = 2;
  return m;
}

// The fixed 60 bytes in front of shots and zones, matching sampleState() field by field. The two
// pairs of zeros, at offsets 22 and 38, bring the next float back to a multiple of four; the turn
// of -127 appears as 0x81. Size and flags are parameters because they change with what follows the
// head.
Bytes stateHead(uint16_t size, uint32_t flags) {
  Wire w;
  w.u16(15).u16(size).f32(100.5f).f32(-2.0f).f32(3.25f).u16(uint16_t(-300)).u16(0).u16(32767).zeros(2);
  w.f32(0.785f).f32(0.1f).f32(-0.2f).u8(0x81).u8(64).zeros(2).f32(1).f32(2).f32(3).u32(0x01020304).u32(flags);
  return w.b;
}

Bytes plus(Bytes a, const uint8_t* p, size_t n) {
  a.insert(a.end(), p, p + n);
  return a;
}

// The kind sits in byte 0, and from byte 4 on each byte holds its own index, so a copy that is
// shifted or ends early differs from the original.
QAnimActivationRecord animRecord(uint32_t kind) {
  QAnimActivationRecord r{};
  r.bytes[0] = uint8_t(kind);
  for (int i = 4; i < kQAnimRecordBytes; ++i) r.bytes[i] = uint8_t(i);
  return r;
}

// One message in both directions: write() must give the expected bytes, and readBack() must turn
// those bytes into a message that writes the same bytes again.
struct WireCase {
  const char* name;
  std::function<Bytes()> write;
  Bytes expected;
  std::function<Bytes(const Bytes&)> readBack;  // reads the expected bytes and writes them again
};
// GoogleTest prints the parameter through this overload, so a failing case shows its name.
void PrintTo(const WireCase& c, std::ostream* os) { *os << c.name; }

// Builds a case's readBack from a reader and writer pair. A refused read yields no bytes and so
// fails the comparison. The message is written again while the input is still alive, which a state
// message needs because its shots and zones point into that input.
template <typename M>
std::function<Bytes(const Bytes&)> again(bool (*read)(const uint8_t*, size_t, M*),
                                         int (*write)(const M&, uint8_t*, int)) {
  return [=](const Bytes& in) {
    M m;
    if (!read(in.data(), in.size(), &m)) return Bytes{};
    return written(m, write);
  };
}

// The well-formed messages. badCases() also starts from this list, so a fixed-size type added here
// gets its one-byte-short and one-byte-long refusals too, unless badCases() skips that type.
std::vector<WireCase> wireCases() {
  std::vector<WireCase> v;
  {
    // The writers below capture their message by value, because these locals are gone by the time
    // the tests run.
    MpStateMessage idle = sampleState();
    idle.shots = nullptr, idle.shotCount = 0, idle.zones = nullptr, idle.zoneCount = 0;
    v.push_back({"state idle", [=] { return written(idle, MpWriteState); }, stateHead(60, 0x80000005),
                 again(MpReadState, MpWriteState)});
    // The counts go into bits 11-17 and 18-21 whatever the flags said.
    MpStateMessage full = sampleState();
    // Every count bit is set beforehand, so a writer that merely ORs its counts in would send 127
    // shots and 15 zones instead of 3 and 2.
    full.flags |= (0x7Fu << 11) | (0xFu << 18);
    // Works out to 0x80081805. The size is 60 for the head, 3 for the shots and 2 * 4 for the
    // zones: 71.
    const uint32_t flags = 0x80000005u | (3u << 11) | (2u << 18);
    v.push_back({"state with shots and zones", [=] { return written(full, MpWriteState); },
                 plus(plus(stateHead(71, flags), kShots, 3), kZones, 8), again(MpReadState, MpWriteState)});
    // Without shots the zone records start at offset 60, with no gap left for the missing shots:
    // 60 + 4 = 64 bytes.
    MpStateMessage zonesOnly = sampleState();
    zonesOnly.shots = nullptr, zonesOnly.shotCount = 0, zonesOnly.zoneCount = 1;
    v.push_back({"state with zones right after the head", [=] { return written(zonesOnly, MpWriteState); },
                 plus(stateHead(64, 0x80000005u | (1u << 18)), kZones, 4), again(MpReadState, MpWriteState)});
  }
  v.push_back({"probe", [] { return written(MpProbeMessage{7, -1, 33, 4000000000u}, MpWriteProbe); },
               Wire().u16(16).u16(20).u32(7).u32(0xFFFFFFFF).u32(33).u32(4000000000u).b,
               again(MpReadProbe, MpWriteProbe)});
  v.push_back({"round status",
               [] { return written(MpRoundStatusMessage{3, 2.5f}, MpWriteRoundStatus); },
               Wire().u16(17).u16(12).u32(3).f32(2.5f).b, again(MpReadRoundStatus, MpWriteRoundStatus)});
  v.push_back({"respawn", [] { return written(MpRespawnMessage{{1.5f, -2.5f, 1e6f}}, MpWriteRespawn); },
               Wire().u16(18).u16(16).f32(1.5f).f32(-2.5f).f32(1e6f).b, again(MpReadRespawn, MpWriteRespawn)});
  v.push_back({"death", [] { return written(MpDeathMessage{0x11, 0x22334455}, MpWriteDeath); },
               Wire().u16(19).u16(12).u32(0x11).u32(0x22334455).b, again(MpReadDeath, MpWriteDeath)});
  // The count is only 16 bits wide, so the entries start at offset 6, off any four-byte boundary.
  // Each takes 12 bytes: 6 + 2 * 12 = 30. The kills of -2 check that a negative score survives.
  v.push_back({"scores",
               [] { return written(MpScoresMessage{{{5, 3, 1}, {9, -2, 0}}}, MpWriteScores); },
               Wire().u16(20).u16(30).u16(2).u32(5).u32(3).u32(1).u32(9).u32(uint32_t(-2)).u32(0).b,
               again(MpReadScores, MpWriteScores)});
  // An empty list is a valid message of 6 bytes, not a refusal.
  v.push_back({"no scores", [] { return written(MpScoresMessage{}, MpWriteScores); }, Wire().u16(20).u16(6).u16(0).b,
               again(MpReadScores, MpWriteScores)});
  v.push_back({"animation", [] { return written(MpAnimationMessage{6}, MpWriteAnimation); },
               Wire().u16(23).u16(8).u32(6).b, again(MpReadAnimation, MpWriteAnimation)});
  v.push_back({"collision", [] { return written(MpCollisionMessage{12.5f, -3.0f, 4.0f}, MpWriteCollision); },
               Wire().u16(24).u16(16).f32(12.5f).f32(-3.0f).f32(4.0f).b, again(MpReadCollision, MpWriteCollision)});
  v.push_back({"crater",
               [] { return written(MpCraterMessage{0x80, -1, {10, 20, 30}, 4.5f}, MpWriteCrater); },
               Wire().u16(25).u16(28).u32(0x80).u32(0xFFFFFFFF).f32(10).f32(20).f32(30).f32(4.5f).b,
               again(MpReadCrater, MpWriteCrater)});
  {
    MpAnimRecordMessage a;
    a.record = animRecord(2);
    // A record of kind 2 travels in 56 of its 80 bytes, which with the 4-byte header makes 60.
    a.size = 56;
    Wire w;
    w.u16(26).u16(60);
    w.b.insert(w.b.end(), a.record.bytes, a.record.bytes + 56);
    v.push_back({"animation record", [=] { return written(a, MpWriteAnimRecord); }, w.b,
                 again(MpReadAnimRecord, MpWriteAnimRecord)});
  }
  v.push_back({"station", [] { return written(MpStationMessage{3}, MpWriteStation); }, Wire().u16(29).u16(8).u32(3).b,
               again(MpReadStation, MpWriteStation)});
  // Four zero bytes follow the text, so the size is 4 + 4 + 7 + 4 = 19.
  v.push_back({"chat", [] { return written(MpChatMessage{1, "go left"}, MpWriteChat); },
               Wire().u16(31).u16(19).u32(1).u8('g').u8('o').u8(' ').u8('l').u8('e').u8('f').u8('t').zeros(4).b,
               again(MpReadChat, MpWriteChat)});
  v.push_back({"part destroyed",
               [] { return written(MpPartDestroyedMessage{4, 8, -1}, MpWritePartDestroyed); },
               Wire().u16(33).u16(16).u32(4).u32(8).u32(0xFFFFFFFF).b,
               again(MpReadPartDestroyed, MpWritePartDestroyed)});
  return v;
}

class MpWireTest : public ::testing::TestWithParam<WireCase> {};

// Both directions are held against bytes spelled by hand; a writer and reader that shared the same
// mistake would pass a plain round trip.
TEST_P(MpWireTest, WritesTheLayoutAndReadsItBack) {
  const WireCase& c = GetParam();
  EXPECT_EQ(c.write(), c.expected);
  EXPECT_EQ(c.readBack(c.expected), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Types, MpWireTest, ::testing::ValuesIn(wireCases()));

// Reading a state copies neither shots nor zones: the pointers lead into the buffer, at 60 and at
// 60 + 3 = 63, so the buffer must outlive the message read from it.
TEST(MpWire, StateViewsPointInsideTheMessage) {
  MpStateMessage m = sampleState();
  Bytes b = written(m, MpWriteState);
  MpStateMessage r;
  ASSERT_TRUE(MpReadState(b.data(), b.size(), &r));
  ASSERT_EQ(r.shotCount, 3);
  ASSERT_EQ(r.zoneCount, 2);
  EXPECT_EQ(r.shots, b.data() + 60);
  EXPECT_EQ(r.zones, b.data() + 63);
  // The signed fields travel as raw 16-bit and 8-bit patterns and must get their sign back.
  EXPECT_EQ(r.velocity[0], -300);
  EXPECT_EQ(r.turn, -127);
  EXPECT_EQ(r.target, 0x01020304u);
}

// The 400-byte buffer has room for the oversized states and the record below, so those refusals
// come from the counts and not from lack of space. They also have to come before any copying,
// since the sample's arrays are far shorter than the counts claim.
TEST(MpWire, WritersRefuseWhatCannotTravel) {
  uint8_t out[400];
  MpStateMessage m = sampleState();
  m.shotCount = 128;  // seven bits of count
  EXPECT_EQ(MpWriteState(m, out, sizeof out), 0);
  m = sampleState();
  // Four bits of count hold at most 15.
  m.zoneCount = 16;
  EXPECT_EQ(MpWriteState(m, out, sizeof out), 0);
  m = sampleState();
  // Shots and zones are within their limits here; the buffer is one byte too small.
  EXPECT_EQ(MpWriteState(m, out, 70), 0);  // needs 71
  MpAnimRecordMessage a;
  // One more than the 80 bytes a record has.
  a.size = 81;
  EXPECT_EQ(MpWriteAnimRecord(a, out, sizeof out), 0);
  MpScoresMessage s;
  s.entries.resize(size_t(kMpMostScoreEntries) + 1);
  // Larger than the 65535 bytes a 16-bit size word can state, so the number of entries is what
  // gets refused.
  std::vector<uint8_t> big(70000);
  EXPECT_EQ(MpWriteScores(s, big.data(), int(big.size())), 0);
}

// The cases agree with rounding f * 255 up: 0.5 gives 127.5 and so 128, and 0.001 gives 0.255 and
// so 1. What is barely above zero therefore never arrives as zero. Values outside 0 to 1 are
// clamped, 1.5 to 255 and -0.2 to 0.
TEST(MpWire, FractionsEncodeAsBytes) {
  struct {
    float f;
    uint8_t byte;
  } const cases[] = {{1.0f, 255}, {0.0f, 0}, {0.5f, 128}, {0.001f, 1}, {0.999f, 255}, {1.5f, 255}, {-0.2f, 0}};
  for (const auto& c : cases) EXPECT_EQ(MpEncodeFraction(c.f), c.byte) << c.f;
}

// ---- refusals ----

Bytes withSize(Bytes b) {
  // Stamps the real length into the size word, low byte first. Without it a damaged message would
  // be refused for a wrong size word, and the check it is meant for would never be reached.
  b[2] = uint8_t(b.size());
  b[3] = uint8_t(b.size() >> 8);
  return b;
}
Bytes grown(Bytes b, size_t extra) {
  b.resize(b.size() + extra, 0);
  return withSize(b);
}
Bytes cut(Bytes b, size_t by) {
  b.resize(b.size() - by);
  return withSize(b);
}
// A state head with the given flags, cut or filled with ones to the given size. The counts in the
// flags and the true length can thus be set against each other.
Bytes stateWith(uint32_t flags, size_t size) {
  Bytes b = stateHead(60, flags);
  b.resize(size, 1);
  return withSize(b);
}

struct BadCase {
  const char* name;
  Bytes bytes;
};
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

// Messages whose size word is honest but whose content does not fit that size. The fixed layouts
// are derived from wireCases(); those of variable length are built by hand, each just past one
// limit.
std::vector<BadCase> badCases() {
  const std::vector<WireCase> good = wireCases();
  std::vector<BadCase> v;
  // Every fixed layout one byte short and one byte long.
  for (const WireCase& c : good) {
    const uint16_t type = uint16_t(c.expected[0] | c.expected[1] << 8);
    // Chat, scores and states vary in length, so a byte more or less needs its own cases below. A
    // part message is dropped from a known sender even when well formed (see
    // RulesOfSendersAndValues), so it is left out here.
    if (type == kMpMsgChat || type == kMpMsgScores || type == kMpMsgState || type == kMpMsgPartDestroyed) continue;
    v.push_back({c.name, cut(c.expected, 1)});
    // A record is lengthened only below 84 bytes, the size that carries all 80 bytes of it. The
    // listed one has 60 and so gets a variant of 61.
    if (type != kMpMsgAnimRecord || c.expected.size() < 84) v.push_back({c.name, grown(c.expected, 1)});
  }
  v.push_back({"state head short", stateWith(0, 59)});
  // One shot accounts for 61 bytes; the 62nd belongs to nothing.
  v.push_back({"state with bytes its counts do not cover", stateWith(1u << 11, 62)});
  // Five shots need 65 bytes, one more than there are.
  v.push_back({"state shots past the end", stateWith(5u << 11, 64)});
  v.push_back({"state zone record past the end", stateWith(1u << 18, 63)});
  // Two shots and two zones need 60 + 2 + 8 = 70 bytes. The shots alone would fit, so the zones
  // must be checked from where the shots end.
  v.push_back({"state zones after shots past the end", stateWith((2u << 11) | (2u << 18), 69)});
  // Two entries need 30 bytes, and the message has 18.
  v.push_back({"scores count above its entries", withSize(Wire().u16(20).u16(0).u16(2).u32(5).u32(3).u32(1).b)});
  v.push_back({"scores count below its entries",
               withSize(Wire().u16(20).u16(0).u16(0).u32(5).u32(3).u32(1).b)});
  // 0xFFFF is -1 as a signed count and 65535 as an unsigned one; neither fits a message of 6
  // bytes.
  v.push_back({"scores negative count", withSize(Wire().u16(20).u16(0).u16(0xFFFF).b)});
  v.push_back({"scores without a count", withSize(Wire().u16(20).u16(0).u8(1).b)});
  // Long enough at 12 bytes, but no zero ends the text, so reading it as a string would run past
  // the message.
  v.push_back({"chat without its end", withSize(Wire().u16(31).u16(0).u32(0).u8('a').u8('b').u8('c').u8('d').b)});
  // 11 bytes, one less than an empty text with its four zeros takes.
  v.push_back({"chat too short", withSize(Wire().u16(31).u16(0).u32(0).u8(0).u8(0).u8(0).b)});
  {
    // A record whose kind wants 56 bytes, carried in 80.
    QAnimActivationRecord r = animRecord(2);
    Wire w;
    w.u16(26).u16(84);
    w.b.insert(w.b.end(), r.bytes, r.bytes + 80);
    v.push_back({"animation record longer than its kind", w.b});
    v.push_back({"animation record without a record", withSize(Wire().u16(26).u16(0).b)});
  }
  return v;
}

class MpRefusalTest : public ::testing::TestWithParam<BadCase> {};

// The sender counts as known, so that the verdict comes from the bytes and not from who sent them.
TEST_P(MpRefusalTest, MalformedFromAnyKnownSender) {
  const Bytes& b = GetParam().bytes;
  // MpCheckMessage gets no length besides the size word, so a case whose size word overstated its
  // bytes would send the check past the end of the vector.
  ASSERT_EQ(size_t(b[2] | b[3] << 8), b.size());
  const auto* h = reinterpret_cast<const NetMessageHeader*>(b.data());
  EXPECT_EQ(MpCheckMessage(7, true, h), MpVerdict::Malformed);
}

INSTANTIATE_TEST_SUITE_P(Sizes, MpRefusalTest, ::testing::ValuesIn(badCases()));

TEST(MpRefusal, ReadersWantTheSizeWordToBeTheLength) {
  Bytes b = Wire().u16(19).u16(12).u32(1).u32(2).b;
  MpDeathMessage d;
  EXPECT_TRUE(MpReadDeath(b.data(), b.size(), &d));
  // The buffer grows to 13 bytes while the size word still says 12.
  b.push_back(0);
  EXPECT_FALSE(MpReadDeath(b.data(), b.size(), &d));
  EXPECT_FALSE(MpReadDeath(b.data(), 3, &d));
  EXPECT_FALSE(MpReadDeath(nullptr, 12, &d));
  // The right size for a death, but the type word of a respawn: the length alone does not make a
  // message readable.
  Bytes other = Wire().u16(18).u16(12).u32(1).u32(2).b;
  EXPECT_FALSE(MpReadDeath(other.data(), other.size(), &d));
}

// ---- who may send what ----

constexpr DPID kLocal = 3, kHost = 7, kPeer = 11;

// Replaces the network with hooks: what is sent lands in a list, the local player is kLocal, and
// the host is whatever host() holds at the time of the call, so a test can change it midway.
class MpSenders : public ::testing::Test {
 protected:
  void SetUp() override {
    // The list and the host id are static and outlive each test, so both are set afresh here.
    sent().clear();
    const MpNetHooks hooks{capture, [] { return kLocal; }, [] { return host(); }};
    MpSetNetHooks(&hooks);
    host() = kHost;
  }
  void TearDown() override { MpSetNetHooks(nullptr); }

  struct Sent {
    Bytes bytes;
    bool guaranteed;
    DPID to;
  };
  // Static, because the hooks are called without a fixture object to reach the list through.
  static std::vector<Sent>& sent() {
    static std::vector<Sent> list;
    return list;
  }
  static DPID& host() {
    static DPID id = kHost;
    return id;
  }
  // Copies the bytes, since the sender's buffer need not outlive the call. The number returned is
  // the length of the list, hence not 0, which lets a test tell a send from a refusal.
  static uint32_t capture(const void* m, uint32_t size, uint8_t guaranteed, DPID to) {
    const auto* p = static_cast<const uint8_t*>(m);
    sent().push_back({Bytes(p, p + size), guaranteed != 0, to});
    return uint32_t(sent().size());
  }
  static MpVerdict verdict(DPID sender, bool known, const Bytes& b) {
    return MpCheckMessage(sender, known, reinterpret_cast<const NetMessageHeader*>(b.data()));
  }
};

// Covers the three things that decide a verdict: whether the sender is known, whether it may send
// this type, and whether the values are sane. The messages here are well formed, so Malformed is
// not expected.
TEST_F(MpSenders, RulesOfSendersAndValues) {
  const Bytes state = written(sampleState(), MpWriteState);
  const Bytes status = written(MpRoundStatusMessage{5, 0}, MpWriteRoundStatus);
  const Bytes scores = written(MpScoresMessage{{{kPeer, 1, 0}}}, MpWriteScores);
  const Bytes ownDeath = written(MpDeathMessage{kPeer, kHost}, MpWriteDeath);
  const Bytes othersDeath = written(MpDeathMessage{kHost, kPeer}, MpWriteDeath);
  const Bytes part = written(MpPartDestroyedMessage{kPeer, kLocal, 1}, MpWritePartDestroyed);
  const Bytes crater = written(MpCraterMessage{0, -1, {1, 2, 3}, 2}, MpWriteCrater);
  const Bytes badMaterial = written(MpCraterMessage{0, 1 << 30, {1, 2, 3}, 2}, MpWriteCrater);
  const Bytes negativeMaterial = written(MpCraterMessage{0, -2, {1, 2, 3}, 2}, MpWriteCrater);
  const Bytes nowhereCrater = written(MpCraterMessage{0, -1, {NAN, 2, 3}, 2}, MpWriteCrater);
  const Bytes flatCrater = written(MpCraterMessage{0, -1, {1, 2, 3}, 0}, MpWriteCrater);
  const Bytes inverseCrater = written(MpCraterMessage{0, -1, {1, 2, 3}, -2}, MpWriteCrater);
  const Bytes hugeCrater = written(MpCraterMessage{0, -1, {1, 2, 3}, 1e6f}, MpWriteCrater);
  const Bytes bump = written(MpCollisionMessage{20.0f, 3.0f, -4.0f}, MpWriteCollision);
  const Bytes nanBump = written(MpCollisionMessage{NAN, 0, 0}, MpWriteCollision);
  const Bytes hugeBump = written(MpCollisionMessage{5.0f, 1e9f, 0}, MpWriteCollision);
  const Bytes negativeBump = written(MpCollisionMessage{-5.0f, 0, 0}, MpWriteCollision);
  const Bytes infBump = written(MpCollisionMessage{1.0f, 0, -INFINITY}, MpWriteCollision);
  // Only a header, spelled by hand: type 21 with a size of 4.
  const Bytes zone = Wire().u16(21).u16(4).b;
  const Bytes chat = written(MpChatMessage{0, "hello"}, MpWriteChat);
  // The rows hold references to the messages above, which must stay alive until the loop is done.
  // Being the host does not replace being known in general: the host's scores are dropped while it
  // is unknown, whereas its crater is handled.
  struct {
    const char* name;
    const Bytes& bytes;
    DPID sender;
    bool known;
    MpVerdict verdict;
  } const cases[] = {
      {"a stranger's state makes its vehicle", state, kPeer, false, MpVerdict::Create},
      {"a known state is applied", state, kPeer, true, MpVerdict::Handle},
      {"a stranger's chat is dropped", chat, kPeer, false, MpVerdict::Drop},
      {"a stranger's scores are dropped", scores, kHost, false, MpVerdict::Drop},
      {"round status from the host", status, kHost, true, MpVerdict::Handle},
      {"round status from a client", status, kPeer, true, MpVerdict::Refused},
      {"scores from the host", scores, kHost, true, MpVerdict::Handle},
      {"scores from a client", scores, kPeer, true, MpVerdict::Refused},
      {"a death reported by its victim", ownDeath, kPeer, true, MpVerdict::Handle},
      {"a death reported by somebody else", othersDeath, kPeer, true, MpVerdict::Refused},
      {"a part destroyed on request", part, kPeer, true, MpVerdict::Drop},
      {"a zone mark never travels", zone, kPeer, true, MpVerdict::Drop},
      {"a crater from the host without a vehicle", crater, kHost, false, MpVerdict::Handle},
      {"a crater from a player in the mission", crater, kPeer, true, MpVerdict::Handle},
      {"a crater from a stranger", crater, kPeer, false, MpVerdict::Refused},
      {"a crater of a material that does not exist", badMaterial, kHost, true, MpVerdict::Refused},
      {"a crater of a negative material", negativeMaterial, kHost, true, MpVerdict::Refused},
      {"a crater nowhere", nowhereCrater, kHost, true, MpVerdict::Refused},
      {"a crater of no size", flatCrater, kHost, true, MpVerdict::Refused},
      {"a crater of negative size", inverseCrater, kHost, true, MpVerdict::Refused},
      {"a crater larger than any weapon digs", hugeCrater, kHost, true, MpVerdict::Refused},
      {"a collision", bump, kPeer, true, MpVerdict::Handle},
      {"a collision of no number", nanBump, kPeer, true, MpVerdict::Refused},
      {"a collision of endless speed", infBump, kPeer, true, MpVerdict::Refused},
      {"a collision faster than any", hugeBump, kPeer, true, MpVerdict::Refused},
      {"a collision that heals", negativeBump, kPeer, true, MpVerdict::Refused},
  };
  for (const auto& c : cases) EXPECT_EQ(verdict(c.sender, c.known, c.bytes), c.verdict) << c.name;
  // Without a session nobody is the host: a crater from player 0 is not the host's.
  host() = 0;
  // Sender and host are both 0 here, so comparing the two ids alone would let the crater through.
  EXPECT_EQ(verdict(0, false, crater), MpVerdict::Refused);
}

TEST_F(MpSenders, DispatchOfStrangersSendsNothing) {
  // No vehicle can be made here: whatever comes, nothing is sent and nothing breaks.
  const Bytes state = written(sampleState(), MpWriteState);
  // The sender names itself as the victim, so the rule against reporting somebody else's death
  // does not come into play.
  const Bytes death = written(MpDeathMessage{kPeer, kPeer}, MpWriteDeath);
  MpDispatch(kPeer, reinterpret_cast<const NetMessageHeader*>(state.data()));
  MpDispatch(kPeer, reinterpret_cast<const NetMessageHeader*>(death.data()));
  EXPECT_TRUE(sent().empty());
}

TEST_F(MpSenders, ChatGoesToAllOrToTheTeamOnly) {
  MpSendChat("push north", true);
  ASSERT_EQ(sent().size(), 1u);
  // Addressee 0 stands for everybody.
  EXPECT_EQ(sent()[0].to, 0u);
  EXPECT_FALSE(sent()[0].guaranteed);
  EXPECT_EQ(sent()[0].bytes, written(MpChatMessage{0, "push north"}, MpWriteChat));
  EXPECT_EQ(sent()[0].bytes.size(), 22u);
  // Without a team a team message stays here: group 0 would be everybody.
  MpSendChat("hold", false);
  // Still the one message from before.
  EXPECT_EQ(sent().size(), 1u);
}

// The size sent depends on the record's kind: 56, 72 and 76 bytes for kinds 2, 3 and 4, and all 80
// for kind 1, each plus the 4-byte header.
TEST_F(MpSenders, AnimationRecordsTravelGuaranteedInTheirKindsSize) {
  struct {
    uint32_t kind;
    size_t size;
  } const cases[] = {{2, 60}, {3, 76}, {4, 80}, {1, 84}};
  for (const auto& c : cases) {
    sent().clear();
    QAnimActivationRecord r = animRecord(c.kind);
    EXPECT_EQ(MpForwardAnimRecord(&r), 1);
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_TRUE(sent()[0].guaranteed);
    EXPECT_EQ(sent()[0].bytes.size(), c.size);
    MpAnimRecordMessage back;
    ASSERT_TRUE(MpReadAnimRecord(sent()[0].bytes.data(), sent()[0].bytes.size(), &back));
    // Compares only the bytes that travelled, which is the message without its header.
    EXPECT_EQ(std::memcmp(back.record.bytes, r.bytes, c.size - 4), 0);
  }
}

TEST_F(MpSenders, HostRelaysOnlyTheCratersItMade) {
  // This host has no world: the crater cannot be cut, so nothing is relayed.
  host() = kLocal;
  // The same crater passes the value checks in RulesOfSendersAndValues, so its material, place or
  // size is not what keeps it from being relayed.
  MpOnImpactMessage(kPeer, MpCraterMessage{0, -1, {1, 2, 3}, 2.0f});
  EXPECT_TRUE(sent().empty());
}

TEST_F(MpSenders, CratersAreSharedThroughTheHost) {
  // No world here: whatever is allowed cannot be cut, so the host relays nothing it
  // did not make; the veto stays installed for the nested creation a host makes.
  qDecCraterVeto = MpCraterVeto;
  // What a client must send for its own crater: the material, place and radius that the loop below
  // puts into the settings.
  const Bytes ownCrater = written(MpCraterMessage{0, 4, {10, 2, -30}, 5.0f}, MpWriteCrater);
  struct {
    const char* name;
    DPID hostId;
    float size;
    bool ownCause;
    int allowed;
    float sizeAfter;
    const Bytes* sent;
  } const cases[] = {
      {"a client's own crater travels to everybody", kHost, 5.0f, true, 0, 5.0f, &ownCrater},
      {"a client never digs another vehicle's crater", kHost, 5.0f, false, 0, 5.0f, nullptr},
      {"a crater of the protocol is made at its size", kHost, -5.0f, false, 1, 5.0f, nullptr},
      {"a crater of the protocol no matter its cause", kHost, -5.0f, true, 1, 5.0f, nullptr},
      {"a host's own crater goes through its relay", kLocal, 5.0f, true, 0, 5.0f, nullptr},
      {"a host never digs another vehicle's crater", kLocal, 5.0f, false, 0, 5.0f, nullptr},
  };
  for (const auto& c : cases) {
    sent().clear();
    host() = c.hostId;
    // Set up anew for each case, because the decision may rewrite the radius. The sign of the
    // radius carries the meaning: a negative one marks a crater ordered by the protocol, which is
    // allowed and turned positive (-5 becomes 5), while a positive one comes from the local
    // simulation and is vetoed, after being sent if a client caused it itself.
    QDecCraterSettings s{};
    qDecGetCraterDefaults(&s);
    s.material = 4, s.x = 10, s.y = 2, s.z = -30, s.radius = c.size;
    EXPECT_EQ(MpCraterVetoDecide(&s, c.ownCause), c.allowed) << c.name;
    EXPECT_EQ(s.radius, c.sizeAfter) << c.name;
    if (!c.sent) {
      EXPECT_TRUE(sent().empty()) << c.name;
      continue;
    }
    ASSERT_EQ(sent().size(), 1u) << c.name;
    EXPECT_EQ(sent()[0].bytes, *c.sent) << c.name;
    EXPECT_TRUE(sent()[0].guaranteed) << c.name;
    EXPECT_EQ(sent()[0].to, 0u) << c.name;
  }
  // Outside an impact nobody caused a crater: only the protocol's are made.
  QDecCraterSettings s{};
  qDecGetCraterDefaults(&s);
  s.radius = 3.0f;
  EXPECT_EQ(MpCraterVeto(&s), 0);
  s.radius = -3.0f;
  EXPECT_EQ(MpCraterVeto(&s), 1);
  EXPECT_EQ(s.radius, 3.0f);
  // The hook is global, so it is cleared for the tests that run after this one.
  qDecCraterVeto = nullptr;
}

// Starting the layer installs the crater veto and stopping it removes it again. An order given
// before the start returns 0 and leaves nothing behind to be sent later.
TEST_F(MpSenders, FieldBaseOrdersTravelOnlyWhileTheLayerRuns) {
  EXPECT_EQ(MpSendMfbCommand(3), 0u);
  EXPECT_TRUE(sent().empty());
  MpStart();
  EXPECT_EQ(qDecCraterVeto, &MpCraterVeto);
  EXPECT_NE(MpSendMfbCommand(3), 0u);
  MpStop();
  EXPECT_EQ(qDecCraterVeto, nullptr);
  // Counted after the stop, so this also shows that neither starting nor stopping sent a message
  // of its own.
  ASSERT_EQ(sent().size(), 1u);
  EXPECT_EQ(sent()[0].bytes, Wire().u16(29).u16(8).u32(3).b);
  EXPECT_TRUE(sent()[0].guaranteed);
  EXPECT_EQ(sent()[0].to, 0u);
}

// ---- the published configuration ----

TEST(MpConfigData, ChecksItsOwnLengthBeforeUse) {
  // The record begins with its own length as a 16-bit word, and that length includes the word
  // itself: 2 + 4 = 6.
  const uint8_t record[6] = {6, 0, 9, 8, 7, 6};
  const Bytes data = MpWriteConfigData(2, 4, record, sizeof record);
  // Three 32-bit words come first, the kind of data, the skin and the chassis, so the record
  // starts at offset 12.
  EXPECT_EQ(data, Wire().u32(2).u32(2).u32(4).u8(6).u8(0).u8(9).u8(8).u8(7).u8(6).b);
  // Values that the data does not contain, so the checks below prove that the reader filled them
  // in.
  int32_t skin = -1, chassis = -1;
  const uint8_t* rec = nullptr;
  size_t recSize = 0;
  ASSERT_TRUE(MpReadConfigData(data.data(), data.size(), &skin, &chassis, &rec, &recSize));
  EXPECT_EQ(skin, 2);
  EXPECT_EQ(chassis, 4);
  // The record is not copied: the pointer is good only as long as the data is.
  EXPECT_EQ(rec, data.data() + 12);
  EXPECT_EQ(recSize, 6u);
  // Each row breaks one rule. The short one ends after 13 bytes, in the middle of the record's
  // length word; the next has 5 bytes left for a record that claims 6. A record of length 0 is
  // refused because the length must at least cover its own word.
  struct {
    const char* name;
    Bytes bytes;
  } const bad[] = {
      {"short", Bytes(data.begin(), data.begin() + 13)},
      {"record longer than the data", Bytes(data.begin(), data.end() - 1)},
      {"lobby kind", Wire().u32(1).u32(2).u32(4).u8(6).u8(0).u8(9).u8(8).u8(7).u8(6).b},
      {"chassis 25", Wire().u32(2).u32(2).u32(25).u8(6).u8(0).u8(9).u8(8).u8(7).u8(6).b},
      {"negative chassis", Wire().u32(2).u32(2).u32(uint32_t(-1)).u8(6).u8(0).u8(9).u8(8).u8(7).u8(6).b},
      {"record of no length", Wire().u32(2).u32(2).u32(4).u8(0).u8(0).b},
  };
  for (const auto& c : bad) EXPECT_FALSE(MpReadConfigData(c.bytes.data(), c.bytes.size(), &skin, &chassis, &rec, &recSize)) << c.name;
}

// ---- the fuzz target's seeds ----

TEST(MpDispatchFuzz, SeedsReplayWithoutFindings) {
  namespace fs = std::filesystem;
  const fs::path corpus = fs::path(TROV_FIXTURES_DIR) / "fuzz" / "mp_dispatch";
  // Stops here if the folder is missing, since the directory iterator would throw on it.
  ASSERT_TRUE(fs::is_directory(corpus)) << corpus;
  std::vector<fs::path> seeds;
  for (const auto& e : fs::directory_iterator(corpus)) seeds.push_back(e.path());
  // With no seeds the loop would do nothing and the test would pass without having tried anything.
  ASSERT_FALSE(seeds.empty());
  // Keeps what the dispatcher prints about odd input out of the test log. The text is thrown away
  // at the end: the test asks only that each seed runs through.
  testing::internal::CaptureStderr();
  for (const fs::path& seed : seeds) {
    std::ifstream in(seed, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fuzzMpDispatch(bytes.data(), bytes.size());
  }
  testing::internal::GetCapturedStderr();
}

}  // namespace
