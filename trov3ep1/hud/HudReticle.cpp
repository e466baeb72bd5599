/*
 * Runs the aiming mark of the HUD: it finds what lies under the mark, advances the weapon lock and
 * drives the magnifying window. Pick leaves the nearest aimable hit, its point and its distance in
 * the reticle. Update and RenderZoom read these, so Pick has to come before them in a frame.
 * Update turns them into a lock state, cues and an image state, while Draw counts the lock timer
 * down and opens or closes the window. Node and fog settings changed for a query or a render pass
 * are shared with the rest of the scene and are put back afterwards.
 */
#include "HudReticle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "Detail.h"
#include "HudRoot.h"
#include "SceneNode.h"
#include "Trov.h"
#include "gcls.h"
#include "gmod.h"
#include "qimg.h"
#include "qloc.h"
#include "qrndr.h"
#include "qtwod.h"
#include "qvid.h"

namespace {

constexpr int32_t kMsgZoomNamed = 557;  // MSG_HUD_ZOOM_INFOA
constexpr int32_t kMsgZoom = 558;  // MSG_HUD_ZOOM_INFO
const char* const kCommandImage = "ret_cmd";
// Indexed by the reticle's image state, so the order must match it: 0 idle, 1 locked, 2 over
// something, 3 out of range.
const char* const kZoomImages[4] = {"hud_zoomoff", "hud_zoomon", "hud_zoomover", "hud_zoomcant"};
// The corner masks' inverse depth: nearer than anything the view draws.
constexpr float kMaskDepth = 1.0e6f;

}  // namespace

// ---- zoom window ----

CQHudZoom::CQHudZoom(int px, int py, int w, int h)
    : CQHudView(px, py, w, h), image(kZoomImages, 4, px, py), circle(px, py, 1, 0, nullptr) {
  // The full size is kept apart from the current one, because SetRect shrinks the window around
  // its centre while it opens or closes.
  fullWidth = w;
  fullHeight = h;
  centreX = px + w / 2;
  centreY = py + h / 2;
  image.centred = 1;
  if (CQWinFont* font = qImgWinFontFind("trov_string")) rangeText.SetFontRecord(font);
  rangeText.SetColours(0x00FF00, 0x00FF00);
  rangeText.Hide();
  circle.colour = square.colour = qVidPackColor(1, 162, 31);
  // 0.08726646 radians are 5 degrees. This narrow angle is what magnifies the view.
  fieldOfView[0] = fieldOfView[1] = 0.08726646f;
  lodMultiplier = 10.0f;
  cameraName = "zoomcam";
}

CQHudZoom::~CQHudZoom() = default;

// The fraction is left alone: Step grows or shrinks the window from wherever it stands, so a
// reversal halfway does not jump. The range text stays away until SetRange shows it again.
void CQHudZoom::Toggle() {
  open = !open;
  rangeText.Hide();
  if (open) {
    CQHudView::Show(-1.0f);
  } else {
    CQHudView::Hide();
    open = 0;
  }
}

// Also zeroes the fraction, which skips the shrinking that Toggle leaves to Step.
void CQHudZoom::CloseNow() {
  CQHudView::Hide();
  rangeText.Hide();
  open = 0;
  fraction = 0.0f;
}

void CQHudZoom::SetRound(bool on) { round = on ? 1 : 0; }

void CQHudZoom::MoveTo(int cx, int cy) {
  centreX = cx;
  centreY = cy;
  // A fully closed window just remembers the centre; Step lays it out once it opens.
  if (fraction <= 0.0f && IsHidden()) return;
  SetRect(cx - fullWidth / 2, cy - fullHeight / 2, fullWidth, fullHeight);
}

void CQHudZoom::SetRect(int px, int py, int w, int h) {
  // The size never falls below 2 pixels, even at fraction 0. A 200 pixel window at fraction 0.5 is
  // 100 wide and starts 50 further right, so it grows from its centre.
  int sw = std::max(static_cast<int>(static_cast<float>(w) * fraction), 2);
  int sh = std::max(static_cast<int>(static_cast<float>(h) * fraction), 2);
  int nx = px + (w - sw) / 2, ny = py + (h - sh) / 2;
  if (const QScreenRect* win = DetailGetWindowRect(); win && win->width > 0 && win->height > 0) {
    // Keeps the window inside the view. The inner maximum guards the case of a window larger than
    // the view, where the upper limit would drop below the lower one, which std::clamp does not
    // allow.
    nx = std::clamp(nx, win->left, std::max(win->left + win->width - sw, win->left));
    ny = std::clamp(ny, win->top, std::max(win->top + win->height - sh, win->top));
  }
  // Passed by address, so place and size may come back changed. The image, text, circle and frame
  // below must use the values after this call.
  SetRectClipped(&nx, &ny, &sw, &sh);
  image.SetPosition(nx + sw / 2, ny + sh / 2);
  rangeText.SetPosition(nx - 1, ny + sh + 1);
  circle.x = nx + sw / 2;
  circle.y = ny + sh / 2;
  circle.SetRadius(sw / 2);
  // The frame runs one pixel outside the window. The fifth point repeats the first to close it.
  const int pts[5][2] = {{nx - 1, ny - 1}, {nx + sw, ny - 1}, {nx + sw, ny + sh}, {nx - 1, ny + sh}, {nx - 1, ny - 1}};
  for (int i = 0; i < 5; ++i) square.SetPoint(i, pts[i][0], pts[i][1]);
  square.pointCount = 5;
}

void CQHudZoom::Step(float seconds, int reticleState) {
  // Visibility decides the direction: a hidden window keeps shrinking, and is still drawn, until
  // the fraction reaches 0.
  fraction += IsHidden() ? -kCloseRate * seconds : kOpenRate * seconds;
  fraction = std::clamp(fraction, 0.0f, 1.0f);
  if (IsHidden() && fraction == 0.0f) return;
  SetRect(centreX - fullWidth / 2, centreY - fullHeight / 2, fullWidth, fullHeight);
  // The exact comparison works because the clamp yields exactly 1. Image and text wait for the
  // full size.
  if (fraction == 1.0f) {
    image.SetIndex(std::clamp(reticleState, 0, 3));
    image.Draw();
    rangeText.Update(seconds);
  }
  if (round)
    circle.Draw();
  else
    square.Draw();
}

void CQHudZoom::SetRange(const char* name, float range) {
  char value[32];
  std::snprintf(value, sizeof value, "%.1f", range);
  char text[256];
  // A null or empty name selects the message without a name.
  if (name && *name)
    qLocFormat(text, sizeof text, kMsgZoomNamed, name, value);
  else
    qLocFormat(text, sizeof text, kMsgZoom, value);
  rangeText.SetText(text);
  // The text may come back while the window is still shrinking, but not once it is closed.
  if (!IsHidden() || fraction > 0.0f) rangeText.Show(-1.0f);
}

// ---- reticle ----

CQHudReticle::CQHudReticle(const char* lockedName, const char* idleName) : CQTwoDBitmap(true) {
  // The slots follow the image state set by Update, with idle before locked, while the parameters
  // come in the opposite order.
  images[0] = qImgAcquire(idleName);
  images[1] = qImgAcquire(lockedName);
  images[2] = qImgAcquire("ret_over");
  images[3] = qImgAcquire("ret_cant");
  images[4] = qImgAcquire("ret_on");
  commandImage = qImgAcquire(kCommandImage);
  imageState = 0;
  image = images[0];
  // The shown image is borrowed from the array, which holds the reference.
  owned = 0;
  zoom.CloseNow();
}

CQHudReticle::~CQHudReticle() {
  // Cleared so that the base class does not release an image the loop below gives back.
  image = nullptr;
  owned = 0;
  for (QImage*& im : images)
    if (im) im = qImgRelease(im), im = nullptr;
}

void CQHudReticle::Bind(CQHud* owner, const HudVehicleState* state) {
  hud = owner;
  vehicle = state;
  zoom.SetHud(owner);
  // Comes last because stopping the cues reaches the vehicle through the hud set above.
  ResetLock();
}

// The offsets are fractions of half the screen: on 640 x 480, (0.25, -0.5) gives (400, 120). The
// zoom window follows so that it stays centred on the mark.
void CQHudReticle::SetOffset(float fx, float fy) {
  const int hw = screenWidth / 2, hh = screenHeight / 2;
  SetPosition(hw + static_cast<int>(static_cast<float>(hw) * fx), hh + static_cast<int>(static_cast<float>(hh) * fy));
  zoom.MoveTo(GetX(), GetY());
}

void CQHudReticle::Pick(const std::vector<HudAimHit>& hits, float reach, const QVec3& rayEnd) {
  const HudAimHit* best = nullptr;
  for (const HudAimHit& h : hits) {
    if (!h.aimable) continue;
    // The strict comparison keeps the earlier of two hits at the same distance.
    if (!best || h.distance < best->distance) best = &h;
  }
  if (best) {
    aim = *best;
    distance = best->distance;
    aimPoint = best->point;
  } else {
    // With nothing aimable the aim loses its node, and the far end of the ray serves as aim point,
    // so the zoom window still has something to look at.
    aim = HudAimHit{};
    aim.point = rayEnd;
    aimPoint = rayEnd;
    distance = reach;
  }
}

void CQHudReticle::PlayCue(int cue) {
  if (hud && hud->vehicle) TrovPlayCue(hud->vehicle, cue, 1.0f);
}

void CQHudReticle::StopCue(int cue) {
  if (hud && hud->vehicle) TrovStopCue(hud->vehicle, cue);
}

bool CQHudReticle::CueRunning(int cue) { return hud && hud->vehicle && TrovCueRunning(hud->vehicle, cue); }

// Drops a lock or an acquisition in progress and silences both cues, so the next lock takes the
// full time again.
void CQHudReticle::ResetLock() {
  lockState = 0;
  lockTimer = kLockOn;
  StopCue(kCueLock);
  StopCue(kCueAcquire);
}

void CQHudReticle::SetImageState(int state) {
  if (state == imageState) return;
  imageState = state;
  // While the command picture is up, the new state is remembered but not shown;
  // SetCommandScreen(false) brings up the image for it.
  if (frozen) return;
  image = images[std::clamp(state, 0, 4)];
  owned = 0;
  Invalidate();
}

void CQHudReticle::SetCommandScreen(bool on) {
  commandScreen = on;
  frozen = on ? 1 : 0;
  // Without a command image the normal picture stays, but it is frozen all the same.
  image = on && commandImage ? commandImage : images[std::clamp(imageState, 0, 4)];
  owned = 0;
  Invalidate();
}

// Moves the lock by one step per call. Without a vehicle there is no target and the range is 0, so
// no lock can start.
void CQHudReticle::Update(bool overTarget) {
  float range = 0.0f;
  bool lockable = false;
  const HudTargetState* target = nullptr;
  if (vehicle) {
    range = vehicle->weaponRange;
    // The group number is checked before it indexes the array. One locking weapon in the group is
    // enough.
    const int g = vehicle->currentGroup;
    if (g >= 0 && g < kHudWeaponGroups)
      for (const HudWeaponState& w : vehicle->groups[g].weapons) lockable = lockable || w.locks;
    if (vehicle->target.present && !vehicle->target.dead) target = &vehicle->target;
  }
  // A trov that is shut down or has chassis 11 cannot be locked; these two conditions do not apply
  // to other targets.
  const bool canLock = target && !(target->trov && (target->shutDown || target->chassisId == 11));
  const bool inRange = target && target->distance < range;
  const bool e = overTarget && lockable && inRange && canLock;
  // State 0 is idle, 1 starts an acquisition, 2 waits for the timer, 3 is locked and 4 is the
  // release, from which a new attempt can begin on the next call. A steady aim runs 0, 1, 2 and,
  // once Draw has counted the timer down to 0, 3.
  int s = lockState;
  switch (s) {
    case 1: s = e ? 2 : 4; break;
    case 2: s = !e ? 4 : lockTimer <= 0.0f ? 3 : 2; break;
    // A lock outlasts a short loss of aim for as long as the hold time is running.
    case 3: s = (e || lockTimer > 0.0f) ? 3 : 4; break;
    default: s = e ? 1 : 0; break;
  }
  // Taken before the range test below, so that leaving the range does not cut off a lock that is
  // still held.
  locked = s == 3;
  if (!inRange && !locked) s = 4;
  switch (s) {
    case 1:
      if (!CueRunning(kCueAcquire)) PlayCue(kCueAcquire);
      // A trov with ecm takes twice as long to lock.
      lockTimer = target && target->trov && target->ecm > 0 ? 2.0f * kLockOn : kLockOn;
      break;
    case 3:
      // Refilled on each call with good aim, so the hold time starts to run down when the aim is
      // lost.
      if (e) lockTimer = kLockHold;
      StopCue(kCueAcquire);
      if (!CueRunning(kCueLock)) PlayCue(kCueLock);
      break;
    case 4:
      StopCue(kCueLock);
      StopCue(kCueAcquire);
      break;
    default: break;
  }
  lockState = s;
  // The first match wins: locked, acquiring, out of range, then something aimable in range. For a
  // vehicle its active flag counts, for other things an owner kind above 1.
  int state = 0;
  if (locked)
    state = 1;
  else if (s == 2)
    state = 2;
  else if (distance >= range)
    state = 3;
  else if (aim.node && (aim.vehicle ? aim.vehicleActive : aim.ownerKind > 1))
    state = 2;
  SetImageState(state);
}

void CQHudReticle::Draw(float seconds) {
  if (largeMap) {
    zoom.CloseNow();
    Hide();
  }
  // Runs after the test for the large map, so a frozen command picture comes back even there.
  if (IsHidden() && frozen) Show(-1.0f);
  zoom.Step(seconds, imageState);
  const bool shutDown = vehicle && vehicle->shutDown;
  // The mark gives way while the zoom window is open, since that shows its own image, and returns
  // as soon as it starts to close.
  if (!(shutDown && hudHidden) && !IsHidden() && zoom.IsHidden()) CQTwoDBitmap::Draw();
  // The lock time runs here and not in Update, so a lock cannot complete unless Draw is called as
  // well. It stops at 0, the value Update waits for.
  lockTimer = std::max(lockTimer - seconds, 0.0f);
}

void CQHudReticle::Show(float seconds) { CQTwoDObject::Show(seconds); }

void CQHudReticle::Hide() {
  CQTwoDObject::Hide();
  zoom.CloseNow();
}

// ---- the view ray ----

bool HudNodeAimable(const gwNode* node) { return node && !(node->flags & kGwNodeNoTargeting); }

// Called in pairs with the same node list: off records the old flags in was, on writes them back
// by position. Adding or reordering nodes in between would give them the wrong flags.
void HudSetContactBoxTests(const std::vector<gwNode*>& nodes, bool on, std::vector<uint8_t>* was) {
  if (!on) was->assign(nodes.size(), 0);
  for (size_t i = 0; i < nodes.size() && i < was->size(); ++i) {
    gwNode* n = nodes[i];
    if (!n) continue;
    if (!on) {
      (*was)[i] = (n->flags & kGwNodeIntersectBox) ? 1 : 0;
      gwNodeSetIntersectBBOX(n, 0);
    } else {
      gwNodeSetIntersectBBOX(n, (*was)[i]);
    }
  }
}

namespace {

// The translation sits in elements 9 to 11. A null node or a failed call gives the origin.
QVec3 nodePosition(gwNode* node) {
  QMatrix m{};
  if (!node || gwNodeGetWorldMatrix(node, &m) != 0) return QVec3{};
  return QVec3{m.m[9], m.m[10], m.m[11]};
}

float distanceSquared(const QVec3& a, const QVec3& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

// Brings the projection up to the main camera for the unprojection.
void useCamera(gwNode* camera) {
  // Push and pop enclose the camera update, which works on the matrix stack.
  QMatrix m;
  qMtxPush(&m);
  gwCameraUpdate(camera);
  if (camera->classType == kGwClassCamera && camera->classData)
    gModSetCamera(static_cast<gwCameraData*>(camera->classData));
  qMtxPop();
}

}  // namespace

void CQHudReticle::Pick() {
  const HudVehicleState* v = vehicle;
  if (!v) return;
  // Without a world or a camera no ray can be cast, so the hits stored in the vehicle state are
  // used.
  if (!v->world || !v->mainCamera) {
    Pick(v->aimHits, std::max(v->aimReach, v->weaponRange), v->aimRayEnd);
    return;
  }
  float nearClip = 1.0f, farClip = 500.0f;
  gwCameraGetNearFarClip(v->mainCamera, &nearClip, &farClip);
  // Kept above zero because its inverse is taken below.
  nearClip = std::max(nearClip, 0.001f);
  // Weapons may reach further than the far plane, and the ray has to cover both.
  const float reach = std::max(farClip, v->weaponRange);

  // Contacts within reach are tested by their polygons; the vehicle itself
  // is left out.
  std::vector<gwNode*> near;
  const QVec3 own = nodePosition(v->node);
  for (gwNode* n : v->contactNodes)
    if (n && n != v->node && distanceSquared(nodePosition(n), own) < reach * reach) near.push_back(n);
  std::vector<uint8_t> boxWas;
  HudSetContactBoxTests(near, false, &boxWas);
  int ownSurface = 0;
  // Read before the flag is cleared, as it is needed to restore the node after the query.
  const bool ownBox = v->node && (v->node->flags & kGwNodeIntersectBox);
  if (v->node) {
    // The vehicle's own node is taken out of the test, so that a ray starting at the camera does
    // not stop at it.
    gwNodeGetIntersectSurface(v->node, &ownSurface);
    gwNodeSetIntersectSurface(v->node, 0);
    gwNodeSetIntersectBBOX(v->node, 0);
  }

  QPoint p{GetX(), GetY()};
  DisplayToRenderPoint(&p);
  // The unprojection below uses the current projection, so this has to come first.
  useCamera(v->mainCamera);
  // The third value is the inverse depth: a near plane at 1 gives 1.0, a reach of 500 gives 0.002.
  // The maximum keeps the far end from falling in front of the near one.
  const QVec3 screen[2] = {{static_cast<float>(p.x), static_cast<float>(p.y), 1.0f / nearClip},
                           {static_cast<float>(p.x), static_cast<float>(p.y), 1.0f / std::max(reach, nearClip)}};
  QVec3 ray[2];
  qProjUnprojectPoints(screen, ray, 2);
  gwDIResult result{};
  std::vector<HudAimHit> hits;
  // A failed query leaves the list empty, which ends like a ray that met nothing.
  if (gwDIQuerySegment(v->world, ray[0].x, ray[0].y, ray[0].z, ray[1].x, ray[1].y, ray[1].z, &result) == 0) {
    for (int i = 0; i < result.count && i < kGwDIMaxHits; ++i) {
      const gwDIHit& h = result.hits[i];
      HudAimHit a;
      a.node = h.node;
      a.point = h.point;
      // Distances count from the near plane, where the ray starts, not from the eye.
      a.distance = std::sqrt(distanceSquared(ray[0], h.point));
      a.aimable = HudNodeAimable(h.node);
      a.isTarget = h.node && h.node == v->target.node;
      if (a.isTarget) a.name = v->target.displayName;
      hits.push_back(a);
    }
  }

  // Restored before the hits are judged, in the reverse order of the changes above.
  if (v->node) {
    gwNodeSetIntersectSurface(v->node, ownSurface);
    gwNodeSetIntersectBBOX(v->node, ownBox ? 1 : 0);
  }
  HudSetContactBoxTests(near, true, &boxWas);
  Pick(hits, reach, ray[1]);
}

// ---- the zoom window's render pass ----

void HudZoomQuarterMask(const QVidRect& r, int quadrant, QVec3 out[7]) {
  // Quadrants run clockwise from the top left. The first point is the corner, the other six follow
  // the ellipse in steps of 18 degrees from the horizontal axis to the vertical one. For a 100 x
  // 100 rectangle at the origin, quadrant 0 starts with (0, 0), then goes from (0, 50) to (50, 0).
  const float cx = 0.5f * static_cast<float>(r.left + r.right), cy = 0.5f * static_cast<float>(r.top + r.bottom);
  const float hw = 0.5f * static_cast<float>(r.right - r.left), hh = 0.5f * static_cast<float>(r.bottom - r.top);
  const bool left = quadrant == 0 || quadrant == 3, top = quadrant == 0 || quadrant == 1;
  const float sx = left ? -1.0f : 1.0f, sy = top ? -1.0f : 1.0f;
  out[0] = QVec3{left ? static_cast<float>(r.left) : static_cast<float>(r.right),
                 top ? static_cast<float>(r.top) : static_cast<float>(r.bottom), 0.0f};
  for (int i = 0; i < 6; ++i) {
    const float a = static_cast<float>(i) * 3.14159265f / 10.0f;
    out[i + 1] = QVec3{cx + sx * std::cos(a) * hw, cy + sy * std::sin(a) * hh, 0.0f};
  }
}

namespace {

// Whether a pixel of the rectangle lies outside its inscribed ellipse.
bool outsideEllipse(const QVidRect& r, int x, int y) {
  const float hw = 0.5f * static_cast<float>(r.right - r.left), hh = 0.5f * static_cast<float>(r.bottom - r.top);
  if (hw <= 0.0f || hh <= 0.0f) return true;
  // Measured at the pixel's centre. In a 4 x 4 rectangle pixel (0, 0) gives 1.125 and lies
  // outside, while (1, 0) gives 0.625 and lies inside.
  const float dx = (static_cast<float>(x) + 0.5f - static_cast<float>(r.left) - hw) / hw;
  const float dy = (static_cast<float>(y) + 0.5f - static_cast<float>(r.top) - hh) / hh;
  return dx * dx + dy * dy > 1.0f;
}

// Calls visit(pixel) for each pixel of the render buffer in r outside the
// ellipse, r held inside the buffer; false when the buffer does not lock.
template <typename F>
bool forCorners(const QVidRect& r, F visit) {
  if (qVidLockRenderBuffer() != 0) return false;
  const qVidBufferDesc& d = qVidRenderBufferDesc;
  // Just the loop is held inside the buffer; the ellipse still follows the whole rectangle, so a
  // window at the edge keeps its shape.
  const int left = std::max(r.left, 0), top = std::max(r.top, 0);
  const int right = std::min(r.right, d.width), bottom = std::min(r.bottom, d.height);
  if (d.pixels)
    for (int y = top; y < bottom; ++y) {
      // The pitch counts bytes, hence the step through a byte pointer.
      uint16_t* row = reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(d.pixels) + static_cast<ptrdiff_t>(y) * d.pitch);
      for (int x = left; x < right; ++x)
        if (outsideEllipse(r, x, y)) visit(row[x]);
    }
  qVidUnlockRenderBuffer();
  return true;
}

}  // namespace

// Pixels are stored row by row without their positions. A buffer that does not lock gives an empty
// list.
std::vector<uint16_t> HudZoomSaveCorners(const QVidRect& r) {
  std::vector<uint16_t> saved;
  forCorners(r, [&](uint16_t& p) { saved.push_back(p); });
  return saved;
}

// Needs the rectangle used for saving, because the pixels are matched by visiting order alone.
// When the list runs out, the remaining pixels stay as they are.
void HudZoomRestoreCorners(const QVidRect& r, const std::vector<uint16_t>& saved) {
  size_t i = 0;
  forCorners(r, [&](uint16_t& p) {
    if (i < saved.size()) p = saved[i++];
  });
}

void CQHudZoom::RenderHook() {
  if (!camera || !camera->node) return;
  gwNode* world = sceneWorld ? sceneWorld->node : nullptr;
  float fogNear = 0.0f, fogFar = 0.0f;
  const bool fog = world && gwWorldGetFogRange(world, &fogNear, &fogFar) == 0;
  // The magnified view looks far: fog starts half way so the distance still reads.
  if (fog) gwWorldSetFogRange(world, 0.5f * (fogNear + fogFar), fogFar);
  camera->Render();
  if (qTwoDIsHardware())
    gwCameraRenderDirect3D(camera->node, 0);
  else
    gwCameraRender(camera->node, 0, 0);  // the span buffer holds the masks
  // The fog belongs to the world that the main view also draws, so its own range must come back.
  // For a range of 100 to 500 the pass above started it at 300.
  if (fog) gwWorldSetFogRange(world, fogNear, fogFar);
}

void CQHudZoom::Render(const HudVehicleState& v, const QVec3& aimPoint, const char* name, float range) {
  // A closing window is still rendered until its fraction reaches 0.
  if (IsHidden() && fraction <= 0.0f) return;
  if (!v.mainCamera || !EnsureCamera(v.world)) return;
  float n = nearClip, f = farClip;
  // Takes over the clip planes of the main camera, so both views cover the same depths.
  if (gwCameraGetNearFarClip(v.mainCamera, &n, &f) == 0) gwCameraSetNearFarClip(camera->node, n, f);
  QVec3 eye{};
  // The window looks from the main camera's own place and merely turns toward the aim point.
  gwCameraGetTranslate(v.mainCamera, &eye.x, &eye.y, &eye.z);
  if (v.mainCamera->classType == kGwClassCamera && v.mainCamera->classData)
    gwCameraSetZone(camera->node, &static_cast<gwCameraData*>(v.mainCamera->classData)->zone);
  AimCamera(eye, aimPoint);
  SetRange(name, range);

  const HudHiddenNode hidden(v.node);
  const bool hardware = qTwoDIsHardware();
  if (hardware) qVidClearDepth(&rect);
  // The device renders each camera window with a depth clear of its own, so
  // the round window keeps its corners by putting back what lay there.
  std::vector<uint16_t> corners;
  // Has to happen before the render pass, which overwrites the corners.
  if (round && hardware) corners = HudZoomSaveCorners(rect);
  if (round && !hardware) {
    // The corners outside the circle go into the span buffer as the nearest
    // spans, so the view draws only inside it.
    qRndrHseReset();
    for (int q = 0; q < 4; ++q) {
      QVec3 fan[7];
      HudZoomQuarterMask(rect, q, fan);
      // Five triangles share the corner point, which makes twenty for the whole window.
      for (int i = 1; i < 6; ++i) {
        QVec3 tri[3] = {QVec3{fan[0].x, fan[0].y, kMaskDepth}, QVec3{fan[i].x, fan[i].y, kMaskDepth},
                        QVec3{fan[i + 1].x, fan[i + 1].y, kMaskDepth}};
        // The rasteriser takes one turning sense (the left boundary follows
        // the top vertex with winding 1); the mirrored quarters turn the other way.
        const float cross =
            (tri[1].x - tri[0].x) * (tri[2].y - tri[0].y) - (tri[1].y - tri[0].y) * (tri[2].x - tri[0].x);
        // Exchanging two corners reverses the turning sense. The first triangle of quadrant 0
        // gives a negative cross product and stays as it is with winding 1; its mirror image in
        // quadrant 1 is positive and gets swapped.
        if ((cross < 0.0f) != (qRndrWinding != 0)) std::swap(tri[1], tri[2]);
        qRndrOccluderSpans(tri, 3);
      }
    }
  } else if (!hardware) {
    qRndrHseReset();
  }
  RenderHook();
  if (hardware) {
    // Clears the depths left by the magnified view, so that they do not hide what is drawn there
    // later.
    qVidClearDepth(&rect);
    if (round) HudZoomRestoreCorners(rect, corners);
  } else {
    // Removes the corner masks and the view's own spans, which would block later drawing.
    qRndrHseReset();
  }
}

void CQHudReticle::RenderZoom(float) {
  if (!vehicle) return;
  float range = distance;
  const char* name = aim.name.c_str();
  // For the current target the distance kept in the vehicle state is shown instead of the length
  // of the ray.
  if (aim.node && aim.isTarget) range = vehicle->target.distance;
  zoom.Render(*vehicle, aimPoint, name, range);
}
