// trovlaunch: plays the instant-action battle in the game's window (or
// headless without a display), from the game folder:
//   trovlaunch [pilot-name]
// It starts the program to its main menu, launches the battle as the menu
// screens will once they are built, and quits when the battle has closed.
#include <cstdio>
#include <string>

#include "launcher.h"
#include "plat_core.h"

int main(int argc, char** argv) {
  platSysSetCommandLine(1, argv);
  if (argc > 2) {
    std::fprintf(stderr, "usage: trovlaunch [pilot-name]\n");
    return 2;
  }
  CQBattleLauncher app;
  if (!app.StartToMainState(100000)) {
    std::fprintf(stderr, "trovlaunch: the program did not reach its main menu\n");
    return 1;
  }
  BattleChoice choice;
  if (argc == 2) choice.pilot = argv[1];
  choice.invincible = false;
  std::string why;
  if (!app.BeginBattle(choice, &why)) {
    std::fprintf(stderr, "trovlaunch: %s\n", why.c_str());
    app.Quit();
    return 1;
  }
  while (app.Pass())
    if (app.BattleClosed()) break;
  const CQBattleLauncher::Kills k = app.BookedKills();
  std::printf("kills: player %d, lancemates %d, enemies %d\n", k.player, k.lancemates, k.enemies);
  const int code = app.Quit();
  return code < 0 ? 1 : code;
}
