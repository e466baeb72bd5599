// Placeholders until the weapon engine is built.
#include "qwep.h"

// Each function ignores its arguments and does no work: the type lookup answers null, other calls
// with a result answer 0, and the reports return nothing.
int qWepInit() { return 0; }
int qWepShutdown() { return 0; }
QWepType* qWepFindType(const char*) { return nullptr; }
int qWepDetonateAt(QWepType*, const QVec3*) { return 0; }
int qWepSetHitCallback(void*, gwNode*, int, QWepHitFunction) { return 0; }
int qWepSetCollideCallback(void*, gwNode*, QWepCollideFunction) { return 0; }
int qWepRemoveHitCallbacks(gwNode*) { return 0; }
void qWepReportKill(int, gwDIHit*) {}
void qWepReportHealthRatio(float) {}
