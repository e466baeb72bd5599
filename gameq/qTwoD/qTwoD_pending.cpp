// Placeholders until the 2D overlay is built.
#include "qtwod.h"

// Empty bodies for overlay, message stack, text list and console calls: arguments are ignored and
// nothing is drawn or stored.
void qTwoDOverlaySetTarget(uint16_t*, int32_t, int32_t, int32_t) {}
void qTwoDOverlayUpdate(float) {}
void qTwoDOverlaySet(uint16_t, double) {}
void qTwoDOverlayStartEffect(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}
void qTwoDMessageStackPrint(const char*, float) {}
int CQTwoDTextList::AddLineF(const char*, ...) { return 0; }
// The result is null, not an empty string, so test it before reading.
const char* CQTwoDTextList::GetCurrentLineText() { return nullptr; }
void CQTwoDTextList::Reset() {}
CQTwoDConsole::CQTwoDConsole() {}
CQTwoDConsole::~CQTwoDConsole() {}
