#include "lint_skins.h"

#include <cstring>
#include <filesystem>

#include "datagen.h"
#include "fieldbase.h"
#include "gcls.h"
#include "plat_files.h"
#include "qimg.h"
#include "qrdr.h"
#include "toolkit.h"
#include "walker_names.h"

namespace fs = std::filesystem;

namespace lintskins {

namespace {

int32_t count(const QRdrNode* list) { return list && list->type == kQRdrList ? qRdrListSize(list) : 0; }
QRdrNode* item(QRdrNode* list, int32_t i) { return i > 0 && i < count(list) ? &list->value.list[i] : nullptr; }
const char* str(const QRdrNode* n) { return n && n->type == kQRdrString ? n->value.s : nullptr; }

}  // namespace

void CheckTeamSkins(const std::string& file, QRdrNode* skins, const std::vector<std::string>& skinTextures,
                    const Report& report) {
  if (!skins) {
    report(file, "no skins: the teams' liveries 1-" + std::to_string(walker::kTeamSkins) + " paint nothing");
    return;
  }
  // The selectable skins in the set's order: "damage" is held apart.
  std::vector<std::string> names;
  for (int32_t k = 1; k + 1 < count(skins); k += 2)
    if (const char* name = str(item(skins, k)); name && std::strcmp(name, "damage") != 0) names.push_back(name);
  for (int k = 1; k <= walker::kTeamSkins; ++k) {
    const std::string want = walker::teamSkinName(k);
    if (static_cast<size_t>(k) >= names.size())
      report(file, "no skin " + std::to_string(k) + " (" + want + "): a team of that skin keeps the standard one");
    else if (names[static_cast<size_t>(k)] != want)
      report(file, "skin " + std::to_string(k) + " is " + names[static_cast<size_t>(k)] + ", not " + want +
                       ": the team of skin " + std::to_string(k) + " would wear it");
  }
  for (const std::string& t : skinTextures)
    if (t.size() >= static_cast<size_t>(kQImgTextureNameBytes))
      report(file, "the skin texture " + t + " is longer than " + std::to_string(kQImgTextureNameBytes - 1) +
                       " characters: the texture directory never finds it");
}

void CheckFieldBaseEntry(QRdrNode* vehicles, const Report& report) {
  const std::string file = "vehicle.qrd";
  QRdrNode* entry = vehicles ? qRdrFindKeyAt(vehicles, trovgen::kFieldBaseModel, 1) : nullptr;
  if (!entry || entry->type != kQRdrList) {
    report(file, "no mobilehq entry: the missions' field bases would not be made");
    return;
  }
  QRdrNode* common = qRdrFindKey(entry, "common_mode");
  QRdrNode* sounds = common ? qRdrFindKey(common, "sounds") : nullptr;
  if (!sounds || sounds->type != kQRdrList || !qRdrGetString(sounds, "engine"))
    report(file, "mobilehq: its common_mode names no engine sound: the base drives silently");
  QRdrNode* dynamics = item(entry, 4);
  if (!dynamics || dynamics->type != kQRdrList) return;  // reported with every entry
  for (const char* key : {"mode", "rates", "turns", "mass"})
    if (!qRdrFindKey(dynamics, key))
      report(file, std::string("mobilehq: its dynamics give no ") + key + ": a tank's is taken");
}

void CheckFieldBaseModel(const std::string& game, const Report& report) {
  const std::string archive = "qbd/mobilehq.qbd";
  const std::string path = (fs::path(game) / archive).string();
  if (!fs::is_regular_file(path)) {
    report(archive, "missing: the missions' field bases have no model");
  } else {
    datagen::SceneEngine engine;
    if (!engine.started) {
      report(archive, "the model store cannot start");
    } else if (gClsReadArchive(path.c_str()) != 0) {
      report(archive, "not a readable scene archive");
    } else if (gwNode* model = gwListFindByName(kGwListAll, trovgen::kFieldBaseModel); !model) {
      report(archive, "no node mobilehq");
    } else {
      if (gwListFirst(kGwListWorlds)) report(archive, "holds a world: read beside a database's scene it adds a second");
      for (const char* part : trovgen::kFieldBaseArmNames)
        if (!gwNodeFindSubNode(model, part)) report(archive, std::string("mobilehq has no node ") + part);
    }
  }
  // The scene engine's start moved the file layer's game folder.
  platFilesSetGameFolder(game.c_str());
  const std::string script = "animations/mobilehq.qan";
  std::vector<uint8_t> bytes;
  std::string why;
  if (!toolkit::readInput((fs::path(game).parent_path() / "data" / "common" / "trovs" / "animations" / "mobilehq.qan").string(),
                          &bytes, &why)) {
    report(script, "missing: the field bases' arms never move (" + why + ")");
    return;
  }
  const std::string text(bytes.begin(), bytes.end());
  for (const char* part : trovgen::kFieldBaseArmNames)
    if (text.find(std::string("Object ") + part + " ") == std::string::npos)
      report(script, std::string("does not move ") + part);
}

}  // namespace lintskins
