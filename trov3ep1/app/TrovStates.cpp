#include "TrovStates.h"

#include <cstdio>

#include "CoreState.h"
#include "Detail.h"
#include "DialogState.h"
#include "FrontEndStates.h"
#include "MainState.h"
#include "TrovApp.h"
#include "TrovLib.h"
#include "TrovUtil.h"
#include "qfmv.h"
#include "plat_core.h"
#include "qin.h"
#include "qloc.h"
#include "qrndr.h"
#include "qsnd.h"
#include "qvid.h"

namespace {

constexpr int kMsgGameName = 5;
constexpr int kMsgDatabaseCorrupt = 333;
const char* const kReaderArchive = "qbd\\reader.qbd";

// The CD's play mode after the attract show (until a mission picks another).
constexpr int kMissionMusicMode = 6;

// The attract show draws over the video layer's own screen rectangle.
void pointTargetsAtScreen() {
  QVidRect* screen = qVidGetScreenRect();
  qRndrSetTarget(qVidGetBackBufferPixels(), screen, qVidGetBitsPerPixel(), qVidGetBackBufferPitch());
  qRndrSetEffectTarget(qVidGetBackBufferPixels(), screen->right - screen->left, screen->bottom - screen->top,
                       qVidGetBackBufferPitch());
}

CQFmvScript* startShow(const char* name) {
  auto* show = new CQFmvScript(nullptr, nullptr, platMainWindow());
  if (show->Load("fmv.qrd", name) > 0) show->Start();
  return show;
}

CQAttractState gAttractState;
CQIntroState gIntroState;
CQExitState gExitState;
CQPreLabState gPreLabState;

}  // namespace

CQState* TrovStateTable(int id) {
  switch (id) {
    case kStateAttract:
      return &gAttractState;
    case kStateIntro:
      return &gIntroState;
    case kStateMain:
      return MainStateObject();
    case kStateExit:
      return &gExitState;
    case kStatePreLab:
      return &gPreLabState;
    case kStateCore:
      return CoreStateObject();
    case kStateLoad:
      return LoadStateObject();
    case kStatePause:
      return PauseStateObject();
    case kStateWin:
      return WinStateAsState();
    case kStateSalvage:
      return SalvageStateAsState();
    default:
      return nullptr;
  }
}

// ---- Attract ----------------------------------------------------------------------

CQAttractState::CQAttractState() { m_name = "Attract State"; }
CQAttractState::~CQAttractState() { delete m_show; }

int CQAttractState::Enter() {
  LogStateEntered(Name());
  pointTargetsAtScreen();
  if (theTrovApp().PlaySlideShows()) {
    qSndCdPause();
    m_show = startShow("ATTRACT");
  }
  return 1;
}

int CQAttractState::Update() {
  qInPoll(0);
  if (!m_show || !m_show->Update()) {
    theTrovApp().PopState(1);
    qSndCdResume(kMissionMusicMode);
  }
  return 0;
}

void CQAttractState::Exit() {
  if (m_show) m_show->Reset(0);
  delete m_show;
  m_show = nullptr;
}

// ---- Intro ------------------------------------------------------------------------

CQIntroState::CQIntroState() { m_name = "Intro State"; }
CQIntroState::~CQIntroState() { delete m_show; }

int CQIntroState::Enter() {
  LogStateEntered(Name());
  PointTargetsAtDisplay();
  if (!theTrovApp().LaunchIntoGame() && theTrovApp().PlaySlideShows()) m_show = startShow("INTRO");
  return 1;
}

int CQIntroState::Update() {
  qInPoll(0);
  if (m_show) {
    if (m_show->Update()) return 0;
    m_show->Reset(0);
    delete m_show;
    m_show = nullptr;
    return 0;
  }
  CQTrovApp& app = theTrovApp();
  if (TrovLibHasReaderArchive()) {
    app.ReplaceState(app.GetState(kStateNext), 0);
    return 0;
  }
  // The player is told which archive is missing or damaged, and the process
  // ends with a failure code.
  std::printf("Intro State: %s is missing or damaged\n", kReaderArchive);
  std::fflush(stdout);
  // The data message, then the archive's name (as the start-up names a
  // library it cannot load).
  char message[1024];
  const char* corrupt = qLocText(kMsgDatabaseCorrupt);
  std::snprintf(message, sizeof message, "%s\n\n%s", corrupt ? corrupt : "Cannot read required data.", kReaderArchive);
  const char* caption = qLocText(kMsgGameName);
  GameMessageBoxText(0, caption ? caption : "Trovlancer 3", message);
  app.SetExitCode(kTrovNoReaderArchive);
  app.ReplaceState(app.GetState(kStateExit), 0);
  return 0;
}

void CQIntroState::Exit() {
  // Normally the show is gone by now; a state change that cut it short
  // leaves it here.
  delete m_show;
  m_show = nullptr;
}

// ---- Exit -------------------------------------------------------------------------

CQExitState::CQExitState() { m_name = "Exit State"; }

int CQExitState::Enter() {
  LogStateEntered(Name());
  CQTrovApp& app = theTrovApp();
  app.ShutdownEngine();
  app.Deactivate();
  platMsgPostQuit(0);
  return 1;
}

// ---- Pre-Lab ----------------------------------------------------------------------

CQPreLabState::CQPreLabState() { m_name = "Pre-Lab State"; }

// The pilots and the lab come with their own screens; until then the state
// goes straight on to the Load State (which the engine ignores while there
// is none).
int CQPreLabState::Enter() {
  LogStateEntered(Name());
  return 1;
}

int CQPreLabState::Update() {
  CQTrovApp& app = theTrovApp();
  app.ReplaceState(app.GetState(kStateLoad), 0);
  return 0;
}
