/*
 * Names the status codes and keeps the last error per thread. A caller stores a bare code or a
 * code with its own text; platErrorText returns that text for the same code on the same thread and
 * asks the C library about others. An error set on one thread is not seen on another, so no
 * locking is needed.
 */
#include <cerrno>
#include <cstring>
#include <mutex>

#include "plat_core.h"

const char* platStatusName(PlatStatus s) {
  switch (s) {
    case PlatStatus::Ok: return "Ok";
    case PlatStatus::Failed: return "Failed";
    case PlatStatus::InvalidArg: return "InvalidArg";
    case PlatStatus::NotFound: return "NotFound";
    case PlatStatus::AccessDenied: return "AccessDenied";
    case PlatStatus::Exists: return "Exists";
    case PlatStatus::NoMemory: return "NoMemory";
    case PlatStatus::Unsupported: return "Unsupported";
    case PlatStatus::NoDevice: return "NoDevice";
    case PlatStatus::Lost: return "Lost";
    case PlatStatus::Busy: return "Busy";
    case PlatStatus::InputLost: return "InputLost";
    case PlatStatus::NotAcquired: return "NotAcquired";
    case PlatStatus::BadFormat: return "BadFormat";
    case PlatStatus::NoControl: return "NoControl";
    case PlatStatus::BufferTooSmall: return "BufferTooSmall";
    case PlatStatus::SharingViolation: return "SharingViolation";
    case PlatStatus::TimedOut: return "TimedOut";
    case PlatStatus::EndOfData: return "EndOfData";
  }
  return "Unknown";
}

namespace {
thread_local int tLastError = 0;
// The code tText belongs to; 0 means no text is held.
thread_local int tTextCode = 0;
thread_local std::string tText;
}  // namespace

int platLastError() { return tLastError; }

void platSetLastError(int code) {
  tLastError = code;
  // Drops the stored text, so setting 5 again as a bare code gives the system's wording, not an
  // older text for 5.
  tTextCode = 0;
}

void platSetLastErrorText(int code, const std::string& text) {
  tLastError = code;
  tTextCode = code;
  tText = text;
}

std::string platErrorText(int code) {
  if (tTextCode != 0 && code == tTextCode) return tText;
  char buf[256];
  // GNU strerror_r may return a static text instead of filling buf.
  const char* text = strerror_r(code, buf, sizeof buf);
  return text ? text : "Unknown error";
}
