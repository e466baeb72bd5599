// A staged mission for the objective, waynet, map and voice-cue tests: a
// manual clock, a player vehicle that is only an address, named objects,
// input states, and records of what was printed, queued and played.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "MissionServices.h"
#include "gcls.h"
#include "qloc.h"
#include "qrdr.h"
#include "trov_test.h"

namespace missiontest {

// Stand-ins that are only compared, never entered.
inline CQVehicle* fakeVehicle(int n) { return reinterpret_cast<CQVehicle*>(static_cast<uintptr_t>(0x1000 * n)); }
inline CQTargetable* fakeObject(int n) { return reinterpret_cast<CQTargetable*>(static_cast<uintptr_t>(0x100000 + 0x100 * n)); }
inline QSound* fakeSound(int n) { return reinterpret_cast<QSound*>(static_cast<uintptr_t>(0x200000 + 0x10 * n)); }
inline QSndVoice* fakeVoice(int n) { return reinterpret_cast<QSndVoice*>(static_cast<uintptr_t>(0x300000 + 0x10 * n)); }

struct VehicleInfo {
  uint32_t teamMask = 0;
  int enabled = 1;
  bool excluded = false;
  std::string displayName;
};

struct Object {
  QVec3 position{0, 0, 0};
  int enabled = 1;
  std::string displayName;
};

// A test sets the public fields to stage the answers, runs the code under test, then reads the
// logs. Fixtures may derive from it to replace single answers.
class FakeServices : public CQMissionServices {
 public:
  float Clock() override { return clock; }
  CQVehicle* PlayerVehicle() override { return player; }
  int GameType() override { return gameType; }
  bool CampaignAddPersistentName(const char* name) override {
    persisted.push_back(name);
    return true;
  }
  void QueueAnnouncerSound(QSound* sound, int priority) override { queued.push_back({sound, priority}); }
  QSound* DefaultObjectiveSound() override { return defaultSound; }
  void AddSalvage(const CQInventory*) override { ++salvageAdds; }
  // The name becomes a std::string key, so it must not be null. An unknown or removed name gives
  // null.
  CQTargetable* FindTargetable(const char* name) override {
    auto it = ids.find(name);
    return it == ids.end() ? nullptr : fakeObject(it->second);
  }
  CQWaynet* Waynet() override { return waynet; }
  void SetWaynet(CQWaynet* w) override { waynet = w; }
  std::vector<CQVehicle*> MissionVehicles() override {
    std::vector<CQVehicle*> out;
    for (auto& [v, info] : vehicles) out.push_back(v);
    return out;
  }
  // The count comes first because operator[] would insert an unknown vehicle, which
  // MissionVehicles would then list.
  bool VehicleExcludedFromObjectives(CQVehicle* v) override { return vehicles.count(v) && vehicles[v].excluded; }
  uint32_t VehicleEnemyMask(CQVehicle* v) override { return v == player ? playerEnemyMask : 0; }

  // Any non-null vehicle stands at the player's position; entries in the vehicles map hold no
  // place of their own.
  bool VehiclePosition(CQVehicle* v, QVec3* out) override {
    if (!v) return false;
    *out = playerPosition;
    return true;
  }
  bool VehicleForward(CQVehicle* v, QVec3* out) override {
    if (!v) return false;
    *out = playerForward;
    return true;
  }
  bool VehicleShowsHud(CQVehicle* v) override { return v && showsHud; }
  float VehicleHudSpeed(CQVehicle*) override { return hudSpeed; }
  int VehicleHeatWarning(CQVehicle*) override { return heat; }
  int VehicleCurrentWeapon(CQVehicle*) override { return currentWeapon; }
  int VehicleCurrentGroup(CQVehicle*) override { return currentGroup; }
  // The zone is written even when there is no target, so the pointer must be valid.
  CQTargetable* VehicleTarget(CQVehicle*, int* zone) override {
    *zone = targetZone;
    return currentTarget;
  }
  // An entry in the map wins over playerTeamMask, even for the player: adding the player with a
  // default VehicleInfo turns its mask from 2 into 0.
  uint32_t VehicleTeamMask(CQVehicle* v) override {
    if (vehicles.count(v)) return vehicles[v].teamMask;
    return v ? playerTeamMask : 0;
  }
  bool TargetablePosition(CQTargetable* o, QVec3* out) override {
    Object* obj = find(o);
    if (!obj) return false;
    *out = obj->position;
    return true;
  }
  // A vehicle can arrive here cast to a targetable, so the vehicles are compared by address before
  // the named objects. An unknown pointer counts as disabled.
  int TargetableEnabled(CQTargetable* o) override {
    for (auto& [v, info] : vehicles)
      if (reinterpret_cast<CQTargetable*>(v) == o) return info.enabled;
    Object* obj = find(o);
    return obj ? obj->enabled : 0;
  }
  // An empty name is answered as null. The text belongs to the stored entry and lasts only until
  // that entry's name changes or the entry goes.
  const char* TargetableDisplayName(CQTargetable* o) override {
    for (auto& [v, info] : vehicles)
      if (reinterpret_cast<CQTargetable*>(v) == o) return info.displayName.empty() ? nullptr : info.displayName.c_str();
    Object* obj = find(o);
    return obj && !obj->displayName.empty() ? obj->displayName.c_str() : nullptr;
  }

  int MfbCountAvailable() override { return mfbAvailable; }
  int MfbMode() override { return mfbMode; }
  void MfbDeploy(CQVehicle*) override { mfbLog.push_back("deploy"); }
  void MfbNextStep() override { mfbLog.push_back("next"); }
  bool MfbAccepts(CQVehicle*) override { return true; }
  // Shares one log with deploy and next, so a test can check their order; cue 2 is logged as
  // "cue2".
  void MfbPlayCue(int cue) override { mfbLog.push_back("cue" + std::to_string(cue)); }

  void HudPrint(float seconds, const char* text) override {
    // Any message asked to show for other than five seconds fails the running test.
    EXPECT_EQ(seconds, 5.0f);
    printed.push_back(text);
  }
  void HudObjectivesBuild() override { ++pageBuilds; }
  gwNode* HudAimNode() override { return aimNode; }
  bool HudHasWeapon(int weapon) override { return weapon == firingWeapon; }
  bool CameraForward(QVec3* out) override {
    *out = cameraForward;
    return true;
  }
  uint32_t ProjectPoint(const QVec3*, QVec3* screen) override {
    *screen = projected;
    return offScreen;
  }
  void DisplaySize(int* w, int* h) override {
    *w = 640;
    *h = 480;
  }
  // One key at most is down at a time; the default of -1 matches no key number from 0 up.
  int32_t KeyState(int32_t key) override { return key == keyDown ? 1 : 0; }
  int32_t JoyButtonState(int32_t b) override { return b == joyDown ? 1 : 0; }
  int32_t MouseButtonState(int32_t b) override { return b == mouseDown ? 1 : 0; }
  QSound* FindSound(const char* name) override {
    // Logged before the search, so names that find nothing are recorded too; the radio line tests
    // count and measure them.
    soundLookups.push_back(name);
    auto it = sounds.find(name);
    return it == sounds.end() ? nullptr : it->second;
  }
  QSndVoice* PlaySound(QSound* s, float volume) override {
    played.push_back({s, volume});
    // Numbered after the push, so the first voice is fakeVoice(1) and every play gets a different,
    // non-null voice. A null sound gets one too, so dropping it is left to the caller.
    return fakeVoice(static_cast<int>(played.size()));
  }
  QSndVoice* PlaySoundAt(QSound* s, float volume, const QVec3*) override { return PlaySound(s, volume); }
  void* SoundUserData(QSound* s) override {
    auto it = userData.find(s);
    return it == userData.end() ? nullptr : it->second;
  }
  bool GroundBelow(float x, float y, float z, gwDIHit* hit) override {
    // The probe is recorded even when there is no ground, so a test can check the height it
    // started from.
    groundQueries.push_back(QVec3{x, y, z});
    if (!hasGround) return false;
    if (hit) {
      *hit = gwDIHit{};
      hit->point.y = groundHeight;
    }
    return true;
  }

  // Adds a named object and answers its stand-in.
  CQTargetable* addObject(const std::string& name, Object o = {}) {
    int id = static_cast<int>(objects.size()) + 1;
    ids[name] = id;
    objects[id] = o;
    return fakeObject(id);
  }
  Object* object(const std::string& name) { return ids.count(name) ? &objects[ids[name]] : nullptr; }
  void removeObject(const std::string& name) { ids.erase(name); }

  float clock = 0.0f;
  CQVehicle* player = fakeVehicle(1);
  int gameType = 0;
  QVec3 playerPosition{0, 0, 0}, playerForward{0, 0, 1}, cameraForward{0, 0, 1};
  bool showsHud = true;
  float hudSpeed = 0.0f;
  int heat = 0, currentWeapon = -1, currentGroup = -1, targetZone = -1, firingWeapon = -1;
  CQTargetable* currentTarget = nullptr;
  uint32_t playerTeamMask = 1u << 1;
  uint32_t playerEnemyMask = 1u << 2;
  std::map<CQVehicle*, VehicleInfo> vehicles;
  gwNode* aimNode = nullptr;
  int32_t keyDown = -1, joyDown = -1, mouseDown = -1;
  QSound* defaultSound = nullptr;
  CQWaynet* waynet = nullptr;
  int mfbAvailable = 0, mfbMode = 0;
  std::vector<std::string> mfbLog;
  QVec3 projected{0, 0, 0};
  uint32_t offScreen = 0;
  bool hasGround = false;
  float groundHeight = 0.0f;
  std::vector<QVec3> groundQueries;

  std::vector<std::string> printed, persisted, soundLookups;
  std::vector<std::pair<QSound*, int>> queued;
  std::vector<std::pair<QSound*, float>> played;
  std::map<std::string, QSound*> sounds;
  std::map<QSound*, void*> userData;
  int salvageAdds = 0, pageBuilds = 0;

 private:
  Object* find(CQTargetable* o) {
    for (auto& [name, id] : ids)
      if (fakeObject(id) == o) return &objects[id];
    return nullptr;
  }
  std::map<std::string, int> ids;
  std::map<int, Object> objects;
};

// Installs the fake services (and the message library) for a test.
class MissionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform = std::make_unique<trovtest::PlatformScope>();
    ASSERT_EQ(qLocLoadLibrary("trov3Msg.dll"), 1);
    // A derived fixture may install its own services after this; TearDown still puts back what was
    // there before the test.
    previous = MissionServicesInstall(&fake);
  }
  void TearDown() override {
    // Derived fixtures release what they hold before calling this, while their services are still
    // installed, as the map images need.
    for (QRdrNode* t : trees) qRdrFree(t);
    MissionServicesInstall(previous);
    qLocFreeLibrary();
    platform.reset();
  }
  // A reader tree from text, freed at the end of the test.
  QRdrNode* parse(const std::string& text) {
    QRdrNode* t = qRdrParseMemory("test.qrd", text.data(), text.size());
    // A parse error fails the test but does not stop it, so the caller can still receive null.
    EXPECT_NE(t, nullptr) << qRdrLastError();
    if (t) trees.push_back(t);
    return t;
  }

  FakeServices fake;
  CQMissionServices* previous = nullptr;
  std::unique_ptr<trovtest::PlatformScope> platform;
  std::vector<QRdrNode*> trees;
};

}  // namespace missiontest
