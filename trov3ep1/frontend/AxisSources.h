// The axis sources (joystick and mouse axes) the four driving axes read, and
// the evaluation of a row of the axis table: a straight line through the
// source's value with a dead zone. The player controller reads its axes
// through these each frame; the controls screen and its axis popup list and
// name the sources.
#pragma once

#include <cstdint>

#include "TrovCommands.h"
#include "qin.h"

constexpr int32_t kAxisSourceSlider0 = 7;
constexpr int32_t kAxisSourceSlider1 = 8;
constexpr int32_t kAxisSourceMouseZ = 11;
// The role AxisRoleOfSource answers when no row uses the source.
constexpr int32_t kAxisRoleNone = kAxisRows;

// The value of a source: joystick axes 1-6 mapped onto -1..1 by the axis
// configuration, the sliders 7-8 raw, the mouse's normalised X, Y and Z for
// 9-11. 0 when the state it needs is absent or for any other source.
float AxisSourceValue(int32_t source, const QInJoyState* joystick, const QInMouseState* mouse);
// The change of a source: the joystick's velocity of that axis, the mouse's
// normalised motion; 0 otherwise.
float AxisSourceRawValue(int32_t source, const QInJoyState* joystick, const QInMouseState* mouse);
// Row role of the axis table through its line; 0 while strictly inside the dead zone.
float AxisMapValue(int32_t role, const QInJoyState* joystick, const QInMouseState* mouse);
// The same line over the change values, without a dead zone.
float AxisMapValueRaw(int32_t role, const QInJoyState* joystick, const QInMouseState* mouse);
// Whether a source may be offered for assignment: a joystick axis 1-6 the
// joystick reports, or a mouse axis. The sliders never are.
bool AxisSourceAvailable(int32_t source);
// The first role whose row uses the source; kAxisRoleNone when none does.
int32_t AxisRoleOfSource(int32_t source);
// The joystick's latest state, or null when there is no joystick.
const QInJoyState* AxisJoystickState();
// The name of a source, "" for none or any value outside 1-11.
const char* AxisSourceText(int32_t source);
