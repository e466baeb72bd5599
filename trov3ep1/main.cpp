// trov3ep1: the game. The application object is made before any window
// exists and lives until main returns, so its teardown runs while every
// module it calls is still there (the engine's modules keep file-scope state
// that static destruction would take first).
#include "TrovApp.h"
#include "plat_app.h"

int main(int argc, char** argv) {
  CQTrovApp app;
  return platAppMain(argc, argv);
}
