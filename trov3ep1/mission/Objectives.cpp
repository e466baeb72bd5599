/*
 * Builds a mission's objectives from parsed data lists, tests them against the game, and announces
 * and pays out their results. Reading runs from ObjectivesRead through ObjectiveGroupRead and
 * readPairs to ObjectiveRead, where readKind makes the object and readCommon adds the shared
 * settings; an obj_list goes through readPairs again, so lists nest. While a mission runs,
 * CQObjectiveList::Evaluate tests the fail children and then the goal children, and a leaf whose
 * condition holds goes through TestLeaf to SetStatus, which plays sounds, prints, gives salvage
 * and sets valves. All game state comes through MissionServices(). Lists own their children, so
 * freeing a group frees its whole tree, and CQObjectiveSets owns the groups of every set added to
 * it.
 */
#include "Objectives.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "GameState.h"
#include "Inventory.h"
#include "MissionServices.h"
#include "TrovCommands.h"
#include "TrovLib.h"
#include "Valve.h"
#include "Vehicle.h"
#include "Waynet.h"
#include "gcls.h"
#include "qin.h"
#include "qloc.h"
#include "qrdr.h"
#include "qsnd.h"

namespace {

constexpr int kMsgOp = 512;
constexpr int kMsgCompleted = 611;
constexpr int kMsgSalvaged = 612;
constexpr int kMsgFailed = 613;
constexpr int kMsgDestroyName = 3552;
constexpr int kMsgPrimary = 365;
constexpr int kMsgSecondary = 366;
constexpr int kMsgFinal = 3843;
constexpr int kMsgFailActions = 3844;
constexpr int kMsgDestroyWave = 609;
constexpr int kMsgDestroyAll = 610;
constexpr int kMsgDestroyProgression = 3505;
constexpr int kMsgDefendBase = 3513;
constexpr float kMessageSeconds = 5.0f;
constexpr int kNodeListAll = 6;
// Weapon indexes from 0 to 55 are accepted by weapon_fire and weapon_select; others yield no
// objective.
constexpr int kWeaponIndexes = 56;
// Cosine of the widest angle that still counts as facing the target: 0.98 is about 11.5 degrees to
// either side.
constexpr float kFacingDot = 0.98f;

// Indexed by the value of QObjectiveKind, so the order must follow the enum. readKind compares
// against its own string literals, so a new kind has to be added in both places.
const char* const kKindNames[kObjectiveKinds] = {
    "destroy_entity", "node_change",    "reach_area",   "reach_velocity", "aim_at_object",
    "target_object",  "time_limit",     "valve_change", "view_object",    "face_object",
    "heat_warning",   "User_Command",   "joystick_press", "key_press",    "mouse_press",
    "obj_list",       "weapon_fire",    "weapon_select",  "weapon_group_select",
};

// Keys every objective may carry besides its kind's own parameters.
const char* const kCommonKeys[] = {"desc",    "salvage", "cond_salvage", "sound",    "fail_sound",
                                   "visible", "silent",  "persist",      "set_valve", "nav"};

// The copy comes from strdup, so its owner releases it with free, not delete. Null stays null.
char* copyText(const char* s) { return s ? strdup(s) : nullptr; }

// The list size counts slot 0, which holds no element. A list of size 1 is therefore valid but
// empty.
bool isList(const QRdrNode* n) { return n && n->type == kQRdrList && n->value.list && qRdrListSize(n) >= 1; }
// One more than the number of elements, or 0 for anything that is not a list. Callers loop from 1
// to n - 1, so both cases run no iterations.
int items(const QRdrNode* n) { return isList(n) ? qRdrListSize(n) : 0; }

// The value after key in the objective's own list (nested lists are not
// entered, so a child's keys never become its parent's).
QRdrNode* own(QRdrNode* list, const char* key) { return qRdrFindKeyAt(list, key, 1); }

// A list value's first element; null for a bare value or an empty list.
QRdrNode* listFirst(QRdrNode* value) { return items(value) > 1 ? &value->value.list[1] : nullptr; }

// Writes *out just when the first element is an integer; otherwise the caller's default stays.
bool listInt(QRdrNode* value, int32_t* out) {
  QRdrNode* f = listFirst(value);
  if (!f || f->type != kQRdrInt) return false;
  *out = f->value.i;
  return true;
}

const char* listString(QRdrNode* value) {
  QRdrNode* f = listFirst(value);
  return f && f->type == kQRdrString ? f->value.s : nullptr;
}

// A bare string or a list whose first element is one.
const char* anyString(QRdrNode* value) {
  const char* s = nullptr;
  return qRdrNodeString(value, &s) ? s : nullptr;
}

// A node path: the first name among all nodes, each further one below the
// node found so far; null when any is missing.
gwNode* nodePath(QRdrNode* value) {
  if (!value) return nullptr;
  if (value->type == kQRdrString) return gwListFindByName(kNodeListAll, value->value.s);
  // A size below 2 means no name is present. For a list of "base" and "door", n is 3: "base" is
  // looked up among all nodes, then "door" below it.
  int n = items(value);
  if (n < 2) return nullptr;
  gwNode* node = nullptr;
  for (int i = 1; i < n; ++i) {
    QRdrNode* e = &value->value.list[i];
    if (e->type != kQRdrString) return nullptr;
    node = i == 1 ? gwListFindByName(kNodeListAll, e->value.s) : gwNodeFindSubNode(node, e->value.s);
    if (!node) return nullptr;
  }
  return node;
}

// A missing node counts as inactive, so conditions that want an inactive node hold for null.
bool nodeActive(gwNode* node) { return node && (node->flags & kGwNodeActive) != 0; }

// Just the exact word "active" asks for an active node; a missing state or another word asks for
// an inactive one.
bool wantsActive(QRdrNode* list) {
  const char* s = anyString(own(list, "state"));
  return s && std::strcmp(s, "active") == 0;
}

CQNavPoint* findNav(const char* label) {
  CQWaynet* w = MissionServices().Waynet();
  return w && label ? w->FindNavByName(label) : nullptr;
}

QSound* findSound(QRdrNode* value) {
  const char* s = anyString(value);
  return s ? MissionServices().FindSound(s) : nullptr;
}

// The horizontal unit direction of v; false when it has no horizontal length.
bool flatUnit(QVec3 v, QVec3* out) {
  float l = std::sqrt(v.x * v.x + v.z * v.z);
  // Written as a negated comparison so that a NaN length is refused along with zero, before the
  // division.
  if (!(l > 0.0f)) return false;
  *out = QVec3{v.x / l, 0.0f, v.z / l};
  return true;
}

// ---- the kinds ----

class CQDestroyObjective : public CQEntityObjective {
 public:
  QObjectiveKind Kind() const override { return QObjectiveKind::DestroyEntity; }
  bool Test() override {
    if (decided) return true;
    ResolveTarget();
    // The state is compared with the wanted value rather than tested for zero, and a target that
    // still exists is judged here before everFound is looked at.
    if (target) return TestLeaf(MissionServices().TargetableEnabled(target) == value);
    // Gone after it was seen: destroyed. Never seen: the name is wrong or
    // the object comes later; it stays open.
    if (everFound) return TestLeaf(true);
    // Test runs over and over while the objective is open, so the flag keeps the message to one
    // line per objective.
    if (!missingLogged) {
      missingLogged = 1;
      std::fprintf(stderr, "objective: no object \"%s\" in the mission yet; its destroy objective stays open\n",
                   targetName ? targetName : "");
    }
    return false;
  }
};

class CQNodeChangeObjective : public CQObjective {
 public:
  QObjectiveKind Kind() const override { return QObjectiveKind::NodeChange; }
  // A decided objective returns at once. Each leaf does this, so SetStatus and its sounds and
  // rewards do not run again on later tests.
  bool Test() override { return decided || TestLeaf(nodeActive(node) == (wantedActive != 0)); }
  gwNode* node = nullptr;
  uint8_t wantedActive = 0;
};

class CQReachAreaObjective : public CQObjective {
 public:
  QObjectiveKind Kind() const override { return QObjectiveKind::ReachArea; }
  bool Test() override {
    if (decided) return true;
    CQMissionServices& s = MissionServices();
    QVec3 at;
    // Without a player position there is nothing to compare, so the objective stays open instead
    // of failing.
    if (!s.VehiclePosition(s.PlayerVehicle(), &at)) return decided;
    QVec3 c = point;
    if (centre) {
      // The node's position is read on each test, so an area tied to a moving node moves with it.
      if (gwNodeGetWorldPosition(centre, &c) != 0) return decided;
    } else if (centreNav) {
      c = centreNav->position;
    }
    float dx = at.x - c.x, dy = at.y - c.y, dz = at.z - c.z;
    // Squared distances avoid a square root, and height counts too. The border itself is outside:
    // with radius 25, a player 15 off in x and 20 off in z gives 225 + 400 = 625, which is not
    // less than 625.
    return TestLeaf(dx * dx + dy * dy + dz * dz < radiusSquared);
  }
  gwNode* centre = nullptr;
  CQNavPoint* centreNav = nullptr;
  QVec3 point{0, 0, 0};
  float radius = 25.0f;
  // Must stay equal to radius * radius, as Test reads just this one; readKind recomputes it after
  // reading the radius.
  float radiusSquared = 625.0f;
};

class CQReachVelocityObjective : public CQObjective {
 public:
  QObjectiveKind Kind() const override { return QObjectiveKind::ReachVelocity; }
  bool Test() override {
    if (decided) return true;
    CQMissionServices& s = MissionServices();
    CQVehicle* v = s.PlayerVehicle();
    if (!v || !s.VehicleShowsHud(v)) return decided;
    float speed = s.VehicleHudSpeed(v);
    bool holds = false;
    // The case numbers are the positions in the tests table in readKind: GT, GE, EQ, NE, LE, LT.
    // LT, position 5, is handled by the default.
    switch (test) {
      case 0: holds = speed > velocity; break;
      case 1: holds = speed >= velocity; break;
      case 2: holds = speed == velocity; break;
      case 3: holds = speed != velocity; break;
      case 4: holds = speed <= velocity; break;
      default: holds = speed < velocity; break;
    }
    return TestLeaf(holds);
  }
  int32_t test = 1;
  float velocity = 0.0f;
};

class CQAimAtObjective : public CQObjective {
 public:
  QObjectiveKind Kind() const override { return QObjectiveKind::AimAtObject; }
  bool Test() override {
    if (decided) return true;
    gwNode* n = MissionServices().HudAimNode();
    // Walk up while the way up is unique.
    while (n && n != node) n = n->parentCount == 1 && n->parents ? n->parents[0] : nullptr;
    return TestLeaf(n != nullptr && n == node);
  }
  gwNode* node = nullptr;
};

class CQTargetObjective : public CQEntityObjective {
 public:
  QObjectiveKind Kind() const override { return QObjectiveKind::TargetObject; }
  bool Test() override {
    if (decided) return true;
    CQMissionServices& s = MissionServices();
    CQVehicle* v = s.PlayerVehicle();
    if (!v) return decided;
    ResolveTarget();
    int zone = -1;
    CQTargetable* current = s.VehicleTarget(v, &zone);
    // A value of -1 accepts any zone of the target; otherwise the zone reported for the player's
    // lock must match as well.
    return TestLeaf(target && current == target && (value == -1 || zone == value));
  }
};

class CQTimeLimitObjective : public CQObjective {
 public:
  QObjectiveKind Kind() const override { return QObjectiveKind::TimeLimit; }
  // Holds once the clock has gone past the limit, not at the exact second. Under an obj_list's
  // "fails" or the fail group this ends the attempt; among ordinary children it counts as a goal
  // reached.
  bool Test() override { return decided || TestLeaf(MissionServices().Clock() > seconds); }
  float seconds = 0.0f;
};

class CQValveChangeObjective : public CQObjective {
 public:
  QObjectiveKind Kind() const override { return QObjectiveKind::ValveChange; }
  bool Test() override { return decided || TestLeaf(watched && watched->GetValue() == wanted); }
  CQValve* watched = nullptr;
  int32_t wanted = 1;
};

// view_object and face_object: the flat direction to the target against the
// camera's or the vehicle's flat forward direction.
class CQFacingObjective : public CQEntityObjective {
 public:
  explicit CQFacingObjective(bool camera) : camera(camera) {}
  QObjectiveKind Kind() const override { return camera ? QObjectiveKind::ViewObject : QObjectiveKind::FaceObject; }
  bool Test() override {
    if (decided) return true;
    CQMissionServices& s = MissionServices();
    CQVehicle* v = s.PlayerVehicle();
    if (!v) return decided;
    ResolveTarget();
    QVec3 from, to, fwd, dir, look;
    // The target is looked up again before its position is read, so an object that is absent now
    // leaves the objective open until it appears.
    if (!target || !s.VehiclePosition(v, &from) || !s.TargetablePosition(target, &to)) return decided;
    if (!(camera ? s.CameraForward(&fwd) : s.VehicleForward(v, &fwd))) return decided;
    // Height is dropped from both directions, so the target may be far above or below. Directly
    // over or under it no flat direction exists, and the test waits.
    if (!flatUnit(QVec3{to.x - from.x, 0, to.z - from.z}, &dir) || !flatUnit(fwd, &look)) return decided;
    return TestLeaf(dir.x * look.x + dir.z * look.z > kFacingDot);
  }
  bool camera;
};

class CQHeatObjective : public CQObjective {
 public:
  QObjectiveKind Kind() const override { return QObjectiveKind::HeatWarning; }
  bool Test() override {
    if (decided) return true;
    CQMissionServices& s = MissionServices();
    CQVehicle* v = s.PlayerVehicle();
    return v ? TestLeaf(s.VehicleHeatWarning(v) != 0) : decided;
  }
};

class CQUserCommandObjective : public CQObjective {
 public:
  QObjectiveKind Kind() const override { return QObjectiveKind::UserCommand; }
  bool Test() override {
    if (decided) return true;
    CQMissionServices& s = MissionServices();
    bool pressed = false;
    // Any one of the command's bindings is enough. Bit 0 of the state is what counts as pressed;
    // -1 for the key and 0 for the buttons mean no binding.
    if (key >= 0 && (s.KeyState(key) & 1)) pressed = true;
    else if (joyButton != 0 && (s.JoyButtonState(joyButton) & 1)) pressed = true;
    else if (mouseButton != 0 && (s.MouseButtonState(mouseButton) & 1)) pressed = true;
    return TestLeaf(pressed);
  }
  int32_t key = -1, joyButton = 0, mouseButton = 0;
};

class CQButtonObjective : public CQObjective {
 public:
  explicit CQButtonObjective(QObjectiveKind kind) : kind(kind) {}
  QObjectiveKind Kind() const override { return kind; }
  bool Test() override {
    if (decided) return true;
    CQMissionServices& s = MissionServices();
    // The kind chooses which device is asked, and with it how code is to be read: a joystick
    // button, a mouse button or a key code with modifier bits.
    int32_t state = kind == QObjectiveKind::JoystickPress ? s.JoyButtonState(code)
                    : kind == QObjectiveKind::MousePress  ? s.MouseButtonState(code)
                                                          : s.KeyState(code);
    return TestLeaf((state & 1) != 0);
  }
  QObjectiveKind kind;
  int32_t code = 0;
};

class CQWeaponObjective : public CQObjective {
 public:
  explicit CQWeaponObjective(QObjectiveKind kind) : kind(kind) {}
  QObjectiveKind Kind() const override { return kind; }
  bool Test() override {
    if (decided) return true;
    CQMissionServices& s = MissionServices();
    // This kind asks the HUD and is answered before the vehicle check, so it needs no player
    // vehicle here.
    if (kind == QObjectiveKind::WeaponFire) return TestLeaf(s.HudHasWeapon(index));
    CQVehicle* v = s.PlayerVehicle();
    if (!v) return decided;
    int current = kind == QObjectiveKind::WeaponSelect ? s.VehicleCurrentWeapon(v) : s.VehicleCurrentGroup(v);
    return TestLeaf(current == index);
  }
  QObjectiveKind kind;
  // A weapon index for weapon_fire and weapon_select, but a group counted from 0 for
  // weapon_group_select.
  int32_t index = 0;
};

CQObjective* readPairs(QRdrNode* list, CQObjectiveList* into, std::vector<CQObjective*>* to);

// A target with a display name gives its destroy objective "Destroy <name>".
void nameAfterTarget(CQObjective* o, CQTargetable* target) {
  // With no target or an empty display name the text already set stays, which is why newDestroy
  // stores the raw name first.
  const char* shown = target ? MissionServices().TargetableDisplayName(target) : nullptr;
  char buf[512];
  if (shown && *shown && qLocFormat(buf, sizeof buf, kMsgDestroyName, shown) > 0) o->SetText(buf);
}

// The lookup here serves just the text. The objective keeps the name and finds its target later
// through ResolveTarget, so the object need not exist yet.
CQDestroyObjective* newDestroy(const char* name) {
  auto* o = new CQDestroyObjective;
  o->targetName = copyText(name);
  o->SetText(name);
  nameAfterTarget(o, MissionServices().FindTargetable(name));
  return o;
}

// readDestroy relies on this list being complete: a key that readCommon accepts but kCommonKeys
// lacks would be taken for the name of an object to destroy.
bool isCommonKey(const char* s) {
  for (const char* k : kCommonKeys)
    if (std::strcmp(s, k) == 0) return true;
  return false;
}

CQObjective* readDestroy(QRdrNode* list) {
  // Every common key is skipped with its value wherever it stands; the other
  // strings are the names.
  std::vector<const char*> names;
  int n = items(list);
  for (int i = 1; i < n; ++i) {
    QRdrNode* e = &list->value.list[i];
    if (e->type != kQRdrString) continue;
    if (isCommonKey(e->value.s)) {
      // Steps over the key's value, and the loop's own increment steps over the key. From "tank1",
      // "desc", "MSG", "tank2" the names are tank1 and tank2.
      ++i;
      continue;
    }
    names.push_back(e->value.s);
  }
  if (names.empty()) return nullptr;
  // One name gives a plain objective, several give a list with one child each. Either way
  // readCommon applies the shared keys to the object returned here, so with several names they
  // belong to the list, not to the children.
  if (names.size() == 1) return newDestroy(names[0]);
  auto* l = new CQObjectiveList;
  for (const char* name : names) l->children.push_back(newDestroy(name));
  return l;
}

// Takes ownership of o: without an entity name it is deleted and null comes back, so callers can
// pass a fresh object straight in.
CQEntityObjective* withEntity(CQEntityObjective* o, QRdrNode* list) {
  const char* name = anyString(own(list, "entity"));
  if (!name) {
    delete o;
    return nullptr;
  }
  o->targetName = copyText(name);
  return o;
}

// Returns null when the kind is unknown or a needed parameter is missing or unusable. Unknown
// kinds are normal input: readPairs also offers settings such as "desc" or "visible", and they
// drop out here.
CQObjective* readKind(const char* kind, QRdrNode* list) {
  CQMissionServices& s = MissionServices();
  if (std::strcmp(kind, "destroy_entity") == 0) return readDestroy(list);
  if (std::strcmp(kind, "node_change") == 0) {
    gwNode* node = nodePath(own(list, "node"));
    if (!node) return nullptr;
    auto* o = new CQNodeChangeObjective;
    o->node = node;
    o->wantedActive = wantsActive(list);
    return o;
  }
  if (std::strcmp(kind, "reach_area") == 0) {
    auto* o = new CQReachAreaObjective;
    // Read before the centre is chosen, so that the squared radius is right for all three kinds of
    // centre.
    qRdrNodeFloat(own(list, "radius"), &o->radius);
    o->radiusSquared = o->radius * o->radius;
    float p[3];
    // The first centre that resolves wins: a node, then a nav point, then fixed coordinates. If
    // none does, no objective is made.
    if (gwNode* node = nodePath(own(list, "node"))) {
      o->centre = node;
    } else if (CQNavPoint* nav = findNav(anyString(own(list, "nav")))) {
      o->centreNav = nav;
      if (CQWaynet* w = s.Waynet()) w->SetObjectiveNav(nav, true);
    } else if (qRdrNodeFloat3(own(list, "point"), p)) {
      o->point = QVec3{p[0], p[1], p[2]};
    } else {
      delete o;
      return nullptr;
    }
    return o;
  }
  if (std::strcmp(kind, "reach_velocity") == 0) {
    float v;
    if (!qRdrNodeFloat(own(list, "velocity"), &v)) return nullptr;
    auto* o = new CQReachVelocityObjective;
    o->velocity = v;
    static const char* const tests[] = {"GT", "GE", "EQ", "NE", "LE", "LT"};
    // A missing or unknown test name keeps the default 1, GE: the speed must reach the given
    // velocity.
    if (const char* t = anyString(own(list, "test")))
      for (int i = 0; i < 6; ++i)
        if (std::strcmp(t, tests[i]) == 0) o->test = i;
    return o;
  }
  if (std::strcmp(kind, "aim_at_object") == 0) {
    gwNode* node = nodePath(own(list, "node"));
    if (!node) return nullptr;
    auto* o = new CQAimAtObjective;
    o->node = node;
    return o;
  }
  if (std::strcmp(kind, "target_object") == 0) {
    auto* o = withEntity(new CQTargetObjective, list);
    if (o) {
      const char* part = anyString(own(list, "part"));
      o->value = part ? TrovLibFindZone(part) : -1;
    }
    return o;
  }
  if (std::strcmp(kind, "time_limit") == 0) {
    float sec = 0.0f;
    bool found = qRdrNodeFloat(list, &sec);  // a bare number, or the list's first element
    // For "desc", "MSG", 90 the size is 4: i = 1 is a string, so its value at 2 is skipped, and 90
    // is read at i = 3.
    for (int i = 1, n = items(list); !found && i < n; ++i) {
      // The first number among the elements: the common keys may come first.
      QRdrNode* e = &list->value.list[i];
      if (e->type == kQRdrString) {
        ++i;  // a key and its value
        continue;
      }
      found = qRdrNodeFloat(e, &sec) && e->type != kQRdrList;
    }
    if (!found) return nullptr;
    auto* o = new CQTimeLimitObjective;
    o->seconds = sec;
    return o;
  }
  if (std::strcmp(kind, "valve_change") == 0) {
    // set_valve in readCommon uses the same GetOrCreate, so one objective's result can be what
    // another one waits for.
    CQValve* v = CQValve::GetOrCreate(anyString(own(list, "valve")));
    if (!v) return nullptr;
    // In multiplayer the valve is put to 0 as the objective is read, so a value it already held
    // does not complete the objective at once, unless 0 is the wanted value.
    if (s.GameType() == kGameMultiplayer) v->SetValue(0);
    auto* o = new CQValveChangeObjective;
    o->watched = v;
    qRdrNodeInt(own(list, "value"), &o->wanted);
    return o;
  }
  if (std::strcmp(kind, "view_object") == 0) return withEntity(new CQFacingObjective(true), list);
  if (std::strcmp(kind, "face_object") == 0) return withEntity(new CQFacingObjective(false), list);
  if (std::strcmp(kind, "heat_warning") == 0) return new CQHeatObjective;
  if (std::strcmp(kind, "User_Command") == 0) {
    const char* name = listString(own(list, "cmd"));
    int32_t cmd = name ? CommandFindByName(name) : 0;
    if (cmd == 0) return nullptr;
    auto* o = new CQUserCommandObjective;
    // The bindings are copied now; a command bound to something else later does not change an
    // objective already read.
    o->key = qInCmdGetKey(cmd);
    o->joyButton = qInCmdGetJoyButton(cmd);
    o->mouseButton = qInCmdGetMouseButton(cmd);
    // A command bound to nothing could not be pressed, and its objective would stay open for good,
    // so none is made.
    if (o->key < 1 && o->joyButton == 0 && o->mouseButton == 0) {
      delete o;
      return nullptr;
    }
    return o;
  }
  if (std::strcmp(kind, "joystick_press") == 0) {
    int32_t b = 0;
    if (!listInt(own(list, "button"), &b) || b == 0) return nullptr;
    auto* o = new CQButtonObjective(QObjectiveKind::JoystickPress);
    o->code = b;
    return o;
  }
  if (std::strcmp(kind, "key_press") == 0) {
    QRdrNode* keys = own(list, "key");
    int32_t code = 0;
    int n = items(keys);
    // Names are combined into one code. KEY_SHIFT with an ordinary key gives 1024 or'ed with that
    // key's code; other names starting with KEY_ are ignored, and a modifier alone is enough for a
    // valid code.
    for (int i = 1; i < n; ++i) {
      QRdrNode* e = &keys->value.list[i];
      if (e->type != kQRdrString) continue;
      const char* k = e->value.s;
      if (std::strcmp(k, "KEY_CTRL") == 0) code |= 512;
      else if (std::strcmp(k, "KEY_ALT") == 0) code |= 256;
      else if (std::strcmp(k, "KEY_SHIFT") == 0) code |= 1024;
      else if (std::strncmp(k, "KEY_", 4) == 0) continue;
      else if (int32_t c = qInFindKeyByName(k); c > 0) code |= c;
    }
    if (code == 0) return nullptr;
    auto* o = new CQButtonObjective(QObjectiveKind::KeyPress);
    o->code = code;
    return o;
  }
  if (std::strcmp(kind, "mouse_press") == 0) {
    const char* b = listString(own(list, "button"));
    int32_t code = !b                            ? 0
                   : strcasecmp(b, "left") == 0  ? 1
                   : strcasecmp(b, "right") == 0 ? 2
                   : strcasecmp(b, "middle") == 0 ? 3
                                                  : 0;
    if (code == 0) return nullptr;
    auto* o = new CQButtonObjective(QObjectiveKind::MousePress);
    o->code = code;
    return o;
  }
  if (std::strcmp(kind, "obj_list") == 0) {
    auto* l = new CQObjectiveList;
    readPairs(own(list, "list"), l, &l->children);
    // An empty list is refused because Evaluate would find 0 of 0 children done and complete it on
    // the first pass.
    if (l->children.empty()) {
      delete l;
      return nullptr;
    }
    // Read after the check for goals, so a list with just fail conditions is not kept.
    readPairs(own(list, "fails"), l, &l->failChildren);
    qRdrNodeInt(own(list, "goal_count"), &l->goalCount);
    int32_t b = 0;
    if (qRdrNodeBool(own(list, "simultaneous"), &b)) l->simultaneous = b != 0;
    return l;
  }
  bool fire = std::strcmp(kind, "weapon_fire") == 0;
  if (fire || std::strcmp(kind, "weapon_select") == 0) {
    const char* name = listString(own(list, "weapon"));
    int index = name ? TrovLibFindWeapon(name) : -1;
    if (index < 0 || index >= kWeaponIndexes) return nullptr;
    auto* o = new CQWeaponObjective(fire ? QObjectiveKind::WeaponFire : QObjectiveKind::WeaponSelect);
    o->index = index;
    return o;
  }
  if (std::strcmp(kind, "weapon_group_select") == 0) {
    int32_t g = 0;
    // Data counts groups from 1 to 5, while the vehicle's current group is compared from 0: group
    // 3 is stored as index 2.
    if (!listInt(own(list, "group"), &g) || g < 1 || g > 5) return nullptr;
    auto* o = new CQWeaponObjective(QObjectiveKind::WeaponGroupSelect);
    o->index = g - 1;
    return o;
  }
  return nullptr;
}

void readCommon(CQObjective* o, QRdrNode* list) {
  // The text is a name looked up in the localized strings, and it replaces what readKind set, such
  // as a destroy objective's "Destroy" line.
  if (const char* d = anyString(qRdrFindKeyAt(list, "desc", 1))) o->SetText(qLocTextByName(d));
  if (QRdrNode* inv = own(list, "salvage")) {
    delete o->salvage;
    o->salvage = CQInventory::Create(inv);
  }
  QRdrNode* cond = own(list, "cond_salvage");
  for (int i = 1, n = items(cond); i < n; ++i) {
    QRdrNode* e = &cond->value.list[i];
    // Looks for the word node_state followed by a list with a node, a state and a salvage entry.
    // Anything else is passed over one element at a time, and an incomplete entry is dropped
    // without affecting the others.
    if (e->type != kQRdrString || std::strcmp(e->value.s, "node_state") != 0 || i + 1 >= n) continue;
    QRdrNode* entry = &cond->value.list[++i];
    if (!isList(entry)) continue;
    gwNode* node = nodePath(own(entry, "node"));
    QRdrNode* inv = own(entry, "salvage");
    if (!node || !inv) continue;
    CQInventory* items = CQInventory::Create(inv);
    if (!items) continue;
    o->conditionalSalvage.push_back(CQConditionalSalvage{node, static_cast<uint8_t>(wantsActive(entry)), items});
  }
  if (QRdrNode* v = own(list, "sound")) o->sound = findSound(v);
  if (QRdrNode* v = own(list, "fail_sound")) o->failSound = findSound(v);
  int32_t b = 0;
  if (qRdrNodeBool(own(list, "visible"), &b)) o->visible = b != 0;
  if (qRdrNodeBool(own(list, "silent"), &b)) o->silent = b != 0;
  if (const char* p = anyString(own(list, "persist"))) {
    std::free(o->persist);
    o->persist = copyText(p);
  }
  QRdrNode* valve = own(list, "set_valve");
  // Size 3 means two elements, as slot 0 is counted: the valve's name and then the integer it gets
  // when the objective is decided.
  if (items(valve) >= 3 && valve->value.list[1].type == kQRdrString && valve->value.list[2].type == kQRdrInt) {
    o->valve = CQValve::GetOrCreate(valve->value.list[1].value.s);
    o->valveValue = valve->value.list[2].value.i;
  }
  if (const char* nav = anyString(own(list, "nav"))) o->nav = findNav(nav);
}

// Offers every key/value pair of list to ObjectiveRead; the objectives made go to *to.
CQObjective* readPairs(QRdrNode* list, CQObjectiveList*, std::vector<CQObjective*>* to) {
  int n = items(list);
  // Key and value sit next to each other, so the step is 2. With size 5 the pairs start at 1 and
  // 3; with size 4 the last key has no value and is left out.
  for (int i = 1; i + 1 < n; i += 2) {
    if (CQObjective* o = ObjectiveRead(&list->value.list[i])) to->push_back(o);
  }
  return nullptr;
}

const char* messageText(int id) {
  const char* t = qLocText(id);
  return t ? t : "";
}

// A split copy of the text, line by line.
std::vector<std::string> lines(const char* text) {
  std::vector<std::string> out;
  std::string s(text);
  size_t start = 0;
  for (;;) {
    size_t lf = s.find('\n', start);
    // Even an empty text gives one entry, so SetStatus can rely on ls[0]. "A\nB" gives "A" and
    // "B"; a closing newline adds an empty last line.
    out.push_back(s.substr(start, lf == std::string::npos ? std::string::npos : lf - start));
    if (lf == std::string::npos) break;
    start = lf + 1;
  }
  return out;
}

void printSalvage(const CQInventory* inv) {
  // A null inventory prints nothing, so callers need not check.
  for (int i = 0; inv && i < inv->Count(); ++i) {
    char name[128] = "";
    inv->Item(i)->GetName(name, sizeof name);
    char buf[512];
    if (qLocFormat(buf, sizeof buf, kMsgSalvaged, name) > 0) MissionServices().HudPrint(kMessageSeconds, buf);
  }
}

}  // namespace

const char* ObjectiveKindName(QObjectiveKind kind) {
  int i = static_cast<int>(kind);
  return i >= 0 && i < kObjectiveKinds ? kKindNames[i] : nullptr;
}

// ---- CQObjective ----

CQObjective::~CQObjective() {
  // Text, persist name and salvage are owned here. Sounds, nav point and valve are borrowed and
  // must not be deleted.
  std::free(text);
  std::free(persist);
  delete salvage;
  for (CQConditionalSalvage& c : conditionalSalvage) delete c.items;
}

// True means decided, whether it succeeded or failed; callers that count successes must also look
// at failed.
bool CQObjective::Test() { return decided != 0; }

// A condition that holds decides the objective as a success, and one that does not leaves it open.
// Leaves have no failing result here; failures come from Evaluate.
bool CQObjective::TestLeaf(bool holds) {
  if (holds) SetStatus(true, true);
  return decided != 0;
}

void CQObjective::SetText(const char* t) {
  // Copied before the old text is freed, so passing the objective's own text works.
  char* copy = copyText(t);
  std::free(text);
  text = copy;
}

void CQObjective::SetStatus(bool isDecided, bool success) {
  decided = isDecided;
  // Reopening stops here and has no side effects; a list uses this on each pass that does not
  // finish it.
  if (!isDecided) return;
  failed = !success;
  bool award = salvage && success;
  CQMissionServices& s = MissionServices();
  CQVehicle* player = s.PlayerVehicle();
  // The result is already stored at this point, so without a player vehicle the objective still
  // counts as decided, but sounds, messages, salvage and the valve are all left out.
  if (!player) return;
  if (!silent) {
    QSound* q = success ? sound : failSound;
    if (q) s.QueueAnnouncerSound(q, 1);
  }
  if (visible) {
    if (text) {
      std::vector<std::string> ls = lines(text);
      char buf[512];
      if (qLocFormat(buf, sizeof buf, success ? kMsgCompleted : kMsgFailed, ls[0]) > 0) s.HudPrint(kMessageSeconds, buf);
      // Later lines are shown as they are: data text is never a format.
      for (size_t i = 1; i < ls.size(); ++i) s.HudPrint(kMessageSeconds, ls[i].c_str());
    }
    // Printing has to come before the handover below, which deletes the inventories whose names
    // are shown.
    if (award) printSalvage(salvage);
    if (persist) s.CampaignAddPersistentName(persist);
    for (CQConditionalSalvage& c : conditionalSalvage)
      if (nodeActive(c.node) == (c.wantedActive != 0)) printSalvage(c.items);
  }
  if (award) {
    // The inventory is deleted right after this call and the pointer cleared. A child that is
    // reopened and decided again therefore pays its salvage just once.
    s.AddSalvage(salvage);
    delete salvage;
    salvage = nullptr;
  }
  for (CQConditionalSalvage& c : conditionalSalvage) {
    // The node's state at the moment of the decision counts. Each entry is used up whether its
    // condition holds or not, and the list is cleared so the destructor does not delete the items
    // again.
    if (nodeActive(c.node) == (c.wantedActive != 0)) s.AddSalvage(c.items);
    delete c.items;
  }
  conditionalSalvage.clear();
  // The valve is set on success and on failure alike, and for hidden objectives too.
  if (valve) valve->SetValue(valveValue);
  if (visible && s.VehicleShowsHud(player)) s.HudObjectivesBuild();
}

const char* CQObjective::GetDisplayText(bool withNav) {
  static char shared[64];
  // Without a nav point this is the objective's own text, which may be null. With one, the result
  // lies in a static buffer that the next such call overwrites, so it must be used or copied
  // first.
  if (!nav || !withNav) return text;
  char op[64] = "";
  qLocFormat(op, sizeof op, kMsgOp, nav->name ? nav->name : "");
  // A longer joined text is cut to fit the shared buffer.
  std::string joined = text && *text ? std::string(text) + "  " + op : std::string(op);
  size_t n = std::min(joined.size(), sizeof shared - 1);
  std::memcpy(shared, joined.data(), n);
  shared[n] = '\0';
  return shared;
}

// ---- CQObjectiveList ----

CQObjectiveList::~CQObjectiveList() {
  // Children belong to the list, so an objective must not be put into two lists.
  for (CQObjective* c : children) delete c;
  for (CQObjective* c : failChildren) delete c;
}

bool CQObjectiveList::Evaluate(bool playProgressSound) {
  if (decided) return true;
  for (CQObjective* f : failChildren) {
    // Fail conditions are tested first: if one holds in the same pass as the last goal, the list
    // fails.
    if (f->Test()) {
      SetStatus(true, false);
      return true;
    }
  }
  int32_t count = 0;
  for (CQObjective* c : children)
    if (c->Test() && !c->failed) ++count;
  // The progress sound comes just when the count passes its best so far, so a simultaneous list
  // that drops from 2 to 1 and climbs back to 2 stays quiet.
  if (count > bestCount) {
    bestCount = count;
    if (playProgressSound && !silent) {
      CQMissionServices& s = MissionServices();
      if (QSound* q = s.DefaultObjectiveSound()) s.QueueAnnouncerSound(q, 0);
    }
  }
  // A positive goalCount makes some children enough: with 2 of 3 wanted, the list is done at count
  // 2. Otherwise every child must have succeeded.
  bool done = goalCount > 0 ? count >= goalCount : count == static_cast<int32_t>(children.size());
  SetStatus(done, true);
  // Children normally stay decided once met. Reopening them after an unfinished pass means the
  // needed conditions must all hold within one pass.
  if (count > 0 && simultaneous && !decided)
    for (CQObjective* c : children) c->SetStatus(false, true);
  return decided != 0;
}

// ---- CQEntityObjective ----

CQEntityObjective::~CQEntityObjective() { std::free(targetName); }

void CQEntityObjective::ResolveTarget() {
  // A named target is looked up afresh; one given directly (the instant-action
  // vehicles, which live as long as the mission) is kept.
  if (!targetName) return;
  // Becomes null again when the object is gone, while everFound stays set; a destroy objective
  // tells "destroyed" from "not there yet" by the two together.
  target = MissionServices().FindTargetable(targetName);
  if (target) everFound = 1;
}

// ---- reading ----

CQObjective* ObjectiveRead(QRdrNode* pair) {
  // The argument points at a key inside a list, and the caller must make sure its value follows,
  // since pair[1] is read unchecked. The caller owns the result.
  if (!pair || pair[0].type != kQRdrString) return nullptr;
  QRdrNode* list = &pair[1];
  CQObjective* o = readKind(pair[0].value.s, list);
  if (o && isList(list)) readCommon(o, list);
  return o;
}

void ObjectiveGroupRead(const char* key, const char* defaultText, QRdrNode* node, CQObjectiveList** group) {
  QRdrNode* value = qRdrFindKey(node, key);
  if (!isList(value)) return;
  bool made = false;
  // A group that already exists is extended: its children stay, and its text changes just when the
  // data has a "desc".
  if (!*group) {
    *group = new CQObjectiveList;
    (*group)->SetText(defaultText);
    made = true;
  }
  CQObjectiveList* g = *group;
  if (const char* d = anyString(own(value, "desc"))) g->SetText(qLocTextByName(d));
  if (QRdrNode* v = own(value, "sound")) g->sound = findSound(v);
  if (QRdrNode* v = own(value, "fail_sound")) g->failSound = findSound(v);
  int32_t b = 0;
  if (qRdrNodeBool(own(value, "visible"), &b)) g->visible = b == 1;
  if (qRdrNodeBool(own(value, "silent"), &b)) g->silent = b == 1;
  // The settings read above are offered as well, but they are no objective kinds and yield
  // nothing.
  readPairs(value, g, &g->children);
  // A group that has no goals is removed, so that it cannot count as complete with nothing to do.
  // An older group is kept if it has fail children.
  if (g->children.empty() && (made || g->failChildren.empty())) {
    delete g;
    *group = nullptr;
  }
}

bool ObjectivesRead(QRdrNode* node, char** desc, CQObjectiveList** primary, CQObjectiveList** secondary,
                    CQObjectiveList** finalGroup, CQObjectiveList** fail) {
  // The old description is freed before it is replaced, so *desc must be null or come from malloc
  // or strdup.
  if (const char* d = listString(own(node, "desc"))) {
    std::free(*desc);
    *desc = copyText(qLocTextByName(d));
  }
  ObjectiveGroupRead("primary", messageText(kMsgPrimary), node, primary);
  ObjectiveGroupRead("secondary", messageText(kMsgSecondary), node, secondary);
  ObjectiveGroupRead("final", messageText(kMsgFinal), node, finalGroup);
  ObjectiveGroupRead("fail", messageText(kMsgFailActions), node, fail);
  // Must run before goalCount is set below, as it may create the fail group.
  if (MissionServices().GameType() == kGameCampaign) ObjectivesAddFieldBaseGroup(messageText(kMsgFailActions), fail);
  // One fail condition met is enough to complete the fail group; without this, all of them would
  // have to be met.
  if (*fail) (*fail)->goalCount = 1;
  size_t total = 0;
  for (CQObjectiveList* g : {*primary, *secondary, *finalGroup, *fail})
    if (g) total += g->children.size();
  // False means that none of the four groups has a child, whether read just now or present before.
  return total > 0;
}

void ObjectivesAddFieldBaseGroup(const char* failText, CQObjectiveList** fail) {
  CQMissionServices& s = MissionServices();
  auto* l = new CQObjectiveList;
  l->SetText(qLocTextByName("MSG_OBJ_0xA23"));
  for (int i = 1; i <= 3; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "mobilehq_0%d", i);
    CQTargetable* t = s.FindTargetable(name);
    // Just bases that exist and are enabled at this moment are included; later ones are not picked
    // up.
    if (!t || s.TargetableEnabled(t) == 0) continue;
    CQDestroyObjective* d = newDestroy(name);
    // Without a display name newDestroy leaves the raw object name, such as mobilehq_01, as the
    // text, so a localized line takes its place.
    if (!s.TargetableDisplayName(t) || !*s.TargetableDisplayName(t)) d->SetText(qLocTextByName("MSG_OBJ_MFB_DESTROYED"));
    l->children.push_back(d);
  }
  if (l->children.empty()) {
    delete l;
    return;
  }
  if (!*fail) {
    *fail = new CQObjectiveList;
    (*fail)->SetText(failText);
  }
  (*fail)->children.push_back(l);
}

void ObjectivesInstantAction(CQObjectiveList** primary, CQObjectiveList** secondary) {
  CQMissionServices& s = MissionServices();
  int mode = GameInstantActionMode();
  auto* l = new CQObjectiveList;
  char buf[512] = "";
  if (mode == 1) qLocFormat(buf, sizeof buf, kMsgDestroyWave, GameInstantActionWave());
  else if (mode == 2) qLocFormat(buf, sizeof buf, kMsgDestroyProgression, GameInstantActionWave());
  else std::snprintf(buf, sizeof buf, "%s", messageText(mode == 4 ? kMsgDefendBase : kMsgDestroyAll));
  l->SetText(buf);
  CQVehicle* player = s.PlayerVehicle();
  uint32_t enemies = s.VehicleEnemyMask(player);
  for (CQVehicle* v : s.MissionVehicles()) {
    CQTargetable* t = v;
    // Skips the player, vehicles that are not enabled, those on no enemy team and those marked as
    // excluded.
    if (v == player || s.TargetableEnabled(t) == 0 || (s.VehicleTeamMask(v) & enemies) == 0 ||
        s.VehicleExcludedFromObjectives(v))
      continue;
    auto* d = new CQDestroyObjective;
    // The vehicle is given directly and targetName stays unset, so ResolveTarget keeps this
    // pointer instead of looking it up. It must stay valid as long as the objective does.
    d->target = t;
    d->everFound = 1;
    nameAfterTarget(d, t);
    l->children.push_back(d);
  }
  // With no enemies both groups stay as they were, rather than gaining a list that is complete at
  // once.
  if (l->children.empty()) {
    delete l;
    return;
  }
  // Mode 3 makes the destroy list a secondary objective; every other mode makes it primary.
  CQObjectiveList** group = mode == 3 ? secondary : primary;
  if (!*group) *group = new CQObjectiveList;
  (*group)->children.push_back(l);
}

void ObjectivesFree(char** desc, CQObjectiveList** primary, CQObjectiveList** secondary, CQObjectiveList** finalGroup,
                    CQObjectiveList** fail) {
  // Null arguments are skipped, and the callers' pointers are cleared, so a second call does
  // nothing.
  for (CQObjectiveList** g : {primary, secondary, finalGroup, fail}) {
    if (!g) continue;
    delete *g;
    *g = nullptr;
  }
  if (desc) {
    std::free(*desc);
    *desc = nullptr;
  }
}

void ObjectivesRelease(char** desc, CQObjectiveList** primary, CQObjectiveList** secondary,
                       CQObjectiveList** finalGroup, CQObjectiveList** fail) {
  // When this reports true, the pointers are just cleared. GetCurrent hands out pointers that
  // CQObjectiveSets still owns, and freeing them here as well would free them twice.
  if (GameReleaseObjectiveSets()) {
    for (CQObjectiveList** g : {primary, secondary, finalGroup, fail})
      if (g) *g = nullptr;
    if (desc) *desc = nullptr;
    return;
  }
  ObjectivesFree(desc, primary, secondary, finalGroup, fail);
}

bool ObjectiveGroupsVisible(CQObjectiveList* primary, CQObjectiveList*, CQObjectiveList* finalGroup,
                            CQObjectiveList* fail) {
  // A decided group that is hidden makes this false; groups still open do not matter, and the
  // secondary group is ignored.
  for (CQObjectiveList* g : {primary, finalGroup, fail})
    if (g && g->decided && !g->visible) return false;
  return true;
}

// ---- CQObjectiveSets ----

CQObjectiveSets::~CQObjectiveSets() { Clear(); }

int CQObjectiveSets::Add(const CQObjectiveSet& set) {
  // Ownership of the set's text and groups passes to this object, since Clear frees them; the
  // caller must not free them too.
  sets.push_back(set);
  return Count() - 1;
}

void CQObjectiveSets::Clear() {
  for (CQObjectiveSet& s : sets) ObjectivesFree(&s.text, &s.primary, &s.secondary, &s.finalGroup, &s.fail);
  sets.clear();
  // Pointers handed out by GetCurrent or Next are dangling after this.
  current = -1;
}

int CQObjectiveSets::Select(int index) {
  // An index out of range changes nothing, so the returned value tells the caller which set is
  // really current.
  if (index >= 0 && index < Count()) current = index;
  return current;
}

int CQObjectiveSets::GetCurrent(char** text, CQObjectiveList** primary, CQObjectiveList** secondary,
                                CQObjectiveList** finalGroup, CQObjectiveList** fail) {
  // With no current set, -1 included, the groups come back null and *text keeps what the caller
  // had in it.
  if (current < 0 || current >= Count()) {
    *primary = *secondary = *finalGroup = *fail = nullptr;
    return current;
  }
  const CQObjectiveSet& s = sets[static_cast<size_t>(current)];
  *text = s.text;
  *primary = s.primary;
  *secondary = s.secondary;
  *finalGroup = s.finalGroup;
  *fail = s.fail;
  return current;
}

int CQObjectiveSets::Next(char** text, CQObjectiveList** primary, CQObjectiveList** secondary,
                          CQObjectiveList** finalGroup, CQObjectiveList** fail) {
  // Needs a current set to start from. With two sets and Select(0), the first call returns 1 and
  // the second -1; further calls return -1 until Select picks a set again.
  if (current >= 0 && current < Count() - 1) {
    ++current;
    return GetCurrent(text, primary, secondary, finalGroup, fail);
  }
  *text = nullptr;
  *primary = *secondary = *finalGroup = *fail = nullptr;
  // Moving past the end drops the selection but frees nothing; the sets stay until Clear.
  current = -1;
  return -1;
}
