/*
 * Draws the HUD's sensor circle and compass tape from a scene that is refilled for each frame. The
 * setters store targets, colours and modes and raise redraw, while Update moves the circle and
 * paints everything in one pass, so its order decides what lies on top. Without a map, world
 * points are scaled by radius over sensor range and turned into the vehicle's frame. In map mode
 * they go through the map's own scale and origin instead, and the circle travels over the picture.
 * Both ways share x, y and radius, which must be settled before anything is placed.
 */
#include "HudRadar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "AiPilot.h"
#include "CameraManager.h"
#include "GameState.h"
#include "HudRoot.h"
#include "qloc.h"
#include "qrdr.h"
#include "qutl_misc.h"
#include "qvid.h"

namespace {

constexpr float kPi = 3.14159265358979f;
// The range text sits on the circle at 45 degrees below right (about 1/sqrt 2).
constexpr float kRimDiagonal = 0.714178f;
// Distance from centre to corner of an equilateral triangle with sides of 10 pixels, 10 / sqrt 3.
// The base then lies half of this below the centre and reaches 5 pixels to either side.
constexpr float kTriangleRadius = 5.773505f;
constexpr int32_t kNavPointKm = 552;  // MSG_NAVPT_KM
constexpr int32_t kNavPointM = 553;   // MSG_NAVPT_M

uint16_t pack(int r, int g, int b) { return qVidPackColor(r, g, b); }
// Text colours keep red in the low byte, unlike the packed 16-bit colours of the lines: (1, 162,
// 31) becomes 0x1FA201.
uint32_t textColour(int r, int g, int b) {
  return static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b) << 16;
}

// The order is fixed by Update, which picks 0, 1 or 2 from the threat bits.
const char* const kLightNames[3] = {"hud_light_green", "hud_light_yellow", "hud_light_red"};

// Falls back to 640 x 480 while no screen rectangle is available.
QVidRect screenRect() {
  const QVidRect* s = qVidGetScreenRect();
  return s ? *s : QVidRect{0, 0, 640, 480};
}

void drawImageCentred(QImage* image, int x, int y) {
  if (image) qTwoDDrawImage(image, x - image->width / 2, y - image->height / 2, 0, nullptr);
}

}  // namespace

// ---- maps ----

bool HudRadarMap::WorldToMap(const QVec3& p, int32_t* x, int32_t* y) const {
  // With origin -500 and 0.5 pixels per metre, a point at x = 100 lands 300 pixels from the
  // picture's left edge.
  float mx = (p.x - originX) * pixelsPerMetre, my = (p.z - originZ) * pixelsPerMetre;
  const int w = image ? image->width : 0, h = image ? image->height : 0;
  // A flipped map is turned by half a turn, so both axes are mirrored: on a picture 400 wide,
  // pixel 300 becomes 100.
  if (flip) {
    mx = static_cast<float>(w) - mx;
    my = static_cast<float>(h) - my;
  }
  *x = left + static_cast<int32_t>(std::floor(mx));
  *y = top + static_cast<int32_t>(std::floor(my));
  // Both outputs are already written at this point. Update relies on that: it ignores the result
  // and still gets a centre for a vehicle beyond the edge. A map without a picture has size 0 and
  // so gives false for every point.
  return mx >= 0.0f && my >= 0.0f && mx < static_cast<float>(w) && my < static_cast<float>(h);
}

// Undoes WorldToMap in reverse order: screen place, flip, scale, origin. Pixel 300 at 0.5 pixels
// per metre and origin -500 gives 300 / 0.5 - 500 = 100.
bool HudRadarMap::MapToWorld(int32_t x, int32_t y, QVec3* p) const {
  const int w = image ? image->width : 0, h = image ? image->height : 0;
  float mx = static_cast<float>(x - left), my = static_cast<float>(y - top);
  // The zero scale has to be refused before the divisions below. On failure the caller's point is
  // left untouched.
  if (!p || pixelsPerMetre == 0.0f || mx < 0.0f || my < 0.0f || mx >= static_cast<float>(w) ||
      my >= static_cast<float>(h))
    return false;
  if (flip) {
    mx = static_cast<float>(w) - mx;
    my = static_cast<float>(h) - my;
  }
  p->x = mx / pixelsPerMetre + originX;
  p->z = my / pixelsPerMetre + originZ;
  return true;
}

// Right and bottom are exclusive; without a picture the rectangle is empty.
QVidRect HudRadarMap::Rect() const {
  return QVidRect{left, top, left + (image ? image->width : 0), top + (image ? image->height : 0)};
}

// ---- image cycle ----

CQHudImageCycle::CQHudImageCycle(const char* const* names, int count, int px, int py) : CQTwoDBitmap(false) {
  CQTwoDBitmap::SetPosition(px, py);
  // A null result is stored as well, so that an index keeps pointing at the name it was given for.
  for (int i = 0; i < count; ++i) images.push_back(qImgAcquire(names[i]));
}

CQHudImageCycle::~CQHudImageCycle() {
  // The shown image is one of ours: the bitmap must not drop it again.
  image = nullptr;
  owned = 0;
  for (QImage* im : images)
    if (im) qImgRelease(im);
}

// An index outside the list keeps the current image. The image is borrowed from the list, which
// holds the reference, hence owned stays 0.
void CQHudImageCycle::SetIndex(int i) {
  if (i < 0 || i >= static_cast<int>(images.size())) return;
  if (i != index) Invalidate();
  index = i;
  image = images[static_cast<size_t>(i)];
  owned = 0;
}

void CQHudImageCycle::Update(float seconds) {
  if (period > 0.0f && !images.empty()) {
    elapsed += seconds;
    // With a period of 0.5 and three images, 1.7 seconds give step 3, which wraps to image 0. A
    // period of 0 leaves the choice to SetIndex.
    const int i = static_cast<int>(std::floor(elapsed / period)) % static_cast<int>(images.size());
    if (i != index) SetIndex(i);
  }
  CQTwoDBitmap::Update(seconds);
}

// ---- radar ----

int HudRadarStepFor(int difference) {
  if (difference == 0) return 0;
  // Integer division gives 0 for distances below 10, and the lower bound turns that into 1. The
  // sign is dropped because HudRadarMoveToward finds the direction itself.
  return std::max(std::abs(difference / 10), 1);
}

int HudRadarMoveToward(int current, int target, int step) {
  // The bound stops an overshoot: from 174 toward 180 with step 13 the result is 180. The step
  // must be positive for a move to arrive; 0 stays in place.
  if (current < target) return std::min(current + step, target);
  if (current > target) return std::max(current - step, target);
  return current;
}

CQHudRadar::CQHudRadar(float viewAngleDegrees)
    : CQTwoDNoisyCircle(55, 55, 50, pack(0, 255, 0), nullptr),
      coneLeft(0, 0, 0, 0, pack(0, 255, 0)),
      coneRight(0, 0, 0, 0, pack(0, 255, 0)),
      headingLine(0, 0, 0, 0, pack(0, 255, 0)),
      rangeText("", 0, 0),
      navText("", 5, 120),
      light(kLightNames, 3, 11, 11) {
  // The argument is the full angle in degrees: 60 gives a half angle of 30 degrees, about 0.524
  // radians. Bind replaces it when there is a camera manager.
  halfAngle = viewAngleDegrees * 0.5f * kPi / 180.0f;
  halfCos = std::cos(halfAngle);
  halfSin = std::sin(halfAngle);
  rangeText.SetColours(textColour(0, 255, 0), textColour(0, 255, 0));
  navText.SetColours(textColour(1, 162, 31), textColour(1, 162, 31));
  // Without the font record both texts keep the font they were constructed with.
  for (CQTwoDText* t : {&rangeText, &navText})
    if (CQWinFont* font = qImgWinFontFind("trov_string")) t->SetFontRecord(font);
  light.SetIndex(0);
  headingLine.Hide();
  SetScreenSize(640, 480);
}

CQHudRadar::~CQHudRadar() = default;

// Slot 1, the large radar, depends on the screen; slot 0 stays fixed. At 1024 x 768 the large
// circle sits at (512, 384) with radius 288. The targets are not touched, so a new size takes
// effect once Bind or SetSizeMode reads the table.
void CQHudRadar::SetScreenSize(int width, int height) {
  screenWidth = width;
  screenHeight = height;
  sizeX[1] = width / 2;
  sizeY[1] = height / 2;
  sizeRadius[1] = height * 180 / 480;
}

void CQHudRadar::Bind(CQHud* owner) {
  hud = owner;
  SetAlertColour(owner && owner->RadarAlertMode());
  const QVidRect s = screenRect();
  SetScreenSize(s.right - s.left, s.bottom - s.top);
  // Binding jumps straight to the size and place of the current mode. The steps are zero because
  // nothing is left to travel.
  targetRadius = sizeRadius[sizeMode];
  targetX = sizeX[sizeMode];
  targetY = sizeY[sizeMode];
  SetRadius(targetRadius);
  x = targetX;
  y = targetY;
  stepRadius = stepX = stepY = 0;
  redraw = 1;
  if (CQCameraManager* cameras = CameraManager()) {
    // The camera's field of view goes in as radians, so it is halved without the conversion the
    // constructor needs.
    halfAngle = cameras->FieldOfView() * 0.5f;
    halfCos = std::cos(halfAngle);
    halfSin = std::sin(halfAngle);
  }
}

// Recolours the circle and its two cone lines together; the heading line and the texts keep their
// colours.
void CQHudRadar::SetAlertColour(bool on) {
  colourMode = on ? 1 : 0;
  const uint16_t c = on ? pack(255, 226, 4) : pack(0, 255, 0);
  colour = c;
  coneLeft.colour = c;
  coneRight.colour = c;
  redraw = 1;
}

void CQHudRadar::ToggleSize() { SetSizeMode(sizeMode ? 0 : 1); }

void CQHudRadar::SetSizeMode(int mode) {
  sizeMode = static_cast<int16_t>(mode ? 1 : 0);
  targetRadius = sizeRadius[sizeMode];
  targetX = sizeX[sizeMode];
  targetY = sizeY[sizeMode];
  // The steps are fixed once, from the distance at the moment of the switch. Going from radius 50
  // to 180 gives 13 pixels a frame and takes 10 frames, while x from 55 to 320 gives 26 and needs
  // an eleventh, shorter move.
  stepRadius = HudRadarStepFor(targetRadius - radius);
  stepX = HudRadarStepFor(targetX - x);
  stepY = HudRadarStepFor(targetY - y);
  if (hud) hud->PlayCue(sizeMode ? kCueLarge : kCueSmall);
  // Small and large mode may have different map pictures, so the choice is made again; outside map
  // mode the call returns at once.
  SelectMap();
  redraw = 1;
}

void CQHudRadar::PlaceNavText() {
  if (mapMode) {
    if (sizeMode)
      navText.SetPosition(10, 15);
    else
      navText.SetPosition(sizeX[0], (map && map->image ? map->image->height : 0) + 15);
  } else {
    // Just below the small circle: 55 - 50 = 5 and 55 + 50 + 15 = 120, the place the constructor
    // gives. It stays there while the large radar is shown.
    navText.SetPosition(sizeX[0] - sizeRadius[0], sizeY[0] + sizeRadius[0] + 15);
  }
  navText.Show(-1.0f);
}

void CQHudRadar::ToggleMap() {
  mapMode = mapMode ? 0 : 1;
  // Map mode needs at least one map in the scene; without one the switch is taken back and the
  // branch below runs as if leaving it.
  if (mapMode) {
    SelectMap();
    if (!map) mapMode = 0;
  }
  if (!mapMode) {
    map = nullptr;
    if (hud) hud->ShowReticle();
    // Map mode moved the circle and resized it to the map's scale. Leaving it jumps back to the
    // targets rather than gliding there from the vehicle's place on the map.
    SetRadius(targetRadius);
    x = targetX;
    y = targetY;
  }
  PlaceNavText();
  redraw = 1;
}

void CQHudRadar::SelectMap() {
  if (!mapMode) return;
  const char* want = sizeMode ? "large" : "small";
  if (!sizeMode && hud) hud->ShowReticle();
  // The pointer refers to an element of scene.maps, so after that vector is refilled a new
  // selection is needed before the map is used again.
  map = nullptr;
  for (const HudRadarMap& m : scene.maps)
    if (m.name == want) map = &m;
  // When no name fits, the first map serves for both sizes.
  if (!map && !scene.maps.empty()) map = &scene.maps.front();
}

void CQHudRadar::Show(float seconds) {
  // Hide leaves the radius at 0, so the size of the current mode has to be put back.
  SetRadius(sizeRadius[sizeMode]);
  CQTwoDObject::Show(seconds);
  coneLeft.Show(-1.0f);
  coneRight.Show(-1.0f);
  redraw = 1;
}

void CQHudRadar::Hide() {
  // The next draw hides the radar once its radius is 0.
  SetRadius(0);
  redraw = 1;
}

// A null direction keeps the stored heading and just refits the cone to the circle's present
// centre and radius, as Update does before drawing.
void CQHudRadar::SetHeading(const QVec3* direction) {
  if (direction) heading = *direction;
  float hx = heading.x, hz = heading.z;
  if (mapMode && map && map->flip) {
    hx = -hx;
    hz = -hz;
  }
  const float r = static_cast<float>(radius), fx = static_cast<float>(x), fy = static_cast<float>(y);
  // Turns the heading by the half angle to both sides. For heading (0, 0, -1), 30 degrees and a
  // circle of 50 at (55, 55), the ends are (30, 11) and (80, 11), so that heading points up the
  // screen.
  coneLeft.SetEndpoints(x, y, static_cast<int>(fx + (hz * halfSin + hx * halfCos) * r),
                        static_cast<int>(fy + (hz * halfCos - hx * halfSin) * r));
  coneRight.SetEndpoints(x, y, static_cast<int>(fx + (hx * halfCos - hz * halfSin) * r),
                         static_cast<int>(fy + (hx * halfSin + hz * halfCos) * r));
}

// Outside map mode the direction is not stored either. The line's length is the radius times the
// horizontal part of the direction, so a steep direction draws it shorter.
void CQHudRadar::SetMapHeading(const QVec3* direction) {
  if (!mapMode) return;
  if (direction) mapHeading = *direction;
  float hx = mapHeading.x, hz = mapHeading.z;
  if (map && map->flip) {
    hx = -hx;
    hz = -hz;
  }
  const float r = static_cast<float>(radius);
  headingLine.SetEndpoints(x, y, static_cast<int>(static_cast<float>(x) + r * hx),
                           static_cast<int>(static_cast<float>(y) + r * hz));
}

void CQHudRadar::SetFuzz(float amount) {
  amount = std::clamp(amount, 0.0f, 1.0f);
  SetNoise(amount);
  coneLeft.SetNoise(amount);
  coneRight.SetNoise(amount);
  headingLine.SetNoise(amount);
}

void CQHudRadar::InitMissionRegions() {
  // Cleared first, so a mission without one of the regions does not keep the outline of an earlier
  // one.
  scene.insideRegion.clear();
  scene.outsideRegion.clear();
  CQVehicle* player = GamePlayerVehicle();
  if (CQAiRegion* inside = AiRegionFindInside(player)) scene.insideRegion = AiRegionPoints(inside);
  if (CQAiRegion* outside = AiRegionFindOutside(player)) scene.outsideRegion = AiRegionPoints(outside);
}

// The conjugate undoes a rotation only for a unit quaternion, so scene.orientation must be
// normalised. In the result, x runs right on the screen and z runs down.
QVec3 CQHudRadar::ToVehicleFrame(const QVec3& offset) const {
  QQuat inverse{};
  qQuatConjugate(&scene.orientation, &inverse);
  QVec3 out{};
  qQuatRotate(&inverse, &offset, &out);
  return out;
}

// Shifts x and z by separate random amounts between -jitter and +jitter and leaves the height
// alone. The point is drawn anew on each call, so symbols tremble from frame to frame.
QVec3 CQHudRadar::Jitter(QVec3 p, float jitter) const {
  if (jitter > 0.0f) {
    p.x += (static_cast<float>(qUtlRand()) / kQUtlRandMax * 2.0f - 1.0f) * jitter;
    p.z += (static_cast<float>(qUtlRand()) / kQUtlRandMax * 2.0f - 1.0f) * jitter;
  }
  return p;
}

// In map mode distance, scale and hold play no part, and a point off the picture gives false.
bool CQHudRadar::Place(const QVec3& world, float distance, float scale, bool hold, int32_t* px, int32_t* py) {
  if (mapMode) return map && map->WorldToMap(world, px, py);
  QVec3 d{world.x - scene.position.x, world.y - scene.position.y, world.z - scene.position.z};
  const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  float along = distance * scale;
  // The direction comes from the two positions, the length from the given distance. With radius 50
  // and range 1000 the scale is 0.05: a contact at 600 sits 30 pixels out, one at 1500 would sit
  // at 75 and is held on the rim at 50.
  if (hold) along = std::clamp(along, 0.0f, static_cast<float>(radius));
  // A point exactly at the vehicle has no direction; it stays at the centre instead of dividing by
  // zero.
  if (length > 0.0f) d = QVec3{d.x / length * along, d.y / length * along, d.z / length * along};
  const QVec3 o = ToVehicleFrame(d);
  *px = x + static_cast<int32_t>(o.x);
  *py = y + static_cast<int32_t>(o.z);
  return true;
}

void CQHudRadar::DrawRegion(const std::vector<QVec3>& points, uint16_t c, float scale) {
  // Outlines of three points or fewer are not drawn.
  if (points.size() <= 3) return;
  // Lines are cut at the square around the circle, not at the circle itself, so they can show in
  // its corners.
  const QVidRect square{x - radius, y - radius, x + radius, y + radius};
  int32_t prev[2] = {0, 0};
  for (size_t i = 0; i <= points.size(); ++i) {
    const QVec3& p = points[i % points.size()];  // the first again closes the outline
    const QVec3 o = ToVehicleFrame(
        QVec3{(p.x - scene.position.x) * scale, (p.y - scene.position.y) * scale, (p.z - scene.position.z) * scale});
    const int32_t cur[2] = {x + static_cast<int32_t>(o.x), y + static_cast<int32_t>(o.z)};
    if (i > 0) qTwoDDrawJitterLine(prev[0], prev[1], cur[0], cur[1], c, 0.0f, &square);
    prev[0] = cur[0];
    prev[1] = cur[1];
  }
}

void CQHudRadar::DrawRegions(float scale) {
  DrawRegion(scene.insideRegion, pack(195, 173, 3), scale);
  DrawRegion(scene.outsideRegion, pack(255, 0, 0), scale);
}

void CQHudRadar::DrawContacts(float scale, float jitter) {
  const QVidRect screen = screenRect();
  for (const HudRadarContact& c : scene.contacts) {
    // The current target is drawn even when it is not marked visible.
    if (!c.currentTarget && !c.visible) continue;
    const QVec3 p = Jitter(c.position, jitter);
    int32_t bx = 0, by = 0;
    if (!Place(p, c.distance, scale, true, &bx, &by)) continue;
    int kind = 2;
    uint16_t colourOf = pack(1, 162, 31);
    // Allies are tested first, so a mask that matches both sides counts as ally.
    if (c.teamMask & scene.allyMask) {
      kind = 0;
      colourOf = pack(0, 0, 255);
    } else if (c.teamMask & scene.enemyMask) {
      kind = 1;
      colourOf = pack(255, 0, 0);
    }
    const bool c3 = kind == 0 && c.trov && scene.c3Computers > 0 && c.c3Slaves > 0;
    if (c.currentTarget) {
      if (mapMode && c3) qTwoDDrawCircle(bx, by, radius, colourOf, clipOn ? &clipBox : nullptr);
      const float fx = static_cast<float>(bx), fy = static_cast<float>(by);
      // Around y = 100 the tip lands on 94 and the base on 103. The triangle replaces the icon,
      // which is why the loop goes on to the next contact afterwards.
      const int ax = bx, ay = static_cast<int>(std::lround(fy - kTriangleRadius));
      const int lx = static_cast<int>(std::lround(fx - 5.0f)), rx = static_cast<int>(std::lround(fx + 5.0f));
      const int baseY = static_cast<int>(std::lround(fy + kTriangleRadius * 0.5f));
      qTwoDDrawJitterLine(ax, ay, rx, baseY, colourOf, 0.0f, &screen);
      qTwoDDrawJitterLine(rx, baseY, lx, baseY, colourOf, 0.0f, &screen);
      qTwoDDrawJitterLine(lx, baseY, ax, ay, colourOf, 0.0f, &screen);
      continue;
    }
    if (mapMode && c3 && map) {
      // The absolute value keeps the ring usable when the map's scale is negative.
      const int ring = static_cast<int>(std::fabs(c.sensorRange * map->pixelsPerMetre));
      qTwoDDrawCircle(bx, by, ring, colourOf, clipOn ? &clipBox : nullptr);
    }
    drawImageCentred(c.icons[kind], bx, by);
  }
}

void CQHudRadar::DrawNav(float scale, float jitter) {
  const HudRadarNav& nav = scene.nav;
  if (!nav.present) return;
  QImage* icon = nav.icons[nav.flag ? 1 : 0];
  const QVec3 p = Jitter(nav.position, jitter);
  const QVec3 d{p.x - scene.position.x, p.y - scene.position.y, p.z - scene.position.z};
  // Measured from the jittered position, so under noise the distance in the text wavers along with
  // the icon.
  const float dist = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  int32_t bx = 0, by = 0;
  if (Place(p, dist, scale, true, &bx, &by)) drawImageCentred(icon, bx, by);
  if (navText.IsHidden()) return;
  char text[256] = {};
  // Exactly 1000 metres still reads in metres. Those are rounded up, so 999.2 shows as 1000, while
  // 1234 shows as 1.23 in kilometres.
  if (dist > 1000.0f) {
    char km[32];
    std::snprintf(km, sizeof km, "%.2f", dist / 1000.0f);
    qLocFormat(text, sizeof text, kNavPointKm, nav.name.c_str(), km);
  } else {
    qLocFormat(text, sizeof text, kNavPointM, nav.name.c_str(), static_cast<int>(std::ceil(dist)));
  }
  navText.SetText(text);
  navText.Update(0.0f);
}

void CQHudRadar::DrawProjectiles(float scale, float jitter) {
  const float r2 = static_cast<float>(radiusSquared);
  for (const HudRadarProjectile& shot : scene.projectiles) {
    const QVec3 p = Jitter(shot.position, jitter);
    int32_t bx = 0, by = 0;
    if (mapMode) {
      if (!map || !map->WorldToMap(p, &bx, &by)) continue;
    } else {
      const QVec3 o{(p.x - scene.position.x) * scale, (p.y - scene.position.y) * scale,
                    (p.z - scene.position.z) * scale};
      // Shots beyond the circle are dropped, not held on the rim like contacts. Comparing squares
      // avoids a root for each shot.
      if (o.x * o.x + o.y * o.y + o.z * o.z > r2) continue;
      const QVec3 f = ToVehicleFrame(o);
      bx = x + static_cast<int32_t>(f.x);
      by = y + static_cast<int32_t>(f.z);
    }
    const uint16_t c = shot.hostile ? pack(255, 0, 0) : pack(1, 162, 31);
    // Both ends are the same pixel, which makes a dot.
    qTwoDDrawLine(bx, by, bx, by, c);
  }
}

void CQHudRadar::DrawMines(float scale, float jitter) {
  const float r2 = static_cast<float>(radiusSquared);
  const uint16_t red = pack(255, 0, 0);
  for (const HudRadarMine& mine : scene.mines) {
    if (!mine.active) continue;
    const QVec3 p = Jitter(mine.position, jitter);
    const QVec3 d{p.x - scene.position.x, p.y - scene.position.y, p.z - scene.position.z};
    // 10000 is 100 squared: mines further than 100 metres from the vehicle stay off the radar
    // whatever its sensor range.
    if (d.x * d.x + d.y * d.y + d.z * d.z > 10000.0f) continue;
    const QVec3 o{d.x * scale, d.y * scale, d.z * scale};
    if (o.x * o.x + o.y * o.y + o.z * o.z > r2) continue;
    int32_t bx = 0, by = 0;
    if (mapMode) {
      if (!map || !map->WorldToMap(p, &bx, &by)) continue;
    } else {
      const QVec3 f = ToVehicleFrame(o);
      bx = x + static_cast<int32_t>(f.x);
      by = y + static_cast<int32_t>(f.z);
    }
    qTwoDDrawLine(bx - 1, by - 1, bx + 1, by + 1, red);
    qTwoDDrawLine(bx + 1, by - 1, bx - 1, by + 1, red);
  }
}

void CQHudRadar::Update(float) {
  const bool wasRedraw = redraw != 0;
  // Clipping and the nav text's place are renewed just when a setter raised redraw, so a change of
  // map or mode has to raise it.
  if (redraw) {
    PlaceNavText();
    if (mapMode && map && map->image) {
      clipBox = map->Rect();
      clipOn = true;
    } else {
      clipOn = false;
    }
    clipped = clipOn ? 1 : 0;
    clipRect = clipBox;
    for (CQTwoDNoisyLine* line : {&coneLeft, &coneRight, &headingLine}) {
      // The lines hold a pointer to clipBox, not a copy, so it has to be a member that outlives
      // this call.
      line->clipped = clipOn ? 1 : 0;
      line->clipRect = clipOn ? &clipBox : nullptr;
    }
  }
  if (mapMode && map) {
    // On a map the circle shows the sensor range to scale: 1000 metres at 0.1 pixels per metre
    // give a radius of 100.
    SetRadius(static_cast<int>(std::fabs(scene.sensorRange * map->pixelsPerMetre)));
    int32_t mx = 0, my = 0;
    map->WorldToMap(scene.position, &mx, &my);
    x = mx;
    y = my;
  } else {
    if (radius != targetRadius && !IsHidden()) SetRadius(HudRadarMoveToward(radius, targetRadius, stepRadius));
    x = HudRadarMoveToward(x, targetX, stepX);
    y = HudRadarMoveToward(y, targetY, stepY);
  }
  // The base method is named because this class's own Hide merely sets the radius to 0 and leaves
  // the hiding to this line.
  if (radius == 0) CQTwoDObject::Hide();
  // While the radar changes size its range text and light go with it.
  const bool moving = !mapMode && (radius != targetRadius || x != targetX || y != targetY);
  if (hudShown && !IsHidden()) {
    // Full noise scatters positions by up to 100 metres along each axis, a noise of 0.25 by up to
    // 25.
    const float jitter = noise * 100.0f;
    if (wasRedraw || moving) {
      if (mapMode) {
        light.CQTwoDBitmap::SetPosition(x, y);
      } else {
        // For radius 50 this is 35, which puts the text of the small radar at (90, 90) and the
        // light at (104, 80).
        const int w = static_cast<int>(static_cast<float>(radius) * kRimDiagonal);
        rangeText.SetPosition(x + w, y + w);
        light.CQTwoDBitmap::SetPosition(x + w + 14, y + w - 10);
      }
    }
    SetHeading(nullptr);
    if (mapMode && map) {
      // The picture goes down first, because it would cover whatever was drawn before it.
      if (map->image) qTwoDDrawImage(map->image, map->left, map->top, 0, nullptr);
    } else {
      rangeText.SetTextF("%.1fkm", scene.sensorRange / 1000.0f);
      rangeText.Update(0.0f);
    }
    // Red outranks yellow when both bits are set.
    light.SetIndex((scene.threatBits & 1) ? 2 : (scene.threatBits & 2) ? 1 : 0);
    const bool lightInside = !mapMode || (map && light.x >= map->Rect().left && light.x < map->Rect().right &&
                                          light.y >= map->Rect().top && light.y < map->Rect().bottom);
    if (lightInside) light.Update(0.0f);
    // A range of 0 gives scale 0 instead of a division by zero.
    const float scale = scene.sensorRange > 0.0f ? static_cast<float>(radius) / scene.sensorRange : 0.0f;
    if (!mapMode && radius > 0) DrawRegions(scale);
    Draw();
    coneLeft.Update(0.0f);
    coneRight.Update(0.0f);
    if (mapMode) {
      SetMapHeading(nullptr);
      headingLine.Show(-1.0f);
      headingLine.Update(0.0f);
    }
    if (radius > 0) {
      DrawContacts(scale, jitter);
      DrawNav(scale, jitter);
      DrawProjectiles(scale, jitter);
      DrawMines(scale, jitter);
    }
  }
  // Lowered even when nothing was drawn; showing the radar raises it again.
  redraw = 0;
}

// ---- compass ----

CQHudCompass::CQHudCompass() : CQTwoDObject(245, 11), tape("hud_compass", 245, 19, false),
                               frame("hud_compass_frame", 245, 11, false) {
  halfWindow = frame.image ? frame.image->width / 2 : 0;
  tapeHeight = tape.image ? tape.image->height : 0;
  window = QVidRect{0, 0, 0, tapeHeight};
  // The tape keeps a pointer to window, so SetHeading scrolls it by changing the rectangle alone.
  // The compass must not move in memory while the tape is in use.
  tape.source = &window;
  SetHeading(0.0f);
}

void CQHudCompass::ReadLayout(CQHud* hud) {
  QRdrNode* section = hud ? hud->LayoutSection() : nullptr;
  QRdrNode* compass = section ? qRdrFindKey(section, "COMPASS") : nullptr;
  if (!compass) return;
  int32_t p[2];
  // Tape and frame are read separately; one that cannot be read keeps its constructed place.
  if (qRdrNodeInt2(qRdrFindKey(compass, "tape"), p)) tape.SetPosition(p[0], p[1]);
  if (qRdrNodeInt2(qRdrFindKey(compass, "frame"), p)) frame.SetPosition(p[0], p[1]);
}

void CQHudCompass::SetHeading(float radians) {
  // A flipped map turns the compass by half a turn. The loop below then brings negative angles up
  // to zero or more, since the tape is laid out for those.
  if (mapFlipped) radians -= kPi;
  while (radians < 0.0f) radians += 2.0f * kPi;
  // A full turn covers about 1300 pixels of tape. Heading 0 centres on pixel 184, and a quarter
  // turn to the left, wrapped to three quarters, on about 1159.
  const int c = static_cast<int>(kPixelsPerRadian * radians) + kTapeOffset;
  window = QVidRect{c - halfWindow, 0, c + halfWindow, tapeHeight};
}

void CQHudCompass::Update(float seconds) {
  if (IsHidden()) return;
  // The tape is drawn after the frame and so covers it where they overlap.
  frame.Update(seconds);
  tape.Update(seconds);
}

void CQHudCompass::OnNotify(int) {
  if (IsHidden()) return;
  frame.Draw();
  tape.Draw();
}
