#include "mp_layout.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "world_shape.h"

namespace mpmap {

namespace {

battle::Point onGround(float x, float z, int database) { return {x, worldshape::height(x, z, database), z}; }

// Heading in degrees from a point toward the arena's centre (0 faces -z).
float headingToCentre(const battle::Point& p) {
  const float dx = worldshape::kArenaX - p.x, dz = worldshape::kArenaZ - p.z;
  float deg = std::atan2(dx, -dz) * 57.29578f;
  if (deg < 0.0f) deg += 360.0f;
  return std::round(deg * 10.0f) / 10.0f;
}

std::string remoteName(int i) { return "remote_" + std::to_string(i); }

}  // namespace

int MapOfName(const char* name) {
  if (!name || std::strlen(name) != 3 || std::strncmp(name, "mp", 2) != 0 || name[2] < '1' || name[2] > '2') return 0;
  return name[2] - '0';
}

std::vector<battle::Unit> Spawns(int database, int map) {
  const float cx = worldshape::kArenaX, cz = worldshape::kArenaZ;
  std::vector<battle::Unit> out;
  // The player's and the observer's starts first, over the pad, as the
  // mission's set-up reads them; a player of the round is moved onto a
  // spawn record when it enters.
  const battle::Point pad = onGround(cx, cz, database);
  out.push_back({"player", "", 1, 0, pad, 0.0f});
  out.push_back({"stealth", "", 0, 0, pad, 0.0f});
  // The bases of the attack and defend games: a row of eight each, south and
  // north of the pad on mp1, the other way round on mp2; the one-base game's
  // attackers come from the east.
  const float south = cz + 240.0f, north = cz - 240.0f;
  const float rows[3] = {map == 1 ? south : north, map == 1 ? north : south, 0.0f};
  for (int base = 0; base < 3; ++base)
    for (int i = 0; i < kBaseSize; ++i) {
      const float along = (static_cast<float>(i) - (kBaseSize - 1) * 0.5f) * kSpacing;
      const battle::Point at = base < 2 ? onGround(cx + along, rows[base], database)
                                        : onGround(cx + 240.0f, cz + along, database);
      out.push_back({remoteName(base * kBaseSize + i), "", 2, 0, at, headingToCentre(at)});
    }
  // The deathmatch ring: neighbours in number stand on opposite sides.
  for (int i = 0; i < kRingSize; ++i) {
    const int slot = (i % 2) * (kRingSize / 2) + i / 2;
    const float a = 2.0f * 3.1415927f * static_cast<float>(slot) / kRingSize;
    const battle::Point at = onGround(cx + 180.0f * std::sin(a), cz + 180.0f * std::cos(a), database);
    out.push_back({remoteName(kRingBase + i), "", 2, 0, at, headingToCentre(at)});
  }
  return out;
}

std::string AivText(const std::vector<battle::Unit>& units, int database, int map) {
  std::string s = "; The multiplayer map mp" + std::to_string(map) + " on c" + std::to_string(database) +
                  ": the player's and the\n; observer's starts, then the spawn records remote_0-39 (bases 0, 8 and 16 of\n; eight, the ring 24 of sixteen).\n(\n";
  char line[160];
  for (const battle::Unit& u : units) {
    std::snprintf(line, sizeof line, "  %s (%d (%.1f %.1f %.1f) %.1f %d)\n", u.name.c_str(), u.net, u.at.x, u.at.y,
                  u.at.z, u.heading, u.team);
    s += line;
  }
  s += ")\n";
  return s;
}

std::string ObjectivesText(int map) {
  // The round's rules end it (time, score, a base): the objective only names
  // the aim on the objectives page and stays open while the scores decide.
  return "; The multiplayer map's objective: the round's rules end the round, so\n"
         "; it stays open while the scores decide.\nmp" +
         std::to_string(map) + " ( primary ( valve_change ( valve (\"mp_round_over\") desc (\"MSG_OBJ_0xA1D\") ) ) )\n";
}

}  // namespace mpmap
