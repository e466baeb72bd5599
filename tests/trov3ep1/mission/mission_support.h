// A mission object without a world: a host that counts sound sets, scripts
// and scene builds and refuses on request, a game type of any kind with
// objective groups the test decides, and the environment's reader text.
#pragma once

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "GameState.h"
#include "GameType.h"
#include "InstantActionGame.h"
#include "MissionLoad.h"
#include "Objectives.h"
#include "mission_fakes.h"

namespace missiontest {

// An objective the test decides: success once *holds turns true.
class Switch : public CQObjective {
 public:
  // Keeps the address and not the value. The flag must outlive the objective, and a test can flip
  // it after the load.
  explicit Switch(const bool* h) : holds(h) {}
  // Once decided, the flag is no longer read, so setting it back to false does not undo a success.
  // That takes a fresh read of the objectives.
  bool Test() override { return decided ? true : TestLeaf(*holds); }
  QObjectiveKind Kind() const override { return QObjectiveKind::UserCommand; }
  const bool* holds;
};

// The groups a mission reads: each holds one switch (null flag: no group).
struct GroupSwitches {
  bool primary = false, finalGroup = false, fail = false;
  bool hasPrimary = true, hasFinal = false, hasFail = true;
  int reads = 0;
};

// Makes a new list with a new, undecided switch on each call. The helper keeps no pointer to it
// and does not free it.
inline CQObjectiveList* groupOf(const bool* flag) {
  auto* g = new CQObjectiveList;
  g->children.push_back(new Switch(flag));
  return g;
}

// A group that is switched off leaves its out pointer untouched, so the caller must have set it to
// null beforehand. The read count lets tests tell a reload from a kept set of objectives.
inline void readGroups(GroupSwitches* sw, CQObjectiveList** primary, CQObjectiveList** finalGroup,
                       CQObjectiveList** fail) {
  ++sw->reads;
  if (sw->hasPrimary) *primary = groupOf(&sw->primary);
  if (sw->hasFinal) *finalGroup = groupOf(&sw->finalGroup);
  if (sw->hasFail) *fail = groupOf(&sw->fail);
}

// The fields are public and the getters read them at each call, so a test can change the type or
// mission name between two steps of one mission.
class TestGame : public CQGameType {
 public:
  TestGame(int type, int db, std::string dbName, std::string mission)
      : CQGameType(nullptr), typeId(type), database(db), databaseName(std::move(dbName)), missionName(std::move(mission)) {}
  int GetType() override { return typeId; }
  int GetDatabase() override { return database; }
  const char* GetDatabaseName() override { return databaseName.c_str(); }
  const char* GetMissionName() override { return missionName.c_str(); }
  // This number shows up in the start animation's name: 3 makes the loader try
  // start_single_player_m3 first.
  int GetMissionIndex() override { return 3; }
  bool ReadObjectives(char**, CQObjectiveList** primary, CQObjectiveList**, CQObjectiveList** finalGroup,
                      CQObjectiveList** fail) override {
    readGroups(&switches, primary, finalGroup, fail);
    return true;
  }
  int typeId, database;
  std::string databaseName, missionName;
  GroupSwitches switches;
};

// Replaces just the names, the database number and the objectives. The wave counting under test
// stays that of CQInstantActionGame.
class TestWaveGame : public CQInstantActionGame {
 public:
  TestWaveGame() : CQInstantActionGame(nullptr) {}
  const char* GetDatabaseName() override { return "c1"; }
  int GetDatabase() override { return 0; }
  const char* GetMissionName() override { return "m1"; }
  bool ReadObjectives(char**, CQObjectiveList** primary, CQObjectiveList**, CQObjectiveList** finalGroup,
                      CQObjectiveList** fail) override {
    readGroups(&switches, primary, finalGroup, fail);
    return true;
  }
  GroupSwitches switches;
};

// Stands in for sound, files, scene and vehicle by writing down what the mission object asks for.
// The tests set the public fields to steer the answers and read them back afterwards.
class FakeHost : public CQMissionHost {
 public:
  CQGameType* GameType() override { return game; }
  bool NetworkOn() override { return false; }
  int LoadSoundSet(const char* name) override {
    ++setLoads[name];
    return 1;
  }
  int ReleaseSoundSet(const char* name) override {
    ++setReleases[name];
    return 1;
  }
  QSound* FindSound(const char* name) override {
    auto it = sounds.find(name);
    return it == sounds.end() ? nullptr : it->second;
  }
  QSndVoice* PlaySound(QSound* sound, float) override {
    if (!sound) return nullptr;
    played.push_back(sound);
    // The voice is numbered by the length of the played list, so the third sound gets voice 3.
    // Clearing that list starts the numbers at 1 again and reuses earlier voices.
    QSndVoice* v = fakeVoice(static_cast<int>(played.size()));
    playing[v] = true;
    return v;
  }
  // The count comes first so that asking about an unknown or null voice adds no entry. A voice
  // plays until it is stopped or a test marks it silent.
  bool VoicePlaying(QSndVoice* voice) override { return playing.count(voice) && playing[voice]; }
  void StopVoice(QSndVoice* voice) override {
    playing[voice] = false;
    ++stops;
  }
  void OpenReaderArchive(const char* path) override { archives.push_back(path); }
  void SetReaderPath(const char* paths) override { readerPath = paths; }
  void AddReaderPath(const char* path) override { readerExtra = path; }
  QRdrNode* ReadFile(const char* name) override {
    if (worldText.empty() || std::string(name) != "world.qrd") return nullptr;
    return qRdrParseMemory(name, worldText.data(), worldText.size());
  }
  bool RunScript(const char* name) override {
    scripts.push_back(name);
    // Only names ending in .gs are refused, so other scripts still run while the database script
    // fails. The name was recorded above even when the answer is false.
    return !(failScript && std::string(name).size() > 3 && std::string(name).ends_with(".gs"));
  }
  void StartScene() override {}
  void StartTextures(const QTextureBudget&, bool) override {}
  void LoadPendingTextures() override {}
  void StopAllSounds() override {}
  bool BindScene() override {
    ++scenesBound;
    return true;
  }
  void FreeScene() override { ++scenesFreed; }
  bool StartAnimation(const char* name) override {
    animationsTried.push_back(name);
    // Any name other than the chosen one is refused, which makes the caller go on to its next
    // choice and leaves the order of its attempts in the list.
    return name == startAnimation;
  }
  bool CreatePlayerVehicle(const QMissionPlayerRecord&) override {
    ++vehicles;
    return true;
  }
  void DeletePlayerVehicle() override {
    // Stops at zero, so a delete without a vehicle does not push the count negative and hide a
    // later vehicle that was left over.
    if (vehicles > 0) --vehicles;
  }
  bool PlayerVehicleAlive() override { return vehicles > 0; }
  void DestroyPlayerTorso() override { ++torsos; }
  bool PlayerShowsHud() override { return true; }
  void ShowObjectivesPage() override { ++pagesShown; }
  void RebuildObjectivesPage() override { ++pageRebuilds; }
  void FadeTo(CQState* target) override { fades.push_back(target); }
  // The database's contents: each part counted while it is held; the parts in
  // missingContent are not there (and are freed all the same).
  bool LoadContent(QMissionContent what) override {
    contentLoads.push_back(what);
    // Counted as held even when the answer is false, because the caller frees a missing part too.
    // After a full unload each count should be back at 0.
    ++contentHeld[static_cast<int>(what)];
    return !(missingContent & MissionContentBit(what));
  }
  void FreeContent(QMissionContent what) override {
    contentFrees.push_back(what);
    --contentHeld[static_cast<int>(what)];
  }
  bool ReadPlayerRecord(QMissionPlayerRecord* out) override {
    if (!hasPlayer) return false;
    *out = player;
    return true;
  }

  // Every set loaded was released as often.
  bool setsBalanced() const {
    // Comparing sizes first catches a set that was released but never loaded, which the loop over
    // the loads would miss. Two loads against one release fail in the loop.
    if (setLoads.size() != setReleases.size()) return false;
    for (auto& [name, n] : setLoads) {
      auto it = setReleases.find(name);
      if (it == setReleases.end() || it->second != n) return false;
    }
    return true;
  }

  CQGameType* game = nullptr;
  std::map<std::string, int> setLoads, setReleases;
  std::map<std::string, QSound*> sounds;
  std::vector<QSound*> played;
  std::map<QSndVoice*, bool> playing;
  int stops = 0;
  std::vector<std::string> archives, scripts, animationsTried;
  std::string readerPath, readerExtra, worldText, startAnimation;
  bool failScript = false;
  int scenesBound = 0, scenesFreed = 0;
  int vehicles = 0, torsos = 0, pagesShown = 0, pageRebuilds = 0;
  std::vector<CQState*> fades;
  bool hasPlayer = true;
  QMissionPlayerRecord player;
  std::vector<QMissionContent> contentLoads, contentFrees;
  int contentHeld[kMissionContentKinds] = {};
  uint32_t missingContent = 0;
};

// The fake services and host installed; the mission object unloaded at the end.
class MissionObjectTest : public MissionTest {
 protected:
  void SetUp() override {
    MissionTest::SetUp();
    // Installed after the base fixture is ready, with the earlier host kept so that TearDown can
    // put it back.
    previousHost = MissionHostInstall(&host);
  }
  void TearDown() override {
    // The result is ignored, as many tests have already unloaded and get false here. The fake host
    // must still be installed, since the unloading calls go through it.
    gUnload.UnloadMission(true);
    // A database kept by UnloadMission(false) outlives its mission, and the call above may find no
    // mission to unload.
    if (gUnload.CurrentDatabase() != -1) gUnload.UnloadDatabase();
    gUnload.ReleaseSoundSets();
    // Put back before the host member is destroyed, so no pointer to it stays installed for the
    // next test.
    MissionHostInstall(previousHost);
    MissionTest::TearDown();
  }
  FakeHost host;
  CQMissionHost* previousHost = nullptr;
};

}  // namespace missiontest
