/*
 * Feeds a parsed text tree either to the gravity reader or to the population loop. For the
 * population, the factory's makers are replaced by recorders that check each name, count the
 * request and return null, so no vehicle comes into being. Factory, file and valves are global and
 * are reset at the end.
 */
#include "inputs_population.h"

#include <cstring>

#include "AivFile.h"
#include "Player.h"
#include "Valve.h"
#include "fuzz_inputs.h"
#include "gcls.h"
#include "qrdr.h"

namespace {

int gMade = 0;

void noteName(const char* name) {
  fuzzCheck(name && std::strlen(name) < static_cast<size_t>(kGwNameChars), "a made vehicle's name fits a node");
  ++gMade;
}

}  // namespace

void fuzzPopulation(const uint8_t* data, size_t size) {
  if (size < 1) return;
  QRdrNode* tree = qRdrParseMemory("fuzz.qrd", data + 1, size - 1);
  if (data[0] % 2 == 0) {
    ReadMissionGravities(tree);
    // Reached with a null tree too when the text does not parse.
    qRdrFree(tree);
    ReadMissionGravities(nullptr);
    fuzzCheck(MissionGravities().normal == 60.0f, "without a file the gravities are the defaults");
    return;
  }
  QPopulationFactory& f = PopulationFactory();
  f.trov = [](int chassis, CQController*, int, const char* name) -> CQTrov* {
    fuzzCheck(chassis >= -1 && chassis <= 24, "a Trov's chassis is in range");
    noteName(name);
    return nullptr;
  };
  f.basic = [](CQController*, const char*, const char* name) -> CQBasicVehicle* {
    noteName(name);
    return nullptr;
  };
  f.fieldBase = [](CQController*, const char* name) -> CQBasicVehicle* {
    noteName(name);
    return nullptr;
  };
  f.random = [] { return 0; };
  gMade = 0;
  // The file takes the tree over, so this path has no qRdrFree; Unload below ends its use.
  AivFile().AdoptTree(tree);
  const int32_t records = AivFile().GetRecordCount();
  // Only vehicles really made are counted in the answer, and each recorder returned null.
  fuzzCheck(PopulateFromVehicleRecords(nullptr, 0) == 0, "the recorders make nothing");
  fuzzCheck(gMade <= records, "at most one vehicle asked for per record");
  AivFile().Unload();
  PopulationFactoryReset();
  ValveDeleteAll();
}
