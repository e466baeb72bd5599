// The scene nodes of the missions' fixed objects (mission_sites.h), built of
// boxes on a database's ground.
#pragma once

struct gwNode;

namespace worldgen {

// Adds the turrets, the power station and the two bases to the world, standing on
// the ground of the database, and makes the station template outside it.
void BuildSites(gwNode* world, int database);

}  // namespace worldgen
