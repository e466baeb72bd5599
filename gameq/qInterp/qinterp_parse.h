// The console interpreter: scene scripts run line by line (a command word and
// its arguments), with built-in words (conditional blocks over macros,
// macros, typed variables bound to program variables, nested script files,
// folder creation), three hooks for a derived interpreter's own words, the
// scene command table, and a package of compiled scripts that is preferred
// over the loose files while it is up to date.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "gmod.h"
#include "gmod_idset.h"
#include "qtwod.h"

struct gwNode;
struct QList;
struct QModel3D;

// Limits of a script line.
constexpr int kInterpLineChars = 1023;
constexpr int kInterpMaxWords = 16;
constexpr int kInterpMacroNameChars = 63;
constexpr int kInterpExpansionChars = 1023;
// Nested "source" lines deeper than this are refused (a script that sources
// itself would otherwise never end).
constexpr int kInterpMaxSourceDepth = 32;

// The package of compiled scripts.
constexpr uint32_t kInterpPackageMagic = 0x08971119;
constexpr uint32_t kInterpPackageVersion = 7;
constexpr int kInterpPackageHeaderBytes = 12;
constexpr int kInterpPackageEntryBytes = 128;
constexpr int kInterpPackagePathBytes = 120;

// Variable types.
constexpr uint32_t kInterpInt = 0;
constexpr uint32_t kInterpFloat = 1;
constexpr uint32_t kInterpString = 2;
constexpr uint32_t kInterpBool = 3;

// The model-building state of the scene commands. A polygon takes at most
// kInterpPolygonVertices vertices and coordinate pairs.
constexpr int kInterpPolygonVertices = 10;
struct InterpScratch {
  QMaterial material;  // the template; its cycle pointer stays null
  int32_t vertexCount;
  QVec3 vertices[kInterpPolygonVertices];
  int32_t uvCount;
  QTexCoord uvs[kInterpPolygonVertices];
  int32_t morph;
  QVec3 morphs[kInterpPolygonVertices];
  QMaterial* interned;
  int32_t priority;
  int32_t twoSided;
  QIdSet idSet;
  QModel3D* model;
};

class CQInterp {
 public:
  using OutputFunction = void (*)(const char* format, va_list args);

  struct Macro {
    std::string name, value;
  };
  struct Variable {
    std::string name;
    uint32_t type;
    void* address;
  };
  struct PackageEntry {
    char path[kInterpPackagePathBytes + 1];
    uint32_t stamp;
    uint32_t offset;
  };
  struct StackEntry {
    FILE* file;
    long position;
    uint8_t packageMode;
  };

  CQInterp(const char* packageName, const char* searchPath);
  virtual ~CQInterp();
  CQInterp(const CQInterp&) = delete;
  CQInterp& operator=(const CQInterp&) = delete;

  // Hooks: words before the scene commands (false: handled), words after
  // them, and the call after a line that printed a failure.
  virtual bool DoPreCommand(const char* word);
  virtual bool DoPostCommand(const char* word);
  virtual bool OnLineFailed(const char* word);

  bool ExecuteLine(const char* line);
  bool Source(const char* path);
  bool RunFile(FILE* file, bool packageMode);
  bool ReadLine(FILE* file, char* buffer);
  void Tokenize(const char* line);

  bool SetMacro(const char* name, const char* value);
  bool DefineTrue(const char* name) { return SetMacro(name, "true"); }
  bool DefineFalse(const char* name) { return SetMacro(name, "false"); }
  const char* FindMacro(const char* name, Macro** entry = nullptr);
  int IsMacroTrue(const char* name);
  // The text with its macro references replaced, in the shared buffer (or
  // the text itself when it has none); null when the expansion would pass
  // kInterpExpansionChars.
  const char* ExpandMacros(const char* text);

  bool RegisterVariable(const char* name, uint32_t type, void* address);
  Variable* FindVariable(const char* name);
  void PrintVariable(const Variable* variable);

  const char* NextArg();
  int NextBoolArg(int fallback = 0);
  float NextFloatArg(float fallback = 0.0f);
  int NextIntArg(int fallback = 0);
  bool CheckArgs(int count, uint32_t classType = 0, gwNode* node = nullptr);
  void CountUnhandled() { ++unhandledCount; }
  // Prints like InterpPrint and marks the line as failed (the third hook
  // runs after it).
  static void PrintFailure(CQInterp* interp, const char* format, ...) __attribute__((format(printf, 2, 3)));
  void EchoLine();
  void PrintChildren(gwNode* node);
  void PrintTree(gwNode* node, int indent);
  void DumpNode(gwNode* node);
  void DumpCamera(gwNode* node);
  bool ScrollNode(gwNode* node, float u, float v, bool always);
  bool StopScroll(gwNode* node);

  bool OpenPackage();
  bool OpenFromPackage(const char* path);
  void ClosePackage();

  // The scene command table; counts itself unhandled when no word matches.
  void DoSceneCommand(const char* word);

  uint8_t consoleAttached = 0;
  uint32_t wordCount = 0;
  uint32_t argCursor = 1;
  uint8_t failurePrinted = 0;
  int32_t unhandledCount = 0;
  uint8_t quit = 0;
  std::string lineCopy;
  const char* words[kInterpMaxWords] = {};
  std::vector<Macro> macros;
  std::vector<Variable> variables;
  OutputFunction output = nullptr;
  std::string searchPath;
  std::string packageName;
  QList* packagePaths = nullptr;
  FILE* packageFile = nullptr;
  uint32_t packageMagic = 0, packageVersion = 0, packageCount = 0;
  std::vector<PackageEntry> packageDirectory;
  uint8_t packageMode = 0;
  uint8_t usePackage = 1;  // the game's database loader sets it again
  FILE* currentFile = nullptr;
  std::vector<StackEntry> fileStack;
  InterpScratch* scratch;
  int32_t looseFilesOpened = 0;
  int32_t skipDepth = 0;
  gwNode* currentNode = nullptr;
  QModel3D* currentModel = nullptr;

 private:
  bool DoBuiltin(const char* word);
  bool EvalCondition();
  bool Unhandled(const char*) {
    CountUnhandled();
    return true;
  }
  void SetWords(char* text, uint32_t length, uint32_t count);
  std::string expansion_;
  bool lineRefused_ = false;
  std::vector<char> compiled_;  // the words of the current compiled line
};

// Formats through the interpreter's output function, when it has one.
void InterpPrint(CQInterp* interp, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Splits a line into words (up to a "#" comment; commas, blanks, tabs and
// newlines separate, white space after a separator is skipped) in a copy:
// the word count, or one of the refusals below.
constexpr int kInterpLineTooLong = -1;
constexpr int kInterpTooManyWords = -2;
int qInterpTokenize(const char* line, std::string* copy, const char** words);

// A script's text as compiled line records (comments gone, macro references
// kept), ended by a record of length 0; false when a line breaks a limit
// (its number in *badLine).
bool qInterpCompileScript(const std::string& text, std::string* out, int* badLine);
struct InterpPackageScript {
  std::string path;  // as scripts name it
  uint32_t stamp;  // modification time of the loose file, in seconds
  std::string compiled;
};
// The bytes of a package holding the scripts; false when a path does not
// fit its field.
bool qInterpBuildPackage(const std::vector<InterpPackageScript>& scripts, std::string* out);

// Switches no drawing code reads yet; kept for the scripts that set them.
int qInterpSetShowStrips(int on);
int qInterpSetShowClip(int on);
int qInterpSetShowNoClip(int on);

// The interpreter's console window (one at a time): binds the interpreter's
// output to its text list while it is open.
class CQInterpConsole : public CQTwoDConsole {
 public:
  explicit CQInterpConsole(CQInterp* interp);
  ~CQInterpConsole() override;
  // Runs the input line's text after its two-character prompt.
  bool OnEnter();
  // The editor's Enter runs the line.
  void ExecuteLine() override;
  static void Output(const char* format, va_list args);
  static CQInterpConsole* Current() { return current_; }

 private:
  CQInterp* interp_;
  static CQInterpConsole* current_;
};

// Nodes whose textures scroll every frame.
class CQScrollAlwaysList {
 public:
  CQScrollAlwaysList() = default;
  ~CQScrollAlwaysList();
  CQScrollAlwaysList(const CQScrollAlwaysList&) = delete;
  CQScrollAlwaysList& operator=(const CQScrollAlwaysList&) = delete;
  bool Add(gwNode* node, float u, float v, bool always);
  void Reset(bool all);
  int Count() const { return static_cast<int>(nodes_.size()); }

  static void StepNode(gwNode* node);
  static void StepAll(gwNode* node);

 private:
  std::vector<gwNode*> nodes_;
  gwNode* actionNode_ = nullptr;
};
extern CQScrollAlwaysList qInterpScrollAlways;
