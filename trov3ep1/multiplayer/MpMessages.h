// The messages the players' machines exchange while a multiplayer mission
// runs: one little-endian writer and one checking reader per message type,
// the dispatcher that hands received messages to their handlers, and the
// handlers that belong to the protocol itself (deaths, scores, craters,
// animation records, chat, a leaving player, send completion).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "qdec.h"
#include "qeff.h"
#include "qnet.h"

// Message types of a mission. 21 and 22 never travel: they are kinds of the
// Trov's send operation that only record.
constexpr uint16_t kMpMsgState = 15;
constexpr uint16_t kMpMsgProbe = 16;
constexpr uint16_t kMpMsgRoundStatus = 17;
constexpr uint16_t kMpMsgRespawn = 18;
constexpr uint16_t kMpMsgDeath = 19;
constexpr uint16_t kMpMsgScores = 20;
constexpr uint16_t kMpMsgZoneDirty = 21;
constexpr uint16_t kMpMsgShot = 22;
constexpr uint16_t kMpMsgAnimation = 23;
constexpr uint16_t kMpMsgCollision = 24;
constexpr uint16_t kMpMsgCrater = 25;
constexpr uint16_t kMpMsgAnimRecord = 26;
constexpr uint16_t kMpMsgStation = 29;
constexpr uint16_t kMpMsgChat = 31;
constexpr uint16_t kMpMsgPartDestroyed = 33;

// The state message: a 60-byte head, then n shot bytes and d zone records.
constexpr int kMpStateHeadBytes = 60;
// The flag word keeps n in 7 bits and d in 4.
constexpr int kMpMostShots = 127;
constexpr int kMpMostZoneRecords = 15;
constexpr int kMpStateMostBytes = kMpStateHeadBytes + kMpMostShots + 4 * kMpMostZoneRecords;
// Flag word fields.
constexpr uint32_t kMpStateContact = 1u << 0;
constexpr uint32_t kMpStateUnfollowed = 1u << 1;
constexpr int kMpStateStateShift = 2;
constexpr int kMpStateAnimationShift = 6;
constexpr uint32_t kMpStateLegLost = 1u << 10;
constexpr int kMpStateShotsShift = 11;
constexpr int kMpStateZonesShift = 18;
constexpr uint32_t kMpStateRadarAlert = 1u << 22;
constexpr uint32_t kMpStateShutDown = 1u << 23;
constexpr uint32_t kMpStateBooster = 1u << 24;
constexpr uint32_t kMpStateAntiMissile = 1u << 25;
constexpr uint32_t kMpStateJetRecharge = 1u << 26;
constexpr uint32_t kMpStateTwist = 1u << 29;
constexpr uint32_t kMpStateCrouched = 1u << 30;
constexpr uint32_t kMpStateTorsoLight = 1u << 31;
// Shot byte fields.
constexpr uint8_t kMpShotWeaponMask = 0x0F;
constexpr int kMpShotTriggerShift = 4;
constexpr uint8_t kMpShotLocked = 0x40;
// The crater message's flag of a crater the host relays.
constexpr uint32_t kMpCraterRelayed = 0x80;
// The chat message's flag of a message to the sender's team only.
constexpr uint32_t kMpChatTeamOnly = 0x1;

// Message 15. Shots and zone records are views into the bytes read (or the
// caller's arrays when written): n shot bytes, d zone records of 4 bytes
// (zone, internal structure, armour, rear armour).
struct MpStateMessage {
  float position[3] = {};
  int16_t velocity[3] = {};
  float heading = 0.0f;
  float torso[2] = {};
  int8_t turn = 0, throttle = 0;
  float aim[3] = {};
  DPID target = 0;
  uint32_t flags = 0;  // bits 11-21 follow the counts below when written
  const uint8_t* shots = nullptr;
  int shotCount = 0;
  const uint8_t* zones = nullptr;
  int zoneCount = 0;
};
struct MpProbeMessage {
  int32_t serial = 0, echo = 0;
  uint32_t duration = 0, sinceMs = 0;
};
struct MpRoundStatusMessage {
  uint32_t status = 0;
  float timeLeft = 0.0f;
};
struct MpRespawnMessage {
  float position[3] = {};
};
struct MpDeathMessage {
  DPID victim = 0, killer = 0;
};
struct MpScoreEntry {
  DPID player = 0;
  int32_t kills = 0, suicides = 0;
};
struct MpScoresMessage {
  std::vector<MpScoreEntry> entries;
};
struct MpAnimationMessage {
  int32_t index = 0;
};
struct MpCollisionMessage {
  float damage = 0.0f, velocityX = 0.0f, velocityZ = 0.0f;
};
struct MpCraterMessage {
  uint32_t flags = 0;
  int32_t material = -1;
  float position[3] = {};
  float size = 0.0f;
};
struct MpAnimRecordMessage {
  QAnimActivationRecord record{};
  int size = 0;  // the record's own size: 56, 72, 76 or 80
};
struct MpStationMessage {
  int32_t station = 0;
};
struct MpChatMessage {
  uint32_t flags = 0;
  std::string text;
};
struct MpPartDestroyedMessage {
  DPID attacker = 0, victim = 0;
  int32_t zone = -1;
};

// ---- writers: the message's bytes into out; its size, 0 when it does not fit
// or cannot be written (counts out of range) ----
int MpWriteState(const MpStateMessage& m, uint8_t* out, int capacity);
int MpWriteProbe(const MpProbeMessage& m, uint8_t* out, int capacity);
int MpWriteRoundStatus(const MpRoundStatusMessage& m, uint8_t* out, int capacity);
int MpWriteRespawn(const MpRespawnMessage& m, uint8_t* out, int capacity);
int MpWriteDeath(const MpDeathMessage& m, uint8_t* out, int capacity);
int MpWriteScores(const MpScoresMessage& m, uint8_t* out, int capacity);
int MpWriteAnimation(const MpAnimationMessage& m, uint8_t* out, int capacity);
int MpWriteCollision(const MpCollisionMessage& m, uint8_t* out, int capacity);
int MpWriteCrater(const MpCraterMessage& m, uint8_t* out, int capacity);
int MpWriteAnimRecord(const MpAnimRecordMessage& m, uint8_t* out, int capacity);
int MpWriteStation(const MpStationMessage& m, uint8_t* out, int capacity);
int MpWriteChat(const MpChatMessage& m, uint8_t* out, int capacity);
int MpWritePartDestroyed(const MpPartDestroyedMessage& m, uint8_t* out, int capacity);
// The size of the scores message for a count of entries (its count is 16 bits
// and its size word too: at most 5460 entries).
constexpr int kMpMostScoreEntries = (65535 - 6) / 12;

// ---- readers: false, and nothing filled that the caller may use, when the
// bytes are not a well-formed message of the type (type word, size word
// equal to the bytes given, every count and record inside) ----
bool MpReadState(const uint8_t* in, size_t size, MpStateMessage* out);
bool MpReadProbe(const uint8_t* in, size_t size, MpProbeMessage* out);
bool MpReadRoundStatus(const uint8_t* in, size_t size, MpRoundStatusMessage* out);
bool MpReadRespawn(const uint8_t* in, size_t size, MpRespawnMessage* out);
bool MpReadDeath(const uint8_t* in, size_t size, MpDeathMessage* out);
bool MpReadScores(const uint8_t* in, size_t size, MpScoresMessage* out);
bool MpReadAnimation(const uint8_t* in, size_t size, MpAnimationMessage* out);
bool MpReadCollision(const uint8_t* in, size_t size, MpCollisionMessage* out);
bool MpReadCrater(const uint8_t* in, size_t size, MpCraterMessage* out);
bool MpReadAnimRecord(const uint8_t* in, size_t size, MpAnimRecordMessage* out);
bool MpReadStation(const uint8_t* in, size_t size, MpStationMessage* out);
bool MpReadChat(const uint8_t* in, size_t size, MpChatMessage* out);
bool MpReadPartDestroyed(const uint8_t* in, size_t size, MpPartDestroyedMessage* out);

// A structure fraction as a zone record's byte: 255 for 1, 0 for 0, otherwise
// rounded up (so a scratched part never reads as whole, a nearly dead one
// never as destroyed).
uint8_t MpEncodeFraction(float f);

// ---- the published configuration (player data of kind 2): kind, skin index,
// chassis id, then the configuration's compact record whose first 16-bit
// word is its own length ----
constexpr int kMpConfigDataHead = 12;
constexpr int kMpConfigDataKind = 2;
std::vector<uint8_t> MpWriteConfigData(int32_t skin, int32_t chassis, const uint8_t* record, size_t recordSize);
// False when the data is short, of another kind, names no chassis or its
// record's own length runs past the data; the record is a view into data.
bool MpReadConfigData(const uint8_t* data, size_t size, int32_t* skin, int32_t* chassis, const uint8_t** record,
                      size_t* recordSize);

// Collisions report at most this much damage and this much change of speed
// along an axis; anything beyond (or not finite) is refused.
constexpr float kMpMostCollisionDamage = 1000.0f;
constexpr float kMpMostCollisionSpeed = 500.0f;

// ---- the layer ----
// What the protocol uses of the session: the network layer's calls unless a
// test puts its own.
struct MpNetHooks {
  uint32_t (*send)(const void* message, uint32_t size, uint8_t guaranteed, DPID to);
  DPID (*localPlayer)();
  DPID (*hostId)();
};
// Null puts the network layer's calls back.
void MpSetNetHooks(const MpNetHooks* hooks);
uint32_t MpSend(const void* message, uint32_t size, bool guaranteed, DPID to);
DPID MpLocalPlayer();
DPID MpHostId();
bool MpIsHost();

// The layer runs from MpStart to MpStop (MultiplayerStates.h); the Trov
// sends nothing outside it.
bool MpIsActive();
// Rounds played in the current series (one more at every stop).
int MpRoundsPlayed();
// Registers the protocol's handlers with the network layer, and removes them.
void MpRegisterHandlers();
void MpRemoveHandlers();
// What the dispatcher does with a message: hands it to its handler, makes
// the sender's vehicle (a state message from a sender without one), drops it
// (no handler for that type or sender), or refuses it as malformed or as not
// the sender's to send.
enum class MpVerdict { Handle, Create, Drop, Malformed, Refused };
// The verdict for a message from a sender (known: the sender has a remote
// vehicle); decides only, does nothing.
MpVerdict MpCheckMessage(DPID sender, bool known, const NetMessageHeader* message);
// Hands a received message of the mission's types to its handler. A sender
// without a remote vehicle is heard only through a state message (which
// makes its vehicle) and a crater.
void MpDispatch(DPID sender, const NetMessageHeader* message);
// Internal messages of the layer.
void MpOnPlayerLeft(DPID sender, const NetMessageHeader* message);
void MpOnHostChanged(DPID sender, const NetMessageHeader* message);
void MpOnSendComplete(DPID sender, const NetMessageHeader* message);

// The handlers of the protocol's own messages (each takes a message already read).
void MpOnDeathReport(DPID sender, const MpDeathMessage& m);
void MpOnScoresMessage(DPID sender, const MpScoresMessage& m);
void MpOnImpactMessage(DPID sender, const MpCraterMessage& m);
void MpOnAnimRecordMessage(const MpAnimRecordMessage& m);
void MpShowChat(DPID sender, const MpChatMessage& m);
// Builds and sends the chat message (to the team only without the to-all
// flag), then shows it here as from the local player.
void MpSendChat(const char* text, bool toAll);
// Sends the animation record to everybody (not while a received one replays).
int MpForwardAnimRecord(QAnimActivationRecord* record);
// The duration of the last completed state send, carried by the link probes.
uint32_t MpLastStateSendDuration();
// Tells the other players that the local player is served at a field-base
// station (its index in the station network): the send's result, 0 while the
// layer is not running.
uint32_t MpSendMfbCommand(int stationIndex);
// Craters are shared through the host. Installed as the terrain's crater veto
// while the layer runs: a crater of the protocol (its size negated) is made,
// with its size restored; one the local player's own vehicle caused becomes a
// crater message (the host makes and relays it at once, a client sends it);
// nothing else is made here. The decision, with the cause given: nonzero
// allows.
int MpCraterVetoDecide(QDecCraterSettings* settings, bool causedByOwnVehicle);
int MpCraterVeto(QDecCraterSettings* settings);
