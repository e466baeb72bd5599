#include "qutl_clock.h"

#include "plat_core.h"

namespace {
QUtlClock gClock{0, 0, 0, 0, 0, 0, 0.125f, 1};

// Seconds since the first reading, kept in double from the high-resolution
// counter, so the float values keep their resolution however long the
// machine has been up. Signed: a counter started afresh (the headless
// platform's manual clock, begun again) reads before the first reading, and
// the differences between readings stay right.
double currentTime() {
  static const uint64_t base = platClockCounter();
  return static_cast<double>(static_cast<int64_t>(platClockCounter() - base)) /
         static_cast<double>(platClockFrequency());
}

double gLast = 0;  // full-precision twin of gClock.last
}  // namespace

const QUtlClock& qUtlClock = gClock;

void qUtlClockReset() {
  gLast = currentTime();
  gClock.now = 0;
  gClock.last = static_cast<float>(gLast);
  gClock.realDelta = gClock.realTotal = 0;
  gClock.frameDelta = gClock.frameTotal = 0;
}

void qUtlClockTick() {
  double now = currentTime();
  double delta = now - gLast;
  gClock.now = static_cast<float>(now);
  gClock.realDelta = static_cast<float>(delta);
  gClock.realTotal += gClock.realDelta;
  gClock.frameDelta = gClock.realDelta;
  if (gClock.limitOn && gClock.frameDelta > gClock.maxDelta) gClock.frameDelta = gClock.maxDelta;
  gClock.frameTotal += gClock.frameDelta;
  gLast = now;
  gClock.last = gClock.now;
}

float qUtlClockSetMinRate(float rate) {
  if (rate > 0) {
    gClock.maxDelta = 1.0f / rate;
    return rate;
  }
  return 1.0f / gClock.maxDelta;
}

int qUtlClockEnableClamp(int on) {
  gClock.limitOn = on;
  return on;
}
