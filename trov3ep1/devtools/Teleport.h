// The teleport command and its dialog, the per-mission "location.qrd" of
// named places, and the placement dialog of the AI net editor.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ToolDialog.h"
#include "qmath.h"

class CQVehicle;
class CQWaynet;

constexpr int kTeleportNameMax = 59;

struct TeleportLocation {
  float x = 0, y = 0, z = 0;
  float yaw = 0;  // degrees
  char name[kTeleportNameMax + 1] = {};
  uint8_t deleted = 0;  // never written
  uint8_t save = 0;     // from the file or added in the dialog
};

// A name the file can hold: 1..59 characters, no quote, no control character.
bool TeleportNameValid(const char* name);
// Appends the entries of a location file, pair by pair, so two entries of
// one name keep their own values. Entries without a position of three
// numbers, or with a name the file could not hold again, are left out.
// False when the file cannot be read.
bool LocationFileRead(const char* path, std::vector<TeleportLocation>* out);
// The whole text of the file for the entries to keep.
std::string LocationFileText(const std::vector<TeleportLocation>& list);
// Writes "location.qrd" into the folder: the new text goes beside it first,
// the old file becomes "location.bak", then the new one takes its name. A
// failed write leaves the old file where it was. False on any failure.
bool LocationFileWrite(const std::string& folder, const std::vector<TeleportLocation>& list);

// Dialog 132.
class CQTeleportDialog : public CQToolDialog {
 public:
  CQTeleportDialog(std::vector<TeleportLocation>* list);
  bool OnInitDialog() override;
  void OnCommand(int32_t id, int32_t code) override;
  void DoDataExchange(CQToolExchange* exchange) override;

  float px = 0, py = 0, pz = 0, yawDegrees = 0;
  bool dirty = false;

 private:
  void ShowEntry(int index);
  void AddTypedName();
  void DeleteSelected();
  std::vector<TeleportLocation>* list_;
  bool typed_ = false;  // the combo's text was typed since the last choice
};

// Runs dialog 132 with the position and yaw (radians); on OK writes them
// back, reports whether the list changed, and returns true.
bool TeleportDialogRun(QVec3* position, float* yaw, std::vector<TeleportLocation>* list, bool* dirty);
// The whole command: read the file, build the list, run the dialog, place
// the viewed vehicle, rewrite the file when the list changed.
void TeleportCommand();

// What the command reaches of the running mission; tests stage their own.
struct TeleportWorld {
  CQVehicle* (*viewed)();
  bool (*position)(CQVehicle* vehicle, QVec3* out);
  CQWaynet* (*waynet)();
  void (*place)(CQVehicle* vehicle, const QVec3* position, float heading);
};
// Null restores the mission's own; returns the previous one.
TeleportWorld TeleportSetWorld(const TeleportWorld* world);

// ---- placement (dialog 141) ----

class CQPlacementDialog : public CQToolDialog {
 public:
  explicit CQPlacementDialog(int team);
  bool OnInitDialog() override;
  void OnCommand(int32_t id, int32_t code) override;
  void DoDataExchange(CQToolExchange* exchange) override;
  void OnDestroy() override;
  int Run();

  float px = 0, py = 0, pz = 0;
  float heading = 0;  // degrees while open, radians after closing
  int32_t team = 0;
  int32_t teamChoice = 2;  // 0 friendly, 1 enemy, 2 neutral
  std::string typeName;    // empty for "None"
  // The player's masks the team rules read; set by the caller.
  uint32_t friendMask = 0, enemyMask = 0;

  // The type names of the run: chassis names, then "vehicle.qrd" entries.
  static const std::vector<std::string>& TypeNames();
  // For tests: forgets the names so the next dialog builds them again.
  static void ResetTypeNames();

 private:
  void ChooseTeam(int choice);
  void FollowTeam();
};
