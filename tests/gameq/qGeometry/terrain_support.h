// Flat terrain of 10 m quads and measures of what is cut out of it, for the
// patch and crater tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gmod.h"

namespace terraintest {

// Interning returns a pointer that outlives the local template, so the quads of a terrain can
// share it.
inline QMaterial* plainMaterial() {
  QMaterial t{};
  gModMaterialDefaults(&t);
  return gModInternMaterial(&t);
}

// Quads facing up over x0..x1 and z0..z1 at height 0, UV = (x / 10, z / 10),
// vertex colours (x, 0, 0).
inline QModel3D* flatTerrain(float x0, float z0, float x1, float z1) {
  QModel3D* m = gModNewModel();
  QMaterial* mat = plainMaterial();
  QIdSet ids;
  gModIdSetReset(&ids);
  // Whole quads are laid from the low corner, so 0..50 by -50..0 gives 25 of them, and a bound
  // that is not a multiple of 10 is overshot.
  for (float x = x0; x < x1; x += 10) {
    for (float z = z0; z < z1; z += 10) {
      // The order matters: the first edge runs along +z and the second along +x, and their cross
      // product points to +y, which makes the quad face up.
      const QVec3 pos[4] = {{x, 0, z}, {x, 0, z + 10}, {x + 10, 0, z + 10}, {x + 10, 0, z}};
      QTexCoord uv[4];
      QVec3 col[4];
      for (int i = 0; i < 4; ++i) {
        uv[i] = QTexCoord{pos[i].x / 10, pos[i].z / 10};
        col[i] = QVec3{pos[i].x, 0, 0};
      }
      const QTexCoord* layers[1] = {uv};
      // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns a
      // value.
      EXPECT_EQ(gModAddPolygon(m, 4, pos, nullptr, layers, 0, nullptr, 1, &mat, 0, 0, 0, &ids, col), 0);
    }
  }
  return m;
}

// Shoelace sum over x and z for each polygon. The absolute value is taken per polygon, so winding
// does not matter, but overlapping polygons would count twice.
inline double areaXZ(const QModel3D* m) {
  double sum = 0;
  for (int32_t k = 0; k < m->polygonCount; ++k) {
    const QPolygon& p = m->polygons[k];
    int n = gModPolyVertexCount(&p);
    double a = 0;
    for (int i = 0; i < n; ++i) {
      const QVec3& u = m->vertices[p.vertexIndices[i]];
      const QVec3& v = m->vertices[p.vertexIndices[(i + 1) % n]];
      a += double(u.x) * v.z - double(v.x) * u.z;
    }
    sum += std::fabs(a) / 2;
  }
  return sum;
}

// Starts at the +z side and turns towards +x, the same way round as the quads of flatTerrain.
inline std::vector<float> circle(float x, float z, float r, int n) {
  std::vector<float> out;
  for (int i = 0; i < n; ++i) {
    float a = float(i) * 6.28318530718f / float(n);
    out.insert(out.end(), {x + r * std::sin(a), 0, z + r * std::cos(a)});
  }
  return out;
}

// The area of the polygon through the points, not of the true circle: four points at radius 1 give
// 2, not 3.14.
inline double outlineArea(const std::vector<float>& p) {
  double a = 0;
  size_t n = p.size() / 3;
  for (size_t i = 0; i < n; ++i) {
    size_t j = (i + 1) % n;
    a += double(p[3 * i]) * p[3 * j + 2] - double(p[3 * j]) * p[3 * i + 2];
  }
  return std::fabs(a) / 2;
}

}  // namespace terraintest
