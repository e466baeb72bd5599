// Placeholders until the animation and effects module is built.
#include "qeff.h"

int qEffInit() { return 0; }
int qEffShutdown() { return 0; }
int qEffAnimSetQbdFileName(const char*) { return 0; }
void qEffAnimSetFrameStamp() {}
QAnimDef* qEffAnimFindByName(const char*) { return nullptr; }
QAnimDef* qEffAnimStart(QAnimDef*, gwNode*, const float*, const float*, const float*) { return nullptr; }
