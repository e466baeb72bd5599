// The linter's checks of the team skins and the mobile field base: what the
// multiplayer teams and the field-base missions find by number and by name,
// and what the game otherwise passes over without a word (a missing skin
// paints nothing, a missing model makes no field base).
#pragma once

#include <functional>
#include <string>
#include <vector>

struct QRdrNode;

namespace lintskins {

// A problem: the file it is in and what is wrong.
using Report = std::function<void(const std::string& file, const std::string& what)>;

// A chassis definition's skin list: skins 1-8 of its set (the set's order,
// without "damage") are the team liveries named MSG_SKIN_1..MSG_SKIN_8 that
// the teams and the new-team box pick by number, and every texture name a
// skin gives fits the texture directory's names (longer ones are never
// found). skinTextures are the names the list gives.
void CheckTeamSkins(const std::string& file, QRdrNode* skins, const std::vector<std::string>& skinTextures,
                    const Report& report);

// vehicle.qrd's "mobilehq" entry: present at the top level, its common_mode
// naming the engine sound, its dynamics giving the mode, rates, turns and
// mass (the defaults are a tank's).
void CheckFieldBaseEntry(QRdrNode* vehicles, const Report& report);

// The staged field base, in the game folder game: qbd/mobilehq.qbd a scene
// archive holding the model "mobilehq" outside any world with every arm and
// cover node, and ..\data\common\trovs\animations\mobilehq.qan moving each.
void CheckFieldBaseModel(const std::string& game, const Report& report);

// The textures the walkers' models in qbd/trovlib.qbd (read from its
// material table) wear, against each chassis's standard skin: a model that
// names neither of its skin's textures has nothing the skins repaint (it
// draws untextured in every livery), and a texture missing from a skin
// archive draws as the stand-in checkerboard on that archive's renderer.
// small and large are the names of qbd/trovtexS.qbd and qbd/trovtex.qbd.
void CheckWalkerModelSkins(const std::string& library, const std::vector<std::string>& chassis,
                           const std::vector<std::string>& small, const std::vector<std::string>& large,
                           const Report& report);

}  // namespace lintskins
