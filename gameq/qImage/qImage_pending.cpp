// Placeholders until the image module is built.
#include "qimg.h"

int qImgInit(const char*, int) { return 0; }
int qImgShutdown() { return 0; }
