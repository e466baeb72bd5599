/*
 * Encodes and decodes the messages of a multiplayer round, judges the received ones and carries
 * them out. A writer returns the byte count, or 0 when it refuses; a reader returns false unless
 * the size word, type and contents agree. Received messages enter at MpDispatch, pass through
 * route for a verdict and reach a handler here or in the remote vehicle code. Craters and
 * animation records also start locally, through callbacks that MpStart installs and MpStop takes
 * away. Handler registration is a separate call, MpRegisterHandlers, although MpStop undoes it as
 * well.
 */
#include "MpMessages.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "CameraManager.h"
#include "GameState.h"
#include "Hud.h"
#include "Mission.h"
#include "MpRemote.h"
#include "MultiplayerGame.h"
#include "MultiplayerStates.h"
#include "NodeOwner.h"
#include "Pilot.h"
#include "Trov.h"
#include "TrovDead.h"
#include "gmod.h"
#include "qdec.h"
#include "qerr.h"
#include "qloc.h"
#include "qutl_clock.h"
#include "qutl_qar.h"
#include "qwep.h"
#include "TrovLib.h"
#include "plat_core.h"

namespace {

// Ids of localized texts, resolved through qLocFormat and qLocText when a line is shown on the
// HUD.
constexpr int kMsgLostPlayer = 618;
constexpr int kMsgChatTeamTag = 2201;
constexpr int kMsgChatAllTag = 2202;
constexpr int kMsgKilledBy = 3849;
constexpr int kMsgKilledSelf = 3850;
// Activation records of this tag travel to the other players.
constexpr int32_t kForwardedRecordTag = 12;

// ---- little-endian fields ----
void put16(uint8_t* p, uint16_t v) { qUtlPutLE16(p, v); }
uint16_t get16(const uint8_t* p) { return qUtlGetLE16(p); }
void putF(uint8_t* p, float f) { qUtlPutLEFloat(p, f); }
float getF(const uint8_t* p) { return qUtlGetLEFloat(p); }
void putI(uint8_t* p, int32_t v) { qUtlPutLE32(p, static_cast<uint32_t>(v)); }
int32_t getI(const uint8_t* p) { return static_cast<int32_t>(qUtlGetLE32(p)); }

// The header of a message of a fixed size; 0 when it does not fit.
int head(uint8_t* out, int capacity, uint16_t type, int size) {
  // The size word is 16 bits wide, so a message above 65535 bytes could not state its own length.
  // The capacity is compared before the first byte is written, so a refusal leaves the buffer
  // untouched.
  if (!out || capacity < size || size > 65535) return 0;
  // Clearing the whole message gives bytes that no writer sets a fixed value. The chat writer
  // relies on this for the zero that ends its text.
  std::memset(out, 0, static_cast<size_t>(size));
  put16(out, type);
  put16(out + 2, static_cast<uint16_t>(size));
  return size;
}
// A received message of the type whose size word is the bytes given.
bool headOk(const uint8_t* in, size_t size, uint16_t type) {
  // The order of the tests matters: four bytes must be present before the type at 0 and the size
  // at 2 can be read.
  return in && size >= 4 && get16(in) == type && get16(in + 2) == size;
}
// For messages with a single legal length; after this check a reader may use fixed offsets without
// further bounds tests.
bool fixedOk(const uint8_t* in, size_t size, uint16_t type, size_t expected) {
  return headOk(in, size, type) && size == expected;
}

void report(DPID sender, int type, const char* why) {
  qErrReportf(kQErrLevel, __FILE__, __LINE__, "message %d from player %u refused: %s", type,
              static_cast<unsigned>(sender), why);
}

uint32_t layerSend(const void* message, uint32_t size, uint8_t guaranteed, DPID to) {
  return qNetSend(message, size, guaranteed, to);
}
// The hooks used unless MpSetNetHooks replaces them. Sending, the local player id and the host id
// go through gHooks in this code, while handler registration and player data call the layer
// directly.
const MpNetHooks kLayerHooks{layerSend, qNetGetLocalPlayer, qNetGetHostId};
MpNetHooks gHooks = kLayerHooks;

// Set between MpStart and MpStop. It makes both calls harmless when repeated and keeps
// MpSendMfbCommand silent outside a round.
bool gActive = false;
bool gHandlersRegistered = false;
// True only while a received animation record is being replayed, so that MpForwardAnimRecord can
// tell a replay from a local activation.
bool gReplaying = false;
int gRoundsPlayed = 0;
// Duration reported by the layer for the most recently confirmed state message of the local
// vehicle; it stays 0 until the first confirmation.
uint32_t gStateSendDuration = 0;

}  // namespace

// ---- writers and readers ----

uint8_t MpEncodeFraction(float f) {
  // The negated comparison also catches NaN, which becomes 0 here instead of reaching the cast to
  // an integer.
  if (!(f > 0.0f)) return 0;
  if (f >= 1.0f) return 255;
  // Rounding up keeps a small positive fraction from turning into 0: 0.001 gives 0.255 and is sent
  // as 1, while 0.5 gives 127.5 and is sent as 128.
  const float v = std::ceil(f * 255.0f);
  return static_cast<uint8_t>(v > 255.0f ? 255.0f : v);
}

int MpWriteState(const MpStateMessage& m, uint8_t* out, int capacity) {
  // The counts must be in range before the size is computed from them, and the lists must exist
  // before the copies at the end.
  if (m.shotCount < 0 || m.shotCount > kMpMostShots || m.zoneCount < 0 || m.zoneCount > kMpMostZoneRecords)
    return 0;
  if ((m.shotCount && !m.shots) || (m.zoneCount && !m.zones)) return 0;
  // One byte for each shot and four for each zone record follow the fixed part: 3 shots and 2 zone
  // records add 3 + 8 = 11 bytes.
  const int size = kMpStateHeadBytes + m.shotCount + 4 * m.zoneCount;
  if (!head(out, capacity, kMpMsgState, size)) return 0;
  for (int i = 0; i < 3; ++i) putF(out + 4 + 4 * i, m.position[i]);
  for (int i = 0; i < 3; ++i) put16(out + 16 + 2 * i, static_cast<uint16_t>(m.velocity[i]));
  putF(out + 24, m.heading);
  putF(out + 28, m.torso[0]);
  putF(out + 32, m.torso[1]);
  out[36] = static_cast<uint8_t>(m.turn);
  out[37] = static_cast<uint8_t>(m.throttle);
  for (int i = 0; i < 3; ++i) putF(out + 40 + 4 * i, m.aim[i]);
  qUtlPutLE32(out + 52, m.target);
  // The counts travel inside the flags, in a field of 7 bits for shots and one of 4 bits for zone
  // records. Whatever the caller left in those fields is cleared first, because OR-ing a count
  // over old bits would give a wrong number and the reader would refuse the message.
  uint32_t flags = m.flags & ~((0x7Fu << kMpStateShotsShift) | (0xFu << kMpStateZonesShift));
  flags |= static_cast<uint32_t>(m.shotCount) << kMpStateShotsShift;
  flags |= static_cast<uint32_t>(m.zoneCount) << kMpStateZonesShift;
  qUtlPutLE32(out + 56, flags);
  if (m.shotCount) std::memcpy(out + kMpStateHeadBytes, m.shots, static_cast<size_t>(m.shotCount));
  if (m.zoneCount)
    std::memcpy(out + kMpStateHeadBytes + m.shotCount, m.zones, static_cast<size_t>(4 * m.zoneCount));
  return size;
}

bool MpReadState(const uint8_t* in, size_t size, MpStateMessage* out) {
  // The fixed part must be complete before the flags at offset 56 are read, since the counts in
  // them decide the length of the rest.
  if (!out || !headOk(in, size, kMpMsgState) || size < static_cast<size_t>(kMpStateHeadBytes)) return false;
  const uint32_t flags = qUtlGetLE32(in + 56);
  const int n = static_cast<int>((flags >> kMpStateShotsShift) & 0x7F);
  const int d = static_cast<int>((flags >> kMpStateZonesShift) & 0xF);
  // The counts must describe the message: shots and zone records inside it,
  // nothing after them.
  if (static_cast<size_t>(kMpStateHeadBytes + n + 4 * d) != size) return false;
  // The message is built in a local and copied at the end, so a refused message leaves the
  // caller's structure as it was.
  MpStateMessage m;
  for (int i = 0; i < 3; ++i) m.position[i] = getF(in + 4 + 4 * i);
  for (int i = 0; i < 3; ++i) m.velocity[i] = static_cast<int16_t>(get16(in + 16 + 2 * i));
  m.heading = getF(in + 24);
  m.torso[0] = getF(in + 28);
  m.torso[1] = getF(in + 32);
  m.turn = static_cast<int8_t>(in[36]);
  m.throttle = static_cast<int8_t>(in[37]);
  for (int i = 0; i < 3; ++i) m.aim[i] = getF(in + 40 + 4 * i);
  m.target = qUtlGetLE32(in + 52);
  m.flags = flags;
  m.shotCount = n;
  // Shots and zones point into the received bytes and are not copied; the result is usable only as
  // long as the input buffer lives.
  m.shots = n ? in + kMpStateHeadBytes : nullptr;
  m.zoneCount = d;
  m.zones = d ? in + kMpStateHeadBytes + n : nullptr;
  *out = m;
  return true;
}

int MpWriteProbe(const MpProbeMessage& m, uint8_t* out, int capacity) {
  if (!head(out, capacity, kMpMsgProbe, 20)) return 0;
  putI(out + 4, m.serial);
  putI(out + 8, m.echo);
  qUtlPutLE32(out + 12, m.duration);
  qUtlPutLE32(out + 16, m.sinceMs);
  return 20;
}
bool MpReadProbe(const uint8_t* in, size_t size, MpProbeMessage* out) {
  if (!out || !fixedOk(in, size, kMpMsgProbe, 20)) return false;
  *out = MpProbeMessage{getI(in + 4), getI(in + 8), qUtlGetLE32(in + 12), qUtlGetLE32(in + 16)};
  return true;
}

int MpWriteRoundStatus(const MpRoundStatusMessage& m, uint8_t* out, int capacity) {
  if (!head(out, capacity, kMpMsgRoundStatus, 12)) return 0;
  // Only the three low bits of the status travel. The reader applies the same mask, so higher bits
  // set by a sender are dropped as well.
  qUtlPutLE32(out + 4, m.status & 7u);
  putF(out + 8, m.timeLeft);
  return 12;
}
bool MpReadRoundStatus(const uint8_t* in, size_t size, MpRoundStatusMessage* out) {
  if (!out || !fixedOk(in, size, kMpMsgRoundStatus, 12)) return false;
  *out = MpRoundStatusMessage{qUtlGetLE32(in + 4) & 7u, getF(in + 8)};
  return true;
}

int MpWriteRespawn(const MpRespawnMessage& m, uint8_t* out, int capacity) {
  if (!head(out, capacity, kMpMsgRespawn, 16)) return 0;
  for (int i = 0; i < 3; ++i) putF(out + 4 + 4 * i, m.position[i]);
  return 16;
}
bool MpReadRespawn(const uint8_t* in, size_t size, MpRespawnMessage* out) {
  if (!out || !fixedOk(in, size, kMpMsgRespawn, 16)) return false;
  for (int i = 0; i < 3; ++i) out->position[i] = getF(in + 4 + 4 * i);
  return true;
}

int MpWriteDeath(const MpDeathMessage& m, uint8_t* out, int capacity) {
  if (!head(out, capacity, kMpMsgDeath, 12)) return 0;
  qUtlPutLE32(out + 4, m.victim);
  qUtlPutLE32(out + 8, m.killer);
  return 12;
}
bool MpReadDeath(const uint8_t* in, size_t size, MpDeathMessage* out) {
  if (!out || !fixedOk(in, size, kMpMsgDeath, 12)) return false;
  *out = MpDeathMessage{qUtlGetLE32(in + 4), qUtlGetLE32(in + 8)};
  return true;
}

int MpWriteScores(const MpScoresMessage& m, uint8_t* out, int capacity) {
  const size_t count = m.entries.size();
  if (count > static_cast<size_t>(kMpMostScoreEntries)) return 0;
  // Six bytes of header and count, then twelve for each entry: two entries make a message of 30
  // bytes.
  const int size = 6 + 12 * static_cast<int>(count);
  if (!head(out, capacity, kMpMsgScores, size)) return 0;
  put16(out + 4, static_cast<uint16_t>(count));
  uint8_t* p = out + 6;
  for (const MpScoreEntry& e : m.entries) {
    qUtlPutLE32(p, e.player);
    putI(p + 4, e.kills);
    putI(p + 8, e.suicides);
    p += 12;
  }
  return size;
}
bool MpReadScores(const uint8_t* in, size_t size, MpScoresMessage* out) {
  if (!out || !headOk(in, size, kMpMsgScores) || size < 6) return false;
  // The count is read as a signed word, so 0xFFFF becomes -1 and is refused before it can enter
  // the size calculation.
  const int16_t count = static_cast<int16_t>(get16(in + 4));
  // The count must be the entries the message holds, no more and no fewer.
  if (count < 0 || size != 6 + 12 * static_cast<size_t>(count)) return false;
  out->entries.clear();
  for (int i = 0; i < count; ++i) {
    const uint8_t* p = in + 6 + 12 * i;
    out->entries.push_back(MpScoreEntry{qUtlGetLE32(p), getI(p + 4), getI(p + 8)});
  }
  return true;
}

int MpWriteAnimation(const MpAnimationMessage& m, uint8_t* out, int capacity) {
  if (!head(out, capacity, kMpMsgAnimation, 8)) return 0;
  putI(out + 4, m.index);
  return 8;
}
bool MpReadAnimation(const uint8_t* in, size_t size, MpAnimationMessage* out) {
  if (!out || !fixedOk(in, size, kMpMsgAnimation, 8)) return false;
  out->index = getI(in + 4);
  return true;
}

int MpWriteCollision(const MpCollisionMessage& m, uint8_t* out, int capacity) {
  if (!head(out, capacity, kMpMsgCollision, 16)) return 0;
  putF(out + 4, m.damage);
  putF(out + 8, m.velocityX);
  putF(out + 12, m.velocityZ);
  return 16;
}
bool MpReadCollision(const uint8_t* in, size_t size, MpCollisionMessage* out) {
  if (!out || !fixedOk(in, size, kMpMsgCollision, 16)) return false;
  *out = MpCollisionMessage{getF(in + 4), getF(in + 8), getF(in + 12)};
  return true;
}

int MpWriteCrater(const MpCraterMessage& m, uint8_t* out, int capacity) {
  if (!head(out, capacity, kMpMsgCrater, 28)) return 0;
  qUtlPutLE32(out + 4, m.flags);
  putI(out + 8, m.material);
  for (int i = 0; i < 3; ++i) putF(out + 12 + 4 * i, m.position[i]);
  putF(out + 24, m.size);
  return 28;
}
bool MpReadCrater(const uint8_t* in, size_t size, MpCraterMessage* out) {
  if (!out || !fixedOk(in, size, kMpMsgCrater, 28)) return false;
  out->flags = qUtlGetLE32(in + 4);
  out->material = getI(in + 8);
  for (int i = 0; i < 3; ++i) out->position[i] = getF(in + 12 + 4 * i);
  out->size = getF(in + 24);
  return true;
}

int MpWriteAnimRecord(const MpAnimRecordMessage& m, uint8_t* out, int capacity) {
  // The upper limit matches the record buffer, and an empty record is refused here just as the
  // reader refuses it.
  if (m.size <= 0 || m.size > kQAnimRecordBytes) return 0;
  const int size = 4 + m.size;
  if (!head(out, capacity, kMpMsgAnimRecord, size)) return 0;
  std::memcpy(out + 4, m.record.bytes, static_cast<size_t>(m.size));
  return size;
}
bool MpReadAnimRecord(const uint8_t* in, size_t size, MpAnimRecordMessage* out) {
  // The size is limited before the copy, because the record buffer holds kQAnimRecordBytes and no
  // more.
  if (!out || !headOk(in, size, kMpMsgAnimRecord) || size <= 4 || size > 4 + static_cast<size_t>(kQAnimRecordBytes))
    return false;
  MpAnimRecordMessage m;
  m.size = static_cast<int>(size - 4);
  std::memcpy(m.record.bytes, in + 4, static_cast<size_t>(m.size));
  // The record's kind decides its own size: the message must carry exactly that.
  if (qEffAnimRecordSize(&m.record) != m.size) return false;
  *out = m;
  return true;
}

int MpWriteStation(const MpStationMessage& m, uint8_t* out, int capacity) {
  if (!head(out, capacity, kMpMsgStation, 8)) return 0;
  putI(out + 4, m.station);
  return 8;
}
bool MpReadStation(const uint8_t* in, size_t size, MpStationMessage* out) {
  if (!out || !fixedOk(in, size, kMpMsgStation, 8)) return false;
  out->station = getI(in + 4);
  return true;
}

int MpWriteChat(const MpChatMessage& m, uint8_t* out, int capacity) {
  const size_t length = std::strlen(m.text.c_str());  // up to a zero inside the text
  if (length > 65535 - 12) return 0;
  // Eight bytes of header and flags, the text, and four zero bytes after it. The text "hi" gives
  // 14 bytes, with the letters at 8 and 9 and zeros from 10 to 13.
  const int size = static_cast<int>(length) + 12;
  if (!head(out, capacity, kMpMsgChat, size)) return 0;
  qUtlPutLE32(out + 4, m.flags);
  std::memcpy(out + 8, m.text.c_str(), length);
  return size;
}
bool MpReadChat(const uint8_t* in, size_t size, MpChatMessage* out) {
  if (!out || !headOk(in, size, kMpMsgChat) || size < 12) return false;
  // The text must end inside the message.
  const void* end = std::memchr(in + 8, 0, size - 8);
  if (!end) return false;
  out->flags = qUtlGetLE32(in + 4);
  // The text stops at the first zero; bytes after it inside the message are ignored.
  out->text.assign(reinterpret_cast<const char*>(in + 8), static_cast<const uint8_t*>(end) - (in + 8));
  return true;
}

int MpWritePartDestroyed(const MpPartDestroyedMessage& m, uint8_t* out, int capacity) {
  if (!head(out, capacity, kMpMsgPartDestroyed, 16)) return 0;
  qUtlPutLE32(out + 4, m.attacker);
  qUtlPutLE32(out + 8, m.victim);
  putI(out + 12, m.zone);
  return 16;
}
bool MpReadPartDestroyed(const uint8_t* in, size_t size, MpPartDestroyedMessage* out) {
  if (!out || !fixedOk(in, size, kMpMsgPartDestroyed, 16)) return false;
  *out = MpPartDestroyedMessage{qUtlGetLE32(in + 4), qUtlGetLE32(in + 8), getI(in + 12)};
  return true;
}

// Builds the block that MpReadConfigData takes apart: kind, skin and chassis as 32-bit words, then
// the record from offset kMpConfigDataHead. A record size of 0 is accepted here, with a null
// record if need be, but the reader refuses such a block.
std::vector<uint8_t> MpWriteConfigData(int32_t skin, int32_t chassis, const uint8_t* record, size_t recordSize) {
  std::vector<uint8_t> data(kMpConfigDataHead + recordSize);
  putI(data.data(), kMpConfigDataKind);
  putI(data.data() + 4, skin);
  putI(data.data() + 8, chassis);
  if (recordSize) std::memcpy(data.data() + kMpConfigDataHead, record, recordSize);
  return data;
}

bool MpReadConfigData(const uint8_t* data, size_t size, int32_t* skin, int32_t* chassis, const uint8_t** record,
                      size_t* recordSize) {
  // The two extra bytes are the record's own size word. Having them guaranteed also keeps the
  // subtraction below from wrapping around.
  if (!data || size < static_cast<size_t>(kMpConfigDataHead) + 2) return false;
  if (getI(data) != kMpConfigDataKind) return false;
  const int32_t c = getI(data + 8);
  if (c < 0 || c >= kTrovChassisCount) return false;
  const size_t own = get16(data + kMpConfigDataHead);
  // The record's size word counts itself, so it is at least 2, and it may not reach past the data.
  // Bytes after the record are tolerated: with 100 bytes behind the head and a size word of 80,
  // the record is the first 80.
  if (own < 2 || own > size - kMpConfigDataHead) return false;
  if (skin) *skin = getI(data + 4);
  if (chassis) *chassis = c;
  // The record is a pointer into the caller's data, which has to outlive its use. Each output is
  // optional, and none is written when the block is refused.
  if (record) *record = data + kMpConfigDataHead;
  if (recordSize) *recordSize = own;
  return true;
}

// ---- the session ----

void MpSetNetHooks(const MpNetHooks* hooks) { gHooks = hooks ? *hooks : kLayerHooks; }
// Returns what the send hook returns, or 0 when there is no hook. Recipient 0 addresses everybody.
uint32_t MpSend(const void* message, uint32_t size, bool guaranteed, DPID to) {
  return gHooks.send ? gHooks.send(message, size, guaranteed ? 1 : 0, to) : 0;
}
DPID MpLocalPlayer() { return gHooks.localPlayer ? gHooks.localPlayer() : 0; }
DPID MpHostId() { return gHooks.hostId ? gHooks.hostId() : 0; }
bool MpIsHost() {
  const DPID local = MpLocalPlayer();
  // Without the test for 0, a machine with neither a local player nor a host id would take itself
  // for the host, as both ids would be 0.
  return local != 0 && local == MpHostId();
}
bool MpIsActive() { return gActive; }
uint32_t MpLastStateSendDuration() { return gStateSendDuration; }

// ---- receiving ----

namespace {

bool finite(float v) { return std::isfinite(v); }

// Accepts the "no material" value besides the valid indices; any other negative number, or an
// index at or past the array size, is refused.
bool craterMaterialOk(int32_t material) {
  return material == kQDecNoMaterial || (material >= 0 && material < gModGetMaterialArraySize());
}

// A crater somebody sends: a material that exists, a place, and a size that
// a weapon of this game can dig.
bool craterOk(const MpCraterMessage& m) {
  return craterMaterialOk(m.material) && finite(m.position[0]) && finite(m.position[1]) && finite(m.position[2]) &&
         finite(m.size) && m.size > 0.0f && m.size <= qWepLargestCraterRadius();
}

// Collisions never produce more than this: anything else is not a collision.
bool collisionOk(const MpCollisionMessage& m) {
  // Infinity and NaN are sorted out first, then the damage must lie between 0 and its limit. The
  // speed limit applies to each axis separately and in both directions.
  return finite(m.damage) && finite(m.velocityX) && finite(m.velocityZ) && m.damage >= 0.0f &&
         m.damage <= kMpMostCollisionDamage && std::fabs(m.velocityX) <= kMpMostCollisionSpeed &&
         std::fabs(m.velocityZ) <= kMpMostCollisionSpeed;
}

const uint8_t* bytesOf(const NetMessageHeader* message) { return reinterpret_cast<const uint8_t*>(message); }

// Falls back to a fixed word when there is no game or the game has no name for the player, so the
// text functions below are given a real string.
const char* nameOf(CQMultiplayerGame* game, DPID player) {
  const char* name = game ? MpGamePlayerName(game, player) : nullptr;
  return name ? name : "Unknown";
}

void applyState(CQRemoteTrov* remote, MpStateMessage m) {
  // A shot naming a weapon the sender's configuration does not have is not applied.
  uint8_t shots[kMpMostShots];
  int kept = 0;
  // Indices count from 0, so with 4 weapons the shots naming 0 to 3 are kept, in their order, and
  // the others are left out. The rest of the state is still applied.
  const int weapons = MpRemoteWeaponCount(remote);
  for (int i = 0; i < m.shotCount; ++i)
    if ((m.shots[i] & kMpShotWeaponMask) < weapons) shots[kept++] = m.shots[i];
  // The message was passed by value, so pointing it at the filtered list does not alter the
  // caller's copy. The list lives on this stack frame and is valid only during the call below.
  m.shots = kept ? shots : nullptr;
  m.shotCount = kept;
  MpRemoteApplyState(remote, m);
}

// Reads a message once, decides what becomes of it and, when acting, hands it
// to its handler (remote is the sender's vehicle, null for a stranger).
MpVerdict route(DPID sender, bool known, CQRemoteTrov* remote, const NetMessageHeader* message, bool act) {
  // A null or undersized message ends here, which lets the callers read the type without another
  // check after any verdict but Malformed.
  if (!message || message->size < sizeof(NetMessageHeader)) return MpVerdict::Malformed;
  const uint8_t* in = bytesOf(message);
  const size_t size = message->size;
  const uint16_t type = message->type;
  // Runs the handler when acting; the verdict either way.
  auto handled = [act](auto&& handler) {
    if (act) handler();
    return MpVerdict::Handle;
  };
  // Craters come before the test for strangers, because the host may relay one to a player who has
  // no vehicle for it yet.
  if (type == kMpMsgCrater) {
    MpCraterMessage m;
    if (!MpReadCrater(in, size, &m)) return MpVerdict::Malformed;
    if (!craterOk(m)) return MpVerdict::Refused;
    // Only the host and players in the mission make craters.
    if (!known && (sender == 0 || sender != MpHostId())) return MpVerdict::Refused;
    return handled([&] { MpOnImpactMessage(sender, m); });
  }
  // The only message that introduces a stranger is a well-formed state, since it holds the
  // position to place the vehicle at. The vehicle is not created here: Create asks MpDispatch to
  // do so.
  if (!known) {
    if (type != kMpMsgState) return MpVerdict::Drop;
    MpStateMessage m;
    return MpReadState(in, size, &m) ? MpVerdict::Create : MpVerdict::Malformed;
  }
  // From here the sender is known. In each case the message is parsed before the sender's right to
  // it is judged, so a broken message counts as Malformed even when it would also have been
  // refused.
  switch (type) {
    case kMpMsgState: {
      MpStateMessage m;
      if (!MpReadState(in, size, &m)) return MpVerdict::Malformed;
      return handled([&] { applyState(remote, m); });
    }
    case kMpMsgProbe: {
      MpProbeMessage m;
      if (!MpReadProbe(in, size, &m)) return MpVerdict::Malformed;
      return handled([&] { MpRemoteOnProbe(remote, m); });
    }
    case kMpMsgRoundStatus: {
      MpRoundStatusMessage m;
      if (!MpReadRoundStatus(in, size, &m)) return MpVerdict::Malformed;
      // Only the host decides rounds.
      if (sender != MpHostId()) return MpVerdict::Refused;
      return handled([&] { MpOnRoundStatus(sender, m); });
    }
    case kMpMsgRespawn: {
      MpRespawnMessage m;
      if (!MpReadRespawn(in, size, &m)) return MpVerdict::Malformed;
      return handled([&] { MpRemoteOnRespawnPosition(remote, m.position); });
    }
    case kMpMsgDeath: {
      MpDeathMessage m;
      if (!MpReadDeath(in, size, &m)) return MpVerdict::Malformed;
      // A player reports only its own death.
      if (m.victim != sender) return MpVerdict::Refused;
      return handled([&] { MpOnDeathReport(sender, m); });
    }
    case kMpMsgScores: {
      MpScoresMessage m;
      if (!MpReadScores(in, size, &m)) return MpVerdict::Malformed;
      if (sender != MpHostId()) return MpVerdict::Refused;
      return handled([&] { MpOnScoresMessage(sender, m); });
    }
    case kMpMsgAnimation: {
      MpAnimationMessage m;
      if (!MpReadAnimation(in, size, &m)) return MpVerdict::Malformed;
      return handled([&] { MpRemoteOnAnimation(remote, m.index); });
    }
    case kMpMsgCollision: {
      MpCollisionMessage m;
      if (!MpReadCollision(in, size, &m)) return MpVerdict::Malformed;
      if (!collisionOk(m)) return MpVerdict::Refused;
      return handled([&] { MpRemoteOnCollision(remote, m); });
    }
    case kMpMsgAnimRecord: {
      MpAnimRecordMessage m;
      if (!MpReadAnimRecord(in, size, &m)) return MpVerdict::Malformed;
      return handled([&] { MpOnAnimRecordMessage(m); });
    }
    case kMpMsgStation: {
      MpStationMessage m;
      if (!MpReadStation(in, size, &m)) return MpVerdict::Malformed;
      return handled([&] { MpRemoteOnStation(remote, m.station); });
    }
    case kMpMsgChat: {
      MpChatMessage m;
      if (!MpReadChat(in, size, &m)) return MpVerdict::Malformed;
      return handled([&] { MpShowChat(sender, m); });
    }
    default:
      // 21 and 22 never travel; nobody sends 33, so nobody may destroy a part by it.
      return MpVerdict::Drop;
  }
}

}  // namespace

// Gives the verdict without running a handler. The null vehicle is harmless because only handlers
// use it, and with act false none is called.
MpVerdict MpCheckMessage(DPID sender, bool known, const NetMessageHeader* message) {
  return route(sender, known, nullptr, message, false);
}

// Called by the layer for the types in kDispatchedTypes. Malformed and refused messages are
// reported, dropped ones disappear silently, and a stranger's first state creates its vehicle.
void MpDispatch(DPID sender, const NetMessageHeader* message) {
  CQRemoteTrov* remote = MpFindRemote(sender);
  switch (route(sender, remote != nullptr, remote, message, true)) {
    case MpVerdict::Malformed:
      report(sender, message ? message->type : -1, "malformed");
      return;
    case MpVerdict::Refused:
      report(sender, message->type, "not the sender's to send");
      return;
    case MpVerdict::Drop:
    case MpVerdict::Handle:
      return;
    case MpVerdict::Create: {
      MpCreateRemotePlayer(sender);
      remote = MpFindRemote(sender);
      // Creation may yield no vehicle; the message is then given up.
      if (!remote) return;
      // The verdict carries no data, so the state is read a second time to get the starting
      // position.
      MpStateMessage m;
      if (!MpReadState(bytesOf(message), message->size, &m)) return;
      MpRemotePlace(remote, m.position);
      MpRemoteSetReceiptTick(remote, platClockTickMs());
      // Second pass, now as a known sender: this one applies the state that caused the creation.
      // Placing the vehicle and setting its receipt tick come first, so the state meets a vehicle
      // that already has both.
      route(sender, true, remote, message, true);
      MpRemoteNetworkTick(remote, qUtlFrameDelta());
      return;
    }
  }
}

// ---- the protocol's own handlers ----

void MpOnDeathReport(DPID, const MpDeathMessage& m) {
  CQMultiplayerGame* game = MpCurrentGame();
  char text[512];
  // A player named as its own killer gets the text for a self-inflicted death, which takes one
  // name instead of two.
  if (m.victim == m.killer)
    qLocFormat(text, sizeof text, kMsgKilledSelf, nameOf(game, m.victim));
  else
    qLocFormat(text, sizeof text, kMsgKilledBy, nameOf(game, m.victim), nameOf(game, m.killer));
  HudMessagePrintText(5.0f, text);
  // Every receiver shows the line, but only the host counts the kill. Other players take their
  // totals from the scores message, which is accepted from the host alone.
  if (MpIsHost()) MpRecordKill(m.victim, m.killer);
}

void MpOnScoresMessage(DPID, const MpScoresMessage& m) {
  CQMultiplayerGame* game = MpCurrentGame();
  if (!game) return;
  for (const MpScoreEntry& e : m.entries) {
    // An entry whose kills cannot be set is skipped whole, so its suicides are not set either.
    if (!MpGameSetKills(game, e.player, e.kills)) continue;
    MpGameSetSuicides(game, e.player, e.suicides);
  }
  MpGameUpdateScores(game, true);
  CQVehicle* own = GamePlayerVehicle();
  // The objectives display is rebuilt only while the camera follows the player's own vehicle and
  // that vehicle has a HUD.
  if (own && CameraFollowedVehicle() == own && HudPresent(own)) HudObjectivesBuild();
}

void MpOnImpactMessage(DPID, const MpCraterMessage& m) {
  // Checked again although route has done it, because MpCraterVetoDecide calls this directly for
  // the host's own craters.
  if (!craterOk(m)) return;
  QDecCraterSettings s{};
  qDecGetCraterDefaults(&s);
  s.material = m.material;
  s.x = m.position[0];
  s.y = m.position[1];
  s.z = m.position[2];
  // The negative size tells the veto this crater comes from the protocol.
  s.radius = -m.size;
  if (MpIsHost()) {
    // The host makes every crater once and tells everybody.
    if (qDecCreateCrater(&s) != 0) return;
    MpCraterMessage relay = m;
    relay.flags |= kMpCraterRelayed;
    uint8_t bytes[28];
    if (MpWriteCrater(relay, bytes, sizeof bytes)) MpSend(bytes, sizeof bytes, true, 0);
  } else if (m.flags & kMpCraterRelayed) {
    qDecCreateCrater(&s);
  }
}

int MpCraterVetoDecide(QDecCraterSettings* s, bool causedByOwnVehicle) {
  if (!s) return 0;
  // A negative radius marks a crater already agreed through the protocol. The sign is turned back
  // and 1 lets it be made: MpOnImpactMessage passes -3, and the crater is dug with radius 3.
  if (!(s->radius > 0.0f)) {
    s->radius = -s->radius;
    return 1;
  }
  // A crater caused by another vehicle is not made here and not requested either; the machine that
  // owns the vehicle asks for it.
  if (!causedByOwnVehicle) return 0;
  MpCraterMessage m;
  m.material = s->material;
  m.position[0] = s->x;
  m.position[1] = s->y;
  m.position[2] = s->z;
  m.size = s->radius;
  if (MpIsHost()) {
    // The host skips the network and handles its own request directly. That call creates the
    // crater with a negative radius, so the nested veto takes the first branch and does not come
    // back here.
    MpOnImpactMessage(MpLocalPlayer(), m);
  } else {
    uint8_t bytes[28];
    if (MpWriteCrater(m, bytes, sizeof bytes)) MpSend(bytes, sizeof bytes, true, 0);
  }
  // Made once, by the host's relay: never here and now.
  return 0;
}

int MpCraterVeto(QDecCraterSettings* s) {
  CQTrov* own = TrovFromVehicle(GamePlayerVehicle());
  gwNode* cause = qWepGetImpactOwner();
  // The impact counts as ours only when there is a local vehicle, the impact has an owner node,
  // and that node belongs to this same vehicle.
  const bool ownCause = own && cause && CQNodeOwner(cause).GetTrov() == own;
  return MpCraterVetoDecide(s, ownCause);
}

void MpOnAnimRecordMessage(const MpAnimRecordMessage& m) {
  // A record already present is not replayed, so a duplicate does not start the animation twice.
  if (qEffAnimHasRecord(&m.record)) return;
  // A replayed record must not travel back.
  gReplaying = true;
  qEffAnimReplayRecord(&m.record);
  gReplaying = false;
}

// Callback for locally activated records with the forwarded tag. It returns 1 when the send gave a
// nonzero result, and 0 for a replay, a null record, a size the writer refuses or a failed send.
int MpForwardAnimRecord(QAnimActivationRecord* record) {
  if (gReplaying || !record) return 0;
  MpAnimRecordMessage m;
  m.record = *record;
  m.size = qEffAnimRecordSize(record);
  uint8_t bytes[4 + kQAnimRecordBytes];
  const int size = MpWriteAnimRecord(m, bytes, sizeof bytes);
  return size ? (MpSend(bytes, static_cast<uint32_t>(size), true, 0) != 0) : 0;
}

void MpShowChat(DPID sender, const MpChatMessage& m) {
  const char* kind = qLocText((m.flags & kMpChatTeamOnly) ? kMsgChatTeamTag : kMsgChatAllTag);
  std::string line = "<";
  line += nameOf(MpCurrentGame(), sender);
  line += " ";
  line += kind ? kind : "";
  line += "> ";
  line += m.text;
  // The line shows the player's name and the team or all tag in angle brackets, followed by the
  // text, for five seconds.
  HudMessagePrintText(5.0f, line.c_str());
}

void MpSendChat(const char* text, bool toAll) {
  if (!text) return;
  MpChatMessage m;
  m.text = text;
  DPID to = 0;
  if (!toAll) {
    m.flags |= kMpChatTeamOnly;
    to = MpGameTeamGroup(MpCurrentGame(), MpLocalPlayer());
  }
  // Twelve bytes more than the text is exactly what MpWriteChat needs. A text too long for the
  // size word makes it return 0, and the line is then neither sent nor shown.
  std::vector<uint8_t> bytes(m.text.size() + 12);
  const int size = MpWriteChat(m, bytes.data(), static_cast<int>(bytes.size()));
  if (!size) return;
  // Team chat without a team stays here: addressing group 0 would reach everybody.
  if (toAll || to != 0) MpSend(bytes.data(), static_cast<uint32_t>(size), false, to);
  // The sender's own line is shown directly, even when a team message found no group to go to.
  MpShowChat(MpLocalPlayer(), m);
}

uint32_t MpSendMfbCommand(int stationIndex) {
  if (!gActive) return 0;
  uint8_t bytes[8];
  if (!MpWriteStation(MpStationMessage{stationIndex}, bytes, sizeof bytes)) return 0;
  return MpSend(bytes, sizeof bytes, true, 0);
}

// ---- internal messages of the layer ----

void MpOnPlayerLeft(DPID player, const NetMessageHeader*) {
  // Also called by MpOnHostChanged with a null message, so the second parameter must stay unused.
  CQMultiplayerGame* game = MpCurrentGame();
  if (game) {
    MpGameSetKills(game, player, 0);
    MpGameMarkDeparted(game, player);
  }
  // The host books the departure as a death by the player's own hand, with the same id as victim
  // and killer.
  if (MpIsHost()) MpRecordKill(player, player);
  if (CQRemoteTrov* remote = MpFindRemote(player)) {
    char text[512];
    // The name is put into the text before the vehicle is deleted. A player without a vehicle
    // leaves without a line on the HUD.
    qLocFormat(text, sizeof text, kMsgLostPlayer, nameOf(game, player));
    HudMessagePrintText(4.0f, text);
    MpRemoteDelete(remote);
  }
  // Asked after the leaver's vehicle is deleted, so that this departure can itself end the round.
  // Only round state 0 is changed, which keeps a second departure from restarting the state time.
  if (game && !MpEnemiesRemain() && MpGameRoundState(game) == 0) {
    MpGameSetRoundState(game, 5);
    MpGameSetStateTime(game, MissionGetTime());
  }
}

void MpOnHostChanged(DPID sender, const NetMessageHeader*) {
  CQMultiplayerGame* game = MpCurrentGame();
  // The previous host is taken to be the player recorded as sender of the round status; 0 means
  // none is known, and then nobody is removed.
  const DPID old = game ? MpGameStatusSender(game) : 0;
  // A host repeats its announcement for every newcomer: only a new host means
  // the old one is gone.
  if (old != 0 && old != sender) MpOnPlayerLeft(old, nullptr);
}

void MpOnSendComplete(DPID, const NetMessageHeader* message) {
  // The layer's size word of a reference message is 8: a header and a reference.
  if (!message || message->type != kQNetMsgSendComplete || message->size != 8) return;
  const PlatNetSysMsg* sys = reinterpret_cast<const QNetSysRefMessage*>(message)->sys;
  CQTrov* own = TrovFromVehicle(GamePlayerVehicle());
  // Only the confirmation of the latest state counts. An id of 0 never matches, and confirmations
  // of older states or of other messages change nothing.
  if (sys && own && own->lastStateId != 0 && sys->sendId == own->lastStateId) {
    own->stateDelivered = true;
    gStateSendDuration = sys->sendMs;
  }
}

namespace {

void ignoreMessage(DPID, const NetMessageHeader*) {}

// The wrecks of a multiplayer mission: the game's respawn option, and the
// local player's vehicle back on a spawn record.
bool gameRespawns() {
  const CQMultiplayerGame* game = MpCurrentGame();
  return game && game->respawn != 0;
}
bool respawnLocalPlayer() { return MpRespawnLocalPlayer(CurrentPilot); }

// Types handed to the dispatcher; 33 has no sender in this game and no handler.
constexpr uint16_t kDispatchedTypes[] = {15, 16, 17, 22, 21, 24, 18, 19, 23, 26, 29, 25, 20, 31};

}  // namespace

void MpRegisterHandlers() {
  // Guards against adding the same handlers twice; MpRemoveHandlers clears the flag so that they
  // can be registered again.
  if (gHandlersRegistered) return;
  for (uint16_t type : kDispatchedTypes) qNetAddHandler(type, MpDispatch, 2);
  qNetAddHandler(kQNetMsgPlayerLeft, MpOnPlayerLeft, 2);
  qNetAddHandler(1, ignoreMessage, 2);
  qNetAddHandler(kQNetMsgSendComplete, MpOnSendComplete, 2);
  qNetAddHandler(kQNetMsgHost, MpOnHostChanged, 2);
  gHandlersRegistered = true;
}

void MpRemoveHandlers() {
  if (!gHandlersRegistered) return;
  for (uint16_t type : kDispatchedTypes) qNetRemoveHandler(type, MpDispatch);
  qNetRemoveHandler(kQNetMsgPlayerLeft, MpOnPlayerLeft);
  qNetRemoveHandler(1, ignoreMessage);
  qNetRemoveHandler(kQNetMsgSendComplete, MpOnSendComplete);
  qNetRemoveHandler(kQNetMsgHost, MpOnHostChanged);
  gHandlersRegistered = false;
}

// ---- start and stop ----

void MpStart() {
  // A second start without a stop does nothing, so the round fields of a running round are not
  // reset.
  if (gActive) return;
  qDecCraterVeto = MpCraterVeto;
  QDeadTrovHooks wrecks;
  wrecks.respawns = gameRespawns;
  wrecks.respawnLocalPlayer = respawnLocalPlayer;
  DeadTrovSetHooks(wrecks);
  gActive = true;
  qEffAnimSetForwardCallback(MpForwardAnimRecord, kForwardedRecordTag);
  // Every round field starts over: the round-over flag of the last round
  // would otherwise end this one at its first frame.
  if (CQMultiplayerGame* game = MpCurrentGame()) game->ResetRoundState();
}

void MpStop() {
  if (!gActive) return;
  MpRemoveHandlers();
  // The veto is cleared only while it is still ours; one installed by other code since then is
  // left alone.
  if (qDecCraterVeto == MpCraterVeto) qDecCraterVeto = nullptr;
  DeadTrovSetHooks(QDeadTrovHooks{});
  gActive = false;
  if (CQTrov* own = TrovFromVehicle(GamePlayerVehicle())) own->CloseChatWindow();
  // Deleting takes a vehicle out of the list: the count bounds the loop.
  for (int n = MpRemoteCount(); n > 0; --n) {
    CQRemoteTrov* remote = MpRemoteAt(n - 1);
    if (remote) MpRemoteDelete(remote);
  }
  // The players' configurations go to the salvage pool.
  CQMultiplayerGame* stopped = MpCurrentGame();
  // Done after the remote vehicles are deleted. Without a current game there is no pool, and null
  // is passed instead.
  MpReleaseReceivedConfigs(stopped ? &stopped->salvagePool : nullptr);
  // Withdraws the data published for the local player; with no local player there is nothing to
  // clear.
  if (const DPID local = MpLocalPlayer()) qNetSetPlayerData(local, nullptr, 0);
  qEffAnimSetForwardCallback(nullptr, kForwardedRecordTag);
  // Counts completed pairs of start and stop; a stop without a start has returned above and is not
  // counted.
  ++gRoundsPlayed;
  if (CQMultiplayerGame* game = MpCurrentGame()) MpGameDecideRound(game, true);
}

int MpRoundsPlayed() { return gRoundsPlayed; }
