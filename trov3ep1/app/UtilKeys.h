// The player's utility keys of a mission: camera cycling, resolution
// cycling, the message window and screenshots.
#pragma once

#include <cstdint>

constexpr int32_t kCmdCycleCam = 105;
constexpr int32_t kCmdVModeToggle = 116;
constexpr int32_t kCmdMessageToggle = 120;
constexpr int32_t kCmdSnapshot = 134;

// Binds the four commands in the current command map.
void BindViewCommands();
void ViewCommandHandler(int32_t command);
