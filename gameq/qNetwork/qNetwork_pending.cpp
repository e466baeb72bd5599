// Placeholders until the network layer is built: no session, nothing delivered.
#include "qnet.h"

int qNetPump(int, int) { return 0; }
int qNetDestroyLocalPlayer() { return 0; }
