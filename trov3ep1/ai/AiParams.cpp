/*
 * Keeps the tunable parameters of an AI vehicle and runs the triggers that turn its condition into
 * valve values. AiParamsRunTriggers hands a vehicle and its controller to
 * CQAiTriggerList::Evaluate, which tests each trigger that could still change its valve and sets
 * the valve when a condition holds. Region tests and lookups go through the network a trigger
 * points to. Several ranges are held squared for comparison with squared distances, so ToEditUnits
 * and ToInternalUnits have to be called in turn, never the same one twice running.
 */
#include "AiParams.h"

#include <cmath>
#include <cstring>
#include <iterator>

#include "AiNet.h"
#include "AiNetwork.h"
#include "AiPilot.h"
#include "Valve.h"
#include "Vehicle.h"

// Four of these ranges are squares: activationRange 250000 is 500, leaveNetRange 10000 is 100,
// leashRange 40000 is 200 and scanRange 900 is 30. Others, such as approachRange, are left alone
// by the unit conversions.
const CQAiParamBlock kAiParamDefaults = {
    .netId = 0,
    .startPosition = {0.0f, 0.0f, 0.0f},
    .heading = 0.0f,
    .team = 0,
    .activationRange = 250000.0f,
    .leaveNetRange = 10000.0f,
    .leashRange = 40000.0f,
    .approachRange = 50.0f,
    .minRange = 42.0f,
    .paramsValue7 = 200.0f,
    .paramsValue8 = 2.0f,
    .paramsValue9 = 1.0f,
    .mayLeaveNet = 0,
    .attackStrategy = 0,
    .attackRadius = 50.0f,
    .p2Value6 = 50.0f,
    .p2Value7 = 20.0f,
    .leaveHealth = 0.1f,
    .p6Value1 = 0,
    .p6Value2 = 30.0f,
    .p6Value3 = 0,
    .p6Value4 = 0,
    .scanDelayMin = 5.0f,
    .scanDelayMax = 15.0f,
    .scanDurationMin = 10.0f,
    .scanDurationMax = 20.0f,
    .scanRange = 900.0f,
    .p3Value6 = 15.0f,
    .p5Value1 = 50.0f,
    .p5Value3 = 1,
    .p5Value2 = 1.0f,
    .alwaysActive = 0,
    .activateOnContact = 1,
    .p4Value3 = 0.2f,
    .p4Value4 = 1.0f,
    .scanOnAim = 1,
    .scanOnHit = 1,
    .scanOnTime = 1,
    .scanKind = 0,
    .aimScanInterval = 4.0f,
    .p9Value2 = 4.0f,
    .hitScanInterval = 4.0f,
    .p9Value5 = 0.5f,
    .p10Value1 = 1.0f,
    .p10Value2 = 0,
    .p11Value1 = 0.5f,
    .chassisId = -1,
    .skin = 0,
    .targetValue = {10.0f, 10.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f},
    .flags = {0xc1, 0xfe, 0x03, 0x00},
};

// Each shared word is one the behaviour states alone read; the pairing keeps
// the block at 59 words, as the AI vehicle file and the editor expect.
const CQAiParamRoleWord kAiParamRoleWords[7] = {
    {CQAiParamRole::StationRadius, 12},       // paramsValue8
    {CQAiParamRole::CircleSpeed, 35},         // p4Value3
    {CQAiParamRole::EscortNearDistance, 9},   // approachRange
    {CQAiParamRole::EscortRangeSquared, 11},  // paramsValue7
    {CQAiParamRole::FarTravelDistance, 30},   // p5Value1
    {CQAiParamRole::NearTravelDistance, 42},  // p9Value2
    {CQAiParamRole::JumpCeiling, 32},         // p5Value2
};

namespace {

// The caller owns the copy and frees it with delete[]. Null stays null, so an absent name differs
// from an empty one.
char* duplicate(const char* text) {
  if (!text) return nullptr;
  const size_t n = std::strlen(text) + 1;
  char* copy = new char[n];
  std::memcpy(copy, text, n);
  return copy;
}

void replace(char*& field, const char* text) {
  // Copying before deleting lets text point into the old field value. A null text just clears the
  // field.
  char* copy = duplicate(text);
  delete[] field;
  field = copy;
}

const float* vehiclePosition(CQVehicle* vehicle) { return vehicle->GetTargetableWorldPosition(); }

// Needs a vehicle, while the controller may be null, which only skips the hit test. Any one
// condition is enough.
bool fires(const CQAiTrigger& t, CQController* controller, CQVehicle* vehicle, CQAiContactCache* cache) {
  if ((t.flags & CQAiTrigger::kHitRecently) && controller && controller->WasHitRecently()) return true;
  if ((t.flags & CQAiTrigger::kHeat) && vehicle->GetHeat() >= t.heat) return true;
  const float health = vehicle->GetHealthRatio();
  if ((t.flags & CQAiTrigger::kVehicleHealth) && health <= t.vehicleHealth) return true;
  // The controller's view of the vehicle's health is the vehicle's own here.
  if ((t.flags & CQAiTrigger::kControllerHealth) && health <= t.controllerHealth) return true;

  // The contact is looked up at most once per cache, and only when a trigger gets past the cheaper
  // tests. The valid flag also remembers that no contact was found, so a null result is not
  // searched for again.
  if (!cache->valid) {
    cache->contact = AiNearestEnemyContact(vehicle);
    cache->valid = true;
  }
  if (CQTargetRef* contact = cache->contact) {
    const float d2 = contact->distanceSquared;
    // Both limits are squared distances: a near range of 50 is held as 2500 and fires at 2499 but
    // not at 2500.
    if ((t.flags & CQAiTrigger::kNear) && d2 < t.nearRange) return true;
    if ((t.flags & CQAiTrigger::kSight) && d2 < t.sightRange &&
        vehicle->HasLineOfSight(contact->GetTarget(), nullptr))
      return true;
  }

  const uint8_t bits = t.regionBits & (CQAiTrigger::kInside | CQAiTrigger::kOutside);
  if (!t.region || bits == 0) return false;
  // With both bits set any position will do, so the region is not asked; it must still be present.
  if (bits == (CQAiTrigger::kInside | CQAiTrigger::kOutside)) return true;
  const bool inside = AiRegionContains(t.region, vehiclePosition(vehicle));
  return inside ? (bits & CQAiTrigger::kInside) != 0 : (bits & CQAiTrigger::kOutside) != 0;
}

void findRegion(const CQAiTriggerList* list, const char* prefix, CQAiNetwork** result) {
  if (!list || !result) return;
  const size_t n = std::strlen(prefix);
  // The loop does not stop at a match, so the last matching region in the list wins. Without a
  // match the caller's result keeps its old value.
  for (const CQAiTrigger& t : list->items) {
    const char* name = t.region ? t.region->GetName() : nullptr;
    if (name && std::strncmp(name, prefix, n) == 0) *result = t.region;
  }
}

}  // namespace

CQAiTrigger::CQAiTrigger(const char* valveName) : valve(CQValve::GetOrCreate(valveName)) {}

// Copies the conditions, valve included, and then points the copy at the named valve.
CQAiTrigger::CQAiTrigger(const char* valveName, const CQAiTrigger& conditions) : CQAiTrigger(conditions) {
  valve = CQValve::GetOrCreate(valveName);
}

CQAiTrigger::CQAiTrigger(const CQAiTrigger& conditions, CQValve* v) : CQAiTrigger(conditions) { valve = v; }

bool CQAiTrigger::SameConditions(const CQAiTrigger& o) const {
  // The five masks used below cover all eight flag bits between them. Thresholds are compared even
  // when their test is switched off, so two triggers that differ only in an unused nearRange count
  // as different. The valve is left to the caller.
  auto group = [&](uint8_t mask) { return (flags & mask) == (o.flags & mask); };
  return group(0x07) && controllerHealth == o.controllerHealth && group(0x18) && vehicleHealth == o.vehicleHealth &&
         group(0x20) && heat == o.heat && group(0x40) && sightRange == o.sightRange && group(0x80) &&
         nearRange == o.nearRange && (regionBits & 0x03) == (o.regionBits & 0x03) && region == o.region;
}

void CQAiTriggerList::Add(const CQAiTrigger& trigger) { items.push_back(trigger); }

void CQAiTriggerList::AddForValve(const char* valveName) { items.emplace_back(valveName); }

// Returns the first trigger on that valve, passing over triggers without a valve.
CQAiTrigger* CQAiTriggerList::FindByValveName(const char* name) {
  if (!name) return nullptr;
  for (CQAiTrigger& t : items) {
    const char* valveName = t.valve ? t.valve->GetName() : nullptr;
    if (valveName && std::strcmp(valveName, name) == 0) return &t;
  }
  return nullptr;
}

// Order counts: the same triggers in another sequence are not equal.
bool CQAiTriggerList::Equals(const CQAiTriggerList& other) const {
  if (items.size() != other.items.size()) return false;
  auto b = other.items.begin();
  for (const CQAiTrigger& a : items) {
    if (a.valve != b->valve || !a.SameConditions(*b)) return false;
    ++b;
  }
  return true;
}

// A trigger acts only while its valve differs from the value it would give;
// the tests run from the cheapest to the region test, the first that holds
// fires, and firing sets the valve (which tells its listeners).
void CQAiTriggerList::Evaluate(CQController* controller, CQVehicle* vehicle, CQAiContactCache* cache) {
  if (!vehicle) return;
  CQAiContactCache local;
  // A caller may pass one cache to several calls to share the contact lookup; otherwise the lookup
  // is shared only within this call.
  if (!cache) cache = &local;
  for (CQAiTrigger& t : items) {
    if (!t.valve) continue;
    const bool value = (t.flags & CQAiTrigger::kValue) != 0;
    // Any nonzero valve value counts as true: a valve at 3 is left alone by a trigger that would
    // set 1, but a trigger with the value flag clear may set it to 0.
    if ((t.valve->GetValue() != 0) == value) continue;
    if (fires(t, controller, vehicle, cache)) t.valve->SetValue(value ? 1 : 0);
  }
}

bool AiRegionContains(CQAiNetwork* region, const float* position) {
  return region && position && region->Contains(QVec3{position[0], position[1], position[2]});
}

void AiRegionFindInside(const CQAiTriggerList* list, CQAiNetwork** result) { findRegion(list, "reg_inside_", result); }

void AiRegionFindOutside(const CQAiTriggerList* list, CQAiNetwork** result) { findRegion(list, "reg_outside_", result); }

namespace {

CQAiNetwork* vehicleRegion(CQVehicle* vehicle, void (*find)(const CQAiTriggerList*, CQAiNetwork**)) {
  CQController* controller = vehicle ? vehicle->GetController() : nullptr;
  const CQAiParams* params = controller ? controller->GetParameters() : nullptr;
  // Starts as null because the search writes only on a match; no vehicle, controller or parameters
  // therefore gives null as well.
  CQAiNetwork* region = nullptr;
  if (params) find(&params->triggers, &region);
  return region;
}

}  // namespace

CQAiRegion* AiRegionFindInside(CQVehicle* vehicle) { return vehicleRegion(vehicle, AiRegionFindInside); }

CQAiRegion* AiRegionFindOutside(CQVehicle* vehicle) { return vehicleRegion(vehicle, AiRegionFindOutside); }

// Gives the start point of each segment in element order. Other elements are skipped, so there can
// be fewer points than elements, and a null region gives an empty list.
std::vector<QVec3> AiRegionPoints(CQAiRegion* region) {
  std::vector<QVec3> points;
  const int32_t n = region ? region->GetElementCount() : 0;
  for (int32_t i = 0; i < n; ++i) {
    CQAiObject* object = region->ObjectAt(i);
    if (CQAiNetSegment* segment = object ? object->AsNetSegment() : nullptr) points.push_back(segment->start);
  }
  return points;
}

CQAiParams::CQAiParams() : block(kAiParamDefaults) {}

CQAiParams::CQAiParams(const CQAiParams& other) : block(other.block) { InitCopy(other); }

CQAiParams& CQAiParams::operator=(const CQAiParams& other) {
  Assign(other);
  return *this;
}

CQAiParams::~CQAiParams() {
  delete[] pilotName;
  delete[] soundTag;
}

void CQAiParams::ClearTriggers() { triggers.Clear(); }

// The block carries neither triggers nor strings, so those of the earlier contents are dropped.
void CQAiParams::InitFromBlock(const CQAiParamBlock& from) {
  block = from;
  triggers.Clear();
  replace(pilotName, nullptr);
  replace(soundTag, nullptr);
}

void CQAiParams::InitCopy(const CQAiParams& other) { Assign(other); }

// Makes a deep copy of both strings, so each object can free its own. The triggers are copied too,
// but their valves and regions stay shared by pointer.
void CQAiParams::Assign(const CQAiParams& other) {
  if (&other == this) return;
  block = other.block;
  triggers.items = other.triggers.items;
  replace(pilotName, other.pilotName);
  replace(soundTag, other.soundTag);
}

// Turns squared ranges into plain distances and the heading from radians into degrees: 250000
// becomes 500, and 1.5708 becomes about 90. The block is changed in place, so comparisons with
// squared distances must wait for ToInternalUnits.
void CQAiParams::ToEditUnits() {
  for (float* range : {&block.activationRange, &block.leaveNetRange, &block.leashRange, &block.scanRange})
    *range = std::sqrt(*range);
  block.heading *= 57.29577951308f;
  for (CQAiTrigger& t : triggers.items) {
    t.sightRange = std::sqrt(t.sightRange);
    t.nearRange = std::sqrt(t.nearRange);
  }
}

// Reverses ToEditUnits. A second call in a row would square again, making 500 first 250000 and
// then 62500000000.
void CQAiParams::ToInternalUnits() {
  for (float* range : {&block.activationRange, &block.leaveNetRange, &block.leashRange, &block.scanRange})
    *range *= *range;
  block.heading *= 0.0174532925199f;
  for (CQAiTrigger& t : triggers.items) {
    t.sightRange *= t.sightRange;
    t.nearRange *= t.nearRange;
  }
}

void CQAiParams::SetPilotName(const char* text) { replace(pilotName, text); }

void CQAiParams::SetSoundTag(const char* text) { replace(soundTag, text); }

float CQAiParams::RoleValue(CQAiParamRole role) const {
  for (const CQAiParamRoleWord& entry : kAiParamRoleWords) {
    if (entry.role != role) continue;
    float value;
    // Words are four bytes, so StationRadius at word 12 is read from byte 48, which is
    // paramsValue8, 2.0 by default. The block must keep its field order for these indexes to hold;
    // a role without an entry gives 0.
    std::memcpy(&value, reinterpret_cast<const char*>(&block) + entry.word * 4, sizeof value);
    return value;
  }
  return 0.0f;
}

// The controllers' entry points.
CQAiParams* AiParamsCreate() { return new (std::nothrow) CQAiParams; }

void AiParamsDestroy(CQAiParams* params) { delete params; }

void AiParamsCopy(CQAiParams* to, const CQAiParams* from) {
  if (to && from) to->Assign(*from);
}

void AiParamsClearTriggers(CQAiParams* params) {
  if (params) params->ClearTriggers();
}

void AiParamsRunTriggers(CQAiParams* params, CQVehicle* vehicle) {
  if (!params || !vehicle) return;
  // Passing no cache makes each run look up the contact afresh.
  params->triggers.Evaluate(vehicle->GetController(), vehicle, nullptr);
}

CQTargetRef* AiNearestEnemyContact(CQVehicle* vehicle) {
  if (!vehicle) return nullptr;
  // Takes the first contact in list order whose team bits meet the vehicle's enemy mask. Distances
  // are not compared, so the answer is the nearest only as far as the list is kept in that order.
  for (CQTargetRef* ref : vehicle->contacts) {
    CQTargetable* target = ref ? ref->GetTarget() : nullptr;
    if (target && (target->teamMask & vehicle->enemyMask) != 0) return ref;
  }
  return nullptr;
}

// Bit 0x02 must agree, and bit 0x01 counts only while 0x02 is clear: 0xfe and 0xff match, 0xfc and
// 0xfd do not.
bool CQAiParams::FlagsMatch(const CQAiParams& a, const CQAiParams& b) {
  const uint8_t x = a.block.flags[1], y = b.block.flags[1];
  if ((x ^ y) & 0x02) return false;
  return (x & 0x02) || !((x ^ y) & 0x01);
}

bool CQAiParams::TailEquals(const CQAiParams& a, const CQAiParams& b) {
  for (int i = 0; i < 8; ++i)
    if (a.block.targetValue[i] != b.block.targetValue[i]) return false;
  // The two low bits are masked out here because FlagsMatch judges them. Of the next byte only the
  // lowest bit is compared.
  if ((a.block.flags[1] ^ b.block.flags[1]) & 0xFC) return false;
  return !((a.block.flags[2] ^ b.block.flags[2]) & 0x01);
}
