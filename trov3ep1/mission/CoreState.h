// The Core State: runs a launched mission. Each pass it polls input, runs the
// scene, and lets one of three frame renderers draw the world, move the
// mission on and present the frame; Escape pushes the Pause State.
#pragma once

#include <cstdint>

#include "qState.h"
#include "qtwod.h"

class CQVehicle;

// Draws one mission frame; true when Escape interrupted it.
class CQFrameRenderer {
 public:
  virtual ~CQFrameRenderer() = default;
  virtual bool Render(CQVehicle* viewer, bool cockpitView) = 0;
  // Which of the three this is: 0 software, 1 pixel doubling, 2 Direct3D.
  virtual int Kind() const = 0;
};

// Software renderer: draws straight into the back buffer.
class CQFrameRendererSoft : public CQFrameRenderer {
 public:
  bool Render(CQVehicle* viewer, bool cockpitView) override;
  int Kind() const override { return 0; }
};

// Software with pixel doubling: draws into the render buffer, which the video
// driver copies doubled to the back buffer; no fade step runs.
class CQFrameRendererDouble : public CQFrameRenderer {
 public:
  bool Render(CQVehicle* viewer, bool cockpitView) override;
  int Kind() const override { return 1; }
};

// The 3D device draws the world into the render buffer; the 2D pass, the
// tint and the fade go through the device as well.
class CQFrameRendererD3D : public CQFrameRenderer {
 public:
  ~CQFrameRendererD3D() override;
  bool Render(CQVehicle* viewer, bool cockpitView) override;
  int Kind() const override { return 2; }
};

// Null when the 3D device is not open; the software renderer stands in.
CQFrameRenderer* CreateFrameRendererD3D();

// ---- vehicle shadows (3D device only) ----------------------------------------------

class CQTargetable;

// How dark an object's shadow is drawn: 1 for the player's own vehicle, 0 for
// the observer; others fade out between 50 and 100 metres (squared distance).
float VehicleShadowStrength(bool own, bool observer, float distanceSquared);
// The grey level of the shadow: the sun's ambient share of its light at that
// spot (f the cloud factor, sunDirY the y of the sun's travel), darkened by
// strength.
int VehicleShadowGrey(float f, float ambient, float diffuse, float sunDirY, float strength);
// One pass over the mission's targetable objects, player the pilot's vehicle:
// shadows made, refreshed and rendered, or freed when they fade out. Nothing
// without shadows or a sun; without a player only its own shadow could show.
void MissionUpdateVehicleShadows(CQTargetable* player);
// Frees an object's shadow record (its texture first); safe without one.
void VehicleShadowFree(CQTargetable* object);

// The mission's fade-in from black over about 3.3 seconds of frame time.
class CQFadeOverlay : public CQTwoDOverlay {
 public:
  CQFadeOverlay();
  // Sets it up for a mission's start.
  void Begin(bool direct3D);
  // One fade step of t seconds: progress moves by t x rate x 0.3 and stops at 0 or 1.
  void Step(float t);
  void UpdateAll(float seconds) override { Step(seconds); }

  uint8_t done = 1;
  uint8_t direct3D = 0;
  double rate = 1.0;
  double progress = 0.0;
  CQTwoDOverlayTint fadeTint;
};
CQFadeOverlay& MissionFadeOverlay();

class CQCoreState : public CQState {
 public:
  CQCoreState();
  ~CQCoreState() override;

  void OnActivate(int active) override;
  int Enter() override;
  int Update() override;
  void Exit() override;
  void Suspend(int argument) override;
  void Resume(int argument) override;

  void ChooseRenderer();
  void BeginPlay();
  bool Frame();
  uint8_t IsInMission() const { return m_inMission; }
  float Clock() const { return m_clock; }
  CQFrameRenderer* Renderer() const { return m_renderer; }

 private:
  float m_clock = 0.0f;
  uint8_t m_inMission = 0;
  CQFrameRenderer* m_renderer = nullptr;
  int m_lastVideoMode = -1;
};

extern CQCoreState gCoreState;
// The state table's entry for state 5.
CQState* CoreStateObject();
