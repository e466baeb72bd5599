// The end of a mission: the Win State books the results and shows the
// debriefing; the Win Movie State plays the closing slide show of the
// campaign; the IA Dummy State books an instant-action battle and returns
// to its set-up screen.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "Debrief.h"
#include "DialogState.h"
#include "InventoryList.h"
#include "LabWidgets.h"
#include "VehiclePanel.h"
#include "qtwod.h"

class CQCampaignGame;
class CQFmvScript;
class CQGameType;
struct QSndVoice;

enum DebriefCommand { kDebriefContinue = 0, kDebriefReplay = 1, kDebriefAbort = 2 };

class CQWinState;

// The vehicles of the mission as the debriefing reads them. Tests install a
// source of their own (null restores the mission's).
using DebriefVehicleSource = std::vector<QDebriefVehicle> (*)();
DebriefVehicleSource DebriefInstallVehicleSource(DebriefVehicleSource source);
std::vector<QDebriefVehicle> DebriefMissionVehicles();

// The rank icon: "icon_rank%d_green" and the rank's name under it.
class CQRankIcon : public CQTwoDScreenButton {
 public:
  CQRankIcon() : CQTwoDScreenButton(-1) {}
  void ShowRank(int shownRank);
};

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
  const QDebriefSheet& Sheet() const { return sheet; }
  // The vehicles read at construction and the one each panel shows (-1 none).
  const std::vector<QDebriefVehicle>& Vehicles() const { return vehicles; }
  const std::array<int, kDebriefPanels>& PanelVehicles() const { return panelVehicles; }
  // The score lines as made (text objects on the dialog) and the separators.
  const std::vector<std::unique_ptr<CQTwoDText>>& ScoreTexts() const { return scoreTexts; }
  size_t SeparatorCount() const { return separators.size(); }

  CQGlowButton icons[3] = {CQGlowButton(kDebriefContinue), CQGlowButton(kDebriefReplay), CQGlowButton(kDebriefAbort)};
  CQTwoDBitmap background;
  CQTwoDScreenButton title{-1};
  CQRankIcon rank;
  CQInventoryList salvageList{-1, nullptr, 4};
  CQVehiclePanel panels[kDebriefPanels];
  std::string missionTime;

 private:
  void ShowTitle(int type, int missionIndex, const QMissionOutcome& outcome, bool complete);
  void ShowPanels(int type);
  void WriteScores(const QDebriefScoreInput& input);

  CQWinState* owner;
  QDebriefSheet sheet;
  std::vector<QDebriefVehicle> vehicles;
  std::array<int, kDebriefPanels> panelVehicles{-1, -1, -1, -1};
  std::vector<std::unique_ptr<CQTwoDText>> scoreTexts;
  std::vector<std::unique_ptr<CQTwoDLine>> separators;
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
  // A counted campaign result: salvage, the record's totals, the save.
  void BookCampaign(CQCampaignGame* campaign, const CQDebriefDialog& debrief);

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
