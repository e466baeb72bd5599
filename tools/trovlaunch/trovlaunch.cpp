// trovlaunch: plays the instant-action battle in the game's window (or
// headless without a display), from the game folder:
//   trovlaunch [pilot-name]
//   trovlaunch --sandbox dev1|dev2 [pilot-name]
// It starts the program to its main menu, launches the battle as the menu
// screens will once they are built (or, with --sandbox, the free game on a
// developers' database, which no screen asks for), and quits when the
// mission has closed.
#include <cstdio>
#include <cstring>
#include <string>

#include "GameType.h"
#include "launcher.h"
#include "plat_core.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: trovlaunch [pilot-name]\n       trovlaunch --sandbox dev1|dev2 [pilot-name]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  platSysSetCommandLine(1, argv);
  bool sandbox = false;
  SandboxChoice freeGame;
  int first = 1;
  if (argc > 1 && std::strcmp(argv[1], "--sandbox") == 0) {
    if (argc < 3) return usage();
    const std::string db = argv[2];
    if (db != "dev1" && db != "dev2") {
      std::fprintf(stderr, "trovlaunch: --sandbox wants dev1 or dev2, not %s\n", argv[2]);
      return 2;
    }
    sandbox = true;
    freeGame.database = db == "dev1" ? kDatabaseDev1 : kDatabaseDev2;
    first = 3;
  }
  if (argc > first + 1 || (argc == first + 1 && argv[first][0] == '-')) return usage();
  CQBattleLauncher app;
  if (!app.StartToMainState(100000)) {
    std::fprintf(stderr, "trovlaunch: the program did not reach its main menu\n");
    return 1;
  }
  BattleChoice choice;
  if (argc == first + 1) choice.pilot = freeGame.pilot = argv[first];
  choice.invincible = false;
  std::string why;
  if (!(sandbox ? app.BeginSandbox(freeGame, &why) : app.BeginBattle(choice, &why))) {
    std::fprintf(stderr, "trovlaunch: %s\n", why.c_str());
    app.Quit();
    return 1;
  }
  while (app.Pass())
    if (app.BattleClosed()) break;
  if (!sandbox) {
    const CQBattleLauncher::Kills k = app.BookedKills();
    std::printf("kills: player %d, lancemates %d, enemies %d\n", k.player, k.lancemates, k.enemies);
  }
  const int code = app.Quit();
  return code < 0 ? 1 : code;
}
