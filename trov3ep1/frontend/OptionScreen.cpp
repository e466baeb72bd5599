/*
 * Lets option screens load over the main menu with its backdrop running on, and supplies helpers
 * for their cycle buttons and key-map names.
 */
#include "OptionScreen.h"

#include "Detail.h"
#include "MainState.h"
#include "qloc.h"
#include "qrndr.h"
#include "qvid.h"

bool ScreenLoadOverMenu(CQTwoDScreenDialog* dialog, const char* file, const char* section,
                        CQDialogBackdrop* backdrop) {
  // The buttons' ripples distort the back buffer.
  qRndrSetEffectTarget(qVidGetBackBufferPixels(), qVidGetBackBufferWidth(), qVidGetBackBufferHeight(),
                       qVidGetBackBufferPitch());
  const bool still = DetailGetFastMenu() != 0;
  const bool loaded = dialog->Load(file, section, !still);
  // Runs even when the section failed to load; the caller learns of that from the result.
  if (gMainMenuDialog) {
    // The background runs on from where the menu's was.
    dialog->AddObject(backdrop);
    backdrop->Assign(gMainMenuDialog->backdrop);
  } else {
    dialog->BindPrimitive(backdrop, "BACKGROUND");
  }
  return loaded;
}

bool OptionScreenLoad(CQTwoDScreenDialog* dialog, const char* section, CQDialogBackdrop* backdrop) {
  return ScreenLoadOverMenu(dialog, "dlgOptions.qrd", section, backdrop);
}

std::string KeyMapName(const char* path) {
  std::string name = path ? path : "";
  // The folder goes first, so a dot in it cannot cut the name: "keys.old/A" gives "A". Only the
  // last dot counts after that, so "my.set.qrd" gives "my.set".
  const size_t slash = name.find_last_of("\\/");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

// A missing text still adds an item, with an empty label, so the value remains selectable.
void OptionAddMessage(CQCycleButton* button, int32_t message, int32_t value) {
  const char* text = qLocText(message);
  button->AddItem(text ? text : "", value);
}

void OptionFillOffOn(CQCycleButton* button) {
  OptionAddMessage(button, 32, 0);  // Off
  OptionAddMessage(button, 33, 1);  // On
}

void OptionFillLevels(CQCycleButton* button) {
  OptionAddMessage(button, 64, 0);  // Low
  OptionAddMessage(button, 57, 1);  // Medium
  OptionAddMessage(button, 56, 2);  // High
}
