// The frame clock: advanced once per pass of the main loop, read by every
// module for its frame time. All values are seconds.
#pragma once

#include <cstdint>

struct QUtlClock {
  float now;         // the current time
  float last;        // the time at the previous tick
  float realDelta;   // now - last
  float realTotal;   // sum of the real deltas
  float frameDelta;  // the real delta, limited to maxDelta while the limit is on
  float frameTotal;  // sum of the frame deltas
  float maxDelta;    // 0.125 at start: at least 8 passes a second
  int32_t limitOn;   // 1 at start
};

// Read-only view for the modules; only the functions below change it.
extern const QUtlClock& qUtlClock;

void qUtlClockReset();
void qUtlClockTick();
float qUtlClockSetMinRate(float rate);
int qUtlClockEnableClamp(int on);

inline float qUtlFrameDelta() { return qUtlClock.frameDelta; }
inline float qUtlFrameTotal() { return qUtlClock.frameTotal; }
