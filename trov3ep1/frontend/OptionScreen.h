// What the option screens share: loading their section of "dlgOptions.qrd"
// over the main menu's running backdrop, and the name of a key-map path.
#pragma once

#include <cstdint>
#include <string>

class CQCycleButton;
class CQDialogBackdrop;
class CQTwoDScreenDialog;

// Points the screen effects at the back buffer, loads the file's section
// (keeping the drawn background unless menus are still), and takes over the
// main menu's backdrop when the menu exists, else binds BACKGROUND. True when
// the section was read.
bool ScreenLoadOverMenu(CQTwoDScreenDialog* dialog, const char* file, const char* section,
                        CQDialogBackdrop* backdrop);
// The same for a section of "dlgOptions.qrd".
bool OptionScreenLoad(CQTwoDScreenDialog* dialog, const char* section, CQDialogBackdrop* backdrop);

// The file name of a path without folder and extension ("keys\A.qrd" -> "A").
std::string KeyMapName(const char* path);

// Items of the option buttons: a message's text with a value; OFF 0 and ON
// 1; LOW 0, MEDIUM 1 and HIGH 2.
void OptionAddMessage(CQCycleButton* button, int32_t message, int32_t value);
void OptionFillOffOn(CQCycleButton* button);
void OptionFillLevels(CQCycleButton* button);
