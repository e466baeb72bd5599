// The model module.
#pragma once

int gModInit();
int gModShutdown();
