// The weapon engine.
#pragma once

int qWepInit();
int qWepShutdown();

struct gwNode;
struct gwDIHit;

// Called with (user data, weapon, the hit record whose owner is the object
// hit, damage) and with (user data, the hit record, amount).
using QWepHitCallback = int (*)(void* user, void* weapon, gwDIHit* hit, float damage);
using QWepCollideCallback = int (*)(void* user, gwDIHit* hit, float amount);
// Install a node subtree's weapon-hit or collide callback unless one is
// installed; with mark the node becomes a proximity node. 1 when installed.
int qWepSetHitCallback(void* user, gwNode* node, int mark, QWepHitCallback callback);
int qWepSetCollideCallback(void* user, gwNode* node, QWepCollideCallback callback);
