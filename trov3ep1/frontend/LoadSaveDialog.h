// The load/save dialog: picks a file name in a folder for saving or opening.
#pragma once

// Runs the dialog in save mode; true when accepted, with the typed name in
// buffer (length bytes at most). The buffer's content on entry is offered.
bool LoadSaveDialogSave(const char* folder, const char* pattern, char* buffer, int length);
// The same in open mode; on acceptance the buffer holds the name without extension.
bool LoadSaveDialogOpen(const char* folder, const char* pattern, char* buffer, int length);
