// The front-end screen states the main menu owns while it is entered. Each
// is made by its creator and kept in its global pointer until the Main
// State leaves; a creator returns null while its screen is not part of the
// program, and the menu then leaves that command without effect.
#pragma once

class CQState;

CQState* CreateActionState();
CQState* CreatePilotState();
CQState* CreateCampaignState();
CQState* CreateTrainingState();
CQState* CreateStandaloneState();
CQState* CreateGameOptionsState();
CQState* CreateCreditsState();

// The game options screen's two sub-screens, made when it is made and
// deleted with it: graphics and audio options (parent: the game options
// state) and the controls configuration.
class CQGameOptionsState;
CQState* CreateGfxOptionsState(CQGameOptionsState* parent);
CQState* CreateControlsState();

extern CQState* gActionState;
extern CQState* gPilotState;
extern CQState* gCampaignState;
extern CQState* gTrainingState;
extern CQState* gStandaloneState;
extern CQState* gGameOptionsState;
extern CQState* gMultiplayerState;
extern CQState* gCreditsState;

// The Load State (the briefing while the mission loads).
CQState* LoadStateObject();
// The Pause State of a single-player mission.
CQState* PauseStateObject();
// The Win State (the debriefing after a mission).
CQState* WinStateAsState();
// The Salvage State, pushed by the briefing.
CQState* SalvageStateAsState();

// The briefing screen's loading progress: a progress line and the bar's fraction.
void BriefingProgressLine(const char* text);
void BriefingSetProgress(float fraction);
// The quit box of a multiplayer mission: the Core State builds it when it is
// entered in a multiplayer game, opens it on Escape (a second Escape changes
// nothing), runs it every frame (it draws and answers only while open) and
// deletes it when it leaves. All take null as "no box".
class CQMessageDialog;
CQMessageDialog* MessageDialogCreate();
void MessageDialogOpen(CQMessageDialog* box);
void MessageDialogRun(CQMessageDialog* box, float seconds);
bool MessageDialogIsOpen(const CQMessageDialog* box);
void MessageDialogDelete(CQMessageDialog* box);
