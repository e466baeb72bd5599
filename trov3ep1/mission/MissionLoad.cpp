#include "MissionLoad.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "AiNetwork.h"
#include "AiPilot.h"
#include "CameraManager.h"
#include "CampaignGame.h"
#include "Detail.h"
#include "FieldBaseStations.h"
#include "DialogState.h"
#include "Vehicle.h"
#include "GameState.h"
#include "GameType.h"
#include "Hud.h"
#include "HudText.h"
#include "HudWidgets.h"
#include "Inventory.h"
#include "MultiplayerGame.h"
#include "Objectives.h"
#include "Pilot.h"
#include "Player.h"
#include "TrovApp.h"
#include "Waynet.h"
#include "Trov.h"
#include "TrovData.h"
#include "TrovInterp.h"
#include "TrovLib.h"
#include "TrovParts.h"
#include "TrovUtil.h"
#include "gcls.h"
#include "gmod.h"
#include "plat_app.h"
#include "plat_core.h"
#include "qeff.h"
#include "qimg.h"
#include "qin.h"
#include "qrdr.h"
#include "qsnd.h"
#include "qutl_path.h"
#include "qent.h"
#include "qutl_sys.h"
#include "qvid.h"

// ---- the default host: the engine and the owning areas ------------------------------

namespace {
// The database's world wrapper and camera manager, made when its scene is bound.
CQMissionWorld* gSceneWorld = nullptr;
CQCameraManager* gSceneCameras = nullptr;
}  // namespace

CQGameType* CQMissionHost::GameType() { return CurrentPilot ? CurrentPilot->GetCurrent() : nullptr; }
bool CQMissionHost::NetworkOn() { return false; }
int CQMissionHost::LoadSoundSet(const char* name) { return qSndLoadSet(name); }
int CQMissionHost::ReleaseSoundSet(const char* name) { return qSndReleaseSet(name); }
QSound* CQMissionHost::FindSound(const char* name) { return qSndFind(name); }
QSndVoice* CQMissionHost::PlaySound(QSound* sound, float volume) { return sound ? qSndPlay(sound, volume) : nullptr; }
bool CQMissionHost::VoicePlaying(QSndVoice* voice) { return voice && qSndIsPlaying(voice); }
void CQMissionHost::StopVoice(QSndVoice* voice) {
  if (voice) qSndStop(voice);
}
void CQMissionHost::OpenReaderArchive(const char* path) { qRdrOpenArchive(path, 0); }
void CQMissionHost::SetReaderPath(const char* paths) { qRdrSetPath(paths); }
void CQMissionHost::AddReaderPath(const char* path) { qRdrAddPath(path); }
QRdrNode* CQMissionHost::ReadFile(const char* name) { return qRdrReadFile(name, nullptr); }
bool CQMissionHost::RunScript(const char* name) { return gTrovInterp && gTrovInterp->Source(name); }
void CQMissionHost::StartScene() {
  gClsSceneInit();
  gModStart();
}
void CQMissionHost::StartTextures(const QTextureBudget& budget, bool hardware) {
  qImgSetTextureGroup(0);
  qImgStartTextures(1);
  qImgAddTexturePool("texture", budget.textureLevel, hardware ? 1 : 0);
  qImgAddTexturePool(hardware ? "trovtex" : "trovtexS", budget.vehicleLevel, 1);
}
void CQMissionHost::LoadPendingTextures() {
  qImgAddSearchPath("..\\data\\common\\images\\hud;qbd");
  qImgLoadPendingTextures();
}
bool CQMissionHost::BindScene() {
  gwNode* w = gwListFindByName(kGwListWorlds, "world1");
  gwNode* c = gwListFindByName(kGwListCameras, "camera1");
  gwNode* win = gwListFindByName(kGwListWindows, "window1");
  gwNode* d = gwListFindByName(kGwListDisplays, "display");
  if (!w || !c || !win || !d) return false;
  gUnload.world = w;
  gUnload.camera = c;
  gSceneWorld = new CQMissionWorld(w);
  gSceneCameras = new CQCameraManager(c);
  gwSceneUpdate();
  gwWorldUpdate(w);
  gwListFlushDeletes();
  DetailSetRenderNode(win);
  DetailSetDisplayNode(d);
  DetailSetCameraNode(c);
  return true;
}
void CQMissionHost::FreeScene() {
  DetailSetRenderNode(nullptr);
  DetailSetDisplayNode(nullptr);
  DetailSetCameraNode(nullptr);
  delete gSceneCameras;
  gSceneCameras = nullptr;
  delete gSceneWorld;
  gSceneWorld = nullptr;
  gUnload.world = nullptr;
  gUnload.camera = nullptr;
  gClsSceneFree();
  gModStop();
  qImgFreeTextures();
}
// The vehicle library's trees are read into the database's scene, so the
// library opens with each database and goes with it, taking the type data
// and the Trov class resources built from it.
// The observer lives as long as the database's world.
void CQMissionHost::LoadDatabaseContents() {
  TrovLibLoad();
  ObserverCreate();
}
void CQMissionHost::FreeDatabaseContents() {
  ObserverDestroy();
  CQTrov::FreeClassResources();
  CQTrovData::FreeAll();
  TrovLibUnload();
}
// The mission's vehicles from its vehicle records; AI stays on without an
// application (the tools and tests load missions on their own).
void CQMissionHost::LoadPopulation() { SetUpPlayer(PlatApp::Current() ? theTrovApp().EnableAI() != 0 : true); }
void CQMissionHost::FreePopulation() {
  FreeVehicleDynamicsNode();
  // The mission's vehicles go with it (the player's went first); the
  // observer belongs to the database and stays.
  std::vector<CQVehicle*> doomed;
  for (CQEntity* e : qEntList().Entities()) {
    CQTargetable* t = dynamic_cast<CQTargetable*>(e);
    CQVehicle* v = t ? t->AsVehicle() : nullptr;
    if (v && t != ObserverVehicle()) doomed.push_back(v);
  }
  for (CQVehicle* v : doomed) {
    // A Trov's AI pilot was made for it alone and goes with it; a ground
    // vehicle deletes its own controller.
    CQController* c = v->AsTrov() ? v->GetController() : nullptr;
    CQAiPilot* pilot = c ? c->AsAiPilot() : nullptr;
    if (CQTrov* trov = v->AsTrov())
      TrovDelete(trov);
    else
      delete v;
    delete pilot;
  }
}
bool CQMissionHost::VideoMemory(double*, double*) { return false; }
void CQMissionHost::StopAllSounds() {
  qEffAnimStopAll(1);
  qSndStopGroups();
}
bool CQMissionHost::StartAnimation(const char* name) {
  QAnimDef* def = qEffAnimFindByName(name);
  if (!def) return false;
  const float still[3] = {0.0f, 0.0f, 0.0f};
  qEffAnimStartOnNode(def, nullptr, still);
  return true;
}
bool CQMissionHost::CreatePlayerVehicle(const QMissionPlayerRecord& record) {
  CQGameType* type = GameType();
  CQTrovSlot* slot = type ? type->GetTrovSlot(0) : nullptr;
  if (!slot || !CurrentPilot) return false;
  CQTrovData* data = CQTrovData::Acquire(slot->chassis, true);
  CQTrov* trov = data ? TrovCreatePlayer(data, slot, "player") : nullptr;
  if (!trov) {
    GameMessageBox(0, 480, 3888, TrovLibGetChassisName(slot->chassis));
    return false;
  }
  // The vehicle takes the camera before and after it is placed, so the camera
  // starts where the vehicle stands.
  TrovTakeCamera(trov);
  CurrentPilot->SetVehicle(trov);
  TrovPlace(trov, record.position, record.heading);
  TrovTakeCamera(trov);
  if (CQVehicle* v = TrovAsVehicle(trov)) v->SetTeams(static_cast<uint32_t>(record.team));
  return true;
}
void CQMissionHost::DeletePlayerVehicle() {
  if (!CurrentPilot) return;
  CQTrov* trov = CurrentPilot->GetVehicle();
  if (!trov) return;
  CurrentPilot->SetVehicle(nullptr);
  TrovDelete(trov);
}
bool CQMissionHost::PlayerVehicleAlive() {
  return CurrentPilot && CurrentPilot->GetVehicle() && TrovIsAlive(CurrentPilot->GetVehicle());
}
void CQMissionHost::DestroyPlayerTorso() {
  // The torso's own destroy, with no attacker: the death is nobody's kill.
  CQTrov* trov = CurrentPilot ? CurrentPilot->GetVehicle() : nullptr;
  if (trov && trov->torso && !trov->torso->IsDestroyed()) trov->torso->Destroy(0, 0);
}
bool CQMissionHost::PlayerShowsHud() {
  // The page belongs to the HUD the player is looking through: the pilot's
  // own vehicle, followed by the camera, of a type with a HUD.
  CQTrov* trov = CurrentPilot ? CurrentPilot->GetVehicle() : nullptr;
  CQVehicle* vehicle = trov ? TrovAsVehicle(trov) : nullptr;
  return vehicle && CameraFollowedVehicle() == vehicle && TrovGetHud(trov) != nullptr;
}
void CQMissionHost::ShowObjectivesPage() { HudObjectivesShow(true); }
void CQMissionHost::RebuildObjectivesPage() { HudObjectivesBuild(); }
void CQMissionHost::HideHudMessages() { HudMessagesShow(0); }
void CQMissionHost::FadeTo(CQState* target) {
  // Two seconds to black, captured from the front buffer.
  if (target && PlatApp::Current()) gFadeState.Start(target, 0, 1, 2, 2.0f, 0, 0, 0);
}

namespace {

CQMissionHost gDefaultHost;
CQMissionHost* gHost = &gDefaultHost;

void commandHandler(int32_t command) { gUnload.OnCommand(command); }

}  // namespace

CQMissionHost& MissionHost() { return *gHost; }
CQMissionHost* MissionHostInstall(CQMissionHost* host) {
  CQMissionHost* previous = gHost == &gDefaultHost ? nullptr : gHost;
  gHost = host ? host : &gDefaultHost;
  return previous;
}

CQUnload gUnload;

CQUnload::CQUnload() : m_salvage(new CQInventory) {}
CQUnload::~CQUnload() {
  CloseLoader();
  delete m_salvage;
}

// ---- progress -------------------------------------------------------------------

QMissionProgress CQUnload::Progress() const {
  std::lock_guard<std::mutex> lock(m_progressLock);
  return m_progress;
}

void CQUnload::PrintProgress(const char* text) {
  std::lock_guard<std::mutex> lock(m_progressLock);
  m_progress.lines.emplace_back(text ? text : "");
}

void CQUnload::SetProgress(float fraction) {
  std::lock_guard<std::mutex> lock(m_progressLock);
  m_progress.fraction = fraction;
}

// ---- preparation ----------------------------------------------------------------

void CQUnload::SetReaderPath(const char* db) {
  CQMissionHost& h = MissionHost();
  char buf[512];
  std::snprintf(buf, sizeof buf, "qbd\\%s\\reader.qbd", db);
  h.OpenReaderArchive(buf);
  std::snprintf(buf, sizeof buf, "..\\data\\common\\qrdr;..\\data\\common\\qrdr\\trovs;..\\data\\%s\\qrdr;..\\data\\%s\\qrdr\\aipath",
                db, db);
  h.SetReaderPath(buf);
  CQGameType* type = h.GameType();
  const char* mission = type ? type->GetMissionName() : "default";
  std::snprintf(buf, sizeof buf, "..\\data\\%s\\qrdr\\aipath\\%s", db, mission ? mission : "default");
  h.AddReaderPath(buf);
}

bool CQUnload::Prepare() {
  CQMissionHost& h = MissionHost();
  CQGameType* type = h.GameType();
  if (!type) return false;
  const char* db = type->GetDatabaseName();
  if (!db) db = "";
  SetReaderPath(db);
  m_missionIndex = type->GetMissionIndex();
  if (type->GetDatabase() != 6) {
    // The shared sets go with the database: loaded when it changes, released
    // by its unload, so a second mission of the same database adds nothing.
    if (m_setsDatabase != type->GetDatabase() || m_databaseName != db) {
      for (const std::string& s : m_databaseSets) h.ReleaseSoundSet(s.c_str());
      m_databaseSets.clear();
      for (const char* s : {"common", "trov", db})
        if (h.LoadSoundSet(s)) m_databaseSets.emplace_back(s);
      m_databaseName = db;
      m_setsDatabase = type->GetDatabase();
    }
    // A mission prepared again before unloading keeps one reference each.
    ReleaseMissionSounds();
    if (type->GetType() != kGameMultiplayer && h.LoadSoundSet("vorsalin")) m_missionSets.emplace_back("vorsalin");
    std::string own = std::string(db) + (type->GetMissionName() ? type->GetMissionName() : "");
    if (h.LoadSoundSet(own.c_str())) m_missionSets.push_back(own);
  }
  // The mission's waynet, built from its AI net (none when the net is missing).
  if (!m_ownedWaynet) {
    std::string name = std::string("waynet_") + (type->GetMissionName() ? type->GetMissionName() : "");
    m_ownedWaynet = WaynetCreate(name.c_str());
    m_waynet = m_ownedWaynet;
  }
  return true;
}

void CQUnload::ReleaseMissionSounds() {
  for (const std::string& s : m_missionSets) MissionHost().ReleaseSoundSet(s.c_str());
  m_missionSets.clear();
}

void CQUnload::ReleaseSoundSets() {
  ReleaseMissionSounds();
  for (const std::string& s : m_databaseSets) MissionHost().ReleaseSoundSet(s.c_str());
  m_databaseSets.clear();
  m_databaseName.clear();
  m_setsDatabase = -2;
}

// ---- the loader thread ----------------------------------------------------------

uint32_t CQUnload::LoaderEntry(void* self) {
  auto* u = static_cast<CQUnload*>(self);
  const bool ok = u->LoadMission();
  u->m_loadResult = ok;
  // Whatever the result: the briefing waits for the event, then reads it.
  platEventSet(u->m_loadEvent);
  return ok ? 0 : 1;
}

bool CQUnload::StartLoaderThread() {
  CloseLoader();
  m_loadResult = false;
  m_loadEvent = platEventCreate(true, false);
  if (!m_loadEvent) return false;
  platEventReset(m_loadEvent);
  m_loader = platThreadStart(&CQUnload::LoaderEntry, this);
  if (!m_loader) {
    platEventClose(m_loadEvent);
    m_loadEvent = nullptr;
    return false;
  }
  platThreadSetPriority(m_loader, PlatPriority::Highest);
  platThreadSetPriority(nullptr, PlatPriority::Normal);
  return true;
}

bool CQUnload::IsLoaded() { return m_loadEvent && platEventWait(m_loadEvent, 0); }

void CQUnload::CloseLoader() {
  const bool hadThread = m_loader != nullptr;
  if (m_loader) {
    // The thread has ended once its event is set; wait for its last steps.
    platThreadWait(m_loader, 0xFFFFFFFFu, nullptr);
    platThreadClose(m_loader);
    m_loader = nullptr;
  }
  if (m_loadEvent) {
    platEventClose(m_loadEvent);
    m_loadEvent = nullptr;
  }
  if (hadThread) platThreadSetPriority(nullptr, PlatPriority::Highest);
}

void CQUnload::Reset() {
  m_loaded = 0;
  m_clock = 0.0f;
  m_announcerVoice = nullptr;
  m_announcerPriority = -1.0f;
  qInCmdSetHandler(kCmdMissionComplete, commandHandler);
  qInCmdSetHandler(kCmdMissionCommand122, commandHandler);
  UpdateAssisted();
}

void CQUnload::ReadObjectives() {
  CQGameType* type = MissionHost().GameType();
  if (type) type->ReadObjectives(&objectivesText, &primary, &secondary, &finalGroup, &fail);
}

void CQUnload::FreeObjectives() {
  ObjectivesRelease(&objectivesText, &primary, &secondary, &finalGroup, &fail);
}

bool CQUnload::LoadMission() {
  CQMissionHost& h = MissionHost();
  {
    std::lock_guard<std::mutex> lock(m_progressLock);
    m_progress = QMissionProgress{};
  }
  CQGameType* type = h.GameType();
  if (!type) return false;
  const int typeId = type->GetType();
  const int db = type->GetDatabase();
  m_missionIndex = type->GetMissionIndex();
  std::string dbName = type->GetDatabaseName() ? type->GetDatabaseName() : "";
  std::string mission = type->GetMissionName() ? type->GetMissionName() : "default";
  qUtlPathListClear(nullptr);
  Reset();
  SetProgress(0.0f);
  SetReaderPath(dbName.c_str());
  if (!LoadDatabase(db)) return false;
  SetReaderPath(dbName.c_str());
  CQTrov::LoadClassResources();
  CQTrovData::LoadAllAnimations();

  PrintProgress("Loading Environment");
  LoadEnvironment("world.qrd", mission.c_str());
  PrintProgress("CQUnload::LoadMission()");
  PhaseFireMissionEnvironmentLoaded();

  PrintProgress("Creating Stealth");
  SetProgress(0.8f);
  h.LoadMissionObjects();
  PrintProgress("Creating Enemies");
  h.LoadPopulation();
  // A campaign mission that continues the one before takes back the world
  // that mission left; only the campaign keeps such saved worlds.
  if (auto* campaign = dynamic_cast<CQCampaignGame*>(type); campaign && campaign->RestoreSavedGame())
    PrintProgress("Saved Game Loaded");

  FreeObjectives();
  char animName[96] = "";
  char fallback[64] = "";
  if (typeId == kGameInstantAction) {
    PrintProgress("Creating Objectives");
    ReadObjectives();
    std::snprintf(animName, sizeof animName, "switch_ia_m%d", m_missionIndex);
    std::snprintf(fallback, sizeof fallback, "switch_ia");
  } else if (typeId == kGameMultiplayer) {
    PrintProgress("Creating Objectives");
    ReadObjectives();
    std::snprintf(animName, sizeof animName, "start_multiplayer_m%d", m_missionIndex);
    std::snprintf(fallback, sizeof fallback, "start_multiplayer");
    // The round's field bases serve at the stations of the network the
    // mission's nets made: each gets its node, and the waynet shows them.
    auto* round = dynamic_cast<CQMultiplayerGame*>(type);
    if (CQMcbWaynet* stations = McbWaynetFind(); round && round->mobileFieldBases && stations) {
      PrintProgress("Setting up Multiplayer MCBs");
      FieldBaseStationsPlace(stations, world);
      if (m_waynet) {
        char line[64];
        std::snprintf(line, sizeof line, "Appended %d of %d WAY POINTS", FieldBaseStationsAppend(stations, m_waynet),
                      stations->Count());
        PrintProgress(line);
      }
    }
  } else if (typeId == 4) {
    PrintProgress("Creating Objectives");
    ReadObjectives();
    std::snprintf(animName, sizeof animName, "start_training_m%d", m_missionIndex);
    std::snprintf(fallback, sizeof fallback, "start_training");
  } else if (typeId == 5) {
    PrintProgress("Creating Objectives");
    ReadObjectives();
    std::snprintf(animName, sizeof animName, "start_standalone_%s", mission.c_str());
    std::snprintf(fallback, sizeof fallback, "start_standalone");
  } else if (typeId >= -1 && typeId <= 5) {
    PrintProgress("Creating Objectives");
    ReadObjectives();
    std::snprintf(animName, sizeof animName, "start_single_player_m%d", m_missionIndex);
    std::snprintf(fallback, sizeof fallback, "start_single_player");
  }

  m_successSound = h.FindSound("com_success");
  m_failSound = h.FindSound("com_failed");
  m_primarySound = h.FindSound("obj_primary");
  m_secondarySound = h.FindSound("obj_secondary");

  PrintProgress("Post Vehicle Fixup");
  m_loaded = 1;
  SetProgress(0.9f);
  m_closed = 0;
  m_ending = 0;
  m_endCountdown = 0.0f;
  PrintProgress("Ready To Launch");
  if (animName[0] && !h.StartAnimation(animName)) h.StartAnimation(fallback);
  PhaseFireMissionLoaded();
  SetProgress(1.0f);
  return true;
}

// ---- the database ---------------------------------------------------------------

namespace {

// The vehicle templates of our databases that a low-detail game draws without
// their models, the clutter that loses its models and the clutter trees that go.
const char* const kCulledVehicleTemplates[] = {"apc", "ttruck", "trovmover", "cargotruck",
                                               "tank_harrow", "tank_basalt", "tank_kestrel", "carrier_lumen"};
const char* const kCulledClutter[] = {"dirt_clutter", "sand_clutter", "pirate_clutter",
                                      "large_rock.flt", "med_rock.flt", "small_rock.flt"};
const char* const kDeletedClutter[] = {
    "tiny_rock.flt", "small_crater.flt", "small_crater_b.flt", "large_crater.flt", "large_crater_b.flt",
    "med_crater.flt", "med_crater_b.flt", "huge_crater.flt", "huge_crater_b.flt", "clut_build01.flt",
    "clut_build02.flt", "clutter_rtwr.flt", "clutter_jeep.flt", "clutter_ttruck.flt", "clutter_barrel.flt",
    "clutter_tent.flt", "clutter_truins01.flt", "clutter_truins02.flt", "clutter_leg.flt", "clutter_beam01.flt",
    "clutter_beam02.flt"};

void dropChildren(gwNode* node) {
  while (node && node->childCount > 0) gwNodeRemoveChild(node, node->children[node->childCount - 1]);
}

}  // namespace

void MissionCullLowDetail(int objectDetail) {
  if (gwNode* hq = gwListFindByName(kGwListAll, "mobilehq")) {
    dropChildren(hq);
    gwNodeDelete(hq);
  }
  for (int i = 1; i <= 16; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "the_dude%02d", i);
    if (gwNode* n = gwListFindByName(kGwListAll, name)) gwNodeDeleteTree(n);
  }
  for (const char* name : kCulledVehicleTemplates) dropChildren(gwListFindByName(kGwListAll, name));
  if (objectDetail == 2) {
    for (const char* name : kCulledClutter) dropChildren(gwListFindByName(kGwListAll, name));
    for (const char* name : kDeletedClutter)
      if (gwNode* n = gwListFindByName(kGwListAll, name)) gwNodeDeleteTree(n);
  }
  gModMarkUsedMaterials();
}

QTextureBudget MissionTextureBudget(bool hardware, bool agp, int32_t videoMB, int32_t setting,
                                    uint32_t installOptions) {
  int32_t m = 0;
  if (hardware && !agp) m = videoMB > 0 ? videoMB : 1;
  int32_t cap = 0;
  if (setting >= 1 && setting <= 3) cap = 8;
  else if (setting == 4) cap = 6;
  else if (setting == 5) cap = 4;
  else if (setting == 6) cap = 2;
  if (cap && (m == 0 || m > cap)) m = cap;
  const bool lowVehicles = (installOptions & 0x0006u) != 0;
  QTextureBudget b{m, 0, 17, false};
  if (m >= 1 && m <= 3) {
    b.textureLevel = hardware ? 2 : 1;
  } else if (m >= 4 && m <= 7) {
    b.textureLevel = 3;
    b.vehicleLevel = lowVehicles ? 0 : 17;
  } else {
    b.textureLevel = 0;
    b.vehicleLevel = lowVehicles ? 0 : 17;
    b.holes = hardware && b.vehicleLevel == 0;
  }
  return b;
}

bool CQUnload::LoadDatabase(int32_t id) {
  if (id == m_currentDatabase) return true;
  if (m_currentDatabase != -1) UnloadDatabase();
  CQMissionHost& h = MissionHost();
  CQGameType* type = h.GameType();
  // The game type names its own database; another one (the vehicle lab's)
  // goes by the name of its id.
  const char* name = type && type->GetDatabase() == id && type->GetDatabaseName() ? type->GetDatabaseName()
                                                                                  : TrovLibGetDatabaseName(id);
  if (!name) name = "";
  const bool hardware = qVidRenderMode == 1;
  char line[256];

  SetProgress(0.1f);
  if (gTrovInterp) gTrovInterp->DefineTrue("USEQBD");
  QTextureBudget budget = MissionTextureBudget(hardware, false, 0, DetailGetTextureMemory(),
                                               qSysHasInstallOption(0x0002) || qSysHasInstallOption(0x0004) ? 2u : 0u);
  if (hardware && gTrovInterp) gTrovInterp->DefineTrue("HARDWARE");
  qUtlPathListClear(nullptr);
  double total = 0, free = 0;
  if (h.VideoMemory(&total, &free)) {
    std::snprintf(line, sizeof line, "Texture Memory: %.2f (%.2f)", total / 1048576.0, free / 1048576.0);
    PrintProgress(line);
  }
  std::snprintf(line, sizeof line, "Trovlancer3 (%s) (%s)", "PRODUCTION", GetVersionText());
  PrintProgress(line);
  std::snprintf(line, sizeof line, "Loading [ %s ]", name);
  PrintProgress(line);

  h.StartTextures(budget, hardware);
  h.StartScene();
  std::snprintf(line, sizeof line, "%s.gs", name);
  if (!h.RunScript(line)) {
    // Take down what the script built and leave no database current, so the
    // next load starts clean; the loader's result tells the briefing.
    h.FreeScene();
    m_currentDatabase = -1;
    ReleaseSoundSets();
    return false;
  }
  if (qVidRenderMode != 1 && DetailGetObjectLOD() == 2 && type && type->GetType() == kGameMultiplayer)
    MissionCullLowDetail(2);
  SetProgress(0.3f);
  std::snprintf(line, sizeof line, "Loading Textures (%d/%d) %s %s", budget.textureLevel, budget.vehicleLevel,
                hardware ? "RGB" : "PAL", budget.holes ? "HOLES" : "NOHOLES");
  PrintProgress(line);
  h.LoadPendingTextures();
  SetProgress(0.4f);
  h.RunScript("support\\additive.gw");
  if (!h.BindScene()) {
    h.FreeScene();
    m_currentDatabase = -1;
    ReleaseSoundSets();
    return false;
  }
  PhaseFireDatabaseLoaded();
  // The weapon types name the library's weapons, so it opens first.
  h.LoadDatabaseContents();
  LoadContents();
  m_currentDatabase = id;
  PrintProgress("Database Loaded");
  return true;
}

// Every part tried is freed, once however often the unload runs: a failed
// load still leaves engine state (the animation module keeps its result,
// the puffers run) that the next database must not inherit.
void CQUnload::LoadContents() {
  CQMissionHost& h = MissionHost();
  static const struct {
    QMissionContent what;
    const char* line;
    float fraction;  // negative: none
  } kSteps[] = {{QMissionContent::Effects, "Loading Effects", 0.5f},
                {QMissionContent::Animations, "Loading Animations", 0.6f},
                {QMissionContent::TerrainFeatures, "Loading DEClient", -1.0f},
                {QMissionContent::Weapons, "Loading Weapons", 0.7f},
                {QMissionContent::Clutter, "Loading Clutter", -1.0f},
                {QMissionContent::Hud, "Loading HUD", -1.0f}};
  for (const auto& step : kSteps) {
    if (step.what == QMissionContent::Clutter && DetailGetNoClutter()) continue;
    PrintProgress(step.line);
    h.LoadContent(step.what);
    m_contents |= MissionContentBit(step.what);
    if (step.fraction >= 0.0f) SetProgress(step.fraction);
  }
}

void CQUnload::FreeContents(bool clutter) {
  CQMissionHost& h = MissionHost();
  auto release = [&](QMissionContent what) {
    if (!(m_contents & MissionContentBit(what))) return;
    m_contents &= ~MissionContentBit(what);
    h.FreeContent(what);
  };
  if (clutter) {
    release(QMissionContent::Clutter);
    return;
  }
  for (QMissionContent what : {QMissionContent::Effects, QMissionContent::Animations,
                                QMissionContent::TerrainFeatures, QMissionContent::Weapons, QMissionContent::Hud})
    release(what);
}

void CQUnload::UnloadDatabase() {
  CQMissionHost& h = MissionHost();
  FreeContents(true);
  PhaseFireDatabaseUnload();
  h.FreeDatabaseContents();
  FreeContents(false);
  h.FreeScene();
  // Sets already swapped by Prepare for the next database stay.
  if (m_setsDatabase == m_currentDatabase) {
    for (const std::string& s : m_databaseSets) h.ReleaseSoundSet(s.c_str());
    m_databaseSets.clear();
    m_databaseName.clear();
    m_setsDatabase = -2;
  }
  m_currentDatabase = -1;
}
