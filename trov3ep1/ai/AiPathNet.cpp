/*
 * Builds path nets from parsed trees, keeps them in one global list and drives vehicles along
 * them. A net owns its nodes and a node owns its link records; a vehicle's path state only points
 * at them, but it owns the temporary nodes it puts in front of them to find its way back after a
 * pursuit. AiPathStateBegin prepares that state, and each AiPathFollow call then runs one step of
 * the current behaviour, reading the vehicle and giving orders through the driver. The state has
 * to be cleared while the net's nodes still exist.
 */
#include "AiPathNet.h"

#include <strings.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "AiNetEdit.h"
#include "AiPilot.h"
#include "qerr.h"
#include "qrdr.h"

namespace {

// Nets enter this list in their constructor and leave it in their destructor. The tail pointer
// keeps them in the order they were made.
CQAiPathNet* netHead = nullptr;
CQAiPathNet* netTail = nullptr;

void unlinkNet(CQAiPathNet* net) {
  CQAiPathNet* previous = nullptr;
  for (CQAiPathNet* n = netHead; n; previous = n, n = n->nextNet) {
    if (n != net) continue;
    (previous ? previous->nextNet : netHead) = n->nextNet;
    // The constructor appends through the tail, so it must not keep pointing at a net that is
    // going away; it becomes null when the last net leaves.
    if (netTail == n) netTail = previous;
    n->nextNet = nullptr;
    return;
  }
}

float horizontalLength(const QVec3& v) { return std::sqrt(v.x * v.x + v.z * v.z); }

// Horizontal offset from a to b.
QVec3 flatOffset(const QVec3& a, const QVec3& b) { return {b.x - a.x, 0.0f, b.z - a.z}; }

}  // namespace

// ---- link records ----

void AiPathApproachVector(CQAiPathLink* out, const QVec3* from, const QVec3* to, float pathWidth) {
  if (!out || !from || !to) return;
  for (float& w : out->words) w = 0.0f;
  QVec3 d = flatOffset(*from, *to);
  const float length = horizontalLength(d);
  // Two nodes at the same spot keep a zero direction instead of dividing by zero.
  if (length > 0.0f) d = {d.x / length, 0.0f, d.z / length};
  out->words[0] = d.x;
  out->words[1] = 0.0f;
  out->words[2] = d.z;
  // The length is shortened by one path width but never below half a width: with a width of 10, a
  // link of 50 gives 40 and a link of 12 gives 5.
  out->words[3] = std::fmax(pathWidth * 0.5f, length - pathWidth);
  // The rest only feeds the developer display: the ends and the path's half
  // width across.
  out->words[4] = from->x;
  out->words[5] = from->y;
  out->words[6] = from->z;
  out->words[7] = to->x;
  out->words[8] = to->y;
  out->words[9] = to->z;
  out->words[10] = d.z * pathWidth * 0.5f;
  out->words[11] = 0.0f;
  out->words[12] = -d.x * pathWidth * 0.5f;
  out->words[13] = length;
  out->words[14] = pathWidth;
}

// ---- nodes ----

CQAiPathNode::CQAiPathNode(int32_t i, const QVec3& p) : position(p), index(i) {}

CQAiPathNode::~CQAiPathNode() {
  for (CQAiPathLink*& record : linkRecords) {
    delete record;
    record = nullptr;
  }
}

// One shared node at the origin stands in wherever a caller expects an element but there is none.
// It is static, so nobody may delete it.
CQAiPathNode* AiPathNullNode() {
  static CQAiPathNode nullNode(-1, {0.0f, 0.0f, 0.0f});
  return &nullNode;
}

CQNodeElement* CQAiPathNode::NullElement() { return AiPathNullNode(); }

// Answers the null node for an empty slot, so callers need no null check; LinkedNode is the one to
// use when an empty slot matters.
CQAiObject* CQAiPathNode::Link(int32_t i) {
  CQAiPathNode* node = LinkedNode(i);
  return node ? node : AiPathNullNode();
}

int32_t CQAiPathNode::IndexOfLink(const CQAiObject* element) {
  // Empty slots hold null, so a null element would otherwise match one of them. The search runs
  // downward, so of two links to the same node the higher slot is found.
  if (!element || element == AiPathNullNode()) return -1;
  for (int32_t i = kAiPathNodeLinks - 1; i >= 0; --i)
    if (links[i] == element) return i;
  return -1;
}

int32_t CQAiPathNode::ExistingLinks() const {
  int32_t n = 0;
  for (CQAiPathNode* node : links)
    if (node) ++n;
  return n;
}

// Keeps a link record in exactly those slots that hold a node. The record is worked out from both
// positions at this moment, so a node moved later needs its links set again.
void CQAiPathNode::SetLink(int32_t i, CQAiPathNode* node, float pathWidth) {
  if (i < 0 || i >= kAiPathNodeLinks) return;
  links[i] = node;
  if (!node) {
    delete linkRecords[i];
    linkRecords[i] = nullptr;
    return;
  }
  if (!linkRecords[i]) linkRecords[i] = new CQAiPathLink;
  AiPathApproachVector(linkRecords[i], &position, &node->position, pathWidth);
}

// ---- nets ----

CQAiPathNet::CQAiPathNet(int32_t n) : CQAiNetwork(n), number(n) {
  // Appending means that of two nets with the same number AiPathNetFind answers the one made
  // first.
  if (netTail)
    netTail->nextNet = this;
  else
    netHead = this;
  netTail = this;
}

CQAiPathNet::~CQAiPathNet() {
  // Vehicles on the net let go of it (and of their return nodes, which lead
  // into it) while its nodes still exist.
  AiVehiclesLetGoOfNet(this);
  unlinkNet(this);
  for (CQAiPathNode* node = firstNode; node;) {
    CQAiPathNode* next = node->nextNode;
    delete node;
    node = next;
  }
  firstNode = nullptr;
  elements.clear();
}

// Slot 0 holds the null node when the net has nodes but none with index 0, and the answer is then
// the origin.
const QVec3* CQAiPathNet::GetReferencePosition() {
  return elements.empty() ? AiPathNullNode()->Position() : elements[0]->Position();
}

CQNodeElement* CQAiPathNet::GetElement(int32_t i) {
  if (i < 0 || static_cast<size_t>(i) >= elements.size()) return AiPathNullNode();
  return elements[static_cast<size_t>(i)];
}

CQAiPathNode* CQAiPathNet::FindNode(int32_t i) const {
  for (CQAiPathNode* node = firstNode; node; node = node->nextNode)
    if (node->index == i) return node;
  return nullptr;
}

// Hands the node to the net, which deletes it in its destructor. The chain keeps the order of
// adding, while elements is indexed by the node's own number: adding node 5 to an empty net makes
// six elements, with the null node in 0 to 4. A node with a negative index is only in the chain.
// For a repeated index, elements holds the newest node but FindNode answers the oldest.
void CQAiPathNet::AddNode(CQAiPathNode* node) {
  if (!node) return;
  CQAiPathNode** tail = &firstNode;
  while (*tail) tail = &(*tail)->nextNode;
  *tail = node;
  if (node->index < 0) return;
  if (elements.size() <= static_cast<size_t>(node->index))
    elements.resize(static_cast<size_t>(node->index) + 1, AiPathNullNode());
  elements[static_cast<size_t>(node->index)] = node;
}

// The constructor has already registered the net when it is returned, so it lives until it is
// deleted or AiPathNetsFreeAll runs. Keys that are absent leave the net's defaults alone.
CQAiNetwork* AiPathNetRead(int32_t number, QRdrNode* tree, const char* defaultName) {
  if (!tree) return nullptr;
  auto* net = new CQAiPathNet(number);
  const char* name = qRdrGetString(tree, "name");
  net->name = name ? name : (defaultName ? defaultName : "");

  if (const char* type = qRdrGetString(tree, "type")) {
    char word[3] = {0, 0, 0};
    // Only the first two letters count, in either case, so "hide" and "HI" mean the same; any
    // other word leaves the default type.
    for (int i = 0; i < 2 && type[i]; ++i) word[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(type[i])));
    if (!std::strcmp(word, "HI"))
      net->netType = kAiPathNetHide;
    else if (!std::strcmp(word, "FI"))
      net->netType = kAiPathNetFire;
  }
  qRdrGetFloat(tree, "path_width", &net->pathWidth);
  qRdrGetFloat(tree, "activate_rad", &net->activateRadius);
  qRdrGetFloat(tree, "attack_rad", &net->attackRadius);
  qRdrGetFloat(tree, "attack_dwell", &net->attackDwell);
  float range[2];
  if (qRdrKeyFloat2(tree, "pursuit_range", range)) {
    // The two ranges may be written in either order.
    net->pursuitFar = std::fmax(range[0], range[1]);
    net->pursuitNear = std::fmin(range[0], range[1]);
  }
  qRdrGetFloat(tree, "not_pursuit_dwell", &net->notPursuitDwell);
  qRdrGetFloat(tree, "return_range", &net->returnRange);

  for (int32_t i = 0; i <= kAiPathNodeLast; ++i) {
    char key[16];
    std::snprintf(key, sizeof key, "node_%02d", i);
    QRdrNode* entry = qRdrFindKey(tree, key);
    if (!entry) continue;
    auto* node = new CQAiPathNode(i, {0.0f, 0.0f, 0.0f});
    if (entry->type == kQRdrList && entry->value.list) {
      // Entry 0 of a list is not a value, so the values start at 1 and the size is one too large.
      // They are the node's value, its position and its links, and a short list leaves the rest at
      // their defaults.
      const int32_t items = qRdrListSize(entry) - 1;
      QRdrNode* item = entry->value.list;
      if (items >= 1) qRdrNodeInt(&item[1], &node->value);
      float p[3];
      if (items >= 2 && qRdrNodeFloat3(&item[2], p)) node->position = {p[0], p[1], p[2]};
      if (items >= 3) {
        QRdrNode* links = &item[3];
        if (links->type == kQRdrList && links->value.list) {
          const int32_t n = qRdrListSize(links) - 1;
          for (int32_t k = 0; k < n && k < kAiPathNodeLinks; ++k) {
            int32_t target = -1;
            if (qRdrNodeInt(&links->value.list[k + 1], &target)) node->linkIndex[k] = target;
          }
        } else {
          // A single link may be written as a bare number instead of a list.
          qRdrNodeInt(links, &node->linkIndex[0]);
        }
      }
    }
    net->AddNode(node);
  }

  // Links are resolved in a second pass because a node may link to one that is read after it. An
  // unknown target is reported and its slot stays empty, but the net is still loaded.
  for (CQAiPathNode* node = net->firstNode; node; node = node->nextNode) {
    for (int32_t k = 0; k < kAiPathNodeLinks; ++k) {
      CQAiPathNode* target = node->linkIndex[k] >= 0 ? net->FindNode(node->linkIndex[k]) : nullptr;
      if (node->linkIndex[k] >= 0 && !target)
        qErrReportf(kQErrLevel, __FILE__, __LINE__, "path net %d: node %d links to node %d, which the net lacks",
                    number, node->index, node->linkIndex[k]);
      node->SetLink(k, target, net->pathWidth);
    }
    // Path following needs a way on from every node; a vehicle reaching one
    // without stops there.
    if (node->ExistingLinks() == 0) {
      ++net->unlinkedNodes;
      qErrReportf(kQErrLevel, __FILE__, __LINE__, "path net %d: node %d has no links", number, node->index);
    }
  }
  return net;
}

void AiPathNetsLoadAll() {
  for (int32_t n = 1; n <= 99; ++n) {
    // The net object builds (and registers) what the file describes; it is
    // not needed afterwards.
    CQAiNetEdit edit(n, nullptr, true);
  }
}

CQAiPathNet* AiPathNetFind(int32_t number) {
  for (CQAiPathNet* n = netHead; n; n = n->nextNet)
    if (n->number == number) return n;
  return nullptr;
}

CQAiPathNet* AiPathNetFirst() { return netHead; }

void AiPathNetsFreeAll() {
  while (netHead) delete netHead;  // each leaves the list as it goes
  netTail = nullptr;
}

void FreeAiPathNetsAndMarkers() {
  // No developer markers are made for path nets in this build; the nets go.
  AiPathNetsFreeAll();
}

// ---- path following ----

namespace {

// Strictly later, so a timer set to the present moment has not yet run out within the same step.
bool passed(float now, float time) { return now > time; }

float sq(float v) { return v * v; }

// The slot of the index-th existing link; -1 when there is none.
int32_t existingSlot(const CQAiPathNode* node, int32_t which) {
  // Empty slots are not counted: with links in slots 0 and 2, index 1 answers slot 2.
  for (int32_t k = 0; k < kAiPathNodeLinks; ++k)
    if (node->links[k] && which-- == 0) return k;
  return -1;
}

// Among the node's links: one link is taken even when it leads back; with
// two the first, with three a random one; the avoided link gives way to the
// next. -1 for a node without links.
int32_t chooseLink(const CQAiPathNode* node, int32_t avoid, CQAiPathDriver* driver) {
  const int32_t n = node->ExistingLinks();
  if (n == 0) return -1;
  if (n == 1) return existingSlot(node, 0);
  int32_t pick = n == 3 ? driver->Random(3) : 0;
  // Here pick counts existing links, not slots, and a random number out of range falls back to the
  // first.
  if (pick < 0 || pick >= n) pick = 0;
  // With links in slots 0 and 2 and slot 0 avoided, pick moves from 0 to 1 and the answer is slot
  // 2. Passing -1 avoids nothing.
  if (existingSlot(node, pick) == avoid) pick = (pick + 1) % n;
  return existingSlot(node, pick);
}

// The link stays a valid slot number even without a way on, so the stranded flag is what tells the
// two cases apart.
void setLinkOrStrand(CQAiPathState* st, int32_t slot) {
  st->link = slot < 0 ? 0 : slot;
  st->stranded = slot < 0;
}

// Deletes the temporary node old unless chain still reaches it.
void dropTemporary(CQAiPathNode* old, const CQAiPathNode* keep) {
  if (old && old->IsTemporary() && old != keep) delete old;
}

// Moves on to the node the chosen link leads to and picks the link after it. The next node is
// fetched first, because a temporary node is deleted as soon as it is left behind.
void advance(CQAiPathState* st, CQAiPathDriver* driver) {
  CQAiPathNode* old = st->current;
  CQAiPathNode* next = old ? old->LinkedNode(st->link) : nullptr;
  if (!next) {
    st->stranded = true;
    return;
  }
  st->current = next;
  if (old->IsTemporary()) {
    delete old;
    if (next->IsTemporary())
      setLinkOrStrand(st, next->LinkedNode(0) ? 0 : -1);
    else
      setLinkOrStrand(st, chooseLink(next, -1, driver));
    // On a hide net the vehicle goes back to watching from its place once it has used up a return
    // node.
    if (st->net && st->net->netType == kAiPathNetHide) st->state = kAiPathFace;
  } else {
    // The link back to the node just left is avoided, so the vehicle turns round only where that
    // is the sole way on.
    setLinkOrStrand(st, chooseLink(next, next->IndexOfLink(old), driver));
  }
}

// Puts a temporary node at the vehicle's place in front of the path, so that a later patrol comes
// back through it. The caller passes the node it should lead to: the current one to lengthen the
// trail, or another to replace the current one.
void pushReturnNode(CQAiPathState* st, CQAiPathDriver* driver, CQAiPathNode* toward) {
  if (!st->current || !toward) return;
  const QVec3 here = driver->Position();
  const QVec3 off = flatOffset(st->current->position, here);
  const float y = here.y - st->current->position.y;
  // 400 is 20 squared: within 20 units of the current node, height included, a further node would
  // add nothing to the trail.
  if (off.x * off.x + y * y + off.z * off.z < 400.0f) return;
  auto* node = new CQAiPathNode(-1, here);
  node->links[0] = toward;
  node->linkRecords[0] = new CQAiPathLink;
  // Reads the current node's position, so it has to come before dropTemporary, which may free that
  // node.
  AiPathApproachVector(node->linkRecords[0], &node->position, &st->current->position, 10.0f);
  // A temporary current node that the new one does not lead back to would
  // be lost: free it.
  dropTemporary(st->current, toward);
  st->current = node;
  st->link = 0;
  st->stranded = false;
  // Pursuit waits for this time, so it adds at most about one node a second.
  st->tempNodeTime = driver->Now() + 1.0f;
}

struct Bearing {
  float r2;  // squared horizontal distance
  float dist;
  float c;  // d . heading
  float s;  // d x heading, signed
};

// With heading (0, 0, 1) and a point straight along +x, c is 0 and s is -1. A point right at the
// vehicle gives 0 for both and counts as neither ahead nor behind.
Bearing bearingTo(CQAiPathDriver* driver, const QVec3& point) {
  QVec3 d = flatOffset(driver->Position(), point);
  Bearing b{};
  b.r2 = d.x * d.x + d.z * d.z;
  b.dist = std::sqrt(b.r2);
  if (b.dist > 0.0f) d = {d.x / b.dist, 0.0f, d.z / b.dist};
  const QVec3 h = driver->Heading();
  b.c = d.x * h.x + d.z * h.z;
  b.s = d.z * h.x - d.x * h.z;
  return b;
}

// Behind the vehicle the sine shrinks again toward zero, so a point almost straight behind would
// hardly turn it; the full turn on the sine's side is used instead.
float turnToward(const Bearing& b, bool ahead) { return ahead ? b.s : (b.s >= 0.0f ? 1.0f : -1.0f); }

// Decides when the current weapon starts and, for a beam, when it stops. The one timer serves
// both: a beam burns for at most the refire delay and then rests for the same delay, while other
// weapons just wait it out between shots.
void fireControl(CQAiPathState*, CQAiPathDriver* driver, const CQAiPathTarget& target, float r2, float c) {
  CQAiPathWeapon* w = driver->CurrentWeapon();
  if (!w) return;
  const float now = driver->Now();
  if (w->firing && (w->typeFlags & kAiPathWeaponBeam)) {
    // The beam goes on only while its time lasts and the target stays active, in range and within
    // about 41 degrees of the nose.
    if (!passed(now, w->timer) && c >= 0.75f && r2 <= w->maxRange2 && target.active) return;
    w->firing = false;
    w->timer = now + w->refireDelay;
    return;
  }
  if (!target.active) return;
  if (!passed(now, w->timer) || !(c > 0.75f)) return;
  if (r2 < w->maxRange2 && r2 > w->minRange2) {
    w->firing = true;
    w->timer = now + w->refireDelay;
    if (w->typeFlags & kAiPathWeaponBeam)
      driver->StartBeam();
    else if (w->typeFlags & kAiPathWeaponLockOn)
      driver->LockOn(target.aimPoint, target.velocity);
    else
      driver->ClearLock();
  }
}

// Starts a pursuit when a target in sight is inside the attack radius. During patrol dwellEnd is
// the end of the pause after the last pursuit, so nothing starts before it; a vehicle without a
// current weapon never pursues.
void pursuitCheck(CQAiPathState* st, CQAiPathDriver* driver, const CQAiPathTarget& target) {
  CQAiPathWeapon* w = driver->CurrentWeapon();
  const float now = driver->Now();
  if (!w || !passed(now, st->dwellEnd)) return;
  const QVec3 a = driver->Centroid();
  const float d2 = sq(a.x - target.centroid.x) + sq(a.y - target.centroid.y) + sq(a.z - target.centroid.z);
  if (!(d2 < st->attackRadius2) || !target.inSight) return;
  st->state = kAiPathPursue;
  w->timer = now;
  // The return leads to the node the vehicle was heading for, not the one behind it. It must be
  // looked up before pushReturnNode, which replaces the current node and may free it.
  CQAiPathNode* toward = st->current ? st->current->LinkedNode(st->link) : nullptr;
  if (!toward) toward = st->current;
  pushReturnNode(st, driver, toward);
  // The return range is measured from here, so the pursuit is tied to the patrol route and not to
  // where it began.
  if (toward) st->patrolPosition = toward->position;
  st->dwellEnd = now + st->attackDwell;
}

void patrolStep(CQAiPathState* st, CQAiPathDriver* driver) {
  if (!st->current) return;
  const QVec3 here = driver->Position();
  const QVec3 v = driver->Velocity();
  // Looks ahead by 0.7143 of the velocity, so at 20 units a second it probes about 14 units in
  // front.
  const QVec3 ahead{here.x + 0.7143f * v.x, here.y + 0.7143f * v.y, here.z + 0.7143f * v.z};
  const bool blocked = driver->BouncedOrHitWall() || driver->ProbeBlocked(here, ahead);
  if (blocked) {
    // A blocked way gives up the node it leads to: the path moves on, and the vehicle turns on the
    // spot toward the following node in the wait state before it drives again.
    advance(st, driver);
    driver->SetThrottle(0.0f);
    driver->SetTurn(0.0f);
    if (st->stranded) return;
    if (CQAiPathNode* next = st->current->LinkedNode(st->link)) {
      QVec3 d = flatOffset(here, next->position);
      const float length = horizontalLength(d);
      if (length > 0.0f) d = {d.x / length, 0.0f, d.z / length};
      driver->RequestHeading(d);
    }
    st->state = kAiPathWait;
    return;
  }
  // At most one extra round: a node behind after advancing turns on the spot.
  for (int round = 0; round < 2; ++round) {
    CQAiPathNode* next = st->current->LinkedNode(st->link);
    if (st->stranded || !next) {
      st->stranded = true;
      driver->SetThrottle(0.0f);
      driver->SetTurn(0.0f);
      return;
    }
    const Bearing b = bearingTo(driver, next->position);
    if (b.c < 0.0f) {
      // Once the vehicle has steered at a node, finding it behind means it was driven past, so it
      // counts as reached. Without that flag the node was behind from the start and has to be
      // turned to.
      if (st->steering && round == 0) {
        advance(st, driver);
        st->steering = false;
        continue;
      }
      driver->SetThrottle(0.0f);
      driver->SetTurn(turnToward(b, false));
    } else {
      // Slows down for sharp turns but keeps at least a quarter: a sine of 0.4 gives 0.6, and 0.9
      // gives 0.25.
      driver->SetThrottle(std::fmax(1.0f - std::fabs(b.s), 0.25f));
      driver->SetTurn(b.s);
      st->steering = true;
    }
    if (b.dist < 10.0f) advance(st, driver);
    return;
  }
}

void pursuitStep(CQAiPathState* st, CQAiPathDriver* driver, const CQAiPathTarget& target) {
  const float now = driver->Now();
  // Lengthens the trail behind the chase: each new node leads to the previous one, so the way back
  // retraces the chase from its latest point.
  if (passed(now, st->tempNodeTime)) pushReturnNode(st, driver, st->current);
  const Bearing b = bearingTo(driver, target.position);
  if (b.c > 0.0f) {
    driver->SetTurn(b.s);
    // With a pursuit range of 50 to 150, the vehicle drives forward at 200, stands at 100 and
    // backs away at 30.
    driver->SetThrottle(b.r2 > st->pursuitFar2 ? 1.0f : (b.r2 < st->pursuitNear2 ? -1.0f : 0.0f));
  } else {
    driver->SetTurn(turnToward(b, false));
    driver->SetThrottle(0.0f);
  }
  driver->SetAimPoint(target.aimPoint);
  fireControl(st, driver, target, b.r2, b.c);

  const QVec3 here = driver->Position();
  const float home2 = sq(here.x - st->patrolPosition.x) + sq(here.y - st->patrolPosition.y) +
                      sq(here.z - st->patrolPosition.z);
  // The chase ends as soon as its time is up, the target is inactive, the vehicle is too far from
  // its route or its health falls below 0.8.
  const bool goOn = !passed(now, st->dwellEnd) && target.active && home2 <= st->returnRange2 &&
                    driver->HealthFraction() >= 0.8f;
  if (goOn) return;
  pushReturnNode(st, driver, st->current);
  st->state = kAiPathPatrol;
  // The return node may well lie behind; with steering still set, patrolStep would take it as
  // passed and skip it.
  st->steering = false;
  // The same timer now holds off the next pursuit.
  st->dwellEnd = now + st->notPursuitDwell;
}

// Turns toward the target; answers its bearing.
Bearing faceTarget(CQAiPathDriver* driver, const CQAiPathTarget& target) {
  const Bearing b = bearingTo(driver, target.position);
  driver->SetTurn(turnToward(b, b.c > 0.0f));
  driver->SetAimPoint(target.aimPoint);
  return b;
}

}  // namespace

int32_t AiPathInitialState(const CQAiPathNet* net) {
  if (!net) return kAiPathPatrol;
  if (net->netType == kAiPathNetHide) return kAiPathFace;
  if (net->netType == kAiPathNetFire) return kAiPathStandFire;
  return kAiPathPatrol;
}

void AiPathStateBegin(CQAiPathState* st, CQAiPathNet* net, CQAiPathNode* node) {
  if (!st) return;
  // Frees the temporary nodes of an earlier path before its pointers are overwritten, so the state
  // must already be a valid one, if only an empty one.
  AiPathStateClear(st);
  st->net = net;
  if (!net) return;
  st->current = node ? node : net->firstNode;
  st->state = AiPathInitialState(net);
  st->attackDwell = net->attackDwell;
  st->notPursuitDwell = net->notPursuitDwell;
  // Ranges are squared once here so that the steps can compare squared distances without a root.
  st->attackRadius2 = sq(net->attackRadius);
  st->pursuitFar2 = sq(net->pursuitFar);
  st->pursuitNear2 = sq(net->pursuitNear);
  st->returnRange2 = sq(net->returnRange);
  st->activateRange2 = sq(net->activateRadius);
  st->link = 0;
  st->stranded = false;
  if (st->current) {
    int32_t slot = existingSlot(st->current, 0);
    setLinkOrStrand(st, slot);
    st->patrolPosition = st->current->position;
  }
}

void AiPathStateClear(CQAiPathState* st) {
  if (!st) return;
  // Temporary nodes belong to the state and lie in front of the net's own nodes, so the walk frees
  // them and stops at the first node the net owns. That test reads the net's node, which must
  // therefore still exist.
  while (st->current && st->current->IsTemporary()) {
    CQAiPathNode* next = st->current->LinkedNode(0);
    delete st->current;
    st->current = next;
  }
  *st = CQAiPathState{};
}

// Not a plain getter: it throws away the trail back and answers the net node it led to.
CQAiPathNode* AiPathCurrentNode(CQAiPathState* st) {
  if (!st) return nullptr;
  bool dropped = false;
  while (st->current && st->current->IsTemporary()) {
    CQAiPathNode* next = st->current->LinkedNode(0);
    delete st->current;
    st->current = next;
    dropped = true;
  }
  // The old link belonged to a freed node, so a new one is picked; with nothing dropped, the link
  // already chosen stays.
  if (dropped && st->current) {
    const int32_t slot = existingSlot(st->current, 0);
    setLinkOrStrand(st, slot);
  }
  return st->current;
}

// Runs one step of the current state; a change of state takes effect at the next call. Patrol,
// face and wait all end with pursuitCheck, so a target can also interrupt a turn on the spot,
// while a standing shooter never leaves its place to chase.
void AiPathFollow(CQAiPathState* st, CQAiPathDriver* driver, const CQAiPathTarget& target) {
  if (!st || !driver || !st->current) return;
  switch (st->state) {
    case kAiPathPatrol:
      patrolStep(st, driver);
      pursuitCheck(st, driver, target);
      break;
    case kAiPathPursue:
      pursuitStep(st, driver, target);
      break;
    case kAiPathFace:
      faceTarget(driver, target);
      driver->SetThrottle(0.0f);
      pursuitCheck(st, driver, target);
      break;
    case kAiPathStandFire: {
      const Bearing b = faceTarget(driver, target);
      fireControl(st, driver, target, b.r2, b.c);
      break;
    }
    case kAiPathWait:
      driver->SetTurn(0.0f);
      if (driver->HeadingRequestDone()) st->state = kAiPathPatrol;
      pursuitCheck(st, driver, target);
      break;
    default:
      st->state = kAiPathPatrol;
      break;
  }
}
