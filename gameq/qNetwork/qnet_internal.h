// The network layer's module state, shared by its source files only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "qnet.h"

namespace qnet {

struct State {
  bool active = false;
  const PlatGuid* application = nullptr;
  PlatGuid applicationCopy{};
  PlatNet* dp = nullptr;
  bool lobbyDetected = false;
  std::optional<PlatLobbySettings> lobby;  // the lobby connection settings
  std::string lobbyError;                  // why a named lobby file was not used
  bool connectionInitialised = false;
  bool asyncSend = false;
  QNetCaps caps;
  char nameBuffer[80] = {};
  std::unique_ptr<QNetSessionDesc> current;
  std::vector<std::unique_ptr<QNetSessionDesc>> lists[2];
  int currentList = -1;
  uint8_t* receive = nullptr;
  uint32_t receiveSize = 0;
  std::unique_ptr<qNetPlayerRecord> localOwned;  // the local record once out of the list
  qNetPlayerRecord* local = nullptr;
  DPID hostId = 0;
  std::vector<QNetHandlerEntry> handlers;
  int walking = 0;
  bool handlersDirty = false;
  std::vector<std::unique_ptr<qNetPlayerRecord>> players;
  std::vector<std::unique_ptr<QNetGroupRecord>> groups;
  std::vector<QNetConnectionInfo> connections;
  std::optional<PlatLobbyReport> results;
};

State& state();
std::vector<std::unique_ptr<QNetSessionDesc>>* currentList();
QNetSessionDesc* sessionAt(int index);  // -1: the current session
void clearSessions();
void copyName(char* to, size_t size, const char* from);  // cut and terminated
bool recreatePeer();
void onHostMessage(DPID sender, const NetMessageHeader* message);
PlatNetProvider providerOf(const QNetConnectionInfo* info);

}  // namespace qnet
