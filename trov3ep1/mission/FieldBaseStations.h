// The field base's repair stations of a multiplayer round: the nav points of
// the field base's network get a node each, copied from the database's
// station template, and join the mission's waynet.
#pragma once

struct gwNode;
class CQWaynet;

// The scene's template of a station node.
constexpr const char* kFieldBaseStationTemplate = "mfb_station01";

// For every nav point of the network not yet placed: a copy of the template's
// tree (its models shared) joins the world at the nav point, active, named
// "mfb_station_%02d" from 4 upwards; the nav point takes that name and is
// marked placed. Answers the number placed; 0 without template, network or
// world.
int FieldBaseStationsPlace(CQWaynet* network, gwNode* world);

// Appends one nav point per station of the network to the waynet (the
// station's name and position, marked a field-base nav point); answers the
// number appended.
int FieldBaseStationsAppend(const CQWaynet* network, CQWaynet* waynet);
