// The lobby's records and messages byte for byte, and what their readers
// refuse or clamp; the settings' list values; names a lobby may hand a pilot.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "MpLobby.h"
#include "lobby_bytes.h"

namespace {

using lobbytest::Bytes;

// Checks the lobby's byte formats without any session. Writers are compared with bytes spelled by
// hand through Bytes, so a mistake that a writer and its reader share cannot hide behind a round
// trip. Readers are then run on the writers' output, on messages whose sizes or counts disagree,
// and on fields out of range. Two rules emerge: a message that is structurally wrong is refused
// whole, while a bad skin, side or state inside well-formed player or group data is replaced by a
// default. The last tests check the settings values and the cleaning of names.
struct WriteCase {
  const char* what;
  std::vector<uint8_t> written;
  std::vector<uint8_t> expected;
};

TEST(MpLobbyRecords, EveryRecordAndMessageIsWrittenFieldByFieldLittleEndian) {
  // The second word of a message counts the whole message, header included. A roster is 8 bytes
  // plus 12 per entry, so two entries give 32; scores have a 16-bit count and give 6 + 2 * 12 =
  // 30. Chat is 8 bytes, the text and four zeros, so "gg" gives 14.
  const std::vector<WriteCase> cases = {
      {"kind-1 record", MpWriteLobbyRecord({3, kMpStateReady, 2, 4}),
       Bytes().i32(1).i32(3).i32(5).i32(0).i32(2).i32(4).i32(0).b},
      {"kind-2 record", MpWriteConfigRecord({2, 17, {4, 0, 0xAB, 0xCD}}),
       Bytes().i32(2).i32(2).i32(17).u8(4).u8(0).u8(0xAB).u8(0xCD).b},
      {"group data", MpWriteTeamData({6, 5, 3}), Bytes().i32(0).i32(6).i32(5).i32(3).i32(0).b},
      {"settings", MpWriteSettings({0x1A5, 513, 1000, 20, 65, 3, 4, -3}),
       Bytes().u16(32).u16(24).u32(0x1A5).i16(513).i16(1000).i16(20).i16(65).i16(3).i16(4).i32(-3).b},
      {"roster", MpWriteRoster({{0x1234, 1, 0}, {0x80000001u, 2, 7}}),
       Bytes().u16(30).u16(32).i32(2).u32(0x1234).i32(1).i32(0).u32(0x80000001u).i32(2).i32(7).b},
      {"empty roster", MpWriteRoster({}), Bytes().u16(30).u16(8).i32(0).b},
      {"chat to the team", MpWriteChat("gg", true),
       Bytes().u16(31).u16(14).u32(1).u8('g').u8('g').u8(0).u8(0).u8(0).u8(0).b},
      {"chat to all", MpWriteChat("", false), Bytes().u16(31).u16(12).u32(0).u32(0).b},
      {"scores", MpWriteLobbyScores({{7, 5, 1}, {9, -2, 0}}),
       Bytes().u16(20).u16(30).i16(2).u32(7).i32(5).i32(1).u32(9).i32(-2).i32(0).b},
  };
  for (const WriteCase& c : cases) EXPECT_EQ(c.written, c.expected) << c.what;
  // Default-built values must fill the fixed sizes too; a field added to a writer without its
  // constant being raised fails here.
  EXPECT_EQ(MpWriteLobbyRecord({}).size(), kMpLobbyRecordSize);
  EXPECT_EQ(MpWriteTeamData({}).size(), kMpTeamDataSize);
  EXPECT_EQ(MpWriteSettings({}).size(), kMpSettingsSize);
}

TEST(MpLobbyRecords, WhatIsWrittenReadsBackTheSame) {
  MpSettings s{0x1A5, 513, 1000, 20, 65, 3, 4, -3}, gotS;
  const std::vector<uint8_t> sb = MpWriteSettings(s);
  ASSERT_TRUE(MpReadSettings(sb.data(), sb.size(), &gotS));
  // Writing the read settings again and comparing bytes covers every field the writer emits, with
  // no list of fields to keep up to date.
  EXPECT_EQ(MpWriteSettings(gotS), sb);

  std::vector<MpRosterEntry> roster = {{11, 1, 0}, {12, 2, 1}, {13, 3, 0}}, gotR;
  const std::vector<uint8_t> rb = MpWriteRoster(roster);
  ASSERT_TRUE(MpReadRoster(rb.data(), rb.size(), &gotR));
  ASSERT_EQ(gotR.size(), 3u);
  // The last entry is checked because a wrong entry stride would show up there even if the first
  // entry read correctly.
  EXPECT_EQ(gotR[2].player, 13u);
  EXPECT_EQ(gotR[1].index, 2);

  std::vector<MpScoreEntry> scores = {{21, 4, 1}}, gotSc;
  const std::vector<uint8_t> cb = MpWriteLobbyScores(scores);
  ASSERT_TRUE(MpReadLobbyScores(cb.data(), cb.size(), &gotSc));
  ASSERT_EQ(gotSc.size(), 1u);
  EXPECT_EQ(gotSc[0].kills, 4);
  EXPECT_EQ(gotSc[0].suicides, 1);

  std::string text;
  bool team = false;
  const std::vector<uint8_t> chat = MpWriteChat("Hold the ridge", true);
  ASSERT_TRUE(MpReadChat(chat.data(), chat.size(), &text, &team));
  EXPECT_EQ(text, "Hold the ridge");
  EXPECT_TRUE(team);

  MpConfigRecord config;
  // The network record starts with its own length, which counts the length word: 3 means two bytes
  // of length and one of data. Chassis 24 is the highest value accepted, as 25 is refused further
  // down.
  const std::vector<uint8_t> kb = MpWriteConfigRecord({1, 24, {3, 0, 9}});
  ASSERT_TRUE(MpReadConfigRecord(kb.data(), kb.size(), &config));
  EXPECT_EQ(config.chassis, 24);
  EXPECT_EQ(config.netRecord, (std::vector<uint8_t>{3, 0, 9}));
}

struct RefusedCase {
  const char* what;
  std::vector<uint8_t> bytes;
};

TEST(MpLobbyRecords, MessagesWhoseCountsOrSizesDisagreeAreRefused) {
  // In the first case the size word and the buffer agree on 23, so only the fixed size of 24 can
  // refuse it. The other two have the right 24 bytes but a wrong header word.
  const std::vector<RefusedCase> settings = {
      {"one byte short", Bytes().u16(32).u16(23).u32(0).i16(256).i16(5).i16(10).i16(55).i16(0).i16(1).u8(0).u8(0).u8(0).b},
      {"size word lies", Bytes().u16(32).u16(20).u32(0).i16(256).i16(5).i16(10).i16(55).i16(0).i16(1).i32(0).b},
      {"another type", Bytes().u16(30).u16(24).u32(0).i16(256).i16(5).i16(10).i16(55).i16(0).i16(1).i32(0).b},
  };
  MpSettings s;
  for (const RefusedCase& c : settings) EXPECT_FALSE(MpReadSettings(c.bytes.data(), c.bytes.size(), &s)) << c.what;

  // The count must match the size exactly, in both directions. The huge count guards the
  // arithmetic: 0x7FFFFFFF * 12 does not fit 32 bits, so a size check done on a wrapped product
  // would be meaningless. The partial entry has 6 bytes left over after a count of 0.
  const std::vector<RefusedCase> rosters = {
      {"count above the entries", Bytes().u16(30).u16(20).i32(2).u32(1).i32(1).i32(0).b},
      {"count below the entries", Bytes().u16(30).u16(32).i32(1).u32(1).i32(1).i32(0).u32(2).i32(2).i32(0).b},
      {"negative count", Bytes().u16(30).u16(8).i32(-1).b},
      {"huge count", Bytes().u16(30).u16(20).i32(0x7FFFFFFF).u32(1).i32(1).i32(0).b},
      {"a partial entry", Bytes().u16(30).u16(14).i32(0).u32(1).u16(0).b},
      {"header only", Bytes().u16(30).u16(4).b},
  };
  std::vector<MpRosterEntry> r;
  for (const RefusedCase& c : rosters) EXPECT_FALSE(MpReadRoster(c.bytes.data(), c.bytes.size(), &r)) << c.what;

  // Here the count is a signed 16-bit word at offset 4 and the entries start at offset 6, so 18
  // bytes hold one entry and 30 hold two.
  const std::vector<RefusedCase> scores = {
      {"count above the entries", Bytes().u16(20).u16(18).i16(3).u32(1).i32(1).i32(0).b},
      {"negative count", Bytes().u16(20).u16(6).i16(-4).b},
      {"count below the entries", Bytes().u16(20).u16(30).i16(1).u32(1).i32(1).i32(0).u32(2).i32(2).i32(0).b},
      {"no count", Bytes().u16(20).u16(5).u8(0).b},
  };
  std::vector<MpScoreEntry> sc;
  for (const RefusedCase& c : scores) EXPECT_FALSE(MpReadLobbyScores(c.bytes.data(), c.bytes.size(), &sc)) << c.what;

  // The fields are cut off one after another: 6 bytes lack the skin, 8 lack the chassis, 12 lack
  // the network record. A record length of 9 with 3 bytes left runs past the end, and a length of
  // 1 cannot even cover its own two-byte word.
  const std::vector<RefusedCase> configs = {
      {"shorter than 8", Bytes().i32(2).u16(0).b},
      {"kind 1", Bytes().i32(1).i32(0).i32(3).u16(2).b},
      {"no chassis", Bytes().i32(2).i32(0).b},
      {"chassis 25", Bytes().i32(2).i32(0).i32(25).u16(2).b},
      {"negative chassis", Bytes().i32(2).i32(0).i32(-1).u16(2).b},
      {"no network record", Bytes().i32(2).i32(0).i32(3).b},
      {"record length past the end", Bytes().i32(2).i32(0).i32(3).u16(9).u8(1).b},
      {"record length under its own word", Bytes().i32(2).i32(0).i32(3).u16(1).b},
  };
  MpConfigRecord k;
  for (const RefusedCase& c : configs) EXPECT_FALSE(MpReadConfigRecord(c.bytes.data(), c.bytes.size(), &k)) << c.what;
}

TEST(MpLobbyRecords, ChatTextEndsAtItsZeroOrAtTheMessage) {
  std::string text;
  bool team = true;
  // No terminator: the text stops at the message's end.
  const std::vector<uint8_t> open = Bytes().u16(31).u16(11).u32(0).u8('a').u8('b').u8('c').b;
  ASSERT_TRUE(MpReadChat(open.data(), open.size(), &text, &team));
  EXPECT_EQ(text, "abc");
  EXPECT_FALSE(team);
  // The flag word is 3 rather than the 1 the writer uses, and still reads as team chat. What
  // follows the first zero is dropped, although the size word covers it.
  const std::vector<uint8_t> early = Bytes().u16(31).u16(13).u32(3).u8('o').u8(0).u8('x').u8('y').u8(0).b;
  ASSERT_TRUE(MpReadChat(early.data(), early.size(), &text, &team));
  EXPECT_EQ(text, "o");
  EXPECT_TRUE(team);
  // Eight bytes hold the header and the flag word but no text byte, which is refused; an empty
  // chat from the writer has 12 bytes and differs from this.
  const std::vector<uint8_t> bare = Bytes().u16(31).u16(8).u32(0).b;
  EXPECT_FALSE(MpReadChat(bare.data(), bare.size(), &text, &team));
  // A text the size word cannot hold is cut to fit it.
  const std::vector<uint8_t> longest = MpWriteChat(std::string(70000, 'w'), false);
  // The size word is 16 bits wide, so 65535 is the longest message it can describe; without the
  // cut it would wrap and disagree with the buffer.
  EXPECT_EQ(longest.size(), 65535u);
  EXPECT_EQ(longest[2] | longest[3] << 8, 65535);
}

// One buffer and the view expected from it. The last five values count only when present is true;
// in the absent rows they are not compared.
struct DataCase {
  const char* what;
  std::vector<uint8_t> bytes;
  bool present;
  int kind, skin, state, rounds, rank;
};

TEST(MpLobbyRecords, PlayerDataIsReadWithSkinsAndStatesInRange) {
  // Skins 1 to 8 pass and others become 0; a state that is missing or too high becomes 4. Fields
  // past the end of a short record read as 0, so a 12-byte kind-1 record still gives its skin and
  // state.
  const std::vector<DataCase> cases = {
      {"none", {}, false, 0, 0, 4, 0, 0},
      {"four bytes", Bytes().i32(1).b, false, 0, 0, 4, 0, 0},
      {"a whole kind-1 record", Bytes().i32(1).i32(6).i32(5).i32(0).i32(2).i32(3).i32(0).b, true, 1, 6, 5, 2, 3},
      {"kind 1, skin 9", Bytes().i32(1).i32(9).i32(1).b, true, 1, 0, 1, 0, 0},
      {"kind 1, skin -1", Bytes().i32(1).i32(-1).i32(2).b, true, 1, 0, 2, 0, 0},
      {"kind 1, state 6", Bytes().i32(1).i32(2).i32(6).b, true, 1, 2, 4, 0, 0},
      {"kind 1 without a state", Bytes().i32(1).i32(8).b, true, 1, 8, 4, 0, 0},
      {"kind 2", Bytes().i32(2).i32(3).i32(0).b, true, 2, 3, 4, 0, 0},
  };
  for (const DataCase& c : cases) {
    const MpPlayerDataView v = MpReadPlayerData(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(v.present, c.present) << c.what;
    if (!c.present) continue;
    EXPECT_EQ(v.kind, c.kind) << c.what;
    EXPECT_EQ(v.skin, c.skin) << c.what;
    EXPECT_EQ(v.state, c.state) << c.what;
    EXPECT_EQ(v.roundsWon, c.rounds) << c.what;
    EXPECT_EQ(v.rank, c.rank) << c.what;
  }
}

TEST(MpLobbyRecords, GroupDataSkinsAndSidesOutOfRangeReadAsNone) {
  struct Case {
    std::vector<uint8_t> bytes;
    bool ok;
    int skin, side, rounds;
  };
  // Skin is at offset 4, side at 8, rounds won at 12. The first row holds the highest accepted
  // skin and side, 8 and 7; one more of either reads as 0 without spoiling the rounds beside it.
  // Negative rounds read as 0, and 16 bytes instead of 20 are refused.
  const std::vector<Case> cases = {
      {Bytes().i32(0).i32(8).i32(7).i32(2).i32(0).b, true, 8, 7, 2},
      {Bytes().i32(0).i32(9).i32(8).i32(1).i32(0).b, true, 0, 0, 1},
      {Bytes().i32(0).i32(0).i32(-1).i32(-5).i32(0).b, true, 0, 0, 0},
      {Bytes().i32(0).i32(3).i32(2).i32(1).b, false, 0, 0, 0},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    MpTeamData d;
    // The reader's result is asserted before any field is looked at, since a refused buffer gives
    // no fields worth comparing.
    ASSERT_EQ(MpReadTeamData(cases[i].bytes.data(), cases[i].bytes.size(), &d), cases[i].ok) << i;
    if (!cases[i].ok) continue;
    EXPECT_EQ(d.skin, cases[i].skin) << i;
    EXPECT_EQ(d.side, cases[i].side) << i;
    EXPECT_EQ(d.roundsWon, cases[i].rounds) << i;
  }
}

TEST(MpLobbyRecords, OnlyValuesTheListsOfferAreAcceptable) {
  // The base for the cases below: each changes a single field of a copy, so a refusal can come
  // only from that field. The map value 258 is 1 * 256 + 2, mission byte 1 and database byte 2.
  const MpSettings good{0x1, 258, 80, 30, 100, 4, 10, -6};
  EXPECT_TRUE(MpSettingsAcceptable(good));
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*change)(MpSettings&);
  };
  const std::vector<Case> bad = {
      {"database byte 4", [](MpSettings& s) { s.mapValue = 256 + 4; }},
      {"mission byte 0", [](MpSettings& s) { s.mapValue = 1; }},
      {"mission byte 3", [](MpSettings& s) { s.mapValue = 3 * 256; }},
      {"negative map", [](MpSettings& s) { s.mapValue = -256; }},
      {"game kind 2", [](MpSettings& s) { s.gameKind = 2; }},
      {"game kind 5", [](MpSettings& s) { s.gameKind = 5; }},
      {"game kind -1", [](MpSettings& s) { s.gameKind = -1; }},
      {"0 rounds", [](MpSettings& s) { s.rounds = 0; }},
      {"11 rounds", [](MpSettings& s) { s.rounds = 11; }},
      {"score limit 3", [](MpSettings& s) { s.scoreLimit = 3; }},
      {"score limit 999", [](MpSettings& s) { s.scoreLimit = 999; }},
      {"time limit 15", [](MpSettings& s) { s.timeLimit = 15; }},
      {"time limit 0", [](MpSettings& s) { s.timeLimit = 0; }},
      {"tonnage 57", [](MpSettings& s) { s.tonnage = 57; }},
      {"tonnage 105", [](MpSettings& s) { s.tonnage = 105; }},
      {"tonnage 5", [](MpSettings& s) { s.tonnage = 5; }},
      {"salvage award 4", [](MpSettings& s) { s.salvageAward = 4; }},
      {"salvage award 7", [](MpSettings& s) { s.salvageAward = 7; }},
  };
  for (const Case& c : bad) {
    MpSettings s = good;
    c.change(s);
    EXPECT_FALSE(MpSettingsAcceptable(s)) << c.what;
  }
  // These eight are both mission bytes, 1 and 2, with each database byte from 0 to 3; 515, for
  // example, is 2 * 256 + 3.
  for (int map : {256, 512, 257, 513, 258, 514, 259, 515}) {
    MpSettings s = good;
    s.mapValue = int16_t(map);
    EXPECT_TRUE(MpSettingsAcceptable(s)) << map;
  }
}

TEST(MpLobbyRecords, ALobbyNameBecomesAPilotNameOnlyWhenItIsAPlainName) {
  // Separators and reserved characters are dropped, outer blanks trimmed, and the result cut to 16
  // characters: "Ondrel-" has 7 and "Vastmoor-" has 9. Dots stay inside a longer name, but ".."
  // alone gives the empty string, which means no usable name.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"Vessa Korlin", "Vessa Korlin"},
      {"..\\..\\etc/passwd", "....etcpasswd"},
      {"  Tamsk  ", "Tamsk"},
      {"a:b|c<d>e?f\"g*h", "abcdefgh"},
      {"Ondrel-Vastmoor-Quill", "Ondrel-Vastmoor-"},
      {"..", ""},
      {"/\\/", ""},
      {"   ", ""},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(MpLobbyPilotName(in), out) << in;
  // A null name is accepted and gives the same empty result as a blank one.
  EXPECT_EQ(MpLobbyPilotName(nullptr), "");
}

}  // namespace
