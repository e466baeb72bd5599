// The linter's checks of the multiplayer maps mp1 and mp2 of c1-c4 and of
// the round table between rounds. A map the lobby offers but whose data is
// missing loads without complaint into a round that runs wrong: without a
// player's spawn record the in-mission protocol never starts, a round table
// of the wrong length is quietly replaced by the built-in one.
#pragma once

#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "qrdr.h"

namespace mplint {

using Problem = std::function<void(const std::string& file, const std::string& what)>;

constexpr const char* kMaps[] = {"mp1", "mp2"};
constexpr int kSpawnRecords = 40;  // remote_0 to remote_39

// What the source checks read of the common reader files.
struct Sources {
  QRdrNode* world = nullptr;     // world.qrd
  QRdrNode* briefing = nullptr;  // briefing.qrd
  QRdrNode* rounds = nullptr;    // mprounds.qrd; null when missing
  std::set<std::string> mapNames;  // the names maps.qrd gives
  std::function<bool(const std::string&)> haveSoundSet;  // a set of sounds.qrd with sounds in it
};

// Every map of every operation has its environment, its briefing section
// brief_<db><map> with a MAP of maps.qrd and its sound sets; mprounds.qrd
// has "default", and every "table" there holds exactly eight floats.
void CheckSources(const char* const* operations, int operationCount, const Sources& s, const Problem& problem);

// Run in the game folder: the map's records ..\data\<db>\qrdr\aipath\<map>\aiv.qrd
// hold every spawn record remote_0..remote_39, each a net id, a position of
// three numbers inside the map and a heading. read gives a staged file's tree
// (null, with the problem told, when it is missing or refused).
void CheckSpawnRecords(const std::string& db, const std::string& map,
                       const std::function<QRdrNode*(const std::filesystem::path&, const std::string&)>& read,
                       const Problem& problem);

}  // namespace mplint
