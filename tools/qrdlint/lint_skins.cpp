/*
 * Checks team skins, the field base's vehicle entry and staged files, and the textures the
 * walkers' models wear. Each public function stands alone and sends what it finds through the
 * caller's report callback, returning early where the remaining tests would have nothing to work
 * on. The tree checks walk reader lists through small helpers that tolerate null. The archive
 * checks open files themselves, and the field base check also changes process-wide state, the file
 * layer's game folder, which it sets again before going on.
 */
#include "lint_skins.h"

#include <cstring>
#include <filesystem>
#include <set>

#include "datagen.h"
#include "fieldbase.h"
#include "gcls.h"
#include "plat_files.h"
#include "qimg.h"
#include "qrdr.h"
#include "qutl_qar.h"
#include "toolkit.h"
#include "walker_names.h"

namespace fs = std::filesystem;

namespace lintskins {

namespace {

int32_t count(const QRdrNode* list) { return list && list->type == kQRdrList ? qRdrListSize(list) : 0; }
// Slot 0 and indexes past the end give null, as does a null list, so the result can go straight
// into str or a type test.
QRdrNode* item(QRdrNode* list, int32_t i) { return i > 0 && i < count(list) ? &list->value.list[i] : nullptr; }
const char* str(const QRdrNode* n) { return n && n->type == kQRdrString ? n->value.s : nullptr; }

}  // namespace

// Without a skin list the check ends after one problem, and the texture names are not looked at.
void CheckTeamSkins(const std::string& file, QRdrNode* skins, const std::vector<std::string>& skinTextures,
                    const Report& report) {
  if (!skins) {
    report(file, "no skins: the teams' liveries 1-" + std::to_string(walker::kTeamSkins) + " paint nothing");
    return;
  }
  // The selectable skins in the set's order: "damage" is held apart.
  std::vector<std::string> names;
  // The list alternates name and value, so k steps by two, and k + 1 must still be inside for a
  // name to count.
  for (int32_t k = 1; k + 1 < count(skins); k += 2)
    if (const char* name = str(item(skins, k)); name && std::strcmp(name, "damage") != 0) names.push_back(name);
  // Skin k is names[k], counted from 0, so the first selectable skin is not a team livery. With
  // the names A, damage, B the vector is A, B and skin 1 is B; the vector therefore needs one name
  // more than there are team skins.
  for (int k = 1; k <= walker::kTeamSkins; ++k) {
    const std::string want = walker::teamSkinName(k);
    if (static_cast<size_t>(k) >= names.size())
      report(file, "no skin " + std::to_string(k) + " (" + want + "): a team of that skin keeps the standard one");
    else if (names[static_cast<size_t>(k)] != want)
      report(file, "skin " + std::to_string(k) + " is " + names[static_cast<size_t>(k)] + ", not " + want +
                       ": the team of skin " + std::to_string(k) + " would wear it");
  }
  // A name of exactly kQImgTextureNameBytes characters is already too long; the longest that
  // passes has one fewer.
  for (const std::string& t : skinTextures)
    if (t.size() >= static_cast<size_t>(kQImgTextureNameBytes))
      report(file, "the skin texture " + t + " is longer than " + std::to_string(kQImgTextureNameBytes - 1) +
                       " characters: the texture directory never finds it");
}

void CheckFieldBaseEntry(QRdrNode* vehicles, const Report& report) {
  const std::string file = "vehicle.qrd";
  // The name is looked up in the top-level list; a value that is not a list is treated like a
  // missing entry.
  QRdrNode* entry = vehicles ? qRdrFindKeyAt(vehicles, trovgen::kFieldBaseModel, 1) : nullptr;
  if (!entry || entry->type != kQRdrList) {
    report(file, "no mobilehq entry: the missions' field bases would not be made");
    return;
  }
  // A missing common_mode, a missing sounds list and a missing engine name all end in the same
  // single problem, since each lookup is made only if the one before succeeded.
  QRdrNode* common = qRdrFindKey(entry, "common_mode");
  QRdrNode* sounds = common ? qRdrFindKey(common, "sounds") : nullptr;
  if (!sounds || sounds->type != kQRdrList || !qRdrGetString(sounds, "engine"))
    report(file, "mobilehq: its common_mode names no engine sound: the base drives silently");
  // The dynamics are found by position, the entry's element 4, not by a key; moving elements in
  // the entry would make this read something else.
  QRdrNode* dynamics = item(entry, 4);
  if (!dynamics || dynamics->type != kQRdrList) return;  // reported with every entry
  for (const char* key : {"mode", "rates", "turns", "mass"})
    if (!qRdrFindKey(dynamics, key))
      report(file, std::string("mobilehq: its dynamics give no ") + key + ": a tank's is taken");
}

// The archive and the animation script are checked one after the other, and a failure in the first
// does not stop the second.
void CheckFieldBaseModel(const std::string& game, const Report& report) {
  const std::string archive = "qbd/mobilehq.qbd";
  const std::string path = (fs::path(game) / archive).string();
  if (!fs::is_regular_file(path)) {
    report(archive, "missing: the missions' field bases have no model");
  } else {
    // The engine lives only to the end of this block, so scene nodes must not be used after it.
    // The tests form a chain in which each needs the one before: engine started, archive read (0
    // is success), model found.
    datagen::SceneEngine engine;
    if (!engine.started) {
      report(archive, "the model store cannot start");
    } else if (gClsReadArchive(path.c_str()) != 0) {
      report(archive, "not a readable scene archive");
    } else if (gwNode* model = gwListFindByName(kGwListAll, trovgen::kFieldBaseModel); !model) {
      report(archive, "no node mobilehq");
    } else {
      // A world is reported without ending the check, so missing arm nodes are still listed in the
      // same run.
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
  // The script is read from the data folder beside the game folder, while problems name it by the
  // shorter path above.
  if (!toolkit::readInput((fs::path(game).parent_path() / "data" / "common" / "trovs" / "animations" / "mobilehq.qan").string(),
                          &bytes, &why)) {
    report(script, "missing: the field bases' arms never move (" + why + ")");
    return;
  }
  // The script is searched as plain text, not parsed. The space after the part's name keeps a
  // longer name that begins the same way from matching.
  const std::string text(bytes.begin(), bytes.end());
  for (const char* part : trovgen::kFieldBaseArmNames)
    if (text.find(std::string("Object ") + part + " ") == std::string::npos)
      report(script, std::string("does not move ") + part);
}

namespace {

// Little-endian: the bytes 28 00 00 00 (hex) give 40. The top byte is cast before its shift
// because it would otherwise be promoted to a signed int, where 0x80 or more shifted by 24 does
// not fit.
uint32_t le32(const uint8_t* b) { return b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24; }

// The texture names of a node library's material table: a count, then each
// material's 40-byte template whose word at 16 is nonzero when a name (its
// length, then its bytes) follows. False when the table runs short.
bool materialTextures(const std::vector<uint8_t>& t, std::set<std::string>* out) {
  constexpr size_t kTemplate = 40, kTextureWord = 16;
  if (t.size() < 4) return false;
  const uint32_t n = le32(t.data());
  // The offset never passes the table's end, so t.size() - at cannot wrap below zero. One material
  // with a five-letter name takes 4 + 40 + 4 + 5 = 53 bytes.
  size_t at = 4;
  for (uint32_t i = 0; i < n; ++i) {
    if (t.size() - at < kTemplate) return false;
    const bool named = le32(t.data() + at + kTextureWord) != 0;
    at += kTemplate;
    if (!named) continue;
    if (t.size() - at < 4) return false;
    const uint32_t length = le32(t.data() + at);
    at += 4;
    // Compared with the bytes left rather than by adding to the offset, so a huge length cannot
    // overflow the test.
    if (length > t.size() - at) return false;
    out->insert(std::string(reinterpret_cast<const char*>(t.data() + at), length));
    at += length;
  }
  return true;
}

}  // namespace

void CheckWalkerModelSkins(const std::string& library, const std::vector<std::string>& chassis,
                           const std::vector<std::string>& small, const std::vector<std::string>& large,
                           const Report& report) {
  CQArchive archive;
  if (!archive.Open(library.c_str())) return;  // reported with the models
  const int index = archive.FindEntry("materials");
  // A missing entry and one of size 0 both leave the table empty, which the condition below turns
  // into a problem before anything is read.
  std::vector<uint8_t> table(index >= 0 && archive.Entry(index)->size > 0 ? archive.Entry(index)->size : 0);
  uint32_t size = static_cast<uint32_t>(table.size());
  std::set<std::string> worn;
  if (index < 0 || table.empty() || archive.ReadEntry(index, table.data(), &size) != kQArchiveOk ||
      !materialTextures(table, &worn)) {
    report(library, "no readable material table: the walkers wear no skin");
    return;
  }
  const std::set<std::string> inSmall(small.begin(), small.end()), inLarge(large.begin(), large.end());
  // Both archives are tested separately, so a texture absent from both gives two problems.
  for (const std::string& t : worn) {
    if (!inSmall.count(t)) report(library, "the walkers' texture " + t + " is not in qbd/trovtexS.qbd");
    if (!inLarge.count(t)) report(library, "the walkers' texture " + t + " is not in qbd/trovtex.qbd");
  }
  // One worn texture of the chassis's standard skin is enough; the others may be absent.
  for (const std::string& c : chassis) {
    bool any = false;
    for (const std::string& t : walker::standardSkin(c)) any = any || worn.count(t) > 0;
    if (!any) report(library, "the models of " + c + " wear no texture of its standard skin: no livery shows on them");
  }
}

}  // namespace lintskins
