// The fixture missions with the player's real Trov: the generated walker, its
// definition and its gaits written into the game tree as the chassis the
// database's vehicle library holds, a pilot, and the host making the vehicle.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "../trov/motion_support.h"
#include "../trov/type_data_support.h"
#include "Pilot.h"
#include "Trov.h"
#include "TrovController.h"
#include "TrovData.h"
#include "TrovLib.h"
#include "mission_harness.h"
#include "si_script.h"
#include "qutl_path.h"
#include "walker.h"

namespace missionharness {

class PlayerTrovRun : public MissionRun {
 protected:
  // The first vehicle slot of every game type names this chassis.
  static constexpr int kChassis = 5;

  void SetUp() override {
    MissionRun::SetUp();
    if (HasFatalFailure()) return;
    const std::string name = TrovLibGetChassisName(kChassis);
    motiontest::writeScripts(tree, name);
    qSIScriptPaths = qUtlPathListNew("anims");
    trovgen::BuildWalkerWorld(name);
    ASSERT_EQ(gClsWriteArchive("scene.qbd"), 0);
    gClsSceneFree();
    typedatatest::makeVehicleLibrary(tree);
    // Each database load opens the library and reads the definition anew.
    tree.write("data/common/qrdr/trovs/dfn_" + name + ".qrd", trovgen::WalkerDefinition(name));
    CurrentPilot = &pilot;
    host.realVehicle = true;
  }
  void TearDown() override {
    engine.Close();  // unloads the mission and with it the player's Trov
    CurrentPilot = nullptr;
    CQPlayerTrovController::Destroy();
    CQTrovData::FreeAll();
    TrovLibUnload();
    if (qSIScriptPaths) qSIScriptPaths = qUtlPathListFree(qSIScriptPaths);
    qUtlPathListFreeDefault();
    HeadlessTest::TearDown();
  }
  // The player's Trov while the mission runs.
  static CQTrov* Player() { return CurrentPilot ? CurrentPilot->GetVehicle() : nullptr; }

  CQPilot pilot{"Orlen Vasque"};
};

}  // namespace missionharness
