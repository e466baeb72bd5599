/*
 * Answers three pilot hooks with fixed results, whatever pilot is given.
 */
#include "AiPilot.h"

void AiPilotOnTargetingReset(CQAiPilot*) {}
bool AiPilotIsActive(CQAiPilot*) { return true; }
bool AiPilotKeepsRunning(CQAiPilot*) { return true; }
