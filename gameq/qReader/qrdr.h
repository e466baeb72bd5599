// The reader of text data files and their compiled form.
#pragma once

int qRdrInitPath(const char* paths);
int qRdrShutdownPaths();
