#include "launcher.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "Detail.h"
#include "DevTools.h"
#include "GameState.h"
#include "InstantActionGame.h"
#include "MissionLoad.h"
#include "Pilot.h"
#include "PilotState.h"
#include "SandboxGame.h"
#include "Targetable.h"
#include "TrovConfig.h"
#include "TrovDefinition.h"
#include "TrovLib.h"
#include "TrovStates.h"
#include "Vehicle.h"
#include "VoiceCue.h"
#include "WinState.h"
#include "plat_core.h"
#include "qent.h"
#include "qimg.h"
#include "qsnd.h"

namespace {

const CQTrovConfig* firstConfiguration(int chassis) {
  const CQTrovDefinition* definition = TrovLibGetDefinition(chassis);
  return definition && definition->store ? definition->store->At(0) : nullptr;
}

// Six chassis spread evenly over the listing, which orders them by weight.
std::vector<int> spreadEnemies() {
  std::vector<int> out;
  constexpr int kCount = 6;
  for (int i = 0; i < kCount; ++i) out.push_back(i * (kTrovChassisCount - 1) / (kCount - 1));
  return out;
}

// A launch refused, with the reason.
bool refuse(std::string* why, const std::string& reason) {
  if (why) *why = reason;
  return false;
}

CQPilot* pilotNamed(const std::string& name) {
  if (CQPilot* p = PilotFind(name.c_str())) return p;
  if (CQPilot* p = PilotLoad(name.c_str())) return p;
  return PilotCreate(name.c_str());
}

}  // namespace

CQBattleLauncher::CQBattleLauncher() = default;

CQBattleLauncher::~CQBattleLauncher() {
  // A battle still running when the launcher goes (a failed test, say) is
  // taken down before the engine modules are.
  if (!m_quit && m_battleBegun && !m_battleClosed) gUnload.UnloadMission(true);
  DevMenuSetInvincible(false);
  // The Exit State shuts the engine down, as a quit from the menu does.
  if (!m_quit && m_started) Quit();
}

bool CQBattleLauncher::StartToMainState(int maxPasses) {
  if (!InitInstance()) return false;
  m_started = true;
  // The start-up's option defaults turn the slide shows on; the Intro State
  // is entered at the first pass and finds them off.
  SetPlaySlideShows(0);
  for (int i = 0; i < maxPasses; ++i) {
    if (InMainState() && PendingRequests() == 0) return true;
    if (!Pass()) return false;
  }
  return InMainState();
}

bool CQBattleLauncher::Pass() {
  if (m_quit) return false;
  int exitCode = 0;
  if (!RunPass(&exitCode)) {
    m_quit = true;
    SetExitCode(exitCode);
    return false;
  }
  if (m_battleBegun && !m_battleClosed) leaveDebriefing();
  if (m_battleBegun && !m_battleClosed && !gUnload.Loaded() && StackEntry(0) == GetState(kStateMain))
    m_battleClosed = true;
  return true;
}

// The debriefing of a won or lost battle: shown for a moment, then left by
// its exit for instant action, which books the kills, saves the pilot and
// unloads the mission on its way back to the menu; a free game's is closed
// by the launcher.
void CQBattleLauncher::leaveDebriefing() {
  auto* win = dynamic_cast<CQWinState*>(GetState(kStateWin));
  if (!win || CurrentState() != win || !win->Debrief()) {
    m_debriefPasses = 0;
    return;
  }
  if (++m_debriefPasses != kDebriefPasses) return;
  // The free game's debriefing has no way out but playing it again: the
  // launcher takes the mission down and goes back to the menu itself.
  if (CurrentPilot && CurrentPilot->GetCurrent() == CurrentPilot->GetSandboxGame()) {
    gUnload.UnloadMission(true);
    ReplaceState(GetState(kStateMain), 0);
    return;
  }
  win->Debrief()->OnCommand(kDebriefAbort, 0, 0);
}

bool CQBattleLauncher::InMainState() const {
  return CurrentState() && CurrentState() == const_cast<CQBattleLauncher*>(this)->GetState(kStateMain);
}

bool CQBattleLauncher::InCoreState() const {
  return CurrentState() && CurrentState() == const_cast<CQBattleLauncher*>(this)->GetState(kStateCore);
}

bool CQBattleLauncher::BattleClosed() const { return m_battleClosed; }

bool CQBattleLauncher::BeginBattle(const BattleChoice& choice, std::string* why) {
  const auto fail = [why](const std::string& reason) { return refuse(why, reason); };
  if (!InMainState()) return fail("the program is not at its main menu");
  const char* dbName = TrovLibGetDatabaseName(choice.database);
  if (!dbName) return fail("no database " + std::to_string(choice.database));
  if (!firstConfiguration(choice.chassis)) return fail("chassis " + std::to_string(choice.chassis) + " has no configuration");

  // The pilot screen: the pilot plays instant action.
  CQPilot* pilot = pilotNamed(choice.pilot);
  if (!pilot) return fail("the pilot \"" + choice.pilot + "\" cannot be made");
  CurrentPilot = pilot;
  auto* record = dynamic_cast<CQInstantActionGame*>(pilot->SetGameType(kPilotModeInstantAction));
  if (!record) return fail("the pilot has no instant-action record");

  // The set-up screen: the scenario, the player's chassis, the lance and the enemies.
  record->SetExtraSlotCount(0);
  record->SetMode(0);
  record->SetDatabase(choice.database);
  record->fieldBase = 0;
  record->firstSlot.chassis = choice.chassis;
  record->firstSlot.SetConfig(firstConfiguration(choice.chassis), nullptr, false);
  const std::vector<int> lancemates =
      choice.lancemates.empty() ? std::vector<int>{choice.chassis, choice.chassis} : choice.lancemates;
  for (int chassis : lancemates) record->AddSlot(chassis, true, nullptr, 0);
  for (int chassis : choice.enemies.empty() ? spreadEnemies() : choice.enemies)
    record->AddSlot(chassis, false, firstConfiguration(chassis), 0);
  record->SetScenario(choice.database, choice.mission);
  record->wave = 1;
  record->wavesWon = 0;
  pilot->Save();
  DevMenuSetInvincible(choice.invincible);

  return LaunchCurrent(record, dbName, why);
}

bool CQBattleLauncher::BeginSandbox(const SandboxChoice& choice, std::string* why) {
  const auto fail = [why](const std::string& reason) { return refuse(why, reason); };
  if (!InMainState()) return fail("the program is not at its main menu");
  if (choice.database != kDatabaseDev1 && choice.database != kDatabaseDev2)
    return fail("database " + std::to_string(choice.database) + " is not a developers' database (7 dev1, 8 dev2)");
  if (!firstConfiguration(choice.chassis)) return fail("chassis " + std::to_string(choice.chassis) + " has no configuration");
  CQPilot* pilot = pilotNamed(choice.pilot);
  if (!pilot) return fail("the pilot \"" + choice.pilot + "\" cannot be made");
  CurrentPilot = pilot;
  CQGameType* record = pilot->SetGameType(0);
  if (!record || record != pilot->GetSandboxGame()) return fail("the pilot has no sandbox record");
  record->SetDatabase(choice.database);
  record->firstSlot.chassis = choice.chassis;
  record->firstSlot.SetConfig(firstConfiguration(choice.chassis), nullptr, false);
  pilot->Save();
  return LaunchCurrent(record, TrovLibGetDatabaseName(choice.database), why);
}

bool CQBattleLauncher::LaunchCurrent(CQGameType* record, const char* dbName, std::string* why) {
  const auto fail = [why](const std::string& reason) { return refuse(why, reason); };
  // The briefing: the mission's archive and sounds, its images, the load.
  record->OpenMissionArchive();
  qSndSetDistanceUnit(DetailGetObjectLOD() == 2 ? 0.5f : 1.0f);
  qSndOpen(platMainWindow(), "sounds.qrd", VoiceCueRead);
  const std::string images = std::string("qbd;qbd\\") + dbName;
  qImgAddSearchPath(images.c_str());
  if (!gUnload.Prepare()) return fail("the mission could not be prepared");
  m_briefingSet = std::string("brief_") + dbName + record->GetMissionName();
  qSndLoadSet(m_briefingSet.c_str());
  if (!gUnload.StartLoaderThread()) return fail("the loader thread did not start");
  // The loader runs on its own; the manual clock of a headless run is left
  // where it is.
  while (!gUnload.IsLoaded()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  if (!gUnload.LoadSucceeded() || !gUnload.Launch()) {
    gUnload.UnloadMission(true);
    qSndReleaseSet(m_briefingSet.c_str());
    return fail("the mission did not load or launch");
  }
  m_battleBegun = true;
  m_battleClosed = false;
  m_booked = Kills{};
  m_debriefPasses = 0;
  ReplaceState(GetState(kStateCore), 0);
  return true;
}

int CQBattleLauncher::CloseListener::OnMissionUnload() {
  m_owner->CloseBattle();
  return 1;
}

void CQBattleLauncher::CloseBattle() {
  if (!m_battleBegun || m_battleClosed) return;
  CQPilot* pilot = CurrentPilot;
  auto* record = pilot ? dynamic_cast<CQInstantActionGame*>(pilot->GetCurrent()) : nullptr;
  if (record) {
    for (CQEntity* e : qEntList().Entities()) {
      auto* t = dynamic_cast<CQTargetable*>(e);
      if (CQVehicle* v = t ? t->AsVehicle() : nullptr) record->BookKill(v);
    }
    m_booked = Kills{record->playerKills, record->lancemateKills, record->enemyKills};
    pilot->Save();
  }
  if (!m_briefingSet.empty()) qSndReleaseSet(m_briefingSet.c_str());
  m_briefingSet.clear();
  DevMenuSetInvincible(false);
}

int CQBattleLauncher::Quit(int maxPasses) {
  if (m_quit) return ExitCode();
  ReplaceState(GetState(kStateExit), 0);
  for (int i = 0; i < maxPasses; ++i)
    if (!Pass()) return ExitCode();
  return -1;
}
