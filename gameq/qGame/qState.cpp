/*
 * Neutral defaults for the state hooks: Enter accepts with 1, and Update returns 0 to keep the
 * program running.
 */
#include "qState.h"

CQState::~CQState() { m_name.clear(); }

void CQState::OnActivate(int) {}
void CQState::OnEnterRequested() {}
int CQState::Enter() { return 1; }
int CQState::Update() { return 0; }
void CQState::OnLeaveRequested() {}
void CQState::Exit() {}
void CQState::Suspend(int) {}
void CQState::Resume(int) {}
int CQState::OnMciNotify(int, int) { return 1; }
