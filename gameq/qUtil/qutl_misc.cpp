/*
 * Holds a few small helpers around two pieces of process-wide state, a plain flag and the random
 * generator's state, neither guarded by a lock.
 */
#include "qutl_misc.h"

#include "plat_core.h"

namespace {
int gVideoActive = 0;
}

int qUtlSetVideoActive(int flag) {
  gVideoActive = flag;
  return flag;
}

int qUtlVideoActive() { return gVideoActive; }

int qUtlCheckWinsock(int32_t* major, int32_t* minor) {
  // Major goes in the low byte and minor in the high byte, so 2.1 is requested as 0x0102.
  uint16_t requested = static_cast<uint16_t>((*major & 0xFF) | ((*minor & 0xFF) << 8));
  uint16_t granted = 0, highest = 0;
  if (!platSocketLayerStartup(requested, &granted, &highest)) {
    *major = 0;
    *minor = 0;
    return 0;
  }
  platSocketLayerCleanup();
  if (granted == requested) return 1;
  *major = granted & 0xFF;
  *minor = granted >> 8;
  return 0;
}

void qUtlSecondsToHms(float seconds, int32_t* hours, int32_t* minutes, int32_t* secs) {
  // The fraction is cut off: 3725.9 becomes 3725, which splits into 1 hour, 2 minutes, 5 seconds.
  int32_t t = static_cast<int32_t>(seconds);
  *secs = t % 60;
  *minutes = (t / 60) % 60;
  *hours = t / 3600;
}

namespace {
uint32_t gRandState = 1;
}  // namespace

int32_t qUtlRand() {
  // Unsigned arithmetic wraps modulo 2^32. From state 1 the next state is 2745024, whose bits 16
  // to 30 give 41.
  gRandState = gRandState * 214013u + 2531011u;
  return static_cast<int32_t>((gRandState >> 16) & 0x7FFF);
}

void qUtlSeedRand(uint32_t seed) { gRandState = seed; }
