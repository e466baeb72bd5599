// The basic vehicle's controller: model set-up, set-up keys and the inputs.
#include "BasicController.h"

#include <cmath>
#include <cstdlib>
#include <new>

#include "BasicVehicle.h"
#include "VehicleSim.h"
#include "WeaponType.h"
#include "gcls.h"
#include "qeff.h"
#include "qrdr.h"

namespace {
int32_t gInstanceCounter = 0;

const QVec3 kDefaultFireLeft{1.51f, 0.396f, -2.46f};
const QVec3 kDefaultFireRight{-1.51f, 0.396f, -2.46f};

bool translationOf(gwNode* n, QVec3* out) { return n && gwObject3DGetTranslate(n, &out->x, &out->y, &out->z) == 0; }
}  // namespace

int32_t BasicControllerInstanceCounter() { return gInstanceCounter; }

// Derived controllers inherit this allocation, so their memory starts as zeros too. The block
// comes from calloc, which is why operator delete must hand it to std::free.
void* CQBasicVehicleController::operator new(std::size_t size) {
  void* p = std::calloc(1, size);
  if (!p) throw std::bad_alloc();
  return p;
}

void CQBasicVehicleController::operator delete(void* block) { std::free(block); }

CQBasicVehicleController::CQBasicVehicleController(CQVehicle* v) : CQController(v) {}

CQBasicVehicleController::~CQBasicVehicleController() = default;

// Null when no vehicle is attached or when the attached one is not a basic vehicle; callers test
// for both with one check.
CQBasicVehicle* CQBasicVehicleController::BasicVehicle() const {
  return vehicle ? vehicle->AsBasicVehicle() : nullptr;
}

void CQBasicVehicleController::Reset() {
  SetThrottle(0.0f);
  SetTurn(0.0f);
  SetJump(0.0f);
  SetJetForward(0.0f);
  SetJetSideways(0.0f);
}

void CQBasicVehicleController::Steer(const CQDynamicsBlock* p) {
  if (p) SteerTurnRate(*this, *p, VehicleFrameTime());
}

int CQBasicVehicleController::ResetState() {
  gravity = CQBasicVehicle::gravitySource ? CQBasicVehicle::gravitySource() : 0.0f;
  headingRequested = 0;
  skidding = 0;
  airborne = 0;
  wasAirborne = 0;
  return 0;
}

// Needs a vehicle with a node and does nothing otherwise. The angles are read from the node before
// RefreshPlacement, which rebuilds the matrix from them.
void CQBasicVehicleController::SetupModel() {
  CQBasicVehicle* v = BasicVehicle();
  gwNode* node = v ? v->node : nullptr;
  if (!node) return;
  instance = ++gInstanceCounter;

  QVec3 a{0, 0, 0};
  gwObject3DGetRotate(node, &a.x, &a.y, &a.z);
  angles = savedAngles = a;
  tiltRates[0] = tiltRates[1] = 0.0f;
  turnRateState = 0.0f;
  v->RefreshPlacement();

  body = gwNodeFindSubNode(node, "body");
  turret = gwNodeFindSubNode(node, "turret");
  shadow = gwNodeFindSubNode(node, "shadow");
  gun = gwNodeFindSubNode(node, "gun");
  gunTranslation = {0, 0, 0};
  translationOf(gun, &gunTranslation);
  weapons.gunNode = gun;

  // The fire points are markers in the model: their places are kept, the
  // markers themselves are not drawn.
  gwNode* centre = gun ? gwNodeFindSubNode(gun, "fpnt_c") : nullptr;
  if (centre && translationOf(centre, &fireCentre)) {
    gwNodeSetModel(centre, nullptr);
    // A centre marker at (0, 3, -4) has length 5, giving an inverse length of 0.2 and a gun
    // direction of (0, 0.6, -0.8). A marker at the origin has no direction, so straight ahead (0,
    // 0, -1) and 1 stand in.
    const float len = std::sqrt(fireCentre.x * fireCentre.x + fireCentre.y * fireCentre.y + fireCentre.z * fireCentre.z);
    fireCentreInverseLength = len > 0.0f ? 1.0f / len : 1.0f;
    gunDirection = len > 0.0f ? QVec3{fireCentre.x / len, fireCentre.y / len, fireCentre.z / len} : QVec3{0, 0, -1};
  } else {
    fireCentre = {0, 0, 0};
    gunDirection = {0, 0, -1};
    fireCentreInverseLength = 1.0f;
  }
  struct Side {
    const char* name;
    QVec3* out;
    QVec3 fallback;
  } sides[2] = {{"fpnt_l", &fireLeft, kDefaultFireLeft}, {"fpnt_r", &fireRight, kDefaultFireRight}};
  // The side markers are deleted once read, whereas the centre one only loses its model. A second
  // run over the same node therefore finds no side markers and puts the default places in fireLeft
  // and fireRight.
  for (Side& s : sides) {
    gwNode* n = gun ? gwNodeFindSubNode(gun, s.name) : nullptr;
    if (n && translationOf(n, s.out)) {
      gwNodeRemoveChild(gun, n);
      gwNodeDeleteTree(n);
    } else {
      *s.out = s.fallback;
    }
  }
  frozen = 0;
  frozenNext = 0;
  maxHealth = health = 100.0f;
}

// SetupModel must come first: it sets health to 100 and fills in the fire points, and values read
// afterwards from the tree replace those. The call is virtual, so an AI controller also binds to
// its net here.
void CQBasicVehicleController::ReadSetup(QRdrNode* tree) {
  CQBasicVehicle* v = BasicVehicle();
  if (!v || !v->node) return;
  SetupModel();
  QRdrNode* anims = tree ? qRdrFindKey(tree, "start_anims") : nullptr;
  if (anims && anims->type == kQRdrList && anims->value.list) {
    const int n = qRdrListSize(anims);
    // Names are taken from index 1 on. Entries that are not strings and names without an animation
    // are passed over, and the rest still start.
    for (int i = 1; i < n; ++i) {
      const QRdrNode& e = anims->value.list[i];
      if (e.type != kQRdrString) continue;
      if (QAnimDef* def = qEffAnimFindByName(e.value.s)) qEffAnimStartOnNode(def, v->node, nullptr);
    }
  } else if (anims && anims->type == kQRdrString) {
    if (QAnimDef* def = qEffAnimFindByName(anims->value.s)) qEffAnimStartOnNode(def, v->node, nullptr);
  }
  float h;
  if (tree && qRdrGetFloat(tree, "health", &h)) maxHealth = health = h;
  if (tree) {
    ReadVehicleWeaponList(v, tree);
    ReadVehicleFirepoints(v, tree);
  }
}

CQBrainWeapons* BasicBrainWeapons(CQBasicVehicleController* brain) { return brain ? &brain->weapons : nullptr; }
