// The network layer.
#pragma once

int qNetPump(int most, int freeBuffer);
int qNetDestroyLocalPlayer();
