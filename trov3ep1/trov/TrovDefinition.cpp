/*
 * Turns a chassis definition's key tree into fields, skins, fire points and weapon configurations,
 * and works out how far each fire point can aim. ReadTree loads the tree; Parse takes it over and
 * keeps it until the destructor. Configurations are parsed last because they copy the chassis's
 * turn and acceleration rates and refer to fire points by index, adding those that are missing. A
 * value that can't be read leaves the default already in its field. CFixup then needs a host that
 * knows the model's parts and the torso and arm limits.
 */
#include "TrovDefinition.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "plat_core.h"
#include "qerr.h"
#include "qloc.h"
#include "qrdr.h"

namespace {

// Angles read with this scale are degrees in the file and radians in the fields.
constexpr float kDeg = 0.017453292f;
constexpr int kMaxWeapons = 16;

// A key's value: among the list's own entries first, then depth-first below
// them, so that a key inside an earlier section never shadows one at the top.
QRdrNode* findKey(QRdrNode* list, const char* key) {
  if (!list) return nullptr;
  QRdrNode* v = qRdrFindKeyAt(list, key, 1);
  return v ? v : qRdrFindKey(list, key);
}

bool isList(const QRdrNode* n) { return n && n->type == kQRdrList && n->value.list; }
int size(const QRdrNode* list) { return isList(list) ? qRdrListSize(list) : 0; }
// Items start at index 1 and the size counts slot 0, so a list of size 3 holds two items. An index
// outside that range gives null.
QRdrNode* at(QRdrNode* list, int i) { return i >= 1 && i < size(list) ? &list->value.list[i] : nullptr; }
const char* str(QRdrNode* n) { return n && n->type == kQRdrString ? n->value.s : nullptr; }
// A key's text value; a list stands for its first element.
const char* strValue(QRdrNode* n) {
  if (isList(n)) n = size(n) > 1 ? &n->value.list[1] : nullptr;
  return str(n);
}

// The scale applies only to a value that was read, so the default in out must already be in the
// final unit: 25 read with kDeg is stored as about 0.436.
void getFloat(QRdrNode* list, const char* key, float* out, float scale = 1.0f) {
  float v;
  if (qRdrNodeFloat(findKey(list, key), &v)) *out = v * scale;
}
void getInt(QRdrNode* list, const char* key, int32_t* out) {
  int32_t v;
  if (qRdrNodeInt(findKey(list, key), &v)) *out = v;
}
void getBool(QRdrNode* list, const char* key, uint8_t* out) {
  int32_t v;
  if (qRdrNodeBool(findKey(list, key), &v)) *out = v ? 1 : 0;
}

// A name without a localized text stands for itself, so the result is null only for a null name.
const char* textByName(const char* name) {
  const char* text = qLocTextByName(name);
  return text ? text : name;
}

void report(int level, const char* text) { qErrReportf(level, __FILE__, __LINE__, "%s", text); }

}  // namespace

CQTrovDefinition::CQTrovDefinition(int id)
    : chassis(id),
      leanAngle(25.0f * kDeg),
      shakePitch(28.0f * kDeg),
      shakeYaw(25.0f * kDeg),
      shakeRoll(12.6f * kDeg),
      twistLimit(100.0f * kDeg),
      maxPitch(20.0f * kDeg),
      minPitch(-12.0f * kDeg),
      recoilTwist(20.0f * kDeg),
      aimMinPitch(-80.0f * kDeg),
      aimMaxPitch(70.0f * kDeg),
      aimMinYaw(-80.0f * kDeg),
      aimMaxYaw(80.0f * kDeg) {}

// The store must save before it is deleted.
CQTrovDefinition::~CQTrovDefinition() {
  if (store) store->Save();
  delete skins;
  delete store;
  firePoints.clear();
  qRdrFree(tree);
}

QRdrNode* CQTrovDefinition::ReadTree(int id) {
  char file[64];
  std::snprintf(file, sizeof file, "dfn_%s.qrd", TrovLibGetChassisName(id));
  return qRdrReadFile(file, kTrovDefinitionFolder);
}

// Gives an index rather than a pointer because the vector can grow while configurations are
// parsed, which would leave pointers into it dangling. Null and unknown names give -1.
int CQTrovDefinition::FindFirePoint(const char* n) const {
  if (!n) return -1;
  for (size_t i = 0; i < firePoints.size(); ++i)
    if (firePoints[i].name == n) return static_cast<int>(i);
  return -1;
}

bool CQTrovDefinition::Parse(QRdrNode* root) {
  if (!root) return false;
  // A definition is read once. A later call keeps the first result, frees the tree it was given if
  // that is a different one, and still reports success.
  if (read) {
    if (root != tree) qRdrFree(root);
    return true;
  }
  tree = root;
  getBool(root, "chicken", &chicken);
  float turn = 1.2566371f;
  getFloat(root, "max_turn_rate", &turn);
  // The halving covers the default too: 1.2566371 becomes about 0.628.
  maxTurnRate = turn * 0.5f;
  getFloat(root, "accel_rate", &accelRate);
  getFloat(root, "decel_rate", &decelRate);
  getFloat(root, "turn_accel_factor", &turnAccel);
  getFloat(root, "crouch_height", &crouch);
  // Only chassis 11 takes its engine rating limits from the file; the others keep their defaults.
  if (chassis == 11) {
    int32_t mm[2] = {minRating, maxRating};
    if (qRdrNodeInt2(findKey(root, "engine_minmax"), mm)) {
      minRating = mm[0];
      maxRating = mm[1];
    }
  }
  // Preloaded with the current limits in degrees, the file's unit, in the file's order: twist,
  // lowest pitch, highest pitch. The defaults are 100, -12 and 20.
  float limits[3] = {twistLimit / kDeg, minPitch / kDeg, maxPitch / kDeg};
  if (qRdrNodeFloat3(findKey(root, "torso_limits"), limits)) {
    twistLimit = limits[0] * kDeg;
    minPitch = limits[1] * kDeg;
    maxPitch = limits[2] * kDeg;
  }
  if (QRdrNode* shake = findKey(root, "torso_shake"); isList(shake)) {
    getFloat(shake, "pitch_amp", &shakePitch, kDeg);
    getFloat(shake, "yaw_amp", &shakeYaw, kDeg);
    getFloat(shake, "roll_amp", &shakeRoll, kDeg);
    getFloat(shake, "freq", &shakeFreq);
    getFloat(shake, "damp_freq", &shakeDamp);
  }
  QRdrNode* light = findKey(root, "headlight");
  // Read is called without a headlight section too, and then gets null.
  headlight.Read(isList(light) ? light : nullptr);
  qRdrNodeFloat2(findKey(root, "lod_range"), lodRange);
  getFloat(root, "lean_angle", &leanAngle, kDeg);
  getFloat(root, "lean_factor", &leanFactor);
  getFloat(root, "lean_speed", &leanSpeed);
  float bend = 30.0f;
  getFloat(root, "recoil_bend", &bend);
  // Kept as a sine, not an angle: the default of 30 degrees becomes 0.5.
  recoilBend = std::sin(bend * kDeg);
  getFloat(root, "recoil_slide", &recoilSlide);
  getFloat(root, "recoil_twist", &recoilTwist, kDeg);
  getFloat(root, "aim_slerp_freq", &aimFreq);
  getFloat(root, "aim_min_pitch", &aimMinPitch, kDeg);
  getFloat(root, "aim_max_pitch", &aimMaxPitch, kDeg);
  getFloat(root, "aim_min_yaw", &aimMinYaw, kDeg);
  getFloat(root, "aim_max_yaw", &aimMaxYaw, kDeg);
  getFloat(root, "aim_arm_pitch_factor", &aimArmPitch);
  getBool(root, "aim_ignore_arms", &ignoreArms);
  if (QRdrNode* s = findKey(root, "skins"); isList(s)) ParseSkins(s);
  if (QRdrNode* f = findKey(root, "firepoints"); isList(f)) ParseFirePoints(f);
  findKey(root, "parts");  // the part nodes keep their default names
  // Zones outside this list, 7 and 8 among them, get no node name here.
  for (int z : {15, 1, 2, 3, 9, 10, 4, 5, 11, 12, 13, 14, 6}) {
    parts[z].zone = z;
    parts[z].node = TrovLibGetZoneName(z);
  }
  if (QRdrNode* c = findKey(root, "configurations"); isList(c)) ParseConfigurations(c);
  read = 1;
  return true;
}

// The list alternates names and bodies. The first skin and one named "damage" list their textures
// in full; the others are derived by the skin set from the one text in their body, and dropped
// when that gives null.
void CQTrovDefinition::ParseSkins(QRdrNode* list) {
  // Slot 0 is not an item, so a size of 7 makes three pairs; a name left over without a body is
  // ignored.
  int pairs = (size(list) - 1) / 2;
  for (int p = 0; p < pairs; ++p) {
    const char* n = str(at(list, 1 + 2 * p));
    QRdrNode* body = at(list, 2 + 2 * p);
    if (!n || !isList(body)) continue;
    n = textByName(n);
    if (!skins) skins = new CQTrovSkinSet();
    if (p == 0 || std::strcmp(n, "damage") == 0) {
      CQTrovSkin* skin = new CQTrovSkin(n, size(body) - 1);
      // An entry that is neither text nor a list still adds an empty texture, so the ones after it
      // keep their places.
      for (int i = 1; i < size(body); ++i) {
        QRdrNode* e = at(body, i);
        if (e->type == kQRdrString)
          skin->AddTexture(e->value.s, nullptr);
        else if (isList(e))
          skin->AddTexture(str(at(e, 1)), str(at(e, 2)));
        else
          skin->AddTexture(nullptr, nullptr);
      }
      skins->Add(skin);
    } else if (CQTrovSkin* skin = skins->DeriveSkin(n, str(at(body, 1)))) {
      skins->Add(skin);
    }
  }
}

void CQTrovDefinition::ParseFirePoints(QRdrNode* list) {
  int pairs = (size(list) - 1) / 2;
  for (int p = 0; p < pairs; ++p) {
    const char* n = str(at(list, 1 + 2 * p));
    QRdrNode* body = at(list, 2 + 2 * p);
    if (!n) continue;
    CQTrovFirePoint fp;
    fp.name = n;
    // A point without a body is still added with default values, so weapons can refer to it by
    // name.
    if (isList(body)) {
      getFloat(body, "radius", &fp.radius);
      getFloat(body, "share", &fp.share);
      getFloat(body, "aimTolerance", &fp.aimTolerance, kDeg);
      getFloat(body, "aimMinPitch", &fp.minPitch, kDeg);
      getFloat(body, "aimMaxPitch", &fp.maxPitch, kDeg);
      getFloat(body, "aimMinYaw", &fp.minYaw, kDeg);
      getFloat(body, "aimMaxYaw", &fp.maxYaw, kDeg);
      // The file's part goes into fileZone only; CFixup sets zone from the part the host finds for
      // the node name.
      fp.fileZone = TrovLibFindZone(strValue(findKey(body, "part")));
    }
    firePoints.push_back(fp);
  }
}

void CQTrovDefinition::ParseConfigurations(QRdrNode* list) {
  int pairs = (size(list) - 1) / 2;
  store = new CQTrovConfigStore(chassis, pairs);
  for (int p = 0; p < pairs; ++p) {
    const char* n = str(at(list, 1 + 2 * p));
    QRdrNode* body = at(list, 2 + 2 * p);
    if (!n || !isList(body)) continue;
    CQTrovConfig* config = ParseConfiguration(textByName(n), body);
    // Valid configurations go to the store; a rejected one is deleted here and leaves the others
    // unaffected.
    if (config->IsValid(false)) {
      store->Add(config);
    } else {
      char line[256];
      std::snprintf(line, sizeof line, "Invalid Config (%s): discarding\n", config->Name());
      platDebugOutput(line);
      delete config;
    }
  }
  // Loading waits until the file's own configurations have been added.
  store->Load();
}

// Builds one configuration, which the caller must store or delete. Bad entries are skipped or
// reported rather than ending the parse, so the caller's validity check decides whether the result
// is used.
CQTrovConfig* CQTrovDefinition::ParseConfiguration(const char* n, QRdrNode* body) {
  CQTrovConfig* config = new CQTrovConfig(chassis, n);
  config->handling[1] = maxTurnRate;
  config->handling[3] = accelRate;
  config->handling[4] = decelRate;
  config->handling[5] = turnAccel;
  getBool(body, "hidden", &config->flags[0]);
  int tech = TrovLibGetTechBase(chassis);

  if (QRdrNode* eq = findKey(body, "equipment"); isList(eq)) {
    for (int i = 1; i < size(eq); ++i) {
      QRdrNode* e = at(eq, i);
      const char* name = isList(e) ? str(at(e, 1)) : str(e);
      int type = TrovLibFindEquipment(name);
      if (type < 0) continue;
      // A plain name has no zone and takes the chassis's tech base. A list holds name, zone and
      // tech base; a size above 3 means the third is there, since slot 0 counts.
      int zone = isList(e) ? TrovLibFindZone(str(at(e, 2))) : -1;
      int variant = isList(e) && size(e) > 3 ? TrovLibParseTechBase(str(at(e, 3))) : tech;
      if (CQInventoryItem* item = config->AddEquipment(type, variant, 1)) item->SetPosition(zone);
    }
  }
  // Read after the equipment, and only when the sink count is then exactly 10.
  if (config->sinkCount == 10) getBool(body, "double_sinks", &config->sinkDouble);
  if (const char* internal = strValue(findKey(body, "internal")))
    if (strcasecmp(internal, "endosteel") == 0) config->endoSteel = 1;

  // A configuration without an engine section gets a rating of 200 without xl.
  int32_t rating = 200;
  uint8_t xl = 0;
  if (QRdrNode* engine = findKey(body, "engine"); isList(engine)) {
    getInt(engine, "rating", &rating);
    getBool(engine, "xl", &xl);
    getFloat(engine, "max_turn_rate", &config->handling[1]);
  }
  config->engine.SetByRating(rating);
  config->engine.xl = xl;

  if (QRdrNode* armor = findKey(body, "armor"); isList(armor)) {
    uint8_t ferro = 0;
    float mass = 0.0f;
    getBool(armor, "ferro-fibrous", &ferro);
    getFloat(armor, "mass", &mass);
    // Armour is counted in half tons, rounded to the nearest: 9.3 tons gives floor(18.6 + 0.5) =
    // 19. The clamp comes before the cast because converting a double too large for an int is
    // undefined.
    double halves = std::floor(static_cast<double>(mass) * 2.0 + 0.5);
    int count = halves < 0.0 ? 0 : halves > 100000.0 ? 100000 : static_cast<int>(halves);
    config->AddEquipment(ferro ? 2 : 1, tech, count);
    int32_t legs = 0, arms = 0, head = 0, torso[2] = {0, 0}, side[2] = {0, 0};
    getInt(armor, "legs", &legs);
    getInt(armor, "arms", &arms);
    getInt(armor, "head", &head);
    qRdrNodeInt2(findKey(armor, "torso"), torso);
    qRdrNodeInt2(findKey(armor, "torsolr"), side);
    // One file value serves both left and right. Each torso pair is front then rear: "torso" with
    // 20 and 8 puts 20 at index 0 and 8 at index 3. Head is 6, arms 7 and 8, legs 9 and 10.
    int32_t points[kTrovArmourLocations] = {torso[0], side[0], side[0], torso[1], side[1], side[1],
                                            head,     arms,    arms,    legs,     legs};
    int64_t assigned = 0;
    for (int i = 0; i < kTrovArmourLocations; ++i) {
      config->SetArmourPoints(i, points[i]);
      // Sums the points the configuration actually holds, not the file's numbers, in 64 bits so
      // that large values can't overflow.
      assigned += config->GetArmourPoints(i);
    }
    int allowed = static_cast<int>(ArmourPointsFromTons(config->armourTech, config->armourTons, config->ferro != 0));
    // Only too many points or a mass of zero or less is reported: 310 assigned with 300 allowed
    // is, 290 is not. The configuration is kept either way.
    if (mass <= 0.0f || allowed < assigned) {
      char text[1024];
      std::snprintf(text, sizeof text,
                    "***ARMOR ALLOCATION ERROR***\n  Armor Allocation Error (%s: %s configuration)\n  Mass %.2f tons "
                    "of %s armor\n  Computed Factor (%d), Assigned Factor (%d)\n    Head               :  %d\n    "
                    "Center Torso       :  %d\n    Center Torso (rear):  %d\n    R/L Torso          :  %d\n    R/L "
                    "Torso (rear)   :  %d\n    R/L Arm            :  %d\n    R/L Leg            :  %d",
                    TrovLibGetChassisName(chassis), config->Name(), static_cast<double>(mass),
                    ferro ? "ferro-fibrous" : "standard", allowed, static_cast<int>(assigned), points[6], points[0],
                    points[3], points[1], points[4], points[7], points[9]);
      lastArmourReport = text;
      report(0x400, text);
    }
  }

  if (QRdrNode* weapons = findKey(body, "weapons"); isList(weapons)) {
    int entries = size(weapons) - 1;
    // Entries after the sixteenth are reported and dropped; the first sixteen are still read.
    if (entries > kMaxWeapons) {
      char text[256];
      std::snprintf(text, sizeof text, "Too Many Weapons (%d>%d) in (%s:%s)", entries, kMaxWeapons,
                    TrovLibGetChassisName(chassis), config->Name());
      report(0x200, text);
      entries = kMaxWeapons;
    }
    for (int i = 1; i <= entries; ++i) {
      QRdrNode* e = at(weapons, i);
      if (!isList(e)) continue;
      const char* wname = str(at(e, 1));
      int w = TrovLibFindWeapon(wname);
      if (w < 0) {
        char text[256];
        std::snprintf(text, sizeof text, "Unrecognized Weapon (%s)", wname ? wname : "");
        report(0x200, text);
        continue;
      }
      const char* fpName = str(at(e, 2));
      int fp = FindFirePoint(fpName);
      // A weapon may name a fire point the file doesn't describe. It is added with a share of -1,
      // so later weapons and configurations find the same entry. Without a name the index stays
      // -1.
      if (fp < 0 && fpName) {
        CQTrovFirePoint made;
        made.name = fpName;
        made.share = -1.0f;
        firePoints.push_back(made);
        fp = static_cast<int>(firePoints.size()) - 1;
      }
      int32_t rounds = 0, ammoZone = -1, extra[3] = {0, 0, 0};
      int extraCount = 0;
      // The weapon's name and fire point take places 1 and 2, so keys are searched from 3; inside
      // the ammo list the rounds come first and keys follow from 2.
      if (QRdrNode* ammo = qRdrFindKeyAt(e, "ammo", 3); isList(ammo)) {
        qRdrNodeInt(at(ammo, 1), &rounds);
        ammoZone = TrovLibFindZone(strValue(qRdrFindKeyAt(ammo, "part", 2)));
        if (QRdrNode* ex = qRdrFindKeyAt(ammo, "extra", 2); isList(ex)) {
          // At most three extra amounts are taken; one that can't be read stays 0 and is skipped
          // below.
          for (int k = 1; k < size(ex) && extraCount < 3; ++k) qRdrNodeInt(at(ex, k), &extra[extraCount++]);
        }
      }
      int32_t group = 1;
      qRdrNodeInt(qRdrFindKeyAt(e, "group", 3), &group);
      // Groups 1 to 5 in the file become 0 to 4, and others go to the nearest end: 3 becomes 2, 0
      // becomes 0 and 7 becomes 4.
      group = group < 1 ? 0 : group > 5 ? 4 : group - 1;
      CQInventoryItem* item = config->AddWeapon(w, tech);
      item->assignment = group;
      item->SetPosition(fp);
      // Without a positive main amount the extras are ignored too. Each nonzero extra is added by
      // its own call and goes to the same zone.
      if (rounds > 0) {
        CQAmmoItem key;
        key.weapon = w;
        config->AddItem(&key, rounds)->SetPosition(ammoZone);
        for (int k = 0; k < extraCount; ++k)
          if (extra[k] != 0) config->AddItem(&key, extra[k])->SetPosition(ammoZone);
      }
    }
  }
  // Cleared last, so that building the configuration does not count as a change to it.
  config->modified = 0;
  return config;
}

// Widens each point's own aim limits by what the torso, and the arm if it sits on one, can add.
// Each point is handled once, so a repeated call touches only points added since.
void CQTrovFirePoint::CFixup(std::vector<CQTrovFirePoint>& points, const CQFirePointHost& host) {
  CQAimLimits torso = host.Torso(), left = host.LeftArm(), right = host.RightArm();
  for (CQTrovFirePoint& fp : points) {
    if (fp.fixed) continue;
    // Set before the lookup, so a point whose node is not found is reported once and not tried
    // again; its zone and window stay as they were.
    fp.fixed = 1;
    int partZone = -1;
    float t[3];
    if (!host.FindPart(fp.name.c_str(), &partZone, t)) {
      qErrReportf(0x200, __FILE__, __LINE__, "CQTrovFirePoint::CFixup: trov %s: no trov part for node name %s",
                  host.DisplayName(), fp.name.c_str());
      continue;
    }
    fp.zone = partZone;
    std::memcpy(fp.translation, t, sizeof t);
    float minP = fp.minPitch + torso.minPitch, maxP = fp.maxPitch + torso.maxPitch;
    // The torso's highest yaw serves both sides, as its twist is taken as symmetrical: own limits
    // of -10 to 10 degrees with 100 of twist give -110 to 110.
    float minY = fp.minYaw - torso.maxYaw, maxY = fp.maxYaw + torso.maxYaw;
    switch (partZone) {
      // These zones turn with the torso alone and add nothing more.
      case 1: case 6: case 7: case 8: case 17: break;
      case 2: case 9:
        minP += left.minPitch;
        maxP += left.maxPitch;
        minY += left.minYaw;
        maxY += left.maxYaw;
        break;
      case 3: case 10:
        minP += right.minPitch;
        // The right arm's yaw is mirrored, so its limits swap ends and sign: -20 to 80 lowers minY
        // by 80 and raises maxY by 20.
        maxP += right.maxPitch;
        minY -= right.maxYaw;
        maxY -= right.minYaw;
        break;
      case 4: case 5: case 11: case 12: case 13: case 14: case 15: case 16:
        qErrReportf(0x200, __FILE__, __LINE__,
                    "CQTrovFirePoint::CFixup: firepoint (%s) attached to (%s) must be moved to the torso",
                    fp.name.c_str(), TrovLibGetZoneDisplayName(partZone));
        // The point now counts as zone 1 with the torso's window, but its translation is still the
        // one returned for the part it was found on.
        fp.zone = 1;
        break;
      default:
        qErrReportf(0x200, __FILE__, __LINE__, "CQTrovFirePoint::CFixup: unhandled trov part: %d", partZone);
        // For an unknown zone the torso's share is taken out again, leaving only the point's own
        // limits.
        minP = fp.minPitch;
        maxP = fp.maxPitch;
        minY = fp.minYaw;
        maxY = fp.maxYaw;
        break;
    }
    fp.window = {minP, maxP, minY, maxY};
    fp.range.Set(minP, maxP, minY, maxY);
  }
}
