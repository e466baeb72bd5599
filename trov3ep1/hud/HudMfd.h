// The two small displays at the foot of the HUD: the MFD showing the own
// Trov and the target display showing the current target, each as a camera
// view, a damage silhouette or damage bars; the target display also brackets
// the target on screen, points an arrow at it when it is off screen and
// marks the lead point.
#pragma once

#include <cstdint>

#include "HudDamage.h"
#include "HudPanel.h"
#include "HudState.h"
#include "qtwod.h"

class CQHud;
class CQSceneCamera;
class CQSceneSequence;
class CQSceneWindow;
struct gwNode;
struct QMatrix;

// The part of the segment a..b inside the circle inscribed in the rectangle
// (centre the rectangle's centre, radius half its width); false when none.
// An end inside stays where it is.
bool HudClipSegmentToCircle(const QVidRect& rect, QTwoDPointF* a, QTwoDPointF* b);

// Where the target display marks its target this frame.
enum class HudTargetPlace { kNone, kMain, kZoom, kArrow };
struct HudTargetMark {
  HudTargetPlace place = HudTargetPlace::kNone;
  float x = 0.0f, y = 0.0f, topY = 0.0f;
  int32_t arrow = -1;  // 0 left, 1 right, 2 up, 3 down
};
// Chooses between the zoom view, the main view and an arrow; a corner
// out-code gives no arrow.
HudTargetMark HudChooseTargetMark(const HudProjection& main, bool zoomShown, const HudProjection& zoom);

// Where the own-vehicle camera stands: the vehicle-local point
// (0, 1.25 x model height, distance by chassis) through the node matrix.
QVec3 HudMfdCameraEye(const QMatrix& vehicle, int chassisId, float modelHeight);
// Where the target camera stands and the point it looks at: behind the
// target along the reference's direction by 1.2 x its size, looking along
// the line from the vehicle to the target.
void HudTargetCameraPlace(const QVec3& vehicle, const QVec3& target, const QVec3& direction, float size, QVec3* eye,
                          QVec3* at);

// Switches a node off for a draw and back on afterwards, when it was on.
struct HudHiddenNode {
  explicit HudHiddenNode(gwNode* n);
  ~HudHiddenNode();
  HudHiddenNode(const HudHiddenNode&) = delete;
  HudHiddenNode& operator=(const HudHiddenNode&) = delete;
  gwNode* node;
  bool was;
};

// 1 with the 3D device, 3 with the software renderer.
int HudDefaultDisplayMode();
// The modes remembered across displays (0 none yet); tests reset them.
void HudResetRememberedModes();

// A screen rectangle a camera renders into, with its backdrop.
class CQHudView : public CQTwoDObject {
 public:
  CQHudView(int x, int y, int w, int h);
  ~CQHudView() override;
  CQHudView(const CQHudView&) = delete;
  CQHudView& operator=(const CQHudView&) = delete;
  virtual void SetRect(int x, int y, int w, int h);
  // Holds the rectangle 2 pixels inside the display first; writes it back.
  void SetRectClipped(int* x, int* y, int* w, int* h);
  void Show(float seconds) override;
  void Hide() override;
  void SetHud(CQHud* owner) { hud = owner; }
  QVidRect Rect() const { return rect; }
  // The scene window and camera over the world, made on first use (the
  // 2D parts never need them); false without a world or camera.
  bool EnsureCamera(gwNode* world);
  // Places the camera at eye, looking at the point.
  void AimCamera(const QVec3& eye, const QVec3& at);
  // One node tree through the camera into the window, unlit.
  void RenderTree(gwNode* root);
  // Whether the camera node is still one of the scene's cameras (a freed
  // scene took it along).
  bool CameraInScene() const;
  // Drops the wrappers and leaves the nodes to the scene.
  void ForgetCamera();

  QVidRect rect{};
  bool cameraActive = false;
  const char* cameraName = "camx";
  CQSceneSequence* sceneWorld = nullptr;
  CQSceneWindow* sceneWindow = nullptr;
  CQSceneCamera* camera = nullptr;
  CQHudPanel backdrop;
  CQHud* hud = nullptr;
  float fieldOfView[2] = {0.8726646f, 1.0471976f};
  float nearClip = 1.0f, farClip = 500.0f, lodMultiplier = 1.0f;
};

class CQHudMfdView : public CQHudView {
 public:
  CQHudMfdView(int x, int y, int w, int h);
  void SetRect(int x, int y, int w, int h) override;
  void Update(float seconds) override;  // the outline
  // The camera's place behind the own vehicle: z offset by chassis.
  static float CameraDistance(int chassisId);
  // The own vehicle seen from behind and above, cockpit parts and aim
  // marker hidden while it draws.
  void RenderOwnVehicle(const HudVehicleState& vehicle);
  // The backdrop, then the node tree through the view's camera.
  void RenderNode(gwNode* node);

  CQTwoDPolyline outline;
};

class CQHudMfd : public CQTwoDObject {
 public:
  CQHudMfd(int x, int y, int w, int h, bool own);
  ~CQHudMfd() override;
  virtual void SetRect(int x, int y, int w, int h);
  virtual void Bind(CQHud* hud, const HudVehicleState* state);
  virtual void SetMode(int mode);
  virtual int GetMode();
  void ToggleMode();
  // The rectangle of the mode's view; false in mode 0.
  bool GetViewRect(QVidRect* out);
  virtual void Step(float seconds);  // the per-frame refresh of the mode's view
  void Update(float seconds) override;  // the draw
  // The source of the silhouette and bars.
  virtual const HudDamageState* DamageSource() const;
  // The translucent pass: mode 1 renders the camera view, mode 2 the
  // silhouette's second pass.
  virtual void DrawTranslucent(float seconds);

  CQHud* hud = nullptr;
  const HudVehicleState* vehicle = nullptr;
  int32_t mode = 0;
  CQHudDamageView silhouette;
  CQHtal bars;
  CQHudMfdView view;
  CQTwoDText title;
  bool titleShown = false;  // multiplayer without remote players, or an assisted game
  static constexpr uint32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000;
};

class CQHudTarget : public CQHudMfd {
 public:
  CQHudTarget(int x, int y, int w, int h);
  ~CQHudTarget() override;
  void SetRect(int x, int y, int w, int h) override;
  void Bind(CQHud* hud, const HudVehicleState* state) override;
  void SetMode(int mode) override;
  int GetMode() override;
  const HudDamageState* DamageSource() const override;
  // The target changed: keeps whether there is one, starts the lock animation.
  void SetTarget(bool present);
  void ShowTargetView(bool on);
  void RefreshDisplay(bool clear);
  bool HitTest(int x, int y) override;
  void Show(float seconds) override;
  void Hide() override;
  // Info lines and colours (each frame while the HUD is shown).
  void UpdateInfo();
  // Camera, bracket, arrow and lead indicator (each frame).
  void Step(float seconds) override;
  void Update(float seconds) override;
  void DrawBracket(int kind, float seconds, const HudTargetMark& mark, bool zoomView);
  void DrawTranslucent(float seconds) override;
  // Set by the reticle: the new-target flash; null none.
  void (*onNewTarget)(void* context) = nullptr;
  void* newTargetContext = nullptr;

  // Screen and zoom view the bracket uses; the HUD fills them.
  int32_t screenWidth = 640, screenHeight = 480;
  bool zoomShown = false, zoomRound = false;
  QVidRect zoomRect{};
  bool targetComputer = false;

  CQTwoDLine bracket[3]{{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}};
  bool hitAreaShown = false;
  QTwoDPointF hitArea[3]{};
  CQTwoDCircle lead;
  CQTwoDBitmap arrow;
  QImage* arrows[3][4] = {};
  CQTwoDText lines[4];
  bool present = false;
  bool lockFlag = false;
  float lockTimer = 0.0f;
  int32_t lineHeight = 0;
  int32_t kind = 2;
  HudTargetMark mark;
};
