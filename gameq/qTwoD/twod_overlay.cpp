// Process-wide layers drawn over the 3D view: the screen overlay (a tint
// armed for one frame, ripples started for one frame, weather particles and
// whatever the game adds), the console's overlay, and the centre message
// stack.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "gcls.h"
#include "qrndr.h"
#include "qrndr_2d.h"
#include "qtwod.h"
#include "qvid.h"

namespace {

// Both overlays live for the whole run, built on first use.
CQTwoDOverlay& screenOverlay() {
  static CQTwoDOverlay overlay;
  return overlay;
}

CQTwoDOverlay& consoleOverlay() {
  static CQTwoDOverlay overlay;
  return overlay;
}

float gWeatherTime = 0.0f;  // grows with every weather step; nothing reads it yet
// Snow and rain each keep the camera position of their last step here, shared by every effect of
// that kind. Both start at the world origin, so the first step measures the camera's motion from
// there.
QVec3 gLastSnowCamera{0, 0, 0};
QVec3 gLastRainCamera{0, 0, 0};

// The renderer takes a rectangle as a pointer to its first word, so this relies on the edges of
// QVidRect lying one after another from left. Null stays null.
const int32_t* rectWords(const QVidRect* r) { return r ? &r->left : nullptr; }

QVec3 add(QVec3 a, QVec3 b) { return QVec3{a.x + b.x, a.y + b.y, a.z + b.z}; }
QVec3 scale(QVec3 a, float s) { return QVec3{a.x * s, a.y * s, a.z * s}; }
float dot(QVec3 a, QVec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// World direction into camera space (x right, y down, z forward); the
// node looks along its own -z with y up.
QVec3 toCamera(const QMatrix& m, QVec3 v) {
  // Each triple of the matrix is taken as one axis of the node. With an identity matrix, world up
  // (0, 1, 0) comes out as (0, -1, 0), which is up on a screen whose y grows downwards.
  const QVec3 ax{m.m[0], m.m[1], m.m[2]}, ay{m.m[3], m.m[4], m.m[5]}, az{m.m[6], m.m[7], m.m[8]};
  return QVec3{dot(v, ax), -dot(v, ay), -dot(v, az)};
}

}  // namespace

// ---- effects ------------------------------------------------------------------------------

void CQTwoDOverlayEffect::Draw() {
  RestoreBackground();
  // An effect without an owner, or in a group that is not an overlay, renders once with the rect
  // it already has.
  auto* overlay = dynamic_cast<CQTwoDOverlay*>(owner);
  if (!overlay) {
    Render();
    return;
  }
  if (overlay->pixels) qRndrSetEffectTarget(overlay->pixels, overlay->width, overlay->height, overlay->pitch);
  // The effect is rendered once per rectangle that is set. If none is set, nothing is drawn.
  for (const QVidRect* r : overlay->rects) {
    if (!r) continue;
    rect = r;
    Render();
  }
  // Step reads rect to scale the streaks, so between draws it must hold the overlay's first
  // rectangle and not the last one rendered.
  rect = overlay->rects[0];
}

void CQTwoDOverlayTint::Render() { qRndrSetTint(colour, intensity, rectWords(rect)); }

void CQTwoDRipple::Render() {
  // The mode is read once, so the unlock below matches the lock even if the global changes in
  // between.
  const bool render = qVidRenderMode == 1;
  if (render) qVidLockRenderBuffer();
  else qVidLockBackBuffer();
  qRndrRipple(x, y, params[0], params[1], params[2], static_cast<float>(params[3]), static_cast<float>(params[4]),
              rectWords(rect));
  if (render) qVidUnlockRenderBuffer();
  else qVidUnlockBackBuffer();
}

void CQTwoDGreenFilter::Render() { qRndrGreenFilter(rectWords(rect)); }

// ---- weather --------------------------------------------------------------------------------

CQTwoDSnowFx::CQTwoDSnowFx(int n) {
  // A negative count becomes an empty effect. The records and both buffers get the same size, so
  // an index below allocated is valid in all three.
  n = std::max(n, 0);
  allocated = count = n;
  records.assign(static_cast<size_t>(n), QRndrLineRecord{});
  buffers[0].assign(static_cast<size_t>(n), QVec3{});
  buffers[1].assign(static_cast<size_t>(n), QVec3{});
  for (int i = 0; i < n; ++i) Respawn(i);
}

CQTwoDSnowFx::~CQTwoDSnowFx() = default;

void CQTwoDSnowFx::Respawn(int i) {
  if (i < 0 || i >= allocated) return;
  const float r1 = static_cast<float>(qRndrRand()), r2 = static_cast<float>(qRndrRand());
  // Depth z falls in 0.5 to 1 and px in -1 to 0.5. A px left of -z is folded over to the right
  // side with a mirrored depth: draws of 0 and 0 give z 0.5 and px -1, which become px 0.5 and z
  // 1.
  float z = r1 / 32767.0f * 0.5f + 0.5f;
  float px = r2 / 32767.0f * 1.5f - 1.0f;
  if (px < -z) {
    px += 1.5f;
    z = 1.5f - z;
  }
  float py = static_cast<float>(qRndrRand()) / 32767.0f * 1.5f - 1.0f;
  if (py < -z) {
    py += 1.5f;
    z = 1.5f - z;
  }
  // Both buffers get the new place, so it holds whichever one the next step reads.
  buffers[0][static_cast<size_t>(i)] = buffers[1][static_cast<size_t>(i)] = QVec3{px, py, z};
}

void CQTwoDSnowFx::Step(float seconds, QVec3* lastCamera, bool rain) {
  // A hidden effect, or one without a camera, keeps its particles, its buffers and the remembered
  // camera position as they are.
  if ((flags & kQTwoDHidden) || !camera) return;
  gWeatherTime += seconds;
  const QVidRect view = rect ? *rect : QVidRect{0, 0, qVidGetBackBufferWidth(), qVidGetBackBufferHeight()};
  const float w = static_cast<float>(view.right - view.left), h = static_cast<float>(view.bottom - view.top);
  const float ox = static_cast<float>(view.left), oy = static_cast<float>(view.top);

  QVec3 position{};
  QMatrix m{};
  gwNodeGetWorldPosition(camera, &position);
  gwNodeGetWorldMatrix(camera, &m);
  const QVec3 cameraMotion = scale(add(position, scale(*lastCamera, -1.0f)), 0.1f);
  *lastCamera = position;
  // The fall runs against gravityDirection when gravity is positive: direction (0, 1, 0) with
  // gravity 1 gives (0, -0.1, 0).
  const QVec3 fall = scale(gravityDirection, gravity * -0.1f);
  const QVec3 wind{windSpeed * 0.1f * std::sin(windHeading), 0.0f, windSpeed * 0.1f * std::cos(windHeading)};

  // The camera's own motion is subtracted, so particles drift back past a camera that moves
  // forward.
  QVec3 motion = add(add(toCamera(m, wind), toCamera(m, fall)), scale(toCamera(m, cameraMotion), -1.0f));
  const float length = std::sqrt(dot(motion, motion));
  // The cap holds back a camera jump, for instance after the effect was hidden: 100 units would
  // otherwise move the particles by 10 in a space about one unit deep.
  if (length > 1.0f) motion = scale(motion, 1.0f / length);
  QVec3 streak = motion;
  // The streak is the motion cut to a length of 0.1, and 0.01 is that length squared. Slower
  // motion keeps its own, shorter streak.
  if (dot(streak, streak) > 0.01f) streak = scale(streak, 0.1f / std::sqrt(dot(streak, streak)));

  std::vector<QVec3>& from = buffers[currentBuffer];
  std::vector<QVec3>& to = buffers[previousBuffer];
  for (int i = 0; i < count && i < allocated; ++i) {
    const size_t k = static_cast<size_t>(i);
    const QVec3 old = from[k];
    to[k] = add(old, motion);
    const QVec3 a = add(old, streak);
    QRndrLineRecord& r = records[k];
    // Nearer points spread wider: the factor 1.5 - z is 1 at z 0.5 and 0.5 at z 1. For x 0.25 at z
    // 0.5 in a view 640 wide from 0, the result is (0.25 + 0.5) * 640 = 480.
    r.x = static_cast<int32_t>(((1.5f - a.z) * a.x + 0.5f) * w + ox);
    r.y = static_cast<int32_t>(((1.5f - a.z) * a.y + 0.5f) * h + oy);
    // The line runs from the streak's tip back to the old position, so dx and dy need r.x and r.y
    // to be set first.
    r.dx = static_cast<int32_t>(((1.5f - old.z) * old.x + 0.5f) * w + ox) - r.x;
    r.dy = static_cast<int32_t>(((1.5f - old.z) * old.y + 0.5f) * h + oy) - r.y;
    r.colour = weatherColour;
    r.endIntensity = (1.5f - a.z) * nearGradient;
    r.startIntensity = (1.5f - old.z) * farGradient;
    // Flakes get thinner with depth: size 1 gives 7 at z 0.5 and 3 at z 1.
    r.thickness = rain ? 1 : static_cast<int32_t>(static_cast<float>(size + 1) * 3.5f * (1.5f - old.z));
    const QVec3 n = to[k];
    const bool keep = std::fabs(n.y) <= std::fabs(n.z) && std::fabs(n.x) <= std::fabs(n.z) && n.z >= 0.5f && n.z <= 1.0f;
    // Rain is scattered anew on each step, while a snowflake drifts on until it leaves the view
    // volume.
    if (rain || !keep) Respawn(i);
  }
  CQTwoDObject::Update(seconds);
  std::swap(currentBuffer, previousBuffer);
}

void CQTwoDSnowFx::Render() {
  // The hardware path has no textured quads yet; the software line list
  // draws the streaks on either path's locked buffer.
  if (records.empty()) return;
  const QRndrRect r = rect ? QRndrRect{rect->left, rect->top, rect->right, rect->bottom} : QRndrRect{};
  // The smaller of the two counts keeps the draw inside records if count is raised after
  // construction.
  qRndrDrawLineList(records.data(), std::min(count, allocated), rect ? &r : nullptr);
}

CQTwoDSnowFall::CQTwoDSnowFall(int n) : CQTwoDSnowFx(n) {}
void CQTwoDSnowFall::Update(float seconds) { Step(seconds, &gLastSnowCamera, false); }

CQTwoDRainFall::CQTwoDRainFall(int n) : CQTwoDSnowFx(n) {}
void CQTwoDRainFall::Update(float seconds) { Step(seconds, &gLastRainCamera, true); }

// ---- overlays ---------------------------------------------------------------------------------

CQTwoDOverlay::CQTwoDOverlay() {
  active = 1;
  // The group is given the addresses of members, so an overlay has to stay where it was built.
  AddObject(&tint);
  tint.Hide();
  for (CQTwoDRipple& r : ripples) {
    AddObject(&r);
    r.Hide();
  }
}

void CQTwoDOverlay::UpdateAll(float seconds) {
  CQTwoDObjectGroup::UpdateAll(seconds);
  // Slots are handed out again from the first one once the frame's ripples have been updated.
  ripplesStarted = 0;
}

CQTwoDOverlay* qTwoDGetOverlay() { return &screenOverlay(); }
CQTwoDOverlay* qTwoDGetConsoleOverlay() { return &consoleOverlay(); }

void qTwoDOverlaySet(uint16_t colour, double intensity) {
  CQTwoDOverlay& o = screenOverlay();
  o.tint.colour = colour;
  o.tint.intensity = intensity;
  o.tint.Show(0.0f);
}

void qTwoDOverlayStartEffect(int px, int py, const int32_t params[5]) {
  CQTwoDOverlay& o = screenOverlay();
  // The counter stops at the last index, so further ripples in the same frame replace the one in
  // the last slot and leave the earlier ones alone.
  CQTwoDRipple& r = o.ripples[std::clamp(o.ripplesStarted, 0, kQTwoDRipples - 1)];
  if (o.ripplesStarted < kQTwoDRipples - 1) ++o.ripplesStarted;
  r.SetPosition(px, py);
  // Without params the slot keeps the values of its previous ripple.
  if (params) std::copy(params, params + 5, r.params);
  r.Show(0.0f);
}

void qTwoDOverlaySetRect(int index, const QVidRect* r) {
  // The pointer itself is kept, so the caller's rectangle must live as long as it is set. Null
  // switches that view off.
  if (index == 0 || index == 1) screenOverlay().rects[index] = r;
}

void qTwoDOverlaySetTarget(uint16_t* pixels, int32_t width, int32_t height, int32_t pitch) {
  CQTwoDOverlay& o = screenOverlay();
  // With null pixels, the effects leave the renderer's target as it is when they draw.
  o.pixels = pixels;
  o.width = width;
  o.height = height;
  o.pitch = pitch;
}

void qTwoDOverlayUpdate(float frameTime) { screenOverlay().UpdateAll(frameTime); }

// ---- the centre message stack ---------------------------------------------------------------------

namespace {

struct MessageStack {
  CQTwoDObjectGroup group;
  CQTwoDText lines[kQTwoDStackLines];
  MessageStack() {
    for (int i = 0; i < kQTwoDStackLines; ++i) {
      CQTwoDText& t = lines[i];
      t.alignment = 1;
      t.SetPosition(320, 30 + 18 * i);
      t.Hide();
      t.SetColours(0x996A00, 0x95C7FF);
      t.CreateFont("Arial", 10, 500, 6, 0, 0, 2);
      t.shadow = 1;
      t.shadowX = t.shadowY = -1;
      group.AddObject(&t);
    }
  }
};

MessageStack& stack() {
  static MessageStack s;
  return s;
}

}  // namespace

CQTwoDObjectGroup* qTwoDMessageStack() { return &stack().group; }

CQTwoDText* qTwoDMessageStackLine(int index) {
  return index >= 0 && index < kQTwoDStackLines ? &stack().lines[index] : nullptr;
}

void qTwoDMessageStackSetFont(const char* face, int height, int weight, int width) {
  for (CQTwoDText& t : stack().lines) t.CreateFont(face, height, weight, width, 0, 0, 2);
}

void qTwoDMessageStackSetColours(uint32_t colour, uint32_t colour2) {
  for (CQTwoDText& t : stack().lines) t.SetColours(colour, colour2);
}

void qTwoDMessageStackPrint(const char* text, float seconds) {
  MessageStack& s = stack();
  s.group.SetActive(1);
  const char* t = text ? text : "";
  CQTwoDText& top = s.lines[0];
  // Printing the text that is already on top only renews its time and does not push it down.
  if (!top.IsHidden() && std::strcmp(top.text, t) != 0) {
    for (int i = kQTwoDStackLines - 2; i >= 0; --i) {
      CQTwoDText& from = s.lines[i];
      if (from.IsHidden()) continue;
      from.Hide();
      CQTwoDText& to = s.lines[i + 1];
      to.displayTime = from.displayTime;
      // Only the timed bit is taken over, so a moved message keeps its remaining time and the
      // target line keeps its other flags.
      to.flags = (to.flags & ~kQTwoDTimed) | (from.flags & kQTwoDTimed);
      to.SetText(from.text);
      to.SetColours(from.colour, from.colour2);
      to.Show(-1.0f);
    }
  }
  top.SetDisplayTime(seconds);
  top.SetText(t);
  // A negative time hides the top line at once (showing it would keep it up
  // for good, untimed).
  if (seconds >= 0.0f) top.Show(-1.0f);
}
