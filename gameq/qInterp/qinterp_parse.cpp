// The interpreter's lines, words, built-ins, macros, variables, script files
// and package.
#include "qinterp_parse.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "gcls.h"
#include "plat_files.h"
#include "qutl_path.h"
#include "qutl_qar.h"

namespace {

// Runs script lines: a line is split into words, tried as a built-in, and otherwise offered to the
// pre, scene and post command hooks. Scripts come from loose text files or from a package of lines
// already split into words, and both end up in ExecuteLine. Words are pointers into a buffer owned
// by the interpreter, and expanded arguments share one string, so a handler must copy what it
// needs before fetching more arguments or sourcing a script. Failures are printed through the
// output callback and flagged, after which the script normally goes on.
void vprint(CQInterp* interp, const char* format, va_list args) {
  if (interp && interp->output) interp->output(format, args);
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// A comma separates but is not blank, so "a, b" gives two words while "a,,b" gives three, the
// middle one empty.
bool isSeparator(char c) { return c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

int showStrips = 0, showClip = 0, showNoClip = 0;

}  // namespace

void InterpPrint(CQInterp* interp, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vprint(interp, format, args);
  va_end(args);
}

// Besides printing, this marks the line as failed, which makes ExecuteLine call OnLineFailed once
// the line is done.
void CQInterp::PrintFailure(CQInterp* interp, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vprint(interp, format, args);
  va_end(args);
  if (interp) interp->failurePrinted = 1;
}

int qInterpSetShowStrips(int on) { return showStrips = on; }
int qInterpSetShowClip(int on) { return showClip = on; }
int qInterpSetShowNoClip(int on) { return showNoClip = on; }

// Null arguments become empty strings. The package is not opened here but by the first Source that
// needs it.
CQInterp::CQInterp(const char* package, const char* search)
    : searchPath(search ? search : ""), packageName(package ? package : ""),
      scratch(static_cast<InterpScratch*>(std::calloc(1, sizeof(InterpScratch)))) {}

CQInterp::~CQInterp() {
  ClosePackage();
  if (packagePaths) qUtlPathListFree(packagePaths);
  std::free(scratch);
}

bool CQInterp::DoPreCommand(const char* word) { return Unhandled(word); }
bool CQInterp::DoPostCommand(const char* word) { return Unhandled(word); }
bool CQInterp::OnLineFailed(const char*) { return false; }

// ---- lines and words --------------------------------------------------------

int qInterpTokenize(const char* line, std::string* copy, const char** words) {
  // Splits in place: separators in copy become zero bytes and words point into it, so copy must
  // stay unchanged while the words are used. On an error the words array is not written.
  copy->assign(line ? line : "");
  const size_t hash = copy->find('#');
  if (hash != std::string::npos) copy->resize(hash);
  // Tested after the comment is cut off, so a long comment does not make a line too long.
  if (copy->size() > static_cast<size_t>(kInterpLineChars)) return kInterpLineTooLong;
  char* p = copy->data();
  while (*p && isBlank(*p)) ++p;
  const char* found[kInterpMaxWords];
  int n = 0;
  auto add = [&](const char* w) {
    // Counting goes on past the limit without storing, so that the excess can be reported.
    if (n < kInterpMaxWords) found[n] = w;
    ++n;
  };
  while (*p) {
    char* sep = p;
    while (*sep && !isSeparator(*sep)) ++sep;
    if (!*sep) break;  // the remainder is the last word
    const char c = *sep;
    *sep = '\0';
    add(p);
    if (c == '\n' || c == '\r') {  // the line ends here
      // sep now holds a zero byte, so no further word is added after the loop.
      p = sep;
      break;
    }
    p = sep + 1;
    while (*p && isBlank(*p)) ++p;
  }
  if (*p) add(p);
  if (n > kInterpMaxWords) return kInterpTooManyWords;
  for (int i = 0; i < n; ++i) words[i] = found[i];
  return n;
}

void CQInterp::Tokenize(const char* line) {
  wordCount = 0;
  const int n = qInterpTokenize(line, &lineCopy, words);
  if (n == kInterpLineTooLong) {
    PrintFailure(this, "Line longer than %d characters refused", kInterpLineChars);
  } else if (n == kInterpTooManyWords) {
    // The separators are already zero bytes, so this copy ends after the first word.
    std::string first = lineCopy.c_str();
    PrintFailure(this, "Line with more than %d words refused: %s", kInterpMaxWords, first.c_str());
  }
  if (n < 0) {
    lineCopy.clear();
    return;
  }
  wordCount = static_cast<uint32_t>(n);
}

// The caller must guarantee at least count zero bytes in the text and no more than kInterpMaxWords
// words, since neither is checked here; ReadLine does so. The words point into text, which must
// outlive them.
void CQInterp::SetWords(char* text, uint32_t length, uint32_t count) {
  wordCount = 0;
  char* p = text;
  char* end = text + length;
  for (uint32_t i = 0; i < count; ++i) {
    char* zero = static_cast<char*>(std::memchr(p, '\0', static_cast<size_t>(end - p)));
    words[i] = p;
    p = zero + 1;
  }
  wordCount = count;
}

// Returns false only for a null line or after Quit, so a failed command does not stop a script. In
// package mode ReadLine has already set the words, and line serves only for messages.
bool CQInterp::ExecuteLine(const char* line) {
  if (!line) return false;
  quit = 0;
  failurePrinted = 0;
  unhandledCount = 0;
  if (!packageMode) Tokenize(line);
  std::string word;
  if (wordCount > 0) {
    // A copy, because the source built-in clears the words while this one is still needed.
    word = words[0];
    argCursor = 1;
    if (!DoBuiltin(word.c_str())) {
      // Each stage starts again at the first argument, whatever the one before has consumed.
      argCursor = 1;
      if (DoPreCommand(word.c_str())) {
        argCursor = 1;
        DoSceneCommand(word.c_str());
        argCursor = 1;
        DoPostCommand(word.c_str());
        // Three means the pre, scene and post stages each counted the word as unhandled. When
        // DoPreCommand returns false, the later stages and this message are skipped.
        if (unhandledCount == 3) InterpPrint(this, "BadCommand (%s): %s", word.c_str(), line);
      }
    }
  }
  if (failurePrinted) OnLineFailed(word.c_str());
  lineCopy.clear();
  wordCount = 0;
  return !quit;
}

// ---- built-ins --------------------------------------------------------------

bool CQInterp::EvalCondition() {
  // Works strictly from left to right, without precedence: with A true and B and C false, "A || B
  // && C" is (true || false) && false, so false. An unknown operator or a missing operand ends the
  // evaluation with the result so far.
  if (wordCount < 2) return false;
  bool result = IsMacroTrue(words[1]) != 0;
  for (uint32_t i = 2; i + 1 < wordCount; i += 2) {
    const char* op = words[i];
    const bool next = IsMacroTrue(words[i + 1]) != 0;
    if (std::strncmp(op, "||", 2) == 0)
      result = result || next;
    else if (std::strncmp(op, "&&", 2) == 0)
      result = result && next;
    else
      break;
  }
  return result;
}

bool CQInterp::DoBuiltin(const char* word) {
  // Compares only the first n characters, so a command such as "settle" is taken as set. Names for
  // new scene commands must not begin with one of these keys; Quit alone is compared whole.
  auto is = [word](const char* key, size_t n) { return std::strncmp(word, key, n) == 0; };
  // Tested before the skip check, since a skipped block could otherwise never end.
  if (is("endif", 5)) {
    if (skipDepth > 0) --skipDepth;
    return true;
  }
  // Reporting the line as handled keeps it from the command hooks.
  if (skipDepth > 0) return true;
  if (is("ifdef", 5)) {
    if (!EvalCondition()) ++skipDepth;
    return true;
  }
  if (is("ifndef", 6)) {
    if (EvalCondition()) ++skipDepth;
    return true;
  }
  if (is("mkdir", 5)) {
    const char* path = NextArg();
    if (!path) return true;
    const std::string folder = path;
    // The platform keeps the folder inside the game's folders.
    const PlatStatus status = platMakeFolder(folder.c_str());
    if (status != PlatStatus::Ok && status != PlatStatus::Exists)
      InterpPrint(this, "%s %s FAILED (errno == %d)", word, folder.c_str(), static_cast<int>(status));
    return true;
  }
  if (std::strcmp(word, "Quit") == 0) {
    quit = 1;
    return true;
  }
  if (is("set", 3)) {
    const char* a = NextArg();
    // Copied before the value is fetched: both may be macro expansions, and the second overwrites
    // the first.
    const std::string name = a ? a : "";
    const char* value = NextArg();
    // With the value missing, SetMacro refuses the null and an existing macro keeps its value.
    if (a) SetMacro(name.c_str(), value);
    return true;
  }
  if (is("source", 6)) {
    const char* a = NextArg();
    if (a) {
      // The path may point into lineCopy, which is cleared next and reused by the nested lines.
      const std::string path = a;
      lineCopy.clear();
      wordCount = 0;
      Source(path.c_str());
      // A Quit in the sourced script ends that script only; the calling one goes on.
      quit = 0;
    }
    return true;
  }
  if (is("who", 3)) {
    InterpPrint(this, "%d Macros", static_cast<int>(macros.size()));
    for (const Macro& m : macros) InterpPrint(this, "%12s: %s", m.name.c_str(), m.value.c_str());
    InterpPrint(this, "%d Variables", static_cast<int>(variables.size()));
    for (const Variable& v : variables) PrintVariable(&v);
    return true;
  }
  if (is("var", 3)) {
    const char* a = NextArg();
    if (!a) {
      InterpPrint(this, "Syntax: var <varname> set <value>");
      return true;
    }
    const std::string name = a;
    Variable* v = FindVariable(name.c_str());
    if (!v) {
      InterpPrint(this, "Can't find variable ( %s )", name.c_str());
      return true;
    }
    const char* op = NextArg();
    // Accepts a word starting with "set" or with '='. Other words count as unhandled, though the
    // line itself is treated as done.
    if (!op || (std::strncmp(op, "set", 3) != 0 && op[0] != '=')) {
      CountUnhandled();
      return true;
    }
    // A missing value stores 0 or false, because those are the fallbacks passed here.
    switch (v->type) {
      case kInterpInt:
        *static_cast<int32_t*>(v->address) = NextIntArg(0);
        break;
      case kInterpFloat:
        *static_cast<float*>(v->address) = NextFloatArg(0.0f);
        break;
      case kInterpBool:
        *static_cast<int32_t*>(v->address) = NextBoolArg(0);
        break;
      default:
        InterpPrint(this, "Can't modify string variables (yet!)");
        return true;
    }
    PrintVariable(v);
    return true;
  }
  return false;
}

// ---- macros and variables ---------------------------------------------------

bool CQInterp::SetMacro(const char* name, const char* value) {
  // A macro cannot be set without a value, but an empty string is accepted. Setting an existing
  // name replaces its value in place.
  if (!name || !value) return false;
  for (Macro& m : macros)
    if (m.name == name) {
      m.value = value;
      return true;
    }
  macros.push_back(Macro{name, value});
  return true;
}

// The returned text and entry belong to the macro list and may become invalid at the next
// SetMacro.
const char* CQInterp::FindMacro(const char* name, Macro** entry) {
  if (entry) *entry = nullptr;
  if (!name) return nullptr;
  for (Macro& m : macros)
    if (m.name == name) {
      if (entry) *entry = &m;
      return m.value.c_str();
    }
  return nullptr;
}

// Only the exact lower-case "true" counts; "on", "TRUE" and an undefined macro are all false.
int CQInterp::IsMacroTrue(const char* name) {
  const char* v = FindMacro(name);
  return v && std::strcmp(v, "true") == 0 ? 1 : 0;
}

// With dir set to data, "%dir%/a" becomes "data/a"; an unknown name is replaced by nothing.
// Inserted values are not expanded again. Text without a pair of percent signs is returned as it
// is, otherwise the result lies in expansion_ and lasts until the next expansion.
const char* CQInterp::ExpandMacros(const char* text) {
  if (!text) return nullptr;
  const char* first = std::strchr(text, '%');
  if (!first || !std::strchr(first + 1, '%')) return text;
  std::string out;
  const char* p = text;
  for (;;) {
    const char* open = std::strchr(p, '%');
    const char* close = open ? std::strchr(open + 1, '%') : nullptr;
    // A percent sign without a partner is ordinary text and is copied with the remainder.
    if (!close) break;
    out.append(p, static_cast<size_t>(open - p));
    // A name longer than a macro name can be is no reference: nothing is
    // looked up for it.
    if (close - open - 1 <= kInterpMacroNameChars) {
      const std::string name(open + 1, static_cast<size_t>(close - open - 1));
      if (const char* value = FindMacro(name.c_str())) out += value;
    }
    p = close + 1;
    // Stops a line with many references from growing far beyond the limit; the check after the
    // loop then refuses it.
    if (out.size() > static_cast<size_t>(kInterpExpansionChars)) break;
  }
  out += p;
  if (out.size() > static_cast<size_t>(kInterpExpansionChars)) {
    PrintFailure(this, "Macro expansion longer than %d characters refused: %s", kInterpExpansionChars, text);
    return nullptr;
  }
  expansion_ = out;
  return expansion_.c_str();
}

// Stores only the address, so the variable must outlive its entry and have the size its type
// implies: an int32_t for int and bool, a float for float. Registering a name again moves the
// address but keeps the first type.
bool CQInterp::RegisterVariable(const char* name, uint32_t type, void* address) {
  if (!name || !address) return false;
  if (Variable* v = FindVariable(name)) {
    v->address = address;
    return true;
  }
  variables.push_back(Variable{name, type, address});
  return true;
}

CQInterp::Variable* CQInterp::FindVariable(const char* name) {
  if (!name) return nullptr;
  for (Variable& v : variables)
    if (v.name == name) return &v;
  return nullptr;
}

void CQInterp::PrintVariable(const Variable* v) {
  if (!v) return;
  switch (v->type) {
    case kInterpInt:
      InterpPrint(this, "%s = (int) %d", v->name.c_str(), *static_cast<const int32_t*>(v->address));
      break;
    case kInterpFloat:
      InterpPrint(this, "%s = (float) %f", v->name.c_str(), static_cast<double>(*static_cast<const float*>(v->address)));
      break;
    case kInterpString:
      InterpPrint(this, "%s = (char*)\"%s\"", v->name.c_str(), static_cast<const char*>(v->address));
      break;
    // Types other than the three above are printed as bool.
    default:
      InterpPrint(this, "%s = (bool) %s", v->name.c_str(), *static_cast<const int32_t*>(v->address) ? "true" : "false");
      break;
  }
}

// ---- arguments --------------------------------------------------------------

const char* CQInterp::NextArg() {
  // Null means there are no more words. A refused expansion gives an empty string instead, so
  // callers do not take it for a missing argument.
  if (argCursor >= wordCount) return nullptr;
  const char* w = ExpandMacros(words[argCursor++]);
  return w ? w : "";
}

// The fallback applies only when the word is missing; a word other than "on" or "true", in any
// case, gives 0.
int CQInterp::NextBoolArg(int fallback) {
  const char* w = NextArg();
  if (!w) return fallback;
  return strcasecmp(w, "on") == 0 || strcasecmp(w, "true") == 0 ? 1 : 0;
}

float CQInterp::NextFloatArg(float fallback) {
  const char* w = NextArg();
  return w ? std::strtof(w, nullptr) : fallback;
}

// Reads decimal digits up to the first other character, so "12px" gives 12 and "abc" gives 0, not
// the fallback.
int CQInterp::NextIntArg(int fallback) {
  const char* w = NextArg();
  return w ? static_cast<int>(std::strtol(w, nullptr, 10)) : fallback;
}

// A class type of 0 skips the node checks. The count leaves out the keyword, so three words
// satisfy a count of 2, and extra arguments are accepted.
bool CQInterp::CheckArgs(int count, uint32_t classType, gwNode* node) {
  const char* word = wordCount ? words[0] : "";
  if (classType != 0) {
    if (!node) {
      PrintFailure(this, "Interp: keyword [%s] has NULL node to work with", word);
      return false;
    }
    if (node->classType != classType) {
      PrintFailure(this, "Interp: keyword [%s] has node [%s] of class=%d, expected=%d", word, node->name,
                   static_cast<int>(node->classType), static_cast<int>(classType));
      return false;
    }
  }
  const int found = static_cast<int>(wordCount) - 1;
  if (found < count) {
    PrintFailure(this, "Interp: keyword [%s] requires (%d) args, found (%d) args", word, count, found);
    return false;
  }
  return true;
}

void CQInterp::EchoLine() {
  for (uint32_t i = 0; i < wordCount; ++i) std::printf("%s ", words[i]);
  std::printf("\n");
}

void CQInterp::PrintChildren(gwNode* node) {
  if (!node) return;
  for (int i = 0; i < node->childCount; ++i)
    if (node->children[i]) InterpPrint(this, "  %s", node->children[i]->name);
}

void CQInterp::PrintTree(gwNode* node, int indent) {
  if (!node) return;
  // The width pads a single space, so an indent of 4 prints four spaces; 0 still prints one.
  InterpPrint(this, "%*s%s", indent, " ", node->name);
  for (int i = 0; i < node->childCount; ++i) PrintTree(node->children[i], indent + 2);
}

// ---- script files -------------------------------------------------------------

bool CQInterp::ReadLine(FILE* file, char* buffer) {
  // The buffer must hold kInterpLineChars + 1 bytes. Clearing it all first leaves a text line
  // ending in a zero byte.
  std::memset(buffer, 0, kInterpLineChars + 1);
  lineRefused_ = false;
  if (!file) return false;
  if (packageMode) {
    uint8_t head[8];
    if (std::fread(head, 1, 8, file) != 8) return false;
    const uint32_t length = qUtlGetLE32(head);
    const uint32_t count = qUtlGetLE32(head + 4);
    // A zero length is the end mark qInterpCompileScript writes, so it ends the script without a
    // message.
    if (length == 0) return false;
    // The record must fit the line buffer and the word slots, and hold its
    // words: anything else ends the script.
    if (length > static_cast<uint32_t>(kInterpLineChars) || count > static_cast<uint32_t>(kInterpMaxWords) ||
        std::fread(buffer, 1, length, file) != length) {
      PrintFailure(this, "Bad compiled script line (length %u, words %u)", length, count);
      return false;
    }
    uint32_t zeros = 0;
    for (uint32_t i = 0; i < length; ++i) zeros += buffer[i] == '\0';
    // SetWords relies on this: for "set" and "a" the record is 6 bytes with two zeros, the last
    // one at the end.
    if (zeros < count || (count > 0 && buffer[length - 1] != '\0')) {
      PrintFailure(this, "Bad compiled script line (length %u, words %u)", length, count);
      return false;
    }
    // Copied into the interpreter, where the words stay valid until the next compiled line is
    // read.
    compiled_.assign(buffer, buffer + length);
    SetWords(compiled_.data(), length, count);
    return true;
  }
  int c = EOF;
  size_t n = 0;
  bool any = false;
  while ((c = std::fgetc(file)) != EOF) {
    any = true;
    if (c == '\0') break;
    if (n < static_cast<size_t>(kInterpLineChars))
      buffer[n++] = static_cast<char>(c);
    else if (c != '\n')  // a full line's newline is not one of its characters
      lineRefused_ = true;
    if (c == '\n') break;
  }
  // An overlong line has been read up to its end, so the next call starts on a fresh line. It
  // still returns true, which lets RunFile report it and continue.
  if (lineRefused_) buffer[0] = '\0';
  return any;
}

bool CQInterp::RunFile(FILE* file, bool compiled) {
  if (!file) return false;
  packageMode = compiled ? 1 : 0;
  char buffer[kInterpLineChars + 1];
  while (ReadLine(file, buffer)) {
    if (lineRefused_) {
      failurePrinted = 0;
      PrintFailure(this, "Line longer than %d characters refused", kInterpLineChars);
      OnLineFailed("");
      continue;
    }
    std::string joined;
    const char* line = buffer;
    if (packageMode) {
      // The words are joined only to give messages a readable line; ExecuteLine runs the words
      // themselves.
      for (uint32_t i = 0; i < wordCount; ++i) {
        if (i) joined += ' ';
        joined += words[i];
      }
      line = joined.c_str();
    }
    if (!ExecuteLine(line)) break;
    packageMode = compiled ? 1 : 0;  // a nested source may have changed it
    if (std::feof(file) || std::ferror(file)) break;
  }
  return true;
}

bool CQInterp::Source(const char* path) {
  if (!path) return false;
  // The stack holds the suspended scripts, so the outermost one does not count towards the depth.
  if (fileStack.size() >= static_cast<size_t>(kInterpMaxSourceDepth)) {
    PrintFailure(this, "source %s: scripts nested too deeply", path);
    return false;
  }
  const bool pushed = currentFile != nullptr;
  // The position is saved because a nested package script reads through the same file handle and
  // moves it; the seek below puts the outer script back at its next line.
  if (pushed) fileStack.push_back(StackEntry{currentFile, std::ftell(currentFile), packageMode});
  bool ran = false;
  // The package comes first. A script it lacks, or one with a newer loose copy, falls through to
  // the loose file.
  if (usePackage && OpenPackage() && OpenFromPackage(path)) {
    currentFile = packageFile;
    RunFile(packageFile, true);
    ran = true;
  } else if (FILE* f = platFOpen(path, "r")) {  // the platform keeps it inside the game's folders
    ++looseFilesOpened;
    currentFile = f;
    RunFile(f, false);
    std::fclose(f);
    ran = true;
  }
  if (pushed) {
    const StackEntry top = fileStack.back();
    fileStack.pop_back();
    currentFile = top.file;
    std::fseek(currentFile, top.position, SEEK_SET);
    packageMode = top.packageMode;
  } else {
    currentFile = nullptr;
    packageMode = 0;
  }
  return ran;
}

// ---- the package --------------------------------------------------------------

void CQInterp::ClosePackage() {
  if (packageFile) std::fclose(packageFile);
  packageFile = nullptr;
  packageDirectory.clear();
  packageCount = 0;
}

// Returns at once when the package is already open. A failed open leaves no handle behind, so the
// next Source tries again.
bool CQInterp::OpenPackage() {
  if (packageFile) return true;
  if (!packagePaths) packagePaths = qUtlPathListNew(searchPath.c_str());
  FILE* f = qUtlPathListOpen(packagePaths, packageName.c_str(), "rb");
  if (!f) return false;
  packageFile = f;
  uint8_t head[kInterpPackageHeaderBytes];
  const int64_t size = qUtlFileSize(f);
  bool ok = std::fread(head, 1, sizeof head, f) == sizeof head;
  if (ok) {
    packageMagic = qUtlGetLE32(head);
    packageVersion = qUtlGetLE32(head + 4);
    packageCount = qUtlGetLE32(head + 8);
    // The multiplication is done in 64 bits, so a huge count cannot wrap round and pass the size
    // test.
    ok = packageMagic == kInterpPackageMagic && packageVersion == kInterpPackageVersion &&
         static_cast<int64_t>(packageCount) * kInterpPackageEntryBytes <= size - kInterpPackageHeaderBytes;
  }
  for (uint32_t i = 0; ok && i < packageCount; ++i) {
    uint8_t raw[kInterpPackageEntryBytes];
    if (std::fread(raw, 1, sizeof raw, f) != sizeof raw) {
      ok = false;
      break;
    }
    PackageEntry e{};
    std::memcpy(e.path, raw, kInterpPackagePathBytes);
    // These fixed positions match what qInterpBuildPackage writes only while the path field takes
    // 120 bytes.
    e.stamp = qUtlGetLE32(raw + 120);
    e.offset = qUtlGetLE32(raw + 124);
    if (e.offset > size) ok = false;
    // A loose script changed since packing makes the whole package stale.
    PlatStat st{};
    if (platPathStat(e.path, &st) && !st.folder && static_cast<uint32_t>(st.mtime) != e.stamp) ok = false;
    packageDirectory.push_back(e);
  }
  if (!ok) ClosePackage();
  return ok;
}

// Finds the path regardless of case and leaves the file at the script's first record, ready for
// RunFile.
bool CQInterp::OpenFromPackage(const char* path) {
  if (!packageFile || !path) return false;
  for (const PackageEntry& e : packageDirectory) {
    if (strcasecmp(e.path, path) != 0) continue;
    PlatStat st{};
    // Checked on each use, so a loose script edited after the package was opened takes effect.
    if (platPathStat(e.path, &st) && !st.folder && static_cast<uint32_t>(st.mtime) > e.stamp) return false;
    return std::fseek(packageFile, static_cast<long>(e.offset), SEEK_SET) == 0;
  }
  return false;
}

// ---- compiled scripts -------------------------------------------------------------

bool qInterpCompileScript(const std::string& text, std::string* out, int* badLine) {
  // Writes each line as length, word count and zero-terminated words: "set a b" becomes length 8,
  // count 3 and 4 + 2 + 2 bytes. Macros are left unexpanded, since their values are known only at
  // run time. On failure badLine is the line number counted from 1, and out holds the records made
  // so far.
  out->clear();
  size_t at = 0;
  int number = 0;
  std::string copy;
  const char* words[kInterpMaxWords];
  while (at < text.size()) {
    // The explicit length 2 keeps the zero byte in the set, so lines end at the same characters as
    // in ReadLine.
    size_t end = text.find_first_of(std::string("\n\0", 2), at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    ++number;
    const int n = qInterpTokenize(line.c_str(), &copy, words);
    if (n < 0) {
      if (badLine) *badLine = number;
      return false;
    }
    // A blank line must not be written: its length of 0 would end the script when read.
    if (n == 0) continue;
    std::string record;
    for (int i = 0; i < n; ++i) record.append(words[i], std::strlen(words[i]) + 1);
    uint8_t head[8];
    qUtlPutLE32(head, static_cast<uint32_t>(record.size()));
    qUtlPutLE32(head + 4, static_cast<uint32_t>(n));
    out->append(reinterpret_cast<const char*>(head), 8);
    *out += record;
  }
  // Eight zero bytes form a header of length 0, the end mark.
  out->append(8, '\0');
  return true;
}

bool qInterpBuildPackage(const std::vector<InterpPackageScript>& scripts, std::string* out) {
  out->clear();
  uint8_t b[4];
  auto put = [&](uint32_t v) {
    qUtlPutLE32(b, v);
    out->append(reinterpret_cast<const char*>(b), 4);
  };
  put(kInterpPackageMagic);
  put(kInterpPackageVersion);
  put(static_cast<uint32_t>(scripts.size()));
  // The first script starts right after the header and directory, and each later one at the
  // previous offset plus the previous script's size. The sum is kept in 64 bits so that passing
  // the 32-bit limit is noticed.
  uint64_t offset = kInterpPackageHeaderBytes + static_cast<uint64_t>(scripts.size()) * kInterpPackageEntryBytes;
  for (const InterpPackageScript& s : scripts) {
    // The path must be shorter than its field, which leaves at least one zero byte after it.
    if (s.path.size() >= static_cast<size_t>(kInterpPackagePathBytes) || offset > 0xFFFFFFFFu) return false;
    std::string path = s.path;
    path.resize(kInterpPackagePathBytes, '\0');
    *out += path;
    put(s.stamp);
    put(static_cast<uint32_t>(offset));
    offset += s.compiled.size();
  }
  // Covers the end of the last script, which the loop has not tested.
  if (offset > 0xFFFFFFFFu) return false;
  for (const InterpPackageScript& s : scripts) *out += s.compiled;
  return true;
}
