// The animation and effects module.
#pragma once

int qEffInit();
int qEffShutdown();

struct QAnimDef;
struct gwNode;

// The loaded animation definition of that name, or null.
QAnimDef* qEffAnimFindByName(const char* name);
// Starts a definition with its root (or none) at a position, turned by three
// angles, moving at a velocity; the running instance or null.
QAnimDef* qEffAnimStart(QAnimDef* definition, gwNode* root, const float* position, const float* rotation,
                        const float* velocity);
