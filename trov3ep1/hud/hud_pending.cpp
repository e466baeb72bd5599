#include "Hud.h"

void HudDevLineSet(int, const char*) {}
void HudMessagePrintPlain(const char*, ...) {}
