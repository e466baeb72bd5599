// Clutter: templates read from nodes, parameters from "templates.qrd", the
// scatter over every terrain polygon showing a template's texture, and the
// reactions of destructible instances.
#include "gcls_clutter.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "gcls_internal.h"
#include "gmod.h"
#include "qeff.h"
#include "qrdr.h"
#include "qutl_misc.h"
#include "qwep.h"

namespace {

// Multiplying by this turns degrees into radians; the parameter reader applies it to rotations and
// slopes.
constexpr float kDegrees = 3.14159265358979f / 180.0f;
// Largest finite float. Used for both squared fade distances, it puts the fade out of reach for
// instances without one.
constexpr float kNoFade = 3.4028235e38f;

// Shared by all functions here. Parameters have to be read before templates are loaded, and
// templates loaded before placing, because each step looks up what the one before it stored.
struct ClutterState {
  std::vector<std::string> templates;
  std::vector<ClutterParams*> params;
  // Keyed by texture pointer, not by name, and searched linearly. Growing this vector can move its
  // elements, so pointers from placementsFor do not outlive an insertion.
  std::vector<std::pair<const QTextureEntry*, std::vector<ClutterPlacement>>> map;
  int groundCheckOff = 0;
  // 255 means that no enclosing node has named a zone yet.
  uint8_t zone = 255;
  gwNode* world = nullptr;
  std::vector<gwNode*> hooked;  // substitutes given the clutter's hit callbacks
} gClutter;

// Maps a draw of 0 to a and 32767 to b. A draw is used up even when a equals b, so adding or
// dropping a call shifts all later results.
float random(float a, float b) { return a + (static_cast<float>(qUtlRand()) / 32767.0f) * (b - a); }

// A key given without a value ("align_normal") anywhere in the entry.
bool hasWord(const QRdrNode* node, const char* word) {
  if (!node || node->type != kQRdrList || !node->value.list) return false;
  // List contents are read from index 1, here and in the other loops over reader lists.
  for (int32_t i = 1; i < qRdrListSize(node); ++i) {
    const QRdrNode* item = &node->value.list[i];
    if (item->type == kQRdrString && std::strcmp(item->value.s, word) == 0) return true;
    if (item->type == kQRdrList && hasWord(item, word)) return true;
  }
  return false;
}

// Returns null for a missing list, a non-list or an index past the end, so lookups can be chained
// and tested once. A negative index is not checked; callers start at 1.
QRdrNode* item(QRdrNode* list, int32_t i) {
  if (!list || list->type != kQRdrList || !list->value.list || i >= qRdrListSize(list)) return nullptr;
  return &list->value.list[i];
}

// Two lists of numbers: ((a0 a1 ...) (b0 b1 ...)).
bool pairOfLists(QRdrNode* node, int count, float* first, float* second) {
  QRdrNode* a = item(node, 1);
  QRdrNode* b = item(node, 2);
  if (!a || !b || a->type != kQRdrList || b->type != kQRdrList) return false;
  // A bad number stops the read with the outputs partly filled, so callers may use them only when
  // the result is true.
  for (int k = 0; k < count; ++k) {
    QRdrNode* x = item(a, k + 1);
    QRdrNode* y = item(b, k + 1);
    if (!x || !y || !qRdrNodeFloat(x, &first[k]) || !qRdrNodeFloat(y, &second[k])) return false;
  }
  return true;
}

// A section counts only if it has a health value; without one its animation and model are ignored
// too. Only the weapon section passes destructible, so that section alone makes a template
// breakable.
void readReaction(QRdrNode* entry, const char* key, ClutterReaction* out, int32_t* destructible) {
  QRdrNode* section = qRdrFindKey(entry, key);
  if (!section || section->type != kQRdrList) return;
  if (!qRdrGetFloat(section, "health", &out->health)) return;
  if (destructible) *destructible = 1;
  out->anim = qEffAnimFindByName(qRdrGetString(section, "anim"));
  if (const char* model = qRdrGetString(section, "model")) out->model = gwListFindByName(kGwListAll, model);
}

// Flags the whole subtree. On the root, readSubstitutes also takes the flag as a sign that the
// callbacks are already installed.
void markOwnerOnAncestor(gwNode* node) {
  node->flags |= kGwNodeOwnerOnAncestor;
  for (int i = 0; i < node->childCount; ++i) markOwnerOnAncestor(node->children[i]);
}

void clearOwnerOnAncestor(gwNode* node) {
  node->flags &= ~kGwNodeOwnerOnAncestor;
  for (int i = 0; i < node->childCount; ++i) clearOwnerOnAncestor(node->children[i]);
}

// Works in two passes, since the weights can only be normalised once their sum is known. Weights 1
// and 3 become 0.25 and 0.75.
void readSubstitutes(QRdrNode* entry, ClutterParams* p) {
  QRdrNode* list = qRdrFindKey(entry, "substitute");
  if (!list || list->type != kQRdrList) return;
  float sum = 0;
  for (int32_t i = 1; i < qRdrListSize(list); ++i) {
    float w = 0;
    if (qRdrNodeFloat(item(list, i), &w)) sum += w;
  }
  // Also keeps the division by sum below from dividing by zero.
  if (sum == 0) return;
  for (int32_t i = 1; i < qRdrListSize(list); ++i) {
    QRdrNode* pair = item(list, i);
    float w = 0;
    if (!qRdrNodeFloat(pair, &w)) continue;
    gwNode* node = nullptr;
    QRdrNode* nameNode = item(pair, 2);
    if (nameNode && nameNode->type == kQRdrString && nameNode->value.s[0]) {
      node = gwListFindByName(kGwListAll, nameNode->value.s);
      if (!node) {
        qErrReportf(kQErrLevel, __FILE__, __LINE__,
                    "%s: cannot find clutter substitution node, interpreting it as nothing.", nameNode->value.s);
      } else if (!(node->flags & kGwNodeOwnerOnAncestor)) {
        // Reached only for a node not yet flagged, so a substitute named by several entries gets
        // its callbacks once and appears once in hooked.
        markOwnerOnAncestor(node);
        qWepSetHitCallback(nullptr, node, 1, ClutterOnWeaponHit);
        qWepSetCollideCallback(nullptr, node, ClutterOnCollide);
        gClutter.hooked.push_back(node);
      }
    }
    // Stored even when node is null: that share of the odds then means "place nothing" and
    // scatterTriangle skips the spot.
    p->substitutes.push_back({w / sum, node});
  }
}

std::vector<ClutterPlacement>* placementsFor(const QTextureEntry* key) {
  for (auto& e : gClutter.map)
    if (e.first == key) return &e.second;
  return nullptr;
}

// The first match wins, so an earlier entry hides a later one of the same name.
ClutterParams* paramsNamed(const char* name) {
  for (ClutterParams* p : gClutter.params)
    if (p->name == name) return p;
  return nullptr;
}

// Brings a coordinate into 0 up to but not including 1: -0.25 gives 0.75, 1.5 gives 0.5.
float wrapUnit(float c) {
  if (c < 0) {
    c = 1.0f - std::fmod(-c, 1.0f);
    // A whole negative such as -2 yields exactly 1 here, as can a tiny negative after rounding;
    // both must become 0.
    return c >= 1.0f ? 0.0f : c;
  }
  return c >= 1.0f ? std::fmod(c, 1.0f) : c;
}

// Row-vector convention: elements 0 to 8 hold the three axes and 9 to 11 the translation.
QVec3 transform(const QMatrix& m, const QVec3& p) {
  return QVec3{p.x * m.m[0] + p.y * m.m[3] + p.z * m.m[6] + m.m[9], p.x * m.m[1] + p.y * m.m[4] + p.z * m.m[7] + m.m[10],
               p.x * m.m[2] + p.y * m.m[5] + p.z * m.m[8] + m.m[11]};
}

struct Corner {
  QVec3 p;
  QTexCoord uv;
};

// Finds each spot where the template's point, repeated once per texture tile, falls inside the
// triangle, and files an instance there. Corners are in world space, and their winding decides
// which way the normal points.
void scatterTriangle(const Corner* c, const ClutterPlacement& pl, const QPolygon* poly) {
  const ClutterParams* prm = pl.params;
  QVec3 n;
  qVecPlaneNormal(&c[1].p, &c[2].p, &c[0].p, &n);
  if (prm) {
    // Slopes are compared as cosines, so the steepest allowed slope is the lower bound: 0 to 45
    // degrees accepts 0.707 to 1. The clamp keeps a normal rounded slightly above 1 from failing
    // on flat ground.
    float ny = std::fmax(-1.0f, std::fmin(1.0f, n.y));
    if (!(prm->cosMaxSlope <= ny && ny <= prm->cosMinSlope)) return;
  }
  float umin = std::fmin(c[0].uv.u, std::fmin(c[1].uv.u, c[2].uv.u));
  float umax = std::fmax(c[0].uv.u, std::fmax(c[1].uv.u, c[2].uv.u));
  float vmin = std::fmin(c[0].uv.v, std::fmin(c[1].uv.v, c[2].uv.v));
  float vmax = std::fmax(c[0].uv.v, std::fmax(c[1].uv.v, c[2].uv.v));
  // Twice the signed area in texture space. Zero means the mapping has collapsed and the division
  // below is impossible; a negative value from a mirrored mapping is fine, as the sign cancels.
  const float det = (c[1].uv.u - c[0].uv.u) * (c[2].uv.v - c[0].uv.v) - (c[2].uv.u - c[0].uv.u) * (c[1].uv.v - c[0].uv.v);
  if (det == 0) return;
  gwWorldData* w = static_cast<gwWorldData*>(gClutter.world->classData);
  // One candidate per whole tile touched by the triangle's texture bounds: u from 0.2 to 2.5
  // visits tiles 0, 1 and 2.
  for (int i = static_cast<int>(std::floor(umin)); i <= static_cast<int>(std::floor(umax)); ++i) {
    for (int j = static_cast<int>(std::floor(vmin)); j <= static_cast<int>(std::floor(vmax)); ++j) {
      float u = static_cast<float>(i) + pl.u, v = static_cast<float>(j) + pl.v;
      if (prm) {
        // The shift may carry the point out of its tile or triangle; the inside test below decides
        // on the shifted point.
        u += random(prm->translateU[0], prm->translateU[1]);
        v += random(prm->translateV[0], prm->translateV[1]);
      }
      const float du = u - c[0].uv.u, dv = v - c[0].uv.v;
      // Solves for the corner weights. With corners at (0,0), (1,0), (0,1) and the point at
      // (0.25,0.25), det is 1, b1 and b2 are 0.25 and b0 is 0.5. The same weights then give the
      // world position.
      const float b1 = (du * (c[2].uv.v - c[0].uv.v) - (c[2].uv.u - c[0].uv.u) * dv) / det;
      const float b2 = ((c[1].uv.u - c[0].uv.u) * dv - du * (c[1].uv.v - c[0].uv.v)) / det;
      const float b0 = 1.0f - b1 - b2;
      // Strict comparison: a point exactly on an edge is dropped, so two triangles sharing that
      // edge cannot both place it.
      if (!(b0 > 0 && b1 > 0 && b2 > 0)) continue;
      const QVec3 p{b0 * c[0].p.x + b1 * c[1].p.x + b2 * c[2].p.x, b0 * c[0].p.y + b1 * c[1].p.y + b2 * c[2].p.y,
                    b0 * c[0].p.z + b1 * c[1].p.z + b2 * c[2].p.z};
      if (!gClutter.groundCheckOff) {
        gwDIResult r;
        std::memset(&r, 0, sizeof r);
        if (gwDIQueryGround(gClutter.world, p.x, p.y + 1.0f, p.z, &r) == 0) {
          // Counts ground hits no lower than one unit below the spot. The polygon itself accounts
          // for one, so a second means another surface is close by. With p.y at 10, hits at 10 and
          // 9.5 reject the spot, while 10 and 8 keep it.
          int above = 0;
          for (int k = 0; k < r.count; ++k)
            if (r.hits[k].point.y >= p.y - 1.0f) ++above;
          if (above > 1) continue;
        }
      }
      int32_t column = static_cast<int32_t>(std::floor((p.x - w->originX) * w->inverseCellWidth));
      int32_t row = static_cast<int32_t>(std::floor((p.z - w->originZ) * w->inverseCellDepth));
      // Spots outside the grid go into the nearest border cell, so the indices stay valid.
      column = std::max(0, std::min(column, w->columns - 1));
      row = std::max(0, std::min(row, w->rows - 1));
      gwNode* node = pl.node;
      if (prm) {
        // Weighted pick: with weights 0.25 and 0.75, a draw of 0.6 falls to 0.35, then to -0.4,
        // and takes the second. With no substitutes the template's own node stays.
        float r = random(0, 1);
        for (const ClutterSubstitute& s : prm->substitutes) {
          r -= s.weight;
          if (r < 0) {
            node = s.node;
            break;
          }
        }
      }
      if (!node) continue;
      ClutterInstance inst{};
      inst.node = node;
      // The polygon's own zone record names the zone; a wildcard keeps the
      // zone inherited from the node above.
      inst.zoneId = gClutter.zone;
      if (poly->idSet.count > 0 && poly->idSet.ids[0] != kQIdAny) inst.zoneId = poly->idSet.ids[0];
      QMatrix m;
      qMtxPush(&m);
      qMtxLoadIdentity();
      if (prm) {
        // Alignment to the slope replaces the random rotation; the random scale applies in both
        // cases.
        if (prm->alignNormal) {
          const QVec3 up{0, 1, 0};
          QQuat q;
          qQuatFromTo(&up, &n, &q);
          float rot[9];
          qQuatToMatrix(&q, rot);
          qMtxLoadRotation(rot);
        } else {
          // The ranges are stored as X, Y, Z pairs but applied in the order Y, X, Z; changing the
          // order changes the orientation.
          qMtxRotateY(random(prm->rotation[2], prm->rotation[3]));
          qMtxRotateX(random(prm->rotation[0], prm->rotation[1]));
          qMtxRotateZ(random(prm->rotation[4], prm->rotation[5]));
        }
        const float s = random(prm->scale[0], prm->scale[1]);
        qMtxScale(s, s, s);
      }
      // Copied before the pop, which takes this matrix off the stack.
      inst.placement = *qMtxGetTop();
      qMtxPop();
      inst.placement.m[9] = p.x;
      inst.placement.m[10] = p.y;
      inst.placement.m[11] = p.z;
      inst.fadeStartSq = inst.fadeEndSq = kNoFade;
      // A nonzero upper end distance is what marks a fade as configured.
      if (prm && prm->fadeEnd[1] != 0) {
        const float r = random(0, 1);
        float start, end;
        // The end distance follows the start in proportion, so both vary together. Starts 100 to
        // 200 with ends 150 to 300 and r 0.5 give 150 and 225. Equal starts would divide by zero,
        // so then only the end varies.
        if (prm->fadeStart[0] != prm->fadeStart[1]) {
          start = prm->fadeStart[0] + r * (prm->fadeStart[1] - prm->fadeStart[0]);
          end = prm->fadeEnd[0] +
                (start - prm->fadeStart[0]) * (prm->fadeEnd[1] - prm->fadeEnd[0]) / (prm->fadeStart[1] - prm->fadeStart[0]);
        } else {
          start = prm->fadeStart[0];
          end = prm->fadeEnd[0] + r * (prm->fadeEnd[1] - prm->fadeEnd[0]);
        }
        // Squared so that they can be compared with squared distances; the inverse span is 0 when
        // both are equal, avoiding a division by zero.
        inst.fadeStartSq = start * start;
        inst.fadeEndSq = end * end;
        inst.inverseFadeSpan = inst.fadeEndSq != inst.fadeStartSq ? 1.0f / (inst.fadeEndSq - inst.fadeStartSq) : 0;
      }
      if (prm) {
        if (prm->destructible) inst.flags |= kClutterDestructible;
        // Health is copied into the instance so that damage to one does not touch the shared
        // parameters.
        inst.weaponHealth = prm->onWeaponHit.health;
        inst.collideHealth = prm->onCollide.health;
        // The instance only borrows the parameters; gClutter owns them and ClutterFree deletes
        // them.
        inst.params = const_cast<ClutterParams*>(prm);
      }
      gwWorldAddCellClutter(gClutter.world, &inst, column, row);
    }
  }
}

// Expects the matrix on top of the stack to take this model's vertices to world space.
void scatterModel(QModel3D* model) {
  if (!model || model->kind != kQModKindOrdinary || gClutter.map.empty()) return;
  const QMatrix* top = qMtxGetTop();
  for (int32_t k = 0; k < model->polygonCount; ++k) {
    const QPolygon* poly = &model->polygons[k];
    const int n = gModPolyVertexCount(poly);
    if ((poly->flags & kQPolyProperty) || !poly->layerCoords || n < 3) continue;
    std::vector<QVec3> world(n);
    for (int i = 0; i < n; ++i) world[i] = transform(*top, model->vertices[poly->vertexIndices[i]]);
    for (int32_t l = 0; l < poly->layerCount; ++l) {
      QMaterial* mat = poly->layerMaterials ? poly->layerMaterials[l] : nullptr;
      std::vector<ClutterPlacement>* list = mat ? placementsFor(mat->texture) : nullptr;
      // The first layer without placements ends the walk, so later layers are not examined.
      if (!list) break;
      const QTexCoord* uv = poly->layerCoords[l];
      if (!uv) break;
      for (const ClutterPlacement& pl : *list) {
        for (int t = 0; t + 2 < n; ++t) {
          int a, b, c;
          // A strip yields a triangle per successive vertex, with odd ones swapped to keep the
          // winding: t = 1 uses 1, 3, 2. Repeated indices mark triangles without area and are
          // skipped. Other polygons are split as a fan around vertex 0.
          if (poly->flags & kQPolyStrip) {
            a = t;
            b = (t & 1) ? t + 2 : t + 1;
            c = (t & 1) ? t + 1 : t + 2;
            if (poly->vertexIndices[a] == poly->vertexIndices[b] || poly->vertexIndices[b] == poly->vertexIndices[c] ||
                poly->vertexIndices[a] == poly->vertexIndices[c])
              continue;
          } else {
            a = 0;
            b = t + 1;
            c = t + 2;
          }
          const Corner corners[3] = {{world[a], uv[a]}, {world[b], uv[b]}, {world[c], uv[c]}};
          scatterTriangle(corners, pl, poly);
        }
      }
    }
  }
}

// Walks a subtree depth first with the matrix stack and zone following along. An inactive or
// excluded node cuts off everything below it, as does a class other than the two handled here.
void scatterNode(gwNode* node) {
  if (!node || !(node->flags & kGwNodeActive) || (node->flags2 & kGwNode2NoClutter)) return;
  const uint8_t savedZone = gClutter.zone;
  // Set only while no zone is known, so the outermost named zone wins. The saved value is restored
  // at the end to keep it from leaking to siblings.
  if (gClutter.zone == 255 && node->zoneId != 255) gClutter.zone = node->zoneId;
  node->flags &= ~kGwNodeVisit;
  if (node->classType == kGwClassObject3D && node->classData) {
    auto* o = static_cast<gwObject3DData*>(node->classData);
    QMatrix m;
    qMtxPushCopy(&m);
    // The pushed copy carries the parent's transform, so an identity node can skip the
    // multiplication.
    if (!(o->flags & kGwObjIdentity)) qMtxMultiply(&o->local, 1);
    scatterModel(node->model);
    for (int i = 0; i < node->childCount; ++i) scatterNode(node->children[i]);
    qMtxPop();
  } else if (node->classType == kGwClassLOD && node->classData && static_cast<gwLODData*>(node->classData)->nearSq <= 0) {
    // Only a detail level starting at distance zero or less is used, so coarser versions of the
    // same ground do not get clutter as well.
    scatterModel(node->model);
    for (int i = 0; i < node->childCount; ++i) scatterNode(node->children[i]);
  }
  gClutter.zone = savedZone;
}

}  // namespace

// Note the sense: a nonzero argument turns the ground check off.
int ClutterSetFlag(int on) {
  gClutter.groundCheckOff = on ? 1 : 0;
  return gClutter.groundCheckOff;
}

// Appends to the parameters already held and returns how many entries were added. Entries without
// a "node" string are skipped, and absent keys leave the defaults of ClutterParams. Substitute and
// wreck nodes are looked up by name here, so they must already exist.
int ClutterReadParamsTree(QRdrNode* tree) {
  if (!tree || tree->type != kQRdrList) return 0;
  int added = 0;
  for (int32_t i = 1; i < qRdrListSize(tree); ++i) {
    QRdrNode* entry = item(tree, i);
    if (!entry || entry->type != kQRdrList) continue;
    const char* name = qRdrGetString(entry, "node");
    if (!name) continue;
    auto* p = new ClutterParams;
    p->name = name;
    qRdrKeyFloat2(entry, "scale_range", p->scale);
    float a[3], b[3];
    if (pairOfLists(qRdrFindKey(entry, "translate_uv_range"), 2, a, b)) {
      // The file gives a low (u v) and a high (u v); they are regrouped by axis. ((-0.1 -0.2) (0.1
      // 0.2)) becomes U -0.1 to 0.1 and V -0.2 to 0.2.
      p->translateU[0] = a[0];
      p->translateV[0] = a[1];
      p->translateU[1] = b[0];
      p->translateV[1] = b[1];
    }
    if (pairOfLists(qRdrFindKey(entry, "far_fade_range"), 2, a, b)) {
      // Each list is a (start end) pair, so ((100 150) (200 300)) gives starts 100 to 200 and ends
      // 150 to 300.
      p->fadeStart[0] = a[0];
      p->fadeEnd[0] = a[1];
      p->fadeStart[1] = b[0];
      p->fadeEnd[1] = b[1];
    }
    if (pairOfLists(qRdrFindKey(entry, "rotation_range"), 3, a, b)) {
      for (int k = 0; k < 3; ++k) {
        p->rotation[2 * k] = a[k] * kDegrees;
        p->rotation[2 * k + 1] = b[k] * kDegrees;
      }
    }
    float deg;
    // Stored as cosines so the scatter can compare them directly with the normal's y; the smaller
    // angle has the larger cosine.
    if (qRdrGetFloat(entry, "min_slope", &deg)) p->cosMinSlope = std::cos(deg * kDegrees);
    if (qRdrGetFloat(entry, "max_slope", &deg)) p->cosMaxSlope = std::cos(deg * kDegrees);
    readReaction(entry, "OnWeaponHit", &p->onWeaponHit, &p->destructible);
    readReaction(entry, "OnCrater", &p->onCrater, nullptr);
    readReaction(entry, "OnCollide", &p->onCollide, nullptr);
    if (hasWord(entry, "align_normal")) p->alignNormal = 1;
    readSubstitutes(entry, p);
    gClutter.params.push_back(p);
    ++added;
  }
  return added;
}

// Returns 1 once the file could be read, even if it added no entries.
int ClutterReadParams(const char* fileName) {
  QRdrNode* tree = qRdrReadFile(fileName, nullptr);
  if (!tree) return 0;
  ClutterReadParamsTree(tree);
  qRdrFree(tree);
  return 1;
}

// Only records the name; the node is looked up in ClutterLoadTemplates. A null name adds nothing
// and just returns the count.
int ClutterAddTemplate(const char* nodeName) {
  if (nodeName) gClutter.templates.emplace_back(nodeName);
  return static_cast<int>(gClutter.templates.size());
}

int ClutterLoadTemplates() {
  for (const std::string& name : gClutter.templates) {
    gwNode* node = gwListFindByName(kGwListAll, name.c_str());
    if (!node) {
      qErrReportf(kQErrLevel, __FILE__, __LINE__, "ClutterLoadTemplates(): cannot find node for template %s",
                  name.c_str());
      continue;
    }
    LoadTemplates(node);
  }
  return 0;
}

// A node with a model must be a template: one polygon with one textured layer. A node without a
// model is treated as a group and its children are searched; their failures are reported but do
// not change the group's result of 0.
int LoadTemplates(gwNode* node) {
  if (!node) return 1;
  if (QModel3D* m = node->model) {
    const QPolygon* p = m->polygonCount == 1 ? &m->polygons[0] : nullptr;
    QMaterial* mat = p && p->layerCount == 1 ? gModPolyMaterial(p) : nullptr;
    if (mat && (mat->flags & kQMatTextured) && p->layerCoords && p->layerCoords[0]) return LoadTemplate(node);
    qErrReportf(kQErrLevel, __FILE__, __LINE__,
                "LoadTemplates(): ignoring %s; its model has other than one textured polygon.", node->name);
    return 1;
  }
  for (int i = 0; i < node->childCount; ++i) LoadTemplates(node->children[i]);
  return 0;
}

// Turns each child of the template into a placement by projecting its position onto the polygon
// and reading the texture coordinate there.
int LoadTemplate(gwNode* node) {
  QModel3D* m = node ? node->model : nullptr;
  if (!m || m->polygonCount < 1) return 1;
  const QPolygon* poly = &m->polygons[0];
  const int n = gModPolyVertexCount(poly);
  if (n < 3 || !poly->layerCoords || !poly->layerCoords[0]) return 1;
  std::vector<QVec3> v(n);
  for (int i = 0; i < n; ++i) v[i] = m->vertices[poly->vertexIndices[i]];
  QVec3 normal;
  qVecPlaneNormal(&v[1], &v[2], &v[0], &normal);
  const QTextureEntry* key = gModPolyMaterial(poly)->texture;
  std::vector<ClutterPlacement>* list = placementsFor(key);
  // The list is fetched again from the map after the insertion, since the new element lives there.
  // Templates sharing a texture add to the same list.
  if (!list) {
    gClutter.map.emplace_back(key, std::vector<ClutterPlacement>{});
    list = &gClutter.map.back().second;
  }
  for (int i = 0; i < node->childCount; ++i) {
    gwNode* child = node->children[i];
    QVec3 p;
    gwNodeGetWorldPosition(child, &p);
    // Slides the child along the normal onto the parallel plane through the origin, then probes 5
    // units each way. With normal (0,1,0), a child at (2,7,3) gives a segment from (2,-5,3) to
    // (2,5,3), so the polygon must lie within 5 units of the origin along its normal.
    const float d = p.x * normal.x + p.y * normal.y + p.z * normal.z;
    const QVec3 q{p.x - d * normal.x, p.y - d * normal.y, p.z - d * normal.z};
    const QVec3 a{q.x - 5 * normal.x, q.y - 5 * normal.y, q.z - 5 * normal.z};
    const QVec3 b{q.x + 5 * normal.x, q.y + 5 * normal.y, q.z + 5 * normal.z};
    gwDIHit hit{};
    float uv[2];
    if (!gModDIPolySegmentUV(&hit, &a, &b, v.data(), poly->layerCoords[0], uv, n, 1)) {
      qErrReportf(kQErrLevel, __FILE__, __LINE__, "LoadTemplate(): template %s clutter %s does not project to polygon.",
                  node->name, child->name);
      continue;
    }
    // Wrapped to one tile because the scatter adds the whole tile number itself. Parameters are
    // matched by the child's name at this moment; without a match the pointer is null and the
    // child is placed unvaried.
    list->push_back({wrapUnit(uv[0]), wrapUnit(uv[1]), child, paramsNamed(child->name)});
  }
  return 0;
}

// Returns 1 for anything but a world with data. Templates must be loaded first, since an empty map
// makes every model a no-op.
int ClutterPlace(gwNode* world) {
  if (!world || world->classType != kGwClassWorld || !world->classData) return 1;
  gwListFlushUpdates();
  // Set before the walk because scatterTriangle reads the grid and queries the ground through it.
  gClutter.world = world;
  gClutter.zone = 255;
  QMatrix m;
  qMtxPush(&m);
  // Starting from identity makes the accumulated node transforms lead straight to world space.
  qMtxLoadIdentity();
  auto* w = static_cast<gwWorldData*>(world->classData);
  scatterModel(world->model);
  for (int32_t c = 0; c < w->columns; ++c) {
    for (int32_t r = 0; r < w->rows; ++r) {
      gwPartitionCell* cell = gwWorldGetCell(world, c, r);
      if (!cell) continue;
      // Instances filed now join the cell; its own entries are what we walk.
      for (int i = 0; i < cell->entryCount; ++i) scatterNode(cell->entries[i].node);
    }
  }
  for (int i = 0; i < world->childCount; ++i) scatterNode(world->children[i]);
  qMtxPop();
  return 0;
}

// Disables clutter around a point by horizontal distance only; height is ignored. Instances are
// flagged and stay in their cells, so indices do not shift.
int ClutterRemoveInRadius(gwNode* world, const float* centre, float radius) {
  if (!world || world->classType != kGwClassWorld || !world->classData || !centre) return 1;
  int32_t c0, r0, c1, r1;
  gwWorldClampCellOfPoint(world, centre[0] - radius, centre[2] + radius, &c0, &r0);
  gwWorldClampCellOfPoint(world, centre[0] + radius, centre[2] - radius, &c1, &r1);
  const float r2 = radius * radius;
  // The two corners may come back in either order, depending on how rows run along z, hence min
  // and max.
  for (int32_t c = std::min(c0, c1); c <= std::max(c0, c1); ++c) {
    for (int32_t r = std::min(r0, r1); r <= std::max(r0, r1); ++r) {
      gwPartitionCell* cell = gwWorldGetCell(world, c, r);
      if (!cell) continue;
      for (int32_t i = 0; i < cell->clutterCount; ++i) {
        ClutterInstance& inst = cell->clutter[i];
        const float dx = inst.placement.m[9] - centre[0], dz = inst.placement.m[11] - centre[2];
        // The rim is excluded: with radius 5, an offset of 3 and 4 gives 25 < 25 and the instance
        // stays.
        if (dx * dx + dz * dz < r2) inst.flags |= kClutterDisabled | kClutterChanged;
      }
    }
  }
  return 0;
}

// Has to run while the substitute nodes still exist, as it touches each of them. The ground check
// setting is left as it was.
int ClutterFree() {
  // The substitutes outlive the clutter (the scene frees them later); the
  // callback records the clutter gave them go with it.
  for (gwNode* n : gClutter.hooked) {
    qWepRemoveHitCallbacks(n);
    clearOwnerOnAncestor(n);
  }
  gClutter.hooked.clear();
  for (ClutterParams* p : gClutter.params) delete p;
  gClutter.params.clear();
  gClutter.map.clear();
  gClutter.templates.clear();
  gClutter.world = nullptr;
  return 0;
}

namespace {

// A destructible instance loses health; at none it is disabled, its reaction
// animation starts and its wreck, when there is one, takes its place.
// The health left after the hit or collision (0 once it broke or when not destructible).
float react(gwDIHit* hit, float amount, bool collide) {
  auto* inst = hit ? static_cast<ClutterInstance*>(hit->owner) : nullptr;
  if (!inst || !(inst->flags & kClutterDestructible)) return 0;
  // Weapon and collision damage draw on separate health values. The reference makes the loss
  // stick: 10 less 4 leaves 6, and a further 7 breaks the instance.
  float& health = collide ? inst->collideHealth : inst->weaponHealth;
  health -= amount;
  if (health > 0) return health;
  health = 0;
  inst->flags |= kClutterDisabled;
  if (const ClutterParams* p = inst->params) {
    const ClutterReaction& r = collide ? p->onCollide : p->onWeaponHit;
    if (r.anim) {
      const float zero[3] = {0, 0, 0};
      // Elements 9 to 11 of the placement are the position, passed as three consecutive floats.
      qEffAnimStart(r.anim, nullptr, &inst->placement.m[9], zero, zero);
    }
    if (r.model) {
      // Only the node changes, so the wreck keeps the placement, and clearing the disabled flag
      // brings it back into view.
      inst->node = r.model;
      inst->flags &= ~kClutterDisabled;
    }
  }
  // Ends both kinds of damage: whichever breaks the instance first, later hits return early and
  // cannot restart the reaction.
  inst->flags &= ~kClutterDestructible;
  inst->flags |= kClutterChanged;
  return 0;
}

}  // namespace

// The remaining health is dropped and 0 returned whatever happened, unlike the collision callback,
// which passes it on.
int ClutterOnWeaponHit(void*, QWepType*, gwDIHit* hit, float damage) {
  react(hit, damage, false);
  return 0;
}

// A collision uses its own section's animation and wreck.
float ClutterOnCollide(void*, gwDIHit* hit, float amount) { return react(hit, amount, true); }

// Refers to the live list, which ClutterFree empties and whose entries it deletes.
const std::vector<ClutterParams*>& ClutterParamsList() { return gClutter.params; }

// Null when no template uses the texture. Loading another template or calling ClutterFree can
// invalidate the pointer.
const std::vector<ClutterPlacement>* ClutterPlacementsFor(const QTextureEntry* texture) {
  return placementsFor(texture);
}
