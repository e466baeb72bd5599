// The parameter states an AI net's node tags put on the way to a link's
// target (speed, waits, valves, sound, gate, shunt, valve union and
// assignment, the combat switches), the mobile-field-base wait node, and
// the face-successor state.
#pragma once

#include <cstdint>
#include <vector>

#include "AiState.h"
#include "Valve.h"

struct QSound;

// Hands the order over to the active route's next step from def, else to
// next; sets the advanced flag first.
void AiPassOn(CQAiState* state, CQAiLinkedStateDef* def);

class CQAiSpeedStateDef : public CQAiLinkedStateDef {
 public:
  explicit CQAiSpeedStateDef(float value) : value(value) {}
  CQAiState* CreateState(void* buffer, CQAiOrder* order) override;
  float value;
};

// Leaves once the clock is strictly past the entry time plus seconds.
class CQAiWaitIntervalStateDef : public CQAiLinkedStateDef {
 public:
  explicit CQAiWaitIntervalStateDef(float seconds) : seconds(seconds) {}
  CQAiState* CreateState(void* buffer, CQAiOrder* order) override;
  float seconds;
};

// Leaves once the clock is strictly past an absolute mission time.
class CQAiWaitTimeStateDef : public CQAiLinkedStateDef {
 public:
  explicit CQAiWaitTimeStateDef(float time) : time(time) {}
  CQAiState* CreateState(void* buffer, CQAiOrder* order) override;
  float time;
};

// Entered only while the valve holds the expected value; its score is the
// successor's cut to an integer.
class CQAiValveStateDef : public CQAiLinkedStateDef {
 public:
  CQAiValveStateDef(CQValve* valve, int32_t expected) : valve(valve), expected(expected) {}
  bool CanEnter(CQAiPilot* pilot, CQAiStateDef* from) override;
  float ScoreWithHeading(CQAiPilot* pilot, CQAiStateDef* from, CQAiHeadingRequest& request) override;
  CQAiState* CreateState(void* buffer, CQAiOrder* order) override;
  CQValve* valve;
  int32_t expected;
};

class CQAiSoundStateDef : public CQAiLinkedStateDef {
 public:
  explicit CQAiSoundStateDef(QSound* sound) : sound(sound) {}
  CQAiState* CreateState(void* buffer, CQAiOrder* order) override;
  QSound* sound;
};

// Admits only the vehicle whose scene node carries the gate's name.
class CQAiGateStateDef : public CQAiLinkedStateDef {
 public:
  explicit CQAiGateStateDef(const char* name);
  ~CQAiGateStateDef() override;
  CQAiGateStateDef(const CQAiGateStateDef&) = delete;
  CQAiGateStateDef& operator=(const CQAiGateStateDef&) = delete;
  bool CanEnter(CQAiPilot* pilot, CQAiStateDef* from) override;
  float ScoreWithHeading(CQAiPilot* pilot, CQAiStateDef* from, CQAiHeadingRequest& request) override;
  CQAiState* CreateState(void* buffer, CQAiOrder* order) override;
  const char* GateName() const { return name; }

 private:
  char* name = nullptr;
};

// Lets an active route take over at this point.
class CQAiShuntStateDef : public CQAiLinkedStateDef {
 public:
  CQAiState* CreateState(void* buffer, CQAiOrder* order) override;
};

// Entered while any of its conditions holds; score as the valve state's.
class CQAiValveUnionStateDef : public CQAiLinkedStateDef {
 public:
  explicit CQAiValveUnionStateDef(const std::vector<CQValveCondition>& conditions) : conditions(conditions) {}
  bool CanEnter(CQAiPilot* pilot, CQAiStateDef* from) override;
  float ScoreWithHeading(CQAiPilot* pilot, CQAiStateDef* from, CQAiHeadingRequest& request) override;
  CQAiState* CreateState(void* buffer, CQAiOrder* order) override;
  std::vector<CQValveCondition> conditions;
};

class CQAiValveAssignStateDef : public CQAiLinkedStateDef {
 public:
  CQAiValveAssignStateDef(CQValve* valve, int32_t value) : valve(valve), value(value) {}
  CQAiState* CreateState(void* buffer, CQAiOrder* order) override;
  CQValve* valve;
  int32_t value;
};

// The main state of a mobile-field-base wait node: link 0 once time runs
// out, link 1 once the valve reaches the number.
class CQAiMcbWaitStateDef : public CQAiBranchStateDef {
 public:
  CQAiMcbWaitStateDef(const char* name, const QVec3& position, const int32_t* linkIndexes, int32_t linkCount,
                      CQValve* valve, int32_t number, float time);
  CQAiState* CreateState(void* buffer, CQAiOrder* order) override;
  CQValve* valve;
  int32_t number;
  float time;
};

// Turns the vehicle toward its successor before going on.
class CQAiFaceStateDef : public CQAiLinkedStateDef {
 public:
  CQAiState* CreateState(void* buffer, CQAiOrder* order) override;
};

// The pilot's combat switches.
using AiPilotAction = void (*)(CQAiPilot* pilot);
void AiSetScanAimOn(CQAiPilot* pilot);
void AiSetScanAimOff(CQAiPilot* pilot);
void AiSetScanHitOn(CQAiPilot* pilot);
void AiSetScanHitOff(CQAiPilot* pilot);
void AiSetScanTimeOn(CQAiPilot* pilot);
void AiSetScanTimeOff(CQAiPilot* pilot);
// Can-leave also cancels a pending re-enable.
void AiSetCanLeaveOn(CQAiPilot* pilot);
void AiSetCanLeaveOff(CQAiPilot* pilot);

// Calls its actions on the pilot in order and goes on, in one frame.
class CQAiSwitchStateDef : public CQAiLinkedStateDef {
 public:
  explicit CQAiSwitchStateDef(int32_t reserve) { actions.reserve(reserve > 0 ? static_cast<size_t>(reserve) : 0); }
  void AddAction(AiPilotAction action) { actions.push_back(action); }
  CQAiState* CreateState(void* buffer, CQAiOrder* order) override;
  std::vector<AiPilotAction> actions;
};
