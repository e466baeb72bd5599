// Destructible targets and traps.
#include "Target.h"

#include <algorithm>
#include <cstring>

#include "AivFile.h"
#include "AnimHooks.h"
#include "MultiplayerStates.h"
#include "Pilot.h"
#include "Valve.h"
#include "gcls.h"
#include "qeff.h"
#include "qerr.h"
#include "qimg.h"
#include "qvid.h"
#include "qwep.h"

namespace {

// The order matches the kind argument of GetHudIcon, so slot 1 of gIcons must hold the image named
// in slot 1 here.
const char* const kIconNames[3] = {"hud_target_ally_sm", "hud_target_enemy_sm", "hud_target_other_sm"};
// One set of images shared by all targets and traps; the slots are null outside the span between
// LoadTargetsForMission and UnloadTargetsForMission.
QImage* gIcons[3] = {nullptr, nullptr, nullptr};

const float kStill[3] = {0.0f, 0.0f, 0.0f};

// Every node of the world that the matcher finds for the text. Collected
// first: building an object may search the lists itself.
std::vector<gwNode*> matchingNodes(const char* text, gwNode* (*match)(const char*, int)) {
  // The call with the text only starts the search and its result is dropped; the nodes come from
  // the calls with null, which continue until one returns null. A null or empty text yields no
  // nodes.
  std::vector<gwNode*> nodes;
  if (!text || !*text) return nodes;
  match(text, kGwListAll);
  for (gwNode* n = match(nullptr, kGwListAll); n; n = match(nullptr, kGwListAll)) nodes.push_back(n);
  return nodes;
}

// Compared by value: a matrix built by turns may hold negative zeros.
bool isIdentity(const QMatrix& m) {
  // The comparison is exact, with no tolerance: an entry of 0.0001 where 0 belongs already makes
  // the matrix count as moved.
  static const QMatrix kIdentity{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
  for (int i = 0; i < 12; ++i)
    if (m.m[i] != kIdentity.m[i]) return false;
  return true;
}

// a applied first, then b (points are row vectors: p' = p R + t).
QMatrix compose(const QMatrix& a, const QMatrix& b) {
  QMatrix out{};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) {
      // Row 3 is the translation, and only that row picks up b's own translation. If a shifts by
      // (1, 0, 0) and b is unturned with shift (0, 5, 0), row 3 comes out as (1, 5, 0).
      float v = r == 3 ? b.m[9 + c] : 0.0f;
      for (int k = 0; k < 3; ++k) v += a.m[r * 3 + k] * b.m[k * 3 + c];
      out.m[r * 3 + c] = v;
    }
  return out;
}

// Moves the object node's transform up to the animation's root, so the root
// carries it while the children keep their world placement.
void translateToAnimRoot(QAnimDef* anim) {
  gwNode* root = qEffAnimGetRootNode(anim);
  gwNode* object = qEffAnimGetObjectNode(anim);
  QMatrix* rootLocal = root ? gwObject3DGetMatrix(root) : nullptr;
  QMatrix* objectLocal = object ? gwObject3DGetMatrix(object) : nullptr;
  // The root must still be at identity, since its matrix is overwritten below. That also makes a
  // second run harmless: after the first one the root carries the transform and the function
  // returns here.
  if (!rootLocal || !objectLocal || !isIdentity(*rootLocal) || isIdentity(*objectLocal)) return;
  const QMatrix m = *objectLocal;
  QMatrix inverse{};
  if (!qMtxInvert(&m, &inverse, 1)) return;  // a singular rotation cannot be undone
  gwObject3DSetMatrix(root, m.m);
  for (int i = 0; i < root->childCount; ++i) {
    gwNode* child = root->children[i];
    // These two helper nodes keep their local matrices, so unlike their siblings they do move in
    // the world along with the root.
    if (!child || std::strcmp(child->name, "centroid") == 0 || std::strcmp(child->name, "target") == 0) continue;
    QMatrix* local = gwObject3DGetMatrix(child);
    if (!local) continue;
    // Undoing m in the child cancels the m now on the root. With m a shift of (0, 10, 0), a child
    // at (3, 10, 0) gets the local place (3, 0, 0) and still ends up at (3, 10, 0) in the world.
    const QMatrix moved = compose(*local, inverse);
    gwObject3DSetMatrix(child, moved.m);
  }
}

// Null texts become empty strings because the formats print them with %s.
void report(const char* format, const char* a, const char* b) {
  qErrReportf(kQErrLevel, __FILE__, __LINE__, format, a ? a : "", b ? b : "");
}

// Shared by targets and traps, which differ in the matcher, the way a record is read and the kind
// of object built. A record that cannot be read is skipped and the rest still load; every return
// path must keep Acquire and Release paired.
void loadRecords(CQTargetListFile& file, gwNode* (*match)(const char*, int), bool traps) {
  file.Acquire();
  const int32_t count = file.GetRecordCount();
  for (int32_t i = 0; i < count; ++i) {
    const char* name = nullptr;
    QRdrNode* node = file.GetRecord(i, &name);
    if (!node || !name) continue;
    CQTargetRecord record;
    if (!(traps ? record.ReadOrNull(node, name) : record.Read(node, name))) continue;
    for (gwNode* n : matchingNodes(name, match)) {
      if (traps)
        CreateTrap(n, &record);
      else
        CreateTarget(n, &record);
    }
  }
  file.Release();
}

}  // namespace

// ---- parameters ----------------------------------------------------------------------

CQTargetParams::CQTargetParams(CQTargetParams& other) { *this = other; }

// Plain fields are copied but the triggers move, together with the cursor that says how many have
// fired, so just one object can fire them. A source with 3 triggers and cursor 1 ends with none
// and cursor 0. The self check matters: without it the clear below would throw away the object's
// own triggers.
CQTargetParams& CQTargetParams::operator=(CQTargetParams& other) {
  if (this == &other) return *this;
  maxHealth = other.maxHealth;
  currentHealth = other.currentHealth;
  destroyAnim = other.destroyAnim;
  word = other.word;
  healthTriggers = std::move(other.healthTriggers);
  cursor = other.cursor;
  other.healthTriggers.clear();
  other.cursor = 0;
  mpBaseSide = other.mpBaseSide;
  selectFlags = other.selectFlags;
  loadLimit = other.loadLimit;
  footfallAnim = other.footfallAnim;
  name = other.name;
  return *this;
}

// Because the list runs from the highest threshold down, the loop can stop at the first one not
// passed. With thresholds 75, 50 and 25, a drop from 100 to 40 fires 75 and 50 and leaves the
// cursor at 2. The test is strict, so health of exactly 50 does not fire 50. At zero or less
// everything left fires, whatever its threshold.
void CQTargetParams::FireHealthTriggers() {
  while (cursor < healthTriggers.size() &&
         (currentHealth <= 0.0f || currentHealth < healthTriggers[cursor].threshold)) {
    // The cursor moves on before the valve is set, so a call that comes back here through the
    // valve cannot fire the same trigger twice. A trigger without a valve is still used up.
    const HealthTrigger& t = healthTriggers[cursor++];
    if (t.valve) t.valve->SetValue(t.value);
  }
}

CQTargetParams* CreateTargetParams(gwNode* node, CQTargetRecord* record, CQTargetParams* params) {
  const char* animName = record ? record->DestroyAnim() : nullptr;
  if (!node || !animName) return params;
  QAnimDef* anim = qEffAnimFindByPrefixOnNode(animName, static_cast<int>(std::strlen(animName)), node);
  // Null makes create build no object at all, whereas a record that names no animation still gets
  // a target with the default parameters.
  if (!anim) return nullptr;
  // A base target needs a running multiplayer game that counts this base. Otherwise the defaults
  // stay, with mpBaseSide at -1 and no destroy animation, so the object is built but takes over no
  // damage callbacks.
  if (record->mpOption >= 0) {
    CQMultiplayerGame* game = CurrentPilot ? CurrentPilot->GetMultiplayerGame(false) : nullptr;
    if (!game || !MpGameIsBaseTarget(game, record->mpOption)) return params;
  }
  // When the caller passes null, the new object belongs to the caller.
  if (!params) params = new CQTargetParams;
  params->name = record->Name() ? record->Name() : "";
  params->destroyAnim = anim;
  // A health given in the record sets both values, so the target starts whole. Taken from the
  // animation the two may differ, and the target can start damaged.
  if (record->flags & kTargetHealthGiven) {
    params->maxHealth = params->currentHealth = record->health;
  } else {
    params->currentHealth = qEffAnimGetHealth(anim);
    params->maxHealth = qEffAnimGetMaxHealth(anim);
  }
  params->healthTriggers.clear();
  for (const CQTargetHealthTrigger& t : record->healthTriggers)
    params->healthTriggers.push_back(HealthTrigger{t.valve, t.value, t.threshold});
  record->FreeHealthTriggers();
  // FireHealthTriggers relies on this descending order. The stable sort keeps triggers with equal
  // thresholds in the order the record lists them.
  std::stable_sort(params->healthTriggers.begin(), params->healthTriggers.end(),
                   [](const HealthTrigger& a, const HealthTrigger& b) { return a.threshold > b.threshold; });
  params->cursor = 0;
  // The record's flags are translated bit by bit: displayed plus zoom gives 0x01 | 0x08 = 0x09. A
  // bit left out makes the matching Is... query of the target answer true, that is, hidden,
  // skipped or excluded.
  params->selectFlags = static_cast<uint8_t>(((record->flags & kTargetDisplayed) ? kTargetSelectDisplayed : 0) |
                                             ((record->flags & kTargetOnRadar) ? kTargetSelectRadar : 0) |
                                             ((record->flags & kTargetReticuleSelect) ? kTargetSelectReticule : 0) |
                                             ((record->flags & kTargetZoomSelect) ? kTargetSelectZoom : 0));
  params->mpBaseSide = record->mpOption;
  params->loadLimit = record->loadLimit;
  params->footfallAnim = record->FootfallAnim() ? qEffAnimFindByName(record->FootfallAnim()) : nullptr;
  return params;
}

// ---- creation ------------------------------------------------------------------------

namespace {

// The parameters live on the stack only until the constructor has taken them over, triggers
// included. CreateTargetParams therefore hands back either the address of defaults or null here.
template <class T>
T* create(gwNode* node, CQTargetRecord* record) {
  if (!node || !record) return nullptr;
  CQTargetParams defaults;
  CQTargetParams* params = CreateTargetParams(node, record, &defaults);
  if (!params) return nullptr;
  return new T(node, *params, record);
}

}  // namespace

CQTarget* CreateTarget(gwNode* node, CQTargetRecord* record) { return create<CQTarget>(node, record); }
CQTrap* CreateTrap(gwNode* node, CQTargetRecord* record) { return create<CQTrap>(node, record); }

// Only empty slots are acquired, so loading twice without an unload takes no second reference to
// an icon.
void LoadTargetsForMission() {
  for (int i = 0; i < 3; ++i)
    if (!gIcons[i]) gIcons[i] = qImgAcquire(kIconNames[i]);
  loadRecords(TargetsFile(), gwListMatchPattern, false);
}

// Traps use the icons that LoadTargetsForMission acquires; nothing is acquired here.
void LoadTrapsForMission() { loadRecords(TrapsFile(), gwListMatchPrefix, true); }

void UnloadTargetsForMission() {
  for (QImage*& icon : gIcons) {
    if (icon) qImgRelease(icon);
    // Cleared so that GetHudIcon answers null after the unload and the next load acquires the
    // image again.
    icon = nullptr;
  }
}

// ---- the target ----------------------------------------------------------------------

CQTarget::CQTarget(CQTargetParams& params, CQTargetRecord* record) : CQNamedTarget(nullptr), targetParams(params) {
  // Binding is left to the public constructors, so a derived kind can finish its base part first.
  if (record) {
    SetTeams(static_cast<uint32_t>(record->team));
    teamRelationsCurrent = false;
  }
}

CQTarget::CQTarget(gwNode* n, CQTargetParams& params, CQTargetRecord* record) : CQTarget(params, record) {
  Bind(n, record);
}

// Binding happens in this body, not in the base constructor, because virtual calls made during the
// base constructor would still see a plain CQTarget and AsTrap would not answer with this object.
CQTrap::CQTrap(gwNode* n, CQTargetParams& params, CQTargetRecord* record) : CQTarget(params, record) {
  Bind(n, record);
}

void CQTarget::Bind(gwNode* n, CQTargetRecord* record) {
  if (n) SetNode(record, n, nullptr, record ? record->CentroidNode() : nullptr, record ? record->TargetNode() : nullptr);
  // The record's height wins over the measured one. A box from y = 2 to y = 14 gives a radius of
  // 12; with neither height nor box the radius stays as it was.
  if (record && record->height > 0.0f) {
    radius = record->height;
  } else if (n && (n->flags & kGwNodeHasBox)) {
    float box[6];
    if (gwNodeGetBox(n, box) == kGwOk) radius = box[4] - box[1];
  }
}

CQTarget::~CQTarget() {
  // Unbinding takes back the damage callbacks that carry this pointer; left in place they would
  // call a deleted object.
  if (node) SetNode(nullptr, nullptr, nullptr, nullptr, nullptr);
}

gwNode* CQTarget::SetNode(gwNode* n, const char* name, const char* centroidName, const char* targetName) {
  return SetNode(nullptr, n, name, centroidName, targetName);
}

QWepHitCallbacks* TargetNodeHitRecord(gwNode* node) {
  // The spare word holds a record pointer only when it is above 1; both 0 and 1 mean there is
  // none, and 1 must not be dereferenced.
  const auto w = reinterpret_cast<uintptr_t>(node ? node->spare : nullptr);
  return w > 1 ? static_cast<QWepHitCallbacks*>(node->spare) : nullptr;
}

gwNode* CQTarget::SetNode(CQTargetRecord* record, gwNode* n, const char* name, const char* centroidName,
                          const char* targetName) {
  QAnimDef* anim = targetParams.destroyAnim;
  // The old binding is undone before the base class changes node, while the callback node can
  // still be found from it.
  if (node) {
    AnimHooksForgetEntity(this);
    if (anim) {
      gwNode* cbNode = qEffAnimGetObjectNode(anim);
      if (!cbNode) cbNode = node;
      const QWepHitCallbacks* r = TargetNodeHitRecord(cbNode);
      // The record is removed only if it still leads to this object, so callbacks that another
      // owner has put there since are kept.
      if (r && ((r->hit == TargetHitCallback && r->hitUser == this) ||
                (r->collide == TargetCollideCallback && r->collideUser == this)))
        qWepRemoveHitCallbacks(cbNode);
    }
  }
  gwNode* result = CQNamedTarget::SetNode(n, name, centroidName, targetName);
  // Nothing is installed after an unbind, or when the base class did not take the node.
  if (!n || node != n) return result;
  // The offsets are added to where the helper nodes already stand. The overload without a record
  // passes null, so it never shifts them.
  if (record) {
    if (gwNode* c = GetCentroidNode())
      gwObject3DAddTranslate(c, record->centroidOffset[0], record->centroidOffset[1], record->centroidOffset[2]);
    if (gwNode* t = GetTargetNode())
      gwObject3DAddTranslate(t, record->targetOffset[0], record->targetOffset[1], record->targetOffset[2]);
  }
  if (anim) {
    QWepHitCallbacks* r = nullptr;
    gwNode* cbNode = nullptr;
    // If the callbacks are not the animation's own they are left alone, and the target stays bound
    // without receiving damage.
    if (!FindTargetDamageCallbacks(n, anim, &r, &cbNode, false)) return result;
    InstallTurretAnimHooks(this, anim);
    // An existing record is redirected in place, and its collide callback only if it had one.
    // Without a record, a new hit callback is installed and the collide callback follows only when
    // that succeeds.
    if (r) {
      r->hit = TargetHitCallback;
      r->hitUser = this;
      if (r->collide) {
        r->collide = TargetCollideCallback;
        r->collideUser = this;
      }
    } else if (qWepSetHitCallback(this, cbNode, 1, TargetHitCallback)) {
      qWepSetCollideCallback(this, cbNode, TargetCollideCallback);
    }
    if (record && (record->flags & kTargetTranslateToAnimRoot)) translateToAnimRoot(anim);
  }
  return result;
}

QImage* CQTarget::GetHudIcon(int kind) { return kind >= 0 && kind < 3 ? gIcons[kind] : nullptr; }

float CQTarget::GetHealthRatio() {
  // A maximum of zero reads as no health instead of dividing by zero.
  return targetParams.maxHealth != 0.0f ? targetParams.currentHealth / targetParams.maxHealth : 0.0f;
}

void CQTarget::Destroy() {
  if (targetParams.destroyAnim) qEffAnimStartOnNode(targetParams.destroyAnim, nullptr, kStill);
  OnEvent56();
}

// The order matters: health is brought to zero first so that every trigger still waiting fires,
// and is then set to exactly zero in case a hit had left it negative. Clearing flag makes
// OnSteppedOn ignore the target from here on.
void CQTarget::OnEvent56() {
  isDestroyed = 1;
  if (targetParams.currentHealth > 0.0f) targetParams.currentHealth = 0.0f;
  targetParams.FireHealthTriggers();
  targetParams.currentHealth = 0.0f;
  flag = 0;
  if (targetParams.mpBaseSide >= 0) MpOnBaseDestroyed(targetParams.mpBaseSide);
}

// A hit of 30 on a full 100 reports a ratio of 0.7. The outcome is stored before Destroy runs and
// decides whether a kill or a ratio is reported.
int CQTarget::OnHit(float damage) {
  targetParams.currentHealth -= damage;
  targetParams.FireHealthTriggers();
  const bool gone = targetParams.currentHealth <= 0.0f;
  if (gone) Destroy();
  if (gone)
    qWepReportKill(1, nullptr);
  else
    qWepReportHealthRatio(GetHealthRatio());
  return 0;
}

float CQTarget::OnCollide(float damage) {
  // A multiplayer base takes no collision damage; its health is returned unchanged.
  if (targetParams.mpBaseSide >= 0) return targetParams.currentHealth;
  targetParams.currentHealth -= damage;
  targetParams.FireHealthTriggers();
  if (targetParams.currentHealth <= 0.0f) Destroy();
  return targetParams.currentHealth;
}

void CQTarget::OnSteppedOn(CQTargetable* stepper) {
  if (!flag || !stepper) return;
  if (targetParams.loadLimit > 0.0f) {
    // The first step of a new frame settles the sum of the last frame that had steps. With a limit
    // of 50 and 100 tons standing there, each settled frame adds 2, so the overload reaches 10
    // after five and passes it on the sixth. A frame within the limit halves the overload instead.
    if (qVidFrameCount != loadFrame) {
      if (loadSum > targetParams.loadLimit)
        overload += loadSum / targetParams.loadLimit;
      else
        overload *= 0.5f;
      loadSum = 0.0f;
      loadFrame = qVidFrameCount;
      if (overload > kTargetCollapseOverload) Destroy();
    }
    loadSum += stepper->GetTonnage();
  }
  if (targetParams.footfallAnim && stepper->AsTrov()) qEffAnimStartOnNode(targetParams.footfallAnim, nullptr, kStill);
}

// ---- damage callbacks ----------------------------------------------------------------

int TargetHitCallback(void* target, QWepType*, gwDIHit*, float damage) {
  // The pointer was stored as a CQTarget, also for traps, so it must be cast back to exactly that
  // type.
  return target ? static_cast<CQTarget*>(target)->OnHit(damage) : 0;
}

float TargetCollideCallback(void* target, gwDIHit*, float amount) {
  return target ? static_cast<CQTarget*>(target)->OnCollide(amount) : 0.0f;
}

bool CheckTargetDamageCallbacks(QWepHitCallbacks* record, QAnimDef* animation, gwNode* node, gwNode*, bool quiet) {
  const char* nodeName = node ? node->name : "";
  const char* animName = animation ? animation->name : "";
  // The messages that name no animation ignore the second text.
  auto fail = [&](const char* format) {
    // A format with %.0s consumes the second text but prints none of it, so both kinds of message
    // can share this call.
    if (!quiet) report(format, nodeName, animName);
    return false;
  };
  // No record at all is acceptable: it means the caller can install its own.
  if (!record) return true;
  if (record->hit) {
    if (record->hit != qEffAnimDestroyDamageCallback())
      return fail("target %s: weapons callback is not qEffAnimApplyDestroyDamage%.0s");
    if (record->hitUser != animation) return fail("target %s: weapons callback does not point to animation %s");
  }
  if (!record->collide) return true;
  if (record->collide == qEffAnimCollideDamageCallback()) {
    if (record->collideUser == animation) return true;
    return fail("target %s: collide callback does not point to animation %s");
  }
  return fail("target %s: collide callback is not qEffAnimApplyCollideDamage%.0s");
}

bool FindTargetDamageCallbacks(gwNode* node, QAnimDef* animation, QWepHitCallbacks** record, gwNode** callbackNode,
                               bool quiet) {
  // The outputs are filled before the check, so they are set even when the answer is false. True
  // with a null record tells SetNode to create one on callbackNode.
  gwNode* cbNode = qEffAnimGetObjectNode(animation);
  if (!cbNode) cbNode = qEffAnimGetRootNode(animation);
  QWepHitCallbacks* r = TargetNodeHitRecord(cbNode);
  if (record) *record = r;
  if (callbackNode) *callbackNode = cbNode;
  if (!r) return true;
  if (!CheckTargetDamageCallbacks(r, animation, node, cbNode, quiet)) return false;
  return qWepNodeHasHitRecord(cbNode) != 0;
}
