// The mission objectives' fuzz body.
#include "inputs_mission.h"

#include <cstring>

#include "MissionServices.h"
#include "Objectives.h"
#include "Valve.h"
#include "Waynet.h"
#include "fuzz_inputs.h"
#include "qrdr.h"

namespace {

// A mission with stand-ins that are only compared, never entered: a player,
// three named objects (the second disabled, the third gone after a while), a
// waynet with two nav points, and input that changes with the step.
class StagedMission : public CQMissionServices {
 public:
  // The clock moves with the step alone: step 1 gives 7.5, step 7 gives 52.5. The same input
  // therefore sees the same times on each run.
  float Clock() override { return static_cast<float>(step) * 7.5f; }
  CQVehicle* PlayerVehicle() override { return reinterpret_cast<CQVehicle*>(uintptr_t{0x1000}); }
  // Step is still 0 while the objectives are read and first visited, so reading sees type 1; every
  // evaluated step sees type 3.
  int GameType() override { return step == 0 ? 1 : 3; }
  bool CampaignAddPersistentName(const char* name) override { return name != nullptr; }
  void QueueAnnouncerSound(QSound*, int) override {}
  QSound* DefaultObjectiveSound() override { return nullptr; }
  void AddSalvage(const CQInventory*) override {}
  // The match is exact, case included, and any other name gives null. The third name is found at
  // steps 0 to 2 and gives null from step 3 on, so code that looks it up again meets a target that
  // has vanished.
  CQTargetable* FindTargetable(const char* name) override {
    static const char* const names[] = {"alpha", "bravo", "mobilehq_01"};
    for (uintptr_t i = 0; i < 3; ++i)
      if (std::strcmp(name, names[i]) == 0 && !(i == 2 && step > 2)) return object(i);
    return nullptr;
  }
  CQWaynet* Waynet() override { return &net; }
  void SetWaynet(CQWaynet*) override {}
  std::vector<CQVehicle*> MissionVehicles() override { return {}; }
  bool VehicleExcludedFromObjectives(CQVehicle*) override { return false; }
  uint32_t VehicleEnemyMask(CQVehicle*) override { return 0; }
  bool VehiclePosition(CQVehicle*, QVec3* out) override {
    *out = QVec3{static_cast<float>(step) * 10.0f, 0, 0};
    return true;
  }
  bool VehicleForward(CQVehicle*, QVec3* out) override {
    *out = QVec3{0, 0, 1};
    return true;
  }
  bool VehicleShowsHud(CQVehicle*) override { return true; }
  float VehicleHudSpeed(CQVehicle*) override { return static_cast<float>(step) * 20.0f; }
  // Odd steps warn and even steps do not; the key and button answers below alternate in the same
  // way, so no input stays held for two steps running.
  int VehicleHeatWarning(CQVehicle*) override { return step & 1; }
  int VehicleCurrentWeapon(CQVehicle*) override { return step; }
  // Stays in 0 .. 4: steps 1 to 7 give 1, 2, 3, 4, 0, 1, 2.
  int VehicleCurrentGroup(CQVehicle*) override { return step % 5; }
  CQTargetable* VehicleTarget(CQVehicle*, int* zone) override {
    *zone = step;
    return object(0);
  }
  uint32_t VehicleTeamMask(CQVehicle*) override { return 2; }
  bool TargetablePosition(CQTargetable*, QVec3* out) override {
    *out = QVec3{0, 0, 50};
    return true;
  }
  int TargetableEnabled(CQTargetable* o) override { return o == object(1) ? 0 : 1; }
  // Only the first object has a display name. The others answer null, which text building has to
  // accept.
  const char* TargetableDisplayName(CQTargetable* o) override { return o == object(0) ? "Alpha Tower" : nullptr; }
  int MfbCountAvailable() override { return 0; }
  int MfbMode() override { return 0; }
  void MfbDeploy(CQVehicle*) override {}
  void MfbNextStep() override {}
  bool MfbAccepts(CQVehicle*) override { return false; }
  void MfbPlayCue(int) override {}
  void HudPrint(float, const char* text) override { fuzzCheck(text != nullptr, "printed lines are texts"); }
  void HudObjectivesBuild() override {}
  gwNode* HudAimNode() override { return nullptr; }
  // The one weapon present has the step's number, the same number VehicleCurrentWeapon answers.
  bool HudHasWeapon(int weapon) override { return weapon == step; }
  bool CameraForward(QVec3* out) override {
    *out = QVec3{0, 0, 1};
    return true;
  }
  uint32_t ProjectPoint(const QVec3*, QVec3* screen) override {
    *screen = QVec3{0, 0, 0};
    return 0;
  }
  void DisplaySize(int* w, int* h) override { *w = 640, *h = 480; }
  int32_t KeyState(int32_t) override { return step & 1; }
  int32_t JoyButtonState(int32_t) override { return step & 1; }
  int32_t MouseButtonState(int32_t) override { return step & 1; }
  QSound* FindSound(const char*) override { return nullptr; }
  QSndVoice* PlaySound(QSound*, float) override { return nullptr; }
  QSndVoice* PlaySoundAt(QSound*, float, const QVec3*) override { return nullptr; }
  void* SoundUserData(QSound*) override { return nullptr; }
  QImage* AcquireImage(const char*) override { return nullptr; }
  void ReleaseImage(QImage*) override {}
  bool GroundBelow(float, float, float, gwDIHit*) override { return false; }

  // Gives 0x2000, 0x2100 and 0x2200, which differ from each other and from the player's 0x1000. No
  // object lies behind these addresses, so a method here may compare them but must not read
  // through them.
  static CQTargetable* object(uintptr_t i) { return reinterpret_cast<CQTargetable*>(uintptr_t{0x2000} + 0x100 * i); }

  // The single state that the changing answers depend on; the evaluation loop in fuzzObjectives
  // writes it directly.
  int step = 0;
  CQWaynet net{"waynet_fuzz", 0};
};

// A null group counts as empty, so the four counts can be added without testing each group first.
size_t childCount(const CQObjectiveList* g) { return g ? g->children.size() : 0; }

// Every objective below o once, with its display texts.
void visit(CQObjective* o, int depth) {
  // A list that contained itself would recurse without end; this check trips at depth 4096
  // instead.
  fuzzCheck(depth < 4096, "objective lists nest no deeper than the tree");
  for (bool withNav : {false, true}) {
    const char* t = o->GetDisplayText(withNav);
    // The 64-byte limit holds for a text put together in a buffer, at most 63 characters and the
    // terminator. When the answer is the objective's own text pointer nothing was joined, so its
    // length is not limited here.
    fuzzCheck(!t || std::strlen(t) < 64 || t == o->text, "a joined display text fits its buffer");
  }
  // AsList gives null for an objective that is not a list, which ends the recursion. Fail children
  // are walked as well as ordinary ones, since both hang below the same list.
  if (CQObjectiveList* l = o->AsList()) {
    for (CQObjective* c : l->children) visit(c, depth + 1);
    for (CQObjective* c : l->failChildren) visit(c, depth + 1);
  }
}

}  // namespace

void fuzzObjectives(const uint8_t* data, size_t size) {
  QRdrNode* tree = qRdrParseMemory("objectives.qrd", data, size);
  if (!tree) return;
  StagedMission mission;
  QVec3 a{0, 0, 0}, b{40, 0, 0};
  // Both nav points stand in the waynet before the tree is read. The player moves 10 along the
  // first axis per step, so it starts on Alpha and stands exactly on Bravo, at 40, in step 4.
  mission.net.AddNav(new CQNavPoint("Alpha", "alpha", &a, nullptr, 0, false, true, false, true, false, false));
  mission.net.AddNav(new CQNavPoint("Bravo", "bravo", &b, nullptr, 0, false, true, false, false, false, false));
  // The services must be in place before ObjectivesRead and stay until ObjectivesFree has run. The
  // previous ones are kept for restoring, because the mission is a local of this function.
  CQMissionServices* previous = MissionServicesInstall(&mission);

  char* desc = nullptr;
  CQObjectiveList *primary = nullptr, *secondary = nullptr, *finalGroup = nullptr, *fail = nullptr;
  bool any = ObjectivesRead(tree, &desc, &primary, &secondary, &finalGroup, &fail);
  // The tree goes before the groups are first used, so they must own whatever they kept from it; a
  // text still pointing into the tree would be read after its release in visit.
  qRdrFree(tree);
  CQObjectiveList* groups[] = {primary, secondary, finalGroup, fail};
  // Children are counted, not groups: a group that exists but is empty adds 0, so four empty
  // groups must go with a false answer.
  fuzzCheck(any == (childCount(primary) + childCount(secondary) + childCount(finalGroup) + childCount(fail) > 0),
            "the answer says whether the groups hold objectives");
  // However many children the fail group has, its goal is one; the group may also be null.
  fuzzCheck(!fail || fail->goalCount == 1, "one fail objective fails the mission");
  for (CQObjectiveList* g : groups)
    if (g) visit(g, 0);
  // Runs steps 1 to 7. Step 0 is left to the reading above, so the first evaluation already sees a
  // changed clock and game type.
  for (mission.step = 1; mission.step < 8; ++mission.step) {
    for (CQObjectiveList* g : groups) {
      if (!g) continue;
      // Sampled before Evaluate, since that call may set the flag; the second check below compares
      // the two states.
      bool was = g->decided != 0;
      bool now = g->Evaluate(true);
      fuzzCheck(now == (g->decided != 0), "evaluation answers the decided flag");
      fuzzCheck(!was || now, "a decided group stays decided");
    }
    // Comes after the groups were evaluated, so what it changes at one step can reach Evaluate
    // only at the next: standing on Bravo in step 4 counts from step 5.
    mission.net.CheckReached(mission.PlayerVehicle());
    ObjectiveGroupsVisible(primary, secondary, finalGroup, fail);
  }
  ObjectivesFree(&desc, &primary, &secondary, &finalGroup, &fail);
  fuzzCheck(!desc && !primary && !fail, "freeing nulls the outputs");
  // Must happen before the function returns, or the installed pointer would outlive the mission it
  // points to.
  MissionServicesInstall(previous);
  ValveDeleteAll();
}
