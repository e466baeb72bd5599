// The output and error logs: standard output and standard error redirected
// into files named after the main window.
#pragma once

struct PlatWindow;

// The program's main window, set by the game's frame once its window exists.
extern PlatWindow* qUtlMainWindow;

// Sends standard error to "<name>.err" and standard output to "<name>.out" in
// the working folder, each begun with "File started\n---\n"; a log that
// cannot be opened there goes to "gameq.err" or "gameq.out" in the temporary
// folder, and when that fails too the stream stays as it was. A null name
// only clears the main window.
void qUtlRedirectLogs(const char* name);
