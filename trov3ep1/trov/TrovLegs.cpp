// Hip crouch, two-bone legs and feet on the ground: footfalls, footprints,
// footstep sounds and the landing foot's strike.
#include <algorithm>
#include <cmath>

#include "Detail.h"
#include "ForceFeedback.h"
#include "GameState.h"
#include "Trov.h"
#include "TrovData.h"
#include "TrovDefinition.h"
#include "TrovLib.h"
#include "TrovParts.h"
#include "TrovSkis.h"
#include "gmod.h"
#include "qeff.h"
#include "qsnd.h"
#include "qwep.h"

namespace {

// These three build unit quaternions stored as w, x, y, z from an angle in radians, hence the half
// angles: pitch turns about x, roll about z and yaw about y.
QQuat pitchBy(float b) { return {std::cos(b * 0.5f), std::sin(b * 0.5f), 0.0f, 0.0f}; }
QQuat rollBy(float c) { return {std::cos(c * 0.5f), 0.0f, 0.0f, std::sin(c * 0.5f)}; }
QQuat yawBy(float a) { return {std::cos(a * 0.5f), 0.0f, std::sin(a * 0.5f), 0.0f}; }

QQuat mul(const QQuat& a, const QQuat& b) {
  QQuat o;
  qQuatMultiply(&a, &b, &o);
  return o;
}

}  // namespace

// Turns a forward direction and a ground normal into Euler angles that lay a print flat on the
// slope and point it along f. Returns false, leaving angles untouched, when the ground is vertical
// or f has no usable part along the slope.
bool FootprintAngles(const QVec3& f, const QVec3& n, QVec3* angles) {
  // On level ground only yaw is needed; forward along -z gives atan2(0, 1) = 0.
  if (n.y == 1.0f) {
    *angles = {0.0f, std::atan2(-f.x, -f.z), 0.0f};
    return true;
  }
  if (n.y == 0.0f) return false;
  // Keeps f's x and z and picks the y that makes u perpendicular to n. With n = (0, 0.8, 0.6) and
  // f = (0, 0, -1), y is 0.75, so the print climbs the slope. The division is why n.y == 0 was
  // turned away above.
  QVec3 u{f.x, -(f.z * n.z + f.x * n.x) / n.y, f.z};
  if (qVecNormalize(&u) == 0.0f) return false;
  const QVec3 s{u.y * n.z - u.z * n.y, u.z * n.x - u.x * n.z, u.x * n.y - u.y * n.x};
  // The rows are side, up and back; the third is -u because a model's forward is -z.
  const float m[12] = {s.x, s.y, s.z, n.x, n.y, n.z, -u.x, -u.y, -u.z, 0.0f, 0.0f, 0.0f};
  qMtxToEuler(m, angles);
  return true;
}

// ---- hip ----

CQTrovHipPart::CQTrovHipPart(CQTrov* o) : CQTrovPart(o, nullptr, kZoneHip) {}

bool CQTrovHipPart::Attach() {
  if (!CQTrovPart::Attach()) return false;
  // The rest position is saved here because SetTransform adds the crouch offset to it whenever no
  // translation is passed.
  restTranslation = Translation();
  owner->hipHeight = restTranslation.y;
  CQTrovDefinition* def = TrovLibGetDefinition(owner->Chassis());
  const float crouch = def ? def->crouch : 0.0f;
  // A definition without a crouch value lets the hip sink by 70% of its standing height.
  owner->crouchDepth = crouch != 0.0f ? crouch : 0.7f * owner->hipHeight;
  if (owner->leftLeg && owner->rightLeg)
    legSpacing = std::fabs(owner->leftLeg->Translation().x - owner->rightLeg->Translation().x);
  return true;
}

// Only y is limited: 0 is standing and -crouchDepth is the deepest crouch. Update then eases the
// offset towards it.
void CQTrovHipPart::SetCrouchTarget(const QVec3* o) {
  target = *o;
  target.y = std::clamp(target.y, -(owner ? owner->crouchDepth : 0.0f), 0.0f);
}

// Lowers the hip at once by a share of the crouch depth, and leaves the target alone, so Update
// brings it back gradually. With a depth of 2 and an offset of -0.5, a fraction of 0.5 gives -1.5.
void CQTrovHipPart::Drop(float fraction) {
  if (!owner) return;
  fraction = std::clamp(fraction, 0.0f, 1.0f);
  offset.y = std::clamp(offset.y - fraction * owner->crouchDepth, -owner->crouchDepth, 0.0f);
  if ((owner->detailFlags & kTrovDetailSounds) && owner->data) {
    const float* p = owner->GetWorldPosition();
    QVec3 at = p ? QVec3{p[0], p[1], p[2]} : QVec3{0, 0, 0};
    owner->voices[5] = owner->data->PlayCue(12, 1.0f, &at, owner);
  }
}

void CQTrovHipPart::Update(float dt) {
  if (!owner) return;
  // Closes 2 * dt of the remaining gap, so a step of 0.05 s covers a tenth of it. The snap below
  // ends the approach, which would otherwise never quite arrive, and the clamp holds the range
  // when a long step overshoots.
  offset.y += 2.0f * (target.y - offset.y) * dt;
  if (std::fabs(target.y - offset.y) < 0.05f) offset.y = target.y;
  offset.y = std::clamp(offset.y, -owner->crouchDepth, 0.0f);
  ApplyMatrix();
}

// Every hip placement passes through the offset here, so callers give positions without the crouch
// in them.
void CQTrovHipPart::SetTransform(const QVec3* translation, const QQuat* rotation) {
  const QVec3 base = translation ? *translation : restTranslation;
  const QVec3 t{base.x + offset.x, base.y + offset.y, base.z + offset.z};
  CQTrovPart::SetTransform(&t, rotation);
  if (rotation) {
    hipRotation = *rotation;
    // The inverse must be stored before the feet are updated below, since AlignToGround uses it to
    // take the hip's rotation out of the foot's.
    QQuat c;
    qQuatConjugate(rotation, &c);
    qQuatNormalize(&c, &inverseHip);
  }
  if (owner) {
    if (owner->leftLeg) owner->leftLeg->UpdateFoot();
    if (owner->rightLeg) owner->rightLeg->UpdateFoot();
  }
}

// ---- leg ----

CQTrovLegPart::CQTrovLegPart(CQTrov* o, int z) : CQTrovPart(o, nullptr, z) {
  // The leg owns its calf and foot and deletes them in its destructor. The leg's own zone decides
  // which side they belong to.
  calf = new CQTrovCalfPart(o, z == kZoneLeftLeg ? kZoneLeftCalf : kZoneRightCalf, this);
  foot = new CQTrovFootPart(o, z == kZoneLeftLeg ? kZoneLeftFoot : kZoneRightFoot, this);
}

CQTrovLegPart::~CQTrovLegPart() {
  delete calf;
  delete foot;
}

// Measures the bones from the rest pose and precomputes the constants Solve needs, so it must run
// before Reach. Lengths are taken in the y-z plane only, because sideways reach is handled by
// splay.
bool CQTrovLegPart::Attach() {
  if (!CQTrovPart::Attach()) return false;
  reverseKnee = owner->chassisFlag;
  if (owner->node) gwNodeUpdateSubtree(owner->node);
  const QVec3 J = Translation();
  const QVec3 K = calf ? calf->Translation() : QVec3{0, -1, 0};
  const QVec3 F = foot ? foot->rest : QVec3{J.x, J.y - 2.0f, J.z};
  thighLength = std::sqrt(K.y * K.y + K.z * K.z);
  // The calf's translation is relative to the thigh joint, while the foot's rest position is in
  // the same space as that joint; J and K are both subtracted to get from knee to ankle.
  const float ay = F.y - J.y - K.y, az = F.z - J.z - K.z;
  calfLength = std::sqrt(ay * ay + az * az);
  ankleRestX = F.x;
  // A bone of zero length would make the division below fail, so it counts as 1.
  if (thighLength <= 0.0f) thighLength = 1.0f;
  if (calfLength <= 0.0f) calfLength = 1.0f;
  negSumSquares = -(thighLength * thighLength + calfLength * calfLength);
  inverseTwoTC = 1.0f / (2.0f * thighLength * calfLength);
  if (calf) calf->Attach();
  if (foot) foot->Attach();
  return true;
}

// Two-bone solution for an ankle target in the thigh joint's parent space. It only stores angles
// and rotations; Reach applies them to the parts.
void CQTrovLegPart::Solve(const QVec3* T) {
  const QVec3 J = Translation();
  float A = J.y - T->y, B = J.z - T->z;
  const float D2 = A * A + B * B;
  // A target at the hip joint has no direction: the last solution stands.
  if (D2 <= 1e-12f) return;
  // Sideways distance is measured from the ankle's rest x, not from the joint, so a foot straight
  // below its rest place gives no splay.
  const float L = T->x - ankleRestX;
  const float t = thighLength, c = calfLength;
  // Law of cosines: C is the cosine of the knee's bend, 1 for a straight leg. With bones of 3 and
  // 4 and a target at distance 5, (25 - 25) / 24 = 0, a right angle.
  float C = (D2 + negSumSquares) * inverseTwoTC;
  // No triangle has these sides, so the leg is laid out straight towards the target. A is scaled
  // as well because splay is computed from it.
  if (C > 1.0f || C < -1.0f) {
    const float k = (t + c) / std::sqrt(D2);
    A *= k;
    B *= k;
    C = 1.0f;
  }
  splay = std::atan2(L, A);
  float S = std::sqrt(std::max(0.0f, 1.0f - C * C));
  // The sign of S chooses which of the two mirrored solutions is used. In the 3-4-5 case with the
  // target straight below, the normal knee gives a knee angle of -90 and a thigh angle of about 53
  // degrees, putting the knee forward at -z.
  if (!reverseKnee) S = -S;
  kneeAngle = std::atan2(S, C);
  thighAngle = std::atan2(B, A) - std::atan2(c * S, t + c * C);
  thighRotation = mul(rollBy(splay), pitchBy(thighAngle));
  calfRotation = pitchBy(kneeAngle);
}

// Poses the whole leg for an ankle target given as if the hip were not crouched. Taking the hip's
// offset off keeps the foot in place while the hip sinks: with an offset of -1, a target y of -5
// becomes -4 and the knee bends.
bool CQTrovLegPart::Reach(const QVec3* target, const QQuat* footRotation) {
  QVec3 local = *target;
  if (owner && owner->hip) {
    local.x -= owner->hip->offset.x;
    local.y -= owner->hip->offset.y;
    local.z -= owner->hip->offset.z;
  }
  Solve(&local);
  SetTransform(nullptr, &thighRotation);
  if (calf) calf->SetTransform(nullptr, &calfRotation);
  // The foot is placed straight at the target instead of following the calf, and its rotation is
  // only held until the ground test decides whether to use it.
  if (foot) foot->SetTransform(&local, footRotation);
  return true;
}

void CQTrovLegPart::UpdateFoot() {
  if (foot) foot->UpdateGround();
}

void CQTrovLegPart::Update(float dt) {
  if (foot) foot->Update(dt);
}

// The base class takes the scaled damage first, so the chance of losing the leg is judged on what
// is left after this hit. Remote Trovs and those already missing a leg skip the roll.
void CQTrovLegPart::OnWeaponHit(const CQHitWeapon* w, const CQHitRecord* h, float d, const QVec3* k) {
  if (!owner) return;
  CQTrovPart::OnWeaponHit(w, h, d * CQTrov::Tuning().legDamageScale, k);
  if (owner->remote || owner->legLoss >= 0) return;
  const float i = internal;
  const float kk = owner->IsPlayer() ? 0.35f : 1.0f;
  // This equals (1 - i) * (kk - i). For others, half the internal structure left gives 0.25. For a
  // player the value is negative between 0.35 and 1, so only the threshold can take the leg there;
  // at 0.1 it is 0.225.
  const float p = kk - (kk + 1.0f) * i + i * i;
  if (TrovRandomFraction() < p || i < CQTrov::Tuning().legLossThreshold)
    owner->LoseLeg(Side(), TrovRandomFraction() < 0.5f);
}

// Kind 4 takes the leg off; other kinds go to the base class. It still returns true when a leg is
// already gone, but no second one is lost.
bool CQTrovLegPart::ApplyCritical(int kind, int section) {
  if (kind != 4) return CQTrovPart::ApplyCritical(kind, section);
  if (!owner || !owner->alive) return false;
  if (owner->legLoss < 0) owner->LoseLeg(Side(), TrovRandomFraction() < 0.5f);
  return true;
}

float CQTrovLegPart::UpdateShading(bool on) {
  const float v = CQTrovPart::UpdateShading(on);
  // The qualified call runs the base version on the foot, whatever override it may have. The leg's
  // own value is the one returned.
  if (foot) foot->CQTrovPart::UpdateShading(on);
  return v;
}

// Losing the leg part kills the owner. The foot is hidden while the owner still counts as alive,
// and foot and calf are marked destroyed before Die, so the foot ignores later SetTransform calls.
void CQTrovLegPart::Destroy(int variant, int stub) {
  if (destroyed || !owner) return;
  if (foot) foot->StopWake();
  if (foot && foot->node && owner->alive) gwNodeSetActive(foot->node, 0);
  CQTrovPart::Destroy(variant, stub);
  if (foot) foot->destroyed = 1;
  if (calf) calf->destroyed = 1;
  owner->Die();
}

gwNode* CQTrovLegPart::CopyWreckStub(QMatrix* w, QMatrix* l, QVec3* v, int stub) {
  if (owner) {
    // The calf and foot go with the leg, so the owner is told of each before the stub is copied.
    if (calf) owner->PartDestroyed(calf);
    if (foot) owner->PartDestroyed(foot);
    const int chassis = owner->Chassis();
    // On these two chassis the arm on the same side is destroyed along with the leg, unless it is
    // gone already.
    if (chassis == 4 || chassis == 16) {
      CQTrovArmPart* arm = Side() == 0 ? owner->leftArm : owner->rightArm;
      if (arm && !arm->IsDestroyed()) {
        arm->Destroy(0, 0);
        arm->SetInternal(0.0f, 0);
      }
    }
  }
  return CQTrovPart::CopyWreckStub(w, l, v, stub);
}

// ---- wake ----

CQWakeNode* CQWakeNode::Create(const char* slow, const char* medium, const char* fast) {
  // Without a world there is nothing to hang the node on, so the caller gets null and the foot
  // goes without a wake.
  gwNode* world = CQTrov::worldSource ? CQTrov::worldSource() : nullptr;
  if (!world) return nullptr;
  CQWakeNode* w = new CQWakeNode();
  const char* names[3] = {slow, medium, fast};
  for (int i = 0; i < 3; ++i) w->bands[i] = names[i] ? qEffAnimFindByName(names[i]) : nullptr;
  // The node is a child of the world, not of the foot, so placeWake can write world coordinates
  // into its matrix.
  w->node = gwObject3DNew();
  gwNodeSetName(w->node, "wake_node");
  gwWorldAddChild(world, w->node);
  return w;
}

CQWakeNode::~CQWakeNode() {
  if (!node) return;
  // The running effect is attached to the node and has to end before the node is deleted.
  Stop();
  if (node->parentCount > 0) gwNodeRemoveChild(node->parents[0], node);
  gwNodeDeleteTree(node);
  node = nullptr;
}

// Restarts the effect only when the speed falls in another band, so repeated calls at a similar
// speed leave it running. The band is remembered even if it has no effect, and the result is then
// whatever IsRunning says.
bool CQWakeNode::Start(float speed) {
  const int b = WakeSpeedBand(std::fabs(speed));
  if (b != band) {
    Stop();
    SetActive(true);
    running = bands[b] ? qEffAnimStartAttached(bands[b], nullptr, node, nullptr, nullptr) : nullptr;
    band = b;
  }
  return IsRunning();
}

void CQWakeNode::Stop() {
  if (running) qEffAnimStop(running);
  if (running || band >= 0) SetActive(false);
  running = nullptr;
  // Band -1 matches no speed, so the next Start begins afresh.
  band = -1;
}

// ---- foot ----

CQTrovFootPart::~CQTrovFootPart() { delete wake; }

bool CQTrovFootPart::Attach() {
  if (!CQTrovPart::Attach()) return false;
  if (!CQTrov::Tuning().lowDetail) wake = CQWakeNode::Create("trov_leg_wake01", "trov_leg_wake02", "trov_leg_wake03");
  return true;
}

// The wake's place: this side's ski, at the water's surface under it.
static void placeWake(CQTrovFootPart& f) {
  if (!f.wake || !f.owner || !f.owner->skis) return;
  const QVec3 at = f.owner->skis->MiddlePoint(f.Side());
  float water = 0.0f;
  // WaterAt's result is not needed: only the surface height it fills in is used, with 0 as the
  // starting value.
  f.owner->skis->WaterAt(f.Side(), 0.0f, &water);
  QMatrix* m = gwObject3DGetMatrix(f.wake->node);
  if (!m) return;
  m->m[9] = at.x;
  m->m[10] = water;
  m->m[11] = at.z;
  gwObject3DSetMatrix(f.wake->node, m->m);
}

CQTrovFootPart::CQTrovFootPart(CQTrov* o, int z, CQTrovLegPart* l) : CQTrovPart(o, nullptr, z), leg(l) {
  rest = Translation();
  if (!node) return;
  gwNodeUpdateSubtree(node);
  const float low = node->box ? node->box[1] : 0.0f;
  // Distance from the node's origin down to the bottom of its box: a lowest y of -0.4 gives 0.4. A
  // box wholly above the origin gives 0.
  sole = std::max(0.0f, -low);
  char name[8] = "_shadow";
  // The foot's first letter replaces the underscore, so a node whose name starts with l looks for
  // "lshadow".
  name[0] = node->name[0];
  if ((shadow = gwNodeFindSubNode(node, name)) != nullptr) {
    gwObject3DTranslate(shadow, 0.0f, -sole, 0.0f);
    if (shadow->model) gModSetPriority(shadow->model, 10);
    gwNodeSetActive(shadow, 0);
  }
}

void CQTrovFootPart::SetTransform(const QVec3* translation, const QQuat* rotation) {
  if (destroyed || !node || !matrix) return;
  if (translation) {
    matrix->m[9] = translation->x;
    matrix->m[10] = translation->y;
    matrix->m[11] = translation->z;
    ApplyMatrix();
  }
  // The rotation is not written here. AlignToGround adopts it while the foot is in the air, and
  // Update writes the result.
  if (rotation) pendingRotation = *rotation;
}

// Chooses the foot's rotation: the ground's slope while a footfall is in progress, the animated
// rotation otherwise. Both the pivot and gait details must be on.
void CQTrovFootPart::AlignToGround(const gwDIHit* surface) {
  if (!owner || !surface) return;
  if ((owner->detailFlags & (kTrovDetailPivot | kTrovDetailGait)) != (kTrovDetailPivot | kTrovDetailGait)) return;
  groundNormal = surface->normal;
  if (footfall >= 1 && footfall <= 3) {
    QMatrix w{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
    if (owner->node) gwNodeGetWorldMatrix(owner->node, &w);
    const QVec3& n = groundNormal;
    // Multiplying by the rows of the owner's matrix turns the world normal into the owner's space.
    // The hip's rotation is then removed, so the sole follows the ground however the hip leans.
    QVec3 local{w.m[0] * n.x + w.m[1] * n.y + w.m[2] * n.z, w.m[3] * n.x + w.m[4] * n.y + w.m[5] * n.z,
                w.m[6] * n.x + w.m[7] * n.y + w.m[8] * n.z};
    if (qVecNormalize(&local) == 0.0f) return;
    const QVec3 up{0.0f, 1.0f, 0.0f};
    QQuat q;
    qQuatFromTo(&up, &local, &q);
    const QQuat inv = owner->hip ? owner->hip->inverseHip : QQuat{1, 0, 0, 0};
    groundRotation = mul(inv, q);
  } else {
    groundRotation = pendingRotation;
  }
}

// Measures the foot against ground and water and drives the first and last steps of the footfall
// cycle: 0 in the air, 1 landed, 2 and 3 set by Update. A landing counts once, since 0 is reached
// again only after the foot has lifted.
float CQTrovFootPart::UpdateGround() {
  if (!node || !owner || !owner->skis) return 0.0f;
  const int side = Side();
  QVec3 P;
  gwNodeGetWorldPosition(node, &P);
  const float z = Translation().z;
  gwDIHit hit{};
  const float g = owner->skis->GroundHeightAt(side, z, &hit);
  const float h = P.y - g;
  float surfaceHeight = 0.0f;
  inWater = owner->skis->WaterAt(side, z, &surfaceHeight) ? 1 : 0;
  waterSurface = surfaceHeight;
  AlignToGround(&hit);
  previousClearance = clearance;
  // A hit with an all-zero normal is treated as level ground.
  const float ny = hit.normal.y != 0.0f || hit.normal.x != 0.0f || hit.normal.z != 0.0f ? hit.normal.y : 1.0f;
  // Multiplying the vertical height by the normal's y gives the distance to the sloping plane: 1
  // above a slope of 0.8 with a sole of 0.4 leaves 0.4.
  clearance = h * ny - sole;
  // The foot must not be rising. A foot leaving the ground returns to 0 above 0.2, still under the
  // 0.25 limit, and this test keeps it from landing again on the way up.
  if (footfall == 0 && previousClearance >= clearance && clearance < 0.25f) {
    footfall = 1;
    ++footfalls;
  } else if (footfall == 3 && clearance > 0.2f) {
    footfall = 0;
  }
  if (inWater) {
    waterDepth = waterSurface - P.y;
    if (waterDepth < 0.0f) inWater = 0;
  } else {
    StopWake();
    waterDepth = 0.0f;
  }
  if (footfall == 1) {
    // The soil is noted at landing for the effect and sound that Update plays later.
    soil = CQTrovSkis::TerrainOf(hit);
    if (hit.node && qWepNodeHasHitRecord(hit.node)) qWepDispatchCollide(&P, &hit, 1000.0f);
  }
  return clearance;
}

void CQTrovFootPart::Update(float dt) {
  if (!node || !owner) return;
  if (!(owner->detailFlags & kTrovDetailGait)) {
    StopWake();
    return;
  }
  // twistSet lasts for one update, so a twist grows only while it is set again each time;
  // otherwise the angle decays exponentially.
  if (twistSet) {
    twistSet = 0;
    twistAngle += dt * twistRate;
  } else if (std::fabs(twistAngle) >= 0.01f) {
    twistAngle *= TrovFastExpNeg(3.0f * dt);
  }
  if (owner->IsJumping() || !(owner->detailFlags & kTrovDetailPivot)) twistAngle = 0.0f;
  const QQuat r = std::fabs(twistAngle) >= 0.01f ? mul(groundRotation, yawBy(twistAngle)) : groundRotation;
  WriteMatrix(r);
  ApplyMatrix();
  // The landing's effects wait for the next update, when the state is 2.
  if (footfall == 1) {
    footfall = 2;
    return;
  }
  if (footfall == 2)
    if (CQForceFeedback* ff = owner->Feedback(); ff && owner->maxSpeed > 0.0f)
      ff->PlayFootfall(std::fabs(owner->localVelocity.z) / owner->maxSpeed);
  if (footfall != 2) {
    if (wake && wake->IsRunning()) placeWake(*this);
    return;
  }
  const bool plain = owner->Chassis() == kTrovChassisWithPlainEffects;
  // Chosen before soil may change to water below, so the sound still comes from the surface noted
  // at landing. A soil outside the table gives no step.
  CQFootstep* step = owner->data && owner->data->footsteps && soil >= 0 && soil < kTrovSurfaceCount
                         ? &owner->data->footsteps[soil]
                         : nullptr;
  if (owner->detailFlags & kTrovDetailEffects) {
    QVec3 F;
    gwNodeGetWorldPosition(node, &F);
    F.y -= sole;
    if (inWater) {
      soil = kTerrainWater;
      if (wake) {
        placeWake(*this);
        wake->Start(owner->controller ? owner->controller->GetThrottle() : 0.0f);
      }
    } else if ((owner->skis && !owner->skis->pushed) || plain) {
      QVec3 fwd;
      owner->GetForward(&fwd);
      QVec3 angles;
      if (!plain && step && step->effect && FootprintAngles(fwd, groundNormal, &angles)) {
        // Raised by 0.05 so the print lies just above the ground.
        const float at[3] = {F.x, F.y + 0.05f, F.z};
        const float rot[3] = {angles.x, angles.y, angles.z};
        qEffAnimStart(step->effect, nullptr, at, rot, nullptr);
      }
      StopWake();
    }
  }
  if ((owner->detailFlags & kTrovDetailSounds) && !plain && step && step->sound) {
    const float throttle = owner->controller ? std::fabs(owner->controller->GetThrottle()) : 0.0f;
    const float* p = owner->GetWorldPosition();
    // Volume runs from 0.45 at rest to 1 at full throttle; half throttle gives 0.725.
    qSndPlayAt(step->sound, 0.45f + throttle * (1.0f - 0.45f), p, nullptr);
  }
  // State 3 holds until UpdateGround sees the foot lift, so each landing gets one set of effects.
  footfall = 3;
}
