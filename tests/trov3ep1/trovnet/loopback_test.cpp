// The player's Trov in a loopback session hosted by this program's network
// layer: another peer receives its state messages as written, the layer's
// send completion marks the last state delivered, and whatever the peer
// sends reaches the mission's dispatcher without harm.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../trovbody/walker_support.h"
#include "MpMessages.h"
#include "MultiplayerStates.h"
#include "Pilot.h"
#include "TrovNet.h"
#include "net_support.h"
#include "qloc.h"
#include "qnet.h"

namespace {

using namespace nettest;

// The clock handed to TrovNet; it stays at zero, so no network time passes during a test.
float gNow = 0.0f;

class LoopbackTrovTest : public walkertest::WalkerTest {
 protected:
  void SetUp() override {
    WalkerTest::SetUp();
    ASSERT_EQ(qLocLoadLibrary("trov3Msg.dll"), 1);
    ASSERT_EQ(qNetInit(&kTestApp), 0);
    mesh = std::make_unique<Mesh>(PlatNetProvider::Loopback);
    // While the mesh waits on a peer, this program's layer must be pumped too, or the host could
    // not answer a join. It is left out when the waiting layer is the program's own.
    mesh->alsoPump = [](PlatNet* waiting) {
      if (waiting != qNetGetDirectPlay()) qNetPump(-1, 0);
    };
    gNow = 0.0f;
    TrovNetSetClock([] { return gNow; });
    TrovNetReset();
    pilot = std::make_unique<CQPilot>("Ysolde Marr");
    pilot->SetGameType(kGameMultiplayer);
    CurrentPilot = pilot.get();
  }
  void TearDown() override {
    MpStop();
    // TearDown also runs after a failed assertion in SetUp, when the pilot may not have been made
    // yet.
    if (pilot) pilot->SetVehicle(nullptr);
    CurrentPilot = nullptr;
    pilot.reset();
    TrovNetSetClock(nullptr);
    delete connection;
    connection = nullptr;
    qNetShutdown();
    mesh.reset();
    qLocFreeLibrary();
    WalkerTest::TearDown();
  }
  void host() {
    const QNetConnectionInfo* loop = nullptr;
    for (const QNetConnectionInfo& c : qNetGetConnections())
      if (c.name == "Loopback") loop = &c;
    ASSERT_NE(loop, nullptr);
    // Copied into a member because the connection is created from its address, which must stay
    // valid after this function returns.
    info = *loop;
    connection = qNetCreateConnection(&info);
    // The test's name makes the address differ from test to test.
    const std::string hub = std::string("hub-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    connection->SetAddress(hub.c_str());
    ASSERT_TRUE(connection->Connect(false));
    QNetSessionInfo s{};
    s.maxPlayers = 4;
    std::snprintf(s.name, sizeof s.name, "Cinder Flats");
    ASSERT_EQ(qNetHostSession(&s), 0);
    ASSERT_NE(qNetCreateLocalPlayer("Ysolde"), 0u);
  }
  bool until(const std::function<bool()>& done) {
    // Pumps before every check, since conditions such as a completed send change only when the
    // layer is pumped.
    return mesh->until([&] {
      qNetPump(-1, 0);
      return done();
    });
  }

  std::unique_ptr<Mesh> mesh;
  std::unique_ptr<CQPilot> pilot;
  QNetConnectionInfo info;
  CQNetConnection* connection = nullptr;
};

const Got* firstOfType(const Peer& p, uint16_t type) {
  // The type is the first two bytes, low byte first: 33, 0 reads as 33. The result points into the
  // peer's list, so use it before more messages arrive.
  for (const Got& g : p.msgs)
    if (g.bytes.size() >= 4 && (g.bytes[0] | g.bytes[1] << 8) == type) return &g;
  return nullptr;
}

TEST_F(LoopbackTrovTest, APeerReceivesTheStateAsWritten) {
  // The session must exist before the peer can join it.
  host();
  Peer& p = mesh->add();
  ASSERT_EQ(mesh->joinFirst(p, "Bram"), kPlatNetOk);
  CQTrov* t = standing();
  ASSERT_NE(t, nullptr);
  pilot->SetVehicle(t);
  MpStart();
  MpRegisterHandlers();
  t->NetworkTick(1.0f / 30.0f);
  const uint32_t id = t->lastStateId;
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(until([&] { return firstOfType(p, kMpMsgState) != nullptr; }));
  const Got* got = firstOfType(p, kMpMsgState);
  EXPECT_EQ(got->from, qNetGetLocalPlayer());
  ASSERT_EQ(got->bytes.size(), 60u);
  MpStateMessage m;
  ASSERT_TRUE(MpReadState(got->bytes.data(), got->bytes.size(), &m));
  MpStateMessage expected;
  // Nothing moves the Trov after the tick, so a state filled now must equal the sent one exactly.
  TrovFillState(t, &expected);
  EXPECT_EQ(m.position[0], expected.position[0]);
  EXPECT_EQ(m.position[2], expected.position[2]);
  EXPECT_EQ(m.flags, expected.flags);
  // The layer reports the send complete: the state counts as delivered.
  ASSERT_TRUE(until([&] { return t->stateDelivered; }));

  // Whatever the peer sends, malformed or not its to send, changes nothing here.
  const uint8_t part[16] = {33, 0, 16, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0};
  // Its size field is true, 8 bytes, but a whole state took 60 above.
  const uint8_t shortState[8] = {15, 0, 8, 0, 0, 0, 0, 0};
  const uint8_t lyingScores[10] = {20, 0, 10, 0, 9, 0, 0, 0, 0, 0};
  for (const auto& [bytes, size] : {std::pair{part, sizeof part}, std::pair{shortState, sizeof shortState},
                                    std::pair{lyingScores, sizeof lyingScores}})
    platNetSend(p.net, qNetGetLocalPlayer(), bytes, uint32_t(size), kPlatNetGuaranteed, nullptr);
  // Delivery comes first, then a pump to dispatch what arrived; otherwise the check below could
  // pass with nothing handled.
  mesh->settle(10);
  qNetPump(-1, 0);
  EXPECT_TRUE(t->alive);
  MpRemoveHandlers();
}

}  // namespace
