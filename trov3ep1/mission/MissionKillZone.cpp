// The mission's kill-zone record.
#include "Mission.h"

QMissionKillZone& MissionKillZone() {
  static QMissionKillZone zone;
  return zone;
}
