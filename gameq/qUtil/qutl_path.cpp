/*
 * Finds files by bare name in lists of folders and offers a few file and drive lookups. Folders
 * enter a list through addFolders, which drops the ones that do not exist or are already held, and
 * a search walks the circular list from its head. Whatever is added to a private list also goes to
 * the shared default list, which is created on first use and searched second. Results live in
 * static buffers and the default list has no lock, so calls must not overlap between threads.
 */
#include "qutl_path.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "plat_files.h"

namespace {

QList* gDefault = nullptr;
char gFound[1024];
char gDriveFound[1024];

// The list is circular, so the walk ends on meeting the head again, and an empty list must be
// turned away first. The comparison is exact: "C:\data" and "C:\Data" count as different folders.
bool holds(QList* list, const char* folder) {
  if (!list || !list->head) return false;
  QListNode* node = list->head;
  do {
    if (std::strcmp(static_cast<const char*>(node->data), folder) == 0) return true;
    node = node->next;
  } while (node != list->head);
  return false;
}

void addFolders(QList* list, const char* folders) {
  std::string text(folders);
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    std::string part = text.substr(start, end - start);
    start = end + 1;
    if (part.empty() || !platPathExists(part.c_str()) || holds(list, part.c_str())) continue;
    char* copy = static_cast<char*>(std::malloc(part.size() + 1));
    if (!copy) continue;
    std::memcpy(copy, part.c_str(), part.size() + 1);
    // Each folder goes in front of the one before, so "a;b" is searched as b, then a. The list
    // owns the copy only once the insert succeeds.
    if (qListPrepend(list, copy) < 0) std::free(copy);
  }
}

QList* defaultList() {
  if (!gDefault) gDefault = qListNew();
  return gDefault;
}

// Searches one list; on a hit builds the result in gFound.
bool findIn(QList* list, const char* file) {
  if (!list || !list->head) return false;
  QListNode* node = list->head;
  do {
    char* folder = static_cast<char*>(node->data);
    size_t n = std::strlen(folder);
    bool trailing = n > 0 && folder[n - 1] == '\\';
    // One trailing backslash is left out of the join, so "C:\data\" and "C:\data" both give
    // "C:\data\name.ext".
    int len = std::snprintf(gFound, sizeof gFound, "%.*s\\%s", static_cast<int>(trailing ? n - 1 : n),
                            folder, file);
    // A join that does not fit is no hit.
    if (len > 0 && static_cast<size_t>(len) < sizeof gFound && platPathExists(gFound)) {
      // A hit also shortens the stored folder text itself, so the list holds it without the
      // trailing backslash from then on.
      if (trailing) folder[n - 1] = '\0';
      return true;
    }
    node = node->next;
  } while (node != list->head);
  return false;
}

}  // namespace

const char* qUtlPathFilePart(const char* path) {
  if (!path) return nullptr;
  const char* part = path;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') part = p + 1;
  return part;
}

QList* qUtlPathListNew(const char* folders) {
  QList* list = qListNew();
  if (list) qUtlPathListAdd(list, folders);
  return list;
}

QList* qUtlPathListAdd(QList* list, const char* folders) {
  if (!folders) return nullptr;
  // The default list is skipped here because the lines below add to it in any case.
  if (list && list != gDefault) addFolders(list, folders);
  QList* def = defaultList();
  if (def) addFolders(def, folders);
  return def;
}

int qUtlPathListClear(QList* list) {
  if (!list) list = gDefault;
  if (!list) return 0;
  while (list->head) std::free(qListPopFirst(list));
  return 0;
}

QList* qUtlPathListFree(QList* list) {
  // The default list must go through its own function, which also clears gDefault; freeing it as
  // an ordinary list would leave that pointer dangling.
  if (!list || list == gDefault) {
    qUtlPathListFreeDefault();
    return nullptr;
  }
  qUtlPathListClear(list);
  qListFree(list);
  return nullptr;
}

void qUtlPathListFreeDefault() {
  if (!gDefault) return;
  qUtlPathListClear(gDefault);
  qListFree(gDefault);
  gDefault = nullptr;
}

QList* qUtlPathListDefault() { return gDefault; }

const char* qUtlPathListFind(QList* list, const char* path) {
  // Any folder in the given path is ignored, and a path that ends in a separator has no name to
  // look for.
  const char* file = qUtlPathFilePart(path);
  if (!file || !*file) return nullptr;
  QList* first = list ? list : gDefault;
  if (findIn(first, file)) return gFound;
  if (first != gDefault && findIn(gDefault, file)) return gFound;
  return nullptr;
}

FILE* qUtlPathListOpen(QList* list, const char* path, const char* mode) {
  const char* found = qUtlPathListFind(list, path);
  // Without a hit the path is tried exactly as given, its folder included.
  return platFOpen(found ? found : path, mode);
}

int qUtlFileExists(const char* path) { return path && platPathExists(path) ? 1 : 0; }

int64_t qUtlFileSize(FILE* file) {
  if (!file) return 0;
  long here = std::ftell(file);
  if (here < 0 || std::fseek(file, 0, SEEK_END) != 0) return 0;
  long size = std::ftell(file);
  // The caller's position is put back, so asking for the size does not disturb reading.
  std::fseek(file, here, SEEK_SET);
  return size < 0 ? 0 : size;
}

const char* qUtlFindOnDrives(int driveType, const char* relativePath) {
  if (!relativePath) return nullptr;
  PlatDrive drives[26];
  int n = platDriveList(drives, 26);
  for (int i = 0; i < n; ++i) {
    // Nothing is put between the two parts, so the separator has to come from the root or from the
    // relative path.
    int len = std::snprintf(gDriveFound, sizeof gDriveFound, "%s%s", drives[i].root, relativePath);
    if (len <= 0 || static_cast<size_t>(len) >= sizeof gDriveFound) continue;
    bool typeMatches = (driveType == 3 && drives[i].type == 3) || (driveType == 5 && drives[i].type == 5);
    PlatStat st;
    if (typeMatches && platPathStat(gDriveFound, &st)) return gDriveFound;
  }
  return nullptr;
}
