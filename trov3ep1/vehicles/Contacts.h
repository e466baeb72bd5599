// The contact pass: once a frame every targetable object's contacts are
// rebuilt from who senses whom, nearest first, with the radar rules deciding
// what may be selected; the player's command network shares its contacts,
// every object keeps a reference to the player and to the nearest member of
// the player's squad, lost targets pass on, and the per-frame update of
// every entity is switched on or off.
#pragma once

#include <cstdint>

#include "Vehicle.h"

// An object's contact flags in one pass.
constexpr uint8_t kContactRadarMode = 0x01;
constexpr uint8_t kContactShutDown = 0x02;
constexpr uint8_t kContactActiveProbe = 0x04;
constexpr uint8_t kContactCommandComputer = 0x08;
constexpr uint8_t kContactNetworkMember = 0x10;
constexpr uint8_t kContactJammer = 0x40;
constexpr uint8_t kContactLancemate = 0x80;

// Bits of targetFlags that the pass writes: 0x01 and 0x02 anew each pass,
// 0x08 only ever set.
constexpr uint8_t kTargetCurrentOfEnemy = 0x01;
constexpr uint8_t kTargetSeenByEnemy = 0x02;
constexpr uint8_t kTargetSeenByPlayer = 0x08;

// The Trov equipment types that change what an object senses.
constexpr int kEquipActiveProbe = 4;
constexpr int kEquipCommandComputer = 6;
constexpr int kEquipNetworkSlave = 7;
constexpr int kEquipJammer = 8;

// A contact nearer than this (squared) is the object's close contact.
constexpr float kCloseContactRangeSq = 64.0f;

// Where the pass reads how many items of an equipment type an object
// carries; Trovs answer their own counts. Tests replace it.
extern int (*contactEquipmentSource)(CQTargetable* object, int type);

// The contact flags of an object, player being the player's vehicle (null
// without one).
uint8_t ContactFlagsOf(CQTargetable* object, CQTargetable* player);
// Whether a looker with lookerFlags may select the target it senses.
bool ContactVisible(uint8_t lookerFlags, CQTargetable* target, uint8_t targetFlags);
// Whether a looker senses a target at squared distance d.
bool ContactSenses(const CQTargetable* looker, uint8_t lookerFlags, uint8_t targetFlags, float d);

// The objects the pass treats apart: the player (visited first even when
// inactive), the observer (reset, never given contacts) and the vehicle the
// camera follows (its nearest basic vehicle plays its engine sound).
struct QContactPassScene {
  CQTargetable* player = nullptr;
  CQTargetable* observer = nullptr;
  CQTargetable* followed = nullptr;
};
// The whole pass over the engine's entity list and the named targets.
void RunContactPass(const QContactPassScene& scene);
// The pass for the current pilot's vehicle, the observer and the camera.
void RunCollisionPass();
// A departing object: the animation hooks and every targetable (named
// targets included) forget it.
void RemoveFromAllContacts(CQTargetable* object);
