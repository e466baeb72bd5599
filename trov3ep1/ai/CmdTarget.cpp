#include "CmdTarget.h"

#include "Mission.h"
#include "gcls.h"
#include "qloc.h"

gwNode* CmdTargetTemplate() {
  if (gwNode* found = gwListFindByName(kGwListAll, kCmdTargetTemplateName)) return found;
  gwNode* made = gwObject3DNew();
  if (!made) return nullptr;
  gwNodeSetName(made, kCmdTargetTemplateName);
  // Ground-height and segment queries must never hit a marker.
  gwNodeSetAltitudeSurface(made, 0);
  gwNodeSetIntersectSurface(made, 0);
  return made;
}

CQCmdTarget::CQCmdTarget() {
  if (gwNode* source = CmdTargetTemplate()) {
    // Every command target moves on its own, so each gets a copy.
    if (gwNode* copy = gwNodeCopyTree(source, 0, 0)) {
      if (copy->parentCount == 0) {
        if (gwNode* world = MissionGetWorld()) gwWorldAddChild(world, copy);
      }
      SetNode(copy);
    }
  }
  if (node) {
    const char* text = qLocText(kCmdTargetNameMessage);
    gwNodeSetName(node, text ? text : "Target");
  }
  teamMask = 1u;
  friendMask = 0u;
  enemyMask = ~1u;
  teamRelationsCurrent = false;
}

CQCmdTarget::~CQCmdTarget() {
  if (node) SetNode(nullptr);
}
