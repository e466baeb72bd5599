// Placeholders until the reader's search paths are built.
#include "qrdr.h"

int qRdrInitPath(const char*) { return 0; }
int qRdrShutdownPaths() { return 0; }
