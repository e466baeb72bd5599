// Small worlds for the camera and shading tests: a partitioned world, flat
// floors and closed boxes filed in it, and a followed vehicle that poses as a
// Trov and hands out the cameras of a list.
#pragma once

#include <gtest/gtest.h>

#include "../../gameq/qClass/scene_support.h"
#include "../vehicles/objects_support.h"
#include "Camera.h"

namespace viewtest {

constexpr QIdSet kAnyZone{0, {kQIdAny, kQIdAny, kQIdAny}};

// 256 by 256 units from the origin toward +x and -z, in 64-unit cells.
inline gwNode* makeWorld() {
  gwNode* w = gwWorldNew();
  gwWorldSetExtents(w, 256, -256);
  EXPECT_EQ(gwWorldSetPartition(w, 64, -64), 0);
  return w;
}

inline QMaterial* material(int32_t surfaceType = 0) {
  QMaterial t{};
  gModMaterialDefaults(&t);
  t.surfaceType = surfaceType;
  return gModInternMaterial(&t);
}

// An object3d carrying the model, filed in the world.
inline gwNode* place(gwNode* world, const char* name, QModel3D* model) {
  gwNode* n = gwObject3DNew();
  gwNodeSetName(n, name);
  gwNodeSetModel(n, model);
  gwSceneUpdate();
  EXPECT_EQ(gwNodeAddChild(world, n), 0);
  gwSceneUpdate();
  return n;
}

// A square facing up at height y.
inline gwNode* floorNode(gwNode* world, const char* name, float x0, float z0, float x1, float z1, float y,
                         int32_t surfaceType = 0) {
  QModel3D* m = gModNewModel();
  QMaterial* mat = material(surfaceType);
  const QVec3 pos[4] = {{x0, y, z0}, {x0, y, z1}, {x1, y, z1}, {x1, y, z0}};
  QIdSet zone = kAnyZone;
  EXPECT_EQ(gModAddPolygon(m, 4, pos, nullptr, nullptr, 0, nullptr, 1, &mat, 0, 0, 0, &zone, nullptr), 0);
  return place(world, name, m);
}

// A closed box with outward faces.
inline gwNode* solidBox(gwNode* world, const char* name, float x0, float y0, float z0, float x1, float y1, float z1) {
  QModel3D* m = gModNewModel();
  const float box[6] = {x0, y0, z0, x1, y1, z1};
  QMatrix identity{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
  QVec3 c[8];
  qMtxTransformBox(&identity, box, c);
  static const int kFaces[6][4] = {{0, 4, 7, 3}, {0, 1, 5, 4}, {5, 1, 2, 6}, {7, 6, 2, 3}, {0, 3, 2, 1}, {4, 5, 6, 7}};
  QMaterial* mat = material();
  for (const auto& f : kFaces) {
    const QVec3 pos[4] = {c[f[0]], c[f[1]], c[f[2]], c[f[3]]};
    QIdSet zone = kAnyZone;
    EXPECT_EQ(gModAddPolygon(m, 4, pos, nullptr, nullptr, 0, nullptr, 1, &mat, 0, 0, 0, &zone, nullptr), 0);
  }
  return place(world, name, m);
}

// A vehicle that is a Trov kind and answers the cameras of a list.
class Walker : public objtest::Vehicle {
 public:
  explicit Walker(CQCameraList* list) : objtest::Vehicle(0, true), list_(list) {}
  bool IsTrovKind() override { return true; }
  CQCamera* GetCamera(int index) override { return list_ ? list_->FindById(index) : nullptr; }
  CQCamera* GetDefaultCamera() override { return list_ ? list_->GetDefault() : nullptr; }

 private:
  CQCameraList* list_;
};

}  // namespace viewtest
