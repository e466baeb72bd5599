/*
 * Formats error messages into one shared buffer for a trace function with an empty body, and
 * allocates blocks that store their size in front. qErrReport passes on whatever the buffer last
 * held, so the message has to be formatted just before it. Blocks from qrealloc must go back
 * through qrealloc or qfree, because the caller's pointer lies past the real start of the
 * allocation.
 */
#include "qerr.h"

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

char qErrBuffer[kQErrBufferSize];

namespace {
PlatWindow* gErrWindow = nullptr;
int gErrLevel = 0;
}  // namespace

void qTrace(int, const char*, int, const char*) {}

void qErrReportf(int level, const char* source, int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(qErrBuffer, sizeof qErrBuffer, format, args);
  va_end(args);
  qTrace(level, source, line, qErrBuffer);
}

void qErrReport(int level) { qTrace(level, "gameq\\qError\\qerr_old", 35, qErrBuffer); }

int qErrInit(PlatWindow* window, int level, const char*) {
  gErrWindow = window;
  gErrLevel = level;
  return 0;
}

// Blocks carry their size in a header so that a reallocation knows how much
// of the old block to keep.
namespace {
struct alignas(std::max_align_t) BlockHead {
  int32_t size;
};
BlockHead* headOf(void* block) { return static_cast<BlockHead*>(block) - 1; }
void* allocate(int32_t size) {
  if (size < 0) return nullptr;
  auto* head = static_cast<BlockHead*>(std::malloc(sizeof(BlockHead) + static_cast<size_t>(size)));
  if (!head) return nullptr;
  head->size = size;
  return head + 1;
}
}  // namespace

void* qrealloc(void* block, int32_t size) {
  if (!block || headOf(block)->size == 0) {
    if (block) std::free(headOf(block));
    return allocate(size);
  }
  if (size == 0) {
    std::free(headOf(block));
    return nullptr;
  }
  void* fresh = allocate(size);
  // On failure the old block stays allocated and still belongs to the caller. On success, growing
  // from 16 to 32 bytes copies 16 and shrinking to 8 copies 8.
  if (!fresh) return nullptr;
  int32_t keep = headOf(block)->size < size ? headOf(block)->size : size;
  std::memcpy(fresh, block, static_cast<size_t>(keep));
  std::free(headOf(block));
  return fresh;
}

void qfree(void* block) {
  if (block) std::free(headOf(block));
}
