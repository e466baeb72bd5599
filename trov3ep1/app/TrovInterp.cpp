#include "TrovInterp.h"

#include <cstring>

#include "gcls.h"

CQTrovInterp* gTrovInterp = nullptr;
float gTrovGravity = 30.0f;
float gTrovInverseGravity = 1.0f / 30.0f;
float gTrovDamageScale = 0.0062f;

CQTrovInterp::CQTrovInterp() : CQInterp("interp.qbd", ".;qbd") {
  RegisterVariable("DamageScale", kInterpFloat, &gTrovDamageScale);
}

CQTrovInterp::~CQTrovInterp() = default;

bool CQTrovInterp::OnBeforeCommand(const char* word) {
  if (word && word[0] == 'W' && std::strcmp(word, "WorldSetGravity") == 0) {
    // Without an argument (or with zero) the gravity stays: its inverse would
    // be a division by zero.
    const float g = NextFloatArg(0.0f);
    if (g != 0.0f) {
      gTrovGravity = g;
      gTrovInverseGravity = 1.0f / g;
    }
    return false;
  }
  CountUnhandled();
  return true;
}

bool CQTrovInterp::DoPostCommand(const char* word) {
  bool result = CQInterp::DoPostCommand(word);
  // Every stage passed the line: the engine reports it as a bad command next.
  if (unhandledCount == 3) OnCommandError(word);
  return result;
}

bool CQTrovInterp::OnCommandError(const char* word) {
  if (word && std::strcmp(word, "GameQReadQBDFile") == 0) {
    DefineFalse("USEQBD");
    return true;
  }
  return false;
}

bool CQTrovInterp::SetVehicle(gwNode* vehicleNode) {
  m_vehicle = vehicleNode;
  if (!vehicleNode) return false;
  currentNode = vehicleNode;
  InterpPrint(this, "current trov = %s", vehicleNode->name);
  return true;
}
