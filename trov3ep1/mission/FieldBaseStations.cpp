/*
 * Turns the nav points of a field-base network into repair stations: each gets a copied node in
 * the world, then a matching nav point in a mission waynet. Placing comes before appending,
 * because appending hands on the name, label and placed mark that placing writes into the network.
 */
#include "FieldBaseStations.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Waynet.h"
#include "gcls.h"
#include "qerr.h"

namespace {

// The stations' own numbers start above the fixed bays' that a scene names.
constexpr int kFirstStationNumber = 4;

// Frees the old string first, so the field must hold a malloc-style string or null, and the text
// must not point into it.
void rename(char** field, const char* text) {
  std::free(*field);
  *field = strdup(text);
}

}  // namespace

int FieldBaseStationsPlace(CQWaynet* network, gwNode* world) {
  gwNode* pad = gwListFindByName(kGwListAll, kFieldBaseStationTemplate);
  if (!network || !world || !pad) return 0;
  int placed = 0;
  int number = kFirstStationNumber;
  for (CQNavPoint* nav : network->elements) {
    if (!nav || nav->stationPlaced) continue;
    gwNode* copy = gwNodeCopyTree(pad, 0, 0);
    if (!copy) {
      qErrReportf(kQErrLevel, __FILE__, __LINE__, "field-base station: the template %s cannot be copied",
                  kFieldBaseStationTemplate);
      return placed;
    }
    char name[32];
    // The first station placed becomes "mfb_station_04"; node, name and label share this text.
    std::snprintf(name, sizeof name, "mfb_station_%02d", number++);
    gwNodeSetName(copy, name);
    gwWorldAddChild(world, copy);
    gwObject3DTranslate(copy, nav->position.x, nav->position.y, nav->position.z);
    gwNodeSetActive(copy, 1);
    rename(&nav->name, name);
    rename(&nav->label, name);
    nav->stationPlaced = 1;
    ++placed;
  }
  return placed;
}

int FieldBaseStationsAppend(const CQWaynet* network, CQWaynet* waynet) {
  if (!network || !waynet) return 0;
  int appended = 0;
  for (const CQNavPoint* s : network->elements) {
    if (!s) continue;
    waynet->AddNav(new CQNavPoint(s->name, s->label, &s->position, nullptr, 0, true, s->visible != 0, s->fixed != 0,
                                  s->autoAdvance != 0, s->hidden != 0, s->stationPlaced != 0));
    ++appended;
  }
  return appended;
}
