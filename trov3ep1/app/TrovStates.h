// The game's state table and its simple states: Attract, Intro, Exit and
// Pre-Lab. The other ids belong to the screens and the mission.
#pragma once

#include <cstdint>

#include "qState.h"

class CQFmvScript;

enum TrovStateId {
  kStateAttract = 0,
  kStateIntro = 1,
  kStateMain = 2,
  kStatePause = 3,
  kStateExit = 4,
  kStateCore = 5,
  kStateLoad = 6,
  kStatePreLab = 7,
  kStateSalvage = 8,
  kStateWin = 9,
  kStateNext = 12,  // the state that follows the intro
};

class CQAttractState : public CQState {
 public:
  CQAttractState();
  ~CQAttractState() override;
  int Enter() override;
  int Update() override;
  void Exit() override;
  int OnMciNotify(int, int) override { return 1; }

 private:
  CQFmvScript* m_show = nullptr;
};

class CQIntroState : public CQState {
 public:
  CQIntroState();
  ~CQIntroState() override;
  int Enter() override;
  int Update() override;
  void Exit() override;
  int OnMciNotify(int, int) override { return 1; }

 private:
  CQFmvScript* m_show = nullptr;
};

class CQExitState : public CQState {
 public:
  CQExitState();
  int Enter() override;
  int Update() override { return 1; }
};

class CQPreLabState : public CQState {
 public:
  CQPreLabState();
  int Enter() override;
  int Update() override;
};

// The table's objects (null for ids whose screens this program lacks so far).
CQState* TrovStateTable(int id);
