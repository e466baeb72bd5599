// Placeholders until these screens are built.
#include "LoadSaveDialog.h"

bool LoadSaveDialogSave(const char*, const char*, char*, int) { return false; }
bool LoadSaveDialogOpen(const char*, const char*, char*, int) { return false; }

void BriefingProgressLine(const char*) {}
void BriefingSetProgress(float) {}
