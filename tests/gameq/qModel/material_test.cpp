// Materials: interning and its comparison rules, the block store, the two
// sweeps, texture cycles and surface type names.
#include <gtest/gtest.h>

#include "model_support.h"

namespace {

using modtest::flat;
using modtest::flatTemplate;
using modtest::ModelTest;

class Materials : public ModelTest {};

TEST_F(Materials, InterningSharesEqualMaterials) {
  QMaterial t = flatTemplate(10, 20, 30);
  QMaterial* a = gModInternMaterial(&t);
  ASSERT_NE(a, nullptr);
  // The template is copied into the store on the first call, and an equal template afterwards
  // yields the same pointer, so callers may compare materials by address.
  EXPECT_EQ(gModInternMaterial(&t), a);
  // Only the referenced, free and sweep bits differ: still the same material.
  t.flags |= kQMatReferenced | kQMatFree | kQMatMarkUsed | kQMatMarkKeep;
  EXPECT_EQ(gModInternMaterial(&t), a);
  // Found by walking the list too, not only through the one-entry cache.
  QMaterial other = flatTemplate(1, 2, 3);
  // Interning a second material displaces the first from the one-entry cache, so the next lookup
  // of the first one has to go through the list.
  QMaterial* b = gModInternMaterial(&other);
  EXPECT_NE(b, a);
  t = flatTemplate(10, 20, 30);
  EXPECT_EQ(gModInternMaterial(&t), a);
  // Five calls with two distinct contents leave two stored materials: a successful lookup must not
  // use up a slot.
  EXPECT_EQ(gModGetMaterialCount(), 2);
  // A different colour, texture or parameter makes a new one.
  QMaterial changed = flatTemplate(10, 20, 30);
  changed.params[1] = 0.25f;
  EXPECT_NE(gModInternMaterial(&changed), a);
  EXPECT_EQ(gModInternMaterial(nullptr), nullptr);
}

TEST_F(Materials, SurfaceTypesMergeWhenOneIsUnset) {
  struct Case {
    const char* name;
    int32_t existing, wanted;
    bool found;
    // Surface type of the stored material after the lookup. A match can write to it: in the second
    // case the stored 0 becomes 3, which everyone already holding that material sees too.
    int32_t existingAfter;
  } cases[] = {
      {"template without type finds a typed one", 3, 0, true, 3},
      {"typed template finds an untyped one and types it", 0, 3, true, 3},
      {"two different types stay apart", 3, 2, false, 3},
      {"equal types", 4, 4, true, 4},
  };
  for (const Case& c : cases) {
    // Each case restarts the module because all of them use the same colour; a material left from
    // an earlier case could otherwise be the one that matches.
    gModStop();
    ASSERT_EQ(gModStart(), 0);
    QMaterial t = flatTemplate(5, 5, 5);
    t.surfaceType = c.existing;
    // Adding stores the template without looking for an equal one, so the type under test goes in
    // exactly as given.
    QMaterial* existing = gModAddMaterial(&t);
    QMaterial want = flatTemplate(5, 5, 5);
    want.surfaceType = c.wanted;
    QMaterial* got = gModInternMaterial(&want);
    EXPECT_EQ(got == existing, c.found) << c.name;
    EXPECT_EQ(existing->surfaceType, c.existingAfter) << c.name;
  }
}

TEST_F(Materials, DefaultsKeepTheCallersOtherFlags) {
  QMaterial t{};
  // The low byte is the level, here 0x12. The defaults raise it to 0xFF and drop the textured and
  // cycled bits, while the kept bit survives.
  t.flags = kQMatKept | kQMatTextured | kQMatCycled | 0x12;
  t.surfaceType = 9;
  gModMaterialDefaults(&t);
  EXPECT_EQ(t.flags, kQMatKept | 0xFF);
  EXPECT_EQ(t.packedColor, 0x7FFF);
  EXPECT_EQ(t.color[1], 255.0f);
  EXPECT_EQ(t.params[0], 0.5f);
  EXPECT_EQ(t.surfaceType, 0);
}

TEST_F(Materials, StoreGrowsByBlocksAndStopsAtThirtyTwo) {
  QMaterial t = flatTemplate(0, 0, 0);
  QMaterial* last = nullptr;
  // Equal templates are fine here because adding never shares. The first thousand fill one block
  // exactly, with indices 0 to 999.
  for (int i = 0; i < 1000; ++i) last = gModAddMaterial(&t);
  EXPECT_EQ(gModMaterialIndex(last), 999);
  EXPECT_EQ(gModGetMaterialArraySize(), 1000);
  // One more than a block holds: the array size jumps from 1000 to 2000 although only 1001
  // materials exist.
  QMaterial* next = gModAddMaterial(&t);
  EXPECT_EQ(gModMaterialIndex(next), 1000);
  EXPECT_EQ(gModGetMaterialArraySize(), 2000);
  // 16-bit list links: the store holds at most 32 blocks.
  while (gModGetMaterialCount() < kQMatMaxBlocks * kQMatBlockSize) ASSERT_NE(gModAddMaterial(&t), nullptr);
  // With 32 * 1000 = 32000 materials stored, adding reports failure by a null pointer and leaves
  // the array size alone, so callers have to check the result.
  EXPECT_EQ(gModAddMaterial(&t), nullptr);
  EXPECT_EQ(gModGetMaterialArraySize(), 32000);
  // A freed slot is taken again.
  QMaterial* m = gModMarkMaterial(31999);
  gModFreeMaterial(m);
  EXPECT_EQ(gModAddMaterial(&t), m);
}

TEST_F(Materials, FreeingUnlinksAndIgnoresStrangers) {
  QMaterial* a = flat(1, 0, 0);
  QMaterial* b = flat(2, 0, 0);
  QMaterial* c = flat(3, 0, 0);
  // The middle one of three is freed, so its neighbours on both sides must be linked to each other
  // for the list to stay whole.
  gModFreeMaterial(b);
  EXPECT_EQ(gModGetMaterialCount(), 2);
  EXPECT_TRUE(b->flags & kQMatFree);
  gModFreeMaterial(b);  // already free
  // A material on the stack lies outside every block. Freeing it must change nothing, and asking
  // for its index gives -1, the same answer as for null.
  QMaterial stranger = flatTemplate(0, 0, 0);
  gModFreeMaterial(&stranger);
  gModFreeMaterial(nullptr);
  EXPECT_EQ(gModGetMaterialCount(), 2);
  // The used list still reaches both survivors.
  QMaterial ta = flatTemplate(1, 0, 0), tc = flatTemplate(3, 0, 0);
  // Looking up c first puts it in the one-entry cache, so a is then reached through the links that
  // freeing b rewrote.
  EXPECT_EQ(gModInternMaterial(&tc), c);
  EXPECT_EQ(gModInternMaterial(&ta), a);
  EXPECT_EQ(gModMaterialIndex(nullptr), -1);
  EXPECT_EQ(gModMaterialIndex(&stranger), -1);
  EXPECT_EQ(gModMarkMaterial(-1), nullptr);
}

TEST_F(Materials, FindsTheFirstMaterialOfATexture) {
  QTextureEntry tex{};
  EXPECT_EQ(gModFindTextureMaterial(&tex), nullptr);
  QMaterial* m = modtest::textured(&tex);
  EXPECT_EQ(gModFindTextureMaterial(&tex), m);
  EXPECT_EQ(gModFindTextureMaterial(nullptr), nullptr);
}

// A model whose one polygon uses the material.
QModel3D* userOf(QMaterial* mat) {
  // The model is not freed by the caller; it has to stay registered with the module, since the
  // sweeps find used materials through the models that exist.
  QModel3D* m = gModNewModel();
  modtest::groundSquare(0, 1, 0, mat).add(m);
  return m;
}

TEST_F(Materials, FullSweepFreesWhatNoModelUses) {
  QMaterial* used = flat(1, 1, 1);
  QMaterial* unused = flat(2, 2, 2);
  QMaterial keptTemplate = flatTemplate(3, 3, 3);
  keptTemplate.flags |= kQMatKept;
  QMaterial* kept = gModInternMaterial(&keptTemplate);
  userOf(used);
  // The result is the number of materials freed: only the unused one goes. The kept one survives
  // through its flag although no model refers to it.
  EXPECT_EQ(gModCompact(1, 1), 1);
  EXPECT_FALSE(used->flags & kQMatFree);
  EXPECT_TRUE(unused->flags & kQMatFree);
  EXPECT_FALSE(kept->flags & kQMatFree);
  // The mark bits serve a single sweep. Left set, they would protect the material in the next
  // sweep even if its last user had gone.
  EXPECT_FALSE(used->flags & (kQMatMarkUsed | kQMatMarkKeep));
  EXPECT_EQ(gModGetMaterialCount(), 2);
  EXPECT_EQ(gModCompact(1, 0), 0);
}

TEST_F(Materials, IncrementalSweepSpreadsOverSteps) {
  QMaterial* a = flat(1, 1, 1);
  QMaterial* b = flat(2, 2, 2);
  flat(3, 3, 3);  // used by nobody
  userOf(a);
  userOf(b);
  // 750 model slots at 300 a step: two steps mark, the third finishes.
  EXPECT_EQ(gModFreeMarkedMaterials(300), 0);
  EXPECT_EQ(gModFreeMarkedMaterials(300), 0);
  EXPECT_EQ(gModFreeMarkedMaterials(300), 1);
  EXPECT_EQ(gModGetMaterialCount(), 2);
  // The next pass starts from the survivors, whose marks were cleared: a
  // material made during the pass carries its mark and survives.
  QMaterial* fresh = flat(4, 4, 4);
  // This call covers all 750 slots and so ends a pass, yet returns 0: the result counts freed
  // materials, not finished passes.
  EXPECT_EQ(gModFreeMarkedMaterials(750), 0);
  EXPECT_FALSE(fresh->flags & kQMatFree);
  // A pass of one model, then the rest: nothing marks the fresh one now.
  EXPECT_EQ(gModFreeMarkedMaterials(1), 0);
  EXPECT_EQ(gModFreeMarkedMaterials(750), 1);
  EXPECT_TRUE(fresh->flags & kQMatFree);
}

TEST_F(Materials, CopiesOwnTheirCycles) {
  QMaterial* m = flat(9, 9, 9);
  // The cycle gets room for three frames but holds none yet; frames are added one at a time.
  ASSERT_EQ(gModMakeCycledMaterial(m, 3), 1);
  EXPECT_EQ(gModMakeCycledMaterial(m, 2), 0);  // room already
  QTextureEntry t1{}, t2{};
  EXPECT_EQ(gModAddCycleFrame(m, &t1), 1);
  // The copy gets its own cycle record, while the frame pointers inside still lead to the same
  // textures. With a shared record, adding a frame to the copy would also change the original.
  QMaterial* copy = gModAddMaterial(m);
  ASSERT_NE(copy->cycle, nullptr);
  EXPECT_NE(copy->cycle, m->cycle);
  EXPECT_EQ(copy->cycle->frames[0], &t1);
  EXPECT_EQ(gModAddCycleFrame(copy, &t2), 1);
  EXPECT_EQ(m->cycle->framesAdded, 1);
  EXPECT_EQ(gModAddCycleFrame(copy, &t2), 1);
  // The copy holds t1, t2 and t2, which fills the room for three it took over from the original; a
  // fourth frame is refused.
  EXPECT_EQ(gModAddCycleFrame(copy, &t2), 0);  // full
  EXPECT_EQ(SetCycleTextureLoop(copy, 1), 1);
  EXPECT_EQ(SetCycleTextureSpeed(copy, 4), 1);
  EXPECT_EQ(copy->cycle->speed, 4.0f);
  QMaterial* plain = flat(8, 8, 8);
  // Without a cycle there is nothing to set, so the setters return 0 and create none.
  EXPECT_EQ(SetCycleTextureLoop(plain, 1), 0);
  EXPECT_EQ(SetCycleTextureSpeed(plain, 1), 0);
  EXPECT_EQ(SetCycleTextureSpeed(nullptr, 1), 0);
  EXPECT_EQ(gModAddCycleFrame(plain, &t1), 0);
}

class MaterialCycles : public ModelTest {
 protected:
  void SetUp() override {
    // The base set-up comes first, since creating a material needs the running module.
    ModelTest::SetUp();
    mat = flat(7, 7, 7);
    gModMakeCycledMaterial(mat, 4);
    // The frames are the fixture's own entries, which lets shown() tell them apart by address.
    for (QTextureEntry& f : frames) gModAddCycleFrame(mat, &f);
    qUtlClockEnableClamp(1);
    qUtlClockReset();
  }
  // The frame index the material shows.
  int shown() const {
    for (int i = 0; i < 4; ++i) {
      if (mat->texture == &frames[i]) return i;
    }
    return -1;
  }
  void frame() {
    // Both steps are needed: the cycle moves at most once per frame count, and how far it moves
    // depends on the clock.
    ++qVidFrameCount;
    tick(100);
  }
  QMaterial* mat = nullptr;
  QTextureEntry frames[4]{};
};

TEST_F(MaterialCycles, ANonLoopingCycleStopsOnItsLastFrame) {
  std::vector<int> seen;
  for (int i = 0; i < 5; ++i) {
    frame();
    gModAdvanceCycle(mat);
    seen.push_back(shown());
  }
  // At the default speed a tick is worth more than one frame, so index 2 is skipped. The position
  // then stays at the last frame instead of running past the array.
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 3, 3, 3}));
}

TEST_F(MaterialCycles, ALoopingCycleWrapsAndAdvancesOncePerFrame) {
  SetCycleTextureLoop(mat, 1);
  // Speed is in frames per second: 10 over a tick of 0.1 s is one frame. After index 3 the
  // position would be 4, which wraps to 0.
  SetCycleTextureSpeed(mat, 10);
  std::vector<int> seen;
  for (int i = 0; i < 6; ++i) {
    frame();
    gModAdvanceCycle(mat);
    gModAdvanceCycle(mat);  // a second model showing it in the same frame
    seen.push_back(shown());
  }
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 0, 1}));
}

TEST_F(MaterialCycles, ANegativePositionStaysInsideTheFrames) {
  SetCycleTextureLoop(mat, 1);
  SetCycleTextureSpeed(mat, -0.5f);  // too slow for the wrap-around to lift it
  mat->cycle->position = -2.5f;
  frame();
  gModAdvanceCycle(mat);
  // Cut toward zero, -2.5 gives -2, and -2 + 4 = 2. Likewise -7 below needs two rounds of four: -7
  // + 8 = 1. A plain remainder would be negative and index outside the frames.
  EXPECT_EQ(shown(), 2);
  mat->cycle->position = -7.0f;
  frame();
  gModAdvanceCycle(mat);
  EXPECT_EQ(shown(), 1);
  // A fast reverse cycle wraps itself back into range.
  SetCycleTextureSpeed(mat, -20);
  mat->cycle->position = 0.5f;
  frame();
  gModAdvanceCycle(mat);
  // The frame shown belongs to position 0.5, before the step. The step is -20 * 0.1 = -2, giving
  // -1.5, which the wrap must lift to zero or above.
  EXPECT_EQ(shown(), 0);
  EXPECT_GE(mat->cycle->position, 0.0f);
}

TEST_F(MaterialCycles, AMaterialWithoutCycleIsLeftAlone) {
  QMaterial* plain = flat(1, 2, 3);
  gModAdvanceCycle(plain);
  gModAdvanceCycle(nullptr);
  EXPECT_EQ(plain->texture, nullptr);
}

TEST_F(Materials, SurfaceTypeNames) {
  struct Case {
    // Case is ignored and a blank or tab ends the name, so "water 3" counts as water. The whole
    // word must match: neither a longer word nor a mere beginning is accepted.
    const char* name;
    int32_t type;
  } cases[] = {{"water", 1}, {"WATER", 1}, {"water 3", 1}, {"water\t", 1}, {"waterfall", -1},
               {"wat", -1},  {"fire", 5},  {"Lava", 4},    {"", -1},        {nullptr, -1}};
  for (const Case& c : cases) EXPECT_EQ(gModSurfaceTypeOfName(c.name), c.type) << (c.name ? c.name : "null");
}

TEST_F(Materials, MaterialListAddsNewNamesUntilStop) {
  // Six built-in types hold indices 0 to 5, so mud becomes 6, sand 7 and rock 8. Water is known
  // already, the second mud is a duplicate and 12 is not a name; none of them takes an index.
  tree.write("game/soils.qrd", "(mud sand Water mud 12 rock)\n");
  // Null comes back although the names were added, so the result cannot be used to detect failure.
  EXPECT_EQ(gModLoadMaterialList("soils.qrd"), nullptr);
  EXPECT_EQ(gModSurfaceTypeOfName("mud"), 6);
  EXPECT_EQ(gModSurfaceTypeOfName("sand"), 7);
  EXPECT_EQ(gModSurfaceTypeOfName("rock"), 8);
  EXPECT_EQ(gModGetSurfaceTypeCount(), 9);
  EXPECT_STREQ(gModGetSurfaceTypeName(7), "sand");
  gModLoadMaterialList("absent.qrd");
  EXPECT_EQ(gModGetSurfaceTypeCount(), 9);
  // Stopping drops the loaded names and leaves the six built-in ones, which can still be queried.
  gModStop();
  EXPECT_EQ(gModSurfaceTypeOfName("mud"), -1);
  EXPECT_EQ(gModGetSurfaceTypeCount(), 6);
}

TEST_F(Materials, MaterialListStopsAtAHundredNames) {
  std::string text = "(";
  // The closing x keeps one name from being the beginning of another, as soil1 would be of soil10.
  for (int i = 0; i < 120; ++i) text += "soil" + std::to_string(i) + "x ";
  tree.write("game/many.qrd", text + ")\n");
  gModLoadMaterialList("many.qrd");
  EXPECT_EQ(gModGetSurfaceTypeCount(), kQMatMaxSurfaceTypes);
  // Six built-in names leave room for 94: soil0x gets index 6 and soil93x gets 99, the last.
  // Further names are dropped.
  EXPECT_EQ(gModSurfaceTypeOfName("soil93x"), 99);
  EXPECT_EQ(gModSurfaceTypeOfName("soil94x"), -1);
}

}  // namespace
