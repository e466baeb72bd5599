// Craters: the rim fitted into its cell, cut into the terrain, and a sunken
// bowl put in the hole.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "gcls_clutter.h"
#include "qdec_internal.h"
#include "qeff.h"

namespace {

// Marks the nodes of every feature. qDecRemoveAllFeatures searches for its own copy of this string
// in qdec_init.cpp, so a change here without one there would leave features standing.
constexpr const char* kFeatureName = "QDEC_FEATURE";

bool finite(float v) { return std::isfinite(v); }

// Another feature of the cell whose rim box comes within 5.0 of this one's.
bool crowded(const QDecFeature* f) {
  const QDecState& s = qdecState();
  for (int i = 0; i < f->cell->entryCount; ++i) {
    gwNode* n = f->cell->entries[i].node;
    if (!n || std::strcmp(n->name, kFeatureName) != 0) continue;
    auto* other = static_cast<QDecFeature*>(n->owner);
    // The owner is looked up in the live set before its type is read, so a pointer to a record
    // already freed is not followed.
    if (!other || !s.live.count(other) || (other->type != kQDecCrater && other->type != kQDecQuickSand)) continue;
    const float* o = other->box;
    // Boxes are compared, not circles, and touching the margin is still allowed: with the other's
    // max x at 10, a min x of 14 overlaps because 10 + 5 > 14, while 15 does not.
    if (o[2] + 5.0f > f->box[0] && o[0] - 5.0f < f->box[2] && o[3] + 5.0f > f->box[1] && o[1] - 5.0f < f->box[3])
      return true;
  }
  return false;
}

}  // namespace

// Checks the request, moves the circle inside its cell, lays out the rim and adds the record to
// the live set last. Failures before that point therefore delete the record directly, while later
// ones must go through qdecFreeFeature. Only f->x and f->z hold the moved centre: the settings
// keep the one asked for.
QDecFeature* qdecOutline(uint32_t type, const void* settings, int32_t points, float radius, float depth, float x,
                         float y, float z) {
  QDecState& s = qdecState();
  // Saves and peers hand these in: a rim needs three points at least, and no
  // more than the hole triangulation can take; the sizes must be numbers.
  if (points < kQDecMinRimPoints || points > kQDecMaxRimPoints || !finite(radius) || radius <= 0 ||
      !finite(depth) || !finite(x) || !finite(y) || !finite(z))
    return nullptr;
  if (!s.world || !s.data) return nullptr;
  int32_t column, row, wc, wr, inside = 0;
  if (gwWorldCellOfPoint(s.world, x, z, &column, &row, &wc, &wr, &inside) != 0 || !inside || column != wc ||
      row != wr)
    return nullptr;
  gwPartitionCell* cell = gwWorldGetCell(s.world, column, row);
  // The world's own limit counts only up to 255, and a cell that has reached it refuses the
  // feature.
  const int32_t limit = std::min(s.data->maxDECFeatures, 255);
  if (!cell || cell->featureCount >= limit) return nullptr;

  auto* f = new QDecFeature{};
  f->type = type;
  // The size follows the type, so the settings must point to the struct that belongs to it. After
  // a crater's 40 bytes the last four stay zero from the initialisation above.
  std::memcpy(f->settings, settings, type == kQDecCrater ? kQDecCraterBytes : kQDecQuickSandBytes);
  f->cell = cell;
  f->radius = radius;
  f->depth = depth;
  // The circle must lie within the cell (the cell's depth is negative).
  const float sx = s.data->cellWidth, sz = s.data->cellDepth;
  // Offsets from the cell's corner. With a cell 100 wide and radius 20, dx = 90 reaches 110, so x
  // moves back by 11 and the edge ends at 99; dx = 10 reaches -10, so x moves on by 11 and the
  // edge ends at 1.
  float dx = x - cell->x, dz = z - cell->z;
  if (dx + radius > sx)
    x -= dx + radius - sx + 1;
  else if (dx - radius < 0)
    x += radius - dx + 1;
  // The same with signs turned, as z runs from 0 down to sz. For sz = -100 and radius 20, dz = -90
  // reaches -110 and is moved to -79, one unit inside.
  if (dz - radius < sz)
    z += sz - (dz - radius) + 1;
  else if (dz + radius > 0)
    z -= dz + radius + 1;
  f->x = x;
  f->y = y;
  f->z = z;
  f->rim.resize(3 * static_cast<size_t>(points));
  // Seven points give steps of about 0.898 radians. The first point lies at z + radius, and the
  // rim turns from there towards greater x.
  const double step = 6.28318530718 / points;
  double a = 0;
  for (int32_t i = 0; i < points; ++i, a += step) {
    f->rim[3 * i] = x + radius * static_cast<float>(std::sin(a));
    f->rim[3 * i + 1] = y;
    f->rim[3 * i + 2] = z + radius * static_cast<float>(std::cos(a));
  }
  // The box is taken from the full circle and is not renewed after clipping, so later features
  // keep their distance from the circle and not from the clipped outline.
  f->box[0] = f->box[2] = f->rim[0];
  f->box[1] = f->box[3] = f->rim[2];
  for (int32_t i = 1; i < points; ++i) {
    f->box[0] = std::min(f->box[0], f->rim[3 * i]);
    f->box[1] = std::min(f->box[1], f->rim[3 * i + 2]);
    f->box[2] = std::max(f->box[2], f->rim[3 * i]);
    f->box[3] = std::max(f->box[3], f->rim[3 * i + 2]);
  }
  if (cell->featureCount > 0 && crowded(f)) {
    delete f;
    return nullptr;
  }
  f->patch = qGeoPatchNew();
  if (!f->patch) {
    delete f;
    return nullptr;
  }
  s.live.insert(f);
  return f;
}

// For features that failed before qdecCommit: it also frees the models held in the patch's pairs,
// which the removal of a committed feature does not do.
void qdecFreeFeature(QDecFeature* f) {
  if (!f) return;
  QDecState& s = qdecState();
  if (f->patch) {
    for (int32_t c = 0; c < f->patch->cellCount; ++c)
      for (int32_t i = 0; i < f->patch->cells[c].pairCount; ++i) gModFreeModel(f->patch->cells[c].pairs[i].model);
    std::free(f->patch->outline);
    qGeoPatchFree(f->patch);
    f->patch = nullptr;
  }
  if (f->nodes > 0) return;  // its nodes go first, and it with the last of them
  s.live.erase(f);
  delete f;
}

// The clipped outline replaces the circle and may have another number of points. Code that runs
// after this must count from rim.size() / 3, not from the settings. The points are copied before
// the outline is freed.
bool qdecClip(QDecFeature* f) {
  const int n = static_cast<int>(f->rim.size() / 3);
  if (ClipPatch(n, f->rim.data(), f->cell, f->patch) <= 0 || !f->patch->outline) return false;
  f->rim.assign(f->patch->outline, f->patch->outline + 3 * f->patch->outlineCount);
  std::free(f->patch->outline);
  f->patch->outline = nullptr;
  return true;
}

QModel3D* qdecFeatureNode(QDecFeature* f, gwNode** nodeOut) {
  QGeoPatchCell* first = f->patch && f->patch->cellCount > 0 ? &f->patch->cells[0] : nullptr;
  QModel3D* model = qGeoNewFeatureNode(first, qdecState().world, nodeOut);
  if (!model || !*nodeOut) return nullptr;
  gwNodeSetName(*nodeOut, kFeatureName);
  (*nodeOut)->owner = f;
  // Counted only once the node exists, so a failed call leaves nothing to undo.
  // qdecRemoveFeatureNode counts down again.
  ++f->nodes;
  return model;
}

// The settings logged are those handed in, with the centre before it was moved into the cell, so a
// reload goes through the same fitting again. Any type other than crater is encoded as quicksand.
void qdecCommit(QDecFeature* f, uint32_t type, const void* settings, int bytes) {
  QDecState& s = qdecState();
  QDecFeatureEntry e{};
  e.type = type;
  if (type == kQDecCrater)
    qDecEncodeCrater(static_cast<const QDecCraterSettings*>(settings), e.settings);
  else
    qDecEncodeQuickSand(static_cast<const QDecQuickSandSettings*>(settings), e.settings);
  (void)bytes;
  s.log.push_back(e);
  // Each node is listed once, however many features cut it, so that removal reloads its models a
  // single time.
  for (int32_t c = 0; c < f->patch->cellCount; ++c) {
    const QGeoPatchCell& pc = f->patch->cells[c];
    for (int32_t i = 0; i < pc.pairCount; ++i)
      if (std::find(s.patched.begin(), s.patched.end(), pc.pairs[i].node) == s.patched.end())
        s.patched.push_back(pc.pairs[i].node);
  }
  qGeoCommitPatch(f->patch);
  f->committed = true;
}

// The bottom lies two depths below the centre, and the ring halfway in. With y = 0, depth 4 and a
// rim point at 0, yl is -4, the bottom is at -8 and the ring point at 0 - 2 - 4 = -6. A rim point
// at 2 gives -5, so the ring follows uneven ground at half strength.
void qdecBowl(const QDecFeature* f, std::vector<float>& middle, float* bottom) {
  const size_t n = f->rim.size() / 3;
  const float yl = f->y - f->depth;
  bottom[0] = f->x;
  bottom[1] = yl - f->depth;
  bottom[2] = f->z;
  middle.resize(3 * n);
  for (size_t i = 0; i < n; ++i) {
    const float* p = &f->rim[3 * i];
    middle[3 * i] = p[0] + (bottom[0] - p[0]) * 0.5f;
    middle[3 * i + 1] = p[1] + 0.5f * (yl - p[1]) - f->depth;
    middle[3 * i + 2] = p[2] + (bottom[2] - p[2]) * 0.5f;
  }
}

namespace {

// The crater's mesh: a ring of quads from the rim down to a middle ring and
// a fan to the bottom centre.
int craterBuild(QDecFeature* f) {
  gwNode* node = nullptr;
  QModel3D* model = qdecFeatureNode(f, &node);
  if (!model) return -1;
  const QDecState& s = qdecState();
  std::vector<float> mid;
  float bottom[3];
  qdecBowl(f, mid, bottom);
  const int n = static_cast<int>(f->rim.size() / 3);
  QMaterial* material = f->row >= 0 && f->row < static_cast<int>(s.table.size()) ? s.table[f->row].crater : nullptr;
  // A row without a crater material leaves the crater in plain colours.
  const bool textured = f->textured && material;
  // Maps the circle's square onto 0 to 1: with radius 20 the scale is 1/40, so x - 20 gives 0, the
  // centre 0.5 and x + 20 gives 1.
  const float scale = 1.0f / (2.0f * f->radius);
  auto addPolygon = [&](std::initializer_list<const float*> corners) {
    // Room for four corners at most; a polygon with more would overrun these arrays.
    float verts[12], uv[8], colours[12], normals[12];
    int k = 0;
    for (const float* c : corners) {
      std::memcpy(verts + 3 * k, c, sizeof(float) * 3);
      normals[3 * k] = 0;
      normals[3 * k + 1] = 1;
      normals[3 * k + 2] = 0;
      // The centre is recognised by its address, so callers must pass the bottom array itself and
      // not a copy.
      if (c == bottom) {
        uv[2 * k] = uv[2 * k + 1] = 0.5f;
      } else {
        uv[2 * k] = (c[0] - f->x + f->radius) * scale;
        uv[2 * k + 1] = (c[2] - f->z + f->radius) * scale;
      }
      if (!qGeoColorCacheLookup(c, nullptr, colours + 3 * k)) colours[3 * k] = colours[3 * k + 1] = colours[3 * k + 2] = 0.8f;
      ++k;
    }
    float* layers[1] = {uv};
    QMaterial* mats[1] = {material};
    qGeoAddPolygon(model, k, verts, 1, textured ? mats : nullptr, textured ? layers : nullptr, normals,
                   textured ? colours : nullptr);
  };
  for (int i = 0; i < n; ++i) {
    int j = (i + 1) % n;
    addPolygon({&f->rim[3 * i], &f->rim[3 * j], &mid[3 * j], &mid[3 * i]});
  }
  // Both loops run along the outer edge from i to j, which keeps the winding of the fan equal to
  // that of the quads.
  for (int i = 0; i < n; ++i) {
    int j = (i + 1) % n;
    addPolygon({bottom, &mid[3 * i], &mid[3 * j]});
  }
  gModCompactMaterials(model);
  gwNodeSetModel(node, model);
  return 0;
}

}  // namespace

// Runs outline, clip, build and commit in that order; nothing is logged until the mesh stands. The
// veto is not asked here but in qDecCreateCrater, so craters from a saved game come in without it.
int qDecInstanceCrater(const QDecCraterSettings* settings, int withAnimation) {
  if (!settings) return -1;
  QDecState& s = qdecState();
  // The tolerance is global to the model code, so every way out from here on has to put the
  // caller's value back.
  const float weld = gModGetWeldTolerance();
  gModSetWeldTolerance(0.005f);
  auto done = [&](int result) {
    gModSetWeldTolerance(weld);
    return result;
  };
  QDecFeature* f = qdecOutline(kQDecCrater, settings, settings->points, settings->radius, settings->depth, settings->x,
                               settings->y, settings->z);
  // Must come before craterBuild, whose colour lookups read this cache.
  qGeoColorCacheReset(settings->x, settings->y, settings->z, settings->radius);
  if (!f) {
    qdecTrace("Failed to instance crater: Build Failed");
    return done(-1);
  }
  f->textured = (settings->flags & kQDecTextured) != 0;
  f->row = 0;
  // The struck material is named by its index: the first row showing it.
  if (f->textured && settings->material != kQDecNoMaterial) {
    // Row 0 is the default and is kept when no ground matches. Of two rows with the same ground,
    // the earlier wins.
    for (size_t r = 1; r < s.table.size(); ++r) {
      if (s.table[r].ground == settings->material) {
        f->row = static_cast<int>(r);
        break;
      }
    }
  }
  if (!qdecClip(f)) {
    qdecFreeFeature(f);
    qdecTrace("Failed to instance crater: Clip Failed");
    return done(-1);
  }
  if (craterBuild(f) != 0) {
    qdecFreeFeature(f);
    qdecTrace("Failed to instance crater: Tesselation Failed");
    return done(-1);
  }
  qdecCommit(f, kQDecCrater, settings, kQDecCraterBytes);
  // Restored here and not at the return, so that the animation and the clutter removal already run
  // with the caller's tolerance.
  gModSetWeldTolerance(weld);
  const float centre[3] = {f->x, f->y - f->depth, f->z};
  if (withAnimation && f->row < static_cast<int>(s.table.size()) && s.table[f->row].anim) {
    const float zero[3] = {0, 0, 0};
    qEffAnimStart(s.table[f->row].anim, nullptr, centre, zero, zero);
  }
  // Done for reloaded craters too, whatever withAnimation says.
  ClutterRemoveInRadius(s.world, centre, f->radius);
  return 0;
}
