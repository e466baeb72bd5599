// The animation maker: recipes expand into definitions that read back
// through the engine's reader field by field, bad recipes and arguments are
// refused with a reason and leave the output alone, and the shipped recipes
// give every animation the game starts by name, loading cleanly into a
// scene; the crater file names its textures and those animations.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "anim_recipe.h"
#include "anim_support.h"
#include "qdec.h"
#include "qdec_internal.h"
#include "qeff_anim_file.h"
#include "trov_test.h"

namespace fs = std::filesystem;

namespace {

const fs::path kSource = fs::path(TROV_SOURCE_DIR);

// The walkers' internal names, as the build passes them to the maker.
std::vector<std::string> chassisNames() {
  // A catalogue that cannot be opened gives no lines and so an empty list. The maker is then run
  // with "--set chassis=", which it refuses, and the fixture's set-up fails on its status.
  std::ifstream in(kSource / "data" / "catalogue.txt");
  // regex_match must cover the whole line: a number, the name in lower case, digits and
  // underscores, and further on a word starting with MSG_TROV_. Headings and other rows drop out.
  const std::regex row("^[0-9]+ +([a-z0-9_]+) .* MSG_TROV_.*");
  std::vector<std::string> out;
  std::smatch m;
  for (std::string line; std::getline(in, line);)
    if (std::regex_match(line, m, row)) out.push_back(m[1]);
  return out;
}

// Builds the comma-separated value that --set takes: alpha and beta become "alpha,beta", with no
// comma before the first.
std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& n : names) out += (out.empty() ? "" : ",") + n;
  return out;
}

// The search starts at 1 because entry 0 is the file's placeholder, not an animation.
const QAnimDef* find(const QAnimFileImage& image, const std::string& name) {
  for (size_t i = 1; i < image.defs.size(); ++i)
    if (name == image.defs[i]->name) return image.defs[i];
  return nullptr;
}

TEST(AnimRecipe, ExpandsPlaceholdersAndReadsBackThroughTheEngine) {
  const std::string recipe =
      "# two walkers, two limbs\n"
      "set limb larm rarm\n"
      "anim {chassis}_{limb}_stub\n"
      "  root base\n"
      "  object hull\n"
      "  trigger 0\n"
      "  stop_delay 2.5\n"
      "  health 300.0\n"
      "  at 0.0 sound boom target\n"
      "  at 0.5 effect fx_flash 1.0 2.0 -3.0 root\n"
      "  at 0.5 sound boom none\n"
      "  at 1.25 end\n"
      "anim plain\n"
      "  at 0 sound hiss\n";
  // The chassis values come from outside, as from the command line, while the limb values come
  // from the recipe's own "set" line; one name uses both.
  animrecipe::Sets sets;
  ASSERT_TRUE(animrecipe::parseSetArgument("chassis=alpha,beta", &sets));
  QAnimFileImage image;
  std::string why;
  ASSERT_TRUE(animrecipe::addRecipe("r.anim", recipe, sets, &image, &why)) << why;
  std::vector<uint8_t> bytes;
  // The checks below look at the copy read back, not at the image the recipe filled, so a field
  // lost by either the writer or the reader shows up.
  qEffAnimWriteFile(image, &bytes);
  QAnimFileImage back;
  ASSERT_TRUE(qEffAnimParseFile(bytes.data(), bytes.size(), &back, &why)) << why;

  ASSERT_EQ(back.defs.size(), 6u);  // entry 0, four stubs, plain
  std::vector<std::string> names;
  for (size_t i = 1; i < back.defs.size(); ++i) names.push_back(back.defs[i]->name);
  // The first placeholder in the name varies slowest: both limbs of alpha come before those of
  // beta, 2 x 2 = 4 names, and the plain animation follows in recipe order.
  EXPECT_EQ(names, (std::vector<std::string>{"alpha_larm_stub", "alpha_rarm_stub", "beta_larm_stub",
                                             "beta_rarm_stub", "plain"}));
  // The last of the four expansions, with the second value of both placeholders, must carry the
  // full body of the recipe.
  const QAnimDef* d = find(back, "beta_rarm_stub");
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->rootName, "base");
  EXPECT_STREQ(d->objectName, "hull");
  // A written "trigger 0" is a real trigger, distinct from leaving the line out, which gives
  // kQAnimTriggerNone for "plain" below.
  EXPECT_EQ(d->trigger, kQAnimTriggerWeapon);
  EXPECT_FLOAT_EQ(d->stopDelay, 2.5f);
  // The damage a weapon-triggered animation takes before it runs.
  EXPECT_FLOAT_EQ(d->fullHealth, 300.0f);
  ASSERT_EQ(d->sounds.size(), 2u);  // placeholder and "boom", used twice
  EXPECT_STREQ(d->sounds[1].name, "boom");
  // Effects are numbered like sounds, with a placeholder first, so the first one named is entry 1.
  ASSERT_EQ(d->effects.size(), 2u);
  EXPECT_STREQ(d->effects[1].name, "fx_flash");
  ASSERT_EQ(d->sequences.size(), 1u);

  // The events in order: code, time, entry, reference, offset.
  struct Event {
    int code;
    float time;
    // The entry indexes the sounds or the effects, depending on the event. The reference is the
    // last word of the recipe line: target is -200, root is -100 and none is 0.
    int entry, ref;
    QVec3 offset;
  };
  // Both events at 0.5 keep the order in which the recipe lists them, effect before sound; equal
  // times are allowed, only going back is refused.
  const std::vector<Event> want = {{1, 0.0f, 1, -200, {}},
                                   {3, 0.5f, 1, -100, {1.0f, 2.0f, -3.0f}},
                                   {1, 0.5f, 1, 0, {}},
                                   {34, 1.25f, 0, 0, {}}};
  // The script is a run of packed records, walked by byte offset. In each, the code is at byte 0,
  // the clock at 1, the record's size at 4, the time at 8, the entry at 12, the reference at 14
  // and the offset from 16.
  const std::vector<uint8_t>& s = d->sequences[0].script;
  size_t at = 0;
  for (const Event& w : want) {
    // Stops the test before a read past the end if the script holds fewer events than expected.
    ASSERT_LT(at, s.size());
    const uint8_t* e = s.data() + at;
    EXPECT_EQ(e[0], w.code);
    EXPECT_EQ(e[1], 1);  // the animation clock
    EXPECT_FLOAT_EQ(qEffGetF(e, 8), w.time);
    // The end event is compared only up to its time; the zeros in its row of the table are not
    // checked.
    if (w.code != 34) {
      EXPECT_EQ(qEffGet16(e, 12), w.entry);
      EXPECT_EQ(qEffGet16(e, 14), w.ref);
      const QVec3 o = qEffGetV(e, 16);
      EXPECT_FLOAT_EQ(o.x, w.offset.x);
      EXPECT_FLOAT_EQ(o.y, w.offset.y);
      EXPECT_FLOAT_EQ(o.z, w.offset.z);
    }
    // Each record gives its own length, so the walk does not rely on records of one size.
    at += static_cast<uint32_t>(qEffGet32(e, 4));
  }
  // Landing exactly on the end shows that no further event follows and that the sizes add up to
  // the whole script.
  EXPECT_EQ(at, s.size());

  // Defaults: the root is the world, the object the root, started by calls only.
  const QAnimDef* p = find(back, "plain");
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p->rootName, "world1");
  EXPECT_STREQ(p->objectName, "world1");
  EXPECT_EQ(p->trigger, kQAnimTriggerNone);
  // Without a stop_delay line the delay is negative, which keeps it apart from a delay of zero;
  // only the sign is checked.
  EXPECT_LT(p->stopDelay, 0.0f);
}

TEST(AnimRecipe, RefusesBadRecipesWithTheLine) {
  struct Case {
    const char* text;
    const char* reason;
  } cases[] = {
      {"at 0 end\n", "r.anim:1: 'at' before the first anim"},
      {"anim a\n  at 0 end\nanim a\n  at 0 end\n", "r.anim:3: animation a defined twice"},
      {"anim {who}_x\n  at 0 end\n", "r.anim:1: no values for {who}"},
      {"anim a\n  at 1 end\n  at 0.5 end\n", "r.anim:3: events must come in time order"},
      {"anim a\n  at -1 end\n", "r.anim:2: time '-1' is not a time"},
      {"anim a\n  at 0 sound s sideways\n", "r.anim:2: reference 'sideways'"},
      {"anim a\n  at 0 effect e 1 2\n", "r.anim:2: event 'effect'"},
      {"anim a\n  at 0 effect e 1 2 z\n", "r.anim:2: offset must be three numbers"},
      {"anim a\n  at 0 jump\n", "r.anim:2: event 'jump'"},
      {"anim a\n  trigger 7\n  at 0 end\n", "r.anim:2: cannot read 'trigger'"},
      {"anim a\n  colour red\n  at 0 end\n", "r.anim:2: cannot read 'colour'"},
      {"anim a\n  health 0\n  at 0 end\n", "r.anim:2: cannot read 'health'"},
      {"anim a\n", "r.anim:1: animation a has no events"},
      {"anim a b\n", "r.anim:1: anim takes one name"},
      {"set only\n", "r.anim:1: set needs a name"},
      {"anim abcdefghijklmnopqrstuvwxyz012345\n  at 0 end\n", "must have 1 to 31 characters"},
      {"anim a\n  root abcdefghijklmnopqrstuvwxyz012345\n  at 0 end\n", "r.anim:2: root node"},
      {"anim a\n  at 0 sound abcdefghijklmnopqrstuvwxyz012345\n", "r.anim:2: sound name"},
  };
  // Each reason need only appear somewhere in the message. Lines count from 1, and an animation
  // without events is reported at its "anim" line. The long names have 26 letters and 6 digits, 32
  // characters, one over the limit of 31.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A new image for each case, since many of them define an animation "a" and would otherwise
    // clash with an earlier one. The empty sets leave {who} without values.
    QAnimFileImage image;
    std::string why;
    EXPECT_FALSE(animrecipe::addRecipe("r.anim", c.text, {}, &image, &why));
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
  }
}

TEST(Animgen, BadArgumentsAndInputsLeaveTheOutputAlone) {
  trovtest::TempDir dir;
  dir.write("good.anim", "anim a\n  at 0 end\n");
  dir.write("bad.anim", "anim b\n  at 0 jump\n");
  dir.write("out.qbd", "kept");
  struct Case {
    const char* args;
    int status;
    const char* message;
  } cases[] = {
      {"", 2, "usage"},
      {"out.qbd", 2, "usage"},
      {"--set out.qbd good.anim", 2, "--set needs"},
      {"--set =a out.qbd good.anim", 2, "--set needs"},
      {"--set x= out.qbd good.anim", 2, "--set needs"},
      {"--loud out.qbd good.anim", 2, "unknown option --loud"},
      {"out.qbd good.anim out.qbd", 2, "both a recipe and the output"},
      {"out.qbd good.anim missing.anim", 1, "missing.anim"},
      {"out.qbd good.anim bad.anim", 1, "bad.anim:2: event 'jump'"},
      {"out.qbd good.anim good.anim", 1, "defined twice"},
      {"nofolder/out.qbd good.anim", 3, "cannot write"},
  };
  // Status 2 stands for bad arguments, 1 for a recipe that is missing or refused, and 3 for an
  // output that cannot be written. All cases share one folder, so each must leave it as it was for
  // the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const trovtest::ToolRun r = trovtest::runTool("animgen", c.args, dir);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // This holds even where good.anim was named before the bad input: a partial result must not
    // reach the output.
    EXPECT_EQ(trovtest::readFile(dir.path() / "out.qbd"), "kept");
  }
  // A good run replaces the file and leaves nothing beside it.
  const trovtest::ToolRun ok = trovtest::runTool("animgen", "out.qbd good.anim", dir);
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_NE(trovtest::readFile(dir.path() / "out.qbd"), "kept");
  // A leftover such as "out.qbd.tmp" would fail here, as its name contains the output's; the
  // recipes pass.
  for (const auto& e : fs::directory_iterator(dir.path())) {
    const std::string name = e.path().filename().string();
    EXPECT_TRUE(name == "out.qbd" || name.find("out.qbd") == std::string::npos) << name;
  }
}

// The shipped recipes of database c1 as the build makes them, loaded into a
// scene holding its world node.
class ShippedAnimations : public animtest::AnimTest {
 protected:
  void SetUp() override {
    // The name must be set before the animations load, because "world1" is the root a recipe gets
    // by default and the tests expect each wanted animation to be bound to this node.
    animtest::AnimTest::SetUp();
    gwNodeSetName(world, "world1");
    // The effects the animations name, on template nodes as the database's
    // scene holds them.
    for (const char* name : {"fx_dust", "fx_blast"}) gwNodeSetName(gwObject3DNew(), name);
    tree.write("game/effects.qrd", trovtest::readFile(kSource / "data/common/qrdr/effects.qrd"));
    ASSERT_EQ(qEffLoadEffects(world, nullptr, "effects.qrd"), 0);
    ASSERT_GE(qEffFindEffect("dust"), 0);
    ASSERT_GE(qEffFindEffect("blast"), 0);
    // Both recipe files go into one output, written straight into the game folder of the staged
    // tree, where the tests load it as "anim.qbd".
    const std::string args = "--set chassis=" + joined(chassisNames()) + " " + (tree.game() / "anim.qbd").string() +
                             " " + (kSource / "data/anim/common.anim").string() + " " +
                             (kSource / "data/anim/c1.anim").string();
    const trovtest::ToolRun r = trovtest::runTool("animgen", args, dir);
    ASSERT_EQ(r.status, 0) << r.err;
  }
  trovtest::TempDir dir;
};

TEST_F(ShippedAnimations, EveryNameTheGameStartsLoadsBound) {
  qEffAnimSetQbdFileName("anim.qbd");
  ASSERT_EQ(qEffAnimLoadMission("anim.qrd"), 0) << qEffAnimLastError();
  // Every definition in the file is checked, including those that the list of wanted names below
  // does not mention.
  for (int i = 1; i < qEffAnimCount(); ++i) {
    QAnimDef* d = qEffAnimGetDef(i);
    EXPECT_NE(d->state, ANIM_STATE_INVALID) << d->name;
  }
  std::vector<std::string> wanted = {"trov_splash", "nuke_splash", "cpit_effects_explosion", "tank", "switch_ia",
                                     "start_single_player", "start_single_player_m1", "start_single_player_m2",
                                     "start_single_player_m5", "start_multiplayer", "start_standalone"};
  const std::vector<std::string> chassis = chassisNames();
  ASSERT_FALSE(chassis.empty());
  for (const std::string& c : chassis) {
    // Each chassis adds 33 names: for the plain and the "m" form, 4 deaths and 4 limbs x 3 kinds
    // make 16, twice 32, and one landing effect.
    for (const char* m : {"", "m"}) {
      for (const char* death : {"disable", "destroy", "fwd_disable", "back_disable"}) {
        const std::string d = death;
        // The "m" goes before the last word. "fwd_disable" has its underscore at 3, so the cut is
        // 4 and the name ends in "fwd_mdisable"; "destroy" has none, so the cut is 0 and it
        // becomes "mdestroy".
        const size_t cut = d.rfind('_') == std::string::npos ? 0 : d.rfind('_') + 1;
        wanted.push_back(c + "_" + d.substr(0, cut) + m + d.substr(cut));
      }
      for (const char* limb : {"larm", "rarm", "lthigh", "rthigh"})
        for (const char* kind : {"destroy", "detach", "stub"})
          wanted.push_back(c + "_" + limb + "_" + m + kind);
    }
    wanted.push_back(c + "_landing_effects");
  }
  for (const std::string& n : wanted) {
    QAnimDef* d = qEffAnimFindByName(n.c_str());
    EXPECT_NE(d, nullptr) << n;
    // The test goes on after a missing name, so one run reports all of them; the guard keeps the
    // null from the root lookup.
    if (d) {
      EXPECT_EQ(qEffAnimGetRootNode(d), world) << n;
    }
  }
  // A start animation runs when started, as the mission does at launch.
  const float still[3] = {0, 0, 0};
  EXPECT_NE(qEffAnimStartOnNode(qEffAnimFindByName("switch_ia"), nullptr, still), nullptr);
  frame(20);
}

}  // namespace

// The crater file the game reads after the animations: its sizes, and a
// texture and an animation for every row.
TEST_F(ShippedAnimations, CraterFileNamesLoadedAnimations) {
  // The animations have to be loaded before qDecInit, since the rows of the crater table are
  // expected to hold animations found by name.
  qEffAnimSetQbdFileName("anim.qbd");
  ASSERT_EQ(qEffAnimLoadMission("anim.qrd"), 0) << qEffAnimLastError();
  tree.write("game/declient.qrd", trovtest::readFile(kSource / "data/common/qrdr/declient.qrd"));
  ASSERT_EQ(qDecInit(world), 0);
  const QDecState& s = qdecState();
  EXPECT_EQ(s.crater.points, 9);
  EXPECT_FLOAT_EQ(s.crater.depth, 3.0f);
  EXPECT_FLOAT_EQ(s.crater.radius, 8.0f);
  ASSERT_EQ(s.table.size(), 4u);  // the default row and one per ground texture
  for (size_t i = 0; i < s.table.size(); ++i) {
    EXPECT_NE(s.table[i].crater, nullptr) << i;
    EXPECT_NE(s.table[i].anim, nullptr) << i;
    // Row 0 is the default and is not tied to a ground texture, so only the later rows must have
    // found their material.
    if (i > 0) {
      EXPECT_NE(s.table[i].ground, kQDecNoMaterial) << i;
    }
  }
  EXPECT_FALSE(s.quickSand);
  qDecShutdown();
}
