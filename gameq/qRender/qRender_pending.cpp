// Placeholders until the software renderer is built.
#include "qrndr.h"

int qRndrInit() { return 0; }
int qRndrShutdown() { return 0; }
int32_t qRndrSetTarget(uint16_t*, const QVidRect*, int32_t, int32_t pitch) { return pitch; }
void qRndrSetEffectTarget(uint16_t*, int32_t, int32_t, int32_t) {}
void qRndrSetFogColor(float*) {}
