// Shared fixture of the pilot and game-type tests: a headless game tree with
// the message library, the save manager and a reader folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "Pilot.h"
#include "TrovConfig.h"
#include "qloc.h"
#include "qrdr.h"
#include "qutl_path.h"
#include "qutl_save.h"
#include "trov_test.h"

namespace gametest {

// Little-endian bytes, built field by field.
struct Bytes {
  // Used as a byte buffer: it may hold zero bytes, so its length comes from size() and not from a
  // terminator.
  std::string s;
  // Low byte first, whatever the host's order: 62 becomes 3E 00 00 00 and -1 becomes FF FF FF FF.
  Bytes& i32(int32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF));
    return *this;
  }
  Bytes& u8(uint8_t v) {
    s.push_back(static_cast<char>(v));
    return *this;
  }
  Bytes& raw(const std::string& more) {
    s += more;
    return *this;
  }
};

// Reverse of Bytes::i32. Bytes pass through uint8_t so that FF is not sign-extended over the
// others, and at() throws when the offset runs past the end.
inline int32_t le32At(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(s.at(at + static_cast<size_t>(i)))) << (8 * i);
  return static_cast<int32_t>(v);
}

// A valid configuration on chassis 4 that reads back from its binary form.
inline CQTrovConfig* validConfig(const char* name) {
  // Allocated with new; the caller hands it to a slot or frees it.
  CQTrovConfig* c = new CQTrovConfig(4, name);
  c->engine.SetByRating(200);
  c->AddWeapon(5, 1)->SetPosition(-1);
  c->AddEquipment(1, 3, 8);
  const int points[11] = {10, 8, 8, 4, 3, 3, 9, 6, 6, 4, 3};
  for (int i = 0; i < 11; ++i) c->SetArmourPoints(i, points[i]);
  // Comes after the setters, so the flag is 0 whatever they did to it.
  c->modified = 0;
  c->user = 1;
  return c;
}

class GameFiles : public trovtest::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    ASSERT_EQ(qLocLoadLibrary("trov3Msg.dll"), 1);
    ASSERT_EQ(qSaveInit(), 0);
    std::filesystem::create_directories(tree.data() / "common" / "qrdr");
    // Relative to the game folder; it names the folder created above, where writeReader puts its
    // files.
    qRdrInitPath("..\\data\\common\\qrdr");
  }
  void TearDown() override {
    // PilotFreeAll spares the current pilot, so the pointer is cleared first. Freeing pilots also
    // writes their files, which is why this precedes the shutdown of the libraries.
    CurrentPilot = nullptr;
    PilotFreeAll();
    qRdrCloseArchives(1);
    qRdrShutdownPaths();
    qUtlPathListFreeDefault();
    qSaveShutdown();
    qLocFreeLibrary();
    HeadlessTest::TearDown();
  }
  std::filesystem::path pilotPath(const std::string& name) const { return tree.game() / "pilots" / (name + ".kx3"); }
  std::string pilotBytes(const std::string& name) const { return trovtest::readFile(pilotPath(name)); }
  void writePilot(const std::string& name, const std::string& bytes) const {
    tree.write("game/pilots/" + name + ".kx3", bytes);
  }
  void writeReader(const std::string& file, const std::string& text) const {
    tree.write("data/common/qrdr/" + file, text);
  }
};

}  // namespace gametest
