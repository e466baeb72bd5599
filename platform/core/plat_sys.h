// System facts the engine's detail rules read: the processor (CPUID answers
// and its clock), physical memory and sound hardware memory. Under a test the
// values come from the test options, so rules are reproducible.
#pragma once

#include <cstdint>

struct PlatCpuInfo {
  bool hasCpuid;
  char vendor[13];  // CPUID leaf 0; empty without CPUID
  uint32_t maxLeaf;
  uint32_t leaf1Eax, leaf1Edx;
  uint32_t mhz;  // time-stamp counter against the monotonic clock; 0 when unknown
};

void platSysCpu(PlatCpuInfo* out);
uint32_t platSysMemoryKB();
// Sound hardware memory in KB: the mixer is software only, so always 0.
uint32_t platSysSoundMemoryKB();
