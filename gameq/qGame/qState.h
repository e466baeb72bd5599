// The base of every screen and phase of the program. States live on the
// application's stack; only the top one runs.
#pragma once

#include <string>

class CQState {
 public:
  virtual ~CQState();

  // Called by the frame on activation, on the current state (0 inactive).
  virtual void OnActivate(int active);
  // Called at once on the target of a queued push or replace.
  virtual void OnEnterRequested();
  // Called when a push or replace is carried out; 0 refuses.
  virtual int Enter();
  // Once a pass while on top and no request waits; nonzero quits the program.
  virtual int Update();
  // Called at once on the current state when a pop or replace is queued.
  virtual void OnLeaveRequested();
  // Called when a pop or replace takes the state off the top.
  virtual void Exit();
  // The state is covered by a push (with the push's argument).
  virtual void Suspend(int argument);
  // The state is on top again after a pop (with the pop's argument).
  virtual void Resume(int argument);
  virtual int OnMciNotify(int flags, int device);

  const char* Name() const { return m_name.empty() ? nullptr : m_name.c_str(); }

 protected:
  // Each derived constructor names its state ("Intro State").
  std::string m_name;
};
