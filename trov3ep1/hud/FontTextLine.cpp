#include "FontTextLine.h"

#include "qimg.h"

CQFontTextLine::CQFontTextLine(const char* text, int x, int y) : CQTwoDText(text, x, y) { ApplyFont(); }

bool CQFontTextLine::ApplyFont() {
  // Without the font the line keeps the stock one, so it still shows.
  CQWinFont* found = qImgWinFontFind("trov_string");
  if (!found) return false;
  SetFontRecord(found);
  return true;
}
