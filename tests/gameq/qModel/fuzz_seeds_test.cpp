// The model loaders' fuzz corpora (the materials and models sections, the
// material list) replayed through the fuzz bodies; and the disabled test
// that writes those corpora with the module's own writers (run it with
// --gtest_also_run_disabled_tests to make them anew).
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "engine_loaders.h"
#include "fuzz_replay.h"
#include "model_support.h"
#include "qrdr.h"
#include "qutl_path.h"

using trovtest::FuzzTarget;

namespace {

class ModelFuzzSeeds : public trovtest::HeadlessTest, public ::testing::WithParamInterface<FuzzTarget> {
 protected:
  void TearDown() override {
    qRdrShutdownPaths();
    qUtlPathListFreeDefault();
    HeadlessTest::TearDown();
  }
};

TEST_P(ModelFuzzSeeds, ReplayWithoutFindings) { trovtest::replayFuzzCorpus(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Corpora, ModelFuzzSeeds,
                         ::testing::Values(FuzzTarget{"models", fuzzModels},
                                           FuzzTarget{"material_list", fuzzMaterialList}),
                         trovtest::fuzzTargetName);

// ---- the corpora's seeds ----

class ModelSeedWriter : public modtest::ModelTest {};

std::string written(int32_t (*write)(FILE*)) {
  FILE* f = std::tmpfile();
  write(f);
  std::string s(static_cast<size_t>(std::ftell(f)), '\0');
  std::rewind(f);
  EXPECT_EQ(std::fread(s.data(), 1, s.size(), f), s.size());
  std::fclose(f);
  return s;
}

void putWord(std::string& s, size_t at, int32_t v) { std::memcpy(&s[at], &v, 4); }

// Both sections of the current stores, one after the other, cut down to the
// first `materials` materials and `models` models (all of them in use), so
// that a seed stays a few hundred bytes rather than a whole store's blocks.
std::string sections(int32_t materials, int32_t models) {
  constexpr size_t kMaterialBytes = 44, kModelBytes = 104;
  const std::string mats = written(gModWriteMaterials), mods = written(gModWriteModels);
  int32_t matCount = 0, modCount = 0;
  std::memcpy(&matCount, mats.data(), 4);
  std::memcpy(&modCount, mods.data(), 4);
  std::string m = mats.substr(0, 16 + materials * kMaterialBytes) + mats.substr(16 + matCount * kMaterialBytes);
  putWord(m, 0, materials);
  putWord(m, 4, materials);
  putWord(m, 8, -1);
  std::string d = mods.substr(0, 12 + models * kModelBytes) + mods.substr(12 + modCount * kModelBytes);
  putWord(d, 0, models);
  putWord(d, 4, models);
  putWord(d, 8, -1);
  return m + d;
}

TEST_F(ModelSeedWriter, DISABLED_WriteCorpora) {
  using trovtest::writeFuzzSeed;
  writeFuzzSeed("models", "empty.sec", written(gModWriteMaterials) + written(gModWriteModels));
  QMaterial* red = modtest::flat(255, 0, 0);
  QMaterial* blue = modtest::flat(0, 0, 255);
  QModel3D* model = gModNewModel();
  modtest::Poly quad = modtest::groundSquare(0, 2, 0, red);
  quad.normals = {{0, 1, 0}, {0, 1, 0}, {0, 0.8f, 0.6f}, {0, 1, 0}};
  quad.uv = {{{0, 0}, {0, 1}, {1, 1}, {1, 0}}, {}};
  quad.mats = {red, blue};
  quad.colors = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
  quad.id = QIdSet{2, {3, 5, kQIdAny}};
  quad.add(model);
  modtest::Poly tri{{{0, 1, 0}, {0, 1, 1}, {1, 1, 0}}};
  tri.mats = {blue};
  tri.add(model);
  gModSetMorphVertices(model, 0.5f, nullptr, 0, 0);
  model->haloCount = 1;
  model->halos = gModAllocZero<QModelHalo>(1);
  model->halos[0].pointCount = 2;
  model->halos[0].points = gModAllocZero<QVec3>(2);
  QMaterial cycledTemplate = modtest::flatTemplate(9, 9, 9);
  QMaterial* cycled = gModInternMaterial(&cycledTemplate);
  gModMakeCycledMaterial(cycled, 2);
  ASSERT_EQ(gModMaterialIndex(red), 0);
  ASSERT_EQ(gModMaterialIndex(blue), 1);
  ASSERT_EQ(gModMaterialIndex(cycled), 2);
  ASSERT_EQ(gModModelIndex(model), 0);
  const std::string scene = sections(3, 1);
  // Findings of the fuzz target: floats no int conversion can take.
  red->color[0] = std::nanf("");
  writeFuzzSeed("models", "nan_colour.sec", sections(3, 1));
  red->color[0] = 255;
  cycled->cycle->position = std::numeric_limits<float>::infinity();
  writeFuzzSeed("models", "endless_cycle.sec", sections(3, 1));
  cycled->cycle->position = 0;
  model->halos[0].red = 1.7e38f;
  model->halos[0].blue = std::nanf("");
  writeFuzzSeed("models", "huge_halo.sec", sections(3, 1));
  std::string hugeCount = scene;
  putWord(hugeCount, 0, 0x7FFFFD11);  // past the int range once rounded up to blocks
  writeFuzzSeed("models", "huge_material_count.sec", hugeCount);
  // The cut-down sections read back whole.
  gModShutdown();
  gModInit();
  ASSERT_EQ(gModStart(), 0);
  {
    FILE* f = std::tmpfile();
    std::fwrite(scene.data(), 1, scene.size(), f);
    std::rewind(f);
    EXPECT_EQ(gModReadMaterials(f), 0);
    EXPECT_EQ(gModReadModels(f, 0), 0);
    std::fclose(f);
    ASSERT_NE(gModModelAt(0), nullptr);
    EXPECT_EQ(gModModelAt(0)->polygonCount, 2);
  }
  writeFuzzSeed("models", "scene.sec", scene);
  writeFuzzSeed("models", "cut.sec", scene.substr(0, scene.size() * 2 / 3));
  writeFuzzSeed("models", "models_only.sec", scene.substr(16 + 3 * 44 + 28 + 8));

  writeFuzzSeed("material_list", "soils.qrd", "(MATERIALS (dirt rock water \"deep mud\" rock))");
  std::string many = "(MATERIALS (";
  for (int i = 0; i < 120; ++i) many += "s" + std::to_string(i) + " ";
  writeFuzzSeed("material_list", "many.qrd", many + "))");
  writeFuzzSeed("material_list", "nested.qrd", "(MATERIALS ((a b) 7 \"\" c)) (more)");
}

}  // namespace
