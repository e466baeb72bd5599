#include "battle_layout.h"

#include <cmath>
#include <cstdio>

#include "world_shape.h"

namespace battle {

namespace {

Point onGround(float x, float z) { return {x, worldshape::height(x, z), z}; }

// A float as the readers want it: digits on both sides of the point.
std::string num(double v) {
  char s[32];
  std::snprintf(s, sizeof s, "%.1f", v);
  return s;
}

std::string position(const Point& p) {
  char s[96];
  std::snprintf(s, sizeof s, "(%.1f %.1f %.1f)", p.x, p.y, p.z);
  return s;
}

// A patrol loop of three nodes on a circle around a start.
Net loopAround(int id, const Point& centre, float radius) {
  Net n;
  n.id = id;
  for (int i = 0; i < 3; ++i) {
    const float a = static_cast<float>(i) * 2.0943951f;
    n.nodes.push_back(onGround(centre.x + radius * std::sin(a), centre.z + radius * std::cos(a)));
  }
  return n;
}

}  // namespace

std::string NetName(int id) {
  char s[16];
  std::snprintf(s, sizeof s, "net_%02d", id);
  return s;
}

bool MakeLayout(const std::vector<catalogue::ListedChassis>& chassis, Layout* out, std::string* why) {
  Layout l;
  // The player near the arena's south edge facing north (-z); the enemies
  // across the arena facing back.
  const float cx = worldshape::kArenaX, cz = worldshape::kArenaZ;
  const Point start = onGround(cx, cz + 200.0f);
  const catalogue::ListedChassis* player = nullptr;
  for (const catalogue::ListedChassis& c : chassis)
    if (c.id == kPlayerChassis) player = &c;
  if (!player) {
    *why = "the listing has no chassis " + std::to_string(kPlayerChassis) + " for the player";
    return false;
  }
  l.units.push_back({"player", "", 1, 0, start, 0.0f});
  l.units.push_back({"stealth", "", 0, 0, start, 0.0f});
  // The lancemates beside the player, one net each, all of the player's chassis.
  for (int i = 0; i < kAllies; ++i) {
    const Point at = onGround(cx + static_cast<float>(i - 1) * 60.0f, cz + 230.0f);
    const int net = 1 + i;
    l.units.push_back({player->name + "_ally" + std::to_string(i + 1), player->name, 1, net, at, 0.0f});
    l.nets.push_back(loopAround(net, at, 30.0f));
  }
  // The enemies: every weight class, light to assault, then again.
  std::vector<const catalogue::ListedChassis*> byClass[4];
  for (const catalogue::ListedChassis& c : chassis)
    if (c.weightClass >= 0 && c.weightClass < 4) byClass[c.weightClass].push_back(&c);
  for (int k = 0; k < 4; ++k)
    if (byClass[k].empty()) {
      *why = "the listing has no chassis of weight class " + std::to_string(k);
      return false;
    }
  for (int i = 0; i < kEnemies; ++i) {
    const auto& pool = byClass[i % 4];
    const catalogue::ListedChassis* c = pool[static_cast<size_t>(i / 4) % pool.size()];
    const float a = -0.9f + 1.8f * static_cast<float>(i) / (kEnemies - 1);
    const Point at = onGround(cx + 220.0f * std::sin(a), cz - 200.0f + 40.0f * std::cos(a));
    const int net = 10 + i;
    l.units.push_back({c->name + "_e" + std::to_string(i + 1), c->name, 2, net, at, 180.0f});
    l.nets.push_back(loopAround(net, at, 40.0f));
  }
  for (const Unit& u : l.units)
    if (u.name.size() > kRecordNameLimit) {
      *why = "the record name " + u.name + " is longer than " + std::to_string(kRecordNameLimit) + " characters";
      return false;
    }
  *out = std::move(l);
  return true;
}

std::string AivText(const Layout& layout) {
  std::string s =
      "; The instant-action battle on c1: the player's and the observer's start,\n"
      "; the lancemates (team 1) and the enemies (team 2) with their nets.\n(\n";
  for (const Unit& u : layout.units) {
    s.append("  ").append(u.name).append(" (").append(std::to_string(u.net)).append(" ").append(position(u.at));
    s.append(" ").append(num(u.heading)).append(" ").append(std::to_string(u.team));
    if (!u.chassis.empty()) {
      // Activation, may leave the net, leave-net, leash, approach and
      // minimum ranges, then the three tail values.
      s.append(" params (").append(num(kActivationRange)).append(" 1");
      for (double v : {kActivationRange, kActivationRange, 300.0f, 40.0f, kParamsTail[0], kParamsTail[1], kParamsTail[2]})
        s.append(" ").append(num(v));
      s.append(") p12 (").append(u.chassis).append(" 0 0)");
    }
    s += ")\n";
  }
  s += ")\n";
  return s;
}

std::string NetText(const Net& net) {
  std::string s = "(version (";
  s.append(std::to_string(kNetVersion)).append(") name (").append(NetName(net.id)).append(")\n");
  const size_t n = net.nodes.size();
  for (size_t i = 0; i < n; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "node_%02zu", i);
    s.append("  ").append(name).append(" (").append(std::to_string(i)).append(" ").append(position(net.nodes[i]));
    s.append(" (").append(std::to_string((i + 1) % n)).append("))\n");
  }
  s += ")\n";
  return s;
}

}  // namespace battle
