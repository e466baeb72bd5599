/*
 * Reads the catalogue table into a Catalogue and makes three texts from it: C++ tables, message
 * rows and a chassis listing. Input passes through splitFields and the to... converters, which
 * check a field before anything uses it; the writers rely on those checks and escape nothing.
 * Errors inside the readers are thrown as Failure by fail, and parse and parseChassisListing turn
 * them into false with a reason. References between sections are checked after the last line, so
 * the sections may come in any order. The message rows and the chassis listing also have readers
 * here, which must stay in step with their writers.
 */
#include "catalogue_table.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <sstream>

namespace catalogue {

namespace {

// ---- fields -------------------------------------------------------------------------

struct Failure {
  // The finished message, with its line number already in front when there is one.
  std::string why;
};

[[noreturn]] void fail(int line, const std::string& why) {
  throw Failure{line > 0 ? "line " + std::to_string(line) + ": " + why : why};
}

// Splits a line into fields: spaces separate them, double quotes keep a text
// with spaces together, "#" outside quotes ends the line.
std::vector<std::string> splitFields(const std::string& s, int line) {
  // A carriage return counts as a space, so files with Windows line ends read the same. An empty
  // result means a line of blanks or comment only.
  std::vector<std::string> out;
  size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
    } else if (c == '#') {
      break;
    } else if (c == '"') {
      // There is no escape inside quotes: the next quote closes the text. A pair of quotes with
      // nothing between gives an empty field, which still counts as a field and is left for the
      // converters to refuse.
      const size_t end = s.find('"', i + 1);
      if (end == std::string::npos) fail(line, "a quoted text is not closed");
      out.push_back(s.substr(i + 1, end - i - 1));
      i = end + 1;
      // After the closing quote only a space, a comment or the line's end may follow, so "a"b is
      // an error and not two fields.
      if (i < s.size() && s[i] != ' ' && s[i] != '\t' && s[i] != '\r' && s[i] != '#')
        fail(line, "a quoted text runs into the next field");
    } else {
      size_t end = i;
      while (end < s.size() && s[end] != ' ' && s[end] != '\t' && s[end] != '\r' && s[end] != '#' && s[end] != '"')
        ++end;
      out.push_back(s.substr(i, end - i));
      i = end;
    }
  }
  return out;
}

// Takes an optional minus and digits, so "+5", "5x" and a lone "-" are refused. An empty field is
// refused too: field[0] is then the terminating zero and no digits are found.
int toInt(const std::string& field, int lo, int hi, int line, const char* what) {
  size_t i = field[0] == '-' ? 1 : 0;
  bool digits = i < field.size();
  for (size_t k = i; k < field.size(); ++k) digits = digits && field[k] >= '0' && field[k] <= '9';
  // The length limit stops endless digit strings. Where long has 32 bits, strtol clamps what is
  // still too large, and the range check below then refuses it.
  if (!digits || field.size() > 10) fail(line, std::string(what) + " \"" + field + "\" is not a whole number");
  const long v = std::strtol(field.c_str(), nullptr, 10);
  if (v < lo || v > hi)
    fail(line, std::string(what) + " " + field + " is outside " + std::to_string(lo) + ".." + std::to_string(hi));
  return static_cast<int>(v);
}

// A decimal number: digits with at most one point between digits.
float toNumber(const std::string& field, double lo, double hi, int line, const char* what) {
  // Signs and exponents are refused: "0.5" and "12" pass, "-1", ".5", "5." and "1e3" do not. The
  // number writer must therefore avoid exponents in the chassis listing, which is read back
  // through here.
  size_t points = 0;
  bool ok = !field.empty() && field.size() <= 16 && field.front() != '.' && field.back() != '.';
  for (char ch : field) {
    if (ch == '.')
      ++points;
    else if (ch < '0' || ch > '9')
      ok = false;
  }
  if (!ok || points > 1) fail(line, std::string(what) + " \"" + field + "\" is not a number");
  const double v = std::strtod(field.c_str(), nullptr);
  // Compared as double before the value is narrowed, so a bound such as 0.01 accepts exactly the
  // text "0.01".
  if (!(v >= lo && v <= hi)) fail(line, std::string(what) + " " + field + " is outside the range it may take");
  return static_cast<float>(v);
}

// Compares plain ranges and not isalnum, so the result does not depend on the locale.
// parseMessageRows uses the same set for message names.
bool nameCharacter(char ch) {
  return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_';
}

// These names go unquoted into the chassis listing and unescaped into C++ strings. A space or
// quote in one would break either output.
std::string toName(const std::string& field, size_t limit, int line, const char* what) {
  bool ok = !field.empty() && field.size() <= limit;
  for (char ch : field) ok = ok && nameCharacter(ch);
  if (!ok)
    fail(line, std::string(what) + " \"" + field + "\" must be 1 to " + std::to_string(limit) +
                   " letters, digits or underscores");
  return field;
}

// MSG_ alone is too short: at least one character must follow, so MSG_A is the shortest. The upper
// limit of 64 also bounds the row head in formatMessageRows.
std::string toMessageName(const std::string& field, int line) {
  bool ok = field.size() > 4 && field.size() <= 64 && field.compare(0, 4, "MSG_") == 0;
  for (char ch : field) ok = ok && ((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_');
  if (!ok) fail(line, "message name \"" + field + "\" must be MSG_ and capitals, digits or underscores");
  return field;
}

// A text that goes into the message library and into C++ source as it
// stands: printable, without quotes, backslashes or the inserts' percent sign.
std::string toText(const std::string& field, int line) {
  bool ok = !field.empty() && field.size() <= 200;
  for (char ch : field) ok = ok && ch >= 0x20 && ch <= 0x7E && ch != '"' && ch != '\\' && ch != '%';
  if (!ok) fail(line, "text \"" + field + "\" must be 1 to 200 printable characters without \", \\ or %");
  return field;
}

// The values are bits: clan 1, sphere 2, both 1 + 2 = 3, none 0. A chassis must be one or the
// other and passes both as false; weapons and equipment may take any of the four words.
int toTech(const std::string& field, bool both, int line) {
  if (field == "clan") return 1;
  if (field == "sphere") return 2;
  if (both && field == "both") return 3;
  if (both && field == "none") return 0;
  fail(line, "tech \"" + field + "\" must be " + (both ? "clan, sphere, both or none" : "clan or sphere"));
}

// The reverse of toTech; its order must match the numbers given there, since the listing is read
// back through toTech.
const char* techWord(int tech) {
  static const char* const words[4] = {"none", "clan", "sphere", "both"};
  return tech >= 0 && tech < 4 ? words[tech] : "none";
}

std::string lower(std::string s) {
  for (char& ch : s)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return s;
}

// The shortest decimal form that reads back to the same float.
std::string number(float v) {
  // Tries one digit more each time until the text gives back the same float. Nine digits are
  // always enough for a float. Forms with an exponent are passed over: 100 comes out as 1e+02 with
  // one and two digits and is accepted as 100 with three.
  char buf[48];
  for (int digits = 1; digits <= 9; ++digits) {
    std::snprintf(buf, sizeof buf, "%.*g", digits, static_cast<double>(v));
    if (std::strtof(buf, nullptr) == v && !std::strchr(buf, 'e')) break;
  }
  return buf;
}

// Floats as C++ literals that read back to the same float.
std::string floatLiteral(float v) {
  std::string s = number(v);
  // A C++ literal needs a point or an exponent before the f: 55 becomes 55.0f, while 7.5 becomes
  // 7.5f.
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return s + "f";
}

// ---- the table ----------------------------------------------------------------------

struct Section {
  // readTable compares this count with the row before calling the handler, so the handlers index
  // their fields without checks. Adding a field means changing both.
  size_t fields;
  std::function<void(const std::vector<std::string>&, int)> row;
};

// A reference to a row of another section, resolved once all are read.
struct SoundRef {
  // The line is kept because the name is looked up only after the whole table is read, when the
  // error must still point at the row.
  std::string name;
  int line;
};

void requireRows(size_t got, int want, const char* section) {
  if (got != static_cast<size_t>(want))
    fail(0, std::string("section [") + section + "] has " + std::to_string(got) + " rows; the game takes " +
                std::to_string(want));
}

// A "-" means no sound and gives index 0, which the sound sections reserve for it. The search
// therefore starts at 1.
int resolveSound(const std::vector<std::string>& sounds, const SoundRef& ref, const char* section) {
  if (ref.name == "-") return 0;
  for (size_t i = 1; i < sounds.size(); ++i)
    if (sounds[i] == ref.name) return static_cast<int>(i);
  fail(ref.line, "sound \"" + ref.name + "\" is not in [" + section + "]");
}

// Fills *c row by row and throws at the first fault, which leaves *c partly filled. The handlers
// hold references to the locals here and are used only inside this call.
void readTable(const std::string& text, Catalogue* c) {
  std::vector<SoundRef> weaponSoundRefs, equipmentSoundRefs;
  std::vector<int> makerLines;  // of each engine row
  std::set<std::string> chassisNames, weaponNames, equipmentNames;
  std::set<int> messages;
  // Chassis and makers share one set of numbers because messageRows puts both into one map by
  // number, where a clash would lose a row. Weapons and equipment only refer to messages, so
  // several may use the same number.
  auto claimMessage = [&](int message, int line) {
    if (!messages.insert(message).second) fail(line, "message " + std::to_string(message) + " is named twice");
  };
  // The written index must equal the number of rows read so far, starting at 0. A row inserted or
  // removed in the middle is then noticed instead of silently shifting all that follow.
  auto position = [](const std::string& field, size_t expected, int line, const char* what) {
    const int v = toInt(field, 0, 1000000, line, what);
    if (static_cast<size_t>(v) != expected)
      fail(line, std::string(what) + " " + field + " is out of order (row " + std::to_string(expected) + " expected)");
    return v;
  };
  // Engine ratings and structure tonnages run from 10 in steps of 5.
  auto stepped = [](const std::string& field, size_t row, int line, const char* what) {
    const int v = toInt(field, 0, 100000, line, what);
    // Row 0 must be 10, row 3 must be 25 and row 18 must be 100.
    const int want = 10 + 5 * static_cast<int>(row);
    if (v != want)
      fail(line, std::string(what) + " " + field + " is out of order (" + std::to_string(want) + " expected)");
    return v;
  };
  // Makes the row handler for both sound sections. The returned lambda outlives this call's
  // parameters, so it copies what it captures; the copied pointer leads to a list inside *c.
  auto soundRow = [&](std::vector<std::string>* sounds, const char* section) {
    return [sounds, section, position](const std::vector<std::string>& f, int line) {
      position(f[0], sounds->size(), line, "index");
      // The first row must be "-". A later "-" is accepted as well and leaves a blank that keeps
      // its index, so the sounds behind it do not move. tablesSource writes blanks as nullptr.
      if (sounds->empty() || f[1] == "-") {
        if (f[1] != "-") fail(line, std::string("index 0 of [") + section + "] is always none (\"-\")");
        sounds->emplace_back();
        return;
      }
      const std::string name = toName(f[1], 63, line, "sound");
      for (const std::string& s : *sounds)
        if (s == name) fail(line, "sound \"" + name + "\" is listed twice");
      sounds->push_back(name);
    };
  };

  std::map<std::string, Section> sections;
  sections["chassis"] = {12, [&](const std::vector<std::string>& f, int line) {
                           Chassis ch;
                           ch.id = position(f[0], c->chassis.size(), line, "id");
                           ch.name = toName(f[1], kNameLimit, line, "chassis name");
                           // Compared in lower case, so Rook and ROOK clash, while the name is
                           // stored as written.
                           if (!chassisNames.insert(lower(ch.name)).second)
                             fail(line, "chassis \"" + ch.name + "\" is listed twice (names ignore case)");
                           ch.tons = toNumber(f[2], 10, 100, line, "tons");
                           ch.weightClass = toInt(f[3], 0, 3, line, "weight class");
                           ch.tech = toTech(f[4], false, line);
                           ch.message = toInt(f[5], 1, 65535, line, "message");
                           claimMessage(ch.message, line);
                           ch.messageName = toMessageName(f[6], line);
                           ch.display = toText(f[7], line);
                           ch.thigh = toNumber(f[8], 0.01, 100, line, "thigh");
                           ch.calf = toNumber(f[9], 0.01, 100, line, "calf");
                           ch.foot = toNumber(f[10], 0.01, 100, line, "foot");
                           ch.hip = toNumber(f[11], 0.01, 100, line, "hip");
                           c->chassis.push_back(ch);
                         }};
  sections["makers"] = {3, [&](const std::vector<std::string>& f, int line) {
                          Maker m;
                          m.message = toInt(f[0], 1, 65535, line, "message");
                          claimMessage(m.message, line);
                          m.messageName = toMessageName(f[1], line);
                          m.text = toText(f[2], line);
                          c->makers.push_back(m);
                        }};
  sections["engines"] = {3, [&](const std::vector<std::string>& f, int line) {
                           Engine e;
                           e.rating = stepped(f[0], c->engines.size(), line, "rating");
                           // This is the message number of a maker, not a row number. Whether
                           // [makers] has it is checked at the end, with makerLines supplying the
                           // line for the error.
                           e.maker = toInt(f[1], 1, 65535, line, "maker");
                           e.mass = toNumber(f[2], 0, 200, line, "mass");
                           makerLines.push_back(line);
                           c->engines.push_back(e);
                         }};
  sections["structure"] = {5, [&](const std::vector<std::string>& f, int line) {
                             Structure s;
                             s.tons = stepped(f[0], c->structure.size(), line, "tons");
                             s.centre = toInt(f[1], 0, 1000, line, "centre torso");
                             s.side = toInt(f[2], 0, 1000, line, "side torso");
                             s.arm = toInt(f[3], 0, 1000, line, "arm");
                             s.leg = toInt(f[4], 0, 1000, line, "leg");
                             c->structure.push_back(s);
                           }};
  sections["weapon-sounds"] = {2, soundRow(&c->weaponSounds, "weapon-sounds")};
  sections["equipment-sounds"] = {2, soundRow(&c->equipmentSounds, "equipment-sounds")};
  sections["weapons"] = {6, [&](const std::vector<std::string>& f, int line) {
                           Weapon w;
                           w.index = position(f[0], c->weapons.size(), line, "index");
                           w.name = toName(f[1], 63, line, "weapon name");
                           if (!weaponNames.insert(lower(w.name)).second)
                             fail(line, "weapon \"" + w.name + "\" is listed twice (names ignore case)");
                           w.message = toInt(f[2], 1, 65535, line, "message");
                           // Runs parallel to c->weapons, one entry per row, so the lookup at the
                           // end can pair them by index.
                           weaponSoundRefs.push_back({f[3], line});
                           w.tech = toTech(f[4], true, line);
                           if (f[5] != "yes" && f[5] != "no") fail(line, "ammo \"" + f[5] + "\" must be yes or no");
                           w.ammo = f[5] == "yes";
                           c->weapons.push_back(w);
                         }};
  sections["equipment"] = {5, [&](const std::vector<std::string>& f, int line) {
                             Equipment e;
                             e.type = position(f[0], c->equipment.size(), line, "type");
                             e.name = toName(f[1], 63, line, "equipment name");
                             // Unlike chassis and weapon names, these are compared with case, so
                             // two that differ only in capitals both pass.
                             if (!equipmentNames.insert(e.name).second)
                               fail(line, "equipment \"" + e.name + "\" is listed twice");
                             equipmentSoundRefs.push_back({f[2], line});
                             e.message = toInt(f[3], 1, 65535, line, "message");
                             e.tech = toTech(f[4], true, line);
                             c->equipment.push_back(e);
                           }};

  std::set<std::string> seen;
  // Points into the map above, which does not change while the lines are read.
  Section* current = nullptr;
  std::istringstream in(text);
  std::string s;
  int line = 0;
  while (std::getline(in, s)) {
    // Counted before blank and comment lines are skipped, so the numbers in errors match the file.
    ++line;
    const size_t start = s.find_first_not_of(" \t\r");
    if (start == std::string::npos || s[start] == '#') continue;
    if (s[start] == '[') {
      // Nothing but blanks may follow the bracket; even a comment there is an error.
      const size_t end = s.find(']', start);
      if (end == std::string::npos || s.find_first_not_of(" \t\r", end + 1) != std::string::npos)
        fail(line, "a section line is [name] alone");
      const std::string name = s.substr(start + 1, end - start - 1);
      auto it = sections.find(name);
      if (it == sections.end()) fail(line, "unknown section [" + name + "]");
      if (!seen.insert(name).second) fail(line, "section [" + name + "] appears twice");
      current = &it->second;
      continue;
    }
    if (!current) fail(line, "a row before the first section");
    const std::vector<std::string> fields = splitFields(s, line);
    if (fields.size() != current->fields)
      fail(line, "the row has " + std::to_string(fields.size()) + " fields; its section takes " +
                     std::to_string(current->fields));
    current->row(fields, line);
  }
  // A section left out is reported by name, before the row counts are compared.
  for (const auto& [name, section] : sections)
    if (!seen.count(name)) fail(0, "section [" + name + "] is missing");

  // The tables in the game have fixed sizes, so too many rows are as wrong as too few. Makers have
  // no fixed count; they are checked through the engines below.
  requireRows(c->chassis.size(), kChassisRows, "chassis");
  requireRows(c->weapons.size(), kWeaponRows, "weapons");
  requireRows(c->equipment.size(), kEquipmentRows, "equipment");
  requireRows(c->structure.size(), kStructureRows, "structure");
  requireRows(c->engines.size(), kEngineRows, "engines");
  requireRows(c->weaponSounds.size(), kWeaponSounds, "weapon-sounds");
  requireRows(c->equipmentSounds.size(), kEquipmentSounds, "equipment-sounds");
  // Waits until all sections are read, since the weapons may stand above their sounds in the file.
  // The same holds for the equipment and the makers.
  for (size_t i = 0; i < c->weapons.size(); ++i)
    c->weapons[i].sound = resolveSound(c->weaponSounds, weaponSoundRefs[i], "weapon-sounds");
  for (size_t i = 0; i < c->equipment.size(); ++i)
    c->equipment[i].sound = resolveSound(c->equipmentSounds, equipmentSoundRefs[i], "equipment-sounds");
  for (size_t i = 0; i < c->engines.size(); ++i) {
    bool known = false;
    for (const Maker& m : c->makers) known = known || m.message == c->engines[i].maker;
    if (!known) fail(makerLines[i], "maker " + std::to_string(c->engines[i].maker) + " is not in [makers]");
  }
}

}  // namespace

// *out is cleared first, so nothing from an earlier table remains. On failure it holds whatever
// was read up to the fault and should not be used; *why is set only then.
bool parse(const std::string& text, Catalogue* out, std::string* why) {
  *out = Catalogue{};
  try {
    readTable(text, out);
  } catch (const Failure& f) {
    *why = f.why;
    return false;
  }
  return true;
}

// ---- the game's tables --------------------------------------------------------------

std::string tablesSource(const Catalogue& c) {
  // The rows are positional initialisers, so the order of values in each must match the struct's
  // members in TrovLib.h. Names go between quotes without escaping, which holds because toName
  // lets only letters, digits and underscores through.
  std::string o;
  auto w = [&o](const std::string& s) { o += s; };
  w("// The catalogue of what a Trov is made of. Every number here is part of the\n"
    "// game's data (configurations and messages refer to rows by position).\n"
    "// Made by the catalogue tool from data/catalogue.txt: change the table, not this file.\n"
    "#include \"TrovLib.h\"\n\n");
  w("// name (the stem of its definition file and models), display message, id,\n"
    "// tons, weight class, tech base, definition\n"
    "ChassisInfo g_trovChassis[kTrovChassisCount] = {\n");
  for (const Chassis& ch : c.chassis)
    w("    {\"" + ch.name + "\", " + std::to_string(ch.message) + ", " + std::to_string(ch.id) + ", " +
      floatLiteral(ch.tons) + ", " + std::to_string(ch.weightClass) + ", " + std::to_string(ch.tech) +
      ", nullptr},\n");
  w("};\n\n// name, display message, sound, index, tech mask, uses ammunition\n"
    "const WeaponInfo g_trovWeapons[kTrovWeaponCount] = {\n");
  // The order differs between the tables: a weapon has its message before its sound, a piece of
  // equipment its sound before its message.
  for (const Weapon& x : c.weapons)
    w("    {\"" + x.name + "\", " + std::to_string(x.message) + ", " + std::to_string(x.sound) + ", " +
      std::to_string(x.index) + ", " + std::to_string(x.tech) + ", " + (x.ammo ? "1" : "0") + "},\n");
  w("};\n\n// type, name, sound, display message, tech mask\n"
    "const EquipmentInfo g_trovEquipment[kTrovEquipmentCount] = {\n");
  for (const Equipment& x : c.equipment)
    w("    {" + std::to_string(x.type) + ", \"" + x.name + "\", " + std::to_string(x.sound) + ", " +
      std::to_string(x.message) + ", " + std::to_string(x.tech) + "},\n");
  w("};\n\n// By tonnage 10..100 in steps of 5: centre torso, side torso, arm, leg.\n"
    "const int32_t g_trovStructure[" + std::to_string(c.structure.size()) + "][4] = {\n");
  for (const Structure& s : c.structure)
    w("    {" + std::to_string(s.centre) + ", " + std::to_string(s.side) + ", " + std::to_string(s.arm) + ", " +
      std::to_string(s.leg) + "},  // " + std::to_string(s.tons) + "\n");
  w("};\n\n// rating, maker message, mass in tons\nconst EngineInfo g_trovEngines[kTrovEngineRows] = {\n");
  for (const Engine& e : c.engines)
    w("    {" + std::to_string(e.rating) + ", " + std::to_string(e.maker) + ", " + floatLiteral(e.mass) + "},\n");
  w("};\nconst int32_t g_trovEngineRowCount = kTrovEngineRows;\n\n");
  auto sounds = [&](const char* name, const std::vector<std::string>& list) {
    // The array's size is written from the list itself, blanks included, so a sound keeps the
    // index that the weapon or equipment rows refer to.
    w(std::string("const char* const ") + name + "[" + std::to_string(list.size()) + "] = {");
    for (size_t i = 0; i < list.size(); ++i)
      w((i ? ", " : "") + (list[i].empty() ? std::string("nullptr") : "\"" + list[i] + "\""));
    w("};\n");
  };
  sounds("g_trovEquipmentSounds", c.equipmentSounds);
  sounds("g_trovWeaponSounds", c.weaponSounds);
  return o;
}

// ---- message rows -------------------------------------------------------------------

std::vector<MessageRow> messageRows(const Catalogue& c) {
  // The map sorts the rows by message number, whatever their order in the table. No row replaces
  // another, because claimMessage has already refused a number used twice. The signature is empty
  // in every row made here.
  std::map<int, MessageRow> rows;
  for (const Chassis& ch : c.chassis) rows[ch.message] = MessageRow{ch.message, ch.messageName, "", ch.display};
  for (const Maker& m : c.makers) rows[m.message] = MessageRow{m.message, m.messageName, "", m.text};
  std::vector<MessageRow> out;
  for (auto& [number, row] : rows) out.push_back(row);
  return out;
}

std::string formatMessageRows(const std::vector<MessageRow>& rows) {
  std::string o;
  for (const MessageRow& r : rows) {
    // Holds a catalogue row's head with room to spare: 9 characters of TROV_MSG(, 5 of number, 2
    // of separator, at most 65 of name with comma and 7 of signature make 88. The text can be
    // longer and is added outside the buffer.
    char head[160];
    // Pads to columns: number 42 is set as three blanks and 42, the name with its comma fills 49
    // places and the empty signature 7. A longer name only pushes the rest to the right, which
    // parseMessageRows still reads.
    std::snprintf(head, sizeof head, "TROV_MSG(%5d, %-49s%-7s", r.number, (r.name + ",").c_str(),
                  ("\"" + r.signature + "\",").c_str());
    o += head + ("\"" + r.text + "\")\n");
  }
  return o;
}

namespace {

// A C string literal at s[*i] (the opening quote); its text as written.
bool literal(const std::string& s, size_t* i, std::string* out) {
  // *i moves only when the literal is complete, to the place behind its closing quote.
  if (*i >= s.size() || s[*i] != '"') return false;
  // A backslash skips the character after it, so an escaped quote does not end the literal.
  // Escapes are not decoded. A backslash at the very end carries k past the text, which the test
  // below treats as unclosed.
  size_t k = *i + 1;
  while (k < s.size() && s[k] != '"') k += s[k] == '\\' ? 2 : 1;
  if (k >= s.size()) return false;
  *out = s.substr(*i + 1, k - *i - 1);
  *i = k + 1;
  return true;
}

void skipSpaces(const std::string& s, size_t* i) {
  while (*i < s.size() && (s[*i] == ' ' || s[*i] == '\t')) ++*i;
}

// Skips blanks on both sides of the character, so the column padding of a row does not matter.
// After a failure *i may have moved; parseMessageRows gives up on the line then.
bool expect(const std::string& s, size_t* i, char ch) {
  skipSpaces(s, i);
  if (*i >= s.size() || s[*i] != ch) return false;
  ++*i;
  skipSpaces(s, i);
  return true;
}

}  // namespace

bool parseMessageRows(const std::string& text, std::vector<MessageRow>* out, std::string* why) {
  out->clear();
  std::istringstream in(text);
  std::string s;
  int line = 0;
  while (std::getline(in, s)) {
    ++line;
    // Only lines that start with TROV_MSG( in the first column are rows. All others are passed
    // over, indented ones included, so the text may hold comments and other code.
    if (s.compare(0, 9, "TROV_MSG(") != 0) continue;
    MessageRow r;
    size_t i = 9;
    skipSpaces(s, &i);
    const size_t digits = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    // At most six digits, so atoi cannot overflow.
    bool ok = i > digits && i - digits <= 6;
    if (ok) r.number = std::atoi(s.c_str() + digits);
    // From here each step runs only if all before it succeeded, so a broken row stops at its first
    // fault and is reported once by its line.
    ok = ok && expect(s, &i, ',');
    const size_t name = i;
    while (ok && i < s.size() && (nameCharacter(s[i]))) ++i;
    ok = ok && i > name;
    if (ok) r.name = s.substr(name, i - name);
    // The rest is signature, text and closing bracket. Only blanks or a carriage return may
    // follow; a comment behind the row makes it fail.
    ok = ok && expect(s, &i, ',') && literal(s, &i, &r.signature) && expect(s, &i, ',') && literal(s, &i, &r.text) &&
         expect(s, &i, ')') && s.find_first_not_of(" \t\r", i) == std::string::npos;
    if (!ok) {
      *why = "line " + std::to_string(line) + ": not a message row";
      return false;
    }
    out->push_back(r);
  }
  return true;
}

// Checks one way only: every catalogue row must be in the library, while library rows the
// catalogue does not know are ignored. All disagreements are collected, so one run shows the full
// list.
bool checkMessageRows(const std::vector<MessageRow>& rows, const std::string& messagesText, std::string* why) {
  std::vector<MessageRow> library;
  if (!parseMessageRows(messagesText, &library, why)) return false;
  std::map<int, const MessageRow*> byNumber;
  // emplace keeps the first row when a number occurs twice in the library. The pointers lead into
  // the library vector, which must not change while they are in use.
  for (const MessageRow& r : library) byNumber.emplace(r.number, &r);
  std::string faults;
  for (const MessageRow& r : rows) {
    auto it = byNumber.find(r.number);
    // Printed in the made form, so the line can be copied into the library. The comparison is by
    // name, signature and text, not by spacing. Library texts are compared as written, which fits
    // because toText allows nothing that would need an escape.
    const std::string row = formatMessageRows({r});
    if (it == byNumber.end()) {
      faults += "missing: " + row;
    } else if (it->second->name != r.name || it->second->signature != r.signature || it->second->text != r.text) {
      faults += "the catalogue has: " + row + "the messages have: " + formatMessageRows({*it->second});
    }
  }
  if (faults.empty()) return true;
  *why = faults;
  return false;
}

// ---- the chassis listing ------------------------------------------------------------

std::string chassisListing(const Catalogue& c) {
  std::string o =
      "# The Trov chassis for the data generators, made by the catalogue tool\n"
      "# from data/catalogue.txt. One line per chassis, fields separated by spaces:\n"
      "# id name tons class tech thigh calf foot hip (lengths in metres; hip is\n"
      "# half the distance between the hip joints).\n";
  // The order and number of fields here must match parseChassisListing, which expects 9. The
  // message fields are left out. The heading lines start with #, so the reader skips them.
  for (const Chassis& ch : c.chassis)
    o += std::to_string(ch.id) + " " + ch.name + " " + number(ch.tons) + " " + std::to_string(ch.weightClass) + " " +
         techWord(ch.tech) + " " + number(ch.thigh) + " " + number(ch.calf) + " " + number(ch.foot) + " " +
         number(ch.hip) + "\n";
  return o;
}

// Applies the same limits as readTable, so a listing made above reads back unchanged. The number
// of rows is not checked: an empty text succeeds with no chassis. On failure *out keeps the rows
// read before the fault.
bool parseChassisListing(const std::string& text, std::vector<ListedChassis>* out, std::string* why) {
  out->clear();
  try {
    std::istringstream in(text);
    std::string s;
    int line = 0;
    std::set<std::string> names;
    while (std::getline(in, s)) {
      ++line;
      const std::vector<std::string> f = splitFields(s, line);
      if (f.empty()) continue;
      if (f.size() != 9) fail(line, "a chassis line has 9 fields, this one " + std::to_string(f.size()));
      ListedChassis ch;
      ch.id = toInt(f[0], 0, 1000000, line, "id");
      // Ids must run 0, 1, 2 and so on, so an id can be used as the index into *out.
      if (static_cast<size_t>(ch.id) != out->size()) fail(line, "id " + f[0] + " is out of order");
      ch.name = toName(f[1], kNameLimit, line, "chassis name");
      if (!names.insert(lower(ch.name)).second) fail(line, "chassis \"" + ch.name + "\" is listed twice");
      ch.tons = toNumber(f[2], 10, 100, line, "tons");
      ch.weightClass = toInt(f[3], 0, 3, line, "weight class");
      ch.tech = toTech(f[4], false, line);
      ch.thigh = toNumber(f[5], 0.01, 100, line, "thigh");
      ch.calf = toNumber(f[6], 0.01, 100, line, "calf");
      ch.foot = toNumber(f[7], 0.01, 100, line, "foot");
      ch.hip = toNumber(f[8], 0.01, 100, line, "hip");
      out->push_back(ch);
    }
  } catch (const Failure& f) {
    *why = f.why;
    return false;
  }
  return true;
}

}  // namespace catalogue
