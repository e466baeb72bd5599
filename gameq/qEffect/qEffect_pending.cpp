// Placeholders until the animation and effects module is built.
#include "qeff.h"

// Stands in for the module with fixed answers and keeps no state. Set-up calls return 0, name
// lookups and starts return null, and stop, reset and the effect lookup return -1. Setting a
// callback hands the instance back and drops the function, so no callback ever runs.
int qEffInit() { return 0; }
int qEffShutdown() { return 0; }
int qEffAnimSetQbdFileName(const char*) { return 0; }
void qEffAnimSetFrameStamp() {}
QAnimDef* qEffAnimFindByName(const char*) { return nullptr; }
QAnimDef* qEffAnimStart(QAnimDef*, gwNode*, const float*, const float*, const float*) { return nullptr; }
QAnimDef* qEffAnimStartOnNode(QAnimDef*, gwNode*, const float*) { return nullptr; }
QAnimDef* qEffAnimStartAttached(QAnimDef*, gwNode*, gwNode*, const QVec3*, const QVec3*) { return nullptr; }
QAnimDef* qEffAnimStartBetween(QAnimDef*, gwNode*, gwNode*, const QVec3*, gwNode*, const QVec3*) { return nullptr; }
int qEffAnimStop(QAnimDef*) { return -1; }
int qEffAnimReset(QAnimDef*, gwNode*, int) { return -1; }
QAnimDef* qEffAnimSetCallback(QAnimDef* instance, QAnimCallback, void*) { return instance; }
int qEffFindEffect(const char*) { return -1; }
void qEffSpawn(int, const QVec3*) {}
