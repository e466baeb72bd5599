// The state message is the traffic of a match: sending one allocates nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "../trovbody/walker_support.h"
#include "MpMessages.h"
#include "MultiplayerStates.h"
#include "Trov.h"

namespace {

std::atomic<bool> gCounting{false};
std::atomic<int> gAllocations{0};

}  // namespace

// Counts the allocations made while a test asks for it; the rest of the
// program allocates as usual. Every plain form is replaced, so that each
// allocation is released by its own kind.
namespace {
void* counted(std::size_t size) noexcept {
  if (gCounting) ++gAllocations;
  return std::malloc(size ? size : 1);
}
// Kept out of line: the compiler would otherwise pair the replaced operator
// new with free and warn about a mismatch that is none.
__attribute__((noinline)) void release(void* p) noexcept { std::free(p); }
}  // namespace
void* operator new(std::size_t size) {
  if (void* p = counted(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = counted(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return counted(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return counted(size); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }

namespace {

int gSends = 0;
size_t gLastSize = 0;
uint32_t countSend(const void*, uint32_t size, uint8_t, DPID) {
  gLastSize = size;
  return uint32_t(++gSends);
}

class StateAllocationTest : public walkertest::WalkerTest {};

TEST_F(StateAllocationTest, StateMessagesAllocateNothing) {
  CQTrov* t = standing();
  ASSERT_NE(t, nullptr);
  const MpNetHooks hooks{countSend, [] { return DPID(5); }, [] { return DPID(6); }};
  MpSetNetHooks(&hooks);
  MpStart();
  t->netShots.reserve(4);
  gCounting = true;
  for (int i = 0; i < 100; ++i) t->SendNetworkMessage(kMpMsgState, 0);
  const int idle = gAllocations;
  const size_t idleSize = gLastSize;
  // Shots and zones are built on the stack too.
  t->netShots.push_back({1, 2, 0, false});
  t->SendNetworkMessage(kMpMsgZoneDirty, 4);
  t->SendNetworkMessage(kMpMsgState, 0);
  gCounting = false;
  MpStop();
  MpSetNetHooks(nullptr);
  EXPECT_EQ(gSends, 101);
  EXPECT_EQ(idleSize, 60u);
  EXPECT_EQ(idle, 0);
  EXPECT_EQ(gAllocations, 0);
  EXPECT_EQ(gLastSize, 65u);
}

}  // namespace
