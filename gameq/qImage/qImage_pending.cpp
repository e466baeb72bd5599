// Placeholders until the image module is built.
#include "qimg.h"

int qImgInit(const char*, int) { return 0; }
int qImgShutdown() { return 0; }

QTextureEntry* qImgGetDefaultTexture() { return nullptr; }
int qImgLoadPendingTextures() { return 0; }
int32_t qImgTextureToIndex(const QTextureEntry*) { return -1; }
