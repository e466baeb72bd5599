// The vehicles' projected shadows, which only the 3D device draws.
#include <vector>

#include "CoreState.h"
#include "MissionLoad.h"
#include "Targetable.h"
#include "Vehicle.h"
#include "gcls.h"
#include "gmod.h"
#include "qent.h"
#include "qvid.h"

// ---- vehicle shadows -----------------------------------------------------------------

float VehicleShadowStrength(bool own, bool observer, float d2) {
  // Tested first, so the player's own vehicle keeps its full shadow whatever the distance, even
  // when it is also the observed one.
  if (own) return 1.0f;
  if (observer) return 0.0f;
  if (!(d2 < 10000.0f)) return 0.0f;  // NaN included
  if (d2 <= 2500.0f) return 1.0f;
  // Falls linearly in the squared distance, from 50 units out to 100: d2 = 6250, about 79 units,
  // gives 3750 / 7500 = 0.5.
  return (10000.0f - d2) / 7500.0f;
}

int VehicleShadowGrey(float f, float ambient, float diffuse, float sunDirY, float strength) {
  float a = f * ambient;
  if (a != 0.0f) {
    const float e = a - f * diffuse * sunDirY;
    if (e != 0.0f) a /= e;
  }
  const float level = 255.5f - (1.0f - a) * strength * 255.0f;
  // The negated test also sends NaN to 0, before the integer cast could meet it.
  if (!(level > 0.0f)) return 0;
  if (level >= 255.0f) return 255;
  return static_cast<int>(level);
}

// Clearing the pointer lets the next update build a new shadow, and makes a repeated call do
// nothing.
void VehicleShadowFree(CQTargetable* object) {
  if (!object || !object->shadow) return;
  QShadow* s = static_cast<QShadow*>(object->shadow);
  gModShadowReleaseTexture(s);
  gModShadowFree(s);
  object->shadow = nullptr;
}

void MissionUpdateVehicleShadows(CQTargetable* player) {
  gwNode* sun = gUnload.Environment().sun;
  if (!gModGetShadows() || !sun || sun->classType != kGwClassLight || !sun->classData) return;
  const gwLightData* light = static_cast<const gwLightData*>(sun->classData);
  CQTargetable* observer = ObserverVehicle();
  const float* playerAt = player ? player->GetWorldPosition() : nullptr;
  // A copy: rendering a shadow runs no game code, but the list is not ours.
  const std::vector<CQEntity*> entities = qEntList().Entities();
  for (CQEntity* e : entities) {
    CQTargetable* object = e ? static_cast<CQTargetable*>(e->InterfaceC()) : nullptr;
    if (!object) continue;
    const float* at = object->GetWorldPosition();
    const bool own = player && object == player;
    // Stays this large when either position is missing, so without a player the strength comes out
    // as 0 and the shadow is freed.
    float d2 = 1e30f;
    if (at && playerAt) {
      const float dx = at[0] - playerAt[0], dy = at[1] - playerAt[1], dz = at[2] - playerAt[2];
      d2 = dx * dx + dy * dy + dz * dz;
    }
    const float strength = VehicleShadowStrength(own, object == observer, d2);
    if (strength <= 0.0f || !at || !object->GetNode()) {
      VehicleShadowFree(object);
      continue;
    }
    QShadow* s = static_cast<QShadow*>(object->shadow);
    if (!s) {
      s = gModShadowNew();
      if (!s) continue;
      // The size is picked only when the shadow is created. A shadow that already exists keeps its
      // size if its object later becomes, or stops being, the player's.
      const int32_t size = own ? 64 : 32;
      gModShadowSetSize(s, size, size);
      gModShadowSetOwner(s, object->GetNode());
      gModShadowSetEnabled(s, 1);
      object->shadow = s;
    }
    const float f = gModLightFluctuateAt(at[0], at[2]);
    const int grey = VehicleShadowGrey(f, light->ambientIntensity, light->diffuseIntensity,
                                       light->worldDirection.y, strength);
    gModShadowSetColor(s, qVidPackColor(grey, grey, grey));
    // Vehicles stand on the ground their own motion keeps; other objects
    // cast onto the height they stand at.
    const float ground = at[1];
    const QVec3 position{at[0], at[1], at[2]};
    gModShadowSetPosition(s, &position);
    if (gModShadowRender(s, &light->worldDirection, ground) == 0) gModShadowUpload(s);
  }
}
