// The battle launcher: the game program run in this process up to its main
// menu, then one instant-action battle set up and launched the way the
// pilot, set-up and briefing screens will (a pilot and its record, the
// mission archive and sounds, the image path, the mission loaded on the
// loader thread, the launch, the Core State), and closed the way the
// debriefing will (every vehicle's kills booked, the pilot saved, the
// mission unloaded, back to the Main State). It also launches the free game
// on a developers' database, which no screen of the game asks for: the
// pilot's sandbox record with the database set.
#pragma once

#include <string>
#include <vector>

#include "GameType.h"
#include "PhaseListener.h"
#include "TrovApp.h"

// What the set-up screen would choose.
struct BattleChoice {
  std::string pilot = "Launcher";
  int database = 0;
  int mission = 1;
  int chassis = 5;  // the player's, with its first configuration
  // Chassis ids; empty: two lancemates of the player's chassis.
  std::vector<int> lancemates;
  // Chassis ids, each with its first configuration; empty: six spread over
  // the chassis listing (every weight class among them).
  std::vector<int> enemies;
  // The player's vehicle takes no lasting harm (the developer flag).
  bool invincible = true;
};

// What a developer chooses for a free game.
struct SandboxChoice {
  std::string pilot = "DefaultPlayer";
  int database = kDatabaseDev1;  // the game's database id: dev1 or dev2
  int chassis = 5;   // the player's, with its first configuration
};

class CQBattleLauncher : public CQTrovApp {
 public:
  CQBattleLauncher();
  ~CQBattleLauncher() override;

  // Starts the program as its main() does, without the slide shows, and runs
  // passes until the Main State is current; false when the start-up failed
  // or the Main State did not come within the passes.
  bool StartToMainState(int maxPasses = 500);
  // One pass of the program's main loop; false once the program has quit.
  bool Pass();
  bool InMainState() const;
  bool InCoreState() const;
  // Sets the battle up and launches it; the Core State follows at the next
  // pass. False, with the reason, when it cannot be launched (nothing of the
  // mission is left loaded then).
  bool BeginBattle(const BattleChoice& choice, std::string* why);
  // The free game on the chosen database, its mission "default", launched
  // as the battle is; closed through the debriefing as well.
  bool BeginSandbox(const SandboxChoice& choice, std::string* why);
  // True once a begun battle was closed and the program is back at its menu.
  bool BattleClosed() const;
  // The pilot's instant-action kill counters after the close: player,
  // lancemates, enemies.
  struct Kills {
    int player = 0, lancemates = 0, enemies = 0;
  };
  Kills BookedKills() const { return m_booked; }
  // Asks the program to quit (the Exit State shuts the engine down) and runs
  // passes until it has; the exit code, or -1 when it did not quit.
  int Quit(int maxPasses = 100);

 private:
  // Closing the battle: called while the mission unloads, before its
  // vehicles go.
  class CloseListener : public CQPhaseListener {
   public:
    explicit CloseListener(CQBattleLauncher* owner) : m_owner(owner) {}
    int OnMissionUnload() override;

   private:
    CQBattleLauncher* m_owner;
  };
  void CloseBattle();
  // The briefing's part of a launch, for the pilot's current record: the
  // mission's archive and sounds, its images, the load and the launch.
  bool LaunchCurrent(CQGameType* record, const char* dbName, std::string* why);
  void leaveDebriefing();
  // Passes the debriefing stays up before the launcher takes its exit.
  static constexpr int kDebriefPasses = 30;

  CloseListener m_closer{this};
  std::string m_briefingSet;
  bool m_battleBegun = false;
  bool m_battleClosed = false;
  bool m_quit = false;
  bool m_started = false;
  int m_debriefPasses = 0;
  Kills m_booked;
};
