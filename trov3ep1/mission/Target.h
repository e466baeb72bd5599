// Destructible targets and traps: named targets on scene nodes that carry a
// damageable animation. They take over its damage callbacks, keep their own
// health, set valves as the health falls below thresholds, play the destroy
// animation, report a multiplayer base's loss and can collapse under the
// weight of the Trovs standing on them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Targetable.h"

struct QAnimDef;
struct QWepHitCallbacks;
struct QWepType;
struct gwDIHit;
class CQValve;
struct CQTargetRecord;

struct HealthTrigger {
  CQValve* valve;
  int32_t value;
  float threshold;
};

// selectFlags bits.
constexpr uint8_t kTargetSelectDisplayed = 0x01;
constexpr uint8_t kTargetSelectRadar = 0x02;
constexpr uint8_t kTargetSelectReticule = 0x04;
constexpr uint8_t kTargetSelectZoom = 0x08;

// Above this accumulated overload a loaded target collapses.
constexpr float kTargetCollapseOverload = 10.0f;

class CQTargetParams {
 public:
  CQTargetParams() = default;
  // A copy takes the source's triggers (the source is left without them).
  CQTargetParams(CQTargetParams& other);
  CQTargetParams& operator=(CQTargetParams& other);
  CQTargetParams(const CQTargetParams&) = delete;

  bool TriggersLeft() const { return cursor < healthTriggers.size(); }
  // Fires the triggers the health has passed, highest threshold first, once each.
  void FireHealthTriggers();

  float maxHealth = 100.0f;
  float currentHealth = 100.0f;
  QAnimDef* destroyAnim = nullptr;
  int32_t word = 1;
  std::vector<HealthTrigger> healthTriggers;  // highest threshold first
  size_t cursor = 0;  // the next trigger to fire
  int32_t mpBaseSide = -1;
  uint8_t selectFlags = 0;
  float loadLimit = 0.0f;
  QAnimDef* footfallAnim = nullptr;
  std::string name;
};

class CQTarget : public CQNamedTarget {
 public:
  CQTarget(gwNode* node, CQTargetParams& params, CQTargetRecord* record);
  ~CQTarget() override;

  const CQTarget* AsTarget() const override { return this; }
  CQTarget* AsTarget() override { return this; }

  gwNode* SetNode(gwNode* node, const char* name = nullptr, const char* centroidName = nullptr,
                  const char* targetName = nullptr) override;
  QImage* GetHudIcon(int kind) override;
  void SetDamageShading(bool) override {}
  void Destroy() override;
  void OnEvent56() override;
  void OnEvent0() override { isDestroyed = 0; }
  float GetTonnage() override { return 0.0f; }
  float GetHeat() override { return 0.0f; }
  float GetHealthRatio() override;
  bool IsShutDown() override { return false; }
  const char* GetDisplayName() override { return targetParams.name.c_str(); }
  bool IsHiddenFromDisplays() override { return !(targetParams.selectFlags & kTargetSelectDisplayed); }
  bool IsSkippedByZoomTargeting() override { return !(targetParams.selectFlags & kTargetSelectZoom); }
  bool IsSkippedByCursorTargeting() override { return !(targetParams.selectFlags & kTargetSelectReticule); }
  bool IsExcludedFromCollisions() override { return !(targetParams.selectFlags & kTargetSelectRadar); }

  // Binds the node (null unbinds), moving the helper nodes by the record's
  // offsets and taking over the destroy animation's damage callbacks.
  gwNode* SetNode(CQTargetRecord* record, gwNode* node, const char* name, const char* centroidName,
                  const char* targetName);
  int OnHit(float damage);
  float OnCollide(float damage);
  void OnSteppedOn(CQTargetable* stepper);

  CQTargetParams targetParams;
  uint8_t isDestroyed = 0;
  float loadSum = 0.0f;
  float overload = 0.0f;
  int32_t loadFrame = 0;

 protected:
  // For a derived kind, which binds the node itself once it is what it is.
  CQTarget(CQTargetParams& params, CQTargetRecord* record);
  void Bind(gwNode* node, CQTargetRecord* record);
};

class CQTrap : public CQTarget {
 public:
  CQTrap(gwNode* node, CQTargetParams& params, CQTargetRecord* record);
  const CQTrap* AsTrap() const override { return this; }
  CQTrap* AsTrap() override { return this; }
};

// Mission load: a target on every node matching each record of "targets"
// ('*' matches one digit), a trap on every node named with each record of
// "traps" as a prefix. Unload: the icons go; the objects leave with the
// named-target registry.
void LoadTargetsForMission();
void LoadTrapsForMission();
void UnloadTargetsForMission();

CQTarget* CreateTarget(gwNode* node, CQTargetRecord* record);
CQTrap* CreateTrap(gwNode* node, CQTargetRecord* record);
// Null when the record's destroy animation is not on the node; the given
// params unchanged when the record has no destroy animation or names a base
// the current game does not count.
CQTargetParams* CreateTargetParams(gwNode* node, CQTargetRecord* record, CQTargetParams* params);

int TargetHitCallback(void* target, QWepType* weapon, gwDIHit* hit, float damage);
float TargetCollideCallback(void* target, gwDIHit* hit, float amount);
// Whether the damage callbacks are the animation's own (quiet: no reports).
bool CheckTargetDamageCallbacks(QWepHitCallbacks* record, QAnimDef* animation, gwNode* node, gwNode* callbackNode,
                                bool quiet);
bool FindTargetDamageCallbacks(gwNode* node, QAnimDef* animation, QWepHitCallbacks** record, gwNode** callbackNode,
                               bool quiet);
// The node's own hit-callback record; null when it has none.
QWepHitCallbacks* TargetNodeHitRecord(gwNode* node);
