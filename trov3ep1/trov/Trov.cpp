/*
 * Builds a Trov from its chassis data, configuration and controller, moves its body each frame,
 * and answers what other areas ask about it. Construction copies the model tree, binds and
 * registers the node, attaches the parts, lets the fire points learn their geometry, and then
 * makes the motions and mounts the weapons, since later stages read what earlier ones made.
 * LoadClassResources fills the tuning and cockpit cues that the Trovs share. UpdateBody solves the
 * skis, sets the feet on the ground and then updates the parts, while ChooseDetail spends sound
 * and light budgets that OnTargetingReset refills. The destructor frees the node tree last, after
 * everything that refers to it.
 */
#include "Trov.h"
#include "TrovDead.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "CameraManager.h"
#include "Detail.h"
#include "GameState.h"
#include "Mission.h"
#include "NodeOwner.h"
#include "TrovConfig.h"
#include "TrovController.h"
#include "TrovData.h"
#include "TrovDefinition.h"
#include "TrovInterp.h"
#include "TrovLib.h"
#include "TrovParts.h"
#include "TrovSkin.h"
#include "TrovSkis.h"
#include "TrovAnim.h"
#include "TrovUtil.h"
#include "Weapon.h"
#include "WeaponGroups.h"
#include "VoiceCue.h"
#include "plat_core.h"
#include "si_script.h"
#include "qsnd.h"
#include "qutl_path.h"
#include "qwep.h"

namespace {

CQTrovClassTuning gTuning;

struct CockpitCue {
  QSound* sound = nullptr;
  QSndVoice* voice = nullptr;
};
CockpitCue gCues[kTrovCueCount];
bool gCollapseRight = false;
// Numbers the default names; CopyModelTree raises it for named vehicles too, and
// LoadClassResources starts it again at 0.
int gVehicleCounter = 0;
// Sound and light budgets are shared by the Trovs, so the order in which ChooseDetail is called
// decides who gets them.
int gSoundsLeft = 2;
int gLightsLeft = 0;

void trace(const char* text) {
  char line[256];
  std::snprintf(line, sizeof line, "%s\n", text);
  platDebugOutput(line);
}

}  // namespace

// A name's place in this list is its cue index, and gCues is filled in the same order. Moving a
// name makes callers play a different cue.
const char* const kTrovCueNames[kTrovCueCount] = {
    "trov_missilelock", "damaged",        "destroyed",         "trov_chit_main",     "trov_chit_head",
    "trov_chit_ltorso", "trov_chit_torso", "trov_chit_rtorso", "trov_chit_larm",     "trov_chit_rarm",
    "trov_chit_lleg",   "trov_chit_rleg",  "trov_acquirelock", "trov_low_ammo",      "trov_no_ammo",
    "ammo_explosion",   "ammo_jettison",   "trov_flush_coolant", "coolant_depleted", "ecm_engaged",
    "single_fire_engaged", "group_fire_engaged", "linked_fire_engaged", "trov_friendly_fire", "snd_gyro_overload",
    "snd_gyro_ok",      "trov_heat_critical", "masc_engaged",  "tc_online",          "trov_traitor"};

void TrovCuePlay(int index, float volume) {
  // A cue left without a sound is passed over quietly, so callers need not check that it was
  // found.
  if (index < 0 || index >= kTrovCueCount || !gCues[index].sound) return;
  gCues[index].voice = VoiceCuePlayAt(gCues[index].sound, volume, nullptr, nullptr, 0.0f);
}

void TrovCueStop(int index, bool restart) {
  if (index < 0 || index >= kTrovCueCount || !gCues[index].sound || !gCues[index].voice) return;
  // With restart set, the voice goes to qSndFade and whatever that returns is kept. Otherwise it
  // is stopped and forgotten, so a second stop does nothing.
  if (restart) {
    gCues[index].voice = qSndFade(gCues[index].voice, 1.0f, 0);
  } else {
    qSndStop(gCues[index].voice);
    gCues[index].voice = nullptr;
  }
}

QSndVoice* TrovCueGet(int index) { return index >= 0 && index < kTrovCueCount ? gCues[index].voice : nullptr; }

int TrovDeathChoice(bool airborne, float forwardSpeed, int* motion) {
  // Being airborne wins over speed, so a Trov in the air gets choice 2 even when moving forward
  // fast. Speeds exactly at either limit count as slow and end in the collapse below.
  if (airborne || forwardSpeed < -13.888889f) {
    *motion = 1;
    return 2;
  }
  if (forwardSpeed > 13.888889f) {
    *motion = 2;
    return 3;
  }
  *motion = gCollapseRight ? 8 : 7;
  // Slow deaths take turns: the first after LoadClassResources gets motion 7, the next 8, then 7
  // again. The turn is shared by the Trovs, not kept for each one.
  gCollapseRight = !gCollapseRight;
  return 0;
}

// The world and gravity are reached through replaceable function pointers. SnapToGround accepts
// both a null pointer and a null world.
gwNode* (*CQTrov::worldSource)() = MissionGetWorld;
float (*CQTrov::gravitySource)() = GameWorldGravity;
float CQTrov::jetCeiling = 150.0f;
const QIdSet* CQTrov::missionZones = nullptr;

namespace {
// Where the motions of every chassis lie; their scripts are looked up on the
// script search path.
const char* const kMotionFolder = "..\\data\\common\\trovs\\animations\\";
// Whether the path list is the one the mission start made (and so frees).
bool gOwnScriptPaths = false;

// A Trov whose parts exist, as the fire points' fix-up sees it: the part that
// holds a named node of its model and the aim limits of torso and arms.
class TrovFirePointHost : public CQFirePointHost {
 public:
  explicit TrovFirePointHost(CQTrov* trov) : trov_(trov) {}
  const char* DisplayName() const override {
    const char* n = trov_->GetDisplayName();
    return n ? n : "";
  }
  bool FindPart(const char* name, int* zone, float translation[3]) const override {
    // The search covers only the model level now shown. A name that is not found, or a node that
    // belongs to no part, answers false and leaves both outputs untouched.
    gwNode* model = trov_->models[trov_->modelLevel];
    gwNode* n = model && name ? gwNodeFindSubNode(model, name) : nullptr;
    CQTrovPart* part = n ? CQNodeOwner(n).GetTrovPart() : nullptr;
    if (!part) return false;
    *zone = part->zone;
    // Elements 9 to 11 of the matrix hold the translation. A node that is not a 3D object still
    // gives its zone, with a zero offset.
    const QMatrix* m = n->classType == kGwClassObject3D ? gwObject3DGetMatrix(n) : nullptr;
    translation[0] = m ? m->m[9] : 0.0f;
    translation[1] = m ? m->m[10] : 0.0f;
    translation[2] = m ? m->m[11] : 0.0f;
    return true;
  }
  CQAimLimits Torso() const override {
    const CQTrovTorsoPart* t = trov_->torso;
    return t ? CQAimLimits{t->minPitch, t->maxPitch, 0.0f, t->twistLimit} : CQAimLimits{};
  }
  CQAimLimits LeftArm() const override { return arm(trov_->leftArm); }
  CQAimLimits RightArm() const override { return arm(trov_->rightArm); }

 private:
  static CQAimLimits arm(const CQTrovArmPart* a) {
    return a ? CQAimLimits{a->minPitch, a->maxPitch, a->minYaw, a->maxYaw} : CQAimLimits{};
  }
  CQTrov* trov_;
};
}  // namespace

float CQHeatSinks::GetDissipationFactor() const {
  // Each single sink adds 0.125 and each double 0.25, with a floor of 1. Twelve singles give 1.5
  // and twelve doubles 3.0, while four singles come to 0.5 and are raised to 1.
  return std::max(1.0f, static_cast<float>(count) * 0.1f * (isDouble ? 2.5f : 1.25f));
}

bool CQHeatSinks::RemoveSinks(int n) {
  count = std::max(0, count - n);
  return false;
}

CQTrovClassTuning& CQTrov::Tuning() { return gTuning; }

void CQTrov::LoadClassResources() {
  const bool multiplayer = GameTypeId() == kGameMultiplayer;
  gTuning.rammingScale = multiplayer ? 0.0052f : 0.0062f;
  // A part's hit takes the console's damage scale, which follows the game type.
  gTrovDamageScale = gTuning.rammingScale;
  gTuning.legDamageScale = 0.5f;
  gTuning.legLossThreshold = multiplayer ? 0.35f : 0.4f;
  gTuning.lowDetail = DetailGetObjectLOD() == 2;
  // The distances are stored squared because ChooseDetail compares them with a squared distance:
  // 75 is kept as 5625.
  gTuning.nearSq = gTuning.lowDetail ? 50.0f * 50.0f : 75.0f * 75.0f;
  gTuning.middleSq = 250.0f * 250.0f;
  gTuning.farSq = 800.0f * 800.0f;
  gVehicleCounter = 0;
  gCollapseRight = false;
  for (int i = 0; i < kTrovCueCount; ++i) gCues[i] = CockpitCue{qSndFind(kTrovCueNames[i]), nullptr};
  if (qSIScriptPaths) {
    qUtlPathListAdd(qSIScriptPaths, kMotionFolder);
  } else {
    qSIScriptPaths = qUtlPathListNew(kMotionFolder);
    gOwnScriptPaths = true;
  }
}

void CQTrov::FreeClassResources() {
  for (CockpitCue& c : gCues) c = CockpitCue{};
  // Only a list made by LoadClassResources is freed. One that already existed had the motion
  // folder added to it and stays with its maker.
  if (gOwnScriptPaths && qSIScriptPaths) qSIScriptPaths = qUtlPathListFree(qSIScriptPaths);
  gOwnScriptPaths = false;
}

void CQTrov::ForwardToController() {
  if (controller) controller->Reset();
}

CQTrov* CQTrov::Create(CQTrovData* data, CQController* controller, CQTrovConfig* config, const char* name) {
  if (!data || !controller || !config) return nullptr;
  // A constructor has no return value, so it leaves its failure in modelFailed for the check that
  // follows.
  CQTrov* t = new CQTrov(data, controller, config, name);
  if (t->modelFailed) {
    // A Trov without its model has no node and no parts: it never enters play.
    delete t;
    return nullptr;
  }
  return t;
}

CQTrov* CQTrov::CreateForChassis(int chassis, CQController* controller, int configIndex, const char* name) {
  if (!controller) return nullptr;
  CQTrovData* data = CQTrovData::Acquire(chassis, true);
  if (!data) return nullptr;
  CQTrovConfig* config = data->GetConfiguration(configIndex);
  // An index the chassis has no configuration for falls back to its first one; if that is missing
  // too, Create refuses the null.
  if (!config) config = data->GetConfiguration(0);
  CQTrov* t = Create(data, controller, config, name);
  if (!t) data->Release();
  return t;
}

CQTrov* CQTrov::Rebuild(CQTrov* v, int chassis) {
  if (!v) return nullptr;
  CQTrovConfig* config = nullptr;
  bool masc = false;
  // Passing -1 or the present chassis keeps the configuration and remembers a running MASC. Any
  // other chassis starts from its own configuration 0.
  if (chassis == -1 || chassis == v->Chassis()) {
    chassis = v->Chassis();
    config = v->config;
    masc = v->mascMarker != 0.0f;
  }
  CQTrovData* data = CQTrovData::Acquire(chassis, true);
  if (!data) return v;
  if (!config) config = data->GetConfiguration(0);
  CQController* controller = v->controller;
  if (!controller || !config) {
    data->Release();
    return v;
  }
  // The new model is tried first, so a chassis whose model cannot be copied
  // leaves the old vehicle as it was.
  CQTrovSkin* probeSkin = nullptr;
  gwNode* probe = data->CopyModelTree(&probeSkin);
  delete probeSkin;
  if (!probe) {
    data->Release();
    return v;
  }
  // The probe only shows that the copy works; the constructor makes its own.
  gwNodeDeleteTree(probe);
  // The name lies in the storage about to be reused and the destructor deletes the skin, so both
  // names are copied out first.
  char keptName[sizeof v->name];
  std::memcpy(keptName, v->name, sizeof keptName);
  const std::string skinName = v->skin ? v->skin->name : std::string();
  // Detaching the controller first keeps the destructor from clearing the controller's link, and
  // the new Trov then takes it over.
  v->controller = nullptr;
  v->~CQTrov();
  // The new Trov is built in the same storage, so pointers to the vehicle keep their address. Its
  // parts, weapon groups and nodes are all new, and pointers to the old ones must not be kept.
  CQTrov* t = new (v) CQTrov(data, controller, config, keptName);
  data->Release();  // the constructor took its own use
  if (CQTrovDefinition* def = TrovLibGetDefinition(chassis); def && def->skins && !skinName.empty())
    t->ApplySkin(def->skins->FindByName(skinName.c_str()));
  t->hudAimSuspended = 0;
  if (masc) t->StartMasc();
  return t;
}

CQTrov::CQTrov(CQTrovData* d, CQController* c, CQTrovConfig* cfg, const char* n) {
  config = cfg;
  data = d;
  // This use belongs to the Trov itself and is given back by Release in the destructor, apart from
  // any use the caller holds.
  if (data) ++data->useCount;
  controller = c;
  if (controller) controller->SetVehicle(this);
  weaponGroups = WeaponGroupsCreate(this);
  sinks.kind = TrovLibGetTechBase(Chassis());
  // Ten single sinks are only the starting value; MountWeapons replaces them with those of a valid
  // configuration.
  sinks.count = 10;
  sinks.isDouble = 0;
  if (!CopyModelTree(n)) {
    modelFailed = true;
    GameMessageBox(0, 480, 3877, n ? n : "");
  }
}

int CQTrov::Chassis() const { return data ? data->chassis : -1; }

bool CQTrov::CopyModelTree(const char* n) {
  if (!data || !config) {
    trace("Failed to copy Trov Database Tree");
    return false;
  }
  gwNode* copy = data->CopyModelTree(&skin);
  // The first child is the detailed model, so a tree without children is as useless as no tree.
  // The skin made with the copy has to go as well.
  if (!copy || copy->childCount < 1) {
    delete skin;
    skin = nullptr;
    if (copy) gwNodeDeleteTree(copy);
    trace("Failed to copy Trov Database Tree");
    return false;
  }
  // Level 0 hangs in the copied tree, while level 1 stays a loose tree until SelectModelLod swaps
  // it in. That is why the destructor frees level 1 on its own.
  models[0] = copy->children[0];
  models[1] = data->CopyModelLevel(1);
  ++gVehicleCounter;
  if (n && *n) {
    std::snprintf(name, sizeof name, "%s", n);
  } else {
    // Without a type name the seventh vehicle is called trov07, and so is the 107th, since only
    // the last two digits are used.
    std::snprintf(name, sizeof name, "%.20s%02d", data->typeName ? data->typeName : "trov", gVehicleCounter % 100);
  }
  SetNode(copy, name);
  qEntRegister(this);
  // The mark leads from the node back to this Trov, for code that holds nothing but a node.
  CQNodeOwner(copy).Mark(kOwnerTrov, this);
  return CreateParts();
}

bool CQTrov::CreateParts() {
  CQTrovDefinition* def = TrovLibGetDefinition(Chassis());
  chassisFlag = def ? def->chicken : 0;
  hip = new CQTrovHipPart(this);
  torso = new CQTrovTorsoPart(this);
  head = new CQTrovHeadPart(this);
  leftArm = new CQTrovArmPart(this, kZoneLeftArm, true);
  rightArm = new CQTrovArmPart(this, kZoneRightArm, true);
  leftLeg = new CQTrovLegPart(this, kZoneLeftLeg);
  rightLeg = new CQTrovLegPart(this, kZoneRightLeg);
  for (CQTrovPart* p : std::initializer_list<CQTrovPart*>{torso, hip, leftArm, rightArm, leftLeg, rightLeg, head})
    p->Attach();
  // The fire points learn their part, muzzle offset and firing window from
  // the first Trov of the chassis; without that no weapon has an arc.
  if (def) CQTrovFirePoint::CFixup(def->firePoints, TrovFirePointHost(this));
  // The subtree is updated before the box is read, so that the height is measured from current
  // placements.
  gwNodeUpdateSubtree(node);
  float box[6];
  // The height is the box's top y less its bottom y. A box that cannot be read, or is flat, gives
  // 12 instead.
  height = gwNodeGetBox(node, box) == 0 && box[4] > box[1] ? box[4] - box[1] : 12.0f;
  // The centroid is raised to half the height and the target point to 65 percent of it: a height
  // of 12 gives 6 and 7.8.
  if (centroid) gwObject3DTranslate(centroid, 0.0f, height * 0.5f, 0.0f);
  if (target) gwObject3DTranslate(target, 0.0f, height * 0.65f, 0.0f);
  // Both model levels carry the weapon-hit callback: the other level joins
  // the tree while it is installed.
  if (models[1]) gwNodeAddChild(node, models[1]);
  qWepSetHitCallback(this, node, 1, HitCallback);
  // Only the shown level may stay in the tree, so the other is taken out again once the callbacks
  // are set.
  if (models[1]) gwNodeRemoveChild(node, models[1]);
  CreateMotions();
  // Mounting deletes the firepoint nodes from both model levels, so anything that looks them up by
  // name has to run before it.
  MountWeapons(config);
  butt = gwNodeFindSubNode(models[modelLevel], "butt");
  return true;
}

void CQTrov::CreateMotions() {
  if (data) {
    // These slots must be filled before the blends, because blend i joins slots i - 5 and i - 4:
    // slot 7 joins 2 and 3, and slot 10 joins 5 and 6.
    for (int i : {0, 1, 2, 3, 4, 5, 6, 12}) motions[i] = data->CreateMotion(i);
    // The blends between neighbouring gaits; the limp blend waits for a lost leg.
    for (int i = 7; i <= 10; ++i) motions[i] = CreateMotionBlend(motions[i - 5], motions[i - 4]);
    for (int i = 1; i < kTrovOneShotSlots; ++i) specials[i] = data->CreateOneShot(i);
  }
  const QVec3 l = leftLeg && leftLeg->foot ? leftLeg->foot->Translation() : QVec3{-1, 0, 0};
  const QVec3 r = rightLeg && rightLeg->foot ? rightLeg->foot->Translation() : QVec3{1, 0, 0};
  skis = new CQTrovSkis(this, (r.x - l.x) * 0.5f, Chassis() == kTrovChassisWithPlainEffects ? 4.0f : 12.0f);
}

bool CQTrov::MountWeapons(CQTrovConfig* cfg) {
  // A configuration that is invalid or meant for another chassis is refused before anything
  // changes, so the present weapons and equipment stay.
  if (!cfg || !cfg->IsValid(false) || cfg->chassis != Chassis()) return false;
  for (int i = 0; i < 6; ++i) handling[i] = cfg->handling[i];
  // The counts are summed up below, so they must start from zero or a second mounting would add to
  // the first.
  std::fill(std::begin(equipment), std::end(equipment), 0);
  CQTrovDefinition* def = TrovLibGetDefinition(Chassis());
  // The rating is forced into the chassis's range before the speed is worked out from it, and
  // SetMaxSpeed then limits that speed again.
  int rating = cfg->engine.GetRating();
  if (def) rating = std::clamp(rating, def->minRating, def->maxRating);
  CQTrovEngine engine;
  engine.SetByRating(rating);
  SetMaxSpeed(engine.GetTopSpeedMetres(TrovLibGetTonnage(Chassis()), false), true);
  WeaponGroupsReset(weaponGroups);
  weaponsMounted = 0;
  for (int i = 0; i < cfg->Count(); ++i) {
    const CQInventoryItem* item = cfg->Item(i);
    if (item->GetKind() != kItemWeapon) continue;
    const int fp = item->position;
    // A weapon that cannot be mounted is traced and passed over; the rest still go on, and
    // weaponsMounted counts the successes.
    if (WeaponGroupsAddConfigured(weaponGroups, item->GetIndex(), fp, item->assignment)) {
      ++weaponsMounted;
    } else {
      char line[160];
      std::snprintf(line, sizeof line, "Failed to add weapon (%s) firepoint=(%d)", TrovLibGetWeaponName(item->GetIndex()),
                    fp);
      trace(line);
    }
  }
  // Each ammunition bin fills the counter of the first weapon of its type.
  for (int i = 0; i < cfg->Count(); ++i) {
    const CQInventoryItem* item = cfg->Item(i);
    // This is a separate pass because the weapon must already be in its group when its ammunition
    // arrives, whatever order the configuration lists them in.
    if (item->GetKind() != kItemAmmo || !TrovLibWeaponUsesAmmo(item->GetIndex()) || !weaponGroups) continue;
    WeaponAddAmmo(weaponGroups->FindWeapon(item->GetIndex(), 0), item->count);
  }
  antiMissileRounds = 0;
  for (int i = 0; i < cfg->Count(); ++i) {
    const CQInventoryItem* item = cfg->Item(i);
    const int type = item->GetIndex();
    // The bound of 15 is the one TrovEquipmentCount uses; an item outside it is ignored, not
    // written past the counts.
    if (item->GetKind() != kItemEquipment || type < 0 || type >= 15) continue;
    // Jump jets go through ChangeJumpJets and are not added to the equipment counts here.
    if (type == 11) {
      ChangeJumpJets(item->count);
      continue;
    }
    equipment[type] += item->count;
    // Each unit brings 100 rounds, so an item with a count of 2 adds 200.
    if (type == 0) antiMissileRounds += 100 * item->count;
    if (type == 13) {
      // The TAG designator fires from the chassis's first fire point in group 5.
      if (!WeaponGroupsAddConfigured(weaponGroups, 44, 0, 4)) trace("Failed to add weapon (TAG) firepoint=(0)");
    }
  }
  sinks.kind = cfg->sinkTech;
  sinks.count = cfg->sinkCount;
  sinks.isDouble = cfg->sinkDouble;
  for (CQTrovPart* p : std::initializer_list<CQTrovPart*>{leftLeg, rightLeg, leftArm, rightArm, head, torso})
    if (p) p->InitStructure(cfg);
  char fpName[16];
  for (int i = 0; i < 100; ++i) {
    std::snprintf(fpName, sizeof fpName, "firepoint%02d", i);
    // Both levels are searched, because the one not shown carries its own copies. Each node leaves
    // its parent before it is deleted, so no parent keeps a pointer to it.
    for (gwNode* level : models) {
      if (gwNode* f = level ? gwNodeFindSubNode(level, fpName) : nullptr) {
        if (f->parentCount > 0) gwNodeRemoveChild(f->parents[0], f);
        gwNodeSetActive(f, 0);
        gwNodeDeleteTree(f);
      }
    }
  }
  // A group of -1 means there is no weapon to select.
  selectedGroup = weaponsMounted > 0 ? WeaponGroupsFirstNonEmpty(weaponGroups) : -1;
  return true;
}

CQTargetable* TrovHitShooter() {
  gwNode* shooter = qWepGetHitShooter();
  return shooter ? CQNodeOwner(shooter).GetEntity() : nullptr;
}

int CQTrov::HitCallback(void* user, QWepType* weapon, gwDIHit* hit, float damage) {
  if (!hit) return 0;
  // The user pointer is the Trov that CreateParts gave to qWepSetHitCallback, so the cast holds as
  // long as the callback is removed before the Trov goes.
  return TrovOnWeaponHit(static_cast<CQTrov*>(user), weapon, hit, damage);
}

gwNode* CQTrov::SetNode(gwNode* n, const char* nodeName, const char* centroidName, const char* targetName) {
  gwNode* bound = CQVehicle::SetNode(n, nodeName, centroidName, targetName);
  aimedRoot = n;
  return bound;
}

bool CQTrov::ApplySkin(const CQTrovSkin* next) {
  CQTrovDefinition* def = TrovLibGetDefinition(Chassis());
  if (!next || !def || !def->skins) return false;
  return def->skins->SetVehicleSkin(this, next);
}

CQTrov::~CQTrov() {
  DeadTrovForget(this);
  CloseChatWindow();
  for (QSndVoice*& v : voices) {
    if (v) qSndStop(v);
    v = nullptr;
  }
  for (int i = 0; i < kTrovCueCount; ++i) TrovCueStop(i, false);
  for (QSndVoice*& v : cueVoices) {
    if (v) qSndStop(v);
    v = nullptr;
  }
  // The camera manager lets go of this Trov while it is still whole, and only if it is the one
  // being followed.
  if (CQCameraManager* m = CameraManager(); m && m->vehicle == this) m->SetTarget(nullptr, nullptr);
  WeaponGroupsDelete(weaponGroups);
  weaponGroups = nullptr;
  delete skin;
  skin = nullptr;
  // Pieces of debris are trees of their own that belong to this list, so deleting the main node
  // would not free them.
  for (gwNode* d : debris) {
    if (d->parentCount > 0) gwNodeRemoveChild(d->parents[0], d);
    gwNodeDeleteTree(d);
  }
  debris.clear();
  if (node) {
    gwNode* other = models[1 - modelLevel];
    // As in CreateParts, the loose level joins the tree so that one call reaches both. It comes
    // out again straight after, and only if it was attached here.
    const bool attach = other && other->parentCount == 0;
    if (attach) gwNodeAddChild(node, other);
    qWepRemoveHitCallbacks(node);
    if (attach) gwNodeRemoveChild(node, other);
  }
  delete hip;
  delete torso;
  delete leftLeg;
  delete rightLeg;
  delete leftArm;
  delete rightArm;
  delete skis;
  delete head;
  hip = nullptr;
  torso = nullptr;
  leftLeg = rightLeg = nullptr;
  leftArm = rightArm = nullptr;
  skis = nullptr;
  head = nullptr;
  for (CQTrovBodyMotion*& m : motions) {
    delete m;
    m = nullptr;
  }
  for (CQTrovOneShotMotion*& m : specials) {
    delete m;
    m = nullptr;
  }
  if (data) data->Release();
  data = nullptr;
  // The list holds pointers to the parts deleted above, so it is emptied before anything can walk
  // it.
  children.clear();
  // The controller may have moved on to another vehicle, so its link is cleared only if it still
  // points here.
  if (controller && controller->vehicle == this) controller->vehicle = nullptr;
  if (node) {
    gwNode* n = node;
    if (n->parentCount > 0) gwNodeRemoveChild(n->parents[0], n);
    // When level 1 is shown it hangs under n, and deleting n would free it too. It is taken out
    // first because it gets its own delete below.
    if (models[1] && models[1]->parentCount > 0) gwNodeRemoveChild(models[1]->parents[0], models[1]);
    gwNodeSetName(n, "deletedtrov");
    SetNode(nullptr);
    qEntUnregister(this);
    gwNodeDeleteTree(n);
    if (models[1]) gwNodeDeleteTree(models[1]);
  } else if (models[1]) {
    gwNodeDeleteTree(models[1]);
  }
  models[0] = models[1] = nullptr;
}

void CQTrov::GetVelocity(QVec3* out) {
  // In the air the stored velocity counts; on the ground it is worked out from the throttle along
  // the forward direction. Half throttle at a top speed of 20 gives 10.
  if (airborne) {
    *out = velocity;
    return;
  }
  const float s = (controller ? controller->GetThrottle() : 0.0f) * maxSpeed;
  *out = {forward.x * s, forward.y * s, forward.z * s};
}

const QVec3* CQTrov::GetVelocityPtr() {
  // The pointer leads to a member that the next call overwrites, so callers who need the value
  // longer must copy it.
  GetVelocity(&velocityOut);
  return &velocityOut;
}

void CQTrov::SetDamageShading(bool on) {
  if (!alive) return;
  for (CQTrovPart* p : std::initializer_list<CQTrovPart*>{leftLeg, rightLeg, leftArm, rightArm, head, torso})
    if (p) p->UpdateShading(on);
}

void CQTrov::Destroy() {
  invincible = 0;
  for (CQTrovPart* p : std::initializer_list<CQTrovPart*>{leftLeg, rightLeg, leftArm, rightArm, head, torso}) {
    if (!p) continue;
    p->SetArmour(0.0f, 0);
    p->SetInternal(0.0f, 0);
  }
  // With this cleared, AddSalvageOf leaves the chassis out of the salvage.
  salvageable = 0;
}

float CQTrov::GetTonnage() { return TrovLibGetTonnage(Chassis()); }

const char* CQTrov::GetDisplayName() {
  const char* shown = IsPlayer() ? GamePlayerName() : CQVehicle::GetDisplayName();
  return shown ? shown : "";
}

void CQTrov::OnTargetingReset() {
  CQVehicle::OnTargetingReset();
  // Low detail allows one vehicle's sounds per round and otherwise two. ChooseDetail takes from
  // this until it reaches zero.
  gSoundsLeft = gTuning.lowDetail ? 1 : 2;
  gLightsLeft = gTuning.lightBudget;
}

CQCamera* CQTrov::GetCamera(int index) { return data ? data->GetCamera(index) : nullptr; }
CQCamera* CQTrov::GetDefaultCamera() { return data ? data->GetDefaultCamera() : nullptr; }
void CQTrov::TakeCamera() {
  if (CQCameraManager* m = CameraManager()) m->SetTarget(this, GetDefaultCamera());
}

bool CQTrov::IsPlayer() const { return GamePlayerVehicle() == this; }

void CQTrov::SetPlacement(const QVec3* position, float heading) {
  if (controller) controller->Reset();
  // The quaternion is stored w, x, y, z and turns about the vertical axis by the heading, hence
  // the half angles. Heading 0 gives 1, 0, 0, 0 and heading pi gives 0, 0, 1, 0.
  orientation = {std::cos(heading * 0.5f), 0.0f, std::sin(heading * 0.5f), 0.0f};
  ResetTransform(position);
}

void CQTrov::ResetTransform(const QVec3* position) {
  if (controller) controller->Reset();
  // All motion is dropped, so the Trov does not carry its old speed or spin into the new place.
  localVelocity = velocity = angularVelocity = {0.0f, 0.0f, 0.0f};
  if (matrix) qQuatToMatrix(&orientation, matrix->m);
  SetPosition(position);
  Refresh();
  savedOrientation = orientation;
  savedVelocity = velocity;
  // UpdateBody takes its translation from savedMatrix, so a stale copy would pull the Trov back to
  // where it stood before.
  if (matrix) savedMatrix = *matrix;
  push = {0.0f, 0.0f, 0.0f};
  if (skis) skis->Reset();
  // The volume jumps with the Trov: no segment spans the move.
  if (matrix && collision.built) collision.MovePoints(*matrix, true);
}

int CQTrov::SnapToGround(const QVec3* position, float heading) {
  QVec3 p = *position;
  gwDIResult r{};
  if (gwNode* w = worldSource ? worldSource() : nullptr) {
    // The query starts 100 above the position so that ground somewhat higher than the given point
    // is still found.
    if (gwDIQueryGround(w, p.x, p.y + 100.0f, p.z, &r) == 0) {
      float best = -1e30f;
      for (int i = 0; i < std::min<int>(r.count, kGwDIMaxHits); ++i)
        if (r.hits[i].point.y <= p.y + 10.0f) best = std::max(best, r.hits[i].point.y);
      // The highest hit no more than 10 above the position wins. At y 5 with hits at 3, 12 and 40,
      // the Trov stands at 12.01: 40 is too high, as a roof would be. With no usable hit, y stays
      // as given.
      if (best > -1e30f) p.y = best + 0.01f;
    }
  }
  SetPlacement(&p, heading);
  return 1;
}

CQTrovPart* CQTrov::GetPart(int zone) {
  switch (zone) {
    // Three zones share the torso part, so the part alone does not tell which of them was meant.
    case 1: case 7: case 8: return torso;
    case 2: return leftArm;
    case 3: return rightArm;
    case 4: return leftLeg;
    case 5: return rightLeg;
    case 6: return head;
    case 9: return leftArm ? reinterpret_cast<CQTrovPart*>(leftArm->hand) : nullptr;
    case 10: return rightArm ? reinterpret_cast<CQTrovPart*>(rightArm->hand) : nullptr;
    case 11: return GetCalf(0) ? reinterpret_cast<CQTrovPart*>(GetCalf(0)) : nullptr;
    case 12: return GetCalf(1) ? reinterpret_cast<CQTrovPart*>(GetCalf(1)) : nullptr;
    case 13: return GetFoot(0) ? reinterpret_cast<CQTrovPart*>(GetFoot(0)) : nullptr;
    case 14: return GetFoot(1) ? reinterpret_cast<CQTrovPart*>(GetFoot(1)) : nullptr;
    case 15: return hip;
    default: return nullptr;
  }
}

CQTrovCalfPart* CQTrov::GetCalf(int leg) {
  CQTrovLegPart* l = leg == 0 ? leftLeg : rightLeg;
  return l ? l->calf : nullptr;
}

CQTrovFootPart* CQTrov::GetFoot(int leg) {
  CQTrovLegPart* l = leg == 0 ? leftLeg : rightLeg;
  return l ? l->foot : nullptr;
}

void CQTrov::SetMaxSpeed(float speed, bool refresh) {
  speed = std::clamp(speed, 5.0f, 60.0f);
  // Slots 0 and 1 are not tied to the top speed, and slot 11 is the one CreateMotions leaves
  // empty.
  for (int i = 2; i <= 12; ++i)
    if (i != 11 && motions[i]) motions[i]->SetSpeed(speed);
  if (refresh && data) {
    CQGaitRange table[kTrovMotionCount];
    data->BuildGaitTable(table, speed);
    for (int i = 0; i < kTrovMotionCount; ++i) gaitTable[i] = {table[i].min, table[i].max};
  }
  maxSpeed = speed;
  // Reverse is held to 60 percent of the forward limit: 20 forward allows 12 backward.
  maxReverseSpeed = 0.6f * speed;
}

// Throttle smoothing rates: handling[4] decelerates, handling[1] turns.
float CQTrov::GetSpeed() { return (controller ? controller->GetThrottle() : 0.0f) * maxSpeed; }
float CQTrov::ThrottleToSpeed(float f) { return f * maxSpeed; }
float CQTrov::SpeedToThrottle(float s) { return maxSpeed != 0.0f ? s / maxSpeed : 0.0f; }
float CQTrov::TimeToReachSpeed(float s) { return handling[4] != 0.0f ? s / handling[4] : 0.0f; }
float CQTrov::TimeToReachCurrentSpeed() { return TimeToReachSpeed(std::fabs(GetSpeed())); }
float CQTrov::TimeToReachThrottle(float f) { return TimeToReachSpeed(f * maxSpeed); }
float CQTrov::ThrottleReachableIn(float x) {
  // The time multiplied by the rate gives a speed, which is then taken as a share of the top
  // speed. With a rate of 5 and a top speed of 20, a time of 2 reaches throttle 0.5.
  return maxSpeed != 0.0f ? std::clamp(x * handling[4] / maxSpeed, 0.0f, 1.0f) : 0.0f;
}
float CQTrov::TurnRadius(float s, float u) {
  // Turning weakens with speed, down to a fifth of handling[1] at top speed. At speed 10 of 20,
  // with handling[1] and u both 1, the rate is 0.6 and the radius about 16.7.
  const float rate = std::fabs((1.0f - std::fabs(s) * 0.8f / maxSpeed) * handling[1] * u);
  // The floor keeps a Trov that is not turning from dividing by zero; it gets a huge radius
  // instead.
  return s / std::max(rate, 0.0001f);
}
float CQTrov::CurrentTurnRadius() {
  return TurnRadius(std::fabs(maxSpeed * (controller ? controller->GetThrottle() : 0.0f)),
                    controller ? controller->GetTurn() : 0.0f);
}
float CQTrov::TurnRadiusAtThrottle(float f, float u) { return TurnRadius(std::fabs(maxSpeed * f), u); }
float CQTrov::ThrottleForTurnRadius(float a, float u) {
  // The turn rate is taken at the present throttle, not at the one being sought, so the answer is
  // an estimate. At throttle 0.5, with handling[1] and u both 1, a radius of 10 and a top speed of
  // 20 give 0.3.
  const float t = controller ? controller->GetThrottle() : 0.0f;
  if (maxSpeed == 0.0f) return 0.0f;
  return std::clamp(std::fabs((1.0f - std::fabs(t) * 0.8f) * handling[1] * u) * a / maxSpeed, 0.0f, 1.0f);
}

void CQTrov::RefreshTargetNode() {
  const float now = MissionGetTime();
  // A negative time means the target part was never set; after that it is renewed at most once a
  // second.
  if (targetRefreshTime >= 0.0f && now - targetRefreshTime <= 1.0f) return;
  targetRefreshTime = now;
  targetPart = torso;
}

bool CQTrov::TestAimLimit(float angle) { return torso && std::fabs(angle) <= torso->twistLimit; }

bool CQTrov::InDirectionRange(const QVec3* local) {
  float pitch, yaw;
  // Only the yes or no is wanted here, so the limited angles are thrown away.
  return torso && local && torso->ClampAimDirection(local, &pitch, &yaw);
}

bool CQTrov::InDirectionRangeWorld(const QVec3* world) {
  float pitch, yaw;
  return torso && world && torso->ClampWorldAimDirection(world, &pitch, &yaw);
}

static bool nearestDirection(bool within, const QVec3* point, float pitch, float yaw, QVec3* out) {
  // A direction within the limits is passed on unchanged, with its length. Otherwise a unit vector
  // is built from the limited angles; zero pitch and yaw give 0, 0, -1, since forward is along
  // negative z.
  if (within) {
    *out = *point;
  } else {
    *out = {std::cos(pitch) * std::sin(yaw), std::sin(pitch), -std::cos(pitch) * std::cos(yaw)};
  }
  return within;
}

bool CQTrov::ClampToDirectionRange(const QVec3* local, QVec3* out) {
  if (!torso || !local || !out) return false;
  float pitch, yaw;
  const bool within = torso->ClampAimDirection(local, &pitch, &yaw);
  return nearestDirection(within, local, pitch, yaw, out);
}

bool CQTrov::ClampToDirectionRangeWorld(const QVec3* world, QVec3* out) {
  if (!torso || !world || !out) return false;
  float pitch, yaw;
  const bool within = torso->ClampWorldAimDirection(world, &pitch, &yaw);
  return nearestDirection(within, world, pitch, yaw, out);
}

void CQTrov::SetHeadlight(bool on) {
  // A shut-down Trov can have its light turned off but not on.
  if (torso) torso->SetHeadlight(on && !IsShutDown());
}

void CQTrov::ToggleHeadlight() {
  if (torso && !IsShutDown()) torso->ToggleHeadlight();
}

bool CQTrov::IsTorsoLightOn() const { return torso && torso->IsHeadlightOn(); }

// The flag is honoured for the player's own vehicle only; for any other Trov the aim is suspended
// whatever was asked.
void CQTrov::SetAimSuspended(int flag) { hudAimSuspended = IsPlayer() ? flag : 1; }

void CQTrov::ChooseDetail(float d, bool isPlayer, bool isTarget, bool inCone) {
  // The distance d is squared, which is why it is compared with the squared limits and with
  // products of the level distances.
  const bool low = gTuning.lowDetail;
  int32_t flags;
  if (isPlayer) {
    flags = low ? 21 : -1;
    // A moving player uses up one of the sound places, which leaves fewer for the vehicles around.
    if (controller && controller->GetThrottle() != 0.0f && gSoundsLeft > 0) --gSoundsLeft;
  } else {
    if (d < gTuning.nearSq) {
      flags = low ? 20 : -2;
    } else if (d < gTuning.middleSq) {
      flags = low ? 16 : 28;
    } else {
      // Beyond the far limit a vehicle loses all its detail, unless it is the current target.
      flags = d > gTuning.farSq && !isTarget ? 0 : 16;
    }
    if (d < gTuning.middleSq && gSoundsLeft > 0) {
      --gSoundsLeft;
      flags |= kTrovDetailSounds;
    }
    // In low detail, a vehicle outside the view cone gives up its pivot, effects and gait work
    // even when it is near.
    if (low && d < gTuning.middleSq && !inCone) flags &= ~(kTrovDetailPivot | kTrovDetailEffects | kTrovDetailGait);
    if (IsShutDown()) flags &= ~kTrovDetailGait;
  }
  detailFlags = flags;
  // The frame's headlight goes to the first near vehicle that asks for one.
  if (!remote && torso) {
    CQVehicle* player = GamePlayerVehicle();
    const bool playersTeam = isPlayer || (player && (player->teamMask & teamMask) != 0);
    // The player, teammates, shut-down Trovs and dead ones never ask. Two vehicles are on the same
    // team when their masks share a bit.
    const bool asks = !playersTeam && !IsShutDown() && alive;
    if (asks && d < gTuning.middleSq && gLightsLeft > 0) {
      --gLightsLeft;
      torso->SetHeadlight(true);
    } else {
      torso->SetHeadlight(false);
    }
    torso->SetHeadlightDistance(d);
  }
  if (!low && data) {
    // There are two distances so that a Trov near the border does not flicker between models. With
    // level 1 from 100 and level 0 within 80, one at 90 keeps the model it has. A target always
    // goes back to level 0.
    const float scale = CQTrovData::DetailScale();
    const float farLevel = data->level1Distance * scale, nearLevel = data->level0Distance * scale;
    if (modelLevel == 0 && !isTarget && d > farLevel * farLevel) SelectModelLod(1);
    else if (modelLevel == 1 && (d < nearLevel * nearLevel || isTarget)) SelectModelLod(0);
  }
}

void CQTrov::SelectModelLod(int level) {
  if (level == modelLevel || level < 0 || level > 1 || !models[level] || !node) return;
  gwNodeRemoveChild(node, models[modelLevel]);
  gwNodeAddChild(node, models[level]);
  modelLevel = level;
  // The parts must follow the swap, or they would go on moving nodes of the level that just left
  // the tree.
  for (CQTrovPart* p : children) p->SelectModel(level);
  butt = gwNodeFindSubNode(models[level], "butt");
}

void CQTrov::UpdateFade() {
  if (!node) return;
  if (fadeFlags & 1) {
    // Each call takes off 0.1 while the opacity is above 0.25, so a fade from 1 comes to rest near
    // 0.2 and the Trov stays faintly visible.
    if (fadeOpacity > 0.25f) fadeOpacity -= 0.1f;
    gwObject3DSetOpacityIsSet(node, 1);
    gwObject3DSetOpacity(node, fadeOpacity);
  } else {
    fadeOpacity = std::min(1.0f, fadeOpacity + 0.1f);
    gwObject3DSetOpacity(node, fadeOpacity);
    // Once fully opaque again, the node gives up its own opacity setting.
    if (fadeOpacity >= 1.0f) gwObject3DSetOpacityIsSet(node, 0);
  }
}

int CQTrov::SetFadeOut(bool on) {
  fadeFlags = on ? fadeFlags | 1 : fadeFlags & ~1;
  return 1;
}

bool CQTrov::ComputeLeadPoint(QVec3* out) {
  CQWeapon* weapon = WeaponGroupsCurrentWeaponObject(weaponGroups);
  if (!weapon || !currentTarget || WeaponIsDestroyed(weapon)) return false;
  CQTargetable* tgt = currentTarget->GetTarget();
  if (!tgt) return false;
  // A beam gets the largest float as its speed, so the flight time comes out near zero and the
  // lead point falls on the target itself.
  const float s = WeaponIsInstantOrBeam(weapon) ? 3.4028235e38f : WeaponProjectileSpeed(weapon);
  if (!(s > 0.0f)) return false;
  QVec3 P{0, 0, 0};
  // The aimed point goes first when a zone is targeted, then the target position, and the world
  // position last.
  if (aimedZone >= 0) {
    P = aimedPoint;
  } else if (const float* tp = tgt->GetTargetPosition()) {
    P = {tp[0], tp[1], tp[2]};
  } else if (const float* wp = tgt->GetWorldPosition()) {
    P = {wp[0], wp[1], wp[2]};
  }
  const float* own = GetWorldPosition();
  const QVec3 o = own ? QVec3{own[0], own[1], own[2]} : QVec3{0, 0, 0};
  QVec3 tv{0, 0, 0}, ov{0, 0, 0};
  tgt->GetVelocity(&tv);
  GetVelocity(&ov);
  return TrovLeadPoint(P, o, tv, ov, s, out);
}

bool TrovLeadPoint(const QVec3& P, const QVec3& own, const QVec3& targetVelocity, const QVec3& ownVelocity,
                   float s, QVec3* out) {
  if (!(s > 0.0f)) return false;
  // Dividing by the shot speed turns distances into flight times. The time t sought satisfies |r +
  // dn * t| = t: the shot needs just as long as the target takes to get there.
  const QVec3 r{(P.x - own.x) / s, (P.y - own.y) / s, (P.z - own.z) / s};
  const QVec3 d{targetVelocity.x - ownVelocity.x, targetVelocity.y - ownVelocity.y, targetVelocity.z - ownVelocity.z};
  const QVec3 dn{d.x / s, d.y / s, d.z / s};
  const float a = 1.0f - (dn.x * dn.x + dn.y * dn.y + dn.z * dn.z);
  // When the target's speed relative to the shooter matches or exceeds the shot's, no lead is
  // worked out; this also keeps the division below from meeting zero.
  if (!(a > 0.0f)) return false;
  const float b = dn.x * r.x + dn.y * r.y + dn.z * r.z;
  const float c = r.x * r.x + r.y * r.y + r.z * r.z;
  // This is the positive root of a*t*t - 2*b*t - c = 0. For a target 100 ahead, moving away at 50,
  // and a shot speed of 100: r is 1, dn 0.5, a 0.75, b 0.5 and c 1, so t is 2 and the lead point
  // lies 200 ahead.
  const float t = (qMathFastSqrt(c * a + b * b) + b) / a;
  *out = {P.x + d.x * t, P.y + d.y * t, P.z + d.z * t};
  return true;
}

bool CQTrov::HasEquipmentOfType(int type, int zone) const {
  // The configuration is asked because the equipment counts do not record zones. The answer is
  // therefore about what was fitted, not what still works.
  if (!config) return false;
  for (int i = 0; i < config->Count(); ++i) {
    const CQInventoryItem* item = config->Item(i);
    if (item->GetKind() == kItemEquipment && item->GetIndex() == type && item->position == zone && item->count > 0)
      return true;
  }
  return false;
}

void CQTrov::PartDestroyed(CQTrovPart* part) {
  if (part) WeaponGroupsDestroyOnPart(weaponGroups, part->zone, false);
  healthDirty = 1;
  // On this chassis the loss of any other part takes the torso with it. The tests for the torso
  // itself and for its destruction stop this from repeating should the torso report back here.
  if (Chassis() == kTrovChassisWithPlainEffects && part != torso && torso && !torso->IsDestroyed())
    torso->Destroy(1, 0);
}

void CQTrov::FootRestZ(float* l, float* r) const {
  // A missing or destroyed foot counts as resting at 0.
  CQTrovFootPart* lf = leftLeg ? leftLeg->foot : nullptr;
  CQTrovFootPart* rf = rightLeg ? rightLeg->foot : nullptr;
  *l = lf && !lf->IsDestroyed() ? lf->Translation().z : 0.0f;
  *r = rf && !rf->IsDestroyed() ? rf->Translation().z : 0.0f;
}

void CQTrov::UpdateBody(float dt) {
  frameStep = dt;
  // The skis are solved first because the airborne state and the ground heights used below come
  // from them.
  if (skis) airborne = skis->Solve(dt) ? 1 : 0;
  if (matrix) {
    // Only the translation is taken over; the rotation already in the matrix stays.
    matrix->m[9] = savedMatrix.m[9];
    matrix->m[10] = savedMatrix.m[10];
    matrix->m[11] = savedMatrix.m[11];
    Refresh();
  }
  if (hip && skis && node) {
    // The feet go to the skis' ground under them, in the hip's frame.
    const float base = savedMatrix.m[10];
    for (CQTrovLegPart* leg : {leftLeg, rightLeg}) {
      if (!leg || !leg->foot || leg->IsDestroyed()) continue;
      // The motion gives the foot relative to the Trov's root, at height 0
      // when planted; the ground under the ski at the foot's z lifts it.
      QVec3 at = leg->foot->rest;
      // Without a pose motion the foot keeps its rest place, with no turn and no lift.
      QQuat turn{1, 0, 0, 0};
      float above = 0.0f;
      if (poseMotion) {
        QVec3 key{at.x, 0.0f, at.z};
        poseMotion->GetFoot(leg->Side(), &key, &turn);
        // The motion's height is kept apart in above, so that the step is added to the ground
        // height and does not replace it.
        at = QVec3{key.x, at.y, key.z};
        above = key.y;
      }
      // The ground height is turned into a height relative to the hip. With ground at 12, base 10,
      // hip rest 6, sole 1 and a lift of 0.5, the foot's target lies 2.5 below the hip.
      const float g = skis->GroundHeightAt(leg->Side(), at.z, nullptr);
      const QVec3 hipAt = hip->restTranslation;
      QVec3 target{at.x, g - base - hipAt.y + leg->foot->sole + above, at.z};
      leg->Reach(&target, poseMotion ? &turn : nullptr);
    }
    hip->SetTransform(nullptr, nullptr);
  }
  // The player's input steers the torso by its twist and pitch (and the
  // cockpit's look inputs); computer pilots aim it at a point instead.
  if (auto* c = dynamic_cast<CQPlayerTrovController*>(controller); c && torso && IsPlayer()) {
    if (torso->viewMode != 1) torso->SetViewMode(1);
    torso->SetTwistRate(c->twist, c->lookTwist);
    torso->SetPitchRate(c->pitch, c->lookPitch);
  }
  // The parts are updated last, once the body's place, the legs' targets and the torso's rates for
  // this frame are set.
  for (CQTrovPart* p : std::initializer_list<CQTrovPart*>{hip, torso, leftArm, rightArm, leftLeg, rightLeg, head})
    if (p) p->Update(dt);
}

// ---- what other areas ask of a Trov ----

// Other areas hand in what a vehicle's AsTrov answered; an object that only
// poses as a Trov there is answered as no Trov at all, never read as one.
CQTrov* TrovChecked(CQTrov* trov) {
  // The step down to the base type matters: a dynamic_cast from CQTrov to CQTrov checks nothing at
  // run time, while one from the base looks at the real object.
  return trov ? dynamic_cast<CQTrov*>(static_cast<CQEntityNode*>(trov)) : nullptr;
}
static CQTrov* realTrov(CQTrov* trov) { return TrovChecked(trov); }

CQTargetable* TrovPartOwner(CQTrovPart* part) { return part ? part->owner : nullptr; }
int TrovEquipmentCount(CQTrov* trov, int type) {
  // As in the functions below, a null or false Trov gives a neutral answer, so callers may pass on
  // what they got without testing it.
  trov = realTrov(trov);
  return trov && type >= 0 && type < 15 ? trov->equipment[type] : 0;
}
CQTrov* TrovFromVehicle(CQVehicle* vehicle) { return vehicle ? vehicle->AsTrov() : nullptr; }
bool TrovIsShutDown(CQTrov* trov) {
  trov = realTrov(trov);
  return trov && trov->IsShutDown();
}
int TrovGetState(CQTrov* trov) {
  trov = realTrov(trov);
  return trov ? trov->state : 0;
}
bool TrovTorsoAutoReturn(CQTrov* trov) {
  trov = realTrov(trov);
  return trov && trov->torso && trov->torso->autoReturn;
}
void TrovTorsoSetFreeLook(CQTrov* trov, bool on) {
  trov = realTrov(trov);
  if (trov && trov->torso) trov->torso->SetFreeLook(on);
}
float TrovAccelerationRate(CQTrov* trov) {
  trov = realTrov(trov);
  return trov ? trov->handling[3] : 0.0f;
}
float TrovDecelerationRate(CQTrov* trov) {
  trov = realTrov(trov);
  return trov ? trov->handling[4] : 0.0f;
}
float TrovTurnResponse(CQTrov* trov) {
  trov = realTrov(trov);
  return trov ? trov->handling[5] : 0.0f;
}
float TrovDivideByUnitFactor(float value) { return value / kTrovLift; }
float TrovScaleByUnitFactor(float value) { return value * kTrovLift; }
gwNode* TrovGetModelTree(CQTrov* trov, int which) {
  trov = realTrov(trov);
  return trov && which >= 0 && which <= 1 ? trov->models[which] : nullptr;
}
bool TrovGetPosition(CQTrov* trov, QVec3* out) {
  trov = realTrov(trov);
  const float* p = trov ? trov->GetWorldPosition() : nullptr;
  if (!p) return false;
  *out = {p[0], p[1], p[2]};
  return true;
}
bool TrovGetOrientation(CQTrov* trov, QQuat* out) {
  trov = realTrov(trov);
  // On failure the output is left untouched, so callers must look at the answer before using it.
  if (!trov || !trov->node) return false;
  *out = trov->orientation;
  return true;
}
float TrovGetForwardSpeed(CQTrov* trov) {
  trov = realTrov(trov);
  // Forward is along negative z, so the sign is turned to make forward speed positive.
  return trov ? -trov->localVelocity.z : 0.0f;
}
gwNode* TrovGetNode(CQTrov* trov) {
  trov = realTrov(trov);
  return trov ? trov->node : nullptr;
}
bool TrovIsAlive(CQTrov* trov) {
  trov = realTrov(trov);
  return trov && trov->alive;
}
gwNode* TrovTorsoNode(CQTrov* trov) {
  trov = realTrov(trov);
  return trov && trov->torso ? trov->torso->node : nullptr;
}
bool TrovTorsoAimRotation(CQTrov* trov, QQuat* out) {
  trov = realTrov(trov);
  if (!trov || !trov->torso) return false;
  *out = trov->torso->aim;
  return true;
}
bool TrovTorsoAimMatrix(CQTrov* trov, QQuat* out) {
  trov = realTrov(trov);
  if (!trov || !trov->torso) return false;
  *out = trov->torso->GetAimMatrix();
  return true;
}
float TrovTorsoTwistRate(CQTrov* trov) {
  trov = realTrov(trov);
  return trov && trov->torso ? trov->torso->GetTwistRate() : 0.0f;
}
float TrovTorsoPitchRate(CQTrov* trov) {
  trov = realTrov(trov);
  return trov && trov->torso ? trov->torso->GetPitchRate() : 0.0f;
}
void TrovTorsoShowCockpitFrame(CQTrov* trov, bool show) {
  trov = realTrov(trov);
  if (trov && trov->torso) trov->torso->ShowCockpitFrame(show);
}
int TrovTargetedZone(CQTrov* trov) {
  trov = realTrov(trov);
  // The answer -1 stands for no zone, in line with ComputeLeadPoint, which uses the aimed point
  // only from 0 upward.
  return trov ? trov->aimedZone : -1;
}
CQTrovSkin* TrovGetSkin(CQTrov* trov) {
  trov = realTrov(trov);
  return trov ? trov->skin : nullptr;
}
void TrovSetSkin(CQTrov* trov, CQTrovSkin* skin) {
  trov = realTrov(trov);
  // The Trov deletes whatever skin it holds when it is destroyed, so the one given here becomes
  // its own. The one it held before is not freed here.
  if (trov) trov->skin = skin;
}
void TrovTorsoClearLook(CQTrov* trov) {
  trov = realTrov(trov);
  if (!trov || !trov->torso) return;
  trov->torso->lookTwist = trov->torso->lookPitch = 0.0f;
  // Besides clearing the offsets, the look is set equal to the aim, so the view lines up with the
  // torso at once.
  trov->torso->look = trov->torso->aim;
}
