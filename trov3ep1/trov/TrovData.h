// What all Trovs of one chassis share and load once: model levels, sounds,
// motions and the gait transition table, one-shots, effects, footsteps, the
// HUD and the cameras. Type data live in one global list, found by chassis id.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qmath.h"

struct gwNode;
struct QSound;
struct QAnimDef;
struct QSndVoice;
class CQHud;
class CQCamera;
class CQCameraList;
class CQTrovBodyMotion;
class CQTrovOneShotMotion;
class CQTrovSkin;
class CQTrovConfig;
class CQTrovConfigStore;
class CQTrovDefinition;

// The camera list comes from the cameras area (Camera.h: CameraListCreate).

// Motion indices.
enum {
  kTrovMotionLimp = 0,
  kTrovMotionLimpMirrored = 1,
  kTrovMotionStand = 2,
  kTrovMotionStep = 3,
  kTrovMotionWalk = 4,
  kTrovMotionTrot = 5,
  kTrovMotionRun = 6,
  kTrovMotionJump = 12,
  kTrovMotionCount = 13
};
// One-shot indices (1-8; slot 0 unused).
enum {
  kTrovOneShotFallF = 1,
  kTrovOneShotFallB = 2,
  kTrovOneShotLandF = 3,
  kTrovOneShotLandB = 4,
  kTrovOneShotGetUpF = 5,
  kTrovOneShotGetUpB = 6,
  kTrovOneShotCollapseL = 7,
  kTrovOneShotCollapseR = 8,
  kTrovOneShotSlots = 9
};
constexpr int kTrovSoundCount = 25;
constexpr int kTrovSurfaceCount = 11;
// Canned effect kinds.
enum { kTrovCannedEject = 0, kTrovCannedJumpJets = 1, kTrovCannedNarc = 2, kTrovCannedCount = 3 };
constexpr int kTrovChassisWithPlainEffects = 11;

struct CQGaitRange {
  float min = 0.0f;
  float max = 0.0f;
};

struct CQCannedEffect {
  QAnimDef* effect = nullptr;
  QVec3 offset{0.0f, 0.0f, 0.0f};
  gwNode* node = nullptr;
};

struct CQFootstep {
  QSound* sound = nullptr;
  QAnimDef* effect = nullptr;
  float volume = 1.0f;
};

class CQTrovData {
 public:
  ~CQTrovData();
  CQTrovData(const CQTrovData&) = delete;
  CQTrovData& operator=(const CQTrovData&) = delete;

  // The type data of a chassis; created and set up when there is none and
  // create is set. Null for a failed set-up, which counts no use.
  static CQTrovData* Acquire(int chassis, bool create);
  // Drops a use; true when the type data was deleted (never while a
  // multiplayer game runs, which keeps unused type data for later arrivals).
  bool Release();
  static void FreeAll();
  static void FreeAnimationCache();
  // Per mission, on the loader thread: footsteps, canned effects and sounds again.
  static void LoadAllAnimations();
  static void SetDetailLevel(float scale);
  static float DetailScale();
  // Every type data, in creation order (failed ones included).
  static const std::vector<CQTrovData*>& All();
  // The chase camera's height by chassis id.
  static float ChaseHeight(int chassis);
  // Where the current game type is read (the pilot's game record; tests
  // replace it).
  static int (*gameType)();

  CQHud* GetHud();
  CQCamera* GetCamera(int id);
  CQCamera* GetDefaultCamera();
  gwNode* CopyModelTree(CQTrovSkin** skin);
  gwNode* CopyModelLevel(int level);
  CQTrovBodyMotion* CreateMotion(int index) const;
  CQTrovOneShotMotion* CreateOneShot(int index) const;
  QAnimDef* StartCannedEffect(int kind, gwNode* node, const QVec3& offset, const QVec3& rotation);
  CQTrovConfigStore* GetConfigStore() const;
  CQTrovConfig* GetConfiguration(int index) const;
  QSndVoice* PlayCue(int sound, float volume, const QVec3* position, void* owner);
  // The gait table scaled from the top speed to another maximum speed.
  void BuildGaitTable(CQGaitRange out[kTrovMotionCount], float speed) const;
  // Top speed in metres per second with MASC of configuration 0's engine.
  float ReferenceSpeed() const;

  float level1Distance = 0.0f;
  float level0Distance = 0.0f;
  int32_t useCount = 0;
  int32_t chassis = -1;
  const char* typeName = nullptr;
  gwNode* currentModel = nullptr;
  gwNode* modelLevels[2] = {};
  bool valid = false;
  CQCameraList* cameras = nullptr;
  QSound* sounds[kTrovSoundCount] = {};
  CQTrovBodyMotion* motions[kTrovMotionCount] = {};
  CQGaitRange gaits[kTrovMotionCount];
  CQTrovOneShotMotion* oneShots[kTrovOneShotSlots] = {};
  CQCannedEffect canned[kTrovCannedCount];
  QAnimDef* limbEffects[12] = {};  // larm, rarm, lthigh, rthigh: destroy, detach, stub
  QAnimDef* deathEffects[4] = {};  // disable, destroy, forward disable, backward disable
  QAnimDef* cockpitExplosion = nullptr;
  QAnimDef* landingEffect = nullptr;
  QAnimDef* splashEffect = nullptr;
  QAnimDef* waterDeathEffect = nullptr;
  gwNode* stubModels[4] = {};
  CQHud* hud = nullptr;
  gwNode* hudCage = nullptr;
  float limpSpeed = 13.0f;
  CQFootstep* footsteps = nullptr;  // kTrovSurfaceCount entries
  // The gait table's ordering reports of the last set-up (also traced).
  std::vector<std::string> gaitReports;

 private:
  explicit CQTrovData(int chassis);
  bool SetUp();
  void LoadSounds();
  void LoadMotions(CQTrovDefinition* definition);
  void LoadCanned(CQTrovDefinition* definition);
  void CheckGaits();
  void AlignStepToWalk();
  void LoadOneShots();
  void LoadEffects();
  void LoadFootsteps();
  void ComputeDistances(CQTrovDefinition* definition);
  bool hudCageOwned_ = false;
};
