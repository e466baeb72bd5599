/*
 * Turns the records of the "valves" data file into live valves and carries out what those valves
 * do when they change. ValveFileLoad goes through the records, which Parse has filled, and calls
 * Build on each; Build finds or creates the valve, settles its value and attaches actions. A later
 * change reaches each action's OnValveChanged, and all but the two update actions go on only if
 * Fires accepts the valve. Bad data is reported through AiDataReportf and mostly skipped, so the
 * rest of a record still counts. Sounds, animations and the AI parameters of switch and range
 * actions are looked up during Build and must exist by then, while the other named objects are
 * looked up when the action fires.
 */
#include "ValveFile.h"

#include <cfloat>
#include <cstdio>
#include <cstring>
#include <new>

#include "AiPilot.h"
#include "AiReport.h"
#include "AiTagValues.h"
#include "Mission.h"
#include "Targetable.h"
#include "Trov.h"
#include "Vehicle.h"
#include "qeff.h"
#include "qent.h"
#include "qrdr.h"
#include "qsnd.h"

namespace {

using Elements = CQTagValues;
bool findTag(QRdrNode* record, const char* tag, Elements* out) { return AiFindTag(record, tag, out); }
const char* textAt(const Elements& e, int k) { return AiTextOf(e.item(k)); }
bool intAt(const Elements& e, int k, int32_t* out) { return AiIntOf(e.item(k), out); }
bool floatAt(const Elements& e, int k, float* out) { return AiNumberOf(e.item(k), out); }

// Whether the record holds the word as one of its own items (bare words end
// a record as often as not, where a key lookup would not see them).
bool hasWord(QRdrNode* record, const char* word) {
  // Items are counted from 1, as slot 0 of the list is not one of them, so the list size is one
  // more than the number of items.
  const int32_t n = qRdrListSize(record) - 1;
  for (int32_t k = 1; k <= n; ++k) {
    const QRdrNode& item = record->value.list[k];
    if (item.type == kQRdrString && std::strcmp(item.value.s, word) == 0) return true;
  }
  return false;
}

// Only reports. The caller then leaves the field at the default that Reset gave it and goes on
// with the next tag.
void badTag(const char* valve, const char* tag, const char* wants) {
  AiDataReportf("valve \"%s\": tag %s needs %s", valve, tag, wants);
}

const char* const* const kSwitchTags = kValveSwitchTags;
// Parse stores tag r in ranges[r] and Build writes that entry to kRangeFields[r], so both tables
// must keep the same order. kLeaveNetRange must also stay the index of "leaveNetRange", because
// Build treats that one value differently.
const char* const kRangeTags[kRangeTagCount] = {"leaveNetRange",  "attack_radius",  "approachRange",
                                                "minRange",       "scan_delay_min", "scan_delay_max",
                                                "scan_duration_min", "scan_duration_max"};
float CQAiParamBlock::* const kRangeFields[kRangeTagCount] = {
    &CQAiParamBlock::leaveNetRange, &CQAiParamBlock::attackRadius,    &CQAiParamBlock::approachRange,
    &CQAiParamBlock::minRange,      &CQAiParamBlock::scanDelayMin,    &CQAiParamBlock::scanDelayMax,
    &CQAiParamBlock::scanDurationMin, &CQAiParamBlock::scanDurationMax};
// The words of the build failure reports.
const char* const kSwitchWords[kSwitchTagCount] = {"scan aim",     "scan hit",     "scan time",      "canleave",
                                                   "retreat_dist", "retreat_time", "retreat_health", "shutdown"};

void scanOnAim(CQAiParams* p) { p->block.scanOnAim = 1; }
void scanOffAim(CQAiParams* p) { p->block.scanOnAim = 0; }
void scanOnHit(CQAiParams* p) { p->block.scanOnHit = 1; }
void scanOffHit(CQAiParams* p) { p->block.scanOnHit = 0; }
void scanOnTime(CQAiParams* p) { p->block.scanOnTime = 1; }
void scanOffTime(CQAiParams* p) { p->block.scanOnTime = 0; }
// Leaving the net by switch also lifts the pilot's own leaving deadline.
void setMayLeave(CQAiParams* p, int32_t on) {
  p->block.mayLeaveNet = on;
  // Done when switching off as well as on. Parameters that do not belong to an AI pilot get the
  // flag alone.
  if (CQAiPilot* pilot = p->AsAiPilot()) AiPilotSetAutoLeaveTime(pilot, FLT_MAX);
}
void mayLeaveOn(CQAiParams* p) { setMayLeave(p, 1); }
void mayLeaveOff(CQAiParams* p) { setMayLeave(p, 0); }
// Indexed by switch tag, then by the on value: column 0 is off, column 1 is on. The canleave and
// retreat rows share one pair of functions, so whichever of them fires last decides mayLeaveNet.
// Shutdown has no row, since it works on a vehicle found by name and not on a parameter block.
const CQValveSwitchOp kSwitchOps[kRetreatHealth + 1][2] = {
    {scanOffAim, scanOnAim},   {scanOffHit, scanOnHit},   {scanOffTime, scanOnTime}, {mayLeaveOff, mayLeaveOn},
    {mayLeaveOff, mayLeaveOn}, {mayLeaveOff, mayLeaveOn}, {mayLeaveOff, mayLeaveOn}};

// Null both for an unknown name and for a target that is not a vehicle.
CQVehicle* vehicleNamed(const char* name) {
  CQTargetable* t = FindTargetableByName(name);
  return t ? t->AsVehicle() : nullptr;
}

// The AI parameters of the named vehicle's controller; null when any link is missing.
CQAiParams* aiParamsOf(const char* name) {
  CQVehicle* v = vehicleNamed(name);
  CQController* c = v ? v->GetController() : nullptr;
  return c ? c->GetParameters() : nullptr;
}

// Attaches the action; a null or refused one is reported and deleted.
template <typename... Args>
void attachOrReport(CQValve* valve, CQValveAction* action, const char* format, Args... args) {
  // The valve takes ownership only when AddAction accepts the action; otherwise it is freed here.
  // Callers may pass null for a failed lookup or a failed allocation, since deleting null does
  // nothing, and one report then covers every cause.
  if (action && valve->AddAction(action)) return;
  delete action;
  AiDataReportf(format, args...);
}

}  // namespace

const char* const kValveSwitchTags[kSwitchTagCount] = {"scan_aim",       "scan_hit",     "scan_time",
                                                       "canleave",       "retreat_dist", "retreat_time",
                                                       "retreat_health", "shutdown"};

// ---- the record ----

bool CQValveRecord::Equals(const CQFileRecord& other) const {
  // The cast to CQValveRecord is unchecked, so other must really be one. Going down to the fields
  // base keeps the comparison to the parsed data.
  return static_cast<const CQValveRecordFields&>(*this) ==
         static_cast<const CQValveRecordFields&>(static_cast<const CQValveRecord&>(other));
}

void CQValveRecord::CopyFrom(const CQFileRecord& other) {
  static_cast<CQValveRecordFields&>(*this) =
      static_cast<const CQValveRecordFields&>(static_cast<const CQValveRecord&>(other));
}

// Assigns a freshly made set of fields, so a member added to CQValveRecordFields is reset here,
// and copied by CopyFrom, without a change to either method.
void CQValveRecord::Reset() { static_cast<CQValveRecordFields&>(*this) = CQValveRecordFields(); }

// Fails only when the node is not a usable list, and the record then holds defaults. A malformed
// tag is reported and does not change the result.
bool CQValveRecord::Parse(QRdrNode* node, const char* valveName) {
  // Must come first: logic is built up with |= and nameList is appended to below, so values from
  // an earlier parse of the same record would otherwise mix with the new ones.
  Reset();
  const char* vn = valveName ? valveName : "";
  if (!node || node->type != kQRdrList || !node->value.list) {
    AiDataReportf("valve \"%s\": the record is not a list", vn);
    return false;
  }
  Elements e;
  int32_t i1, i2;
  float f;
  if (findTag(node, "value", &e)) {
    if (intAt(e, 1, &i1)) {
      hasValue = 1;
      value = i1;
    } else {
      badTag(vn, "value", "an integer");
    }
  }
  // The "_once" forms win over the plain ones: a record has one sound and one animation.
  struct Named {
    const char* plain;
    const char* once;
    std::string* name;
    int32_t* trigger;
    uint8_t* onceFlag;
  } named[] = {{"sound", "sound_once", &soundName, &soundTrigger, &soundOnce},
               {"animation", "animation_once", &animName, &animTrigger, &animOnce}};
  for (const Named& n : named) {
    // The once form is tried first and a good one ends the search. If it is malformed, the loop
    // still falls back to the plain form: a sound_once without a trigger is reported, and a valid
    // sound tag beside it is then used with the once flag 0.
    for (int once = 1; once >= 0; --once) {
      const char* tag = once ? n.once : n.plain;
      if (!findTag(node, tag, &e)) continue;
      const char* text = textAt(e, 1);
      if (!text || !intAt(e, 2, &i1)) {
        badTag(vn, tag, "a name and a trigger");
        continue;
      }
      *n.name = text;
      *n.trigger = i1;
      *n.onceFlag = static_cast<uint8_t>(once);
      break;
    }
  }
  for (int s = 0; s < kSwitchTagCount; ++s) {
    if (!findTag(node, kSwitchTags[s], &e)) continue;
    const char* text = textAt(e, 1);
    if (!text || !intAt(e, 2, &i1) || !intAt(e, 3, &i2)) {
      badTag(vn, kSwitchTags[s], "a vehicle name, an on value and a trigger");
      continue;
    }
    // Any nonzero on value becomes 1, because Build uses it to pick a column of kSwitchOps. For
    // example (name 5 2) gives on 1 and trigger 2.
    switches[s] = {true, text, static_cast<uint8_t>(i1 != 0), i2};
  }
  struct Mission {
    const char* tag;
    CQValveMissionEntry* entry;
  } missions[] = {{"missionreset", &missionReset}, {"missionabort", &missionAbort},
                  {"missioncomplete", &missionComplete}};
  for (const Mission& m : missions) {
    if (!findTag(node, m.tag, &e)) continue;
    if (intAt(e, 1, &i1))
      *m.entry = {1, i1};
    else
      badTag(vn, m.tag, "a trigger");
  }
  if (findTag(node, "destroy", &e)) {
    if (textAt(e, 1) && intAt(e, 2, &i1))
      destroy = {true, textAt(e, 1), i1, 0};
    else
      badTag(vn, "destroy", "an entity name and a trigger");
  }
  struct Valued {
    const char* tag;
    CQValveNamedEntry* entry;
  } valued[] = {{"setteam", &setTeam}, {"attack_strategy", &attackStrategy}};
  for (const Valued& v : valued) {
    if (!findTag(node, v.tag, &e)) continue;
    // The file puts the number before the trigger but the entry holds the trigger first, hence i2
    // before i1: (name 4 1) gives trigger 1 and value 4.
    if (textAt(e, 1) && intAt(e, 2, &i1) && intAt(e, 3, &i2))
      *v.entry = {true, textAt(e, 1), i2, i1};
    else
      badTag(vn, v.tag, "a name, a number and a trigger");
  }
  if (findTag(node, "update", &e)) {
    if (textAt(e, 1))
      updateName = textAt(e, 1);
    else
      badTag(vn, "update", "a valve name");
  }
  if (findTag(node, "delayupdate", &e)) {
    if (textAt(e, 1) && floatAt(e, 2, &f))
      delayUpdate = {true, textAt(e, 1), f};
    else
      badTag(vn, "delayupdate", "a valve name and a delay");
  }
  static const char* const kLogicWords[4] = {"any_nonzero", "any_zero", "all_nonzero", "all_zero"};
  // Word k sets bit k, so the order of the words must agree with the kValve masks that Build
  // tests. A record may hold several words; Build then uses the first in this order.
  for (int k = 0; k < 4; ++k)
    if (hasWord(node, kLogicWords[k])) logic |= static_cast<uint8_t>(1u << k);
  if (findTag(node, "namelist", &e)) {
    // An item that is not text is reported and left out, so nameList can be shorter than the list
    // in the file.
    for (int32_t k = 1; k <= e.count; ++k) {
      if (const char* text = textAt(e, k))
        nameList.emplace_back(text);
      else
        AiDataReportf("valve \"%s\": namelist item %d is not a valve name", vn, k);
    }
  }
  if (findTag(node, "teleport", &e)) {
    QRdrNode* at = e.item(2);
    float p[3];
    // A size of 4 means three coordinates plus slot 0. They are read into the local p, so a
    // position that fails halfway never reaches the record.
    const bool place = at && at->type == kQRdrList && qRdrListSize(at) == 4 && qRdrNodeFloat(&at->value.list[1], &p[0]) &&
                       qRdrNodeFloat(&at->value.list[2], &p[1]) && qRdrNodeFloat(&at->value.list[3], &p[2]);
    if (textAt(e, 1) && place && floatAt(e, 3, &f) && intAt(e, 4, &i1)) {
      teleport.set = true;
      teleport.name = textAt(e, 1);
      std::memcpy(teleport.position, p, sizeof p);
      teleport.heading = f;
      teleport.trigger = i1;
    } else {
      badTag(vn, "teleport", "an entity name, a position, a heading and a trigger");
    }
  }
  for (int r = 0; r < kRangeTagCount; ++r) {
    if (!findTag(node, kRangeTags[r], &e)) continue;
    if (textAt(e, 1) && floatAt(e, 2, &f) && intAt(e, 3, &i1))
      ranges[r] = {true, textAt(e, 1), i1, f};
    else
      badTag(vn, kRangeTags[r], "a vehicle name, a value and a trigger");
  }
  return true;
}

// Returns null when the valve cannot be had, when it already has a computed value and this record
// asks for another, or when the new value cannot be allocated. A single action that fails is only
// reported, and the valve is still returned.
CQValve* CQValveRecord::Build(const char* valveName) const {
  // Finding or creating by name lets a record refer to a valve whose own record comes later in the
  // file.
  CQValve* valve = CQValve::GetOrCreate(valveName);
  const char* vn = valveName ? valveName : "";
  if (!valve) {
    AiDataReportf("Failed to create valve \"%s\"", vn);
    return nullptr;
  }
  if (logic) {
    // A logic word without names is reported, and the valve keeps the value it has while the rest
    // of the record is built.
    if (nameList.empty()) {
      AiDataReportf("Expected non empty namelist for valve \"%s\"", vn);
    } else if (!valve->value->IsPlain()) {
      AiDataReportf("Conflicting definition for valve \"%s\"", vn);
      AiDataReportf("Failed to create valve \"%s\"", vn);
      return nullptr;
    } else {
      std::vector<CQValve*> listed;
      bool missing = false;
      for (const std::string& name : nameList) {
        CQValve* v = CQValve::GetOrCreate(name.c_str());
        if (v)
          listed.push_back(v);
        else
          missing = true;
      }
      // The valves that were found are still used, so the result is worked out over a shorter
      // list.
      if (missing) AiDataReportf("Could not locate all valves in namelist for valve \"%s\"", vn);
      CQValveValue* holder = nullptr;
      if (logic & kValveAnyNonzero)
        holder = new (std::nothrow) CQValveAnyNonzero(listed);
      else if (logic & kValveAnyZero)
        holder = new (std::nothrow) CQValveAnyZero(listed);
      else if (logic & kValveAllNonzero)
        holder = new (std::nothrow) CQValveAllNonzero(listed);
      else
        holder = new (std::nothrow) CQValveAllZero(listed);
      if (!holder) {
        AiDataReportf("Failed to create valve \"%s\"", vn);
        return nullptr;
      }
      // The old value is deleted only once its replacement exists, so a failed allocation above
      // leaves the valve with a usable value.
      delete valve->value;
      valve->value = holder;
      // A computed value is worked out when it is read, so nothing would tell this valve's actions
      // that it may have changed. Each listed valve therefore gets an update action that notifies
      // this one. A name listed twice counts twice and notifies twice.
      for (CQValve* v : listed)
        attachOrReport(v, new (std::nothrow) CQValveUpdateAction(valve),
                       "Failed to create update on valve \"%s\" for valve \"%s\"", v->GetName(), vn);
    }
  } else if (!nameList.empty()) {
    AiDataReportf("Expected no namelist for valve \"%s\"", vn);
  }
  // Comes after the exchange of the value object, which would throw away a number set earlier, and
  // before this record's own actions are attached.
  if (hasValue) valve->value->Set(value);

  if (!soundName.empty()) {
    QSound* sound = qSndFind(soundName.c_str());
    CQValveAction* action = nullptr;
    // An unknown sound leaves the action null, which attachOrReport turns into the report.
    if (sound)
      action = soundOnce ? new (std::nothrow) CQValveSoundOnceAction(sound, soundTrigger)
                         : new (std::nothrow) CQValveSoundAction(sound, soundTrigger);
    attachOrReport(valve, action, "Failed to get sound \"%s\" for valve \"%s\"", soundName.c_str(), vn);
  }
  if (!animName.empty()) {
    QAnimDef* def = qEffAnimFindByName(animName.c_str());
    CQValveAction* action = nullptr;
    if (def)
      action = animOnce ? new (std::nothrow) CQValveAnimOnceAction(def, animTrigger)
                        : new (std::nothrow) CQValveAnimAction(def, animTrigger);
    attachOrReport(valve, action, "Failed to get animation \"%s\" for valve \"%s\"", animName.c_str(), vn);
  }
  // Stops at kRetreatHealth, the last row of kSwitchOps; shutdown is handled separately below.
  for (int s = 0; s <= kRetreatHealth; ++s) {
    const CQValveSwitchEntry& entry = switches[s];
    if (!entry.set) continue;
    // Looked up once and kept in the action, so the vehicle must already have a controller with
    // parameters when the file is loaded.
    CQAiParams* params = aiParamsOf(entry.name.c_str());
    CQValveAction* action =
        params ? new (std::nothrow) CQValveSwitchAction(params, kSwitchOps[s][entry.on ? 1 : 0], entry.trigger)
               : nullptr;
    attachOrReport(valve, action, "Failed to create %s on vehicle \"%s\" for valve \"%s\"", kSwitchWords[s],
                   entry.name.c_str(), vn);
  }
  // Carries the name rather than a pointer, so the vehicle need not exist yet at load.
  if (switches[kShutdown].set) {
    const CQValveSwitchEntry& entry = switches[kShutdown];
    attachOrReport(valve, new (std::nothrow) CQValveShutdownAction(entry.name, entry.on, entry.trigger),
                   "Failed to create shutdown on vehicle \"%s\" for valve \"%s\"", entry.name.c_str(), vn);
  }
  if (destroy.set)
    attachOrReport(valve, new (std::nothrow) CQValveDestroyAction(destroy.name, destroy.trigger),
                   "Failed to create destroy on entity \"%s\" for valve \"%s\"", destroy.name.c_str(), vn);
  if (setTeam.set)
    attachOrReport(valve, new (std::nothrow) CQValveSetTeamAction(setTeam.name, setTeam.trigger, setTeam.value),
                   "Failed to create setteam on entity \"%s\" for valve \"%s\"", setTeam.name.c_str(), vn);
  if (attackStrategy.set)
    attachOrReport(valve,
                   new (std::nothrow)
                       CQValveStrategyAction(attackStrategy.name, attackStrategy.trigger, attackStrategy.value),
                   "Failed to create attack_strategy on entity \"%s\" for valve \"%s\"", attackStrategy.name.c_str(),
                   vn);
  if (teleport.set)
    attachOrReport(valve, new (std::nothrow) CQValveTeleportAction(teleport),
                   "Failed to create teleport on entity \"%s\" for valve \"%s\"", teleport.name.c_str(), vn);
  for (int r = 0; r < kRangeTagCount; ++r) {
    const CQValveRangeEntry& entry = ranges[r];
    if (!entry.set) continue;
    CQAiParams* params = aiParamsOf(entry.name.c_str());
    // This range is kept squared in the parameter block: 50 in the file is stored as 2500. The
    // other ranges go in as written.
    const float v = r == kLeaveNetRange ? entry.value * entry.value : entry.value;
    CQValveAction* action =
        params ? new (std::nothrow) CQValveSetAction(params, kRangeFields[r], v, entry.trigger) : nullptr;
    attachOrReport(valve, action, "Failed to create %s on \"%s\" for valve \"%s\"", kRangeTags[r],
                   entry.name.c_str(), vn);
  }
  // A mission reset cannot run inside a mission; reported so the data can be mended.
  if (missionReset.set) AiDataReportf("Failed to create mission reset for valve \"%s\"", vn);
  if (missionAbort.set)
    attachOrReport(valve, new (std::nothrow) CQValveMissionAction(MissionValveAbort, missionAbort.trigger),
                   "Failed to create mission abort for valve \"%s\"", vn);
  if (missionComplete.set) {
    // Completion by valve is refused by the mission at run time: said here
    // too, at load, so a file relying on it does not fail silently.
    AiDataReportf("valve \"%s\": missioncomplete does not complete the mission", vn);
    attachOrReport(valve, new (std::nothrow) CQValveMissionAction(MissionValveComplete, missionComplete.trigger),
                   "Failed to create mission complete for valve \"%s\"", vn);
  }
  if (!updateName.empty()) {
    CQValve* target = CQValve::GetOrCreate(updateName.c_str());
    attachOrReport(valve, target ? new (std::nothrow) CQValveUpdateAction(target) : nullptr,
                   "Failed to create update on valve \"%s\" for valve \"%s\"", updateName.c_str(), vn);
  }
  if (delayUpdate.set) {
    CQValve* target = CQValve::GetOrCreate(delayUpdate.name.c_str());
    attachOrReport(valve, target ? new (std::nothrow) CQValveDelayAction(target, delayUpdate.delay) : nullptr,
                   "Failed to create delayed update on valve \"%s\" for valve \"%s\"", delayUpdate.name.c_str(), vn);
  }
  return valve;
}

// ---- the file ----

CQValveFile::CQValveFile() : CQRecordFile("valves", 128, 0, true, new CQValveRecord) {}

// The out pointer must be a FILE*. Writes just the name with an empty list, not the record's
// fields, and returns 1 on success or 0 for a null argument or a failed print.
int32_t CQValveFile::WriteRecord(const CQFileRecord*, void* out, const char* name) {
  if (!out || !name) return 0;
  return std::fprintf(static_cast<FILE*>(out), "  %s ( )\n", name) > 0 ? 1 : 0;
}

// The cast relies on the constructor handing the base class a CQValveRecord as its record. Null
// tells the caller that the node gave no record.
CQFileRecord* CQValveFile::ParseRecord(CQFileRecord* into, QRdrNode* node, const char* name) {
  auto* record = static_cast<CQValveRecord*>(into);
  return record->Parse(node, name) ? record : nullptr;
}

// Made on the first call and shared by all callers after that.
CQValveFile& ValveFile() {
  static CQValveFile file;
  return file;
}

void ValveFileLoad() {
  CQValveFile& file = ValveFile();
  // Records are read only between this call and Release; the loop has no early return, so the two
  // stay paired.
  file.Acquire();
  const int32_t count = file.GetRecordCount();
  for (int32_t i = 0; i < count; ++i) {
    const char* name = nullptr;
    CQFileRecord* record = file.GetRecordAt(i, &name);
    if (!name) {
      AiDataReportf("%s: record %d has no name", file.FileName(), i);
      continue;
    }
    // Build reports its own failures.
    if (record) static_cast<CQValveRecord*>(record)->Build(name);
  }
  file.Release();
}

// ---- computed values ----

int32_t CQValveNameListValue::Get() {
  // Guards against valves that list each other. If A lists B and B lists A, reading A reads B,
  // which reads A again; that inner read gives 0 and ends the recursion instead of overflowing the
  // stack.
  if (computing) return 0;
  computing = true;
  int32_t nonzero = 0;
  for (CQValve* v : valves)
    if (v->GetValue() != 0) ++nonzero;
  computing = false;
  // The count and the size are enough for all four rules: values 3, 0 and -1 give Decide(2, 3),
  // and 2 being less than 3 shows that a zero is present.
  return Decide(nonzero, static_cast<int32_t>(valves.size()));
}

// Reads team as a row of 5-bit groups, each naming one bit of the mask. Team 35 is 1 * 32 + 3: the
// first group sets bit 3 and the next sets bit 1, so teamMask and friendMask are 10 and enemyMask
// is 0xFFFFFFF4. Bit 0 is kept out of both the friend and the enemy mask, so team 0 has teamMask
// 1, no friends, and every other bit as an enemy.
void ValveTeamMasks(uint32_t team, uint32_t* teamMask, uint32_t* friendMask, uint32_t* enemyMask) {
  uint32_t mask = 1u << (team % 32);
  while ((team >>= 5) != 0) mask |= 1u << (team % 32);
  *teamMask = mask;
  *friendMask = mask & ~1u;
  *enemyMask = ~*friendMask & ~1u;
}

// ---- actions ----

void CQValveSoundAction::OnValveChanged(CQValve* valve) {
  if (Fires(valve) && sound) qSndPlayAt(sound, 1.0f, nullptr, nullptr);
}

void CQValveSoundOnceAction::OnValveChanged(CQValve* valve) {
  if (!Fires(valve) || !sound) return;
  qSndPlayAt(sound, 1.0f, nullptr, nullptr);
  // Clearing the pointer is what makes this happen once: the action stays attached but returns
  // early from now on. A change that does not fire leaves the one play unspent.
  sound = nullptr;
}

void CQValveAnimAction::OnValveChanged(CQValve* valve) {
  static const float still[3] = {0, 0, 0};
  if (Fires(valve) && def) qEffAnimStartOnNode(def, nullptr, still);
}

void CQValveAnimOnceAction::OnValveChanged(CQValve* valve) {
  static const float still[3] = {0, 0, 0};
  if (!Fires(valve) || !def) return;
  qEffAnimStartOnNode(def, nullptr, still);
  // Spent in the same way as the sound that plays once.
  def = nullptr;
}

void CQValveSwitchAction::OnValveChanged(CQValve* valve) {
  if (Fires(valve) && params && op) op(params);
}

void CQValveSetAction::OnValveChanged(CQValve* valve) {
  // The value is written as Build prepared it, so no squaring belongs here.
  if (Fires(valve) && params) params->block.*field = value;
}

void CQValveShutdownAction::OnValveChanged(CQValve* valve) {
  if (!Fires(valve)) return;
  // Looked up at each firing, so a name that matches nothing at that moment, or something other
  // than a Trov, is passed over without a report.
  CQTargetable* t = FindTargetableByName(name.c_str());
  if (CQTrov* trov = t ? t->AsTrov() : nullptr) TrovSetShutdown(trov, on ? 1 : 0);
}

void CQValveDestroyAction::OnValveChanged(CQValve* valve) {
  if (!Fires(valve)) return;
  if (CQTargetable* t = FindTargetableByName(name.c_str())) t->Destroy();
}

void CQValveSetTeamAction::OnValveChanged(CQValve* valve) {
  if (!Fires(valve)) return;
  CQTargetable* t = FindTargetableByName(name.c_str());
  if (!t) return;
  // Read as unsigned: a negative team would never run out of 5-bit groups.
  ValveTeamMasks(static_cast<uint32_t>(team), &t->teamMask, &t->friendMask, &t->enemyMask);
  // The masks have just changed, so relations worked out from the old ones no longer hold.
  teamRelationsCurrent = false;
}

void CQValveStrategyAction::OnValveChanged(CQValve* valve) {
  if (!Fires(valve)) return;
  // Unlike the switch actions, this finds the parameters when it fires, so it reaches whichever
  // vehicle and controller go by the name at that time.
  if (CQAiParams* params = aiParamsOf(name.c_str())) params->block.attackStrategy = strategy;
}

CQValveTeleportAction::CQValveTeleportAction(const CQValveTeleportEntry& entry)
    : CQValveTriggeredAction(entry.trigger), name(entry.name), heading(entry.heading) {
  std::memcpy(position, entry.position, sizeof position);
}

void CQValveTeleportAction::OnValveChanged(CQValve* valve) {
  if (!Fires(valve)) return;
  CQEntity* e = qEntFindByName(name.c_str());
  CQTargetable* t = e ? static_cast<CQTargetable*>(e->InterfaceC()) : nullptr;
  CQVehicle* vehicle = t ? t->AsVehicle() : nullptr;
  if (!vehicle) return;
  const QVec3 at{position[0], position[1], position[2]};
  vehicle->SetPlacement(&at, heading);
  // The vehicle is placed first so that an AI pilot takes up its newest order from the new
  // position. A vehicle without an AI pilot is only moved.
  CQController* c = vehicle->GetController();
  if (c && c->GetParameters())
    if (CQAiPilot* pilot = c->AsAiPilot()) AiPilotResumeNewestOrder(pilot);
}

void CQValveMissionAction::OnValveChanged(CQValve* valve) {
  if (Fires(valve) && op) op();
}

// Has no trigger test and sets no value: every change of the source valve makes the target notify
// its own actions.
void CQValveUpdateAction::OnValveChanged(CQValve*) {
  if (target) target->Notify();
}

void CQValveDelayAction::OnValveChanged(CQValve* valve) {
  if (!target || !valve) return;
  // The source's value is taken now, not when the delay ends. If the valve becomes 2 at time 10
  // with a delay of 5, the target gets 2 after time 15, even if the source has moved on to 7. Each
  // change queues an update of its own.
  auto* timed = new (std::nothrow) CQValveTimedUpdate(target, valve->GetValue(), MissionGetTime() + delay);
  // Once accepted, the update frees itself in Tick; a refused one is still owned here.
  if (timed && !ValveAddPendingAction(timed)) delete timed;
}

bool CQValveTimedUpdate::Tick(float now) {
  // The comparison is strict, so a tick at exactly the due time still waits.
  if (!(due < now)) return false;
  if (target) target->SetValue(value);
  // The object must have come from new, and no member may be touched after this. The true result
  // tells the caller that the pointer is dead and must be dropped.
  delete this;
  return true;
}
