// A Trov's body parts: one object per body zone bound to its subtree of the
// model, carrying armour and internal structure, taking hits zone by zone
// with criticals and lost limbs, and moving on top of the walking motion
// (torso and arm aim, hip crouch, two-bone legs, feet on the ground).
#pragma once

#include <cstdint>

#include "SceneNode.h"
#include "gcls.h"
#include "qmath.h"

// Gives all body parts one virtual interface in CQTrovPart, so the owner can treat its list of
// children alike while each class changes only what its zone needs. A part is constructed on its
// node, joined to the owner by Attach, given its points by InitStructure and then run by Update.
// Arm and hand, and leg, calf and foot, point at each other, so a hit on an end piece reaches the
// limb that holds the structure. Fractions from 0 to 1 carry the condition, and a node with its
// matrix carries the pose.
struct QAnimDef;
class CQTrov;
class CQTrovConfig;
struct QWepType;
class CQTrovShade;

// Zones of the body.
enum {
  // The order matters: code tests the range from left arm to right leg for limbs, subtracts 2 from
  // it to index the stub models, and uses 1 to 8 to index the armour locations.
  kZoneTorso = 1, kZoneLeftArm = 2, kZoneRightArm = 3, kZoneLeftLeg = 4, kZoneRightLeg = 5, kZoneHead = 6,
  // The side torsos serve as places for weapons and equipment. The torso part answers for them
  // through its sections, and a critical turns the section into one of these zones.
  kZoneLeftTorso = 7, kZoneRightTorso = 8, kZoneLeftHand = 9, kZoneRightHand = 10, kZoneLeftCalf = 11,
  kZoneRightCalf = 12, kZoneLeftFoot = 13, kZoneRightFoot = 14, kZoneHip = 15
};

// What a weapon hit tells a part: where the projectile struck and where it
// was the step before.
struct CQHitRecord {
  // The torso uses this record to find the section struck; the other zones work without it.
  QVec3 point{0, 0, 0};
  QVec3 previous{0, 0, 0};
};

// The game's figures of a weapon type a hit needs.
struct CQHitWeapon {
  uint32_t flags = 0;       // bit 2 (value 2): never rolls criticals
  // Passed to Shake as its magnitude, and only when the hit also comes with a knock direction.
  float impactForce = 0.0f;
  // Shown only when the player's own head is hit, and only if above zero.
  float hudFuzz = 0.0f;
  float hudFuzzTime = 0.0f;
};

// Structure points of a zone: armour scale 100 / points (100 without
// points), internal scale 100 / points (1 without points).
inline float ArmourScaleOf(int points) { return points > 0 ? 100.0f / static_cast<float>(points) : 100.0f; }
// The head's 3 points give 33.3, so a hit of 0.01 on a fully armoured head works out at 0.01 *
// 33.3 * 0.2, about 0.07 of its structure.
inline float InternalScaleOf(int points) { return points > 0 ? 100.0f / static_cast<float>(points) : 1.0f; }
// The opposite face of a torso section.
inline int OppositeSection(int s) { return s < 3 ? s + 3 : s - 3; }

// One zone of the body and the default behaviour for it. It does not own the nodes it points at:
// it marks them in both models, moves the bound one and unmarks them when it ends. Until Attach
// has succeeded the part is not in the owner's list of children.
class CQTrovPart {
 public:
  CQTrovPart(CQTrov* owner, const char* nodeName, int zone);
  virtual ~CQTrovPart();
  // Not copyable: a copy's destructor would rename and unmark nodes that the original still uses.
  CQTrovPart(const CQTrovPart&) = delete;
  CQTrovPart& operator=(const CQTrovPart&) = delete;

  // Returns false without an owner or a bound node, and the part is then left out of the owner's
  // children.
  virtual bool Attach();
  virtual void InitStructure(const CQTrovConfig* config);
  // Returns 1 on success. A null node, or one that is not an Object3D, unbinds the part and
  // returns 0.
  virtual int BindNode(gwNode* node);
  virtual void Update(float dt);
  virtual void ApplyMatrix();
  virtual void OnWeaponHit(const CQHitWeapon* weapon, const CQHitRecord* hit, float damage, const QVec3* knock);
  virtual void Shake(const QVec3* direction, float magnitude);
  // The base ignores the variant. A stub of 0 puts an empty node in the limb's place; another
  // value asks for the chassis's stub model. Repeated calls on a destroyed part do nothing in the
  // base.
  virtual void Destroy(int variant, int stub);
  virtual void Recoil(float amount);
  // True does not mean simply that something happened: kinds 0 and 2 do their work and still
  // return false.
  virtual bool ApplyCritical(int kind, int section);
  virtual void SetTransform(const QVec3* translation, const QQuat* rotation);
  // True for the torso, the head and the hip, and false for the limbs and their end pieces.
  virtual bool IsFatalPart() { return false; }
  // Arms, hands, calves and feet give 0; the torso, legs, head and hip keep 1.
  virtual float GetPartFactor() { return 1.0f; }
  // The amount is not yet a fraction; the scales of the section turn it into losses of armour and
  // structure.
  virtual void TakeDamage(float amount, int section);
  // Reaching zero destroys the part, so callers must expect Destroy to have run when this returns.
  // The base knows only section 0 and ignores the others.
  virtual void SetInternal(float fraction, int section);
  virtual void SetArmour(float fraction, int section);
  virtual float GetArmour(int section);
  virtual float GetInternal(int section);
  virtual float GetArmourScale(int section);
  virtual float GetInternalScale(int section);
  virtual float UpdateShading(bool on);
  // A numbering separate from the zones, with -1 for a part that does not define one. The left
  // hand is zone 9 but code 8.
  virtual int GetZoneCode() { return -1; }
  virtual void SelectModel(int index);
  // Returns the limb that was cut off, now hung from the world, or null if nothing was cut. The
  // part itself stays bound to the stub that replaced it.
  virtual gwNode* CopyWreckStub(QMatrix* world, QMatrix* local, QVec3* velocity, int stub);

  void OnWeaponFired(float heat, float recoil, uint32_t typeFlags, float dt);
  // Does nothing to a destroyed part, unlike SetTransform, which still moves the stub.
  void SetTransformNow(const QVec3* translation, const QQuat* rotation);
  // Sets the flag, tells the owner and then strips the contents; it swaps no nodes.
  void MarkDestroyed();
  void DestroyContents(int zone);
  // The zone of the bound node; -1 without one.
  int Zone() const { return node ? zone : -1; }
  bool IsDestroyed() const { return destroyed != 0; }
  // The node's translation (zero without a node).
  QVec3 Translation() const;

  CQTrov* owner;
  // The node in use now: it starts as the first model's, and SelectModel or a lost limb can change
  // it.
  gwNode* node = nullptr;
  gwNode* modelNode = nullptr;
  // The same zone in the owner's second model; null if that model is absent or lacks the node.
  gwNode* secondNode = nullptr;
  // Points into the bound node's own matrix, so it is only good for as long as that binding and
  // must be fetched again with each new node.
  QMatrix* matrix = nullptr;
  float recoil[3] = {0, 0, 0};
  // The fraction starts at 0 and becomes 1 in InitStructure, so a part without a config reads as
  // having no structure.
  float internal = 0.0f, internalScale = 1.0f;
  float armour = 0.0f, armourScale = 100.0f;
  // The submerged flag is kept from one Update to the next so that the weapon display is refreshed
  // only when it changes.
  uint8_t destroyed = 0, submerged = 0, transformPending = 0;
  QVec3 pendingTranslation{0, 0, 0};
  // Starts as the identity and returns to it after each SetTransformNow.
  QQuat pendingRotation{1, 0, 0, 0};
  // Stays set when the node is lost, unlike Zone(), which then gives -1.
  int zone;
  float explosionDamage = 0.0f;

 protected:
  void WriteMatrix(const QQuat& rotation);
  void MarkNodes(gwNode* tree);
};

class CQTrovHandPart;
class CQTrovCalfPart;
class CQTrovFootPart;

class CQSpotlight;

// The torso replaces the single armour value of the base with six sections, three on one face and
// three opposite, and adds structure for the two sides. It also holds the aim, from twist and
// pitch to shake and recoil. The head and the hip end in its Destroy.
class CQTrovTorsoPart : public CQTrovPart {
 public:
  explicit CQTrovTorsoPart(CQTrov* owner);
  ~CQTrovTorsoPart() override;
  void SelectModel(int index) override;
  void SetHeadlightDistance(float distanceSq);
  bool Attach() override;
  void InitStructure(const CQTrovConfig* config) override;
  void Update(float dt) override;
  void ApplyMatrix() override;
  void OnWeaponHit(const CQHitWeapon* weapon, const CQHitRecord* hit, float damage, const QVec3* knock) override;
  void Shake(const QVec3* direction, float magnitude) override;
  void Destroy(int variant, int stub) override;
  void SetTransform(const QVec3* translation, const QQuat* rotation) override;
  bool IsFatalPart() override { return true; }
  void SetInternal(float fraction, int section) override;
  void SetArmour(float fraction, int section) override;
  float GetArmour(int section) override;
  float GetInternal(int section) override;
  float GetArmourScale(int section) override;
  float GetInternalScale(int section) override;
  float UpdateShading(bool on) override;
  int GetZoneCode() override;

  // The rotation of twist, recoil, tilt and shake, returned by value.
  QQuat GetAimMatrix() const;
  // Stores the rotation only; the node is not moved by this call.
  void SetAimState(const QQuat& rotation) { aim = rotation; }
  void SetViewMode(int mode);
  void SetFreeLook(bool on);
  void SetAutoCentrePitch(bool on) { autoCentrePitch = on; }
  bool SetTwistRate(float rate, float lookRate);
  bool SetPitchRate(float rate, float lookRate);
  float GetTwistRate() const;
  float GetPitchRate() const;
  void Recentre(int mode);
  bool SetAimPoint(const QVec3* point, QVec3* outDirection, bool localPoint);
  bool AimAt(const QVec3* point, bool localPoint);
  bool ComputeAim(QVec3* outDirection, float* outPitch, float* outYaw);
  bool ClampAimDirection(const QVec3* direction, float* outPitch, float* outYaw) const;
  bool ClampWorldAimDirection(const QVec3* direction, float* outPitch, float* outYaw) const;
  float UpdateAimAlignment();
  float GetAimAlignment() const { return alignment; }
  void ShowCockpitFrame(bool on);
  void SetHeadlight(bool on);
  void ToggleHeadlight();
  bool IsHeadlightOn() const;
  // Gives the index from 0 to 5 that armour, structure and criticals use for the hit.
  int FindHitSection(const CQHitRecord& hit) const;
  bool IntegrateAim(float dt, float* twistAngle, float* pitchAngle, float* twistRateIn, float* pitchRateIn);
  void LoadTorsoLimits();
  void LoadLookLimits();

  // Index s and its opposite face are three apart, so 1 pairs with 4 and 2 with 5. Damage to one
  // face takes the armour of the other into account.
  float sectionArmour[6] = {0, 0, 0, 0, 0, 0};
  // 100 is the value ArmourScaleOf gives for a zone without points, so these start as if no armour
  // were fitted.
  float sectionScale[6] = {100, 100, 100, 100, 100, 100};
  float sideInternal[2] = {0, 0};
  float sideScale[2] = {1, 1};
  float halfWidth = 1.0f, halfDepth = 1.0f;

  int32_t viewMode = 0;
  bool hasAimPoint = false, localAim = false;
  QVec3 aimPoint{0, 0, 0};
  float alignment = 1.0f;
  bool autoReturn = false, autoCentrePitch = false, freeLook = false;
  QQuat look{1, 0, 0, 0};
  float lookTwist = 0.0f, lookPitch = 0.0f;
  float twistRate = 0.0f, pitchRate = 0.0f, lookTwistRate = 0.0f, lookPitchRate = 0.0f;
  float recoilTwist = 0.0f, appliedRecoilTwist = 0.0f;
  QVec3 tiltImpulse{0, 0, 0}, tilt{0, 0, 0};
  QQuat tiltRotation{1, 0, 0, 0};
  QVec3 shakeVelocity{0, 0, 0}, shakePosition{0, 0, 0};
  QQuat aim{1, 0, 0, 0};
  QQuat pose{1, 0, 0, 0};
  float pitch = 0.0f, twist = 0.0f;
  // Angles in radians: -12, 20 and 100 degrees.
  float minPitch = -0.20943952f, maxPitch = 0.34906584f, twistLimit = 1.7453293f;
  float shakePitch = 0.0f, shakeYaw = 0.0f, shakeRoll = 0.0f, shakeFreq = 14.0f, shakeDamp = 2.9f;
  // A Trov with no rotation faces along negative z.
  QVec3 forward{0, 0, -1}, flatForward{0, 0, -1};
  int32_t recentre = 0;
  CQSpotlight* headlight = nullptr;
  // Who steers the torso: the look limits of the cockpit camera, whether the
  // torso is the followed vehicle's with a slowing HUD (tests replace them).
  static bool (*lookLimits)(CQTrov* trov, float* left, float* down, float* up);
  // Static, so a replacement holds for every Trov at once and a test must put the old function
  // back.
  static bool (*slowAim)(CQTrov* trov);

 private:
  void CommonTail(float dt);
  void UpdateServo(bool moving, bool clamped);
};

// The upper part of an arm, which takes the hits, recoil and losses that its hand passes on. It
// adds an aim of its own within a pitch and yaw window, and a recoil pose that bends and slides.
class CQTrovArmPart : public CQTrovPart {
 public:
  CQTrovArmPart(CQTrov* owner, int zone, bool withHand);
  ~CQTrovArmPart() override;
  bool Attach() override;
  void Update(float dt) override;
  void OnWeaponHit(const CQHitWeapon* weapon, const CQHitRecord* hit, float damage, const QVec3* knock) override;
  void Shake(const QVec3* direction, float magnitude) override;
  void Destroy(int variant, int stub) override;
  void Recoil(float amount) override;
  float GetPartFactor() override { return 0.0f; }
  gwNode* CopyWreckStub(QMatrix* world, QMatrix* local, QVec3* velocity, int stub) override;
  void UpdateAim(float dt);
  void ApplyRecoilPose();
  // The yaw window of this side: the left arm's as given, the right arm's mirrored.
  void YawRange(float* lo, float* hi) const;

  // Stays null for an arm without a hand, so it must be checked before use.
  CQTrovHandPart* hand = nullptr;
  float handDistance = 0.0f;
  float recoilBend = 0.0f, recoilSlide = 0.0f, recoilTwistLimit = 0.0f;
  QVec3 rest{0, 0, 0};
  float aimPitch = 0.0f, aimYaw = 0.0f;
  QQuat armRotation{1, 0, 0, 0};
  float aimFreq = 3.0f, minPitch = 0.0f, maxPitch = 0.0f, minYaw = 0.0f, maxYaw = 0.0f, armPitchFactor = 0.3f;
  bool ignoreArms = false;
  // The weapon groups' aim point; false without one (tests replace it).
  static bool (*aimPointOf)(CQTrov* trov, QVec3* out);
};

// A hand keeps no damage of its own: hits, recoil, structure and destruction go to the arm, and
// shakes go to the torso. Armour is not forwarded.
class CQTrovHandPart : public CQTrovPart {
 public:
  CQTrovHandPart(CQTrov* owner, int zone, CQTrovArmPart* arm);
  bool Attach() override;
  void OnWeaponHit(const CQHitWeapon* weapon, const CQHitRecord* hit, float damage, const QVec3* knock) override;
  void Shake(const QVec3* direction, float magnitude) override;
  void Destroy(int variant, int stub) override;
  void Recoil(float amount) override;
  void SetInternal(float fraction, int section) override;
  int GetZoneCode() override { return zone == kZoneLeftHand ? 8 : 9; }
  gwNode* CopyWreckStub(QMatrix* world, QMatrix* local, QVec3* velocity, int stub) override;

  // Used without a null check in each call passed on, so it must be set and must outlive the
  // hand's last hit.
  CQTrovArmPart* arm;
  // Starts as the identity; unlike the translation below, Attach does not fill it in.
  QQuat restRotation{1, 0, 0, 0};
  QVec3 rest{0, 0, 0};
};

// The limb that carries the structure for thigh, calf and foot. It bends two bones so that the
// foot reaches a target, and its calf and foot send it their hits and losses.
class CQTrovLegPart : public CQTrovPart {
 public:
  CQTrovLegPart(CQTrov* owner, int zone);
  ~CQTrovLegPart() override;
  bool Attach() override;
  void Update(float dt) override;
  void OnWeaponHit(const CQHitWeapon* weapon, const CQHitRecord* hit, float damage, const QVec3* knock) override;
  void Destroy(int variant, int stub) override;
  bool ApplyCritical(int kind, int section) override;
  float UpdateShading(bool on) override;
  int GetZoneCode() override { return 11; }
  gwNode* CopyWreckStub(QMatrix* world, QMatrix* local, QVec3* velocity, int stub) override;

  bool Reach(const QVec3* target, const QQuat* footRotation);
  void Solve(const QVec3* target);
  void UpdateFoot();
  // 0 is left and everything else right, the same order in which the owner hands out its feet.
  int Side() const { return zone == kZoneLeftLeg ? 0 : 1; }

  CQTrovCalfPart* calf = nullptr;
  CQTrovFootPart* foot = nullptr;
  uint8_t reverseKnee = 0;
  QQuat thighRotation{1, 0, 0, 0}, calfRotation{1, 0, 0, 0};
  float thighLength = 1.0f, calfLength = 1.0f, ankleRestX = 0.0f;
  // Terms of the law of cosines for two bones. With both lengths 1 they are -(1 + 1) and 1 / (2 *
  // 1 * 1). A target at distance 2 gives (4 - 2) * 0.5 = 1, a straight leg; a squared distance of
  // 2 gives 0, a right angle. They must change whenever a length does.
  float negSumSquares = -2.0f, inverseTwoTC = 0.5f;
  // The splay, thigh and knee angles of the last solution.
  float splay = 0.0f, thighAngle = 0.0f, kneeAngle = 0.0f;
};

// Passes hits, criticals, structure and destruction to the leg, and leaves no debris of its own.
class CQTrovCalfPart : public CQTrovPart {
 public:
  CQTrovCalfPart(CQTrov* owner, int zone, CQTrovLegPart* leg);
  void OnWeaponHit(const CQHitWeapon* weapon, const CQHitRecord* hit, float damage, const QVec3* knock) override;
  void Destroy(int variant, int stub) override;
  bool ApplyCritical(int kind, int section) override;
  float GetPartFactor() override { return 0.0f; }
  void SetInternal(float fraction, int section) override;
  int GetZoneCode() override { return zone == kZoneLeftCalf ? 10 : 11; }
  gwNode* CopyWreckStub(QMatrix* world, QMatrix* local, QVec3* velocity, int stub) override;
  CQTrovLegPart* leg;
};

// The wake a foot leaves in water: an object3d "wake_node" in the world
// running the animation of the foot's speed band.
class CQWakeNode : public CQSceneNode {
 public:
  // Null without a world; a missing animation leaves its band without one.
  static CQWakeNode* Create(const char* slow, const char* medium, const char* fast);
  ~CQWakeNode() override;
  bool Start(float speed);
  void Stop();
  // A null pointer is what marks the wake as stopped, so running must be cleared whenever the
  // animation ends.
  bool IsRunning() const { return running != nullptr; }

  // Indexed by WakeSpeedBand: 0 for slow, 1 for medium, 2 for fast. An entry may be null, so check
  // it before starting.
  QAnimDef* bands[3] = {nullptr, nullptr, nullptr};
  QAnimDef* running = nullptr;
  // -1 lies outside the bands, so the first band chosen always differs from it.
  int32_t band = -1;

 private:
  // Private, so that Create is the only way to make one and can refuse when there is no world.
  CQWakeNode() = default;
};
// The wake's speed band: 0 below 0.2, 1 below 0.5, else 2.
inline int WakeSpeedBand(float x) { return x < 0.2f ? 0 : x < 0.5f ? 1 : 2; }

// The end of the leg and its contact with the world: it measures its clearance, tilts to the
// ground and notes the water. The other parts read its water fields to tell whether they are
// submerged, while hits and structure go to the leg.
class CQTrovFootPart : public CQTrovPart {
 public:
  CQTrovFootPart(CQTrov* owner, int zone, CQTrovLegPart* leg);
  ~CQTrovFootPart() override;
  bool Attach() override;
  void StopWake() {
    // The foot may have no wake, so this is safe to call at any time.
    if (wake) wake->Stop();
  }
  void Update(float dt) override;
  void OnWeaponHit(const CQHitWeapon* weapon, const CQHitRecord* hit, float damage, const QVec3* knock) override;
  void Destroy(int variant, int stub) override;
  float GetPartFactor() override { return 0.0f; }
  void SetInternal(float fraction, int section) override;
  void SetTransform(const QVec3* translation, const QQuat* rotation) override;
  gwNode* CopyWreckStub(QMatrix* world, QMatrix* local, QVec3* velocity, int stub) override;

  float UpdateGround();
  void AlignToGround(const gwDIHit* surface);
  float GetGroundHeight() const { return clearance; }
  void SetTwistRate(float rate) {
    // Records that a rate was given, so that a rate of 0 can be told from none.
    twistSet = 1;
    twistRate = rate;
  }
  CQTrovLegPart* GetLeg() const { return leg; }
  int Side() const { return zone == kZoneLeftFoot ? 0 : 1; }

  // Used without a check when hits are passed on, so it must not be null.
  CQTrovLegPart* leg;
  float sole = 0.0f;
  float previousClearance = 0.0f, clearance = 0.0f;
  int32_t footfall = 3;
  // Both feet must have this set before any part counts as submerged.
  uint8_t inWater = 0;
  QVec3 groundNormal{0, 1, 0};
  uint8_t twistSet = 0;
  float twistRate = 0.0f, twistAngle = 0.0f;
  QQuat groundRotation{1, 0, 0, 0};
  // The surface is a world height: parts compare it directly with the y of their node's world
  // position.
  float waterDepth = 0.0f, waterSurface = 0.0f;
  int32_t soil = 0;
  int32_t footfalls = 0;  // footfalls detected since construction
  QVec3 rest{0, 0, 0};    // the foot node's rest translation
  CQWakeNode* wake = nullptr;
  gwNode* shadow = nullptr;
};

// Takes damage as an ordinary part with 3 structure points, but its loss destroys the torso as
// well. Shakes go to the torso, since the head does not move by itself.
class CQTrovHeadPart : public CQTrovPart {
 public:
  explicit CQTrovHeadPart(CQTrov* owner);
  void OnWeaponHit(const CQHitWeapon* weapon, const CQHitRecord* hit, float damage, const QVec3* knock) override;
  void Shake(const QVec3* direction, float magnitude) override;
  void Destroy(int variant, int stub) override;
  bool IsFatalPart() override { return true; }
  int GetZoneCode() override { return 4; }
  // The head leaves no debris and no stub, so its node stays in place when it is destroyed.
  gwNode* CopyWreckStub(QMatrix*, QMatrix*, QVec3*, int) override { return nullptr; }
};

// Has no damage of its own: hits are taken by the torso and shakes are passed there too. Its
// destruction destroys the torso without a stub. What it adds is the crouch, an offset that moves
// toward a target.
class CQTrovHipPart : public CQTrovPart {
 public:
  explicit CQTrovHipPart(CQTrov* owner);
  bool Attach() override;
  void Update(float dt) override;
  void OnWeaponHit(const CQHitWeapon* weapon, const CQHitRecord* hit, float damage, const QVec3* knock) override;
  void Shake(const QVec3* direction, float magnitude) override;
  void Destroy(int variant, int stub) override;
  bool IsFatalPart() override { return true; }
  void SetTransform(const QVec3* translation, const QQuat* rotation) override;
  void SetCrouchTarget(const QVec3* offset);
  void Drop(float fraction);

  QQuat hipRotation{1, 0, 0, 0}, inverseHip{1, 0, 0, 0};
  float legSpacing = 0.0f;
  // The present crouch offset and the one asked for are held apart, so a new target does not have
  // to move the hip at once.
  QVec3 offset{0, 0, 0}, target{0, 0, 0};
  QVec3 restTranslation{0, 0, 0};
};

// Footprint angles on a surface: false where no footprint can lie.
bool FootprintAngles(const QVec3& forward, const QVec3& normal, QVec3* angles);
// e^(-x) through the float's bit pattern.
float TrovFastExpNeg(float x);
// The engine's 15-bit random numbers as a fraction 0..1.
float TrovRandomFraction();
