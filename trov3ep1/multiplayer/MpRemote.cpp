/*
 * Keeps the other players' vehicles on this machine. MpCreateRemotePlayer turns a player's
 * published data into a configuration, kept in gConfigs, and a vehicle, kept in gRemotes. State
 * messages reach ApplyState, which sets where the vehicle should be and works its weapons, zones
 * and switches; NetworkTick then eases the shown vehicle towards that place. Vehicles hold plain
 * pointers to their configurations, so a configuration must outlive the vehicle made from it. A
 * respawn rebuilds the vehicle at its old address, with gRebuilding telling constructor and
 * destructor to leave the list and the controller alone.
 */
#include "MpRemote.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "CameraManager.h"
#include "Contacts.h"
#include "GameState.h"
#include "MpMessages.h"
#include "MpRemoteTrov.h"
#include "MpScores.h"
#include "MultiplayerGame.h"
#include "MultiplayerStates.h"
#include "TrovConfig.h"
#include "TrovData.h"
#include "TrovDefinition.h"
#include "TrovLib.h"
#include "TrovParts.h"
#include "TrovSkin.h"
#include "WeaponGroups.h"
#include "WeaponType.h"
#include "Inventory.h"
#include "plat_core.h"
#include "qdec.h"
#include "qeff.h"
#include "qwep.h"

namespace {

// The remote list, in the order the vehicles were made.
std::vector<CQRemoteTrov*> gRemotes;
// The vehicle being built anew in place: it keeps its list position and controller.
CQRemoteTrov* gRebuilding = nullptr;

// One received configuration per player; a newer one replaces the older.
struct ReceivedConfig {
  DPID owner = 0;
  std::unique_ptr<CQTrovConfig> config;
};
// The configurations sit behind unique pointers, so growth of this vector does not move them and
// the vehicles' pointers to them hold.
std::vector<ReceivedConfig> gConfigs;

// Replacing an entry destroys the player's older configuration, so no vehicle may still use it.
// MpCreateRemotePlayer sees to this by turning away a player who already has a vehicle. The plain
// pointer is taken first because the move empties the argument.
CQTrovConfig* keepConfig(DPID owner, std::unique_ptr<CQTrovConfig> config) {
  CQTrovConfig* kept = config.get();
  for (ReceivedConfig& r : gConfigs)
    if (r.owner == owner) {
      r.config = std::move(config);
      return kept;
    }
  gConfigs.push_back({owner, std::move(config)});
  return kept;
}

// Scale of the velocity words and of the throttle and turn bytes: a byte of 127 gives 1.0, a
// velocity word of 254 gives 2.0.
constexpr float kUnitsOf127 = 1.0f / 127.0f;
constexpr float kFraction255 = 1.0f / 255.0f;

// Asks for the size first, then for the data. An answer longer than the buffer is refused, a
// shorter one cuts the vector to what came. No data at all counts as failure.
bool layerPlayerData(DPID player, std::vector<uint8_t>* out) {
  const uint32_t size = qNetGetPlayerDataSize(player);
  if (size == 0) return false;
  out->assign(size, 0);
  uint32_t got = size;
  if (!qNetGetPlayerData(player, out->data(), &got) || got > size) return false;
  out->resize(got);
  return true;
}
const MpPlayerSource kLayerSource{layerPlayerData, qNetGetPlayerName, qNetSetPlayerData};
MpPlayerSource gSource = kLayerSource;

// The player's name as the session knows it, cut to what a vehicle keeps.
void playerName(DPID owner, char (&out)[64]) {
  const char* n = gSource.name(owner);
  std::snprintf(out, sizeof out, "%.63s", n ? n : "");
}

// The newcomer the host's catch-up is addressed to.
DPID gCatchUpTo = 0;

// The enumeration's callback has no parameter for the receiver, so it comes from gCatchUpTo.
// Outside catchUp that is 0 and nothing is sent.
void sendCraterTo(const QDecCraterSettings* s) {
  if (!s || !gCatchUpTo) return;
  MpCraterMessage m;
  m.flags = kMpCraterRelayed;
  m.material = s->material;
  m.position[0] = s->x;
  m.position[1] = s->y;
  m.position[2] = s->z;
  m.size = s->radius;
  // Type and size words take 4 bytes; flags, material, three coordinates and the size take 4 each:
  // 28 together.
  uint8_t bytes[28];
  if (MpWriteCrater(m, bytes, sizeof bytes)) MpSend(bytes, sizeof bytes, true, gCatchUpTo);
}

// The host shows a newcomer what already happened: the running animations
// that travel and every crater. Only the newcomer gets them: the others have
// them already.
void catchUp(DPID newcomer) {
  const int count = qEffAnimRecordCount();
  for (int i = 0; i < count; ++i) {
    const QAnimActivationRecord* r = qEffAnimGetRecord(i);
    if (!r || !(qEffAnimRecordMode(r) & 2)) continue;
    MpAnimRecordMessage m;
    m.record = *r;
    m.size = qEffAnimRecordSize(r);
    // Room for the largest record behind the 4-byte head. Records differ in length, so the size
    // sent is the one the writer returns.
    uint8_t bytes[4 + kQAnimRecordBytes];
    const int size = MpWriteAnimRecord(m, bytes, sizeof bytes);
    if (size) MpSend(bytes, static_cast<uint32_t>(size), true, newcomer);
  }
  // The receiver is set just around the enumeration, since sendCraterTo reads it at each crater,
  // and is cleared again afterwards.
  gCatchUpTo = newcomer;
  qDecEnumFeatures(sendCraterTo, nullptr);
  gCatchUpTo = 0;
}

}  // namespace

// The source is taken over only when its three functions are all there; null or an incomplete one
// puts the network layer's calls back. It is copied, so the caller's structure need not live on.
void MpSetPlayerSource(const MpPlayerSource* source) {
  gSource = source && source->data && source->name && source->publish ? *source : kLayerSource;
}

bool MpPublishPlayerData(DPID player, const void* data, uint32_t size) { return gSource.publish(player, data, size); }

float MpFastExp(float x, bool clamp) {
  // Below -87 the sum would turn negative (a negative float): e^x is 0 there.
  if (!(x > -87.0f)) return 0.0f;
  // Positive input is cut to 0, so the result does not exceed 1. A NaN has already left as 0
  // through the negated comparison above.
  if (x > 0.0f) x = 0.0f;
  const int32_t bits = static_cast<int32_t>(x * 12102200.0f) + 0x3F800000;
  float f = std::bit_cast<float>(bits);
  if (clamp) f = std::clamp(f, 0.0f, 1.0f);
  return f;
}

// ---- the remote Trov ----

CQRemoteTrov::CQRemoteTrov(DPID who, CQTrovData* d, CQRemoteTrovController* c, CQTrovConfig* cfg, const char* n)
    : CQTrov(d, c, cfg, n), owner(who), ownController(c) {
  std::snprintf(displayName, sizeof displayName, "%.63s", n ? n : "");
  remote = 1;
  // During a rebuild this address is already in the list, and a second entry would make the
  // vehicle count twice.
  if (gRebuilding != this) gRemotes.push_back(this);
  // A vehicle whose model failed is in the list by now, so whoever made it has to delete it; the
  // destructor takes it out again.
  if (modelFailed) return;
  SetShutdown(false);
  if (torso) torso->ShowCockpitFrame(false);
  InstallHitCallback();
}

// In a rebuild it returns at once, because the list entry and the controller pass to the vehicle
// built next at this address. Otherwise the vehicle owns its controller and deletes it here.
CQRemoteTrov::~CQRemoteTrov() {
  if (gRebuilding == this) return;
  gRemotes.erase(std::remove(gRemotes.begin(), gRemotes.end(), this), gRemotes.end());
  // The Trov forgets the controller before it goes.
  controller = nullptr;
  delete ownController;
  ownController = nullptr;
}

void CQRemoteTrov::InstallHitCallback() {
  if (!node) return;
  // The Trov's own callback deals damage: this one only shakes the torso.
  gwNode* other = models[1 - modelLevel];
  // The vehicle's other model is hung under the node while the callbacks are exchanged, then taken
  // off again. One that already has a parent is left where it is.
  const bool attach = other && other->parentCount == 0;
  if (attach) gwNodeAddChild(node, other);
  qWepRemoveHitCallbacks(node);
  qWepSetHitCallback(this, node, 1, RemoteHitCallback);
  if (attach) gwNodeRemoveChild(node, other);
}

int CQRemoteTrov::RemoteHitCallback(void* user, QWepType* weapon, gwDIHit*, float) {
  if (auto* r = static_cast<CQRemoteTrov*>(user)) r->OnWeaponHit(weapon);
  return 0;
}

// Asks the session each time, so a changed name shows at once; the name kept at creation serves
// when the session gives none.
const char* CQRemoteTrov::GetDisplayName() {
  const char* n = gSource.name(owner);
  return n && *n ? n : displayName;
}

void CQRemoteTrov::WeaponHit(CQTrovPart*, float, CQTargetable*, const CQHitWeapon*, const CQHitRecord*, const QVec3*) {
  // The owner's machine decides the damage; it arrives as zone records.
}

// Shakes the torso along the horizontal line from the second hit point to the first. A hit
// straight from above or below has no such direction and could not be normalized, so it ends
// before that. Weapons without impact force do nothing.
void CQRemoteTrov::OnWeaponHit(QWepType* weapon) {
  const CQWeaponTypeInfo* info = WeaponTypeInfo(weapon);
  if (!info || !(info->impactForce > 0.0f) || !torso) return;
  const QVec3* points = qWepGetHitPosition();
  if (!points) return;
  QVec3 d{points[0].x - points[1].x, 0.0f, points[0].z - points[1].z};
  if (d.x == 0.0f && d.z == 0.0f) return;
  qVecNormalizeXZ(&d, &d);
  torso->Shake(&d, info->impactForce);
}

void CQRemoteTrov::ApplySide(int side) {
  const MpSideMasks m = MpMasksForSide(side);
  teamMask = m.team;
  friendMask = m.friends;
  enemyMask = m.enemies;
}

void CQRemoteTrov::Place(const QVec3& p) {
  // Both positions are set, or NetworkTick would let the vehicle glide over from its old place.
  shown = received = p;
  ResetTransform(&p);
}

// Takes over one state message. Position, zones, switches and the change of state apply in any
// case; velocity, controls, aim, heading, target and shots are taken only when the sender's
// vehicle is followed. The position goes to received alone: NetworkTick moves what is shown.
void CQRemoteTrov::ApplyState(const MpStateMessage& m) {
  lastState = m;
  // Shots and zones are views into the message's bytes, which may be gone after this call, so the
  // kept copy must not point at them.
  lastState.shots = nullptr;
  lastState.zones = nullptr;
  const uint32_t f = m.flags;
  const bool followed = !(f & kMpStateUnfollowed);
  received = {m.position[0], m.position[1], m.position[2]};
  CQTrovController* tc = controller ? controller->AsTrovController() : nullptr;
  CQEntityNode* target = nullptr;
  // A target of 0 means none. A player without a vehicle here also gives null, and a locked shot
  // then fires without a target.
  if (m.target != 0) {
    if (m.target == MpLocalPlayer())
      target = GamePlayerVehicle();
    else
      target = MpFindRemote(m.target);
  }
  if (followed) {
    netVelocity = {m.velocity[0] * kUnitsOf127, m.velocity[1] * kUnitsOf127, m.velocity[2] * kUnitsOf127};
    if (controller) {
      controller->SetThrottle(m.throttle * kUnitsOf127);
      controller->SetTurn(m.turn * kUnitsOf127);
    }
    if (torso) {
      QQuat aim{1, 0, 0, 0};
      qQuatFromYawPitch(m.torso[1], m.torso[0], &aim);
      torso->SetAimState(aim);
    }
    if (weaponGroups) {
      const QVec3 a{m.aim[0], m.aim[1], m.aim[2]};
      weaponGroups->SetAimPoint(&a);
    }
    // A quaternion with w first, turning about the vertical axis by twice the value received: a
    // heading of 0.785 (a quarter of pi) turns the vehicle by 90 degrees.
    targetOrientation = {std::cos(m.heading), 0.0f, std::sin(m.heading), 0.0f};
    const bool alert = (f & kMpStateRadarAlert) != 0;
    if (alert != ((targetFlags & kTargetLongRangeRadar) != 0))
      targetFlags = static_cast<uint8_t>(alert ? targetFlags | kTargetLongRangeRadar : targetFlags & ~kTargetLongRangeRadar);
    if (target) HasTarget(static_cast<CQEntity*>(target));
    // The same weapons fire in the same groups.
    if (weaponGroups)
      for (int i = 0; i < m.shotCount && m.shots; ++i) {
        // Example: 0x52 is weapon 2 (low four bits) with trigger value 1 (the next two bits), and
        // its 0x40 bit hands the target on.
        const uint8_t s = m.shots[i];
        CQEntityNode* at = (s & kMpShotLocked) ? target : nullptr;
        weaponGroups->TriggerWeapon(s & kMpShotWeaponMask, at, (s >> kMpShotTriggerShift) & 3);
      }
  }
  // Zone records travel whether or not a camera follows the sender's vehicle.
  for (int i = 0; i < m.zoneCount && m.zones; ++i) {
    const uint8_t* z = m.zones + 4 * i;
    // Zones outside 1 to 8 are skipped, and so is a zone for which the vehicle has no part; the
    // records after it still count.
    if (z[0] < 1 || z[0] > 8) continue;
    CQTrovPart* part = GetPart(z[0]);
    if (!part) continue;
    // Zones 7 and 8 address sections 1 and 2 of their part, the others section 0; rear armour lies
    // three sections higher. The record 7, 128, 255, 0 sets section 1 to internal 0.50 and full
    // armour, and section 4 to no armour.
    const int section = z[0] == 7 ? 1 : z[0] == 8 ? 2 : 0;
    part->SetInternal(z[1] * kFraction255, section);
    part->SetArmour(z[2] * kFraction255, section);
    part->SetArmour(z[3] * kFraction255, section + 3);
  }
  const bool off = (f & kMpStateShutDown) != 0;
  // State messages repeat these flags, so the setters here and below are called only where the
  // message differs from what the vehicle has.
  if (off != IsShutDown()) SetShutdown(off);
  amsActive = (f & kMpStateAntiMissile) ? 1 : 0;
  const bool booster = (f & kMpStateBooster) != 0;
  if (booster != (mascMarker != 0.0f)) SetMasc(booster);
  const bool recharge = (f & kMpStateJetRecharge) != 0;
  // The timer serves as an on/off mark here: while it is above 0 a repeated flag leaves it alone.
  if (recharge != (narcTimer > 0.0f)) narcTimer = recharge ? 1.0f : 0.0f;
  const bool crouched = (f & kMpStateCrouched) != 0;
  if (crouched != (crouching != 0)) SetCrouch(crouched);
  const bool light = (f & kMpStateTorsoLight) != 0;
  if (light != IsTorsoLightOn()) SetHeadlight(light);
  if (tc) tc->twist = (f & kMpStateTwist) ? 1.0f : 0.0f;

  const int e = state;
  // Four bits of the flag word: 0x28 shifted by 2 gives state 10. Below, the pair of the vehicle's
  // own state and the received one picks what happens; equal states and pairs not listed change
  // nothing.
  const int s = static_cast<int>((f >> kMpStateStateShift) & 15u);
  if (e == s) return;
  if (e == 0 && s != 1 && s < 9) {
    ClearLimp();
  } else if (e >= 1 && e <= 9 && s == 0) {
    LoseLeg((f & kMpStateLegLost) ? 1 : 0, false);
  } else if (e == 10) {
    // This may destroy the vehicle and build it anew at the same address, so it has to stay the
    // last thing done with the vehicle in this call.
    OnRespawnPosition(received);
  } else if (e == 12 && s < 10) {
    StartAnimation(6, true);
  } else if (e == 13 && s < 10) {
    StartAnimation(5, true);
  }
}

// Moves the shown vehicle one frame on. After an unfollowed state it stays where it is, since such
// a message brings no fresh velocity or heading. After one with the contact flag it jumps to the
// received place; otherwise it eases there while the received place itself runs on with the last
// velocity.
void CQRemoteTrov::NetworkTick(float dt) {
  const uint32_t f = lastState.flags;
  if (f & kMpStateUnfollowed) return;
  // With a time of 0 the share kept is 1, so a bad frame time moves nothing.
  if (!std::isfinite(dt) || dt < 0.0f) dt = 0.0f;
  if (f & kMpStateContact) {
    shown = received;
    orientation = targetOrientation;
  } else {
    // The share of the old position that is kept. For a frame of 0.1 s it is about 0.53, so a gap
    // of 10 shrinks to about 5.3; longer frames close more of the gap.
    const float t = MpFastExp(-6.5f * dt, true);
    shown.x = t * shown.x + (1.0f - t) * received.x;
    shown.y = t * shown.y + (1.0f - t) * received.y;
    shown.z = t * shown.z + (1.0f - t) * received.z;
    // Between messages the target runs on with the last known velocity, which fades below, so a
    // vehicle that goes silent slows down instead of running on at full speed.
    received.x += netVelocity.x * dt;
    received.y += netVelocity.y * dt;
    received.z += netVelocity.z * dt;
    const float damp = MpFastExp(-0.3f * dt, false);
    netVelocity = {netVelocity.x * damp, netVelocity.y * damp, netVelocity.z * damp};
    // The orientation eases as the position does: t keeps what is shown.
    QQuat q{1, 0, 0, 0};
    qQuatSlerp(&orientation, &targetOrientation, 1.0f - t, &q);
    orientation = q;
  }
  if (matrix) qQuatToMatrix(&orientation, matrix->m);
  SetPosition(&shown);
  RefreshIfLinked();
}

void CQRemoteTrov::OnRespawnPosition(const QVec3& where) {
  // The local camera may be watching this vehicle: it is left as it is.
  if (CameraFollowedVehicle() == this) return;
  const QVec3 p = where;  // where may be a field of the vehicle rebuilt below
  CQRemoteTrov* t = this;
  t->Rebuild();
  // The object this points to was replaced in place; launder yields a pointer that may be used for
  // the new one.
  t = std::launder(t);
  t->ResetTransform(&p);
  // Rebuild brings the old positions back, so both are overwritten with the respawn place.
  t->shown = t->received = p;
}

// Destroys the vehicle and constructs it again at the same address, so the list and others that
// hold its address need no change. Whatever must survive is copied to locals first, and the steps
// MpCreateRemotePlayer takes after construction (skin, side, sensor range) are repeated at the
// end.
void CQRemoteTrov::Rebuild() {
  const int chassis = Chassis();
  CQTrovData* d = CQTrovData::Acquire(chassis, true);
  // The type is fetched before anything is destroyed; without it the vehicle stays as it was.
  if (!d) return;
  CQRemoteTrovController* c = ownController;
  CQTrovConfig* cfg = config;
  const DPID who = owner;
  char keptName[64];
  std::memcpy(keptName, displayName, sizeof keptName);
  keptName[63] = 0;
  const std::string skinName = skin ? skin->name : std::string();
  MpStateMessage keptState = lastState;
  const QVec3 keptReceived = received, keptShown = shown;
  const bool probed = probeReceived;
  const uint32_t pTick = probeReceivedTick, sTick = probeSentTick;
  const int32_t pSerial = probeReceivedSerial, sSerial = probeSentSerial;
  uint8_t pCopy[20];
  std::memcpy(pCopy, probeCopy, sizeof pCopy);

  gRebuilding = this;
  // The destructor's early return skips its own clearing of the controller, so it is cleared here,
  // before the base class's destructor runs. The local copy goes to the new vehicle.
  controller = nullptr;
  this->~CQRemoteTrov();
  // From here on only t may be used. gRebuilding has to be set over both the destructor and this
  // constructor, which test it.
  CQRemoteTrov* t = new (this) CQRemoteTrov(who, d, c, cfg, keptName);
  gRebuilding = nullptr;
  d->Release();  // the constructor took its own use

  t->lastState = keptState;
  // Without the contact flag NetworkTick eases towards the received place until the next state
  // message says otherwise.
  t->lastState.flags &= ~kMpStateContact;
  t->received = keptReceived;
  t->shown = keptShown;
  t->probeReceived = probed;
  t->probeReceivedTick = pTick;
  t->probeReceivedSerial = pSerial;
  std::memcpy(t->probeCopy, pCopy, sizeof pCopy);
  t->probeSentTick = sTick;
  t->probeSentSerial = sSerial;
  t->SetSensorRange(kMaxSensorRange);
  if (CQTrovDefinition* def = TrovLibGetDefinition(chassis); def && def->skins && !skinName.empty())
    t->ApplySkin(def->skins->FindByName(skinName.c_str()));
  const CQMultiplayerGame* game = MpCurrentGame();
  t->ApplySide(game ? game->GetSide(who) : 0);
}

// ---- received configurations ----

CQTrovConfig* MpReceivedConfig(DPID owner) {
  for (const ReceivedConfig& r : gConfigs)
    if (r.owner == owner) return r.config.get();
  return nullptr;
}

int MpReceivedConfigCount() { return static_cast<int>(gConfigs.size()); }

// The vehicles are deleted from the back because each deletion shortens the list. The pool is
// offered the configurations before the list lets go of them; with a null pool they are simply
// dropped.
void MpReleaseReceivedConfigs(CQInventory* pool) {
  // Vehicles still made from them go first.
  for (int n = MpRemoteCount(); n > 0; --n) MpRemoteDelete(MpRemoteAt(n - 1));
  if (pool)
    for (const ReceivedConfig& r : gConfigs)
      if (r.config) pool->AddTrov(r.config->chassis, r.config.get());
  gConfigs.clear();
}

// ---- the remote list ----

CQRemoteTrov* MpFindRemote(DPID owner) {
  if (owner == 0) return nullptr;
  for (CQRemoteTrov* r : gRemotes)
    if (r->owner == owner) return r;
  return nullptr;
}

// Returns 0 when the vehicle is made; -1 for no player, one who already has a vehicle, or a
// chassis or model that cannot be had here; -2 for absent or malformed player data; -3 when the
// record does not decode; -4 when the configuration is invalid or names another chassis than the
// data's head. A -1 after step 3 leaves the configuration in gConfigs, where MpReceivedConfig
// still finds it.
int MpCreateRemotePlayer(DPID owner) {
  if (owner == 0 || MpFindRemote(owner)) return -1;
  // 1. The published configuration (player data of kind 2).
  std::vector<uint8_t> data;
  if (!gSource.data(owner, &data) || data.empty()) return -2;
  int32_t skinIndex = 0, chassis = -1;
  // Becomes a view into data, which therefore has to live until the record is decoded.
  const uint8_t* record = nullptr;
  size_t recordSize = 0;
  if (!MpReadConfigData(data.data(), data.size(), &skinIndex, &chassis, &record, &recordSize)) return -2;
  // 2. Chassis, definition, side.
  CQTrovDefinition* def = TrovLibGetDefinition(chassis);
  const CQMultiplayerGame* game = MpCurrentGame();
  const int side = game ? game->GetSide(owner) : 0;
  // 3. The configuration, checked before anything is built from it.
  std::unique_ptr<CQTrovConfig> decoded(CQTrovConfig::CreateFromNetRecord(record, recordSize));
  if (!decoded) return -3;
  if (!decoded->IsValid(false) || decoded->chassis != chassis) return -4;
  char name[64];
  playerName(owner, name);
  char configName[96];
  std::snprintf(configName, sizeof configName, "%s's Config", name);
  decoded->name = configName;
  CQTrovConfig* config = keepConfig(owner, std::move(decoded));
  // 4. The vehicle, when its chassis is known here.
  if (!def || chassis == -1) return -1;
  CQTrovData* type = CQTrovData::Acquire(chassis, true);
  if (!type) return -1;
  auto* controller = new CQRemoteTrovController();
  auto* remote = new CQRemoteTrov(owner, type, controller, config, name);
  type->Release();  // the vehicle took its own use
  // The constructor has already listed the vehicle; deleting it undoes that and deletes the
  // controller too.
  if (remote->modelFailed) {
    delete remote;
    return -1;
  }
  // 5. Teams, skin, sensors.
  remote->ApplySide(side);
  // The index comes from another machine, so it is checked against the skins known here; outside
  // the range no skin is applied.
  if (def->skins && skinIndex >= 0 && skinIndex < static_cast<int>(def->skins->skins.size()))
    remote->ApplySkin(def->skins->skins[static_cast<size_t>(skinIndex)]);
  remote->SetSensorRange(kMaxSensorRange);
  // 6. The host's catch-up for the newcomer.
  if (MpIsHost()) catchUp(owner);
  return 0;
}

int MpRemoteCount() { return static_cast<int>(gRemotes.size()); }

CQRemoteTrov* MpRemoteAt(int index) {
  if (index < 0 || index >= MpRemoteCount()) return nullptr;
  return gRemotes[static_cast<size_t>(index)];
}

DPID MpRemoteOwner(CQRemoteTrov* remote) { return remote ? remote->owner : 0; }

// Pointers are compared as CQTargetable, since that base may lie at another address than the whole
// vehicle. The object itself is not read, and anything but a remote vehicle gives 0.
DPID MpRemoteOwnerOf(CQTargetable* object) {
  if (!object) return 0;
  for (CQRemoteTrov* r : gRemotes)
    if (static_cast<CQTargetable*>(r) == object) return r->owner;
  return 0;
}

int MpRemoteWeaponCount(CQRemoteTrov* remote) { return remote ? remote->weaponsMounted : 0; }

void MpRemotePlace(CQRemoteTrov* remote, const float position[3]) {
  if (remote && position) remote->Place({position[0], position[1], position[2]});
}

void MpRemoteSetReceiptTick(CQRemoteTrov* remote, uint32_t tick) {
  if (remote) remote->receiptTick = tick;
}

void MpRemoteApplyState(CQRemoteTrov* remote, const MpStateMessage& m) {
  if (remote) remote->ApplyState(m);
}

void MpRemoteOnProbe(CQRemoteTrov* remote, const MpProbeMessage& m) {
  if (!remote) return;
  remote->probeReceived = true;
  remote->probeReceivedTick = platClockTickMs();
  remote->probeReceivedSerial = m.serial;
  // Keeps the probe in its wire form: 4 bytes of type and size and four 32-bit fields make the 20
  // bytes of the copy.
  MpWriteProbe(m, remote->probeCopy, sizeof remote->probeCopy);
}

void MpRemoteOnRespawnPosition(CQRemoteTrov* remote, const float position[3]) {
  if (remote && position) remote->OnRespawnPosition({position[0], position[1], position[2]});
}

void MpRemoteOnAnimation(CQRemoteTrov* remote, int32_t index) {
  if (remote) remote->StartAnimation(index, true);
}

// The sender's vehicle hit the local player's, so the damage and the push go to the own vehicle,
// not to remote. The attacker is noted before the damage is dealt, so it is already known while
// the damage takes effect.
void MpRemoteOnCollision(CQRemoteTrov* remote, const MpCollisionMessage& m) {
  CQTrov* own = TrovFromVehicle(GamePlayerVehicle());
  if (!remote || !own) return;
  own->lastAttacker = remote;
  if (own->torso) own->torso->TakeDamage(m.damage, 0);
  own->velocity.x += m.velocityX;
  own->velocity.z += m.velocityZ;
  // The Trov's next frames bounce it off the other vehicle.
  own->NoteNetworkImpact(m.velocityX, m.velocityZ);
}

// Goes to the owner of the struck vehicle alone, whose machine applies it. Anything that is not a
// remote vehicle is ignored, and values the writer refuses are not sent.
void MpSendCollision(CQTargetable* vehicle, float damage, float vx, float vz) {
  const DPID owner = MpRemoteOwnerOf(vehicle);
  if (!owner) return;
  uint8_t bytes[16];
  const int n = MpWriteCollision(MpCollisionMessage{damage, vx, vz}, bytes, static_cast<int>(sizeof bytes));
  if (n > 0) MpSend(bytes, static_cast<uint32_t>(n), false, owner);
}

void MpRemoteOnStation(CQRemoteTrov* remote, int32_t station) {
  // For another player's vehicle only the station's animation plays here.
  if (remote) MfbPlayStationFor(remote, station);
}

void MpRemoteNetworkTick(CQRemoteTrov* remote, float dt) {
  if (remote) remote->NetworkTick(dt);
}

// Until a first probe has come it returns false and leaves the outputs untouched. Either output
// pointer may be null.
bool MpRemoteProbeReceived(CQRemoteTrov* remote, int32_t* serial, uint32_t* tick) {
  if (!remote || !remote->probeReceived) return false;
  if (serial) *serial = remote->probeReceivedSerial;
  if (tick) *tick = remote->probeReceivedTick;
  return true;
}

void MpRemoteNoteProbeSent(CQRemoteTrov* remote, uint32_t tick, int32_t serial) {
  if (!remote) return;
  remote->probeSentTick = tick;
  remote->probeSentSerial = serial;
}

void MpRemoteDelete(CQRemoteTrov* remote) {
  if (!remote) return;
  // The contacts have to forget the vehicle while it still exists; the destructor then takes it
  // off the list.
  RemoveFromAllContacts(remote);
  delete remote;
}

// The views are copies, so they stay usable after a vehicle is deleted. The position is the eased
// one on show, not the last received.
std::vector<MpRemoteView> MpRemoteVehicleViews() {
  std::vector<MpRemoteView> out;
  out.reserve(gRemotes.size());
  for (CQRemoteTrov* r : gRemotes) out.push_back({r->owner, r->teamMask, r->shown});
  return out;
}
