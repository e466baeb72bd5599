#include "WinState.h"

#include "CampaignGame.h"
#include "Detail.h"
#include "FrontEndStates.h"
#include "GameState.h"
#include "GameType.h"
#include "InstantActionGame.h"
#include "MissionLoad.h"
#include "Pilot.h"
#include "StandaloneGame.h"
#include "TrovApp.h"
#include "TrovStates.h"
#include "plat_core.h"
#include "qeff.h"
#include "qfmv.h"
#include "qin.h"
#include "qloc.h"
#include "qsnd.h"
#include "qvid.h"

namespace {

constexpr int kGameStandalone = 5;
constexpr int kIaProgression = 2;
constexpr int kIaAttack = 3, kIaDefend = 4;
constexpr float kLeaveFadeSeconds = 2.0f;

CQWinState gWinState;
CQWinMovieState gWinMovieState;
CQIaDummyState gIaDummyState;

CQGameType* game() { return MissionHost().GameType(); }
int typeOf(CQGameType* g) { return g ? g->GetType() : -1; }

void replaceTop(CQState* state) { theTrovApp().ReplaceState(state, 0); }
void replaceTop(int id) { replaceTop(theTrovApp().GetState(id)); }
void fadeTo(CQState* state) { gFadeState.Start(state, 2, 1, 0, kLeaveFadeSeconds, 0, 0, 0); }

void rewritePilot() {
  if (CurrentPilot) CurrentPilot->Save();
}

}  // namespace

CQWinState* WinStateObject() { return &gWinState; }
CQState* WinMovieStateObject() { return &gWinMovieState; }
CQState* IaDummyStateObject() { return &gIaDummyState; }

// ---- debriefing ------------------------------------------------------------------------------

CQDebriefDialog::CQDebriefDialog(CQWinState* state, int, bool complete) : owner(state) {
  const int fastMenu = DetailSetFastMenu(0);
  bound = Load("dlgWin.qrd", "WINMENU", true);
  DetailSetFastMenu(fastMenu);
  const char* const names[3] = {"ICON_CONTINUE", "ICON_REPLAY", "ICON_ABORT"};
  if (bound) {
    BindPrimitive(&background, "WIN_BACKGROUND");
    for (int i = 0; i < 3; ++i)
      if (BindButton(&icons[i], names[i])) AddObject(&icons[i]);
    if (BindButton(&title, "WIN_TITLE")) AddObject(&title);
    if (BindButton(&salvageList, "SALVAGE_LIST")) AddObject(&salvageList);
    if (BindButton(&rank, "ICON_RANK")) AddObject(&rank);
  }
  FreeDefinition();
  SetAllFlags(0);
  Activate(true);

  const QMissionOutcome outcome = owner ? owner->Outcome() : QMissionOutcome{};
  const bool full = DebriefFullSuccess(outcome);
  CQGameType* g = game();
  const int type = typeOf(g);
  missionTime = DebriefTime(gUnload.Clock());
  goOnCaption = DebriefGoOnCaption(type, full, complete);

  auto show = [](CQTwoDObject& o, bool on) {
    if (on)
      o.Show(-1.0f);
    else
      o.Hide();
  };
  if (type == kGameCampaign) {
    show(salvageList, !outcome.failed);
    show(icons[kDebriefReplay], !outcome.failed && DebriefEligible(outcome));
    salvageList.SetInventory(&gUnload.Salvage());
  } else if (type == kGameInstantAction) {
    show(salvageList, true);
    show(icons[kDebriefReplay], false);
    salvageList.SetInventory(&gUnload.Salvage());
  } else if (type == kGameStandalone) {
    show(icons[kDebriefContinue], true);
    show(icons[kDebriefReplay], false);
    show(salvageList, false);
  }

  int32_t r = -1;
  if (auto* campaign = dynamic_cast<CQCampaignGame*>(g); campaign && type == kGameCampaign) {
    int64_t total = 0;
    for (int32_t s : campaign->pilotScores) total += s;
    r = DebriefCampaignRank(total);
  } else if (auto* ia = dynamic_cast<CQInstantActionGame*>(g); ia && type == kGameInstantAction) {
    if (ia->mode == 1 || ia->mode == kIaProgression)
      DebriefWavePoints(ia->wavesWon, ia->startWave, !outcome.failed && outcome.ended, &r);
  }
  shownRank = DebriefShownRank(r, &rankHidden);
  if (rankHidden) rank.Hide();
}

CQDebriefDialog::~CQDebriefDialog() {
  for (CQGlowButton& b : icons) RemoveObject(&b);
}

void CQDebriefDialog::OnCommand(int id, int, int) {
  CQGameType* g = game();
  const int type = typeOf(g);
  const QMissionOutcome outcome = owner ? owner->Outcome() : QMissionOutcome{};
  const bool full = DebriefFullSuccess(outcome);
  const bool complete = owner && owner->SeriesComplete();
  CQTrovApp& app = theTrovApp();
  if (id == kDebriefReplay) {
    if (owner) owner->PlayVictory();
    return;
  }
  if (id == kDebriefContinue) {
    switch (type) {
      case kGameSandbox:
        gUnload.UnloadMission(false);
        replaceTop(kStateLoad);
        break;
      case kGameCampaign: {
        auto* campaign = dynamic_cast<CQCampaignGame*>(g);
        if (complete) {
          gUnload.UnloadMission(true);
          replaceTop(&gWinMovieState);
        } else if (full) {
          gUnload.UnloadMission(CQCampaignGame::UnloadFlagForMission(g->GetMissionIndex()));
          replaceTop(kStateLoad);
        } else {
          if (campaign) campaign->ResetSlots();
          gUnload.UnloadMission(CQCampaignGame::UnloadFlagForMission(g->GetMissionIndex()));
          qEffAnimRestartAll(1);
          replaceTop(kStateLoad);
        }
        break;
      }
      case kGameInstantAction:
        if (auto* ia = dynamic_cast<CQInstantActionGame*>(g)) {
          if (ia->mode != kIaProgression) ia->startWave = 1;
          ia->wavesWon = 0;
        }
        gUnload.UnloadMission(false);
        qEffAnimRestartAll(1);
        replaceTop(kStateLoad);
        break;
      case kGameStandalone:
        if (auto* standalone = dynamic_cast<CQStandaloneGame*>(g)) standalone->ClearEntryFlags();
        gUnload.UnloadMission(full || complete);
        qEffAnimRestartAll(1);
        if (complete) {
          app.SetCreditsPending(1);
          replaceTop(kStateMain);
        } else {
          replaceTop(kStateLoad);
        }
        break;
      default:
        break;
    }
    return;
  }
  if (id == kDebriefAbort) {
    switch (type) {
      case kGameCampaign:
        if (!full)
          if (auto* campaign = dynamic_cast<CQCampaignGame*>(g)) campaign->ResetSlots();
        rewritePilot();
        gUnload.UnloadMission(true);
        fadeTo(app.GetState(kStateMain));
        break;
      case kGameInstantAction:
        fadeTo(&gIaDummyState);
        break;
      case kGameStandalone:
        gUnload.UnloadMission(true);
        fadeTo(app.GetState(kStateMain));
        break;
      default:
        break;
    }
  }
}

// ---- Win State -------------------------------------------------------------------------------

CQWinState::CQWinState() : CQDialogState("Win State", nullptr) {}

int CQWinState::Enter() {
  CQGameType* g = game();
  const int type = typeOf(g);
  const int mission = g ? g->GetMissionIndex() : 0;
  m_complete = false;
  m_savedSwap = qVidSetBufferSwap(0);
  qTwoDSetDoubleBuffered(false);
  const bool counts = !m_outcome.failed && DebriefEligible(m_outcome);
  auto* campaign = dynamic_cast<CQCampaignGame*>(g);
  if (type == kGameCampaign) {
    if (counts)
      m_complete = mission == CampaignMissionCount;
    else if (campaign)
      campaign->CommitMissionItems();
  }
  DestroyDialog();
  if (counts && type == kGameStandalone)
    if (auto* standalone = dynamic_cast<CQStandaloneGame*>(g)) m_complete = standalone->CompleteMission();
  m_dialog = new CQDebriefDialog(this, mission, m_complete);
  if (counts && type == kGameCampaign) {
    if (CurrentPilot) CurrentPilot->SaveCampaign(true);
    const char* name = g->GetMissionName();
    m_victory = std::string(name ? name : "") + "win";
    qSndLoadSet(m_victory.c_str());
    PlayVictory();
  }
  const int32_t swap = m_savedSwap;
  CQDialogState::Enter();
  m_savedSwap = swap;
  return 1;
}

void CQWinState::PlayVictory() {
  if (m_victory.empty()) return;
  if (m_voice) qSndStop(m_voice);
  m_voice = nullptr;
  if (QSound* sound = qSndFind(m_victory.c_str())) m_voice = qSndPlay(sound, 1.0f);
}

void CQWinState::Exit() {
  if (m_voice) qSndStop(m_voice);
  m_voice = nullptr;
  if (!m_victory.empty()) qSndReleaseSet(m_victory.c_str());
  m_victory.clear();
  m_complete = false;
  CQDialogState::Exit();
  qVidSetBufferSwap(m_savedSwap);
  qTwoDSetDoubleBuffered(m_savedSwap != 0);
  DestroyDialog();
}

// ---- Win Movie State -------------------------------------------------------------------------

CQWinMovieState::CQWinMovieState() { m_name = "Win Movie State"; }
CQWinMovieState::~CQWinMovieState() { delete m_show; }

int CQWinMovieState::Enter() {
  LogStateEntered(Name());
  delete m_show;
  m_show = new CQFmvScript(nullptr, nullptr, platMainWindow());
  if (m_show->Load("fmv.qrd", "c4win") > 0) m_show->Start();
  return 1;
}

int CQWinMovieState::Update() {
  qInPoll(0);
  if (m_show && m_show->Update()) return 0;
  delete m_show;
  m_show = nullptr;
  theTrovApp().SetCreditsPending(1);
  replaceTop(kStateMain);
  return 0;
}

void CQWinMovieState::Exit() {
  delete m_show;
  m_show = nullptr;
}

// ---- IA Dummy State --------------------------------------------------------------------------

CQIaDummyState::CQIaDummyState() { m_name = "IA Dummy State"; }

int CQIaDummyState::Enter() {
  LogStateEntered(Name());
  const QMissionOutcome& outcome = gWinState.Outcome();
  if (auto* ia = dynamic_cast<CQInstantActionGame*>(game())) {
    if (outcome.ended) {
      if (ia->mode == kIaAttack) (outcome.failed ? ia->attackLosses : ia->attackWins) += 1;
      if (ia->mode == kIaDefend) (outcome.failed ? ia->defendLosses : ia->defendWins) += 1;
    }
    ia->BookStandingKills();
  }
  rewritePilot();
  gUnload.UnloadMission(true);
  theTrovApp().SetInstantActionPending(1, 1);
  replaceTop(kStateMain);
  return 1;
}

CQState* WinStateAsState() { return &gWinState; }
