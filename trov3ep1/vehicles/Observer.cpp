/*
 * Runs the observer, a vehicle steered by input commands that moves a camera viewpoint through the
 * world with the basic vehicle simulation. On each update the controller turns commands and mouse
 * into throttle, turn, pitch and a cursor. The reticle then follows the cursor and finds the world
 * point under it, and the simulation takes its step. The readout owns that reticle and writes
 * name, mode, position and heading into the shared HUD debug lines while shown. One global
 * instance exists at a time, and creating a new one destroys the old one first.
 */
#include "Observer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "AivFile.h"
#include "CameraManager.h"
#include "Detail.h"
#include "GameState.h"
#include "Hud.h"
#include "HudText.h"
#include "TrovUtil.h"
#include "VehicleSim.h"
#include "qent.h"
#include "qerr.h"
#include "qin.h"
#include "qmath.h"
#include "qrdr.h"

namespace {

CQStealthVehicle* gObserver = nullptr;

bool active(int32_t command) { return CQStealthController::commandSource(command) != 0; }

// Element 0 is refused like any index past the end: a list of size 5 yields elements 1 to 4,
// otherwise null.
QRdrNode* listElement(QRdrNode* list, int n) {
  if (!list || list->type != kQRdrList || !list->value.list) return nullptr;
  return n >= 1 && n < qRdrListSize(list) ? &list->value.list[n] : nullptr;
}

}  // namespace

// Both input sources are replaceable pointers, so the controller can be driven without the real
// input library.
int32_t (*CQStealthController::commandSource)(int32_t) = qInCmdIsActive;
int32_t (*CQStealthController::mouseSource)(QInMouseState*) = qInCopyMouseState;

// ---- the keyboard control ----------------------------------------------------------------------

int CQStealthController::Update(float dt) {
  float t = GetThrottle();
  QInMouseState mouse{};
  if (mouseSource(&mouse) == kQInErrInputLost) {
    // A lost mouse freezes everything until it comes back.
    cursorX = cursorY = 0.0f;
    // Leaves before throttle, turn and pitch are written, so these keep their last values. The
    // zeroed cursor puts the reticle at the screen centre.
    return 1;
  }
  cursorX = mouse.nx;
  cursorY = mouse.ny;
  if (active(kObsCmdThrottleUp)) {
    // Incremental mode ramps by dt (0.5 with dt 0.1 gives 0.6); otherwise the command means full
    // throttle at once. Up wins when both commands are active.
    t = incrementalThrottle ? t + dt : 1.0f;
  } else if (active(kObsCmdThrottleDn)) {
    t = incrementalThrottle ? t - dt : -1.0f;
  } else if (!incrementalThrottle) {
    t = 0.0f;
  }
  float steer = active(kObsCmdTurnLeft) ? 1.0f : active(kObsCmdTurnRight) ? -1.0f : 0.0f;
  pitchAxis = active(kObsCmdPitchUp) ? 1.0f : active(kObsCmdPitchDn) ? -1.0f : 0.0f;
  // Centring overrides the pitch commands with a full axis against the sign of the current pitch:
  // -0.2 gives 1, 0.2 gives -1.
  if (active(kObsCmdCenterTorso)) pitchAxis = angles.x < 0.0f ? 1.0f : -1.0f;
  spareAxis = std::clamp(spareAxis, -1.0f, 1.0f);
  // The ramp can overshoot, as 0.95 plus 0.1 gives 1.05, so values are limited before they reach
  // the response curve.
  t = std::clamp(t, -1.0f, 1.0f);
  steer = std::clamp(steer, -1.0f, 1.0f);
  pitchAxis = std::clamp(pitchAxis, -1.0f, 1.0f);
  SetThrottle(StickResponseCurve(t, 0.5f, 1.0f));
  SetTurn(StickResponseCurve(steer, 0.5f, 1.0f));
  spareAxisShaped = StickResponseCurve(spareAxis, 0.5f, 1.0f);
  pitchAxisShaped = StickResponseCurve(pitchAxis, 0.5f, 1.0f);
  return 1;
}

// ---- the reticle -------------------------------------------------------------------------------

void CQStealthReticle::Follow(float cx, float cy) {
  // Maps a cursor of -1 to 1 onto a 640 by 480 display: (0.5, -0.5) gives (480, 120).
  SetPosition(320 + static_cast<int>(std::trunc(320.0f * cx)), 240 + static_cast<int>(std::trunc(240.0f * cy)));
}

// Unprojects the reticle's pixel at the near and far clip distances and tests the segment between
// the two points against the world.
void CQStealthReticle::Pick() {
  QPoint p{x, y};
  DisplayToRenderPoint(&p);
  gwNode* camera = CameraSceneNode();
  float nearClip = 1.0f, farClip = 1000.0f;
  if (camera) gwCameraGetNearFarClip(camera, &nearClip, &farClip);
  // The unprojection below is passed no camera, so it depends on the projection in force at that
  // moment; keep this call ahead of it.
  if (CQCameraManager* m = CameraManager()) m->Render();
  // Both distances are divisors below. On this exit the previous reticulePoint stays.
  if (nearClip <= 0.0f || farClip <= 0.0f) return;
  // Depth is given as the reciprocal of distance: clips of 1 and 1000 become 1 and 0.001.
  const QVec3 screen[2] = {{static_cast<float>(p.x), static_cast<float>(p.y), 1.0f / nearClip},
                           {static_cast<float>(p.x), static_cast<float>(p.y), 1.0f / farClip}};
  QVec3 world[2];
  qProjUnprojectPoints(screen, world, 2);
  gwNode* w = CQBasicVehicle::worldSource ? CQBasicVehicle::worldSource() : nullptr;
  gwDIResult result{};
  // Without a usable hit the far end of the segment becomes the point, while hitRecord keeps its
  // old content. The count is also tested because it serves as the index into hits below.
  if (!w || gwDIQuerySegmentNearest(w, &world[0], &world[1], &result) != 0 || result.secondCount == 0 ||
      result.count >= kGwDIMaxHits) {
    reticulePoint = world[1];
    return;
  }
  hitRecord = result.hits[result.count];
  reticulePoint = hitRecord.point;
  hitValue = 0;
}

// ---- the readout -------------------------------------------------------------------------------

const char* StealthModeName(int32_t mode) {
  // The order must match the dynamics mode numbers, which index this table directly.
  static const char* const names[] = {"BASIC", "FLY", "SUB", "TRACK", "HOVER", "AMPHIB"};
  return mode >= 0 && mode < 6 ? names[mode] : "UNKNOWN";
}

CQStealthReadout::CQStealthReadout(CQStealthVehicle* v) : vehicle(v) {
  reticle.LoadImage("ret_off");
  reticle.SetPosition(0, 0);
  reticle.Show(-1.0f);
  AddObject(&reticle);
  SetShown(true);
}

// The reticle is a member, so it has to leave the object list before it is destroyed.
CQStealthReadout::~CQStealthReadout() { RemoveObject(&reticle); }

// Showing only sets the flag and the next Draw fills the lines. Hiding must blank them here,
// because Draw returns early once the flag is off.
void CQStealthReadout::SetShown(bool on) {
  shown = on ? 1 : 0;
  if (on) return;
  for (int i = 0; i < kHudDevLines; ++i) {
    if (CQTwoDText* line = HudDebugLine(i)) {
      line->SetText("");
      line->Hide();
    }
  }
  HudStatsOverlay(0);
}

std::string CQStealthReadout::NameLine() const {
  char line[128];
  const char* name = vehicle && vehicle->node ? vehicle->node->name : "";
  // With no controller, -1 makes the name line say UNKNOWN.
  const int32_t mode = vehicle && vehicle->controller ? vehicle->controller->params.mode : -1;
  std::snprintf(line, sizeof line, "STEALTH:  %s using %s dynamics", name, StealthModeName(mode));
  return line;
}

std::string CQStealthReadout::PositionLine() const {
  const float* p = vehicle ? vehicle->Position() : nullptr;
  const float heading = vehicle && vehicle->controller ? vehicle->controller->angles.y : 0.0f;
  char line[128];
  // Coordinates are cut toward zero, so -3.7 prints as -3; the heading turns from radians to
  // degrees, 1.5708 giving 90.00.
  std::snprintf(line, sizeof line, "POS %d %d %d YAW %.2f", p ? static_cast<int>(p[0]) : 0,
                p ? static_cast<int>(p[1]) : 0, p ? static_cast<int>(p[2]) : 0,
                static_cast<double>(heading * 57.29577951308f));
  return line;
}

void CQStealthReadout::Draw() {
  if (!shown) return;
  if (CQTwoDText* first = HudDebugLine(0)) first->Hide();
  const std::string lines[2] = {NameLine(), PositionLine()};
  for (int i = 0; i < 2; ++i) {
    if (CQTwoDText* line = HudDebugLine(i + 1)) line->Show(-1.0f);
    HudDevLineSet(i + 1, lines[i].c_str());
  }
  UpdateAll(0.0f);
}

bool CQStealthVehicle::missingEntryReported = false;

// ---- the vehicle -------------------------------------------------------------------------------

CQStealthVehicle::CQStealthVehicle(CQStealthController* c) : CQBasicVehicle(c, nullptr), stealth(c) {
  LoadVehicleHudIcons();
  gwNode* n = gwObject3DNew();
  if (n) {
    gwNodeSetName(n, "Stealth");
    if (gwNode* world = worldSource ? worldSource() : nullptr) gwNodeAddChild(world, n);
    SetNode(n);
    qEntRegister(this);
    const QVec3 origin{0, 0, 0};
    SetPosition(&origin);
    // Segment and ground queries never find the observer.
    gwNodeSetIntersectSurface(n, 0);
    gwNodeSetAltitudeSurface(n, 0);
  }
  if (controller) {
    controller->params.mode = kDynModeBasic;
    controller->state = kBasicStateRunning;
  }
  readout = new CQStealthReadout(this);
  updateFlag = 0;  // the frame updates it only while the camera follows it

  QRdrNode* tree = qRdrReadFile("vehicle.qrd", nullptr);
  QRdrNode* entry = tree ? qRdrFindKey(tree, "stealth") : nullptr;
  if (entry) {
    ReadTypeData(qRdrFindKey(entry, "common_mode"), nullptr);
    // Needs an entry of at least five elements; a shorter one passes null.
    ReadDynamics(listElement(entry, 4), "stealth", "stealth");
    PlaceSupportPoints();
  } else if (controller) {
    // Without its entry the observer still drives, on the basic simulation's
    // defaults; said once, not at every database load.
    controller->params = CQDynamicsBlock{};
    controller->params.mode = kDynModeBasic;
    if (!missingEntryReported) {
      missingEntryReported = true;
      qErrReportf(1, "observer", __LINE__, "No \"stealth\" entry in vehicle.qrd: the observer uses the defaults");
    }
  }
  // Freed only now because entry points into this tree.
  qRdrFree(tree);
  if (controller) controller->state = kBasicStateRunning;

  CQAivRecord record;
  // A "stealth" record replaces the origin set above with its own start position and heading.
  if (record.LoadByName("stealth")) {
    const QVec3 at{record.block.startPosition[0], record.block.startPosition[1], record.block.startPosition[2]};
    SetPlacement(&at, record.block.heading);
  }
}

CQStealthVehicle::~CQStealthVehicle() {
  FreeVehicleHudIcons();
  if (node) {
    // The local pointer outlives SetNode(nullptr). The tree is deleted last, after it has left the
    // world and the vehicle has been unbound and unregistered.
    gwNode* n = node;
    if (gwNode* w = worldSource ? worldSource() : nullptr) gwNodeRemoveChild(w, n);
    SetNode(nullptr);
    qEntUnregister(this);
    gwNodeDeleteTree(n);
  }
  delete readout;
  readout = nullptr;
}

void CQStealthVehicle::Update(float dt) {
  if (!stealth) return;
  // Controls come first, since the reticle and the simulation step both use what they set.
  stealth->Update(dt);
  if (readout) {
    readout->reticle.Follow(stealth->cursorX, stealth->cursorY);
    readout->reticle.Pick();
  }
  SimulateStep(this);
  RefreshIfLinked();
}

void CQStealthVehicle::DrawHud(int) {
  if (readout) readout->Draw();
}

const QVec3* CQStealthVehicle::GetReticulePoint(QVec3* out) {
  if (!readout) return nullptr;
  // Without an out buffer the caller gets a pointer into the readout, which changes with each pick
  // and dies with the observer.
  if (!out) return &readout->reticle.reticulePoint;
  *out = readout->reticle.reticulePoint;
  return out;
}

void CQStealthVehicle::HandleCommand(int command) {
  switch (command) {
    case kObsCmdHudToggle:
      if (readout) readout->SetShown(!readout->shown);
      break;
    case kObsCmdMcbCommand:
      if (readout) {
        const QVec3& p = readout->reticle.reticulePoint;
        HudMessagePrintPlain("%.2f %.2f %.2f", static_cast<double>(p.x), static_cast<double>(p.y),
                             static_cast<double>(p.z));
      }
      break;
    case kObsCmdToPlayer:
      // Jumps to the player's position with heading 0; without a player or a position the observer
      // stays put.
      if (CQVehicle* player = GamePlayerVehicle()) {
        if (const float* p = player->GetWorldPosition()) {
          const QVec3 at{p[0], p[1], p[2]};
          SetPlacement(&at, 0.0f);
        }
      }
      break;
    default:
      break;
  }
}

void CQStealthVehicle::ClearCameraFocus() {
  // Blanks the shared debug lines for the next camera; the HUD toggle command brings the readout
  // back.
  if (readout) readout->SetShown(false);
}

// ---- one per database ----------------------------------------------------------------------------

void ObserverCreate() {
  ObserverDestroy();
  gObserver = new CQStealthVehicle(new CQStealthController());
}

void ObserverDestroy() {
  delete gObserver;
  // Cleared so that a second call deletes null, which does nothing, and the accessors below return
  // null.
  gObserver = nullptr;
}

CQStealthVehicle* ObserverStealth() { return gObserver; }
CQTargetable* ObserverVehicle() { return gObserver; }
