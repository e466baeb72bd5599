/*
 * Sets up the game's main window and passes its messages on to input, CD music and the engine
 * frame. The constructor reads the command line first and stores the options in the application
 * object and the detail settings, then creates the window, so the options hold even when creation
 * fails. The activation, focus and device handlers run the base behaviour before adding the game's
 * own step.
 */
#include "TrovFrame.h"

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "Detail.h"
#include "TrovApp.h"
#include "TrovUtil.h"
#include "qerr.h"
#include "qin.h"
#include "qloc.h"
#include "qsnd.h"

namespace {

// The first placement of the window: client size 640 x 480 at (0, 0).
constexpr int kClientWidth = 640;
constexpr int kClientHeight = 480;

// n is the option's length, so longer words match too: "-verbosely" counts as "-verbose". Upper
// and lower case differ.
bool startsWith(const std::string& word, const char* option, size_t n) {
  return word.size() >= n && std::strncmp(word.c_str(), option, n) == 0;
}

}  // namespace

QTrovCommandLine TrovParseCommandLine(const char* line) {
  QTrovCommandLine options;
  std::istringstream words(line ? line : "");
  std::string word;
  while (words >> word) {
    if (startsWith(word, "-nofmv", 6)) {
      options.noFmv = 1;
    } else if (startsWith(word, "-seasick", 8)) {
      options.seasick = 1;
    } else if (startsWith(word, "-cd", 3)) {
      options.cdGiven = 1;
      // Digits only, and never past the integer range: "-cdx" is track 0.
      long track = 0;
      // "-cd12x" gives 1, then 1 * 10 + 2 = 12, and stops at the x.
      for (size_t i = 3; i < word.size() && word[i] >= '0' && word[i] <= '9'; ++i) {
        track = track * 10 + (word[i] - '0');
        if (track > 0x7FFFFFFF) {
          track = 0x7FFFFFFF;
          break;
        }
      }
      // When "-cd" is given more than once, the last one sets the track.
      options.cdTrack = static_cast<int>(track);
    } else if (startsWith(word, "-noclutter", 9)) {
      options.noClutter = 1;
    } else if (startsWith(word, "-verbose", 8)) {
      options.verbose = 1;
    }
  }
  return options;
}

void TrovPlaceWindow(const PlatRect& work, int w, int h, int* x, int* y) {
  // The right and bottom edges come first so that a window too big for the work area keeps its top
  // left corner visible: with a width of 640 in an area from 0 to 600, x goes to -40 and then back
  // to 0.
  if (*x + w > work.right) *x = work.right - w;
  if (*y + h > work.bottom) *y = work.bottom - h;
  if (*x < work.left) *x = work.left;
  if (*y < work.top) *y = work.top;
}

CQTrovFrame::CQTrovFrame() : CQGameFrame("trov3") {
  CQTrovApp& app = theTrovApp();
  const QTrovCommandLine options = TrovParseCommandLine(platSysCommandLine());
  if (options.noFmv) app.SetPlaySlideShows(0);
  if (options.seasick) DetailSetFastMenu(1);
  if (options.cdGiven) app.SetCdTrack(options.cdTrack);
  if (options.noClutter) app.SetNoClutter(1);
  if (options.verbose) app.SetVerbose(1);
  qInSetMouseCoopLevel(static_cast<uint32_t>(app.MouseCoopLevel()));

  int x = 0, y = 0;
  TrovPlaceWindow(platDesktopWorkArea(), kClientWidth, kClientHeight, &x, &y);
  // The error layer and the title both need the window, so a failed creation ends the constructor
  // here.
  if (!Create("Trov3Ep1Class", qAppCompanyName().c_str(), kClientWidth, kClientHeight, x, y)) return;
  qErrInit(Window(), kQErrLevel, nullptr);
  const char* title = qLocText(5);
  if (title) platWindowSetTitle(Window(), title);
}

void CQTrovFrame::OnActivate(int state, bool minimised) {
  CQGameFrame::OnActivate(state, minimised);
  // Keys pressed while another program had the focus do not reach the game.
  if (state != 0) qInKbdFlush();
}

void CQTrovFrame::OnSetFocus() {
  PlatFrame::OnSetFocus();
  qInResume();
}

void CQTrovFrame::OnKillFocus() {
  PlatFrame::OnKillFocus();
  qInSuspend();
}

// The engine frame's video re-sync on size and move does not run for this window.
void CQTrovFrame::OnSize(int kind, int w, int h) { PlatFrame::OnSize(kind, w, h); }
void CQTrovFrame::OnMove(int x, int y) { PlatFrame::OnMove(x, y); }

void CQTrovFrame::OnDeviceChange(uint32_t event, uint32_t type) {
  PlatFrame::OnDeviceChange(event, type);
  // Going through CdMusicPlay records the track and mode even while the music is off, so turning
  // the volume up later starts them.
  if (event == 0x8000 && type == 1 && qSndCdTrackCount() > 0) CdMusicPlay(1, 3);
}

intptr_t CQTrovFrame::OnRegistered(uint32_t id, uintptr_t w, intptr_t l) {
  // The id is asked for at run time and so cannot be a case label. Returning 0 ends the handling
  // here; other ids go on to the engine frame.
  if (id == platSysInstanceMessage()) {
    // A second copy was started: this one comes to the front instead.
    if (platWindowIsMinimised(Window())) platWindowShow(Window(), PlatShow::Restore);
    platWindowToFront(Window());
    return 0;
  }
  return CQGameFrame::OnRegistered(id, w, l);
}
