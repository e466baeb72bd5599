// The mobile field base in a loaded mission: the battle of c1, whose
// database script reads the generated field base's archive after its own
// scene, and a "mobilehq" record on a path net of its own. The base is made
// from the model by name, reads its entry of "vehicle.qrd", its arms' script
// and its animations, registers with the commander, stands still until the
// service is called, then drives along its net and folds its arms out,
// resting unfolded at the end of their script.
#include <cmath>
#include <fstream>
#include <string>

#include "FieldBase.h"
#include "battle_fixture.h"
#include "gcls.h"
#include "qeff.h"
#include "qent.h"

namespace {

using battletest::BattleLoad;

class FieldBaseInBattle : public BattleLoad {
 protected:
  void SetUp() override {
    BattleLoad::SetUp();
    if (HasFatalFailure()) return;
    // The operation's own script reads the field base's model after its scene.
    ASSERT_NE(trovtest::readFile(tree.game() / "c1.gs").find("GameQReadQBDFile qbd\\mobilehq.qbd\n"), std::string::npos);
    // The record goes in before the list's closing parenthesis.
    const std::filesystem::path aiv = tree.data() / "c1/qrdr/aipath/ia1/aiv.qrd";
    std::string records = trovtest::readFile(aiv);
    const size_t end = records.rfind(')');
    ASSERT_NE(end, std::string::npos);
    records.insert(end, "  mobilehq_01 (20 (1000.0 0.0 -760.0) 0.0 1)\n");
    std::ofstream(aiv, std::ios::trunc) << records;
    // Its path net: a loop ahead of it across the arena's flat middle.
    std::ofstream(aiv.parent_path() / "net_20.qrd", std::ios::trunc)
        << "(\n  version ( 105 )\n  name ( net_20 )\n"
           "  node_00 ( 0 ( 1000.0 0.0 -800.0 ) ( 1 ) )\n"
           "  node_01 ( 0 ( 1040.0 0.0 -800.0 ) ( 2 ) )\n"
           "  node_02 ( 0 ( 1040.0 0.0 -760.0 ) ( 0 ) )\n)\n";
  }
  void TearDown() override {
    gMfbCalled = 0;
    BattleLoad::TearDown();
  }
};

float distance(const float* a, const float* b) { return std::hypot(a[0] - b[0], a[2] - b[2]); }

TEST_F(FieldBaseInBattle, TheBaseLoadsFromItsModelAndDrivesWhenTheServiceIsCalled) {
  ASSERT_NO_FATAL_FAILURE(launchAsCampaign());
  auto* base = dynamic_cast<CQMobileFieldBase*>(qEntFindByName("mobilehq_01"));
  ASSERT_NE(base, nullptr);
  ASSERT_NE(base->node, nullptr);
  ASSERT_NE(base->controller, nullptr);
  ASSERT_NE(base->armsScript, nullptr) << "the arms' script mobilehq.qan was not found";
  for (gwNode* arm : base->armNodes) EXPECT_NE(arm, nullptr);
  EXPECT_EQ(MfbCommander().CountActive(), 1);
  // The dynamics of its entry, not the defaults: its mass and both lists.
  EXPECT_FLOAT_EQ(base->controller->params.mass, 30.0f);
  EXPECT_EQ(base->controller->collisionCount, 12);
  // Its destroy animation and the repair's effect are in the database's
  // animation file.
  EXPECT_NE(base->controller->params.destroyAnim, nullptr);
  EXPECT_NE(qEffAnimFindByName("mfbeffects"), nullptr);

  ASSERT_NE(base->Position(), nullptr);
  ASSERT_TRUE(playFrames(5));  // settled on the ground
  const float start[3] = {base->Position()[0], base->Position()[1], base->Position()[2]};
  ASSERT_TRUE(playFrames(30));
  EXPECT_LT(distance(base->Position(), start), 0.1f) << "the base drove without a call";

  gMfbCalled = 1;
  ASSERT_TRUE(playFrames(150));
  EXPECT_GT(distance(base->Position(), start), 2.0f) << "the called base did not drive";

  // The arms fold out at their speed and move their nodes.
  float restX = 0, restY = 0, restZ = 0;
  gwObject3DGetTranslate(base->armNodes[6], &restX, &restY, &restZ);
  base->armTarget = 1.0f;
  ASSERT_TRUE(playFrames(30));
  EXPECT_GT(base->armPosition, 0.1f);
  EXPECT_LT(base->armPosition, 0.3f);
  float x = 0, y = 0, z = 0;
  gwObject3DGetTranslate(base->armNodes[6], &x, &y, &z);
  EXPECT_GT(y, restY);  // the middle cover rises
  // Fully out, the parts rest on the script's last key, not back on its first.
  ASSERT_TRUE(playFrames(130));
  EXPECT_FLOAT_EQ(base->armPosition, 1.0f);
  gwObject3DGetTranslate(base->armNodes[6], &x, &y, &z);
  EXPECT_NEAR(y, restY + 1.2f, 0.01f);
  endMission();
}

}  // namespace
