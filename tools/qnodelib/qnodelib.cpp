// qnodelib: writes a node library (.qbd) from the trees of a scene archive.
//
//   qnodelib SCENE LIBRARY [NAME...]
//
// Each NAME is the root of a tree in the scene archive SCENE (the first node
// of that name in record order); without names every object3d or LOD node
// that has no parent but a world becomes a tree. The library gets "version",
// "format", "materials" and one entry per tree, named after its root. It is
// written beside LIBRARY and renamed into place once complete.
//
// Exit code 0 on success, kExitBadInput for a scene or tree that cannot be
// used, kExitWriteFailed when the library cannot be written, kExitUsage for
// bad arguments.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "datagen.h"
#include "gcls.h"
#include "gcls_nodelib.h"
#include "qerr.h"
#include "qutl_qar.h"
#include "toolkit.h"

namespace fs = std::filesystem;

namespace {

using toolkit::kExitBadInput;
using toolkit::kExitUsage;
using toolkit::kExitWriteFailed;

// Loads a scene archive into the node pool, chooses tree roots there and encodes each tree, then
// writes all of it as one library. The run function checks the arguments first, then starts the
// engine, reads the scene and calls pickRoots, whose pointers lead into the pool. Trees add to one
// common material table, so the materials are encoded after the last tree although their entry is
// placed before the trees. The output is not touched until every entry is complete in memory;
// writeLibrary then builds a temporary file and renames it.
void usage() { std::fprintf(stderr, "usage: qnodelib SCENE LIBRARY [NAME...]\n"); }

// Works on the text of the path alone, so it also serves for a file that does not exist yet. In
// folder /w, "a/../b.qbd" becomes "/w/b.qbd".
std::string native(const std::string& path) { return fs::absolute(fs::path(path)).lexically_normal().string(); }

// These names belong to the library's own entries. Case is ignored, so "Version" is refused for a
// tree as well.
bool reservedName(const std::string& name) {
  for (const char* r : {"version", "format", "materials"})
    if (strcasecmp(name.c_str(), r) == 0) return true;
  return false;
}

// A node without parents passes, because the loop finds nothing to object to. A single parent of
// another class makes the node part of some larger tree.
bool worldOrNone(const gwNode* n) {
  for (int i = 0; i < n->parentCount; ++i)
    if (n->parents[i]->classType != kGwClassWorld) return false;
  return true;
}

// The roots asked for, or every top tree.
bool pickRoots(int count, char** names, std::vector<gwNode*>* roots) {
  const int capacity = gwNodeGetPoolCapacity();
  if (count == 0) {
    for (int i = 0; i < capacity; ++i) {
      gwNode* n = gwNodeFromPoolIndex(i);
      // A negative archive index or missing class data rules a pool slot out; the search by name
      // below applies the same test.
      if (gwNodeGetArchiveIndex(n) < 0 || !n->classData) continue;
      if ((n->classType == kGwClassObject3D || n->classType == kGwClassLOD) && worldOrNone(n)) roots->push_back(n);
    }
    if (roots->empty()) {
      std::fprintf(stderr, "qnodelib: the scene holds no object3d or LOD trees\n");
      return false;
    }
    return true;
  }
  // Roots keep the order of the arguments. The search stops at the lowest pool index that matches,
  // and the match is case sensitive, unlike the test for duplicates in run.
  for (int k = 0; k < count; ++k) {
    gwNode* found = nullptr;
    for (int i = 0; i < capacity && !found; ++i) {
      gwNode* n = gwNodeFromPoolIndex(i);
      if (gwNodeGetArchiveIndex(n) >= 0 && n->classData && std::strcmp(n->name, names[k]) == 0) found = n;
    }
    if (!found) {
      std::fprintf(stderr, "qnodelib: the scene has no node named \"%s\"\n", names[k]);
      return false;
    }
    roots->push_back(found);
  }
  return true;
}

struct Entry {
  std::string name;
  std::vector<uint8_t> data;
};

bool writeLibrary(const std::string& path, const std::vector<Entry>& entries) {
  const std::string temp = path + ".new";
  std::error_code ec;
  // Clears away what an earlier run may have left; the error code is not looked at, since a
  // missing file is the normal case.
  fs::remove(temp, ec);
  CQArchive archive;
  if (!archive.Create(native(temp).c_str())) {
    std::fprintf(stderr, "qnodelib: cannot create %s: %s\n", temp.c_str(), qErrBuffer);
    return false;
  }
  bool ok = true;
  for (const Entry& e : entries) {
    if (!archive.AddEntry(e.name.c_str(), e.data.data(), static_cast<int32_t>(e.data.size()))) {
      std::fprintf(stderr, "qnodelib: cannot write entry %s to %s\n", e.name.c_str(), temp.c_str());
      ok = false;
      break;
    }
  }
  // Close runs even after a failed entry, so the file is closed before it is removed. Testing ok
  // second keeps this message from following one already printed.
  if (!archive.Close() && ok) {
    std::fprintf(stderr, "qnodelib: cannot write the directory of %s\n", temp.c_str());
    ok = false;
  }
  if (ok) {
    // Comes after Close, which has to succeed first, so the final name only ever receives a
    // finished library.
    fs::rename(temp, path, ec);
    if (ec) {
      std::fprintf(stderr, "qnodelib: cannot replace %s: %s\n", path.c_str(), ec.message().c_str());
      ok = false;
    }
  }
  if (!ok) fs::remove(temp, ec);
  return ok;
}

}  // namespace

int run(int argc, char** argv) {
  if (argc < 3 || !argv[1][0] || !argv[2][0]) {
    usage();
    return kExitUsage;
  }
  const std::string scenePath = argv[1], libraryPath = argv[2];
  std::set<std::string> seen;
  for (int i = 3; i < argc; ++i) {
    const std::string name = argv[i];
    std::string folded;
    // Folds ASCII capitals only, so "Tank" and "TANK" both become "tank" and the second one is
    // refused.
    for (char ch : name) folded += static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
    if (name.empty() || name.size() >= static_cast<size_t>(kGwNameChars) || reservedName(name) ||
        !seen.insert(folded).second) {
      std::fprintf(stderr, "qnodelib: tree name \"%s\" must have 1 to %d characters, be given once and not be "
                           "version, format or materials\n", name.c_str(), kGwNameChars - 1);
      return kExitUsage;
    }
  }

  datagen::SceneEngine engine;
  if (!engine.started) {
    std::fprintf(stderr, "qnodelib: the model store cannot start\n");
    return kExitBadInput;
  }
  if (gClsReadArchive(native(scenePath).c_str()) != 0) {
    std::fprintf(stderr, "qnodelib: %s is not a readable scene archive: %s\n", scenePath.c_str(), qErrBuffer);
    return kExitBadInput;
  }
  // Checked before anything is written, as the final rename would otherwise put the library in
  // place of its own source.
  if (toolkit::sameFile(scenePath, libraryPath)) {
    std::fprintf(stderr, "qnodelib: the library would replace the scene archive %s\n", scenePath.c_str());
    return kExitUsage;
  }
  std::vector<gwNode*> roots;
  // With no names on the command line the count is 0, which makes pickRoots take every top tree.
  if (!pickRoots(argc - 3, argv + 3, &roots)) return kExitBadInput;

  std::vector<Entry> entries;
  entries.push_back({"version", gclsNodeLibWord(kGclsNodeLibVersion)});
  entries.push_back({"format", gclsNodeLibWord(kGclsNodeLibFormat)});
  // Shared by all trees: each call to gclsNodeLibPutTree gets the same table, so it is complete
  // only after the loop.
  std::vector<QMaterial*> table;
  std::set<std::string> treeNames;
  std::vector<Entry> trees;
  for (gwNode* root : roots) {
    std::string folded;
    for (const char* p = root->name; *p; ++p) folded += static_cast<char>(*p >= 'A' && *p <= 'Z' ? *p + 32 : *p);
    // Checked again on the nodes themselves, because roots picked without names never went through
    // the argument checks. Here too, names that differ only in case collide.
    if (!root->name[0] || reservedName(root->name) || !treeNames.insert(folded).second) {
      std::fprintf(stderr, "qnodelib: tree name \"%s\" is empty, reserved or not unique\n", root->name);
      return kExitBadInput;
    }
    GclsCodec c = GclsCodec::Writer();
    std::string why;
    if (!gclsNodeLibPutTree(c, root, &table, &why)) {
      std::fprintf(stderr, "qnodelib: tree %s cannot be stored: %s\n", root->name, why.c_str());
      return kExitBadInput;
    }
    trees.push_back({root->name, c.bytes()});
  }
  GclsCodec materials = GclsCodec::Writer();
  gclsNodeLibPutMaterials(materials, table);
  entries.push_back({"materials", materials.bytes()});
  // Trees are gathered apart and appended here so that version, format and materials come first in
  // the library.
  entries.insert(entries.end(), trees.begin(), trees.end());
  if (!writeLibrary(libraryPath, entries)) return kExitWriteFailed;
  std::printf("%s: %zu trees, %zu materials\n", libraryPath.c_str(), trees.size(), table.size());
  return 0;
}

int main(int argc, char** argv) { return toolkit::runGuarded("qnodelib", run, argc, argv); }
