#include "site_models.h"

#include "gcls.h"
#include "mission_sites.h"
#include "walker.h"
#include "world_shape.h"

namespace worldgen {

namespace {

using trovgen::BoxModel;
using trovgen::BoxSkin;
using namespace worldshape;

const BoxSkin kConcreteSkin{"ter_concrete", 4.0f, 4.0f};
const BoxSkin kDirtSkin{"ter_dirt", 4.0f, 4.0f};

gwNode* part(const char* name, float x, float y, float z) {
  gwNode* n = gwObject3DNew();
  gwNodeSetName(n, name);
  if (x != 0.0f || y != 0.0f || z != 0.0f) gwObject3DTranslate(n, x, y, z);
  gwNodeSetActive(n, 1);
  return n;
}

gwNode* solid(const char* name, float x, float y, float z, float hx, float y0, float y1, float hz, const BoxSkin& skin) {
  gwNode* n = part(name, x, y, z);
  gwNodeSetModel(n, BoxModel(-hx, y0, -hz, hx, y1, hz, &skin));
  return n;
}

gwNode* onGround(const Site& s, int database) { return part(s.node, s.x, height(s.x, s.z, database), s.z); }

// The aim points the game moves to its own heights once it binds the node.
void aimPoints(gwNode* n) {
  gwObject3DAddChild(n, part("centroid", 0, 0, 0));
  gwObject3DAddChild(n, part("target", 0, 0, 0));
}

// A pedestal with a turning head and a twin barrel pointing along -z, the
// turret's forward axis.
gwNode* turret(const Site& s, int database) {
  gwNode* root = onGround(s, database);
  gwNode* healthy = solid("healthy", 0, 0, 0, 1.6f, 0.0f, 2.4f, 1.6f, kConcreteSkin);
  gwNode* base = solid(kTurretParts[0], 0, 2.4f, 0, 1.2f, 0.0f, 1.4f, 1.2f, kConcreteSkin);
  gwNode* gun = solid(kTurretParts[1], 0, 0.8f, 0, 0.6f, -0.3f, 0.3f, 2.6f, kDirtSkin);
  gwObject3DAddChild(gun, part(kTurretParts[2], -0.35f, 0.0f, -2.7f));
  gwObject3DAddChild(gun, part(kTurretParts[3], 0.35f, 0.0f, -2.7f));
  gwObject3DAddChild(base, gun);
  gwObject3DAddChild(healthy, base);
  gwObject3DAddChild(root, healthy);
  gwNode* rubble = solid("destroyed", 0, 0, 0, 2.0f, 0.0f, 0.8f, 2.0f, kDirtSkin);
  gwNodeSetActive(rubble, 0);
  gwObject3DAddChild(root, rubble);
  aimPoints(root);
  return root;
}

// A block with the aim points below it; the destroy animation of its
// mission binds to the node itself.
gwNode* building(const Site& s, int database, float halfWidth, float tall, float halfDepth) {
  gwNode* root = onGround(s, database);
  gwNodeSetModel(root, BoxModel(-halfWidth, 0.0f, -halfDepth, halfWidth, tall, halfDepth, &kConcreteSkin));
  gwNodeSetIntersectSurface(root, 1);
  aimPoints(root);
  return root;
}

}  // namespace

void BuildSites(gwNode* world, int database) {
  if (!HasSites(database)) return;
  for (const Site& s : kTurrets) gwWorldAddChild(world, turret(s, database));
  gwWorldAddChild(world, building(kPowerHouse, database, 7.0f, 6.0f, 5.0f));
  for (const Site& s : kBases) gwWorldAddChild(world, building(s, database, 10.0f, 8.0f, 8.0f));
  // The pad: a flat slab the load copies (without its model) onto each station.
  gwNode* pad = solid(kStationTemplate, 0, 0, 0, 4.0f, 0.0f, 0.2f, 4.0f, kConcreteSkin);
  gwNodeSetActive(pad, 0);
}

}  // namespace worldgen
