// Point transformation and projection over 10,000 points: the per-vertex
// work of every drawn model.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "qmath.h"
#include "qvid.h"

namespace {

constexpr int kPoints = 10000;

// Points spread through a box in front of the camera, 5 to 505 units away.
std::vector<QVec3> cameraSpacePoints() {
  std::vector<QVec3> pts(kPoints);
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<float>((seed >> 8) & 0xFFFF) / 65535.0f;
  };
  for (QVec3& p : pts) p = QVec3{next() * 200 - 100, next() * 150 - 75, 5 + next() * 500};
  return pts;
}

// A node turned and moved, as a model-to-camera matrix would be. The move is
// at right angles to the yaw axis, so repeated in-place transforms stay bounded.
QMatrix modelMatrix() {
  QMatrix m;
  qMtxPush(&m);
  qMtxLoadIdentity();
  QVec3 angles{0, 0.01f, 0}, t{1, 0, 2}, scale{1, 1, 1};
  qMtxFromEuler(&angles, &t, &scale);
  qMtxPop();
  return m;
}

void BM_TransformPoints(benchmark::State& state) {
  std::vector<QVec3> pts = cameraSpacePoints();
  QMatrix m = modelMatrix();
  qMtxPush(&m);
  for (auto _ : state) {
    qMtxTransformPoints(pts.data(), kPoints);
    benchmark::ClobberMemory();
  }
  qMtxPop();
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_TransformPoints);

void BM_RotatePointsTo(benchmark::State& state) {
  const std::vector<QVec3> src = cameraSpacePoints();
  std::vector<QVec3> dst(kPoints);
  QMatrix m = modelMatrix();
  qMtxPush(&m);
  for (auto _ : state) {
    qMtxRotatePointsTo(src.data(), dst.data(), kPoints);
    benchmark::ClobberMemory();
  }
  qMtxPop();
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_RotatePointsTo);

void BM_ProjectPoints(benchmark::State& state) {
  qVidRenderMode = 0;
  qProjSetViewport(0, 0, 320, 240, 1.0f, 1.333f, 1, 1000);
  const std::vector<QVec3> src = cameraSpacePoints();
  std::vector<QVec3> dst(kPoints);
  for (auto _ : state) {
    qProjProjectPoints(src.data(), dst.data(), kPoints);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_ProjectPoints);

void BM_ProjectPointsPersp(benchmark::State& state) {
  qVidRenderMode = 1;
  qProjSetViewport(0, 0, 320, 240, 1.0f, 1.333f, 1, 1000);
  const std::vector<QVec3> src = cameraSpacePoints();
  std::vector<QVec3> dst(kPoints);
  for (auto _ : state) {
    qProjProjectPointsPersp(src.data(), dst.data(), kPoints);
    benchmark::ClobberMemory();
  }
  qVidRenderMode = 0;
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_ProjectPointsPersp);

// Model vertices copied to a work buffer, turned into camera space and put
// on the screen: a model's vertex work per frame.
void BM_TransformAndProject(benchmark::State& state) {
  qVidRenderMode = 0;
  qProjSetViewport(0, 0, 320, 240, 1.0f, 1.333f, 1, 1000);
  const std::vector<QVec3> src = cameraSpacePoints();
  std::vector<QVec3> cam(kPoints), screen(kPoints);
  QMatrix m = modelMatrix();
  qMtxPush(&m);
  for (auto _ : state) {
    std::copy(src.begin(), src.end(), cam.begin());
    qMtxTransformPoints(cam.data(), kPoints);
    qProjProjectPoints(cam.data(), screen.data(), kPoints);
    benchmark::ClobberMemory();
  }
  qMtxPop();
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_TransformAndProject);

void BM_ScreenToCamera(benchmark::State& state) {
  qVidRenderMode = 0;
  qProjSetViewport(0, 0, 320, 240, 1.0f, 1.333f, 1, 1000);
  const std::vector<QVec3> cam = cameraSpacePoints();
  std::vector<QVec3> screen(kPoints), back(kPoints);
  qProjProjectPoints(cam.data(), screen.data(), kPoints);
  for (auto _ : state) {
    qProjScreenToCamera(screen.data(), back.data(), kPoints);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_ScreenToCamera);

}  // namespace
