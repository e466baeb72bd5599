// The load/save dialog: picks a file name in a folder for saving or opening.
// A small modal chooser drawn over whatever screen shows, with its own frame
// loop; it lists the folder's files that match a pattern (names without
// extension, in the folder's order) and takes a typed name.
#pragma once

#include <cstdint>
#include <string>

#include "ScreenWidgets.h"
#include "ScrollList.h"

// Runs the dialog in save mode; true when accepted, with the typed name in
// buffer (length bytes at most). The buffer's content on entry is offered.
bool LoadSaveDialogSave(const char* folder, const char* pattern, char* buffer, int length);
// The same in open mode; on acceptance the buffer holds the name without extension.
bool LoadSaveDialogOpen(const char* folder, const char* pattern, char* buffer, int length);

class CQLoadSaveDialog;

// The name field: 25 characters at most, none of  : | \ < > / ? " *  (they
// cannot stand in a file name). Enter accepts the dialog, Escape cancels it.
class CQFileNameField : public CQTextField {
 public:
  static constexpr int kCapacity = 26;  // with the terminator
  static constexpr const char* kRefused = ":|\\<>/?\"*";

  explicit CQFileNameField(CQLoadSaveDialog* dialog);
  void OnClick() override;
  void OnEnter() override;
  void OnEscape() override;

  CQLoadSaveDialog* dialog;
};

// The matching files: row values are running numbers in the folder's order;
// choosing a row puts its name into the field and the caller's buffer.
class CQFileList : public CQScrollList {
 public:
  explicit CQFileList(CQLoadSaveDialog* dialog);
  void SendCommand(int a, int b) override;

  CQLoadSaveDialog* dialog;
};

class CQLoadSaveDialog : public CQTwoDScreenDialog {
 public:
  enum { kSave = 0, kOpen = 1 };

  CQLoadSaveDialog(const char* folder, const char* pattern, char* buffer, int length, int mode);
  ~CQLoadSaveDialog() override;

  void OnCommand(int id, int a, int b) override;
  // Runs frames until the player accepts or cancels; the accepted flag.
  bool RunModal();
  // Reads the folder into the list anew.
  void FillList();
  void Accept();
  void Cancel();
  // Puts a name into the field and the caller's buffer.
  void TakeName(const char* name);

  CQTwoDBitmap backdrop;  // the screen as it was when the dialog started
  CQTwoDBitmap loadBox;
  CQTextButton acceptButton{0}, cancelButton{1};
  CQFileNameField field{this};
  CQFileList files{this};
  std::string folder, pattern;
  char* buffer;
  int32_t length;
  int32_t mode;
  uint8_t accepted = 0, done = 0;
  int32_t frames = 0;
};

// Called at the start of every frame of a running chooser (tests drive the
// chooser through it); null for none.
using LoadSaveFrameHook = void (*)(CQLoadSaveDialog* dialog);
void LoadSaveDialogSetFrameHook(LoadSaveFrameHook hook);
