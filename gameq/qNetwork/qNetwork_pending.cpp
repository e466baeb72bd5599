// Placeholders until the network layer is built: no session, nothing delivered.
#include "qnet.h"

// Answers each network call with a constant and keeps no state: init gives 0, connection and lobby
// checks give false, player ids are 0, and adding or removing a handler gives 1 though nothing is
// registered.
int qNetPump(int, int) { return 0; }
int qNetDestroyLocalPlayer() { return 0; }
bool qNetDetectLobby() { return false; }
bool qNetConnectLobby(const uint8_t*) { return false; }
int qNetInit(const uint8_t*) { return 0; }
int qNetShutdown() { return 0; }
uint32_t qNetGetLocalPlayer() { return 0; }
const char* qNetGetLobbyConnection() { return nullptr; }
uint32_t qNetCreateLocalPlayer(const char*) { return 0; }
int qNetAddHandler(uint16_t, QNetHandler, int) { return 1; }
int qNetRemoveHandler(uint16_t, QNetHandler) { return 1; }
bool qNetIsConnected() { return false; }
