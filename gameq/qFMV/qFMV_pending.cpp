// Placeholders until the slide shows are built: no script loads, none plays.
#include "fmv_script.h"

CQFmvScript::CQFmvScript(const char*, const char*, PlatWindow*) {}
CQFmvScript::~CQFmvScript() {}
int CQFmvScript::Load(const char*, const char*) { return -1; }
bool CQFmvScript::Start() { return false; }
bool CQFmvScript::Update() { return false; }
void CQFmvScript::Reset(int) {}
