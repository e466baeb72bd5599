// The round's end in a multiplayer mission: the host's round-status
// announcements and the end sequence that books the pilot's totals.
#include "HudText.h"
#include "Mission.h"
#include "MissionLoad.h"
#include "MpMessages.h"
#include "MultiplayerGame.h"
#include "MultiplayerState.h"
#include "MultiplayerStates.h"
#include "Pilot.h"
#include "qloc.h"
#include "qnet.h"

namespace {

constexpr int kFadeCapture = 2;
constexpr float kFadeSeconds = 2.0f;
constexpr int32_t kMsgGameOverTime = 2474, kMsgGameOverScore = 2475;

}  // namespace

const char* MpRoundStatusText(int state) {
  switch (state) {
    case 1: return "No winner yet.\nWe are into Overtime, folks!";
    case 2: return "Round Over : We FINALLY have a winner";
    case 3: return qLocText(kMsgGameOverTime);
    case 4: return qLocText(kMsgGameOverScore);
    case 5: return "Round Over : No more enemies";
    case 6: return "Round Over : Base Destroyed";
    default: return nullptr;
  }
}

void MpOnRoundStatus(DPID sender, const MpRoundStatusMessage& m) {
  CQMultiplayerGame* game = MpCurrentGame();
  if (!game) return;
  game->statusSender = sender;
  gUnload.SetRoundClock(m.timeLeft, gUnload.RoundClockCountsDown());
  const int state = static_cast<int>(m.status & 7u);
  game->roundState = state;
  if (state == 0 || state == 7) return;
  if (state == 1) {
    if (game->overtimeAnnounced) return;
    game->overtimeAnnounced = 1;
  }
  const char* text = MpRoundStatusText(state);
  // The text is shown as it stands, never read as a format.
  HudMessagePrintTimed(kMpAnnounceSeconds, "%s", text ? text : "");
  if (state >= 2) {
    game->roundOver = 1;
    game->roundEndTime = MissionGetTime() + kMpRoundEndDelay;
  }
}

void MpEndRound() {
  // The end runs once: the in-mission layer stops with it.
  if (!MpIsActive()) return;
  CQMultiplayerGame* game = MpCurrentGame();
  if (game) {
    if (const CQMpPlayer* me = game->FindPlayer(qNetGetLocalPlayer())) {
      game->careerKills += me->kills;
      game->careerSuicides += me->suicides;
    }
  }
  // Written beside and renamed into place, so a failed write keeps the old file.
  if (CurrentPilot) CurrentPilot->Save();
  gFadeState.Start(MultiExitStateObject(), 0, 1, kFadeCapture, kFadeSeconds, 0, 0, 0);
  MpStop();
}

bool MultiplayerInMissionStarted() { return MpIsActive(); }
