// The engine's circular list, whose nodes come from one shared pool.
#pragma once

void qListPoolInit(int n);
void* qListPoolFree();
