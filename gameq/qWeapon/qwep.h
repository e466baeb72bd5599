// The weapon engine.
#pragma once

int qWepInit();
int qWepShutdown();
