// The animation file's text description: built into definitions and written
// back from them.
#include "qanim_text.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "qrdr.h"

namespace {

// Turns the reader's parsed tree into an in-memory animation image and prints such an image back
// as text. qAnimFromText parses the text and hands the tree to qAnimFromTree, which drives one
// Builder through the animations, then reads tracks and texts itself. Builder's methods return
// false at the first problem and leave the reason in a shared string; the whole image is then
// cleared, so a caller gets a full image or an empty one. qAnimToText writes the same keys that
// the builder looks up, with events as plain bytes, so its output can be read in again.
bool isList(QRdrNode* n) { return n && n->type == kQRdrList; }
// The list's own size counts a leading slot that holds no value, hence the minus one: a size of 4
// means 3 items. A null node or one that isn't a list counts as 0, so loops over a missing key
// simply don't run.
int items(QRdrNode* n) { return isList(n) ? qRdrListSize(n) - 1 : 0; }
// Skips the leading slot, so item 0 is list[1]. There is no bounds check: test i against items(n)
// first, as the callers do.
QRdrNode* item(QRdrNode* n, int i) { return &n->value.list[i + 1]; }

// Checks tree nodes and copies their values into the caller's records. Missing nodes may be passed
// straight in as null: Int, Float and Name report them as a value of the wrong type.
class Builder {
 public:
  // The first reason recorded; it stays empty while things go well.
  std::string why;

  // Keeps the first message and drops later ones, so the innermost check, which knows the most,
  // wins over the general message its caller gives on the way out. Returning false lets callers
  // write "return Fail(...)".
  bool Fail(const std::string& text) {
    if (why.empty()) why = text;
    return false;
  }
  // Takes integer nodes alone: 3.0 is refused where 3 is meant. The output is untouched on
  // failure.
  bool Int(QRdrNode* n, int32_t* out, const char* what) {
    if (n && n->type == kQRdrInt) {
      *out = n->value.i;
      return true;
    }
    return Fail(std::string(what) + ": an integer is needed");
  }
  // Accepts an integer node as well, so a description may say 2 where 2.0 is meant.
  bool Float(QRdrNode* n, float* out, const char* what) {
    if (n && n->type == kQRdrFloat) {
      *out = n->value.f;
      return true;
    }
    if (n && n->type == kQRdrInt) {
      *out = static_cast<float>(n->value.i);
      return true;
    }
    return Fail(std::string(what) + ": a number is needed");
  }
  // The width is that of the destination with its terminator: a 32-byte field takes at most 31
  // characters. A longer name is refused, not cut, since a shortened name would no longer match
  // the thing it refers to.
  bool Name(QRdrNode* n, char* out, int width, const char* what) {
    if (!n || n->type != kQRdrString) return Fail(std::string(what) + ": a name is needed");
    if (static_cast<int>(std::strlen(n->value.s)) >= width)
      return Fail(std::string(what) + " \"" + n->value.s + "\" is longer than " + std::to_string(width - 1));
    qEffCopyName(out, width, n->value.s);
    return true;
  }
  // Optional keyed values.
  bool KeyInt(QRdrNode* l, const char* key, int32_t* out, int32_t lo, int32_t hi) {
    // A missing key is a success that leaves the output as it was, so the caller must set the
    // default beforehand. Both limits are inclusive, and the output has already been overwritten
    // when the range check fails.
    QRdrNode* v = qRdrFindKeyAt(l, key, 1);
    if (!v) return true;
    if (!Int(v, out, key)) return false;
    if (*out < lo || *out > hi) return Fail(std::string(key) + " outside " + std::to_string(lo) + ".." + std::to_string(hi));
    return true;
  }
  // As with KeyInt, a missing key keeps the caller's default, but there is no range check.
  bool KeyFloat(QRdrNode* l, const char* key, float* out) {
    QRdrNode* v = qRdrFindKeyAt(l, key, 1);
    return !v || Float(v, out, key);
  }

  // Writes one field into an event record, growing the record as needed. For example (i16 20 5 6)
  // puts 5 at offset 20 and 6 at 22, leaving a record of at least 24 bytes.
  bool Field(QRdrNode* f, std::vector<uint8_t>* rec, int* size) {
    if (!isList(f) || items(f) < 2 || item(f, 0)->type != kQRdrString) return Fail("event field: (TYPE OFFSET value...)");
    const std::string type = item(f, 0)->value.s;
    // This form carries no offset: its number goes to the caller, who applies it once the fields
    // are in place.
    if (type == "size") return Int(item(f, 1), size, "size");
    int32_t off = 0;
    if (!Int(item(f, 1), &off, "field offset")) return false;
    // The head of the record belongs to Events, which fills in code, time base, size and time
    // itself, so fields may not start inside it.
    if (off < kQAnimEventHeadBytes || off > 65536) return Fail("field offset outside 12..65536");
    // Grows the record and never shrinks it; the gap between fields is filled with zeros. It must
    // run before each write, because the put calls are given a bare pointer.
    auto room = [rec](size_t end) {
      if (rec->size() < end) rec->resize(end, 0);
    };
    if (type == "s") {
      int32_t width = 0;
      // The width is read and limited inside this condition, before it sizes the record or bounds
      // the copy. The limit of 256 keeps the name within buf.
      if (items(f) != 4 || !Int(item(f, 2), &width, "name width") || width < 1 || width > 256)
        return Fail("name field: (s OFFSET WIDTH \"text\")");
      room(off + width);
      char buf[257];
      if (!Name(item(f, 3), buf, width, "event name")) return false;
      qEffPutName(rec->data(), off, width, buf);
      return true;
    }
    // The type word gives the bytes per value; 0 marks a word that isn't known.
    const int width = type == "u8" ? 1 : type == "i16" ? 2 : (type == "i32" || type == "f") ? 4 : 0;
    if (!width) return Fail("unknown field type " + type);
    for (int k = 2; k < items(f); ++k) {
      // Values follow one another from the offset: the first value is item 2, so k - 2 counts the
      // values before this one.
      const int at = off + (k - 2) * width;
      room(at + width);
      if (type == "f") {
        float v;
        if (!Float(item(f, k), &v, "f field")) return false;
        qEffPutF(rec->data(), at, v);
        continue;
      }
      int32_t v;
      if (!Int(item(f, k), &v, "integer field")) return false;
      if (width == 1) (*rec)[at] = static_cast<uint8_t>(v);
      if (width == 2) qEffPut16(rec->data(), at, v);
      if (width == 4) qEffPut32(rec->data(), at, static_cast<uint32_t>(v));
    }
    return true;
  }

  // Appends the events to the script as back-to-back binary records, then has the finished script
  // checked as a whole.
  bool Events(QRdrNode* list, std::vector<uint8_t>* script) {
    if (!isList(list)) return Fail("EVENTS: a list of events is needed");
    for (int i = 0; i < items(list); ++i) {
      QRdrNode* e = item(list, i);
      int32_t code = 0, base = 0;
      float time = 0;
      if (!isList(e) || items(e) < 3) return Fail("event: (CODE BASE TIME field...)");
      if (!Int(item(e, 0), &code, "event code") || !Int(item(e, 1), &base, "time base") ||
          !Float(item(e, 2), &time, "event time"))
        return false;
      if (code < 0 || code > 255 || base < 0 || base > 255) return Fail("event code or time base outside 0..255");
      // Starts at the smallest size for this code, zero-filled, so fields left out of the
      // description read as 0.
      std::vector<uint8_t> rec(qEffAnimEventMinSize(code), 0);
      int size = 0;
      for (int k = 3; k < items(e); ++k)
        if (!Field(item(e, k), &rec, &size)) return false;
      // An explicit size can lengthen a record with zeros but not cut it: with fields up to byte
      // 24, (size 32) adds 8 zero bytes and (size 20) is refused. A size of 0 counts as not given.
      if (size) {
        if (size < static_cast<int>(rec.size())) return Fail("event size smaller than its fields");
        rec.resize(size, 0);
      }
      // The head goes in last because the size at byte 4 is known only after the fields and the
      // explicit size have been applied. Readers step from one event to the next by that size.
      rec[0] = static_cast<uint8_t>(code);
      rec[1] = static_cast<uint8_t>(base);
      qEffPut32(rec.data(), 4, static_cast<uint32_t>(rec.size()));
      qEffPutF(rec.data(), 8, time);
      script->insert(script->end(), rec.begin(), rec.end());
    }
    std::string bad;
    if (!qEffAnimCheckScript(script->data(), script->size(), &bad)) return Fail(bad);
    return true;
  }

  // Reads a named entry of SEQUENCES, or the unnamed RESET and DAMAGE blocks, which differ in
  // needing no NAME and in allowing a shorter form.
  bool Sequence(QRdrNode* s, QAnimSequence* out, bool named) {
    if (!isList(s)) return Fail("sequence: a list is needed");
    if (named && !Name(qRdrFindKeyAt(s, "NAME", 1), out->name, 32, "sequence NAME")) return false;
    int32_t initial = 0;
    if (!KeyInt(s, "INITIAL", &initial, 0, 3)) return false;
    // KeyInt has limited the value to 0..3; this removes 1 and 2.
    if (initial != 0 && initial != 3) return Fail("INITIAL is 0 or 3");
    out->initialStatus = out->status = static_cast<uint8_t>(initial);
    QRdrNode* ev = qRdrFindKeyAt(s, "EVENTS", 1);
    // The short form: an unnamed block without EVENTS is itself the event list. One that gives
    // INITIAL must therefore use EVENTS too, or the word INITIAL would be taken for an event and
    // refused. A named sequence without EVENTS gets an empty script.
    if (!named && !ev) ev = s;
    return !ev || Events(ev, &out->script);
  }

  // A list of names with the placeholder entry 0 first.
  template <typename T>
  bool Names(QRdrNode* d, const char* key, int width, std::vector<T>* out, char* (*field)(T&)) {
    // Shared by tables whose entry types differ; the field function picks out the name to fill.
    // Three names give four entries, with the names at 1 to 3.
    QRdrNode* l = qRdrFindKeyAt(d, key, 1);
    if (!l) return true;
    if (!isList(l)) return Fail(std::string(key) + ": a list of names is needed");
    // An empty list leaves the table without even its placeholder, the same as a missing key.
    if (items(l) == 0) return true;
    if (items(l) > 254) return Fail(std::string(key) + ": more than 254 entries");
    out->assign(items(l) + 1, T{});
    for (int i = 0; i < items(l); ++i)
      if (!Name(item(l, i), field((*out)[i + 1]), width, key)) return false;
    return true;
  }

  // Fills one definition from its list. NAME is required; the other keys are optional and leave
  // the defaults in place when missing.
  bool Definition(QRdrNode* l, QAnimDef* d) {
    if (!isList(l)) return Fail("animation: a list is needed");
    if (!Name(qRdrFindKeyAt(l, "NAME", 1), d->name, 32, "NAME")) return false;
    const std::string where = std::string("animation ") + d->name + ": ";
    QRdrNode* v;
    if ((v = qRdrFindKeyAt(l, "ROOT", 1)) && !Name(v, d->rootName, 32, "ROOT")) return false;
    if ((v = qRdrFindKeyAt(l, "OBJECT", 1)) && !Name(v, d->objectName, 32, "OBJECT")) return false;
    int32_t i32 = 0;
    // Identity and flags are unsigned but travel through the text as signed 32-bit numbers:
    // 0xFFFFFFFF is written as -1. The cast below restores the bits.
    if (!KeyInt(l, "IDENTITY", &i32, INT32_MIN, INT32_MAX)) return false;
    d->identity = static_cast<uint32_t>(i32);
    // The reset matters: KeyInt leaves its output alone when the key is missing, so without it a
    // definition lacking FLAGS would take over its IDENTITY.
    i32 = 0;
    if (!KeyInt(l, "FLAGS", &i32, INT32_MIN, INT32_MAX)) return false;
    d->flags = static_cast<uint32_t>(i32);
    int32_t state = 0, trigger = kQAnimTriggerNone, priority = 0, required = 0;
    if (!KeyInt(l, "STATE", &state, 0, 6) || !KeyInt(l, "TRIGGER", &trigger, 0, 255) ||
        !KeyInt(l, "PRIORITY", &priority, 0, 5) || !KeyInt(l, "REQUIRED", &required, 0, 255))
      return false;
    d->state = static_cast<uint8_t>(state);
    d->trigger = static_cast<uint8_t>(trigger);
    d->priority = static_cast<uint8_t>(priority);
    d->prereqsRequired = static_cast<uint8_t>(required);
    // Must come before the lookup, which keeps this value when STOPDELAY is missing.
    d->stopDelay = -1.0f;
    if (!KeyFloat(l, "STOPDELAY", &d->stopDelay) || !KeyFloat(l, "THRESHOLD", &d->threshold)) return false;
    // items() is 0 for anything but a list, so a bare number here fails with the message below.
    if ((v = qRdrFindKeyAt(l, "RANGE", 1)) &&
        (items(v) != 2 || !Float(item(v, 0), &d->rangeMin, "RANGE") || !Float(item(v, 1), &d->rangeMax, "RANGE")))
      return Fail(where + "RANGE is (minimum maximum)");
    if ((v = qRdrFindKeyAt(l, "HEALTH", 1)) &&
        (items(v) != 2 || !Float(item(v, 0), &d->fullHealth, "HEALTH") || !Float(item(v, 1), &d->health, "HEALTH")))
      return Fail(where + "HEALTH is (full current)");
    // Unlike the node tables, the path has no placeholder: its first entry is at index 0.
    if ((v = qRdrFindKeyAt(l, "PATH", 1))) {
      if (items(v) > 255) return Fail(where + "PATH longer than 255");
      d->rootPath.resize(items(v));
      for (int i = 0; i < items(v); ++i) {
        QRdrNode* e = item(v, i);
        if (items(e) != 2 || !Name(item(e, 0), d->rootPath[i].name, 32, "PATH") || !Int(item(e, 1), &i32, "PATH"))
          return Fail(where + "PATH entries are (name identity)");
        d->rootPath[i].identity = static_cast<uint32_t>(i32);
      }
    }
    // Both tables have entries of the same form, so one loop reads them; they differ in the record
    // type and in the width of the flags, 16 bits for nodes and 8 for refs.
    for (const char* key : {"NODES", "REFS"}) {
      if (!(v = qRdrFindKeyAt(l, key, 1)) || items(v) == 0) continue;
      if (items(v) > 254) return Fail(where + key + ": more than 254 entries");
      const bool nodes = std::strcmp(key, "NODES") == 0;
      if (nodes)
        d->nodes.assign(items(v) + 1, QAnimNodeEntry{});
      else
        d->refs.assign(items(v) + 1, QAnimNodeRef{});
      for (int i = 0; i < items(v); ++i) {
        QRdrNode* e = item(v, i);
        int32_t flags = 0, parent = 0;
        // The pointer stays valid because the table got its full size above and isn't resized
        // while its entries are filled.
        char* name = nodes ? d->nodes[i + 1].name : d->refs[i + 1].name;
        // Parents are indices into the table with its placeholder, so with 5 entries 0 to 5 are
        // accepted and 1 means the first listed entry.
        if (items(e) != 3 || !Name(item(e, 0), name, 36, key) || !Int(item(e, 1), &flags, key) ||
            !Int(item(e, 2), &parent, key) || parent < 0 || parent > items(v))
          return Fail(where + key + " entries are (name flags parent), parent 0.." + std::to_string(items(v)));
        if (nodes) {
          d->nodes[i + 1].flags = static_cast<uint16_t>(flags);
          d->nodes[i + 1].parent = static_cast<uint16_t>(parent);
        } else {
          d->refs[i + 1].flags = static_cast<uint8_t>(flags);
          d->refs[i + 1].parent = static_cast<uint16_t>(parent);
        }
      }
    }
    // The lambdas capture nothing, so they convert to the plain function pointer Names takes. The
    // entry type is spelled out in the calls because it can't be deduced from a lambda.
    auto listName = [](QAnimListEntry& e) { return e.name; };
    if (!Names<QAnimListEntry>(l, "LIGHTS", 36, &d->lights, listName) ||
        !Names<QAnimListEntry>(l, "PUFFERS", 36, &d->puffers, listName) ||
        !Names<QAnimListEntry>(l, "SOUNDNODES", 36, &d->soundNodes, listName) ||
        !Names<QAnimSoundEntry>(l, "SOUNDS", 32, &d->sounds, [](QAnimSoundEntry& e) { return e.name; }) ||
        !Names<QAnimEffectEntry>(l, "EFFECTS", 32, &d->effects, [](QAnimEffectEntry& e) { return e.name; }))
      return false;
    if ((v = qRdrFindKeyAt(l, "PREREQS", 1))) {
      if (items(v) > 255) return Fail(where + "more than 255 PREREQS");
      d->prereqs.assign(items(v), QAnimPrerequisite{});
      for (int i = 0; i < items(v); ++i) {
        QRdrNode* e = item(v, i);
        QAnimPrerequisite& p = d->prereqs[i];
        int32_t kind = 0, flags = 0;
        if (items(e) < 3 || !Int(item(e, 0), &kind, "PREREQS") || !Int(item(e, 1), &p.optional, "PREREQS"))
          return Fail(where + "PREREQS entries are (kind optional ...)");
        p.kind = static_cast<uint8_t>(kind);
        // The kind decides the shape: kind 1 names an animation and has three items, any other
        // kind has flags and a node name and so four.
        if (kind == 1 ? (items(e) != 3 || !Name(item(e, 2), p.animName, 32, "PREREQS"))
                      : (items(e) != 4 || !Int(item(e, 2), &flags, "PREREQS") || !Name(item(e, 3), p.nodeName, 28, "PREREQS")))
          return Fail(where + "PREREQS entries are (1 optional animation) or (kind optional flags node)");
        p.nodeFlags = static_cast<uint32_t>(flags);
      }
    }
    if ((v = qRdrFindKeyAt(l, "CHILDREN", 1))) {
      if (items(v) > 255) return Fail(where + "more than 255 CHILDREN");
      d->children.assign(items(v), QAnimChildSlot{});
      for (int i = 0; i < items(v); ++i) {
        QRdrNode* e = item(v, i);
        QAnimChildSlot& c = d->children[i];
        if (items(e) != 3 || !Name(item(e, 0), c.slotName, 32, "CHILDREN") ||
            !Name(item(e, 1), c.childName, 32, "CHILDREN") || !Int(item(e, 2), &c.stopWithParent, "CHILDREN"))
          return Fail(where + "CHILDREN entries are (slot child stop)");
      }
    }
    // The flag records that the key was there, even with no events in it, and the writer goes by
    // the flag.
    if ((v = qRdrFindKeyAt(l, "RESET", 1))) {
      d->hasReset = true;
      if (!Sequence(v, &d->reset, false)) return Fail(where + why);
    }
    if ((v = qRdrFindKeyAt(l, "DAMAGE", 1))) {
      d->hasDamage = true;
      if (!Sequence(v, &d->damage, false)) return Fail(where + why);
    }
    if ((v = qRdrFindKeyAt(l, "SEQUENCES", 1))) {
      if (items(v) > 255) return Fail(where + "more than 255 SEQUENCES");
      d->sequences.resize(items(v));
      for (int i = 0; i < items(v); ++i)
        if (!Sequence(item(v, i), &d->sequences[i], true)) return Fail(where + why);
    }
    return true;
  }
};

// Prints a float so that it reads back as the same float: 2 becomes "2.0", while 0.5 and 1e+10
// stay as they are. The "n" in the search keeps ".0" off inf and nan.
void appendF(std::string* s, float v) {
  char b[32];
  // Nine significant digits are enough to tell any two 32-bit floats apart; 0.1f prints as
  // 0.100000001.
  std::snprintf(b, sizeof b, "%.9g", static_cast<double>(v));
  *s += b;
  // A whole number would read back as an integer: keep it a number with a point.
  if (!std::strpbrk(b, ".en")) *s += ".0";
}

std::string q(const char* s) { return std::string("\"") + s + "\""; }

// Writes events without decoding their fields: everything after the head becomes one run of u8
// values at offset 12. A 14-byte event with code 7, base 1, time 0.5 and bytes 3 and 4 becomes (7
// 1 0.5 (size 14) (u8 12 3 4)).
void appendScript(std::string* s, const std::vector<uint8_t>& script, const char* indent) {
  *s += "(\n";
  for (size_t at = 0; at + kQAnimEventHeadBytes <= script.size();) {
    const uint8_t* e = script.data() + at;
    const uint32_t size = static_cast<uint32_t>(qEffGet32(e, 4));
    *s += indent;
    *s += "(" + std::to_string(e[0]) + " " + std::to_string(e[1]) + " ";
    appendF(s, qEffGetF(e, 8));
    *s += " (size " + std::to_string(size) + ")";
    if (size > kQAnimEventHeadBytes) {
      *s += " (u8 12";
      for (uint32_t k = kQAnimEventHeadBytes; k < size; ++k) *s += " " + std::to_string(e[k]);
      *s += ")";
    }
    *s += ")\n";
    // A size of 0 would keep the loop at the same event forever, so it ends the script instead.
    at += size ? size : script.size();
  }
  *s += indent;
  *s += ")";
}

}  // namespace

// Clears the image first, so earlier contents are lost even when the build fails. Each later stage
// runs only while ok holds.
bool qAnimFromTree(QRdrNode* root, QAnimFileImage* out, std::string* why) {
  out->Clear();
  Builder b;
  int32_t version = kQAnimVersion, stamp = 0, records = 0;
  bool ok = b.KeyInt(root, "VERSION", &version, INT32_MIN, INT32_MAX) &&
            b.KeyInt(root, "STAMP", &stamp, INT32_MIN, INT32_MAX) && b.KeyInt(root, "RECORDS", &records, 0, 1 << 20);
  if (ok && version != static_cast<int32_t>(kQAnimVersion)) ok = b.Fail("VERSION must be 50");
  out->sceneStamp = stamp;
  out->skippedRecords = records;
  QRdrNode* anims = ok ? qRdrFindKeyAt(root, "ANIMATIONS", 1) : nullptr;
  if (ok && anims && !isList(anims)) ok = b.Fail("ANIMATIONS: a list is needed");
  if (ok && items(anims) > 32766) ok = b.Fail("more than 32766 animations");
  if (ok) {
    // Puts the first animation of the text at index 1, which is also its tableIndex.
    out->defs.push_back(qEffAnimNewDef());  // entry 0, never used
    out->defs[0]->stopDelay = -1.0f;
    out->defs[0]->tableIndex = 0;
  }
  for (int i = 0; ok && i < items(anims); ++i) {
    QAnimDef* d = qEffAnimNewDef();
    // Handed to the image before it is filled, so a definition that fails halfway is already there
    // when the image is cleared.
    out->defs.push_back(d);
    d->tableIndex = i + 1;
    ok = b.Definition(item(anims, i), d);
  }
  QRdrNode* tracks = ok ? qRdrFindKeyAt(root, "TRACKS", 1) : nullptr;
  for (int i = 0; ok && i < items(tracks); ++i) {
    QRdrNode* t = item(tracks, i);
    QAnimTrack tr{};
    int32_t curve = 0;
    ok = b.KeyInt(t, "CURVE", &curve, INT32_MIN, INT32_MAX);
    tr.curve = static_cast<uint32_t>(curve);
    for (const char* key : {"A", "B"}) {
      QRdrNode* v = ok ? qRdrFindKeyAt(t, key, 1) : nullptr;
      if (!v) continue;
      if (v->type != kQRdrString || std::strlen(v->value.s) > 254) {
        ok = b.Fail("track names are strings of at most 254 characters");
        break;
      }
      // Stored with its terminator, so the 254 characters allowed above make at most 255 bytes. A
      // track without the key keeps an empty block.
      std::vector<uint8_t>& block = key[0] == 'A' ? tr.nameA : tr.nameB;
      block.assign(v->value.s, v->value.s + std::strlen(v->value.s) + 1);
    }
    QRdrNode* keys = ok ? qRdrFindKeyAt(t, "KEYS", 1) : nullptr;
    // Keys are raw 4-byte words: an integer gives its bits directly, a float its bit pattern. So
    // 1.0 and 1065353216 store the same key.
    for (int k = 0; ok && k < items(keys); ++k) {
      QRdrNode* v = item(keys, k);
      uint8_t w[4];
      if (v->type == kQRdrInt)
        qEffPut32(w, 0, static_cast<uint32_t>(v->value.i));
      else if (v->type == kQRdrFloat)
        qEffPutF(w, 0, v->value.f);
      else
        ok = b.Fail("track KEYS are numbers");
      tr.keys.insert(tr.keys.end(), w, w + 4);
    }
    out->tracks.push_back(std::move(tr));
  }
  QRdrNode* texts = ok ? qRdrFindKeyAt(root, "TEXTS", 1) : nullptr;
  for (int i = 0; ok && i < items(texts); ++i) {
    QAnimText x{};
    ok = b.Name(item(texts, i), x.name, 32, "TEXTS");
    out->texts.push_back(x);
  }
  // The one exit for failures: the reason is copied out and the partly built image dropped.
  if (!ok) {
    if (why) *why = b.why;
    out->Clear();
  }
  return ok;
}

// On a parse error the image is left untouched, unlike a failure in the build. The tree can be
// freed right after the build because the image holds copies of its names and values.
bool qAnimFromText(const std::string& text, QAnimFileImage* out, std::string* why) {
  QRdrNode* root = qRdrParseMemory("animation description", text.data(), text.size());
  if (!root) {
    if (why) *why = std::string("cannot parse: ") + qRdrLastError();
    return false;
  }
  const bool ok = qAnimFromTree(root, out, why);
  qRdrFree(root);
  return ok;
}

std::string qAnimToText(const QAnimFileImage& image) {
  std::string s = "VERSION 50\nSTAMP " + std::to_string(image.sceneStamp) + "\nRECORDS " +
                  std::to_string(image.skippedRecords) + "\nANIMATIONS (\n";
  // Starts at 1 to leave out the placeholder, which the reader creates again by itself.
  for (size_t i = 1; i < image.defs.size(); ++i) {
    const QAnimDef* d = image.defs[i];
    s += "  ( NAME " + q(d->name) + " ROOT " + q(d->rootName) + " IDENTITY " +
         std::to_string(static_cast<int32_t>(d->identity)) + " OBJECT " + q(d->objectName) + "\n";
    s += "    FLAGS " + std::to_string(static_cast<int32_t>(d->flags)) + " STATE " + std::to_string(d->state) +
         " TRIGGER " + std::to_string(d->trigger) + " PRIORITY " + std::to_string(d->priority) + " REQUIRED " +
         std::to_string(d->prereqsRequired) + "\n    RANGE (";
    appendF(&s, d->rangeMin);
    s += " ";
    appendF(&s, d->rangeMax);
    s += ") STOPDELAY ";
    appendF(&s, d->stopDelay);
    s += " HEALTH (";
    appendF(&s, d->fullHealth);
    s += " ";
    appendF(&s, d->health);
    s += ") THRESHOLD ";
    appendF(&s, d->threshold);
    s += "\n";
    if (!d->rootPath.empty()) {
      s += "    PATH (";
      for (const auto& e : d->rootPath) s += " (" + q(e.name) + " " + std::to_string(static_cast<int32_t>(e.identity)) + ")";
      s += " )\n";
    }
    if (d->nodes.size() > 1) {
      s += "    NODES (";
      for (size_t k = 1; k < d->nodes.size(); ++k)
        s += " (" + q(d->nodes[k].name) + " " + std::to_string(d->nodes[k].flags) + " " +
             std::to_string(d->nodes[k].parent) + ")";
      s += " )\n";
    }
    if (d->refs.size() > 1) {
      s += "    REFS (";
      for (size_t k = 1; k < d->refs.size(); ++k)
        s += " (" + q(d->refs[k].name) + " " + std::to_string(d->refs[k].flags) + " " +
             std::to_string(d->refs[k].parent) + ")";
      s += " )\n";
    }
    // A table of one entry holds just the placeholder, so its key is left out.
    auto names = [&s](const char* key, auto& list) {
      if (list.size() <= 1) return;
      s += std::string("    ") + key + " (";
      for (size_t k = 1; k < list.size(); ++k) s += " " + q(list[k].name);
      s += " )\n";
    };
    names("LIGHTS", d->lights);
    names("PUFFERS", d->puffers);
    names("SOUNDNODES", d->soundNodes);
    names("SOUNDS", d->sounds);
    names("EFFECTS", d->effects);
    if (!d->prereqs.empty()) {
      s += "    PREREQS (";
      for (const auto& p : d->prereqs) {
        s += " (" + std::to_string(p.kind) + " " + std::to_string(p.optional) + " ";
        // Must follow the same split by kind as the reader, which counts the items.
        s += p.kind == 1 ? q(p.animName) : std::to_string(static_cast<int32_t>(p.nodeFlags)) + " " + q(p.nodeName);
        s += ")";
      }
      s += " )\n";
    }
    if (!d->children.empty()) {
      s += "    CHILDREN (";
      for (const auto& c : d->children)
        s += " (" + q(c.slotName) + " " + q(c.childName) + " " + std::to_string(c.stopWithParent) + ")";
      s += " )\n";
    }
    if (d->hasReset) {
      s += "    RESET (INITIAL " + std::to_string(d->reset.initialStatus) + " EVENTS ";
      appendScript(&s, d->reset.script, "      ");
      s += ")\n";
    }
    if (d->hasDamage) {
      s += "    DAMAGE (INITIAL " + std::to_string(d->damage.initialStatus) + " EVENTS ";
      appendScript(&s, d->damage.script, "      ");
      s += ")\n";
    }
    if (!d->sequences.empty()) {
      s += "    SEQUENCES (\n";
      for (const auto& sq : d->sequences) {
        s += "      (NAME " + q(sq.name) + " INITIAL " + std::to_string(sq.initialStatus) + " EVENTS ";
        appendScript(&s, sq.script, "        ");
        s += ")\n";
      }
      s += "    )\n";
    }
    s += "  )\n";
  }
  s += ")\n";
  if (!image.tracks.empty()) {
    s += "TRACKS (\n";
    for (const auto& t : image.tracks) {
      s += "  (CURVE " + std::to_string(static_cast<int32_t>(t.curve));
      auto block = [&s](const char* key, const std::vector<uint8_t>& b) {
        if (b.empty()) return;
        // Drops the stored terminator before quoting; the empty test above is what makes end() - 1
        // valid.
        s += std::string(" ") + key + " " + q(std::string(b.begin(), b.end() - 1).c_str());
      };
      block("A", t.nameA);
      block("B", t.nameB);
      s += " KEYS (";
      // Writes the words as integers whatever they were read from, which keeps their bits exact.
      // Fewer than four bytes left at the end are not written.
      for (size_t k = 0; k + 4 <= t.keys.size(); k += 4) s += " " + std::to_string(qEffGet32(t.keys.data(), static_cast<int>(k)));
      s += " ))\n";
    }
    s += ")\n";
  }
  if (!image.texts.empty()) {
    s += "TEXTS (";
    for (const auto& x : image.texts) s += " " + q(x.name);
    s += " )\n";
  }
  return s;
}
