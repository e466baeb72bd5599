// The team liveries in the loaded battle: a lancemate repainted with skin k
// of its chassis (the number a multiplayer team or the new-team box picks)
// takes that livery, whose textures load from the skin archive of the
// mission's renderer (never the stand-in of a missing texture), and another
// skin brings other pictures.
#include <string>

#include "Trov.h"
#include "TrovDefinition.h"
#include "TrovLib.h"
#include "TrovSkin.h"
#include "battle_fixture.h"
#include "qent.h"
#include "qimg.h"

namespace {

using battletest::BattleLoad;

// The pictures of the Trov's own skin, every texture joined (each named with
// the livery's suffix); empty with a failure when one is missing.
std::string worn(CQTrov* trov, const std::string& suffix) {
  CQTrovSkin* skin = TrovGetSkin(trov);
  if (!skin) {
    ADD_FAILURE() << "no skin";
    return {};
  }
  // The skin loads what the model's materials name when they name it; the
  // pictures are loaded here the same way for all of them.
  skin->Load(true, false);
  std::string pixels;
  for (CQTrovSkinTexture* t : skin->textures) {
    EXPECT_EQ(t->name.substr(t->name.size() - suffix.size()), suffix) << t->name;
    auto* e = static_cast<QTextureEntry*>(t->handle);
    if (!e || e == qImgGetDefaultTexture() || !e->image || !e->image->pixels) {
      ADD_FAILURE() << t->name << " is not loaded from the skin archive";
      return {};
    }
    const QImage* image = e->image;
    for (int y = 0; y < image->height; ++y)
      pixels.append(reinterpret_cast<const char*>(static_cast<const uint16_t*>(image->pixels) + y * image->pitch),
                    static_cast<size_t>(image->width) * 2);
  }
  return pixels;
}

TEST_F(BattleLoad, ALancemateRepaintedWithATeamSkinTakesThatLiveryFromTheRenderersArchive) {
  ASSERT_NO_FATAL_FAILURE(launchAsCampaign());
  CQTrov* trov = dynamic_cast<CQTrov*>(qEntFindByName("tallowick_ally1"));
  ASSERT_NE(trov, nullptr);
  CQTrovDefinition* def = TrovLibGetDefinition(TrovLibFindChassis("tallowick"));
  ASSERT_NE(def, nullptr);
  ASSERT_NE(def->skins, nullptr);
  ASSERT_GE(def->skins->skins.size(), 9u);
  std::string previous;
  for (int k : {5, 2, 8}) {
    SCOPED_TRACE(k);
    const CQTrovSkin* chosen = def->skins->skins[static_cast<size_t>(k)];
    ASSERT_TRUE(trov->ApplySkin(chosen));
    ASSERT_NE(TrovGetSkin(trov), nullptr);
    EXPECT_EQ(TrovGetSkin(trov)->name, chosen->name);
    const std::string pixels = worn(trov, "_s" + std::to_string(k));
    EXPECT_FALSE(pixels.empty());
    EXPECT_NE(pixels, previous);
    previous = pixels;
  }
  ASSERT_TRUE(playFrames(3));
  endMission();
}

}  // namespace
