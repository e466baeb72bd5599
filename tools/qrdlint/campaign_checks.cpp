// The data linter's checks of the campaign: every mission's reader data,
// its staged folder (records, objectives, squad, valves), the jump jets that
// missions 2 and 5 ask for (on the squad's records and on the walkers the
// lance starts with), the files that would shadow a mission's own and
// the folder of the campaign's saved worlds.
#include <string>

#include "CampaignStart.h"
#include "lint_shared.h"
#include "qutl_qar.h"

namespace fs = std::filesystem;

namespace lint {

namespace {

// The campaign's missions and the operation each is fought on: a mission
// without its data half-loads.
const struct {
  const char* mission;
  const char* db;
} kCampaignMissions[] = {{"m1", "c1"}, {"m2", "c1"}, {"m3", "c2"}, {"m4", "c2"}, {"m5", "c1"},
                         {"m6", "c3"}, {"m7", "c3"}, {"m8", "c2"}, {"m9", "c4"}, {"m10", "c4"}};

}  // namespace

// Every campaign mission's environment, briefing and sound sets.
void checkCampaignReaders(DataSet* d) {
  const std::set<std::string> mapNames = mapNamesOf(d);
  for (const auto& c : kCampaignMissions)
    checkMissionReaders(d, mapNames, c.db, c.mission, std::string("campaign mission ") + c.mission, true);
}

namespace {

// A message the objectives or the records name: it must exist and take no
// inserts, since they show it with no arguments.
void checkNamedMessage(DataSet* d, const std::string& file, const std::string& where, const char* name) {
  if (!d->haveMessages || !name) return;
  if (!d->messages.count(name)) problem(file, where + ": no message named " + name);
  else checkShownAsIs(d, file, where, name);
}

// The files a mission's folder holds, which the reader finds in the first
// folder of its path, or in an open archive, that has them.
const char* const kMissionFiles[] = {"aiv.qrd", "objectives.qrd", "valves.qrd", "targets.qrd", "traps.qrd",
                                     "aiTurrets.qrd", "landmines.qrd"};

// A mission file anywhere the reader looks before the mission's own folder
// (a leftover of an older build, or a copy in a reader archive) is read
// instead of the mission's.
void checkShadowedMissionFiles(const std::string& game) {
  for (const std::string db : kOperations) {
    for (const fs::path& folder : {fs::path("..") / "data" / "common" / "qrdr",
                                  fs::path("..") / "data" / "common" / "qrdr" / "trovs",
                                  fs::path("..") / "data" / db / "qrdr", fs::path("..") / "data" / db / "qrdr" / "aipath"})
      for (const char* f : kMissionFiles)
        if (fs::exists(folder / f))
          problem((folder / f).string(), "a leftover that every mission of " + db + " reads instead of its own");
    for (const std::string& archive : {std::string("qbd/reader.qbd"), "qbd/" + db + "/reader.qbd"}) {
      CQArchive a;
      if (!fs::exists(archive) || !a.Open(archive.c_str())) continue;
      for (const char* f : kMissionFiles)
        if (a.FindEntry(f) >= 0) problem(archive, std::string("holds ") + f + ": every mission of " + db + " would read it");
      a.Close();
    }
  }
  // Continued worlds are saved beside the pilots; a folder the game cannot
  // write there loses them without a word.
  for (const fs::path& folder : {fs::path("pilots"), fs::path("pilots") / "games"}) {
    std::error_code ec;
    const fs::file_status st = fs::status(folder, ec);
    if (!fs::is_directory(st)) problem(game, folder.string() + " is missing: the campaign's saved worlds would be lost");
    else if ((st.permissions() & fs::perms::owner_write) == fs::perms::none)
      problem(game, folder.string() + " is not writable: the campaign's saved worlds would be lost");
  }
}

// Whether configuration `index` of a chassis's definition carries jump jets.
bool configurationJumps(const std::string& chassis, int32_t index) {
  const fs::path dfn = fs::path("..") / "data" / "common" / "qrdr" / "trovs" / ("dfn_" + chassis + ".qrd");
  QRdrNode* tree = fs::is_regular_file(dfn) ? readStaged(dfn, "trovs/" + dfn.filename().string()) : nullptr;
  QRdrNode* configs = qRdrFindKeyAt(tree, "configurations", 1);
  QRdrNode* body = item(configs, 2 * index + 2);
  std::set<std::string> words;
  stringsIn(qRdrFindKey(body, "equipment"), &words);
  qRdrFree(tree);
  return words.count("jjets") > 0;
}

// Whether the configuration a record's walker is built with (the "p12"
// chassis's definition, at the index that "p10" gives second, else the
// first) carries jump jets.
bool jumpsOut(QRdrNode* record) {
  const char* chassis = str(item(qRdrFindKey(record, "p12"), 1));
  QRdrNode* p10 = qRdrFindKey(record, "p10");
  QRdrNode* given = item(p10, 2);
  if (!chassis || (p10 && (!given || given->type != kQRdrInt))) return false;
  return configurationJumps(chassis, p10 ? given->value.i : 0);
}

// A campaign's slots take only their chassis from the records: the lance
// goes out on the first configurations of the walkers it starts with, which
// must jump for missions 2 and 5 to launch without the briefing's question.
void checkStartingWalkersJump() {
  for (const char* walker : kCampaignStartingWalkers)
    if (!configurationJumps(walker, 0))
      problem(std::string("trovs/dfn_") + walker + ".qrd",
              "the campaign's lance starts on its first configuration, which carries no jump jets");
}

}  // namespace

// Every campaign mission's folder with its records (checked as any
// mission's), its objectives section with the four groups, and a squad of
// the player's team for the player to fit out.
void checkCampaignMissions(DataSet* d, const std::string& game) {
  checkShadowedMissionFiles(game);
  checkStartingWalkersJump();
  for (const auto& c : kCampaignMissions) {
    const fs::path folder = fs::path("..") / "data" / c.db / "qrdr" / "aipath" / c.mission;
    const std::string aipath = std::string(c.db) + "/aipath/" + c.mission + "/";
    if (!fs::is_directory(folder)) {
      problem(game, std::string("campaign mission ") + c.mission + ": no folder ..\\data\\" + c.db +
                        "\\qrdr\\aipath\\" + c.mission);
      continue;
    }
    checkBattleRecords(c.db, c.mission);
    if (QRdrNode* objectives = readStaged(folder / "objectives.qrd", aipath + "objectives.qrd")) {
      QRdrNode* section = qRdrFindKeyAt(objectives, c.mission, 1);
      for (const char* group : {"primary", "secondary", "final", "fail"})
        if (count(qRdrFindKey(section, group)) < 2)
          problem(aipath + "objectives.qrd", std::string(c.mission) + ": no " + group + " group");
      std::set<std::string> shown;
      stringsIn(section, &shown);
      for (const std::string& m : shown)
        if (m.rfind("MSG_", 0) == 0) checkNamedMessage(d, aipath + "objectives.qrd", c.mission, m.c_str());
      qRdrFree(objectives);
    }
    QRdrNode* file = readStaged(folder / "aiv.qrd", aipath + "aiv.qrd");
    QRdrNode* records = item(file, 1);
    int squad = 0;
    for (int32_t i = 2; i < count(records); i += 2) {
      QRdrNode* record = item(records, i);
      QRdrNode* team = item(record, 4);
      QRdrNode* pilot = qRdrFindKey(record, "pilot");
      QRdrNode* configure = qRdrFindKeyAt(pilot, "can_configure", 1);
      checkNamedMessage(d, aipath + "aiv.qrd", c.mission, firstString(pilot));
      if (team && team->type == kQRdrInt && team->value.i == 1 && configure && configure->type == kQRdrInt &&
          configure->value.i == 1) {
        ++squad;
        // Without jump jets the briefing asks before every launch (mission 5
        // asks it of walkers above 50 tons; the data gives them to all).
        const std::string mission = c.mission;
        if ((mission == "m2" || mission == "m5") && !jumpsOut(record))
          problem(aipath + "aiv.qrd", mission + ": record " + (str(item(records, i - 1)) ? str(item(records, i - 1)) : "?") +
                                          ": its configuration carries no jump jets");
      }
    }
    qRdrFree(file);
    if (squad == 0) problem(aipath + "aiv.qrd", std::string(c.mission) + ": no squad record (team 1, can_configure 1)");
    if (!fs::is_regular_file(folder / "valves.qrd")) problem(aipath + "valves.qrd", "missing");
  }
}

}  // namespace lint
