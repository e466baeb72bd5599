// Message texts from the message library: loading, lookups by name, the
// rotating text buffers and the insert formatter.
#include "qloc.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <iterator>

#include "plat_core.h"
#include "plat_module.h"

namespace {

using GetIdFunction = int32_t (*)(const char*);

PlatModule* gModule = nullptr;
// Points into gModule's code, so it is set and cleared together with it.
GetIdFunction gGetId = nullptr;

constexpr int kTextBuffers = 16;
constexpr int kTextBufferSize = 512;
char gTexts[kTextBuffers][kTextBufferSize];
// Texts are fetched on the loader thread too; the index alone is shared state
// worth keeping consistent.
std::atomic<unsigned> gTextIndex{0};

// What the program passes to each message, from the same table the library
// is built from: the library's texts may be replaced, these may not.
struct Signature {
  int32_t id;
  // One letter per argument, in order: 's' is a text pointer, and qLocFormatV reads any other
  // letter as an int.
  const char* inserts;
};
constexpr Signature kSignatures[] = {
#define TROV_MSG(id, name, signature, text) {id, signature},
#include "../../trov3Msg/trov3msg_texts.inc"
#undef TROV_MSG
};

// qLocSignature does a binary search, so the table must be sorted; the strict comparison also
// rejects duplicate ids at compile time.
constexpr bool signaturesAscend() {
  for (size_t i = 1; i < std::size(kSignatures); ++i)
    if (kSignatures[i - 1].id >= kSignatures[i].id) return false;
  return true;
}
static_assert(signaturesAscend());

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The conversions an insert's !format! may hold, with the flags that are
// defined for each.
const char* flagsAllowed(char conversion) {
  switch (conversion) {
    case 'd': case 'i': return "-+ 0";
    case 'u': return "-0";
    case 'x': case 'X': return "-#0";
    case 'c': case 's': return "-";
  }
  return nullptr;
}

// KeepAsWritten affects one insert, which stays in the text unformatted; TooLong makes the whole
// message fail.
enum class Insert { Done, KeepAsWritten, TooLong };

// Formats one insert with its argument. A plain insert (empty format) takes a
// text. Width counts against the room left so a huge width cannot run away.
Insert formatInsert(std::string& out, const QLocArg* arg, std::string_view format, size_t room) {
  if (!arg) return Insert::KeepAsWritten;
  if (format.empty()) {
    if (arg->kind != QLocArg::Kind::Text || !arg->text) return Insert::KeepAsWritten;
    out.append(arg->text, arg->textLength);
    return Insert::Done;
  }
  const char conversion = format.back();
  const char* allowed = flagsAllowed(conversion);
  if (!allowed) return Insert::KeepAsWritten;
  std::string_view flagsAndWidth = format.substr(0, format.size() - 1);
  size_t i = 0;
  std::string flags;
  // A leading 0 is taken as a flag, a later one as part of the width: "05d" is flag 0 with width
  // 5, "10d" is width 10.
  while (i < flagsAndWidth.size() && std::strchr("-+ #0", flagsAndWidth[i])) {
    if (!std::strchr(allowed, flagsAndWidth[i])) return Insert::KeepAsWritten;
    flags += flagsAndWidth[i++];
  }
  uint64_t width = 0;
  for (; i < flagsAndWidth.size(); ++i) {
    if (!isDigit(flagsAndWidth[i])) return Insert::KeepAsWritten;
    width = width * 10 + static_cast<uint64_t>(flagsAndWidth[i] - '0');
    // Checked after each digit, so the 64-bit width cannot overflow however many digits follow.
    if (width > INT_MAX) return Insert::TooLong;
  }
  if (width > room) return Insert::TooLong;
  const bool left = flags.find('-') != std::string::npos;

  if (conversion == 's') {
    if (arg->kind != QLocArg::Kind::Text || !arg->text) return Insert::KeepAsWritten;
    const size_t pad = width > arg->textLength ? width - arg->textLength : 0;
    if (!left) out.append(pad, ' ');
    out.append(arg->text, arg->textLength);
    if (left) out.append(pad, ' ');
    return Insert::Done;
  }
  if (arg->kind != QLocArg::Kind::Integer) return Insert::KeepAsWritten;
  if (conversion == 'c') {
    const size_t pad = width > 1 ? width - 1 : 0;
    if (!left) out.append(pad, ' ');
    out += static_cast<char>(arg->integer);
    if (left) out.append(pad, ' ');
    return Insert::Done;
  }
  // Integers are formatted at the width the caller passed them, as printf would.
  const std::string head = "%" + flags + (width ? std::to_string(width) : "") + (arg->wide ? "ll" : "");
  // For a wide argument, "08X" becomes "%08llX".
  const std::string printfFormat = head + conversion;
  const bool isSigned = conversion == 'd' || conversion == 'i';
  // The casts give snprintf exactly the type the format names. A narrow -1 printed with 'u'
  // therefore gives 4294967295, not a 64-bit value.
  auto print = [&](char* to, size_t capacity) {
    if (isSigned && arg->wide) return std::snprintf(to, capacity, printfFormat.c_str(), static_cast<long long>(arg->integer));
    if (isSigned) return std::snprintf(to, capacity, printfFormat.c_str(), static_cast<int>(static_cast<int32_t>(arg->integer)));
    if (arg->wide) return std::snprintf(to, capacity, printfFormat.c_str(), static_cast<unsigned long long>(arg->integer));
    return std::snprintf(to, capacity, printfFormat.c_str(), static_cast<unsigned>(static_cast<uint32_t>(arg->integer)));
  };
  // The first pass only measures. The second also writes a terminator, hence the extra byte that
  // is cut off again afterwards.
  const int length = print(nullptr, 0);
  if (length < 0) return Insert::KeepAsWritten;
  const size_t used = out.size();
  out.resize(used + static_cast<size_t>(length) + 1);
  print(out.data() + used, static_cast<size_t>(length) + 1);
  out.resize(used + static_cast<size_t>(length));
  return Insert::Done;
}

// Empties the buffer so that a caller who ignores the 0 still finds a valid string.
int32_t failed(char* buffer, int32_t size) {
  if (buffer && size > 0) buffer[0] = '\0';
  return 0;
}

}  // namespace

// Texts are always taken in the library's own language (the platform asks the
// table accessor for language 0).
int qLocLoadLibrary(const char* fileName) {
  // The old library goes first, so after a failed load there is none at all.
  qLocFreeLibrary();
  gModule = platModuleLoad(fileName);
  if (!gModule) return 0;
  gGetId = reinterpret_cast<GetIdFunction>(platModuleSymbol(gModule, "QLocGetID"));
  return 1;
}

void qLocFreeLibrary() {
  if (gModule) platModuleFree(gModule);
  gModule = nullptr;
  gGetId = nullptr;
}

void qLocStartupLoad(const char* fileName) {
  if (qLocLoadLibrary(fileName)) return;
  // The error is fetched before the beep and window calls, which might replace it.
  const std::string text = platErrorText(platLastError()) + "\n\n" + (fileName ? fileName : "");
  platBeep(PlatBeep::Error);
  PlatWindow* focus = platMainWindow();
  if (focus && !platWindowHasFocus(focus)) focus = nullptr;
  platMsgBox(focus, text.c_str(), "", kPlatIconError);
  // A missing library is a failed start, and the exit code says so.
  platExit(kQLocStartupExitCode);
}

int32_t qLocGetIdByName(const char* name) {
  if (!name || !gGetId) return 0;
  return gGetId(name);
}

// The result stays intact until the sixteenth later call reuses its buffer, so a text needed
// longer must be copied. Null means the text is missing, empty or too long.
const char* qLocText(int32_t id) {
  const unsigned index = (gTextIndex.fetch_add(1) + 1) % kTextBuffers;
  char* buffer = gTexts[index];
  return qLocFormat(buffer, kTextBufferSize, id) ? buffer : nullptr;
}

const char* qLocTextByName(const char* name) {
  const int32_t id = qLocGetIdByName(name);
  // An unknown name is returned itself, so the caller has something to show.
  return id ? qLocText(id) : name;
}

const char* qLocSignature(int32_t id) {
  const Signature* it = std::lower_bound(std::begin(kSignatures), std::end(kSignatures), id,
                                         [](const Signature& s, int32_t key) { return s.id < key; });
  // lower_bound stops at the first id not below the key, which may be a larger one when the key is
  // absent.
  return it != std::end(kSignatures) && it->id == id ? it->inserts : "";
}

int32_t qLocFormatArgs(char* buffer, int32_t size, int32_t id, const QLocArg* args, int32_t count) {
  if (!buffer || size <= 0) return 0;
  uint32_t length = 0;
  const char* text = gModule ? platModuleMessageText(gModule, static_cast<uint32_t>(id), &length) : nullptr;
  if (!text) return failed(buffer, size);
  return qLocFormatText(buffer, size, text, length, args, count);
}

// Builds the text in out and copies it only if it fits, so a message is never cut short: failure
// gives 0 and an empty buffer. With 42 as its argument, "%1!5d!%n" becomes three spaces, "42" and
// a line break.
int32_t qLocFormatText(char* buffer, int32_t size, const char* text, size_t textLength,
                       const QLocArg* args, int32_t count) {
  if (!buffer || size <= 0) return 0;
  if (!text) return failed(buffer, size);
  const size_t room = static_cast<size_t>(size) - 1;
  std::string out;
  for (size_t i = 0; i < textLength; ++i) {
    if (out.size() > room) return failed(buffer, size);
    const char c = text[i];
    if (c != '%' || i + 1 >= textLength) {
      out += c;
      continue;
    }
    const char next = text[i + 1];
    if (next == '0') break;  // ends the message
    const char* escape = nullptr;
    switch (next) {
      case '%': escape = "%"; break;
      case 'n': escape = "\r\n"; break;
      case 'r': escape = "\r"; break;
      case 't': escape = "\t"; break;
      case '.': escape = "."; break;
      case '!': escape = "!"; break;
      case ' ': escape = " "; break;
    }
    if (escape) {
      out += escape;
      ++i;
      continue;
    }
    if (!isDigit(next)) {
      out += c;  // an unknown escape stays as written
      continue;
    }
    size_t end = i + 2;
    int number = next - '0';
    // At most two digits are read, so "%123" is insert 12 followed by a plain 3.
    if (end < textLength && isDigit(text[end])) number = number * 10 + (text[end++] - '0');
    std::string_view format;
    if (end < textLength && text[end] == '!') {
      const void* close = std::memchr(text + end + 1, '!', textLength - end - 1);
      if (!close) {
        out.append(text + i, end - i);  // an unclosed !format! leaves the insert as written
        // The loop's ++i resumes at the '!', which is then copied as ordinary text.
        i = end - 1;
        continue;
      }
      const size_t closeAt = static_cast<size_t>(static_cast<const char*>(close) - text);
      format = std::string_view(text + end + 1, closeAt - end - 1);
      end = closeAt + 1;
      // formatInsert takes an empty format for a plain insert, so this case must be caught here.
      if (format.empty()) {
        out.append(text + i, end - i);  // "%1!!" names no conversion
        i = end - 1;
        continue;
      }
    }
    // Inserts count from 1. A number beyond count gets no argument and stays as written.
    const QLocArg* arg = args && number >= 1 && number <= count ? &args[number - 1] : nullptr;
    const size_t used = out.size();
    switch (formatInsert(out, arg, format, room - std::min(room, used))) {
      case Insert::Done: break;
      case Insert::TooLong: return failed(buffer, size);
      case Insert::KeepAsWritten:
        out.resize(used);
        out.append(text + i, end - i);
        break;
    }
    i = end - 1;
  }
  if (out.size() > room) return failed(buffer, size);
  std::memcpy(buffer, out.data(), out.size());
  buffer[out.size()] = '\0';
  const size_t n = out.size();
  // Drops one closing line break, yet n still counts it: the example above leaves 5 characters and
  // returns 7. An empty message returns 0, just like a failure.
  if (n > 2 && buffer[n - 2] == '\r') buffer[n - 2] = '\0';
  return static_cast<int32_t>(n);
}

// The signature alone decides how the arguments are read, so they must match it in order and type.
// An id without a signature reads none, and its inserts stay as written.
int32_t qLocFormatV(char* buffer, int32_t size, int32_t id, va_list arguments) {
  if (!buffer || size <= 0) return 0;
  if (!gModule) return failed(buffer, size);
  const char* signature = qLocSignature(id);
  QLocArg args[99];
  int32_t count = 0;
  va_list list;
  // Reading from a copy leaves the caller's own list where it was.
  va_copy(list, arguments);
  // 99 is the highest number a two-digit insert can name.
  for (const char* s = signature; *s && count < 99; ++s, ++count) {
    if (*s == 's') {
      args[count] = qloc_detail::makeArg(va_arg(list, const char*));
    } else {
      args[count] = qloc_detail::makeArg(va_arg(list, int));
    }
  }
  va_end(list);
  return qLocFormatArgs(buffer, size, id, args, count);
}
