// The observer: an invisible basic vehicle named "Stealth" that a developer
// drives through the world with the keyboard while the camera follows it. It
// takes part in no collision or query, shows a readout of its name, mode,
// position and heading in the developer lines, and carries a reticle at the
// mouse cursor whose world point the developer editor reads. One exists per
// loaded database.
#pragma once

#include <cstdint>
#include <string>

#include "BasicVehicle.h"
#include "gcls.h"
#include "qtwod.h"

struct QInMouseState;

// Command ids the observer reads or answers.
constexpr int32_t kObsCmdTurnLeft = 2;
constexpr int32_t kObsCmdTurnRight = 3;
constexpr int32_t kObsCmdPitchUp = 4;
constexpr int32_t kObsCmdPitchDn = 5;
constexpr int32_t kObsCmdCenterTorso = 6;
constexpr int32_t kObsCmdThrottleUp = 24;
constexpr int32_t kObsCmdThrottleDn = 25;
constexpr int32_t kObsCmdHudToggle = 115;
constexpr int32_t kObsCmdMcbCommand = 123;
constexpr int32_t kObsCmdToPlayer = 170;

class CQStealthController : public CQBasicVehicleController {
 public:
  // Where the keyboard and mouse are read; tests replace them.
  static int32_t (*commandSource)(int32_t command);
  static int32_t (*mouseSource)(QInMouseState* out);

  CQStealthController() : CQController(), CQBasicVehicleController(nullptr) {}
  int Update(float dt) override;
  bool IsInactive() override { return false; }
  bool IgnoresCollisions() override { return true; }
  bool IsBrainRunning() override { return true; }

  float cursorX = 0.0f, cursorY = 0.0f;
  int32_t incrementalThrottle = 0;
  float spareAxis = 0.0f, pitchAxis = 0.0f;
  float spareAxisShaped = 0.0f, pitchAxisShaped = 0.0f;
};

class CQStealthReticle : public CQTwoDBitmap {
 public:
  CQStealthReticle() : CQTwoDBitmap(true) {}
  ~CQStealthReticle() override = default;
  // Follows the cursor (-1..1 each way) on the 640 x 480 HUD frame.
  void Follow(float cursorX, float cursorY);
  // Finds the world point under the reticle through the scene camera.
  void Pick();

  QVec3 reticulePoint{0, 0, 0};
  int32_t hitValue = 0;
  gwDIHit hitRecord{};
};

class CQStealthVehicle;

class CQStealthReadout : public CQTwoDObjectGroup {
 public:
  explicit CQStealthReadout(CQStealthVehicle* vehicle);
  ~CQStealthReadout() override;
  void Draw();
  void SetShown(bool on);
  // The second and third developer lines as Draw writes them.
  std::string NameLine() const;
  std::string PositionLine() const;

  int32_t shown = 0;
  CQStealthVehicle* vehicle;
  CQStealthReticle reticle;
};

// The simulation mode's name in the readout ("UNKNOWN" past the known ones).
const char* StealthModeName(int32_t mode);

class CQStealthVehicle : public CQBasicVehicle {
 public:
  explicit CQStealthVehicle(CQStealthController* controller);
  ~CQStealthVehicle() override;

  void Update(float dt) override;
  void Integrate(float dt) override { Update(dt); }
  void DrawHud(int) override;
  void HandleCommand(int command) override;
  void SetCameraFocus() override {}
  void ClearCameraFocus() override;
  void* GetNetworkSession() override { return reinterpret_cast<void*>(1); }
  // Copies the reticule point into out and answers it; without out, the
  // reticle's own point.
  const QVec3* GetReticulePoint(QVec3* out) override;

  // A missing "stealth" entry is reported once per run.
  static bool missingEntryReported;

  CQStealthController* stealth = nullptr;
  CQStealthReadout* readout = nullptr;
};

// The observer of the loaded database; null without one.
CQStealthVehicle* ObserverStealth();
