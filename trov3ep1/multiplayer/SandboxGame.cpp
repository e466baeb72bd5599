// The sandbox record. Its part of the pilot file is the base form alone.
#include "SandboxGame.h"

CQSandboxGame::CQSandboxGame(CQPilot* pilot) : CQGameType(pilot) {
  for (CQTrovSlot*& slot : extraSlots) slot = new CQTrovSlot(-1, nullptr, 0);
  items.FillWithEverything();
  extraSlots[0]->chassis = 5;
}

CQSandboxGame::~CQSandboxGame() {
  for (CQTrovSlot* slot : extraSlots) delete slot;
}

CQTrovSlot* CQSandboxGame::GetTrovSlot(int index) {
  if (index == 0) return &firstSlot;
  if (index >= 1 && index <= 3) return extraSlots[index - 1];
  return nullptr;
}
