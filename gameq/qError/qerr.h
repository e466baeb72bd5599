// The engine's error reporter and its formatting shim. Every failed check of
// the engine passes its level, source, line and message here; in this program
// the reporter records nothing, so what counts is the caller's behaviour after
// the check (a status code, a clamp, a default).
#pragma once

#include <cstdint>

struct PlatWindow;

constexpr int kQErrLevel = 0x400;

// The shared buffer callers format a message into before qErrReport.
constexpr int kQErrBufferSize = 1024;
extern char qErrBuffer[kQErrBufferSize];

void qTrace(int level, const char* source, int line, const char* message);
// Formats into qErrBuffer (bounded) and reports it from the caller's place.
void qErrReportf(int level, const char* source, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void qErrReport(int level);
int qErrInit(PlatWindow* window, int level, const char* logName);

// The engine's reallocation helper for growing arrays: null block -> new
// allocation; size 0 -> frees and returns null; otherwise a new block holding
// the smaller of the old and new sizes.
void* qrealloc(void* block, int32_t size);
void qfree(void* block);
