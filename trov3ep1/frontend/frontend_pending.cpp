// Placeholder until the salvage screen is built.
#include "SalvageState.h"

bool CQSalvageState::Push() { return false; }
