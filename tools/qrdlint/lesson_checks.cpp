/*
 * Looks for lesson start animations that are missing or alike, and for an objectives tree whose
 * keys give no objectives or are shadowed by a key that wins over them. The two public checks are
 * independent; each collects its findings as texts and returns them, and an empty vector means
 * nothing was found. The objectives check rests on one test, whether a node holds an objective of
 * a known kind, which it applies to the candidate keys in order of precedence.
 */
#include "lesson_checks.h"

#include <cstring>

namespace lessonchecks {

namespace {

constexpr const char* kKey = "default";
constexpr const char* kGroups[] = {"primary", "secondary", "final", "fail"};
// The objective kinds the game builds (compared case-sensitively, as it does).
constexpr const char* kKinds[] = {"destroy_entity", "node_change",   "reach_area",    "reach_velocity", "aim_at_object",
                                  "target_object",  "time_limit",    "valve_change",  "view_object",    "face_object",
                                  "heat_warning",   "User_Command",  "joystick_press", "key_press",     "mouse_press",
                                  "obj_list",       "weapon_fire",   "weapon_select", "weapon_group_select"};

// The size includes slot 0, so loops over elements run from 1 to below it. Null and non-lists give
// 0, which lets callers loop over a group that is absent without testing it first.
int32_t count(const QRdrNode* list) { return list && list->type == kQRdrList ? qRdrListSize(list) : 0; }

// A node holding at least one objective group with an objective of a kind
// the game knows: what its objectives reader builds from (a group without
// one is dropped).
bool givesObjectives(QRdrNode* node) {
  if (!node || node->type != kQRdrList) return false;
  for (const char* g : kGroups) {
    QRdrNode* group = qRdrFindKeyAt(node, g, 1);
    for (int32_t i = 1; i < count(group); ++i) {
      const QRdrNode& key = group->value.list[i];
      if (key.type != kQRdrString) continue;
      for (const char* kind : kKinds)
        if (std::strcmp(key.value.s, kind) == 0) return true;
    }
  }
  return false;
}

// The sets "default_set" gives: its elements that are lists building
// objectives. Each other element is a problem.
int setsOf(QRdrNode* sets, std::vector<std::string>* out) {
  // The step number in the text is the element's index, counted from 1. An element that is not a
  // list fails the same test and gets the same text.
  int given = 0;
  for (int32_t i = 1; i < count(sets); ++i) {
    QRdrNode* element = &sets->value.list[i];
    if (givesObjectives(element))
      ++given;
    else
      out->push_back(std::string(kKey) + "_set: step " + std::to_string(i) + " gives no objectives and is skipped");
  }
  return given;
}

// Order counts: the same sounds in another order make two animations differ. The sizes must be
// compared first, because the loops below index both vectors by the bounds of the first.
bool sameEntries(const QAnimDef& a, const QAnimDef& b) {
  if (a.sounds.size() != b.sounds.size() || a.effects.size() != b.effects.size() ||
      a.sequences.size() != b.sequences.size())
    return false;
  // Sounds and effects are compared from 1, so their entry 0 makes no difference; sequences are
  // compared from 0.
  for (size_t i = 1; i < a.sounds.size(); ++i)
    if (std::strcmp(a.sounds[i].name, b.sounds[i].name) != 0) return false;
  for (size_t i = 1; i < a.effects.size(); ++i)
    if (std::strcmp(a.effects[i].name, b.effects[i].name) != 0) return false;
  for (size_t i = 0; i < a.sequences.size(); ++i)
    if (a.sequences[i].script != b.sequences[i].script) return false;
  return true;
}

}  // namespace

std::vector<std::string> startAnimationProblems(const QAnimFileImage& image) {
  std::vector<std::string> out;
  const QAnimDef* starts[kLessons] = {};
  for (int lesson = 1; lesson <= kLessons; ++lesson) {
    const std::string name = "start_training_m" + std::to_string(lesson);
    // The first definition of that name wins, and null entries are stepped over.
    for (size_t i = 1; i < image.defs.size() && !starts[lesson - 1]; ++i)
      if (image.defs[i] && name == image.defs[i]->name) starts[lesson - 1] = image.defs[i];
    if (!starts[lesson - 1]) {
      out.push_back("no animation " + name + ": lesson " + std::to_string(lesson) + " would start as the others do");
      // The slot stays null, so later lessons must test it before comparing against it.
      continue;
    }
    // Comparing only with earlier lessons reports each pair once: lesson 3 is held against 1 and
    // 2, and four identical animations give 0+1+2+3 = 6 problems.
    for (int earlier = 1; earlier < lesson; ++earlier)
      if (starts[earlier - 1] && sameEntries(*starts[earlier - 1], *starts[lesson - 1]))
        out.push_back(name + " is the same as start_training_m" + std::to_string(earlier) +
                      ": the two lessons would start alike");
  }
  return out;
}

std::vector<std::string> objectiveProblems(QRdrNode* tree) {
  std::vector<std::string> out;
  QRdrNode* plain = qRdrFindKeyAt(tree, kKey, 1);
  const std::string setKey = std::string(kKey) + "_set", firstKey = std::string(kKey) + "1";
  QRdrNode* sets = qRdrFindKeyAt(tree, setKey.c_str(), 1);
  QRdrNode* first = qRdrFindKeyAt(tree, firstKey.c_str(), 1);
  // Presence alone does not settle it: a "default" without a known objective kind falls through to
  // the sets.
  if (givesObjectives(plain)) {
    if (sets) out.push_back(setKey + " is never read: " + kKey + " gives the lesson's objectives");
    if (first) out.push_back(firstKey + " is never read: " + kKey + " gives the lesson's objectives");
    return out;
  }
  if (sets && sets->type != kQRdrList) out.push_back(setKey + " is not a list of steps");
  const int given = sets && sets->type == kQRdrList ? setsOf(sets, &out) : 0;
  // One good step is enough to shadow "default1"; with none, the skipped steps stay reported and
  // "default1" is tried.
  if (given > 0) {
    if (first) out.push_back(firstKey + " is never read: " + setKey + " gives the lesson's steps");
    return out;
  }
  if (!givesObjectives(first))
    out.push_back("no objectives under " + std::string(kKey) + ", " + setKey + " or " + firstKey +
                  ": every lesson would run without objectives and never end");
  return out;
}

}  // namespace lessonchecks
