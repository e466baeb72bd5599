// The mission's population: the gravities of "player.qrd", the per-frame
// vehicle-dynamics node, every vehicle that the mission's AI vehicle records
// name (Trovs with an AI pilot, ground vehicles, field bases) or the squad
// slots they become, the vehicles of the pilot's extra slots at launch, and
// the instant-action roster built wave by wave.
#pragma once

#include <cstdint>
#include <string>

class CQAivRecord;
class CQAiProgram;
class CQBasicVehicle;
class CQController;
class CQTrov;
struct QRdrNode;
struct gwNode;

// The mission's gravities: normal (the ground vehicles read it), in water
// and in quicksand.
struct QMissionGravities {
  float normal = 60.0f;
  float water = 60.0f * 0.33333334f;
  float quicksand = 60.0f * 0.16666667f;
};
QMissionGravities& MissionGravities();
// Reads the three gravities from a "player.qrd" tree (null: the defaults).
void ReadMissionGravities(QRdrNode* tree);

// The vehicle-dynamics node of the loaded mission; null outside one.
gwNode* VehicleDynamicsNode();
// Deleted at unload.
void FreeVehicleDynamicsNode();

// A vehicle record's name, held whole: the type name is the part before the
// first underscore, the suffix what follows it.
struct QVehicleRecordName {
  std::string full;
  std::string type;
  std::string suffix;
  bool hasSuffix = false;
};
// False (the name reported) for a null name or one too long to name a scene
// node; its record is then skipped.
bool SplitVehicleRecordName(const char* name, QVehicleRecordName* out);

// Mission loading (loader thread): the gravities, the dynamics node and,
// with AI enabled outside instant action and multiplayer, the vehicles and
// squad slots of the aiv records. Returns the number of vehicles created.
int SetUpPlayer(bool aiEnabled);
// Its records loop for a game record and type: squad slots, listed-only
// records, and a vehicle for every other record; the vehicles created.
class CQGameType;
int PopulateFromVehicleRecords(CQGameType* game, int gameType);
// Launch: the vehicles of the current game type's extra slots; 1, or 0
// without a game-type record or a "player" record.
int AssignPlayerSlot();
// Launch (initial) and each beaten wave: the instant-action roster. False
// outside instant action.
bool CreateInstantActionRoster(bool initial);

int CreateAiVehicleFromRecord(QRdrNode* typeNode, CQAivRecord* record, const char* typeName, const char* fullName,
                              const char* suffix);
CQTrov* CreateAiTrov(const char* chassisName, const char* name, int chassisId, CQAivRecord* record,
                     CQAiProgram* program);
int CreatePilotedBasicVehicle(QRdrNode* typeNode, const char* typeName, const char* name, CQAivRecord* record);
int CreateMissionBasicVehicle(QRdrNode* typeNode, CQAivRecord* record, const char* typeName, const char* name,
                              CQController* pilot, CQBasicVehicle** out);

// The roster's skin indexes: the player slot's value clamped to 0..7 (and
// written back clamped) for allies, the one before it (mod 8) for enemies.
class CQTrovSlot;
void RosterSkinIndices(CQTrovSlot* playerSlot, int* allied, int* enemy);

// The team mask of a packed team list.
uint32_t TeamMaskFromSpec(uint32_t spec);

// How the population makes its vehicles; tests replace these to watch what
// is made without a vehicle library.
struct QPopulationFactory {
  CQTrov* (*trov)(int chassis, CQController* controller, int configIndex, const char* name);
  CQBasicVehicle* (*basic)(CQController* controller, const char* typeName, const char* name);
  CQBasicVehicle* (*fieldBase)(CQController* controller, const char* name);
  // A uniform integer for the roster's random choice.
  int (*random)();
};
QPopulationFactory& PopulationFactory();
// Restores the real makers.
void PopulationFactoryReset();

// Every report of the population also goes to the sink when one is set, so
// tests can list them all.
using PopulationReportSink = void (*)(const char* text, void* user);
void PopulationSetReportSink(PopulationReportSink sink, void* user);
