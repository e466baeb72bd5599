// Selection of pre-shaded palettes: the fog shade index and the light shade set.
#include <algorithm>

#include "qimg.h"
#include "qrndr.h"

namespace {
// A record that shades toward one colour alone.
QImgShadeRecord solid(const float colour[3]) {
  return QImgShadeRecord{{colour[0], colour[1], colour[2]}, {colour[0], colour[1], colour[2]}, 0.0f, 1.0f};
}
}  // namespace

void qRndrSetFogShade(const QImgShadeRecord* record, float fog) {
  if (!record) {
    qRndrFogShadeIndex = -1;
    return;
  }
  qRndrSetFogShadeSet(qImgAddPaletteShade(record), fog);
}

void qRndrSetFogShadeSet(int32_t index, float fog) {
  // Levels 0..31 step every 8 of the 0..255 fog scale; NaN gives level 0.
  const float scaled = fog * 0.125f;
  const int32_t level = scaled >= 31.0f ? 31 : scaled > 0.0f ? static_cast<int32_t>(scaled) : 0;
  qRndrFogShadeIndex = index < 0 ? -1 : index * kQImgShadeLevels + level;
}

void qRndrSetFogShadeColor(const float colour[3], float fog) {
  if (!colour) {
    qRndrSetFogShade(nullptr, fog);
    return;
  }
  const QImgShadeRecord record = solid(colour);
  qRndrSetFogShade(&record, fog);
}

void qRndrSetLightShade(const QImgShadeRecord* record) {
  qRndrSetLightShadeSet(record ? qImgAddPaletteShade(record) : -1);
}

void qRndrSetLightShadeSet(int32_t set) { qRndrLightShadeSet = std::max(set, -1); }

void qRndrSetSkyShade(const float colour[3]) {
  if (!colour) {
    qRndrLightShadeSet = -1;
    return;
  }
  const QImgShadeRecord record = solid(colour);
  qRndrSetLightShade(&record);
}
