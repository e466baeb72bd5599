// The training record: lessons, completion flags and the lesson's objective sets.
#include "TrainingGame.h"

#include <cstdio>

#include "Pilot.h"
#include "qloc.h"
#include "qrdr.h"

namespace {
constexpr int kMsgModeName = 267;
constexpr int kLessonTitles[kTrainingLessons] = {542, 546, 548, 550};
constexpr int kLessonDescriptions[kTrainingLessons] = {543, 547, 549, 551};
constexpr const char* kObjectivesKey = "default";

// Bundles the caller's output pointers so they can be read, handed over and cleared together.
// Clearing skips the null ones.
struct Outputs {
  char** desc;
  CQObjectiveList** groups[4];
  void ClearGroups() {
    for (CQObjectiveList** g : groups)
      if (g) *g = nullptr;
  }
  void ClearAll() {
    if (desc) *desc = nullptr;
    ClearGroups();
  }
  bool Read(QRdrNode* node) {
    return ObjectivesRead(node, desc, groups[0], groups[1], groups[2], groups[3]);
  }
  // The sets take the text and groups; the outputs are cleared so no two sets share them.
  int Add(CQObjectiveSets& sets) {
    // A group the caller did not ask for is stored as null in the set.
    auto at = [this](int i) { return groups[i] ? *groups[i] : nullptr; };
    CQObjectiveSet set;
    set.text = desc ? *desc : nullptr;
    set.primary = at(0);
    set.secondary = at(1);
    set.finalGroup = at(2);
    set.fail = at(3);
    const int index = sets.Add(set);
    ClearAll();
    return index;
  }
  void Current(CQObjectiveSets& sets) { sets.GetCurrent(desc, groups[0], groups[1], groups[2], groups[3]); }
};
}  // namespace

CQTrainingGame::CQTrainingGame(CQPilot* pilot) : CQGameType(pilot) { items.FillWithEverything(); }

CQTrainingGame::~CQTrainingGame() { sets.Clear(); }

const char* CQTrainingGame::GetModeName() { return qLocText(kMsgModeName); }

bool CQTrainingGame::WriteToFile() {
  CQPilot* p = owner;
  // ReadFromFile expects this order: the base record, the lesson, then one byte for each
  // completion flag.
  bool ok = CQGameType::WriteToFile() && p->Put32(lesson);
  for (uint8_t flag : completed) ok = ok && p->Put8(flag);
  return ok;
}

bool CQTrainingGame::ReadFromFile() {
  CQPilot* p = owner;
  if (!CQGameType::ReadFromFile()) return false;
  // Older files end after the lesson: the flags then stay clear.
  if (p->Get32(&lesson))
    for (uint8_t& flag : completed)
      if (!p->Get8(&flag)) break;
  return !p->Damaged();
}

// The lesson from a file can hold any value: 0 becomes 1 and 9 becomes 4, so lesson - 1 stays
// inside the title and description tables.
int CQTrainingGame::ClampedLesson() const {
  return lesson < 1 ? 1 : lesson > kTrainingLessons ? kTrainingLessons : lesson;
}

const char* CQTrainingGame::GetLessonTitle() { return qLocText(kLessonTitles[ClampedLesson() - 1]); }
const char* CQTrainingGame::GetLessonDescription() { return qLocText(kLessonDescriptions[ClampedLesson() - 1]); }

// Tries three forms in turn: a single "default" node, a "default_set" list, then the numbered keys
// "default1", "default2" and so on. The first form goes straight to the outputs and leaves sets
// untouched; the other two fill sets and then hand out the first one.
bool CQTrainingGame::ReadObjectives(char** desc, CQObjectiveList** primary, CQObjectiveList** secondary,
                                    CQObjectiveList** final, CQObjectiveList** fail) {
  QRdrNode* tree = qRdrReadFile("objectives.qrd", nullptr);
  if (!tree) return false;
  Outputs out{desc, {primary, secondary, final, fail}};
  QRdrNode* plain = qRdrFindKey(tree, kObjectivesKey);
  if (plain && out.Read(plain)) {
    qRdrFree(tree);
    return true;
  }
  int added = 0;
  char key[64];
  std::snprintf(key, sizeof key, "%s_set", kObjectivesKey);
  QRdrNode* alternatives = qRdrFindKey(tree, key);
  if (alternatives && alternatives->type == kQRdrList) {
    for (int i = 1; i < qRdrListSize(alternatives); ++i) {
      QRdrNode* element = &alternatives->value.list[i];
      if (element->type != kQRdrList) continue;
      // Groups left over from an element that could not be read must not end up in the next set.
      out.ClearGroups();
      if (!out.Read(element)) continue;
      out.Add(sets);
      ++added;
    }
  }
  if (added == 0) {
    // Tried only when the list form gave nothing. The numbers must run without a gap, as the first
    // missing or unreadable key ends the search.
    for (int n = 1;; ++n) {
      std::snprintf(key, sizeof key, "%s%d", kObjectivesKey, n);
      QRdrNode* node = qRdrFindKey(tree, key);
      out.ClearAll();
      if (!node || !out.Read(node)) break;
      out.Add(sets);
      ++added;
    }
  }
  if (added > 0) {
    // Add emptied the outputs after each set, so they have to be filled again from the selected
    // one.
    sets.Select(0);
    out.Current(sets);
  }
  qRdrFree(tree);
  return added > 0;
}

bool CQTrainingGame::NextObjectiveSet(char** desc, CQObjectiveList** primary, CQObjectiveList** secondary,
                                      CQObjectiveList** final, CQObjectiveList** fail) {
  // Next answers a set's index, and a negative value means that no set follows.
  return sets.Next(desc, primary, secondary, final, fail) >= 0;
}
