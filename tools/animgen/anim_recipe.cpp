/*
 * Turns recipe text into animation definitions inside a QAnimFileImage. addRecipe first reads the
 * whole text into blocks, one per anim line, and gathers the set lines; only then does it expand
 * each block once for every combination of its placeholders' values. Each expanded copy goes to
 * Builder::add, which checks the body lines, packs the events into a byte script and hands the
 * finished definition to the image. Errors travel back as false with the reason in *why.
 * Definitions added before an error stay in the image, so a caller should drop the image after a
 * failure.
 */
#include "anim_recipe.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <sstream>

namespace animrecipe {
namespace {

// The event codes go into byte 0 of a record, and event() also asks for the record's size by them.
constexpr uint8_t kEventSound = 1;
constexpr uint8_t kEventEffect = 3;
constexpr uint8_t kEventEnd = 34;
constexpr uint8_t kAnimationClock = 1;
constexpr int16_t kRefRoot = -100;
constexpr int16_t kRefTarget = -200;

// The number counts from 1 and stays with the words through expansion, so an error in an expanded
// copy still points at the recipe's own line.
struct Line {
  int number;
  std::vector<std::string> words;
};

struct Block {
  Line head;  // anim NAME
  std::vector<Line> body;
};

// A # cuts the line wherever it stands, even inside a word. Without one, find gives npos and
// substr keeps the whole line. A line of blanks or comment alone gives no words, and addRecipe
// skips it.
std::vector<std::string> wordsOf(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line.substr(0, line.find('#')));
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// The whole text must be used up: "2.0" passes, "2.0s" stops at the s and fails. Empty text needs
// its own test, because there the end pointer already stands on the terminator. *out changes only
// on success.
bool number(const std::string& text, float* out) {
  char* end = nullptr;
  const float v = std::strtof(text.c_str(), &end);
  if (text.empty() || *end) return false;
  *out = v;
  return true;
}

// The placeholders {x} of a text, in order of first use.
void placeholdersOf(const std::string& text, std::vector<std::string>* out) {
  // An opening brace without a closing one ends the search, and the text from there on stays
  // literal. Keys already in *out are not added again, so one list can be gathered over the head
  // and all body words of a block.
  for (size_t at = text.find('{'); at != std::string::npos; at = text.find('{', at + 1)) {
    const size_t end = text.find('}', at);
    if (end == std::string::npos) return;
    const std::string key = text.substr(at + 1, end - at - 1);
    bool seen = false;
    for (const auto& k : *out) seen = seen || k == key;
    if (!seen) out->push_back(key);
  }
}

// The search goes on behind the inserted value, so a value that contains its own mark cannot make
// the loop run forever.
std::string substitute(std::string text, const std::map<std::string, std::string>& values) {
  for (const auto& [key, value] : values) {
    const std::string mark = "{" + key + "}";
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size()))
      text.replace(at, mark.size(), value);
  }
  return text;
}

class Builder {
 public:
  Builder(const std::string& file, QAnimFileImage* image, std::string* why) : file_(file), image_(image), why_(why) {
    // Names already in the image count as taken, so a second recipe cannot define an animation
    // again. Entry 0 is the blank one made by addRecipe and is left out.
    for (size_t i = 1; i < image->defs.size(); ++i) names_.insert(image->defs[i]->name);
  }

  // Returns false so that callers can report and leave in one statement.
  bool fail(int line, const std::string& reason) {
    *why_ = file_ + ":" + std::to_string(line) + ": " + reason;
    return false;
  }

  // The limit leaves room for the terminating zero in the fixed field. An empty name is refused as
  // well.
  bool name(int line, const std::string& text, char* field, const char* what) {
    if (text.empty() || text.size() >= kQAnimNameBytes)
      return fail(line, std::string(what) + " '" + text + "' must have 1 to 31 characters");
    qEffCopyName(field, kQAnimNameBytes, text.c_str());
    return true;
  }

  // One expanded definition: its name and body lines with values in place.
  bool add(const Line& head, const std::string& animName, const std::vector<Line>& body) {
    QAnimDef* d = qEffAnimNewDef();
    // Owns the definition until it is complete, so each early return below frees it. The image
    // takes it over at the end.
    std::unique_ptr<QAnimDef> owned(d);
    if (!name(head.number, animName, d->name, "animation name")) return false;
    // Two expansions can meet here: if the anim name leaves out a placeholder that only the body
    // uses, the second combination yields the same name and is refused.
    if (!names_.insert(animName).second) return fail(head.number, "animation " + animName + " defined twice");
    qEffCopyName(d->rootName, sizeof d->rootName, "world1");
    d->trigger = kQAnimTriggerNone;
    d->stopDelay = -1.0f;
    bool objectGiven = false;
    QAnimSequence seq{};
    qEffCopyName(seq.name, sizeof seq.name, "main");
    float lastTime = 0.0f;
    // Lines without words were dropped by addRecipe, so w[0] exists. A known key with the wrong
    // number of words or a value out of range falls through to the last branch and is reported
    // there.
    for (const Line& l : body) {
      const auto& w = l.words;
      const std::string& key = w[0];
      float v = 0;
      if (key == "root" && w.size() == 2) {
        if (!name(l.number, w[1], d->rootName, "root node")) return false;
      } else if (key == "object" && w.size() == 2) {
        if (!name(l.number, w[1], d->objectName, "object node")) return false;
        objectGiven = true;
      } else if (key == "trigger" && w.size() == 2 && number(w[1], &v) && v >= 0 && v <= 4 && v == int(v)) {
        d->trigger = static_cast<uint8_t>(v);
      } else if (key == "stop_delay" && w.size() == 2 && number(w[1], &v)) {
        d->stopDelay = v;
      } else if (key == "health" && w.size() == 2 && number(w[1], &v) && v > 0) {
        // The damage points a weapon-triggered animation takes before it runs.
        d->fullHealth = d->health = v;
      } else if (key == "at" && w.size() >= 3) {
        if (!number(w[1], &v) || v < 0) return fail(l.number, "time '" + w[1] + "' is not a time in seconds");
        // Equal times are allowed: 0.0, 0.0, 2.0 passes, while 2.0, 0.0 is refused. The events go
        // into the script in the order of their lines.
        if (v < lastTime) return fail(l.number, "events must come in time order");
        lastTime = v;
        if (!event(l, v, d, &seq)) return false;
      } else {
        return fail(l.number, "cannot read '" + key + "' here");
      }
    }
    // Done after the body, so the object follows a root line wherever that stands in the block.
    if (!objectGiven) qEffCopyName(d->objectName, sizeof d->objectName, d->rootName);
    if (seq.script.empty()) return fail(head.number, "animation " + animName + " has no events");
    d->sequences.push_back(std::move(seq));
    image_->defs.push_back(owned.release());
    return true;
  }

 private:
  template <typename Entry>
  int16_t entryOf(std::vector<Entry>& list, const std::string& n) {
    // Entry 0 is a blank that no name is matched against; real entries start at 1. A name used by
    // several events of one definition gets a single entry, and all those events carry its index.
    if (list.empty()) list.push_back(Entry{});
    for (size_t i = 1; i < list.size(); ++i)
      if (n == list[i].name) return static_cast<int16_t>(i);
    Entry e{};
    qEffCopyName(e.name, sizeof e.name, n.c_str());
    list.push_back(e);
    return static_cast<int16_t>(list.size() - 1);
  }

  bool reference(const Line& l, const std::string& word, int16_t* ref) {
    if (word == "target") *ref = kRefTarget;
    else if (word == "root") *ref = kRefRoot;
    else if (word == "none") *ref = 0;
    else return fail(l.number, "reference '" + word + "' is not target, root or none");
    return true;
  }

  bool event(const Line& l, float time, QAnimDef* d, QAnimSequence* seq) {
    const auto& w = l.words;
    const std::string& what = w[2];
    std::vector<uint8_t> e;
    // The script gets one record per event: code in byte 0, clock in byte 1, record size at 4,
    // time at 8. Sounds and effects add the entry index at 12, the reference at 14 and the offset
    // at 16. The record starts zeroed, so bytes not set here stay 0.
    if (what == "end" && w.size() == 3) {
      e.assign(qEffAnimEventMinSize(kEventEnd), 0);
      e[0] = kEventEnd;
    } else if ((what == "sound" && (w.size() == 4 || w.size() == 5)) ||
               (what == "effect" && (w.size() == 4 || w.size() == 5 || w.size() == 7 || w.size() == 8))) {
      const bool sound = what == "sound";
      // Checked before entryOf copies the name into its fixed field; entryOf later compares the
      // full name with what was stored.
      if (w[3].size() >= kQAnimNameBytes) return fail(l.number, what + " name '" + w[3] + "' is too long");
      const uint8_t code = sound ? kEventSound : kEventEffect;
      e.assign(qEffAnimEventMinSize(code), 0);
      e[0] = code;
      const int16_t entry = sound ? entryOf(d->sounds, w[3]) : entryOf(d->effects, w[3]);
      QVec3 offset{};
      size_t next = 4;
      // The words at, time, effect and name make 4. An offset adds 3 and a reference 1, so 7 or 8
      // words mean an offset and 5 a reference alone. Six words would be an incomplete offset and
      // are refused by the branch condition.
      if (!sound && w.size() >= 7) {
        if (!number(w[4], &offset.x) || !number(w[5], &offset.y) || !number(w[6], &offset.z))
          return fail(l.number, "offset must be three numbers");
        next = 7;
      }
      // Without a reference word the event refers to the target; next is then equal to the word
      // count and nothing more is read.
      int16_t ref = kRefTarget;
      if (next < w.size() && !reference(l, w[next], &ref)) return false;
      qEffPut16(e.data(), 12, entry);
      qEffPut16(e.data(), 14, ref);
      qEffPutV(e.data(), 16, offset);
    } else {
      return fail(l.number, "event '" + what + "' is not sound NAME, effect NAME [X Y Z] or end");
    }
    e[1] = kAnimationClock;
    qEffPut32(e.data(), 4, static_cast<uint32_t>(e.size()));
    qEffPutF(e.data(), 8, time);
    seq->script.insert(seq->script.end(), e.begin(), e.end());
    return true;
  }

  std::string file_;
  QAnimFileImage* image_;
  std::string* why_;
  std::set<std::string> names_;
};

}  // namespace

// "limb=larm,rarm" gives two values. Empty values are skipped, so "limb=a,,b" also gives two, but
// "limb=," has none left and fails. A name given again replaces its earlier values.
bool parseSetArgument(const std::string& arg, Sets* sets) {
  const size_t eq = arg.find('=');
  if (eq == 0 || eq == std::string::npos || eq + 1 == arg.size()) return false;
  std::vector<std::string> values;
  std::istringstream in(arg.substr(eq + 1));
  for (std::string v; std::getline(in, v, ',');)
    if (!v.empty()) values.push_back(v);
  if (values.empty()) return false;
  (*sets)[arg.substr(0, eq)] = values;
  return true;
}

bool addRecipe(const std::string& name, const std::string& text, const Sets& given, QAnimFileImage* image,
               std::string* why) {
  if (image->defs.empty()) image->defs.push_back(qEffAnimNewDef());
  // A copy, so the set lines of one recipe do not reach the next one read with the same given
  // sets.
  Sets sets = given;
  Builder builder(name, image, why);
  std::vector<Block> blocks;
  std::istringstream in(text);
  int number = 0;
  for (std::string raw; std::getline(in, raw);) {
    ++number;
    Line line{number, wordsOf(raw)};
    if (line.words.empty()) continue;
    if (line.words[0] == "set") {
      if (line.words.size() < 3) return builder.fail(number, "set needs a name and at least one value");
      // Replaces all values the name had, including given ones. Blocks are expanded after the
      // whole text is read, so a set line also holds for blocks above it, and the last one for a
      // name wins.
      sets[line.words[1]] = std::vector<std::string>(line.words.begin() + 2, line.words.end());
    } else if (line.words[0] == "anim") {
      if (line.words.size() != 2) return builder.fail(number, "anim takes one name");
      blocks.push_back(Block{line, {}});
    } else if (blocks.empty()) {
      return builder.fail(number, "'" + line.words[0] + "' before the first anim");
    } else {
      blocks.back().body.push_back(line);
    }
  }
  for (const Block& b : blocks) {
    std::vector<std::string> keys;
    placeholdersOf(b.head.words[1], &keys);
    for (const Line& l : b.body)
      for (const auto& w : l.words) placeholdersOf(w, &keys);
    for (const auto& k : keys)
      if (!sets.count(k)) return builder.fail(b.head.number, "no values for {" + k + "}");
    // Every combination of the placeholders' values, the first one varying slowest.
    std::vector<size_t> at(keys.size(), 0);
    // Counts like an odometer. With {chassis} of 2 values and {limb} of 4 it makes 8 definitions,
    // the limb changing each time and the chassis after four. A block without placeholders passes
    // once. No value list is empty, since both ways of giving one refuse that, so index 0 exists.
    for (bool more = true; more;) {
      std::map<std::string, std::string> values;
      for (size_t k = 0; k < keys.size(); ++k) values[keys[k]] = sets[keys[k]][at[k]];
      std::vector<Line> body = b.body;
      // Values go into words that are already split, so a value stays part of one word even if it
      // holds a space or a #.
      for (Line& l : body)
        for (auto& w : l.words) w = substitute(w, values);
      if (!builder.add(b.head, substitute(b.head.words[1], values), body)) return false;
      more = false;
      for (size_t k = keys.size(); k-- > 0;) {
        if (++at[k] < sets[keys[k]].size()) {
          more = true;
          break;
        }
        at[k] = 0;
      }
    }
  }
  return true;
}

}  // namespace animrecipe
