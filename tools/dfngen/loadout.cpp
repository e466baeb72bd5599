/*
 * Builds a mech's starting loadout from the weapon catalogue, writes it as definition text, and
 * proves a definition by parsing it with the game's own classes. The weapon types must be loaded
 * first, because masses, slots and validity checks all read them. A Loadout carries the result
 * between steps: compose fills one, withJumpJets or jetsFromArmour derives a jumping copy, and
 * definitionText prints either. checkDefinition works from a parsed tree instead, and the fire
 * points it collects feed checkFirePointNodes, which compares them with a model. Failures come
 * back as a reason string or as lines in a problem list.
 */
#include "loadout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "TrovConfig.h"
#include "TrovDefinition.h"
#include "TrovLib.h"
#include "WeaponType.h"
#include "gcls.h"
#include "gmod.h"
#include "qloc.h"
#include "qrdr.h"
#include "qwep.h"
#include "toolkit.h"
#include "walker_names.h"

namespace loadout {
namespace {

// Set once the modules are running, so a second load does not start them again and an unload
// without a start does nothing.
bool g_started = false;

// Rating per ton by weight class: light walkers run, assault walkers carry.
constexpr float kRatingPerTon[4] = {6.0f, 5.0f, 4.0f, 3.0f};
// Weapons tried in turn, as long as mass and slots allow; the missile rack
// brings one ton of ammunition.
constexpr const char* kWeaponOrder[] = {"ERLaser_Medium", "ERLaser_Medium", "ERLaser_Large", "PulseLaser_Medium",
                                        "SRM4",           "ERLaser_Large",  "PulseLaser_Medium", "ERLaser_Medium"};
// Appears only in the written text. The fitting code counts slots over the whole chassis, so the
// choice of part does not affect what fits.
constexpr const char* kAmmoPart = "ltorso";
constexpr int kSink = 9;  // equipment type
constexpr int kJumpJet = 11;
constexpr int kJets = 2;  // within every chassis's limit
// Tonnage left once this cap is reached goes to armour instead.
constexpr int kMaxSinks = 10;
// Below the 16 weapons a configuration may hold.
constexpr size_t kMaxMounts = 12;

// The head has a fixed limit of 9. For a torso location the result covers front and rear together.
int maxPoints(int chassis, int location) { return location == 6 ? 9 : 2 * TrovLibGetInternalStructure(chassis, location); }

// The most armour the chassis can carry: the head, and each pair of front
// and rear locations up to twice its internal structure.
int maxTotalPoints(int chassis) {
  int total = maxPoints(chassis, 6);
  // Locations 3 to 5 are left out because they are the rears of 0 to 2 and share their limit;
  // adding them would count the torso twice.
  for (int loc : {0, 1, 2, 7, 8, 9, 10}) total += maxPoints(chassis, loc);
  return total;
}

// Rounds down, so the result never costs more than is available: 3.7 becomes 7.4, then 7, then
// 3.5.
float halfTonsDown(float t) { return std::floor(t * 2.0f) / 2.0f; }

// Points spread over the groups in proportion to their limits, a quarter of
// each torso pair on the rear; never above a limit, never above the total.
void spreadArmour(int chassis, int points, Loadout* l) {
  const int top = maxTotalPoints(chassis);
  // Capped at 1 because the tonnage is rounded up to a half ton and may buy more points than the
  // locations hold.
  const double f = top > 0 ? std::min(1.0, static_cast<double>(points) / top) : 0.0;
  auto part = [&](int loc) { return static_cast<int>(std::floor(maxPoints(chassis, loc) * f)); };
  l->head = part(6);
  const int ct = part(0), st = part(1);
  l->torso[1] = ct / 4;
  l->torso[0] = ct - l->torso[1];
  l->side[1] = st / 4;
  l->side[0] = st - l->side[1];
  l->arms = part(7);
  l->legs = part(9);
}

std::string fixed(float v, int digits = 1) {
  char s[32];
  std::snprintf(s, sizeof s, "%.*f", digits, static_cast<double>(v));
  return s;
}

QRdrNode* listAt(QRdrNode* list, int i) {
  // Element 0 is not an entry of the list, so valid indexes start at 1. A null node, a node that
  // is not a list or an index out of range gives null.
  return list && list->type == kQRdrList && i >= 1 && i < qRdrListSize(list) ? &list->value.list[i] : nullptr;
}

}  // namespace

bool loadWeapons(const std::string& path, std::string* why) {
  std::vector<uint8_t> bytes;
  if (!toolkit::readInput(path, &bytes, why)) return false;
  QRdrNode* tree = qRdrParseMemory("weapons.qrd", reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (!tree) {
    *why = std::string("the reader refuses it: ") + (qRdrLastError() ? qRdrLastError() : "");
    return false;
  }
  // Has to come before the types are loaded. The flag is set even if that load then fails, so the
  // caller must still call unloadWeapons after a failure.
  if (!g_started) {
    gModInit();
    gModStart();
    gClsInit();
    g_started = true;
  }
  if (qWepLoadTypesFromTree(nullptr, tree, CreateWeaponTypeInfo) != 0) {
    *why = "the weapon engine refuses it (no VERSION 2?)";
    return false;
  }
  return true;
}

void unloadWeapons() {
  if (!g_started) return;
  // Teardown runs in reverse: the weapon types go while the scene graph and model module they were
  // loaded on are still up.
  qWepUnloadTypes(FreeWeaponTypeInfo);
  gClsSceneFree();
  gModShutdown();
  g_started = false;
}

// Tries engines from the class's target rating downwards and keeps the first that leaves room for
// at least one weapon, so the result has the strongest engine that works. Armour is reserved
// first, then weapons, then heat sinks, and the remainder returns to armour. Only success writes
// *out; every failure sets *why.
bool compose(int chassis, Loadout* out, std::string* why) {
  const float tons = TrovLibGetTonnage(chassis);
  const int tech = TrovLibGetTechBase(chassis);
  // Clamped because it indexes the four-entry rating table.
  const int cls = std::clamp(TrovLibGetWeightClass(chassis), 0, 3);
  const int topPoints = maxTotalPoints(chassis);
  // Counts 16 points to the ton and rounds up to a half ton so the last points are affordable: 169
  // points are 10.56 tons, which becomes 11.0.
  const float topArmour = std::ceil(static_cast<float>(topPoints) / 16.0f * 2.0f) / 2.0f;
  // Rounds to the nearest multiple of 5, matching the step of the loop below. A 50-ton chassis in
  // class 1 starts at 250.
  int rating = static_cast<int>(std::lround(tons * kRatingPerTon[cls] / 5.0f)) * 5;
  rating = std::clamp(rating, 10, 400);
  for (; rating >= 10; rating -= 5) {
    // A fresh probe for each rating, since the engine's mass and slots both change with it.
    CQTrovConfig base(chassis, "probe");
    base.engine.SetByRating(rating);
    const float frame = base.GetTonnage(0) + base.GetTonnage(3) + base.GetTonnage(8);
    float left = tons - frame;
    // Too little would remain for armour and a weapon, so a smaller engine is tried.
    if (left < 2.0f) continue;
    Loadout l;
    l.rating = rating;
    // At most half of the remaining mass, so that weapons get a share: 21 tons left reserves 10.5.
    l.armourTons = std::min(topArmour, halfTonsDown(left * 0.5f));
    left -= l.armourTons;
    // freeSlots repeats this sum for a finished loadout; the two must agree.
    int slots = kTrovCriticalTotal - kTrovFixedCriticals - base.GetEngineSlots();
    // Rounds of the order until nothing more fits.
    for (bool added = true; added && l.mounts.size() < kMaxMounts;) {
      // A weapon that does not fit is skipped, not the end of the round, since a lighter one later
      // in the order may still fit. Only a whole round without an addition stops the search.
      added = false;
      for (const char* name : kWeaponOrder) {
        if (l.mounts.size() >= kMaxMounts) break;
        const int w = TrovLibFindWeapon(name);
        const float mass = TrovLibGetWeaponMass(w, tech);
        const int need = TrovLibGetWeaponSlots(w, 0, tech);
        // A weapon without mass would never use up the tonnage, so this fails the whole
        // composition instead of trying another engine.
        if (w < 0 || mass <= 0.0f) {
          *why = std::string("the weapon file gives ") + name + " no mass";
          return false;
        }
        const bool ammo = TrovLibWeaponUsesAmmo(w);
        const float ammoTons = ammo ? 1.0f : 0.0f;
        const int ammoSlots = ammo ? 1 : 0;
        // Weapon and ammunition are tested together, so a rack is never mounted without its bin.
        // The small tolerance absorbs rounding from the repeated subtractions.
        if (mass + ammoTons > left + 1e-4f || need + ammoSlots > slots) continue;
        Mount m;
        m.weapon = w;
        // Mounts cycle through the fire points: the first four take 1 to 4 and the fifth takes 1
        // again.
        m.firePoint = static_cast<int>(l.mounts.size()) % walker::kFirePoints + 1;
        if (ammo) {
          const float perUnit = TrovLibGetAmmoMass(w);
          // Units in one ton. The tolerance keeps a quotient such as 24.9999 from being floored to
          // 24 when 25 is meant.
          m.ammoUnits = perUnit > 0.0f ? static_cast<int>(std::floor(1.0f / perUnit + 1e-3f)) : 0;
        }
        l.mounts.push_back(m);
        left -= mass + ammoTons;
        slots -= need + ammoSlots;
        added = true;
      }
    }
    if (l.mounts.empty()) continue;
    // Whole tons beyond what the armour takes become heat sinks.
    const float armourRoom = topArmour - l.armourTons;
    const int sinkMass = static_cast<int>(TrovLibGetEquipmentMass(kSink, tech));
    const int sinkSlots = TrovLibGetEquipmentSlots(kSink, tech);
    while (sinkMass > 0 && l.sinks < kMaxSinks && left - armourRoom >= static_cast<float>(sinkMass) &&
           slots >= sinkSlots) {
      ++l.sinks;
      left -= static_cast<float>(sinkMass);
      slots -= sinkSlots;
    }
    // What is left goes into armour, up to what the locations take.
    l.armourTons = std::min(topArmour, l.armourTons + halfTonsDown(left));
    // Must follow the last change to armourTons, because the points per location are derived from
    // it.
    spreadArmour(chassis, static_cast<int>(ArmourPointsFromTons(tech, l.armourTons, false)), &l);
    *out = l;
    return true;
  }
  *why = "no engine rating leaves room for a weapon";
  return false;
}

namespace {

// The critical slots a loadout leaves free.
int freeSlots(int chassis, const Loadout& l) {
  const int tech = TrovLibGetTechBase(chassis);
  CQTrovConfig probe(chassis, "probe");
  probe.engine.SetByRating(l.rating);
  int used = kTrovFixedCriticals + probe.GetEngineSlots() + l.sinks * TrovLibGetEquipmentSlots(kSink, tech) +
             l.jets * TrovLibGetEquipmentSlots(kJumpJet, tech);
  for (const Mount& m : l.mounts) used += TrovLibGetWeaponSlots(m.weapon, 0, tech) + (m.ammoUnits > 0 ? 1 : 0);
  return std::max(0, kTrovCriticalTotal - used);
}

}  // namespace

bool withJumpJets(int chassis, const Loadout& first, Loadout* out, std::string* why) {
  const int tech = TrovLibGetTechBase(chassis);
  const float jetMass = TrovLibGetEquipmentMass(kJumpJet, tech);
  const int jetSlots = TrovLibGetEquipmentSlots(kJumpJet, tech);
  const int sinkSlots = TrovLibGetEquipmentSlots(kSink, tech);
  const float sinkMass = TrovLibGetEquipmentMass(kSink, tech);
  Loadout l = first;
  float need = jetMass * kJets;
  // Both balances count what is still missing; zero or less means covered. This one starts
  // negative when the free slots already exceed the need.
  int slotsNeeded = jetSlots * kJets - freeSlots(chassis, l);
  l.jets = kJets;
  // A sink is given up while either balance is short. Two half-ton jets need 1 ton, so a single
  // 1-ton sink pays their mass.
  while (l.sinks > 0 && (need > 1e-4f || slotsNeeded > 0)) {
    --l.sinks;
    need -= sinkMass;
    slotsNeeded -= sinkSlots;
  }
  // Armour can pay only for mass, as it holds no slots here. The amount is rounded up to a half
  // ton, so a need of 0.7 takes 1.0, or whatever armour there is if less.
  if (need > 1e-4f) {
    const float armour = std::min(l.armourTons, std::ceil(need * 2.0f) / 2.0f);
    l.armourTons -= armour;
    need -= armour;
  }
  // Each weapon dropped frees its mass, its slots and any ammunition's.
  while ((need > 1e-4f || slotsNeeded > 0) && l.mounts.size() > 1) {
    const Mount& m = l.mounts.back();
    need -= TrovLibGetWeaponMass(m.weapon, tech) + (m.ammoUnits > 0 ? 1.0f : 0.0f);
    slotsNeeded -= TrovLibGetWeaponSlots(m.weapon, 0, tech) + (m.ammoUnits > 0 ? 1 : 0);
    // Comes last because m refers to the element being removed.
    l.mounts.pop_back();
  }
  if (need > 1e-4f || slotsNeeded > 0) {
    *why = "no room for jump jets";
    return false;
  }
  spreadArmour(chassis, static_cast<int>(ArmourPointsFromTons(tech, l.armourTons, false)), &l);
  *out = l;
  return true;
}

// Unlike withJumpJets, this gives up no weapon or sink: the slots must already be free and the
// armour alone pays for the mass.
bool jetsFromArmour(int chassis, const Loadout& first, Loadout* out, std::string* why) {
  const int tech = TrovLibGetTechBase(chassis);
  const float need = TrovLibGetEquipmentMass(kJumpJet, tech) * kJets;
  if (TrovLibGetEquipmentSlots(kJumpJet, tech) * kJets > freeSlots(chassis, first)) {
    *why = "no critical slots for jump jets beside its weapons and heat sinks";
    return false;
  }
  // Armour goes in half tons.
  const float armour = std::ceil(need * 2.0f - 1e-4f) / 2.0f;
  // At least half a ton of armour must remain.
  if (armour > first.armourTons - 0.5f + 1e-4f) {
    *why = "too little armour to carry jump jets";
    return false;
  }
  Loadout l = first;
  l.jets = kJets;
  l.armourTons -= armour;
  spreadArmour(chassis, static_cast<int>(ArmourPointsFromTons(tech, l.armourTons, false)), &l);
  *out = l;
  return true;
}

namespace {

// One configuration's body: equipment, engine, armour and weapons.
std::string configurationText(const Loadout& l) {
  std::string t;
  if (l.sinks > 0 || l.jets > 0) {
    t += "    equipment (";
    // Even indexes go left and odd ones right, so an odd count puts the extra sink on the left.
    for (int i = 0; i < l.sinks; ++i) t += std::string(i ? " " : "") + (i % 2 ? "(sink rtorso)" : "(sink ltorso)");
    for (int i = 0; i < l.jets; ++i)
      t += std::string(i || l.sinks ? " " : "") + (i % 2 ? "(jjets rtorso)" : "(jjets ltorso)");
    t += ")\n";
  }
  t += "    engine (rating " + std::to_string(l.rating) + " xl false)\n";
  t += "    armor (mass " + fixed(l.armourTons) + " legs " + std::to_string(l.legs) + " arms " +
       std::to_string(l.arms) + " head " + std::to_string(l.head) + " torso (" + std::to_string(l.torso[0]) + " " +
       std::to_string(l.torso[1]) + ") torsolr (" + std::to_string(l.side[0]) + " " + std::to_string(l.side[1]) +
       "))\n";
  t += "    weapons (\n";
  for (size_t i = 0; i < l.mounts.size(); ++i) {
    const Mount& m = l.mounts[i];
    t += "      (" + std::string(TrovLibGetWeaponName(m.weapon)) + " " + walker::firePointName(m.firePoint);
    if (m.ammoUnits > 0) t += " ammo (" + std::to_string(m.ammoUnits) + " part " + kAmmoPart + ")";
    // Weapons alternate between groups 1 and 2 in mount order.
    t += " group " + std::to_string(i % 2 + 1) + ")\n";
  }
  // Closes the weapons list and then the configuration the caller opened.
  t += "    ))";
  return t;
}

}  // namespace

std::string definitionText(int chassis, const Loadout& l, const Loadout* jumping) {
  const std::string name = TrovLibGetChassisName(chassis);
  const int cls = std::clamp(TrovLibGetWeightClass(chassis), 0, 3);
  // Handling and aim by weight class: lighter walkers turn and twist faster.
  static const float kTurn[4] = {1.6f, 1.4f, 1.2f, 1.0f};
  static const float kAccel[4] = {0.8f, 0.65f, 0.5f, 0.4f};
  static const float kTwist[4] = {120.0f, 110.0f, 100.0f, 90.0f};
  std::string t;
  t += "; " + name + ": handling, aim limits, skins, fire points\n";
  t += "; and the built-in configurations. Made by dfngen from the catalogue.\n";
  // Keys stand at the top level, each before any section: lookups search the
  // top level first, then depth first.
  t += "max_turn_rate " + fixed(kTurn[cls], 2) + "\n";
  t += "accel_rate " + fixed(kAccel[cls], 2) + "\n";
  t += "decel_rate 1.3\nturn_accel_factor 1.5\ncrouch_height 1.0\n";
  t += "torso_limits (" + fixed(kTwist[cls]) + " -12.0 20.0)\n";
  t += "aim_min_pitch -60.0\naim_max_pitch 50.0\naim_min_yaw -70.0\naim_max_yaw 70.0\n";
  t += "aim_slerp_freq 3.0\n";
  // Skins: the standard one in full, the shared damage skin, and the team
  // liveries derived from the standard one by their suffixes, in their order
  // (skin k of the set is livery k).
  t += "skins (\n  standard (";
  const std::vector<std::string> standard = walker::standardSkin(name);
  for (size_t i = 0; i < standard.size(); ++i) t += (i ? " " : "") + standard[i];
  t += ")\n  damage (";
  const std::vector<std::string> damage = walker::damageSkin();
  for (size_t i = 0; i < damage.size(); ++i) t += (i ? " " : "") + damage[i];
  t += ")\n";
  for (int k = 1; k <= walker::kTeamSkins; ++k)
    t += "  " + walker::teamSkinName(k) + " (" + walker::teamSkinSuffix(k) + ")\n";
  t += ")\n";
  t += "firepoints (\n";
  for (int i = 1; i <= walker::kFirePoints; ++i) {
    // The first two fire points get a narrower arc than the others. The value stays positive here;
    // the minimum's minus sign is in the text.
    const float yaw = i <= 2 ? 20.0f : 30.0f;
    t += "  " + walker::firePointName(i) + " (part " + walker::kFirePointPart +
         " radius 0.5 share 1.0 aimMinPitch -15.0 aimMaxPitch 15.0 aimMinYaw -" + fixed(yaw) + " aimMaxYaw " +
         fixed(yaw) + ")\n";
  }
  t += ")\n";
  t += "configurations (\n  MSG_CONFIG_PRIMARY (\n" + configurationText(l);
  // Comes after the primary one because checkDefinition requires MSG_CONFIG_PRIMARY first.
  if (jumping) t += "\n  MSG_CONFIG_ALTERNATE_A (\n" + configurationText(*jumping);
  t += ")\n";
  return t;
}

bool checkDefinition(int chassis, QRdrNode* tree, std::vector<std::string>* problems,
                     std::vector<FirePointNode>* firePoints) {
  // Success is judged by growth of the list, so problems already in it do not count against this
  // definition.
  const size_t before = problems->size();
  auto fail = [&](const std::string& what) { problems->push_back(what); };
  if (!tree) {
    fail("no definition");
    return false;
  }
  // The first configuration's name as written.
  QRdrNode* configs = qRdrFindKeyAt(tree, "configurations", 1);
  if (!configs) configs = qRdrFindKey(tree, "configurations");
  // Entries are pairs of name and body after element 0, so a size of 5 means two configurations.
  const int written = configs && configs->type == kQRdrList ? (qRdrListSize(configs) - 1) / 2 : 0;
  QRdrNode* first = listAt(configs, 1);
  if (written == 0) fail("no configurations");
  else if (!first || first->type != kQRdrString || std::strcmp(first->value.s, "MSG_CONFIG_PRIMARY") != 0)
    fail("the first configuration is not MSG_CONFIG_PRIMARY");

  // Parsed as the game parses it: listed first, since the configuration
  // checks ask the library for the chassis's definition.
  ChassisInfo& info = g_trovChassis[chassis];
  // Remembered so the chassis gets its own definition back once the checks are done.
  CQTrovDefinition* previous = info.definition;
  auto* def = new CQTrovDefinition(chassis);
  info.definition = def;
  // The names as written are examined above this point, while the tree still belongs to this
  // function.
  def->Parse(tree);
  const int kept = def->store ? def->store->Count() : 0;
  if (written > 0 && kept < written)
    fail(std::to_string(written - kept) + " configuration(s) discarded as invalid");
  if (!def->lastArmourReport.empty()) fail("armour allocation error");
  for (size_t i = 0; i < def->firePoints.size(); ++i) {
    const CQTrovFirePoint& fp = def->firePoints[i];
    // A share of -1 marks a fire point that a weapon uses but the file does not declare.
    if (fp.share == -1.0f) fail("weapon on undeclared fire point " + fp.name);
    else if (!walker::isFirePointName(fp.name)) fail("fire point " + fp.name + " is no fire-point node of a walker");
    else if (fp.fileZone != TrovLibFindZone(walker::kFirePointPart))
      fail("fire point " + fp.name + " does not name a node of its part");
    // Only declared points with a resolved zone are handed on. The names are held as strings, so
    // they outlast the definition deleted below.
    if (firePoints && fp.share != -1.0f && fp.fileZone >= 0)
      firePoints->push_back(FirePointNode{fp.name, TrovLibGetZoneName(fp.fileZone)});
  }
  const char* primary = qLocTextByName("MSG_CONFIG_PRIMARY");
  for (int c = 0; c < kept; ++c) {
    const CQTrovConfig* cfg = def->store->At(c);
    const std::string label = std::string("configuration ") + cfg->Name() + ": ";
    // Compared only when nothing was discarded; otherwise a later configuration may rightly come
    // first. The stored name is the localised text, or the key itself if there is none.
    if (c == 0 && written > 0 && kept == written && cfg->name != (primary ? primary : "MSG_CONFIG_PRIMARY"))
      fail(label + "stored first but not the primary one");
    if (!cfg->IsValid(false)) fail(label + "not valid");
    if (cfg->GetTonnage(-1) > TrovLibGetTonnage(chassis) + 0.01f) fail(label + "over its tonnage");
    int weapons = 0;
    for (int i = 0; i < cfg->Count(); ++i) {
      const CQInventoryItem* it = cfg->Item(i);
      if (it->GetKind() != kItemWeapon) continue;
      ++weapons;
      if (it->GetMass(1) <= 0.0f) fail(label + TrovLibGetWeaponName(it->GetIndex()) + " has no mass");
      // The position is an index into the definition's fire points, so anything outside that range
      // means no mount.
      if (it->position < 0 || it->position >= static_cast<int>(def->firePoints.size()))
        fail(label + TrovLibGetWeaponName(it->GetIndex()) + " on no fire point");
    }
    if (weapons == 0) fail(label + "no weapons");
    for (int loc = 0; loc < kTrovArmourLocations; ++loc) {
      int points = cfg->GetArmourPoints(loc);
      // Front and rear of a torso location share one limit.
      if (loc <= 2) points += cfg->GetArmourPoints(loc + 3);
      // The rears were already added to their fronts in the passes for 0 to 2.
      if (loc >= 3 && loc <= 5) continue;
      if (points > maxPoints(chassis, loc))
        fail(label + "armour of location " + std::to_string(loc) + " above its limit");
    }
  }
  // Never saved: the store holds no configurations of a player.
  delete def->store;
  // Cleared so the definition's destructor does not meet a deleted pointer.
  def->store = nullptr;
  // Put back before the deletion so the chassis table never points at a freed definition.
  info.definition = previous;
  delete def;
  return problems->size() == before;
}

bool checkFirePointNodes(gwNode* model, const std::vector<FirePointNode>& firePoints,
                         std::vector<std::string>* problems) {
  const size_t before = problems->size();
  for (const FirePointNode& fp : firePoints) {
    gwNode* n = gwNodeFindSubNode(model, fp.node.c_str());
    if (!n) {
      problems->push_back("the model has no node " + fp.node);
      continue;
    }
    // The part that holds a node is its nearest ancestor named as a part.
    const char* holder = nullptr;
    // Climbs through first parents only and stops at the first name that is a part. A node in an
    // unnamed group under the torso is therefore held by the torso.
    for (gwNode* up = n->parentCount > 0 ? n->parents[0] : nullptr; up && !holder;
         up = up->parentCount > 0 ? up->parents[0] : nullptr)
      if (TrovLibFindZone(up->name) > 0) holder = up->name;
    if (!holder || fp.part != holder)
      problems->push_back("the model's node " + fp.node + " is held by " + (holder ? holder : "no part") +
                          ", not by its part " + fp.part);
  }
  return problems->size() == before;
}

}  // namespace loadout
