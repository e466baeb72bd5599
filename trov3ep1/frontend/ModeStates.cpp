/*
 * Leads the player from the main menu through the pilot screen to the Load State. Enter pushes the
 * pilot screen with this state's mode, and the answer comes back as the argument of Resume.
 * Training and standalone hand over right there; the campaign hands over in Update, once its slide
 * show has ended or if there is none.
 */
#include "ModeStates.h"

#include "FrontEndStates.h"
#include "Pilot.h"
#include "PilotState.h"
#include "TrovApp.h"
#include "TrovStates.h"
#include "CampaignGame.h"
#include "plat_core.h"
#include "qfmv.h"

namespace {

constexpr int kPopToMenu = 1, kPopQuiet = 0;

// The mode state is popped first, so that the replacement applies to the state beneath it.
void handOverToLoad() {
  CQTrovApp& app = theTrovApp();
  app.PopState(kPopQuiet);
  app.ReplaceState(app.GetState(kStateLoad), 0);
}

}  // namespace

int CQModeState::Enter() {
  CQDialogState::Enter();
  if (CQPilotState* pilots = PilotStateObject()) {
    pilots->SetRequestedMode(m_mode);
    theTrovApp().PushState(pilots, 0);
  }
  return 1;
}

// ---- campaign ---------------------------------------------------------------------------

CQCampaignState::CQCampaignState() : CQModeState("Campaign State", kPilotModeCampaign) {}

CQCampaignState::~CQCampaignState() { DeleteShow(); }

void CQCampaignState::DeleteShow() {
  if (m_show) m_show->Reset(false);
  delete m_show;
  m_show = nullptr;
}

void CQCampaignState::Resume(int argument) {
  if (argument == kPilotAccepted) {
    if (!CurrentPilot) return;
    CQGameType* record = CurrentPilot->GetCampaignGame();
    // Only mission index 1 starts the show; a campaign at index 2 goes on to loading at the next
    // Update.
    if (theTrovApp().PlaySlideShows() && record && record->GetMissionIndex() == 1) {
      DeleteShow();
      m_show = new CQFmvScript(nullptr, nullptr, platMainWindow());
      if (m_show->Load("fmv.qrd", "campaign") > 0) m_show->Start();
    }
    CQDialogState::Resume(1);
  } else if (argument == kPilotCancelled) {
    theTrovApp().PopState(kPopToMenu);
  }
}

int CQCampaignState::Update() {
  // Holds the state here while the show runs, which delays the hand-over.
  if (m_show && m_show->Update()) return 0;
  DeleteShow();
  handOverToLoad();
  return CQDialogState::Update();
}

void CQCampaignState::Exit() {
  DeleteShow();
  CQDialogState::Exit();
}

// ---- training and standalone ------------------------------------------------------------

void CQLessonState::Resume(int argument) {
  if (argument == kPilotAccepted) {
    CQDialogState::Resume(1);
    theTrovApp().PopState(kPopQuiet);
    // The mode number is used as the game type, so the two numberings must agree for training and
    // standalone.
    if (CurrentPilot) CurrentPilot->SetGameType(m_mode);
    theTrovApp().ReplaceState(theTrovApp().GetState(kStateLoad), 0);
  } else if (argument == kPilotCancelled) {
    CQDialogState::Resume(0);
    theTrovApp().PopState(kPopToMenu);
  }
}

void CQLessonState::OnEscape() { theTrovApp().PopState(kPopToMenu); }

CQState* CreateCampaignState() { return new CQCampaignState(); }
CQState* CreateTrainingState() { return new CQLessonState("Training State", kPilotModeTraining); }
CQState* CreateStandaloneState() { return new CQLessonState("Standalone State", kPilotModeStandalone); }
