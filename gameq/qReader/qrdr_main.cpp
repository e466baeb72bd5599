// The text format's tokenizer, preprocessor and parser, the include stack, and
// the compiled form's reader. Data files are outside input: every failure
// ends the read of that file with one message naming the file and the line,
// and leaves the include stack as it was before the read.
#include <cctype>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "qerr.h"
#include "qrdr.h"
#include "qutl_path.h"
#include "qutl_qar.h"

namespace {

constexpr const char* kSource = "gameq\\qReader\\qrdr_main";

// One entry of the include stack: a file (or a block of memory) read through
// a small buffer, with the position of its first byte for the rewind.
struct Source {
  PlatFile file = kPlatFileInvalid;
  const uint8_t* mem = nullptr;
  int64_t start = 0;
  int64_t limit = 0;  // bytes that may be read from start
  int64_t used = 0;
  size_t pos = 0, len = 0;
  uint8_t buf[4096];
  std::string name;
  int line = 1;
  bool compiled = false;
};

std::vector<std::unique_ptr<Source>> gStack;
int gDepth = 0;               // preprocessor nesting, kept for the whole run
const std::vector<std::string> gDefines;  // the defined names: nothing ever adds one

// State of the read in progress.
bool gFailed = false;
std::string gError;
int gIncludes = 0;
int gDirectiveNest = 0;
int gDepthAtStart = 0;
// Where the include directive being carried out stands, for its messages.
std::string gIncludeWhere;
int gIncludeLine = 0;

Source* top() { return gStack.empty() ? nullptr : gStack.back().get(); }

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void failAt(const std::string& name, long long where, bool offset, const char* format, va_list args) {
  if (gFailed) return;
  gFailed = true;
  char what[600];
  std::vsnprintf(what, sizeof what, format, args);
  char head[64];
  std::snprintf(head, sizeof head, offset ? "(offset %lld): " : "(%lld): ", where);
  gError = name + head + what;
  // Once, on standard error (the error log once the logs are redirected):
  // standard output may be the data a tool is dumping.
  std::fprintf(stderr, "%s\n", gError.c_str());
  std::fflush(stderr);
}

// Fails the read at the current place of the top file.
void fail(const char* format, ...) __attribute__((format(printf, 1, 2)));
void fail(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Source* s = top();
  if (s) {
    failAt(s->name, s->compiled ? s->used : s->line, s->compiled, format, args);
  } else {
    failAt("", 0, false, format, args);
  }
  va_end(args);
}

void failAtLine(const std::string& name, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));
void failAtLine(const std::string& name, int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  failAt(name, line, false, format, args);
  va_end(args);
}

void beginRead() {
  gFailed = false;
  gError.clear();
  gIncludes = 0;
  gDirectiveNest = 0;
  gDepthAtStart = gDepth;
}

// A read that failed leaves the preprocessor as it found it.
QRdrNode* endRead(QRdrNode* root) {
  if (!gFailed) return root;
  gDepth = gDepthAtStart;
  return qRdrFree(root);
}

bool readByte(Source* s, uint8_t* out) {
  if (s->used >= s->limit) return false;
  if (s->mem) {
    *out = s->mem[s->used];
  } else {
    if (s->pos == s->len) {
      int64_t want = s->limit - s->used;
      uint32_t n = want < static_cast<int64_t>(sizeof s->buf) ? static_cast<uint32_t>(want)
                                                              : static_cast<uint32_t>(sizeof s->buf);
      uint32_t got = 0;
      if (!platFileRead(s->file, s->buf, n, &got) || got == 0) return false;
      s->pos = 0;
      s->len = got;
    }
    *out = s->buf[s->pos++];
  }
  ++s->used;
  if (*out == '\n') ++s->line;
  return true;
}

void rewindSource(Source* s) {
  s->used = 0;
  s->pos = s->len = 0;
  s->line = 1;
  if (!s->mem) platFileSeek(s->file, s->start, PlatSeek::Begin);
}

bool pushSource(std::unique_ptr<Source> s) {
  if (gStack.size() >= static_cast<size_t>(kQRdrIncludeMax)) return false;
  gStack.push_back(std::move(s));
  return true;
}

// A file from its current position; limit < 0 reads to its end.
bool pushFile(PlatFile file, const std::string& name, int64_t limit, bool compiled) {
  auto s = std::make_unique<Source>();
  s->file = file;
  s->start = platFileSeek(file, 0, PlatSeek::Current);
  if (s->start < 0) return false;
  if (limit < 0) {
    int64_t size = platFileSize(file);
    limit = size > s->start ? size - s->start : 0;
  }
  s->limit = limit;
  s->name = name;
  s->compiled = compiled;
  return pushSource(std::move(s));
}

bool pushMemory(const void* data, size_t size, const char* name, bool compiled) {
  auto s = std::make_unique<Source>();
  s->mem = static_cast<const uint8_t*>(data);
  s->limit = static_cast<int64_t>(size);
  s->name = name ? name : "";
  s->compiled = compiled;
  return pushSource(std::move(s));
}

// Takes the stack back to depth entries, closing the files that the read
// opened itself.
void popTo(size_t depth, bool closeBase) {
  while (gStack.size() > depth) {
    bool close = gStack.size() > depth + 1 || closeBase;
    qRdrPopFile(close ? 1 : 0);
  }
}

// Reads up to the next blank (or the end of input) into word; false when the
// word is longer than a token may be (the read has then failed).
bool readWord(char* word, bool* atEnd) {
  int len = 0;
  char c;
  *atEnd = false;
  for (;;) {
    if (!qRdrReadChar(&c)) {
      *atEnd = true;
      break;
    }
    if (isBlank(c)) break;
    if (len >= kQRdrTokenMax) {
      word[len] = '\0';
      fail("token[%s] too long", word);
      return false;
    }
    word[len++] = c;
  }
  word[len] = '\0';
  return true;
}

// Reads forward to the next '#'; false at the end of input.
bool skipToHash() {
  char c;
  while (qRdrReadChar(&c))
    if (c == '#') return true;
  return false;
}

QRdrNode* parseList(int depth);

// ---- the compiled form ----

int64_t remaining() {
  Source* s = top();
  return s ? s->limit - s->used : 0;
}

bool readBlock(void* out, int64_t n) {
  Source* s = top();
  if (!s) return false;
  auto* p = static_cast<uint8_t*>(out);
  for (int64_t i = 0; i < n; ++i)
    if (!readByte(s, p + i)) return false;
  return true;
}

bool readWord32(uint32_t* v) {
  uint8_t b[4];
  if (!readBlock(b, 4)) return false;
  *v = qUtlGetLE32(b);
  return true;
}

int32_t readNode(QRdrNode* node, int depth) {
  node->type = 0;
  node->value.list = nullptr;
  uint32_t type, word;
  if (!readWord32(&type) || !readWord32(&word)) {
    fail("the compiled data ends inside a node");
    return -1;
  }
  switch (static_cast<int32_t>(type)) {
    case kQRdrInt:
      node->type = kQRdrInt;
      node->value.i = static_cast<int32_t>(word);
      return 8;
    case kQRdrFloat:
      node->type = kQRdrFloat;
      std::memcpy(&node->value.f, &word, 4);
      return 8;
    case kQRdrString: {
      int32_t n = static_cast<int32_t>(word);
      if (n < 0 || n > remaining()) {
        fail("string length %d does not fit the data", n);
        return -1;
      }
      char* text = static_cast<char*>(std::calloc(static_cast<size_t>(n) + 1, 1));
      if (!text) {
        fail("out of memory");
        return -1;
      }
      node->type = kQRdrString;
      node->value.s = text;
      if (!readBlock(text, n)) {
        fail("the compiled data ends inside a string");
        return -1;
      }
      return 8 + n;
    }
    case kQRdrList: {
      int32_t count = static_cast<int32_t>(word);
      // Every item takes at least 8 bytes, which bounds the count by the data.
      if (count < 1 || static_cast<int64_t>(count - 1) * 8 > remaining()) {
        fail("list count %d does not fit the data", count);
        return -1;
      }
      if (depth >= kQRdrNestMax) {
        fail("lists nested deeper than %d", kQRdrNestMax);
        return -1;
      }
      QRdrNode* items = qRdrNewNodes(kQRdrInt, count);
      if (!items) {
        fail("out of memory");
        return -1;
      }
      items[0].value.i = count;
      node->type = kQRdrList;
      node->value.list = items;
      int32_t total = 8;
      for (int32_t i = 1; i < count; ++i) {
        int32_t n = readNode(&items[i], depth + 1);
        if (n < 0) return -1;
        total += n;
      }
      return total;
    }
    default:
      qErrReportf(kQErrLevel, kSource, __LINE__, "Invalid reader node type in qRdrRead()");
      fail("unknown node type %d", static_cast<int32_t>(type));
      return -1;
  }
}

// The strtod result rounded to 32 bits. Only values at or past the halfway
// point between the largest float and the next power of two round to an
// infinity; the cast is kept for values in range, where it is exact rounding.
float roundToFloat(double d) {
  const double halfway = std::ldexp(1.0, 128) - std::ldexp(1.0, 103);
  const double magnitude = std::fabs(d);
  if (magnitude >= halfway) return d < 0 ? -HUGE_VALF : HUGE_VALF;
  if (magnitude > FLT_MAX) return d < 0 ? -FLT_MAX : FLT_MAX;
  return static_cast<float>(d);
}

}  // namespace

// ---- include stack ----------------------------------------------------------

PlatFile qRdrPushFile(PlatFile file) {
  if (file == kPlatFileInvalid) return kPlatFileInvalid;
  return pushFile(file, "", -1, false) ? file : kPlatFileInvalid;
}

PlatFile qRdrPopFile(int close) {
  if (gStack.empty()) return kPlatFileInvalid;
  Source* s = top();
  if (close && s->file != kPlatFileInvalid) platFileClose(s->file);
  gStack.pop_back();
  return gStack.empty() ? kPlatFileInvalid : gStack.back()->file;
}

int qRdrReadChar(char* out) {
  while (Source* s = top()) {
    uint8_t b;
    if (readByte(s, &b)) {
      *out = static_cast<char>(b);
      return 1;
    }
    // An included file's text continues seamlessly in the file that included it.
    if (gStack.size() <= 1) break;
    qRdrPopFile(1);
  }
  *out = '\0';
  return 0;
}

PlatFile qRdrOpenInclude(const char* name) {
  if (!name || !*name) return kPlatFileInvalid;
  std::string where = gIncludeLine ? gIncludeWhere : top() ? top()->name : std::string();
  int line = gIncludeLine ? gIncludeLine : top() ? top()->line : 0;
  if (++gIncludes > kQRdrIncludeBudget) {
    failAtLine(where, line, "more than %d #include directives", kQRdrIncludeBudget);
    return kPlatFileInvalid;
  }
  if (platPathResolve(name).empty()) {
    failAtLine(where, line, "#include %s leaves the game's folders", name);
    return kPlatFileInvalid;
  }
  const char* found = qRdrFindFile(name, nullptr);
  if (!found) return kPlatFileInvalid;
  std::string path = found;
  PlatFile file = platFileOpenRead(path.c_str());
  if (file == kPlatFileInvalid) return kPlatFileInvalid;
  if (!pushFile(file, path, -1, false)) {
    platFileClose(file);
    return kPlatFileInvalid;
  }
  return file;
}

// ---- preprocessor -----------------------------------------------------------

int qRdrDirectiveWord(char) {
  char word[kQRdrTokenMax + 1];
  bool atEnd;
  if (!readWord(word, &atEnd)) return 4;
  static const char* const kWords[] = {"ifdef", "else", "endif", "include"};
  for (int i = 0; i < 4; ++i)
    if (std::strcmp(word, kWords[i]) == 0) return i;
  return 4;
}

int qRdrIsDefined(char) {
  char name[kQRdrTokenMax + 1];
  bool atEnd;
  if (!readWord(name, &atEnd)) return 0;
  for (const std::string& d : gDefines)
    if (d == name) return 1;
  return 0;
}

int qRdrDirective(char cell, int skipping) {
  // Directives nest through this call; the bound keeps a bad file from
  // exhausting the stack.
  struct Nest {
    Nest() { ++gDirectiveNest; }
    ~Nest() { --gDirectiveNest; }
  } nest;
  if (gDirectiveNest > kQRdrNestMax) {
    fail("directives nested deeper than %d", kQRdrNestMax);
    return 0;
  }
  std::string where = top() ? top()->name : std::string();
  int line = top() ? top()->line : 0;
  switch (qRdrDirectiveWord(cell)) {
    case 0: {  // ifdef
      int remembered = gDepth++;
      if (qRdrIsDefined(cell) || gFailed) return 0;
      for (;;) {
        if (!skipToHash()) {
          failAtLine(where, line, "#ifdef without #endif");
          return 0;
        }
        int r = qRdrDirective('#', 1);
        if (gFailed) return 0;
        if (r == 1) return 1;
        if (gDepth == remembered) return 0;
      }
    }
    case 1: {  // else
      if (skipping) return 1;
      int depth = gDepth;
      for (;;) {
        if (!skipToHash()) {
          failAtLine(where, line, "#else without #endif");
          return 0;
        }
        qRdrDirective('#', 0);
        if (gFailed) return 0;
        if (gDepth < depth) return 0;
      }
    }
    case 2:  // endif
      --gDepth;
      return 0;
    case 3: {  // include
      char name[kQRdrTokenMax + 1];
      bool atEnd;
      if (!readWord(name, &atEnd)) return 0;
      gIncludeWhere = where;
      gIncludeLine = line;
      qRdrOpenInclude(name);
      gIncludeLine = 0;
      return 1;
    }
    default:
      return 0;
  }
}

// ---- tokens and lists -------------------------------------------------------

QRdrNode* qRdrNewNodes(int32_t type, int32_t n) {
  if (n <= 0) return nullptr;
  auto* nodes = static_cast<QRdrNode*>(std::calloc(static_cast<size_t>(n), sizeof(QRdrNode)));
  if (nodes) nodes[0].type = type;
  return nodes;
}

QRdrNode* qRdrNewValueNode(const char* text, int quoted) {
  auto* node = static_cast<QRdrNode*>(std::calloc(1, sizeof(QRdrNode)));
  if (!node) return nullptr;
  size_t n = std::strlen(text);
  if (!quoted && n > 0) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (end == text + n) {
      // Integers are 32-bit: out-of-range values saturate.
      if (v > INT32_MAX) v = INT32_MAX;
      if (v < INT32_MIN) v = INT32_MIN;
      node->type = kQRdrInt;
      node->value.i = static_cast<int32_t>(v);
      return node;
    }
    // Only plain decimal notation is a number: hexadecimal floats, inf and nan stay text.
    bool plain = std::strspn(text, "0123456789+-.eE") == n;
    if (plain) {
      double d = std::strtod(text, &end);
      if (end == text + n) {
        node->type = kQRdrFloat;
        node->value.f = roundToFloat(d);
        return node;
      }
    }
  }
  char* copy = static_cast<char*>(std::malloc(n + 1));
  if (!copy) {
    std::free(node);
    return nullptr;
  }
  std::memcpy(copy, text, n + 1);
  node->type = kQRdrString;
  node->value.s = copy;
  return node;
}

int qRdrNextToken(QRdrNode** out) {
  *out = nullptr;
  // 256 characters, the NUL after a quoted part, and the terminator.
  char buf[kQRdrTokenMax + 2];
  int len = 0;
  int quoted = 0;
  auto finish = [&]() {
    buf[len] = '\0';
    *out = qRdrNewValueNode(buf, quoted);
    if (!*out) fail("out of memory");
  };
  for (;;) {
    if (gFailed) return 0;
    char c;
    if (!qRdrReadChar(&c)) {
      // The last token of the input ends with it.
      if (len > 0 && !gFailed) finish();
      return 0;
    }
    if (c == ';') {
      while (qRdrReadChar(&c) && c != '\n') {
      }
      continue;
    }
    if (len == 0 && c == '#') {
      qRdrDirective(c, 0);
      continue;
    }
    if (c == '(' || c == ')' || isBlank(c)) {
      if (len > 0) finish();
      return static_cast<unsigned char>(c);
    }
    if (len >= kQRdrTokenMax) {
      buf[len] = '\0';
      fail("token[%s] too long", buf);
      return 0;
    }
    if (c == '"') {
      quoted = 1;
      std::string where = top() ? top()->name : std::string();
      int line = top() ? top()->line : 0;
      for (;;) {
        if (!qRdrReadChar(&c)) {
          failAtLine(where, line, "quoted string without its end");
          return 0;
        }
        if (c == '"') break;
        if (len >= kQRdrTokenMax) {
          buf[len] = '\0';
          fail("token[%s] too long", buf);
          return 0;
        }
        buf[len++] = c;
      }
      buf[len++] = '\0';
      continue;
    }
    buf[len++] = c;
  }
}

namespace {

QRdrNode* parseList(int depth) {
  QList* items = qListNew();
  if (!items) {
    fail("out of memory");
    return nullptr;
  }
  // Where this list's ( stands, for a list that the input ends inside.
  const std::string openedIn = top() ? top()->name : std::string();
  const int openedAt = top() ? top()->line : 0;
  for (;;) {
    QRdrNode* node = nullptr;
    int c = qRdrNextToken(&node);
    if (node && qListAppend(items, node) < 0) {
      qRdrFree(node);
      fail("out of memory");
    }
    if (gFailed) break;
    if (c == 0) {
      if (depth > 0) failAtLine(openedIn, openedAt, "( without its ): the input ends inside its list");
      break;
    }
    if (c == '(') {
      if (depth + 1 >= kQRdrNestMax) {
        fail("lists nested deeper than %d", kQRdrNestMax);
        break;
      }
      QRdrNode* child = parseList(depth + 1);
      if (child && qListAppend(items, child) < 0) {
        qRdrFree(child);
        fail("out of memory");
      }
      if (gFailed) break;
    } else if (c == ')') {
      if (depth == 0) fail("stray )");
      break;
    }
  }
  int32_t n = items->count;
  QRdrNode* list = static_cast<QRdrNode*>(std::calloc(1, sizeof(QRdrNode)));
  QRdrNode* array = qRdrNewNodes(kQRdrInt, n + 1);
  if (!list || !array) {
    std::free(list);
    std::free(array);
    while (items->head) qRdrFree(static_cast<QRdrNode*>(qListPopFirst(items)));
    qListFree(items);
    fail("out of memory");
    return nullptr;
  }
  array[0].value.i = n + 1;
  for (int32_t i = 1; i <= n; ++i) {
    auto* item = static_cast<QRdrNode*>(qListPopFirst(items));
    array[i] = *item;
    std::free(item);
  }
  qListFree(items);
  list->type = kQRdrList;
  list->value.list = array;
  return list;
}

}  // namespace

QRdrNode* qRdrParseList() { return parseList(0); }

int qRdrCheckParens() {
  Source* s = top();
  if (!s) return 0;
  bool inString = false, inComment = false, stray = false;
  int n = 0;
  // Lines of the open parentheses not closed yet, and of the open quote, so
  // that a file that fails here names where its fault began.
  std::vector<int> openLines;
  int quoteLine = 0;
  uint8_t c;
  while (readByte(s, &c)) {
    if (c == '"' && !inComment) {
      inString = !inString;
      if (inString) quoteLine = s->line;
    } else if (c == ';' && !inString) {
      inComment = true;
    } else if ((c == '\n' || c == '\r') && !inString) {
      inComment = false;
    } else if (!inString && !inComment) {
      if (c == '(') {
        ++n;
        openLines.push_back(s->line);
      }
      if (c == ')') {
        if (!openLines.empty()) openLines.pop_back();
        if (--n < 0 && !stray) {
          // A closing parenthesis before its opening one would end the file's
          // root list and drop the rest of the file.
          stray = true;
          fail("stray )");
        }
      }
    }
  }
  rewindSource(s);
  if (n > 0 && !stray) {
    if (inString)
      failAtLine(s->name, quoteLine, "quoted string without its end");
    else
      failAtLine(s->name, openLines.empty() ? s->line : openLines.front(), "( without its )");
  }
  return n == 0 && !stray ? 1 : 0;
}

QRdrNode* qRdrParseText() {
  if (!qRdrCheckParens()) return nullptr;
  QRdrNode* root = parseList(0);
  if (gFailed) return qRdrFree(root);
  return root;
}

// ---- reading ----------------------------------------------------------------

int32_t qRdrRead(QRdrNode* node) {
  if (!node || !top()) return -1;
  return readNode(node, 0);
}

QRdrNode* qRdrFree(QRdrNode* root) {
  if (!root) return nullptr;
  qRdrFreeNode(root);
  std::free(root);
  return nullptr;
}

void qRdrFreeNode(QRdrNode* node) {
  if (!node) return;
  if (node->type == kQRdrString) {
    std::free(node->value.s);
  } else if (node->type == kQRdrList && node->value.list) {
    QRdrNode* items = node->value.list;
    for (int32_t i = 1; i < items[0].value.i; ++i) qRdrFreeNode(&items[i]);
    std::free(items);
  }
  node->value.list = nullptr;
}

const char* qRdrLastError() { return gError.c_str(); }

QRdrNode* qRdrReadFile(const char* path, const char* extraPaths) {
  beginRead();
  if (!path || !*path) return nullptr;
  size_t base = gStack.size();

  // A file in an open archive wins over a file on disk.
  const char* part = qUtlPathFilePart(path);
  int32_t size = 0;
  CQArchive* archive = nullptr;
  PlatFile held = qRdrFiles().FindInArchives(part, &size, &archive);
  if (held != kPlatFileInvalid) {
    std::string name = std::string(archive && archive->FileName() ? archive->FileName() : "") + "(" + part + ")";
    if (pushFile(held, name, size, true)) {
      auto* root = static_cast<QRdrNode*>(std::calloc(1, sizeof(QRdrNode)));
      int32_t n = root ? qRdrRead(root) : -1;
      popTo(base, false);  // the handle belongs to the archive
      if (n < 0) return qRdrFree(root);
      return endRead(root);
    }
  }

  if (platPathResolve(path).empty()) {
    failAtLine(path, 0, "the path leaves the game's folders");
    return nullptr;
  }
  const char* found = qRdrFindFile(path, extraPaths);
  if (!found) return nullptr;
  std::string full = found;
  PlatFile file = platFileOpenRead(full.c_str());
  if (file == kPlatFileInvalid) return nullptr;
  if (!pushFile(file, full, -1, false)) {
    platFileClose(file);
    return nullptr;
  }
  QRdrNode* root = qRdrParseText();
  popTo(base, true);
  return endRead(root);
}

QRdrNode* qRdrParseMemory(const char* name, const void* text, size_t size) {
  beginRead();
  size_t base = gStack.size();
  if (!pushMemory(text, size, name, false)) return nullptr;
  QRdrNode* root = qRdrParseText();
  popTo(base, true);
  return endRead(root);
}

QRdrNode* qRdrReadCompiled(const char* name, const void* data, size_t size) {
  beginRead();
  size_t base = gStack.size();
  if (!pushMemory(data, size, name, true)) return nullptr;
  auto* root = static_cast<QRdrNode*>(std::calloc(1, sizeof(QRdrNode)));
  int32_t n = root ? qRdrRead(root) : -1;
  popTo(base, true);
  if (n < 0) return qRdrFree(root);
  return endRead(root);
}
