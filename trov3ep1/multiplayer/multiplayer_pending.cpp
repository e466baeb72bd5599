// Placeholders until the multiplayer screens and the in-mission layer are
// built: no state, no remote vehicle, nothing sent.
#include "MultiplayerStates.h"


int MultiplayerRemotePlayerCount() { return 0; }
float MultiplayerGameClock() { return 0.0f; }
const char* MpLocalPlayerName() { return ""; }
std::vector<MpRemoteView> MpRemoteVehicleViews() { return {}; }


// The remote players, until they are built.
#include "MpRemote.h"

CQRemoteTrov* MpFindRemote(DPID) { return nullptr; }
int MpCreateRemotePlayer(DPID) { return -1; }
int MpRemoteCount() { return 0; }
CQRemoteTrov* MpRemoteAt(int) { return nullptr; }
DPID MpRemoteOwner(CQRemoteTrov*) { return 0; }
DPID MpRemoteOwnerOf(CQTargetable*) { return 0; }
int MpRemoteWeaponCount(CQRemoteTrov*) { return 0; }
void MpRemotePlace(CQRemoteTrov*, const float[3]) {}
void MpRemoteSetReceiptTick(CQRemoteTrov*, uint32_t) {}
void MpRemoteApplyState(CQRemoteTrov*, const MpStateMessage&) {}
void MpRemoteOnProbe(CQRemoteTrov*, const MpProbeMessage&) {}
void MpRemoteOnRespawnPosition(CQRemoteTrov*, const float[3]) {}
void MpRemoteOnAnimation(CQRemoteTrov*, int32_t) {}
void MpRemoteOnCollision(CQRemoteTrov*, const MpCollisionMessage&) {}
void MpRemoteOnStation(CQRemoteTrov*, int32_t) {}
void MpRemoteNetworkTick(CQRemoteTrov*, float) {}
bool MpRemoteProbeReceived(CQRemoteTrov*, int32_t*, uint32_t*) { return false; }
void MpRemoteNoteProbeSent(CQRemoteTrov*, uint32_t, int32_t) {}
void MpRemoteDelete(CQRemoteTrov*) {}


void MpHostDialogCheckLabVehicle() {}

