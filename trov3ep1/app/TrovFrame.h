// The game's main window and its command line.
#pragma once

#include <cstdint>

#include "plat_core.h"
#include "qGameFrame.h"

// The options of a command line, each recognised by its first characters:
// "-nofmv" (6), "-seasick" (8), "-cd" (3) with the track after it, "-noclutter"
// (9), "-verbose" (8). Other words are ignored.
struct QTrovCommandLine {
  int noFmv = 0;
  int seasick = 0;
  int cdGiven = 0;
  int cdTrack = 0;  // decimal digits after "-cd"; 0 when none
  int noClutter = 0;
  int verbose = 0;
};
QTrovCommandLine TrovParseCommandLine(const char* line);

// Places an outer window of w x h at (*x, *y) inside the work area: moved
// left or up when it passes the right or bottom edge, then right or down when
// it starts before the left or top edge.
void TrovPlaceWindow(const PlatRect& work, int w, int h, int* x, int* y);

class CQTrovFrame : public CQGameFrame {
 public:
  CQTrovFrame();
  static const char* RuntimeClassName() { return "CQTrovFrame"; }
  bool Created() const { return Window() != nullptr; }

  void OnActivate(int state, bool minimised) override;
  void OnSetFocus() override;
  void OnKillFocus() override;
  void OnSize(int kind, int w, int h) override;
  void OnMove(int x, int y) override;
  void OnDeviceChange(uint32_t event, uint32_t type) override;
  intptr_t OnRegistered(uint32_t id, uintptr_t w, intptr_t l) override;
};
