// Byte id sets: the zones a polygon, node, query hit, camera or game object
// belongs to, and the set of zones visible now.
#pragma once

#include <cstdint>

// count ids in use (0 to 3; 0 means unrestricted), then the ids. 255 is the
// wildcard that matches any id; slots beyond count hold 255. Copied by value
// as one 32-bit word.
struct QIdSet {
  uint8_t count;
  uint8_t ids[3];
};
static_assert(sizeof(QIdSet) == 4);

constexpr uint8_t kQIdAny = 255;

// 0 zone switching off (every test passes), 1 application zones (a camera's
// fixed zone record becomes the active set), 2 camera zones (the ground under
// the rendering camera decides).
extern int32_t gModZoneSwitching;
// The zones visible now.
extern QIdSet gModActiveIdSet;

// Unrestricted: count 0, every id 255. A null set is ignored.
void gModIdSetReset(QIdSet* set);
// 1 when id (compared as a byte) is in the active set or the test does not
// apply; else 0.
int gModIdIsActive(int id);
// 1 when the two sets share an id or either matches everything; else 0.
int gModIdSetsIntersect(const QIdSet* a, const QIdSet* b);
// The first shared id (a's ids outermost, in order), 255 when the sets match
// without a proper shared id (switching off, a count of 0, a wildcard), -1
// when they share nothing.
int gModIdSetFirstCommon(const QIdSet* a, const QIdSet* b);
