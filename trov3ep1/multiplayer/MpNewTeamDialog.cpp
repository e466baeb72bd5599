/*
 * Drives the box through one opening at a time: Open takes a still of the screen as backdrop, sets
 * the controls for the mode asked and fills the skin list from what the session's teams leave
 * free. The OK button and Enter in the name field both end in Accept, which hands the result to
 * the lobby's functions. Accept (once the input passes) and Cancel go through Close, which returns
 * to the lobby panel and frees the still. The picture follows the skin list by way of ShowSkin.
 */
#include "MpNewTeamDialog.h"

#include <cstdio>
#include <string>

#include "MpConnectDialog.h"
#include "MpHostDialog.h"
#include "MpLobby.h"
#include "MultiplayerGame.h"
#include "MultiplayerState.h"
#include "TrovUtil.h"
#include "qimg.h"
#include "qloc.h"
#include "qnet.h"
#include "qvid.h"

// Without a game both masks stay 0, so everything counts as free. Skins outside 1 to 8 are passed
// over; skin 3 sets bit 3, the value 0x8.
MpTeamsInUse MpTeamsInUseNow() {
  MpTeamsInUse used;
  const CQMultiplayerGame* game = MpLobby().game;
  if (!game) return used;
  for (const auto& t : game->teams) {
    if (!t) continue;
    if (t->skin >= 1 && t->skin <= CQMultiplayerNewTeamDialog::kSkins) used.skins |= 1u << t->skin;
    used.sides |= 1u << t->Side();
  }
  return used;
}

// Searches from side 7 downwards: with sides 6 and 7 in use (0xC0) the answer is 5. A result of 0
// may mean that side 0 is free or that none is.
int MpHighestFreeSide(uint32_t sidesUsed) {
  for (int s = CQMultiplayerNewTeamDialog::kSides - 1; s >= 0; --s)
    if (!(sidesUsed & (1u << s))) return s;
  return 0;
}

// ---- the name field and the skin list ------------------------------------------------------

CQMpTeamNameField::CQMpTeamNameField(CQMultiplayerNewTeamDialog* owner) : dialog(owner) {
  SetMaxLength(CQMultiplayerNewTeamDialog::kNameCapacity);
  // The refused characters get the control class in this field's own editor. The cast keeps a
  // character above 127 from becoming a negative index.
  for (const char* c = kMpRefusedChars; *c; ++c) editor.classes[static_cast<unsigned char>(*c)] = kQTwoDCharControl;
}

void CQMpTeamNameField::OnClick() {
  CQTextField::OnClick();
  SetFocus(true);
}

void CQMpTeamNameField::OnEnter() {
  if (dialog) dialog->Accept();
}

// The base class steps first, so SelectedSkin already gives the new entry when the command reaches
// the dialog.
void CQMpSkinCycle::Step(int delta) {
  CQCycleButton::Step(delta);
  if (dialog) dialog->OnCommand(CQMultiplayerNewTeamDialog::kSkinChanged, 0, 0);
}

void CQMpSkinCycle::Select(int index) {
  CQCycleButton::Select(index);
  if (dialog) dialog->ShowSkin();
}

// ---- the box ---------------------------------------------------------------------------------

CQMultiplayerNewTeamDialog::CQMultiplayerNewTeamDialog(CQMultiplayerState* state) : owner(state) {
  // The captured lobby lies under everything the file adds.
  backdrop.SetFlags(kQTwoDOnDemand);
  AddObject(&backdrop);
  // When the definition does not load, loaded stays false and no control is bound, yet the dialog
  // is still activated.
  if (Load("dialog.qrd", "MULTIPLAYER_NEW_TEAM_DIALOG", true)) {
    loaded = true;
    BindPrimitive(&boxPanel, "BOX");
    BindPrimitive(&skinPicture, "SKIN_TEXTURES");
    BindButton(&cancelButton, "CANCEL_BUTTON");
    BindButton(&okButton, "OK_BUTTON");
    BindButton(&nameField, "NEW_TEAM_NAME_EDIT");
    BindButton(&joinBox, "JOIN_TEAM_CHECKBOX");
    BindButton(&skinList, "SKIN_LIST");
    FreeDefinition();
  }
  Activate(true);
}

// The bitmaps let go of their images before these go. The capture is the box's own and is freed;
// the skin picture came from qImgAcquire and is released.
CQMultiplayerNewTeamDialog::~CQMultiplayerNewTeamDialog() {
  nameField.SetFocus(false);
  backdrop.SetImage(nullptr);
  if (captured) qImgFree(captured);
  captured = nullptr;
  skinPicture.SetImage(nullptr);
  if (skinImage) qImgRelease(skinImage);
  skinImage = nullptr;
}

void CQMultiplayerNewTeamDialog::Open(const MpTeamBoxMode& asked) {
  mode = asked;
  if (captured) qImgFree(captured);
  qVidLockBackBuffer();
  captured = qVidCaptureBuffer(2);
  qVidUnlockBackBuffer();
  backdrop.SetImage(captured);
  backdrop.SetPosition(0, 0);
  backdrop.Show(-1.0f);

  if (mode.newTeam) {
    nameField.Show(-1.0f);
    nameField.SetFocus(true);
  } else {
    nameField.SetFocus(false);
    nameField.Hide();
  }
  skinList.SetEnabled(mode.skinList);
  if (mode.newTeam) {
    joinBox.Show(-1.0f);
    joinBox.SetChecked(true);
  } else {
    joinBox.Hide();
  }

  const MpTeamsInUse used = MpTeamsInUseNow();
  skinList.Clear();
  for (int s = 1; s <= kSkins; ++s) {
    // The skin number is stored as the item's value because the index shifts when skins are left
    // out: with skin 1 in use, index 0 is skin 2.
    if (used.skins & (1u << s)) continue;
    const char* name = qLocText(kMsgFirstSkin + s - 1);
    skinList.AddItem(name ? name : "", s);
  }
  if (skinList.Count() > 0) skinList.Select(0);
  // The side is fixed when the box opens; Accept passes on this value without searching again.
  side = MpHighestFreeSide(used.sides);
  // Needed when no skin is free: Select is not called then, and SelectedSkin gives 0.
  ShowSkin();

  std::string start;
  // Proposes the first of the eight stock names that no group has; when all are taken the field
  // starts empty.
  if (mode.newTeam)
    for (int i = 0; i < kTeamNames; ++i) {
      const char* name = qLocText(kMsgFirstTeamName + i);
      if (name && !qNetGroupNameExists(name)) {
        start = name;
        break;
      }
    }
  nameField.SetText(start.c_str());
  InvalidateAll();
}

void CQMultiplayerNewTeamDialog::ShowSkin() {
  char name[32];
  std::snprintf(name, sizeof name, "popup_box%d", SelectedSkin());
  QImage* image = qImgAcquire(name);
  // The new picture is in place before the old one is released, so the bitmap does not point at a
  // released image in between.
  skinPicture.SetImage(image);
  if (skinImage) qImgRelease(skinImage);
  skinImage = image;
  skinPicture.Invalidate();
}

void CQMultiplayerNewTeamDialog::OnCommand(int id, int, int) {
  switch (id) {
    case kAccept: Accept(); break;
    case kCancel: Cancel(); break;
    case kSkinChanged: ShowSkin(); break;
    default: break;
  }
}

// A refused name returns before Close, so the box stays open for another try. Trimming comes
// first, which makes a name of blanks count as empty.
void CQMultiplayerNewTeamDialog::Accept() {
  if (mode.newTeam) {
    const std::string name = MpTrimmed(nameField.GetText());
    if (name.empty()) {
      GameMessageBox(0, kMsgTeamSetupError, kMsgNeedTeamName);
      return;
    }
    if (qNetGroupNameExists(name.c_str())) {
      GameMessageBox(0, kMsgTeamSetupError, kMsgTeamNameTaken);
      return;
    }
    MpLobbyCreateTeam(name.c_str(), SelectedSkin(), joinBox.checked != 0, side);
  } else {
    MpLobbySetSkin(SelectedSkin());
  }
  Close();
}

void CQMultiplayerNewTeamDialog::Cancel() { Close(); }

void CQMultiplayerNewTeamDialog::Close() {
  nameField.SetFocus(false);
  if (owner) {
    MpLobbyPanelFocusChat(owner->LobbyPanel());
    owner->ShowPanel(CQMultiplayerState::kLobbyPanel, false);
  }
  // The backdrop drops the capture before it is freed, and the null pointer keeps the destructor
  // from freeing it again.
  backdrop.SetImage(nullptr);
  if (captured) qImgFree(captured);
  captured = nullptr;
}
