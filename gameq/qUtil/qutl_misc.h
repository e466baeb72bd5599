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
