// Projected shadows: each caster's models flattened along the sun onto a
// horizontal ground plane, rasterised as coverage into a small 16-bit image,
// blurred into a ten-step grey ramp and uploaded as a texture; the per-frame
// lists of enabled shadows, and those culled per partition cell, that the
// Direct3D drawing lays onto the polygons below them.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gcls.h"
#include "gmod.h"
#include "gmod_internal.h"
#include "qimg.h"
#include "qmath.h"
#include "qrndr.h"
#include "qrndr_2d.h"
#include "qvid.h"

// Turns casters into small shadow textures and keeps the lists they are drawn from. A shadow needs
// a size, an owner and its enabled flag before gModShadowRender gives it an image. That call
// stores slopes and ground bounds in the record, sets gCurrent and walks the owner's node; models
// come back through gModShadowRenderModel, which reads those fields. gModShadowUpload then hands
// the image to the video hooks. For drawing, gModShadowCollect has to run before
// gModShadowPrepareView and gModShadowCull, and a select call publishes the chosen list with its
// count.
QShadow** gModShadowCameraList = nullptr;
int32_t gModShadowCameraCount = 0;

namespace {

// A pixel's own coverage plus its eight neighbours sums to 0..9, one ramp step for each sum.
constexpr int kRampSteps = 10;

QShadow* gHead = nullptr;
uint32_t gBlack = 0;
QShadow* gCollected[kQShadowMaxListed];
int32_t gCollectedCount = 0;
QShadow* gCulled[kQShadowMaxListed];
int32_t gCulledCount = 0;
QShadow* gCurrent = nullptr;  // the shadow being rendered

// The handle is cleared even without a free hook, so the next upload creates a texture instead of
// reloading the old handle.
void releaseHardware(QShadow* s) {
  QTextureEntry* t = s->texture;
  if (!t || !t->hwTexture) return;
  if (qVidHookTable.freeTexture) qVidHookTable.freeTexture(t->hwTexture);
  t->hwTexture = nullptr;
}

void freeImage(QShadow* s) {
  if (!s->texture || !s->texture->image) return;
  qImgFree(s->texture->image);
  s->texture->image = nullptr;
}

// Slides a point along the sun ray down to the ground plane. With slopeX -0.5 and a point 10 above
// the ground, d is -10 and x moves by +5.
void carry(const QShadow* s, float y, float* x, float* z) {
  const float d = s->groundHeight - y;
  *x += d * s->slopeX;
  *z += d * s->slopeZ;
}

// Coverage to grey: 3 x own coverage + 2 x covered neighbours, each read from
// bit 0 (the blurred pixels above and to the left keep it), then mapped
// through the ramp; border pixels stay white.
void blurAndRamp(uint16_t* p, int32_t w, int32_t h, uint32_t colour) {
  uint16_t ramp[kRampSteps];
  const int32_t c5 = static_cast<int32_t>(colour & 31);
  for (int k = 0; k < kRampSteps; ++k) {
    // Only the low five bits of the colour matter: they set how dark the last step gets. At 0,
    // step 9 gives 255 - 8 * 31 = 7 and step 1 gives 255 - 8 * 3 = 231; at 31 every step is 255
    // and the shadow vanishes.
    const int level = 255 - 8 * ((k * (31 - c5)) / 9);
    ramp[k] = qVidPackColor(level, level, level);
  }
  for (int32_t y = 1; y < h - 1; ++y) {
    for (int32_t x = 1; x < w - 1; ++x) {
      int32_t n = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          if (dx || dy) n += p[(y + dy) * w + x + dx] & 1;
      uint16_t& q = p[y * w + x];
      // 3 is odd and 2 * n even, so bit 0 still holds the pixel's own coverage for the neighbours
      // visited later.
      q = static_cast<uint16_t>(3 * (q & 1) + 2 * n);
    }
  }
  // Dropping bit 0 and halving leaves own coverage plus covered neighbours: a fully surrounded
  // pixel holds 19 and takes step 9, a lone one holds 3 and takes step 1. A border pixel holding a
  // raw 1 falls to step 0, white.
  for (int32_t i = 0; i < w * h; ++i) p[i] = ramp[std::min((p[i] & ~1) / 2, kRampSteps - 1)];
}

}  // namespace

void gModShadowInit() {
  gModSetShadows(0);
  if (qVidRenderMode == 1 && qVidHasCaps(3)) {
    gModSetShadows(1);
    gHead = nullptr;
    gBlack = qVidPackColor(0, 0, 0);
  }
  gCollectedCount = gCulledCount = 0;
  gModShadowCameraList = gCollected;
  gModShadowCameraCount = 0;
}

QShadow* gModShadowFirst() { return gHead; }

// The record starts zeroed, so the shadow is disabled, has no owner and has no image until the
// setters are called. Returns null when either allocation fails, with nothing left linked.
QShadow* gModShadowNew() {
  auto* s = static_cast<QShadow*>(std::calloc(1, sizeof(QShadow)));
  if (!s) return nullptr;
  s->texture = static_cast<QTextureEntry*>(std::calloc(1, sizeof(QTextureEntry)));
  if (!s->texture) {
    std::free(s);
    return nullptr;
  }
  s->colour = gBlack;
  // Second in the list, first when it is empty.
  if (!gHead) {
    gHead = s;
  } else {
    s->prev = gHead;
    s->next = gHead->next;
    if (gHead->next) gHead->next->prev = s;
    gHead->next = s;
  }
  return s;
}

// Unlinks the shadow, then removes it from every place that could still point to it before its
// memory goes. Image and hardware texture are reached through s->texture, so they must be released
// before that entry is freed.
void gModShadowFree(QShadow* s) {
  if (!s) return;
  if (s->prev) s->prev->next = s->next;
  if (s->next) s->next->prev = s->prev;
  if (gHead == s) gHead = s->next;
  // A freed shadow leaves this frame's lists too.
  auto drop = [s](QShadow** list, int32_t* count) {
    *count = static_cast<int32_t>(std::remove(list, list + *count, s) - list);
  };
  // std::remove closes the gap and keeps the order of the remaining entries.
  drop(gCollected, &gCollectedCount);
  drop(gCulled, &gCulledCount);
  // The published count is a copy, so it has to be refreshed after the list it belongs to has
  // shrunk.
  if (gModShadowCameraList == gCollected) gModShadowCameraCount = gCollectedCount;
  else if (gModShadowCameraList == gCulled) gModShadowCameraCount = gCulledCount;
  if (gCurrent == s) gCurrent = nullptr;
  freeImage(s);
  releaseHardware(s);
  std::free(s->texture);
  std::free(s);
}

void gModShadowSetSize(QShadow* s, int32_t width, int32_t height) {
  if (!s || width <= 0 || height <= 0) return;
  QImage* old = s->texture->image;
  // Setting the same size again keeps the image and its hardware texture.
  if (old && old->width == width && old->height == height) return;
  freeImage(s);
  // The hardware texture was made for the old size; without its handle the next upload creates a
  // new one.
  releaseHardware(s);
  QImage* image = qImgNew();
  auto* pixels = static_cast<uint16_t*>(std::calloc(static_cast<size_t>(width) * static_cast<size_t>(height), 2));
  // On failure the shadow stays without an image, and gModShadowRender then returns 1.
  if (!image || !pixels) {
    std::free(pixels);
    qImgFree(image);
    return;
  }
  qImgSetFlags(image, kQImgFlag16Bit | kQImgFlagOwnsPixels);
  qImgSetPixels(image, pixels, nullptr);
  qImgSetSize(image, width, height);
  s->texture->image = image;
}

void gModShadowSetOwner(QShadow* s, gwNode* node) {
  if (s) s->owner = node;
}

void gModShadowSetPosition(QShadow* s, const QVec3* p) {
  if (!s || !p) return;
  s->x = p->x;
  s->y = p->y;
  s->z = p->z;
}

void gModShadowSetColor(QShadow* s, uint32_t colour) {
  if (s) s->colour = colour;
}

void gModShadowSetEnabled(QShadow* s, int32_t flag) {
  if (s) s->enabled = flag;
}

// Renders the owner's shadow on the plane y = g for light direction L, which must point downwards.
// Returns 0 when the image was redrawn and 1 when nothing was done; the early returns leave the
// record's previous slopes, bounds and pixels as they were.
int gModShadowRender(QShadow* s, const QVec3* L, float g) {
  if (!s || !L || !s->enabled || !s->texture->image || !s->texture->image->pixels || !(L->y < 0)) return 1;
  if (!s->owner) return 1;
  // Horizontal travel per unit of height. L = (1, -2, 0) gives sx = -0.5, which is the sign carry
  // expects.
  const float sx = L->x / L->y, sz = L->z / L->y;

  QMatrix m;
  qMtxPush(&m);
  qMtxLoadIdentity();
  if (gwNodeBuildNodeToAncestorMatrix(s->owner, 3) != 0) {
    qMtxPop();
    return 1;
  }
  float box[6];
  gwNodeGetBox(s->owner, box);
  QVec3 corners[8];
  qMtxTransformBox(qMtxGetTop(), box, corners);
  qMtxPop();

  // Flattening along the sun is affine, so the bounds of the eight flattened corners enclose the
  // shadow of everything inside the box.
  float minX = 0, minZ = 0, maxX = 0, maxZ = 0, top = 0;
  for (int i = 0; i < 8; ++i) {
    const float d = g - corners[i].y;
    const float x = corners[i].x + d * sx, z = corners[i].z + d * sz;
    if (i == 0 || x < minX) minX = x;
    if (i == 0 || x > maxX) maxX = x;
    if (i == 0 || z < minZ) minZ = z;
    if (i == 0 || z > maxZ) maxZ = z;
    if (i == 0 || corners[i].y > top) top = corners[i].y;
  }
  // A caster with no ground width or depth (or a light that makes the bounds
  // meaningless) has nothing to show; its reciprocals would be infinite.
  if (!(maxX > minX) || !(maxZ > minZ) || !std::isfinite(maxX - minX) || !std::isfinite(maxZ - minZ)) return 1;

  // These fields must be set before the node walk, because gModShadowRenderModel takes its slopes,
  // ground height and bounds from them.
  s->slopeX = sx;
  s->slopeZ = sz;
  s->slopeLength = std::sqrt(sx * sx + sz * sz);
  s->groundX = s->x + (g - s->y) * sx;
  s->groundZ = s->z + (g - s->y) * sz;
  s->minX = minX;
  s->minZ = minZ;
  s->maxX = maxX;
  s->maxZ = maxZ;
  s->top = top + 2;
  s->groundHeight = g;
  s->invWidth = 1.0f / (maxX - minX);
  s->invDepth = 1.0f / (maxZ - minZ);

  QImage* image = s->texture->image;
  const int32_t w = image->width, h = image->height;
  auto* pixels = static_cast<uint16_t*>(image->pixels);
  // The image is drawn with the renderer's own rasteriser; its target comes back afterwards.
  const QRndrTarget savedTarget = qRndrTarget;
  const int32_t savedSubdivisionBytes = qRndrPerspective.subdivisionBytes;
  const QVidRect clip{0, 0, w - 1, h - 1};
  qRndrSetTarget(pixels, &clip, 16, 2 * w);
  // The image still holds ramp colours from the last render, whose low bits would count as
  // coverage.
  std::memset(pixels, 0, static_cast<size_t>(w) * static_cast<size_t>(h) * 2);

  QMatrix parent;
  qMtxPush(&parent);
  qMtxLoadIdentity();
  // The stack starts from the owner's first parent, or from identity when it has none.
  if (s->owner->parentCount > 0 && s->owner->parents[0]) gwNodeBuildNodeToAncestorMatrix(s->owner->parents[0], 3);
  gCurrent = s;
  gModShadowRenderNode(s->owner);
  gCurrent = nullptr;
  qMtxPop();
  qRndrTarget = savedTarget;
  qRndrPerspective.subdivisionBytes = savedSubdivisionBytes;

  blurAndRamp(pixels, w, h, s->colour);
  return 0;
}

// The first upload fills in the texture entry and creates the hardware texture; later ones reload
// it in place. If creation returned no handle, the next call tries again.
void gModShadowUpload(QShadow* s) {
  if (!s || !s->texture->image) return;
  QTextureEntry* t = s->texture;
  if (t->hwTexture) {
    if (qVidHookTable.reloadTexture) qVidHookTable.reloadTexture(t);
    return;
  }
  std::snprintf(t->name, sizeof t->name, "%s", "gModShadow");
  t->image->flags |= kQImgFlag16Bit | kQImgFlagAlpha;
  t->source = nullptr;
  t->nextMip = nullptr;
  t->state = kQTexLoaded;
  if (qVidHookTable.createTexture) t->hwTexture = qVidHookTable.createTexture(t);
}

void gModShadowReleaseTexture(QShadow* s) {
  if (s) releaseHardware(s);
}

// Object and LOD nodes go to their shadow passes. The other listed classes cast nothing and are
// skipped silently; an unlisted class is reported.
void gModShadowRenderNode(gwNode* node) {
  if (!node) return;
  switch (node->classType) {
    case kGwClassObject3D:
      gwObject3DShadowPass(node);
      return;
    case kGwClassLOD:
      gwLODShadowPass(node);
      return;
    case kGwClassCamera:
    case kGwClassSequence:
    case kGwClassAnimate:
    case kGwClassLight:
    case kGwClassSound:
    case kGwClassSwitch:
      return;
    default:
      std::fprintf(stderr, "Unrecognized node rendering type: %s\n", node->name);
      return;
  }
}

// Draws one model's coverage into the image of gCurrent, and does nothing outside
// gModShadowRender.
void gModShadowRenderModel(QModel3D* model) {
  QShadow* s = gCurrent;
  if (!s || !model || model->polygonCount <= 0 || !model->polygons) return;
  const QImage* image = s->texture->image;
  const int32_t n = gModTransformModelVertices(model);
  if (n == 0) return;
  const float w = image->width, h = image->height;
  // The bounds map to 0.6 .. w - 0.6, just inside the image. For w = 64, minX lands on 0.6 and
  // maxX on 63.4, under the limit of 63.5 tested below. The divisors are positive because
  // gModShadowRender rejects empty bounds.
  const float kx = (w - 1.2f) / (s->maxX - s->minX), kz = (h - 1.2f) / (s->maxZ - s->minZ);
  static QVec3 points[kQModMaxVertices];
  for (int32_t i = 0; i < n; ++i) {
    const QVec3& v = gModXformVertices[i];
    float x = v.x, z = v.z;
    carry(s, v.y, &x, &z);
    const float col = 0.6f + kx * (x - s->minX), row = 0.6f + kz * (z - s->minZ);
    // Written so that a NaN counts as outside too.
    if (!(col >= 0 && col <= w - 0.5f && row >= 0 && row <= h - 0.5f)) return;
    points[i] = QVec3{col, row, 0};
  }
  auto fill = [](const QVec3* p, int32_t count) {
    // The turn at the first three points decides the facing. Polygons turning the other way, or
    // with those points in line, are not filled.
    if ((p[1].y - p[0].y) * (p[2].x - p[1].x) > (p[2].y - p[1].y) * (p[1].x - p[0].x))
      qRndrShadowTriangle(p, count, 1);
  };
  QVec3 poly[kQClipMaxVertices];
  for (int32_t k = 0; k < model->polygonCount; ++k) {
    const QPolygon& p = model->polygons[k];
    const int32_t count = gModPolyVertexCount(&p);
    if (count < 3 || !p.vertexIndices) continue;
    bool inRange = true;
    for (int32_t i = 0; i < count; ++i) inRange = inRange && p.vertexIndices[i] >= 0 && p.vertexIndices[i] < n;
    if (!inRange) continue;
    if (p.flags & kQPolyStrip) {
      for (int32_t i = count - 1; i >= 2; --i) {
        // The bit operations keep the winding the same along the strip: i = 2 gives vertices 0, 1,
        // 2 and i = 3 gives 1, 3, 2.
        const int32_t a = p.vertexIndices[i - 2], b = p.vertexIndices[(i - 1) | 1], c = p.vertexIndices[i & ~1];
        if (a == b || b == c || a == c) continue;
        const QVec3 tri[3] = {points[a], points[b], points[c]};
        fill(tri, 3);
      }
    } else {
      if (count > kQClipMaxVertices) continue;
      for (int32_t i = 0; i < count; ++i) poly[i] = points[p.vertexIndices[i]];
      fill(poly, count);
    }
  }
}

// Refills the list in list order and stops at kQShadowMaxListed. The published count is unchanged
// until a select call.
void gModShadowCollect() {
  gCollectedCount = 0;
  for (QShadow* s = gHead; s && gCollectedCount < kQShadowMaxListed; s = s->next)
    if (s->enabled) gCollected[gCollectedCount++] = s;
}

void gModShadowPrepareView() {
  const QMatrix* v = qMtxGetViewMatrix();
  for (int32_t i = 0; i < gCollectedCount; ++i) {
    QShadow* s = gCollected[i];
    // (slopeX, 1, slopeZ) is the light direction divided by its negative y, so it points up
    // towards the sun. As a direction it takes the view's rotation without the translation.
    const float a = s->slopeX, b = 1, c = s->slopeZ;
    s->viewDirection = QVec3{a * v->m[0] + b * v->m[3] + c * v->m[6], a * v->m[1] + b * v->m[4] + c * v->m[7],
                             a * v->m[2] + b * v->m[5] + c * v->m[8]};
  }
}

void gModShadowCull(const float* box) {
  gCulledCount = 0;
  if (!box) return;
  const float ox = gwCameraWrapOffset.x, oz = gwCameraWrapOffset.z;
  for (int32_t i = 0; i < gCollectedCount && gCulledCount < kQShadowMaxListed; ++i) {
    QShadow* s = gCollected[i];
    // The box holds minimum x, y, z, then maximum x, y, z. It is shifted by the camera's wrap
    // offset and compared in x and z; boxes that merely touch do not overlap.
    if (box[0] - ox < s->maxX && box[2] - oz < s->maxZ && box[3] - ox > s->minX && box[5] - oz > s->minZ)
      gCulled[gCulledCount++] = s;
  }
}

void gModShadowSelectCollected() {
  gModShadowCameraList = gCollected;
  gModShadowCameraCount = gCollectedCount;
}

void gModShadowSelectCulled() {
  gModShadowCameraList = gCulled;
  gModShadowCameraCount = gCulledCount;
}
