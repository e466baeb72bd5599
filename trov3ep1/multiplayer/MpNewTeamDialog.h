// The new-team box of the Multiplayer State: a small box over the still
// lobby in which a player names and creates a team, or only picks a skin.
#pragma once

#include <cstdint>

#include "ScreenWidgets.h"

class CQMultiplayerNewTeamDialog;
class CQMultiplayerState;
struct QImage;

// The box's mode as the lobby asks for it: a new team sets all three, a skin
// choice only the skin list.
struct MpTeamBoxMode {
  bool newTeam = false;   // the name field is shown
  bool skinList = false;  // the skin list can change
  bool joinBox = false;   // the join check box is shown
};

class CQMpTeamNameField : public CQTextField {
 public:
  explicit CQMpTeamNameField(CQMultiplayerNewTeamDialog* dialog);
  void OnClick() override;
  void OnEnter() override;

  CQMultiplayerNewTeamDialog* dialog;
};

class CQMpSkinCycle : public CQCycleButton {
 public:
  explicit CQMpSkinCycle(CQMultiplayerNewTeamDialog* dialog) : CQCycleButton(2), dialog(dialog) {}
  void Step(int delta) override;
  void Select(int index) override;

  CQMultiplayerNewTeamDialog* dialog;
};

class CQMultiplayerNewTeamDialog : public CQTwoDScreenDialog {
 public:
  enum Command : int32_t { kAccept = 0, kCancel = 1, kSkinChanged = 2 };
  static constexpr int32_t kMsgTeamSetupError = 484, kMsgNeedTeamName = 485, kMsgTeamNameTaken = 486,
                           kMsgFirstSkin = 3543, kMsgFirstTeamName = 4096;
  static constexpr int kSkins = 8, kSides = 8, kTeamNames = 8;
  static constexpr int kNameCapacity = 26;  // 25 characters and the terminator

  explicit CQMultiplayerNewTeamDialog(CQMultiplayerState* owner);
  ~CQMultiplayerNewTeamDialog() override;

  // Opens over the lobby in the mode asked for.
  void Open(const MpTeamBoxMode& mode);
  void OnCommand(int id, int a, int b) override;
  void Accept();
  void Cancel();
  // The picture of the selected skin.
  void ShowSkin();

  int SelectedSkin() const { return skinList.Current() >= 0 ? skinList.CurrentValue() : 0; }
  int NewSide() const { return side; }
  const MpTeamBoxMode& Mode() const { return mode; }
  QImage* Captured() const { return captured; }
  bool Loaded() const { return loaded; }

  CQMultiplayerState* owner;
  bool loaded = false;
  CQTwoDBitmap backdrop;  // the lobby as it was when the box opened
  CQTwoDBitmap boxPanel;
  CQTwoDBitmap skinPicture;
  CQTextButton cancelButton{kCancel}, okButton{kAccept};
  CQMpTeamNameField nameField{this};
  CQTwoDCheckBox joinBox;
  CQMpSkinCycle skinList{this};

 private:
  // Back to the lobby: the box's capture released, the lobby's chat entry focused.
  void Close();

  MpTeamBoxMode mode;
  QImage* captured = nullptr;
  QImage* skinImage = nullptr;  // the library's skin picture in use
  int32_t side = 0;
};

// Which skins and sides the session's teams use, and whether a group has the name.
struct MpTeamsInUse {
  uint32_t skins = 0;  // bit n: skin n (1 .. 8)
  uint32_t sides = 0;  // bit n: side n (0 .. 7)
};
MpTeamsInUse MpTeamsInUseNow();
// The highest side no team has (0 when every side is taken).
int MpHighestFreeSide(uint32_t sidesUsed);
