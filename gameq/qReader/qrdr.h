// The reader: data files in the parenthesised text format (.qrd) become trees
// of QRdrNode; archives may hold the same trees in a compiled binary form.
// Lookups find the value after a key; typed getters return 1 when they stored
// a value and leave the output alone otherwise, so callers preset defaults.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "plat_files.h"
#include "qlist.h"

class CQArchive;

constexpr int32_t kQRdrInt = 1;
constexpr int32_t kQRdrFloat = 2;
constexpr int32_t kQRdrString = 3;
constexpr int32_t kQRdrList = 4;

constexpr int kQRdrTokenMax = 256;       // characters in one token
constexpr int kQRdrIncludeMax = 32;      // files open on the include stack
constexpr int kQRdrNestMax = 256;        // nested lists, and nested directives
constexpr int kQRdrIncludeBudget = 1024; // include directives carried out in one read

// A list's array holds n+1 nodes: element 0 is an integer node holding n+1,
// elements 1..n are the items.
struct QRdrNode {
  int32_t type;
  union {
    int32_t i;
    float f;
    char* s;
    QRdrNode* list;
  } value;
};

inline int32_t qRdrListSize(const QRdrNode* list) { return list->value.list[0].value.i; }

// ---- reading and freeing ----
QRdrNode* qRdrReadFile(const char* path, const char* extraPaths);
// Text or compiled form held in memory; name is used in messages only.
QRdrNode* qRdrParseMemory(const char* name, const void* text, size_t size);
QRdrNode* qRdrReadCompiled(const char* name, const void* data, size_t size);
// One node in compiled form from the current file of the include stack;
// the bytes consumed, or -1 when the data is malformed (the read then fails).
int32_t qRdrRead(QRdrNode* node);
QRdrNode* qRdrFree(QRdrNode* root);  // always null
void qRdrFreeNode(QRdrNode* node);
// The message of the last read that failed ("file(line): what"), or "".
const char* qRdrLastError();

// ---- the text format, step by step ----
QRdrNode* qRdrParseText();
int qRdrCheckParens();
QRdrNode* qRdrParseList();
int qRdrNextToken(QRdrNode** out);
QRdrNode* qRdrNewValueNode(const char* text, int quoted);
QRdrNode* qRdrNewNodes(int32_t type, int32_t n);
int qRdrReadChar(char* out);
PlatFile qRdrPushFile(PlatFile file);
PlatFile qRdrPopFile(int close);
PlatFile qRdrOpenInclude(const char* name);
int qRdrDirective(char cell, int skipping);
int qRdrDirectiveWord(char cell);
int qRdrIsDefined(char cell);

// ---- the compiled form and the canonical dump (for the tools and tests) ----
// Appends the compiled form of the tree; false for a node of unknown type.
bool qRdrCompile(const QRdrNode* root, std::vector<uint8_t>* out);
// One node a line: depth, type (int, float, string, list), value (a list's
// value is its number of items; strings are quoted with \\, \" and \xHH escapes).
std::string qRdrDump(const QRdrNode* root);
bool qRdrEqual(const QRdrNode* a, const QRdrNode* b);

// ---- search paths and archives ----
// The reader's registry of search folders and open archives.
class CQRdrFiles {
 public:
  CQRdrFiles() = default;
  ~CQRdrFiles();
  CQRdrFiles(const CQRdrFiles&) = delete;
  CQRdrFiles& operator=(const CQRdrFiles&) = delete;

  int SetPaths(const char* folders, int replace);
  void ClearPaths();
  void AddArchive(CQArchive* archive, int makeCurrent);
  CQArchive* OpenArchive(const char* file, int makeCurrent);
  void CloseArchives(int all);
  int CloseArchive(CQArchive* archive);
  PlatFile FindInArchives(const char* name, int32_t* size = nullptr, CQArchive** found = nullptr);

  QList* Paths() const { return paths_; }
  const std::vector<CQArchive*>& Archives() const { return archives_; }
  CQArchive* Current() const { return current_; }

 private:
  QList* paths_ = nullptr;
  std::vector<CQArchive*> archives_;
  CQArchive* current_ = nullptr;
};

CQRdrFiles& qRdrFiles();

int qRdrInitPath(const char* paths);
int qRdrSetPath(const char* paths);
int qRdrAddPath(const char* paths);
int qRdrShutdownPaths();
CQArchive* qRdrOpenArchive(const char* file, int makeCurrent);
void qRdrCloseArchives(int all);
int qRdrCloseArchive(CQArchive* archive);
PlatFile qRdrFindInArchives(const char* name);
const char* qRdrFindFile(const char* path, const char* extraFolders);

// ---- lookups ----
QRdrNode* qRdrFindKey(QRdrNode* tree, const char* key);
QRdrNode* qRdrFindKeyFrom(QRdrNode* node, const char* key, int start);
QRdrNode* qRdrFindKeyAt(QRdrNode* node, const char* key, int start);

// ---- typed getters ----
const char* qRdrGetString(QRdrNode* tree, const char* key);
const char* qRdrGetStringAt(QRdrNode* list, const char* key, int start);
int qRdrGetFloat(QRdrNode* tree, const char* key, float* out);
int qRdrGetInt(QRdrNode* tree, const char* key, int32_t* out);
int qRdrGetLong(QRdrNode* tree, const char* key, int32_t* out);
int qRdrGetInt16(QRdrNode* tree, const char* key, int16_t* out);
int qRdrGetInt8(QRdrNode* tree, const char* key, int8_t* out);
int qRdrNodeInt(QRdrNode* node, int32_t* out);
int qRdrNodeFloat(QRdrNode* node, float* out);
int qRdrNodeString(QRdrNode* node, const char** out);
int qRdrNodeBool(QRdrNode* node, int32_t* out);
int qRdrNodeTriState(QRdrNode* node, int32_t* out);
int qRdrNodeFloat2(QRdrNode* node, float out[2]);
int qRdrNodeFloat3(QRdrNode* node, float out[3]);
int qRdrNodeInt2(QRdrNode* node, int32_t out[2]);
int qRdrNodeInt3(QRdrNode* node, int32_t out[3]);
int qRdrKeyFloat(QRdrNode* tree, const char* key, float* out);
int qRdrKeyString(QRdrNode* tree, const char* key, const char** out);
int qRdrKeyFloat2(QRdrNode* tree, const char* key, float out[2]);
int qRdrKeyFloat3(QRdrNode* tree, const char* key, float out[3]);
int qRdrKeyInt2(QRdrNode* tree, const char* key, int32_t out[2]);
int qRdrKeyInt3(QRdrNode* tree, const char* key, int32_t out[3]);
int qRdrKeyBool(QRdrNode* tree, const char* key, int32_t* out);
int qRdrKeyBool8(QRdrNode* tree, const char* key, uint8_t* out);
