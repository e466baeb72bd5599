// Sound groups: a weighted random pick among members, each a chain of sounds
// with delays, repeated after a delay; group plays advance once a frame.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "qerr.h"
#include "qrdr.h"
#include "qrndr_2d.h"
#include "qsnd_internal.h"

namespace {

// A play runs its chain in kPlaying, then waits in kRepeatDelay and picks again, or ends through
// kTerminationDelay. kFinished is not the end of the record: qsndStepGroups removes it once its
// voices are silent.
enum PlayState { kStart = 0, kPlaying = 1, kRepeatDelay = 2, kTerminationDelay = 3, kFinished = 4 };

bool isKey(const QRdrNode* n, const char* key) {
  return n->type == kQRdrString && std::strcmp(n->value.s, key) == 0;
}

// Accepts whole and floating numbers but no NaN, which the clamps and casts that follow could not
// handle. The output may have been written even when this returns false.
bool numberOf(const QRdrNode* n, float* out) {
  if (n->type == kQRdrFloat) *out = n->value.f;
  else if (n->type == kQRdrInt) *out = static_cast<float>(n->value.i);
  else return false;
  return !std::isnan(*out);
}

// Limits before converting, as an out of range cast is undefined: 40000 becomes 32767.
int16_t toInt16(float v) { return static_cast<int16_t>(std::clamp(v, -32768.0f, 32767.0f)); }

void reportKey(const char* key, const QSndGroup* g) {
  qErrReportf(kQErrLevel, __FILE__, __LINE__, "Error loading %s for sound group (%s)", key, g->name ? g->name : "");
}

// Options apply to the current member. A list in first place is read into that same member, while
// a later one adds a member at the end of the chain and becomes current. In ("a" DELAY_PLAY 2
// ("b")) the delay belongs to a, and b follows it.
void readMember(QSndMember* member, QRdrNode* list, const QSndGroup* g, int depth) {
  const int32_t n = qRdrListSize(list);
  QSndMember* current = member;
  for (int32_t i = 1; i < n; ++i) {
    QRdrNode* item = &list->value.list[i];
    const bool hasNext = i + 1 < n;
    float v = 0;
    if (item->type == kQRdrList) {
      if (depth > 64) continue;  // nesting bounded: the data is outside input
      if (i == 1) {
        readMember(current, item, g, depth + 1);
      } else {
        auto* next = new QSndMember;
        // The current member may already have a chain from a nested list, so the new one goes
        // behind its last link.
        QSndMember* tail = current;
        while (tail->next) tail = tail->next;
        tail->next = next;
        readMember(next, item, g, depth + 1);
        current = next;
      }
    } else if (isKey(item, "DELAY_PLAY")) {
      if (hasNext && numberOf(&list->value.list[i + 1], &v)) current->delay = v;
      else reportKey("DELAY_PLAY", g);
      // The value is skipped even when it was no number, so it is not read as an item of its own.
      i += hasNext;
    } else if (isKey(item, "PLAY_COUNT")) {
      // Rounded, so 2.6 gives 3 plays. remaining counts down while playCount keeps the figure for
      // a reset.
      if (hasNext && numberOf(&list->value.list[i + 1], &v)) current->remaining = current->playCount = toInt16(std::round(v));
      else reportKey("PLAY_COUNT", g);
      i += hasNext;
    } else if (isKey(item, "WEIGHT")) {
      if (hasNext && numberOf(&list->value.list[i + 1], &v)) current->weight = v;
      else reportKey("WEIGHT", g);
      i += hasNext;
    } else if (isKey(item, "PLAY_SOLO")) {
      current->solo = 1;
    } else if (item->type == kQRdrString) {
      // Points into the definition, which therefore has to outlive the group.
      current->soundName = item->value.s;
    }
  }
}

void freeChain(QSndMember* m) {
  while (m) {
    QSndMember* next = m->next;
    delete m;
    m = next;
  }
}

// 0 means used up. A negative count is never decremented, so it has no limit.
bool hasPlays(const QSndMember* m) { return m->remaining != 0; }

// Draws among the chain heads that have plays left, in proportion to weight. With weights 30 and
// 70, a draw of 50 passes the first and takes the second. Null when nothing is left to play.
QSndMember* pick(QSndGroup* g) {
  if (g->members.empty()) return nullptr;
  if (g->members.size() == 1) return hasPlays(g->members[0]) ? g->members[0] : nullptr;
  float sum = 0;
  for (const QSndMember* m : g->members)
    if (hasPlays(m)) sum += m->weight;
  const float r = static_cast<float>(qRndrRand()) / 32767.0f * sum;
  QSndMember* picked = nullptr;
  float acc = 0;
  for (QSndMember* m : g->members) {
    if (!hasPlays(m)) continue;
    acc += m->weight;
    // The small slack covers rounding in the running sum, so a draw at the very top still finds a
    // member.
    if (acc + sum * 0.001f >= r) {
      picked = m;
      break;
    }
  }
  if (picked && g->dynamicWeights) {
    // Lowers the chance of a repeat, then scales the weights to a sum of 100. With 50 and 50 and a
    // factor of 0, the picked one drops to 0 and the other rises to 100.
    picked->weight *= g->dynamicFactor;
    float total = 0;
    for (QSndMember* m : g->members) {
      if (!hasPlays(m)) continue;
      // A member brought to 0 by an earlier pick gets a tiny weight back, or it could never
      // recover through the scaling.
      if (m != picked) m->weight = std::max(m->weight, 0.001f);
      total += m->weight;
    }
    if (total > 0)
      for (QSndMember* m : g->members)
        if (hasPlays(m)) m->weight = m->weight * 100.0f / total;
  }
  return picked;
}

bool anyPlaying(QSndGroupPlay* p) {
  for (QSndVoice* v : p->voices)
    if (qsndIsPlayingLocked(v) == 1) return true;
  return false;
}

// Nothing is played here; runChain starts the sounds. Without a member left to pick, the play is
// finished.
void startPick(QSndGroupPlay* p) {
  p->timer = 0;
  p->current = pick(p->group);
  if (p->current) {
    p->lastSolo = p->current->solo;
    p->state = kPlaying;
  } else {
    p->state = kFinished;
  }
}

// Runs the member chain as far as the timer allows.
void runChain(QSndGroupPlay* p, float dt) {
  // A solo member waits for silence on both sides. The timer stands still meanwhile, so the
  // member's delay counts from the end of the earlier sounds.
  if ((p->lastSolo || (p->current && p->current->solo)) && anyPlaying(p)) return;
  p->timer += dt;
  while (p->current && p->timer >= p->current->delay) {
    QSndMember* m = p->current;
    if (hasPlays(m)) {
      if (!m->looked) {
        // Looked up once, found or not. The name NULL gives a silent step that still uses its
        // delay and its play count.
        m->looked = 1;
        m->cached = m->soundName && std::strcmp(m->soundName, "NULL") != 0 ? qSndFind(m->soundName) : nullptr;
      }
      if (m->cached) {
        QSndVoice* v = qsndPlayAtLocked(m->cached, p->playVolume, p->hasPosition ? p->position : nullptr,
                                        p->hasPosition ? p->velocity : nullptr);
        if (v) p->voices.push_back(v);
      }
      if (m->remaining > 0) --m->remaining;
    }
    // Each delay counts from the start of the member before it, so members with no delay start in
    // the same frame. Any time beyond the delay is dropped.
    p->timer = 0;
    p->lastSolo = m->solo;
    p->current = m->next;
    // Leaves the loop so that the next frame makes the test for silence above.
    if (p->current && (p->lastSolo || p->current->solo)) return;
  }
  if (p->current) return;
  QSndGroup* g = p->group;
  // The count is of repeats after the first run: 2 gives three runs. With -1 the two never meet,
  // since nothing is counted, and the group repeats until stopped.
  if (p->repeatsDone != g->repeatCount) {
    if (g->repeatCount != -1) ++p->repeatsDone;
    p->state = kRepeatDelay;
  } else if (g->terminationDelay > 0) {
    p->timer = 0;
    p->state = kTerminationDelay;
  } else {
    p->state = kFinished;
  }
}

// Made on demand, because qSndGroupsTakeActive leaves the state without a list.
QSndGroupPlays*& activeList() {
  QSndState& s = qsndState();
  if (!s.active) s.active = new QSndGroupPlays;
  return s.active;
}

// The record stays allocated for the next qsndStartGroup and is deleted in qsndFreeGroups.
void recycle(QSndGroupPlay* p) {
  p->voices.clear();
  qsndState().freePlays.push_back(p);
}

}  // namespace

QSndGroup* qsndDefineGroup(QRdrNode* definition) {
  auto* g = new QSndGroup;
  g->kind = kQSndKindGroup;
  g->name = nullptr;
  g->userData = nullptr;
  const int32_t n = qRdrListSize(definition);
  for (int32_t i = 1; i < n; ++i) {
    QRdrNode* item = &definition->value.list[i];
    QRdrNode* next = i + 1 < n ? &definition->value.list[i + 1] : nullptr;
    float v = 0;
    if (item->type == kQRdrList) {
      auto* m = new QSndMember;
      readMember(m, item, g, 0);
      g->members.push_back(m);
    } else if (item->type != kQRdrString) {
      qErrReportf(kQErrLevel, __FILE__, __LINE__, "Unexpected value in sound group (%s)", g->name ? g->name : "");
    } else if (isKey(item, "DELAY_REPEAT") || isKey(item, "DELAY_TERMINATION") || isKey(item, "REPEAT")) {
      if (next && numberOf(next, &v)) {
        // Cut off rather than rounded, unlike PLAY_COUNT: 2.9 gives 2 repeats.
        if (isKey(item, "DELAY_REPEAT")) g->repeatDelay = v;
        else if (isKey(item, "DELAY_TERMINATION")) g->terminationDelay = v;
        else g->repeatCount = toInt16(std::trunc(v));
      } else {
        reportKey(item->value.s, g);
      }
      i += next != nullptr;
    } else if (isKey(item, "DYNAMIC_WEIGHTS")) {
      g->dynamicWeights = 1;
      // The factor is held between 0 and 1; a value that is no number counts as 0.
      g->dynamicFactor = next && numberOf(next, &v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
      if (!next) reportKey("DYNAMIC_WEIGHTS", g);
      i += next != nullptr;
    } else if (isKey(item, "PLAY_SOLO")) {
      g->solo = 1;
    } else if (isKey(item, "EXTRA")) {
      // What the hook returns is kept as user data and given to the release hook in
      // qsndFreeGroups.
      if (next && qsndState().hook) g->userData = qsndState().hook(g, next);
      i += next != nullptr;
    } else {
      g->name = item->value.s;
    }
  }
  bool even = false;
  // A single member with practically no weight makes the whole group even: four members then get
  // 25 each.
  for (const QSndMember* m : g->members) even = even || m->weight <= 0.0001f;
  if (even)
    for (QSndMember* m : g->members) m->weight = 100.0f / static_cast<float>(g->members.size());
  qsndState().groups.push_back(g);
  return g;
}

// Compares with case, unlike the lookup of sets. The first group defined under a name wins.
QSndGroup* qsndFindGroup(const char* name) {
  for (QSndGroup* g : qsndState().groups)
    if (g->name && std::strcmp(g->name, name) == 0) return g;
  return nullptr;
}

QSndGroupPlay* qsndStartGroup(QSndGroup* group, float volume, const float* position, const float* velocity) {
  QSndState& s = qsndState();
  QSndGroupPlays* active = activeList();
  // A solo group has one play at a time, and a play still counts during its delays and until its
  // finished record is removed.
  if (group->solo)
    for (QSndGroupPlay* p : active->plays)
      if (p->group == group) return nullptr;
  QSndGroupPlay* p;
  if (!s.freePlays.empty()) {
    p = s.freePlays.back();
    s.freePlays.pop_back();
    *p = QSndGroupPlay{};
  } else {
    p = new QSndGroupPlay;
  }
  p->kind = kQSndKindGroup;
  p->group = group;
  p->playVolume = volume;
  if (position) {
    p->hasPosition = 1;
    std::memcpy(p->position, position, sizeof p->position);
    // The velocity is used only together with a position.
    if (velocity) std::memcpy(p->velocity, velocity, sizeof p->velocity);
  }
  active->plays.push_back(p);
  // Picks a member now; its sound starts at the next qsndStepGroups.
  startPick(p);
  return p;
}

// The pointer is compared and not followed, so a play that has already been removed can be asked
// about.
int qsndGroupPlayActive(QSndGroupPlay* play) {
  const QSndGroupPlays* active = qsndState().active;
  return active && std::find(active->plays.begin(), active->plays.end(), play) != active->plays.end() ? 1 : 0;
}

int qsndStopGroupPlay(QSndGroupPlay* play) {
  if (!qsndGroupPlayActive(play)) return 0;
  for (QSndVoice* v : play->voices)
    if (qsndIsPlayingLocked(v) == 1) qsndStopLocked(v);
  // The record stays in the active list until a later step finds its voices silent.
  play->state = kFinished;
  return 1;
}

void qsndStepGroups(float dt) {
  QSndState& s = qsndState();
  if (!s.active) return;
  s.finished = nullptr;
  // Members may start groups of their own: walk by index, the list may grow.
  for (size_t i = 0; i < s.active->plays.size(); ++i) {
    QSndGroupPlay* p = s.active->plays[i];
    // Ended voices are dropped first, so the tests below see only those still sounding.
    std::erase_if(p->voices, [](QSndVoice* v) { return qsndIsPlayingLocked(v) != 1; });
    switch (p->state) {
      case kStart:
        p->repeatsDone = 0;
        p->voices.clear();
        startPick(p);
        break;
      case kPlaying:
        runChain(p, dt);
        break;
      case kRepeatDelay:
        p->timer += dt;
        if (p->timer >= p->group->repeatDelay) {
          startPick(p);
          // A step of no time lets a first member without delay sound in this same frame.
          if (p->state == kPlaying) runChain(p, 0);
        }
        break;
      case kTerminationDelay:
        p->timer += dt;
        if (p->timer >= p->group->terminationDelay) {
          p->timer = 0;
          p->state = kFinished;
        }
        break;
      default:
        // One finished play is taken out per step; any others wait for the next.
        if (!s.finished && !anyPlaying(p)) {
          p->voices.clear();
          s.finished = p;
        }
        break;
    }
  }
  if (QSndGroupPlay* done = s.finished) {
    // Removed after the walk, so the indices above stay valid.
    std::erase(s.active->plays, done);
    recycle(done);
    s.finished = nullptr;
  }
}

void qsndStopAllGroups() {
  QSndState& s = qsndState();
  if (s.active)
    for (QSndGroupPlay* p : s.active->plays) qsndStopGroupPlay(p);
  for (QSndGroup* g : s.groups)
    for (QSndMember* m : g->members)
      for (QSndMember* c = m; c; c = c->next) {
        // Counts start afresh along the whole chain, and the sounds will be looked up again by
        // name at the next play.
        c->remaining = c->playCount;
        c->cached = nullptr;
        c->looked = 0;
      }
}

void qsndFreeGroups(QSndReleaseHook hook) {
  QSndState& s = qsndState();
  if (s.active) {
    for (QSndGroupPlay* p : s.active->plays) delete p;
    delete s.active;
    s.active = nullptr;
  }
  for (QSndGroupPlay* p : s.freePlays) delete p;
  s.freePlays.clear();
  s.finished = nullptr;
  for (QSndGroup* g : s.groups) {
    // The hook runs before the group is deleted, and only if it has user data.
    if (hook && g->userData) hook(g, g->userData);
    for (QSndMember* m : g->members) freeChain(m);
    delete g;
  }
  s.groups.clear();
}

// The caller owns the list and returns it through qSndGroupsPutActive or qSndGroupsFreeActive. Its
// plays get no steps in the meantime, so their timers stand still; voices already sounding are not
// stopped.
QSndGroupPlays* qSndGroupsTakeActive() {
  QSndLock lock(qsndState().mutex);
  QSndGroupPlays* list = activeList();
  qsndState().active = nullptr;
  return list;
}

int qSndGroupsPutActive(QSndGroupPlays* list) {
  QSndState& s = qsndState();
  QSndLock lock(s.mutex);
  if (!list) return 1;
  if (!s.active || s.active->plays.empty()) {
    delete s.active;
    s.active = list;
    return 1;
  }
  // Returned plays go in front one by one, which reverses them: A and B put back before C give B,
  // A, C. Only the emptied list is deleted, as its plays now belong to the active one.
  for (QSndGroupPlay* p : list->plays) s.active->plays.insert(s.active->plays.begin(), p);
  delete list;
  return 1;
}

int qSndGroupsFreeActive(QSndGroupPlays* list) {
  QSndLock lock(qsndState().mutex);
  if (!list) return 1;
  // Recycled, not freed: a caller may still hold a play, which then reads as finished.
  for (QSndGroupPlay* p : list->plays) recycle(p);
  delete list;
  return 1;
}
