// Reports of the AI data files. Each goes to the engine's error reporter, and
// also to a sink when one is set, so the data checker and the tests can list
// every report of a load instead of only the last one.
#pragma once

using AiDataReportSink = void (*)(const char* text, void* user);

// Null sink: reports go to the engine's reporter only.
void AiDataSetReportSink(AiDataReportSink sink, void* user);
void AiDataReportf(const char* format, ...) __attribute__((format(printf, 1, 2)));
