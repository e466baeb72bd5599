/*
 * Halts a mission behind a pause menu. Enter darkens the picture in steps, then builds a dialog
 * that stops the playing sounds and uses a captured still as its background. The dialog owns the
 * sound snapshot and the active groups until resuming puts them back, or quitting or the
 * destructor frees them. Quitting leads to the main state or, for instant action, through a fade
 * to the win state.
 */
#include "PauseState.h"

#include "CampaignGame.h"
#include "FrontEndStates.h"
#include "GameState.h"
#include "GameType.h"
#include "MissionLoad.h"
#include "TrovApp.h"
#include "TrovStates.h"
#include "qimg.h"
#include "qrdr.h"
#include "qrndr.h"
#include "qsnd.h"
#include "qvid.h"

namespace {

constexpr int kGameTraining = 4, kGameStandalone = 5;
constexpr float kQuitFadeSeconds = 2.0f;

CQPauseState gPauseState;

CQGameType* game() { return MissionHost().GameType(); }
int gameTypeId() {
  CQGameType* g = game();
  return g ? g->GetType() : -1;
}

// Without a game the type is -1, so no replay is offered.
bool replayOffered(int type) { return type == kGameCampaign || type == kGameInstantAction || type == kGameStandalone; }

// Halves every colour channel of a 16-bit 5-6-5 picture.
void darkenPixels(uint16_t* pixels, int width, int height, int pitchBytes) {
  if (!pixels || width <= 0 || height <= 0 || pitchBytes <= 0) return;
  for (int y = 0; y < height; ++y) {
    // The pitch is in bytes and may exceed twice the width, so each row is found from the byte
    // address.
    uint16_t* row = reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(pixels) + static_cast<size_t>(y) * pitchBytes);
    // The shift moves the low bit of one channel into the top of the next, and the mask clears
    // those bits. White 0xFFFF becomes 0x7FFF, then 0x7BEF: 31,63,31 turns into 15,31,15.
    for (int x = 0; x < width; ++x) row[x] = static_cast<uint16_t>((row[x] >> 1) & 0x7BEF);
  }
}

void replaceByMain() {
  CQTrovApp& app = theTrovApp();
  app.ReplaceState(app.GetState(kStateMain), 0);
}

}  // namespace

CQState* PauseStateObject() { return &gPauseState; }

// ---- dialog --------------------------------------------------------------------------------

CQPauseDialog::CQPauseDialog(CQPauseState* state) : owner(state) {
  // Taken before the MENU set is loaded, so the snapshot holds the mission's sounds and not the
  // menu's.
  snapshot = qSndSnapshotPlaying();
  qSndStopSnapshot(snapshot);
  groups = qSndGroupsTakeActive();

  qRndrSetEffectTarget(qVidGetBackBufferPixels(), qVidGetBackBufferWidth(), qVidGetBackBufferHeight(),
                       qVidGetBackBufferPitch());
  still.SetImage(qVidCaptureBuffer(1));
  // Marked as owned only when the capture returned a picture; the destructor releases it.
  still.owned = still.image ? 1 : 0;
  still.SetPosition(0, 0);
  AddObject(&still);

  qSndLoadSet("MENU");
  if (Load("dlgPause.qrd", "PAUSEDIALOG", true)) {
    BindPrimitive(&caption, "PAUSETEXT");
    BindButton(&quit, "QUIT");
    BindButton(&resume, "RESUME");
    BindButton(&options, "OPTIONS");
    // The button joins the dialog only if the game type allows a replay and the definition has the
    // control.
    if (replayOffered(gameTypeId())) replayBound = BindButton(&replay, "REPLAY");
    for (CQTwoDObject* o : {static_cast<CQTwoDObject*>(&quit), static_cast<CQTwoDObject*>(&resume),
                            static_cast<CQTwoDObject*>(&options)})
      AddObject(o);
    if (replayBound) AddObject(&replay);
  }
  FreeDefinition();
  SetAllFlags(0);
  Activate(true);
}

CQPauseDialog::~CQPauseDialog() {
  qSndReleaseSet("MENU");
  RemoveObject(&still);
  still.ReleaseImage();
  // A pause left by a state change keeps nothing of the mission's sounds.
  if (snapshot) qSndFreeSnapshot(snapshot);
  if (groups) qSndGroupsFreeActive(groups);
}

void CQPauseDialog::OnCommand(int id, int, int) {
  // Read up front, before a pop or an unload can change the current game.
  const int type = gameTypeId();
  CQTrovApp& app = theTrovApp();
  switch (id) {
    case kPauseResume:
      qSndResumeSnapshot(snapshot);
      qSndFreeSnapshot(snapshot);
      // Nulled, like groups below, so the destructor does not free it a second time.
      snapshot = nullptr;
      qSndGroupsPutActive(groups);
      groups = nullptr;
      app.PopState(kResumeFromPause);
      break;
    case kPauseQuit:
      qSndFreeSnapshot(snapshot);
      snapshot = nullptr;
      qSndGroupsFreeActive(groups);
      groups = nullptr;
      // From here on no member is used, since leaving the state destroys this dialog.
      app.PopState(0);
      if (type == kGameCampaign) {
        if (auto* campaign = dynamic_cast<CQCampaignGame*>(game())) {
          // The campaign's items are committed and its slots reset before the mission is unloaded.
          campaign->CommitMissionItems();
          campaign->ResetSlots();
        }
        replaceByMain();
        gUnload.UnloadMission(true);
      } else if (type == kGameInstantAction) {
        CQState* win = app.GetState(kStateWin);
        gFadeState.Start(win ? win : &gMissionWinState, 2, 1, 0, kQuitFadeSeconds, 0, 0, 0);
      } else {
        // Makes CQMainState::Enter click the training button, so it must be set before the main
        // state takes over.
        if (type == kGameTraining) app.SetMenuReentry(1);
        replaceByMain();
        gUnload.UnloadMission(true);
      }
      break;
    case kPauseOptions:
      if (owner) owner->OpenOptions();
      break;
    case kPauseReplay:
      // The snapshot and groups are left for the destructor to free.
      app.PopState(0);
      gUnload.Replay();
      break;
    default:
      break;
  }
}

// ---- state ---------------------------------------------------------------------------------

CQPauseState::CQPauseState() : CQDialogState("Pause State", nullptr) {}

CQPauseState::~CQPauseState() {
  delete m_options;
  m_options = nullptr;
}

// Each pass halves what the last one left: a red of 31 goes to 15, 7 and 3 in three passes. Enter
// turns buffer swapping off beforehand, so the passes can build on each other.
void CQPauseState::Darken() {
  for (int frame = kPauseDarkenFrames; frame > 0; --frame) {
    qVidLockBackBuffer();
    darkenPixels(qVidGetBackBufferPixels(), qVidGetBackBufferWidth(), qVidGetBackBufferHeight(),
                 qVidGetBackBufferPitch());
    qVidUnlockBackBuffer();
    qVidPresent(nullptr, nullptr, 1, 1);
    ++m_darkened;
  }
}

int CQPauseState::Enter() {
  CQDialogState::Enter();
  m_savedBufferSwap = qVidSetBufferSwap(0);
  qTwoDSetDoubleBuffered(false);
  m_darkened = 0;
  // Must precede the dialog, whose constructor captures the picture as its background.
  Darken();
  DestroyDialog();
  m_dialog = new CQPauseDialog(this);
  return 1;
}

void CQPauseState::Exit() {
  CQDialogState::Exit();
  DestroyDialog();
  delete m_options;
  m_options = nullptr;
}

void CQPauseState::OnEscape() {
  // Takes the resume button's path, so the sounds come back as well.
  if (m_dialog) m_dialog->OnCommand(kPauseResume, 0, 0);
}

void CQPauseState::OpenOptions() {
  // Created on first use and kept for later openings until Exit deletes it.
  if (!m_options) m_options = CreateGameOptionsState();
  if (m_options) theTrovApp().PushState(m_options, 0);
}
