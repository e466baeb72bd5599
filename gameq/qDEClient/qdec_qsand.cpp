// Quicksand: a bowl cut into the terrain like a crater, with a cycling
// surface over it.
#include <cstring>

#include "qdec_internal.h"

namespace {

// A material named by its index in a block from outside, or the fallback.
QMaterial* materialAt(int32_t index, QMaterial* fallback) {
  // The range is checked before the index is used, and a slot marked free counts as no material,
  // so a stale index ends in the fallback.
  if (index == kQDecNoMaterial || index < 0 || index >= gModGetMaterialArraySize()) return fallback;
  QMaterial* m = gModMarkMaterial(index);
  return m && !(m->flags & kQMatFree) ? m : fallback;
}

// Adds polygons of up to four corners to one model. The centre corner is recognised by its
// address, so the array given as centre must be the one passed to add.
struct Mesh {
  QModel3D* model;
  QMaterial* material;
  bool textured;
  const QDecFeature* f;
  float scale;
  const float* centre;
  void add(std::initializer_list<const float*> corners) {
    float verts[12], uv[8];
    int k = 0;
    for (const float* c : corners) {
      std::memcpy(verts + 3 * k, c, sizeof(float) * 3);
      if (c == centre) {
        // Half of the 4.5 repeats across the circle, which is what the formula below gives at the
        // centre.
        uv[2 * k] = uv[2 * k + 1] = 2.25f;
      } else {
        uv[2 * k] = (c[0] - f->x + f->radius) * scale;
        uv[2 * k + 1] = (c[2] - f->z + f->radius) * scale;
      }
      ++k;
    }
    float* layers[1] = {uv};
    QMaterial* mats[1] = {material};
    qGeoAddPolygon(model, k, verts, 1, textured ? mats : nullptr, textured ? layers : nullptr, nullptr, nullptr);
  }
};

// Both models are compacted and bound again once built, so that their boxes
// and material groups are those of their polygons.
void finish(gwNode* node, QModel3D* model) {
  gModCompactMaterials(model);
  gwNodeSetModel(node, model);
}

int quickSandBuild(QDecFeature* f, const QDecQuickSandSettings* settings) {
  const QDecState& s = qdecState();
  gwNode* bowlNode = nullptr;
  QModel3D* bowl = qdecFeatureNode(f, &bowlNode);
  if (!bowl) return -1;
  std::vector<float> mid;
  float bottom[3];
  qdecBowl(f, mid, bottom);
  const int n = static_cast<int>(f->rim.size() / 3);
  QMaterial* bowlMaterial = materialAt(settings->bowlMaterial, s.quickBowl);
  QMaterial* surfaceMaterial = materialAt(settings->surfaceMaterial, s.quickSurface);
  // Without a surface index both materials are the defaults, even if the block names a bowl:
  // surface -1 with bowl 12 still gives quickBowl.
  if (settings->surfaceMaterial == kQDecNoMaterial) {
    bowlMaterial = s.quickBowl;
    surfaceMaterial = s.quickSurface;
  }
  // With radius 20 the scale is 0.1125, so the 40 units across the circle run from 0 to 4.5.
  const float scale = 4.5f / (2.0f * f->radius);
  Mesh m{bowl, bowlMaterial, f->textured && bowlMaterial, f, scale, bottom};
  for (int i = 0; i < n; ++i) m.add({&f->rim[3 * i], &f->rim[3 * ((i + 1) % n)], &mid[3 * ((i + 1) % n)], &mid[3 * i]});
  for (int i = 0; i < n; ++i) m.add({bottom, &mid[3 * i], &mid[3 * ((i + 1) % n)]});
  finish(bowlNode, bowl);

  gwNode* surfaceNode = nullptr;
  QModel3D* surface = qdecFeatureNode(f, &surfaceNode);
  if (!surface) {
    // Without its surface the bowl does not stay either.
    qdecRemoveFeatureNode(bowlNode);
    return -1;
  }
  // The surface is a flat-centred fan at the requested height, two depths above the bowl's bottom,
  // and shares the clipped rim with the bowl.
  const float top[3] = {f->x, f->y, f->z};
  Mesh t{surface, surfaceMaterial, f->textured && surfaceMaterial, f, scale, top};
  for (int i = 0; i < n; ++i) t.add({top, &f->rim[3 * i], &f->rim[3 * ((i + 1) % n)]});
  finish(surfaceNode, surface);
  return 0;
}

}  // namespace

// Follows the crater's steps of outline, clip, build and commit, with two nodes instead of one.
// The veto and the quickSand switch come first, so a refusal changes nothing.
int qDecCreateQuickSand(const QDecQuickSandSettings* settings) {
  if (!settings) return -1;
  QDecState& s = qdecState();
  if ((qDecQuickSandVeto && !qDecQuickSandVeto(settings)) || !s.quickSand) return -1;
  const float weld = gModGetWeldTolerance();
  // Shared with the other model code, so each return below goes through done to restore it.
  gModSetWeldTolerance(0.005f);
  auto done = [&](int result) {
    gModSetWeldTolerance(weld);
    return result;
  };
  QDecFeature* f = qdecOutline(kQDecQuickSand, settings, settings->points, settings->radius, settings->depth,
                               settings->x, settings->y, settings->z);
  if (!f) {
    qdecTrace("Failed to instance quick sand: Build Failed");
    return done(-1);
  }
  f->textured = (settings->flags & kQDecTextured) != 0;
  // Quicksand takes no row of the crater table.
  f->row = -1;
  if (!qdecClip(f)) {
    qdecFreeFeature(f);
    qdecTrace("Failed to instance quick sand: Clip Failed");
    return done(-1);
  }
  if (quickSandBuild(f, settings) != 0) {
    qdecFreeFeature(f);
    qdecTrace("Failed to instance quick sand: Tesselation Failed");
    return done(-1);
  }
  qdecCommit(f, kQDecQuickSand, settings, kQDecQuickSandBytes);
  return done(0);
}
