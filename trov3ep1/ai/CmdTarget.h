// The point a commanded unit's orders aim at: a named target the pocket
// commander hands out as if it were an enemy, with a scene node of its own
// copied from the shared "cmd_target" template.
#pragma once

#include "Targetable.h"

// The template node's name and the message that names each copy.
constexpr const char* kCmdTargetTemplateName = "cmd_target";
constexpr int32_t kCmdTargetNameMessage = 2205;  // MSG_POCKET_TARGET

class CQCmdTarget : public CQNamedTarget {
 public:
  CQCmdTarget();
  ~CQCmdTarget() override;
  CQCmdTarget(const CQCmdTarget&) = delete;
  CQCmdTarget& operator=(const CQCmdTarget&) = delete;

  // A command target is a point, not a thing: displays, zoom and cursor
  // targeting and collisions all pass it by.
  bool IsHiddenFromDisplays() override { return true; }
  bool IsSkippedByZoomTargeting() override { return true; }
  bool IsSkippedByCursorTargeting() override { return true; }
  bool IsExcludedFromCollisions() override { return true; }

  const CQCmdTarget* AsCmdTarget() const override { return this; }
  CQCmdTarget* AsCmdTarget() override { return this; }
};

// The shared template, made (hidden from ground and segment queries) when
// the scene has none; null when it cannot be made.
gwNode* CmdTargetTemplate();
