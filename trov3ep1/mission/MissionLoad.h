// The one mission object: it prepares a mission on the main thread, builds it
// on the loader thread while the briefing runs, launches the player's Trov,
// moves the mission on every frame, decides its end and takes it down again.
// Its environment (fog, sun, weather, fluctuation) lives here as well.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "MissionContent.h"
#include "PhaseListener.h"
#include "qState.h"

struct QRdrNode;
struct QSound;
struct QSndVoice;
struct gwNode;
struct PlatThread;
struct PlatEvent;
class CQGameType;
class CQObjectiveList;
class CQWaynet;
class CQMissionMap;
class CQInventory;
class CQTwoDSnowFx;

// Everything the mission object asks of other areas and of the engine while
// it loads, launches and unloads. The program uses the defaults (the engine
// and the owning areas); tests install their own to count and to refuse.
class CQMissionHost {
 public:
  virtual ~CQMissionHost() = default;

  // The current pilot's game type; null without a pilot.
  virtual CQGameType* GameType();
  virtual bool NetworkOn();

  // Sound sets (1 on success).
  virtual int LoadSoundSet(const char* name);
  virtual int ReleaseSoundSet(const char* name);
  virtual QSound* FindSound(const char* name);
  virtual QSndVoice* PlaySound(QSound* sound, float volume);
  virtual bool VoicePlaying(QSndVoice* voice);
  virtual void StopVoice(QSndVoice* voice);

  // The reader's archives and search path.
  virtual void OpenReaderArchive(const char* path);
  virtual void SetReaderPath(const char* paths);
  virtual void AddReaderPath(const char* path);
  virtual QRdrNode* ReadFile(const char* name);

  // Scene and models started for a database (FreeScene frees them with the
  // textures).
  virtual void StartScene();
  // The texture pools of the budget, and the textures the scene asked for.
  virtual void StartTextures(const struct QTextureBudget& budget, bool hardware);
  virtual void LoadPendingTextures();
  // Runs an interpreter script; false when it cannot be run.
  virtual bool RunScript(const char* name);
  // The database's scene: world, camera, window and display found and the
  // camera manager made; false when one is missing.
  virtual bool BindScene();
  virtual void FreeScene();
  // The vehicle library of a database (after its scene) and its release with
  // the vehicle types and the Trov class resources.
  virtual void LoadDatabaseContents();
  virtual void FreeDatabaseContents();
  // One part of the database's engine contents (effects, animations, terrain
  // features, weapons, clutter, HUD text); false when it is not there.
  virtual bool LoadContent(QMissionContent what);
  virtual void FreeContent(QMissionContent what);
  // The mission's population (observer, nets, enemies, turrets, targets,
  // traps, valves) and its release.
  virtual void LoadPopulation();
  virtual void FreePopulation();
  // The mission's fixed objects after the environment: targets, traps,
  // turrets (while the AI is enabled) and the animation hooks; and their release.
  virtual void LoadMissionObjects();
  virtual void FreeMissionObjects();

  // The video memory in bytes for the progress line; false when unknown.
  virtual bool VideoMemory(double* total, double* free);
  // Every animation stopped at once and every sound stopped (the unload).
  virtual void StopAllSounds();
  // Starts the start animation of that name; false when there is none.
  virtual bool StartAnimation(const char* name);

  // The player's vehicle: created from the first slot of the game type at the
  // record's place; false when it cannot be made.
  virtual bool CreatePlayerVehicle(const struct QMissionPlayerRecord& record);
  virtual void DeletePlayerVehicle();
  virtual bool PlayerVehicleAlive();
  // Destroys the player vehicle's torso (no attacker).
  virtual void DestroyPlayerTorso();
  // The player's vehicle is followed by the camera and its type has a HUD.
  virtual bool PlayerShowsHud();
  virtual void ShowObjectivesPage();
  virtual void RebuildObjectivesPage();
  virtual void HideHudMessages();

  // Starts the end fade towards target (null: no end screen).
  virtual void FadeTo(CQState* target);
  // The AI nets' "player" record of the mission's vehicle file.
  virtual bool ReadPlayerRecord(struct QMissionPlayerRecord* out);
};

// The mission vehicle file's "player" record as the launch needs it.
struct QMissionPlayerRecord {
  float position[3] = {0, 0, 0};
  float heading = 0.0f;
  int32_t team = 0;
  uint32_t startFlags = 0;
};
constexpr uint32_t kPlayerStartsPoweredDown = 0x20;

CQMissionHost& MissionHost();
// Installs a host (null restores the default); answers the previous one.
CQMissionHost* MissionHostInstall(CQMissionHost* host);

// What the briefing shows while the loader works: the lines printed so far
// and the fraction. Written by the loader, read by the main thread.
struct QMissionProgress {
  std::vector<std::string> lines;
  float fraction = 0.0f;
};

// The texture budget's outcome for the database load.
struct QTextureBudget {
  int32_t megabytes;  // m
  int32_t textureLevel;  // g, of the pool "texture"
  int32_t vehicleLevel;  // f, of the vehicle pool
  bool holes;
};
// hardware: the 3D renderer is chosen; agp: the device uses AGP memory;
// videoMB: the device's memory (<= 0 when it cannot be asked); setting: the
// texture-memory option; installOptions: the install-option bits.
QTextureBudget MissionTextureBudget(bool hardware, bool agp, int32_t videoMB, int32_t setting, uint32_t installOptions);

// Team, ally and enemy masks from a record's team number: bit (t mod 32),
// plus the bit of the low 5 bits of each further 5-bit group of t.
struct QTeamMasks {
  uint32_t team, ally, enemy;
};
QTeamMasks MissionTeamMasks(uint32_t team);

// The CD track the mission plays and its play mode; track 0 plays nothing.
// tracks: audio tracks on the disc (track 1 is data when there are more than
// five); wanted: the "-cd" track (0 none); random: the 15-bit generator's draw.
struct QCdChoice {
  int32_t track;
  int32_t mode;
};
QCdChoice MissionChooseCdTrack(int32_t tracks, int32_t wanted, int32_t missionIndex, int32_t random,
                               int32_t currentMode);

// The low-detail cull of a database's scene (software, object detail 2, in
// multiplayer): the field headquarters and the sixteen crew trees go, the
// vehicle templates lose their models, and with detail 2 the clutter too.
void MissionCullLowDetail(int objectDetail);

// The names of the terrain kinds; "unknown" beyond the last.
const char* TerrainSurfaceName(int32_t index);
constexpr int kTerrainKinds = 11;
constexpr int kSurfaceTableSize = 32;

// The world wrapper of the database: the surface-to-terrain table and the
// interpreter's "gravity" and "ceiling".
class CQMissionWorld {
 public:
  explicit CQMissionWorld(gwNode* world);
  ~CQMissionWorld();
  CQMissionWorld(const CQMissionWorld&) = delete;
  CQMissionWorld& operator=(const CQMissionWorld&) = delete;
  gwNode* Node() const { return m_world; }
  // The terrain kind of a model surface type; 0 out of range.
  int32_t TerrainOf(int32_t surfaceType) const;
  int32_t surfaces[kSurfaceTableSize] = {};

 private:
  gwNode* m_world;
};

// Globals of the game shell that the environment sets (the gravity is the
// interpreter's gTrovGravity).
extern float gJetCeiling;
extern float gAmbientTemperature, gAmbientInvTemperature;

// The environment block of a mission.
struct QMissionEnvironment {
  CQTwoDSnowFx* weather = nullptr;  // owned
  int32_t weatherKind = 0;  // 0 none, 1 snow, 2 rain
  int32_t weatherParticles = 0;
  gwNode* sun = nullptr;
  uint8_t fluctuating = 0;
  uint8_t fogPresent = 0;
  float fogRange[2] = {0, 0};
  float fogAltitude[2] = {0, 0};
  float fogColor[3] = {0, 0, 0};
  gwNode* fogNode = nullptr;
  int32_t fogState = 0;
  uint8_t aiHeadlights = 0;
  float underwaterRange[2] = {0, 250};
  float underwaterAltitude[2] = {0, 100};
  float underwaterColor[3] = {50, 50, 80};
  uint8_t cloudPresent = 0;
  float cloudColor[3] = {0, 0, 0};
  uint16_t cloudPixel = 0;
  float cloudTop = 0, cloudBottom = 0, cloudDepthUsed = 0;
  uint8_t cloudDeathPresent = 0;
  float cloudDeath[2] = {0, 0};
  float cloudBand[2] = {0, 0};
  float clip[2] = {0, 0};  // the camera's near and far clip after reading
  float fluctuationPeriod = 5, fluctuationWavelength = 500, fluctuationBase = 0.7f, fluctuationAmplitude = 0.3f;
  float headingSin = 0.0f, headingCos = 1.0f;
  // The camera-height fade: four heights, lowest first (rise between the
  // lower pair, full between the middle pair, fall between the upper pair).
  uint8_t heightFadePresent = 0;
  float heightFade[4] = {0, 0, 0, 0};
};

class CQUnload {
 public:
  CQUnload();
  ~CQUnload();
  CQUnload(const CQUnload&) = delete;
  CQUnload& operator=(const CQUnload&) = delete;

  // ---- preparation and the loader thread ----
  bool Prepare();
  bool StartLoaderThread();
  bool IsLoaded();
  // A loader thread was started and has not signalled yet.
  bool LoaderWorking() { return m_loadEvent && !IsLoaded(); }
  // The loader's answer once IsLoaded; false while loading or after a failure,
  // so the briefing refuses to launch a mission that did not load.
  bool LoadSucceeded() const { return m_loadResult; }
  void Reset();
  bool LoadMission();
  bool LoadDatabase(int32_t id);
  void UnloadDatabase();
  // Releases every sound set the mission object still holds (program end).
  void ReleaseSoundSets();
  void SetReaderPath(const char* db);
  int32_t CurrentDatabase() const { return m_currentDatabase; }
  // The parts of the database's contents tried and not yet freed
  // (MissionContentBit).
  uint32_t ContentsHeld() const { return m_contents; }
  bool Loaded() const { return m_loaded != 0; }

  // The briefing's view of the load (a copy, taken under the lock).
  QMissionProgress Progress() const;
  void PrintProgress(const char* text);
  void SetProgress(float fraction);

  // ---- launch, update, end, unload ----
  bool Launch();
  void Update(float t);
  void QueueAnnouncerSound(QSound* sound, float priority);
  void StepAnnouncer();
  void Succeed();
  void OnPlayerDestroyed();
  void Replay();
  // The handler of input commands 121 and 122.
  void OnCommand(int32_t command);
  void EndMission();
  bool UnloadMission(bool withDatabase);
  void UpdateAssisted();
  // Reads the four objective groups again through the game type and opens the
  // mission's end once more (the multiplayer game's new round).
  void ReloadObjectives();

  CQObjectiveList* GetFinalObjectives() const;
  CQObjectiveList* GetFailedObjectives() const;
  float Clock() const { return m_clock; }
  // The round clock of a multiplayer mission: time left (seconds) and whether it counts down.
  void SetRoundClock(float timeLeft, bool countsDown) { m_timer = timeLeft, m_timerCountsDown = countsDown; }
  float RoundTimeLeft() const { return m_timer; }
  bool RoundClockCountsDown() const { return m_timerCountsDown != 0; }
  bool ObjectivesClosed() const { return m_closed != 0; }
  bool Ending() const { return m_ending != 0; }
  float EndCountdown() const { return m_endCountdown; }
  bool Assisted() const { return m_assisted != 0; }
  bool StartsPoweredDown() const { return m_poweredDown != 0; }
  const QTeamMasks& PlayerMasks() const { return m_masks; }
  CQWaynet* GetWaynet() const { return m_waynet; }
  void SetWaynet(CQWaynet* waynet) { m_waynet = waynet; }
  QSound* CurrentObjectiveSound() const { return m_currentSound; }
  // The items salvaged in this mission (cleared at launch).
  CQInventory& Salvage() { return *m_salvage; }
  QSndVoice* AnnouncerVoice() const { return m_announcerVoice; }
  float AnnouncerPriority() const { return m_announcerPriority; }

  // The objective groups (the mission owns them).
  CQObjectiveList* primary = nullptr;
  CQObjectiveList* secondary = nullptr;
  CQObjectiveList* finalGroup = nullptr;
  CQObjectiveList* fail = nullptr;
  char* objectivesText = nullptr;

  // ---- environment ----
  bool LoadEnvironment(const char* file, const char* mission);
  void ApplyEnvironment(QRdrNode* defaults, QRdrNode* mission);
  void ReadEnvironment(QRdrNode* section);
  void ReadHeightFade(QRdrNode* fade);
  void SetEnvironmentDefaults();
  void EnableEnvironment(bool on);
  void StepEnvironment(float t);
  void FreeEnvironment();
  const QMissionEnvironment& Environment() const { return m_env; }
  // The camera whose clip range and view the environment uses (null: none).
  gwNode* camera = nullptr;
  gwNode* world = nullptr;

 private:
  static uint32_t LoaderEntry(void* self);
  void CloseLoader();
  void LoadContents();
  void FreeContents(bool clutter);
  void ReleaseMissionSounds();
  void ReadObjectives();
  void FreeObjectives();

  PlatEvent* m_loadEvent = nullptr;
  PlatThread* m_loader = nullptr;
  std::atomic<bool> m_loadResult{false};
  int32_t m_missionIndex = 0;
  uint8_t m_loaded = 0;
  int32_t m_currentDatabase = -1;
  uint32_t m_contents = 0;
  // Sound sets loaded for the current database ("common", "trov", its own)
  // and for the mission ("vorsalin", "%s%s"): each released once.
  std::vector<std::string> m_databaseSets;
  std::vector<std::string> m_missionSets;
  std::string m_databaseName;
  int32_t m_setsDatabase = -2;  // the database id the shared sets belong to

  QSound* m_successSound = nullptr;
  QSound* m_failSound = nullptr;
  QSound* m_primarySound = nullptr;
  QSound* m_secondarySound = nullptr;
  QSound* m_currentSound = nullptr;
  QSound* m_pendingSound = nullptr;
  float m_pendingPriority = 0.0f;
  QSndVoice* m_announcerVoice = nullptr;
  float m_announcerPriority = -1.0f;

  CQWaynet* m_waynet = nullptr;
  CQWaynet* m_ownedWaynet = nullptr;
  CQInventory* m_salvage;
  float m_clock = 0.0f;
  float m_timer = 0.0f;
  uint8_t m_timerCountsDown = 0;
  uint8_t m_closed = 0;
  uint8_t m_ending = 0;
  float m_endCountdown = 0.0f;
  uint8_t m_assisted = 0;
  uint8_t m_poweredDown = 0;
  uint8_t m_primaryWasComplete = 0;
  QTeamMasks m_masks{0, 0, 0};

  mutable std::mutex m_progressLock;
  QMissionProgress m_progress;

  QMissionEnvironment m_env;
};

// The program's mission object.
extern CQUnload gUnload;

// Input commands the mission handles.
constexpr int32_t kCmdMissionComplete = 121;
constexpr int32_t kCmdMissionCommand122 = 122;

// The end screen of the training lessons: books a passed lesson, unloads the
// mission and goes back to the main menu.
class CQTrDummyState : public CQState {
 public:
  CQTrDummyState();
  int Enter() override;
  int Update() override { return 0; }
};
extern CQTrDummyState gTrDummyState;

// The mission's own end screen for single-player games: the least a fade can
// reach. It unloads the mission and returns to the main menu; the win screen
// proper replaces it when the front end builds it.
class CQMissionWinState : public CQState {
 public:
  CQMissionWinState();
  int Enter() override;
  int Update() override { return 0; }
};
extern CQMissionWinState gMissionWinState;

// Sets the valve "on_mission_start" to 1 when the mission starts playing.
class CQMissionStartListener : public CQPhaseListener {
 public:
  int OnMissionStart() override;
};
extern CQMissionStartListener gMissionStartListener;
