/*
 * Runs what follows a mission: the debriefing screen, the movie after a finished campaign, and the
 * booking of instant action results. CQWinState::Enter builds the dialog, whose constructor
 * gathers the vehicles, fills the panels and works out the score sheet; a campaign success is then
 * booked from that sheet and saved. The dialog's commands later unload the mission and move on to
 * the next state. Game type, vehicles and salvage belong to the mission just played, so whatever
 * reads them has to come before the unload.
 */
#include "WinState.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "CampaignGame.h"
#include "Detail.h"
#include "FrontEndStates.h"
#include "GameState.h"
#include "GameType.h"
#include "AiPilot.h"
#include "InstantActionGame.h"
#include "MissionLoad.h"
#include "MissionServices.h"
#include "Objectives.h"
#include "Pilot.h"
#include "StandaloneGame.h"
#include "Trov.h"
#include "TrovApp.h"
#include "TrovStates.h"
#include "plat_core.h"
#include "qeff.h"
#include "qfmv.h"
#include "qimg.h"
#include "qin.h"
#include "qloc.h"
#include "qsnd.h"
#include "qvid.h"

namespace {

constexpr int kGameStandalone = 5;
constexpr int kIaProgression = 2;
constexpr int kIaAttack = 3, kIaDefend = 4;
constexpr float kLeaveFadeSeconds = 2.0f;
constexpr int32_t kMsgGameMission = 541;
constexpr int32_t kMsgWinIaMission = 3520;

CQWinState gWinState;
CQWinMovieState gWinMovieState;
CQIaDummyState gIaDummyState;

CQGameType* game() { return MissionHost().GameType(); }
// The -1 for a missing game lets callers switch on the type without a null test of their own.
int typeOf(CQGameType* g) { return g ? g->GetType() : -1; }

void replaceTop(CQState* state) { theTrovApp().ReplaceState(state, 0); }
void replaceTop(int id) { replaceTop(theTrovApp().GetState(id)); }
void fadeTo(CQState* state) { gFadeState.Start(state, 2, 1, 0, kLeaveFadeSeconds, 0, 0, 0); }

void rewritePilot() {
  if (CurrentPilot) CurrentPilot->Save();
}

}  // namespace

// These states are static objects, so a caller must not delete what it gets here.
CQWinState* WinStateObject() { return &gWinState; }
CQState* WinMovieStateObject() { return &gWinMovieState; }
CQState* IaDummyStateObject() { return &gIaDummyState; }

// ---- debriefing ------------------------------------------------------------------------------

namespace {

DebriefVehicleSource gVehicleSource = nullptr;

void showIf(CQTwoDObject& o, bool on) {
  if (on)
    o.Show(-1.0f);
  else
    o.Hide();
}

// The text of a button's normal label and of its disabled twin.
void setCaption(CQTwoDButton& button, int index, const char* text) {
  // Both lists get the text so that the caption stays the same when the button is disabled. An
  // index that a list doesn't have is skipped for that list alone.
  for (auto list : {CQTwoDButton::kNormal, CQTwoDButton::kDisable}) {
    auto& labels = button.labels[list];
    if (index >= 0 && static_cast<size_t>(index) < labels.size()) labels[static_cast<size_t>(index)]->SetText(text);
  }
}

std::vector<QDebriefObjective> objectivesOf(const CQObjectiveList* group) {
  std::vector<QDebriefObjective> out;
  if (!group) return out;
  for (const CQObjective* o : group->children) {
    if (!o) continue;
    QDebriefObjective d;
    d.description = o->text ? o->text : "";
    // Completed and failed are read from separate fields, so an objective can carry both marks.
    d.completed = o->decided != 0;
    d.failed = o->failed != 0;
    d.visible = o->visible != 0;
    out.push_back(d);
  }
  return out;
}

bool ownVehicle(CQGameType* g, CQTrov* trov) {
  if (!g || !trov) return false;
  for (int k = 0; k < g->GetSlotCount(); ++k)
    if (CQTrovSlot* slot = g->GetTrovSlot(k); slot && slot->vehicle == trov) return true;
  return false;
}

}  // namespace

// Returns the previous source so that a caller can put it back; null returns to gathering from the
// mission.
DebriefVehicleSource DebriefInstallVehicleSource(DebriefVehicleSource source) {
  DebriefVehicleSource old = gVehicleSource;
  gVehicleSource = source;
  return old;
}

std::vector<QDebriefVehicle> DebriefMissionVehicles() {
  // An installed source replaces the whole gathering, flags and names included.
  if (gVehicleSource) return gVehicleSource();
  std::vector<QDebriefVehicle> out;
  CQMissionServices& s = MissionServices();
  CQVehicle* player = s.PlayerVehicle();
  // Without a player vehicle the team comes from the masks held in gUnload, so teammates can still
  // be told apart.
  const uint32_t team = player ? s.VehicleTeamMask(player) : gUnload.PlayerMasks().team;
  CQGameType* g = game();
  for (CQVehicle* v : s.MissionVehicles()) {
    if (!v) continue;
    QDebriefVehicle d;
    d.vehicle = v;
    d.player = v == player;
    // One shared bit is enough: masks 6 and 2 overlap in 2 and make a teammate. The player's own
    // vehicle is left out, so player and teammate are never both set.
    d.teammate = !d.player && (s.VehicleTeamMask(v) & team) != 0;
    CQTrov* trov = v->AsTrov();
    d.chassis = trov ? trov->Chassis() : VehicleChassisId(v);
    // A vehicle that is no CQTrov gives a null pointer here and belongs to the lance only when it
    // is the player's.
    d.lance = d.player || ownVehicle(g, trov);
    if (trov) {
      d.trovKills = trov->kills[0];
      d.vehicleKills = trov->kills[1];
      d.trovPoints = trov->kills[3];
      d.vehiclePoints = trov->kills[4];
      d.turretPoints = trov->kills[5];
      TrovHudDamage(trov, &d.damage);
      // Set in this branch alone; CQVehiclePanel updates its diagram only for vehicles with this
      // flag.
      d.hasDamage = true;
    }
    // The player's name comes from the pilot record and is tested first, so the vehicle's
    // controller isn't asked for it.
    if (d.player) {
      d.piloted = true;
      d.pilot = CurrentPilot ? CurrentPilot->name : "";
    } else if (CQAiPilot* pilot = v->GetController() ? v->GetController()->AsAiPilot() : nullptr) {
      d.piloted = true;
      const char* name = AiPilotGetName(pilot);
      d.pilot = name ? name : "";
    }
    out.push_back(std::move(d));
  }
  return out;
}

void CQRankIcon::ShowRank(int shown) {
  char name[32];
  std::snprintf(name, sizeof name, "icon_rank%d_green", shown);
  // A rank of 3 asks for "icon_rank3_green". If there is no such picture the old one stays, while
  // the caption below still changes.
  if (QImage* picture = qImgAcquire(name)) {
    ReplaceLook(&normalImage, picture);
    SetImage(normalImage);
  }
  setCaption(*this, 0, qLocText(DebriefRankMessage(shown)));
}

// ---- debriefing ------------------------------------------------------------------------------

CQDebriefDialog::CQDebriefDialog(CQWinState* state, int missionIndex, bool complete) : owner(state) {
  // The fast menu setting is 0 only while the definition loads and is then put back.
  const int fastMenu = DetailSetFastMenu(0);
  bound = Load("dlgWin.qrd", "WINMENU", true);
  DetailSetFastMenu(fastMenu);
  const char* const names[3] = {"ICON_CONTINUE", "ICON_REPLAY", "ICON_ABORT"};
  // Without a definition no widget is bound, but the rest of the constructor still runs, so the
  // score sheet that BookCampaign needs exists either way.
  if (bound) {
    BindPrimitive(&background, "WIN_BACKGROUND");
    for (int i = 0; i < 3; ++i)
      if (BindButton(&icons[i], names[i])) AddObject(&icons[i]);
    if (BindButton(&title, "WIN_TITLE")) AddObject(&title);
    if (BindButton(&salvageList, "SALVAGE_LIST")) AddObject(&salvageList);
    if (BindButton(&rank, "ICON_RANK")) AddObject(&rank);
    for (int i = 0; i < kDebriefPanels; ++i) {
      const std::string panel = "ICON_PLAYER" + std::to_string(i);
      if (BindButton(&panels[i], panel.c_str())) AddObject(&panels[i]);
    }
  }
  FreeDefinition();
  SetAllFlags(0);
  Activate(true);

  const QMissionOutcome outcome = owner ? owner->Outcome() : QMissionOutcome{};
  const bool full = DebriefFullSuccess(outcome);
  CQGameType* g = game();
  const int type = typeOf(g);
  // The time and the continue caption must be set before ShowTitle, which writes both to the
  // screen.
  missionTime = DebriefTime(gUnload.Clock());
  goOnCaption = DebriefGoOnCaption(type, full, complete);
  ShowTitle(type, missionIndex, outcome, complete);
  ShowPanels(type);

  QDebriefScoreInput input;
  input.type = type;
  input.eligible = DebriefEligible(outcome);
  input.fullSuccess = full;
  input.primary = objectivesOf(gUnload.primary);
  input.secondary = objectivesOf(gUnload.secondary);
  // Only vehicles chosen for a panel are scored, in panel order; a negative entry is an empty
  // panel. ShowPanels must have run to fill both lists.
  for (int v : panelVehicles)
    if (v >= 0) input.vehicles.push_back(vehicles[static_cast<size_t>(v)]);
  if (auto* ia = dynamic_cast<CQInstantActionGame*>(g); ia && type == kGameInstantAction) {
    input.waves = ia->mode == 1 || ia->mode == kIaProgression;
    input.wavesFought = ia->wavesWon;
    input.startWave = ia->startWave;
    // A mission that was left before it ended counts as neither failed nor succeeded, so both
    // flags are tested.
    input.wavesSucceeded = !outcome.failed && outcome.ended;
  }
  auto* campaign = dynamic_cast<CQCampaignGame*>(g);
  if (campaign && type == kGameCampaign) {
    input.campaignRecord = true;
    // These are the totals from before this mission. BookCampaign overwrites them only after the
    // dialog is built.
    input.recordTotal = campaign->campaignScore;
    for (int e = 0; e < kDebriefPanels; ++e) input.recordKills[e] = campaign->pilotScores[e];
  }
  WriteScores(input);

  // Stays -1 when no branch below applies. The campaign and instant action branches read the
  // sheet, so WriteScores has to come first.
  int32_t r = -1;
  if (campaign && type == kGameCampaign) {
    r = DebriefCampaignRank(sheet.campaignTotal);
  } else if (auto* standalone = dynamic_cast<CQStandaloneGame*>(g); standalone && type == kGameStandalone) {
    r = DebriefStandaloneRank(standalone->selected, outcome.failed);
  } else if (type == kGameInstantAction) {
    r = sheet.waveRank;
  }
  shownRank = DebriefShownRank(r, &rankHidden);
  if (rankHidden)
    rank.Hide();
  else
    rank.ShowRank(shownRank);
}

void CQDebriefDialog::ShowTitle(int type, int missionIndex, const QMissionOutcome& outcome, bool) {
  CQGameType* g = game();
  const char* recordText = g ? g->GetMissionTitle() : nullptr;
  char heading[256] = "";
  if (type == kGameCampaign) {
    qLocFormat(heading, sizeof heading, kMsgGameMission, missionIndex);
  } else if (type == kGameInstantAction) {
    // A result of 0 means that no text was written, so the bare mission title serves as the
    // heading.
    if (qLocFormat(heading, sizeof heading, kMsgWinIaMission, recordText ? recordText : "") == 0)
      std::snprintf(heading, sizeof heading, "%s", recordText ? recordText : "");
  } else {
    std::snprintf(heading, sizeof heading, "%s", recordText ? recordText : "");
  }
  setCaption(title, 1, qLocText(DebriefResultCaption(type, outcome.failed)));
  setCaption(title, 2, heading);
  setCaption(title, 3, missionTime.c_str());
  setCaption(icons[kDebriefContinue], 0, qLocText(goOnCaption));
  if (type == kGameInstantAction) setCaption(icons[kDebriefAbort], 0, qLocText(kMsgWinExitToIa));

  if (type == kGameCampaign) {
    showIf(salvageList, !outcome.failed);
    // The same condition under which CQWinState::Enter loads the victory sound, so the replay
    // button shows only when there is something to play.
    showIf(icons[kDebriefReplay], !outcome.failed && DebriefEligible(outcome));
    // The list gets the address of the mission's own salvage, the object to which BookCampaign
    // adds vehicles after this constructor.
    if (!outcome.failed) salvageList.SetInventory(&gUnload.Salvage());
  } else if (type == kGameInstantAction) {
    showIf(salvageList, true);
    showIf(icons[kDebriefReplay], false);
    salvageList.SetInventory(&gUnload.Salvage());
  } else if (type == kGameStandalone) {
    showIf(icons[kDebriefContinue], true);
    showIf(icons[kDebriefReplay], false);
    showIf(salvageList, false);
  }
}

void CQDebriefDialog::ShowPanels(int) {
  vehicles = DebriefMissionVehicles();
  // The chosen entries are indexes into vehicles, so that list must not be reordered or shortened
  // while they are in use.
  panelVehicles = DebriefChoosePanels(vehicles);
  for (int i = 0; i < kDebriefPanels; ++i) {
    const int v = panelVehicles[static_cast<size_t>(i)];
    panels[i].ShowVehicle(v >= 0 ? &vehicles[static_cast<size_t>(v)] : nullptr);
  }
}

void CQDebriefDialog::WriteScores(const QDebriefScoreInput& input) {
  sheet = DebriefScoreSheet(input);
  for (const QDebriefText& t : sheet.texts) {
    auto text = std::make_unique<CQTwoDText>("", t.x, t.y);
    if (CQWinFont* font = qImgWinFontFind(t.font.c_str())) text->SetFontRecord(font);
    text->SetText(t.text.c_str());
    text->SetPosition(t.x, t.y);
    text->Show(-1.0f);
    AddObject(text.get());
    // The dialog keeps the plain pointer and scoreTexts owns the text. Moving the unique_ptr
    // leaves the object at its address, so the pointer stays good.
    scoreTexts.push_back(std::move(text));
  }
  const uint16_t grey = qVidPackColor(220, 220, 220);
  for (int32_t y : sheet.separators) {
    auto line = std::make_unique<CQTwoDLine>(kDebriefLabelX, y, kDebriefNumberX, y, grey);
    line->Show(-1.0f);
    AddObject(line.get());
    separators.push_back(std::move(line));
  }
}

CQDebriefDialog::~CQDebriefDialog() {
  for (CQGlowButton& b : icons) RemoveObject(&b);
  for (CQVehiclePanel& p : panels) RemoveObject(&p);
  // Taken out of the dialog before the owning vectors are destroyed along with the other members.
  for (auto& t : scoreTexts) RemoveObject(t.get());
  for (auto& l : separators) RemoveObject(l.get());
}

void CQDebriefDialog::OnCommand(int id, int, int) {
  CQGameType* g = game();
  const int type = typeOf(g);
  const QMissionOutcome outcome = owner ? owner->Outcome() : QMissionOutcome{};
  const bool full = DebriefFullSuccess(outcome);
  const bool complete = owner && owner->SeriesComplete();
  CQTrovApp& app = theTrovApp();
  // Replay leaves the mission loaded and the screen open; it only starts the sound again.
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
      // Three ways on: the finished campaign goes to the movie, a full success to the next
      // mission, and anything less resets the slots and loads again. The type can only match with
      // a game present, so g is not null here.
      case kGameCampaign: {
        auto* campaign = dynamic_cast<CQCampaignGame*>(g);
        if (complete) {
          gUnload.UnloadMission(true);
          replaceTop(&gWinMovieState);
        } else if (full) {
          // The next mission restores the world saved for it, not the one
          // still in memory.
          if (campaign) campaign->worldLoaded = 0;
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
          // Only progression keeps its starting wave: a start of 4 stays 4 in mode 2 but goes back
          // to 1 in mode 3. The count of waves won restarts in every mode.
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
        // Set by CompleteMission in CQWinState::Enter. A finished series goes to the main state
        // with the credits pending instead of loading another mission.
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
        // The pilot is saved after the slots are reset and while the mission is still loaded.
        rewritePilot();
        gUnload.UnloadMission(true);
        fadeTo(app.GetState(kStateMain));
        break;
      case kGameInstantAction:
        // No unload here: CQIaDummyState still needs the mission's vehicles to book the kills and
        // unloads the mission itself.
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
  // An outcome that isn't failed may still be ineligible, and then nothing is booked as a success.
  const bool counts = !m_outcome.failed && DebriefEligible(m_outcome);
  auto* campaign = dynamic_cast<CQCampaignGame*>(g);
  // A mission that counts only settles here whether it was the last one; its booking waits for the
  // score sheet. One that doesn't count commits its items at once.
  if (type == kGameCampaign) {
    if (counts)
      m_complete = mission == CampaignMissionCount;
    else if (campaign)
      campaign->CommitMissionItems();
  }
  DestroyDialog();
  // Has to run before the dialog is built, because the result goes into its constructor and
  // decides the continue caption.
  if (counts && type == kGameStandalone)
    if (auto* standalone = dynamic_cast<CQStandaloneGame*>(g)) m_complete = standalone->CompleteMission();
  auto* debrief = new CQDebriefDialog(this, mission, m_complete);
  m_dialog = debrief;
  if (counts && type == kGameCampaign) {
    // Needs the finished dialog for its vehicles and sheet. The constructor has by now read the
    // old campaign totals, so they can be overwritten.
    BookCampaign(campaign, *debrief);
    const char* name = g->GetMissionName();
    // A mission named "abc" uses the sound set "abcwin", and the sound that PlayVictory looks up
    // has the same name.
    m_victory = std::string(name ? name : "") + "win";
    qSndLoadSet(m_victory.c_str());
    PlayVictory();
  }
  // The value read at the top is kept across the base Enter, so Exit restores the setting from
  // before this state whatever the base class stores in m_savedSwap.
  const int32_t swap = m_savedSwap;
  CQDialogState::Enter();
  m_savedSwap = swap;
  return 1;
}

void CQWinState::BookCampaign(CQCampaignGame* campaign, const CQDebriefDialog& debrief) {
  // The force's own vehicles go back into the campaign's holdings, the rest
  // of the team's into the mission's salvage.
  for (const QDebriefVehicle& v : debrief.Vehicles()) {
    CQTrov* trov = v.vehicle ? v.vehicle->AsTrov() : nullptr;
    if (!trov) continue;
    // The lance is tested first, so an own vehicle that is also a teammate is booked once, to the
    // campaign. Without a campaign record it falls through to the teammate test.
    if (v.lance && campaign)
      campaign->items.AddSalvageOf(trov);
    else if (v.teammate)
      gUnload.Salvage().AddSalvageOf(trov);
  }
  // The totals go into the record before it is saved, so the saved game
  // carries them.
  if (campaign) {
    for (int e = 0; e < kDebriefPanels; ++e) campaign->pilotScores[e] = debrief.Sheet().entryTotals[e];
    // The total is capped before it is narrowed: 3000000000 is stored as 2147483647 instead of
    // wrapping to a negative score.
    campaign->campaignScore =
        static_cast<int32_t>(std::min<int64_t>(debrief.Sheet().campaignTotal, std::numeric_limits<int32_t>::max()));
  }
  if (CurrentPilot) CurrentPilot->SaveCampaign(true);
}

void CQWinState::PlayVictory() {
  // The name is set only after a campaign mission that counts, so in other cases this does
  // nothing.
  if (m_victory.empty()) return;
  // A voice still playing is stopped first, so repeated replays don't overlap.
  if (m_voice) qSndStop(m_voice);
  m_voice = nullptr;
  if (QSound* sound = qSndFind(m_victory.c_str())) m_voice = qSndPlay(sound, 1.0f);
}

void CQWinState::Exit() {
  // The voice must stop before the sound set it plays from is released.
  if (m_voice) qSndStop(m_voice);
  m_voice = nullptr;
  if (!m_victory.empty()) qSndReleaseSet(m_victory.c_str());
  m_victory.clear();
  m_complete = false;
  CQDialogState::Exit();
  // Restored after the base Exit, so the value saved on entry is the one that remains. Double
  // buffering follows it: any nonzero swap turns it on.
  qVidSetBufferSwap(m_savedSwap);
  qTwoDSetDoubleBuffered(m_savedSwap != 0);
  DestroyDialog();
}

// ---- Win Movie State -------------------------------------------------------------------------

CQWinMovieState::CQWinMovieState() { m_name = "Win Movie State"; }
CQWinMovieState::~CQWinMovieState() { delete m_show; }

int CQWinMovieState::Enter() {
  LogStateEntered(Name());
  // Frees a show left from an earlier entry; deleting null does nothing.
  delete m_show;
  m_show = new CQFmvScript(nullptr, nullptr, platMainWindow());
  if (m_show->Load("fmv.qrd", "c4win") > 0) m_show->Start();
  return 1;
}

int CQWinMovieState::Update() {
  qInPoll(0);
  // The state stays as long as the show reports that it is running. After that the show is freed,
  // and the credits are marked pending before the main state takes over.
  if (m_show && m_show->Update()) return 0;
  delete m_show;
  m_show = nullptr;
  theTrovApp().SetCreditsPending(1);
  replaceTop(kStateMain);
  return 0;
}

void CQWinMovieState::Exit() {
  // Covers leaving while the show still runs; after a normal end the pointer is already null.
  delete m_show;
  m_show = nullptr;
}

// ---- IA Dummy State --------------------------------------------------------------------------

CQIaDummyState::CQIaDummyState() { m_name = "IA Dummy State"; }

int CQIaDummyState::Enter() {
  LogStateEntered(Name());
  const QMissionOutcome& outcome = gWinState.Outcome();
  if (auto* ia = dynamic_cast<CQInstantActionGame*>(game())) {
    // The mission is still loaded at this point, so its vehicles can be walked; the unload below
    // has to stay behind all the booking.
    for (CQVehicle* v : MissionServices().MissionVehicles()) ia->BookKill(v);
    if (outcome.ended) {
      // The conditional picks the counter itself, so a failed attack mission adds 1 to
      // attackLosses and a won one adds 1 to attackWins. Other modes, and missions that never
      // ended, change no counter.
      if (ia->mode == kIaAttack) (outcome.failed ? ia->attackLosses : ia->attackWins) += 1;
      if (ia->mode == kIaDefend) (outcome.failed ? ia->defendLosses : ia->defendWins) += 1;
    }
    ia->BookStandingKills();
  }
  // Saved once the kills and results are booked, and before the mission is unloaded.
  rewritePilot();
  gUnload.UnloadMission(true);
  theTrovApp().SetInstantActionPending(1, 1);
  replaceTop(kStateMain);
  return 1;
}

CQState* WinStateAsState() { return &gWinState; }
