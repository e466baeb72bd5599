/*
 * Shows the mission briefing and runs it as a game state. The state's Update first plays an
 * optional slide show, then in a single frame prepares the mission, builds the dialog, starts its
 * script and starts the loader thread. From then on the dialog's Run polls gUnload each frame, and
 * the change to loaded swaps the buttons, assigns the lance and may launch at once. An abort only
 * raises a flag and replaces the state; Exit then saves, commits and unloads, and has to do so
 * before it destroys the dialog holding that flag.
 */
#include "BriefingDialog.h"

#include <cstdio>

#include "CampaignGame.h"
#include "Detail.h"
#include "GameState.h"
#include "GameType.h"
#include "InstantActionGame.h"
#include "LabState.h"
#include "LanceAssign.h"
#include "MissionLoad.h"
#include "MissionMap.h"
#include "MultiplayerStates.h"
#include "Pilot.h"
#include "SalvageState.h"
#include "TrovApp.h"
#include "TrovLib.h"
#include "TrovStates.h"
#include "TrovUtil.h"
#include "VoiceCue.h"
#include "plat_core.h"
#include "qfmv.h"
#include "qimg.h"
#include "qin.h"
#include "qloc.h"
#include "qrdr.h"
#include "qsnd.h"
#include "qutl_clock.h"
#include "qvid.h"

CQBriefingDialog* gBriefing = nullptr;

namespace {

constexpr int kMsgGameName = 5;
constexpr int kScreenWidth = 640, kScreenHeight = 480;
constexpr int kLogX = 300, kLogY = 12;
// The Resume argument that triggers the item split and the reallocation panel. The base state is
// handed 1 in its place.
constexpr int kResumeFromLab = 4;
constexpr int kPlayerAndLancemates = 4;
const char* const kMapFolder = "..\\data\\common\\images\\maps";

// The buttons in command-id order and the names they are bound by.
const char* const kButtonNames[kBriefButtons] = {"ABORT", "LAUNCH", "TROVLAB", "REPLAY", "SALVAGE", "LOADING"};

void replaceTop(int state) {
  CQTrovApp& app = theTrovApp();
  app.ReplaceState(app.GetState(state), 0);
}

// Looks in falling order of preference: the node the game itself supplies, a key made of database
// and mission, then "default". Database "core" with mission "m1" searches for "brief_corem1". The
// result can be null, and the callers allow for that.
QRdrNode* chooseSection(QRdrNode* tree, CQGameType* game) {
  if (game) {
    if (QRdrNode* own = game->GetBriefingNode()) return own;
    char key[128];
    const char* db = game->GetDatabaseName();
    const char* mission = game->GetMissionName();
    std::snprintf(key, sizeof key, "brief_%s%s", db ? db : "", mission ? mission : "");
    if (QRdrNode* n = qRdrFindKey(tree, key)) return n;
  }
  return qRdrFindKey(tree, "default");
}

}  // namespace

// ---- construction -----------------------------------------------------------------------

CQBriefingDialog::CQBriefingDialog(const char*) {
  // A button object is made for every id before anything is bound, because the loops below and
  // SetLoaded dereference all of them even when the definition has no BRIEFINGDIALOG section.
  for (int i = 0; i < kBriefButtons; ++i) mainButtons[i] = new CQGlowButton(i);
  BriefingStopVoice();
  BriefingSetCueCounter(kBriefingNoCue);
  progressLog.SetPosition(kLogX, kLogY);
  if (CQWinFont* font = qImgWinFontFind("debug_font")) progressLog.SetFontRecord(font);
  BriefingAttachProgress(&progress);

  QRdrNode* tree = qRdrReadFile("briefing.qrd", nullptr);
  QRdrNode* section = tree ? chooseSection(tree, Game()) : nullptr;
  ShowMap(section);
  if (section) ReadDefinition(tree, section, true);
  fileTree = tree;
  AddObject(&progressLog);

  QRdrNode* shared = tree ? qRdrFindKey(tree, "BRIEFINGDIALOG") : nullptr;
  if (shared) {
    for (int i = 0; i < kBriefButtons; ++i) {
      // Only a button that binds joins the dialog, but each one gets its index as command id,
      // which is what OnCommand switches on.
      if (::BindButton(this, shared, mainButtons[i], kButtonNames[i])) AddObject(mainButtons[i]);
      mainButtons[i]->commandId = i;
    }
    if (::BindButton(this, shared, &progressBar, "TRANSPORT_PROGRESS")) AddObject(&progressBar);
    buttonsBound = true;
  }

  if (CQWinFont* font = qImgWinFontFind("debug_font")) versionText.SetFontRecord(font);
  const char* product = qLocText(kMsgGameName);
  versionText.SetTextF("%s %s", product ? product : "", GetVersionText());
  // Placed from the text's measured size, so font and text must be set first. A text 120 wide and
  // 12 high lands at (515, 465), leaving 5 pixels at the right and 3 at the bottom.
  versionText.SetPosition(kScreenWidth - (versionText.width + 5), kScreenHeight - (versionText.GetHeight() + 3));
  versionText.Show(-1.0f);
  AddObject(&versionText);
  for (CQGlowButton* b : mainButtons) {
    b->enabled = 0;
    b->RefreshState();
  }

  BuildScript(section);
  if (theTrovApp().Verbose())
    progressLog.Show(-1.0f);
  else
    progressLog.Hide();

  if (shared) {
    reallocBound = ::BindButton(this, shared, &reallocList, "REALLOC_LIST") &&
                   ::BindButton(this, shared, &reallocOk, "REALLOC_OK");
    // Added even if binding failed; reallocBound is then false and ShowReallocation keeps both
    // hidden.
    AddObject(&reallocList);
    AddObject(&reallocOk);
  }
  ShowReallocation(false);

  InvalidateAll();
  SetAllFlags(0);
  Activate(true);
  FreeDefinition();
  // Nodes found in the tree point into it, so it is freed only after the buttons are bound and the
  // script is built.
  fileTree = qRdrFree(fileTree);

  // SetLoaded ignores a call that changes nothing, so the flag is first set the other way to force
  // the "still loading" layout through. That also replaces the enabled states
  // ShowReallocation(false) has just given the buttons.
  loaded = true;
  SetLoaded(false);

  // Draws and presents one whole frame by hand, so the briefing is on screen before BuildBriefing
  // goes on to start the script and the loader.
  qSndUpdate(1, 0);
  qTwoDBeginDraw();
  Run(qUtlFrameDelta());
  qTwoDEndDraw();
  qTwoDPresent();
}

CQBriefingDialog::~CQBriefingDialog() {
  BriefingStopVoice();
  // Detaches only its own progress object; one attached since by another dialog stays in place.
  if (BriefingCurrentProgress() == &progress) BriefingAttachProgress(nullptr);
  if (gBriefing == this) gBriefing = nullptr;
  // Locators and buttons are heap objects owned here. Each leaves the dialog's object list before
  // it is deleted, so the list never holds a dangling pointer.
  for (CQTwoDObject* l : locators) {
    RemoveObject(l);
    delete l;
  }
  for (CQGlowButton*& b : mainButtons) {
    RemoveObject(b);
    delete b;
    b = nullptr;
  }
}

CQGameType* CQBriefingDialog::Game() const { return MissionHost().GameType(); }

bool CQBriefingDialog::ShowMap(QRdrNode* section) {
  qImgAddSearchPath(kMapFolder);
  const char* pattern = nullptr;
  QRdrNode* key = section ? qRdrFindKeyAt(section, "MAP", 1) : nullptr;
  if (key) qRdrNodeString(key, &pattern);
  CQMissionMap* map = MapSelectLarge(pattern);
  if (!map || !map->image) return false;
  if (!mapView.owner) AddObject(&mapView);
  mapView.Show(-1.0f);
  mapView.SetPosition(0, 0);
  mapView.SetImage(map->image);
  mapView.SetFlags(mapView.flags | kQTwoDOnDemand);
  return true;
}

// Turns a section into script steps: the voice, then for each marker group a cue step with the
// group's index followed by one show step per locator, and a closing kBriefingNoCue. Groups of one
// and two entries give voice, cue 0, show, cue 1, show, show, closing cue. Without a SOUND name
// nothing is added, markers included.
void CQBriefingDialog::BuildScript(QRdrNode* section) {
  QRdrNode* sound = section ? qRdrFindKeyAt(section, "SOUND", 1) : nullptr;
  const char* name = nullptr;
  if (!sound || !qRdrNodeString(sound, &name) || !name) return;
  script.Add(std::make_unique<CQBriefingVoiceStep>(name));
  QRdrNode* markers = qRdrFindKeyAt(section, "MARKERS", 1);
  if (markers && markers->type == kQRdrList) {
    // A list's first slot holds its size; the elements follow.
    const int32_t count = qRdrListSize(markers) - 1;
    for (int32_t i = 0; i < count; ++i) {
      script.Add(std::make_unique<CQBriefingCueStep>(i));
      QRdrNode* marker = &markers->value.list[i + 1];
      // The cue step is already in the script, so a malformed group still uses up its index and
      // later groups keep theirs.
      if (marker->type != kQRdrList) continue;
      const int32_t entries = qRdrListSize(marker) - 1;
      // Each entry is two nodes: the kind and its parameter list.
      for (int32_t e = 0; e + 1 < entries; e += 2) {
        // With four nodes after the size slot, e = 0 reads slots 1 and 2, and e = 2 reads slots 3
        // and 4. A trailing kind without parameters is ignored.
        QRdrNode* kind = &marker->value.list[e + 1];
        const char* kindName = nullptr;
        if (!qRdrNodeString(kind, &kindName) || !kindName) continue;
        CQTwoDObject* locator = CreateLocator(kindName, &marker->value.list[e + 2]);
        if (!locator) continue;
        locator->SetBackground(composed, nullptr);
        AddObject(locator);
        locators.push_back(locator);
        script.Add(std::make_unique<CQBriefingShowStep>(locator));
      }
    }
  }
  script.Add(std::make_unique<CQBriefingCueStep>(kBriefingNoCue));
}

// ---- frames ------------------------------------------------------------------------------

void CQBriefingDialog::DrainProgress() {
  // The mission object keeps its own lines; both go into the log here, on
  // the main thread, before the list is drawn.
  const QMissionProgress mission = gUnload.Progress();
  // missionLinesSeen marks where the last frame stopped. With 7 lines of which 5 were seen, only
  // indices 5 and 6 are added.
  for (size_t i = missionLinesSeen; i < mission.lines.size(); ++i) progressLog.AddLineAtTopF("%s", mission.lines[i].c_str());
  missionLinesSeen = mission.lines.size();
  // The mission's fraction can raise the target but not lower it, so a lagging report does not
  // pull it back.
  if (mission.fraction > progress.Target()) progress.SetTarget(mission.fraction);
  for (const std::string& line : progress.TakeLines()) progressLog.AddLineAtTopF("%s", line.c_str());
  targetProgress = progress.Target();
}

// The loaded flag and the target are refreshed before the bar, so the bar moves on this frame's
// values. Keys are tested after the base class has run.
int CQBriefingDialog::Run(float seconds) {
  script.Advance(seconds);
  SetLoaded(gUnload.IsLoaded());
  DrainProgress();
  progressBar.SetValue(CQBriefingProgress::NextBarValue(progressBar.value, targetProgress, loaded));
  const int result = CQTwoDScreenDialog::Run(seconds);
  if (loaded) {
    if (qInGetKeyState(kBriefKeyLaunch) & 1) mainButtons[kBriefLaunch]->OnClick();
    if (qInGetKeyState(kBriefKeyLab) & 1) mainButtons[kBriefTrovLab]->OnClick();
  }
  if ((qInGetKeyState(kBriefKeySpace) & 1) || (qInGetKeyState(kBriefKeySkip) & 1)) {
    qInKbdFlush();
    SkipVoiceOver();
  }
  return result;
}

void CQBriefingDialog::SkipVoiceOver() { script.Skip(); }

// Acts only on a change, which lets Run call it every frame while the lance is assigned once per
// load. With no game, the sandbox button set is used.
void CQBriefingDialog::SetLoaded(bool nowLoaded) {
  if (nowLoaded == loaded) return;
  CQGameType* game = Game();
  const int type = game ? game->GetType() : kGameSandbox;
  const QBriefingButtons b = BriefingButtonsFor(type, nowLoaded);
  if (nowLoaded)
    dialogCursor.Show(-1.0f);
  else
    dialogCursor.Hide();
  for (int i = kBriefAbort; i < kBriefLoading; ++i) {
    // A clear hidden flag does not show a button again; it just leaves its visibility alone.
    // LOADING is outside this loop and handled below.
    if (b.hidden[i]) mainButtons[i]->Hide();
    mainButtons[i]->enabled = b.enabled[i] ? 1 : 0;
    mainButtons[i]->RefreshState();
  }
  if (b.clearSalvageVisited) salvageVisited = false;
  loaded = nowLoaded;
  if (!nowLoaded) mainButtons[kBriefLoading]->Show(-1.0f);
  if (nowLoaded) {
    mainButtons[kBriefLoading]->Hide();
    AssignLance(game, &availableItems, &reallocItems);
  }
  // Comes last because launching may replace the state this dialog belongs to.
  if (b.launchAtOnce) Launch();
}

void CQBriefingDialog::OnCommand(int id, int, int) {
  switch (id) {
    case kBriefAbort:
      script.Stop();
      // Before the load is done, abort just silences the script. Leaving waits for loaded, since
      // Exit will unload the mission.
      if (loaded) {
        aborted = true;
        replaceTop(kStateMain);
      }
      break;
    case kBriefLaunch:
      Launch();
      break;
    case kBriefTrovLab: {
      SkipVoiceOver();
      mainButtons[kBriefTrovLab]->OnMouseLeave();
      CQInventory* items = GatherAvailableItems(Game(), &availableItems);
      CQLabState::Push(CurrentPilot, items, false);
      break;
    }
    case kBriefReplay:
      script.Replay();
      break;
    case kBriefSalvage:
      SkipVoiceOver();
      mainButtons[kBriefSalvage]->OnMouseLeave();
      CQSalvageState::Push();
      salvageVisited = true;
      break;
    case kBriefReallocOk:
      ShowReallocation(false);
      break;
    default:
      break;
  }
}

// A refused campaign question returns with nothing changed, so the player stays in the briefing.
// Otherwise the outcome is the core state, or an unload and the main state.
void CQBriefingDialog::Launch() {
  CQGameType* game = Game();
  const int type = game ? game->GetType() : -1;
  if (type == kGameMultiplayer) {
    MpStart();
  } else if (type == kGameCampaign) {
    // The questions are fetched here only to learn whether any will be asked; if so, the cursor is
    // taken off the screen before they appear.
    if (!BriefingLaunchQuestions(game, salvageVisited).empty()) dialogCursor.RestoreBackground();
    if (!BriefingConfirmLaunch(game, salvageVisited)) return;
  }
  // A mission whose load failed is never launched.
  if (gUnload.LoadSucceeded() && gUnload.Launch()) {
    replaceTop(kStateCore);
    return;
  }
  // This path unloads directly: aborted stays false, so FinishAbort does nothing later.
  gUnload.UnloadMission(true);
  replaceTop(kStateMain);
}

// The panel appears only in a campaign, with its controls bound and items to hand out. With no
// items, a show request hides it and enables the main buttons; outside a campaign the request
// returns before touching anything.
void CQBriefingDialog::ShowReallocation(bool show) {
  CQGameType* game = Game();
  if (show && (!game || game->GetType() != kGameCampaign)) return;
  const bool shown = show && reallocBound && reallocItems.Count() > 0;
  for (CQGlowButton* b : mainButtons) {
    b->enabled = shown ? 0 : 1;
    b->RefreshState();
  }
  reallocList.showTonnage = false;
  reallocList.Refill();
  for (CQTwoDObject* o : {static_cast<CQTwoDObject*>(&reallocList), static_cast<CQTwoDObject*>(&reallocOk)}) {
    if (shown)
      o->Show(-1.0f);
    else
      o->Hide();
  }
  reallocList.enabled = shown ? 1 : 0;
  reallocOk.enabled = shown ? 1 : 0;
  InvalidateAll();
}

// Called from the state's Exit. The save and the item commit both happen while the mission is
// still loaded, and the cast skips the commit for other game types.
void CQBriefingDialog::FinishAbort() {
  if (!aborted) return;
  if (CurrentPilot) CurrentPilot->SaveCampaign(false);
  if (auto* campaign = dynamic_cast<CQCampaignGame*>(Game())) campaign->CommitMissionItems();
  gUnload.UnloadMission(true);
}

// ---- Load State --------------------------------------------------------------------------

namespace {
CQLoadState gLoadState;
}

CQState* LoadStateObject() { return &gLoadState; }

CQLoadState::CQLoadState() : CQDialogState("Load State", nullptr) {}

CQLoadState::~CQLoadState() {
  DeleteShow();
  // The dialog state's destructor deletes the briefing.
  m_briefing = nullptr;
}

void CQLoadState::DeleteShow() {
  if (m_show) m_show->Reset(false);
  delete m_show;
  m_show = nullptr;
}

int CQLoadState::Enter() {
  CQDialogState::Enter();
  if (CQGameType* game = MissionHost().GameType()) game->OpenMissionArchive();
  m_firstFrame = 1;
  CQGameType* game = MissionHost().GameType();
  if (game && game->GetType() == kGameCampaign && theTrovApp().PlaySlideShows())
    m_show = new CQFmvScript(nullptr, nullptr, platMainWindow());
  return 1;
}

// Steps through four situations told apart by m_show and m_firstFrame: load and start the show,
// play it, build the briefing, then run the dialog as usual.
int CQLoadState::Update() {
  if (m_show && m_firstFrame) {
    CQGameType* game = MissionHost().GameType();
    const char* name = game ? game->GetMissionName() : nullptr;
    if (name && m_show->Load("fmv.qrd", name) > 0) m_show->Start();
    m_firstFrame = 0;
    return 0;
  }
  if (m_show) {
    qInPoll(0);
    if (m_show->Update()) return 0;
    // Raised again so that the next call, now without a show, builds the briefing instead of
    // updating a dialog that does not exist yet.
    m_firstFrame = 1;
    DeleteShow();
    return 0;
  }
  if (!m_firstFrame) return CQDialogState::Update();
  BuildBriefing();
  return 0;
}

// The order matters: sounds and image paths must be ready for the dialog's constructor, and the
// loader thread starts last, when the progress object is attached.
void CQLoadState::BuildBriefing() {
  CQGameType* game = MissionHost().GameType();
  const char* dbName = TrovLibGetDatabaseName(game ? game->GetDatabase() : -1);
  if (!dbName) dbName = "";
  qSndSetDistanceUnit(DetailGetObjectLOD() == 2 ? 0.5f : 1.0f);
  qSndOpen(platMainWindow(), "sounds.qrd", VoiceCueRead);
  char path[256];
  std::snprintf(path, sizeof path, "qbd;qbd\\%s", dbName);
  qImgAddSearchPath(path);
  gUnload.Prepare();
  const char* mission = game ? game->GetMissionName() : "";
  char set[128];
  std::snprintf(set, sizeof set, "brief_%s%s", dbName, mission ? mission : "");
  m_soundSet = set;
  qSndLoadSet(set);
  DestroyDialog();
  m_briefing = new CQBriefingDialog(set);
  gBriefing = m_briefing;
  // Both pointers name one object. The base state owns it through m_dialog, so m_briefing is
  // cleared and never deleted.
  m_dialog = m_briefing;
  m_briefing->dialogCursor.Hide();
  m_briefing->InvalidateAll();
  m_briefing->Script().Start();
  gUnload.StartLoaderThread();
  m_firstFrame = 0;
}

void CQLoadState::Exit() {
  CQDialogState::Exit();
  if (m_briefing) m_briefing->FinishAbort();
  DestroyDialog();
  m_briefing = nullptr;
  gBriefing = nullptr;
  DeleteShow();
}

void CQLoadState::Suspend(int argument) { CQDialogState::Suspend(argument); }

void CQLoadState::Resume(int argument) {
  if (argument == kResumeFromLab && m_briefing) {
    CQGameType* game = MissionHost().GameType();
    // Must precede ShowReallocation, which decides by the number of items in reallocItems.
    SplitCampaignItems(game, &m_briefing->availableItems, &m_briefing->reallocItems);
    m_briefing->ShowReallocation(true);
    if (game && game->GetType() == kGameInstantAction) {
      // The lance list takes the slots' chassis: player first, then the
      // three lancemates; -1 where there is no slot.
      int chassis[kPlayerAndLancemates];
      for (int i = 0; i < kPlayerAndLancemates; ++i) {
        CQTrovSlot* slot = i < game->GetSlotCount() ? game->GetTrovSlot(i) : nullptr;
        chassis[i] = slot ? slot->chassis : -1;
      }
      if (auto* record = dynamic_cast<CQInstantActionGame*>(game)) {
        // The set-up screen's list: the commander first, the field base
        // second, then the three lancemates.
        record->allyChoices[0] = chassis[0];
        // Chassis {12, 7, -1, 3} leave allyChoices as 12, unchanged, 7, -1, 3.
        for (int i = 1; i < kPlayerAndLancemates; ++i) record->allyChoices[i + 1] = chassis[i];
      }
    }
    CQDialogState::Resume(1);
    return;
  }
  CQDialogState::Resume(argument);
}
