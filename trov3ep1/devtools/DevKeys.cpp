/*
 * Turns Ctrl+Shift key presses into developer commands. DevConsoleDraw drives the work: it polls
 * the keys, then updates the game editor and last the tool dialogs, so the effect of a key is in
 * place before the other two run. DevKeysPoll passes the command of each pressed row to
 * DevCommand. The poll stops at once unless DevKeysEnabled allows it, but DevCommand makes no such
 * check itself.
 */
#include "DevKeys.h"

#include <cstdlib>
#include <cstring>
#include <iterator>

#include "AiParamEditor.h"
#include "DebugDialogs.h"
#include "DevTools.h"
#include "GameEditor.h"
#include "HudText.h"
#include "MissionServices.h"
#include "Teleport.h"
#include "ToolDialog.h"
#include "Trov.h"
#include "promote1.h"
#include "qin.h"

namespace {

// Scan codes of the letters used.
const DevKeyRow kDevKeys[] = {
    {0x21, 138, "F: frame-rate counter"},
    {0x1F, 139, "S: statistics overlay"},
    {0x2E, 140, "C: change the player's chassis"},
    {0x30, 145, "B: command 145 of the key map"},
    {0x2F, 146, "V: hand the camera to an AI vehicle"},
    {0x26, 156, "L: command 156 of the key map"},
    {0x14, 157, "T: teleport"},
    {0x12, 162, "E: game editor"},
    {0x19, 165, "P: AI parameter editor"},
};

// -1 means the environment has not been read yet; after that it is 0 or 1.
int gEnabled = -1;

void changeChassis() {
  CQTrov* trov = TrovFromVehicle(MissionServices().PlayerVehicle());
  const int chassis = ChassisListDialogRun(TrovChassisId(trov));
  // -1 is a cancelled dialog, and without a trov there is nothing to apply the choice to.
  if (chassis != -1 && trov) TrovChangeChassis(trov, chassis);
}

bool gInvincible = false;

}  // namespace

bool DevMenuInvincible() { return gInvincible; }
void DevMenuSetInvincible(bool on) { gInvincible = on; }

const DevKeyRow* DevKeyTable(int* count) {
  if (count) *count = static_cast<int>(std::size(kDevKeys));
  return kDevKeys;
}

bool DevKeysEnabled(bool reread) {
  if (gEnabled < 0 || reread) {
    const char* value = std::getenv("TROV_DEVELOPER");
    gEnabled = value && std::strcmp(value, "1") == 0 ? 1 : 0;
  }
  return gEnabled == 1;
}

bool DevCommand(int32_t command) {
  switch (command) {
    case 138:
    case 139:
      return HudDeveloperCommand(command);
    case 140:
      changeChassis();
      return true;
    case 146:
      PickCameraVehicle();
      return true;
    case 157:
      TeleportCommand();
      return true;
    case kCmdGameEditor:
      // Entering twice would push a second key map and overwrite the remembered HUD state with the
      // already hidden one.
      if (!GameEditorActive()) GameEditorEnter();
      return true;
    case 165:
      AiParamEditorOpen();
      return true;
    case 145:
    case 156:
      // Owned by whichever area binds a handler for them.
      return qInCmdInvoke(command) != 0;
    default:
      return false;
  }
}

void DevKeysPoll() {
  if (!DevKeysEnabled()) return;
  // The modifiers and the scan code form one key value, and bit 0 of its state marks a press in
  // the latest poll.
  for (const DevKeyRow& row : kDevKeys)
    if (qInGetKeyState(kQInCtrl | kQInShift | row.scan) & 1) DevCommand(row.command);
}

// ---- what the HUD asks of the developer console ----

void DevConsoleTextSetup() { EditorOverlay().SetupFont(); }

void DevConsoleDraw(float) {
  DevKeysPoll();
  GameEditorUpdate();
  ToolDialogsFrame();
}
