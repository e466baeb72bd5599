// Helpers for the interpreter's tests: an output function that keeps what
// the interpreter prints, and an interpreter whose hooks record their words.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "qinterp_parse.h"

namespace interptest {

inline std::vector<std::string>& printed() {
  static std::vector<std::string> lines;
  return lines;
}

inline void capture(const char* format, va_list args) {
  char text[2048];
  std::vsnprintf(text, sizeof text, format, args);
  printed().push_back(text);
}

inline bool saw(const std::string& text) {
  for (const std::string& s : printed())
    if (s == text) return true;
  return false;
}

// Records the words that reach the first hook (handling them there, so
// the scene table never sees them) and the lines that failed.
class RecordingInterp : public CQInterp {
 public:
  RecordingInterp() : CQInterp("interp.qbd", ".;qbd") {
    output = capture;
    printed().clear();
  }
  bool DoPreCommand(const char* word) override {
    if (std::string(word).rfind("rec", 0) != 0) return CQInterp::DoPreCommand(word);
    std::string line = word;
    for (const char* a = NextArg(); a; a = NextArg()) line += std::string(" ") + a;
    ran.push_back(line);
    return false;
  }
  bool OnLineFailed(const char* word) override {
    failed.push_back(word);
    return false;
  }
  std::vector<std::string> ran, failed;
};

}  // namespace interptest
