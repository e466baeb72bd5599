// The data linter's checks of the missions' fixed objects against the
// operation's scene and animation file: every turret, target and trap the
// mission files name binds to nodes the scene has, with the parts, weapon and
// destroy animations that make it work; the multiplayer maps hold the base
// targets of both sides and a field-base station network whose pads the
// scene's station template can stand on. Each of these fails silently in the
// game: a name without its node makes nothing, a target without its
// animation is built inert, a turret without a destroy animation cannot be
// hurt, one without its weapon never fires.
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "datagen.h"
#include "gcls.h"
#include "lint_shared.h"
#include "plat_files.h"
#include "qeff_anim_file.h"
#include "toolkit.h"

namespace fs = std::filesystem;

namespace lint {

namespace {

// The template the multiplayer load copies onto every station of the
// field-base network.
constexpr const char* kStationTemplate = "mfb_station01";

// What the checks need of a scene node, kept once the scene is freed.
struct Node {
  std::string name;
  bool healthy = false;        // has an active descendant "healthy"
  std::set<std::string> below;  // the names of its descendants
};

struct Scene {
  std::vector<Node> nodes;  // every named node of the archive
  bool read = false;
};

void collectBelow(const gwNode* n, std::set<std::string>* out) {
  for (int i = 0; n && i < n->childCount; ++i)
    if (const gwNode* c = n->children[i]) {
      out->insert(c->name);
      collectBelow(c, out);
    }
}

// What the animation file gives a name: the node its root binds to.
using Animations = std::map<std::string, std::string>;

// A target's record name as a pattern: '*' stands for one digit.
bool matchesPattern(const char* pattern, const char* name) {
  for (; *pattern && *name; ++pattern, ++name)
    if (*pattern == '*' ? !(*name >= '0' && *name <= '9') : *pattern != *name) return false;
  return !*pattern && !*name;
}

bool hasPrefix(const char* prefix, const char* name) { return std::strncmp(name, prefix, std::strlen(prefix)) == 0; }

Animations readAnimations(const std::string& file) {
  Animations out;
  std::vector<uint8_t> bytes;
  std::string why;
  QAnimFileImage image;
  // A refused file is reported by the animation checks.
  if (!toolkit::readInput(file, &bytes, &why) || !qEffAnimParseFile(bytes.data(), bytes.size(), &image, &why))
    return out;
  for (size_t i = 1; i < image.defs.size(); ++i) out[image.defs[i]->name] = image.defs[i]->rootName;
  return out;
}

std::set<std::string> weaponTypes(DataSet* d) {
  std::set<std::string> out;
  QRdrNode* list = d->tree("weapons.qrd") ? qRdrFindKey(d->tree("weapons.qrd"), "BALLISTICS") : nullptr;
  for (int32_t k = 1; k + 1 < count(list); k += 2)
    if (const char* name = str(item(list, k))) out.insert(name);
  return out;
}

// The value of a key of a turret record (the items after the key, as the
// turret reader takes them): a list, or the single item itself.
QRdrNode* keyValue(QRdrNode* record, const char* key) {
  for (int32_t i = 1; i + 1 < count(record); ++i) {
    const char* k = str(item(record, i));
    if (k && std::strcmp(k, key) == 0) return item(record, i + 1);
  }
  return nullptr;
}
const char* singleText(QRdrNode* n) {
  if (n && n->type == kQRdrList) return count(n) >= 2 ? str(item(n, 1)) : nullptr;
  return str(n);
}

class MissionSites {
 public:
  MissionSites(const std::string& db, const Scene& scene, const Animations& anims, const std::set<std::string>& weapons)
      : db_(db), scene_(scene), anims_(anims), weapons_(weapons) {}

  // targets.qrd (names as patterns) or traps.qrd (names as prefixes).
  void checkTargets(const fs::path& file, const std::string& shown, bool traps, bool multiplayer) {
    if (!fs::is_regular_file(file)) return;
    QRdrNode* tree = readStaged(file, shown);
    QRdrNode* records = item(tree, 1);
    std::set<int> sides;
    for (int32_t i = 1; i + 1 < count(records); i += 2) {
      const char* name = str(item(records, i));
      QRdrNode* record = item(records, i + 1);
      if (!name || !record || record->type != kQRdrList) {
        problem(shown, "entry " + std::to_string((i + 1) / 2) + " is not a name and a record");
        continue;
      }
      const std::string where = std::string("record ") + name;
      std::vector<const Node*> nodes;
      for (const Node& n : scene_.nodes)
        if (traps ? hasPrefix(name, n.name.c_str()) : matchesPattern(name, n.name.c_str())) nodes.push_back(&n);
      if (nodes.empty()) {
        problem(shown, where + ": no node of the scene qbd/" + db_ + "/" + db_ + ".qbd matches it: nothing is built");
        continue;
      }
      const char* anim = firstString(qRdrFindKey(record, "destroy_anim"));
      if (!anim) {
        problem(shown, where + ": no destroy_anim: its target is built inert");
        continue;
      }
      // The animation the game takes: the first whose name begins with the
      // text and whose root is the node.
      for (const Node* n : nodes) {
        bool found = false;
        for (const auto& [animName, root] : anims_)
          if (hasPrefix(anim, animName.c_str()) && root == n->name) found = true;
        if (!found)
          problem(shown, where + ": no animation " + anim + "... of qbd/" + db_ + "/anim.qbd on node " + n->name +
                             ": no target is built there");
      }
      QRdrNode* side = qRdrFindKey(record, "mpoption");
      if (side && side->type == kQRdrList) side = item(side, 1);
      if (side && side->type == kQRdrInt) {
        if (!multiplayer) problem(shown, where + ": a base target outside a multiplayer map is built inert");
        sides.insert(side->value.i);
      }
    }
    if (multiplayer && !traps)
      for (int side : {1, 2})
        if (!sides.count(side)) problem(shown, "no base target of side " + std::to_string(side) + " (mpoption " +
                                                   std::to_string(side) + "): the base rounds have nothing to destroy");
    qRdrFree(tree);
  }

  void checkTurrets(const fs::path& file, const std::string& shown) {
    if (!fs::is_regular_file(file)) return;
    QRdrNode* tree = readStaged(file, shown);
    if (!tree) return;
    QRdrNode* top = item(tree, 1) && item(tree, 1)->type == kQRdrList ? item(tree, 1) : tree;
    const char* generic = singleText(keyValue(top, "GENERIC_DESTROY_ANIM"));
    if (generic && !anims_.count(generic))
      problem(shown, std::string("GENERIC_DESTROY_ANIM ") + generic + ": no such animation in qbd/" + db_ +
                         "/anim.qbd: turrets without their own take no damage");
    QRdrNode* list = keyValue(top, "TURRET");
    if (!list || list->type != kQRdrList) problem(shown, "no TURRET list: the mission has no turrets");
    for (int32_t i = 1; i + 1 < count(list); i += 2) {
      const char* prefix = str(item(list, i));
      QRdrNode* record = item(list, i + 1);
      if (!prefix || !record || record->type != kQRdrList) {
        problem(shown, "TURRET entry " + std::to_string((i + 1) / 2) + " is not a node-name prefix and a record");
        continue;
      }
      const std::string where = std::string("TURRET ") + prefix;
      std::vector<const Node*> turrets;
      for (const Node& n : scene_.nodes)
        if (hasPrefix(prefix, n.name.c_str()) && n.healthy) turrets.push_back(&n);
      if (turrets.empty())
        problem(shown, where + ": no node of the scene qbd/" + db_ + "/" + db_ +
                           ".qbd begins with it and has an active healthy part: no turret is built");
      std::set<std::string> parts;
      stringsIn(keyValue(record, "PARTS"), &parts);
      for (const Node* n : turrets)
        for (const std::string& part : parts)
          if (!n->below.count(part))
            problem(shown, where + ": " + n->name + " has no part " + part + ": the turret cannot turn or fire");
      const char* own = singleText(keyValue(record, "DESTROY_ANIM"));
      if (own && !anims_.count(own))
        problem(shown, where + ": DESTROY_ANIM " + own + " is not in qbd/" + db_ + "/anim.qbd: it takes no damage");
      if (!own && !generic)
        for (const Node* n : turrets)
          if (!anims_.count(n->name))
            problem(shown, where + ": " + n->name + " has no destroy animation: it takes no damage");
      const char* weapon = singleText(keyValue(keyValue(record, "WEAPON"), "NAME"));
      if (weapon && !weapons_.count(weapon))
        problem(shown, where + ": no weapon type " + weapon + " in weapons.qrd: the turret never fires");
    }
    qRdrFree(tree);
  }

  // The nets of a folder whose nodes join the field base's nav points: on a
  // multiplayer map there must be one, and the scene must hold the template
  // its stations are copied from.
  void checkStations(const fs::path& folder, const std::string& shown, bool multiplayer) {
    int pads = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
      const std::string name = e.path().filename().string();
      if (name.rfind("net_", 0) != 0) continue;
      QRdrNode* tree = readStaged(e.path(), shown + name);
      QRdrNode* net = item(tree, 1);
      for (int32_t i = 1; i + 1 < count(net); i += 2) {
        const char* key = str(item(net, i));
        QRdrNode* record = item(net, i + 1);
        if (!key || std::strncmp(key, "node_", 5) != 0 || !qRdrFindKey(record, "arrangenodes")) continue;
        ++pads;
        if (!firstString(qRdrFindKey(record, "name")))
          problem(shown + name, std::string(key) + ": a station without a name: no call for the field base finds it");
        QRdrNode* fixed = qRdrFindKey(record, "fixed");
        if (fixed && fixed->type == kQRdrList) fixed = item(fixed, 1);
        if (multiplayer && !(fixed && fixed->type == kQRdrInt && fixed->value.i != 0))
          problem(shown + name, std::string(key) + ": a station that is not a fixed bay: a round has no field base to "
                                                   "drive there");
      }
      qRdrFree(tree);
    }
    if (multiplayer && pads == 0)
      problem(shown, "no field-base station network (no net node with arrangenodes): the field bases have nowhere to serve");
    if (pads > 0 && !templateFound())
      problem(shown, std::string("the scene qbd/") + db_ + "/" + db_ + ".qbd has no station template " +
                         kStationTemplate + ": the stations are not placed");
  }

 private:
  bool templateFound() const {
    for (const Node& n : scene_.nodes)
      if (n.name == kStationTemplate) return true;
    return false;
  }
  std::string db_;
  const Scene& scene_;
  const Animations& anims_;
  const std::set<std::string>& weapons_;
};

}  // namespace

void checkMissionSites(DataSet* d, const std::string& game) {
  const std::set<std::string> weapons = weaponTypes(d);
  for (const std::string db : kOperations) {
    const fs::path aipath = fs::path("..") / "data" / db / "qrdr" / "aipath";
    const Animations anims = readAnimations("qbd/" + db + "/anim.qbd");
    Scene scene;
    {
      datagen::SceneEngine engine;
      const std::string archive = (fs::path(game) / "qbd" / db / (db + ".qbd")).string();
      // A missing or refused scene is reported by the scene checks.
      if (engine.started && fs::is_regular_file(archive) && gClsReadArchive(archive.c_str()) == 0) {
        scene.read = true;
        for (gwListEntry* e = gwListFirst(kGwListAll); e; e = e->next) {
          if (!e->node || !e->node->name[0]) continue;
          Node n{e->node->name, false, {}};
          const gwNode* healthy = gwNodeFindDescendant(e->node, "healthy");
          n.healthy = healthy && (healthy->flags & kGwNodeActive);
          collectBelow(e->node, &n.below);
          scene.nodes.push_back(std::move(n));
        }
      }
    }
    // The scene engine's start moved the file layer's game folder.
    platFilesSetGameFolder(game.c_str());
    if (!scene.read) continue;
    MissionSites sites(db, scene, anims, weapons);
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(aipath, ec)) {
      if (!e.is_directory()) continue;
      const std::string mission = e.path().filename().string();
      const bool multiplayer = mission.rfind("mp", 0) == 0;
      const std::string shown = db + "/aipath/" + mission + "/";
      sites.checkTargets(e.path() / "targets.qrd", shown + "targets.qrd", false, multiplayer);
      sites.checkTargets(e.path() / "traps.qrd", shown + "traps.qrd", true, multiplayer);
      if (multiplayer && !fs::is_regular_file(e.path() / "targets.qrd"))
        problem(shown + "targets.qrd", "missing: the base rounds have nothing to destroy");
      sites.checkTurrets(e.path() / "aiTurrets.qrd", shown + "aiTurrets.qrd");
      sites.checkStations(e.path(), shown, multiplayer);
    }
  }
}

}  // namespace lint
