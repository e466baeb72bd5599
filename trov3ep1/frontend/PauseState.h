// The pause screen of a single-player mission: the game's last frame,
// darkened and still, under a small menu (resume, quit, options, replay).
#pragma once

#include "DialogState.h"
#include "ScreenWidgets.h"
#include "qtwod.h"

struct QSndSnapshot;
struct QSndGroupPlays;

enum PauseCommand { kPauseResume = 0, kPauseQuit = 1, kPauseOptions = 2, kPauseReplay = 3 };
constexpr int kResumeFromPause = 8;
// Frames of the darkening at the start of a pause.
constexpr int kPauseDarkenFrames = 4;

class CQPauseState;

class CQPauseDialog : public CQTwoDScreenDialog {
 public:
  explicit CQPauseDialog(CQPauseState* owner);
  ~CQPauseDialog() override;
  CQPauseDialog(const CQPauseDialog&) = delete;
  CQPauseDialog& operator=(const CQPauseDialog&) = delete;

  void OnCommand(int id, int a, int b) override;
  bool ReplayBound() const { return replayBound; }

  CQTextButton resume{kPauseResume};
  CQTextButton quit{kPauseQuit};
  CQTextButton options{kPauseOptions};
  CQTextButton replay{kPauseReplay};
  CQTickerBitmap caption;
  CQTwoDBitmap still;

 private:
  CQPauseState* owner;
  QSndSnapshot* snapshot = nullptr;
  QSndGroupPlays* groups = nullptr;
  bool replayBound = false;
};

class CQPauseState : public CQDialogState {
 public:
  CQPauseState();
  ~CQPauseState() override;
  int Enter() override;
  void Exit() override;
  void OnEscape() override;
  // The one Game Options State of this pause, pushed over it.
  void OpenOptions();
  CQState* Options() const { return m_options; }
  CQPauseDialog* Pause() const { return static_cast<CQPauseDialog*>(m_dialog); }
  // Times the screen was darkened (one per frame of the darkening).
  int DarkenedFrames() const { return m_darkened; }

 private:
  void Darken();
  CQState* m_options = nullptr;
  int m_darkened = 0;
};

CQState* PauseStateObject();
