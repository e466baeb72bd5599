/*
 * Reads a numbered joystick or mouse axis as a float and passes it through a row of gAxisTable.
 * The range tests pick the device, the two source readers fetch position or motion from the state
 * the caller hands in, and the two map functions apply the role's line to that result. Nothing is
 * cached here, so a changed table row counts from the next call.
 */
#include "AxisSources.h"

namespace {

bool joystickAxis(int32_t source) { return source >= 1 && source <= kAxisSourceSlider1; }
bool mouseAxis(int32_t source) { return source >= kAxisSourceMouseX && source <= kAxisSourceMouseZ; }

float lineOf(const QAxisRow& row, float value) { return value * row.slope + row.intercept; }

}  // namespace

float AxisSourceValue(int32_t source, const QInJoyState* joystick, const QInMouseState* mouse) {
  if (joystickAxis(source)) {
    if (!joystick) return 0.0f;
    // Sliders must leave before the six-entry positions array is indexed; source 7 reads slider[0]
    // and source 8 slider[1].
    if (source >= kAxisSourceSlider0) return static_cast<float>(joystick->slider[source - kAxisSourceSlider0]);
    const int32_t positions[6] = {joystick->x, joystick->y, joystick->z, joystick->rx, joystick->ry, joystick->rz};
    const QInJoyAxis& axis = qInGetJoyAxes()->axis[source - 1];
    // Centre comes off before scaling: with centre 500 and scale 0.002, position 750 gives 0.5.
    return (static_cast<float>(positions[source - 1]) - axis.centre) * axis.scale;
  }
  if (mouseAxis(source)) {
    if (!mouse) return 0.0f;
    const float values[3] = {mouse->nx, mouse->ny, mouse->nz};
    return values[source - kAxisSourceMouseX];
  }
  return 0.0f;
}

float AxisSourceRawValue(int32_t source, const QInJoyState* joystick, const QInMouseState* mouse) {
  if (joystickAxis(source)) return joystick ? static_cast<float>(joystick->velocity[source - 1]) : 0.0f;
  if (mouseAxis(source)) {
    if (!mouse) return 0.0f;
    const float values[3] = {mouse->ndx, mouse->ndy, mouse->ndz};
    return values[source - kAxisSourceMouseX];
  }
  return 0.0f;
}

float AxisMapValue(int32_t role, const QInJoyState* joystick, const QInMouseState* mouse) {
  if (role < 0 || role >= kAxisRows) return 0.0f;
  const QAxisRow& row = gAxisTable.rows[role];
  const float x = lineOf(row, AxisSourceValue(row.source, joystick, mouse));
  // The dead zone tests the line's result, not the source. With slope 2, intercept 0 and dead zone
  // 0.2, a source of 0.09 gives 0, while 0.15 gives the full 0.3, not rescaled.
  return (x < 0.0f ? -x : x) < row.deadZone ? 0.0f : x;
}

float AxisMapValueRaw(int32_t role, const QInJoyState* joystick, const QInMouseState* mouse) {
  if (role < 0 || role >= kAxisRows) return 0.0f;
  const QAxisRow& row = gAxisTable.rows[role];
  return lineOf(row, AxisSourceRawValue(row.source, joystick, mouse));
}

bool AxisSourceAvailable(int32_t source) {
  if (mouseAxis(source)) return true;
  if (source < 1 || source >= kAxisSourceSlider0) return false;
  return qInGetJoyAxes()->axis[source - 1].name[0] != '\0';
}

int32_t AxisRoleOfSource(int32_t source) {
  for (int32_t role = 0; role < kAxisRows; ++role)
    if (gAxisTable.rows[role].source == source) return role;
  // One past the last row, so the map functions answer 0 for it.
  return kAxisRoleNone;
}

const char* AxisSourceText(int32_t source) {
  const char* name = AxisSourceName(source);
  return name ? name : "";
}

const QInJoyState* AxisJoystickState() { return qInHasJoystick() ? qInGetJoyState() : nullptr; }
