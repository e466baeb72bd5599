// The mission files of the fixed objects on the operations' maps
// (mission_sites.h): the campaign's turrets and power station, the
// multiplayer maps' base targets and the field-base station network.
#pragma once

#include <string>

namespace sites {

// The campaign missions fought among the fixed defences: all but the
// opening two and the last, which the lance fights in the open.
bool MissionHasDefences(int mission);
// The missions whose secondary objective is the power station.
bool StationIsSecondary(int mission);

// "aiTurrets.qrd" and "targets.qrd" of a campaign mission.
std::string TurretsText(int mission);
std::string CampaignTargetsText(int mission);

// "targets.qrd" of a multiplayer map: the bases of sides 1 and 2.
std::string BaseTargetsText(int map);

// The net number and the source of the field-base station network of a
// multiplayer map on a database: one node per repair pad, each placed
// among the field base's nav points as a fixed bay (a round fields no field
// base vehicles: the pad itself serves, playing its bay animation).
constexpr int kStationNet = 90;
std::string StationNetText(int database);

}  // namespace sites
