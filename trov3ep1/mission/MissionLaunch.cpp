#include "MissionLaunch.h"

#include <algorithm>

#include "AiNet.h"
#include "AiPathNet.h"
#include "AiPilot.h"
#include "BasicVehicle.h"
#include "CoreState.h"
#include "Detail.h"
#include "DialogState.h"
#include "GameState.h"
#include "GameType.h"
#include "HudObjectives.h"
#include "InstantActionGame.h"
#include "Inventory.h"
#include "Mission.h"
#include "MissionLoad.h"
#include "MpRemote.h"
#include "MultiplayerGame.h"
#include "Objectives.h"
#include "Pilot.h"
#include "Player.h"
#include "TrainingGame.h"
#include "TrovApp.h"
#include "TrovStates.h"
#include "Targetable.h"
#include "Valve.h"
#include "Waynet.h"
#include "qeff.h"
#include "qin.h"
#include "qnodenet.h"
#include "qrdr.h"
#include "qutl_path.h"

QTeamMasks MissionTeamMasks(uint32_t t) {
  // Each further group of 5 bits adds a team (the targetables' own rule).
  const uint32_t team = TeamMaskOfSpec(t);
  const uint32_t ally = team & ~1u;
  return QTeamMasks{team, ally, ~ally & ~1u};
}

void CQUnload::UpdateAssisted() {
  if (MissionHost().NetworkOn()) {
    m_assisted = 0;
    return;
  }
  m_assisted = DetailGetInvincible() || DetailGetInfiniteAmmo() || !DetailGetHeatMgmt() ? 1 : 0;
}

bool CQUnload::Launch() {
  CQMissionHost& h = MissionHost();
  CloseLoader();
  UpdateAssisted();
  QMissionPlayerRecord record;
  if (!h.ReadPlayerRecord(&record)) return false;
  if (!h.CreatePlayerVehicle(record)) return false;
  m_masks = MissionTeamMasks(static_cast<uint32_t>(record.team));
  CQGameType* type = h.GameType();
  const int typeId = type ? type->GetType() : -1;
  m_poweredDown = typeId != kGameMultiplayer && (record.startFlags & kPlayerStartsPoweredDown) ? 1 : 0;
  if (typeId == 4 && h.PlayerShowsHud()) h.ShowObjectivesPage();
  // The squad the pilot chose, or the instant-action roster.
  if (typeId == kGameCampaign || typeId == 5)
    AssignPlayerSlot();
  else if (typeId == kGameInstantAction) {
    CreateInstantActionRoster(true);
    // The battle's enemies exist now: each becomes a destroy objective.
    ObjectivesInstantAction(&primary, &secondary);
  } else if (typeId == kGameMultiplayer) {
    // The others build this vehicle from what it publishes here, and the
    // protocol's handlers start; without a spawn record the round runs
    // without them, as an offline mission would.
    MpEnterMission(CurrentPilot);
  }
  m_salvage->Clear();
  h.HideHudMessages();
  return true;
}

void CQUnload::Update(float t) {
  m_clock += t;
  m_timer += m_timerCountsDown ? -t : t;
  StepEnvironment(t);
  ValveTickPendingActions();
  MfbCommanderUpdate(t);
  m_pendingSound = nullptr;
  if (m_ending) {
    m_endCountdown -= t;
    if (m_endCountdown <= 0.0f) EndMission();
    StepAnnouncer();
    return;
  }
  if (secondary) {
    m_currentSound = m_secondarySound;
    secondary->Evaluate(true);
  }
  if (!m_closed && primary) {
    m_currentSound = m_primarySound;
    const bool wasComplete = m_primaryWasComplete != 0;
    primary->Evaluate(true);
    const bool complete = primary->decided && !primary->failed;
    m_primaryWasComplete = complete ? 1 : 0;
    if (complete) {
      bool result = true;
      if (finalGroup) {
        CQMissionHost& h = MissionHost();
        if (!wasComplete && h.PlayerShowsHud() && ObjectiveGroupsVisible(primary, secondary, finalGroup, fail))
          h.ShowObjectivesPage();
        m_currentSound = nullptr;
        finalGroup->Test();
        result = finalGroup->decided && !finalGroup->failed;
      }
      if (result) Succeed();
    }
  }
  if (fail) {
    m_currentSound = nullptr;
    fail->Test();
    if (fail->decided && !fail->failed) OnPlayerDestroyed();
  }
  StepAnnouncer();
}

void CQUnload::QueueAnnouncerSound(QSound* sound, float priority) {
  if (!sound) {
    if (!m_currentSound) return;
    sound = m_currentSound;
    priority = 0.0f;
  }
  if (!m_pendingSound || priority >= m_pendingPriority) {
    m_pendingSound = sound;
    m_pendingPriority = priority;
  }
}

void CQUnload::StepAnnouncer() {
  CQMissionHost& h = MissionHost();
  if (m_announcerVoice && !h.VoicePlaying(m_announcerVoice)) {
    m_announcerVoice = nullptr;
    m_announcerPriority = -1.0f;
  }
  if (m_pendingSound) {
    if (m_announcerVoice && m_pendingPriority < m_announcerPriority) {
      // A lesser announcement never cuts into a greater one.
    } else {
      if (m_announcerVoice) h.StopVoice(m_announcerVoice);
      m_announcerVoice = h.PlaySound(m_pendingSound, 1.0f);
      m_announcerPriority = m_announcerVoice ? m_pendingPriority : -1.0f;
    }
  }
  m_pendingSound = nullptr;
}

void CQUnload::Succeed() {
  if (m_closed) return;
  m_closed = 1;
  m_ending = 0;
  CQMissionHost& h = MissionHost();
  CQGameType* type = h.GameType();
  const int typeId = type ? type->GetType() : -1;
  bool waveRun = false;
  if (typeId == kGameInstantAction) {
    auto* ia = static_cast<CQInstantActionGame*>(type);
    if (ia->mode == 1 || ia->mode == 2) {
      waveRun = true;
      if (ia->mode == 2 && ia->wave > ia->bestWave) ia->bestWave = ia->wave;
      ++ia->wave;
      ++ia->wavesWon;
      if (!ia->IsProgressionOver()) {
        CreateInstantActionRoster(false);
        FreeObjectives();
        ReadObjectives();
        ObjectivesInstantAction(&primary, &secondary);
        m_closed = 0;
        m_ending = 0;
        m_primaryWasComplete = 0;
        if (h.PlayerShowsHud()) h.RebuildObjectivesPage();
      }
    }
  }
  if (typeId == 4) {
    auto* training = static_cast<CQTrainingGame*>(type);
    char* text = nullptr;
    CQObjectiveList *p = nullptr, *s = nullptr, *f = nullptr, *x = nullptr;
    if (training->NextObjectiveSet(&text, &p, &s, &f, &x)) {
      // The record keeps the sets; the groups now point at the next one.
      objectivesText = text;
      primary = p;
      secondary = s;
      finalGroup = f;
      fail = x;
      m_closed = 0;
      m_ending = 0;
      m_primaryWasComplete = 0;
      if (h.PlayerShowsHud()) h.RebuildObjectivesPage();
      return;
    }
  }
  if (!waveRun) QueueAnnouncerSound(m_successSound, 2.0f);
  if (h.PlayerShowsHud() && ObjectiveGroupsVisible(primary, secondary, finalGroup, fail)) h.ShowObjectivesPage();
}

void CQUnload::OnPlayerDestroyed() {
  CQMissionHost& h = MissionHost();
  CQGameType* type = h.GameType();
  if (type && type->GetType() == kGameMultiplayer) {
    if (h.PlayerVehicleAlive()) h.DestroyPlayerTorso();
    m_ending = 0;
    return;
  }
  if (m_ending) return;
  m_closed = 1;
  m_ending = 1;
  m_endCountdown = 8.0f;
  h.PlaySound(m_failSound, 1.0f);
  if (h.PlayerShowsHud()) h.ShowObjectivesPage();
}

void CQUnload::Replay() {
  CQGameType* type = MissionHost().GameType();
  if (type && type->GetType() == kGameMultiplayer) return;
  m_endCountdown = 0.0f;
  m_closed = 1;
  m_ending = 1;
}

void CQUnload::ReloadObjectives() {
  FreeObjectives();
  ReadObjectives();
  m_closed = 0;
  m_ending = 0;
  m_primaryWasComplete = 0;
}

void CQUnload::OnCommand(int32_t command) {
  if (command != kCmdMissionComplete) return;
  if (m_ending || m_closed) EndMission();
}

void CQUnload::EndMission() {
  CQMissionHost& h = MissionHost();
  h.HideHudMessages();
  CQGameType* type = h.GameType();
  const int typeId = type ? type->GetType() : -1;
  CQState* target = nullptr;
  if (typeId == 0 || typeId == 1 || typeId == 2 || typeId == 5) {
    // The debriefing when the program has one; the bare return to the menu
    // only for a host without the front end.
    CQState* win = TrovStateTable(kStateWin);
    target = win ? win : &gMissionWinState;
  } else if (typeId == 4) {
    target = &gTrDummyState;
  }
  // The ending is over once the fade is asked for: a late command must not
  // start a second fade.
  m_ending = 0;
  if (target) h.FadeTo(target);
}

bool CQUnload::UnloadMission(bool withDatabase) {
  // A failed load left its thread and event behind: closed here as well, the
  // loader's result stays readable.
  CloseLoader();
  if (!m_loaded) return false;
  CQMissionHost& h = MissionHost();
  if (CQGameType* type = h.GameType()) type->OnMissionUnload();
  PhaseFireMissionUnload();
  h.StopAllSounds();
  if (m_announcerVoice) h.StopVoice(m_announcerVoice);
  m_announcerVoice = nullptr;
  m_announcerPriority = -1.0f;
  m_pendingSound = nullptr;
  h.DeletePlayerVehicle();
  AiThinkDisable();
  h.FreePopulation();
  // The ground vehicles are gone: their shared engine voices go too.
  ReleaseAllEngineSounds();
  h.FreeMissionObjects();
  FreeAiPathNetsAndMarkers();
  // The mission's AI nets and programs (the vehicles' default programs among
  // them) have no other owner: they go with the mission.
  PrintProgress("Deleting AI Nets");
  NodeNetworkRegistry().PurgeMissionNetworks();
  AiNamedNetsClear();
  ValveDeleteAll();
  FreeObjectives();
  FreeEnvironment();
  ReleaseMissionSounds();
  // Copies the mission's objects made of the database's animations go with it.
  qEffAnimFreeClones();
  m_successSound = m_failSound = m_primarySound = m_secondarySound = m_currentSound = nullptr;
  if (m_ownedWaynet) {
    WaynetRelease(m_ownedWaynet);
    delete m_ownedWaynet;
    m_ownedWaynet = nullptr;
  }
  m_waynet = nullptr;
  if (withDatabase) UnloadDatabase();
  qRdrCloseArchives(0);
  qUtlPathListClear(nullptr);
  m_clock = 0.0f;
  m_loaded = 0;
  m_closed = 0;
  m_ending = 0;
  m_endCountdown = 0.0f;
  m_primaryWasComplete = 0;
  return true;
}

CQObjectiveList* CQUnload::GetFinalObjectives() const {
  return primary && primary->visible ? finalGroup : nullptr;
}
CQObjectiveList* CQUnload::GetFailedObjectives() const { return fail && fail->visible ? fail : nullptr; }

// ---- the mission's small states and its start listener ---------------------------

CQTrDummyState::CQTrDummyState() { m_name = "TR Dummy State"; }

int CQTrDummyState::Enter() {
  LogStateEntered(Name());
  CQGameType* type = MissionHost().GameType();
  if (gUnload.ObjectivesClosed() && !gUnload.Ending() && type && type->GetType() == 4) {
    auto* training = static_cast<CQTrainingGame*>(type);
    if (training->lesson >= 1 && training->lesson <= kTrainingLessons) training->completed[training->lesson - 1] = 1;
    if (CurrentPilot) CurrentPilot->Save();
  }
  gUnload.UnloadMission(true);
  MissionStateReturnToMenu();
  return 1;
}

CQMissionWinState::CQMissionWinState() { m_name = "Win State"; }

int CQMissionWinState::Enter() {
  gUnload.UnloadMission(true);
  MissionStateReturnToMenu();
  return 1;
}

int CQMissionStartListener::OnMissionStart() {
  if (CQValve* v = CQValve::GetOrCreate("on_mission_start")) v->SetValue(1);
  return 1;
}

CQTrDummyState gTrDummyState;
CQMissionWinState gMissionWinState;
CQMissionStartListener gMissionStartListener;

void MissionStateReturnToMenu() {
  if (!PlatApp::Current()) return;
  theTrovApp().SetMenuReentry(1);
  if (CQState* main = TrovStateTable(kStateMain)) theTrovApp().ReplaceState(main, 0);
}

// ---- what other areas ask of the running mission ----------------------------------

float MissionGetTime() { return gUnload.Clock(); }
gwNode* MissionGetWorld() { return gUnload.world; }
void MissionQueueAnnouncerSound(QSound* sound, int priority) {
  gUnload.QueueAnnouncerSound(sound, static_cast<float>(priority));
}
QSound* MissionDefaultObjectiveSound() { return gUnload.CurrentObjectiveSound(); }
void MissionAddSalvage(const CQInventory* items) {
  if (items) gUnload.Salvage().AddAll(items);
}
CQInventory* MissionGetSalvage() { return gUnload.Loaded() ? &gUnload.Salvage() : nullptr; }
CQWaynet* MissionGetWaynet() { return gUnload.GetWaynet(); }
void MissionSetWaynet(CQWaynet* waynet) { gUnload.SetWaynet(waynet); }
bool MissionGetFog(int underwater, QMissionFog* out) {
  const QMissionEnvironment& e = gUnload.Environment();
  if (!underwater && !e.fogPresent) return false;
  QMissionFog f;
  if (underwater) {
    f.state = 1;
    for (int i = 0; i < 3; ++i) f.color[i] = e.underwaterColor[i];
    f.nearDist = e.underwaterRange[0];
    f.farDist = e.underwaterRange[1];
    f.altitudeLow = e.underwaterAltitude[0];
    f.altitudeHigh = e.underwaterAltitude[1];
  } else {
    f.state = e.fogState;
    for (int i = 0; i < 3; ++i) f.color[i] = e.fogColor[i];
    f.nearDist = e.fogRange[0];
    f.farDist = e.fogRange[1];
    f.altitudeLow = e.fogAltitude[0];
    f.altitudeHigh = e.fogAltitude[1];
  }
  if (out) *out = f;
  return true;
}

bool MissionGetHeightFade(float bounds[4]) {
  const QMissionEnvironment& e = gUnload.Environment();
  if (!e.heightFadePresent) return false;
  if (bounds) std::copy(e.heightFade, e.heightFade + 4, bounds);
  return true;
}

// The height fade darkens the view through the mission's fade overlay once
// the start-of-mission fade-in has finished; it never cuts that one short.
void MissionSetFadeOverlay(float value) {
  CQFadeOverlay& fade = MissionFadeOverlay();
  if (!fade.done) return;
  fade.progress = std::clamp(static_cast<double>(value), 0.0, 1.0);
}

// The weather is the mission's exterior overlay: rain and snow fall only
// where the camera has open sky above it.
bool MissionExteriorOverlay(bool* shown) {
  CQTwoDSnowFx* weather = gUnload.Environment().weather;
  if (!weather) return false;
  if (shown) *shown = !weather->IsHidden();
  return true;
}

void MissionShowExteriorOverlay(bool show) {
  CQTwoDSnowFx* weather = gUnload.Environment().weather;
  if (!weather) return;
  if (show) weather->Show(0.0f);
  else weather->Hide();
}

// ---- the HUD's objectives page ----

namespace {

constexpr int32_t kCmdObjectives = 68;
// The score table's name and number columns on the page.
constexpr int kScoreNameWidth = 20, kScoreNumberWidth = 12;

// The display name of the first key bound to a command ("" for none).
std::string firstKeyName(int32_t command) {
  const int32_t key = qInCmdGetKey1(command);
  if (key <= 0) return std::string();
  char name[64] = "";
  const char* shown = qInCmdGetKeyDisplayName(key, name, sizeof name);
  return shown ? shown : "";
}

}  // namespace

bool MissionObjectivesPage(HudObjectivesSource* out) {
  if (!out || !gUnload.Loaded()) return false;
  CQGameType* type = MissionHost().GameType();
  HudObjectivesSource s;
  s.title = gUnload.objectivesText ? gUnload.objectivesText : "";
  s.gameType = type ? type->GetType() : -1;
  const char* mode = type ? type->GetModeName() : nullptr;
  s.gameTypeText = mode ? mode : "";
  s.missionIndex = type ? type->GetMissionIndex() : 0;
  s.primary = gUnload.primary;
  s.secondary = gUnload.secondary;
  s.finalGroup = gUnload.GetFinalObjectives();
  s.failed = gUnload.GetFailedObjectives();
  // A closed mission that is still ending went the failure (or replay) way.
  s.missionFailed = gUnload.ObjectivesClosed() && gUnload.Ending();
  s.exitKey = firstKeyName(kCmdMissionComplete);
  s.closeKey = firstKeyName(kCmdObjectives);
  if (auto* mp = s.gameType == kGameMultiplayer ? dynamic_cast<CQMultiplayerGame*>(type) : nullptr)
    s.scoreLines = mp->ScoreboardLines(kScoreNameWidth, kScoreNumberWidth);
  *out = std::move(s);
  return true;
}

// ---- what the mission valves ask of the mission ----

// "missionabort" takes the failure path of the player's vehicle death.
void MissionValveAbort() {
  if (gUnload.Loaded()) gUnload.OnPlayerDestroyed();
}

// "missioncomplete" decides nothing by itself (each load reports that); the
// objectives and command 121 end the mission.
void MissionValveComplete() {}
