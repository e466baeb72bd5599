/*
 * Keeps the mission maps built from a parsed tree and converts between world positions and map
 * pixels. The list owns its maps until MapFreeAll, while their images come and go separately
 * through the mission services. MapFind passes over maps without an image, so LoadImage has to
 * succeed before a map can be selected. With a positive scale both axes are mirrored: pixels grow
 * as world x and z fall.
 */
#include "MissionMap.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "MissionServices.h"
#include "gcls.h"
#include "qimg.h"
#include "qrdr.h"

namespace {

std::vector<CQMissionMap*> gMaps;
bool gLoaded = false;

char* copyText(const char* s) { return s ? strdup(s) : nullptr; }

bool nameHas(const CQMissionMap* m, const char* pattern) {
  return m->mapName && std::strstr(m->mapName, pattern) != nullptr;
}

CQMissionMap* readMap(QRdrNode* entry) {
  auto* m = new CQMissionMap;
  const char* s = nullptr;
  // Names are copied because MapLoadAll frees the tree as soon as the maps are built.
  if (qRdrNodeString(qRdrFindKeyAt(entry, "name", 1), &s)) m->mapName = copyText(s);
  s = nullptr;
  if (qRdrNodeString(qRdrFindKeyAt(entry, "bitmap", 1), &s)) m->bitmapName = copyText(s);
  float o[3];
  if (qRdrNodeFloat3(qRdrFindKeyAt(entry, "offset", 1), o)) m->offset = QVec3{o[0], o[1], o[2]};
  qRdrNodeFloat(qRdrFindKeyAt(entry, "mpp", 1), &m->metresPerPixel);
  // A zero scale gives a zero inverse instead of a division by zero; 4 metres per pixel give 0.25.
  m->pixelsPerMetre = m->metresPerPixel != 0.0f ? 1.0f / m->metresPerPixel : 0.0f;
  return m;
}

}  // namespace

CQMissionMap::CQMissionMap() : CQTwoDBitmap(false) {}

CQMissionMap::~CQMissionMap() {
  ReleaseMapImage();
  std::free(bitmapName);
  std::free(mapName);
  delete clip;
}

void CQMissionMap::Update(float seconds) { CQTwoDObject::Update(seconds); }

void CQMissionMap::LoadImage() {
  // An image already set is kept, so repeated calls acquire it once and the single release
  // balances it.
  if (!image) {
    QImage* img = bitmapName ? MissionServices().AcquireImage(bitmapName) : nullptr;
    if (!img) return;
    SetImage(img);
  }
  // The far edges are inclusive: an image 256 pixels wide ends at 255.
  if (!clip) clip = new QVidRect;
  *clip = QVidRect{0, 0, image->width - 1, image->height - 1};
}

void CQMissionMap::ReleaseMapImage() {
  if (!image) return;
  MissionServices().ReleaseImage(image);
  SetImage(nullptr);
}

bool CQMissionMap::WorldToMap(const QVec3* position, int32_t pixel[2]) const {
  float dx = position->x - offset.x;
  float dz = position->z - offset.z;
  // With offset x 1000 and 0.25 pixels per metre, world x 600 gives -(-400 * 0.25) = pixel 100.
  float fx = std::trunc(-(dx * pixelsPerMetre));
  float fz = std::trunc(-(dz * pixelsPerMetre));
  // A position far off the map (or a tiny scale) must not overflow the conversion.
  auto toPixel = [](float v) -> int32_t {
    // Only NaN differs from itself; -1 makes the range test below reject it.
    if (!(v == v)) return -1;
    if (v < -1.0e9f) return INT32_MIN / 2;
    if (v > 1.0e9f) return INT32_MAX / 2;
    return static_cast<int32_t>(v);
  };
  pixel[0] = toPixel(fx);
  pixel[1] = toPixel(fz);
  return pixel[0] >= 0 && pixel[0] <= kMapPixelLimit && pixel[1] >= 0 && pixel[1] <= kMapPixelLimit;
}

bool CQMissionMap::MapToWorld(float mapX, float mapY, QVec3* position, gwDIHit* hit) const {
  position->x = offset.x - mapX * metresPerPixel;
  position->z = offset.z - mapY * metresPerPixel;
  position->y = 0.0f;
  gwDIHit first{};
  // On failure x and z are already written and hit stays untouched.
  if (!MissionServices().GroundBelow(position->x, 1000.0f, position->z, &first)) return false;
  position->y = first.point.y;
  if (hit) *hit = first;
  return true;
}

bool MapLoadTree(QRdrNode* root) {
  if (gLoaded) return true;
  QRdrNode* maps = qRdrFindKey(root, "maps");
  if (!maps || maps->type != kQRdrList || !maps->value.list) return false;
  for (int i = 1, n = qRdrListSize(maps); i < n; ++i) {
    QRdrNode* entry = &maps->value.list[i];
    if (entry->type == kQRdrList && entry->value.list) gMaps.push_back(readMap(entry));
  }
  // Set only on success, so a failed read can be tried again.
  gLoaded = true;
  return true;
}

bool MapLoadAll(const char* fileName) {
  if (gLoaded) return true;
  QRdrNode* root = qRdrReadFile(fileName, nullptr);
  if (!root) return false;
  bool ok = MapLoadTree(root);
  qRdrFree(root);
  return ok;
}

void MapFreeAll() {
  if (!gLoaded) return;
  for (CQMissionMap* m : gMaps) delete m;
  gMaps.clear();
  gLoaded = false;
}

const std::vector<CQMissionMap*>& MapList() { return gMaps; }

void MapLoadImages(const char* pattern) {
  if (!pattern) return;
  for (CQMissionMap* m : gMaps)
    if (nameHas(m, pattern)) m->LoadImage();
}

CQMissionMap* MapFind(const char* pattern) {
  for (CQMissionMap* m : gMaps)
    if (m->image && (!pattern || nameHas(m, pattern))) return m;
  return nullptr;
}

CQMissionMap* MapSelectLarge(const char* pattern) {
  MapLoadImages(pattern);
  // Both searches cover every map holding an image, including those loaded earlier for another
  // pattern.
  if (CQMissionMap* m = MapFind("large")) return m;
  return MapFind(nullptr);
}

int MapReleaseImages() {
  for (CQMissionMap* m : gMaps) m->ReleaseMapImage();
  return 0;
}
