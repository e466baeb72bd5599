// Another player's Trov as this machine shows it: driven by that player's
// state messages instead of a pilot, eased toward each received position and
// orientation, and damaged only by the zone records its owner sends.
#pragma once

#include <cstdint>

#include "MpMessages.h"
#include "Trov.h"
#include "TrovController.h"
#include "qnet.h"

struct QWepType;
struct gwDIHit;

// The remote Trov's controller: the base controller's easing toward the
// throttle, turn and twist the state messages set.
class CQRemoteTrovController : public CQTrovController {
 public:
  ~CQRemoteTrovController() override = default;
  int Update(float dt) override { return CQTrovController::Update(dt); }
};

// exp(x) for small negative x by the bit trick (2^23 / ln 2 scaled, added to
// the bits of 1.0); held within 0 .. 1 when clamped.
float MpFastExp(float x, bool clamp);

class CQRemoteTrov : public CQTrov {
 public:
  // Powers the Trov up, hides its cockpit frame and appends it to the remote
  // list. Takes the controller (deleted with the vehicle); the configuration
  // stays with the received configurations.
  CQRemoteTrov(DPID owner, CQTrovData* data, CQRemoteTrovController* controller, CQTrovConfig* config,
               const char* name);
  ~CQRemoteTrov() override;

  const char* GetDisplayName() override;
  void NetworkTick(float dt) override;
  void WeaponHit(CQTrovPart* part, float damage, CQTargetable* attacker, const CQHitWeapon* weapon = nullptr,
                 const CQHitRecord* hit = nullptr, const QVec3* knock = nullptr) override;
  int SendNetworkMessage(int, int, void* = nullptr) override { return 0; }

  // The state message's effects on the vehicle.
  void ApplyState(const MpStateMessage& m);
  // Places the vehicle at once (a new vehicle, a respawn): no easing from
  // where it stood.
  void Place(const QVec3& position);
  void OnRespawnPosition(const QVec3& position);
  // Builds the vehicle anew in place for a respawn: same owner, controller,
  // configuration, name and skin, same place in the remote list. The vehicle
  // is the same object afterwards.
  void Rebuild();
  // A local weapon's hit: only the torso's reaction to the impact; damage
  // comes from the owner's zone records.
  void OnWeaponHit(QWepType* weapon);
  // The owner's side: its team masks.
  void ApplySide(int side);

  DPID owner = 0;
  // The head of the last state message (its shots and zones not kept).
  MpStateMessage lastState;
  uint32_t receiptTick = 0;
  QQuat targetOrientation{1, 0, 0, 0};
  QVec3 netVelocity{0, 0, 0};
  // Where the owner's vehicle is believed to be now (the last received
  // position moved on by its velocity), and where this one is shown.
  QVec3 received{0, 0, 0};
  QVec3 shown{0, 0, 0};
  char displayName[64] = {};
  // Link probes: the last one from the owner and the last one sent to it.
  bool probeReceived = false;
  uint32_t probeReceivedTick = 0;
  int32_t probeReceivedSerial = 0;
  uint8_t probeCopy[20] = {};
  uint32_t probeSentTick = 0;
  int32_t probeSentSerial = 0;

 private:
  CQRemoteTrovController* ownController = nullptr;
  static int RemoteHitCallback(void* user, QWepType* weapon, gwDIHit* hit, float damage);
  void InstallHitCallback();
  void Finish();
};

// The remote vehicles' configurations as received, one per player; null
// when the player has none.
CQTrovConfig* MpReceivedConfig(DPID owner);
int MpReceivedConfigCount();
