// Placeholders until the briefing screen is built.
#include "FrontEndStates.h"

void BriefingProgressLine(const char*) {}
void BriefingSetProgress(float) {}
