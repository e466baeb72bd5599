/*
 * Checks the data the multiplayer maps and the round table need, reporting through a callback and
 * carrying on after most problems so that one run lists many. The source check works on trees its
 * caller has already read and keeps, while the spawn record check reads one map's file through a
 * callback and frees the tree itself. Both rely on helpers that turn a wrong type or index into
 * null, zero or false.
 */
#include "multiplayer_checks.h"

#include <cstring>
#include <string>

namespace mplint {

namespace {

int32_t count(const QRdrNode* list) { return list && list->type == kQRdrList ? qRdrListSize(list) : 0; }
QRdrNode* item(QRdrNode* list, int32_t i) { return i > 0 && i < count(list) ? &list->value.list[i] : nullptr; }
const char* str(const QRdrNode* n) { return n && n->type == kQRdrString ? n->value.s : nullptr; }
// Integers and floats both pass, so 5 and 5.0 are equal here. On false the target keeps its old
// value.
bool number(const QRdrNode* n, float* v) {
  if (!n) return false;
  if (n->type == kQRdrInt) *v = static_cast<float>(n->value.i);
  else if (n->type == kQRdrFloat) *v = n->value.f;
  else return false;
  return true;
}

// One round table section: "table" is exactly eight floats, "salvage" a list.
void checkRoundSection(const std::string& section, QRdrNode* body, const Problem& problem) {
  // Only the default section must have a table; in a round section it may be left out.
  QRdrNode* table = qRdrFindKeyAt(body, "table", 1);
  if (table) {
    // The size counts slot 0, so eight values make 9. Integers do not pass: a table with 5 in
    // place of 5.0 is reported, and so is a "table" that is no list, whose count is 0.
    bool floats = count(table) == 9;
    for (int32_t i = 1; floats && i < count(table); ++i) floats = item(table, i)->type == kQRdrFloat;
    if (!floats)
      problem("mprounds.qrd", section + ": \"table\" is not exactly eight floats: the game would keep its built-in table");
  } else if (section == "default") {
    problem("mprounds.qrd", "default: no \"table\"");
  }
  QRdrNode* salvage = qRdrFindKeyAt(body, "salvage", 1);
  if (salvage && salvage->type != kQRdrList) problem("mprounds.qrd", section + ": \"salvage\" is not a list");
}

}  // namespace

void CheckSources(const char* const* operations, int operationCount, const Sources& s, const Problem& problem) {
  for (int o = 0; o < operationCount; ++o) {
    const std::string db = operations[o];
    for (const char* map : kMaps) {
      // For c1 and mp1 this is "c1mp1", with the briefing section "brief_c1mp1". The world section
      // is looked up by the map name alone, so one missing there is reported once for each
      // operation.
      const std::string own = db + map, where = "operation " + db + ", " + map;
      if (!qRdrFindKeyAt(s.world, map, 1)) problem("world.qrd", where + ": no section " + map);
      QRdrNode* section = qRdrFindKeyAt(s.briefing, ("brief_" + own).c_str(), 1);
      const char* picture = str(qRdrFindKeyAt(section, "MAP", 1));
      // A missing section is reported by itself, without a second problem about its MAP.
      if (!section) problem("briefing.qrd", where + ": no section brief_" + own);
      else if (!picture || !s.mapNames.count(picture))
        problem("briefing.qrd", "brief_" + own + ": its MAP is not in maps.qrd");
      // An unset callback skips the sound test instead of being called, which would throw.
      for (const std::string& set : {own, "brief_" + own})
        if (s.haveSoundSet && !s.haveSoundSet(set)) problem("sounds.qrd", where + ": no set " + set + " with sounds in it");
    }
  }
  if (!s.rounds) {
    problem("mprounds.qrd", "missing: every series would pay the built-in bonus without salvage");
    return;
  }
  bool haveDefault = false;
  // Sections alternate key and body, hence the step of two.
  for (int32_t i = 1; i + 1 < count(s.rounds); i += 2) {
    const char* key = str(item(s.rounds, i));
    QRdrNode* body = item(s.rounds, i + 1);
    // Pairs of another shape are passed over, so a "default" whose body is not a list still counts
    // as absent below.
    if (!key || !body || body->type != kQRdrList) continue;
    const bool isDefault = std::strcmp(key, "default") == 0;
    haveDefault = haveDefault || isDefault;
    // Any key beginning with "round" is checked, such as "round1"; other sections are ignored.
    if (isDefault || std::strncmp(key, "round", 5) == 0) checkRoundSection(key, body, problem);
  }
  if (!haveDefault) problem("mprounds.qrd", "no section default");
}

void CheckSpawnRecords(const std::string& db, const std::string& map,
                       const std::function<QRdrNode*(const std::filesystem::path&, const std::string&)>& read,
                       const Problem& problem) {
  // The path is relative, so the working directory must be the game folder.
  const std::filesystem::path folder = std::filesystem::path("..") / "data" / db / "qrdr" / "aipath" / map;
  const std::string name = db + "/aipath/" + map + "/aiv.qrd";
  if (!std::filesystem::is_regular_file(folder / "aiv.qrd")) {
    problem(name, "missing: no player of a round on " + db + " " + map + " would find its spawn record");
    return;
  }
  QRdrNode* file = read(folder / "aiv.qrd", name);
  // The reader has already told the problem, so nothing is added here.
  if (!file) return;
  QRdrNode* records = item(file, 1);
  if (records && records->type == kQRdrList) {
    for (int n = 0; n < kSpawnRecords; ++n) {
      const std::string record = "remote_" + std::to_string(n);
      QRdrNode* r = qRdrFindKeyAt(records, record.c_str(), 1);
      if (!r) {
        problem(name, "no record " + record + ": a player who spawns there gets no in-mission protocol");
        continue;
      }
      QRdrNode* net = item(r, 1);
      QRdrNode* at = item(r, 2);
      float x = 0, y = 0, z = 0, heading = 0;
      // Four is slot 0 plus three coordinates. Testing it first means a list of another length
      // fails before any number is read.
      const bool placed = count(at) == 4 && number(item(at, 1), &x) && number(item(at, 2), &y) &&
                          number(item(at, 3), &z);
      // The bounds are tested only on a well-formed record. The map spans x from 0 to 2048 and z
      // from -2048 to 0, edges included: x 2048 with z -2048 passes, z 1 does not. The height y
      // has to be a number but has no range.
      if (!net || net->type != kQRdrInt || !placed || !number(item(r, 3), &heading))
        problem(name, record + ": not a net id, a position of three numbers and a heading");
      else if (x < 0.0f || x > 2048.0f || z > 0.0f || z < -2048.0f)
        problem(name, record + ": stands outside the map");
    }
  }
  // The tree belongs to this function once read, so any new early return after the read must free
  // it too.
  qRdrFree(file);
}

}  // namespace mplint
