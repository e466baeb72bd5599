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
