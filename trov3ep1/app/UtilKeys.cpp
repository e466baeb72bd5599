#include "UtilKeys.h"

#include "TrovUtil.h"
#include "qin.h"

namespace {
void snapshot(int32_t) { ScreenShotTake(); }
}  // namespace

void BindViewCommands() {
  qInCmdSetHandler(kCmdCycleCam, ViewCommandHandler);
  qInCmdSetHandler(kCmdVModeToggle, ViewCommandHandler);
  qInCmdSetHandler(kCmdMessageToggle, ViewCommandHandler);
  qInCmdSetHandler(kCmdSnapshot, snapshot);
}

// The camera manager and the HUD's message window come with the mission's
// own code; until then only the resolution key acts.
void ViewCommandHandler(int32_t command) {
  if (command == kCmdVModeToggle) VideoModeCycle();
}
