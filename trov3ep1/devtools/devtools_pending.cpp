/*
 * Answers the invincibility query with a constant false for every caller.
 */
#include "DevTools.h"

bool DevMenuInvincible() { return false; }
