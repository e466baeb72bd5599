// The player's pilots and their files.
#pragma once

// Removes the pilot of that name and its file.
void PilotDelete(const char* name);
