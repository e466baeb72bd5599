// The game's console and script interpreter: the engine's line interpreter
// with the game's gravity command, the obsolete archive command and the
// vehicle the console works on.
#pragma once

#include "qinterp_parse.h"

class CQTrovInterp : public CQInterp {
 public:
  CQTrovInterp();
  ~CQTrovInterp() override;

  bool OnBeforeCommand(const char* word);
  bool OnCommandError(const char* word);
  // A null vehicle node means none; false without one.
  bool SetVehicle(gwNode* vehicleNode);
  gwNode* Vehicle() const { return m_vehicle; }

  bool DoPreCommand(const char* word) override { return OnBeforeCommand(word); }
  bool DoPostCommand(const char* word) override;
  bool OnLineFailed(const char* word) override { return OnCommandError(word); }

 private:
  gwNode* m_vehicle = nullptr;
};

// The game's one interpreter (null before the application makes it).
extern CQTrovInterp* gTrovInterp;

// The world's gravity and its inverse, as "gravity" reads and writes them.
extern float gTrovGravity;
extern float gTrovInverseGravity;
// The global damage scale ("DamageScale").
extern float gTrovDamageScale;
