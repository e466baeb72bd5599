// The three small states between the main menu and a mission: each asks the
// pilot screen for its mode and, once a pilot is accepted, hands over to the
// Load State; a cancelled pilot screen returns to the menu. The campaign
// plays its opening slide show before the first mission.
#pragma once

#include "DialogState.h"

class CQFmvScript;

class CQModeState : public CQDialogState {
 public:
  CQModeState(const char* name, int mode) : CQDialogState(name, nullptr), m_mode(mode) {}
  int Enter() override;
  int Mode() const { return m_mode; }

 protected:
  int m_mode;
};

class CQCampaignState : public CQModeState {
 public:
  CQCampaignState();
  ~CQCampaignState() override;
  int Update() override;
  void Exit() override;
  void Resume(int argument) override;
  // Escape does nothing here: the pilot screen or the slide show has the keys.
  void OnEscape() override {}

  CQFmvScript* SlideShow() const { return m_show; }

 private:
  void DeleteShow();
  CQFmvScript* m_show = nullptr;
};

// Training and standalone: the pilot's game type is set on the way out.
class CQLessonState : public CQModeState {
 public:
  CQLessonState(const char* name, int mode) : CQModeState(name, mode) {}
  void Resume(int argument) override;
  void OnEscape() override;
};
