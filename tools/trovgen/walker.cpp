#include "walker.h"

#include <cstdio>

#include "gcls.h"
#include "gmod.h"
#include "qimg.h"
#include "walker_names.h"

namespace trovgen {

// A closed box of six quads, so the walker draws and measures as a solid.
QModel3D* BoxModel(float x0, float y0, float z0, float x1, float y1, float z1, const BoxSkin* skin) {
  QModel3D* m = gModNewModel();
  QMaterial t{};
  gModMaterialDefaults(&t);
  if (skin) {
    t.flags |= kQMatTextured;
    t.texture = qImgGetTexture(skin->texture.c_str());
  }
  QMaterial* mat = gModInternMaterial(&t);
  const QVec3 c[8] = {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0},
                      {x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}};
  const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 4, 7, 3}, {1, 2, 6, 5}, {3, 7, 6, 2}, {0, 1, 5, 4}};
  // The plane each face lies in: the two axes its texture runs along (the
  // height downward on the upright faces, so the picture stands upright).
  const int axes[6][2] = {{0, 1}, {0, 1}, {2, 1}, {2, 1}, {0, 2}, {0, 2}};
  QIdSet id{0, {kQIdAny, kQIdAny, kQIdAny}};
  for (int f = 0; f < 6; ++f) {
    const QVec3 quad[4] = {c[faces[f][0]], c[faces[f][1]], c[faces[f][2]], c[faces[f][3]]};
    QTexCoord uv[4];
    for (int i = 0; i < 4; ++i) {
      const float p[3] = {quad[i].x, quad[i].y, quad[i].z};
      const float su = p[axes[f][0]], sv = p[axes[f][1]];
      // One texel size on every face of every box: the pattern keeps its
      // scale over the whole walker instead of stretching over each face.
      uv[i].u = skin ? su / skin->metresU : 0.0f;
      uv[i].v = skin ? (axes[f][1] == 1 ? -sv : sv) / skin->metresV : 0.0f;
    }
    const QTexCoord* layers[1] = {uv};
    gModAddPolygon(m, 4, quad, nullptr, skin ? layers : nullptr, 0, nullptr, 1, &mat, 0, 0, 0, &id, nullptr);
  }
  return m;
}

namespace {

gwNode* node(const char* name, float x, float y, float z) {
  gwNode* n = gwObject3DNew();
  gwNodeSetName(n, name);
  if (x != 0.0f || y != 0.0f || z != 0.0f) gwObject3DTranslate(n, x, y, z);
  return n;
}

gwNode* solid(const char* name, float x, float y, float z, float hx, float y0, float y1, float hz, const BoxSkin& skin) {
  gwNode* n = node(name, x, y, z);
  gwNodeSetModel(n, BoxModel(-hx, y0, -hz, hx, y1, hz, &skin));
  return n;
}

void add(gwNode* parent, gwNode* child) { gwObject3DAddChild(parent, child); }

// One side's leg: thigh and calf, the foot beside the thigh under the hip.
void addLeg(gwNode* hip, const WalkerShape& s, bool left, const BoxSkin& limb) {
  const float x = left ? -s.hipWidth : s.hipWidth;
  const char side = left ? 'l' : 'r';
  char name[16];
  std::snprintf(name, sizeof name, "%cthigh", side);
  gwNode* thigh = solid(name, x, 0.0f, 0.0f, 0.35f, -s.thighDrop, 0.3f, 0.35f, limb);
  std::snprintf(name, sizeof name, "%ccalf", side);
  gwNode* calf = solid(name, 0.0f, -s.thighDrop, -s.kneeForward, 0.3f, -s.calfDrop, 0.2f, 0.3f, limb);
  add(thigh, calf);
  add(hip, thigh);
  std::snprintf(name, sizeof name, "%cfoot", side);
  gwNode* foot = solid(name, x, -RestAnkleDrop(s), 0.0f, 0.45f, -s.sole, 0.2f, 0.8f, limb);
  std::snprintf(name, sizeof name, "%cshadow", side);
  add(foot, node(name, 0.0f, 0.0f, 0.0f));
  std::snprintf(name, sizeof name, "%ctoe", side);
  add(foot, solid(name, 0.0f, -s.sole * 0.5f, -0.8f, 0.3f, -0.2f, 0.2f, 0.3f, limb));
  add(hip, foot);
}

// One side's arm with its hand and, unless firePoint is below 0, its fire point.
void addArm(gwNode* torso, const WalkerShape& s, bool left, int firePoint, const BoxSkin& limb) {
  const float x = (left ? -1.0f : 1.0f) * (s.torsoHalfWidth + 0.4f);
  char name[16];
  std::snprintf(name, sizeof name, "%carm", left ? 'l' : 'r');
  gwNode* arm = solid(name, x, 1.0f, 0.0f, 0.3f, -1.5f, 0.3f, 0.3f, limb);
  std::snprintf(name, sizeof name, "%chand", left ? 'l' : 'r');
  gwNode* hand = solid(name, 0.0f, -1.5f, -0.5f, 0.25f, -0.25f, 0.25f, 0.6f, limb);
  if (firePoint >= 0) {
    std::snprintf(name, sizeof name, "firepoint%02d", firePoint);
    add(hand, node(name, 0.0f, 0.0f, -0.8f));
  }
  add(arm, hand);
  add(torso, arm);
}

}  // namespace

WalkerShape ShapeFromLegs(float thigh, float calf, float foot, float hip) {
  WalkerShape s;
  s.thighDrop = thigh;
  s.calfDrop = calf;
  s.sole = foot * 0.5f;
  s.hipHeight = thigh + calf + s.sole;  // the ankle right under the hip joint at rest
  s.hipWidth = hip < 1.0f ? 1.0f : hip;
  s.torsoHalfWidth = s.hipWidth + 0.8f;
  s.torsoFirePoints = 4;
  return s;
}

gwNode* BuildWalker(const std::string& chassis, int level, const WalkerShape& s) {
  const std::string rootName = "trov_" + chassis + (level == 1 ? "_1" : "") + ".flt";
  gwNode* root = node(rootName.c_str(), 0.0f, 0.0f, 0.0f);
  // The standard skin's textures, 32 texels a metre: the hull's picture is
  // square, the limbs' half as tall. The game's skins repaint them by name.
  const std::vector<std::string> skin = walker::standardSkin(chassis);
  const BoxSkin hull{skin[0], 2.0f, 2.0f}, limb{skin[1], 2.0f, 1.0f};
  gwNode* hip = solid("hip", 0.0f, s.hipHeight, 0.0f, s.hipWidth, -0.3f, 0.3f, 0.4f, hull);
  add(hip, node("butt", 0.0f, -0.2f, 0.6f));
  gwNode* torso = solid("torso", 0.0f, 0.4f, 0.0f, 0.8f, 0.0f, 2.4f, s.torsoHalfDepth * 0.8f, hull);
  gwNode* outline = node("torso_polys", 0.0f, 0.0f, 0.0f);
  gwNodeSetModel(outline, BoxModel(-s.torsoHalfWidth, 0.2f, -s.torsoHalfDepth, s.torsoHalfWidth, 2.2f,
                                   s.torsoHalfDepth, &hull));
  add(torso, outline);
  add(torso, solid("ltorso", -1.3f, 0.2f, 0.0f, 0.5f, 0.0f, 2.0f, 1.0f, hull));
  add(torso, solid("rtorso", 1.3f, 0.2f, 0.0f, 0.5f, 0.0f, 2.0f, 1.0f, hull));
  add(torso, solid("head", 0.0f, 2.4f, -0.3f, 0.5f, 0.0f, 0.8f, 0.5f, hull));
  addArm(torso, s, true, s.torsoFirePoints > 0 ? -1 : 0, limb);
  addArm(torso, s, false, s.torsoFirePoints > 0 ? -1 : 1, limb);
  for (int i = 1; i <= s.torsoFirePoints; ++i) {
    char name[24];
    std::snprintf(name, sizeof name, "firepoint%02d", i);
    // Spread over the front of the torso, left to right.
    const float x = s.torsoHalfWidth * (2.0f * static_cast<float>(i) / (s.torsoFirePoints + 1) - 1.0f);
    add(torso, node(name, x, 1.6f, -s.torsoHalfDepth));
  }
  add(hip, torso);
  addLeg(hip, s, true, limb);
  addLeg(hip, s, false, limb);
  // The library entry holds the vehicle node, which holds the model level.
  gwNode* vehicle = node(chassis.c_str(), 0.0f, 0.0f, 0.0f);
  gwNode* body = node(level == 1 ? "body_1" : "body", 0.0f, 0.0f, 0.0f);
  add(body, hip);
  add(vehicle, body);
  add(root, vehicle);
  return root;
}

gwNode* BuildWalkerWorld(const std::string& chassis, const WalkerShape& shape) {
  gwNode* world = gwWorldNew();
  gwNodeSetName(world, "walker");
  gwWorldSetExtents(world, 100, -100);
  gwWorldSetPartition(world, 50, -50);
  gwWorldAddChild(world, BuildWalker(chassis, 0, shape));
  gwWorldAddChild(world, BuildWalker(chassis, 1, shape));
  gwSceneUpdate();
  return world;
}

gwNode* BuildWalkersWorld(const std::vector<NamedShape>& walkers) {
  gwNode* world = gwWorldNew();
  gwNodeSetName(world, "walkers");
  gwWorldSetExtents(world, 100, -100);
  gwWorldSetPartition(world, 50, -50);
  for (const NamedShape& w : walkers) {
    gwWorldAddChild(world, BuildWalker(w.chassis, 0, w.shape));
    gwWorldAddChild(world, BuildWalker(w.chassis, 1, w.shape));
  }
  gwSceneUpdate();
  return world;
}

std::string WalkerDefinition(const std::string& chassis) {
  (void)chassis;
  return "chicken false crouch_height 1.5 torso_limits (100 -12 20) "
         "torso_shake (pitch_amp 4 yaw_amp 3 roll_amp 2 freq 14 damp_freq 2.9) "
         "recoil_bend 0.4 recoil_slide 0.3 recoil_twist 6 "
         "aim_slerp_freq 3 aim_min_pitch -20 aim_max_pitch 30 aim_min_yaw -30 aim_max_yaw 60 "
         "firepoints (firepoint00 (part larm) firepoint01 (part rarm)) "
         "configurations ( Standard ( "
         "  engine (rating 250) "
         "  armor (mass 8.0 legs 12 arms 10 head 9 torso (20 6) torsolr (14 4)) "
         "  weapons ((PPC firepoint00 group 1) (AC10 firepoint01 ammo (20 part rtorso) group 3)) ) )";
}

}  // namespace trovgen
