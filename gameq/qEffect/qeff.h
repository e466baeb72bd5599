// The animation and effects module.
#pragma once

int qEffInit();
int qEffShutdown();

// ---- animation archive settings (interpreter words) ----------------------------
// Stores the animation archive's name: 0 for a name of 128 characters or
// more, else its length plus one.
int qEffAnimSetQbdFileName(const char* name);
// Stamps the current frame number plus one as the animation debug frame.
void qEffAnimSetFrameStamp();

struct QAnimDef;
struct gwNode;

// The loaded animation definition of that name, or null.
QAnimDef* qEffAnimFindByName(const char* name);
// Starts a definition with its root (or none) at a position, turned by three
// angles, moving at a velocity; the running instance or null.
QAnimDef* qEffAnimStart(QAnimDef* definition, gwNode* root, const float* position, const float* rotation,
                        const float* velocity);

// ---- used by the weapon engine ----------------------------------------------------
#include <cstdint>
struct QVec3;
using QAnimCallback = void (*)(QAnimDef* instance, void* user, int32_t reason);
QAnimDef* qEffAnimStartOnNode(QAnimDef* def, gwNode* root, const float* velocity);
QAnimDef* qEffAnimStartAttached(QAnimDef* def, gwNode* root, gwNode* target, const QVec3* offset,
                                const QVec3* velocity);
QAnimDef* qEffAnimStartBetween(QAnimDef* def, gwNode* root, gwNode* first, const QVec3* firstOffset,
                               gwNode* second, const QVec3* secondOffset);
int qEffAnimStop(QAnimDef* instance);
int qEffAnimReset(QAnimDef* def, gwNode* newRoot, int restore);
QAnimDef* qEffAnimSetCallback(QAnimDef* instance, QAnimCallback fn, void* user);
// The index of the effect of that name, -1 when none; spawning index -1 does nothing.
int qEffFindEffect(const char* name);
void qEffSpawn(int index, const QVec3* position);
