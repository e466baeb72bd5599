// The fixed objects the operations' missions bind to: the gun emplacements
// (turrets), the power station the campaign may order destroyed, the two
// sides' multiplayer bases, and the field base's repair pads. The world
// maker builds their scene nodes on the ground of c1-c4, the record maker
// writes the mission files naming them, and the linter checks the two
// agree. They stand south of the arena, behind the instant-action starts
// (which face north), so the battles' views do not take them in.
#pragma once

namespace worldshape {

struct Site {
  const char* node;
  float x, z;
};

// Turret trees: the node, below it "healthy" (the pedestal) carrying the
// yawing "tbase", the pitching "tgun" and its fire points "fp1" and "fp2";
// beside "healthy" the hidden rubble "destroyed" and the aim points
// "centroid" and "target".
constexpr int kTurretSites = 2;
constexpr Site kTurrets[kTurretSites] = {{"turret_01", 964.0f, -610.0f}, {"turret_02", 1084.0f, -610.0f}};
constexpr const char* kTurretParts[4] = {"tbase", "tgun", "fp1", "fp2"};

// The power station: a building with the aim points "centroid" and "target" below it.
constexpr Site kPowerHouse{"powerhouse_01", 1024.0f, -580.0f};
// The multiplayer bases of sides 1 and 2.
constexpr Site kBases[2] = {{"mpbase_1", 884.0f, -600.0f}, {"mpbase_2", 1164.0f, -600.0f}};

// The repair pad the multiplayer load copies onto every station of the
// field-base network; kept outside the world.
constexpr const char* kStationTemplate = "mfb_station01";
// The stations of the multiplayer maps' field-base network.
constexpr int kStations = 2;
constexpr Site kStationSites[kStations] = {{"mfb_pad_west", 924.0f, -660.0f}, {"mfb_pad_east", 1124.0f, -660.0f}};

// The databases whose ground carries the sites: the battle maps c1-c4.
inline bool HasSites(int database) { return database >= 1 && database <= 4; }

}  // namespace worldshape
