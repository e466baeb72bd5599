// Type data with a mission's animation file loaded: the effect names of
// single-player and multiplayer games, footstep effects with the soil
// fallback, and canned effects whose copied roots are freed at mission end.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../../gameq/qEffect/anim_support.h"
#include "Detail.h"
#include "GameState.h"
#include "TrovData.h"
#include "TrovDefinition.h"
#include "TrovLib.h"
#include "motion_support.h"
#include "type_data_support.h"
#include "qutl_sys.h"

namespace {

// One index picks the chassis name, its definition slot and the type data acquired, so these have
// to agree.
constexpr int kChassis = 4;

// Sets up a vehicle library and motion scripts so that a chassis can be acquired, then a fresh
// scene in which each test loads its own effects. Effects must be loaded before acquire(), because
// the type data looks them up while it is being set up.
class TypeDataEffects : public animtest::AnimTest {
 protected:
  void SetUp() override {
    AnimTest::SetUp();
    qSysSetRegistryPath("Halcyra", "Trovlancer 3 EP1", "1.0");
    ASSERT_EQ(DetailInit(nullptr), 1);
    name = TrovLibGetChassisName(kChassis);
    // The scripts, the model and most of the effects are named after the chassis, so its name is
    // fetched first.
    motiontest::writeScripts(tree, name);
    qSIScriptPaths = qUtlPathListNew("anims");
    // The vehicle library first; the scene is then started again for the effects.
    gwNode* field = gwWorldNew();
    gwNodeSetName(field, "field");
    gwWorldSetExtents(field, 100, -100);
    gwWorldSetPartition(field, 50, -50);
    gwNode* model = gwObject3DNew();
    gwNodeSetName(model, ("trov_" + name + ".flt").c_str());
    gwWorldAddChild(field, model);
    gwSceneUpdate();
    // The library tool reads this archive, so it has to be written before makeVehicleLibrary runs.
    ASSERT_EQ(gClsWriteArchive("scene.qbd"), 0);
    typedatatest::makeVehicleLibrary(tree);
    qEffShutdown();
    gClsSceneFree();
    gModStop();
    ASSERT_EQ(gModStart(), 0);
    // Loaded only after the restart, since the scene that was freed above must not take the
    // library's models with it.
    ASSERT_TRUE(TrovLibLoad());
    qEffInit();
    world = gwWorldNew();
    gwNodeSetName(world, "World");
    qEffAnimSetWorld(world);
  }
  // Runs even when SetUp stopped at a failed assertion, which is why the path list is tested
  // before it is freed. Type data goes before the library, because it points at the library's
  // models.
  void TearDown() override {
    CQTrovData::FreeAll();
    // The hook is static and would otherwise carry a test's game type into the next test.
    CQTrovData::gameType = GameTypeId;
    TrovLibUnload();
    if (qSIScriptPaths) qSIScriptPaths = qUtlPathListFree(qSIScriptPaths);
    qSysFreeSettings();
    AnimTest::TearDown();
  }
  // One empty animation per name, each on a root node of its own.
  void effects(const std::vector<std::string>& names) {
    // For the single name ejector the text becomes ANIMATIONS ( ( NAME "ejector" ROOT "Root0"
    // OBJECT "Root0" ) ). The numbering starts again at Root0 with each call.
    std::string text = "ANIMATIONS (";
    int i = 0;
    for (const std::string& n : names) {
      const std::string root = "Root" + std::to_string(i++);
      node(root.c_str());
      text += " ( NAME \"" + n + "\" ROOT \"" + root + "\" OBJECT \"" + root + "\" )";
    }
    ASSERT_EQ(load(text + " )"), 0);
  }
  void define(const std::string& text) { typedatatest::defineChassis(kChassis, text); }
  CQTrovData* acquire() { return typedatatest::acquireQuiet(kChassis); }
  // Counts the live nodes of that name; entries marked removed, or without a node, are passed
  // over.
  int named(const char* n) {
    int count = 0;
    for (gwListEntry* e = gwListFirst(kGwListAll); e; e = e->next)
      count += !e->removed && e->node && std::string(e->node->name) == n;
    return count;
  }
  std::string name;
};

TEST_F(TypeDataEffects, MultiplayerAndInstantActionUseTheMNames) {
  // Some names exist in both forms, and the back effect only in its m form, so a plain game must
  // find nothing for it. The landing, splash and cockpit effects have no m form and are expected
  // in every game.
  effects({name + "_disable", name + "_mdisable", name + "_back_mdisable", name + "_larm_destroy",
           name + "_larm_mdestroy", name + "_rthigh_stub", name + "_rthigh_mstub", name + "_landing_effects",
           "trov_splash", "nuke_splash", "cpit_effects_explosion"});
  define("nothing 0");
  // Static, so that the lambda can read it without a capture.
  static int current = 0;
  CQTrovData::gameType = [] { return current; };
  struct Case {
    int game;
    bool m;
  } cases[] = {{kGameSandbox, false}, {kGameCampaign, false}, {kGameInstantAction, true}, {kGameMultiplayer, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.game);
    current = c.game;
    // The names are chosen during set-up, so each game type needs type data built anew. The
    // release at the end of a round makes that possible.
    CQTrovData* d = acquire();
    ASSERT_NE(d, nullptr);
    auto find = [&](const std::string& plain, const std::string& m) {
      return qEffAnimFindByName((name + (c.m ? m : plain)).c_str());
    };
    EXPECT_EQ(d->deathEffects[0], find("_disable", "_mdisable"));
    EXPECT_NE(d->deathEffects[0], nullptr);
    EXPECT_EQ(d->deathEffects[3], find("_back_disable", "_back_mdisable"));
    EXPECT_EQ(d->limbEffects[0], find("_larm_destroy", "_larm_mdestroy"));
    EXPECT_EQ(d->limbEffects[11], find("_rthigh_stub", "_rthigh_mstub"));
    EXPECT_EQ(d->limbEffects[1], nullptr);
    EXPECT_EQ(d->landingEffect, qEffAnimFindByName((name + "_landing_effects").c_str()));
    EXPECT_NE(d->splashEffect, nullptr);
    EXPECT_NE(d->waterDeathEffect, nullptr);
    EXPECT_NE(d->cockpitExplosion, nullptr);
    // In multiplayer the last release keeps the type data, so it has to be freed explicitly.
    if (c.game == kGameMultiplayer) {
      EXPECT_FALSE(d->Release());
      CQTrovData::FreeAll();
    } else {
      EXPECT_TRUE(d->Release());
    }
  }
}

TEST_F(TypeDataEffects, FootstepEffectsKeepTheirOwnAndFallBackPerMissing) {
  // Snow has both a chassis effect and a soil effect, grass only the soil one, mud only the
  // chassis one, and surface 3 has neither.
  effects({name + "Snow", "soilSnow", "soilGrass", name + "Mud"});
  define("nothing 0");
  CQTrovData* d = acquire();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->footsteps[6].effect, qEffAnimFindByName((name + "Snow").c_str())) << "the type's own stays";
  EXPECT_EQ(d->footsteps[2].effect, qEffAnimFindByName("soilGrass"));
  EXPECT_EQ(d->footsteps[4].effect, qEffAnimFindByName((name + "Mud").c_str()));
  EXPECT_EQ(d->footsteps[3].effect, nullptr);
}

TEST_F(TypeDataEffects, CannedEffectsCopyTheirRootUntilMissionEnd) {
  effects({"ejector"});
  // The eject effect is loaded and has an offset. The narc entry names an effect that was not
  // loaded, so its slot stays null and starting it gives null.
  define("animations (canned (eject (\"ejector\" ofs (0 2 0)) narc (\"nothing\")))");
  CQTrovData* d = acquire();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->canned[kTrovCannedEject].effect, qEffAnimFindByName("ejector"));
  EXPECT_FLOAT_EQ(d->canned[kTrovCannedEject].offset.y, 2.0f);
  EXPECT_EQ(d->canned[kTrovCannedNarc].effect, nullptr);
  EXPECT_EQ(d->StartCannedEffect(kTrovCannedNarc, nullptr, QVec3{}, QVec3{}), nullptr);
  EXPECT_EQ(d->StartCannedEffect(7, nullptr, QVec3{}, QVec3{}), nullptr);
  EXPECT_EQ(named("Root0"), 1);
  EXPECT_NE(d->StartCannedEffect(kTrovCannedEject, nullptr, QVec3{1, 0, 0}, QVec3{}), nullptr);
  EXPECT_NE(d->StartCannedEffect(kTrovCannedEject, nullptr, QVec3{}, QVec3{}), nullptr);
  // The original and one copy for each of the two starts.
  EXPECT_EQ(named("Root0"), 3) << "each start copies the root";
  // Frees the copies but leaves the original root, so the count returns to 1.
  CQTrovData::FreeAnimationCache();
  EXPECT_EQ(named("Root0"), 1);
  // The loader looks the canned effects up again for the next mission.
  d->canned[kTrovCannedEject] = CQCannedEffect{};
  CQTrovData::LoadAllAnimations();
  EXPECT_EQ(d->canned[kTrovCannedEject].effect, qEffAnimFindByName("ejector"));
}

}  // namespace
