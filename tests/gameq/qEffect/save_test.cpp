// Activation records (kept, forwarded, replayed, checked) and the animation
// save sections: a save and restore round trip, and saved entries that are
// corrupt refused without changing anything.
#include <cmath>
#include <cstring>
#include <functional>

#include "anim_support.h"
#include "qutl_qar.h"

namespace animtest {
namespace {

// Under this script the door moves one unit along x per frame, and the tests count on it: frame(3)
// leaves it at x = 3. A change to the events or their numbers shifts the expected positions
// further down.
const char* kMover = R"(ANIMATIONS (
  ( NAME "move" ROOT "Door" OBJECT "Door" FLAGS 65536 NODES ( ("Door" 0 0) )
    SEQUENCES ( (NAME "s" EVENTS ( (7 1 0.0 (u8 12 1) (f 16 1.0 0.0 0.0) (i16 28 -100) (i16 30 0))
                                   (30 1 0.0 (i32 12 1) (i16 16 -1)) )) ) ) ))";

// Shared by the whole file and not emptied by the fixture, so a test that counts forwarded records
// has to clear it first.
std::vector<QAnimActivationRecord> gForwarded;
// Stores a copy of the record rather than the pointer, so the test can inspect it after the call
// that made it has returned.
int forwardTo(QAnimActivationRecord* r) {
  gForwarded.push_back(*r);
  return 0;
}

// The two helpers work as a pair: entryOf takes one section out of a real save, a test alters its
// bytes, and writeSave wraps them in a fresh archive that qSaveRestore can load.
class AnimSave : public AnimTest {
 protected:
  // The bytes of one entry of a saved game.
  static std::vector<uint8_t> entryOf(const char* path, const char* name) {
    CQArchive archive;
    EXPECT_EQ(archive.Open(path), 1);
    const int i = archive.FindEntry(name);
    EXPECT_GE(i, 0) << name;
    // A missing entry gives an empty vector as well as a failed expectation, because a helper that
    // returns a value cannot use ASSERT. The caller still has to check the size before it reads
    // fixed offsets.
    if (i < 0) return {};
    uint32_t size = static_cast<uint32_t>(archive.Entry(i)->size);
    std::vector<uint8_t> bytes(size);
    EXPECT_EQ(archive.ReadEntry(i, bytes.data(), &size), kQArchiveOk);
    archive.Close();
    return bytes;
  }
  // A saved game of one entry.
  static void writeSave(const char* path, const char* name, const std::vector<uint8_t>& bytes) {
    CQArchive archive;
    // A failed ASSERT here leaves just this helper; the calling test runs on and would then
    // restore whatever the path holds.
    ASSERT_EQ(archive.Create(path), 1);
    uint8_t header[8];
    qUtlPutLE32(header, 8);
    qUtlPutLE32(header + 4, 1);
    // The header entry goes in ahead of the section under test, as two little-endian words, 8 and
    // 1. With no other sections present, what a restore changes can be traced to that one entry.
    ASSERT_TRUE(archive.AddEntry("qSaveHeader", header, 8));
    ASSERT_TRUE(archive.AddEntry(name, bytes.data(), static_cast<int32_t>(bytes.size())));
    ASSERT_EQ(archive.Close(), 1);
  }
};

// Reads the raw record bytes to pin their layout: kind at 0, name at 8, root pool index at 40.
// Code that builds or parses records by offset breaks if any of these move.
TEST_F(AnimSave, StartsKeepRecordsOfTheirKind) {
  gwNode* door = node("Door");
  ASSERT_EQ(load(kMover), 0);
  QAnimDef* d = qEffAnimFindByName("move");
  const float v[3] = {1, 2, 3};
  ASSERT_NE(qEffAnimStartOnNode(d, door, v), nullptr);
  ASSERT_EQ(qEffAnimRecordCount(), 1);
  const QAnimActivationRecord* r = qEffAnimGetRecord(0);
  EXPECT_EQ(qEffGet32(r->bytes, 0), 2);
  EXPECT_STREQ(reinterpret_cast<const char*>(r->bytes + 8), "move");
  EXPECT_EQ(qEffGet32(r->bytes, 40), gwNodeGetPoolIndex(door));
  // Offset 48 holds the y of the start vector {1, 2, 3}. With its floats side by side, x lies at
  // 44 and z at 52, so the record ends at the 56 bytes checked next.
  EXPECT_FLOAT_EQ(qEffGetF(r->bytes, 48), 2.0f);
  EXPECT_EQ(qEffAnimRecordSize(r), 56);
  EXPECT_EQ(qEffAnimHasRecord(r), 1);
  EXPECT_EQ(qEffAnimRecordMode(r), 3);
  qEffAnimStop(d);
  // Resuming makes a record of its own, a longer one of 80 bytes. The records of the two later
  // starts follow at indexes 2 and 3, although the animation is stopped between them, so that stop
  // adds none.
  qEffAnimResume(d, nullptr);
  ASSERT_EQ(qEffAnimRecordCount(), 2);
  EXPECT_EQ(qEffAnimRecordSize(qEffAnimGetRecord(1)), 80);
  // Kinds 3 and 4 and their sizes.
  QVec3 off{1, 0, 0};
  ASSERT_NE(qEffAnimStartAttached(d, nullptr, door, &off, nullptr), nullptr);
  EXPECT_EQ(qEffAnimRecordSize(qEffAnimGetRecord(2)), 72);
  qEffAnimStop(d);
  ASSERT_NE(qEffAnimStartBetween(d, nullptr, door, &off, door, nullptr), nullptr);
  EXPECT_EQ(qEffAnimRecordSize(qEffAnimGetRecord(3)), 76);
  // In the longest start record the second node's pool index sits at 60. The replay test further
  // down corrupts the same offset for kind 4.
  EXPECT_EQ(qEffGet32(qEffAnimGetRecord(3)->bytes, 60), gwNodeGetPoolIndex(door));
}

// Keeping and forwarding are independent: with local recording off the list stays empty, yet the
// callback still gets the record of the start.
TEST_F(AnimSave, ForwardingWithoutKeeping) {
  node("Door");
  ASSERT_EQ(load(kMover), 0);
  gForwarded.clear();
  qEffAnimSetForwardCallback(forwardTo, 7);
  EXPECT_EQ(qEffAnimSetRecordLocal(0), 1);
  ASSERT_NE(qEffAnimStartOnNode(qEffAnimFindByName("move"), nullptr, nullptr), nullptr);
  EXPECT_EQ(qEffAnimRecordCount(), 0);
  ASSERT_EQ(gForwarded.size(), 1u);
  EXPECT_EQ(qEffAnimRecordMode(&gForwarded[0]), 2);
}

TEST_F(AnimSave, PlacedRootsMakeNoRecordsUnlessAsked) {
  // Left out of the world on purpose. Starting an animation on such a root hangs it under the
  // world and marks the definition as placed, and stopping undoes the placement.
  gwNode* free = gwObject3DNew();
  gwNodeSetName(free, "Free");
  ASSERT_EQ(load(R"(ANIMATIONS ( ( NAME "a" ROOT "Free" OBJECT "Free" ) ( NAME "b" ROOT "Free" OBJECT "Free" FLAGS 12288 ) ))"),
            0);
  QAnimDef* a = qEffAnimStartOnNode(qEffAnimFindByName("a"), nullptr, nullptr);
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(a->flags & kQAnimPlacedRoot);
  EXPECT_EQ(free->parents[0], world);
  EXPECT_EQ(qEffAnimRecordCount(), 0);
  qEffAnimStop(a);
  EXPECT_EQ(free->parentCount, 0);  // taken out of the world again
  // The two definitions differ in name and flags alone, so the flags bring about the record. 12288
  // is 8192 + 4096; the test does not tell which of the two bits matters. Stopping "a" first means
  // "b" also starts with the root outside the world.
  ASSERT_NE(qEffAnimStartOnNode(qEffAnimFindByName("b"), nullptr, nullptr), nullptr);
  EXPECT_EQ(qEffAnimRecordCount(), 1);
}

// A record may come from a file or a peer, so replay has to validate kind, name, node indexes and
// floats before it touches the animation. Each refusal returns null and leaves the definition not
// running.
TEST_F(AnimSave, ReplayedRecordsAreCheckedFirst) {
  gwNode* door = node("Door");
  gwNode* gone = node("Gone");
  ASSERT_EQ(load(kMover), 0);
  // Read before the delete, while the node is still valid. The index stays within the pool but now
  // names a freed slot, which a plain range check would let through.
  const int goneIndex = gwNodeGetPoolIndex(gone);
  gwNodeRemoveChild(world, gone);
  gwNodeDelete(gone);
  // Builds a record that replay accepts. Zero initialisation leaves the start vector at zero, and
  // each case then spoils this valid base.
  auto record = [door](int kind) {
    QAnimActivationRecord r{};
    qEffPut32(r.bytes, 0, static_cast<uint32_t>(kind));
    qEffPutName(r.bytes, 8, 32, "move");
    qEffPut32(r.bytes, 40, static_cast<uint32_t>(gwNodeGetPoolIndex(door)));
    return r;
  };
  // Every cut edits the raw bytes. The unterminated name, for instance, fills all 32 bytes from 8
  // to 39, so no zero comes before the root index at 40. std::function is needed because some cuts
  // capture goneIndex.
  const struct {
    const char* what;
    std::function<void(QAnimActivationRecord&)> cut;
  } cases[] = {
      {"kind 0", [](QAnimActivationRecord& r) { qEffPut32(r.bytes, 0, 0); }},
      {"kind 9", [](QAnimActivationRecord& r) { qEffPut32(r.bytes, 0, 9); }},
      {"name without terminator", [](QAnimActivationRecord& r) { std::memset(r.bytes + 8, 'm', 32); }},
      {"unknown name", [](QAnimActivationRecord& r) { qEffPutName(r.bytes, 8, 32, "nothing"); }},
      {"root index beyond the pool", [](QAnimActivationRecord& r) { qEffPut32(r.bytes, 40, 5000000); }},
      {"root index below -1", [](QAnimActivationRecord& r) { qEffPut32(r.bytes, 40, static_cast<uint32_t>(-7)); }},
      {"root index of a freed node", [goneIndex](QAnimActivationRecord& r) { qEffPut32(r.bytes, 40, goneIndex); }},
      {"velocity not a number", [](QAnimActivationRecord& r) { qEffPutF(r.bytes, 48, std::nanf("")); }},
      {"attached to a freed node",
       [goneIndex](QAnimActivationRecord& r) {
         // The kind has to change as well, since offset 44 is part of the start vector in kind 2
         // and a node index in kind 3.
         qEffPut32(r.bytes, 0, 3);
         qEffPut32(r.bytes, 44, goneIndex);
       }},
      {"between a node beyond the pool",
       [](QAnimActivationRecord& r) {
         qEffPut32(r.bytes, 0, 4);
         qEffPut32(r.bytes, 60, 0x7FFFFFFF);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QAnimActivationRecord r = record(2);
    c.cut(r);
    EXPECT_EQ(qEffAnimReplayRecord(&r), nullptr);
    EXPECT_NE(qEffAnimFindByName("move")->state, kQAnimRunning);
  }
  // The same record uncut must start the animation; otherwise the refusals above could all stem
  // from a fault in the base record.
  const QAnimActivationRecord good = record(2);
  QAnimDef* d = qEffAnimReplayRecord(&good);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->state, kQAnimRunning);
  EXPECT_EQ(qEffAnimReplayRecord(nullptr), nullptr);
}

// Saves in mid-run, moves the live state away from the save, then restores. Without the stop and
// reset, a restore that did nothing would pass too.
TEST_F(AnimSave, SaveAndRestoreRoundTrip) {
  gwNode* door = node("Door");
  ASSERT_EQ(load(kMover), 0);
  QAnimDef* d = qEffAnimFindByName("move");
  ASSERT_NE(qEffAnimStartOnNode(d, door, nullptr), nullptr);
  frame(3);
  ASSERT_FLOAT_EQ(at(door).x, 3.0f);
  // Copied now because the stop, the reset and the restore all act on this same definition object.
  const float clock = d->clock;
  ASSERT_EQ(qSaveGame("a.sav", 1), 1);
  // The game goes on and differs from the save.
  qEffAnimStop(d);
  qEffAnimReset(d, nullptr, 1);
  EXPECT_FLOAT_EQ(at(door).x, 0.0f);
  EXPECT_EQ(d->state, kQAnimIdle);
  ASSERT_EQ(qSaveRestore("a.sav", 1), 1);
  EXPECT_EQ(d->state, kQAnimRunning);
  EXPECT_FLOAT_EQ(d->clock, clock);
  EXPECT_FLOAT_EQ(at(door).x, 3.0f);
  EXPECT_TRUE(d->flags & kQAnimReplayed);
  // Still one record: the restore replaces or reuses the earlier one and does not add a second for
  // the same run.
  EXPECT_EQ(qEffAnimRecordCount(), 1);
  frame();
  // The run goes on from x = 3 to 4, so the restore brought back the place in the script and not
  // just the door's position.
  EXPECT_FLOAT_EQ(at(door).x, 4.0f);
}

// Spoils one field of a real running entry at a time. The definition must keep its state, script
// and current event, so an entry has to be checked in full before any of it is applied.
TEST_F(AnimSave, CorruptRunningEntriesChangeNothing) {
  gwNode* door = node("Door");
  ASSERT_EQ(load(kMover), 0);
  QAnimDef* d = qEffAnimFindByName("move");
  ASSERT_NE(qEffAnimStartOnNode(d, door, nullptr), nullptr);
  frame(2);
  ASSERT_EQ(qSaveGame("a.sav", 1), 1);
  const std::vector<uint8_t> good = entryOf("a.sav", "RunningAnim/Running001");
  // The head takes 104 bytes and a sequence record 64 before its script. This makes the read of
  // the script size at 104 + 60 = 164 stay within the entry, which needs 168 bytes.
  ASSERT_GE(good.size(), 104u + 64u);
  qEffAnimStop(d);
  // Puts the door back at x = 0 and the animation at idle, so that even a partly applied entry
  // would show.
  qEffAnimReset(d, nullptr, 1);
  constexpr size_t seq = 104;  // the first sequence record
  const uint32_t scriptSize = static_cast<uint32_t>(qEffGet32(good.data(), seq + 60));
  const struct {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> cut;
  } cases[] = {
      {"definition index beyond the table", [](std::vector<uint8_t>& b) { qEffPut32(b.data(), 0, 999); }},
      {"definition index 0", [](std::vector<uint8_t>& b) { qEffPut32(b.data(), 0, 0); }},
      {"another definition's name", [](std::vector<uint8_t>& b) { qEffPutName(b.data(), 8, 32, "other"); }},
      {"root index beyond the pool", [](std::vector<uint8_t>& b) { qEffPut32(b.data(), 40, 1 << 30); }},
      {"state 9", [](std::vector<uint8_t>& b) { b[76] = 9; }},
      {"more sequences than the definition", [](std::vector<uint8_t>& b) { b[100] = 200; }},
      {"script size beyond the entry", [](std::vector<uint8_t>& b) { qEffPut32(b.data(), static_cast<int>(seq + 60), 1 << 20); }},
      {"negative script size", [](std::vector<uint8_t>& b) { qEffPut32(b.data(), static_cast<int>(seq + 60), 0xFFFFFFFF); }},
      {"current event inside an event", [](std::vector<uint8_t>& b) { qEffPut32(b.data(), static_cast<int>(seq + 52), 5); }},
      {"current event past the script", [scriptSize](std::vector<uint8_t>& b) {
         // Derived from the real script size so that it lies past the end whatever length the
         // script has.
         qEffPut32(b.data(), static_cast<int>(seq + 52), scriptSize + 64);
       }},
      {"zero-size event in the script", [](std::vector<uint8_t>& b) { qEffPut32(b.data(), static_cast<int>(seq + 64 + 4), 0); }},
      {"light count beyond the entry", [](std::vector<uint8_t>& b) { b[101] = 250; }},
      {"clock not a number", [](std::vector<uint8_t>& b) { qEffPutF(b.data(), 80, std::nanf("")); }},
      {"truncated head", [](std::vector<uint8_t>& b) { b.resize(100); }},
      {"truncated script", [](std::vector<uint8_t>& b) { b.resize(b.size() - 3); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = good;
    c.cut(bytes);
    writeSave("bad.sav", "RunningAnim/Running001", bytes);
    // The restore as a whole still reports success: a refused entry is skipped and does not fail
    // the load.
    ASSERT_EQ(qSaveRestore("bad.sav", -1), 1);
    EXPECT_EQ(d->state, kQAnimIdle);
    EXPECT_EQ(d->sequences.size(), 1u);
    EXPECT_EQ(d->sequences[0].script.size(), scriptSize);
    EXPECT_EQ(d->sequences[0].current, 0u);
    // Running a frame shows whether a refused entry left something armed that the fields above do
    // not reveal; the door would then move off 0.
    frame();
    EXPECT_FLOAT_EQ(at(door).x, 0.0f);
  }
  // The good entry restores the run.
  writeSave("good.sav", "RunningAnim/Running001", good);
  ASSERT_EQ(qSaveRestore("good.sav", -1), 1);
  EXPECT_EQ(d->state, kQAnimRunning);
  frame();
  // The entry was saved at x = 2, yet the door ends at 1. This section alone resumes the script
  // without putting the node back, so the step starts from the reset position 0.
  EXPECT_FLOAT_EQ(at(door).x, 1.0f);
}

// The animation is never started here, so its untouched state is bound rather than idle, and the
// door has to stay at its own x = 2. The first case, 40 bytes long, ends just where the root index
// would begin.
TEST_F(AnimSave, CorruptActivationAndAnimEntriesAreSkipped) {
  gwNode* door = node("Door", nullptr, 2, 0, 0);
  ASSERT_EQ(load(kMover), 0);
  QAnimDef* d = qEffAnimFindByName("move");
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"AnimActivation/Activation0000", std::vector<uint8_t>(40, 0xFF)},
      {"AnimActivation/Activation0001", [] {
         std::vector<uint8_t> b(88, 0);
         qEffPut32(b.data(), 0, 2);
         qEffPutName(b.data(), 8, 32, "move");
         qEffPut32(b.data(), 40, 0x10000000);  // no such node
         b[85] = 3;                             // node blocks that are not there
         return b;
       }()},
      {"Anim/Anim0001", [] {
         // One block of 60 bytes really follows the 88-byte head, matching the count of 1 at
         // offset 85, so the index at 80 is what must cause the refusal.
         std::vector<uint8_t> b(88 + 60, 0);
         qEffPutName(b.data(), 8, 32, "move");
         qEffPut32(b.data(), 80, 40000);  // index beyond the table
         b[85] = 1;
         return b;
       }()},
      {"Anim/Anim0002", [] {
         // The reverse of the case before: the index is plausible, but 200 blocks of 60 bytes
         // would need 12000 bytes after a head that ends the entry.
         std::vector<uint8_t> b(88, 0);
         qEffPutName(b.data(), 8, 32, "move");
         qEffPut32(b.data(), 80, 1);
         b[85] = 200;  // blocks beyond the entry
         return b;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeSave("bad.sav", c.name, c.bytes);
    ASSERT_EQ(qSaveRestore("bad.sav", -1), 1);
    EXPECT_EQ(d->state, kQAnimBound);
    EXPECT_FLOAT_EQ(at(door).x, 2.0f);
  }
}

}  // namespace
}  // namespace animtest

namespace animtest {
namespace {

class AnimReplay : public AnimTest {};

// The crate is a live node with a valid index, so the pool checks pass. Replay must also find the
// definition's object, "Panel", beneath the root it is given.
TEST_F(AnimReplay, RecordOnARootWithoutTheObjectIsRefused) {
  gwNode* door = node("Door");
  node("Panel", door);
  gwNode* crate = node("Crate");
  gwNode* other = node("Door");
  node("Panel", other);
  ASSERT_EQ(load(R"(ANIMATIONS ( ( NAME "swing" ROOT "Door" OBJECT "Panel" ) ))"), 0);
  QAnimDef* d = qEffAnimFindByName("swing");
  ASSERT_NE(d, nullptr);
  QAnimActivationRecord r{};
  qEffPut32(r.bytes, 0, 5);
  qEffPutName(r.bytes, 8, 32, "swing");
  qEffPut32(r.bytes, 40, static_cast<uint32_t>(gwNodeGetPoolIndex(crate)));
  for (int kind : {2, 5}) {
    qEffPut32(r.bytes, 0, static_cast<uint32_t>(kind));
    EXPECT_EQ(qEffAnimReplayRecord(&r), nullptr);
    // A refusal must not drop or replace the definition, as callers may still hold this pointer.
    EXPECT_EQ(qEffAnimFindByName("swing"), d);  // still valid
  }
  // A root that holds a panel of its own is taken.
  qEffPut32(r.bytes, 0, 2);
  qEffPut32(r.bytes, 40, static_cast<uint32_t>(gwNodeGetPoolIndex(other)));
  QAnimDef* run = qEffAnimReplayRecord(&r);
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(qEffAnimGetRootNode(run), other);
  // Both panels have the same name, so the parent is what shows that the object was looked up
  // under the new root and not under the first door.
  EXPECT_EQ(qEffAnimGetObjectNode(run)->parents[0], other);
}

}  // namespace
}  // namespace animtest
