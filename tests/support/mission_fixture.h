// The fixture mission: its game type, the host that reads its "player"
// record, the database files written at test time, and the engine set up for
// it (headless video at 640 x 480, the software renderer, scene and model
// modules, the interpreter, the message library). Free of the test framework
// so the timed run shares it.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "CoreState.h"
#include "Detail.h"
#include "GameState.h"
#include "GameType.h"
#include "MissionLoad.h"
#include "TrovInterp.h"
#include "gcls.h"
#include "gmod.h"
#include "plat_app.h"
#include "plat_core.h"
#include "plat_test.h"
#include "qloc.h"
#include "qrdr.h"
#include "qrndr.h"
#include "qutl_clock.h"
#include "qutl_sys.h"
#include "qvid.h"

namespace missionharness {

// The fixture mission's game type: the first database, mission "m1".
class FixtureGame : public CQGameType {
 public:
  FixtureGame() : CQGameType(nullptr) {}
  int GetType() override { return typeId; }
  int GetDatabase() override { return 0; }
  const char* GetMissionName() override { return "m1"; }
  bool ReadObjectives(char**, CQObjectiveList**, CQObjectiveList**, CQObjectiveList**, CQObjectiveList**) override {
    return false;
  }
  int typeId = kGameCampaign;
};

// The engine's own host; the "player" record comes from the fixture's
// vehicle file as the program reads it. The launch records the vehicle it
// makes; with realVehicle set (the fixture's chassis library is loaded) it
// makes the player's real Trov, else the frames run without one.
class FixtureHost : public CQMissionHost {
 public:
  CQGameType* GameType() override { return game; }
  bool CreatePlayerVehicle(const QMissionPlayerRecord& r) override {
    if (realVehicle && !CQMissionHost::CreatePlayerVehicle(r)) return false;
    ++vehiclesMade;
    launchedAt[0] = r.position[0];
    launchedAt[1] = r.position[1];
    launchedAt[2] = r.position[2];
    return true;
  }
  void DeletePlayerVehicle() override {
    if (realVehicle) CQMissionHost::DeletePlayerVehicle();
    if (vehiclesMade > vehiclesDeleted) ++vehiclesDeleted;
  }
  int LoadSoundSet(const char* name) override {
    ++setBalance;
    return CQMissionHost::LoadSoundSet(name) || true;
  }
  int ReleaseSoundSet(const char* name) override {
    --setBalance;
    CQMissionHost::ReleaseSoundSet(name);
    return 1;
  }
  CQGameType* game = nullptr;
  bool realVehicle = false;
  int vehiclesMade = 0, vehiclesDeleted = 0;
  int setBalance = 0;
  float launchedAt[3] = {0, 0, 0};
};

// The scene script of the fixture database.
inline std::string fixtureScene(const char* db) {
  (void)db;
  return "NewWorld world1\n"
         "WorldExtents 400 -400\n"
         "WorldPartition 200 -200\n"
         "WorldPartitionInclusionTolerance 1 1\n"
         "LightNew sunlight\n"
         "LightSetDirectedSource\n"
         "LightSetOrientation -50 30 0\n"
         "LightSetColor 1 1 1\n"
         "LightSetAmbient 0.35\n"
         "LightSetDiffuse 0.65\n"
         "FindNode world1\n"
         "WorldAddLight sunlight\n"
         "MatlNew\n"
         "MatlFaceColor 70 120 60\n"
         "ModelNew terrain Solid\n"
         "ModelPolygonBegin\n"
         "ModelPolygonVertex 0 0 0\n"
         "ModelPolygonVertex 400 0 0\n"
         "ModelPolygonVertex 400 0 -400\n"
         "ModelPolygonVertex 0 0 -400\n"
         "ModelPolygonEnd\n"
         "SetAltitudeSurface on\n"
         "SetIntersectSurface on\n"
         "MatlFaceColor 150 150 170\n"
         "ModelNew marker Solid\n"
         "ModelPolygonBegin\nModelPolygonVertex -6 0 6\nModelPolygonVertex 6 0 6\nModelPolygonVertex 0 14 0\nModelPolygonEnd\n"
         "ModelPolygonBegin\nModelPolygonVertex 6 0 6\nModelPolygonVertex 6 0 -6\nModelPolygonVertex 0 14 0\nModelPolygonEnd\n"
         "Object3DTranslate 200 0 -200\n"
         "FindNode world1\n"
         "AddChild terrain\n"
         "AddChild marker\n"
         "NewDisplay display\n"
         "DisplayResolution 640 480\n"
         "NewWindow window1\n"
         "WindowResolution 640 480\n"
         "NewCamera camera1\n"
         "CameraSetWorld world1\n"
         "CameraSetWindow window1\n"
         "CameraSetFOV 90 67.5\n"
         "CameraSetNearFarClip 1 800\n"
         "CameraSetLODMultiplier 1\n"
         "CameraSetTranslate 200 10 -150\n"
         "CameraSetRotate -0.1 0 0\n";
}

inline const char* fixtureWorld() {
  return "defaults ( jet_ceiling 160 fog ( range ( 50 700 ) color ( 90 100 120 ) altitude ( 0 300 ) ) )\n"
         "m1 ( camera ( nearfar_clip ( 1 800 ) ) ambient_temperature 25 )\n";
}

// The mission's vehicle file: net id, start position, heading, team.
inline const char* fixtureVehicles() { return "player ( 0 ( 200 0 -170 ) 0 1 )\n"; }
// Where the mission's vehicle file lies.
constexpr const char* kFixtureVehicleFile = "data/c1/qrdr/aipath/m1/aiv.qrd";

// Writes the fixture database under a game tree (<root>/game, <root>/data).
inline void writeFixture(const std::filesystem::path& root) {
  auto put = [&](const char* rel, const std::string& text) {
    std::filesystem::path p = root / rel;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  };
  put("game/c1.gs", fixtureScene("c1"));
  put("game/support/additive.gw", "# nothing additive in the fixture\n");
  put("data/common/qrdr/world.qrd", fixtureWorld());
  put(kFixtureVehicleFile, fixtureVehicles());
}

// The engine modules a mission needs, opened on the headless platform.
class FixtureEngine {
 public:
  bool Open() {
    qSysSetRegistryPath("Halcyra", "Trovlancer 3 EP1", "1.0");
    if (DetailInit(nullptr) != 1) return false;
    DetailSetHWCardDev(-1);
    qVidInitGlobals();
    savedMode = qVidRenderMode;
    if (!frame.Create("T", "t", 640, 480, 0, 0)) return false;
    // On the reference 3D device when asked, as an install for it starts.
    if (device3D && qVidSelectDevice(0) != 1) return false;
    if (qVidOpen(frame.Window(), device3D ? 1 : 0, 1, 5) != 0) return false;
    videoOpen = true;
    qRndrInit();
    qRndrBindFlags(nullptr, -1);
    // The renderer sizes its work from the target it opens with.
    screen = QVidRect{0, 0, 640, 480};
    qRndrSetTarget(qVidGetBackBufferPixels(), &screen, 16, qVidGetBackBufferPitch());
    qRndrOpen();
    if (qRndrHseOpen(480) != 0) return false;
    gModInit();
    gClsInit();
    gwSetDeferredDelete(1);
    qUtlClockReset();
    qVidRenderMode = device3D ? 1 : 0;
    if (qLocLoadLibrary("trov3Msg.dll") != 1) return false;
    gTrovInterp = new CQTrovInterp;
    previousHost = MissionHostInstall(&host);
    host.game = &game;
    return true;
  }
  void Close() {
    gUnload.UnloadMission(true);
    gUnload.ReleaseSoundSets();
    MissionHostInstall(previousHost);
    delete gTrovInterp;
    gTrovInterp = nullptr;
    qLocFreeLibrary();
    qVidRenderMode = savedMode;
    gModShutdown();
    qRndrHseClose();
    qRndrShutdown();
    if (videoOpen) {
      qVidClose();
      qVidFreeWorkBuffer();
      frame.DestroyWindow();
    }
    DetailForgetSettings();
    qSysFreeSettings();
  }
  // What the briefing does up to the launch; false when the load failed.
  bool LoadOnLoaderThread() {
    if (!gUnload.Prepare() || !gUnload.StartLoaderThread()) return false;
    while (!gUnload.IsLoaded()) platSleep(1);
    return gUnload.LoadSucceeded();
  }
  // Launches and shows the mission's first frame.
  bool Launch(CQCoreState* core) {
    if (!gUnload.Launch()) return false;
    core->ChooseRenderer();
    MissionFadeOverlay().Begin(qVidRenderMode == 1);
    core->BeginPlay();
    core->Resume(9);
    return true;
  }

  PlatFrame frame;
  QVidRect screen{0, 0, 0, 0};
  FixtureGame game;
  FixtureHost host;
  CQMissionHost* previousHost = nullptr;
  int savedMode = 0;
  bool videoOpen = false;
  bool device3D = false;  // set before Open
};

}  // namespace missionharness
