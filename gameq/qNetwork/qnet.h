// The network layer.
#pragma once

#include <cstdint>

int qNetPump(int most, int freeBuffer);
int qNetDestroyLocalPlayer();

// Every message starts with its type and its whole size in bytes.
struct NetMessageHeader {
  uint16_t type;
  uint16_t size;
};
using QNetHandler = void (*)(uint32_t sender, const NetMessageHeader* message);

// True when a lobby started the program.
bool qNetDetectLobby();
// Starts the layer through the lobby with the application identifier.
bool qNetConnectLobby(const uint8_t applicationId[16]);
int qNetInit(const uint8_t applicationId[16]);
int qNetShutdown();
uint32_t qNetGetLocalPlayer();
// The player's name in the lobby's connection settings, or null.
const char* qNetGetLobbyConnection();
// Whether a session is joined or hosted now.
bool qNetIsConnected();
uint32_t qNetCreateLocalPlayer(const char* name);
int qNetAddHandler(uint16_t type, QNetHandler handler, int flags);
int qNetRemoveHandler(uint16_t type, QNetHandler handler);
