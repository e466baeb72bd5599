// The engine's reader set up for a data tool: the platform's resolver keeps
// paths inside the game's folders, so for a tool every folder is the game's;
// the reader's list pool and search paths are freed again at the end.
// For tools that link the engine (gameq, platform).
#pragma once

#include "plat_files.h"
#include "qlist.h"
#include "qrdr.h"
#include "qutl_path.h"

namespace toolkit {

struct ReaderScope {
  ReaderScope() {
    platFilesSetGameFolder("/");
    qListPoolInit(0);
  }
  ~ReaderScope() {
    qRdrShutdownPaths();
    qUtlPathListFreeDefault();
    qListPoolFree();
    platFilesSetGameFolder(nullptr);
  }
  ReaderScope(const ReaderScope&) = delete;
  ReaderScope& operator=(const ReaderScope&) = delete;
};

}  // namespace toolkit
