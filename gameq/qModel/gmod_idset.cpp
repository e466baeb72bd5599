// Byte id sets.
#include "gmod_idset.h"

#include "gmod.h"

int32_t gModZoneSwitching = 1;
QIdSet gModActiveIdSet{0, {kQIdAny, kQIdAny, kQIdAny}};

namespace {

constexpr int kMatchAny = 255;
constexpr int kNoMatch = -1;

// Zone records arrive from scene archives; never read past the three ids a
// record has room for, whatever its count byte says.
int usedIds(const QIdSet* set) { return set->count < 3 ? set->count : 3; }

// The first shared id, kMatchAny or kNoMatch. The scan order is fixed: a
// wildcard in b is only met while one of a's ids is being compared.
int firstCommon(const QIdSet* a, const QIdSet* b) {
  if (gModZoneSwitching == 0 || a->count == 0 || b->count == 0) return kMatchAny;
  const int na = usedIds(a), nb = usedIds(b);
  for (int i = 0; i < na; ++i) {
    const uint8_t id = a->ids[i];
    if (id == kQIdAny) return kMatchAny;
    for (int j = 0; j < nb; ++j) {
      if (b->ids[j] == kQIdAny) return kMatchAny;
      if (b->ids[j] == id) return id;
    }
  }
  return kNoMatch;
}

}  // namespace

void gModIdSetReset(QIdSet* set) {
  if (!set) return;
  *set = QIdSet{0, {kQIdAny, kQIdAny, kQIdAny}};
}

int gModIdIsActive(int id) {
  const uint8_t byte = static_cast<uint8_t>(id);
  if (gModZoneSwitching == 0 || byte == kQIdAny || gModActiveIdSet.count == 0) return 1;
  const int n = usedIds(&gModActiveIdSet);
  for (int i = 0; i < n; ++i) {
    if (gModActiveIdSet.ids[i] == kQIdAny || gModActiveIdSet.ids[i] == byte) return 1;
  }
  return 0;
}

int gModIdSetsIntersect(const QIdSet* a, const QIdSet* b) { return firstCommon(a, b) != kNoMatch ? 1 : 0; }

int gModIdSetFirstCommon(const QIdSet* a, const QIdSet* b) { return firstCommon(a, b); }

void gModSetDefaultZone(QModel3D* model, int id) {
  if (!model || !model->polygons) return;
  const uint8_t zone = static_cast<uint8_t>(id);
  for (int32_t i = 0; i < model->polygonCount; ++i) {
    QIdSet& set = model->polygons[i].idSet;
    if (set.count == 0) set = QIdSet{1, {zone, kQIdAny, kQIdAny}};
  }
}
