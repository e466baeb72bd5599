// What the data linter's checks share: the problem count, the data set of
// the reader files read, the reader-tree helpers and the checks that the
// instant-action scenarios and the campaign both run.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "qrdr.h"

namespace lint {

// Reports a problem of a file and counts it.
void problem(const std::string& file, const std::string& what);

// The reader files of the folder linted, by name, with what they name.
struct DataSet {
  std::string folder;
  std::map<std::string, std::string> texts;  // file name -> text
  std::map<std::string, QRdrNode*> trees;
  std::set<std::string> messages;
  std::map<std::string, std::string> inserts;  // message name -> its insert signature
  bool haveMessages = false;
  std::set<std::string> windowFonts, sounds, soundFiles, images;
  std::set<std::string> showSounds;  // the sounds of the set "FMV", the one a slide show loads
  std::map<std::string, std::string> soundFileOf;  // sound name -> its WAVE file
  std::map<std::string, int> voiceCues;  // briefing voice -> the marker groups it must cue
  struct Waypoint {
    std::string section, at, label;
  };
  std::vector<Waypoint> waypoints;  // the briefings' waypoints, checked against their missions' waynets
  ~DataSet() {
    for (auto& t : trees) qRdrFree(t.second);
  }
  QRdrNode* tree(const char* file) {
    auto it = trees.find(file);
    return it == trees.end() ? nullptr : it->second;
  }
};

// The operations c1-c4.
extern const char* const kOperations[4];

// Reader-tree helpers: a list's size (0 for none), its item i (from 1), a
// string's text, a key's first string, and every string of a list.
int32_t count(const QRdrNode* list);
QRdrNode* item(QRdrNode* list, int32_t i);
const char* str(const QRdrNode* n);
const char* firstString(QRdrNode* n);
void stringsIn(QRdrNode* n, std::set<std::string>* out);

// A staged reader file read as the game reads it; null (and a problem) when
// it is missing or refused.
QRdrNode* readStaged(const std::filesystem::path& p, const std::string& name);

// A message shown as it stands must take no inserts.
void checkShownAsIs(DataSet* d, const std::string& file, const std::string& where, const char* name);

// Whether sounds.qrd has the set with sounds in it.
bool haveSoundSet(DataSet* d, const std::string& wanted);

// The names of the maps maps.qrd describes.
std::set<std::string> mapNamesOf(DataSet* d);

// A mission's environment (when it has one of its own), briefing and sound
// sets in the shared files.
void checkMissionReaders(DataSet* d, const std::set<std::string>& mapNames, const std::string& db,
                         const std::string& mission, const std::string& where, bool ownEnvironment);

// A mission's staged records, objectives and nets (run in the game folder).
// ownObjectives: an objectives file beside the records gives the mission's
// section (the training ground's lessons read theirs as sets, checked apart).
void checkBattleRecords(const std::string& db, const std::string& mission, bool ownObjectives = true);

// The campaign's missions (campaign_checks.cpp): their reader data, and,
// run in the game folder, their staged folders.
void checkCampaignReaders(DataSet* d);
void checkCampaignMissions(DataSet* d, const std::string& game);

// The missions' turrets, targets, traps, base targets and field-base
// stations against their operation's scene and animations (site_checks.cpp;
// run in the game folder).
void checkMissionSites(DataSet* d, const std::string& game);

}  // namespace lint
