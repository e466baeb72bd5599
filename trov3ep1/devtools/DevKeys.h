// The developer keys: Ctrl+Shift keys that run the developer commands, live
// only when the program runs with TROV_DEVELOPER=1.
#pragma once

#include <cstdint>

struct DevKeyRow {
  int32_t scan;     // pressed with Ctrl and Shift held
  int32_t command;
  const char* what;
};

// The one table of developer keys, in command order.
const DevKeyRow* DevKeyTable(int* count);
// TROV_DEVELOPER is "1" (read once; tests may ask again with reread).
bool DevKeysEnabled(bool reread = false);
// Runs the command of every developer key pressed in the latest poll.
void DevKeysPoll();
// Runs one developer command; false for a command that is not one.
bool DevCommand(int32_t command);
