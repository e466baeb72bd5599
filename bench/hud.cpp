// The HUD on the software path at 640x480: one iteration is one frame of the
// HUD root (timer, compass, radar with 32 contacts, 16 projectiles, 8 mines,
// a nav point and a region outline, fuzz decay) and the message window with
// four lines, updated and drawn into the back buffer. The second benchmark
// times the radar alone in map mode over a 200 x 160 map.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "HudRoot.h"
#include "HudText.h"
#include "plat_app.h"
#include "plat_test.h"
#include "plat_video_test.h"
#include "qimg.h"
#include "qloc.h"
#include "qrndr.h"
#include "qtwod.h"
#include "qvid.h"

namespace {

struct Display {
  PlatFrame frame;
  bool ok = false;
  Display() {
    if (!platTestActive()) platTestBegin(PlatTestOptions{});
    platTestSetVideoOptions(PlatTestVideoOptions{});
    qVidInitGlobals();
    ok = frame.Create("hud", "hud", 640, 480, 0, 0) && qVidOpen(frame.Window(), 0, 1, 5) == 0;
    if (!ok) return;
    qRndrSetClipRect(qVidGetScreenRect());
    qImgInit(nullptr, 0);
    qTwoD_Init();
    qRndrAllocScreenEffects();
    qLocLoadLibrary("trov3Msg.dll");
    HudMessagesCreate();
  }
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

CQTrov* benchTrov() {
  static int storage;
  return reinterpret_cast<CQTrov*>(&storage);
}

void fillScene(HudRadarScene& s) {
  uint32_t seed = 99;
  auto unit = [&] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<float>((seed >> 8) & 0xFFFF) / 65535.0f * 2.0f - 1.0f;
  };
  s.sensorRange = 1000.0f;
  s.allyMask = 1;
  s.enemyMask = 2;
  for (int i = 0; i < 32; ++i) {
    HudRadarContact c;
    c.position = {1200.0f * unit(), 0.0f, 1200.0f * unit()};
    c.distance = std::sqrt(c.position.x * c.position.x + c.position.z * c.position.z);
    c.teamMask = 1u << (i % 3);
    c.currentTarget = i == 5;
    s.contacts.push_back(c);
  }
  for (int i = 0; i < 16; ++i) s.projectiles.push_back({{800.0f * unit(), 0.0f, 800.0f * unit()}, i % 2 == 0});
  for (int i = 0; i < 8; ++i) s.mines.push_back({{80.0f * unit(), 0.0f, 80.0f * unit()}, true});
  s.nav.present = true;
  s.nav.name = "Kestrel";
  s.nav.position = {400.0f, 0.0f, -700.0f};
  s.insideRegion = {{-900, 0, -900}, {900, 0, -900}, {900, 0, 900}, {-900, 0, 900}, {-950, 0, 0}};
}

void BM_HudFrame(benchmark::State& state) {
  Display display;
  if (!display.ok) {
    state.SkipWithError("no display");
    return;
  }
  CQHud hud(benchTrov());
  fillScene(hud.radar.scene);
  for (int i = 0; i < 4; ++i) HudMessagePrintTimed(-1.0f, "Lance %d: holding at nav Kestrel", i);
  HudMessagesSetOpen(1);
  const float dt = 1.0f / 30.0f;
  for (auto _ : state) {
    qTwoDBeginDraw();
    HudMessageWindow()->Step(dt);
    hud.Update(dt);
    hud.AddFuzz(0.2f, kHudFuzzAll);
    hud.Draw(dt);
    HudMessageWindow()->Update(dt);
    hud.DrawDamageFlash(dt);
    qTwoDEndDraw();
  }
}
BENCHMARK(BM_HudFrame)->Unit(benchmark::kMicrosecond);

void BM_RadarMapMode(benchmark::State& state) {
  Display display;
  if (!display.ok) {
    state.SkipWithError("no display");
    return;
  }
  CQHudRadar radar(60.0f);
  radar.Bind(nullptr);
  fillScene(radar.scene);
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
  map.pixelsPerMetre = 0.08f;
  map.originX = -1250.0f;
  map.originZ = -1000.0f;
  radar.scene.maps = {map};
  radar.ToggleMap();
  for (auto _ : state) {
    qTwoDBeginDraw();
    radar.Update(1.0f / 30.0f);
    qTwoDEndDraw();
  }
  qTwoDFreeImageTiles(&mapImage);
}
BENCHMARK(BM_RadarMapMode)->Unit(benchmark::kMicrosecond);

}  // namespace
