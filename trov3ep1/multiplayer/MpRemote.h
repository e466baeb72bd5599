// The other players' vehicles in a multiplayer mission: the remote list and
// what the in-mission messages ask of a remote vehicle.
#pragma once

#include <cstdint>
#include <vector>

#include "qnet.h"

class CQRemoteTrov;
class CQTargetable;
struct MpStateMessage;
struct MpProbeMessage;
struct MpCollisionMessage;

// The remote vehicle of a player; null when the player has none.
CQRemoteTrov* MpFindRemote(DPID owner);
// Builds a player's vehicle from its published configuration: 0 when made,
// negative when it could not be.
int MpCreateRemotePlayer(DPID owner);
// The remote list, in its order.
int MpRemoteCount();
CQRemoteTrov* MpRemoteAt(int index);
// The player a remote vehicle belongs to; 0 for none.
DPID MpRemoteOwner(CQRemoteTrov* remote);
// The owner of a targetable when it is a remote player's vehicle, else 0.
DPID MpRemoteOwnerOf(CQTargetable* object);
// The count of weapons of the remote vehicle's configuration; shot records
// naming a weapon at or above it are not applied.
int MpRemoteWeaponCount(CQRemoteTrov* remote);

// What the messages do to a remote vehicle.
void MpRemotePlace(CQRemoteTrov* remote, const float position[3]);
void MpRemoteSetReceiptTick(CQRemoteTrov* remote, uint32_t tick);
void MpRemoteApplyState(CQRemoteTrov* remote, const MpStateMessage& m);
void MpRemoteOnProbe(CQRemoteTrov* remote, const MpProbeMessage& m);
void MpRemoteOnRespawnPosition(CQRemoteTrov* remote, const float position[3]);
void MpRemoteOnAnimation(CQRemoteTrov* remote, int32_t index);
void MpRemoteOnCollision(CQRemoteTrov* remote, const MpCollisionMessage& m);
// A local vehicle collided with a remote one: the damage and change of speed
// (x, z) go to that vehicle's owner (nothing for a vehicle nobody remote owns).
void MpSendCollision(CQTargetable* vehicle, float damage, float vx, float vz);
void MpRemoteOnStation(CQRemoteTrov* remote, int32_t station);
void MpRemoteNetworkTick(CQRemoteTrov* remote, float dt);
// The link probe's values kept per remote vehicle: the serial of the last
// probe received from its owner and the tick it came at (false when none
// came yet); the send of a probe to its owner is noted.
bool MpRemoteProbeReceived(CQRemoteTrov* remote, int32_t* serial, uint32_t* tick);
void MpRemoteNoteProbeSent(CQRemoteTrov* remote, uint32_t tick, int32_t serial);
// Takes the vehicle out of every contact list and deletes it.
void MpRemoteDelete(CQRemoteTrov* remote);
// Takes every remote vehicle out, then adds each player's received
// configuration to the pool (null: none) and frees them.
class CQInventory;
void MpReleaseReceivedConfigs(CQInventory* pool);

// The local player's vehicle in a multiplayer mission: placed at the start
// (publishes its configuration, takes its side and options, registers the
// protocol; false, with nothing registered, without a spawn record), and
// respawned after a death (false when the game has no respawns).
class CQPilot;
bool MpEnterMission(CQPilot* pilot);
bool MpRespawnLocalPlayer(CQPilot* pilot);

// Where the players' published data and names are read, and the local
// player's data published: the network layer's unless a test puts its own
// (null puts the layer's back).
struct MpPlayerSource {
  bool (*data)(DPID player, std::vector<uint8_t>* out);
  const char* (*name)(DPID player);
  bool (*publish)(DPID player, const void* data, uint32_t size);
};
// Publishes the local player's data through the source.
bool MpPublishPlayerData(DPID player, const void* data, uint32_t size);
void MpSetPlayerSource(const MpPlayerSource* source);
