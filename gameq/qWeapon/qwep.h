// The weapon engine.
#pragma once

#include "qmath.h"

struct gwNode;
struct gwDIHit;
struct QWepType;

int qWepInit();
int qWepShutdown();

// ---- weapon types and detonation ----
// The type whose key equals the name exactly; null for a null name or none.
QWepType* qWepFindType(const char* name);
// Detonates a temporary projectile of the type at the position.
int qWepDetonateAt(QWepType* type, const QVec3* position);

// ---- hit callbacks ----
// A weapon hit on the subtree: nonzero suppresses the impact animation.
using QWepHitFunction = int (*)(void* user, QWepType* type, gwDIHit* hit, float damage);
// A collision with the subtree: the remaining health.
using QWepCollideFunction = float (*)(void* user, gwDIHit* hit, float amount);
// 1, or 0 when refused; with mark the node also becomes a proximity node.
int qWepSetHitCallback(void* user, gwNode* node, int mark, QWepHitFunction function);
int qWepSetCollideCallback(void* user, gwNode* node, QWepCollideFunction function);
int qWepRemoveHitCallbacks(gwNode* node);
// What a hit callback reports back.
void qWepReportKill(int killed, gwDIHit* hit);
void qWepReportHealthRatio(float ratio);
