// The AI parameter block every AI pilot, AI vehicle record and player
// controller carries, the triggers that set mission valves when conditions on
// the vehicle become true, and the region lookups the radar uses.
#pragma once

#include <cstdint>
#include <list>

class CQAiNetwork;
class CQAiPilot;
class CQController;
class CQValve;
class CQVehicle;
struct CQTargetRef;

// Bits of flag byte 0.
constexpr uint8_t kAiLeaveOutsideLeash = 0x01;
constexpr uint8_t kAiLeaveAfterDeadline = 0x02;
constexpr uint8_t kAiLeaveBelowHealth = 0x04;
constexpr uint8_t kAiLeaveBelowSecondHealth = 0x08;
constexpr uint8_t kAiFaceThreatEndsOnClear = 0x40;
constexpr uint8_t kAiCanConfigure = 0x80;
// Bits of flag byte 2.
constexpr uint8_t kAiAcceptsCommands = 0x02;

// 59 32-bit words. Fields named ...Range with a comment "squared" hold a
// distance squared; files and the editor use plain distances.
struct CQAiParamBlock {
  int32_t netId;
  float startPosition[3];
  float heading;  // radians
  int32_t team;
  float activationRange;  // squared
  float leaveNetRange;    // squared
  float leashRange;       // squared
  float approachRange;
  float minRange;
  float paramsValue7;
  float paramsValue8;
  float paramsValue9;
  int32_t mayLeaveNet;
  int32_t attackStrategy;
  float attackRadius;
  float p2Value6;
  float p2Value7;  // seconds
  float leaveHealth;
  int32_t p6Value1;
  float p6Value2;  // seconds
  int32_t p6Value3;
  int32_t p6Value4;
  float scanDelayMin;  // seconds, the four scan times
  float scanDelayMax;
  float scanDurationMin;
  float scanDurationMax;
  float scanRange;  // squared
  float p3Value6;
  float p5Value1;
  int32_t p5Value3;
  float p5Value2;
  int32_t alwaysActive;
  int32_t activateOnContact;
  float p4Value3;
  float p4Value4;
  int32_t scanOnAim;
  int32_t scanOnHit;
  int32_t scanOnTime;
  int32_t scanKind;  // 0 the ground face-threat state, 1 the jumping one
  float aimScanInterval;  // seconds
  float p9Value2;
  float hitScanInterval;  // seconds
  float p9Value5;
  float p10Value1;
  int32_t p10Value2;
  float p11Value1;
  int32_t chassisId;  // -1: none
  int32_t skin;
  float targetValue[8];
  uint8_t flags[4];  // the fourth byte is not read
};
static_assert(sizeof(CQAiParamBlock) == 59 * 4, "the parameter block is 59 words");

// The program's default block.
extern const CQAiParamBlock kAiParamDefaults;

// Values the behaviour states read that have no word of their own; each
// shares a word that only those states read.
enum class CQAiParamRole {
  StationRadius,
  CircleSpeed,         // a fraction of the maximum speed
  EscortNearDistance,
  EscortRangeSquared,  // stored squared as it stands
  FarTravelDistance,
  NearTravelDistance,
  JumpCeiling,         // a world height
};
struct CQAiParamRoleWord {
  CQAiParamRole role;
  int32_t word;  // index into the block
};
extern const CQAiParamRoleWord kAiParamRoleWords[7];

// One set of conditions and the valve set when one of them holds.
struct CQAiTrigger {
  // Bits of flags.
  static constexpr uint8_t kEnabled = 0x01;
  static constexpr uint8_t kValue = 0x02;  // the value given to the valve
  static constexpr uint8_t kControllerHealth = 0x04;
  static constexpr uint8_t kHitRecently = 0x08;
  static constexpr uint8_t kVehicleHealth = 0x10;
  static constexpr uint8_t kHeat = 0x20;
  static constexpr uint8_t kSight = 0x40;
  static constexpr uint8_t kNear = 0x80;
  // Bits of regionBits.
  static constexpr uint8_t kInside = 0x01;
  static constexpr uint8_t kOutside = 0x02;

  CQAiTrigger() = default;
  // Bound to the valve of that name, created when missing.
  explicit CQAiTrigger(const char* valveName);
  CQAiTrigger(const char* valveName, const CQAiTrigger& conditions);
  CQAiTrigger(const CQAiTrigger& conditions, CQValve* valve);
  CQAiTrigger(const CQAiTrigger&) = default;
  CQAiTrigger& operator=(const CQAiTrigger&) = default;

  // The valve belongs to the valve list; the trigger only forgets it.
  void ClearValve() { valve = nullptr; }
  // The conditions agree (the valve is not compared).
  bool SameConditions(const CQAiTrigger& other) const;

  float controllerHealth = 0.25f;
  float vehicleHealth = 0.1f;
  float heat = 0.8f;
  float sightRange = 0.0f;    // squared
  float nearRange = 3600.0f;  // squared
  CQAiNetwork* region = nullptr;
  uint8_t flags = 0;
  uint8_t regionBits = 0;
  CQValve* valve = nullptr;
};

// The nearest enemy contact, looked up once per evaluation pass and shared
// with the caller.
struct CQAiContactCache {
  bool valid = false;
  CQTargetRef* contact = nullptr;
};

// The vehicle's first contact on an enemy team; null without one.
CQTargetRef* AiNearestEnemyContact(CQVehicle* vehicle);

class CQAiTriggerList {
 public:
  void Add(const CQAiTrigger& trigger);
  void AddForValve(const char* valveName);
  // The conditions of the first trigger bound to a valve of exactly that
  // name; null when none.
  CQAiTrigger* FindByValveName(const char* name);
  bool Equals(const CQAiTriggerList& other) const;
  // Evaluates every trigger in order (see the .cpp).
  void Evaluate(CQController* controller, CQVehicle* vehicle, CQAiContactCache* cache);
  void Clear() { items.clear(); }
  bool Empty() const { return items.empty(); }
  int32_t Count() const { return static_cast<int32_t>(items.size()); }

  std::list<CQAiTrigger> items;
};

// Whether a region holds a point; false for a null region.
bool AiRegionContains(CQAiNetwork* region, const float* position);
// Store in result the region of the last trigger whose region is named
// "reg_inside_..." (or "reg_outside_..."); result stays as it was when none is.
void AiRegionFindInside(const CQAiTriggerList* list, CQAiNetwork** result);
void AiRegionFindOutside(const CQAiTriggerList* list, CQAiNetwork** result);

struct CQAiParams {
  CQAiParams();
  CQAiParams(const CQAiParams& other);
  CQAiParams& operator=(const CQAiParams& other);
  virtual ~CQAiParams();

  virtual void ClearTriggers();
  virtual CQAiPilot* AsAiPilot() { return nullptr; }
  virtual CQAiPilot* AsAiPilotAgain() { return nullptr; }

  // The block as given, no triggers, no strings.
  void InitFromBlock(const CQAiParamBlock& from);
  void InitCopy(const CQAiParams& other);
  // Block, triggers and both strings of other; the pilots' set-parameters.
  void Assign(const CQAiParams& other);
  // Ranges to plain distances and the heading to degrees, and back.
  void ToEditUnits();
  void ToInternalUnits();
  void SetPilotName(const char* text);
  void SetSoundTag(const char* text);
  float RoleValue(CQAiParamRole role) const;
  // The lancemate bits of flag byte 1 agree: bit 1, and bit 0 too while bit 1 is clear.
  static bool FlagsMatch(const CQAiParams& a, const CQAiParams& b);
  // The target values agree, and flag byte 1 bits 2-7 and flag byte 2 bit 0.
  static bool TailEquals(const CQAiParams& a, const CQAiParams& b);

  CQAiParamBlock block;
  CQAiTriggerList triggers;
  char* pilotName = nullptr;  // owned; null when unset
  char* soundTag = nullptr;   // owned; the voice set's short name
};
