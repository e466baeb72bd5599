// The Trov controllers: CQTrovController stores and smooths the driving values
// any vehicle brain sets (throttle, turn, torso, jump jets, trigger), and
// CQPlayerTrovController, the single player instance, turns keys, mouse and
// joystick into those values each frame and routes the player's commands to
// the vehicle the camera follows.
#pragma once

#include <cstdint>

#include "Vehicle.h"

class CQTrov;

// Everything the controllers read or tell outside the controls: the Trov, the
// camera manager, the HUD, the AI triggers and the game. The default answers
// through those areas; tests install their own.
class CQControlWorld {
 public:
  virtual ~CQControlWorld() = default;
  virtual bool IsTrov(CQVehicle* vehicle);
  virtual bool IsShutDown(CQVehicle* vehicle);
  virtual int State(CQVehicle* vehicle);
  virtual int JumpJetCount(CQVehicle* vehicle);
  virtual bool IsJumping(CQVehicle* vehicle);
  virtual bool TorsoAutoReturn(CQVehicle* vehicle);
  virtual void SetTorsoFreeLook(CQVehicle* vehicle, bool on);
  virtual void ShowCockpit(CQVehicle* vehicle);
  virtual float AccelerationRate(CQVehicle* vehicle);
  virtual float DecelerationRate(CQVehicle* vehicle);
  virtual float TurnResponse(CQVehicle* vehicle);
  virtual void PlayCue(CQVehicle* vehicle, int cue, float volume);
  virtual void SetCameraOrientationRate(CQVehicle* vehicle, int camera, float rate);
  virtual float DivideByUnitFactor(float value);
  virtual CQVehicle* FollowedVehicle();
  virtual int LookDirection();
  virtual int CurrentCameraType();
  virtual bool CurrentCameraIsFollow();
  virtual void SetCurrentCameraTorsoRelative(bool on);
  virtual bool HasHud(CQVehicle* vehicle);
  virtual bool ZoomLocked(CQVehicle* vehicle);
  virtual bool ZoomShown(CQVehicle* vehicle);
  virtual void ShowZoom(CQVehicle* vehicle, bool show);
  virtual void RunTriggers(CQAiParams* params, CQVehicle* vehicle);
  virtual bool PlainJumpJets();
  virtual float WorldGravity();
  virtual bool ThrottleConst();
};

CQControlWorld* ControlWorld();
// Null puts the default back.
void ControlSetWorld(CQControlWorld* world);

// e^(-x), the share of a gap left after a smoothing step. (Computed exactly:
// adding -x * 12102200 to the bit pattern of 1.0 falls into the binade below
// 1, where it gives about 1 - 0.72x, so every decay ran 28% slow.)
float ControlDecay(float x);

constexpr int32_t kControlMouse = 1;
constexpr int32_t kControlKeyboard = 2;
constexpr int32_t kControlJoystick = 4;

class CQTrovController : public virtual CQController {
 public:
  CQTrovController();

  int Update(float dt) override;
  void SetTrigger(bool pressed) override { trigger = pressed; }
  void Reset() override;
  bool IsReversed() override { return reversed; }
  float GetThrottle() override { return throttle; }
  void SetThrottle(float value) override;
  float GetTurn() override { return turn; }
  void SetTurn(float value) override { turnTarget = value; }
  float GetThrottleTarget() override { return throttleTarget; }
  float GetTurnTarget() override { return turnTarget; }
  void SetJump(float value) override { jumpTarget = value; }
  float GetJump() override { return jump; }
  void SetJetForward(float value) override { jetForward = value; }
  float GetJetForward() override { return jetForward; }
  void SetJetSideways(float value) override { jetSideways = value; }
  float GetJetSideways() override { return jetSideways; }
  void SetJumpNow(float value) override { jump = jumpTarget = value; }
  void StopAll() override;
  CQTrovController* AsTrovController() override { return this; }
  void ClearInputs() override;

  virtual void Hook0(int) {}
  virtual CQTrovController* GetReplacement() { return this; }
  virtual void ClearSteering();
  virtual bool IsOwnedByVehicle() { return true; }
  virtual void SetMode(int32_t modeFlags);
  virtual void SelectView(int32_t mode);

  int32_t modeFlags = 0;
  int32_t viewMode = 2;
  float throttle = 0.0f;
  float turn = 0.0f;
  float pitch = 0.0f;
  float twist = 0.0f;
  float jump = 0.0f;
  float jetSideways = 0.0f;
  float jetForward = 0.0f;
  float lookPitch = 0.0f;
  float lookTwist = 0.0f;
  bool trigger = false;
  int32_t swapRequest = 0;
  bool throttleAxisEngaged = false;
  bool presetActive = false;
  bool throttleDecay = true;
  float lastThrottleAxis = 0.0f;
  float throttleTarget = 0.0f;
  float turnTarget = 0.0f;
  float jumpTarget = 0.0f;
  bool reversed = false;
  int32_t lastHat = 1;
  bool movementMode[2] = {false, true};
  bool commander = false;
};

// The cursor record: changes and positions, normalised -1..1.
struct QCursorRecord {
  float dx = 0.0f, dy = 0.0f, x = 0.0f, y = 0.0f;
};

class CQPlayerTrovController : public CQTrovController {
 public:
  // The instance, its mode flags set; made (and the commands bound) on first use.
  static CQPlayerTrovController* Get(int32_t modeFlags);
  static CQPlayerTrovController* Instance() { return instance_; }
  // Mission unload: empties the triggers and clears reversed; the instance stays.
  static void Release();
  // Frees the instance (program end).
  static void Destroy();

  ~CQPlayerTrovController() override;

  int Update(float dt) override;
  void ClearInputs() override;
  void ClearSteering() override;
  bool IsOwnedByVehicle() override { return false; }
  void SetParameters(const CQAiParams* parameters) override;
  const CQAiParams* GetParameters() const override { return params_; }
  CQAiParams* GetParameters() override { return params_; }
  void RunTriggers() override;

  virtual const QCursorRecord* GetCursorRecord() const { return &cursor; }
  virtual const float* GetCursorPosition() const { return &cursor.x; }
  virtual void HandleCommand(int32_t command);

  // Fills the per-frame inputs from the axis table, the mouse and the joystick.
  void ReadAxes(float dt);

  QCursorRecord cursor;
  // This frame's inputs, before smoothing.
  float inThrottle = 0, inTurn = 0, inPitch = 0, inTwist = 0, inLookPitch = 0, inLookTwist = 0, inJump = 0,
        inJetSideways = 0, inJetForward = 0;

 protected:
  explicit CQPlayerTrovController(int32_t modeFlags);

 private:
  static inline CQPlayerTrovController* instance_ = nullptr;
  CQAiParams* params_ = nullptr;
};

// Binds TrovCommandDispatch to the player's 103 discrete commands.
void TrovCommandBind();
// The player controller handles the command, then the vehicle the camera follows.
void TrovCommandDispatch(int32_t command);
