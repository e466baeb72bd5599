#include "qutl_log.h"

#include <cstdio>
#include <string>

#include "plat_files.h"

PlatWindow* qUtlMainWindow = nullptr;

namespace {

// The stream object is never closed, so a failed open leaves it exactly as it was.
bool redirectTo(FILE* stream, const std::string& path) {
  if (!platFReopen(path.c_str(), "w", stream)) return false;
  std::fputs("File started\n---\n", stream);
  std::fflush(stream);
  return true;
}

void redirect(FILE* stream, const std::string& name, const char* extension) {
  if (redirectTo(stream, name + extension)) return;
  const char* temp = platTempFolder();
  if (!temp || !*temp) return;
  redirectTo(stream, std::string(temp) + "gameq" + extension);
}

}  // namespace

void qUtlRedirectLogs(const char* name) {
  qUtlMainWindow = nullptr;
  if (!name) return;
  redirect(stderr, name, ".err");
  redirect(stdout, name, ".out");
}
