// Node libraries: packed archives (.qbd) of named node trees with their
// models and a shared material table. The game reads them (CQNodeLibrary);
// the library writer among the tools writes them with the same record code.
//
// Entries: "version" (41), "format" (1), "materials" (the table), and one
// entry per tree, named after it. A tree is stored depth first: each node's
// 208-byte record, its class data (object3d or LOD only), its model when the
// record's model word is nonzero, then its child trees.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gcls.h"
#include "gcls_record.h"
#include "qutl_qar.h"

constexpr int32_t kGclsNodeLibVersion = 41;
constexpr int32_t kGclsNodeLibFormat = 1;
constexpr int kGclsMaterialTemplateBytes = 40;
constexpr int kGclsLibModelBytes = 100;
// Trees nest no deeper than this (the matrix chains hold far fewer levels).
constexpr int kGclsNodeLibMaxDepth = 64;

class CQNodeLibrary {
 public:
  CQNodeLibrary();
  ~CQNodeLibrary();
  CQNodeLibrary(const CQNodeLibrary&) = delete;
  CQNodeLibrary& operator=(const CQNodeLibrary&) = delete;

  // True when the archive opened with version 41 and format 1; its material
  // table is then read. Otherwise the archive is closed again.
  bool Open(const char* path);
  // Forgets the cached trees (their nodes stay in the scene), releases the
  // material entries and closes the archive.
  void Close();
  // The tree of that name, read on first use and cached; null when the
  // archive has no such entry or it cannot be read (nothing of it stays).
  gwNode* FindTree(const char* name);
  // A copy of that tree (gwNodeCopyTree), null when it is absent.
  gwNode* CopyTree(const char* name, int copyModels, int copyMode);

 private:
  struct MaterialEntry {
    QMaterial* material;  // the template until resolved, then the interned material
    int32_t resolved;
    char* textureName;  // owned, or null
  };

  bool ReadMaterials();
  QMaterial* Resolve(int32_t index);
  gwNode* ReadNode(GclsCodec& c, gwNode* parent, std::vector<gwNode*>* made);
  bool ReadModel(GclsCodec& c, gwNode* node);
  void Log(const char* format, ...);
  void FreeEntries();

  CQArchive archive_;
  int32_t materialsChanged_;
  std::vector<MaterialEntry*> materials_;
  std::vector<gwNode*> trees_;
  int32_t readDepth_;
};

// ---- the record code the library writer shares -------------------------------

// The material table: count, then each material's 40-byte template and, for
// a textured one, its texture's name as a length-prefixed string.
void gclsNodeLibPutMaterials(GclsCodec& c, const std::vector<QMaterial*>& materials);
// One tree, depth first. Materials are entered into the table as they are
// met. False (with the reason) for a node of a class a library cannot hold
// or a tree deeper than kGclsNodeLibMaxDepth.
bool gclsNodeLibPutTree(GclsCodec& c, gwNode* root, std::vector<QMaterial*>* table, std::string* why);
// A 32-bit entry ("version", "format").
std::vector<uint8_t> gclsNodeLibWord(int32_t value);
