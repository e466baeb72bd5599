/*
 * Formats a report once into a fixed buffer, cutting longer text to fit, then passes it to the
 * engine's reporter and to the sink if one is set.
 */
#include "AiReport.h"

#include <cstdarg>
#include <cstdio>

#include "qerr.h"

namespace {
AiDataReportSink reportSink = nullptr;
void* reportUser = nullptr;
}  // namespace

void AiDataSetReportSink(AiDataReportSink sink, void* user) {
  reportSink = sink;
  reportUser = user;
}

void AiDataReportf(const char* format, ...) {
  char text[kQErrBufferSize];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  qErrReportf(kQErrLevel, __FILE__, __LINE__, "%s", text);
  if (reportSink) reportSink(text, reportUser);
}
