// Helpers for the model module's tests: a fixture that runs the module on
// the headless platform, and small builders for materials and polygons.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "gmod.h"
#include "gmod_internal.h"
#include "qimg.h"
#include "qrndr.h"
#include "qutl_clock.h"
#include "qvid.h"
#include "trov_test.h"

namespace modtest {

// The module started in software mode with merging off; stopped afterwards.
class ModelTest : public trovtest::HeadlessTest {
 protected:
  void SetUp() override {
    trovtest::HeadlessTest::SetUp();
    savedMode_ = qVidRenderMode;
    savedFrame_ = qVidFrameCount;
    qVidRenderMode = 0;
    gModSetMergeEnable(0);
    gModInit();
    ASSERT_EQ(gModStart(), 0);
  }
  void TearDown() override {
    gModShutdown();
    gModTestLimitModelBlocks(-1);
    gModSetWeldTolerance(0.001f);
    gModSetCoplanarTolerance(0.005);
    gModSetColinearTolerance(0.001);
    gModSetMergeEnable(0);
    qUtlClockEnableClamp(1);
    qVidRenderMode = savedMode_;
    qVidFrameCount = savedFrame_;
    trovtest::HeadlessTest::TearDown();
  }

  // One frame of the frame clock, ms long.
  static void tick(uint32_t ms) {
    platTestAdvanceClock(ms);
    qUtlClockTick();
  }

 private:
  int savedMode_ = 0;
  int32_t savedFrame_ = 0;
};

inline QMaterial flatTemplate(float r, float g, float b) {
  QMaterial t{};
  gModMaterialDefaults(&t);
  t.color[0] = r;
  t.color[1] = g;
  t.color[2] = b;
  return t;
}

inline QMaterial* flat(float r, float g, float b) {
  QMaterial t = flatTemplate(r, g, b);
  return gModInternMaterial(&t);
}

inline QMaterial* textured(QTextureEntry* texture, uint16_t extraFlags = 0) {
  QMaterial t{};
  gModMaterialDefaults(&t);
  t.flags |= kQMatTextured | extraFlags;
  t.texture = texture;
  return gModInternMaterial(&t);
}

// A polygon to add through gModAddPolygon.
struct Poly {
  Poly() = default;
  Poly(std::vector<QVec3> positions) : pos(std::move(positions)) {}  // NOLINT: brace lists of points
  std::vector<QVec3> pos;
  std::vector<QVec3> normals;
  std::vector<std::vector<QTexCoord>> uv;  // per layer
  std::vector<QMaterial*> mats;
  std::vector<QVec3> colors;
  int priority = 0;
  bool twoSided = false;
  bool property = false;
  QIdSet id{0, {kQIdAny, kQIdAny, kQIdAny}};

  int add(QModel3D* m) const {
    std::vector<const QTexCoord*> layers;
    for (const auto& l : uv) layers.push_back(l.empty() ? nullptr : l.data());
    return gModAddPolygon(m, static_cast<int32_t>(pos.size()), pos.data(), normals.empty() ? nullptr : normals.data(),
                          uv.empty() ? nullptr : layers.data(), 0, nullptr, static_cast<int32_t>(mats.size()),
                          mats.data(), priority, twoSided, property, &id, colors.empty() ? nullptr : colors.data());
  }
};

// The view of a size x size target: scale size / 2 about its centre, near
// distance 1, far 1000, clip rectangle the whole target.
inline void smallView(gwCameraData* camera, int size) {
  const float n = static_cast<float>(size);
  QModViewState& v = gModView;
  v.camera = camera;
  v.nearDist = 1;
  v.farDist = 1000;
  v.viewLeft = v.viewTop = -0.499f;
  v.viewRight = v.viewBottom = n + 1.499f;
  v.lastColumn = v.lastRow = n + 0.499f;
  v.clipLeft = v.clipTop = 0;
  v.clipRight = v.clipBottom = n - 0.001f;
  qProjSetViewport(0, 0, n / 2.0f, n / 2.0f, 1, 1, 1, 1000);
}

// A flat square at height y facing up, x and z from lo to hi.
inline Poly groundSquare(float lo, float hi, float y, QMaterial* mat) {
  Poly p;
  p.pos = {{lo, y, lo}, {lo, y, hi}, {hi, y, hi}, {hi, y, lo}};
  p.mats = {mat};
  return p;
}

// A polygon record made directly (no welding or checks), appended to the
// model: the given vertex indices, one normal index, one layer.
inline QPolygon* rawPolygon(QModel3D* m, const std::vector<int32_t>& vi, QMaterial* mat,
                            const std::vector<QTexCoord>& uv = {}, bool strip = false, int32_t normal = 0) {
  const int32_t n = static_cast<int32_t>(vi.size());
  m->polygons = gModGrow(m->polygons, m->polygonCount + 1);
  QPolygon* p = &m->polygons[m->polygonCount++];
  std::memset(static_cast<void*>(p), 0, sizeof *p);
  p->flags = static_cast<uint32_t>(n) | kQPolyNormals | (strip ? kQPolyStrip : 0);
  p->vertexIndices = gModAllocZero<int32_t>(n);
  p->normalIndices = gModAllocZero<int32_t>(n);
  p->colors = gModAllocZero<QVec3>(n);
  p->scratch = gModAllocZero<uint32_t>(n);
  p->layerCount = 1;
  p->layerMaterials = gModAllocZero<QMaterial*>(1);
  p->layerMaterials[0] = mat;
  p->layerCoords = gModAllocZero<QTexCoord*>(1);
  p->layerCoords[0] = gModAllocZero<QTexCoord>(n);
  for (int32_t k = 0; k < n; ++k) {
    p->vertexIndices[k] = vi[k];
    p->normalIndices[k] = normal;
    p->colors[k] = QVec3{255, 255, 255};
    if (!uv.empty()) p->layerCoords[0][k] = uv[k];
  }
  gModIdSetReset(&p->idSet);
  return p;
}

// Gives the model count vertices (positions (i, 0, 0)) and one normal, for
// polygons made with rawPolygon.
inline void rawVertices(QModel3D* m, int32_t count) {
  m->vertices = gModGrow(m->vertices, count);
  for (int32_t i = 0; i < count; ++i) m->vertices[i] = QVec3{static_cast<float>(i), 0, 0};
  m->vertexCount = count;
  m->normals = gModGrow(m->normals, 1);
  m->normals[0] = QVec3{0, 1, 0};
  m->normalCount = 1;
}

inline std::vector<int32_t> indicesOf(const QPolygon* p) {
  return std::vector<int32_t>(p->vertexIndices, p->vertexIndices + gModPolyVertexCount(p));
}

// A texture entry with its own image, for the tests that look at images.
struct TestTexture {
  QImage image{};
  QTextureEntry entry{};
  std::vector<uint16_t> pixels;
  std::vector<uint8_t> alpha;
  explicit TestTexture(int w = 8, int h = 8, uint8_t flags = 0) {
    image.width = static_cast<int16_t>(w);
    image.height = static_cast<int16_t>(h);
    image.pixelCount = w * h;
    image.pitch = w;
    image.flags = flags;
    pixels.assign(static_cast<size_t>(w * h), 0);
    image.pixels = pixels.data();
    if (flags & kQImgFlagAlpha) {
      alpha.assign(static_cast<size_t>(w * h), 255);
      image.alpha = alpha.data();
    }
    entry.image = &image;
  }
  TestTexture(const TestTexture&) = delete;
  TestTexture& operator=(const TestTexture&) = delete;
};

// One light made the world's only light, marked as reaching the model being
// drawn (as the Direct3D selection would).
struct OnlyLight {
  gwNode node{};
  gwNode* nodes[1] = {};
  gwLightData* lights[1] = {};
  void set(gwLightData* light) {
    node = gwNode{};
    node.flags = kGwNodeActive;
    nodes[0] = &node;
    lights[0] = light;
    gModCollectLights(nodes, lights, 1);
    gModLightTable.entries[0].reaches = 1;
  }
};

// The software renderer on a size x size 565 target of the caller's pixels
// (zeroed), with its span buffer open; 0, or -1 when the span buffer could
// not open.
inline int openSoftTarget(std::vector<uint16_t>* pixels, int size) {
  qVidSetPixelFormat(5, 6, 5, 0xF800, 0x07E0, 0x001F);
  qRndrInit();
  qRndrBindFlags(nullptr, -1);
  pixels->assign(static_cast<size_t>(size * size), 0);
  QVidRect rect{0, 0, size, size};
  qRndrSetTarget(pixels->data(), &rect, 16, size * 2);
  qRndrOpen();
  return qRndrHseOpen(size);
}

}  // namespace modtest
