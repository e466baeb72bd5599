// Placeholders until the salvage screen and the briefing map locators are built.
#include "BriefingDialog.h"
#include "SalvageState.h"

bool CQSalvageState::Push() { return false; }
CQTwoDObject* CreateLocator(const char*, QRdrNode*) { return nullptr; }
