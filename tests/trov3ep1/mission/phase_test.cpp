// Phase listeners: registration order, leaving, the registry's life, and the
// thread each notification arrives on.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "PhaseListener.h"

namespace {

// Logs phase notifications so that the tests can check who was called, in which order and on which
// thread. A Recorder sends each of its six callbacks through note(), which appends a Heard to a
// log owned by the test. Creating a listener registers it and destroying it takes it out, so its
// lifetime decides which PhaseFire calls reach it.
struct Heard {
  std::string who;
  int phase;
  std::thread::id thread;
};

class Recorder : public CQPhaseListener {
 public:
  Recorder(std::string n, std::vector<Heard>* log) : name(std::move(n)), out(log) {}
  int OnDatabaseLoaded() override { return note(1); }
  int OnMissionEnvironmentLoaded() override { return note(2); }
  int OnMissionLoaded() override { return note(3); }
  int OnMissionStart() override { return note(4); }
  int OnDatabaseUnload() override { return note(5); }
  int OnMissionUnload() override { return note(6); }

 private:
  int note(int phase) {
    // The id is taken inside the callback, so it names the thread that delivered the call. The log
    // has no lock.
    out->push_back({name, phase, std::this_thread::get_id()});
    return 1;
  }
  std::string name;
  std::vector<Heard>* out;
};

void fireAllSix() {
  PhaseFireDatabaseLoaded();
  PhaseFireMissionEnvironmentLoaded();
  PhaseFireMissionLoaded();
  PhaseFireMissionStart();
  PhaseFireDatabaseUnload();
  PhaseFireMissionUnload();
}

TEST(PhaseListeners, EverySixReachesListenersInRegistrationOrder) {
  std::vector<Heard> log;
  {
    Recorder a("a", &log), b("b", &log);
    fireAllSix();
  }
  ASSERT_EQ(log.size(), 12u);
  for (int i = 0; i < 12; ++i) {
    // Each phase reaches both listeners before the next one fires: entries 4 and 5 are both phase
    // 3, first a and then b.
    EXPECT_EQ(log[i].phase, i / 2 + 1) << i;
    EXPECT_EQ(log[i].who, i % 2 ? "b" : "a") << i;
  }
}

TEST(PhaseListeners, OneThatLeftIsNotCalledAndTheLastFreesTheRegistry) {
  // The program's own file-scope listeners stay registered throughout.
  const int base = PhaseListenerCount();
  std::vector<Heard> log;
  auto a = std::make_unique<Recorder>("a", &log);
  auto b = std::make_unique<Recorder>("b", &log);
  EXPECT_EQ(PhaseListenerCount(), base + 2);
  a.reset();
  PhaseFireMissionStart();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].who, "b");
  b.reset();
  EXPECT_EQ(PhaseListenerCount(), base);
  // The registry lives only while someone is registered. With a base of 0 it is gone here, and
  // creating c below brings it back.
  EXPECT_EQ(PhaseRegistryExists(), base > 0);
  PhaseFireMissionStart();  // nothing left of ours to call
  EXPECT_EQ(log.size(), 1u);
  Recorder c("c", &log);
  EXPECT_TRUE(PhaseRegistryExists());
  PhaseFireMissionUnload();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1].who, "c");
}

TEST(PhaseListeners, NotificationsArriveOnTheFiringThread) {
  std::vector<Heard> log;
  Recorder a("a", &log);
  std::thread loader([] {
    PhaseFireDatabaseLoaded();
    PhaseFireMissionEnvironmentLoaded();
    PhaseFireMissionLoaded();
  });
  // Joining first keeps the two threads from writing to the log together and fixes the order:
  // entries 0 to 2 come from the loader, entry 3 from this thread.
  loader.join();
  PhaseFireMissionStart();
  ASSERT_EQ(log.size(), 4u);
  for (int i = 0; i < 3; ++i) EXPECT_NE(log[i].thread, std::this_thread::get_id()) << i;
  EXPECT_EQ(log[3].thread, std::this_thread::get_id());
}

TEST(PhaseListeners, BaseAnswersOneAndDoesNothing) {
  CQPhaseListener plain;
  // Six callbacks answering 1 each add up to 6.
  EXPECT_EQ(plain.OnDatabaseLoaded() + plain.OnMissionEnvironmentLoaded() + plain.OnMissionLoaded() +
                plain.OnMissionStart() + plain.OnDatabaseUnload() + plain.OnMissionUnload(),
            6);
}

}  // namespace
