// The mission's population. Vehicle-record names and type entries come from
// the mission's data: every name is held whole and checked against what a
// scene node can carry, every index into a definition's configurations or
// skins is checked, and a record that cannot be made is reported and skipped
// so the load goes on with the next one.
#include "Player.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "AiNetwork.h"
#include "AiProgram.h"
#include "AiTrovPilot.h"
#include "AivFile.h"
#include "CampaignGame.h"
#include "GameState.h"
#include "GameType.h"
#include "InstantActionGame.h"
#include "Pilot.h"
#include "StandaloneGame.h"
#include "Trov.h"
#include "TrovConfig.h"
#include "TrovDefinition.h"
#include "TrovLib.h"
#include "TrovSkin.h"
#include "Vehicle.h"
#include "gcls.h"
#include "gmod_idset.h"
#include "qerr.h"
#include "qnodenet.h"
#include "qrdr.h"
#include "qutl_misc.h"

namespace {

constexpr int kReportLevel = 0x200;
constexpr int kGameTraining = 4;
constexpr int kGameStandalone = 5;
// The records loop clamps larger chassis ids down to this one, so a new chassis past it needs this
// raised.
constexpr int kLastChassis = 24;
constexpr uint8_t kRecordListedOnly = 0x10;
constexpr uint8_t kRecordStartsShutDown = 0x20;

PopulationReportSink gSink = nullptr;
void* gSinkUser = nullptr;

void report(int line, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Formats into a fixed buffer, so a report over 511 characters is cut there; the log and the sink
// both receive the cut text.
void report(int line, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  qErrReportf(kReportLevel, "player", line, "%s", text);
  if (gSink) gSink(text, gSinkUser);
}
#define REPORT(...) report(__LINE__, __VA_ARGS__)

QMissionGravities gGravities;
gwNode* gDynamicsNode = nullptr;

CQTrov* makeTrov(int chassis, CQController* controller, int configIndex, const char* name) {
  return CQTrov::CreateForChassis(chassis, controller, configIndex, name);
}
int nativeRandom() { return qUtlRand(); }
// The initializers follow the field order of QPopulationFactory. PopulationFactoryReset repeats
// this list, so a change here must be made there too, or a reset would restore different makers.
QPopulationFactory gFactory{makeTrov, CreateBasicVehicleDriven, CreateMobileFieldBase, nativeRandom};

CQGameType* currentGame() { return CurrentPilot ? CurrentPilot->GetCurrent() : nullptr; }

// The program of the record's AI net; null without one.
CQAiProgram* netProgram(const CQAivRecord* record) {
  // The cast makes an id that belongs to another kind of node net count the same as no net: both
  // give null.
  auto* net = record ? dynamic_cast<CQAiNetwork*>(CQNodeNetwork::FindById(record->block.netId)) : nullptr;
  return net ? net->GetProgram() : nullptr;
}

CQTrovDefinition* definitionOf(int chassis) { return chassis >= 0 ? TrovLibGetDefinition(chassis) : nullptr; }

CQTrovConfig* configurationOf(int chassis, int index) {
  CQTrovDefinition* def = definitionOf(chassis);
  return def && def->store ? def->store->At(index) : nullptr;
}

const CQTrovSkin* skinOf(int chassis, int index) {
  CQTrovDefinition* def = definitionOf(chassis);
  // The negative test stands before the cast because a negative index turned into size_t would
  // become a huge number.
  if (!def || !def->skins || index < 0 || static_cast<size_t>(index) >= def->skins->skins.size()) return nullptr;
  return def->skins->skins[static_cast<size_t>(index)];
}

QVec3 recordPosition(const CQAivRecord* r) {
  return QVec3{r->block.startPosition[0], r->block.startPosition[1], r->block.startPosition[2]};
}

bool startsWith(const char* name, const char* prefix) {
  return name && std::strncmp(name, prefix, std::strlen(prefix)) == 0;
}

// Element n (1-based) of a list node; null when the list is shorter.
QRdrNode* listElement(QRdrNode* list, int n) {
  if (!list || list->type != kQRdrList || !list->value.list) return nullptr;
  // The size counts the slot at index 0, which is not handed out: a list of size 5 answers for n =
  // 1 to 4 and gives null for 0 and 5.
  return n >= 1 && n < qRdrListSize(list) ? &list->value.list[n] : nullptr;
}

// "vehicle.qrd", freed with the object.
struct CQVehicleTypes {
  CQVehicleTypes() : tree(qRdrReadFile("vehicle.qrd", nullptr)) {}
  ~CQVehicleTypes() { qRdrFree(tree); }
  // The destructor frees the tree, so a copy would lead to the same tree being freed twice.
  CQVehicleTypes(const CQVehicleTypes&) = delete;
  CQVehicleTypes& operator=(const CQVehicleTypes&) = delete;
  QRdrNode* Entry(const std::string& type) const { return tree ? qRdrFindKey(tree, type.c_str()) : nullptr; }
  QRdrNode* tree;
};

}  // namespace

// ---- globals ---------------------------------------------------------------------------------------

QMissionGravities& MissionGravities() { return gGravities; }

// The file may name just some of the gravities. Water and quicksand are first derived from the
// normal gravity just read, then overridden by their own keys, so the order matters: with
// nom_gravity 30 alone, water becomes 10 and quicksand 5. The result is built in a local and
// stored at the end, so values from an earlier mission do not carry over.
void ReadMissionGravities(QRdrNode* tree) {
  QMissionGravities g;
  if (tree) qRdrKeyFloat(tree, "nom_gravity", &g.normal);
  g.water = g.normal * 0.33333334f;
  g.quicksand = g.normal * 0.16666667f;
  if (tree) {
    qRdrKeyFloat(tree, "wat_gravity", &g.water);
    qRdrKeyFloat(tree, "qsd_gravity", &g.quicksand);
  }
  gGravities = g;
}

gwNode* VehicleDynamicsNode() { return gDynamicsNode; }

void FreeVehicleDynamicsNode() {
  if (!gDynamicsNode) return;
  gwNodeDelete(gDynamicsNode);
  // Clearing the pointer lets the function be called again with no effect; SetUpPlayer relies on
  // that when no node exists yet.
  gDynamicsNode = nullptr;
}

QPopulationFactory& PopulationFactory() { return gFactory; }
void PopulationFactoryReset() { gFactory = QPopulationFactory{makeTrov, CreateBasicVehicleDriven, CreateMobileFieldBase, nativeRandom}; }

void PopulationSetReportSink(PopulationReportSink sink, void* user) {
  gSink = sink;
  gSinkUser = user;
}

uint32_t TeamMaskFromSpec(uint32_t spec) { return TeamMaskOfSpec(spec); }

// Cuts the name at its first underscore, so "truck_ai_2" gives type "truck" and suffix "ai_2". On
// a false return, out is left untouched.
bool SplitVehicleRecordName(const char* name, QVehicleRecordName* out) {
  if (!name) return false;
  const size_t length = std::strlen(name);
  // The vehicle's scene node takes the record's name.
  if (length == 0 || length >= static_cast<size_t>(kGwNameChars)) {
    // The limit includes the terminating zero, hence the minus one. The report quotes at most 40
    // characters of the name.
    REPORT("vehicle record name \"%.40s%s\" is longer than %d characters; record skipped", name,
           length > 40 ? "..." : "", kGwNameChars - 1);
    return false;
  }
  out->full.assign(name, length);
  const char* underscore = std::strchr(name, '_');
  // Kept apart from the suffix text because "truck_" has a suffix that is empty, while "truck" has
  // none; the loader passes null for the latter.
  out->hasSuffix = underscore != nullptr;
  out->type.assign(name, underscore ? static_cast<size_t>(underscore - name) : length);
  out->suffix = underscore ? std::string(underscore + 1) : std::string();
  return true;
}

// ---- one record ------------------------------------------------------------------------------------

CQTrov* CreateAiTrov(const char* chassisName, const char* name, int chassisId, CQAivRecord* record,
                     CQAiProgram* program) {
  (void)chassisName;
  // A Trov is made only with an AI program: the caller's if given, else the one of the record's
  // net. The pilot is created first because the maker takes it as the controller, and each failure
  // path below must then free it again.
  if (!record) return nullptr;
  const char* shown = name ? name : "";
  CQAiTrovPilot* pilot = nullptr;
  CQTrov* trov = nullptr;
  if (!program) program = netProgram(record);
  if (!program) {
    REPORT("no trov net %d found for %s (%d)", record->block.netId, shown, chassisId);
  } else {
    // The program is a network whose program is itself.
    pilot = new CQAiTrovPilot(nullptr, program, record);
    trov = gFactory.trov(chassisId, pilot, record->block.p10Value2, name);
    if (!trov) REPORT("failed to create trov for %s (%d)", shown, chassisId);
  }
  if (!trov) {
    REPORT("ignoring %s (%d)", shown, chassisId);
    delete pilot;
    return nullptr;
  }
  const int skin = record->block.skin;
  // Skin 0 and values outside 1 to 7 leave the Trov as its maker built it. Callers may apply
  // another skin afterwards, which then replaces this one.
  if (skin >= 1 && skin <= 7)
    if (const CQTrovSkin* s = skinOf(chassisId, skin)) trov->ApplySkin(s);
  trov->SetTeams(static_cast<uint32_t>(record->block.team));
  const QVec3 at = recordPosition(record);
  TrovJoinWorld(trov);
  // Without a spot on the ground the whole creation is undone. The Trov goes before the pilot,
  // since it was built with that pilot as its controller.
  if (!trov->SnapToGround(&at, record->block.heading)) {
    TrovDelete(trov);
    delete pilot;
    return nullptr;
  }
  if (record->block.flags[0] & kRecordStartsShutDown) {
    // One settling step with the pilot awake, then the Trov powers down.
    CQAiParams* params = pilot->GetParameters();
    // The flag is forced on just for the single step and then put back, so the record's own
    // setting governs the pilot from there on. The pilot cannot be null here, because a Trov
    // exists only if one was made for it.
    const int32_t saved = params ? params->block.alwaysActive : 0;
    if (params) params->block.alwaysActive = 1;
    TrovUpdate(trov, 0.1f);
    if (params) params->block.alwaysActive = saved;
    trov->SetShutdown(true);
  }
  return trov;
}

// Builds a ground vehicle or field base in a fixed order: make, name and place, read the dynamics,
// then settle on the ground and install the hit callback. A null typeNode is accepted and simply
// yields no common mode and no dynamics element. When 0 is returned the pilot still belongs to the
// caller, which must free it.
int CreateMissionBasicVehicle(QRdrNode* typeNode, CQAivRecord* record, const char* typeName, const char* name,
                              CQController* pilot, CQBasicVehicle** out) {
  // Cleared before the first check, so a caller finds null after any failure.
  if (out) *out = nullptr;
  if (!record || !typeName || !name) return 0;
  CQBasicVehicle* made = std::strcmp(typeName, "mobilehq") == 0 ? gFactory.fieldBase(pilot, name)
                                                                 : gFactory.basic(pilot, typeName, name);
  if (!made) {
    REPORT("failed to create basic vehicle: type \"%s\", name \"%s\"", typeName, name);
    return 0;
  }
  if (CQVehicle* v = BasicVehicleAsVehicle(made)) {
    if (v->node) gwNodeSetName(v->node, name);
    v->SetTeams(static_cast<uint32_t>(record->block.team));
    const QVec3 at = recordPosition(record);
    v->SetPlacement(&at, record->block.heading);
  }
  BasicVehicleSetCommon(made, typeNode ? qRdrFindKey(typeNode, "common_mode") : nullptr, name, record->block.netId);
  // The pilot has no use for the collision points' count here; the
  // dynamics keep their own.
  int32_t collisionPoints = 0;
  // The dynamics are element 4 of the type's entry. They are read before the ground placement, so
  // a vehicle whose dynamics fail is dropped without being settled or given a callback.
  if (!BasicVehicleReadDynamics(made, listElement(typeNode, 4), name, typeName, pilot ? &collisionPoints : nullptr)) {
    // A type that can neither stand nor collide makes no vehicle.
    delete BasicVehicleAsVehicle(made);
    return 0;
  }
  BasicVehiclePlaceOnGround(made);
  BasicVehicleInstallHitCallback(made);
  if (CQVehicle* v = BasicVehicleAsVehicle(made)) v->Refresh();
  if (out) *out = made;
  return 1;
}

// A record whose net has no program still gets its vehicle, just without a pilot. Unlike
// CreateMissionBasicVehicle, this one insists on a type entry.
int CreatePilotedBasicVehicle(QRdrNode* typeNode, const char* typeName, const char* name, CQAivRecord* record) {
  if (!typeNode || !record) return 0;
  CQController* pilot = nullptr;
  if (CQAiProgram* program = netProgram(record)) pilot = new CQAiVehiclePilot(nullptr, program, record);
  if (CreateMissionBasicVehicle(typeNode, record, typeName, name, pilot, nullptr)) return 1;
  delete pilot;
  return 0;
}

// Picks the kind of vehicle by the first rule that fits: a chassis gives a Trov, an AI program or
// a suffix starting with "trov" gives a piloted ground vehicle, and a bare type entry gives one
// without a pilot. There is no falling through: if the chosen maker fails, the answer is 0 and the
// next rule is not tried.
int CreateAiVehicleFromRecord(QRdrNode* typeNode, CQAivRecord* record, const char* typeName, const char* fullName,
                              const char* suffix) {
  if (!record || !fullName || std::strcmp(fullName, "player") == 0 || std::strcmp(fullName, "stealth") == 0)
    return 0;
  int chassis = record->block.chassisId;
  // A chassis id of -1 means the record names no chassis, so the type name is looked up instead;
  // -1 again means it is not a Trov.
  if (chassis == -1) chassis = TrovLibFindChassis(typeName);
  if (chassis != -1) return CreateAiTrov(typeName, fullName, chassis, record, nullptr) ? 1 : 0;
  if (netProgram(record) || (suffix && std::strncmp(suffix, "trov", 4) == 0))
    return CreatePilotedBasicVehicle(typeNode, typeName, fullName, record);
  if (typeNode) return CreateMissionBasicVehicle(typeNode, record, typeName, fullName, nullptr, nullptr);
  return 0;
}

// ---- mission loading -------------------------------------------------------------------------------

int SetUpPlayer(bool aiEnabled) {
  if (gModZoneSwitching == 0) gModZoneSwitching = 1;
  // The nets come before the records, because the vehicles made below find their programs by net
  // id.
  AiPathNetsLoadAll();
  AiNetworksResolveAll();
  // Releases the node of an earlier load before the pointer is overwritten, which would otherwise
  // leak it.
  FreeVehicleDynamicsNode();
  gDynamicsNode = gwObject3DNew();
  if (gDynamicsNode) {
    gwNodeSetActionPriority(gDynamicsNode, 2);
    gwNodeSetActionCallback(gDynamicsNode, VehicleDynamicsAction);
  }
  QRdrNode* gravities = qRdrReadFile("player.qrd", nullptr);
  ReadMissionGravities(gravities);
  qRdrFree(gravities);

  const int gameType = GameTypeId();
  // These cases still get nets, node and gravities, but no vehicles from here; instant action
  // fills its roster in CreateInstantActionRoster.
  if (!aiEnabled || gameType == kGameMultiplayer || gameType == kGameInstantAction) return 0;
  return PopulateFromVehicleRecords(currentGame(), gameType);
}

int PopulateFromVehicleRecords(CQGameType* game, int gameType) {
  CQVehicleTypes types;
  CQAivRecord record;
  auto* campaign = gameType == kGameCampaign ? dynamic_cast<CQCampaignGame*>(game) : nullptr;
  auto* standalone = gameType == kGameStandalone ? dynamic_cast<CQStandaloneGame*>(game) : nullptr;
  // Stays 0 without a "player" record, and 0 rules out squad slots below, so every such record
  // goes on to become a vehicle.
  int32_t playerTeam = 0;
  if (record.LoadByName("player")) {
    playerTeam = record.block.team;
    CQTrovSlot* slot = game ? game->GetTrovSlot(0) : nullptr;
    // Training takes the record's configuration every time; a standalone game does so only if the
    // slot has none, which keeps a choice already made.
    if (slot && (gameType == kGameTraining || (gameType == kGameStandalone && !slot->config))) {
      const int chassis = record.block.chassisId;
      if (const CQTrovConfig* config = configurationOf(chassis, record.block.p10Value2)) {
        slot->chassis = chassis;
        slot->SetConfig(config, nullptr, false);
      }
    }
  }
  const int32_t count = AivFile().GetRecordCount();
  int created = 0, squad = 0;
  for (int32_t i = 0; i < count; ++i) {
    const char* rawName = nullptr;
    if (!record.LoadByIndex(i, &rawName)) continue;
    if (!rawName || std::strcmp(rawName, "player") == 0 || std::strcmp(rawName, "stealth") == 0) continue;
    QVehicleRecordName name;
    if (!SplitVehicleRecordName(rawName, &name)) continue;
    int chassis = record.block.chassisId;
    // Out-of-range ids are pulled to the nearest end: -7 becomes -1 and 30 becomes 24. The result
    // is written back because CreateAiVehicleFromRecord reads the chassis from the record.
    if (chassis < -1 || chassis > kLastChassis) chassis = chassis < -1 ? -1 : kLastChassis;
    record.block.chassisId = chassis;
    CQTrovDefinition* def = definitionOf(chassis);
    // A configurable Trov on the player's team becomes a squad slot here instead of a vehicle, and
    // is not counted in the return value. A chassis of -1 has no definition and so does not
    // qualify.
    if ((campaign || standalone) && def && playerTeam != 0 && playerTeam == record.block.team &&
        (record.block.flags[0] & kAiCanConfigure)) {
      auto* slot = new CQTrovSlot(chassis, nullptr, 0);
      // The record index is the slot's link back to the mission data; AssignPlayerSlot loads the
      // record through it at launch.
      slot->missionVehicle = i;
      if (campaign) {
        campaign->SetSlot(squad, slot);
      } else {
        const int index = record.block.p10Value2;
        const CQTrovConfig* config = configurationOf(chassis, index);
        if (!config) {
          REPORT("Unable to find configuration %d for %s -- using PRIMARY", index, TrovLibGetChassisDisplayName(chassis));
          config = configurationOf(chassis, 0);
        }
        standalone->SetSlotConfig(squad, slot, config);
      }
      ++squad;
      continue;
    }
    // The flag matters in a campaign alone, since campaign is null in the other game types and the
    // vehicle is then made regardless.
    if ((record.block.flags[0] & kRecordListedOnly) && campaign && !campaign->IsNameListed(name.full.c_str()))
      continue;
    created += CreateAiVehicleFromRecord(types.Entry(name.type), &record, name.type.c_str(), name.full.c_str(),
                                         name.hasSuffix ? name.suffix.c_str() : nullptr);
  }
  if (campaign) campaign->SetLancemateCount(squad);
  if (standalone) standalone->SetLancemateCount(squad);
  // Runs once the loop has made all its vehicles, as their pilots are built on these nets.
  AiNetworksFinishAll();
  return created;
}

// ---- launch ----------------------------------------------------------------------------------------

int AssignPlayerSlot() {
  CQGameType* game = currentGame();
  CQAivRecord player;
  if (!game || !player.LoadByName("player")) return 0;
  CQTrovSlot* first = game->GetTrovSlot(0);
  // The player's skin index is used for the whole squad. Unlike in CreateAiTrov, index 0 is
  // applied too if the chassis has such a skin.
  const int skin = first ? first->value : 0;
  CQVehicle* me = GamePlayerVehicle();
  // May be null; CreateAiTrov then falls back to the program of the record's own net.
  CQAiProgram* program = me ? me->GetDefaultProgram() : nullptr;
  // Slot 0 is the player's own and is passed over. A null slot ends the loop, so slots behind a
  // gap are not reached.
  for (int s = 1; s < game->GetSlotCount(); ++s) {
    CQTrovSlot* slot = game->GetTrovSlot(s);
    if (!slot) break;
    CQAivRecord record;
    const char* name = nullptr;
    const bool found = record.LoadByIndex(slot->missionVehicle, &name) != nullptr;
    // A slot left without a chassis gets no vehicle; the player takes over that record's triggers
    // so that they can still fire in the mission.
    if (slot->chassis == -1) {
      if (found && CurrentPilot) CurrentPilot->AssumeDuties(&record, name);
      continue;
    }
    if (!found) continue;
    CQTrov* trov = CreateAiTrov("dontcare", name, slot->chassis, &record, program);
    if (!trov) continue;
    // The slot's weapons and the squad skin go on after creation, so they win over what the record
    // asked for.
    if (slot->config) trov->MountWeapons(slot->config);
    if (const CQTrovSkin* s2 = skinOf(slot->chassis, skin)) trov->ApplySkin(s2);
  }
  return 1;
}

void CQPilot::AssumeDuties(CQAivRecord* record, const char* name) {
  const char* shown = name ? name : "";
  CQTrov* trov = TrovChecked(vehicle);
  if (!trov) {
    REPORT("Player does not exist so cannot assume duties of %s", shown);
    return;
  }
  CQController* controller = trov->controller;
  if (!controller) {
    REPORT("Player has no controller so cannot assume duties of %s", shown);
    return;
  }
  CQAiParams* params = controller->GetParameters();
  if (!params) {
    REPORT("Player controller has no ai parameters so cannot assume duties of %s", shown);
    return;
  }
  // Triggers pass only between members of the same team, and they are added to those the player
  // already has.
  if (!record || record->triggers.Empty() || record->block.team != params->block.team) return;
  for (const CQAiTrigger& t : record->triggers.items)
    if (t.valve) params->triggers.Add(t);
}

// Adding 7 before the modulo steps back by one without going negative: 3 gives enemy 2, 0 gives
// enemy 7, and 12 is clamped to 7 and gives 6. The two indexes therefore always differ.
void RosterSkinIndices(CQTrovSlot* playerSlot, int* allied, int* enemy) {
  int a = playerSlot ? playerSlot->value : 0;
  if (a < 0 || a > 7) {
    a = a < 0 ? 0 : 7;
    if (playerSlot) playerSlot->value = a;
  }
  *allied = a;
  *enemy = (a + 7) % 8;
}

namespace {

// Progression: the enemy slots give way to the current wave's entries.
void rebuildEnemyWave(CQInstantActionGame* game) {
  // Walks from the end so that closing a gap moves only entries already checked. With ally A,
  // enemy B and ally C, removing B shifts C to index 1, drops the count to 2 and parks the emptied
  // B at index 2, so no slot object is lost. The allied flags must shift along with the slots.
  for (int i = game->extraSlotCount - 1; i >= 0; --i) {
    if (game->allied[i]) continue;
    CQTrovSlot* gone = game->extraSlots[i];
    for (int j = i; j + 1 < game->extraSlotCount; ++j) {
      game->extraSlots[j] = game->extraSlots[j + 1];
      game->allied[j] = game->allied[j + 1];
    }
    --game->extraSlotCount;
    gone->vehicle = nullptr;
    gone->chassis = -1;
    gone->SetConfig(nullptr, nullptr, false);
    gone->value = 0;
    game->extraSlots[game->extraSlotCount] = gone;
    game->allied[game->extraSlotCount] = 0;
  }
  const int last = game->GetLastWaveIndex();
  // The game counts waves from 1, the wave table from 0: wave 3 reads entry 2. Beyond the last
  // entry, the last one repeats.
  int wave = game->wave - 1;
  if (wave > last)
    wave = last;
  else if (wave < 0)
    wave = 0;
  for (int e = 0; e < game->GetWaveSize(wave); ++e) {
    const int chassis = game->GetWaveChassis(wave, e);
    if (chassis == -1) continue;
    game->AddSlot(chassis, false, configurationOf(chassis, game->GetWaveConfig(wave, e)), 0);
  }
}

}  // namespace

bool CreateInstantActionRoster(bool initial) {
  auto* game = GameTypeId() == kGameInstantAction ? dynamic_cast<CQInstantActionGame*>(currentGame()) : nullptr;
  if (!game) return false;
  CQAivRecord record;
  const int32_t count = AivFile().GetRecordCount();
  // One mark per record keeps two slots from taking the same one. The marks last for this call, so
  // a later wave may draw on the same records again.
  std::vector<uint8_t> used(static_cast<size_t>(count > 0 ? count : 0), 0);
  std::vector<int32_t> candidates;
  candidates.reserve(used.size());
  CQVehicleTypes types;

  // Must come before the slot loops, since it changes how many slots there are and what they hold.
  if (game->mode == 2) rebuildEnemyWave(game);
  for (int s = 1; s < game->GetSlotCount(); ++s) {
    CQTrovSlot* slot = game->GetTrovSlot(s);
    CQTrov* held = slot ? TrovChecked(slot->vehicle) : nullptr;
    if (held && held->controller) {
      CQController* c = held->controller;
      // The link is cut on both sides, and the Trov's must be null for the assignment loop below,
      // which skips a held Trov that still has a controller.
      held->controller = nullptr;
      if (c->vehicle == held) c->vehicle = nullptr;
    }
  }
  if (initial && game->fieldBase) {
    QRdrNode* entry = types.Entry("mobilehq");
    for (int32_t j = 0; j < count; ++j) {
      const char* name = nullptr;
      if (record.LoadByIndex(j, &name) && startsWith(name, "mobilehq"))
        CreatePilotedBasicVehicle(entry, "mobilehq", name, &record);
    }
  }
  int alliedSkin = 0, enemySkin = 0;
  RosterSkinIndices(game->GetTrovSlot(0), &alliedSkin, &enemySkin);

  CQVehicle* player = GamePlayerVehicle();
  // Without a player the mask is 0, so every record counts as the other side and allied slots find
  // no candidate.
  const uint32_t playerTeams = player ? player->teamMask : 0;
  QVec3 playerAt{0, 0, 0};
  if (player && player->GetWorldPosition()) {
    const float* p = player->GetWorldPosition();
    playerAt = QVec3{p[0], p[1], p[2]};
  }
  const int slots = game->GetSlotCount();
  for (int s = 1; s < slots; ++s) {
    CQTrovSlot* slot = game->GetTrovSlot(s);
    if (!slot) continue;
    // The flags cover the extra slots alone, so slot s has its flag at s - 1.
    const bool allied = game->allied[s - 1] != 0;
    if (allied && !initial) continue;
    const int weight = TrovLibGetWeightClass(slot->chassis);
    candidates.clear();
    // Widens the search one weight class at a time and stops at the first distance that yields
    // anything. For a slot of class 2 with records of classes 1 and 3, d = 0 finds none and d = 1
    // collects both.
    for (int d = 0; d <= 3 && candidates.empty(); ++d) {
      // Records 0 and 1 are not considered, unlike in the field base loop above.
      for (int32_t j = 2; j < count; ++j) {
        const char* name = nullptr;
        if (used[static_cast<size_t>(j)] || !record.LoadByIndex(j, &name) || !name || startsWith(name, "mobilehq"))
          continue;
        const bool sameSide = (TeamMaskFromSpec(static_cast<uint32_t>(record.block.team)) & playerTeams) != 0;
        if (sameSide != allied) continue;
        if (std::abs(TrovLibGetWeightClass(record.block.chassisId) - weight) != d) continue;
        candidates.push_back(j);
      }
    }
    if (candidates.empty()) continue;
    int32_t chosen = candidates.front();
    if (initial) {
      // Casting to an unsigned type before the modulo keeps the index in range even for a negative
      // random number.
      chosen = candidates[static_cast<size_t>(gFactory.random()) % candidates.size()];
    } else {
      // Later waves take the candidate farthest from the player. Squared distances suffice for
      // comparing, and starting at -1 lets a candidate at distance 0 win; on a tie the earlier
      // record stays.
      float best = -1.0f;
      for (int32_t j : candidates) {
        record.LoadByIndex(j, nullptr);
        const QVec3 at = recordPosition(&record);
        const float dx = at.x - playerAt.x, dy = at.y - playerAt.y, dz = at.z - playerAt.z;
        const float dd = dx * dx + dy * dy + dz * dz;
        if (dd > best) {
          best = dd;
          chosen = j;
        }
      }
    }
    used[static_cast<size_t>(chosen)] = 1;
    const char* name = nullptr;
    // The searches above reuse the same record object, so it holds whichever was read last and the
    // chosen one must be loaded again.
    record.LoadByIndex(chosen, &name);
    CQAiProgram* program = allied ? (player ? player->GetDefaultProgram() : nullptr) : netProgram(&record);
    if (!allied && !program) continue;
    CQTrov* held = TrovChecked(slot->vehicle);
    if (held && held->controller) continue;
    if (held) {
      // A Trov already held by the slot is reused: it gets a new pilot, position and team, while
      // its weapons and skin stay as they are.
      auto* pilot = new CQAiTrovPilot(held, program, &record);
      held->controller = pilot;
      const QVec3 at = recordPosition(&record);
      TrovJoinWorld(held);
      held->SnapToGround(&at, record.block.heading);
      held->SetTeams(static_cast<uint32_t>(record.block.team));
      continue;
    }
    CQTrov* trov = CreateAiTrov(TrovLibGetChassisName(slot->chassis), name, slot->chassis, &record, program);
    if (!trov) continue;
    if (slot->config) trov->MountWeapons(slot->config);
    if (const CQTrovSkin* skin = skinOf(slot->chassis, allied ? alliedSkin : enemySkin)) trov->ApplySkin(skin);
    // Stored just long enough for the closing loop to tell which slots were filled.
    slot->SetVehicle(trov);
  }
  for (int s = 1; s < slots; ++s) {
    CQTrovSlot* slot = game->GetTrovSlot(s);
    if (!slot) continue;
    CQTrov* trov = TrovChecked(slot->vehicle);
    if (!trov) {
      REPORT("InstantAction: Unable to Create [%s]", TrovLibGetChassisName(slot->chassis));
    } else if (!trov->controller) {
      REPORT("InstantAction: Created [%s], no controller", TrovLibGetChassisName(slot->chassis));
      TrovDelete(trov);
    }
    // The slots let go of their Trovs at the end, so none keeps a pointer to one deleted just
    // above or later in the mission.
    slot->SetVehicle(nullptr);
  }
  return true;
}
