// Selecting pre-shaded palettes: fog levels and the light shade set.
#include <gtest/gtest.h>

#include "qimg.h"
#include "qrndr.h"

namespace {

// Each level covers 8 fog units, rounded down and held to 0 through 31: 100 / 8 = 12.5 gives 12,
// 7.9 gives 0 and 1e9 gives 31.
struct FogLevelCase {
  float fog;
  int32_t level;
};

TEST(PaletteShadeSelection, FogValueSelectsOneOfThirtyTwoLevels) {
  const QImgShadeRecord record{{0.2f, 0.3f, 0.4f}, {0.5f, 0.5f, 0.5f}, 0.25f, 0.75f};
  const int32_t index = qImgAddPaletteShade(&record);
  ASSERT_GE(index, 0);
  const FogLevelCase cases[] = {{255.0f, 31}, {-3.0f, 0}, {100.0f, 12}, {7.9f, 0}, {8.0f, 1}, {1e9f, 31}};
  for (const auto& c : cases) {
    qRndrSetFogShade(&record, c.fog);
    // A record's levels take kQImgShadeLevels consecutive slots, so the selected slot is the
    // record's base plus the level.
    EXPECT_EQ(qRndrFogShadeIndex, index * kQImgShadeLevels + c.level) << c.fog;
  }
  qRndrSetFogShade(nullptr, 100.0f);
  EXPECT_EQ(qRndrFogShadeIndex, -1);
  EXPECT_EQ(qImgAddPaletteShade(&record), index);  // registered once
}

TEST(PaletteShadeSelection, ColourFormsRegisterASolidRecord) {
  const float sky[3] = {0.1f, 0.6f, 0.9f};
  qRndrSetSkyShade(sky);
  // A plain colour is registered as a record with that colour in both triples and 0 and 1 as the
  // last two values, so this hand-built one must find the same index.
  const QImgShadeRecord solid{{0.1f, 0.6f, 0.9f}, {0.1f, 0.6f, 0.9f}, 0.0f, 1.0f};
  const int32_t index = qImgFindPaletteShade(&solid);
  ASSERT_GE(index, 0);
  EXPECT_EQ(qRndrLightShadeSet, index);
  qRndrSetFogShadeColor(sky, 255.0f);
  EXPECT_EQ(qRndrFogShadeIndex, index * kQImgShadeLevels + 31);
  qRndrSetSkyShade(nullptr);
  EXPECT_EQ(qRndrLightShadeSet, -1);
  qRndrSetLightShade(&solid);
  EXPECT_EQ(qRndrLightShadeSet, index);
  qRndrSetLightShade(nullptr);
  EXPECT_EQ(qRndrLightShadeSet, -1);
  qRndrSetFogShadeColor(nullptr, 10.0f);
  EXPECT_EQ(qRndrFogShadeIndex, -1);
}

}  // namespace
