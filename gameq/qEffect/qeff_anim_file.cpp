// The animation file: a checked reader of its byte image and the writer of
// the same layout. The file comes from outside, so every count, size and
// offset is held against what is left of the image before it is used, every
// name is terminated, and every event record of every script is walked once
// here so that the handlers may read their arguments without further tests.
#include <cstring>

#include "qeff_anim_file.h"

namespace {

// Argument sizes by code (the end of the last field a handler reads).
constexpr int kMinSize[kQAnimEventCodes + 1] = {
    12,                                             // 0: no handler
    28,  72,  28,  152, 112, 18,  32,  26,  32,  332,  // 1-10
    144, 36,  22,  36,  16,  16,  20,  88,  80,  48,   // 11-20
    108, 48,  48,  80,  48,  48,  48,  80,  12,  20,   // 21-30
    28,  12,  28,  12,  16,  64,  112, 16,  12,  12,   // 31-40
    36,  548, 116, 120, 120                          // 41-45
};

// Walks borrowed bytes front to back without owning or copying them, so pointers from Take stay
// good only while the caller's image does. A Take that fails leaves the position where it was.
class Cursor {
 public:
  Cursor(const uint8_t* data, size_t size) : p_(data), left_(size) {}
  // The next n bytes, or null (and the reason) when the image is shorter.
  const uint8_t* Take(size_t n, const char* what) {
    if (n > left_) {
      // Only the first reason is kept, here and in Fail, so the message names the original cause
      // and not a later failure that followed from it.
      if (why_.empty()) why_ = std::string("truncated ") + what;
      return nullptr;
    }
    const uint8_t* at = p_;
    p_ += n;
    left_ -= n;
    return at;
  }
  size_t Left() const { return left_; }
  void Fail(const std::string& why) {
    if (why_.empty()) why_ = why;
  }
  const std::string& Why() const { return why_; }

 private:
  const uint8_t* p_;
  size_t left_;
  std::string why_;
};

// A list of count records of width bytes, each read by fn.
template <typename T, typename Fn>
bool readList(Cursor& c, int count, int width, const char* what, std::vector<T>* out, Fn fn) {
  out->clear();
  if (count == 0) return true;
  // The whole list is measured before resize, so a false count cannot cause a large allocation,
  // and the Take calls in the loop below cannot come up short.
  if (static_cast<size_t>(count) * width > c.Left()) {
    c.Fail(std::string("truncated ") + what);
    return false;
  }
  out->resize(count);
  for (int i = 0; i < count; ++i) fn(c.Take(width, what), &(*out)[i]);
  return true;
}

// Reads one fixed sequence record and the script bytes that follow it directly. On failure the
// reason is left in the cursor for qEffAnimParseFile to report.
bool readSequence(Cursor& c, QAnimSequence* seq, const char* what) {
  const uint8_t* r = c.Take(kQAnimSequenceBytes, what);
  if (!r) return false;
  uint32_t current = 0;
  int32_t size = 0;
  qEffAnimGetSequence(r, seq, &current, &size);
  // The stored position is read but dropped, so a loaded sequence starts at the beginning of its
  // script; putSequenceWithScript likewise writes 0.
  seq->current = 0;
  // The sign is tested first because a negative size cast to size_t would turn into a huge number.
  if (size < 0 || static_cast<size_t>(size) > c.Left()) {
    c.Fail(std::string("script size outside the file in ") + what);
    return false;
  }
  if (size > 0) {
    const uint8_t* s = c.Take(static_cast<size_t>(size), what);
    std::string why;
    // The script is checked in place and copied only after it passes. A reason reads, for example,
    // "event 5 of size 20 shorter than its arguments in reset sequence".
    if (!qEffAnimCheckScript(s, static_cast<size_t>(size), &why)) {
      c.Fail(why + " in " + what);
      return false;
    }
    seq->script.assign(s, s + size);
  }
  return true;
}

// Reads the fixed record, then the lists, then the sequences. Nothing in the file marks where a
// list begins, so the order must match qEffAnimWriteFile exactly; swapping two reads would shift
// everything behind them.
bool readDefinition(Cursor& c, QAnimDef* d) {
  const uint8_t* r = c.Take(kQAnimDefBytes, "definition");
  if (!r) return false;
  qEffGetName(r, 0, 32, d->name, sizeof d->name);
  const int32_t pathCount = qEffGet32(r, 36);
  qEffGetName(r, 40, 32, d->rootName, sizeof d->rootName);
  d->identity = static_cast<uint32_t>(qEffGet32(r, 72));
  qEffGetName(r, 76, 32, d->objectName, sizeof d->objectName);
  d->flags = static_cast<uint32_t>(qEffGet32(r, 156));
  d->state = r[160];
  d->trigger = r[161];
  d->priority = r[162];
  d->rangeMin = qEffGetF(r, 164);
  d->rangeMax = qEffGetF(r, 168);
  d->stopDelay = qEffGetF(r, 172);
  d->fullHealth = qEffGetF(r, 180);
  d->health = qEffGetF(r, 184);
  d->threshold = qEffGetF(r, 188);
  d->hasReset = qEffGet32(r, 208) != 0;
  d->hasDamage = qEffGet32(r, 212) != 0;
  // Bytes 216 to 226 hold one-byte counts, so each is at most 255 by its type. Byte 225 is the
  // exception: it tells how many prerequisites are required, not how many records follow.
  const int seqCount = r[216];
  d->prereqsRequired = r[225];
  // This count is a full 32-bit field, unlike the one-byte counts, so it needs its own range test
  // before readList multiplies it.
  if (pathCount < 0 || pathCount > 255) {
    c.Fail("root path count outside 0..255");
    return false;
  }
  if (d->state > kQAnimHeldRunning) {
    c.Fail("definition state outside 0..6");
    return false;
  }
  if (d->priority > 5) d->priority = 5;  // the scene has six action lists
  // Each list is read only if all before it succeeded, because after a failure the cursor no
  // longer stands at the start of the next list. r still points into the image, so its count bytes
  // can be used throughout.
  bool ok = readList(c, pathCount, kQAnimRootPathBytes, "root path", &d->rootPath,
                     [](const uint8_t* p, QAnimRootPathEntry* e) {
                       qEffGetName(p, 0, 32, e->name, sizeof e->name);
                       e->identity = static_cast<uint32_t>(qEffGet32(p, 32));
                     });
  ok = ok && readList(c, r[217], kQAnimNodeEntryBytes, "node entries", &d->nodes,
                      [](const uint8_t* p, QAnimNodeEntry* e) {
                        qEffGetName(p, 0, 36, e->name, sizeof e->name);
                        e->flags = static_cast<uint16_t>(qEffGet16(p, 40));
                        e->parent = static_cast<uint16_t>(qEffGet16(p, 42));
                      });
  ok = ok && readList(c, r[218], kQAnimNodeRefBytes, "node references", &d->refs,
                      [](const uint8_t* p, QAnimNodeRef* e) {
                        e->flags = p[0];
                        e->parent = static_cast<uint16_t>(qEffGet16(p, 2));
                        qEffGetName(p, 4, 36, e->name, sizeof e->name);
                      });
  // Lights, puffers and sound nodes share one record layout and so one reader; only their order
  // tells them apart.
  auto listEntry = [](const uint8_t* p, QAnimListEntry* e) { qEffGetName(p, 0, 36, e->name, sizeof e->name); };
  ok = ok && readList(c, r[219], kQAnimListEntryBytes, "lights", &d->lights, listEntry);
  ok = ok && readList(c, r[220], kQAnimListEntryBytes, "puffers", &d->puffers, listEntry);
  ok = ok && readList(c, r[221], kQAnimListEntryBytes, "sound nodes", &d->soundNodes, listEntry);
  ok = ok && readList(c, r[222], kQAnimSoundBytes, "sounds", &d->sounds, [](const uint8_t* p, QAnimSoundEntry* e) {
    qEffGetName(p, 0, 32, e->name, sizeof e->name);
  });
  ok = ok && readList(c, r[223], kQAnimEffectBytes, "effects", &d->effects,
                      [](const uint8_t* p, QAnimEffectEntry* e) {
                        qEffGetName(p, 0, 32, e->name, sizeof e->name);
                        // The index is not taken from the record; it starts at -1 in memory, and
                        // the writer leaves it out.
                        e->index = -1;
                      });
  ok = ok && readList(c, r[224], kQAnimPrereqBytes, "prerequisites", &d->prereqs,
                      [](const uint8_t* p, QAnimPrerequisite* e) {
                        e->optional = qEffGet32(p, 0);
                        e->kind = p[4];
                        // The kind decides how the bytes from 8 on are read: kind 1 has a 32-byte
                        // name there, any other kind has four bytes of flags and a 28-byte name at
                        // 12. Both forms end at byte 40.
                        if (e->kind == 1) {
                          qEffGetName(p, 8, 32, e->animName, sizeof e->animName);
                        } else {
                          e->nodeFlags = static_cast<uint32_t>(qEffGet32(p, 8));
                          qEffGetName(p, 12, 28, e->nodeName, sizeof e->nodeName);
                        }
                      });
  ok = ok && readList(c, r[226], kQAnimChildSlotBytes, "child slots", &d->children,
                      [](const uint8_t* p, QAnimChildSlot* e) {
                        qEffGetName(p, 0, 32, e->slotName, sizeof e->slotName);
                        qEffGetName(p, 32, 32, e->childName, sizeof e->childName);
                        e->stopWithParent = qEffGet32(p, 64);
                      });
  if (!ok) return false;
  // More required prerequisites than listed ones could never be met, so the number is capped: 3
  // required with 2 listed becomes 2.
  if (d->prereqsRequired > d->prereqs.size()) d->prereqsRequired = static_cast<uint8_t>(d->prereqs.size());
  // The two optional sequences stand before the numbered ones and take no bytes at all when their
  // flag is clear.
  if (d->hasReset && !readSequence(c, &d->reset, "reset sequence")) return false;
  if (d->hasDamage && !readSequence(c, &d->damage, "damage sequence")) return false;
  d->sequences.resize(seqCount);
  for (int i = 0; i < seqCount; ++i)
    if (!readSequence(c, &d->sequences[i], "sequence")) return false;
  return true;
}

// Appends a record and its script back to back, the form readSequence expects. The record carries
// the script's length, so the two must stay together.
void putSequenceWithScript(const QAnimSequence& s, std::vector<uint8_t>* out) {
  uint8_t r[kQAnimSequenceBytes];
  qEffAnimPutSequence(s, 0, r);
  out->insert(out->end(), r, r + sizeof r);
  out->insert(out->end(), s.script.begin(), s.script.end());
}

}  // namespace

// ---- field helpers ---------------------------------------------------------------

float qEffGetF(const uint8_t* p, int off) {
  // The bits are moved with memcpy because reading an integer through a float pointer would break
  // the aliasing rules.
  const uint32_t bits = static_cast<uint32_t>(qEffGet32(p, off));
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}
QVec3 qEffGetV(const uint8_t* p, int off) { return {qEffGetF(p, off), qEffGetF(p, off + 4), qEffGetF(p, off + 8)}; }
// Keeps the low 16 bits, low byte first: 0x1234 is stored as 34 12, and -1 as FF FF.
void qEffPut16(uint8_t* p, int off, int32_t v) {
  p[off] = static_cast<uint8_t>(v);
  p[off + 1] = static_cast<uint8_t>(v >> 8);
}
// Shifts bytes out one at a time, so the result does not depend on the machine's byte order or on
// alignment: 0x01020304 is stored as 04 03 02 01.
void qEffPut32(uint8_t* p, int off, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[off + i] = static_cast<uint8_t>(v >> (8 * i));
}
void qEffPutF(uint8_t* p, int off, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  qEffPut32(p, off, bits);
}
void qEffPutV(uint8_t* p, int off, const QVec3& v) {
  qEffPutF(p, off, v.x);
  qEffPutF(p, off + 4, v.y);
  qEffPutF(p, off + 8, v.z);
}
// Stops at a zero byte, at the field's width or one short of the buffer, whichever comes first,
// then zeroes the rest. A 32-byte field with no zero in it, read into a 32-byte buffer, keeps 31
// characters.
void qEffGetName(const uint8_t* p, int off, int width, char* dst, int capacity) {
  int n = 0;
  while (n < width && n < capacity - 1 && p[off + n]) {
    dst[n] = static_cast<char>(p[off + n]);
    ++n;
  }
  std::memset(dst + n, 0, capacity - n);
}
// Clears the field first and copies at most width - 1 characters, so the stored name always ends
// in a zero. A null name leaves the field all zero.
void qEffPutName(uint8_t* p, int off, int width, const char* name) {
  std::memset(p + off, 0, width);
  if (!name) return;
  const size_t n = strnlen(name, width - 1);
  std::memcpy(p + off, name, n);
}

// A null source gives an empty name, and a long one is cut to capacity - 1 characters. The two
// buffers must not overlap, since memcpy is used.
void qEffCopyName(char* dst, int capacity, const char* src) {
  const size_t n = src ? strnlen(src, capacity - 1) : 0;
  if (n) std::memcpy(dst, src, n);
  std::memset(dst + n, 0, capacity - n);
}

// ---- records ------------------------------------------------------------------------

QAnimDef* qEffAnimNewDef() {
  // The caller owns the result. qEffAnimParseFile hands it to an image, whose Clear deletes it.
  QAnimDef* d = new QAnimDef{};
  d->tableIndex = -1;
  return d;
}

QAnimFileImage::~QAnimFileImage() { Clear(); }

// The image owns the definitions behind the raw pointers in defs, so any pointer to one kept
// elsewhere dangles after this. Parsing calls it both before it starts and after a failure.
void QAnimFileImage::Clear() {
  for (QAnimDef* d : defs) delete d;
  defs.clear();
  tracks.clear();
  texts.clear();
  sceneStamp = 0;
  skippedRecords = 0;
}

int qEffAnimEventMinSize(int code) {
  // A code is read from a byte and can be as high as 255, so this test keeps the index inside the
  // table. Codes without an entry, and code 0, need only a complete head.
  if (code < 1 || code > kQAnimEventCodes) return kQAnimEventHeadBytes;
  return kMinSize[code];
}

// Steps from event to event by the size each one states at byte 4, which counts its head too. Two
// events of code 1 and 3 with 28 bytes each move the position from 0 to 28 to 56, and a 56-byte
// script then passes. An empty script passes as well. why must not be null, and is written only on
// failure.
bool qEffAnimCheckScript(const uint8_t* script, size_t size, std::string* why) {
  size_t at = 0;
  while (at < size) {
    if (size - at < kQAnimEventHeadBytes) {
      *why = "event head cut off at the script's end";
      return false;
    }
    const uint8_t* e = script + at;
    // The size is widened as an unsigned number, so a set top bit gives a large positive value
    // that fails the end test below instead of a negative one.
    const int64_t recordSize = static_cast<uint32_t>(qEffGet32(e, 4));
    const int code = e[0];
    // Besides covering the arguments, the minimum keeps the walk moving: a size of 0 would
    // otherwise leave the position unchanged and loop forever.
    if (recordSize < qEffAnimEventMinSize(code)) {
      *why = "event " + std::to_string(code) + " of size " + std::to_string(recordSize) +
             " shorter than its arguments";
      return false;
    }
    // Comparing with size - at, which cannot go below zero here, avoids a sum that might wrap.
    if (static_cast<uint64_t>(recordSize) > size - at) {
      *why = "event " + std::to_string(code) + " runs past the script's end";
      return false;
    }
    // Counts inside the puffer record must stay inside it.
    if (code == 42) {
      // Code 42 has a minimum of 548 bytes, so the count at 420 can be read. Colour keys of 20
      // bytes start at 424, followed by a size count and its 8-byte keys. With 2 colours the size
      // count is at 464, and 3 sizes then end at 492. The sums are 64-bit so that a large count
      // cannot wrap.
      const int32_t colours = qEffGet32(e, 420);
      const int64_t sizeAt = 424 + static_cast<int64_t>(colours) * 20;
      // The extra 4 covers the size count itself, which is read next.
      if (colours < 0 || sizeAt + 4 > recordSize) {
        *why = "puffer colour keys outside the event";
        return false;
      }
      const int32_t sizes = qEffGet32(e, static_cast<int>(sizeAt));
      if (sizes < 0 || sizeAt + 4 + static_cast<int64_t>(sizes) * 8 > recordSize) {
        *why = "puffer size keys outside the event";
        return false;
      }
    }
    at += static_cast<size_t>(recordSize);
  }
  return true;
}

// Fills the fixed record only; the caller appends the script. r must have room for
// kQAnimSequenceBytes. Clearing it first gives the gaps between fields, such as bytes 34 and 35, a
// fixed value.
void qEffAnimPutSequence(const QAnimSequence& s, uint32_t current, uint8_t* r) {
  std::memset(r, 0, kQAnimSequenceBytes);
  qEffPutName(r, 0, 32, s.name);
  r[32] = s.status;
  r[33] = s.initialStatus;
  qEffPutF(r, 36, s.clock);
  qEffPutF(r, 40, s.sinceLast);
  qEffPutF(r, 44, s.loopTime);
  qEffPut16(r, 48, s.loopCount);
  qEffPut32(r, 52, current);
  qEffPut32(r, 60, static_cast<uint32_t>(s.script.size()));
}

// Hands back the position and script size as stored, without testing them; readSequence checks the
// size against the file before using it.
void qEffAnimGetSequence(const uint8_t* r, QAnimSequence* s, uint32_t* current, int32_t* scriptSize) {
  qEffGetName(r, 0, 32, s->name, sizeof s->name);
  s->status = r[32];
  // Any stored value other than kQSeqArmed is taken as running, so no unknown initial status gets
  // into memory. The current status above is kept as it stands.
  s->initialStatus = r[33] == kQSeqArmed ? kQSeqArmed : kQSeqRunning;
  s->clock = qEffGetF(r, 36);
  s->sinceLast = qEffGetF(r, 40);
  s->loopTime = qEffGetF(r, 44);
  s->loopCount = qEffGet16(r, 48);
  *current = static_cast<uint32_t>(qEffGet32(r, 52));
  *scriptSize = qEffGet32(r, 60);
}

// Reads header, skipped records, table block, definitions, tracks and texts in that order, with ok
// stopping every later stage after a failure. It returns true with a filled image, or false with
// an empty one and the reason in why, which may be null. The image keeps copies, so data may be
// freed afterwards.
bool qEffAnimParseFile(const uint8_t* data, size_t size, QAnimFileImage* out, std::string* why) {
  out->Clear();
  Cursor c(data, size);
  const uint8_t* h = c.Take(kQAnimHeaderBytes, "header");
  bool ok = h != nullptr;
  if (ok && static_cast<uint32_t>(qEffGet32(h, 0)) != kQAnimMagic) {
    c.Fail("not an animation file");
    ok = false;
  }
  if (ok && static_cast<uint32_t>(qEffGet32(h, 4)) != kQAnimVersion) {
    c.Fail("version " + std::to_string(static_cast<uint32_t>(qEffGet32(h, 4))) + ", not 50");
    ok = false;
  }
  if (ok) {
    out->sceneStamp = qEffGet32(h, 8);
    const int32_t skipped = qEffGet32(h, 12);
    // These records are stepped over and only their number is kept, but their full length must be
    // in the file or the table block would be sought in the wrong place.
    if (skipped < 0 || static_cast<size_t>(skipped) * kQAnimSkippedBytes > c.Left()) {
      c.Fail("skipped record count outside the file");
      ok = false;
    } else {
      out->skippedRecords = skipped;
      c.Take(static_cast<size_t>(skipped) * kQAnimSkippedBytes, "records");
    }
  }
  const uint8_t* t = ok ? c.Take(kQAnimTableBytes, "table block") : nullptr;
  ok = t != nullptr;
  int32_t defCount = 0, trackCount = 0, textCount = 0;
  if (ok) {
    defCount = qEffGet16(t, 10);
    trackCount = qEffGet32(t, 16);
    textCount = qEffGet32(t, 24);
    // Each definition needs at least its fixed record, so this bounds how many are created. Their
    // lists and scripts are measured later, in readDefinition.
    if (defCount < 0 || static_cast<size_t>(defCount) * kQAnimDefBytes > c.Left()) {
      c.Fail("definition count outside the file");
      ok = false;
    }
  }
  for (int i = 0; ok && i < defCount; ++i) {
    QAnimDef* d = qEffAnimNewDef();
    // The definition joins the image before it is read, so that Clear frees it too if reading
    // fails halfway.
    out->defs.push_back(d);
    d->tableIndex = i;
    ok = readDefinition(c, d);
  }
  // This must come before the vectors are sized, since a negative count would become an enormous
  // length.
  if (ok && (trackCount < 0 || static_cast<size_t>(trackCount) * kQAnimTrackBytes > c.Left())) {
    c.Fail("track count outside the file");
    ok = false;
  }
  if (ok) {
    // The fixed records of all tracks come first and their names and keys follow in a second
    // block, hence two passes. The key sizes are held here until the second pass needs them.
    std::vector<int32_t> keySizes(trackCount);
    out->tracks.resize(trackCount);
    for (int i = 0; i < trackCount; ++i) {
      const uint8_t* r = c.Take(kQAnimTrackBytes, "tracks");
      QAnimTrack& tr = out->tracks[i];
      tr.sizeA = r[8];
      tr.sizeB = r[9];
      tr.curve = static_cast<uint32_t>(qEffGet32(r, 12));
      keySizes[i] = qEffGet32(r, 20);
    }
    for (int i = 0; ok && i < trackCount; ++i) {
      QAnimTrack& tr = out->tracks[i];
      if (keySizes[i] < 0) {
        c.Fail("negative key-data size");
        ok = false;
        break;
      }
      // Each track's data lies as first name, second name, keys: sizes 4, 6 and 100 take 110
      // bytes. Each Take depends on the one before, so a short file stops the chain at the first
      // missing piece.
      const uint8_t* a = c.Take(tr.sizeA, "track names");
      const uint8_t* b = a ? c.Take(tr.sizeB, "track names") : nullptr;
      const uint8_t* k = b ? c.Take(static_cast<size_t>(keySizes[i]), "track keys") : nullptr;
      ok = k != nullptr || (a && b && keySizes[i] == 0);
      if (!ok) break;
      tr.nameA.assign(a, a + tr.sizeA);
      tr.nameB.assign(b, b + tr.sizeB);
      if (keySizes[i] > 0) tr.keys.assign(k, k + keySizes[i]);
    }
  }
  if (ok && (textCount < 0 || static_cast<size_t>(textCount) * kQAnimTextBytes > c.Left())) {
    c.Fail("text count outside the file");
    ok = false;
  }
  if (ok) {
    out->texts.resize(textCount);
    for (int i = 0; i < textCount; ++i) {
      const uint8_t* r = c.Take(kQAnimTextBytes, "texts");
      qEffGetName(r, 0, 32, out->texts[i].name, sizeof out->texts[i].name);
      // The message is not in the record and starts at 0 on every load.
      out->texts[i].message = 0;
    }
  }
  // Every failure ends here, so no caller sees a half-read image. The general text stands in when
  // no reason was recorded.
  if (!ok) {
    if (why) *why = c.Why().empty() ? "malformed animation file" : c.Why();
    out->Clear();
    return false;
  }
  return true;
}

// Replaces the contents of out with the layout qEffAnimParseFile reads; a change to either must be
// made in both. List counts within a definition go out as single bytes, so those lists must hold
// at most 255 entries, the root path included, since the reader refuses more.
void qEffAnimWriteFile(const QAnimFileImage& image, std::vector<uint8_t>* out) {
  out->clear();
  uint8_t h[kQAnimHeaderBytes] = {};
  qEffPut32(h, 0, kQAnimMagic);
  qEffPut32(h, 4, kQAnimVersion);
  qEffPut32(h, 8, static_cast<uint32_t>(image.sceneStamp));
  qEffPut32(h, 12, static_cast<uint32_t>(image.skippedRecords));
  out->insert(out->end(), h, h + sizeof h);
  // The skipped records' contents were not kept, so zeros of the same length take their place and
  // the count in the header still holds.
  out->insert(out->end(), static_cast<size_t>(image.skippedRecords) * kQAnimSkippedBytes, 0);
  uint8_t t[kQAnimTableBytes] = {};
  qEffPut16(t, 10, static_cast<int32_t>(image.defs.size()));
  qEffPut32(t, 16, static_cast<uint32_t>(image.tracks.size()));
  qEffPut32(t, 24, static_cast<uint32_t>(image.texts.size()));
  out->insert(out->end(), t, t + sizeof t);
  for (const QAnimDef* d : image.defs) {
    // Starting from zeros gives the bytes that no field below sets a fixed value.
    uint8_t r[kQAnimDefBytes] = {};
    qEffPutName(r, 0, 32, d->name);
    qEffPut32(r, 36, static_cast<uint32_t>(d->rootPath.size()));
    qEffPutName(r, 40, 32, d->rootName);
    qEffPut32(r, 72, d->identity);
    qEffPutName(r, 76, 32, d->objectName);
    qEffPut32(r, 156, d->flags);
    r[160] = d->state;
    r[161] = d->trigger;
    r[162] = d->priority;
    qEffPutF(r, 164, d->rangeMin);
    qEffPutF(r, 168, d->rangeMax);
    qEffPutF(r, 172, d->stopDelay);
    qEffPutF(r, 180, d->fullHealth);
    qEffPutF(r, 184, d->health);
    qEffPutF(r, 188, d->threshold);
    qEffPut32(r, 208, d->hasReset ? 1 : 0);
    qEffPut32(r, 212, d->hasDamage ? 1 : 0);
    r[216] = static_cast<uint8_t>(d->sequences.size());
    r[217] = static_cast<uint8_t>(d->nodes.size());
    r[218] = static_cast<uint8_t>(d->refs.size());
    r[219] = static_cast<uint8_t>(d->lights.size());
    r[220] = static_cast<uint8_t>(d->puffers.size());
    r[221] = static_cast<uint8_t>(d->soundNodes.size());
    r[222] = static_cast<uint8_t>(d->sounds.size());
    r[223] = static_cast<uint8_t>(d->effects.size());
    r[224] = static_cast<uint8_t>(d->prereqs.size());
    r[225] = d->prereqsRequired;
    r[226] = static_cast<uint8_t>(d->children.size());
    out->insert(out->end(), r, r + sizeof r);
    auto append = [out](const uint8_t* p, size_t n) { out->insert(out->end(), p, p + n); };
    for (const auto& e : d->rootPath) {
      uint8_t b[kQAnimRootPathBytes] = {};
      qEffPutName(b, 0, 32, e.name);
      qEffPut32(b, 32, e.identity);
      append(b, sizeof b);
    }
    for (const auto& e : d->nodes) {
      uint8_t b[kQAnimNodeEntryBytes] = {};
      qEffPutName(b, 0, 36, e.name);
      qEffPut16(b, 40, e.flags);
      qEffPut16(b, 42, e.parent);
      append(b, sizeof b);
    }
    for (const auto& e : d->refs) {
      uint8_t b[kQAnimNodeRefBytes] = {};
      b[0] = e.flags;
      qEffPut16(b, 2, e.parent);
      qEffPutName(b, 4, 36, e.name);
      append(b, sizeof b);
    }
    // The order of this list is the order in which readDefinition reads the three kinds.
    for (const auto* list : {&d->lights, &d->puffers, &d->soundNodes})
      for (const auto& e : *list) {
        uint8_t b[kQAnimListEntryBytes] = {};
        qEffPutName(b, 0, 36, e.name);
        append(b, sizeof b);
      }
    for (const auto& e : d->sounds) {
      uint8_t b[kQAnimSoundBytes] = {};
      qEffPutName(b, 0, 32, e.name);
      append(b, sizeof b);
    }
    for (const auto& e : d->effects) {
      uint8_t b[kQAnimEffectBytes] = {};
      qEffPutName(b, 0, 32, e.name);
      append(b, sizeof b);
    }
    for (const auto& e : d->prereqs) {
      uint8_t b[kQAnimPrereqBytes] = {};
      qEffPut32(b, 0, static_cast<uint32_t>(e.optional));
      b[4] = e.kind;
      // The same choice as in the reader: the kind decides which fields fill the bytes from 8 on.
      if (e.kind == 1) {
        qEffPutName(b, 8, 32, e.animName);
      } else {
        qEffPut32(b, 8, e.nodeFlags);
        qEffPutName(b, 12, 28, e.nodeName);
      }
      append(b, sizeof b);
    }
    for (const auto& e : d->children) {
      uint8_t b[kQAnimChildSlotBytes] = {};
      qEffPutName(b, 0, 32, e.slotName);
      qEffPutName(b, 32, 32, e.childName);
      qEffPut32(b, 64, static_cast<uint32_t>(e.stopWithParent));
      append(b, sizeof b);
    }
    // These conditions must agree with the flags written at 208 and 212, since the reader expects
    // a sequence exactly where a flag is set.
    if (d->hasReset) putSequenceWithScript(d->reset, out);
    if (d->hasDamage) putSequenceWithScript(d->damage, out);
    for (const auto& s : d->sequences) putSequenceWithScript(s, out);
  }
  // All track records go out before any track data. Joining the two loops would mix records with
  // names and keys, and a file with two or more tracks would no longer read back.
  for (const auto& tr : image.tracks) {
    uint8_t b[kQAnimTrackBytes] = {};
    // Name lengths have one byte each, so a name may take at most 255 bytes; the key size has 32
    // bits.
    b[8] = static_cast<uint8_t>(tr.nameA.size());
    b[9] = static_cast<uint8_t>(tr.nameB.size());
    qEffPut32(b, 12, tr.curve);
    qEffPut32(b, 20, static_cast<uint32_t>(tr.keys.size()));
    out->insert(out->end(), b, b + sizeof b);
  }
  for (const auto& tr : image.tracks) {
    out->insert(out->end(), tr.nameA.begin(), tr.nameA.end());
    out->insert(out->end(), tr.nameB.begin(), tr.nameB.end());
    out->insert(out->end(), tr.keys.begin(), tr.keys.end());
  }
  for (const auto& x : image.texts) {
    uint8_t b[kQAnimTextBytes] = {};
    // Only the name is stored; the message exists in memory alone.
    qEffPutName(b, 0, 32, x.name);
    out->insert(out->end(), b, b + sizeof b);
  }
}
