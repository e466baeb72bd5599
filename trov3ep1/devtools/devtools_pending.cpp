#include "AiParamEditor.h"
#include "DevTools.h"
#include "NetEditor.h"

bool DevMenuInvincible() { return false; }

void NetEditorChooseAndOpen(int, int, int) {}
void NetEditorFrameUpdate(float) {}
void NetEditorUpdateHosts(bool) {}

void AiParamEditorOpen() {}
