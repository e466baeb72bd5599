// The player controls' fuzz bodies: key-map files and force-feedback projects.
#include <cstdint>
#include <string>
#include <vector>

#include "TrovCommands.h"
#include "fuzz_inputs.h"
#include "plat_force.h"
#include "qin.h"

namespace {

struct Binding {
  int32_t key1, key2, joy, mouse;
  bool operator==(const Binding&) const = default;
};

// Entry i belongs to command id i, so two results can be compared command by command.
std::vector<Binding> bindings() {
  std::vector<Binding> out;
  for (int32_t id = 0; id < kCommandCount; ++id)
    out.push_back({qInCmdGetKey1(id), qInCmdGetKey2(id), qInCmdGetJoyButton(id), qInCmdGetMouseButton(id)});
  return out;
}

}  // namespace

void fuzzKeyMap(const uint8_t* data, size_t size) {
  // The map has to exist before commands are defined in it, and the axis table is reset so that
  // rows from an earlier input don't carry over.
  fuzzCheck(qInCmdMapCreate(kCommandCount, "DefaultCmdMap") != nullptr, "the map is made");
  CommandMapDefine();
  AxisTableReset();
  CommandMapReadText("keys.qrd", data, size);
  const std::vector<Binding> read = bindings();
  for (const Binding& b : read) {
    // Key codes stop below kQInKeyCodes, while joystick and mouse buttons may equal their limits.
    fuzzCheck(b.key1 >= 0 && b.key1 < kQInKeyCodes && b.key2 >= 0 && b.key2 < kQInKeyCodes, "key codes in range");
    fuzzCheck(b.joy >= 0 && b.joy <= kQInJoyButtons && b.mouse >= 0 && b.mouse <= kQInMouseButtons,
              "buttons in range");
  }
  for (const QAxisRow& row : gAxisTable.rows)
    fuzzCheck(row.source >= 0 && row.source <= kAxisSourceLast, "axis sources in range");
  // What was read writes and reads back the same, but for quick exit, which
  // has no name to be written under.
  const QAxisTable axes = gAxisTable;
  // Reading the file back overwrites gAxisTable, so the copy above is what the sources are
  // compared with.
  CommandMapWriteFile("fuzz_keys.qrd");
  CommandMapReadFile("fuzz_keys.qrd");
  std::vector<Binding> again = bindings();
  // Command 1 is quick exit: its first reading is copied over so that the comparison covers the
  // other commands.
  again[1] = read[1];
  fuzzCheck(again == read, "bindings survive a round trip");
  for (int32_t r = 0; r < kAxisRows; ++r)
    fuzzCheck(gAxisTable.rows[r].source == axes.rows[r].source, "axis sources survive a round trip");
  CommandMapClear();
  qInCmdMapDestroyAll();
}

void fuzzForceProject(const uint8_t* data, size_t size) {
  std::vector<PlatForceSpec> specs;
  std::string error;
  const bool ok = platForceParseProject(reinterpret_cast<const char*>(data), size, &specs, &error);
  // Success needs an empty error; failure needs both an empty list and a reason.
  fuzzCheck(ok ? error.empty() : specs.empty() && !error.empty(), "a project loads whole or not at all");
  fuzzCheck(specs.size() <= kPlatForceEffectsMax, "effect count bounded");
  for (const PlatForceSpec& s : specs) {
    fuzzCheck(!s.name.empty() && s.name.size() <= kPlatForceNameMax, "name length");
    fuzzCheck(s.magnitude >= 0 && s.magnitude <= kPlatForceGainMax, "magnitude range");
    fuzzCheck(s.direction >= 0 && s.direction < 36000, "direction range");
    // kPlatForceInfinite is the lowest duration accepted; there is no upper limit here.
    fuzzCheck(s.durationMs >= kPlatForceInfinite, "duration range");
  }
}
