// Small utilities: the video-active flag, the socket layer's version check,
// and seconds split into hours, minutes and seconds.
#pragma once

#include <cstdint>

int qUtlSetVideoActive(int flag);
int qUtlVideoActive();

// 1 when the socket layer grants exactly major.minor; otherwise 0, with the
// version it offers written back (0.0 when it cannot start).
int qUtlCheckWinsock(int32_t* major, int32_t* minor);

void qUtlSecondsToHms(float seconds, int32_t* hours, int32_t* minutes, int32_t* secs);

// The engine's random numbers: 0 .. 32767 from a linear congruential
// generator, so that what the game scatters from a seed is the same on every
// platform (the C library's rand has another range here).
constexpr int32_t kQUtlRandMax = 32767;
int32_t qUtlRand();
void qUtlSeedRand(uint32_t seed);
