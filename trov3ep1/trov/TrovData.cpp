// Type data: set-up in a fixed order (models, sounds, motions, effects,
// footsteps), the global list with its use counts, and the lazy HUD and
// cameras.
#include "TrovData.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Camera.h"
#include "Detail.h"
#include "GameState.h"
#include "Hud.h"
#include "TrovAnim.h"
#include "TrovDefinition.h"
#include "TrovLib.h"
#include "TrovUtil.h"
#include "gcls.h"
#include "qeff.h"
#include "qerr.h"
#include "qrdr.h"
#include "qsnd.h"

namespace {

// Owns its entries: Acquire adds them and the destructor takes them out again. Types whose set-up
// failed stay in here too, so a loop over the list must check valid before relying on a model.
std::vector<CQTrovData*> s_list;
// Filled by StartCannedEffect when the caller gives no node, and emptied by FreeAnimationCache.
std::vector<gwNode*> s_effectNodes;  // copied effect roots, freed at mission end
// Kept outside the objects so that a type set up after SetDetailLevel gets the same scale as those
// already loaded.
float s_detailScale = 1.0f;

constexpr int kLowObjectDetail = 2;
constexpr int kMessageWarning = 480;
constexpr int kMessageNotInDatabase = 3884;

// The position in this table is the sound index used by sounds[] and PlayCue, so the order must
// match the sound constants.
const char* const kSoundNames[kTrovSoundCount] = {
    "trov_engine",       "trov_engine_water",  "trov_limp",         "trov_jumpjet",        "trov_servo",
    "trov_heat_warning", "trov_heat_warning1", "trov_engine_up",    "trov_engine_down",    "trov_lockon_warning",
    "trov_eject",        "trov_crouch",        "trov_landing",      "trov_collide",        "trov_jumpjet_start",
    "trov_jumpjet_stop", "radar_up",           "radar_down",        "trov_falling",        "trov_fall",
    "trov_shutdown_warning", "trov_shutdown",  "trov_shutdown_off", "trov_zoom",           "trov_targeting"};

const char* const kSurfaceNames[kTrovSurfaceCount] = {"default",  "water", "grass", "dirt", "mud",   "concrete",
                                                      "snow",     "trov",  "lava",  "silt", "noslip"};

bool isList(const QRdrNode* n) { return n && n->type == kQRdrList && n->value.list; }

// A key among a section's own entries first, then anywhere below them.
QRdrNode* findKey(QRdrNode* list, const char* key) {
  // Anything that is not a list, null included, gives null. Calls can therefore be nested, and a
  // missing outer section simply makes the inner lookup fail.
  if (!isList(list)) return nullptr;
  QRdrNode* v = qRdrFindKeyAt(list, key, 1);
  return v ? v : qRdrFindKey(list, key);
}

// A key's text; a list stands for its first element.
const char* textOf(QRdrNode* n) {
  // The first element sits at index 1, so a list needs a size of at least 2 to yield text. A first
  // element that is itself a list gives null.
  if (isList(n)) n = qRdrListSize(n) > 1 ? &n->value.list[1] : nullptr;
  return n && n->type == kQRdrString ? n->value.s : nullptr;
}

// The format must hold exactly one %s. Results longer than 127 characters are cut, not refused.
std::string named(const char* format, const char* type) {
  char text[128];
  std::snprintf(text, sizeof text, format, type);
  return text;
}

void trace(const std::string& text) { qTrace(0, __FILE__, __LINE__, text.c_str()); }

gwNode* firstChild(gwNode* node) { return node && node->childCount > 0 ? node->children[0] : nullptr; }

}  // namespace

int (*CQTrovData::gameType)() = GameTypeId;

// ---- the global list ---------------------------------------------------------

CQTrovData::CQTrovData(int id) : chassis(id), typeName(TrovLibGetChassisName(id)) {
  // Neighbouring ranges overlap, for example walk ends at 0.45 and trot starts at 0.41. CheckGaits
  // reports a pair that does not. These defaults stand where the definition gives no "trans" pair.
  gaits[kTrovMotionStand] = {0.0f, 0.01f};
  gaits[kTrovMotionStep] = {0.0f, 0.05f};
  gaits[kTrovMotionWalk] = {0.02f, 0.45f};
  gaits[kTrovMotionTrot] = {0.41f, 0.85f};
  gaits[kTrovMotionRun] = {0.75f, 1.0f};
}

CQTrovData::~CQTrovData() {
  // Leaving the list here lets both Release and FreeAll simply delete the object. FreeAll's loop
  // ends because each delete shortens the list by one.
  s_list.erase(std::remove(s_list.begin(), s_list.end(), this), s_list.end());
  if (hud) HudDestroy(hud);
  hud = nullptr;
  // A cockpit model obtained from TrovLib is only forgotten; just the placeholder node made in
  // GetHud is deleted.
  if (hudCage && hudCageOwned_) gwNodeDeleteTree(hudCage);
  hudCage = nullptr;
  for (CQTrovBodyMotion*& m : motions) {
    delete m;
    m = nullptr;
  }
  for (CQTrovOneShotMotion*& m : oneShots) {
    delete m;
    m = nullptr;
  }
  currentModel = modelLevels[0] = modelLevels[1] = nullptr;
  if (cameras) CameraListDestroy(cameras);
  cameras = nullptr;
  delete[] footsteps;
  footsteps = nullptr;
}

// Returns the shared data for a chassis and counts one use, which the caller gives back with
// Release. An existing entry is counted even when create is false; that flag only stops a new one
// being built.
CQTrovData* CQTrovData::Acquire(int id, bool create) {
  CQTrovData* found = nullptr;
  for (CQTrovData* d : s_list)
    if (d->chassis == id) {
      found = d;
      break;
    }
  if (!found) {
    if (!create) return nullptr;
    found = new CQTrovData(id);
    // Set-up runs before the entry joins the list, so nothing that walks the list during set-up
    // sees this object yet.
    found->SetUp();
    s_list.push_back(found);  // kept even when set-up failed: it is not tried again
  }
  // Nobody holds a failed type data, so it counts no use.
  if (!found->valid) return nullptr;
  ++found->useCount;
  return found;
}

// Returns true when the object has deleted itself, after which the caller's pointer is dead. In a
// multiplayer game the data stays loaded at zero uses, and a later Acquire finds it without
// setting it up again.
bool CQTrovData::Release() {
  if (useCount > 0) --useCount;
  if (useCount > 0) return false;
  useCount = 0;
  if (gameType() == kGameMultiplayer) return false;
  delete this;
  return true;
}

void CQTrovData::FreeAll() {
  while (!s_list.empty()) delete s_list.back();
  FreeAnimationCache();
}

// Children are detached first, from the last to the first, so deleting the tree takes just the
// copied root. Effects running on the node are stopped before it goes, since they would otherwise
// refer to a deleted node.
void CQTrovData::FreeAnimationCache() {
  for (gwNode* node : s_effectNodes) {
    while (node->childCount > 0) gwNodeRemoveChild(node, node->children[node->childCount - 1]);
    qEffAnimStopAllOnNode(node, 1, 1);
    gwNodeDeleteTree(node);
  }
  s_effectNodes.clear();
}

// Refreshes what is looked up by name: canned effects, sounds and footsteps. Body motions and
// one-shots are kept as they are. Failed types pass through as well, which works because
// LoadCanned accepts a null definition.
void CQTrovData::LoadAllAnimations() {
  for (CQTrovData* d : s_list) {
    delete[] d->footsteps;
    d->footsteps = nullptr;
    d->LoadCanned(TrovLibGetDefinition(d->chassis));
    d->LoadSounds();
    d->LoadFootsteps();
  }
}

// The scale is stored before the loop because ComputeDistances reads it. Types without valid data
// or a definition are skipped.
void CQTrovData::SetDetailLevel(float scale) {
  s_detailScale = scale;
  for (CQTrovData* d : s_list)
    if (CQTrovDefinition* def = d->valid ? TrovLibGetDefinition(d->chassis) : nullptr) d->ComputeDistances(def);
}

float CQTrovData::DetailScale() { return s_detailScale; }

const std::vector<CQTrovData*>& CQTrovData::All() { return s_list; }

float CQTrovData::ChaseHeight(int id) { return CameraChaseHeight(id); }

// ---- set-up ------------------------------------------------------------------------

bool CQTrovData::SetUp() {
  valid = false;
  // At low object detail the coarser model 1 takes slot 0 and slot 1 stays empty, so currentModel
  // is filled from slot 0 either way.
  if (DetailGetObjectLOD() == kLowObjectDetail) {
    modelLevels[0] = TrovLibGetModel(chassis, 1);
    modelLevels[1] = nullptr;
  } else {
    modelLevels[0] = TrovLibGetModel(chassis, 0);
    modelLevels[1] = TrovLibGetModel(chassis, 1);
  }
  for (gwNode* m : modelLevels)
    if (m) gwNodeSetIntersectSurface(m, 1);
  currentModel = modelLevels[0];
  if (!currentModel) {
    GameMessageBox(0, kMessageWarning, kMessageNotInDatabase, typeName);
    return false;
  }
  CQTrovDefinition* def = TrovLibGetDefinition(chassis);
  if (!def) {
    trace(named("Unable to setup (%s): invalid data file", typeName));
    return false;
  }
  // From here on set-up counts as successful. A missing sound, motion or effect just leaves a null
  // entry, which the accessors below test for.
  valid = true;
  if (def->skins) def->skins->ApplyDefault(currentModel);
  ComputeDistances(def);
  LoadSounds();
  LoadMotions(def);
  LoadEffects();
  LoadFootsteps();
  return true;
}

// The distances are stored squared, so they must be compared with squared distances. A range of
// 100 at scale 0.5 becomes 50 and is stored as 2500.
void CQTrovData::ComputeDistances(CQTrovDefinition* def) {
  const float a = def->lodRange[0] * s_detailScale, b = def->lodRange[1] * s_detailScale;
  level1Distance = a * a;
  level0Distance = b * b;
}

void CQTrovData::LoadSounds() {
  for (int i = 0; i < kTrovSoundCount; ++i) sounds[i] = qSndFind(kSoundNames[i]);
}

void CQTrovData::LoadCanned(CQTrovDefinition* def) {
  static const char* const kKeys[kTrovCannedCount] = {"eject", "jumpjets", "narc"};
  // Every slot is reset first, so a reload leaves no effect, offset or node behind from an entry
  // that is no longer found.
  for (CQCannedEffect& c : canned) c = CQCannedEffect{};
  QRdrNode* section = findKey(findKey(def ? def->tree : nullptr, "animations"), "canned");
  if (!section) return;
  for (int k = 0; k < kTrovCannedCount; ++k) {
    QRdrNode* entry = qRdrFindKeyAt(section, kKeys[k], 1);
    if (!entry) continue;
    // An entry may be a bare effect name or a list that starts with the name; textOf reads both.
    // The "ofs" and "node" keys are looked up in the list form only.
    if (const char* name = textOf(entry)) canned[k].effect = qEffAnimFindByName(name);
    float ofs[3];
    if (isList(entry) && qRdrNodeFloat3(qRdrFindKeyAt(entry, "ofs", 1), ofs)) canned[k].offset = QVec3{ofs[0], ofs[1], ofs[2]};
    if (const char* node = isList(entry) ? textOf(qRdrFindKeyAt(entry, "node", 1)) : nullptr)
      canned[k].node = gwListFindByName(kGwListAll, node);
  }
}

// The top speed of the first stored configuration serves as the type's reference speed. It is 0
// when there is no definition, no store or an empty store, and BuildGaitTable then scales its
// ranges to 0 for a positive speed.
float CQTrovData::ReferenceSpeed() const {
  CQTrovDefinition* def = TrovLibGetDefinition(chassis);
  CQTrovConfig* config = def && def->store ? def->store->At(0) : nullptr;
  return config ? config->engine.GetTopSpeedMetres(TrovLibGetTonnage(chassis), true) : 0.0f;
}

void CQTrovData::LoadMotions(CQTrovDefinition* def) {
  LoadCanned(def);
  QRdrNode* section = findKey(findKey(def->tree, "animations"), "motion");
  struct Slot {
    const char* name;
    int index;
  };
  static const Slot kOrder[] = {{"stand", kTrovMotionStand}, {"step", kTrovMotionStep}, {"walk", kTrovMotionWalk},
                                {"trot", kTrovMotionTrot},   {"run", kTrovMotionRun},   {"limp", kTrovMotionLimp},
                                {"limp", kTrovMotionLimpMirrored}};
  // Step and walk are requested with the same frame count, which AlignStepToWalk relies on when it
  // compares key indices.
  const uint32_t frames = DetailGetObjectLOD() == kLowObjectDetail ? 15 : 60;
  const float reference = ReferenceSpeed();
  for (const Slot& s : kOrder) {
    QRdrNode* sub = isList(section) ? qRdrFindKeyAt(section, s.name, 1) : nullptr;
    const char* anim = isList(sub) ? textOf(qRdrFindKeyAt(sub, "anim", 1)) : nullptr;
    float trans[2];
    if (isList(sub) && qRdrNodeFloat2(qRdrFindKeyAt(sub, "trans", 1), trans)) gaits[s.index] = {trans[0], trans[1]};
    // Without an "anim" entry the script name is built from the type and the motion, such as the
    // type name followed by "_walk".
    const std::string script = anim ? std::string(anim) : std::string(typeName) + "_" + s.name;
    // This comparison works only while the limp motions are numbered below the other gaits.
    const bool limp = s.index <= kTrovMotionLimpMirrored;
    const bool inPlace = s.index == kTrovMotionStand || s.index == kTrovMotionStep;
    // Limps are built for limpSpeed, stand and step for 0, and walk, trot and run all for the same
    // reference speed.
    const float speed = limp ? limpSpeed : inPlace ? 0.0f : reference;
    CQTrovBodyMotion* m = CreateBodyMotion(script.c_str(), speed, frames);
    if (m && inPlace) m->ReleaseObject(m->hip);  // these do not move the hip
    // The second limp limps on the other leg.
    if (m && s.index == kTrovMotionLimpMirrored) m->Mirror(limpSpeed, frames);
    motions[s.index] = m;
  }
  CheckGaits();
  AlignStepToWalk();
  LoadOneShots();
}

// Pins the limits around stand, step and the start of walk whatever the file gave, then checks the
// rest. Problems are collected in gaitReports and traced; the ranges are not altered for them.
void CQTrovData::CheckGaits() {
  gaits[kTrovMotionStand].max = 0.01f;
  gaits[kTrovMotionStep].min = 0.0f;
  gaits[kTrovMotionStep].max = 0.05f;
  gaits[kTrovMotionWalk].min = 0.02f;
  gaitReports.clear();
  static const char* const kNames[] = {"stand", "step", "walk", "trot", "run"};
  char text[192];
  for (int g = kTrovMotionStand; g <= kTrovMotionRun; ++g) {
    const CQGaitRange& r = gaits[g];
    const char* name = kNames[g - kTrovMotionStand];
    // Written as a negated comparison so that equal limits, and values that are not numbers, are
    // reported too.
    if (!(r.min < r.max)) {
      std::snprintf(text, sizeof text, "AnimTransition ( %s ): [%s]  min = %.3f > max = %.3f", typeName, name, r.min,
                    r.max);
      gaitReports.push_back(text);
    }
    if (g == kTrovMotionRun) break;
    const CQGaitRange& next = gaits[g + 1];
    // Each gait must end above the start of the next, so that a speed near the border belongs to
    // both. Run has no successor, hence the break above.
    if (!(r.max > next.min)) {
      std::snprintf(text, sizeof text, "AnimTransition ( %s ): [%s max = %.3f] < [%s max = %.3f]", typeName, name,
                    r.max, kNames[g + 1 - kTrovMotionStand], next.min);
      gaitReports.push_back(text);
    }
  }
  for (const std::string& r : gaitReports) trace(r);
}

namespace {
// The key index at a motion's first step marker.
int32_t markerKey(CQTrovBodyMotion* m) {
  m->SetTime(m->stepMarkers[0], true);
  const float phase = m->phase;
  return static_cast<int32_t>(std::floor(phase * static_cast<float>(m->frameCount - 1)));
}
}  // namespace

void CQTrovData::AlignStepToWalk() {
  CQTrovBodyMotion* step = motions[kTrovMotionStep];
  CQTrovBodyMotion* walk = motions[kTrovMotionWalk];
  if (!step || !walk || step->frameCount == 0 || walk->frameCount == 0) return;
  step->FindStepMarkers();
  walk->FindStepMarkers();
  const int32_t w = markerKey(walk), s = markerKey(step);
  const int32_t n = static_cast<int32_t>(step->frameCount);
  // The double modulo keeps the shift within 0 to n - 1 when the step's marker comes before the
  // walk's. With n = 60, s = 5 and w = 20, -15 becomes 45.
  step->RotateFrames(static_cast<uint32_t>(((s - w) % n + n) % n));
  // Rotating the frames moves the steps, so the markers found above no longer fit and are searched
  // for again.
  step->FindStepMarkers();
}

void CQTrovData::LoadOneShots() {
  struct Slot {
    const char* name;
    int index;
  };
  static const Slot kOrder[] = {{"fallb", kTrovOneShotFallB},         {"fallf", kTrovOneShotFallF},
                                {"getupb", kTrovOneShotGetUpB},       {"getupf", kTrovOneShotGetUpF},
                                {"landb", kTrovOneShotLandB},         {"landf", kTrovOneShotLandF},
                                {"collapsel", kTrovOneShotCollapseL}, {"collapser", kTrovOneShotCollapseR}};
  const uint32_t frames = DetailGetObjectLOD() == kLowObjectDetail ? 10 : 20;
  for (const Slot& s : kOrder) {
    const bool collapse = s.index == kTrovOneShotCollapseL || s.index == kTrovOneShotCollapseR;
    // The left collapse is the right one mirrored.
    const std::string script = std::string(typeName) + "_" + (collapse ? "collapser" : s.name);
    CQTrovOneShotMotion* m = CreateOneShotMotion(script.c_str(), frames);
    float rate = collapse ? 15.0f : 20.0f;
    // A type without a collapse script uses its backward fall for both collapses, at that motion's
    // own rate of 20 instead of 15. The left one is still mirrored below.
    if (!m && collapse) {
      m = CreateOneShotMotion((std::string(typeName) + "_fallb").c_str(), frames);
      rate = 20.0f;
    }
    if (m) m->SetFrameRate(rate);
    if (m && s.index == kTrovOneShotCollapseL) m->Mirror(0.0f, m->frameCount);
    // The old motion is deleted even when no new one could be made, so the slot is either fresh or
    // null.
    delete oneShots[s.index];
    oneShots[s.index] = m;
  }
}

void CQTrovData::LoadEffects() {
  const int game = gameType();
  // Multiplayer and instant action select the effect names with an extra "m", except for one
  // chassis that keeps the plain names in every game type.
  const bool m = (game == kGameMultiplayer || game == kGameInstantAction) && chassis != kTrovChassisWithPlainEffects;
  static const char* const kDeath[4][2] = {{"%s_disable", "%s_mdisable"},
                                           {"%s_destroy", "%s_mdestroy"},
                                           {"%s_fwd_disable", "%s_fwd_mdisable"},
                                           {"%s_back_disable", "%s_back_mdisable"}};
  for (int i = 0; i < 4; ++i) deathEffects[i] = qEffAnimFindByName(named(kDeath[i][m ? 1 : 0], typeName).c_str());
  static const char* const kLimbs[4] = {"larm", "rarm", "lthigh", "rthigh"};
  static const char* const kKinds[3] = {"destroy", "detach", "stub"};
  for (int limb = 0; limb < 4; ++limb)
    for (int kind = 0; kind < 3; ++kind) {
      const std::string name = std::string(typeName) + "_" + kLimbs[limb] + "_" + (m ? "m" : "") + kKinds[kind];
      // Three kinds are stored per limb, in the order of kKinds. For "lthigh" (2) and "detach" (1)
      // the index is 2 * 3 + 1 = 7.
      limbEffects[limb * 3 + kind] = qEffAnimFindByName(name.c_str());
    }
  landingEffect = qEffAnimFindByName(named("%s_landing_effects", typeName).c_str());
  splashEffect = qEffAnimFindByName("trov_splash");
  waterDeathEffect = qEffAnimFindByName("nuke_splash");
  cockpitExplosion = qEffAnimFindByName("cpit_effects_explosion");
  static const char* const kStubs[4] = {"larm_stub01.flt", "rarm_stub01.flt", "lleg_stub01.flt", "rleg_stub01.flt"};
  for (int i = 0; i < 4; ++i) stubModels[i] = gwListFindByName(kGwListAll, kStubs[i]);
}

void CQTrovData::LoadFootsteps() {
  delete[] footsteps;
  footsteps = new CQFootstep[kTrovSurfaceCount];
  for (int i = 0; i < kTrovSurfaceCount; ++i) {
    std::string surface = kSurfaceNames[i];
    // The first letter is raised to form names such as "soilWater". The cast to unsigned char is
    // needed because toupper is undefined for negative values.
    surface[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(surface[0])));
    const std::string own = std::string(typeName) + surface, soil = "soil" + surface;
    CQFootstep& f = footsteps[i];
    f.sound = qSndFind(own.c_str());
    f.effect = qEffAnimFindByName(own.c_str());
    // Sound and effect fall back to the soil version separately, so a type may have its own sound
    // with the shared effect.
    if (!f.sound) f.sound = qSndFind(soil.c_str());
    if (!f.effect) f.effect = qEffAnimFindByName(soil.c_str());
    // Index 2 is "grass" in kSurfaceNames, so reordering that table would move the quieter volume
    // to another surface.
    f.volume = i == 2 ? 0.9f : 1.0f;
  }
}

// ---- operations ----------------------------------------------------------------------

CQHud* CQTrovData::GetHud() {
  if (!valid) return nullptr;
  // The cage is set on the first call whether or not a HUD came out, so testing both stops a
  // failed HUD from being created again.
  if (hud || hudCage) return hud;  // built once, even when no HUD could be made
  hud = HudCreateForType(this);
  gwNode* cockpit = TrovLibGetHudModel(chassis);
  if (cockpit) {
    hudCage = cockpit;
  } else {
    hudCage = gwObject3DNew();
    gwNodeSetName(hudCage, "null_hud_cage");
    hudCageOwned_ = true;
  }
  CQTrovDefinition* def = TrovLibGetDefinition(chassis);
  if (cockpit && def && findKey(def->tree, "hud")) {
    gwObject3DTranslate(hudCage, 0.0f, 0.0f, 0.0f);
    gwNodeSetIntersectSurface(hudCage, 0);
    gwNodeSetAltitudeSurface(hudCage, 0);
    if (cockpitExplosion) qEffAnimResume(cockpitExplosion, hudCage);
  }
  return hud;
}

// The camera list is created on first use. If creation fails the pointer stays null, so the next
// call tries again.
CQCamera* CQTrovData::GetCamera(int id) {
  if (!cameras) cameras = CameraListCreate(typeName);
  return cameras ? cameras->FindById(id) : nullptr;
}

CQCamera* CQTrovData::GetDefaultCamera() { return GetCamera(0); }

// The result is a copy of the model's first child, with skin 0 applied when the definition has
// skins. The skin pointer is cleared first, so it is null whenever no skin was applied.
gwNode* CQTrovData::CopyModelTree(CQTrovSkin** skin) {
  if (skin) *skin = nullptr;
  gwNode* source = firstChild(currentModel);
  gwNode* copy = source ? gwNodeCopyTree(source, 1, 0) : nullptr;
  CQTrovDefinition* def = TrovLibGetDefinition(chassis);
  if (copy && def && def->skins) {
    CQTrovSkin* applied = def->skins->ApplyByIndex(0, copy);
    if (skin) *skin = applied;
  }
  return copy;
}

gwNode* CQTrovData::CopyModelLevel(int level) {
  if (level < 0 || level > 1) return nullptr;
  // Goes one level deeper than CopyModelTree, to the first child's first child. Slot 1 is null at
  // low detail, which firstChild passes through as null.
  gwNode* source = firstChild(firstChild(modelLevels[level]));
  return source ? gwNodeCopyTree(source, 1, 0) : nullptr;
}

// Hands out a new copy that the caller must delete; the shared motion stays with the type data.
CQTrovBodyMotion* CQTrovData::CreateMotion(int index) const {
  if (index < 0 || index >= kTrovMotionCount || !motions[index]) return nullptr;
  return new CQTrovBodyMotion(*motions[index]);
}

CQTrovOneShotMotion* CQTrovData::CreateOneShot(int index) const {
  // Slot 0 is refused, so valid one-shot indices start at 1.
  if (index < 1 || index >= kTrovOneShotSlots || !oneShots[index]) return nullptr;
  return new CQTrovOneShotMotion(*oneShots[index]);
}

QAnimDef* CQTrovData::StartCannedEffect(int kind, gwNode* node, const QVec3& offset, const QVec3& rotation) {
  if (kind < 0 || kind >= kTrovCannedCount) return nullptr;
  const CQCannedEffect& c = canned[kind];
  if (!c.effect) return nullptr;
  // The type's own offset and the caller's are added: (0, 1, 0) and (0, 0, 2) start the effect at
  // (0, 1, 2).
  const float position[3] = {c.offset.x + offset.x, c.offset.y + offset.y, c.offset.z + offset.z};
  if (!node) {
    gwNode* root = qEffAnimGetRootNode(c.effect);
    node = root ? gwNodeCopyTree(root, 0, 0) : nullptr;
    if (!node) return nullptr;
    // The copied root must outlive this call while the effect plays, so it is recorded here for
    // FreeAnimationCache. A node passed in by the caller is not recorded and stays the caller's.
    s_effectNodes.push_back(node);
  }
  if (offset.x != 0.0f || offset.y != 0.0f || offset.z != 0.0f)
    gwObject3DTranslate(node, position[0], position[1], position[2]);
  const float angles[3] = {rotation.x, rotation.y, rotation.z};
  return qEffAnimStart(c.effect, node, position, angles, nullptr);
}

// The store is reached through the chassis definition and is not released by this class. Null
// means there is no definition or no store.
CQTrovConfigStore* CQTrovData::GetConfigStore() const {
  CQTrovDefinition* def = TrovLibGetDefinition(chassis);
  return def ? def->store : nullptr;
}

CQTrovConfig* CQTrovData::GetConfiguration(int index) const {
  CQTrovConfigStore* store = GetConfigStore();
  return store ? store->At(index) : nullptr;
}

QSndVoice* CQTrovData::PlayCue(int sound, float volume, const QVec3* position, void* owner) {
  if (sound < 0 || sound >= kTrovSoundCount || !sounds[sound]) return nullptr;
  return VoiceCuePlayAt(sounds[sound], volume, position, owner, 0.0f);
}

void CQTrovData::BuildGaitTable(CQGaitRange out[kTrovMotionCount], float speed) const {
  // The stored ranges are fractions of the reference speed and are rescaled to the given speed.
  // With a reference of 20 and a speed of 10 the factor is 2, so walk's 0.02 to 0.45 becomes 0.04
  // to 0.90. A speed of zero or less leaves them unscaled.
  const float scale = speed > 0.0f ? ReferenceSpeed() / speed : 1.0f;
  for (int i = 0; i < kTrovMotionCount; ++i) out[i] = CQGaitRange{gaits[i].min * scale, gaits[i].max * scale};
}
