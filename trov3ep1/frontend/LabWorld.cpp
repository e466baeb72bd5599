// The lab's 3D world: a world, window and camera of its own, one model entry
// per chassis made on first use, the skin of the player's vehicle, the tint
// of the selected body zone and the slowly turning model.
#include <cmath>

#include "GameType.h"
#include "LabState.h"
#include "Mission.h"
#include "SceneNode.h"
#include "TrovDefinition.h"
#include "TrovLib.h"
#include "TrovSkin.h"
#include "gcls.h"
#include "gmod.h"
#include "gmod_idset.h"
#include "qtwod.h"
#include "qvid.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTurnRate = 0.8f;  // radians a second
constexpr float kFovX = 1.2915436f, kFovY = 1.3089969f;  // 74 and 75 degrees
// Left, top, right, bottom: BuildWorld takes the differences, 430 - 210 and 288 - 52, for a 220 by
// 236 window at (210, 52).
const int32_t kDisplayRect[4] = {210, 52, 430, 288};
const int32_t kSourceRect[4] = {314, 12, 625, 346};
const char* const kPartNodes[8] = {"torso", "larm", "rarm", "lthigh", "lfoot", "rthigh", "rfoot", "head"};

}  // namespace

// An angle of 3.1 after 0.1 seconds becomes 3.18, passes kPi and comes back as about -3.103, the
// same heading.
float LabTurn(float angle, float seconds) {
  angle += seconds * kTurnRate;
  // Kept within a turn either way, however long the lab stays open.
  while (angle > kPi) angle -= 6.2831855f;
  while (angle < -kPi) angle += 6.2831855f;
  return angle;
}

// Zones 1, 7 and 8 also list the arms, with factor 0, so HighlightPart switches their tint on at
// that factor instead of leaving it off. A zone outside 1 to 8 gives an empty table, which makes
// HighlightPart clear the tints and set none.
std::vector<LabTint> LabHighlightTable(int zone) {
  switch (zone) {
    case 1: case 7: case 8: return {{"torso", 0.3f}, {"head", 0.3f}, {"larm", 0.0f}, {"rarm", 0.0f}};
    case 2: return {{"larm", 0.3f}};
    case 3: return {{"rarm", 0.3f}};
    case 4: return {{"lthigh", 0.3f}, {"lfoot", 0.3f}};
    case 5: return {{"rthigh", 0.3f}, {"rfoot", 0.3f}};
    default: return {};
  }
}

// ---- model entries ----------------------------------------------------------------------------

CQLabModelEntry::~CQLabModelEntry() {
  if (model) gwNodeDeleteTree(model);
  model = nullptr;
  delete skin;
  skin = nullptr;
}

// Copies the library model on first use, so turning and tinting act on the entry's own nodes.
// tried is set before the attempt: a chassis whose model can't be had is looked up once and
// answers null from then on.
gwNode* CQLabModelEntry::GetModel() {
  if (model || tried) return model;
  tried = true;
  gwNode* library = TrovLibGetModel(chassis, 0);
  if (!library) return nullptr;
  model = gwNodeCopyTree(library, 1, 0);
  if (!model) return nullptr;
  ++loads;
  CQTrovDefinition* def = TrovLibGetDefinition(chassis);
  if (def && def->skins && !def->skins->skins.empty()) {
    // The caller owns what ApplyByIndex returns: the object for the library model is deleted at
    // once, the one for the copy is kept in skin.
    if (CQTrovSkin* libSkin = def->skins->ApplyByIndex(0, library)) delete libSkin;
    skin = def->skins->ApplyByIndex(0, model);
    skinIndex = skin ? 0 : -1;
  }
  return model;
}

// GetModel comes first because it creates the skin replaced here. Without one, or with an index
// outside the skin list, the entry keeps its present look.
void CQLabModelEntry::SetSkin(int index) {
  GetModel();
  if (!skin || !model || index == skinIndex) return;
  CQTrovDefinition* def = TrovLibGetDefinition(chassis);
  if (!def || !def->skins) return;
  if (qTwoDIsHardware()) {
    qVidLockRenderBuffer();
    qVidUnlockRenderBuffer();
  }
  const CQTrovSkin* chosen =
      index >= 0 && index < static_cast<int>(def->skins->skins.size()) ? def->skins->skins[static_cast<size_t>(index)] : nullptr;
  if (!chosen) return;
  CQTrovSkin* copy = chosen->Copy(def->skins->damage);
  if (!copy) return;
  // The old skin does the replacing, so it can be deleted only after this call.
  skin->ApplyToModel(model, copy);
  delete skin;
  skin = copy;
  skinIndex = index;
}

// ---- the world ------------------------------------------------------------------------------------

bool CQLabState::BuildWorld() {
  loadedDatabase = MissionLoadDatabase(kDatabaseLab);
  hardware = qTwoDIsHardware();
  savedClear = qVidSetClearEnable(0);
  // DestroyWorld uses this saved value twice, for the buffer swap and to decide whether double
  // buffering comes back on.
  savedSwap = qVidSetBufferSwap(0);
  qTwoDSetDoubleBuffered(false);
  savedClearColor = qVidGetClearColor();
  qVidSetClearColor(0);
  qVidClearRenderBuffer(nullptr);
  qVidClearBackBuffer(nullptr);

  world = new CQSceneSequence("labworld");
  window = new CQSceneWindow("labwindow");
  camera = new CQSceneCamera("labcam", window, world);
  if (camera->node) {
    gwCameraSetNearFarClip(camera->node, 1.0f, 500.0f);
    gwCameraSetFOV(camera->node, kFovX, kFovY);
  }
  if (world->node) {
    // From the corner (-1024, 1024) the extents run 2048 and -2048, which centres the world on the
    // origin; the partition is as large as the world.
    gwWorldSetOrigin(world->node, -1024.0f, 1024.0f);
    gwWorldSetExtents(world->node, 2048.0f, -2048.0f);
    gwWorldSetPartition(world->node, 2048.0f, -2048.0f);
    if (camera->node) world->AddChild(camera->node);
  }
  window->SetRects(kDisplayRect, kSourceRect);
  if (window->node) {
    gwWindowSetResolution(window->node, kDisplayRect[2] - kDisplayRect[0], kDisplayRect[3] - kDisplayRect[1]);
    gwWindowSetOrigin(window->node, kDisplayRect[0], kDisplayRect[1]);
  }
  gwSceneUpdate();
  gwListFlushDeletes();
  entries.clear();
  // Only empty entries are made here; each loads its model at its first GetModel.
  for (int c = 0; c < kNoChassis; ++c) entries.push_back(std::make_unique<CQLabModelEntry>(c));
  current = nullptr;
  turn = 0.0f;
  highlighted = -1;
  gwCameraSetObjectHSETest(0);
  cameraPosition[0] = 0.0f, cameraPosition[1] = 5.0f, cameraPosition[2] = -11.0f;
  cameraAngles[0] = 0.02f, cameraAngles[1] = kPi, cameraAngles[2] = 0.0f;
  return true;
}

void CQLabState::DestroyWorld() {
  // current points to one of these entries, so it is cleared along with them. Their models are
  // deleted while the world still stands.
  entries.clear();
  current = nullptr;
  delete camera;
  camera = nullptr;
  delete window;
  window = nullptr;
  delete world;
  world = nullptr;
  qVidSetBufferSwap(savedSwap);
  qTwoDSetDoubleBuffered(savedSwap != 0);
  // The battle launched from the lab's briefing clears to its own sky again.
  qVidSetClearColor(savedClearColor);
  // The lab's floor, loaded for the lab alone (opened before any mission),
  // goes with it: a scene left standing would pass for a mission's.
  if (loadedDatabase) MissionUnloadDatabase();
  loadedDatabase = false;
  gModMarkUsedMaterials();  // frees the materials no model uses any more
}

void CQLabState::TakePendingChassis() {
  if (pendingChassis == kNoChassis) return;
  current = Entry(pendingChassis);
  if (current) {
    current->GetModel();
    highlighted = -1;
  }
  // Cleared before the refresh, so a call arriving from inside Refresh would find nothing waiting.
  pendingChassis = kNoChassis;
  if (dialog) dialog->Refresh();
}

// All eight part nodes are reset first, so nothing stays lit from the zone before. Zone 4 then
// leaves lthigh and lfoot green at 0.3 and the other six off.
void CQLabState::HighlightPart(int zone) {
  highlighted = zone;
  gwNode* model = current ? current->GetModel() : nullptr;
  if (!model) return;
  const float off[3] = {0.0f, 0.0f, 0.0f};
  for (const char* name : kPartNodes)
    if (gwNode* n = gwNodeFindDescendant(model, name)) {
      gwObject3DSetTint(n, off, 0.0f);
      gwObject3DSetTintOn(n, 0);
    }
  const float green[3] = {0.0f, 1.0f, 0.0f};
  for (const LabTint& t : LabHighlightTable(zone))
    if (gwNode* n = gwNodeFindDescendant(model, t.node)) {
      gwObject3DSetTint(n, green, t.factor);
      gwObject3DSetTintOn(n, 1);
    }
}

void CQLabState::DrawModel(float seconds) {
  gwNode* model = current ? current->GetModel() : nullptr;
  if (!model || !camera || !camera->node) return;
  gwCameraSetFOV(camera->node, kFovX, kFovY);
  gwCameraSetTranslate(camera->node, cameraPosition[0], cameraPosition[1], cameraPosition[2]);
  gwCameraSetRotate(camera->node, cameraAngles[0], cameraAngles[1], cameraAngles[2]);
  float ax = 0.0f, ay = 0.0f, az = 0.0f;
  // The angle is read back from the model, so each chassis resumes from where it last stood; turn
  // is just a copy of it.
  gwObject3DGetRotate(model, &ax, &ay, &az);
  ay = LabTurn(ay, seconds);
  turn = ay;
  gwObject3DRotate(model, ax, ay, az);
  // Zone switching is off for this one render, and the former value returns right after it.
  const int32_t zoneMode = gModZoneSwitching;
  gModZoneSwitching = 0;
  gwCameraRenderTree(camera->node, model, hardware ? 1 : 0);
  gModZoneSwitching = zoneMode;
}
