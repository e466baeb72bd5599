// Type data over a vehicle library written in the test and generated motion
// scripts: acquire and release (failed set-up, multiplayer), the gait table
// a definition cannot move, motions and one-shots with their fallbacks, the
// step aligned to the walk, footsteps and low object detail.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "../../gameq/qClass/scene_support.h"
#include "Detail.h"
#include "GameState.h"
#include "TrovAnim.h"
#include "TrovData.h"
#include "TrovDefinition.h"
#include "TrovLib.h"
#include "motion_support.h"
#include "type_data_support.h"
#include "plat_sound_test.h"
#include "qrdr.h"
#include "qsnd.h"
#include "qsnd_internal.h"
#include "qutl_sys.h"
#include "sound_set.h"
#include "wave_support.h"

namespace {

// The model names, the definition slot and the acquired type data all follow from this index.
constexpr int kChassis = 4;

// Leaves the vehicle library to each test, which chooses the models, scripts and definition it
// needs. They must all be in place before acquire(), since that is when type data is set up.
class TypeData : public scenetest::StoredSceneTest {
 protected:
  void SetUp() override {
    StoredSceneTest::SetUp();
    qSysSetRegistryPath("Halcyra", "Trovlancer 3 EP1", "1.0");
    ASSERT_EQ(DetailInit(nullptr), 1);
    name = TrovLibGetChassisName(kChassis);
    std::filesystem::create_directories(tree.game() / "anims");
    qSIScriptPaths = qUtlPathListNew("anims");
  }
  // Type data is freed before the library is unloaded because its model levels are the library's
  // own nodes. The sound state is reset only if the test opened a sound set.
  void TearDown() override {
    CQTrovData::FreeAll();
    // Puts back the real game type query, which some tests replace with a lambda.
    CQTrovData::gameType = GameTypeId;
    TrovLibUnload();
    if (qSIScriptPaths) qSIScriptPaths = qUtlPathListFree(qSIScriptPaths);
    if (sounds) {
      qsndTestForget();
    }
    qSysFreeSettings();
    qRdrShutdownPaths();
    qUtlPathListFreeDefault();
    StoredSceneTest::TearDown();
  }

  // The chassis's two model levels in the vehicle library (or none), each a
  // group holding a body that holds a hull; a cockpit model when asked.
  void library(bool models, bool cockpit = false) {
    freshScene();  // nothing of an earlier library stays
    gwNode* world = gwWorldNew();
    gwNodeSetName(world, "field");
    gwWorldSetExtents(world, 100, -100);
    gwWorldSetPartition(world, 50, -50);
    // A model of another name is always present, so a library without this chassis's models still
    // has something in it.
    gwWorldAddChild(world, boxNode("trov_other.flt", 0, 0, 0, 1, 1, 1));
    if (models) {
      // The empty suffix gives the full model and _1 the second level; the same suffix ends the
      // names of the body and hull, so tests can tell which level a copy came from.
      for (const std::string level : {"", "_1"}) {
        gwNode* top = group(("trov_" + name + level + ".flt").c_str());
        gwNode* body = boxNode(("body" + level).c_str(), 0, 0, 0, 1, 1, 1);
        gwObject3DAddChild(body, boxNode(("hull" + level).c_str(), 0, 0, 0, 1, 2, 1));
        gwObject3DAddChild(top, body);
        gwWorldAddChild(world, top);
      }
    }
    // The cockpit model stands at a height of 3, so that ModelCopiesAndTheHudCage can see whether
    // the cage was moved to its parent's origin.
    if (cockpit) gwWorldAddChild(world, boxNode(("trov_" + name + "_hud.flt").c_str(), 0, 0, 0, 1, 1, 1, 0, 3, 0));
    gwSceneUpdate();
    ASSERT_EQ(gClsWriteArchive("scene.qbd"), 0);
    typedatatest::makeVehicleLibrary(tree);
    // The scene is emptied again so that the models found afterwards can only come from the
    // library.
    freshScene();
    ASSERT_TRUE(TrovLibLoad());
  }
  void define(const std::string& text) { typedatatest::defineChassis(kChassis, text); }
  // Library, definition and scripts of a chassis that sets up.
  void chassis(const std::string& definition = "nothing 0", const std::vector<std::string>& without = {}) {
    // Names listed in without get no script, which is how a test leaves out a single motion.
    motiontest::writeScripts(tree, name, gaitgen::LegGeometry{}, without);
    library(true);
    define(definition);
  }
  CQTrovData* acquire() { return typedatatest::acquireQuiet(kChassis); }
  // The flag tells TearDown that there is sound state to reset.
  void withSounds(const std::vector<std::string>& names) {
    sounds = true;
    trovtest::openSoundSet(tree, names);
  }

  std::string name;
  bool sounds = false;
};

// The key at or just before the first step marker. With 60 keys a phase of 0.5 gives 0.5 * 59 =
// 29.5, so key 29. Results of two motions compare only if their key counts match. The motion's
// time is changed.
int markerKey(CQTrovBodyMotion* m) {
  m->SetTime(m->stepMarkers[0], true);
  return static_cast<int>(std::floor(m->phase * static_cast<float>(m->frameCount - 1)));
}

TEST_F(TypeData, AFailedSetUpStaysListedAndCountsNoUse) {
  struct Case {
    const char* what;
    bool models, definition;
  } cases[] = {{"no model", false, true}, {"no definition", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    motiontest::writeScripts(tree, name);
    library(c.models);
    if (c.definition) define("nothing 0");
    // Repeated attempts must neither add entries nor raise the use count.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(acquire(), nullptr);
    ASSERT_EQ(CQTrovData::All().size(), 1u);
    CQTrovData* failed = CQTrovData::All()[0];
    EXPECT_FALSE(failed->valid);
    EXPECT_EQ(failed->useCount, 0) << "nobody holds it, so nothing is left to release";
    EXPECT_EQ(failed->GetHud(), nullptr);
    // A failed entry is in the list, yet a plain lookup does not return it.
    EXPECT_EQ(CQTrovData::Acquire(kChassis, false), nullptr);
    EXPECT_EQ(CQTrovData::All().size(), 1u) << "not set up again";
    CQTrovData::FreeAll();
    EXPECT_TRUE(CQTrovData::All().empty());
    // The second round expects no definition at all, so the one defined in the first round must
    // not outlive it.
    TrovLibUnload();
  }
}

TEST_F(TypeData, ReleaseDeletesOutsideMultiplayerOnly) {
  chassis();
  EXPECT_EQ(CQTrovData::Acquire(kChassis, false), nullptr) << "not created without create";
  EXPECT_TRUE(CQTrovData::All().empty());
  struct Case {
    int gameType;
    bool deleted;
  } cases[] = {{kGameCampaign, true}, {kGameInstantAction, true}, {kGameMultiplayer, false}};
  // Static, so that the capture-free lambda below can read the current case.
  static int current = 0;
  CQTrovData::gameType = [] { return current; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gameType);
    current = c.gameType;
    CQTrovData* a = acquire();
    ASSERT_NE(a, nullptr);
    // Finding existing type data counts as a use too, so two releases are needed.
    EXPECT_EQ(CQTrovData::Acquire(kChassis, false), a);
    EXPECT_EQ(a->useCount, 2);
    EXPECT_FALSE(a->Release());
    EXPECT_EQ(a->useCount, 1);
    // Where this returns true the object is gone, so a is not touched again in that round.
    EXPECT_EQ(a->Release(), c.deleted);
    if (!c.deleted) {
      ASSERT_EQ(CQTrovData::All().size(), 1u);
      EXPECT_EQ(a->useCount, 0);
      // Type data kept at a count of 0 is still valid, and a lookup without create takes it back
      // into use.
      EXPECT_EQ(CQTrovData::Acquire(kChassis, false), a) << "found again";
      EXPECT_EQ(a->useCount, 1);
      CQTrovData::FreeAll();
    }
    EXPECT_TRUE(CQTrovData::All().empty());
  }
}

TEST_F(TypeData, TheGaitTableKeepsItsFixedValuesAndReportsDisorder) {
  // Each row gives the resulting table for one definition. The step range, the maximum of stand
  // and the minimum of walk stay fixed: asking for stand 0.005 to 0.9 yields 0.005 to 0.01. Both
  // ends of trot and run follow the definition. A report is expected when a minimum exceeds its
  // own maximum, or when a gait ends before the next begins, as with walk ending at 0.3 and trot
  // starting at 0.35.
  struct Case {
    const char* motion;
    CQGaitRange stand, step, walk, trot, run;
    std::vector<std::string> reports;
  } cases[] = {
      {"(step (trans (0.2 0.3)))", {0, 0.01f}, {0, 0.05f}, {0.02f, 0.45f}, {0.41f, 0.85f}, {0.75f, 1.0f}, {}},
      {"(walk (trans (0.3 0.5)) stand (trans (0.005 0.9)))",
       {0.005f, 0.01f}, {0, 0.05f}, {0.02f, 0.5f}, {0.41f, 0.85f}, {0.75f, 1.0f}, {}},
      {"(stand (trans (0.5 0.9)))",
       {0.5f, 0.01f}, {0, 0.05f}, {0.02f, 0.45f}, {0.41f, 0.85f}, {0.75f, 1.0f},
       {"AnimTransition ( NAME ): [stand]  min = 0.500 > max = 0.010"}},
      {"(walk (trans (0.1 0.3)) trot (trans (0.35 0.8)))",
       {0, 0.01f}, {0, 0.05f}, {0.02f, 0.3f}, {0.35f, 0.8f}, {0.75f, 1.0f},
       {"AnimTransition ( NAME ): [walk max = 0.300] < [trot max = 0.350]"}},
      {"(run (trans (0.9 0.8)))",
       {0, 0.01f}, {0, 0.05f}, {0.02f, 0.45f}, {0.41f, 0.85f}, {0.9f, 0.8f},
       {"AnimTransition ( NAME ): [trot max = 0.850] < [run max = 0.900]",
        "AnimTransition ( NAME ): [run]  min = 0.900 > max = 0.800"}},
  };
  motiontest::writeScripts(tree, name);
  library(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.motion);
    // Replaces the previous round's definition, which is possible because that round released its
    // type data.
    define(std::string("animations (motion ") + c.motion + ")");
    CQTrovData* d = acquire();
    ASSERT_NE(d, nullptr);
    const CQGaitRange* want[] = {&c.stand, &c.step, &c.walk, &c.trot, &c.run};
    // The table is read by offset from stand, so the five gait constants must stay consecutive and
    // in this order.
    for (int g = 0; g < 5; ++g) {
      EXPECT_FLOAT_EQ(d->gaits[kTrovMotionStand + g].min, want[g]->min) << g;
      EXPECT_FLOAT_EQ(d->gaits[kTrovMotionStand + g].max, want[g]->max) << g;
    }
    std::vector<std::string> expected;
    // Every expected report has to contain NAME, since replace would throw if find came back
    // empty-handed. The loop copies each string and leaves the table as it is.
    for (std::string r : c.reports) expected.push_back(r.replace(r.find("NAME"), 4, name));
    // Compares the order as well: the gap before a gait is reported ahead of its own reversed
    // range.
    EXPECT_EQ(d->gaitReports, expected);
    EXPECT_FLOAT_EQ(d->gaits[kTrovMotionLimp].max, 0.0f);
    EXPECT_TRUE(d->Release());
  }
}

TEST_F(TypeData, MotionsOneShotsAndTheStepAlignedToTheWalk) {
  // Only trot gets a script of its own name; the other gaits use the scripts named after the
  // chassis.
  chassis("animations (motion (trot (anim \"" + std::string("custom_trot") + "\")))");
  // Written after the definition but before acquire(), which is when the scripts are read.
  tree.write("game/anims/custom_trot.qan", gaitgen::GaitText(gaitgen::LegGeometry{}, gaitgen::GaitShapes({})[3]));
  CQTrovData* d = acquire();
  ASSERT_NE(d, nullptr);
  for (int i = 0; i <= kTrovMotionRun; ++i) {
    ASSERT_NE(d->motions[i], nullptr) << i;
    EXPECT_EQ(d->motions[i]->frameCount, 60u) << i;
  }
  EXPECT_STREQ(d->motions[kTrovMotionTrot]->name, "custom_trot");
  // The slots after run stay empty, and asking for a jump motion gives null as well.
  for (int i = kTrovMotionRun + 1; i < kTrovMotionCount; ++i) EXPECT_EQ(d->motions[i], nullptr) << i;
  EXPECT_EQ(d->CreateMotion(kTrovMotionJump), nullptr);
  EXPECT_EQ(d->motions[kTrovMotionStand]->hip->third, nullptr) << "standing does not move the hip";
  EXPECT_EQ(d->motions[kTrovMotionStep]->hip->third, nullptr);
  EXPECT_EQ(d->motions[kTrovMotionLimp]->nominalSpeed, 13.0f);
  // The second limp limps on the other leg: its left foot walks the right's path mirrored.
  CQTrovBodyMotion* limp = d->motions[kTrovMotionLimp];
  CQTrovBodyMotion* other = d->motions[kTrovMotionLimpMirrored];
  EXPECT_NEAR(other->lfoot->translation[0].x, -limp->rfoot->translation[0].x, 1e-4);
  // The step's first marker lands on the walk's key.
  EXPECT_EQ(markerKey(d->motions[kTrovMotionStep]), markerKey(d->motions[kTrovMotionWalk]));

  // Each one-shot has 20 keys. At 20 keys per second that lasts 1 second, while the collapses take
  // 4/3 seconds, which is 15 keys per second.
  struct Shot {
    int index;
    float seconds;
  } shots[] = {{kTrovOneShotFallF, 1.0f},   {kTrovOneShotFallB, 1.0f},      {kTrovOneShotLandF, 1.0f},
               {kTrovOneShotLandB, 1.0f},   {kTrovOneShotGetUpF, 1.0f},     {kTrovOneShotGetUpB, 1.0f},
               {kTrovOneShotCollapseL, 4.0f / 3}, {kTrovOneShotCollapseR, 4.0f / 3}};
  for (const Shot& s : shots) {
    SCOPED_TRACE(s.index);
    ASSERT_NE(d->oneShots[s.index], nullptr);
    EXPECT_EQ(d->oneShots[s.index]->frameCount, 20u);
    EXPECT_NEAR(d->oneShots[s.index]->loopTime, s.seconds, 1e-5);
  }
  // The left collapse falls the other way.
  const uint32_t last = d->oneShots[kTrovOneShotCollapseR]->frameCount - 1;
  const float right = d->oneShots[kTrovOneShotCollapseR]->hip->translation[last].x;
  // The fall must be clearly sideways, or the mirrored comparison on the next line could pass with
  // both values near zero.
  EXPECT_GT(right, 1.0f);
  EXPECT_NEAR(d->oneShots[kTrovOneShotCollapseL]->hip->translation[last].x, -right, 1e-4);
  std::unique_ptr<CQTrovOneShotMotion> copy(d->CreateOneShot(kTrovOneShotFallF));
  // A new one-shot comes back rewound, and the test owns it.
  ASSERT_NE(copy, nullptr);
  EXPECT_FALSE(copy->IsPlaying());
  // Slot 0 is not a one-shot; they are numbered from 1.
  EXPECT_EQ(d->CreateOneShot(0), nullptr);
  std::unique_ptr<CQTrovBodyMotion> walk(d->CreateMotion(kTrovMotionWalk));
  ASSERT_NE(walk, nullptr);
  // CreateMotion returns a separate object for the caller, not the shared one in the table.
  EXPECT_NE(walk.get(), d->motions[kTrovMotionWalk]);
}

TEST_F(TypeData, AMissingCollapseFallsBackward) {
  // Without the collapse script both sides should use the backward fall.
  chassis("nothing 0", {"collapser"});
  CQTrovData* d = acquire();
  ASSERT_NE(d, nullptr);
  for (int i : {kTrovOneShotCollapseL, kTrovOneShotCollapseR}) {
    SCOPED_TRACE(i);
    ASSERT_NE(d->oneShots[i], nullptr);
    EXPECT_STREQ(d->oneShots[i]->name, (name + "_fallb").c_str());
    // The borrowed fall also keeps its own key rate: 20 keys at 20 per second make 1 second, not
    // the 4/3 of a collapse.
    EXPECT_NEAR(d->oneShots[i]->loopTime, 1.0f, 1e-5) << "played at 20 keys per second";
  }
  // Both slots use the same script but hold separate objects.
  EXPECT_NE(d->oneShots[kTrovOneShotCollapseL], d->oneShots[kTrovOneShotCollapseR]);
  // Without any one-shot script at all the slots stay empty.
  CQTrovData::FreeAll();
  for (const char* n : {"fallf", "fallb", "landf", "landb", "getupf", "getupb"})
    std::filesystem::remove(tree.game() / "anims" / (name + "_" + n + ".qan"));
  // FreeAll above forced a new set-up; otherwise acquire() would have returned the data with its
  // old one-shots. Missing one-shots do not make the set-up fail.
  d = acquire();
  ASSERT_NE(d, nullptr);
  for (int i = 1; i < kTrovOneShotSlots; ++i) EXPECT_EQ(d->oneShots[i], nullptr) << i;
  EXPECT_NE(d->motions[kTrovMotionWalk], nullptr);
}

TEST_F(TypeData, LowObjectDetailHasOneLevelAndShorterMotions) {
  chassis("lod_range (50 40)");
  struct Case {
    int lod;
    uint32_t frames, shotFrames;
    float fall;
    bool secondLevel;
  } cases[] = {{0, 60, 20, 1.0f, true}, {2, 15, 10, 0.5f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lod);
    // Set before acquire(), because the key counts and model levels are fixed when the type data
    // is set up.
    DetailSetObjectLOD(c.lod);
    EXPECT_FLOAT_EQ(CQTrovData::DetailScale(), c.lod == 2 ? 0.0f : 1.0f) << "no level switching at low detail";
    CQTrovData* d = acquire();
    ASSERT_NE(d, nullptr);
    // At low detail the simpler model moves into slot 0 and slot 1 stays empty.
    EXPECT_EQ(d->modelLevels[0], TrovLibGetModel(kChassis, c.lod == 2 ? 1 : 0));
    EXPECT_EQ(d->modelLevels[1] != nullptr, c.secondLevel);
    EXPECT_EQ(d->currentModel, d->modelLevels[0]);
    EXPECT_EQ(d->motions[kTrovMotionWalk]->frameCount, c.frames);
    EXPECT_EQ(d->oneShots[kTrovOneShotFallF]->frameCount, c.shotFrames);
    // The key rate stays at 20 per second, so half the keys also means half the time: 10 / 20 =
    // 0.5.
    EXPECT_NEAR(d->oneShots[kTrovOneShotFallF]->loopTime, c.fall, 1e-5);
    // Distances are stored squared. The definition's 50 becomes 2500 at scale 1, and 0 at low
    // detail.
    EXPECT_FLOAT_EQ(d->level1Distance, 50.0f * 50.0f * CQTrovData::DetailScale() * CQTrovData::DetailScale());
    // Acts on type data already in use: (50 * 2) squared is 10000 for level 1 and (40 * 2) squared
    // is 6400 for level 0.
    CQTrovData::SetDetailLevel(2.0f);
    EXPECT_FLOAT_EQ(d->level1Distance, 100.0f * 100.0f);
    EXPECT_FLOAT_EQ(d->level0Distance, 80.0f * 80.0f);
    // The level is shared by all type data, so it is put back before the next round.
    CQTrovData::SetDetailLevel(1.0f);
    EXPECT_TRUE(d->Release());
  }
}

TEST_F(TypeData, FootstepsFallBackToSoilPerMissing) {
  // Grass has both a chassis sound and a soil sound, concrete only its own, and snow only the soil
  // one.
  withSounds({name + "Grass", name + "Concrete", "soilSnow", "soilGrass", "soilDefault", "trov_engine", "radar_up"});
  chassis();
  CQTrovData* d = acquire();
  ASSERT_NE(d, nullptr);
  ASSERT_NE(d->footsteps, nullptr);
  // Surface 3 has no sound of either kind and expects null, not soilDefault, which belongs to
  // surface 0. Only the chassis's own grass sound plays below full volume.
  struct Case {
    int surface;
    std::string sound;
    float volume;
  } cases[] = {{0, "soilDefault", 1.0f}, {2, name + "Grass", 0.9f}, {5, name + "Concrete", 1.0f},
               {6, "soilSnow", 1.0f},    {3, "", 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.surface);
    EXPECT_EQ(d->footsteps[c.surface].sound, c.sound.empty() ? nullptr : qSndFind(c.sound.c_str()));
    EXPECT_FLOAT_EQ(d->footsteps[c.surface].volume, c.volume);
  }
  EXPECT_EQ(d->sounds[0], qSndFind("trov_engine"));
  EXPECT_EQ(d->sounds[16], qSndFind("radar_up"));
  // Cue sounds that the set lacks leave a null slot, which PlayCue has to accept.
  EXPECT_EQ(d->sounds[1], nullptr);
  EXPECT_EQ(d->PlayCue(1, 1.0f, nullptr, nullptr), nullptr) << "a missing sound plays nothing";
  // The next mission's sound set: looked up again by the loader.
  CQFootstep* before = d->footsteps;
  CQTrovData::LoadAllAnimations();
  EXPECT_NE(d->footsteps, nullptr);
  EXPECT_EQ(d->footsteps[6].sound, qSndFind("soilSnow"));
  (void)before;
}

TEST_F(TypeData, ModelCopiesAndTheHudCage) {
  struct Case {
    const char* what;
    bool cockpit;
    const char* definition;
    bool placed;  // the cage leaves the ground tests and sits at its parent's origin
  } cases[] = {{"no cockpit model", false, "hud 1", false},
               {"a cockpit without a hud key", true, "nothing 0", false},
               {"a cockpit with a hud key", true, "hud 1", true}};
  // The scripts serve all three rounds; only the library and the definition change.
  motiontest::writeScripts(tree, name);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    library(true, c.cockpit);
    define(c.definition);
    CQTrovData* d = acquire();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->hudCage, nullptr) << "built on first request";
    // The return value is ignored because the cage is examined directly.
    d->GetHud();
    ASSERT_NE(d->hudCage, nullptr);
    if (!c.cockpit) {
      // Even without a cockpit model there is a cage node, so a request leaves hudCage non-null.
      EXPECT_STREQ(d->hudCage->name, "null_hud_cage");
    } else {
      // The cage is the library's own node and not a copy.
      EXPECT_EQ(d->hudCage, TrovLibGetHudModel(kChassis));
      // Starting at -1 keeps a value that was never written from looking like the 0 of a cage
      // taken out of the ground tests.
      int intersect = -1;
      gwNodeGetIntersectSurface(d->hudCage, &intersect);
      EXPECT_EQ(intersect == 0, c.placed);
      float x, y, z;
      gwObject3DGetTranslate(d->hudCage, &x, &y, &z);
      EXPECT_EQ(y == 0.0f, c.placed);
    }
    gwNode* cage = d->hudCage;
    d->GetHud();
    EXPECT_EQ(d->hudCage, cage) << "built once";
    // Copies: the model's body (with the hull), and a level's hull.
    CQTrovSkin* skin = reinterpret_cast<CQTrovSkin*>(1);
    // The skin pointer starts as a dummy non-null value that must never be followed; finding it
    // null afterwards shows that the call wrote it.
    gwNode* body = d->CopyModelTree(&skin);
    ASSERT_NE(body, nullptr);
    // The copy starts at the body, below the group that carries the model's file name.
    EXPECT_STREQ(body->name, "body");
    EXPECT_EQ(body->childCount, 1);
    EXPECT_EQ(skin, nullptr) << "no skin set in the definition";
    // A level copy starts one node deeper, at the hull, and the suffix shows it was taken from the
    // second level.
    gwNode* hull = d->CopyModelLevel(1);
    ASSERT_NE(hull, nullptr);
    EXPECT_STREQ(hull->name, "hull_1");
    EXPECT_EQ(d->CopyModelLevel(2), nullptr);
    // The copies belong to the caller, so the test deletes them itself.
    gwNodeDeleteTree(body);
    gwNodeDeleteTree(hull);
    EXPECT_TRUE(d->Release());
    // The next round builds and loads a different library, so this one has to go first.
    TrovLibUnload();
  }
}

// The height depends on the chassis index alone, so no library, definition or type data is set up
// here.
TEST_F(TypeData, ChaseHeightByChassis) {
  struct Case {
    int chassis;
    float h;
  } cases[] = {{0, 0.7f},  {2, 0.6f},   {22, 0.6f},  {6, 0.55f}, {13, 0.65f}, {11, 0.45f},
               {16, 0.42f}, {24, 0.63f}, {1, 0.5f},  {18, 0.5f}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(CQTrovData::ChaseHeight(c.chassis), c.h) << c.chassis;
}

}  // namespace
