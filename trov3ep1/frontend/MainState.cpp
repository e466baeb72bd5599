/*
 * Runs the main menu: the state builds a dialog of eight buttons from a definition file, and a
 * click or a hot key ends in Command, which pushes the matching screen state or asks to quit. The
 * screen states live in global pointers that Enter fills and Exit empties, so they are null while
 * the menu is not entered. Enter also turns requests pending in the application object into button
 * clicks, so a return from a game can lead straight to a screen. Still menus use a captured
 * backdrop and static buttons.
 */
#include "MainState.h"

#include "Detail.h"
#include "FrontEndStates.h"
#include "MultiplayerStates.h"
#include "Pilot.h"
#include "TrovApp.h"
#include "TrovUtil.h"
#include "qimg.h"
#include "qin.h"
#include "qloc.h"
#include "qnet.h"
#include "qrdr.h"
#include "qrndr.h"
#include "qsnd.h"
#include "qvid.h"

CQMainMenuDialog* gMainMenuDialog = nullptr;

CQState* gActionState = nullptr;
CQState* gPilotState = nullptr;
CQState* gCampaignState = nullptr;
CQState* gTrainingState = nullptr;
CQState* gStandaloneState = nullptr;
CQState* gGameOptionsState = nullptr;
CQState* gMultiplayerState = nullptr;
CQState* gCreditsState = nullptr;

namespace {

constexpr int kMsgGameName = 5;
constexpr int kScreenWidth = 640, kScreenHeight = 480;
constexpr int kCdMenuMode = 5;
// Resume arguments of a return from the vehicle lab.
constexpr int kResumeFromLab = 4, kResumeFromLabPilot = 5;

// The buttons' command ids in the order the menu builds them.
constexpr int32_t kBuildOrder[CQMainMenuDialog::kButtons] = {0, 5, 1, 2, 4, 3, 6, 7};

// Ties a command id to its control name in the MAINMENU section. Binding looks the button up by
// id, so this table need not follow kBuildOrder.
struct Binding {
  int32_t id;
  const char* control;
};
constexpr Binding kBindings[] = {{kMenuInstantAction, "INSTANTACTION"}, {kMenuNewCampaign, "NEWCAMPAIGN"},
                                 {kMenuMultiplayer, "MULTIPLAYER"},     {kMenuStandalone, "STANDALONE"},
                                 {kMenuOptions, "OPTIONS"},             {kMenuCredits, "CREDITS"},
                                 {kMenuQuit, "QUIT"},                   {kMenuTraining, "TRAINING"}};

// Hot keys (scan codes) in the order they are tested each frame.
struct HotKey {
  int32_t scanCode;
  int32_t id;
};
// The order decides when several keys are down: the first entry found wins, so options beats quit.
// Training has no hot key.
constexpr HotKey kHotKeys[] = {{0x18, kMenuOptions},       {0x2E, kMenuNewCampaign}, {0x32, kMenuMultiplayer},
                               {0x17, kMenuInstantAction}, {0x19, kMenuStandalone},  {0x10, kMenuQuit},
                               {0x13, kMenuCredits}};

constexpr int kSubStates = 8;
// Runs parallel to kOwnCreators and gCreators: one index must mean the same screen in all three.
// Slot 3, for example, pairs gTrainingState with CreateTrainingState.
CQState** const kSubStateSlots[kSubStates] = {&gActionState,     &gPilotState,       &gCampaignState,
                                              &gTrainingState,   &gStandaloneState,  &gGameOptionsState,
                                              &gMultiplayerState, &gCreditsState};
CQMainState::SubStateCreator const kOwnCreators[kSubStates] = {
    CreateActionState,     CreatePilotState,       CreateCampaignState,    CreateTrainingState,
    CreateStandaloneState, CreateGameOptionsState, CreateMultiplayerState, CreateCreditsState};
// Creators handed in from outside; a null entry means the one in kOwnCreators is used.
CQMainState::SubStateCreator gCreators[kSubStates] = {};

CQMainState gMainState;

}  // namespace

CQState* MainStateObject() { return &gMainState; }

// ---- menu button --------------------------------------------------------------------

void CQMainMenuButton::Update(float seconds) {
  aux.Update(seconds);
  CQTextButton::Update(seconds);
}

// The base class reads first because the second picture's offset is added to the button's own
// position. With the button at 100,200 and offsets 12 and -4, the picture lands at 112,196. A list
// of fewer than four items, or an offset that is no integer, counts as 0.
int CQMainMenuButton::ReadButtonDefinition(QRdrNode* node, CQTwoDDialog* dialog) {
  const int r = CQTextButton::ReadButtonDefinition(node, dialog);
  QRdrNode* value = qRdrFindKey(node, "AUXBITMAP");
  const char* name = nullptr;
  if (value && qRdrNodeString(value, &name) && name) {
    int32_t dx = 0, dy = 0;
    if (value->type == kQRdrList && qRdrListSize(value) >= 4) {
      const QRdrNode* items = value->value.list;
      if (items[2].type == kQRdrInt) dx = items[2].value.i;
      if (items[3].type == kQRdrInt) dy = items[3].value.i;
    }
    aux.LoadImage(name);
    aux.SetPosition(x + dx, y + dy);
    aux.Show(-1.0f);
  }
  return r;
}

void CQMainMenuButton::SetStatic(bool on) {
  if (on)
    aux.Hide();
  else
    aux.Show(-1.0f);
  CQTextButton::SetStatic(on);
}

// ---- menu dialog --------------------------------------------------------------------

CQMainMenuDialog::CQMainMenuDialog(CQMainState* state)
    : owner(state),
      buttons{CQMainMenuButton(kBuildOrder[0]), CQMainMenuButton(kBuildOrder[1]), CQMainMenuButton(kBuildOrder[2]),
              CQMainMenuButton(kBuildOrder[3]), CQMainMenuButton(kBuildOrder[4]), CQMainMenuButton(kBuildOrder[5]),
              CQMainMenuButton(kBuildOrder[6]), CQMainMenuButton(kBuildOrder[7])} {
  // Read once per dialog, so a changed setting shows when the menu is next built.
  const bool still = DetailGetFastMenu() != 0;
  qSndLoadSet("MENU");
  CdMusicPlay(qSndCdPickTrack("menu"), kCdMenuMode);

  qVidSetClearEnable(1);
  qImgAddSearchPath("qbd");
  // The buttons' ripples distort the back buffer.
  qRndrSetEffectTarget(qVidGetBackBufferPixels(), qVidGetBackBufferWidth(), qVidGetBackBufferHeight(),
                       qVidGetBackBufferPitch());

  loaded = Load("dialog.qrd", "MAINMENU", !still);
  if (loaded) {
    BindPrimitive(&backdrop, "BACKGROUND");
    for (const Binding& b : kBindings) BindButton(Button(b.id), b.control);

    if (CQWinFont* font = qImgWinFontFind("debug_font")) versionLine.SetFontRecord(font);
    const char* name = qLocText(kMsgGameName);
    versionLine.SetTextF("%s %s", name ? name : "", GetShortVersionText());
    const int height = versionLine.GetHeight();
    versionLine.SetPosition(kScreenWidth - (versionLine.width + 5), kScreenHeight - (height + 3));
    versionLine.Show(-1.0f);
    AddObject(&versionLine);

    if (!still) {
      BindPrimitive(&ticker, "TROV3TEXT");
    } else {
      // The capture has to come while the backdrop is still one of the dialog's objects;
      // afterwards the moving one is taken out.
      DialogCaptureBackdrop(this);
      RemoveObject(&backdrop);
      for (const Binding& b : kBindings) Button(b.id)->SetStatic(true);
    }
  }
  // Still menus draw each object once, when it changes.
  SetAllFlags(still ? kQTwoDOnDemand : 0);
  Activate(true);
  gMainMenuDialog = this;
}

CQMainMenuDialog::~CQMainMenuDialog() {
  qSndReleaseSet("MENU");
  qSndCdStop();
  // Cleared only when it still points here, so deleting an old dialog cannot wipe the pointer to a
  // newer one.
  if (gMainMenuDialog == this) gMainMenuDialog = nullptr;
}

CQMainMenuButton* CQMainMenuDialog::Button(int id) {
  // Searches by id because the array is in build order: index 1 holds id 5, not id 1.
  for (CQMainMenuButton& b : buttons)
    if (b.commandId == id) return &b;
  return nullptr;
}

void CQMainMenuDialog::OnCommand(int id, int, int) {
  if (owner) owner->Command(id);
}

// ---- Main State ---------------------------------------------------------------------

CQMainState::CQMainState() : CQDialogState("Main State", nullptr) {}

CQMainState::~CQMainState() { DestroySubStates(); }

void CQMainState::SetSubStateCreator(int slot, SubStateCreator create) {
  if (slot >= 0 && slot < kSubStates) gCreators[slot] = create;
}

// Deletes what a slot still holds before refilling it. A creator may return null: Push then
// ignores that screen's command.
void CQMainState::CreateSubStates() {
  for (int i = 0; i < kSubStates; ++i) {
    SubStateCreator create = gCreators[i] ? gCreators[i] : kOwnCreators[i];
    delete *kSubStateSlots[i];
    *kSubStateSlots[i] = create();
  }
}

// Nulls each slot, so the destructor can run this again after Exit.
void CQMainState::DestroySubStates() {
  for (CQState** slot : kSubStateSlots) {
    delete *slot;
    *slot = nullptr;
  }
}

// The sub-states must exist before the clicks further down, because a click pushes whatever its
// global slot holds and a null slot does nothing.
int CQMainState::Enter() {
  CQDialogState::Enter();
  auto* menu = new CQMainMenuDialog(this);
  m_dialog = menu;
  menu->InvalidateAll();
  CreateSubStates();
  menu->FreeDefinition();

  CQTrovApp& app = theTrovApp();
  auto click = [menu](int id) {
    if (CQMainMenuButton* b = menu->Button(id)) b->OnClick();
  };
  // Stands apart from the chain below, so multiplayer can be clicked together with one pending
  // request. Within the chain the first match wins and the others stay pending.
  if (app.NetworkOn() || qNetIsConnected()) click(kMenuMultiplayer);
  if (app.InstantActionPending()) {
    click(kMenuInstantAction);
    // Cleared after the click, unlike the two cases below, with the follow-up value passed back
    // unchanged.
    app.SetInstantActionPending(0, app.InstantActionFollowUp());
  } else if (app.MenuReentry()) {
    app.SetMenuReentry(0);
    click(kMenuTraining);
  } else if (app.CreditsPending()) {
    app.SetCreditsPending(0);
    click(kMenuCredits);
  }
  return 1;
}

int CQMainState::Update() {
  const int result = CQDialogState::Update();
  for (const HotKey& k : kHotKeys) {
    // Only bit 0 of the key state is tested. The key goes through the button's OnClick, the same
    // way Enter does it, and the break limits this to one key a frame.
    if (qInGetKeyState(k.scanCode) & 1) {
      if (CQMainMenuDialog* menu = Menu())
        if (CQMainMenuButton* b = menu->Button(k.id)) b->OnClick();
      break;
    }
  }
  return result;
}

void CQMainState::Exit() {
  CQDialogState::Exit();
  DestroyDialog();
  DestroySubStates();
}

void CQMainState::Suspend(int argument) { CQDialogState::Suspend(argument); }

void CQMainState::Resume(int argument) {
  // Both returns from the lab delete its pilot; any other argument leaves it alone.
  if (argument == kResumeFromLab || argument == kResumeFromLabPilot) PilotDelete("trovlab");
  // Still menus draw an object only when it changes, so after another screen covered the menu
  // everything must be marked for drawing.
  if (m_dialog) m_dialog->InvalidateAll();
  CQDialogState::Resume(argument);
}

void CQMainState::OnEscape() { theTrovApp().ConfirmQuit(); }

void CQMainState::Push(CQState* state) {
  // A screen not yet part of the program: the command has no effect.
  if (state) theTrovApp().PushState(state, 0);
}

// gPilotState is created with the rest, but no command here pushes it. Unknown ids do nothing.
void CQMainState::Command(int id) {
  switch (id) {
    case kMenuInstantAction:
      Push(gActionState);
      break;
    case kMenuMultiplayer:
      Push(gMultiplayerState);
      break;
    case kMenuOptions:
      Push(gGameOptionsState);
      break;
    case kMenuStandalone:
      Push(gStandaloneState);
      break;
    case kMenuNewCampaign:
      Push(gCampaignState);
      break;
    case kMenuTraining:
      Push(gTrainingState);
      break;
    case kMenuCredits:
      Push(gCreditsState);
      break;
    case kMenuQuit:
      theTrovApp().ConfirmQuit();
      break;
    default:
      break;
  }
}
