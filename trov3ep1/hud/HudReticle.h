// The reticle (what the player aims at, the missile-lock state machine and
// its cues, the aim images) and the zoom window it carries (a magnified view
// of the aim point that opens and closes, square or round).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "HudMfd.h"
#include "HudRadar.h"
#include "HudState.h"
#include "qtwod.h"

class CQHud;
struct gwNode;

class CQHudZoom : public CQHudView {
 public:
  CQHudZoom(int x, int y, int w, int h);
  ~CQHudZoom() override;
  void Toggle();
  void CloseNow();
  void SetRound(bool round);
  void MoveTo(int x, int y);
  void SetRect(int x, int y, int w, int h) override;
  // Opening and closing, the reticle image and range text, the outline.
  void Step(float seconds, int reticleState);
  // The range text for the aimed object; "" name for none.
  void SetRange(const char* name, float range);

  uint8_t round = 0;
  float fraction = 0.0f;
  uint8_t open = 0;
  int32_t fullWidth = 90, fullHeight = 90;
  int32_t centreX = 0, centreY = 0;
  CQTwoDText rangeText;
  CQHudImageCycle image;
  CQTwoDCircle circle;
  CQTwoDPolyline square;
  static constexpr float kOpenRate = 4.8f, kCloseRate = 7.0f;
};

class CQHudReticle : public CQTwoDBitmap {
 public:
  CQHudReticle(const char* lockedName, const char* idleName);
  ~CQHudReticle() override;
  void Bind(CQHud* hud, const HudVehicleState* state);
  void SetOffset(float fx, float fy);
  // Takes the nearest aimable hit; none: the ray's end at the reach.
  void Pick(const std::vector<HudAimHit>& hits, float reach, const QVec3& rayEnd);
  float GetDistance() const { return distance; }
  const HudAimHit& GetAimPoint() const { return aim; }
  void Update(bool overTarget);
  void ResetLock();
  // The bitmap's own draw stays reachable beside the per-frame one.
  using CQTwoDBitmap::Draw;
  void Draw(float seconds);
  void Update(float seconds) override { Draw(seconds); }
  void Show(float seconds) override;
  void Hide() override;
  void SetImageState(int state);

  // The lock cues: 0 "trov_missilelock", 12 "trov_acquirelock".
  static constexpr int kCueLock = 0, kCueAcquire = 12;
  virtual void PlayCue(int cue);
  virtual void StopCue(int cue);
  virtual bool CueRunning(int cue);

  CQHudZoom zoom{10, 370, 90, 90};
  QVec3 aimPoint{};
  int32_t imageState = 5;
  uint8_t frozen = 0;
  QImage* images[5] = {};  // idle, locked, over, cannot, pointing
  float distance = 0.0f;
  HudAimHit aim;
  int32_t lockState = 0;
  float lockTimer = 0.6f;
  bool locked = false;
  CQHud* hud = nullptr;
  const HudVehicleState* vehicle = nullptr;
  int32_t screenWidth = 640, screenHeight = 480;
  bool largeMap = false;  // the radar shows its large map
  bool hudHidden = false;
  static constexpr float kLockOn = 0.6f, kLockHold = 3.5f;
};
