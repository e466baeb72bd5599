// What a mission database holds besides its scene: the timed effects, the
// scene animations, the terrain features, the weapon types and the clutter,
// loaded in that order once the scene is bound, and the HUD text placed over
// its window; the "player" record of the mission's vehicle file; and the
// vehicle lab's own database.
#pragma once

#include <cstdint>

struct gwNode;
struct QMissionPlayerRecord;

// One part of a database's contents. The database load takes them in this
// order; the unload frees clutter first and the rest after the vehicle library.
enum class QMissionContent : uint8_t { Effects, Animations, TerrainFeatures, Weapons, Clutter, Hud };
constexpr int kMissionContentKinds = 6;
constexpr uint32_t MissionContentBit(QMissionContent what) { return 1u << static_cast<uint32_t>(what); }

// Loads one part into the world seen through the camera; false when the part
// is not there (a missing file, clutter switched off): the database loads on
// without it, and the part is freed all the same. lowDetail: object detail 2
// (no impact effects or animations).
bool MissionContentLoad(QMissionContent what, gwNode* world, gwNode* camera, bool lowDetail);
// Frees what MissionContentLoad of that part left.
void MissionContentFree(QMissionContent what);

// The "player" record of the mission's vehicle file ("aiv"): its start
// position, heading (radians), team and start flags (flag byte 0). False, with
// out untouched, when the file has no such record or the record is no list
// with a position of three numbers.
bool MissionReadPlayerRecord(QMissionPlayerRecord* out);
