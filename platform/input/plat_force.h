// Force feedback. So far only the question the engine asks at start: can
// this joystick play effects? (On SDL: the device has haptics; headless: the
// test's fake joystick was made with force feedback.)
#pragma once

#include "plat_input.h"

bool platForceDevicePresent(PlatJoystick* joystick);
