// Behaviour programs: registered networks of behaviour-state definitions,
// the run object an order keeps for its program, the built-in programs, the
// ten-state default program of a targetable object and the chooser state an
// order starts with after the pilot changes program.
#pragma once

#include <cstdint>

#include "AiState.h"

class CQAiDefaultProgram;
class CQAiDefaultRun;
class CQTargetable;

// Program ids of the mission (searched from the first).
constexpr int32_t kAiProgramIdFirst = 300;
constexpr int32_t kAiProgramIdEnd = 400;

class CQAiProgramRun {
 public:
  CQAiProgramRun(CQAiOrder* order, CQAiProgram* program) : order(order), program(program) {}
  virtual ~CQAiProgramRun() = default;
  CQAiProgramRun(const CQAiProgramRun&) = delete;
  CQAiProgramRun& operator=(const CQAiProgramRun&) = delete;

  virtual void Tick(float) {}
  virtual bool Query() { return true; }
  virtual bool AllowsEngage() { return true; }
  virtual bool AcceptsCommands() { return true; }
  virtual bool AllowsTrackSlack() { return true; }
  CQAiProgram* Program() const { return program; }
  virtual CQAiDefaultRun* AsDefaultRun() { return nullptr; }

 protected:
  CQAiOrder* order;
  CQAiProgram* program;
};

// The run of a program with via nodes: it keeps its pilot on the way.
class CQAiViaRun : public CQAiProgramRun {
 public:
  using CQAiProgramRun::CQAiProgramRun;
  bool Query() override { return false; }
  bool AllowsEngage() override { return false; }
  bool AcceptsCommands() override { return false; }
  bool AllowsTrackSlack() override { return false; }
};

class CQAiDefaultRun : public CQAiProgramRun {
 public:
  using CQAiProgramRun::CQAiProgramRun;
  bool AllowsEngage() override { return false; }
  CQAiDefaultRun* AsDefaultRun() override { return this; }

  uint8_t state = 0;
};

class CQAiProgram : public CQAiNetwork {
 public:
  // Element 0 is the nearest-start state, then definitions[0 .. count-1].
  CQAiProgram(int32_t id, CQAiStateDef* const* definitions, int32_t count);
  // As above under the first free program id.
  CQAiProgram(CQAiStateDef* const* definitions, int32_t count);
  explicit CQAiProgram(int32_t id);
  // Frees the program's own definitions (the built-in ones stay).
  ~CQAiProgram() override;

  // The builders store definitions, not indexes.
  void Resolve() override {}
  void Finish() override {}
  CQAiProgram* GetProgram() override { return this; }
  virtual CQAiDefaultProgram* AsDefaultProgram() { return nullptr; }
  // The run object in an order's run buffer (null buffer gives null).
  virtual CQAiProgramRun* CreateRun(void* buffer, CQAiOrder* order);

  // False (and nothing changed) when the flag already has that value;
  // turning it on first clears every element's search mark.
  bool SetSearching(bool flag);
  // Exactly count slots, each the null definition (the net builder fills them).
  void ResetSlots(int32_t count);
  bool IsSearching() const { return flags & 1u; }

 protected:
  uint8_t flags = 0;
};

// Builds a run of type R in an order's run buffer, checking its size at compile time.
template <typename R>
CQAiProgramRun* AiBuildRun(void* buffer, CQAiOrder* order, CQAiProgram* program) {
  static_assert(sizeof(R) <= 32, "a run object fits the order's run buffer");
  if (!buffer) return nullptr;
  return new (buffer) R(order, program);
}

class CQAiViaProgram : public CQAiProgram {
 public:
  using CQAiProgram::CQAiProgram;
  CQAiProgramRun* CreateRun(void* buffer, CQAiOrder* order) override;
};

// A default-program element. Its state is the null state until the states
// that accompany the owner are built; element 1 is the dispatch element and
// element 5 the escort element.
class CQAiDefaultElementDef : public CQAiStateDef {
 public:
  explicit CQAiDefaultElementDef(int32_t place) : place(place) {}
  CQAiStateDef* AsDefaultStateDef() override { return this; }
  CQAiStateDef* AsDispatchStateDef() override { return place == 1 ? this : nullptr; }
  CQAiStateDef* AsEscortStateDef() override { return place == 5 ? this : nullptr; }
  CQAiState* CreateState(void* buffer, CQAiOrder* order) override;
  int32_t Place() const { return place; }

 private:
  int32_t place;
};

class CQAiDefaultProgram : public CQAiProgram {
 public:
  static constexpr int32_t kElements = 10;

  explicit CQAiDefaultProgram(CQTargetable* owner);

  const QVec3* GetReferencePosition() override;
  CQAiDefaultProgram* AsDefaultProgram() override { return this; }
  CQAiProgramRun* CreateRun(void* buffer, CQAiOrder* order) override;

  // Kind 1..7 to elements 2, 3, 4, 6, 7, 8, 9; any other kind to element 0.
  CQAiStateDef* ElementForKind(int32_t kind);
  CQAiStateDef* StartElement();
  CQAiStateDef* DispatchElement();
  CQAiStateDef* EscortElement();
  CQTargetable* Owner() const { return owner; }

 private:
  CQAiStateDef* DefaultElementAt(int32_t place);

  CQTargetable* owner;
  QVec3 ownerPosition{0.0f, 0.0f, 0.0f};
};

// The built-in programs (persistent ids from 10000), made on first use and
// kept for the whole run.
CQAiProgram* AiStandProgram();
CQAiProgram* AiHoldProgram();
// One state that resets the controls every tick: the vehicle stands still.
CQAiProgram* AiStopProgram();

// The game type of training, where lancemates hold.
constexpr int kAiGameTraining = 4;
