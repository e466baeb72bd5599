// A text line in the game's console font "trov_string": the lines of the
// developer console and of the game shell's text windows.
#pragma once

#include "qtwod.h"

class CQFontTextLine : public CQTwoDText {
 public:
  CQFontTextLine(const char* text, int x, int y);
  // Takes the console font again (once the font table is loaded); false
  // while the font does not exist.
  bool ApplyFont();
};
