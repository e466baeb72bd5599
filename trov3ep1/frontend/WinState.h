// The end of a mission: the Win State books the results and shows the
// debriefing; the Win Movie State plays the closing slide show of the
// campaign; the IA Dummy State books an instant-action battle and returns
// to its set-up screen.
#pragma once

#include <string>

#include "Debrief.h"
#include "DialogState.h"
#include "InventoryList.h"
#include "LabWidgets.h"
#include "qtwod.h"

class CQFmvScript;
class CQGameType;
struct QSndVoice;

enum DebriefCommand { kDebriefContinue = 0, kDebriefReplay = 1, kDebriefAbort = 2 };

class CQWinState;

class CQDebriefDialog : public CQTwoDScreenDialog {
 public:
  CQDebriefDialog(CQWinState* owner, int missionIndex, bool seriesComplete);
  ~CQDebriefDialog() override;
  CQDebriefDialog(const CQDebriefDialog&) = delete;
  CQDebriefDialog& operator=(const CQDebriefDialog&) = delete;

  void OnCommand(int id, int a, int b) override;
  bool Bound() const { return bound; }
  int32_t GoOnCaption() const { return goOnCaption; }
  int32_t ShownRank() const { return shownRank; }
  bool RankHidden() const { return rankHidden; }

  CQGlowButton icons[3] = {CQGlowButton(kDebriefContinue), CQGlowButton(kDebriefReplay), CQGlowButton(kDebriefAbort)};
  CQTwoDBitmap background;
  CQTwoDScreenButton title{-1};
  CQTwoDScreenButton rank{-1};
  CQInventoryList salvageList{-1, nullptr, 4};
  std::string missionTime;

 private:
  CQWinState* owner;
  bool bound = false;
  int32_t goOnCaption = 0;
  int32_t shownRank = 0;
  bool rankHidden = true;
};

class CQWinState : public CQDialogState {
 public:
  CQWinState();
  int Enter() override;
  void Exit() override;
  void OnEscape() override {}

  // The result the debriefing shows: set by the mission before the fade.
  void SetOutcome(const QMissionOutcome& outcome) { m_outcome = outcome; }
  const QMissionOutcome& Outcome() const { return m_outcome; }
  bool SeriesComplete() const { return m_complete; }
  void PlayVictory();
  CQDebriefDialog* Debrief() const { return static_cast<CQDebriefDialog*>(m_dialog); }

 private:
  QMissionOutcome m_outcome;
  bool m_complete = false;
  int32_t m_savedSwap = 0;
  std::string m_victory;
  QSndVoice* m_voice = nullptr;
};

class CQWinMovieState : public CQState {
 public:
  CQWinMovieState();
  ~CQWinMovieState() override;
  int Enter() override;
  int Update() override;
  void Exit() override;
  int OnMciNotify(int, int) override { return 1; }

 private:
  CQFmvScript* m_show = nullptr;
};

class CQIaDummyState : public CQState {
 public:
  CQIaDummyState();
  int Enter() override;
  int Update() override { return 0; }
};

CQWinState* WinStateObject();
CQState* WinMovieStateObject();
CQState* IaDummyStateObject();
