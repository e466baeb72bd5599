/*
 * Answers which processor and how much memory the machine has. While a test is active the answers
 * come from the test options. Otherwise the processor is probed once: CPUID gives the vendor and
 * feature bits, the time-stamp counter gives the clock, and /proc/cpuinfo is the fallback when
 * that yields 0. Memory is asked of sysconf on each call.
 */
#include "plat_sys.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "plat_test.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#define PLAT_SYS_X86 1
#else
#define PLAT_SYS_X86 0
#endif

namespace {

constexpr uint32_t kTscBit = 1u << 4;

// The clock from /proc/cpuinfo, for processors without a time-stamp counter.
uint32_t cpuinfoMhz() {
  FILE* f = std::fopen("/proc/cpuinfo", "r");
  if (!f) return 0;
  char line[256];
  double mhz = 0;
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, "cpu MHz", 7) == 0) {
      const char* colon = std::strchr(line, ':');
      if (colon) mhz = std::strtod(colon + 1, nullptr);
      break;
    }
  }
  std::fclose(f);
  // Rounds to the nearest MHz; 0 stands for unknown, which covers a missing line too, as mhz is
  // then still 0.
  return mhz > 0 && mhz < 1e6 ? static_cast<uint32_t>(mhz + 0.5) : 0;
}

#if PLAT_SYS_X86
// Counts time-stamp ticks over 50 ms of the monotonic clock.
uint32_t measureMhz() {
  using Clock = std::chrono::steady_clock;
  auto begin = Clock::now();
  unsigned long long startTicks = __rdtsc();
  auto end = begin;
  unsigned long long endTicks = startTicks;
  do {
    end = Clock::now();
    endTicks = __rdtsc();
  } while (end - begin < std::chrono::milliseconds(50));
  double us = std::chrono::duration<double, std::micro>(end - begin).count();
  if (us <= 0 || endTicks <= startTicks) return 0;
  // Ticks per microsecond are MHz: 150,000,000 ticks in 50,000 us give 3000.
  return static_cast<uint32_t>(static_cast<double>(endTicks - startTicks) / us + 0.5);
}
#endif

PlatCpuInfo detect() {
  PlatCpuInfo info{};
#if PLAT_SYS_X86
  unsigned a, b, c, d;
  if (__get_cpuid(0, &a, &b, &c, &d)) {
    info.hasCpuid = true;
    info.maxLeaf = a;
    // Leaf 0 spells the vendor in the order EBX, EDX, ECX ("Genu", "ineI", "ntel"), so d is copied
    // before c.
    std::memcpy(info.vendor + 0, &b, 4);
    std::memcpy(info.vendor + 4, &d, 4);
    std::memcpy(info.vendor + 8, &c, 4);
    info.vendor[12] = '\0';
    if (info.maxLeaf >= 1 && __get_cpuid(1, &a, &b, &c, &d)) {
      info.leaf1Eax = a;
      info.leaf1Edx = d;
    }
  }
  info.mhz = (info.leaf1Edx & kTscBit) ? measureMhz() : 0;
#endif
  if (info.mhz == 0) info.mhz = cpuinfoMhz();
  return info;
}

}  // namespace

void platSysCpu(PlatCpuInfo* out) {
  // Checked before the cache, so a test's values are neither stored nor hidden by an earlier real
  // probe.
  if (platTestActive()) {
    const PlatTestOptions& o = platTestOptions();
    PlatCpuInfo info{};
    info.hasCpuid = true;
    std::snprintf(info.vendor, sizeof info.vendor, "%s", o.cpuVendor ? o.cpuVendor : "");
    info.maxLeaf = 1;
    info.leaf1Eax = o.cpuLeaf1Eax;
    info.leaf1Edx = o.cpuLeaf1Edx;
    info.mhz = o.cpuMhz;
    *out = info;
    return;
  }
  // The measurement takes 50 ms; the answer does not change while the program runs.
  static std::once_flag once;
  static PlatCpuInfo cached;
  std::call_once(once, [] { cached = detect(); });
  *out = cached;
}

uint32_t platSysMemoryKB() {
  if (platTestActive()) return platTestOptions().memoryKB;
  long pages = sysconf(_SC_PHYS_PAGES);
  long pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return 0;
  unsigned long long kb = static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(pageSize) / 1024;
  // Caps at the largest 32-bit value instead of wrapping, which matters from 4 TiB up; 4,194,304
  // pages of 4096 bytes give 16,777,216 KB.
  return kb > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(kb);
}

uint32_t platSysSoundMemoryKB() { return 0; }
