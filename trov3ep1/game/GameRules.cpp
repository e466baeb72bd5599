// The world rules the vehicles read: gravity, the jump-jet and throttle
// options, the player's name and whether the computer pilots run.
#include "Detail.h"
#include "GameState.h"
#include "GameType.h"
#include "Pilot.h"
#include "TrovApp.h"
#include "TrovInterp.h"
#include "plat_app.h"

bool GamePlainJumpJets() {
  CQGameType* game = CurrentPilot ? CurrentPilot->GetCurrent() : nullptr;
  return game ? game->AllowsJumpJetOption() : !DetailGetKX2JJets();
}

float GameWorldGravity() { return gTrovGravity; }

bool GameThrottleConst() { return DetailGetThrottleConst() != 0; }

const char* GamePlayerName() { return CurrentPilot ? CurrentPilot->Name() : nullptr; }

bool GameAiEnabled() {
  // Without the game's application (tools, tests) the computer pilots run.
  auto* app = dynamic_cast<CQTrovApp*>(PlatApp::Current());
  return !app || app->EnableAI() != 0;
}
