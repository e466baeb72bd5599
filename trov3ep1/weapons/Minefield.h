// Mines of the current mission from "landmines.qrd": fixed points that
// explode once with the file's weapon type when a Trov comes strictly within
// the trigger radius.
#pragma once

#include <cstdint>
#include <vector>

#include "qmath.h"

struct QRdrNode;
struct QWepType;
struct gwNode;

struct CQMine {
  uint8_t armed;
  QVec3 position;
};

// False when the file names no usable weapon type; a missing file lays no mines.
bool MinefieldLoad(const char* fileName, const char* missionName);
// The same over a tree already read; the tree stays the caller's.
bool MinefieldLoadTree(QRdrNode* tree, const char* missionName);
// True when at least one mine exploded under the position.
bool MinefieldCheck(const QVec3* position);
void MinefieldClear();

const std::vector<CQMine>& MinefieldMines();
QWepType* MinefieldWeaponType();
float MinefieldRadius();
// The world the explosions' ground queries search; null (the start) takes
// the mission's world.
void MinefieldSetWorld(gwNode* world);
