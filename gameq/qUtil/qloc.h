// Message texts: every text the player sees comes from the message library
// (trov3Msg), by number or by its MSG_ name, formatted with its inserts.
//
// Inserts are %1 .. %99, plain (a text) or with a !format!: an integer
// (d i u x X c) or text (s) conversion with optional flags and width. "%%" is
// a percent sign; %0 ends the text; %n, %r, %t, %., %! and "% " give CR LF, CR,
// tab, '.', '!' and a blank. Line breaks stay as stored. An insert is filled
// only from an argument the caller really passed, of the insert's type; any
// other insert, and a !format! outside the set above, is kept as written.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

// Loads the library by file name ("trov3Msg.dll") and binds its QLocGetID.
// 1 on success (also without the export: lookups then give 0), 0 when the
// library cannot be loaded. A library already loaded is freed first.
int qLocLoadLibrary(const char* fileName);
void qLocFreeLibrary();

// The start-up load: on failure shows the system's reason and the file name in
// an error box (empty caption) and ends the process with kQLocStartupExitCode.
constexpr int kQLocStartupExitCode = 1;
void qLocStartupLoad(const char* fileName);

// The message number of a name (exact, case-sensitive); 0 for a null name, an
// unknown one or without the library.
int32_t qLocGetIdByName(const char* name);

// The text of a message, inserts kept as written, final CR LF cut, in the next
// of 16 rotating 512-byte buffers: valid until 16 more calls from anywhere.
// Null when the message does not exist or the library is not loaded.
const char* qLocText(int32_t id);

// qLocText of the name's number; the name itself (the same pointer) when the
// name has no number.
const char* qLocTextByName(const char* name);

// One insert argument as the caller passed it.
struct QLocArg {
  enum class Kind : uint8_t { Text, Integer };
  Kind kind = Kind::Text;
  bool isUnsigned = false;
  bool wide = false;  // a 64-bit integer
  const char* text = nullptr;  // Text; null keeps the insert as written
  size_t textLength = 0;
  int64_t integer = 0;  // Integer
};

// Formats message id with the given inserts into buffer (size bytes with the
// terminator). Returns the formatted length with the stored final CR LF, which
// is then cut from the buffer; 0 when the message does not exist, the library
// is not loaded or the result does not fit (the buffer then holds "").
int32_t qLocFormatArgs(char* buffer, int32_t size, int32_t id, const QLocArg* args, int32_t count);

// The same for a text given directly (the formatter behind every call above).
int32_t qLocFormatText(char* buffer, int32_t size, const char* text, size_t textLength,
                       const QLocArg* args, int32_t count);

// The inserts the program passes to message id, one letter each in order: s a
// text, i an integer ("" when it takes none or is unknown).
const char* qLocSignature(int32_t id);

// Formats message id taking its inserts from arguments, read as the message's
// signature says (a text as const char*, an integer as int) and never further.
int32_t qLocFormatV(char* buffer, int32_t size, int32_t id, va_list arguments);

namespace qloc_detail {

template <typename T>
constexpr bool kIsText = std::is_same_v<std::decay_t<T>, const char*> || std::is_same_v<std::decay_t<T>, char*> ||
                         std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>;

template <typename T>
constexpr bool kIsInteger = std::is_integral_v<T> || std::is_enum_v<T>;

template <typename T>
QLocArg makeArg(const T& value) {
  QLocArg a;
  if constexpr (kIsText<T>) {
    if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>) {
      a.text = value.data();
      a.textLength = value.size();
    } else {
      const char* p = value;
      a.text = p;
      a.textLength = p ? std::strlen(p) : 0;
    }
  } else {
    using I = typename std::conditional_t<std::is_enum_v<T>, std::underlying_type<T>, std::type_identity<T>>::type;
    a.kind = QLocArg::Kind::Integer;
    a.isUnsigned = std::is_unsigned_v<I>;
    a.wide = sizeof(I) > 4;
    a.integer = static_cast<int64_t>(static_cast<I>(value));
  }
  return a;
}

}  // namespace qloc_detail

// Formats message id with the inserts that follow: texts (const char*,
// std::string, std::string_view) and integers. Numbers with a fraction are
// formatted into text by the caller first.
template <typename... Args>
int32_t qLocFormat(char* buffer, int32_t size, int32_t id, const Args&... args) {
  static_assert(((qloc_detail::kIsText<Args> || qloc_detail::kIsInteger<Args>) && ...),
                "message inserts are texts or integers");
  const QLocArg list[sizeof...(Args) + 1] = {qloc_detail::makeArg(args)..., QLocArg{}};
  return qLocFormatArgs(buffer, size, id, list, static_cast<int32_t>(sizeof...(Args)));
}
