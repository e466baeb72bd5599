// The part base, the damage model by zone, and the parts that only forward.
#include "TrovParts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Detail.h"
#include "GameState.h"
#include "Hud.h"
#include "NodeOwner.h"
#include "Trov.h"
#include "TrovConfig.h"
#include "TrovData.h"
#include "TrovInterp.h"
#include "TrovLib.h"
#include "Weapon.h"
#include "qerr.h"
#include "qutl_misc.h"

// Carries a hit from the part that was struck to its final effect. OnWeaponHit scales the damage,
// then either rolls a critical or calls TakeDamage, which lowers armour and structure through
// SetArmour and SetInternal. Structure at zero calls Destroy, which swaps a limb for a stub, and
// MarkDestroyed then strips the zone's weapons and equipment. Hands, calves and feet pass hits and
// structure changes on to their arm or leg, and the hip passes its hits to the torso. The parts
// share the owner's configuration, equipment counts, sinks and debris list.
float TrovRandomFraction() { return static_cast<float>(qUtlRand()) / static_cast<float>(kQUtlRandMax); }

// Adding a scaled x to the bits of 1.0 lowers the exponent by one for each ln 2, since 12102200 is
// close to 2^23 / ln 2. So x = 0 gives exactly 1 and x = 0.6931 about 0.5; between powers of two
// the result runs in a straight line, up to about 6% above the true curve.
float TrovFastExpNeg(float x) {
  const float bits = -x * 12102200.0f;
  // Past an x of about 88 the integer sum would turn negative and its bits would read as a
  // negative float, so the result is held at 0.
  if (bits < -1065353216.0f) return 0.0f;
  int32_t i = static_cast<int32_t>(bits) + 0x3F800000;
  float out;
  std::memcpy(&out, &i, sizeof out);
  return out;
}

namespace {

// Hands, calves, feet and the hip have no points of their own and give 0, which InternalScaleOf
// turns into a scale of 1.
int internalPoints(int chassis, int zone) {
  switch (zone) {
    case kZoneTorso: return TrovLibGetInternalCenterTorso(chassis);
    case kZoneLeftArm: case kZoneRightArm: return TrovLibGetInternalArm(chassis);
    case kZoneLeftLeg: case kZoneRightLeg: return TrovLibGetInternalLeg(chassis);
    case kZoneHead: return 3;
    case kZoneLeftTorso: case kZoneRightTorso: return TrovLibGetInternalSideTorso(chassis);
    default: return 0;
  }
}

int armourLocation(int zone) {
  // Indexed by zone, with a filler in slot 0 because zones start at 1: the left arm, zone 2, reads
  // location 7. Zones above 8 give -1, which InitStructure counts as 0 armour points.
  static const int kLocation[9] = {-1, 0, 7, 8, 9, 10, 6, 1, 2};
  return zone >= 1 && zone <= 8 ? kLocation[zone] : -1;
}

// Debris is nobody's target: its nodes give up the Trov's weapon-hit record
// (the word the weapons share through a subtree).
void ClearDebrisNodes(gwNode* n, void* record) {
  if (!n || !record) return;
  for (int i = 0; i < n->childCount; ++i) ClearDebrisNodes(n->children[i], record);
  // Only a pointer equal to the Trov's record is cleared; a node that carries some other record
  // keeps it.
  if (n->spare == record) n->spare = nullptr;
}

// The stub that takes a limb's place is hit as the Trov is.
void ShareHitRecord(gwNode* n, void* record) {
  if (!n || !record) return;
  for (int i = 0; i < n->childCount; ++i) ShareHitRecord(n->children[i], record);
  // A node that already has a record keeps its own; only empty ones are filled.
  if (!n->spare) n->spare = record;
}

}  // namespace

// ---- the base ----

CQTrovPart::CQTrovPart(CQTrov* o, const char* nodeName, int z) : owner(o), zone(z) {
  // A null or empty name falls back to the library's name for the zone, which is how the hand,
  // calf and head parts are built.
  const char* n = nodeName && *nodeName ? nodeName : TrovLibGetZoneName(z);
  if (owner && owner->models[0]) modelNode = gwNodeFindSubNode(owner->models[0], n);
  if (owner && owner->models[1]) secondNode = gwNodeFindSubNode(owner->models[1], n);
  // Only the first model's node is bound at the start, but both trees are marked with this part,
  // so SelectModel can switch between them without marking again.
  BindNode(modelNode);
  MarkNodes(modelNode);
  MarkNodes(secondNode);
}

CQTrovPart::~CQTrovPart() {
  // The new name keeps a later search for the zone's name from finding a node whose part is gone.
  if (node) gwNodeSetName(node, "deletedpart");
  // The marks were made with a pointer to this part, so they are taken off both models before the
  // object goes.
  for (gwNode* n : {modelNode, secondNode})
    if (n) CQNodeOwner(n).Unmark(static_cast<uint32_t>(zone), this);
}

void CQTrovPart::MarkNodes(gwNode* tree) {
  if (tree) CQNodeOwner(tree).Mark(static_cast<uint32_t>(zone), this);
}

bool CQTrovPart::Attach() {
  if (!owner || !node) return false;
  owner->children.push_back(this);
  // With a null config the base version returns at once, so such a part keeps zero armour and
  // structure until InitStructure is called again with a real config.
  InitStructure(nullptr);
  return true;
}

void CQTrovPart::InitStructure(const CQTrovConfig* config) {
  if (!config) return;
  const int z = Zone();
  const int chassis = owner ? owner->Chassis() : -1;
  // Armour and structure are kept as fractions of full, 1 being intact; the zone's points enter
  // only through the scales. A zone with 20 armour points gets the scale 5, so it loses its armour
  // five times as fast as one with 100.
  internal = 1.0f;
  internalScale = InternalScaleOf(internalPoints(chassis, z));
  const int loc = armourLocation(z);
  armour = 1.0f;
  armourScale = ArmourScaleOf(loc >= 0 ? config->GetArmourPoints(loc) : 0);
}

int CQTrovPart::BindNode(gwNode* n) {
  if (!n || n->classType != kGwClassObject3D) {
    // Node and matrix are set or cleared together, so a check of one covers the other in the
    // methods below.
    node = nullptr;
    matrix = nullptr;
    return 0;
  }
  node = n;
  matrix = gwObject3DGetMatrix(n);
  return 1;
}

QVec3 CQTrovPart::Translation() const {
  // The first nine values of the matrix are the rotation and the last three the translation.
  return matrix ? QVec3{matrix->m[9], matrix->m[10], matrix->m[11]} : QVec3{0, 0, 0};
}

void CQTrovPart::Update(float) {
  if (!owner || !node) return;
  CQTrovFootPart* lf = owner->GetFoot(0);
  CQTrovFootPart* rf = owner->GetFoot(1);
  uint8_t now = 0;
  // A part counts as submerged only while both feet are in water and its node lies below the
  // surface measured at the left foot; with one foot ashore it is dry at any height.
  if (lf && rf && lf->inWater && rf->inWater) {
    QVec3 p;
    gwNodeGetWorldPosition(node, &p);
    now = p.y < lf->waterSurface ? 1 : 0;
  }
  if (now != submerged && owner->IsPlayer()) HudRefreshWeaponDisplay(owner);
  submerged = now;
}

void CQTrovPart::ApplyMatrix() {
  if (node && matrix) gwObject3DSetMatrix(node, matrix->m);
}

// Changes only the rotation and leaves the translation alone. The caller must call ApplyMatrix
// afterwards to hand the matrix to the node.
void CQTrovPart::WriteMatrix(const QQuat& rotation) {
  if (!matrix) return;
  float m[12];
  qQuatToMatrix(&rotation, m);
  for (int i = 0; i < 9; ++i) matrix->m[i] = m[i];
}

// A null argument leaves that half of the transform as it is, so the translation or the rotation
// can be set alone.
void CQTrovPart::SetTransform(const QVec3* t, const QQuat* r) {
  if (!node || !matrix) return;
  if (t) {
    matrix->m[9] = t->x;
    matrix->m[10] = t->y;
    matrix->m[11] = t->z;
  }
  if (r) WriteMatrix(*r);
  ApplyMatrix();
}

void CQTrovPart::SetTransformNow(const QVec3* t, const QQuat* r) {
  if (destroyed || !node || !matrix) return;
  pendingTranslation = t ? *t : Translation();
  // Without a rotation the pending one is written, not the node's present one; after an earlier
  // call that is the identity.
  if (r) pendingRotation = *r;
  matrix->m[9] = pendingTranslation.x;
  matrix->m[10] = pendingTranslation.y;
  matrix->m[11] = pendingTranslation.z;
  WriteMatrix(pendingRotation);
  // The qualified call skips an overriding ApplyMatrix, such as the torso's, so the matrix goes to
  // the node exactly as written here.
  CQTrovPart::ApplyMatrix();
  pendingTranslation = {0, 0, 0};
  pendingRotation = {1, 0, 0, 0};
}

void CQTrovPart::OnWeaponHit(const CQHitWeapon* weapon, const CQHitRecord* hit, float damage, const QVec3* knock) {
  if (!owner) return;
  float d = damage * gTrovDamageScale;
  // Outside multiplayer the intensity setting scales the damage done to the player's own Trov and
  // to those on a team friendly to the player. Multiplayer hits keep their full figure.
  if (GameTypeId() != kGameMultiplayer) {
    CQVehicle* player = GamePlayerVehicle();
    if (player == owner || (player && (owner->teamMask & player->friendMask) != 0)) d *= DetailIntensity().damage;
  }
  if (knock && weapon) Shake(knock, weapon->impactForce);
  int section = 0;
  if (Zone() == kZoneTorso && hit && owner->torso) section = owner->torso->FindHitSection(*hit);
  const float ownArmour = Zone() == kZoneTorso ? GetArmour(0) : armour;
  // Criticals need armour at 15% or less, an owner that is not invincible and a weapon without the
  // flag of value 2. A hit without a weapon can still roll one.
  if (!owner->invincible && ownArmour <= 0.15f && !(weapon && (weapon->flags & 2))) {
    const float r = TrovRandomFraction();
    if (r < 0.02f) {
      // The roll that passed the 2% test also picks the kind: 0.8% for kind 0, 0.5% for 2, 0.3%
      // each for 3 and 1, and 0.1% for 4. A roll of 0.014 gives kind 3. The critical then takes
      // the place of the ordinary damage.
      const int kind = r < 0.008f ? 0 : r < 0.013f ? 2 : r < 0.016f ? 3 : r < 0.019f ? 1 : 4;
      ApplyCritical(kind, section);
      return;
    }
  }
  TakeDamage(d, section);
}

void CQTrovPart::Shake(const QVec3*, float) {}
void CQTrovPart::Recoil(float) {}

void CQTrovPart::TakeDamage(float x, int s) {
  if (destroyed || !owner) return;
  const float a = GetArmour(s), i = GetInternal(s);
  // Thinner armour lets more through: the factor is 0.2 at full armour and 1.2 with none. With
  // structure scale 10 and a hit of 0.1, an intact part drops to 0.8, while one without armour
  // loses 1.2 and falls to zero.
  float ni = i - GetInternalScale(s) * (1.2f - a) * x;
  const float na = std::clamp(a - GetArmourScale(s) * 0.62f * x, 0.0f, 1.0f);
  if (owner->invincible) {
    ni = std::clamp(ni, 0.01f, 1.0f);
  } else {
    // Structure may not fall below the armour that is left. With scales 5 and 33.3, a hit of 0.1
    // on an intact part gives armour 0.69 and structure 0.33, which is raised to 0.69. For the
    // torso the weaker of the two opposite faces sets this floor.
    float lo = na;
    if (Zone() == kZoneTorso) lo = std::min(na, GetArmour(OppositeSection(s)));
    ni = std::clamp(ni, lo, 1.0f);
  }
  // Armour goes in first, because SetInternal may destroy the part and tells the owner that its
  // health changed.
  SetArmour(na, s);
  SetInternal(ni, s);
}

void CQTrovPart::SetArmour(float f, int s) {
  if (s != 0) return;
  armour = destroyed ? 0.0f : f;
}

void CQTrovPart::SetInternal(float f, int s) {
  if (s != 0 || !owner) return;
  if (destroyed) f = 0.0f;
  // The network message and the destruction depend on a change of value, so setting zero again on
  // a destroyed part does not repeat them.
  if (f != internal) {
    internal = f;
    owner->SendNetworkMessage(21, Zone());
    if (f <= 0.0f) {
      internal = 0.0f;
      // The base Destroy ignores the variant, so the 60% roll matters only to an override that
      // uses it.
      if (GameTypeId() == kGameMultiplayer || TrovRandomFraction() > 0.4f) Destroy(0, 1);
      else Destroy(1, 1);
    }
  }
  // Called even when the structure did not change, since TakeDamage may have lowered the armour
  // alone.
  owner->NoteHealthChanged();
}

float CQTrovPart::GetArmour(int) { return armour; }
float CQTrovPart::GetInternal(int) { return internal; }
float CQTrovPart::GetArmourScale(int) { return armourScale; }
float CQTrovPart::GetInternalScale(int) { return internalScale; }

float CQTrovPart::UpdateShading(bool on) {
  if (node && Zone() != kZoneHead) {
    if (on) {
      const float red[3] = {1.0f, 0.0f, 0.0f};
      // The red deepens with lost structure: at 0.5 the strength is 0.3, and it tops out at 0.6.
      // The head is left untinted, but its structure is still returned.
      gwObject3DSetTint(node, red, (1.0f - internal) * 0.6f);
    }
    gwObject3DSetTintOn(node, on ? 1 : 0);
  }
  return internal;
}

bool CQTrovPart::ApplyCritical(int kind, int section) {
  if (!owner || owner->IsShutDown() || !owner->alive) return false;
  int b = Zone();
  // Torso hits are sorted by section: 1 and 4 count as the left torso, 2 and 5 as the right, 0 and
  // 3 as the centre. Contents are then looked up under that zone.
  if (b == kZoneTorso) b = section == 1 || section == 4 ? kZoneLeftTorso : section == 2 || section == 5 ? kZoneRightTorso : 1;
  bool result = false;
  switch (kind) {
    case 0:
      owner->sinks.RemoveSinks(1);
      return false;
    case 1:
      result = WeaponGroupsDestroyOnPart(owner->weaponGroups, b, true) > 0;
      if (result && owner->IsPlayer()) HudRefreshWeaponDisplay(owner);
      break;
    case 2: {
      DestroyContents(b);
      const float e0 = explosionDamage;
      SetArmour(0.0f, section);
      // Zero structure makes SetInternal destroy the part, so this kind costs the whole part and
      // not only its contents.
      SetInternal(0.0f, section);
      if (owner->HasEquipmentOfType(5, b)) return false;
      float e = 0.143f * gTrovDamageScale * e0 * 0.2f;
      if (owner->IsPlayer()) e *= DetailIntensity().damage;
      if (CQTrovTorsoPart* t = owner->torso) {
        for (int s = 0; s < 3; ++s) t->TakeDamage(e, s);
        for (int s = 3; s < 6; ++s) t->TakeDamage(0.1f * e, s);
      }
      for (CQTrovPart* p : std::initializer_list<CQTrovPart*>{owner->leftLeg, owner->rightLeg, owner->leftArm,
                                                              owner->rightArm})
        if (p) p->TakeDamage(e, 0);
      return false;
    }
    case 3: {
      CQTrovConfig* cfg = owner->config;
      if (!cfg) break;
      const int own = Zone() == kZoneTorso ? 1 : Zone();
      int total = 0;
      for (int i = 0; i < cfg->Count(); ++i) {
        const CQInventoryItem* it = cfg->Item(i);
        if (it->GetKind() == kItemEquipment && it->position == own && it->GetIndex() != 9 && it->GetIndex() != 10 &&
            it->count > 0)
          total += it->count;
      }
      if (total <= 0) break;
      // The pick is weighted by count. With entries of 2 and 3 the total is 5; a fraction of 0.5
      // gives pick 2, which passes the first entry, becomes 0 and lands on the second.
      int pick = static_cast<int>(TrovRandomFraction() * static_cast<float>(total));
      for (int i = 0; i < cfg->Count(); ++i) {
        CQInventoryItem* it = cfg->Item(i);
        if (it->GetKind() != kItemEquipment || it->position != own || it->GetIndex() == 9 || it->GetIndex() == 10 ||
            it->count <= 0)
          continue;
        if (pick < it->count || i == cfg->Count() - 1) {
          const int type = it->GetIndex();
          it->position = -2;  // no longer mounted: destroyed
          if (type >= 0 && type < 15) owner->equipment[type] = std::max(0, owner->equipment[type] - 1);
          TrovLibPlayEquipmentTypeSound(type);
          if (owner->IsPlayer()) HudRefreshWeaponDisplay(owner);
          result = true;
          break;
        }
        pick -= it->count;
      }
      break;
    }
    case 4:
      if (b == kZoneTorso) {
        // The loss compounds with each such critical: 20 becomes 17, then 14.45. A hit on a side
        // section does nothing here, yet still returns true.
        owner->SetMaxSpeed(owner->maxSpeed * 0.85f, false);
      } else if (b == kZoneHead && !owner->invincible) {
        Destroy(0, 1);
      }
      result = true;
      break;
    default:
      return false;
  }
  return result;
}

void CQTrovPart::DestroyContents(int z) {
  if (!owner) return;
  WeaponGroupsDestroyOnPart(owner->weaponGroups, z, false);
  explosionDamage = 0.0f;
  CQTrovConfig* cfg = owner->config;
  if (cfg) {
    for (int i = 0; i < cfg->Count(); ++i) {
      CQInventoryItem* it = cfg->Item(i);
      // Entries already moved to position -2 no longer match a zone, so a second call for the same
      // zone takes nothing twice.
      if (it->position != z || it->GetKind() != kItemEquipment || it->count <= 0) continue;
      const int type = it->GetIndex();
      if (type == 9 || type == 10) {
        owner->sinks.RemoveSinks(it->count);
      } else if (type >= 0 && type < 15) {
        owner->equipment[type] = std::max(0, owner->equipment[type] - 1);
      }
      it->position = -2;
    }
  }
  if (owner->IsPlayer()) HudRefreshWeaponDisplay(owner);
}

void CQTrovPart::Destroy(int variant, int stub) {
  (void)variant;
  if (destroyed || !owner) return;
  WeaponGroupsDestroyOnPart(owner->weaponGroups, Zone(), false);
  if (owner->alive) {
    // In low detail the limb still comes off, but an empty node takes its place instead of a stub
    // model.
    if (CQTrov::Tuning().lowDetail) stub = 0;
    const int z = Zone();
    // Only arms and legs leave a stub. Other zones, and the chassis with plain effects, are just
    // marked destroyed.
    if (z >= kZoneLeftArm && z <= kZoneRightLeg && owner->Chassis() != kTrovChassisWithPlainEffects) {
      QMatrix w{}, l{};
      QVec3 v{0, 0, 0};
      CopyWreckStub(&w, &l, &v, stub);
    }
  }
  MarkDestroyed();
}

void CQTrovPart::MarkDestroyed() {
  // The flag is set before the owner is told, so armour or structure set on this part from then on
  // is forced to zero.
  destroyed = 1;
  if (owner) owner->PartDestroyed(this);
  // Zone() is -1 once the node is gone, so the stored zone is used to find the contents.
  DestroyContents(Zone() >= 0 ? Zone() : zone);
}

gwNode* CQTrovPart::CopyWreckStub(QMatrix* worldOut, QMatrix* localOut, QVec3* velocity, int stub) {
  if (!node || !owner) return nullptr;
  // The whole model is brought up to date first, so that the world matrix read next is the limb's
  // current place.
  gwNodeUpdateSubtree(gwNodeGetRoot(node));
  gwNodeGetWorldMatrix(node, worldOut);
  *localOut = matrix ? *matrix : QMatrix{};
  gwNode* stubNode = nullptr;
  const int z = Zone();
  // The stub models run in zone order from the left arm: zone 2 reads entry 0 and zone 5 entry 3.
  // Without one, an empty object keeps the place in the tree.
  if (stub && owner->data && z >= kZoneLeftArm && z <= kZoneRightLeg && owner->data->stubModels[z - 2])
    stubNode = gwNodeCopyTree(owner->data->stubModels[z - 2], 1, 0);
  if (!stubNode) stubNode = gwObject3DNew();
  if (!stubNode) {
    char text[160];
    std::snprintf(text, sizeof text, "Failed to copy stub for %.60s partID=%d",
                  owner->data && owner->data->typeName ? owner->data->typeName : "", z);
    qErrReportf(kQErrLevel, __FILE__, __LINE__, "%s", text);
    return nullptr;
  }
  gwNodeSetName(stubNode, node->name);
  gwNode* limb = node;
  gwNode* parent = limb->parentCount > 0 ? limb->parents[0] : nullptr;
  if (parent) gwNodeRemoveChild(parent, limb);
  // The limb now hangs from the world and not from the body, so its world matrix becomes its own
  // and it stays where it was.
  gwObject3DSetMatrix(limb, worldOut->m);
  if (gwNode* w = CQTrov::worldSource ? CQTrov::worldSource() : nullptr) gwWorldAddChild(w, limb);
  if (parent) gwNodeAddChild(parent, stubNode);
  // Both model pointers must follow the swap, or SelectModel would bind the part to the lost limb
  // again.
  if (modelNode == limb) modelNode = stubNode;
  if (secondNode == limb) secondNode = stubNode;
  BindNode(stubNode);
  if (matrix) {
    *matrix = *localOut;
    ApplyMatrix();
  }
  CQNodeOwner(limb).Unmark(static_cast<uint32_t>(zone), this);
  ClearDebrisNodes(limb, owner->node ? owner->node->spare : nullptr);
  ShareHitRecord(stubNode, owner->node ? owner->node->spare : nullptr);
  MarkNodes(stubNode);
  owner->debris.push_back(limb);
  // Debris flies out to its own side.
  QVec3 side{z == kZoneLeftArm || z == kZoneLeftLeg ? -1.0f : 1.0f, 0.0f, 0.0f};
  const QVec3 d{side.x * worldOut->m[0], side.x * worldOut->m[1], side.x * worldOut->m[2]};
  QVec3 v;
  owner->GetVelocity(&v);
  *velocity = {0.75f * v.x + 20.0f * d.x, 0.75f * v.y + 20.0f * (d.y + 0.1f), 0.75f * v.z + 20.0f * d.z};
  owner->PartDestroyed(this);
  return limb;
}

void CQTrovPart::SelectModel(int index) {
  gwNode* next = index == 0 ? modelNode : secondNode;
  // A destroyed part stays on its present node and only hides the other model's, so an intact limb
  // does not appear after a switch.
  if (destroyed) {
    if (next && next != node) gwNodeSetActive(next, 0);
    return;
  }
  if (next && node && next != node) {
    // The present pose is copied to the other node before binding, so the part does not jump when
    // the model changes.
    if (QMatrix* m = gwObject3DGetMatrix(next); m && matrix) {
      *m = *matrix;
      gwObject3DSetMatrix(next, m->m);
    }
    BindNode(next);
  }
}

void CQTrovPart::OnWeaponFired(float heat, float recoilAmount, uint32_t typeFlags, float dt) {
  if (!owner) return;
  // Types with flag 2 give no recoil. If flag 4 is set too, the heat is a rate per second: 3 over
  // a step of 0.1 adds 0.3.
  if (typeFlags & 2) {
    owner->AddHeat((typeFlags & 4) ? heat * dt : heat);
    return;
  }
  owner->AddHeat(heat);
  Recoil(recoilAmount);
}

// ---- hand, calf, foot, head, hip: what they hand on ----

CQTrovHandPart::CQTrovHandPart(CQTrov* o, int z, CQTrovArmPart* a) : CQTrovPart(o, nullptr, z), arm(a) {}

bool CQTrovHandPart::Attach() {
  if (!CQTrovPart::Attach()) return false;
  // Read only after the base Attach succeeded, which means the node is bound; otherwise this would
  // record zero.
  rest = Translation();
  return true;
}
void CQTrovHandPart::OnWeaponHit(const CQHitWeapon* w, const CQHitRecord* h, float d, const QVec3* k) {
  arm->OnWeaponHit(w, h, d, k);
}
void CQTrovHandPart::Shake(const QVec3* d, float m) {
  if (owner && owner->torso) owner->torso->Shake(d, m);
}
void CQTrovHandPart::Destroy(int variant, int stub) {
  // Losing the hand costs the whole arm; the check keeps an arm that is already gone from being
  // destroyed again.
  if (!arm->IsDestroyed()) arm->Destroy(variant, stub);
}
void CQTrovHandPart::Recoil(float amount) { arm->Recoil(amount); }
void CQTrovHandPart::SetInternal(float f, int s) { arm->SetInternal(f, s); }
gwNode* CQTrovHandPart::CopyWreckStub(QMatrix*, QMatrix*, QVec3*, int) {
  // No debris comes from the hand itself; the owner is only told that it is gone.
  if (owner) owner->PartDestroyed(this);
  return nullptr;
}

CQTrovCalfPart::CQTrovCalfPart(CQTrov* o, int z, CQTrovLegPart* l) : CQTrovPart(o, nullptr, z), leg(l) {}
void CQTrovCalfPart::OnWeaponHit(const CQHitWeapon* w, const CQHitRecord* h, float d, const QVec3* k) {
  leg->OnWeaponHit(w, h, d, k);
}
void CQTrovCalfPart::Destroy(int variant, int stub) { leg->Destroy(variant, stub); }
// Run on the leg, a critical looks for contents mounted under the leg's zone and not the calf's.
bool CQTrovCalfPart::ApplyCritical(int kind, int section) { return leg->ApplyCritical(kind, section); }
void CQTrovCalfPart::SetInternal(float f, int s) { leg->SetInternal(f, s); }
gwNode* CQTrovCalfPart::CopyWreckStub(QMatrix*, QMatrix*, QVec3*, int) {
  if (owner) owner->PartDestroyed(this);
  return nullptr;
}

void CQTrovFootPart::OnWeaponHit(const CQHitWeapon* w, const CQHitRecord* h, float d, const QVec3* k) {
  leg->OnWeaponHit(w, h, d, k);
}
void CQTrovFootPart::Destroy(int variant, int stub) { leg->Destroy(variant, stub); }
void CQTrovFootPart::SetInternal(float f, int s) { leg->SetInternal(f, s); }
gwNode* CQTrovFootPart::CopyWreckStub(QMatrix*, QMatrix*, QVec3*, int) {
  if (owner) owner->PartDestroyed(this);
  return nullptr;
}

CQTrovHeadPart::CQTrovHeadPart(CQTrov* o) : CQTrovPart(o, nullptr, kZoneHead) {}
void CQTrovHeadPart::OnWeaponHit(const CQHitWeapon* w, const CQHitRecord* h, float d, const QVec3* k) {
  if (w && owner && owner->IsPlayer() && w->hudFuzz > 0.0f) HudAddFuzz(owner, w->hudFuzz, 4, w->hudFuzzTime);
  CQTrovPart::OnWeaponHit(w, h, d, k);
}
void CQTrovHeadPart::Shake(const QVec3* d, float m) {
  if (owner && owner->torso) owner->torso->Shake(d, m);
}
void CQTrovHeadPart::Destroy(int, int) {
  if (destroyed) return;
  // Set before the torso is destroyed, so a call that comes back to the head returns at once.
  destroyed = 1;
  internal = 0.0f;
  armour = 0.0f;
  if (owner && owner->torso) owner->torso->Destroy(0, 1);
}

void CQTrovHipPart::OnWeaponHit(const CQHitWeapon* w, const CQHitRecord* h, float d, const QVec3* k) {
  // The base version is called on purpose, past the torso's own override. It still runs on the
  // torso object, so the section search and the damage are the torso's.
  if (owner && owner->torso) owner->torso->CQTrovPart::OnWeaponHit(w, h, d, k);
}
void CQTrovHipPart::Shake(const QVec3* d, float m) {
  if (owner && owner->torso) owner->torso->Shake(d, m);
}
void CQTrovHipPart::Destroy(int, int) {
  if (owner && owner->torso) owner->torso->Destroy(0, 0);
}
