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
