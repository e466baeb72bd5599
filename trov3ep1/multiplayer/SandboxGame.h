// The sandbox record: free play for the developer launcher and the vehicle
// lab, every item available, the database chosen by the caller.
#pragma once

#include "GameType.h"

class CQSandboxGame : public CQGameType {
 public:
  explicit CQSandboxGame(CQPilot* pilot);
  ~CQSandboxGame() override;

  int GetType() override { return 0; }
  CQTrovSlot* GetTrovSlot(int index) override;
  // The first slot and the three extra ones, by index 0 .. 3.
  int GetSlotCount() override { return 4; }
  void SetDatabase(int id) override { database = id; }
  int GetDatabase() override { return database; }

  int32_t database = kDatabaseDev1;
  CQTrovSlot* extraSlots[3];
};
