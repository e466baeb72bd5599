/*
 * Runs one vehicle's head-up display: places its parts for the current video mode, feeds the radar
 * and compass, keeps the clock text and lays static noise over the displays. ReadLayout supplies
 * the vehicle, without which the frame calls return early. Update gathers state, Draw steps and
 * draws the parts, and DrawDamageFlash draws the noise and then lets fuzzLevel sink back towards
 * fuzzRest. AddFuzz, AddFuzzUpTo and PulseEffect raise those levels through ForChannels. The
 * damage images and the noise texture pointer are shared between HUDs.
 */
#include "HudRoot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Detail.h"
#include "GameState.h"
#include "Hud.h"
#include "HudText.h"
#include "Mission.h"
#include "MultiplayerStates.h"
#include "Trov.h"
#include "qrdr.h"
#include "qrndr.h"
#include "qrndr_2d.h"
#include "qutl_misc.h"
#include "qvid.h"

namespace {

// Share of the gap to the rest level closed per second: a 0.05 s frame closes a tenth of it.
constexpr float kFuzzDecayRate = 2.0f;
// The decay step shrinks with the gap, so a level this near its rest is set to it outright instead
// of creeping towards it.
constexpr float kFuzzSnap = 0.01f;
// Applied by HudDrawFuzz when drawing; the channel levels themselves may add up past it.
constexpr float kFuzzMax = 0.9f;
constexpr float kLowHealth = 0.2f;

HudDamageImages gDamage;

// which must be 0 to 2, as shadeOf returns; nothing here checks it.
uint16_t fuzzColour(int which) {
  static const int rgb[3][3] = {{32, 64, 32}, {64, 128, 64}, {96, 192, 96}};
  return qVidPackColor(rgb[which][0], rgb[which][1], rgb[which][2]);
}

// One of the three noise shades from a random draw (thirds of 0..256).
int shadeOf(int32_t r) { return r <= 84 ? 0 : r > 170 ? 2 : 1; }

// Minus z is ahead, so the identity rotation gives the compass heading 0 in CQHud::Update.
QVec3 forwardOf(const QQuat& q) {
  const QVec3 ahead{0.0f, 0.0f, -1.0f};
  QVec3 out{};
  qQuatRotate(&q, &ahead, &out);
  return out;
}

}  // namespace

// Null for a mode without a section; ReadLayout then leaves section_ null and the placements stay
// as they were.
const char* HudLayoutSectionName(int vmode) {
  switch (vmode) {
    case 3:
    case 5: return "V640x480";
    case 6: return "V800x600";
    case 7: return "V1024x768";
    case 8: return "V1152x864";
    case 9: return "V1280x1024";
    case 10: return "V1600x1200";
    default: return nullptr;
  }
}

// Splits the absolute value and adds the sign as text, so -75 gives -00:01:15. Values between -1
// and 0 print without a sign, which avoids a negative zero.
void HudFormatClock(float seconds, char* out, size_t size) {
  int32_t h = 0, m = 0, s = 0;
  qUtlSecondsToHms(std::fabs(seconds), &h, &m, &s);
  // The sign stands before the hours, which keep both digits.
  if (seconds <= -1.0f)
    std::snprintf(out, size, "-%02d:%02d:%02d", h, m, s);
  else
    std::snprintf(out, size, "%02d:%02d:%02d", h, m, s);
}

// ---- fuzz texture ----

HudFuzzTexture::HudFuzzTexture() {
  for (int i = 0; i < 3; ++i) colours[i] = fuzzColour(i);
  if (!qTwoDIsHardware()) return;
  const size_t n = static_cast<size_t>(kSize) * kSize;
  pixels_.resize(n);
  alpha_.resize(n);
  for (size_t i = 0; i < n; ++i) {
    pixels_[i] = colours[shadeOf(qUtlRand() * 256 / kQUtlRandMax)];
    // The scaled draw reaches 256 when qUtlRand returns its maximum; the cast would wrap that to
    // 0, hence the cap at 255.
    alpha_[i] = static_cast<uint8_t>(std::min(qUtlRand() * 256 / kQUtlRandMax, 255));
  }
  image_.pixelCount = static_cast<int32_t>(n);
  image_.width = image_.height = kSize;
  // Tied to kSize: 8 stands for 256 texels a side, so the two must change together.
  image_.log2Width = image_.log2Height = 8;
  image_.flags = kQImgFlag16Bit | kQImgFlagAlpha;
  // The image borrows the storage of both vectors, so they must not be resized while the entry is
  // in use.
  image_.pixels = pixels_.data();
  image_.alpha = alpha_.data();
  image_.pitch = kSize;
  entry_ = std::make_unique<QTextureEntry>();
  *entry_ = QTextureEntry{};
  entry_->image = &image_;
  std::snprintf(entry_->name, sizeof entry_->name, "fuzz");
  entry_->state = 1;
  // Without the hook, or when it returns null, made_ ends up false and HudDrawFuzz draws nothing
  // on the hardware path.
  if (qVidHookTable.createTexture) entry_->hwTexture = qVidHookTable.createTexture(entry_.get());
  made_ = entry_->hwTexture != nullptr;
}

HudFuzzTexture::~HudFuzzTexture() {
  if (entry_ && entry_->hwTexture && qVidHookTable.freeTexture) qVidHookTable.freeTexture(entry_->hwTexture);
}

// The texture the 3D path draws with; the first HUD makes it.
namespace {
// Borrowed from the HUD that found it null on construction; that HUD's destructor clears it, so it
// does not outlive the texture.
HudFuzzTexture* gFuzzTexture = nullptr;
}  // namespace

void HudDrawFuzz(float amount, const QVidRect& rect) {
  amount = std::clamp(amount, 0.0f, kFuzzMax);
  if (amount <= 0.0f) return;
  if (!qTwoDIsHardware()) {
    const int32_t r[4] = {rect.left, rect.top, rect.right, rect.bottom};
    qRndrStaticNoise(amount, r, fuzzColour(0), fuzzColour(1), fuzzColour(2));
    return;
  }
  if (!gFuzzTexture || !gFuzzTexture->Made() || !qVidWorkVertices) return;
  // A random corner of the texture each frame, so the noise moves.
  const float u = static_cast<float>(qUtlRand()) / kQUtlRandMax, v = static_cast<float>(qUtlRand()) / kQUtlRandMax;
  // The opposite corner lies half a texture away, on whichever side stays within 0 to 1: u 0.7
  // gives 0.2, u 0.3 gives 0.8. No coordinate therefore relies on texture wrapping.
  const float u2 = u >= 0.5f ? u - 0.5f : u + 0.5f, v2 = v >= 0.5f ? v - 0.5f : v + 0.5f;
  const float corner[4][4] = {{static_cast<float>(rect.left), static_cast<float>(rect.top), u, v},
                              {static_cast<float>(rect.right), static_cast<float>(rect.top), u2, v},
                              {static_cast<float>(rect.right), static_cast<float>(rect.bottom), u2, v2},
                              {static_cast<float>(rect.left), static_cast<float>(rect.bottom), u, v2}};
  for (int i = 0; i < 4; ++i) {
    QVidTLVertex& vx = qVidWorkVertices[i];
    vx = QVidTLVertex{};
    vx.x = corner[i][0];
    vx.y = corner[i][1];
    vx.z = 0.999f;
    // The corners are already in screen pixels; an equal rhw at the four of them keeps the texture
    // mapping free of perspective.
    vx.rhw = 1.0f;
    vx.diffuse = 0xFFFFFFFFu;
    vx.u = corner[i][2];
    vx.v = corner[i][3];
  }
  qVidVertexArray = qVidWorkVertices;
  if (qVidHookTable.texturedPoly) qVidHookTable.texturedPoly(4, gFuzzTexture->Entry(), 1.0f, 0);
}

// ---- damage silhouette images ----

HudDamageImages& HudDamageImageTable() { return gDamage; }

void HudLoadDamageImages() {
  if (gDamage.loaded) return;
  // Set before the images are acquired, so later HUDs reuse the table and an image that failed is
  // not tried again until HudFreeDamageImages.
  gDamage.loaded = true;
  struct Zone {
    const char* word;
    int x, y;
  };
  // Offsets of the zone images; the array position is the zone number. The left parts have the
  // larger x, so the figure faces the viewer.
  static const Zone zones[kHudDamageZones] = {{"head", 30, 2},  {"ltorso", 46, 6}, {"rtorso", 19, 6},
                                               {"ctorso", 31, 15}, {"larm", 58, 8},  {"rarm", 2, 8},
                                               {"lleg", 39, 42},   {"rleg", 7, 42}};
  static const char* const looks[5] = {"_blue", "_grn", "_yel", "_red", "_blk"};
  char name[64];
  for (int z = 0; z < kHudDamageZones; ++z) {
    gDamage.zones[z].x = zones[z].x;
    gDamage.zones[z].y = zones[z].y;
    for (int l = 0; l < 5; ++l) {
      // Builds names such as dmg_head_blue; the look index follows the order of looks.
      std::snprintf(name, sizeof name, "dmg_%s%s", zones[z].word, looks[l]);
      gDamage.zones[z].images[l] = qImgAcquire(name);
    }
  }
  static const char* const backs[3] = {"dmg_bg_blue", "dmg_bg_red", "dmg_bg_grn"};
  for (int i = 0; i < 3; ++i) gDamage.backgrounds[i] = qImgAcquire(backs[i]);
  // The first background that loaded gives the size for the whole table.
  for (QImage* b : gDamage.backgrounds)
    if (b) {
      gDamage.width = b->width;
      gDamage.height = b->height;
      break;
    }
}

void HudFreeDamageImages() {
  for (HudDamageImageSet& z : gDamage.zones)
    for (QImage*& im : z.images)
      if (im) im = qImgRelease(im), im = nullptr;
  for (QImage*& b : gDamage.backgrounds)
    if (b) b = qImgRelease(b), b = nullptr;
  // Clears loaded as well, so the next HudLoadDamageImages acquires the images afresh. The table
  // is shared, so this takes the images from any HUD still alive.
  gDamage = HudDamageImages{};
}

// ---- the HUD ----

CQHud::CQHud(CQTrov* bound) {
  if (!gFuzzTexture) gFuzzTexture = &fuzzTexture;
  if (CQWinFont* font = qImgWinFontFind("trov_string")) timer.SetFontRecord(font);
  HudLoadDamageImages();
  // ReadLayout assigns vehicle just when bound is not null, so it needs a defined value first.
  vehicle = nullptr;
  ReadLayout(bound);
  AddObject(&compass);
  timer.Show(-1.0f);
}

CQHud::~CQHud() {
  HudWidgetsRelease(this);
  // The compass is a member and is destroyed before the base class, so the group must let go of it
  // here.
  RemoveObject(&compass);
  if (gFuzzTexture == &fuzzTexture) gFuzzTexture = nullptr;
}

namespace {

// A display's size and position from its subsection; false (the place kept)
// when either is missing or the size is not a plausible screen area.
bool readPlacement(QRdrNode* section, const char* key, QVidRect* out) {
  QRdrNode* sub = section ? qRdrFindKey(section, key) : nullptr;
  int32_t size[2], pos[2];
  if (!sub || !qRdrNodeInt2(qRdrFindKey(sub, "size"), size) || !qRdrNodeInt2(qRdrFindKey(sub, "position"), pos))
    return false;
  // Bounds size and position so the sums below stay small. A size of 200 by 100 at 10, 20 gives
  // the rectangle 10, 20, 210, 120; out is written after the checks pass, so a bad entry keeps the
  // old place.
  constexpr int32_t kLimit = 4096;
  if (size[0] <= 0 || size[1] <= 0 || size[0] > kLimit || size[1] > kLimit || std::abs(pos[0]) > kLimit ||
      std::abs(pos[1]) > kLimit)
    return false;
  *out = QVidRect{pos[0], pos[1], pos[0] + size[0], pos[1] + size[1]};
  return true;
}

}  // namespace

void CQHud::ApplySection() {
  if (!section_) return;
  int32_t pos[2];
  readPlacement(section_, "MFD", &mfdRect);
  readPlacement(section_, "TARGET", &targetRect);
  QRdrNode* clock = qRdrFindKey(section_, "TIMER");
  if (clock && qRdrNodeInt2(qRdrFindKey(clock, "position"), pos)) timer.SetPosition(pos[0], pos[1]);
}

// A null bound keeps the current vehicle but still rereads the layout and ends in mode 0.
void CQHud::ReadLayout(CQTrov* bound) {
  if (bound) vehicle = bound;
  tree_ = qRdrReadFile("hud.qrd", nullptr);
  section_ = nullptr;
  if (tree_ && tree_->type == kQRdrList) {
    if (const char* name = HudLayoutSectionName(DetailGetVMode())) {
      QRdrNode* s = qRdrFindKey(tree_, name);
      if (s && s->type == kQRdrList) section_ = s;
    }
  }
  ApplySection();
  ResetLayout();
  HudWidgetsReadLayout(this);
  radar.Bind(this);
  compass.ReadLayout(this);
  SetMode(bound && !TrovIsShutDown(bound) ? 1 : 0);
  // section_ points into this tree, so the layout readers above must run before the free, and the
  // pointer is cleared with it.
  tree_ = qRdrFree(tree_);
  section_ = nullptr;
}

// Clears the noise, both current and rest levels; the placements are not touched.
void CQHud::ResetLayout() {
  for (int i = 0; i < kHudFuzzChannels; ++i) fuzzRest[i] = fuzzLevel[i] = 0.0f;
  radar.SetFuzz(0.0f);
}

// Any nonzero mode counts as shown for the radar's hudShown flag, but the radar itself is shown in
// mode 1 alone.
void CQHud::SetMode(int mode) {
  active = mode;
  radar.hudShown = mode != 0;
  if (mode == 1)
    radar.Show(-1.0f);
  else
    radar.Hide();
}

// Returns whether the mode was exactly 1, read before SetMode overwrites it.
bool CQHud::Hide() {
  const bool was = active == 1;
  SetMode(0);
  HudReticleShow(this, false);
  return was;
}

void CQHud::Show(int mode) {
  SetMode(mode);
  HudReticleShow(this, true);
}

// Applies a change to one channel, to all of them or to one picked at random. Plain indices are
// tested first, and an unknown channel changes nothing.
template <typename F>
void CQHud::ForChannels(int channel, F apply) {
  if (channel >= 0 && channel < kHudFuzzChannels) {
    apply(channel);
  } else if (channel == kHudFuzzAll) {
    for (int c = 0; c < kHudFuzzChannels; ++c) apply(c);
  } else if (channel == kHudFuzzRandom) {
    apply(qUtlRand() % kHudFuzzChannels);
  } else {
    return;
  }
  // The radar holds its own noise level, so it is passed on after a change.
  radar.SetFuzz(fuzzLevel[kHudFuzzRadar]);
}

void CQHud::AddFuzz(float amount, int channel) {
  ForChannels(channel, [&](int c) { fuzzLevel[c] += amount; });
}

// A level already above the limit is left alone, not pulled down: with amount 0.1 and limit 0.5,
// 0.45 becomes 0.5 and 0.7 stays.
void CQHud::AddFuzzUpTo(float amount, int channel, float limit) {
  ForChannels(channel, [&](int c) {
    if (fuzzLevel[c] < limit) fuzzLevel[c] = std::min(fuzzLevel[c] + amount, limit);
  });
}

// Raises to the level instead of adding, so repeated pulses do not build up.
void CQHud::PulseEffect(float level, int channel) {
  ForChannels(channel, [&](int c) { fuzzLevel[c] = std::max(fuzzLevel[c], level); });
}

void CQHud::ShowPanels(bool show) { HudWidgetsShowPanels(this, show); }
void CQHud::ToggleDamageDisplay() { HudWidgetsToggleDamage(this, false); }
void CQHud::ToggleEnemyDamageDisplay() { HudWidgetsToggleDamage(this, true); }

void HudWidgetGetOrigin(CQTwoDObject* widget, int32_t* x, int32_t* y) {
  if (x) *x = widget ? widget->GetX() : 0;
  if (y) *y = widget ? widget->GetY() : 0;
}

bool HudPresent(CQVehicle* vehicle) {
  CQTrov* trov = TrovFromVehicle(vehicle);
  return trov && TrovGetHud(trov) != nullptr;
}

bool CQHud::RadarAlertMode() const { return vehicle && TrovRadarAlertMode(vehicle); }

void CQHud::PlayCue(int cue) {
  if (vehicle) TrovPlayCue(vehicle, cue, 1.0f);
}

void CQHud::ShowReticle() { HudReticleShow(this, true); }

void CQHud::Update(float seconds) {
  if (!vehicle) return;
  TrovRadarScene(vehicle, &radar.scene);
  if (active) {
    QQuat body{1, 0, 0, 0};
    TrovGetOrientation(vehicle, &body);
    QVec3 forward = forwardOf(body);
    QQuat aim = body;
    // Falls back to the body's direction when there is no torso aim rotation.
    const QVec3 aimForward = TrovTorsoAimRotation(vehicle, &aim) ? forwardOf(aim) : forward;
    if (radar.mapMode) {
      QVec3 flat{forward.x, 0.0f, forward.z};
      const float len = std::sqrt(flat.x * flat.x + flat.z * flat.z);
      // Facing straight up or down leaves no horizontal part; the test avoids dividing by zero and
      // flat stays zero.
      if (len > 0.0f) flat = QVec3{flat.x / len, 0.0f, flat.z / len};
      radar.SetMapHeading(&flat);
      radar.SetHeading(&forward);
    } else {
      radar.SetHeading(&aimForward);
    }
    // The radar's own map takes precedence over the first one of the scene; with neither, the
    // compass is not flipped.
    const HudRadarMap* map = radar.map ? radar.map : radar.scene.maps.empty() ? nullptr : &radar.scene.maps.front();
    compass.mapFlipped = map && map->flip;
    // Facing minus z gives 0 and facing plus x gives pi/2. The compass follows the body, not the
    // torso aim.
    compass.SetHeading(std::atan2(forward.x, -forward.z));
  }
  // The target display follows its target also while the HUD is hidden.
  HudWidgetsUpdate(this, seconds);
  const float clock = GameTypeId() == kGameMultiplayer ? MultiplayerGameClock() : MissionGetTime();
  char text[32];
  HudFormatClock(clock, text, sizeof text);
  timer.SetText(text);
}

void CQHud::Draw(float seconds) {
  if (!vehicle) return;
  if (!HudFrameRateText().IsHidden()) {
    QTrovDevInfo info;
    if (TrovGetDevInfo(vehicle, &info)) {
      char line[kQTwoDTextMax];
      std::snprintf(line, sizeof line, "%s [%s]: %d %d %d", info.name, info.jumping ? "A" : "G", info.position[0],
                    info.position[1], info.position[2]);
      HudDevLineSet(7, line);
      std::snprintf(line, sizeof line, "velM: %d %d %d", info.velocityM[0], info.velocityM[1], info.velocityM[2]);
      HudDevLineSet(8, line);
      std::snprintf(line, sizeof line, "velW: %d %d %d", info.velocityW[0], info.velocityW[1], info.velocityW[2]);
      HudDevLineSet(9, line);
      std::snprintf(line, sizeof line, "[%s] t(%0.3f) rt(%0.3f) w(%0.2f) v(%0.3f)", info.stateName,
                    info.throttleTarget, info.throttleSpeed, info.moveW, info.moveV);
      HudDevLineSet(10, line);
      std::snprintf(line, sizeof line, "%.3f %.3f", info.legs[0], info.legs[1]);
      HudDevLineSet(11, line);
      std::snprintf(line, sizeof line, "[ %s ][ %s ]", info.animations[0], info.animations[1]);
      HudDevLineSet(12, line);
      std::snprintf(line, sizeof line, "ZONES[%d] v=%s  c=%s", info.zoneCount, info.vehicleZones, info.cameraZones);
      HudDevLineSet(13, line);
      if (CQTwoDText* hidden = HudDebugLine(6)) hidden->Hide();
      for (int i = 7; i <= 13; ++i) HudDebugLine(i)->Show(-1.0f);
    }
  }
  // The constructor puts the compass in this group; the timer, widgets and radar are stepped
  // separately below.
  CQTwoDObjectGroup::UpdateAll(seconds);
  timer.Update(seconds);
  HudWidgetsDraw(this, seconds);
  radar.Update(seconds);
}

void CQHud::DrawTranslucent(float seconds) {
  if (!vehicle) return;
  HudWidgetsDrawTranslucent(this, seconds);
  if (active && qTwoDIsHardware()) {
    if (CQHudMessageWindow* window = HudMessageWindow())
      if (!window->IsHidden()) window->backdrop.DrawTranslucent(seconds);
  }
}

void CQHud::DrawDamageFlash(float seconds) {
  // Invincibility suppresses the noise just for the player's own vehicle. On this early return the
  // channel levels are neither drawn nor decayed.
  const bool invincible = vehicle && DetailGetInvincible() && TrovFromVehicle(GamePlayerVehicle()) == vehicle;
  if (!vehicle || invincible || DetailIntensity().noDamageFlash) {
    radar.SetFuzz(0.0f);
    return;
  }
  const float health = TrovHealthRatio(vehicle);
  // The ceiling rises as health falls: a ratio of 0.1 gives 0.5, and 0 gives 1.0. A call adds at
  // most 0.1, to one random channel.
  if (health < kLowHealth) AddFuzzUpTo(0.1f, kHudFuzzRandom, (kLowHealth - health) * 5.0f);
  // The large map is kept free of noise, though the levels below still decay.
  const bool largeMap = !radar.IsHidden() && radar.mapMode && radar.sizeMode == 1;
  if (active && !largeMap) {
    const qVidBufferDesc& b = qTwoDIsHardware() ? qVidRenderBufferDesc : qVidBackBufferDesc;
    // qRndrStaticNoise gets a rectangle but no buffer, so the target must be set before the
    // widgets draw their noise.
    qRndrSetEffectTarget(b.pixels, b.width, b.height, b.pitch);
    HudWidgetsDrawFuzz(this);
  }
  for (int c = 0; c < kHudFuzzChannels; ++c) {
    // Runs after drawing, so new noise is seen at full level first. From 0.5 with rest 0, a 0.05 s
    // frame leaves 0.45.
    fuzzLevel[c] += (fuzzRest[c] - fuzzLevel[c]) * kFuzzDecayRate * seconds;
    if (std::fabs(fuzzRest[c] - fuzzLevel[c]) < kFuzzSnap) fuzzLevel[c] = fuzzRest[c];
  }
  radar.SetFuzz(fuzzLevel[kHudFuzzRadar]);
}

void HudAddFuzz(CQVehicle* vehicle, float amount, int kind, float) {
  // The fuzz fades by itself at the HUD's decay rate.
  CQTrov* trov = TrovFromVehicle(vehicle);
  CQHud* hud = trov ? TrovGetHud(trov) : nullptr;
  // An infinite or NaN amount would never decay away, so it is refused. The HUD must also be bound
  // to this very vehicle; kind is the channel.
  if (hud && hud->vehicle == trov && std::isfinite(amount) && amount > 0.0f) hud->AddFuzz(amount, kind);
}

bool HudStateBit4(CQVehicle* vehicle) {
  CQTrov* trov = TrovFromVehicle(vehicle);
  CQHud* hud = trov ? TrovGetHud(trov) : nullptr;
  return hud && (hud->active & 0x10) != 0;
}

// Besides the placements this clears the noise and sets the mode again from whether the vehicle is
// shut down.
void HudResetLayout(CQVehicle* vehicle) {
  CQTrov* trov = TrovFromVehicle(vehicle);
  CQHud* hud = trov ? TrovGetHud(trov) : nullptr;
  if (!hud) return;
  hud->ReadLayout(trov);
}

// A Trov type's HUD, bound to a vehicle when one of the type is followed.
CQHud* HudCreateForType(CQTrovData* type) { return type ? new CQHud(nullptr) : nullptr; }
void HudDestroy(CQHud* hud) { delete hud; }
