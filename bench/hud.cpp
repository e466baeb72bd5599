// The HUD on the software path at 640x480: one iteration is one frame of the
// HUD root (timer, compass, radar with 32 contacts, 16 projectiles, 8 mines,
// a nav point and a region outline, fuzz decay) and the message window with
// four lines, updated and drawn into the back buffer. The second benchmark
// times the radar alone in map mode over a 200 x 160 map. The third is the
// full HUD: the same frame with the reticle, the gauges, 16 weapon lines and
// the equipment list, the MFD and the target display both in bar mode, and
// the objectives page open.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "HudRoot.h"
#include "HudWidgets.h"
#include "Objectives.h"
#include "HudText.h"
#include "plat_app.h"
#include "plat_test.h"
#include "plat_video_test.h"
#include "qimg.h"
#include "qloc.h"
#include "qrndr.h"
#include "qtwod.h"
#include "qvid.h"
#include "../tests/trov3ep1/vehicles/objects_support.h"

namespace {

// Everything the HUD draws through, opened in dependency order. Callers must test ok before they
// draw: when the window or the video mode fails, the constructor returns before the renderer,
// images, text library and message window are set up.
struct Display {
  PlatFrame frame;
  bool ok = false;
  Display() {
    // The test platform is begun by whichever benchmark comes first; later Displays find it active
    // and use it as it is.
    if (!platTestActive()) platTestBegin(PlatTestOptions{});
    platTestSetVideoOptions(PlatTestVideoOptions{});
    qVidInitGlobals();
    // The && keeps qVidOpen from running without a window. It reports success as 0.
    ok = frame.Create("hud", "hud", 640, 480, 0, 0) && qVidOpen(frame.Window(), 0, 1, 5) == 0;
    if (!ok) return;
    // The clip rectangle is the video screen's own, so this has to follow a successful qVidOpen.
    qRndrSetClipRect(qVidGetScreenRect());
    qImgInit(nullptr, 0);
    qTwoD_Init();
    qRndrAllocScreenEffects();
    qLocLoadLibrary("trov3Msg.dll");
    HudMessagesCreate();
  }
  // Undoes the constructor in reverse: the message window first, and the frame window last because
  // the video was opened on it.
  ~Display() {
    HudMessagesDestroy();
    qLocFreeLibrary();
    qRndrFreeScreenEffects();
    qImgShutdown();
    qVidClose();
    qVidFreeWorkBuffer();
    frame.DestroyWindow();
  }
};

// A vehicle posing as a Trov: the Trov's functions answer it as no Trov.
CQTrov* benchTrov() {
  // Made on the first call and kept for the whole process, so every caller gets the same vehicle
  // and no HUD outlives it.
  static objtest::Vehicle* posing = new objtest::Vehicle(0, true);
  return posing->AsTrov();
}

// The seed is fixed, so each benchmark that calls this gets the same scene and their times can be
// compared between runs.
void fillScene(HudRadarScene& s) {
  uint32_t seed = 99;
  auto unit = [&] {
    // The unsigned product wraps by design. Bits 8 to 23 are used because the lowest bits of such
    // a generator repeat quickly; they map 0 to -1 and 65535 to 1.
    seed = seed * 1103515245u + 12345u;
    return static_cast<float>((seed >> 8) & 0xFFFF) / 65535.0f * 2.0f - 1.0f;
  };
  s.sensorRange = 1000.0f;
  s.allyMask = 1;
  s.enemyMask = 2;
  for (int i = 0; i < 32; ++i) {
    HudRadarContact c;
    // Each axis reaches 1200 while the sensor range is 1000, so contacts can fall outside it.
    // Braces evaluate left to right, which fixes the draw order as x, then z.
    c.position = {1200.0f * unit(), 0.0f, 1200.0f * unit()};
    c.distance = std::sqrt(c.position.x * c.position.x + c.position.z * c.position.z);
    // The mask cycles through 1, 2 and 4: ally, enemy and neither. Contact 5, the current target,
    // gets 4 and so belongs to neither side.
    c.teamMask = 1u << (i % 3);
    c.currentTarget = i == 5;
    s.contacts.push_back(c);
  }
  for (int i = 0; i < 16; ++i) s.projectiles.push_back({{800.0f * unit(), 0.0f, 800.0f * unit()}, i % 2 == 0});
  for (int i = 0; i < 8; ++i) s.mines.push_back({{80.0f * unit(), 0.0f, 80.0f * unit()}, true});
  s.nav.present = true;
  s.nav.name = "Kestrel";
  s.nav.position = {400.0f, 0.0f, -700.0f};
  // A square with a fifth corner that pushes the west side out to x -950 at z 0.
  s.insideRegion = {{-900, 0, -900}, {900, 0, -900}, {900, 0, 900}, {-900, 0, 900}, {-950, 0, 0}};
}

// Four message lines open, then one HUD frame an iteration at 30 frames a second.
void runFrames(benchmark::State& state, CQHud& hud) {
  for (int i = 0; i < 4; ++i) HudMessagePrintTimed(-1.0f, "Lance %d: holding at nav Kestrel", i);
  HudMessagesSetOpen(1);
  const float dt = 1.0f / 30.0f;
  for (auto _ : state) {
    qTwoDBeginDraw();
    HudMessageWindow()->Step(dt);
    hud.Update(dt);
    // Added anew in every frame, between Update and Draw; otherwise the fuzz would decay and later
    // iterations would have less to do.
    hud.AddFuzz(0.2f, kHudFuzzAll);
    hud.Draw(dt);
    HudMessageWindow()->Update(dt);
    hud.DrawDamageFlash(dt);
    qTwoDEndDraw();
  }
}

void BM_HudFrame(benchmark::State& state) {
  // Declared before the HUD, so it is destroyed after it and the video stays open while the HUD
  // goes.
  Display display;
  if (!display.ok) {
    state.SkipWithError("no display");
    return;
  }
  CQHud hud(benchTrov());
  fillScene(hud.radar.scene);
  runFrames(state, hud);
}
BENCHMARK(BM_HudFrame)->Unit(benchmark::kMicrosecond);

class BenchObjective : public CQObjective {
 public:
  explicit BenchObjective(const char* t, bool done) {
    SetText(t);
    decided = done;
  }
  QObjectiveKind Kind() const override { return QObjectiveKind::KeyPress; }
};

void fillVehicle(HudVehicleState& s) {
  s.allyMask = 1;
  s.enemyMask = 2;
  s.speed = 14.0f;
  s.throttle = 0.7f;
  s.jumpJets = true;
  s.fuel = 0.6f;
  s.heat = 0.4f;
  s.heatTrend = 0.05f;
  s.coolant = 0.8f;
  s.weaponRange = 600.0f;
  for (int g = 0; g < 4; ++g)
    for (int i = 0; i < 4; ++i) {
      HudWeaponState w;
      w.name = "Emberlance";
      // Numbers run on across the groups: g = 2, i = 3 is weapon 11.
      w.index = g * 4 + i;
      // Each group has one weapon in mid-recycle that cannot fire (i = 1) and one that counts
      // ammunition (i = 2). The others are ready and carry -1 for ammo.
      w.recycle = i == 1 ? 0.4f : 1.0f;
      w.ammo = i == 2 ? 30 : -1;
      w.canFire = i != 1;
      w.locks = g == 0;
      s.groups[g].weapons.push_back(w);
    }
  // Must agree with the four groups of four filled above.
  s.weaponCount = 16;
  s.equipment[0] = 1;
  s.equipment[8] = 1;
  s.equipment[14] = 1;
  s.amsPresent = s.amsOn = true;
  s.amsAmmo = 120;
  const float armour[kHudArmourSlots] = {40, 30, 30, 16, 12, 12, 12, 24, 24, 30, 30};
  for (int k = 0; k < kHudArmourSlots; ++k) s.damage.armour[k] = s.target.damage.armour[k] = armour[k];
  s.target.present = true;
  s.target.trov = true;
  s.target.teamMask = 2;
  s.target.chassisName = "Grimhollow";
  s.target.configName = "Ashfall";
  s.target.distance = 420.0f;
  s.target.main = HudProjection{0, 300.0f, 200.0f, 170.0f};
  s.aimReach = 800.0f;
  s.aimRayEnd = {0.0f, 0.0f, -800.0f};
}

void BM_HudFullFrame(benchmark::State& state) {
  Display display;
  if (!display.ok) {
    state.SkipWithError("no display");
    return;
  }
  CQHud hud(benchTrov());
  HudWidgetSet* widgets = HudWidgetsOf(&hud);
  widgets->stateFromTest = true;
  fillVehicle(widgets->state);
  hud.ReadLayout(benchTrov());
  fillScene(hud.radar.scene);
  widgets->mfd.SetMode(3);
  widgets->target.SetMode(3);
  // The source below holds only pointers to these lists, so they must still exist when Build reads
  // them. They also go before the HUD does, and the page is hidden ahead of that.
  CQObjectiveList primary, secondary, fail;
  primary.children = {new BenchObjective("Break the siege at Cinder Gap", true),
                      new BenchObjective("Hold the ford\nuntil the convoy passes", false)};
  secondary.children = {new BenchObjective("Salvage the depot", false)};
  fail.children = {new BenchObjective("Lose the tanker", false)};
  HudObjectivesSource source;
  source.gameTypeText = "Operation Saltmarsh";
  source.missionIndex = 3;
  source.primary = &primary;
  source.secondary = &secondary;
  source.failed = &fail;
  source.exitKey = "Ctrl+X";
  source.closeKey = "O";
  widgets->objectives.Build(source);
  widgets->objectives.Show(-1.0f);
  runFrames(state, hud);
  widgets->objectives.Hide();
}
BENCHMARK(BM_HudFullFrame)->Unit(benchmark::kMicrosecond);

void BM_RadarMapMode(benchmark::State& state) {
  Display display;
  if (!display.ok) {
    state.SkipWithError("no display");
    return;
  }
  CQHudRadar radar(60.0f);
  radar.Bind(nullptr);
  fillScene(radar.scene);
  // One 16-bit value per pixel. The vector keeps ownership, so the image gets no owning flag, and
  // its pitch counts pixels: 200 for a row of 400 bytes.
  std::vector<uint16_t> mapPixels(200 * 160, 0x2104);
  QImage mapImage{};
  mapImage.pixelCount = 200 * 160;
  mapImage.width = 200;
  mapImage.height = 160;
  mapImage.flags = kQImgFlag16Bit;
  mapImage.pixels = mapPixels.data();
  mapImage.pitch = 200;
  HudRadarMap map;
  map.name = "small";
  map.image = &mapImage;
  // At 0.08 pixels a metre the image covers 200 / 0.08 = 2500 by 160 / 0.08 = 2000 metres, and the
  // origin at -1250, -1000 centres it on the world's zero.
  map.pixelsPerMetre = 0.08f;
  map.originX = -1250.0f;
  map.originZ = -1000.0f;
  radar.scene.maps = {map};
  // A toggle, so one call enters map mode only from the normal view; the map is in the scene by
  // then.
  radar.ToggleMap();
  for (auto _ : state) {
    qTwoDBeginDraw();
    radar.Update(1.0f / 30.0f);
    qTwoDEndDraw();
  }
  // Tiles made for the image while drawing are released here, while mapImage and the video are
  // both still there.
  qTwoDFreeImageTiles(&mapImage);
}
BENCHMARK(BM_RadarMapMode)->Unit(benchmark::kMicrosecond);

}  // namespace
