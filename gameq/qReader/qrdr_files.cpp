// The reader's registry of search folders and open archives, and how a data
// file's name is resolved.
#include <algorithm>

#include "qrdr.h"
#include "qutl_path.h"
#include "qutl_qar.h"

namespace {
// Keeps one process-wide registry of search folders and open archives, and resolves data file
// names against it. The free functions forward to that registry, which owns the archives added to
// it and deletes them on closing. This flag makes qRdrInitPath take effect once until
// qRdrShutdownPaths clears it; setting or adding folders and opening archives work without it.
bool gPathsInitialised = false;
}  // namespace

CQRdrFiles::~CQRdrFiles() {
  CloseArchives(1);
  ClearPaths();
}

// The first call creates the list, so replace matters only once a list exists. Later calls either
// clear it first or append to it.
int CQRdrFiles::SetPaths(const char* folders, int replace) {
  if (!paths_) {
    paths_ = qUtlPathListNew(folders);
  } else {
    if (replace) qUtlPathListClear(paths_);
    qUtlPathListAdd(paths_, folders);
  }
  return 1;
}

void CQRdrFiles::ClearPaths() {
  if (paths_) qUtlPathListFree(paths_);
  paths_ = nullptr;
}

void CQRdrFiles::AddArchive(CQArchive* archive, int makeCurrent) {
  if (!archive) return;
  archives_.push_back(archive);
  if (makeCurrent) current_ = archive;
}

// The registry owns the returned archive, so callers close it through the registry rather than
// delete it. A failed open leaves the registry unchanged.
CQArchive* CQRdrFiles::OpenArchive(const char* file, int makeCurrent) {
  auto* archive = new CQArchive;
  if (!archive->Open(file)) {
    delete archive;
    return nullptr;
  }
  AddArchive(archive, makeCurrent);
  return archive;
}

void CQRdrFiles::CloseArchives(int all) {
  // With all equal to 0 the current archive survives and stays current; if none is current, every
  // archive is closed.
  CQArchive* keep = all ? nullptr : current_;
  current_ = nullptr;
  for (CQArchive* archive : archives_)
    if (archive != keep) delete archive;
  archives_.clear();
  if (keep) {
    archives_.push_back(keep);
    current_ = keep;
  }
}

// Deletes the archive even when it is not in the registry, so the pointer is dead afterwards. The
// result is 0 in either case.
int CQRdrFiles::CloseArchive(CQArchive* archive) {
  if (!archive) return 0;
  auto it = std::find(archives_.begin(), archives_.end(), archive);
  if (it != archives_.end()) archives_.erase(it);
  if (current_ == archive) current_ = nullptr;
  delete archive;
  return 0;
}

// Searches in the order the archives were added, without preferring the current one. The handle
// belongs to the archive, so callers must not close it.
PlatFile CQRdrFiles::FindInArchives(const char* name, int32_t* size, CQArchive** found) {
  for (CQArchive* archive : archives_) {
    int index = archive->FindEntry(name);
    if (index < 0) continue;
    PlatFile file = archive->SeekEntry(index, size);
    // An entry that cannot be positioned does not end the search; a later archive may still supply
    // the name.
    if (file == kPlatFileInvalid) continue;
    if (found) *found = archive;
    return file;
  }
  return kPlatFileInvalid;
}

CQRdrFiles& qRdrFiles() {
  static CQRdrFiles files;
  return files;
}

int qRdrInitPath(const char* paths) {
  if (gPathsInitialised) return 0;
  gPathsInitialised = true;
  qRdrFiles().SetPaths(paths, 1);
  return 0;
}

int qRdrSetPath(const char* paths) {
  qRdrFiles().SetPaths(paths, 1);
  return 0;
}

int qRdrAddPath(const char* paths) {
  qRdrFiles().SetPaths(paths, 0);
  return 0;
}

// Does nothing unless qRdrInitPath ran; archives opened without it stay until they are closed
// explicitly or the registry is destroyed.
int qRdrShutdownPaths() {
  if (!gPathsInitialised) return 0;
  qRdrFiles().CloseArchives(1);
  qRdrFiles().ClearPaths();
  gPathsInitialised = false;
  return 0;
}

CQArchive* qRdrOpenArchive(const char* file, int makeCurrent) {
  return qRdrFiles().OpenArchive(file, makeCurrent);
}

void qRdrCloseArchives(int all) { qRdrFiles().CloseArchives(all); }

int qRdrCloseArchive(CQArchive* archive) { return qRdrFiles().CloseArchive(archive); }

PlatFile qRdrFindInArchives(const char* name) { return qRdrFiles().FindInArchives(name); }

// Tries the path as given, then the extra folders, then the registered ones. Archives are not
// consulted here; qRdrReadFile asks them beforehand.
const char* qRdrFindFile(const char* path, const char* extraFolders) {
  if (!path) return nullptr;
  if (qUtlFileExists(path)) return path;
  if (extraFolders && *extraFolders) {
    QList* extra = qUtlPathListNew(extraFolders);
    if (extra) {
      const char* hit = qUtlPathListFind(extra, path);
      qUtlPathListFree(extra);
      if (hit) return hit;
    }
  }
  return qUtlPathListFind(qRdrFiles().Paths(), path);
}
