#include "CoreState.h"

#include "AiPilot.h"
#include "CameraManager.h"
#include "Detail.h"
#include "DialogState.h"
#include "GameState.h"
#include "GameType.h"
#include "Hud.h"
#include "MissionLoad.h"
#include "Pilot.h"
#include "PhaseListener.h"
#include "Trov.h"
#include "TrovApp.h"
#include "TrovStates.h"
#include "TrovUtil.h"
#include "Vehicle.h"
#include "gcls.h"
#include "plat_core.h"
#include "qeff.h"
#include "qin.h"
#include "qrdr.h"
#include "qrndr.h"
#include "qrndr_2d.h"
#include "qsnd.h"
#include "qutl_clock.h"
#include "qutl_misc.h"
#include "qvid.h"

CQCoreState gCoreState;
CQState* CoreStateObject() { return &gCoreState; }

namespace {

CQFadeOverlay* gFade = nullptr;

QVidRect toVid(const QScreenRect* r) {
  return r ? QVidRect{r->left, r->top, r->right, r->bottom} : QVidRect{0, 0, 0, 0};
}

bool escapeDown() { return qInGetKeyState(1) != 0; }

// The world through the camera manager, with the points the span buffer hides
// dropped; answers the point count before the pass.
int32_t renderWorld(bool cullPoints) {
  const int32_t first = qRndrGetSpriteCount();
  if (CQCameraManager* cm = CameraManager()) cm->RenderPass();
  if (cullPoints) qRndrCullSprites(first);
  return first;
}

// The armed tint drawn in a scene of its own; the device disarms it.
void drawTintScene() {
  qVidBeginScene();
  qVidD3DDrawTint();
  qVidEndScene();
}

gwCameraData* cameraData(CQSceneCamera* camera) {
  if (!camera || !camera->node || camera->node->classType != kGwClassCamera) return nullptr;
  return static_cast<gwCameraData*>(camera->node->classData);
}

// What every renderer runs between the world and the 2D pass.
void missionStep(float t) {
  RunCollisionPass();
  gUnload.Update(t);
  VehicleFrame(t);
  if (CurrentPilot) CurrentPilot->UpdateViewPoint();
  HudUpdate(t);
}

}  // namespace

// ---- the fade overlay ------------------------------------------------------------

CQFadeOverlay::CQFadeOverlay() { fadeTint.colour = 0; }

void CQFadeOverlay::Begin(bool d3d) {
  rate = -1.0;
  progress = 1.0;
  done = 0;
  direct3D = d3d ? 1 : 0;
}

void CQFadeOverlay::Step(float t) {
  if (!done) {
    progress += static_cast<double>(t) * rate * 0.3;
    if (progress > 1.0) {
      progress = 1.0;
      done = 1;
    } else if (progress < 0.0) {
      progress = 0.0;
      done = 1;
    }
  }
  fadeTint.intensity = progress;
  // Faded in: a tint of nothing would only cost a pass over the screen.
  if (done && progress <= 0.0) return;
  fadeTint.rect = rects[0];
  // Arms the tint; the Direct3D frame draws it in its own scene, the software
  // frame applies it here and clears it.
  fadeTint.Render();
  if (!direct3D) {
    qRndrApplyTint();
    qRndrClearTint();
  }
}

CQFadeOverlay& MissionFadeOverlay() {
  if (!gFade) gFade = new CQFadeOverlay;
  return *gFade;
}

namespace {

// The frame's window cleared to the display's clear colour, whatever the
// clear switch says: the mission turns the switch off so no other clear
// paints over the frame, yet the sky behind the world is the display's.
void clearWindow(const QVidRect* window, bool renderBuffer) {
  const int was = qVidSetClearEnable(1);
  if (renderBuffer)
    qVidClearRenderBuffer(window);
  else
    qVidClearBackBuffer(window);
  qVidSetClearEnable(was);
}

// One fade step over the render rectangle.
void fadeStep(QVidRect* render, float t) {
  CQFadeOverlay& fade = MissionFadeOverlay();
  fade.rects[0] = render;
  fade.Step(t);
  fade.rects[0] = nullptr;
}

// The player's chat line, over the HUD while it is open.
void drawChatWindow() {
  if (CQTrov* own = TrovFromVehicle(GamePlayerVehicle())) own->DrawChatWindow();
}

}  // namespace

// ---- the renderers -----------------------------------------------------------------

namespace {

// The two software frames differ only in their target: pixel doubling draws
// into the render buffer, scales the points and runs no fade step.
bool softwareFrame(bool doubled, CQVehicle* viewer, bool cockpitView) {
  const float t = qUtlFrameDelta();
  QVidRect window = toVid(DetailGetWindowRect());
  QVidRect render = toVid(DetailGetRenderRect());
  clearWindow(&window, false);
  if (doubled) {
    qVidLockRenderBuffer();
    qRndrSetTarget(qVidGetRenderBufferPixels(), &render, qVidGetBitsPerPixel(), qVidGetRenderBufferPitch());
  } else {
    qVidLockBackBuffer();
    qRndrSetTarget(qVidGetBackBufferPixels(), &render, DetailGetDisplayDepth(), qVidGetBackBufferPitch());
    qRndrSetEffectTarget(qVidGetBackBufferPixels(), render.right - render.left, render.bottom - render.top,
                         qVidGetBackBufferPitch());
  }
  auto unlock = [doubled] { doubled ? qVidUnlockRenderBuffer() : qVidUnlockBackBuffer(); };
  // The pilot does not see his own model from the cockpit.
  gwNode* own = cockpitView && viewer ? viewer->GetBoundNode() : nullptr;
  if (own) gwNodeSetActive(own, 0);
  const int32_t first = renderWorld(true);
  if (own) gwNodeSetActive(own, 1);
  if (escapeDown()) {
    unlock();
    return true;
  }
  // The zoom window draws its own view over the world before the mission's
  // collisions move anything; its rectangle is in screen pixels, which the
  // half-size buffer of pixel doubling has no room for (the MFD's views stay
  // off there too).
  if (!doubled) HudRenderZoom(t);
  missionStep(t);
  CQTwoDOverlay* overlay = qTwoDGetOverlay();
  if (overlay) {
    overlay->rects[0] = &render;
    overlay->UpdateAll(t);
    overlay->rects[0] = nullptr;
  }
  if (doubled) qRndrScalePoints(2.0f);
  qRndrCollectFlares(first);
  qRndrDrawSprites(1.0f, 0);
  qRndrDrawFlares();
  qRndrDrawDeferred();
  if (doubled) {
    qVidUnlockRenderBuffer();
    qVidCopyRenderToBack(nullptr, nullptr);
    qVidLockBackBuffer();
  }
  HudDraw(t);
  drawChatWindow();
  if (!doubled) fadeStep(&render, t);
  qVidUnlockBackBuffer();
  return false;
}

}  // namespace

bool CQFrameRendererSoft::Render(CQVehicle* viewer, bool cockpitView) {
  return softwareFrame(false, viewer, cockpitView);
}

bool CQFrameRendererDouble::Render(CQVehicle* viewer, bool cockpitView) {
  return softwareFrame(true, viewer, cockpitView);
}

CQFrameRenderer* CreateFrameRendererD3D() {
  if (qVidRenderMode != 1 || !qVidGetDevice3D()) return nullptr;
  return new CQFrameRendererD3D;
}

CQFrameRendererD3D::~CQFrameRendererD3D() = default;

bool CQFrameRendererD3D::Render(CQVehicle* viewer, bool cockpitView) {
  const float t = qUtlFrameDelta();
  QVidRect window = toVid(DetailGetWindowRect());
  QVidRect render = toVid(DetailGetRenderRect());
  clearWindow(&window, true);
  CQTargetable* player = CurrentPilot ? CurrentPilot->GetVehicle() : nullptr;
  MissionUpdateVehicleShadows(player);
  // The software rasteriser still clips points and 2D work to the frame.
  qVidLockBackBuffer();
  qRndrSetTarget(qVidGetBackBufferPixels(), &render, DetailGetDisplayDepth(), qVidGetBackBufferPitch());
  qVidUnlockBackBuffer();
  qRndrClearSprites();

  gwNode* own = cockpitView && viewer ? viewer->GetBoundNode() : nullptr;
  if (own) gwNodeSetActive(own, 0);
  const int32_t first = renderWorld(false);
  CQCameraManager* cm = CameraManager();
  if (escapeDown()) {
    if (own) gwNodeSetActive(own, 1);
    return true;
  }
  HudRenderZoom(t);

  missionStep(t);

  if (CQTwoDOverlay* overlay = qTwoDGetOverlay()) {
    overlay->rects[0] = &render;
    overlay->UpdateAll(t);
    overlay->rects[0] = nullptr;
  }
  drawTintScene();
  if (own) gwNodeSetActive(own, 1);

  // The point pass: the camera's lens-flare test draws the flares itself.
  if (cm) {
    cm->Render();
    gwCameraTestLensFlares(cameraData(cm), first);
  }

  qTwoDBeginDraw();
  HudDraw(t);
  drawChatWindow();
  qVidD3DDrawTint();
  qTwoDEndDraw();

  fadeStep(&render, t);
  drawTintScene();
  return false;
}

// ---- the state ---------------------------------------------------------------------

CQCoreState::CQCoreState() { m_name = "Core State"; }
CQCoreState::~CQCoreState() { delete m_renderer; }

void CQCoreState::ChooseRenderer() {
  delete m_renderer;
  m_renderer = nullptr;
  if (qVidRenderMode == 1) m_renderer = CreateFrameRendererD3D();
  if (!m_renderer) {
    if (DetailGetPixelDouble()) m_renderer = new CQFrameRendererDouble;
    else m_renderer = new CQFrameRendererSoft;
  }
  m_lastVideoMode = DetailGetVMode();
}

void CQCoreState::OnActivate(int) { qVidEvictTextures(); }

int CQCoreState::Enter() {
  LogStateEntered(Name());
  DetailApplyAll();
  if (!CurrentPilot || !CurrentPilot->GetVehicle()) {
    if (PlatApp::Current())
      if (CQState* main = TrovStateTable(kStateMain)) theTrovApp().ReplaceState(main, 0);
    return 1;
  }
  VideoModeSwitch(DetailGetInGameVMode());
  ChooseRenderer();
  MissionFadeOverlay().Begin(qVidRenderMode == 1);
  BeginPlay();
  Resume(9);
  if (!gUnload.StartsPoweredDown())
    if (QSound* s = qSndFind("trov_powerup")) qSndPlay(s, 1.0f);
  qInMouseSetSpeed(DetailGetMouseAccelX(), DetailGetMouseAccelY());
  m_inMission = 1;
  return 1;
}

void CQCoreState::BeginPlay() {
  qUtlClockTick();
  platSleep(30);
  qUtlClockTick();
  gUnload.PrintProgress("Dummy Frame");
  qVidSetClearEnable(0);
  qInPoll(0);
  qInFlush();
  gwSceneRunActions();
  const float t = qUtlFrameDelta();
  if (CQCameraManager* cm = CameraManager()) {
    cm->Update(t);
    cm->RenderPass();
  }
  QVidRect render = toVid(DetailGetRenderRect());
  const bool device = qVidRenderMode == 1;
  if (device) {
    // The device's fade is a tint quad drawn in a scene of its own.
    fadeStep(&render, 0.0f);
    drawTintScene();
    const float fog[3] = {0.1f, 0.2f, 0.3f};
    qVidSetFogColor(fog);
    qVidApplyFogColor();
  } else {
    qVidLockBackBuffer();
    qRndrSetEffectTarget(qVidGetBackBufferPixels(), render.right - render.left, render.bottom - render.top,
                         qVidGetBackBufferPitch());
    fadeStep(&render, 0.0f);
    qVidUnlockBackBuffer();
  }
  if (DetailGetPixelDouble()) qVidCopyRenderToBack(nullptr, nullptr);
  qInFlush();
  m_clock = 0.0f;
  gUnload.PrintProgress(" L e t s  P l a y ! ");
  for (int i = 0; i < kHudDevLines; ++i) HudDevLineSet(i, "");
  const int32_t tracks = qSndCdTrackCount();
  CQGameType* type = MissionHost().GameType();
  QCdChoice cd = MissionChooseCdTrack(tracks, PlatApp::Current() ? theTrovApp().CdTrack() : 0,
                                      type ? type->GetMissionIndex() : 0, qUtlRand(), CdMusicMode());
  if (cd.track > 0) CdMusicPlay(cd.track, cd.mode);
}

QCdChoice MissionChooseCdTrack(int32_t tracks, int32_t wanted, int32_t missionIndex, int32_t random,
                               int32_t currentMode) {
  // Any audio track the player names plays, the last one included.
  if (wanted >= 1 && wanted <= tracks) return QCdChoice{wanted, currentMode};
  if (tracks >= 2 && tracks <= 5) {
    const int32_t index = missionIndex < 0 ? -missionIndex : missionIndex;
    return QCdChoice{index % (tracks - 1) + 2, 6};
  }
  // Track 1 is the data track: a random pick takes one of the others.
  if (tracks > 5) return QCdChoice{(random < 0 ? -random : random) % (tracks - 1) + 2, 3};
  return QCdChoice{0, currentMode};
}

int CQCoreState::Update() {
  if (Frame()) {
    if (PlatApp::Current())
      if (CQState* pause = TrovStateTable(kStatePause)) theTrovApp().PushState(pause, 0);
  }
  if (DetailGetVMode() != m_lastVideoMode) ChooseRenderer();
  return 0;
}

bool CQCoreState::Frame() {
  const float t = qUtlFrameDelta();
  m_clock += t;
  qInPoll(1);
  gwSceneRunActions();
  qSndUpdate(0, 1);
  CQVehicle* viewer = CameraFollowedVehicle();
  const bool cockpit = viewer && CameraCurrentType() == 1;
  if (!m_renderer) ChooseRenderer();
  if (m_renderer->Render(viewer, cockpit)) return true;
  qVidPresent(nullptr, nullptr, 0, 0);
  return false;
}

void CQCoreState::Exit() {
  qInMouseSetSpeed(1.3f, 1.3f);
  VideoModeSwitch(5);
  qSndCdStop();
  qRdrCloseArchives(0);
  qEffAnimStopAll(1);
  qSndStopGroups();
  delete m_renderer;
  m_renderer = nullptr;
  m_inMission = 0;
}

void CQCoreState::Suspend(int) { qInMouseSetSpeed(1.3f, 1.3f); }

void CQCoreState::Resume(int argument) {
  qInMouseSetSpeed(DetailGetMouseAccelX(), DetailGetMouseAccelY());
  VideoModeSwitch(DetailGetInGameVMode());
  ChooseRenderer();
  if (argument == 8) {
    qInFlush();
  } else if (argument == 9) {
    qInFlush();
    PhaseFireMissionStart();
    if (!gUnload.StartsPoweredDown() && CurrentPilot && CurrentPilot->GetVehicle())
      TrovSetShutdown(CurrentPilot->GetVehicle(), 0);
    AiThinkEnable();
  }
}
