// The base of every screen state (one 2D screen dialog drawn each frame, an
// Escape hook) and the global fade transition.
#pragma once

#include <cstdint>

#include "qState.h"

class CQTwoDScreenDialog;
struct QImage;

class CQDialogState : public CQState {
 public:
  CQDialogState(const char* name, CQTwoDScreenDialog* dialog);
  ~CQDialogState() override;

  int Enter() override;
  int Update() override;
  void Exit() override;
  void Suspend(int argument) override;
  void Resume(int argument) override;
  int OnMciNotify(int, int) override { return 1; }
  virtual void OnEscape() {}

  void DestroyDialog();
  CQTwoDScreenDialog* Dialog() const { return m_dialog; }

 protected:
  int32_t m_savedBufferSwap = 0;
  CQTwoDScreenDialog* m_dialog = nullptr;
};

class CQFadeState : public CQState {
 public:
  CQFadeState();
  ~CQFadeState() override;

  // Fades the captured screen (capture source 0 render, 1 back, 2 front) from
  // (direction -1) or to the colour over duration seconds, then replaces
  // itself by target, or pops with argument when there is none.
  void Start(CQState* target, int argument, int direction, int captureSource, float duration, int red, int green,
             int blue);

  // The set-up part of Start, without the request.
  void Arm(CQState* target, int argument, int direction, int captureSource, float duration, int red, int green,
           int blue);

  void OnEnterRequested() override;
  int Enter() override;
  int Update() override;
  void Exit() override;

  // One step of frame time t; true when the fade is over.
  bool Step(float t);
  float Progress() const { return m_progress; }
  const QImage* Captured() const { return m_captured; }

 private:
  int32_t m_argument = 0;
  int32_t m_mode = 2;
  CQState* m_target = nullptr;
  int32_t m_savedBufferSwap = 0;
  QImage* m_captured = nullptr;
  int32_t m_direction = -1;
  uint16_t m_colour = 0;
  float m_duration = 2.0f;
  float m_progress = 0.0f;
  float m_rate = 0.5f;
  int32_t m_captureSource = 2;
};

extern CQFadeState gFadeState;

// Writes the time from process start to the first presented menu frame to
// the output log, once a run.
void AppLogFirstMenuFrame();
// One line in the output log for each state the game enters.
void LogStateEntered(const char* name);
