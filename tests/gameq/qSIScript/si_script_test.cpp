// Keyframe scripts: the text and binary forms (agreeing, and refusing bad
// files), the time cache looped and unlooped, interpolation at and between
// keys, lookups, and the editing operations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "qutl_path.h"
#include "qutl_qar.h"
#include "si_script.h"
#include "trov_test.h"

namespace {

// Three frames of two objects; "hip" turns about y by a quarter turn per frame.
const char* kQan =
    "Frame 0\n"
    "Object LThighUpper Scaling 1 1 1 Rotation 0 0 0 Translation 0 0 0\n"
    "Object hip Translation 1 2 3 Rotation 0 0 0 Scaling 1 1 1\n"
    "Frame 1\n"
    "Object x Scaling 1 1 1 Rotation 0 0 0 Translation 3 0 -3\n"
    "Object x junk Rotation 0 1.5707964 0 Translation 1 2 3 Scaling 1 1 1\n"
    "Frame 2\n"
    "Object x Scaling 1 1 1 Rotation 0 0 0 Translation 6 0 -6\n"
    "Object x Rotation 0 3.1415927 0 Translation 1 2 3 Scaling 1 1 1\n";

// Returns the script even when parsing fails: the failure is recorded and the test goes on, so a
// caller must not take the frames for granted after a failed expectation. The caller owns the
// result, and with it the objects that the tests point into.
std::unique_ptr<CQSIScript> parse(const char* text) {
  auto s = std::make_unique<CQSIScript>();
  EXPECT_TRUE(s->ParseText(text, std::strlen(text)));
  return s;
}

void expectVec(const QVec3& v, float x, float y, float z, const char* what) {
  EXPECT_NEAR(v.x, x, 1e-4) << what;
  EXPECT_NEAR(v.y, y, 1e-4) << what;
  EXPECT_NEAR(v.z, z, 1e-4) << what;
}

TEST(SIScriptText, CountsFramesAndObjectsAndRepeatsKeyZero) {
  auto s = parse(kQan);
  EXPECT_EQ(s->frameCount, 3u);
  EXPECT_EQ(s->objectCount, 2u);
  EXPECT_EQ(s->objects[0]->name, "LThighUpper");  // names of the first frame stay
  EXPECT_EQ(s->objects[1]->name, "hip");
  EXPECT_NEAR(s->loopTime, 0.1f, 1e-6);  // 3 frames at 30 per second
  expectVec(s->objects[0]->translation[2], 6, 0, -6, "key 2");
  // Three frames are stored as four keys, 0 to 3. The extra one lets a looped script interpolate
  // from the last frame back to the first without a special case.
  expectVec(s->objects[0]->translation[3], 0, 0, 0, "key n repeats key 0");
  // A unit quaternion holds half the angle, so the quarter turn of 1.5707964 shows up as the
  // cosine and sine of 0.7853982.
  const QQuat& q = s->objects[1]->rotation[1];  // a quarter turn about y
  EXPECT_NEAR(q.w, std::cos(0.7853982f), 1e-5);
  EXPECT_NEAR(q.y, std::sin(0.7853982f), 1e-5);
}

TEST(SIScriptText, RefusesMoreObjectsLaterAndEmptyScripts) {
  CQSIScript s;
  const std::string more = std::string(kQan) + "Object extra Translation 0 0 0 Rotation 0 0 0 Scaling 1 1 1\n";
  // The text ends inside frame 2, so the added line is a third object there, while the first frame
  // fixed the count at two.
  EXPECT_FALSE(s.ParseText(more.data(), more.size()));
  EXPECT_FALSE(s.ParseText("Object a Translation 1 2 3", 26));  // no frame at all
  EXPECT_FALSE(s.ParseText("", 0));
}

TEST(SIScriptText, AnglesComposeZThenYThenX) {
  QQuat q;
  qSIQuatFromAngles(0.3f, 0.0f, 0.0f, &q);
  EXPECT_NEAR(q.w, std::cos(0.15f), 1e-5);
  EXPECT_NEAR(q.x, std::sin(0.15f), 1e-5);
  // Qz(c) x Qy(b): rotating (1,0,0) about y then z.
  qSIQuatFromAngles(0.0f, 1.5707964f, 1.5707964f, &q);
  QVec3 v{1, 0, 0}, r;
  qQuatRotate(&q, &v, &r);
  QQuat qz, qy, zy;
  qSIQuatFromAngles(0, 0, 1.5707964f, &qz);
  qSIQuatFromAngles(0, 1.5707964f, 0, &qy);
  // The composed rotation is compared by what it does to a vector, which also keeps the check
  // independent of the quaternion's sign, as q and -q turn a vector alike.
  qQuatMultiply(&qz, &qy, &zy);
  QVec3 r2;
  qQuatRotate(&zy, &v, &r2);
  expectVec(r, r2.x, r2.y, r2.z, "product order");
}

TEST(SIScriptTime, LoopedAndUnloopedKeys) {
  auto s = parse(kQan);
  CQSIScriptObject* o = s->objects[0];
  // One frame lasts 0.1 / 3 seconds, so whole multiples of this value land on keys when the script
  // loops.
  const float frame = s->loopTime / 3.0f;
  struct Case {
    uint32_t looping;
    float t;
    int32_t lower, upper;
    float fraction;
    QVec3 pos;
  } cases[] = {
      {1, 0.0f, 0, 1, 0.0f, {0, 0, 0}},
      {0, 0.0f, 0, 1, 0.0f, {0, 0, 0}},
      {1, frame, 1, 1, 0.0f, {3, 0, -3}},  // at a key
      {1, frame * 1.5f, 1, 2, 0.5f, {4.5f, 0, -4.5f}},  // between keys
      {1, frame * 2.5f, 2, 3, 0.5f, {3, 0, -3}},  // towards key n = key 0
      {1, s->loopTime, 0, 0, 0.0f, {0, 0, 0}},  // wraps to time 0
      {0, s->loopTime, 2, 3, 0.0f, {6, 0, -6}},  // the last frame exactly
      {0, s->loopTime * 0.5f, 1, 1, 0.0f, {3, 0, -3}},  // over frames - 1
  };
  // Looped time is spread over all 3 frames and unlooped time over the 2 gaps between them. Half
  // the loop time unlooped is thus 0.5 * 2 = 1, exactly key 1, and the full time is 2, the last
  // frame. Looped, 2.5 frames lies half way from key 2 at (6, 0, -6) to key 3, the copy of key 0,
  // which gives (3, 0, -3). On an inner key such as key 1, both keys are the same and the fraction
  // is 0.
  for (const Case& c : cases) {
    s->looping = c.looping;
    // The cache is keyed on the time alone: force the update after switching.
    if (c.looping)
      s->SetTime(c.t, true);
    else
      s->SetTimeUnlooped(c.t, true);
    QVec3 v;
    o->GetTranslation(c.t, &v);
    // Compare phase-derived keys with a tolerance on the fraction.
    const std::string what = "looping " + std::to_string(c.looping) + " t " + std::to_string(c.t);
    EXPECT_EQ(s->lowerKey, c.lower) << what;
    EXPECT_EQ(s->upperKey, c.upper) << what;
    EXPECT_NEAR(s->fraction, c.fraction, 1e-4) << what;
    expectVec(v, c.pos.x, c.pos.y, c.pos.z, what.c_str());
  }
}

TEST(SIScriptTime, SameTimeKeepsTheCacheUnlessForced) {
  auto s = parse(kQan);
  const float t = s->loopTime / 3.0f;
  s->SetTime(t, false);
  ASSERT_EQ(s->lowerKey, 1);
  // At double speed the same time means frame 2 instead of frame 1, but the change is seen only
  // once the update is forced. Code that changes the speed and asks for an unchanged time gets the
  // old keys.
  s->SetSpeed(2.0f);  // the cache is not cleared
  s->SetTime(t, false);
  EXPECT_EQ(s->lowerKey, 1);
  s->SetTime(t, true);
  EXPECT_EQ(s->lowerKey, 2);
}

TEST(SIScriptInterp, RotationSlerpsAndBlendsMix) {
  auto s = parse(kQan);
  CQSIScriptObject* hip = s->objects[1];
  CQSIScriptObject* thigh = s->objects[0];
  QQuat q;
  hip->GetRotation(s->loopTime / 3.0f * 0.5f, &q);  // half way to a quarter turn
  QQuat want;
  // The expected value comes from the engine's own slerp at 0.5, so the tight check covers the
  // choice of keys and fraction, and the loose check against the true sine covers the slerp
  // itself.
  qQuatSlerp(&hip->rotation[0], &hip->rotation[1], 0.5f, &want);
  EXPECT_NEAR(q.w, want.w, 1e-5);
  EXPECT_NEAR(q.y, want.y, 1e-5);
  EXPECT_NEAR(q.y, std::sin(0.3926991f), 0.03);  // the engine's slerp is approximate
  hip->GetRotation(s->loopTime / 3.0f, &q);  // at a key: the key itself
  EXPECT_NEAR(q.w, hip->rotation[1].w, 1e-6);
  QVec3 v;
  // Worked through: (1, 2, 3) + 0.25 * (2, -2, -6) = (1.5, 1.5, 1.5).
  hip->GetTranslationBlend(s->loopTime / 3.0f, thigh, 0.25f, &v);  // (1,2,3) a quarter towards (3,0,-3)
  expectVec(v, 1.5f, 1.5f, 1.5f, "blend");
  QVec3 d;
  hip->GetDeltaBlend(0.0f, thigh, 0.5f, &d);  // neither has a third track
  expectVec(d, 0, 0, 0, "delta blend without tracks");
}

TEST(SIScriptInterp, OverrideMovesTranslationsAndComposes) {
  auto s = parse(kQan);
  CQSIScriptObject* o = s->objects[0];
  // The first nine numbers are the rotation, row by row, and the last three the translation. Key 1
  // at (3, 0, -3) therefore moves to (13, 20, 27).
  QMatrix shift{{1, 0, 0, 0, 1, 0, 0, 0, 1, 10, 20, 30}};
  QMatrix turn{{0, 0, -1, 0, 1, 0, 1, 0, 0, 0, 0, 0}};  // x -> -z, z -> x
  o->SetOverride(&shift, false);
  QVec3 v;
  o->GetTranslation(s->loopTime / 3.0f, &v);
  expectVec(v, 13, 20, 27, "shifted");
  // With true the new matrix is put in front of the current override instead of replacing it. The
  // turn takes (3, 0, -3) to (-3, 0, -3) and the shift then gives (7, 20, 27); the other order
  // would give (27, 20, -13).
  o->SetOverride(&turn, true);  // turn, then the shift
  o->GetTranslation(s->loopTime / 3.0f, &v);
  expectVec(v, 7, 20, 27, "turned then shifted");
  QQuat q;
  o->GetRotation(0, &q);  // rotations ignore the override
  EXPECT_NEAR(q.w, 1.0f, 1e-6);
  o->SetOverride(nullptr, false);
  o->GetTranslation(s->loopTime / 3.0f, &v);
  expectVec(v, 3, 0, -3, "override off");
}

TEST(SIScriptEdit, ResampleRotateDeltasAndMirror) {
  auto s = parse(kQan);
  // The loop time stays 0.1 seconds, so 6 keys make 60 per second. New key 3 falls on old position
  // 3 * 3 / 6 = 1.5, half way between x = 3 and x = 6, hence 4.5.
  ASSERT_TRUE(s->SetFrameCount(6));
  EXPECT_EQ(s->frameCount, 6u);
  EXPECT_NEAR(s->frameRate, 60.0f, 1e-3);  // same loop time, twice the keys
  expectVec(s->objects[0]->translation[3], 4.5f, 0, -4.5f, "resampled half way");
  expectVec(s->objects[0]->translation[6], 0, 0, 0, "resampled key n");
  EXPECT_FALSE(s->SetFrameCount(0));

  auto r = parse(kQan);
  // The x values 0, 3, 6 become 3, 6, 0, and the closing key has to be renewed from the new key 0,
  // or the loop would jump at its end.
  ASSERT_TRUE(r->RotateFrames(1));
  expectVec(r->objects[0]->translation[0], 3, 0, -3, "old key 1 first");
  expectVec(r->objects[0]->translation[2], 0, 0, 0, "old key 0 last");
  expectVec(r->objects[0]->translation[3], 3, 0, -3, "key n repeats");

  auto d = parse(kQan);
  CQSIScriptObject* o = d->objects[0];
  // Each later key holds its change from the key before, times the frame rate. Key 0 cannot be
  // treated that way: the step from x = 6 back to 0 would give -180, so it takes the mean of its
  // neighbours, here 90 and 90.
  ASSERT_TRUE(d->BuildDeltas(o));
  ASSERT_NE(o->third, nullptr);
  expectVec(o->third[1], 90, 0, -90, "velocity of key 1");  // 3 m per frame at 30 per second
  expectVec(o->third[0], 90, 0, -90, "key 0 is the mean of keys 1 and n - 1");
  QVec3 v;
  d->SetSpeed(2.0f);
  o->GetDelta(0.0f, &v);
  expectVec(v, 180, 0, -180, "speed scales the delta");
  // The object itself stays usable after the release, and its delta reads as zero from then on.
  ASSERT_TRUE(d->ReleaseObject(o));
  o->GetDelta(0.0f, &v);
  expectVec(v, 0, 0, 0, "released");

  auto m = parse(kQan);
  m->objects[0]->Mirror(3);
  expectVec(m->objects[0]->translation[1], -3, 0, -3, "mirrored x");
}

TEST(SIScriptObjects, FindFreeAndSwap) {
  auto s = parse(kQan);
  EXPECT_EQ(s->FindObject("lthigh", false), s->objects[0]);  // a prefix in any case
  EXPECT_EQ(s->FindObject("lthigh", true), nullptr);
  EXPECT_EQ(s->FindObject("LTHIGHUPPER", true), s->objects[0]);
  // The lookups above marked the first object as used. The unused one is freed and its slot set to
  // null, without closing the gap, so code that walks the objects has to expect null entries.
  EXPECT_EQ(s->FreeUnusedObjects(), 2u);
  EXPECT_NE(s->objects[0], nullptr);
  EXPECT_EQ(s->objects[1], nullptr);  // hip was never asked for

  auto t = parse(kQan);
  CQSIScriptObject* a = t->objects[0];
  // The object pointers change places but the names go back to their slots, so a lookup by name
  // finds the other object's motion afterwards.
  ASSERT_TRUE(qSISwapObjects(&t->objects[0], &t->objects[1]));
  EXPECT_EQ(t->objects[1], a);
  EXPECT_EQ(t->objects[0]->name, "LThighUpper");  // each slot keeps its name
  EXPECT_EQ(t->objects[1]->name, "hip");

  // The copy is valid only while the original lives. Here it is declared later and so destroyed
  // first.
  CQSIScript copy(*s);  // shares the arrays without owning them
  EXPECT_EQ(copy.objects[0]->translation, s->objects[0]->translation);
  EXPECT_EQ(copy.objects[1], nullptr);
}

// Adds the file side to the script tests: scripts go to and from real files in the test's game
// directory. The archive and the search path are globals of the script module, so they are
// released after each test, before the base class tears down, to keep one test's lookups out of
// the next.
class SIScriptFiles : public trovtest::HeadlessTest {
 protected:
  void TearDown() override {
    qSIScriptCloseArchive();
    if (qSIScriptPaths) qSIScriptPaths = qUtlPathListFree(qSIScriptPaths);
    HeadlessTest::TearDown();
  }
  // Returns the written file's bytes, so that a test can inspect or damage them before handing
  // them to readBinary.
  std::string writeBinary(CQSIScript& s, const char* name) {
    PlatFile f = platFileOpen(name, PlatAccess::ReadWrite, PlatDisposition::CreateAlways);
    EXPECT_NE(f, kPlatFileInvalid);
    EXPECT_EQ(s.Write(f), 1);
    platFileClose(f);
    return trovtest::readFile(tree.game() / name);
  }
  // Uses the same file name at every call, overwriting the last input, and closes the file whether
  // or not the script was accepted.
  bool readBinary(CQSIScript& s, const std::string& bytes) {
    tree.write("game/in.bin", bytes);
    PlatFile f = platFileOpenRead("in.bin");
    EXPECT_NE(f, kPlatFileInvalid);
    const bool ok = s.Read(f);
    platFileClose(f);
    return ok;
  }
};

TEST_F(SIScriptFiles, TextAndBinaryFormsAgree) {
  auto text = parse(kQan);
  // Only the second object gets a third track, which shows that its presence is stored per object
  // and not for the whole script.
  text->BuildDeltas(text->objects[1]);
  text->valueA = 0.5f;
  const std::string bytes = writeBinary(*text, "walk.bin");
  ASSERT_GE(bytes.size(), 24u);
  EXPECT_EQ(qUtlGetLE32(reinterpret_cast<const uint8_t*>(bytes.data())), 4u);
  CQSIScript bin;
  ASSERT_TRUE(readBinary(bin, bytes));
  ASSERT_EQ(bin.frameCount, 3u);
  ASSERT_EQ(bin.objectCount, 2u);
  EXPECT_EQ(bin.objects[0]->name, "LThighUpper");
  EXPECT_FLOAT_EQ(bin.valueA, 0.5f);
  EXPECT_FLOAT_EQ(bin.valueB, -1.0f);
  ASSERT_NE(bin.objects[1]->third, nullptr);
  EXPECT_EQ(bin.objects[0]->third, nullptr);
  // The times cover a key, points between keys, the loop's end at 0.1 and, with 0.2345, a time
  // past it that has to wrap.
  for (float t : {0.0f, 0.01f, 0.05f, 0.077f, 0.1f, 0.2345f}) {
    for (uint32_t k = 0; k < 2; ++k) {
      QVec3 a, b;
      QQuat qa, qb;
      text->objects[k]->GetTranslation(t, &a);
      bin.objects[k]->GetTranslation(t, &b);
      text->objects[k]->GetRotation(t, &qa);
      bin.objects[k]->GetRotation(t, &qb);
      // The comparison is bit for bit: the binary form must give the very same floats as the text
      // form, not merely close ones.
      EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << t;
      EXPECT_EQ(std::memcmp(&qa, &qb, sizeof qa), 0) << t;
    }
  }
}

TEST_F(SIScriptFiles, RefusesDamagedBinaries) {
  auto text = parse(kQan);
  const std::string good = writeBinary(*text, "good.bin");
  // Patches a copy of the good file, low byte first as the format stores it. The four bytes at the
  // offset must lie inside the file. Offset 0 is the version, 8 the frame count, 12 the object
  // count and 24 the length of the first object's name.
  auto with32 = [&](size_t at, uint32_t v) {
    std::string s = good;
    for (int i = 0; i < 4; ++i) s[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
    return s;
  };
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"version 3", with32(0, 3)},
      {"no frames", with32(8, 0)},
      {"huge frame count", with32(8, 0xFFFFFFF0u)},
      {"more objects than the file holds", with32(12, 100000)},
      {"name longer than the file", with32(24, 0x7FFFFFFF)},
      {"cut short", good.substr(0, good.size() - 5)},
      {"header only", good.substr(0, 10)},
  };
  for (const Case& c : cases) {
    CQSIScript s;
    EXPECT_FALSE(readBinary(s, c.bytes)) << c.what;
    // A refused file must leave no half-read objects behind, even when the damage sits near its
    // end, as in the file cut 5 bytes short.
    EXPECT_EQ(s.objectCount, 0u) << c.what;
  }
  CQSIScript s;
  // The undamaged bytes load through the same path, so the refusals above come from the damage and
  // not from the helper.
  EXPECT_TRUE(readBinary(s, good));
}

TEST_F(SIScriptFiles, LoadsByNameFromArchiveSearchPathOrFile) {
  // The archive's entry says 1 second; loading by name sets 30 frames a second.
  auto text = parse(kQan);
  text->loopTime = 1.0f;
  const std::string bytes = writeBinary(*text, "entry.bin");
  {
    CQArchive a;
    ASSERT_EQ(a.Create("motion.qbd"), 1);
    ASSERT_EQ(a.AddEntry("walk", bytes.data(), static_cast<int32_t>(bytes.size())), 1);
    ASSERT_EQ(a.Close(), 1);
  }
  qSIScriptOpenArchive("motion.qbd");
  ASSERT_NE(qSIScriptArchive, nullptr);
  // The entry was added as "walk", so finding it shows that archive names match in any case. The
  // loop time is then 3 frames / 30 = 0.1, not the stored 1.
  CQSIScript fromArchive("WALK");
  EXPECT_TRUE(fromArchive.loaded);
  EXPECT_EQ(fromArchive.objectCount, 2u);
  EXPECT_NEAR(fromArchive.loopTime, 0.1f, 1e-6);
  qSIScriptCloseArchive();

  tree.write("game/anims/run.qan", kQan);
  qSIScriptPaths = qUtlPathListNew("anims");
  // The directory and the extension of the request are dropped: "run" is what is looked for, and
  // it is found as run.qan under anims.
  CQSIScript fromPath("moves\\run.bin");
  EXPECT_TRUE(fromPath.loaded);
  EXPECT_STREQ(fromPath.name, "run");

  CQSIScript missing("nowhere");
  EXPECT_FALSE(missing.loaded);

  const std::string longName(80, 'a');
  tree.write("game/" + longName, kQan);
  // The file is opened by the full 80 characters; only the stored name is shortened.
  CQSIScript longOne(longName.c_str());
  EXPECT_TRUE(longOne.loaded);
  EXPECT_EQ(std::strlen(longOne.name), 66u);  // the name field is cut, not overrun
}

}  // namespace
