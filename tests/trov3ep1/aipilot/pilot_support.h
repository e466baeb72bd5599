// Pilots for the order and think tests: a state that counts its
// notifications, and a pilot that records its radio lines.
#pragma once

#include <cfloat>
#include <string>
#include <vector>

#include "AiPilot.h"
#include "AiProgram.h"
#include "AiState.h"
#include "ai_fixture.h"

namespace pilottest {

struct Counts {
  int covered = 0, resumed = 0, ticks = 0;
  int repeatFor = 0;  // ticks that ask for another pass
  bool accepts = true;
  bool interruptible = true;
};

class CountingState : public CQAiState {
 public:
  CountingState(CQAiOrder* order, CQAiStateDef* def, Counts* counts) : CQAiState(order), def(def), counts(counts) {}
  void OnCovered() override { ++counts->covered; }
  void OnResumed() override { ++counts->resumed; }
  void Update(float) override {
    ++counts->ticks;
    if (counts->repeatFor > 0) {
      --counts->repeatFor;
      Order()->Pilot()->SetRepeat(true);
    }
  }
  bool AcceptsCommands() override { return counts->accepts; }
  bool AllowsHitReaction() override { return counts->interruptible; }
  CQAiStateDef* Definition() override { return def; }

 private:
  CQAiStateDef* def;
  Counts* counts;
};

class CountingDef : public CQAiStateDef {
 public:
  CQAiState* CreateState(void* buffer, CQAiOrder* order) override {
    return AiBuildState<CountingState>(buffer, order, static_cast<CQAiStateDef*>(this), &counts);
  }
  Counts counts;
};

// A program of one counting definition the test owns.
class OneStateProgram : public aitest::Borrowed {
 public:
  explicit OneStateProgram(CountingDef* def) : aitest::Borrowed(&first(def), 1) {}

 private:
  static CQAiStateDef*& first(CountingDef* def) {
    static CQAiStateDef* slot;
    slot = def;
    return slot;
  }
};

class TalkingPilot : public CQAiPilot {
 public:
  using CQAiPilot::CQAiPilot;
  void Say(const char* line) override { lines.emplace_back(line); }
  std::vector<std::string> lines;
};

}  // namespace pilottest
