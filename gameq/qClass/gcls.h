// The scene graph's module life cycle.
#pragma once

int gClsInit();
int gClsShutdown();
