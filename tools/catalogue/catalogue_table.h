// The Trov catalogue as one text table (data/catalogue.txt): its reader, and
// what is made from it: the game's tables as C++ source, the message rows of
// the chassis and engine maker names, and the chassis listing that the data
// generators read. Every reader here checks its whole input and refuses it
// with the line and the reason; nothing is made from a table that failed.
#pragma once

#include <string>
#include <vector>

namespace catalogue {

// The shape the game's tables have; configurations, pilot files and network
// records refer to rows by position, so a table never has more or fewer.
constexpr int kChassisRows = 25;
constexpr int kWeaponRows = 56;
constexpr int kEquipmentRows = 15;
constexpr int kStructureRows = 19;  // 10 to 100 tons in steps of 5
constexpr int kEngineRows = 79;     // ratings 10 to 400 in steps of 5
constexpr int kWeaponSounds = 15;
constexpr int kEquipmentSounds = 16;
constexpr int kNameLimit = 31;  // the game keeps chassis names in 32 bytes

struct Chassis {
  int id = 0;
  std::string name;
  float tons = 0;
  int weightClass = 0;
  int tech = 0;  // 1 clan, 2 sphere
  int message = 0;
  std::string messageName, display;
  // Leg geometry for the generators, in metres.
  float thigh = 0, calf = 0, foot = 0, hip = 0;
};

struct Maker {
  int message = 0;
  std::string messageName, text;
};

struct Engine {
  int rating = 0;
  int maker = 0;  // message number of a maker
  float mass = 0;
};

struct Structure {
  int tons = 0, centre = 0, side = 0, arm = 0, leg = 0;
};

struct Weapon {
  int index = 0;
  std::string name;
  int message = 0;
  int sound = 0;  // index into the weapon sounds
  int tech = 0;   // bit 1 clan, bit 2 sphere
  bool ammo = false;
};

struct Equipment {
  int type = 0;
  std::string name;
  int sound = 0;  // index into the equipment sounds
  int message = 0;
  int tech = 0;
};

struct Catalogue {
  std::vector<Chassis> chassis;
  std::vector<Maker> makers;
  std::vector<Engine> engines;
  std::vector<Structure> structure;
  std::vector<std::string> weaponSounds, equipmentSounds;  // "" for none
  std::vector<Weapon> weapons;
  std::vector<Equipment> equipment;
};

// Reads a whole table; false with "line N: reason" (or the section at fault)
// in *why, leaving *out unspecified.
bool parse(const std::string& text, Catalogue* out, std::string* why);

// The game's tables, a C++ source that defines what TrovLib.h declares.
std::string tablesSource(const Catalogue& c);

// One message row, as the message library's text file writes it.
struct MessageRow {
  int number = 0;
  std::string name, signature, text;
};
// The chassis and maker names as message rows, in ascending number.
std::vector<MessageRow> messageRows(const Catalogue& c);
// The rows in the message library's own line format.
std::string formatMessageRows(const std::vector<MessageRow>& rows);
// The rows of a message text file; false with the line at fault.
bool parseMessageRows(const std::string& text, std::vector<MessageRow>* out, std::string* why);
// Whether every row stands in the message text file exactly (number, name,
// signature and text); false names each row that differs or is missing.
bool checkMessageRows(const std::vector<MessageRow>& rows, const std::string& messagesText, std::string* why);

// The chassis listing for the data generators: a commented header, then one
// line per chassis: id name tons class tech thigh calf foot hip.
struct ListedChassis {
  int id = 0;
  std::string name;
  float tons = 0;
  int weightClass = 0;
  int tech = 0;
  float thigh = 0, calf = 0, foot = 0, hip = 0;
};
std::string chassisListing(const Catalogue& c);
bool parseChassisListing(const std::string& text, std::vector<ListedChassis>* out, std::string* why);

}  // namespace catalogue
