/*
 * Runs the repair service for a player's vehicle: bases drive to a station, back in, unfold their
 * arms, repair the vehicle and pull away, or a fixed station does the job with an animation. The
 * commander steps a queue of states, and the front state decides what a request, an abort or a
 * power-up means. Each base has a second queue for its movers; the commander owns those, so they
 * must leave the base queues before they are freed. Calls on the game mostly pass through a
 * replaceable host. Reset fills the state queue and forgets registered bases, so it has to come
 * before bases are created and before updates.
 */
#include "FieldBase.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "CameraManager.h"
#include "CampaignGame.h"
#include "Detail.h"
#include "MpMessages.h"
#include "Pilot.h"
#include "GameState.h"
#include "Hud.h"
#include "Inventory.h"
#include "Mission.h"
#include "MissionServices.h"
#include "NodeOwner.h"
#include "Trov.h"
#include "Valve.h"
#include "VehicleSim.h"
#include "VoiceCue.h"
#include "Waynet.h"
#include "AiNetwork.h"
#include "AiPilot.h"
#include "gcls.h"
#include "qeff.h"
#include "qerr.h"
#include "qloc.h"
#include "qsnd.h"
#include "qutl_misc.h"
#include "qvid.h"
#include "qwep.h"
#include "si_script.h"

// Mission time before which PlayCue stays silent; PlayCueNow ignores it. Zero opens the gate, and
// the largest float shuts it until a state sets it back.
float gMfbNextCueTime = 0.0f;
// Set while a request is being served. OfferVehicle refuses without it, and bases have their
// throttle held at zero while it is 0.
uint8_t gMfbCalled = 0;
uint8_t gMfbPlayerWaiting = 0;

namespace {

// A cue number indexes this table and the sounds Reset looks up from it, so the order must match
// the kMfbCue constants.
const char* const kCueNames[kMfbCueCount] = {
    "mcb_friendly_fire", "mcb_under_attack", "mcb_lost_vehicle", "mcb_occupied", "mcb_pos_wait", "mcb_pos_cancel",
    "mcb_contact",       "mcb_waiting",      "mcb_deploy",       "mcb_abort",    "mcb_complete"};
// The same name finds both the model node and the script object, so one index ties the two
// together in StepArms.
const char* const kArmNames[kMfbArmNodes] = {"arm01",      "arm02",       "arm03",       "arm04",
                                             "cover_left", "cover_right", "cover_middle"};

CQMfbHost gDefaultHost;
CQMfbHost* gHost = &gDefaultHost;
QAnimDef* gEffectDef = nullptr;
QAnimDef* gBayAnim = nullptr;

CQTrov* asTrov(CQVehicle* v) { return v ? v->AsTrov() : nullptr; }

// Squared distance, to be compared with squared radii; DistanceTo takes the root itself.
float dist2(const QVec3& a, const QVec3& b) {
  const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
  return x * x + y * y + z * z;
}

void printMessage(int id, const char* insert) {
  QLocArg arg;
  arg.text = insert;
  arg.textLength = insert ? std::strlen(insert) : 0;
  char line[256];
  qLocFormatArgs(line, sizeof line, id, &arg, insert ? 1 : 0);
  MfbHost().Print(line);
}

void bayAnimDone(QAnimDef*, void*, int32_t reason) { MfbBayDone(reason); }

}  // namespace

const char* MfbCueName(int cue) { return cue >= 0 && cue < kMfbCueCount ? kCueNames[cue] : ""; }

// ---- the game's side ----------------------------------------------------------------------------

CQMfbHost& MfbHost() { return *gHost; }
// Passing null brings the default host back, so gHost is never null and MfbHost can dereference it
// unchecked.
void MfbSetHost(CQMfbHost* host) { gHost = host ? host : &gDefaultHost; }

float CQMfbHost::MissionTime() { return MissionServices().Clock(); }
int32_t CQMfbHost::PresentedFrames() { return qVidFrameCount; }
int CQMfbHost::GameType() { return GameTypeId(); }
static CQCampaignGame* campaign() { return CurrentPilot ? CurrentPilot->GetCampaignGame() : nullptr; }
// Answers -1 without a campaign; RegisterBase reads a negative count as no limit, and Destroy
// takes nothing from the stock for it.
int CQMfbHost::CampaignBaseCount() {
  CQCampaignGame* c = campaign();
  return c ? c->fieldBaseUses : -1;
}
void CQMfbHost::SetCampaignBaseCount(int count) {
  if (CQCampaignGame* c = campaign()) c->fieldBaseUses = count;
}
CQInventory* CQMfbHost::CampaignStock() {
  CQCampaignGame* c = campaign();
  return c ? &c->items : nullptr;
}
// The campaign record keeps no lost-items inventory yet: lost items just go.
CQInventory* CQMfbHost::CampaignLost() { return nullptr; }
float CQMfbHost::PlayerSideDamageFactor() { return DetailIntensity().damage; }
CQWaynet* CQMfbHost::Stations() { return McbWaynetGet(); }
void CQMfbHost::ReleaseStations() { WaynetRelease(Stations()); }
QSound* CQMfbHost::FindCue(const char* name) { return qSndFind(name); }
void CQMfbHost::PlayCue(QSound* sound, int) {
  if (sound) VoiceCuePlay(sound, 1.0f);
}
void CQMfbHost::Print(const char* text) { HudMessagePrintPlain("%s", text); }
CQVehicle* CQMfbHost::PlayerVehicle() { return GamePlayerVehicle(); }
CQVehicle* CQMfbHost::FollowedVehicle() { return CameraFollowedVehicle(); }
// Answers -1 when there is no camera. SelectCamera ignores negative numbers, so restoring a saved
// -1 leaves the view alone.
int CQMfbHost::CurrentCamera() {
  CQCameraManager* m = CameraManager();
  return m && m->current ? m->current->id : -1;
}
void CQMfbHost::SelectCamera(int index) {
  if (CQCameraManager* m = CameraManager(); m && index >= 0) m->SelectCamera(index);
}
void CQMfbHost::SelectPreviousCamera() {
  if (CQCameraManager* m = CameraManager()) m->SelectCamera(m->previousId);
}
bool CQMfbHost::IsShutDown(CQVehicle* v) { return v && v->IsShutDown(); }
bool CQMfbHost::IsRemote(CQVehicle* v) { return v && v->AsRemoteTrov(); }
// On failure out is left untouched, so callers must test the result before using the position.
bool CQMfbHost::Position(CQTargetable* object, QVec3* out) {
  const float* p = object ? object->GetWorldPosition() : nullptr;
  if (!p) return false;
  *out = {p[0], p[1], p[2]};
  return true;
}
void CQMfbHost::PlaceAt(CQVehicle* v, const QVec3& position) {
  if (CQTrov* t = asTrov(v)) t->ResetTransform(&position);
}
void CQMfbHost::Repair(CQVehicle* v) {
  if (CQTrov* t = asTrov(v)) t->RepairAndRearm();
}
void CQMfbHost::HoldShutdown(CQVehicle* v, bool on) {
  if (CQTrov* t = asTrov(v)) t->heatShutdown = on ? 1 : 0;
}
void CQMfbHost::PowerUp(CQVehicle* v) {
  if (CQTrov* t = asTrov(v)) t->SetShutdown(false);
}
// Looks at the one target FindFirstTarget hands back. If that is not a Trov, or its squared
// distance is not below distance2, the answer is null.
CQTargetable* CQMfbHost::NearbyTrov(CQVehicle* v, float distance2) {
  CQTargetRef* ref = v ? v->FindFirstTarget(-1) : nullptr;
  CQTargetable* t = ref ? ref->GetTarget() : nullptr;
  if (!t || !(t->AsTrov() || t->AsRemoteTrov())) return nullptr;
  return ref->distanceSquared < distance2 ? t : nullptr;
}
// The station's node must exist. The shared animation is preferred, with one named after the
// station as the fallback. The callback is set just for notifyDone, so an animation shown for a
// remote vehicle never reaches BayDone.
bool CQMfbHost::StartBayAnimation(const char* station, bool notifyDone) {
  gwNode* node = station ? gwListFindByName(kGwListAll, station) : nullptr;
  QAnimDef* def = node ? qEffAnimFindByName("mfb_station_01") : nullptr;
  if (!def && station) def = qEffAnimFindByName(station);
  if (!def || !node) return false;
  QAnimDef* run = qEffAnimStartOnNode(def, node, nullptr);
  if (!run) return false;
  if (notifyDone) {
    gBayAnim = run;
    qEffAnimSetCallback(run, bayAnimDone, nullptr);
  }
  return true;
}
void CQMfbHost::SendMfbCommand(int stationIndex) { MpSendMfbCommand(stationIndex); }
// The index i goes into the lookup of the program element along with the station name. The pilot
// keeps its route and state unless an element is found.
void CQMfbHost::SendBaseToStation(CQMobileFieldBase* base, int i, const char* station) {
  CQAiPilot* pilot = base && base->controller ? base->controller->AsAiPilot() : nullptr;
  CQAiOrder* order = pilot ? pilot->TopOrder() : nullptr;
  CQAiStateDef* target = order ? AiPilotProgramNetElement(pilot, station, i) : nullptr;
  if (!target) return;
  pilot->ReleaseRoute();
  pilot->GoToState(order->Program(), target);
}

// ---- the queue runner ---------------------------------------------------------------------------

void CQMfbQueue::Run(float dt) {
  // One call does one thing: enter the front state, replace a finished one, or update it. If
  // Update returns true in frame 10, frame 11 runs Exit and enters the next state, and frame 12
  // gives that state its first Update.
  if (states.empty()) return;
  // Set when a state was put at the front without its Enter being called, as Reset and StartMovers
  // do.
  if (enterPending) {
    enterPending = 0;
    states.front()->Enter();
    return;
  }
  CQMfbState* front = states.front();
  if (front->IsDone()) {
    front->Exit();
    // Exit may have reshaped the queue (S7 appends S1).
    Remove(front);
    if (!states.empty()) states.front()->Enter();
    return;
  }
  // The state may have unwound the queue inside Update, so front need not be the head any more.
  // The object still exists, because the queue does not own its states.
  if (front->Update(dt)) front->done = 1;
}

// Unlinks the state without deleting it or calling Exit; both are up to the caller.
void CQMfbQueue::Remove(CQMfbState* state) {
  auto it = std::find(states.begin(), states.end(), state);
  if (it != states.end()) states.erase(it);
}

// ---- the movers ---------------------------------------------------------------------------------

CQMfbMover::CQMfbMover(CQMobileFieldBase* b, bool d) : base(b), deploy(d ? 1 : 0), sign(d ? -1.0f : 1.0f) {}

// The distance is measured once here and then kept up to date by Advance. Deploying starts below
// zero: a base 30 units outside the deploy radius gets -30 and counts up to 0. Pulling away starts
// at the distance to the approach point and counts down.
void CQMfbMover::Enter() {
  if (!base) return;
  if (deploy) {
    remaining = kMfbDeployRadius - base->DistanceTo(base->stationPosition);
  } else {
    remaining = base->approachPoint ? base->DistanceTo(*base->approachPoint) : 0.0f;
  }
  // The arms start moving at once, while the base is still driving; StepArms follows this target
  // every frame.
  base->armTarget = deploy ? 1.0f : 0.0f;
  arrived = 0;
  done = 0;
}

bool CQMfbMover::Update(float) {
  if (IsDone()) return true;
  CQBasicVehicleController* c = base->controller;
  if (arrived) {
    // Arrived is also tested with a margin so the throttle is cut early. With a margin of 5,
    // deploying tests -30 + 5 = -25 and pulling away tests 30 - 5 = 25, both nearer to 0.
    c->SetThrottle(0.0f);
  } else if (Arrived(remaining - sign * base->TimeToReachCurrentSpeed())) {
    c->SetThrottle(0.0f);
  } else {
    c->SetThrottle(sign * kMfbMoverThrottle);
  }
  const float end = deploy ? 1.0f : 0.0f;
  // Exact comparison works because StepArms clamps the position onto the target itself. The base
  // must have arrived and its arms must be at their end.
  return arrived && base->armPosition == end;
}

void CQMfbMover::Advance(float dt) {
  if (!base || !base->controller) return;
  // The simulation counts backing up as positive speed: the bases back
  // onto the station and pull away forward.
  remaining += dt * base->controller->forwardSpeed;
  // Worked out anew each frame, not latched. Update reads it on the next frame, since the base
  // runs its queue before calling Advance.
  arrived = Arrived(remaining) ? 1 : 0;
}

// Unlinks this mover from its base but leaves the object to the commander, which frees it in
// EndMovers. Remove does not enter the next mover, hence the pending mark.
void CQMfbMover::Abort() {
  Exit();
  if (base) {
    base->moveQueue.Remove(this);
    if (!base->moveQueue.states.empty()) base->moveQueue.enterPending = 1;
  }
}

// A base that was deleted (ForgetBase clears the pointer) or is no longer active counts as done,
// so the commander never waits for a lost base.
bool CQMfbMover::IsDone() { return done || !base || !base->IsActive(); }

// ---- the base -----------------------------------------------------------------------------------

CQMobileFieldBase::CQMobileFieldBase(CQBasicVehicleController* c, gwNode* n) : CQBasicVehicle(c, n) {
  if (n) radius = kMfbBaseRadius;
  // Registration may refuse this base and switch it off on the spot, which needs the node the base
  // class has already taken.
  MfbCommander().RegisterBase(this);
  if (n) gwNodeSetAltitudeSurface(n, 0);
}

// ForgetBase clears the pointers that the commander and its movers hold to this base, so it must
// run before the object is gone.
CQMobileFieldBase::~CQMobileFieldBase() {
  StopEffect();
  MfbCommander().ForgetBase(this);
  if (node) qEffAnimStopAllOnNode(node, 1, 0);
  delete armsScript;
  armsScript = nullptr;
  // Drops pointers without freeing: the movers belong to the commander.
  moveQueue.states.clear();
}

float CQMobileFieldBase::DistanceTo(const QVec3& point) {
  QVec3 at;
  if (!MfbHost().Position(this, &at)) return 0.0f;
  return std::sqrt(dist2(at, point));
}

// Clears the flag without going through Destroy, so a base turned away at registration costs the
// campaign nothing. Later damage and Destroy calls return at once.
void CQMobileFieldBase::SwitchOff() {
  flag = 0;
  engineSound.Detach();
  if (node) gwNodeSetActive(node, 0);
}

void CQMobileFieldBase::StartEffect() {
  if (!effect && gEffectDef && node) effect = qEffAnimStartOnNode(gEffectDef, node, nullptr);
}

void CQMobileFieldBase::StopEffect() {
  if (effect) qEffAnimStop(effect);
  effect = nullptr;
}

// Moves the arms towards armTarget and poses their nodes; returns whether anything moved. At rest
// it leaves before touching the nodes.
bool CQMobileFieldBase::StepArms(float dt) {
  const float before = armPosition;
  const float step = dt * kMfbArmSpeed;
  // min and max stop a step from overshooting: at 0.95 with target 1 and a step of 0.1 the result
  // is exactly 1, which the movers' end test relies on.
  if (armPosition < armTarget) armPosition = std::min(armTarget, armPosition + step);
  if (armPosition > armTarget) armPosition = std::max(armTarget, armPosition - step);
  armPosition = std::clamp(armPosition, 0.0f, 1.0f);
  if (armPosition == before) return false;
  if (armsScript) {
    for (int i = 0; i < kMfbArmNodes; ++i) {
      CQSIScriptObject* o = armsScript->FindObject(kArmNames[i], true);
      if (!o || !armNodes[i]) continue;
      QVec3 t;
      QQuat q;
      // The arm position is used as the script time. ReadTypeData sets the loop time to 1, so 0.5
      // shows the pose halfway through.
      o->GetTranslation(armPosition, &t);
      o->GetRotation(armPosition, &q);
      float m[12];
      qQuatToMatrix(&q, m);
      m[9] = t.x;
      m[10] = t.y;
      m[11] = t.z;
      gwObject3DSetMatrix(armNodes[i], m);
    }
  }
  return true;
}

// The order matters: the mover picks the throttle, the controller and simulation turn it into
// speed, and Advance then counts the distance with that frame's speed. Without a controller just
// the queue runs, and the arms stand still.
void CQMobileFieldBase::Update(float dt) {
  moveQueue.Run(dt);
  if (!controller) return;
  const int thought = controller->Update(dt);
  if (controller->IsInactive()) {
    flag = 0;
    engineSound.Detach();
    speedEffect.Stop();
  } else if (thought == 1) {
    // Holds an uncalled base in place by overriding whatever throttle was set earlier in the
    // frame, before the simulation uses it.
    if (!gMfbCalled) controller->SetThrottle(0.0f);
    SimulateStep(this);
    speedEffect.Update(node, controller->throttle);
    Refresh();
  }
  if (CQMfbState* front = moveQueue.Front()) front->Advance(dt);
  StepArms(dt);
}

void CQMobileFieldBase::ReadTypeData(QRdrNode* typeEntry, QRdrNode* setup) {
  CQBasicVehicle::ReadTypeData(typeEntry, setup);
  for (int i = 0; i < kMfbArmNodes; ++i) armNodes[i] = node ? gwNodeFindSubNode(node, kArmNames[i]) : nullptr;
  delete armsScript;
  armsScript = new CQSIScript();
  // Without the script the arms are not posed, but StepArms still moves their position, so the
  // movers can finish.
  if (!armsScript->Load("mobilehq")) {
    delete armsScript;
    armsScript = nullptr;
  } else {
    armsScript->SetLoopTime(1.0f);
    // The arms' position runs from 0 to 1 and rests at either end: a looping
    // script would show position 1 (unfolded) on its first key (folded).
    armsScript->looping = 0;
  }
  updateFlag = 1;
}

// The flag is tested twice. It must be set on entry, so finding it clear after the base class has
// applied the damage means this very hit brought the base down.
int CQMobileFieldBase::ApplyDamage(QWepType* weapon, gwDIHit* hit, float damage) {
  if (!flag) return 0;
  CQMfbHost& h = MfbHost();
  CQVehicle* player = h.PlayerVehicle();
  // Outside multiplayer, a base on a side friendly to the player takes damage scaled by the detail
  // settings; the scaled value is also what the controller hears about.
  if (h.GameType() != kGameMultiplayer && player && (teamMask & player->friendMask))
    damage *= h.PlayerSideDamageFactor();
  const int result = CQBasicVehicle::ApplyDamage(weapon, hit, damage);
  CQMfbCommander& c = MfbCommander();
  if (!flag) {
    if (c.CountActive() > 0) {
      c.PlayCueNow(kMfbCueLostVehicle);
    } else {
      // With no base left, the stations are released instead of playing the lost cue.
      h.ReleaseStations();
    }
  } else if (weapon) {
    gwNode* shooterNode = qWepGetHitShooter();
    CQTargetable* shooter = shooterNode ? CQNodeOwner(shooterNode).GetEntity() : nullptr;
    // An unknown shooter counts as an enemy: the friendly-fire cue needs a shooter whose team is
    // in this base's friend mask.
    c.PlayCueNow(shooter && (shooter->teamMask & friendMask) ? kMfbCueFriendlyFire : kMfbCueUnderAttack);
    if (controller) controller->OnHit(0, 0, damage, shooter);
  }
  return result;
}

// The share of the stock kept when one of n bases is lost, n being the count before the loss.
float MfbKeepFactor(int n) {
  switch (n) {
    case 3: return 0.7f;
    case 2: return 0.5f;
    case 1: return 1.0f;  // the last base costs nothing
    default: return 1.0f;
  }
}

// Picks what is lost without touching any inventory; the results are indexes into the two lists.
// With n = 3 and 10 chassis, 2 of them in use, keep is min(4, 7) = 4, so 4 of the 8 free ones are
// spared at random and 4 are lost.
QMfbLoss MfbCampaignLoss(const std::vector<QMfbStockEntry>& chassis, const std::vector<QMfbStockEntry>& items,
                         int n) {
  QMfbLoss loss;
  // Needed before the caps below: with n = 1 both 2 * (n - 1) and 300 * (n - 1) would be 0, and
  // all free stock would go.
  if (n == 1) return loss;
  const float k = MfbKeepFactor(n);
  const int c = static_cast<int>(std::min<size_t>(chassis.size(), 64));
  // With fewer chassis than remaining bases none is taken: at n = 3 a single chassis stays.
  if (c >= n - 1) {
    std::vector<int> full;
    for (int i = 0; i < c; ++i)
      if (!chassis[static_cast<size_t>(i)].inUse) full.push_back(i);
    int keep = std::min(2 * (n - 1), static_cast<int>(std::ceil(static_cast<float>(c) * k)));
    keep = std::max(keep, 0);
    // Starts from every free chassis as lost and then strikes out random ones to spare; those in
    // use never enter the list.
    std::vector<int> lost = full;
    for (int i = 0; i < keep && !lost.empty(); ++i) lost.erase(lost.begin() + qUtlRand() % static_cast<int>(lost.size()));
    std::sort(lost.begin(), lost.end());
    loss.chassisLost = lost;
  }
  std::vector<int> units;
  float total = 0.0f;
  for (const QMfbStockEntry& e : items) {
    units.push_back(e.units);
    total += static_cast<float>(e.units) * e.unitTons;
  }
  // The smaller of the kept share and 300 tons per remaining base. For 800 tons, n = 2 gives
  // min(400, 300) = 300 and n = 3 gives min(560, 600) = 560.
  const float keepTons = std::min(total * k, 300.0f * static_cast<float>(n - 1));
  // Bounds the random search: a hit adds 6 tries and a miss takes one. If nothing removable is
  // left, the loop ends once the tries run out, even above keepTons.
  int tries = 10;
  while (total > keepTons && tries > 0 && !items.empty()) {
    const int i = qUtlRand() % static_cast<int>(items.size());
    const QMfbStockEntry& e = items[static_cast<size_t>(i)];
    // Chassis weigh in the total but cannot be picked here; their losses were settled above.
    if (e.kind != kItemChassis && units[static_cast<size_t>(i)] > 0 && e.unitTons > 0.0f) {
      --units[static_cast<size_t>(i)];
      total -= e.unitTons;
      loss.tonsLost += e.unitTons;
      auto it = std::find_if(loss.itemsLost.begin(), loss.itemsLost.end(), [i](const auto& p) { return p.first == i; });
      if (it == loss.itemsLost.end()) {
        loss.itemsLost.emplace_back(i, 1);
      } else {
        ++it->second;
      }
      tries += 6;
    } else {
      --tries;
    }
  }
  return loss;
}

namespace {

// The campaign inventory's side of a loss.
void payCampaignLoss(int n) {
  // Turns the stock into plain lists, lets MfbCampaignLoss choose, then applies and reports the
  // result. n is the base count before the loss.
  CQMfbHost& h = MfbHost();
  CQInventory* stock = h.CampaignStock();
  CQInventory* lost = h.CampaignLost();
  printMessage(3847, nullptr);
  if (!stock) return;
  std::vector<QMfbStockEntry> chassis;
  std::vector<int> chassisIds;
  std::vector<QMfbStockEntry> items;
  std::vector<CQInventoryItem*> itemOf;
  for (int i = 0; i < stock->Count(); ++i) {
    CQInventoryItem* it = stock->Item(i);
    if (!it) continue;
    if (it->GetKind() == kItemChassis) {
      // Each chassis unit gets its own entry, the assigned ones first: count 3 with assignment 1
      // gives one in use and two free. The limit of 64 matches the one in MfbCampaignLoss.
      for (int u = 0; u < it->count && chassis.size() < 64; ++u) {
        QMfbStockEntry e;
        e.kind = kItemChassis;
        e.units = 1;
        e.inUse = u < it->assignment;
        chassis.push_back(e);
        chassisIds.push_back(it->GetIndex());
      }
    }
    QMfbStockEntry e;
    e.kind = it->GetKind();
    // Assigned units are out of reach of the loss; the max keeps the number from going negative
    // when more are assigned than counted.
    e.units = std::max(0, it->count - it->assignment);
    e.unitTons = it->GetMass(1);
    items.push_back(e);
    // Pushed together with items, so a lost index finds its inventory item even when null slots
    // were skipped.
    itemOf.push_back(it);
  }
  QMfbLoss loss = MfbCampaignLoss(chassis, items, n);
  char name[64];
  for (int i : loss.chassisLost) {
    const int id = chassisIds[static_cast<size_t>(i)];
    if (lost) lost->AddChassis(id);
    stock->RemoveChassis(id);
    CQChassisItem key;
    key.chassis = id;
    printMessage(3845, key.GetName(name, sizeof name));
  }
  for (const auto& [i, count] : loss.itemsLost) {
    CQInventoryItem* it = itemOf[static_cast<size_t>(i)];
    // The item is handed to the lost inventory before the stock removes it, while the pointer is
    // still known to be good.
    if (lost) lost->AddItem(it, count);
    stock->RemoveItem(it, count);
  }
  char tons[32];
  std::snprintf(tons, sizeof tons, "%.2f", static_cast<double>(loss.tonsLost));
  printMessage(3846, tons);
}

}  // namespace

void CQMobileFieldBase::Destroy() {
  // A base already down (or switched off) is not lost a second time.
  if (!flag) return;
  CQBasicVehicle::Destroy();
  CQMfbCommander& c = MfbCommander();
  // Counted after the base class has taken this base down, so zero means it was the last one; the
  // running service is then called off.
  if (c.CountActive() == 0) c.AbortCurrent();
  CQMfbHost& h = MfbHost();
  // A count already at 0 has nothing left to pay for (a negative share would
  // strip the whole inventory).
  if (h.GameType() == kGameCampaign && h.CampaignBaseCount() > 0) {
    // The record drops by one but the loss is worked out from the old count: going from 3 bases to
    // 2 pays with n = 3.
    const int n = h.CampaignBaseCount();
    h.SetCampaignBaseCount(n - 1);
    payCampaignLoss(n);
  }
}

// Builds a base on a copy of the model tree and returns null if the model or the copy is missing.
// A controller of another kind is dropped, leaving the base without one.
CQBasicVehicle* CreateMobileFieldBase(CQController* controller, const char* name) {
  gwNode* type = gwListFindByName(kGwListAll, "mobilehq");
  if (!type) return nullptr;
  gwNode* node = gwNodeCopyTree(type, 1, 0);
  if (!node) return nullptr;
  // The name must be set before the base is constructed, because registration looks up the base's
  // valve by node name.
  if (name) gwNodeSetName(node, name);
  if (gwNode* world = CQBasicVehicle::worldSource ? CQBasicVehicle::worldSource() : nullptr) gwNodeAddChild(world, node);
  CQBasicVehicleController* own = controller ? controller->AsBasicVehicleController() : nullptr;
  return new CQMobileFieldBase(own, node);
}

// ---- the commander's states ---------------------------------------------------------------------

namespace {

// The label wins over the name; null means neither holds any text, and such a station cannot be
// called or served.
const char* stationName(const CQNavPoint* s) {
  if (!s) return nullptr;
  if (s->label && *s->label) return s->label;
  return s->name && *s->name ? s->name : nullptr;
}

// Common ground of the eight states. A cue of -1 is allowed, since PlayCue ignores numbers out of
// range.
class CQMfbStep : public CQMfbState {
 public:
  explicit CQMfbStep(CQMfbCommander* c, int cueIndex = -1) : mc(c), cue(cueIndex) {}
  CQMfbCommander* mc;
  int cue;
  CQMfbHost& host() { return MfbHost(); }
  bool shutDown() { return host().IsShutDown(mc->vehicle); }
  // The contact cue waits a few presented frames after the state starts.
  int32_t startFrame = 0;
  uint8_t pending = 0;
  void ArmDelayedCue() {
    startFrame = host().PresentedFrames();
    pending = 1;
  }
  // Waits in presented frames, not seconds, and returns true just once, in the call that passes
  // the cue on.
  bool TickDelayedCue() {
    if (!pending || host().PresentedFrames() - startFrame < kMfbCueDelayFrames) return false;
    pending = 0;
    mc->PlayCue(cue);
    return true;
  }
  // Answer to a request during service: the current vehicle is kept, because the commander stores
  // whatever Notify returns. The cue plays just for a different vehicle.
  CQVehicle* occupied(CQVehicle* v) {
    if (v != mc->vehicle) mc->PlayCueNow(kMfbCueOccupied);
    return mc->vehicle;
  }
};

// These index the commander's states array, so the order must match its constructor. FrontIndex
// reports the same numbers plus one.
enum { kS1, kS2, kS3, kS4, kS5, kS6, kS7, kS8 };

class CQMfbIdle : public CQMfbStep {
 public:
  using CQMfbStep::CQMfbStep;
  uint8_t requested = 0;
  void Enter() override {
    done = 0;
    requested = 0;
    mc->contact = 1;
  }
  // In multiplayer, shutting down at a station is itself the request: the nearest station is tried
  // each frame and, if it can serve, Notify is called from here.
  bool Update(float) override {
    if (host().GameType() == kGameMultiplayer) {
      CQVehicle* v = host().PlayerVehicle();
      if (v && host().IsShutDown(v)) {
        CQWaynet* net = host().Stations();
        QVec3 at;
        if (net && host().Position(v, &at)) {
          CQNavPoint* best = nullptr;
          float bestD = 0.0f;
          for (CQNavPoint* n : net->elements) {
            if (!n) continue;
            const float d = dist2(n->position, at);
            if (!best || d < bestD) best = n, bestD = d;
          }
          if (best && mc->CanServe(v, best)) {
            // Must come before Notify, which takes the station from the network's current
            // selection.
            net->SelectNav(net->IndexOf(best));
            Notify(v);
          }
        }
      } else {
        // While the vehicle is running the warning time is moved up to now, so the next shutdown
        // too near another Trov warns at once instead of waiting out the repeat delay.
        mc->tooCloseTime = host().MissionTime();
      }
    }
    return requested != 0;
  }
  void Exit() override {
    mc->contact = 0;
    requested = 0;
  }
  CQVehicle* Notify(CQVehicle* v) override;
  void Abort() override {
    host().ReleaseStations();
    done = 1;
  }
};

// Waits for the called bases: each active base must have its valve nonzero. With no active base
// the state is done at once.
class CQMfbCall : public CQMfbStep {
 public:
  CQMfbCall(CQMfbCommander* c) : CQMfbStep(c, kMfbCueContact) {}
  void Enter() override {
    done = 0;
    ArmDelayedCue();
  }
  bool Update(float) override {
    // Holds back the waiting cue of the next state, so it does not follow straight on the contact
    // cue.
    if (TickDelayedCue()) gMfbNextCueTime = host().MissionTime() + kMfbCueHold;
    return false;
  }
  bool IsDone() override {
    if (done) return true;
    for (int i = 0; i < mc->baseCount; ++i) {
      CQMobileFieldBase* b = mc->bases[i];
      if (b && b->IsActive() && !(mc->baseValves[i] && mc->baseValves[i]->GetValue() != 0)) return false;
    }
    return true;
  }
  // Zeroes the valves so that this arrival cannot count for the next call.
  void Exit() override {
    for (CQValve* v : mc->baseValves) mc->SetValve(v, 0);
  }
  CQVehicle* Notify(CQVehicle* v) override {
    Abort();
    return v;
  }
  // The gate is opened first, or PlayCue could swallow the cancel cue. Unwinding to S7 skips
  // waiting, deploying, repairing and retracting.
  void Abort() override {
    gMfbNextCueTime = 0.0f;
    if (mc->CountActive() > 0) mc->PlayCue(kMfbCuePosCancel);
    host().ReleaseStations();
    mc->UnwindTo(mc->states[kS7].get());
  }
};

// Waits until the vehicle stands within the station radius and is shut down.
class CQMfbWait : public CQMfbStep {
 public:
  CQMfbWait(CQMfbCommander* c) : CQMfbStep(c, kMfbCueWaiting) {}
  void Enter() override {
    done = 0;
    gMfbPlayerWaiting = 1;
  }
  bool Update(float) override {
    if (host().MissionTime() >= gMfbNextCueTime) {
      mc->PlayCue(cue);
      // Makes the cue play once: the gate stays shut for PlayCue until Exit or Abort reopens it.
      gMfbNextCueTime = 3.4028235e38f;
    }
    QVec3 at;
    if (!mc->station || !host().Position(mc->vehicle, &at)) return false;
    return dist2(at, mc->station->position) < kMfbStationRadius2 && shutDown();
  }
  void Exit() override { gMfbNextCueTime = 0.0f; }
  void Abort() override {
    gMfbNextCueTime = 0.0f;
    mc->PlayCue(kMfbCuePosCancel);
    host().ReleaseStations();
    mc->UnwindTo(mc->states[kS7].get());
  }
};

// Backs the bases in around the vehicle and unfolds their arms; the vehicle must stay shut down
// until the movers are done.
class CQMfbDeploy : public CQMfbStep {
 public:
  CQMfbDeploy(CQMfbCommander* c) : CQMfbStep(c, kMfbCueDeploy) {}
  void Enter() override {
    done = 0;
    // Keeps OfferVehicle from swapping the vehicle in the middle of the service.
    mc->busy = 1;
    cue = kMfbCueDeploy;
    mc->StartMovers(true);
    // The view changes just for the vehicle the camera follows; the old camera is saved for S6 to
    // restore.
    if (mc->vehicle && mc->vehicle == host().FollowedVehicle()) {
      mc->savedCamera = host().CurrentCamera();
      host().SelectCamera(4);
    }
    if (mc->station) host().PlaceAt(mc->vehicle, mc->station->position);
  }
  bool Update(float) override {
    if (mc->MoversDone()) {
      mc->PlayCue(cue);
      return true;
    }
    if (!shutDown()) Abort();
    return false;
  }
  void Exit() override {
    mc->busy = 0;
    mc->EndMovers();
  }
  CQVehicle* Notify(CQVehicle* v) override { return occupied(v); }
  void Abort() override {
    gMfbNextCueTime = 0.0f;
    cue = kMfbCueAbort;
    mc->PlayCue(cue);
    // The movers stay alive after this loop. UnwindTo then runs Exit, which frees them, before S6
    // starts its own set.
    for (auto& m : mc->movers) m->Abort();
    host().ReleaseStations();
    mc->UnwindTo(mc->states[kS6].get());
  }
};

// Counts down the repair time and repairs in one go at the end, so powering up early leaves the
// vehicle without any of the repair.
class CQMfbRepair : public CQMfbStep {
 public:
  CQMfbRepair(CQMfbCommander* c) : CQMfbStep(c, kMfbCueComplete) {}
  float timer = 0.0f;
  void Enter() override {
    done = 0;
    mc->busy = 1;
    cue = kMfbCueComplete;
    timer = kMfbRepairTime;
    for (int i = 0; i < mc->baseCount; ++i)
      if (mc->bases[i] && mc->bases[i]->IsActive()) mc->bases[i]->StartEffect();
  }
  bool Update(float dt) override {
    timer -= dt;
    if (timer > 0.0f) {
      if (!shutDown()) Abort();
      return false;
    }
    host().Repair(mc->vehicle);
    host().ReleaseStations();
    return true;
  }
  // Runs on the normal path and from UnwindTo alike, and plays whichever cue is set by then. That
  // is why Enter sets the cue afresh each time.
  void Exit() override {
    mc->busy = 0;
    gMfbNextCueTime = 0.0f;
    mc->PlayCue(cue);
    // Goes over all bases, active or not, because one may have been knocked out since its effect
    // was started.
    for (int i = 0; i < mc->baseCount; ++i)
      if (mc->bases[i]) mc->bases[i]->StopEffect();
  }
  CQVehicle* Notify(CQVehicle* v) override { return occupied(v); }
  void Abort() override {
    if (mc->CountActive() > 0) cue = kMfbCueAbort;
    host().ReleaseStations();
    mc->UnwindTo(mc->states[kS6].get());
  }
};

class CQMfbRetract : public CQMfbStep {
 public:
  using CQMfbStep::CQMfbStep;
  void Enter() override {
    done = 0;
    mc->StartMovers(false);
    // Restores the view if it is still on camera 4; a player who has switched to another camera
    // meanwhile keeps it.
    if (mc->vehicle && mc->vehicle == host().FollowedVehicle() && host().CurrentCamera() == 4)
      host().SelectCamera(mc->savedCamera);
  }
  bool Update(float) override { return mc->MoversDone(); }
  void Exit() override {
    mc->EndMovers();
    gMfbPlayerWaiting = 0;
  }
  CQVehicle* Notify(CQVehicle* v) override { return occupied(v); }
};

class CQMfbEnd : public CQMfbStep {
 public:
  using CQMfbStep::CQMfbStep;
  void Enter() override {
    done = 0;
    gMfbPlayerWaiting = 0;
    gMfbCalled = 0;
    mc->SetValve(mc->deployValve, 0);
  }
  bool Update(float) override { return true; }
  // Puts the idle state back in the queue, which is empty otherwise, so the next request finds a
  // state to answer it.
  void Exit() override { mc->Append(mc->states[kS1].get()); }
  CQVehicle* Notify(CQVehicle* v) override {
    Abort();
    return v;
  }
};

// Service at a fixed station, which needs no bases: an animation does the work, and BayDone ends
// the state.
class CQMfbBay : public CQMfbStep {
 public:
  CQMfbBay(CQMfbCommander* c) : CQMfbStep(c, kMfbCueContact) {}
  void Enter() override {
    done = 0;
    ArmDelayedCue();
    gMfbCalled = 1;
    gMfbPlayerWaiting = 1;
  }
  bool Update(float) override {
    TickDelayedCue();
    if (!mc->station) return true;
    // Tried every frame until it succeeds. Serve then sets bayRunning, which makes CanServe
    // refuse, so the animation is not started twice.
    if (mc->CanServe(mc->vehicle, mc->station)) mc->Serve(mc->vehicle, mc->station);
    return false;
  }
  void Exit() override {
    done = 0;
    gMfbCalled = 0;
    gMfbPlayerWaiting = 0;
    mc->Append(mc->states[kS1].get());
  }
  CQVehicle* Notify(CQVehicle* v) override {
    Abort();
    return v;
  }
  void Abort() override {
    // A running animation cannot be called off; the vehicle is held shut down and BayDone is what
    // releases it.
    if (mc->bayRunning) return;
    mc->PlayCue(kMfbCuePosCancel);
    host().ReleaseStations();
    done = 1;
  }
};

// Takes the request: a fixed station queues S8 alone, any other station queues the whole sequence
// for the bases. Without a station, or without a name for one served by bases, the state stays
// idle.
CQVehicle* CQMfbIdle::Notify(CQVehicle* v) {
  mc->vehicle = v;
  CQWaynet* net = host().Stations();
  CQNavPoint* s = net ? net->CurrentNav() : nullptr;
  mc->station = s;
  if (!s) return v;
  if (s->fixed) {
    gMfbCalled = 1;
    mc->Append(mc->states[kS8].get());
    requested = 1;
    return v;
  }
  const char* name = stationName(s);
  if (!name) return v;
  gMfbCalled = 1;
  mc->SetValve(mc->deployValve, 1);
  // Clears the valve of the previous station before the pointer moves on to the new one.
  mc->SetValve(mc->stationValve, 0);
  mc->stationValve = CQValve::Find(name);
  mc->SetValve(mc->stationValve, 1);
  // Old arrivals must be wiped before the bases are sent, or S3 would take them as already there.
  for (CQValve* bv : mc->baseValves) mc->SetValve(bv, 0);
  for (int i = 0; i < mc->baseCount; ++i)
    if (mc->bases[i]) host().SendBaseToStation(mc->bases[i], i, name);
  mc->ComputePoints(s->position);
  // The order is deliberate and not numeric: call the bases, wait for the vehicle, deploy, repair,
  // retract, end. Idle is still at the front and leaves on a later update because requested is
  // set.
  for (int i : {kS3, kS2, kS4, kS5, kS6, kS7}) mc->Append(mc->states[i].get());
  requested = 1;
  return v;
}

}  // namespace

// ---- the commander ------------------------------------------------------------------------------

CQMfbCommander::CQMfbCommander() {
  states[kS1] = std::make_unique<CQMfbIdle>(this);
  states[kS2] = std::make_unique<CQMfbWait>(this);
  states[kS3] = std::make_unique<CQMfbCall>(this);
  states[kS4] = std::make_unique<CQMfbDeploy>(this);
  states[kS5] = std::make_unique<CQMfbRepair>(this);
  states[kS6] = std::make_unique<CQMfbRetract>(this);
  states[kS7] = std::make_unique<CQMfbEnd>(this);
  states[kS8] = std::make_unique<CQMfbBay>(this);
}

CQMfbCommander::~CQMfbCommander() { EndMovers(); }

CQMfbCommander& MfbCommander() {
  static CQMfbCommander commander;
  return commander;
}

// Starts a mission afresh. The queue is emptied without calling Exit, so the done marks, valves
// and globals are all set back by hand here.
void CQMfbCommander::Reset() {
  EndMovers();
  baseCount = 0;
  for (int i = 0; i < kMfbMaxBases; ++i) {
    bases[i] = nullptr;
    baseValves[i] = nullptr;
  }
  vehicle = nullptr;
  station = nullptr;
  stationValve = nullptr;
  busy = 0;
  bayRunning = 0;
  savedCamera = -1;
  // Far in the past, so the first warning about a Trov too close is not delayed.
  tooCloseTime = -1.0e30f;
  for (int i = 0; i < kMfbCueCount; ++i) cues[i] = MfbHost().FindCue(kCueNames[i]);
  gEffectDef = qEffAnimFindByName("mfbeffects");
  gBayAnim = nullptr;
  queue.states.clear();
  for (auto& s : states) s->done = 0;
  Append(states[kS1].get());
  queue.enterPending = 1;
  deployValve = CQValve::GetOrCreate("mcbdeploy");
  SetValve(deployValve, 0);
  gMfbCalled = 0;
  gMfbPlayerWaiting = 0;
  gMfbNextCueTime = 0.0f;
}

void CQMfbCommander::Update(float dt) { queue.Run(dt); }

// Gives the base a slot, which also decides its deploy and approach points. With a campaign count
// of 2, a third base is switched off and refused.
bool CQMfbCommander::RegisterBase(CQMobileFieldBase* base) {
  if (!base) return false;
  int limit = kMfbMaxBases;
  if (MfbHost().GameType() == kGameCampaign) {
    const int n = MfbHost().CampaignBaseCount();
    if (n >= 0) limit = std::min(limit, n);
  }
  if (baseCount >= limit) {
    base->SwitchOff();
    return false;
  }
  bases[baseCount] = base;
  const char* name = base->node ? base->node->name : nullptr;
  // The valve carries the name of the base's node; S3 waits for it to become nonzero.
  baseValves[baseCount] = name ? CQValve::GetOrCreate(name) : nullptr;
  SetValve(baseValves[baseCount], 0);
  ++baseCount;
  return true;
}

void CQMfbCommander::ForgetBase(CQMobileFieldBase* base) {
  // The movers lose their base first, so they read as done and EndMovers will not reach into a
  // deleted base.
  for (auto& m : movers)
    if (m->base == base) m->base = nullptr;
  for (int i = 0; i < baseCount; ++i) {
    if (bases[i] != base) continue;
    // Closes the gap in both arrays together, so each base keeps its own valve.
    for (int j = i; j + 1 < baseCount; ++j) {
      bases[j] = bases[j + 1];
      baseValves[j] = baseValves[j + 1];
    }
    --baseCount;
    bases[baseCount] = nullptr;
    baseValves[baseCount] = nullptr;
    return;
  }
}

int CQMfbCommander::CountActive() const {
  int n = 0;
  for (int i = 0; i < baseCount; ++i)
    if (bases[i] && bases[i]->IsActive()) ++n;
  return n;
}

// With an active base every station counts; without one, just the fixed stations not yet reserved.
// For 4 stations with one free fixed one that is 4 or 1. In the second case the other stations are
// marked as used on the way.
int CQMfbCommander::CountAvailable() const {
  CQWaynet* net = MfbHost().Stations();
  if (!net) return 0;
  if (CountActive() > 0) return net->Count();
  int n = 0;
  for (CQNavPoint* s : net->elements) {
    if (!s) continue;
    if (!s->fixed) {
      s->reserved = 1;  // the used mark
    } else if (!s->reserved) {
      ++n;
    }
  }
  return n;
}

// The front state decides which vehicle the commander keeps: a state in service hands back the old
// one, others may take the new one.
CQVehicle* CQMfbCommander::Notify(CQVehicle* v) {
  CQMfbState* front = queue.Front();
  vehicle = front ? front->Notify(v) : v;
  return vehicle;
}

void CQMfbCommander::AbortCurrent() {
  if (CQMfbState* front = queue.Front()) front->Abort();
}

// Swaps the vehicle during a call as long as neither deploying nor repairing has begun.
bool CQMfbCommander::OfferVehicle(CQVehicle* v) {
  if (busy || !gMfbCalled) return false;
  vehicle = v;
  return true;
}

bool CQMfbCommander::CanServe(CQVehicle* v, CQNavPoint* s) {
  CQMfbHost& h = MfbHost();
  if (!v || !s || bayRunning || !h.IsShutDown(v)) return false;
  QVec3 at;
  // The added 1.0 makes this slightly stricter than S2's test: if the squared radius were 100, a
  // squared distance of 99 would fail here but pass there.
  if (!h.Position(v, &at) || dist2(at, s->position) + 1.0f >= kMfbStationRadius2) return false;
  if (h.GameType() != kGameMultiplayer) return true;
  CQTargetable* near = h.NearbyTrov(v, kMfbTooClose2);
  if (!near) return true;
  const float now = h.MissionTime();
  // The refusal stands every frame, but the message repeats just once per kMfbTooCloseRepeat.
  if (now >= tooCloseTime) {
    char line[160];
    const char* name = near->GetDisplayName();
    std::snprintf(line, sizeof line, "%s is too close for MFB deployment", name ? name : "");
    h.Print(line);
    tooCloseTime = now + kMfbTooCloseRepeat;
  }
  return false;
}

// Starts a fixed station's service. The animation must be running before the vehicle is held,
// since its end is what lets the vehicle go.
bool CQMfbCommander::Serve(CQVehicle* v, CQNavPoint* s) {
  CQMfbHost& h = MfbHost();
  const char* name = stationName(s);
  if (!v || !name) return false;
  // Another player's vehicle gets the animation and nothing else: no commander state changes and
  // no command is sent back out.
  if (h.IsRemote(v)) return h.StartBayAnimation(name, false);
  if (!h.StartBayAnimation(name, true)) return false;
  vehicle = v;
  station = s;
  bayRunning = 1;
  h.HoldShutdown(v, true);
  if (v == h.FollowedVehicle()) h.SelectCamera(4);
  h.PlaceAt(v, s->position);
  CQWaynet* net = h.Stations();
  const int index = net ? net->IndexOf(s) : 0;
  h.SendMfbCommand(index < 0 ? 0 : index);
  return true;
}

// Ends the service when the animation reports status 0; other values change nothing. The hold is
// lifted before the vehicle is powered up.
int CQMfbCommander::BayDone(int status) {
  if (status != 0) return status;
  CQMfbHost& h = MfbHost();
  bayRunning = 0;
  gBayAnim = nullptr;
  h.Repair(vehicle);
  h.HoldShutdown(vehicle, false);
  h.PowerUp(vehicle);
  if (vehicle && vehicle == h.FollowedVehicle()) h.SelectPreviousCamera();
  h.ReleaseStations();
  states[kS8]->done = 1;
  return 0;
}

void CQMfbCommander::PlayCue(int cue) {
  if (cue < 0 || cue >= kMfbCueCount) return;
  if (MfbHost().MissionTime() >= gMfbNextCueTime) MfbHost().PlayCue(cues[cue], cue);
}

void CQMfbCommander::PlayCueNow(int cue) {
  if (cue >= 0 && cue < kMfbCueCount) MfbHost().PlayCue(cues[cue], cue);
}

// Drops the states in front of target and enters it: from S4, unwinding to S6 leaves S6 and S7. A
// target not in the queue is refused first, since the loop would otherwise run the queue empty.
void CQMfbCommander::UnwindTo(CQMfbState* target) {
  if (!target || std::find(queue.states.begin(), queue.states.end(), target) == queue.states.end()) return;
  CQMfbState* old = queue.Front();
  while (queue.Front() != target) queue.states.pop_front();
  if (old && old != target) old->Exit();
  // Enter is called right here, so a leftover mark would make Run enter the state a second time.
  queue.enterPending = 0;
  target->Enter();
}

// Each state is a single object with one done mark, so it may stand in the queue just once.
void CQMfbCommander::Append(CQMfbState* state) {
  if (state && std::find(queue.states.begin(), queue.states.end(), state) == queue.states.end())
    queue.states.push_back(state);
}

// Spreads three points evenly around the station at each radius, 120 degrees apart. For a radius
// of 10 the x and z offsets are (0, 10), (8.66, -5) and (-8.66, -5); the height stays the
// station's.
void CQMfbCommander::ComputePoints(const QVec3& at) {
  const float radii[2] = {kMfbDeployRadius, kMfbApproachRadius};
  for (int r = 0; r < 2; ++r) {
    QVec3* p = r == 0 ? deployPoints : approachPoints;
    const float d = radii[r];
    p[0] = {at.x, at.y, at.z + d};
    p[1] = {at.x + d * 0.866f, at.y, at.z - d * 0.5f};
    p[2] = {at.x - d * 0.866f, at.y, at.z - d * 0.5f};
  }
  for (int i = 0; i < baseCount; ++i) {
    if (!bases[i]) continue;
    // The bases point into the commander's arrays, so the next call moves their points without
    // further notice.
    bases[i]->deployPoint = &deployPoints[i];
    bases[i]->approachPoint = &approachPoints[i];
    bases[i]->stationPosition = at;
  }
}

void CQMfbCommander::SetValve(CQValve* valve, int value) {
  if (valve) valve->SetValue(value);
}

void CQMfbCommander::StartMovers(bool deploy) {
  EndMovers();
  for (int i = 0; i < baseCount; ++i) {
    CQMobileFieldBase* b = bases[i];
    if (!b) continue;
    movers.push_back(std::make_unique<CQMfbMover>(b, deploy));
    // An inactive base gets a mover that is never queued; it reads as done and does not hold up
    // MoversDone.
    if (b->IsActive()) {
      // Goes in front of anything already queued, and the pending mark makes the base call its
      // Enter on the next update.
      b->moveQueue.states.push_front(movers.back().get());
      b->moveQueue.enterPending = 1;
    }
  }
}

// Unlinks every mover from its base before freeing it, or the base queues would keep dangling
// pointers.
void CQMfbCommander::EndMovers() {
  for (auto& m : movers)
    if (m->base) m->base->moveQueue.Remove(m.get());
  movers.clear();
}

bool CQMfbCommander::MoversDone() const {
  // Only the movers that exist: bases that were never registered have none.
  for (const auto& m : movers)
    if (!m->IsDone()) return false;
  return true;
}

// Counts from 1, so S1 is 1 and S8 is 8; 0 means the queue is empty.
int CQMfbCommander::FrontIndex() const {
  CQMfbState* f = queue.Front();
  for (int i = 0; i < 8; ++i)
    if (states[i].get() == f) return f ? i + 1 : 0;
  return 0;
}

int MfbBayDone(int status) { return MfbCommander().BayDone(status); }

void MfbServeRemote(CQVehicle* v, int stationIndex) {
  CQWaynet* net = MfbHost().Stations();
  // The index comes from another player: checked against the network.
  CQNavPoint* s = net && stationIndex >= 0 && stationIndex < net->Count() ? net->GetNav(stationIndex) : nullptr;
  if (s) MfbCommander().Serve(v, s);
}

// ---- what the field-base waynet's command asks ----

int MfbCommanderCountAvailable() { return MfbCommander().CountAvailable(); }
int MfbCommanderMode() { return MfbCommander().Mode(); }
void MfbCommanderDeploy(CQVehicle* toward) { MfbCommander().Notify(toward); }
void MfbCommanderNextStep() { MfbCommander().AbortCurrent(); }
bool MfbCommanderAccepts(CQVehicle* vehicle) { return MfbCommander().OfferVehicle(vehicle); }
// Cue 0 asks for the waiting cue and any other number for the cancel cue; both ignore the time
// gate.
void MfbCommanderPlayCue(int cue) { MfbCommander().PlayCueNow(cue == 0 ? kMfbCuePosWait : kMfbCuePosCancel); }
void MfbCommanderReset() { MfbCommander().Reset(); }
void MfbCommanderUpdate(float dt) { MfbCommander().Update(dt); }

// Another player's vehicle at a station plays that station's service here.
void MfbPlayStationFor(CQVehicle* vehicle, int station) { MfbServeRemote(vehicle, station); }
