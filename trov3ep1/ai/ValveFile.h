// The mission's valve file: for each named valve its initial value, whether
// its value is computed from other valves, and the actions that run when it
// changes (sounds, animations, AI switches and ranges, shutdowns, destruction,
// team changes, teleports, mission ends, immediate and delayed updates).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AiParams.h"
#include "ReaderFile.h"
#include "Valve.h"

struct QSound;
struct QAnimDef;
class CQAiPilot;

// "scan_aim" and the other switch tags, and "shutdown".
struct CQValveSwitchEntry {
  bool set = false;
  std::string name;
  uint8_t on = 0;
  int32_t trigger = 0;
  bool operator==(const CQValveSwitchEntry&) const = default;
};
struct CQValveMissionEntry {
  uint8_t set = 0;
  int32_t trigger = 0;
  bool operator==(const CQValveMissionEntry&) const = default;
};
// "destroy" (no value), "setteam" and "attack_strategy".
struct CQValveNamedEntry {
  bool set = false;
  std::string name;
  int32_t trigger = 0;
  int32_t value = 0;
  bool operator==(const CQValveNamedEntry&) const = default;
};
struct CQValveDelayEntry {
  bool set = false;
  std::string name;
  float delay = 0.0f;
  bool operator==(const CQValveDelayEntry&) const = default;
};
struct CQValveTeleportEntry {
  bool set = false;
  std::string name;
  int32_t trigger = 0;
  float position[3] = {0, 0, 0};
  float heading = 0.0f;
  bool operator==(const CQValveTeleportEntry&) const = default;
};
// The eight range tags.
struct CQValveRangeEntry {
  bool set = false;
  std::string name;
  int32_t trigger = 0;
  float value = 0.0f;
  bool operator==(const CQValveRangeEntry&) const = default;
};

// Bits of CQValveRecordFields::logic.
constexpr uint8_t kValveAnyNonzero = 0x01;
constexpr uint8_t kValveAnyZero = 0x02;
constexpr uint8_t kValveAllNonzero = 0x04;
constexpr uint8_t kValveAllZero = 0x08;

// Switch entries by tag, in the order their actions are built.
enum CQValveSwitchTag { kScanAim, kScanHit, kScanTime, kCanLeave, kRetreatDist, kRetreatTime, kRetreatHealth,
                        kShutdown, kSwitchTagCount };
// The file's tag of switch entry s ("scan_aim", ...).
extern const char* const kValveSwitchTags[kSwitchTagCount];
// Range entries by tag, in the order their actions are built.
enum CQValveRangeTag { kLeaveNetRange, kAttackRadius, kApproachRange, kMinRange, kScanDelayMin, kScanDelayMax,
                       kScanDurationMin, kScanDurationMax, kRangeTagCount };

struct CQValveRecordFields {
  uint8_t hasValue = 0;
  int32_t value = 0;
  std::string soundName;
  int32_t soundTrigger = 0;
  uint8_t soundOnce = 0;
  std::string animName;
  int32_t animTrigger = 0;
  uint8_t animOnce = 0;
  CQValveSwitchEntry switches[kSwitchTagCount];
  CQValveMissionEntry missionComplete, missionAbort, missionReset;
  CQValveNamedEntry destroy, setTeam, attackStrategy;
  std::string updateName;
  CQValveDelayEntry delayUpdate;
  uint8_t logic = 0;
  std::vector<std::string> nameList;
  CQValveTeleportEntry teleport;
  CQValveRangeEntry ranges[kRangeTagCount];
  bool operator==(const CQValveRecordFields&) const = default;
};

class CQValveRecord : public CQFileRecord, public CQValveRecordFields {
 public:
  CQFileRecord* Clone() const override { return new CQValveRecord(*this); }
  bool Equals(const CQFileRecord& other) const override;
  void CopyFrom(const CQFileRecord& other) override;

  // Every field back to zero, null or empty.
  void Reset();
  // Resets, then reads the record's tags; a tag with elements of the wrong
  // count or type is reported and left out. False for a node that is no list.
  bool Parse(QRdrNode* node, const char* valveName);
  // Turns the record into the valve's settings and actions; null (reported)
  // when the valve cannot be made or is defined twice as a logic valve.
  CQValve* Build(const char* valveName) const;
};

class CQValveFile : public CQRecordFile {
 public:
  CQValveFile();
  // out: a FILE*. Writes the name and an empty list.
  int32_t WriteRecord(const CQFileRecord* record, void* out, const char* name) override;
  CQFileRecord* ParseRecord(CQFileRecord* into, QRdrNode* node, const char* name) override;
};

CQValveFile& ValveFile();
// Builds every record of the valve file in file order.
void ValveFileLoad();

// The team masks a team number gives: its low five bits, then each further
// group of five bits, name a team.
void ValveTeamMasks(uint32_t team, uint32_t* teamMask, uint32_t* friendMask, uint32_t* enemyMask);

// ---- computed values ----

class CQValveNameListValue : public CQValveValue {
 public:
  explicit CQValveNameListValue(std::vector<CQValve*> listed) : valves(std::move(listed)) {}
  // Computed from the listed valves at every call. Logic valves may list
  // each other: a value asked for again while it is being computed answers 0
  // there, so the cycle ends.
  int32_t Get() override;
  std::vector<CQValve*> valves;

 protected:
  virtual int32_t Decide(int32_t nonzero, int32_t total) const = 0;

 private:
  bool computing = false;
};
class CQValveAnyNonzero : public CQValveNameListValue {
 public:
  using CQValveNameListValue::CQValveNameListValue;

 protected:
  int32_t Decide(int32_t nonzero, int32_t) const override { return nonzero > 0 ? 1 : 0; }
};
class CQValveAnyZero : public CQValveNameListValue {
 public:
  using CQValveNameListValue::CQValveNameListValue;

 protected:
  int32_t Decide(int32_t nonzero, int32_t total) const override { return nonzero < total ? 1 : 0; }
};
class CQValveAllNonzero : public CQValveNameListValue {
 public:
  using CQValveNameListValue::CQValveNameListValue;

 protected:
  int32_t Decide(int32_t nonzero, int32_t total) const override { return nonzero == total ? 1 : 0; }
};
class CQValveAllZero : public CQValveNameListValue {
 public:
  using CQValveNameListValue::CQValveNameListValue;

 protected:
  int32_t Decide(int32_t nonzero, int32_t) const override { return nonzero == 0 ? 1 : 0; }
};

// ---- actions ----

// An action that fires when its valve's value equals its trigger.
class CQValveTriggeredAction : public CQValveAction {
 public:
  explicit CQValveTriggeredAction(int32_t trigger) : trigger(trigger) {}
  bool Fires(CQValve* valve) const { return valve && valve->GetValue() == trigger; }
  int32_t trigger;
};

class CQValveSoundAction : public CQValveTriggeredAction {
 public:
  CQValveSoundAction(QSound* sound, int32_t trigger) : CQValveTriggeredAction(trigger), sound(sound) {}
  void OnValveChanged(CQValve* valve) override;
  QSound* sound;
};
class CQValveSoundOnceAction : public CQValveSoundAction {
 public:
  using CQValveSoundAction::CQValveSoundAction;
  void OnValveChanged(CQValve* valve) override;
};
class CQValveAnimAction : public CQValveTriggeredAction {
 public:
  CQValveAnimAction(QAnimDef* def, int32_t trigger) : CQValveTriggeredAction(trigger), def(def) {}
  void OnValveChanged(CQValve* valve) override;
  QAnimDef* def;
};
class CQValveAnimOnceAction : public CQValveAnimAction {
 public:
  using CQValveAnimAction::CQValveAnimAction;
  void OnValveChanged(CQValve* valve) override;
};

using CQValveSwitchOp = void (*)(CQAiParams* params);
class CQValveSwitchAction : public CQValveTriggeredAction {
 public:
  CQValveSwitchAction(CQAiParams* params, CQValveSwitchOp op, int32_t trigger)
      : CQValveTriggeredAction(trigger), params(params), op(op) {}
  void OnValveChanged(CQValve* valve) override;
  CQAiParams* params;
  CQValveSwitchOp op;
};
class CQValveSetAction : public CQValveTriggeredAction {
 public:
  CQValveSetAction(CQAiParams* params, float CQAiParamBlock::*field, float value, int32_t trigger)
      : CQValveTriggeredAction(trigger), params(params), field(field), value(value) {}
  void OnValveChanged(CQValve* valve) override;
  CQAiParams* params;
  float CQAiParamBlock::*field;
  float value;
};
class CQValveShutdownAction : public CQValveTriggeredAction {
 public:
  CQValveShutdownAction(std::string name, uint8_t on, int32_t trigger)
      : CQValveTriggeredAction(trigger), name(std::move(name)), on(on) {}
  void OnValveChanged(CQValve* valve) override;
  std::string name;
  uint8_t on;
};
class CQValveDestroyAction : public CQValveTriggeredAction {
 public:
  CQValveDestroyAction(std::string name, int32_t trigger) : CQValveTriggeredAction(trigger), name(std::move(name)) {}
  void OnValveChanged(CQValve* valve) override;
  std::string name;
};
class CQValveSetTeamAction : public CQValveTriggeredAction {
 public:
  CQValveSetTeamAction(std::string name, int32_t trigger, int32_t team)
      : CQValveTriggeredAction(trigger), name(std::move(name)), team(team) {}
  void OnValveChanged(CQValve* valve) override;
  std::string name;
  int32_t team;
};
class CQValveStrategyAction : public CQValveTriggeredAction {
 public:
  CQValveStrategyAction(std::string name, int32_t trigger, int32_t strategy)
      : CQValveTriggeredAction(trigger), name(std::move(name)), strategy(strategy) {}
  void OnValveChanged(CQValve* valve) override;
  std::string name;
  int32_t strategy;
};
class CQValveTeleportAction : public CQValveTriggeredAction {
 public:
  CQValveTeleportAction(const CQValveTeleportEntry& entry);
  void OnValveChanged(CQValve* valve) override;
  std::string name;
  float position[3];
  float heading;
};
class CQValveMissionAction : public CQValveTriggeredAction {
 public:
  CQValveMissionAction(void (*op)(), int32_t trigger) : CQValveTriggeredAction(trigger), op(op) {}
  void OnValveChanged(CQValve* valve) override;
  void (*op)();
};
// Runs on every change: notifies the target valve.
class CQValveUpdateAction : public CQValveAction {
 public:
  explicit CQValveUpdateAction(CQValve* target) : target(target) {}
  void OnValveChanged(CQValve* valve) override;
  CQValve* target;
};
// Runs on every change: the target takes this valve's value after the delay.
class CQValveDelayAction : public CQValveAction {
 public:
  CQValveDelayAction(CQValve* target, float delay) : target(target), delay(delay) {}
  void OnValveChanged(CQValve* valve) override;
  CQValve* target;
  float delay;
};
// A pending update: sets the target once the due time has passed. The
// pending list only unlinks finished actions, so a finished one deletes itself.
class CQValveTimedUpdate : public CQValveAction {
 public:
  CQValveTimedUpdate(CQValve* target, int32_t value, float due) : target(target), value(value), due(due) {}
  bool Tick(float now) override;
  CQValve* target;
  int32_t value;
  float due;
};
