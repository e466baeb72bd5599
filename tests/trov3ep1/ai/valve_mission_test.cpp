// A small mission's valve file at work: one valve whose change starts an
// animation in the scene, switches an AI pilot's scanning and, at a later
// value, aborts the mission.
#include <gtest/gtest.h>

#include "../../gameq/qEffect/anim_support.h"
#include "../vehicles/objects_support.h"
#include "AiReport.h"
#include "Mission.h"
#include "ValveFile.h"
#include "valve_support.h"
#include "qent.h"

namespace {

using valvetest::AiController;

class ValveMission : public animtest::AnimTest {
 protected:
  void TearDown() override {
    ValveDeleteAll();
    qEntDeleteAll();
    animtest::AnimTest::TearDown();
  }
};

TEST_F(ValveMission, AValveStartsAnAnimationSwitchesScanningAndAborts) {
  gwNode* door = node("Door");
  // The door moves 1 along x when its animation starts.
  ASSERT_EQ(load(animtest::oneSequence("(7 1 0.0 (u8 12 1) (f 16 1.0 0.0 0.0) (i16 28 -100) (i16 30 0))")), 0);
  auto* grunt = new objtest::Vehicle(0);
  grunt->Bind("grunt");
  AiController brain(grunt);
  grunt->controller = &brain;
  brain.params.block.scanOnAim = 0;

  std::vector<std::string> reports;
  AiDataSetReportSink([](const char* text, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(text); },
                      &reports);
  const std::string text = "(alarm (animation (door 2) scan_aim (grunt 1 2) missionabort 3))";
  ValveFile().AdoptTree(qRdrParseMemory("valves", text.data(), text.size()));
  ValveFileLoad();
  AiDataSetReportSink(nullptr, nullptr);
  EXPECT_TRUE(reports.empty()) << reports.front();

  CQValve* alarm = CQValve::Find("alarm");
  ASSERT_NE(alarm, nullptr);
  alarm->SetValue(1);
  frame(2);
  EXPECT_FLOAT_EQ(at(door).x, 0.0f);
  EXPECT_EQ(brain.params.block.scanOnAim, 0);
  alarm->SetValue(2);
  frame(2);
  EXPECT_FLOAT_EQ(at(door).x, 1.0f);
  EXPECT_EQ(brain.params.block.scanOnAim, 1);

  // The abort is the mission's: the valve's last action calls it at value 3.
  CQValveActionList* list = alarm->listener ? alarm->listener->AsList() : nullptr;
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->actions.size(), 3u);
  auto* abort = dynamic_cast<CQValveMissionAction*>(list->actions[2]);
  ASSERT_NE(abort, nullptr);
  EXPECT_EQ(abort->op, &MissionValveAbort);
  static int aborts = 0;
  abort->op = [] { ++aborts; };
  alarm->SetValue(3);
  EXPECT_EQ(aborts, 1);
  alarm->SetValue(2);
  EXPECT_EQ(aborts, 1);
}

}  // namespace
