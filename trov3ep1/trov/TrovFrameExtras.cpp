// The Trov's surroundings and extras of its frame: water and lava under the
// feet, drowning, ammunition top-up, the anti-missile system, torso lean and
// the effects and cues around them.
#include <algorithm>
#include <cmath>

#include "MissionLoad.h"
#include "Trov.h"
#include "TrovParts.h"
#include "TrovSkis.h"

// ---- water, lava and drowning ----

float CQTrov::WaterDepth() {
  if (!skis) return kSkiNoWater;
  float sum = 0.0f;
  for (int side = 0; side < 2; ++side) {
    const CQTrovFootPart* foot = GetFoot(side);
    float surface = kSkiNoWater;
    skis->WaterAt(side, foot ? foot->Translation().z : 0.0f, &surface);
    sum += surface;
  }
  const float* at = GetWorldPosition();
  return sum * 0.5f - (at ? at[1] : 0.0f);
}

bool CQTrov::FootOnLava() {
  for (int side = 0; side < 2; ++side) {
    const CQTrovFootPart* foot = GetFoot(side);
    if (foot && foot->soil == kTerrainLava) return true;
  }
  return false;
}

void CQTrov::Drown() {
  invincible = 0;
  const float h = GetHealthRatio() * 0.75f;
  if (h >= 0.2f)
    SetInternalAll(h);
  else
    DestroyAll();
  healthDirty = 1;
}
