// What the data tools (qbdtool, qrdrc, qimgtool, mksettings) share: one set
// of exit codes, inputs read whole with a clear reason when they cannot be,
// and outputs written beside their target and renamed into place, so that a
// failed run never leaves a half-written or emptied file behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace toolkit {

constexpr int kExitOk = 0;
constexpr int kExitBadInput = 1;     // an input is missing, unreadable, a folder or malformed
constexpr int kExitUsage = 2;        // the command line is not understood
constexpr int kExitWriteFailed = 3;  // an output could not be written

// The whole content of a regular file; false with the reason in *why
// ("no such file", "is a folder", ...).
bool readInput(const std::string& path, std::vector<uint8_t>* out, std::string* why);

// Whether two paths name the same existing file.
bool sameFile(const std::string& a, const std::string& b);

// A file made beside its target (same folder, so the rename is atomic) and
// renamed over the target by Commit; removed again when not committed.
class ReplacingFile {
 public:
  explicit ReplacingFile(std::string target);
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // Creates the temporary file (empty, closed); false with the reason.
  bool Open(std::string* why);
  const std::string& Path() const { return temp_; }
  // The temporary file opened for writing ("wb"); closed by Commit.
  FILE* Stream();
  // Closes the stream (when open), flushes the file to disk and renames it
  // over the target; false with the reason (the target is then untouched).
  bool Commit(std::string* why);

 private:
  std::string target_, temp_;
  FILE* stream_ = nullptr;
  bool committed_ = false;
};

// Writes bytes to path through a ReplacingFile.
bool writeReplacing(const std::string& path, const void* data, size_t size, std::string* why);

// Runs a tool's body; an exception that escapes it becomes a message and the
// bad-input code instead of an abort.
int runGuarded(const char* tool, int (*body)(int, char**), int argc, char** argv);

}  // namespace toolkit
