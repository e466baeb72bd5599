/*
 * Works out where every unit of an instant-action mission stands and which net it follows, then
 * prints the result as record and net text. MakeLayout fills a Layout in which a unit points at
 * its net only by number, so the id given to a unit and the id given to its Net must stay equal.
 * AivText puts a heading over RecordsText, which prints the units, while NetText prints one net at
 * a time. The placement, naming and printing helpers hold no state, and the campaign layouts build
 * on several of them.
 */
#include "battle_layout.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "world_shape.h"

namespace battle {

namespace {

Point onGround(float x, float z, int database) { return OnGround(x, z, database); }
std::string num(double v) { return Number(v); }
std::string position(const Point& p) { return Position(p); }
Net loopAround(int id, const Point& centre, float radius, int database) { return LoopAround(id, centre, radius, database); }

// A march from a start onto the pad and back: start, halfway, the pad's edge.
Net marchToPad(int id, const Point& start, int database) {
  // The pad's edge is taken as a tenth of the start's offset from the arena's centre, so each
  // walker stops on its own side of the pad. A start 188 west and 252 north of the centre ends
  // about 19 west and 25 north. Heights are looked up anew for the two computed nodes, while the
  // start keeps the one it came with.
  Net n;
  n.id = id;
  const float px = worldshape::kArenaX + 0.1f * (start.x - worldshape::kArenaX);
  const float pz = worldshape::kArenaZ + 0.1f * (start.z - worldshape::kArenaZ);
  n.nodes.push_back(start);
  n.nodes.push_back(onGround((start.x + px) / 2, (start.z + pz) / 2, database));
  n.nodes.push_back(onGround(px, pz, database));
  return n;
}

// Each text carries its own "\n; " because it lands inside AivText's heading: without the
// semicolon the second line would no longer be a comment.
const char* MissionText(Mission m) {
  switch (m) {
    case kAttack:
      return "the attack: the enemies (team 2) guard the pad the player and the\n; lancemates (team 1) must take";
    case kDefend:
      return "the defence: the enemies (team 2) march from the far rim onto the pad\n; the player and the lancemates "
             "(team 1) hold";
    default:
      return "the battle: the lancemates (team 1) and the enemies (team 2) meet\n; across the arena";
  }
}

}  // namespace

Point OnGround(float x, float z, int database) { return {x, worldshape::height(x, z, database), z}; }

Net LoopAround(int id, const Point& centre, float radius, int database) {
  Net n;
  n.id = id;
  for (int i = 0; i < 3; ++i) {
    // The step is a third of a full turn in radians. With radius 30 the nodes lie at (0, +30),
    // (+26, -15) and (-26, -15) from the centre, each at its own ground height.
    const float a = static_cast<float>(i) * 2.0943951f;
    n.nodes.push_back(OnGround(centre.x + radius * std::sin(a), centre.z + radius * std::cos(a), database));
  }
  return n;
}

std::string Number(double v) {
  char s[32];
  std::snprintf(s, sizeof s, "%.1f", v);
  return s;
}

std::string Position(const Point& p) {
  char s[96];
  std::snprintf(s, sizeof s, "(%.1f %.1f %.1f)", p.x, p.y, p.z);
  return s;
}

// The pools keep listing order and point into the caller's vector, which must outlive them
// unchanged. They are appended to, not cleared, so pass them in empty. A weight class outside 0 to
// 3 is passed over. Success means no pool is empty, which callers rely on when they take an index
// modulo the pool's size.
bool ByWeightClass(const std::vector<catalogue::ListedChassis>& chassis,
                   std::vector<const catalogue::ListedChassis*> pools[4], std::string* why) {
  for (const catalogue::ListedChassis& c : chassis)
    if (c.weightClass >= 0 && c.weightClass < 4) pools[c.weightClass].push_back(&c);
  for (int k = 0; k < 4; ++k)
    if (pools[k].empty()) {
      *why = "the listing has no chassis of weight class " + std::to_string(k);
      return false;
    }
  return true;
}

std::string NetName(int id) {
  char s[16];
  std::snprintf(s, sizeof s, "net_%02d", id);
  return s;
}

int MissionOfName(const char* name) {
  // The length test comes before name[2] is read. The digit is the Mission value itself, so "ia2"
  // gives 2, kAttack.
  if (!name || std::strlen(name) != 3 || std::strncmp(name, "ia", 2) != 0 || name[2] < '1' || name[2] > '3') return 0;
  return name[2] - '0';
}

Point PlayerStart(int database, Mission mission) {
  // South of the pad facing north (-z): at the rim to attack, on the pad's
  // edge to defend it, between the two for the battle.
  const float back = mission == kAttack ? 280.0f : mission == kDefend ? 40.0f : 200.0f;
  return onGround(worldshape::kArenaX, worldshape::kArenaZ + back, database);
}

// Builds into a local Layout and hands it over only at the end, so a failure leaves *out untouched
// and sets *why. A mission that is neither attack nor defence is laid out as the battle.
bool MakeLayout(const std::vector<catalogue::ListedChassis>& chassis, Layout* out, std::string* why, int database,
                Mission mission) {
  Layout l;
  const float cx = worldshape::kArenaX, cz = worldshape::kArenaZ;
  const Point start = PlayerStart(database, mission);
  const catalogue::ListedChassis* player = nullptr;
  for (const catalogue::ListedChassis& c : chassis)
    if (c.id == kPlayerChassis) player = &c;
  if (!player) {
    *why = "the listing has no chassis " + std::to_string(kPlayerChassis) + " for the player";
    return false;
  }
  // Both start records have no chassis and net 0, and RecordsText leaves the AI groups out for an
  // empty chassis.
  l.units.push_back({"player", "", 1, 0, start, 0.0f});
  l.units.push_back({"stealth", "", 0, 0, start, 0.0f});
  // The lancemates beside the player, one net each, all of the player's chassis.
  for (int i = 0; i < kAllies; ++i) {
    // The offsets are -60, 0 and +60 across and 30 south of the player, so the middle lancemate
    // stands right behind.
    const Point at = onGround(cx + static_cast<float>(i - 1) * 60.0f, start.z + 30.0f, database);
    const int net = 1 + i;
    l.units.push_back({player->name + "_ally" + std::to_string(i + 1), player->name, 1, net, at, 0.0f});
    l.nets.push_back(loopAround(net, at, 30.0f, database));
  }
  // The enemies: every weight class, light to assault, then again.
  std::vector<const catalogue::ListedChassis*> byClass[4];
  if (!ByWeightClass(chassis, byClass, why)) return false;
  for (int i = 0; i < kEnemies; ++i) {
    const auto& pool = byClass[i % 4];
    // With six enemies the classes run 0, 1, 2, 3, 0, 1. The second round asks for entry 1 of its
    // pool, which wraps to entry 0 when the class has a single chassis.
    const catalogue::ListedChassis* c = pool[static_cast<size_t>(i / 4) % pool.size()];
    // Spreads the enemies evenly from -0.9 to 0.9 radians in steps of 0.36. The divisor is
    // kEnemies - 1, so the count must stay above one.
    const float a = -0.9f + 1.8f * static_cast<float>(i) / (kEnemies - 1);
    // Enemy nets take 10 to 15, clear of the lancemates' 1 to 3.
    const int net = 10 + i;
    Point at{};
    if (mission == kAttack) {
      // A ring around the pad, each guarding a short loop.
      const float ring = 2.0f * 3.1415927f * static_cast<float>(i) / kEnemies;
      // The ring's centre is 60 north of the pad's, so the first enemy stands 30 south of the
      // pad's centre and the fourth 150 north of it.
      at = onGround(cx + 90.0f * std::sin(ring), cz - 60.0f + 90.0f * std::cos(ring), database);
      l.nets.push_back(loopAround(net, at, 20.0f, database));
    } else if (mission == kDefend) {
      // A line along the northern rim, each marching onto the pad.
      at = onGround(cx + 240.0f * std::sin(a), cz - 280.0f * std::cos(a * 0.5f), database);
      l.nets.push_back(marchToPad(net, at, database));
    } else {
      // A shallow arc bowed towards the player: the outer enemies stand about 175 north of the
      // centre, the middle ones about 161.
      at = onGround(cx + 220.0f * std::sin(a), cz - 200.0f + 40.0f * std::cos(a), database);
      l.nets.push_back(loopAround(net, at, 40.0f, database));
    }
    l.units.push_back({c->name + "_e" + std::to_string(i + 1), c->name, 2, net, at, 180.0f});
  }
  // Checked on finished names, since the suffix counts too: "_ally1" leaves 13 characters for the
  // chassis name, "_e1" leaves 16.
  for (const Unit& u : l.units)
    if (u.name.size() > kRecordNameLimit) {
      *why = "the record name " + u.name + " is longer than " + std::to_string(kRecordNameLimit) + " characters";
      return false;
    }
  *out = std::move(l);
  return true;
}

// A record reads name, then net, position, heading and team in brackets. The groups after the team
// are written just for units with a chassis.
std::string RecordsText(const Layout& layout) {
  std::string s = "(\n";
  for (const Unit& u : layout.units) {
    s.append("  ").append(u.name).append(" (").append(std::to_string(u.net)).append(" ").append(position(u.at));
    s.append(" ").append(num(u.heading)).append(" ").append(std::to_string(u.team));
    if (!u.chassis.empty()) {
      // Activation, may leave the net, leave-net, leash, approach and
      // minimum ranges, then the three tail values.
      s.append(" params (").append(num(kActivationRange)).append(" 1");
      // With the present constants the group comes out as "params (900.0 1 900.0 900.0 300.0 40.0
      // 200.0 2.0 1.0)"; the order carries the meaning.
      for (double v : {kActivationRange, kActivationRange, 300.0f, 40.0f, kParamsTail[0], kParamsTail[1], kParamsTail[2]})
        s.append(" ").append(num(v));
      s.append(")");
      // canConfigure is printed inside the pilot group, so it has no effect on a unit without a
      // pilot.
      if (!u.pilot.empty()) {
        // Said either way: a record that does not say may be configurable.
        s.append(" pilot (").append(u.pilot).append(u.canConfigure ? " can_configure 1)" : " can_configure 0)");
      }
      // The configuration index of the chassis's definition; the first
      // goes unsaid.
      if (u.config != 0) s.append(" p10 (1.0 ").append(std::to_string(u.config)).append(")");
      s.append(" p12 (").append(u.chassis).append(" 0 0)");
    }
    s += ")\n";
  }
  s += ")\n";
  return s;
}

std::string AivText(const Layout& layout, int database, Mission mission) {
  return "; The instant-action mission ia" + std::to_string(static_cast<int>(mission)) + " on c" +
         std::to_string(database) + ", " + MissionText(mission) +
         ":\n; the player's and the observer's start, then the AI records with their nets.\n" + RecordsText(layout);
}

std::string NetText(const Net& net) {
  std::string s = "(version (";
  s.append(std::to_string(kNetVersion)).append(") name (").append(NetName(net.id)).append(")\n");
  const size_t n = net.nodes.size();
  for (size_t i = 0; i < n; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "node_%02zu", i);
    s.append("  ").append(name).append(" (").append(std::to_string(i)).append(" ").append(position(net.nodes[i]));
    // The modulo closes the loop: three nodes link to 1, 2 and 0. A march therefore goes from the
    // pad straight back to its start. A net without nodes skips the loop, so n is not zero here.
    s.append(" (").append(std::to_string((i + 1) % n)).append("))\n");
  }
  s += ")\n";
  return s;
}

}  // namespace battle
