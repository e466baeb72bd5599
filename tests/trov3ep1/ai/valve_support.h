// What the valve tests share: a controller that carries AI parameters, as
// the AI pilots' controllers do.
#pragma once

#include "AiParams.h"
#include "Vehicle.h"

namespace valvetest {

struct AiController : CQController {
  explicit AiController(CQVehicle* v) : CQController(v) {}
  CQAiParams* GetParameters() override { return &params; }
  CQAiParams params;
};

}  // namespace valvetest
