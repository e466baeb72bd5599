// Placeholders until these screens are built: no state.
#include "FrontEndStates.h"

CQState* CreateActionState() { return nullptr; }

#include "LoadSaveDialog.h"

bool LoadSaveDialogSave(const char*, const char*, char*, int) { return false; }
bool LoadSaveDialogOpen(const char*, const char*, char*, int) { return false; }
