// Field-base tests: bases on test models in a level world, a repair station
// network built in the test, and a host that records cues, prints, cameras
// and repairs and answers from a manual clock.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "../veh_basic/veh_basic_support.h"
#include "FieldBase.h"
#include "Valve.h"
#include "Waynet.h"
#include "qutl_misc.h"

namespace mfbtest {

struct FakeHost : CQMfbHost {
  float now = 0.0f;
  int32_t frames = 0;
  int gameType = kGameSandbox;
  int campaignCount = -1;
  CQInventory* stock = nullptr;
  CQInventory* lost = nullptr;
  CQWaynet* net = nullptr;
  int releases = 0;
  std::vector<std::string> cues;
  std::vector<std::string> printed;
  std::map<const CQTargetable*, QVec3> where;
  std::set<const CQVehicle*> shut;
  std::set<const CQVehicle*> remote;
  std::set<const CQVehicle*> held;
  CQVehicle* player = nullptr;
  CQVehicle* followed = nullptr;
  int camera = 1;
  int previousCamera = 2;
  std::vector<CQVehicle*> repaired;
  std::vector<CQVehicle*> poweredUp;
  CQTargetable* nearTrov = nullptr;
  bool hasBay = true;
  std::vector<std::string> bayStarts;
  std::vector<int> sent;

  float MissionTime() override { return now; }
  int32_t PresentedFrames() override { return frames; }
  int GameType() override { return gameType; }
  int CampaignBaseCount() override { return campaignCount; }
  void SetCampaignBaseCount(int n) override { campaignCount = n; }
  CQInventory* CampaignStock() override { return stock; }
  CQInventory* CampaignLost() override { return lost; }
  float damageFactor = 1.0f;
  float PlayerSideDamageFactor() override { return damageFactor; }
  CQWaynet* Stations() override { return net; }
  void ReleaseStations() override { ++releases; }
  QSound* FindCue(const char*) override { return nullptr; }
  void PlayCue(QSound*, int cue) override { cues.push_back(MfbCueName(cue)); }
  void Print(const char* text) override { printed.emplace_back(text); }
  CQVehicle* PlayerVehicle() override { return player; }
  CQVehicle* FollowedVehicle() override { return followed; }
  int CurrentCamera() override { return camera; }
  void SelectCamera(int index) override { camera = index; }
  void SelectPreviousCamera() override { camera = previousCamera; }
  bool IsShutDown(CQVehicle* v) override { return shut.count(v) != 0; }
  bool IsRemote(CQVehicle* v) override { return remote.count(v) != 0; }
  bool Position(CQTargetable* object, QVec3* out) override {
    auto it = where.find(object);
    if (it != where.end()) {
      *out = it->second;
      return true;
    }
    return CQMfbHost::Position(object, out);
  }
  void PlaceAt(CQVehicle* v, const QVec3& p) override { where[v] = p; }
  void Repair(CQVehicle* v) override { repaired.push_back(v); }
  void HoldShutdown(CQVehicle* v, bool on) override {
    if (on) {
      held.insert(v);
    } else {
      held.erase(v);
    }
  }
  void PowerUp(CQVehicle* v) override {
    poweredUp.push_back(v);
    shut.erase(v);
  }
  CQTargetable* NearbyTrov(CQVehicle*, float) override { return nearTrov; }
  bool StartBayAnimation(const char* station, bool notify) override {
    if (!hasBay) return false;
    bayStarts.push_back(std::string(station) + (notify ? "+done" : ""));
    return true;
  }
  void SendMfbCommand(int index) override { sent.push_back(index); }
};

class FieldBaseTest : public vehtest::VehicleTest {
 protected:
  void SetUp() override {
    VehicleTest::SetUp();
    newWorld();
    floor(-400, -400, 400, 400, 0.0f);
    MfbSetHost(&host);
    qUtlSeedRand(1);
  }
  void TearDown() override {
    bases.clear();
    MfbCommander().Reset();
    MfbSetHost(nullptr);
    delete stations;
    ValveDeleteAll();
    VehicleTest::TearDown();
  }
  // The commander starts over for a mission of the current game type.
  void reset() { MfbCommander().Reset(); }

  // A base on its own model at the position, facing away from the origin's
  // station (it backs onto it).
  CQMobileFieldBase* base(const char* name, const QVec3& at) {
    auto* c = new vehtest::DriveController;
    auto* b = new CQMobileFieldBase(c, model(name));
    bases.emplace_back(b);
    vehtest::Tree t("");
    EXPECT_TRUE(b->ReadDynamics(t.root, name, "mobilehq"));
    c->SetupModel();
    c->ResetState();
    QVec3 away{at.x, 0, at.z};
    const float heading = std::atan2(-away.x, -away.z) + 3.14159265f;
    b->SetPlacement(&at, heading);
    return b;
  }
  // Three bases at the approach distance round a station at the origin.
  void threeBases(int count = 3) {
    const QVec3 at[3] = {{0, 2, 45.4f}, {39.3f, 2, -22.7f}, {-39.3f, 2, -22.7f}};
    const char* names[3] = {"mfb_alder", "mfb_brisk", "mfb_corran"};
    for (int i = 0; i < count; ++i) base(names[i], at[i]);
  }
  // A station network of the named stations at the positions.
  CQNavPoint* station(const char* label, const QVec3& at, bool fixedBay = false) {
    if (!stations) {
      stations = new CQMcbWaynet("mcbwaynet", 7);
      host.net = stations;
    }
    auto* n = new CQNavPoint(label, label, &at, nullptr, 0, true, false, fixedBay, false, false, true);
    n->fixed = fixedBay ? 1 : 0;
    stations->AddNav(n);
    return n;
  }
  // One frame of the mission: the clock, the commander, then every base.
  void frame(float dt = vehtest::kDt) {
    host.now += dt;
    ++host.frames;
    MfbCommander().Update(dt);
    for (auto& b : bases) b->Update(dt);
  }
  int front() const { return MfbCommander().FrontIndex(); }
  static void setValve(const char* name, int v) {
    if (CQValve* valve = CQValve::Find(name)) valve->SetValue(v);
  }

  FakeHost host;
  CQMcbWaynet* stations = nullptr;
  std::vector<std::unique_ptr<CQMobileFieldBase>> bases;
};

}  // namespace mfbtest
