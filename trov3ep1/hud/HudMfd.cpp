/*
 * Draws the HUD's small vehicle displays: one for the own vehicle and, derived from it, one for
 * its target. By mode each shows a camera view (1), the damage silhouette (2) or the armour bars
 * (3); 0 shows none of them. Both keep a pointer to a HudVehicleState, which must outlive the
 * binding. Step carries the state into the widgets and places the target marks, Update does the 2D
 * drawing, and DrawTranslucent renders the vehicle model over the view's backdrop. The chosen
 * modes are shared through two file-wide variables, from which later displays start.
 */
#include "HudMfd.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Detail.h"
#include "GameState.h"
#include "MultiplayerStates.h"
#include "qimg.h"
#include "qloc.h"
#include "qutl_misc.h"
#include "SceneNode.h"
#include "gcls.h"
#include "qtwod.h"
#include "qvid.h"

namespace {

constexpr int32_t kMsgAllAlone = 4027;
constexpr int32_t kMsgDishonorable = 3518;
constexpr int32_t kMsgMarker = 554;
constexpr int32_t kMsgAwaitingOrder = 3540;
constexpr float kLockAnimation = 0.3f;
constexpr int kLeadRadius = 6;
constexpr int kLeadInset = 7;

// 0 means nothing chosen yet, and the constructors then use HudDefaultDisplayMode. The values
// outlive the displays, so a newly built one takes up the last choice until
// HudResetRememberedModes.
int gRememberedMfd = 0;
int gRememberedTarget = 0;

uint16_t kindColour(int kind) {
  switch (kind) {
    case 0: return qVidPackColor(255, 0, 0);
    case 1: return qVidPackColor(0, 0, 255);
    default: return qVidPackColor(1, 162, 31);
  }
}

// Liang-Barsky against a rectangle (right and bottom inclusive).
bool clipToRect(const QVidRect& r, QTwoDPointF* a, QTwoDPointF* b) {
  // t0 and t1 bound the visible part of a + t * (b - a). Edges the segment enters through raise
  // t0, those it leaves through lower t1. From x -10 to 10 against a left edge at 0, p is -20 and
  // q is -10, so t0 becomes 0.5 and a moves to x 0.
  float t0 = 0.0f, t1 = 1.0f;
  const float dx = b->x - a->x, dy = b->y - a->y;
  const float p[4] = {-dx, dx, -dy, dy};
  const float q[4] = {a->x - static_cast<float>(r.left), static_cast<float>(r.right) - a->x,
                      a->y - static_cast<float>(r.top), static_cast<float>(r.bottom) - a->y};
  for (int i = 0; i < 4; ++i) {
    // The segment runs parallel to this edge: it is either wholly outside or not limited by it,
    // and a division by zero is avoided.
    if (p[i] == 0.0f) {
      if (q[i] < 0.0f) return false;
      continue;
    }
    const float t = q[i] / p[i];
    if (p[i] < 0.0f)
      t0 = std::max(t0, t);
    else
      t1 = std::min(t1, t);
    if (t0 > t1) return false;
  }
  // Both new ends are measured from the unclipped start, as dx and dy describe the whole segment.
  const QTwoDPointF start = *a;
  if (t1 < 1.0f) *b = QTwoDPointF{start.x + t1 * dx, start.y + t1 * dy};
  if (t0 > 0.0f) *a = QTwoDPointF{start.x + t0 * dx, start.y + t0 * dy};
  return true;
}

// The clamp comes before the conversion because a projected point can lie far off the screen.
int toInt(float v) { return static_cast<int>(std::lround(std::clamp(v, -100000.0f, 100000.0f))); }

}  // namespace

// Solves for the t values at which the segment's line crosses the circle and keeps their overlap
// with 0 to 1. The radius is half the rectangle's width; its height only moves the centre. For a
// circle of radius 50 around (50, 50), a segment from (-50, 50) to (50, 50) gives 0.5 and 1.5, so
// a moves to x 0 and b stays.
bool HudClipSegmentToCircle(const QVidRect& rect, QTwoDPointF* a, QTwoDPointF* b) {
  const float cx = (static_cast<float>(rect.left) + static_cast<float>(rect.right)) * 0.5f;
  const float cy = (static_cast<float>(rect.top) + static_cast<float>(rect.bottom)) * 0.5f;
  const float r = static_cast<float>(rect.right - rect.left) * 0.5f;
  const float dx = b->x - a->x, dy = b->y - a->y;
  const float ox = a->x - cx, oy = a->y - cy;
  const float qa = dx * dx + dy * dy, qb = 2.0f * (dx * ox + dy * oy), qc = ox * ox + oy * oy - r * r;
  // A segment of no length is kept when its point lies in the circle; the division by qa below
  // needs it handled here.
  if (qa == 0.0f) return qc <= 0.0f;
  const float disc = qb * qb - 4.0f * qa * qc;
  if (disc < 0.0f) return false;
  const float root = std::sqrt(disc);
  const float t0 = std::max((-qb - root) / (2.0f * qa), 0.0f), t1 = std::min((-qb + root) / (2.0f * qa), 1.0f);
  // The line crosses the circle, but only before a or beyond b.
  if (t0 > t1) return false;
  const QTwoDPointF start = *a;
  if (t1 < 1.0f) *b = QTwoDPointF{start.x + t1 * dx, start.y + t1 * dy};
  if (t0 > 0.0f) *a = QTwoDPointF{start.x + t0 * dx, start.y + t0 * dy};
  return true;
}

// Code 0 means the projection is in sight; bits 1, 2, 4 and 8 mean it left on the left, right, top
// or bottom. The zoom window wins over the main view, and an arrow is the last resort. When
// nothing applies, the default mark goes back unchanged.
HudTargetMark HudChooseTargetMark(const HudProjection& main, bool zoomShown, const HudProjection& zoom) {
  HudTargetMark m;
  auto at = [&](HudTargetPlace place, const HudProjection& p) {
    m.place = place;
    m.x = p.x;
    m.y = p.y;
    m.topY = p.topY;
    return m;
  };
  if (zoomShown && zoom.code == 0) return at(HudTargetPlace::kZoom, zoom);
  if (main.code == 0) return at(HudTargetPlace::kMain, main);
  if (zoomShown) {
    // Off both: no arrow when the main projection lies inward of the zoom one on every side the zoom left.
    bool inward = true;
    // A zoom code of 5 needs two tests to pass: main.x not left of zoom.x and main.y not above
    // zoom.y.
    if ((zoom.code & 1) && !(main.x >= zoom.x)) inward = false;
    if ((zoom.code & 2) && !(main.x <= zoom.x)) inward = false;
    if ((zoom.code & 4) && !(main.y >= zoom.y)) inward = false;
    if ((zoom.code & 8) && !(main.y <= zoom.y)) inward = false;
    if (inward) return m;
  }
  // One arrow per side; a corner names two sides and gets none.
  switch (main.code) {
    case 1: m.arrow = 0; break;
    case 2: m.arrow = 1; break;
    case 4: m.arrow = 2; break;
    case 8: m.arrow = 3; break;
    default: return m;
  }
  m.place = HudTargetPlace::kArrow;
  m.x = main.x;
  m.y = main.y;
  m.topY = main.topY;
  return m;
}

// Hardware drawing starts with the camera view, anything else with the armour bars.
int HudDefaultDisplayMode() { return qTwoDIsHardware() ? 1 : 3; }

void HudResetRememberedModes() { gRememberedMfd = gRememberedTarget = 0; }

// The ally test comes first, so a target in both masks counts as an ally. The result 0 enemy, 1
// ally or 2 other also indexes the arrow images and the colour looks, so these must keep the same
// order.
int HudTargetKind(const HudVehicleState& vehicle, const HudTargetState& target) {
  if (target.teamMask & vehicle.allyMask) return 1;
  if (target.teamMask & vehicle.enemyMask) return 0;
  return 2;
}

// Takes a point above the vehicle's origin and at the chassis distance along its z axis through
// the vehicle's matrix, whose last three values are the position. The camera thus turns and tilts
// with the vehicle.
QVec3 HudMfdCameraEye(const QMatrix& vehicle, int chassisId, float modelHeight) {
  const QVec3 p{0.0f, 1.25f * modelHeight, CQHudMfdView::CameraDistance(chassisId)};
  const float* m = vehicle.m;
  return QVec3{p.x * m[0] + p.y * m[3] + p.z * m[6] + m[9], p.x * m[1] + p.y * m[4] + p.z * m[7] + m[10],
               p.x * m[2] + p.y * m[5] + p.z * m[8] + m[11]};
}

void HudTargetCameraPlace(const QVec3& vehicle, const QVec3& target, const QVec3& direction, float size, QVec3* eye,
                          QVec3* at) {
  // A size of 10 puts the eye 12 units from the target, against direction. The point looked at is
  // the eye plus the step from vehicle to target, so the camera looks parallel to that line and
  // not necessarily at the target itself.
  const float back = 1.2f * size;
  *eye = QVec3{target.x - direction.x * back, target.y - direction.y * back, target.z - direction.z * back};
  *at = QVec3{eye->x + target.x - vehicle.x, eye->y + target.y - vehicle.y, eye->z + target.z - vehicle.z};
}

// ---- views ----

CQHudView::CQHudView(int px, int py, int w, int h) : CQTwoDObject(px, py) {
  CQHudView::SetRect(px, py, w, h);
  // The base Hide is called on purpose: the view's own Hide would also clear cameraActive.
  CQTwoDObject::Hide();
}

CQHudView::~CQHudView() {
  // The nodes go with the view while their scene lives; a scene freed
  // before has freed them already.
  if (CameraInScene()) {
    // The node pointers are fetched and the window detached before anything is freed; ForgetCamera
    // then deletes the wrappers. The world node is left alone.
    gwNode* n = camera->node;
    gwNode* w = sceneWindow ? sceneWindow->node : nullptr;
    camera->SetWindow(nullptr);
    gwNodeFree(n);
    if (w) gwNodeFree(w);
  }
  ForgetCamera();
}

// Looks for the camera's node in the scene's camera list by address, because a node freed with its
// scene must not be read. The name comparison then guards against a different camera that took the
// same address.
bool CQHudView::CameraInScene() const {
  if (!camera || !camera->node) return false;
  for (gwListEntry* e = gwListFirst(kGwListCameras); e; e = e->next)
    if (e->node == camera->node) return std::strcmp(camera->node->name, cameraName) == 0;
  return false;
}

void CQHudView::ForgetCamera() {
  delete camera;
  camera = nullptr;
  delete sceneWindow;
  sceneWindow = nullptr;
  delete sceneWorld;  // the world stays: the scene owns it
  sceneWorld = nullptr;
}

void CQHudView::SetRect(int px, int py, int w, int h) {
  x = px;
  y = py;
  // Negative sizes become an empty rectangle, which RenderTree declines to draw.
  rect = QVidRect{px, py, px + std::max(w, 0), py + std::max(h, 0)};
  if (sceneWindow) {
    const int32_t r[4] = {rect.left, rect.top, rect.right, rect.bottom};
    sceneWindow->SetRects(r, r);
  }
}

// Can be called every frame: it builds the camera once, and later only swaps the world when a
// different one is passed.
bool CQHudView::EnsureCamera(gwNode* world) {
  if (!world) return false;
  // A camera of a scene that was freed since is only forgotten.
  if (camera && !CameraInScene()) ForgetCamera();
  if (camera) {
    if (sceneWorld->node != world) {
      delete sceneWorld;
      sceneWorld = new CQSceneSequence(world);
      camera->SetWorld(sceneWorld);
    }
    return camera->node != nullptr;
  }
  sceneWorld = new CQSceneSequence(world);
  sceneWindow = new CQSceneWindow("winx");
  camera = new CQSceneCamera(cameraName, sceneWindow, sceneWorld);
  // The wrappers stay after a failure. The next call does not find this camera in the scene,
  // forgets it and tries again.
  if (!camera->node) return false;
  // The settings live in the view, so they can be made before a camera exists and survive the loss
  // of its scene; here they reach the new node.
  gwCameraSetFOV(camera->node, fieldOfView[0], fieldOfView[1]);
  gwCameraSetNearFarClip(camera->node, nearClip, farClip);
  gwCameraSetLODMultiplier(camera->node, lodMultiplier);
  gwCameraSetActive(camera->node, cameraActive ? 1 : 0);
  const int32_t r[4] = {rect.left, rect.top, rect.right, rect.bottom};
  sceneWindow->SetRects(r, r);
  return true;
}

void CQHudView::AimCamera(const QVec3& eye, const QVec3& at) {
  if (!camera || !camera->node) return;
  QVec3 angles{};
  qVecAnglesTo(&angles, &eye, &at);
  gwCameraSetTranslate(camera->node, eye.x, eye.y, eye.z);
  gwCameraSetRotate(camera->node, angles.x, angles.y, 0.0f);
}

void CQHudView::RenderTree(gwNode* root) {
  if (!root || !camera || !camera->node || rect.right <= rect.left || rect.bottom <= rect.top) return;
  gwNode* world = sceneWorld ? sceneWorld->node : nullptr;
  // The small views show their vehicle unlit, so it reads the same anywhere.
  if (world) gwWorldSetRenderLights(world, 1);
  gwCameraRenderTree(camera->node, root, qTwoDIsHardware() ? 1 : 0);
  if (world) gwWorldSetRenderLights(world, 0);
}

void CQHudView::SetRectClipped(int* px, int* py, int* w, int* h) {
  // Held 2 pixels inside the display; without a display the rectangle stands.
  const QScreenRect* d = DetailGetDisplayRect();
  if (d && d->width > 4 && d->height > 4) {
    // A window that sticks out is cut, not moved: x -10 and width 100 on a display starting at 0
    // become x 2 and width 88. The caller's values are changed too.
    const int l = std::max(*px, d->left + 2), t = std::max(*py, d->top + 2);
    const int r = std::min(*px + *w, d->left + d->width - 2), b = std::min(*py + *h, d->top + d->height - 2);
    *px = l;
    *py = t;
    *w = std::max(r - l, 0);
    *h = std::max(b - t, 0);
  }
  // The view's own rectangle: a window that sizes itself calls this from its SetRect.
  CQHudView::SetRect(*px, *py, *w, *h);
}

void CQHudView::Show(float seconds) {
  CQTwoDObject::Show(seconds);
  // Recorded even without a camera, so that EnsureCamera can give a later one the right state.
  cameraActive = true;
  if (camera && camera->node) gwCameraSetActive(camera->node, 1);
}

void CQHudView::Hide() {
  CQTwoDObject::Hide();
  cameraActive = false;
  if (camera && camera->node) gwCameraSetActive(camera->node, 0);
}

CQHudMfdView::CQHudMfdView(int px, int py, int w, int h) : CQHudView(px, py, w, h) {
  outline.colour = qVidPackColor(1, 162, 31);
  backdrop.SetColour(0, 64, 0);
  backdrop.SetAlpha(HudPanelDefaultAlpha());
  CQHudMfdView::SetRect(px, py, w, h);
  // The base constructor left the view hidden.
  Show(-1.0f);
}

void CQHudMfdView::SetRect(int px, int py, int w, int h) {
  CQHudView::SetRect(px, py, w, h);
  backdrop.SetRect(rect);
  const int r = rect.right, b = rect.bottom;
  // The first corner is repeated to close the outline.
  const int pts[5][2] = {{px, py}, {r, py}, {r, b}, {px, b}, {px, py}};
  for (int i = 0; i < 5; ++i) outline.SetPoint(i, pts[i][0], pts[i][1]);
  outline.pointCount = 5;
}

void CQHudMfdView::Update(float seconds) {
  if (IsHidden()) return;
  backdrop.Draw(seconds);
  outline.Draw();
}

float CQHudMfdView::CameraDistance(int chassisId) {
  switch (chassisId) {
    case 17: return -14.0f;
    case 11: return -4.5f;
    default: return -13.0f;
  }
}

void CQHudMfdView::RenderNode(gwNode* node) {
  // The backdrop has drawn with the 2D pass already; the tree goes over it.
  RenderTree(node);
}

// Hides a node for as long as this object lives. Only a node that was active is switched back on,
// so one already inactive stays so, and a null node is accepted.
HudHiddenNode::HudHiddenNode(gwNode* n) : node(n), was(n && (n->flags & kGwNodeActive)) {
  if (was) gwNodeSetActive(node, 0);
}

HudHiddenNode::~HudHiddenNode() {
  if (was) gwNodeSetActive(node, 1);
}

void CQHudMfdView::RenderOwnVehicle(const HudVehicleState& v) {
  if (IsHidden() || !v.node || !EnsureCamera(v.world)) return;
  QMatrix m{};
  // A nonzero result means there is no usable matrix, and this frame is left out.
  if (gwNodeGetWorldMatrix(v.node, &m) != 0) return;
  const QVec3 eye = HudMfdCameraEye(m, v.chassisId, v.modelHeight);
  AimCamera(eye, QVec3{m.m[9], m.m[10], m.m[11]});
  // These two are hidden only while the model renders; the destructors bring them back at the end
  // of the function.
  const HudHiddenNode cockpit(v.cockpit), marker(v.aimMarker);
  RenderNode(v.node);
}

// ---- the MFD ----

CQHudMfd::CQHudMfd(int px, int py, int w, int h, bool own)
    : CQTwoDObject(px, py), silhouette(px, py, !own), bars(px, py + 14, h - 15, 5, 5), view(px, py, w, h) {
  silhouette.SetBackdrop(0);
  if (CQWinFont* font = qImgWinFontFind("trov_string")) title.SetFontRecord(font);
  title.SetColours(kRed, kRed);
  char text[256];
  qLocFormat(text, sizeof text, GameTypeId() == kGameMultiplayer ? kMsgAllAlone : kMsgDishonorable);
  title.SetText(text);
  mode = gRememberedMfd ? gRememberedMfd : HudDefaultDisplayMode();
  // Comes last because it places the title by its height, which depends on the font and text set
  // above.
  CQHudMfd::SetRect(px, py, w, h);
}

CQHudMfd::~CQHudMfd() = default;

void CQHudMfd::SetRect(int px, int py, int w, int h) {
  x = px;
  y = py;
  silhouette.SetPosition(px, py);
  view.SetRect(px, py, w, h);
  // The bars begin 14 pixels lower to leave room for the labels above them. With h 100 they are 85
  // high and end at py + 99.
  bars.SetRect(px, py + 14, h - 15, bars.barWidth, bars.gap);
  title.SetPosition(px, py - title.GetHeight() - 1);
}

const HudDamageState* CQHudMfd::DamageSource() const { return vehicle ? &vehicle->damage : nullptr; }

// The silhouette keeps a pointer into the state and follows it, whereas the bars are laid out only
// here, so changed armour values need a new Bind. A null state hides the silhouette and leaves the
// bars as they were.
void CQHudMfd::Bind(CQHud* owner, const HudVehicleState* state) {
  hud = owner;
  vehicle = state;
  view.SetHud(owner);
  silhouette.Bind(DamageSource());
  bars.UpdateFromZones(DamageSource());
}

void CQHudMfd::SetMode(int m) {
  mode = m;
  // Mode 0 is not remembered, so switching the display off does not lose the choice.
  if (m) gRememberedMfd = m;
}

int CQHudMfd::GetMode() { return mode; }

void CQHudMfd::ToggleMode() {
  if (DetailGetPixelDouble()) {
    // With pixel doubling only the bars are used. The mode is written directly, which leaves the
    // remembered choice alone.
    mode = 3;
    return;
  }
  // GetMode is virtual, and the target display may show something other than the stored mode, for
  // instance for a target that is not a Trov. Toggling is refused then. Otherwise the modes go
  // round 1, 2, 3, and 0 leads to 1.
  if (mode != GetMode()) return;
  switch (mode) {
    case 0:
    case 3: SetMode(1); break;
    case 1: SetMode(2); break;
    case 2: SetMode(3); break;
    default: break;
  }
}

// Mode 0 answers false and leaves the output untouched.
bool CQHudMfd::GetViewRect(QVidRect* out) {
  switch (GetMode()) {
    case 1: *out = view.rect; return true;
    case 2: *out = silhouette.GetRect(); return true;
    case 3: *out = bars.Rect(); return true;
    default: return false;
  }
}

void CQHudMfd::Step(float) {
  const int m = GetMode();
  // Only the form on show is brought up to date.
  if (m == 2) silhouette.Refresh();
  if (m == 3) bars.UpdateFromParts(DamageSource());
}

void CQHudMfd::DrawTranslucent(float) {
  if (IsHidden() || !vehicle) return;
  if (GetMode() == 1) view.RenderOwnVehicle(*vehicle);
}

void CQHudMfd::Update(float seconds) {
  if (IsHidden()) return;
  switch (GetMode()) {
    case 1: view.Update(seconds); break;
    case 2: silhouette.Update(seconds); break;
    case 3: bars.Update(seconds); break;
    default: break;
  }
  if (titleShown) title.Draw();
}

// ---- the target display ----

CQHudTarget::CQHudTarget(int px, int py, int w, int h) : CQHudMfd(px, py, w, h, false) {
  // The base constructor took the own display's remembered mode; the target display has its own.
  mode = gRememberedTarget ? gRememberedTarget : HudDefaultDisplayMode();
  // The positions matter: kinds follow the results of HudTargetKind, and sides follow the arrow
  // numbers of HudChooseTargetMark.
  static const char* const kKinds[3] = {"en", "ally", "othere"};
  static const char* const kSides[4] = {"left", "right", "up", "down"};
  char name[64];
  for (int k = 0; k < 3; ++k)
    for (int s = 0; s < 4; ++s) {
      std::snprintf(name, sizeof name, "hud_%sarrow_%s", kKinds[k], kSides[s]);
      arrows[k][s] = qImgAcquire(name);
    }
  lead.radius = kLeadRadius;
  lead.SetRadius(kLeadRadius);
  CQWinFont* font = qImgWinFontFind("trov_string");
  for (CQTwoDText& l : lines) {
    if (font) l.SetFontRecord(font);
    l.SetText("");
  }
  // Measures the line height with a real message in the lines' font. SetRect stacks the lines by
  // it, so this has to come before that call.
  CQTwoDText probe;
  if (font) probe.SetFontRecord(font);
  probe.SetText(qLocText(kMsgMarker));
  lineHeight = probe.GetHeight();
  lines[0].SetColours(kGreen, kGreen);
  lines[1].SetColours(kGreen, kGreen);
  lines[2].SetColours(kBlue, kBlue);
  CQHudTarget::SetRect(px, py, w, h);
  for (CQTwoDLine& b : bracket) b.Hide();
  arrow.Hide();
  lead.Hide();
  for (CQTwoDText& l : lines) l.Hide();
  SetTarget(false);
}

CQHudTarget::~CQHudTarget() {
  // The arrow only borrows an image from the table, so it lets go before the images are released.
  arrow.image = nullptr;
  arrow.owned = 0;
  for (auto& kind : arrows)
    for (QImage*& im : kind)
      if (im) im = qImgRelease(im), im = nullptr;
}

void CQHudTarget::SetRect(int px, int py, int w, int h) {
  CQHudMfd::SetRect(px, py, w, h);
  // The lines stack above the display: with a line height of 10 they sit 31, 21 and 11 pixels up,
  // in the order 2, 0, 1.
  lines[0].SetPosition(px, py - 2 * lineHeight - 1);
  lines[1].SetPosition(px, py - lineHeight - 1);
  lines[2].SetPosition(px, py - 3 * lineHeight - 1);
}

void CQHudTarget::SetMode(int m) {
  mode = m;
  if (m && m != gRememberedTarget) gRememberedTarget = m;
}

// Answers what can be shown, which may differ from the stored mode: 0 without a living target, and
// the camera view in place of silhouette or bars when the target is not a Trov. The stored mode is
// unchanged and applies again with the next Trov.
int CQHudTarget::GetMode() {
  const HudTargetState* t = vehicle ? &vehicle->target : nullptr;
  if (!present || !t || !t->present || t->dead) return 0;
  if (t->trov) return mode;
  return mode ? 1 : 0;
}

const HudDamageState* CQHudTarget::DamageSource() const {
  return vehicle && vehicle->target.present && vehicle->target.trov ? &vehicle->target.damage : nullptr;
}

void CQHudTarget::Bind(CQHud* owner, const HudVehicleState* state) {
  hud = owner;
  vehicle = state;
  view.SetHud(owner);
  // Unlike in the base class the state must not be null. The bars take the own vehicle's armour
  // until RefreshDisplay finds a Trov as target.
  bars.UpdateFromZones(&state->damage);
  RefreshDisplay(false);
}

void CQHudTarget::SetTarget(bool on) {
  // Set before ShowTargetView, which tests it.
  present = on;
  if (on) {
    Show(-1.0f);
    ShowTargetView(true);
  } else {
    Hide();
    ShowTargetView(false);
  }
}

void CQHudTarget::ShowTargetView(bool on) {
  if (on && present) {
    lockFlag = true;
    // Starts the bracket's closing animation, which DrawBracket counts down.
    lockTimer = kLockAnimation;
    if (onNewTarget) onNewTarget(newTargetContext);
    RefreshDisplay(false);
  } else {
    lockFlag = false;
    lockTimer = 0.0f;
    RefreshDisplay(true);
  }
}

void CQHudTarget::RefreshDisplay(bool clear) {
  const HudTargetState* t = vehicle ? &vehicle->target : nullptr;
  if (clear || !present || !t || !t->present) {
    // The stored mode drops to 0 but the remembered one stays, and the call further down restores
    // it for the next target.
    SetMode(0);
    silhouette.Bind(nullptr);
    lines[0].SetText("");
    return;
  }
  if (t->dead) {
    SetMode(0);
    silhouette.Bind(nullptr);
    return;
  }
  SetMode(mode ? mode : gRememberedTarget ? gRememberedTarget : HudDefaultDisplayMode());
  silhouette.Bind(t->trov ? &t->damage : nullptr);
  if (t->trov) bars.UpdateFromZones(&t->damage);
  lines[0].SetText(t->displayName.c_str());
}

bool CQHudTarget::HitTest(int px, int py) {
  const HudTargetState* t = vehicle ? &vehicle->target : nullptr;
  // A Trov target whose beacon runs counts as hit at any point.
  if (t && t->present && t->trov && t->beaconRunning) return true;
  if (hitAreaShown) {
    // Inside the triangle: the point on the same side of all three edges.
    const float fx = static_cast<float>(px), fy = static_cast<float>(py);
    float sign[3];
    for (int i = 0; i < 3; ++i) {
      const QTwoDPointF& a = hitArea[i];
      const QTwoDPointF& b = hitArea[(i + 1) % 3];
      // The cross product tells the side of the edge. Since all positive or all negative is
      // accepted, the corner order does not matter, and a point on an edge, which gives 0, is
      // inside.
      sign[i] = (b.x - a.x) * (fy - a.y) - (b.y - a.y) * (fx - a.x);
    }
    if ((sign[0] >= 0 && sign[1] >= 0 && sign[2] >= 0) || (sign[0] <= 0 && sign[1] <= 0 && sign[2] <= 0))
      return true;
  }
  if (!lead.IsHidden()) {
    const int dx = px - lead.x, dy = py - lead.y;
    // Compares squares to avoid a root: with radius 6, an offset of (4, 4) gives 32 against 36 and
    // hits, (5, 5) gives 50 and misses.
    if (dx * dx + dy * dy <= lead.radius * lead.radius) return true;
  }
  return false;
}

void CQHudTarget::Show(float seconds) {
  CQTwoDObject::Show(seconds);
  // The brackets are not shown here, because Step decides on them from the target's projection.
  for (CQTwoDText& l : lines) l.Show(seconds);
}

void CQHudTarget::Hide() {
  CQTwoDObject::Hide();
  for (CQTwoDLine& b : bracket) b.Hide();
  for (CQTwoDText& l : lines) l.Hide();
}

void CQHudTarget::UpdateInfo() {
  const HudTargetState* t = vehicle ? &vehicle->target : nullptr;
  if (!t || !t->present) {
    if (present) present = false;
    Hide();
    RefreshDisplay(true);
    return;
  }
  // Set directly and not through SetTarget, which would restart the lock animation with each
  // update.
  present = true;
  Show(-1.0f);
  RefreshDisplay(false);
  char line[kQTwoDTextMax];
  if (t->trov)
    std::snprintf(line, sizeof line, t->configNameHidden ? "%s" : "%s: %s", t->chassisName.c_str(),
                  t->configName.c_str());
  else
    std::snprintf(line, sizeof line, "%s", t->displayName.c_str());
  // Measured from the text that really fitted, so the remaining size passed below cannot go below
  // zero.
  size_t used = std::strlen(line);
  // 1500 reads as "1.50km". Up to 1000 the distance is in metres and rounded up, so 999.2 reads as
  // "(1000m)".
  if (t->distance > 1000.0f)
    std::snprintf(line + used, sizeof line - used, " %.2fkm", t->distance / 1000.0f);
  else
    std::snprintf(line + used, sizeof line - used, " (%dm)", static_cast<int>(std::ceil(t->distance)));
  used = std::strlen(line);
  if (!t->zoneName.empty()) std::snprintf(line + used, sizeof line - used, "[%s]", t->zoneName.c_str());
  lines[1].SetText(line);
  char order[64] = "";
  if (GameTypeId() != kGameMultiplayer && !t->awaitingOrder.empty())
    qLocFormat(order, sizeof order, kMsgAwaitingOrder, t->awaitingOrder.c_str());
  lines[2].SetText(order);
  kind = HudTargetKind(*vehicle, *t);
  if (!t->hasObject) {
    view.backdrop.SetColour(195, 173, 3);
    silhouette.SetBackdrop(2);
    return;
  }
  // By kind (enemy, ally, other): backdrop, the two name lines, silhouette background.
  struct Look {
    int rgb[3];
    uint32_t text;
    int background;
  };
  static const Look kLooks[3] = {{{255, 0, 0}, kRed, 1}, {{0, 0, 255}, kBlue, 0}, {{1, 162, 31}, kGreen, 2}};
  const Look& look = kLooks[std::clamp(kind, 0, 2)];
  view.backdrop.SetColour(look.rgb[0], look.rgb[1], look.rgb[2]);
  lines[0].SetColours(look.text, look.text);
  lines[1].SetColours(look.text, look.text);
  lines[2].SetColours(kBlue, kBlue);
  silhouette.SetBackdrop(look.background);
}

void CQHudTarget::Step(float seconds) {
  const HudTargetState* t = vehicle ? &vehicle->target : nullptr;
  if (IsHidden() || !present || !t || !t->present) return;
  // The camera is aimed here and used later by DrawTranslucent. If either matrix cannot be had,
  // the previous aim stands.
  if (t->node && vehicle->node && view.EnsureCamera(vehicle->world)) {
    QMatrix own{}, other{};
    if (gwNodeGetWorldMatrix(vehicle->node, &own) == 0 && gwNodeGetWorldMatrix(t->node, &other) == 0) {
      QVec3 eye{}, at{};
      HudTargetCameraPlace(QVec3{own.m[9], own.m[10], own.m[11]}, QVec3{other.m[9], other.m[10], other.m[11]},
                           t->direction, t->size, &eye, &at);
      view.AimCamera(eye, at);
    }
  }
  mark = HudChooseTargetMark(t->main, zoomShown, t->zoom);
  // All marks go first, then only those that fit this frame's projection come back.
  for (CQTwoDLine& b : bracket) b.Hide();
  arrow.Hide();
  lead.Hide();
  // Keeps HitTest from using the triangle of an earlier frame; DrawBracket sets it again.
  hitAreaShown = false;
  const bool ecm = t->trov && t->ecm > 0;
  kind = HudTargetKind(*vehicle, *t);
  if (mark.place == HudTargetPlace::kMain || mark.place == HudTargetPlace::kZoom) {
    if (targetComputer && t->leadOnScreen) {
      float lx = t->leadX, ly = t->leadY;
      uint16_t colour = qVidPackColor(0, 255, 0);
      if (ecm) {
        // With ECM the lead mark jitters, since each step draws a new offset: a random value of 0
        // gives -4 pixels and 32767 gives +4.
        lx += (static_cast<float>(qUtlRand()) - 16383.5f) / 16383.5f * 4.0f;
        ly += (static_cast<float>(qUtlRand()) - 16383.5f) / 16383.5f * 4.0f;
        colour = qVidPackColor(255, 226, 4);
      }
      // The inset of 7 exceeds the circle's radius of 6, so the whole mark stays on the screen.
      lx = std::clamp(lx, static_cast<float>(kLeadInset), static_cast<float>(screenWidth - kLeadInset));
      ly = std::clamp(ly, static_cast<float>(kLeadInset), static_cast<float>(screenHeight - kLeadInset));
      lead.x = toInt(lx);
      lead.y = toInt(ly);
      lead.colour = colour;
      lead.Show(-1.0f);
    }
    DrawBracket(kind, seconds, mark, mark.place == HudTargetPlace::kZoom);
  } else if (mark.place == HudTargetPlace::kArrow) {
    QImage* im = arrows[kind][mark.arrow];
    arrow.image = im;
    arrow.owned = 0;
    if (im) {
      int ax = 0, ay = 0;
      // The arrow sits against its edge and slides along it with the target. On a screen 480 high,
      // an image 32 high with y 470 is held at 448. The inner max keeps the clamp range valid when
      // the image is larger than the screen.
      switch (mark.arrow) {
        case 0: ay = std::clamp(toInt(mark.y), 0, std::max(screenHeight - im->height, 0)); break;
        case 1:
          ax = screenWidth - im->width;
          ay = std::clamp(toInt(mark.y), 0, std::max(screenHeight - im->height, 0));
          break;
        case 2: ax = std::clamp(toInt(mark.x), 0, std::max(screenWidth - im->width, 0)); break;
        default:
          ax = std::clamp(toInt(mark.x), 0, std::max(screenWidth - im->width, 0));
          ay = screenHeight - im->height;
          break;
      }
      arrow.SetPosition(ax, ay);
      arrow.Show(-1.0f);
    }
  }
  // Refreshes the silhouette or bars, using this class's GetMode and DamageSource.
  CQHudMfd::Step(seconds);
}

void CQHudTarget::DrawBracket(int k, float seconds, const HudTargetMark& m, bool zoomView) {
  const uint16_t colour = kindColour(k);
  float h = std::fabs(m.y - m.topY);
  // A new lock makes the bracket start a full screen height larger and shrink to its true size
  // within 0.3 seconds. With a screen height of 480 and 0.15 seconds left, 240 pixels are added.
  if (lockTimer > 0.0f) {
    h += static_cast<float>(screenHeight) * lockTimer / kLockAnimation;
    lockTimer = std::max(lockTimer - seconds, 0.0f);
  }
  const QTwoDPointF c{m.x, m.y};
  // An upright equilateral triangle of height h with its centre on the mark: the tip lies two
  // thirds of h above, the base one third below, and 0.5773505 is half a side divided by the
  // height.
  const QTwoDPointF corner[3] = {{c.x, c.y - 2.0f * h / 3.0f},
                                 {c.x - 0.5773505f * h, c.y + h / 3.0f},
                                 {c.x + 0.5773505f * h, c.y + h / 3.0f}};
  // The hit area: an equilateral triangle around the centre, circumradius 1.154701 h.
  const float r = 1.154701f * h;
  for (int i = 0; i < 3; ++i) {
    // Starts straight up, as y grows downwards, and goes on in steps of 120 degrees. The hit area
    // is about 1.73 times as large as the bracket.
    const float a = -1.5707964f + static_cast<float>(i) * 2.0943952f;
    hitArea[i] = QTwoDPointF{c.x + r * std::cos(a), c.y + r * std::sin(a)};
  }
  hitAreaShown = true;
  // clipToRect counts right and bottom as inside, hence the - 1.
  const QVidRect screen{0, 0, screenWidth - 1, screenHeight - 1};
  for (int i = 0; i < 3; ++i) {
    // Works on copies, because clipping moves the ends and the neighbouring sides need the true
    // corners.
    QTwoDPointF a = corner[i], b = corner[(i + 1) % 3];
    bool inside;
    if (zoomView && zoomRound)
      inside = HudClipSegmentToCircle(zoomRect, &a, &b);
    else
      inside = clipToRect(zoomView ? QVidRect{zoomRect.left, zoomRect.top, zoomRect.right - 1, zoomRect.bottom - 1}
                                   : screen,
                          &a, &b);
    bracket[i].colour = colour;
    if (!inside) {
      bracket[i].Hide();
      continue;
    }
    bracket[i].SetEndpoints(toInt(a.x), toInt(a.y), toInt(b.x), toInt(b.y));
    bracket[i].Show(-1.0f);
  }
}

void CQHudTarget::Update(float seconds) {
  if (IsHidden()) return;
  for (CQTwoDLine& b : bracket) b.Update(seconds);
  switch (GetMode()) {
    case 1: view.Update(seconds); break;
    case 2: silhouette.Update(seconds); break;
    case 3: bars.Update(seconds); break;
    default: break;
  }
  for (int i = 0; i < 3; ++i) lines[i].Update(seconds);
  arrow.Update(seconds);
  lead.Update(seconds);
}

void CQHudTarget::DrawTranslucent(float) {
  const HudTargetState* t = vehicle ? &vehicle->target : nullptr;
  if (IsHidden() || !present || !t || !t->node || GetMode() != 1) return;
  // Uses the aim set by Step, so Step has to run first; without a camera RenderTree returns
  // without drawing.
  view.RenderNode(t->node);
}
