/*
 * Reads the records of pilots, traps and targets into parameter objects and keeps stored pilot
 * records in a cache that wins over the file. A pilot load looks in that cache first; otherwise
 * Parse resets the record, switches to editing units, reads the leading items by position and the
 * rest by tag, settles overlapping scan tags and switches back. Field tables map the values of a
 * tag onto block words or flag bits. Pilot records hold a reference on the shared file for as long
 * as they exist.
 */
#include "AivFile.h"

#include "AiNet.h"

#include <strings.h>

#include <cmath>
#include <cstddef>
#include <cstring>

#include "AiNetwork.h"
#include "AiReport.h"
#include "AiTagValues.h"
#include "TrovLib.h"
#include "Valve.h"
#include "qent.h"
#include "qloc.h"
#include "qrdr.h"

namespace {

using TagValues = CQTagValues;
TagValues valuesOf(QRdrNode* value) { return AiTagValuesOf(value); }
bool findTag(QRdrNode* record, const char* tag, TagValues* out) { return AiFindTag(record, tag, out); }

bool isNumber(const QRdrNode* n) { return n && (n->type == kQRdrInt || n->type == kQRdrFloat); }
bool numberOf(const QRdrNode* n, float* out) { return AiNumberOf(n, out); }
bool intOf(const QRdrNode* n, int32_t* out) { return AiIntOf(n, out); }
// An integer or a boolean word.
bool flagOf(QRdrNode* n, int32_t* out) {
  // A list is turned away before the boolean reader sees it, so only a single value can set a
  // flag.
  if (!n || n->type == kQRdrList) return false;
  return qRdrNodeBool(n, out) != 0;
}
const char* textOf(const QRdrNode* n) { return AiTextOf(n); }

// What one value of a numeric tag fills.
enum class Kind : uint8_t { Float, Int, Flag };
// One entry per tag value, in file order: entry k describes value k + 1. That makes the order of
// the tables below part of the record format.
struct Field {
  Kind kind;
  uint16_t word;  // block word, or the flag byte for Flag
  uint8_t bit;    // Flag only
};
// Word numbers are byte offsets divided by 4, so a field named here has to be a 4-byte member at a
// multiple of 4.
#define FW(f) Field{Kind::Float, static_cast<uint16_t>(offsetof(CQAiParamBlock, f) / 4), 0}
#define IW(f) Field{Kind::Int, static_cast<uint16_t>(offsetof(CQAiParamBlock, f) / 4), 0}
#define BIT(byte, b) Field{Kind::Flag, byte, static_cast<uint8_t>(1u << (b))}

const Field kParams[] = {FW(activationRange), IW(mayLeaveNet), FW(leaveNetRange), FW(leashRange),  FW(approachRange),
                         FW(minRange),        FW(paramsValue7), FW(paramsValue8), FW(paramsValue9)};
const Field kP2[] = {IW(attackStrategy), BIT(0, 0), BIT(0, 1), BIT(0, 2),
                     FW(attackRadius),   FW(p2Value6), FW(p2Value7), FW(leaveHealth)};
const Field kP3[] = {FW(scanDelayMin), FW(scanDelayMax), FW(scanDurationMin),
                     FW(scanDurationMax), FW(scanRange), FW(p3Value6)};
// Used for both "p4" and "p7". Parse reads "p7" later, so its four values replace those of "p4".
const Field kP4[] = {IW(alwaysActive), IW(activateOnContact), FW(p4Value3), FW(p4Value4)};
const Field kP5[] = {FW(p5Value1), FW(p5Value2), IW(p5Value3)};
const Field kP6[] = {IW(p6Value1), FW(p6Value2), IW(p6Value3), IW(p6Value4)};
// Fills the same block words as the tables for "p3", "p4" and "p5", plus the scan switches. This
// overlap is why Parse reports "p8" together with those tags.
const Field kP8[] = {FW(scanDelayMin), FW(scanDelayMax), FW(scanDurationMin), FW(scanDurationMax), IW(p5Value3),
                     FW(scanRange),    FW(p3Value6),     FW(p5Value1),        FW(p5Value2),        IW(alwaysActive),
                     IW(activateOnContact), FW(p4Value3), FW(p4Value4),       IW(scanOnAim),       IW(scanOnHit),
                     IW(scanOnTime),   IW(scanKind)};
const Field kP9[] = {FW(aimScanInterval), FW(p9Value2), FW(hitScanInterval), BIT(0, 3), FW(p9Value5)};
const Field kP10[] = {FW(p10Value1), IW(p10Value2)};
const Field kP11[] = {FW(p11Value1)};
const Field kP13[] = {BIT(0, 6)};
const Field kSkin[] = {IW(skin)};
#undef FW
#undef IW
#undef BIT

float* floatWord(CQAiParamBlock& b, int word) { return reinterpret_cast<float*>(&b) + word; }
int32_t* intWord(CQAiParamBlock& b, int word) { return reinterpret_cast<int32_t*>(&b) + word; }

void setBit(uint8_t& byte, uint8_t bit, bool on) { byte = on ? (byte | bit) : (byte & ~bit); }

// Values 1..n of the tag into the fields. Every value is checked first: a tag
// too short or with a value of the wrong type is reported and fills nothing.
bool readFields(CQAiParamBlock& block, const TagValues& v, const Field* fields, int n, const char* tag,
                const char* record) {
  // Extra values are accepted, because "p4", "p5" and "p7" carry further ones that Parse reads
  // itself.
  if (v.count < n) {
    AiDataReportf("record \"%s\": tag %s needs %d values, has %d", record, tag, n, v.count);
    return false;
  }
  // Checking and storing are separate passes. With a single pass, a bad fifth value would leave
  // the first four already written to the block.
  for (int k = 0; k < n; ++k) {
    QRdrNode* item = v.item(k + 1);
    int32_t dummy;
    const bool ok = fields[k].kind == Kind::Float ? isNumber(item)
                    : fields[k].kind == Kind::Int ? intOf(item, &dummy)
                                                  : flagOf(item, &dummy);
    if (!ok) {
      AiDataReportf("record \"%s\": tag %s: value %d has the wrong type", record, tag, k + 1);
      return false;
    }
  }
  for (int k = 0; k < n; ++k) {
    QRdrNode* item = v.item(k + 1);
    const Field& f = fields[k];
    if (f.kind == Kind::Float) {
      numberOf(item, floatWord(block, f.word));
    } else if (f.kind == Kind::Int) {
      intOf(item, intWord(block, f.word));
    } else {
      int32_t on = 0;
      flagOf(item, &on);
      // For a flag, word is the index of the byte in block.flags and bit is a ready mask, not a
      // bit number.
      setBit(block.flags[f.word], f.bit, on != 0);
    }
  }
  return true;
}

// The four scan times of "p4"/"p7" (values 6, 5, 7, 8 give delay min, delay
// max, duration min, duration max); false when the tag has no usable four.
bool scanValues(const TagValues& v, float out[4]) {
  // Maps the file's order to delay min, delay max, duration min, duration max: value 6 comes first
  // and value 5 second. On failure the earlier entries of out may already be written, so callers
  // use it only after true.
  static const int order[4] = {6, 5, 7, 8};
  for (int k = 0; k < 4; ++k)
    if (!numberOf(v.item(order[k]), &out[k])) return false;
  return true;
}

// One trigger from values first..first+13 (the shared layout of "vlist"
// entries and the "p4" trigger), the valve name at valveAt. The conditions
// are read in the record's editing units.
bool readTrigger(const TagValues& v, int first, int valveAt, bool enabled, int regionOutsideAt,
                 CQAiParams* params, const char* record, const char* tag) {
  // The name is checked before anything is built, as a trigger without a valve would have nothing
  // to set. A condition value that is missing or unreadable keeps its default without a report.
  const char* valveName = textOf(v.item(valveAt));
  if (!valveName) {
    AiDataReportf("record \"%s\": %s: a trigger needs a valve name", record, tag);
    return false;
  }
  CQAiTrigger c;
  // The default ranges are held as squares. Taking the root puts them in the same plain distances
  // as the values read below, so one later conversion suits both.
  c.sightRange = std::sqrt(c.sightRange);
  c.nearRange = std::sqrt(c.nearRange);
  auto flag = [&](int k, uint8_t bit) {
    int32_t on = 0;
    if (flagOf(v.item(first + k), &on)) setBit(c.flags, bit, on != 0);
  };
  auto number = [&](int k, float* out) { numberOf(v.item(first + k), out); };
  flag(0, CQAiTrigger::kValue);
  flag(1, CQAiTrigger::kControllerHealth);
  number(2, &c.controllerHealth);
  flag(3, CQAiTrigger::kHitRecently);
  flag(4, CQAiTrigger::kVehicleHealth);
  number(5, &c.vehicleHealth);
  flag(6, CQAiTrigger::kHeat);
  number(7, &c.heat);
  int32_t inside = 0;
  if (flagOf(v.item(first + 8), &inside)) setBit(c.regionBits, CQAiTrigger::kInside, inside != 0);
  if (const char* region = textOf(v.item(first + 9))) c.region = AiNamedNetGet(region);
  flag(10, CQAiTrigger::kSight);
  number(11, &c.sightRange);
  flag(12, CQAiTrigger::kNear);
  number(13, &c.nearRange);
  // The "p4" trigger has no enable value and is switched on here. A "vlist" entry starts at 1, so
  // its enable value is item 15, just before the valve name at 16.
  if (enabled) {
    c.flags |= CQAiTrigger::kEnabled;
  } else {
    int32_t on = 0;
    if (flagOf(v.item(first + 14), &on)) setBit(c.flags, CQAiTrigger::kEnabled, on != 0);
  }
  int32_t outside = 0;
  // Position 0 means the layout has no such value; item numbers start at 1.
  if (regionOutsideAt && flagOf(v.item(regionOutsideAt), &outside))
    setBit(c.regionBits, CQAiTrigger::kOutside, outside != 0);
  CQAiTrigger trigger(valveName, c);
  if (!trigger.valve) {
    AiDataReportf("record \"%s\": %s: could not make the valve \"%s\"", record, tag, valveName);
    return false;
  }
  params->triggers.Add(trigger);
  return true;
}

// The sound tag some pilots take from their record's name.
const char* soundTagOfName(const char* name) {
  static const struct {
    const char* name;
    const char* tag;
  } kNamed[] = {{"Maelis_Dorr", "maelis"}, {"Brannoc_Tovi", "brannoc"}, {"Corvin_Thale", "corv"}};
  if (!name) return nullptr;
  for (const auto& n : kNamed)
    if (strcasecmp(name, n.name) == 0) return n.tag;
  return nullptr;
}

// The comparison is case sensitive, and a null name gives 2 like any other name. Parse uses the
// result as a default that the fourth item of the record can replace.
int32_t teamOfName(const char* name) {
  if (name && std::strcmp(name, "stealth") == 0) return 0;
  if (name && std::strcmp(name, "player") == 0) return 1;
  return 2;
}

}  // namespace

// ---- the files ----

CQAivFile::CQAivFile() : CQReaderFile("aiv", 128, 0, true) {}

// A name counts as taken when an entity or a cached record has it. Records that exist only in the
// file are not looked at.
bool CQAivFile::IsNameAvailable(const char* name) {
  if (!name) return false;
  if (qEntFindByName(name)) return false;
  return cache.find(name) == cache.end();
}

int CQAivFile::Unload() {
  // Drops the stored records too, so later loads by name or index parse the file's own version
  // again.
  cache.clear();
  return CQReaderFile::Unload();
}

CQTargetListFile::CQTargetListFile(const char* name) : CQReaderFile(name, 128, 0, true) {}

CQAivFile& AivFile() {
  static CQAivFile file;
  return file;
}
CQTargetListFile& TrapsFile() {
  static CQTargetListFile file("traps");
  return file;
}
CQTargetListFile& TargetsFile() {
  static CQTargetListFile file("targets");
  return file;
}

// ---- aiv records ----

CQAivRecord::CQAivRecord() {
  // Paired with the Release in the destructor. The copy constructor acquires as well, since the
  // copy releases on its own; assignment does not, because both sides already hold a reference.
  AivFile().Acquire();
  Reset();
}

CQAivRecord::CQAivRecord(const CQAivRecord& other)
    : CQAiParams(other), hasTrov3Flag(other.hasTrov3Flag), trov3Flag(other.trov3Flag) {
  AivFile().Acquire();
}

CQAivRecord& CQAivRecord::operator=(const CQAivRecord& other) {
  Assign(other);
  hasTrov3Flag = other.hasTrov3Flag;
  trov3Flag = other.trov3Flag;
  return *this;
}

CQAivRecord::~CQAivRecord() { AivFile().Release(); }

void CQAivRecord::Reset() {
  ClearTriggers();
  InitFromBlock(kAiParamDefaults);
  SetPilotName(nullptr);
  SetSoundTag(nullptr);
  hasTrov3Flag = 0;
  trov3Flag = 0;
}

void CQAivRecord::AssignParams(const CQAiParams* params) {
  if (params) Assign(*params);
}

bool CQAivRecord::LoadCached(const char* name) {
  if (!name) return false;
  CQAivFile& file = AivFile();
  auto cached = file.cache.find(name);
  if (cached == file.cache.end()) return false;
  // Assign carries the shared parameters only, so the two trov3 values, which belong to this
  // class, are copied by hand.
  Assign(cached->second->params);
  hasTrov3Flag = cached->second->hasTrov3Flag;
  trov3Flag = cached->second->trov3Flag;
  return true;
}

// Null means that the name is null or unknown. A record that is found but malformed still returns
// this, holding defaults and whatever could be read, since the result of Parse is not passed on.
CQAivRecord* CQAivRecord::LoadByName(const char* name) {
  if (!name) return nullptr;
  if (LoadCached(name)) return this;
  QRdrNode* node = AivFile().FindRecordNode(name);
  if (!node) return nullptr;
  Parse(node, name);
  return this;
}

CQAivRecord* CQAivRecord::LoadByIndex(int32_t i, const char** name) {
  const char* recordName = nullptr;
  QRdrNode* node = AivFile().GetRecord(i, &recordName);
  // Set before the node is checked, so the caller's pointer is written even when the index has no
  // record.
  if (name) *name = recordName;
  if (!node) return nullptr;
  if (LoadCached(recordName)) return this;
  Parse(node, recordName);
  return this;
}

bool CQAivRecord::Parse(QRdrNode* node, const char* recordName) {
  const char* name = recordName ? recordName : "";
  Reset();
  block.team = 2;
  if (!node || node->type != kQRdrList || !node->value.list) {
    AiDataReportf("record \"%s\": not a list", name);
    return false;
  }
  // From here to ToInternalUnits the block is in editing units. The return above comes before the
  // switch, so a record that is not a list stays in internal units; an early return added below
  // would have to convert back.
  ToEditUnits();
  const TagValues items = valuesOf(node);
  int32_t netId;
  if (intOf(items.item(1), &netId))
    block.netId = netId;
  else if (items.count >= 1)
    AiDataReportf("record \"%s\": the net id is not an integer", name);
  if (items.count >= 2) {
    // The three numbers go into a local array first, so a list with a bad third number leaves the
    // whole start position at its default.
    const TagValues position = valuesOf(items.item(2));
    float p[3];
    if (items.item(2)->type == kQRdrList && position.count == 3 && numberOf(position.item(1), &p[0]) &&
        numberOf(position.item(2), &p[1]) && numberOf(position.item(3), &p[2]))
      std::memcpy(block.startPosition, p, sizeof p);
    else
      AiDataReportf("record \"%s\": the position is not a list of three numbers", name);
  }
  if (items.count >= 3 && !numberOf(items.item(3), &block.heading))
    AiDataReportf("record \"%s\": the heading is not a number", name);
  block.team = teamOfName(recordName);
  if (items.count >= 4) {
    int32_t team;
    if (intOf(items.item(4), &team))
      block.team = team;
    else
      AiDataReportf("record \"%s\": the team is not an integer", name);
  }
  hasTrov3Flag = 0;
  trov3Flag = 0;
  // Tags are searched for only when there is a fifth item; shorter records consist of the
  // positional values alone.
  if (items.count >= 5) {
    TagValues v, p3, p4, p5, p7, p8;
    if (findTag(node, "params", &v)) readFields(block, v, kParams, 9, "params", name);
    if (findTag(node, "p2", &v)) readFields(block, v, kP2, 8, "p2", name);
    // True only when the tag exists and all its fixed values were stored. The scan settlement
    // below relies on this to ignore a rejected tag.
    const bool hasP3 = findTag(node, "p3", &p3) && readFields(block, p3, kP3, 6, "p3", name);
    const bool hasP4 = findTag(node, "p4", &p4) && readFields(block, p4, kP4, 4, "p4", name);
    if (hasP4 && p4.count >= 23 && textOf(p4.item(23)))
      readTrigger(p4, 9, 23, true, 0, this, name, "p4");
    if (findTag(node, "pilot", &v)) {
      if (const char* pilot = textOf(v.item(1))) {
        // The text is tried as a localisation key first and shown as it stands when no such key
        // exists.
        const char* text = qLocTextByName(pilot);
        SetPilotName(text ? text : pilot);
      }
      if (v.node->type == kQRdrList) {
        int32_t on = 0;
        if (flagOf(qRdrFindKeyAt(v.node, "can_configure", 1), &on)) setBit(block.flags[0], kAiCanConfigure, on != 0);
      }
    }
    const bool hasP5 = findTag(node, "p5", &p5) && readFields(block, p5, kP5, 3, "p5", name);
    if (findTag(node, "p6", &v)) readFields(block, v, kP6, 4, "p6", name);
    const bool hasP7 = findTag(node, "p7", &p7) && readFields(block, p7, kP4, 4, "p7", name);
    const bool p8Present = findTag(node, "p8", &p8);
    if (p8Present) readFields(block, p8, kP8, 17, "p8", name);
    if (findTag(node, "p9", &v)) readFields(block, v, kP9, 5, "p9", name);
    if (findTag(node, "p10", &v)) readFields(block, v, kP10, 2, "p10", name);
    if (findTag(node, "p11", &v)) readFields(block, v, kP11, 1, "p11", name);
    if (findTag(node, "p12", &v)) {
      const char* chassis = textOf(v.item(1));
      int32_t b4 = 0, b5 = 0;
      // The chassis and both flags are checked together, so a bad flag cannot leave a new chassis
      // beside old flag bits.
      if (!chassis || !flagOf(v.item(2), &b4) || !flagOf(v.item(3), &b5)) {
        AiDataReportf("record \"%s\": tag p12 needs a chassis name and two flags", name);
      } else {
        block.chassisId = TrovLibFindChassis(chassis);
        setBit(block.flags[0], 0x10, b4 != 0);
        setBit(block.flags[0], 0x20, b5 != 0);
      }
    }
    if (findTag(node, "p13", &v)) readFields(block, v, kP13, 1, "p13", name);
    // A "sound_tag" that is present but has no text still blocks the tag derived from the record's
    // name, because the else belongs to the search.
    if (findTag(node, "sound_tag", &v)) {
      if (const char* tag = textOf(v.item(1))) SetSoundTag(tag);
    } else if (const char* tag = soundTagOfName(recordName)) {
      SetSoundTag(tag);
    }
    if (findTag(node, "skin", &v)) readFields(block, v, kSkin, 1, "skin", name);
    if (findTag(node, "lancemate", &v)) {
      int32_t state;
      // The three-way state takes the low two bits of flags[1]; the mask keeps the upper six,
      // which the "target" tag fills.
      if (qRdrNodeTriState(v.item(1), &state) && v.item(1)->type != kQRdrList)
        block.flags[1] = static_cast<uint8_t>((block.flags[1] & ~0x03) | (state & 0x03));
      else
        AiDataReportf("record \"%s\": tag lancemate: value 1 has the wrong type", name);
    }
    if (findTag(node, "target", &v)) {
      for (int k = 1; k <= 8; ++k) {
        QRdrNode* item = v.item(k);
        int32_t i;
        // Values 3 and 4 have to be integers although they are stored as floats. A value that
        // fails is skipped without a report and keeps its default.
        if (k == 3 || k == 4) {
          if (intOf(item, &i)) block.targetValue[k - 1] = static_cast<float>(i);
        } else {
          numberOf(item, &block.targetValue[k - 1]);
        }
      }
      for (int k = 9; k <= 15; ++k) {
        QRdrNode* item = v.item(k);
        int32_t state;
        if (!item || item->type == kQRdrList || !qRdrNodeTriState(item, &state) || state == 2) continue;
        uint8_t& byte = k <= 14 ? block.flags[1] : block.flags[2];
        // Values 9 to 14 go to bits 2 to 7 of flags[1]: 9 gives 1 << 2 = 4 and 14 gives 1 << 7 =
        // 128. Value 15 is bit 0 of flags[2]. State 2 was skipped above and leaves the bit as it
        // is.
        setBit(byte, static_cast<uint8_t>(k <= 14 ? 1u << (k - 7) : 0x01), state == 1);
      }
    }
    if (findTag(node, "vlist", &v) && v.node->type == kQRdrList) {
      for (int k = 1; k <= v.count; ++k) {
        QRdrNode* entry = v.item(k);
        const TagValues e = valuesOf(entry);
        // A bad entry is reported and passed over, and the entries after it are still read.
        if (entry->type != kQRdrList || (e.count != 16 && e.count != 17)) {
          AiDataReportf("record \"%s\": vlist entry %d needs 16 or 17 values", name, k);
          continue;
        }
        readTrigger(e, 1, 16, false, e.count == 17 ? 17 : 0, this, name, "vlist");
      }
    }
    if (findTag(node, "trov3", &v)) {
      int32_t value;
      if (intOf(v.item(1), &value)) {
        hasTrov3Flag = 1;
        trov3Flag = value != 0 ? 1 : 0;
      } else {
        AiDataReportf("record \"%s\": tag trov3: value 1 has the wrong type", name);
      }
    }
    // "p8" sets every scan value itself: with it, the other scan tags are
    // neither reconciled nor summed.
    if (p8Present && (qRdrFindKey(node, "p3") || qRdrFindKey(node, "p4") || qRdrFindKey(node, "p5") ||
                      qRdrFindKey(node, "p7"))) {
      AiDataReportf("record \"%s\": tag p8 is incompatible with tags p3, p4, p5, and p7", name);
    } else if (!p8Present) {
      // The scan times: "p7" over "p4" over "p3"; a record without any keeps
      // what "p3" (or the defaults) gave.
      float p4Scan[4], p7Scan[4];
      // Four values are enough to fill the fields, but the scan times sit at 5 to 8. A shorter tag
      // therefore leaves the choice to the next source.
      const bool p7Gives = hasP7 && p7.count >= 8 && scanValues(p7, p7Scan);
      const bool p4Gives = hasP4 && p4.count >= 8 && scanValues(p4, p4Scan);
      float* scan[4] = {&block.scanDelayMin, &block.scanDelayMax, &block.scanDurationMin, &block.scanDurationMax};
      if (p7Gives) {
        bool differ = false;
        // Compared before the copy, while the block still holds the "p3" times, so the report
        // appears only when "p7" really changes something.
        for (int k = 0; k < 4; ++k) differ = differ || *scan[k] != p7Scan[k];
        if (hasP3 && differ) AiDataReportf("%s: p3 scan parameters are ignored in favor of p7 parameters", name);
        for (int k = 0; k < 4; ++k) *scan[k] = p7Scan[k];
      } else if (p4Gives) {
        for (int k = 0; k < 4; ++k) *scan[k] = p4Scan[k];
      }
      int32_t a, b;
      if (hasP5 && intOf(p5.item(4), &a) && intOf(p5.item(5), &b)) {
        // Values 4 and 5 are added: 1 and 0 select kind 0, 0 and 2 select kind 1, and 1 and 2 are
        // reported and fall back to 0. Other sums leave scanKind alone. The 64-bit sum cannot
        // overflow for two 32-bit values.
        const int64_t sum = static_cast<int64_t>(a) + b;
        if (sum == 1) {
          block.scanKind = 0;
        } else if (sum == 2) {
          block.scanKind = 1;
        } else if (sum == 3) {
          AiDataReportf("%s: p3: setting both scan and jump is not allowed, ignoring jump", name);
          block.scanKind = 0;
        }
      }
    }
  }
  ToInternalUnits();
  return true;
}

// Returns true only when the cache changed. Null arguments and a record equal to the stored one
// both give false.
bool AivFileStoreRecord(const char* name, const CQAivRecord* record) {
  if (!name || !record) return false;
  CQAivFile& file = AivFile();
  auto found = file.cache.find(name);
  if (found != file.cache.end()) {
    const CQAivStored& s = *found->second;
    const auto sameText = [](const char* a, const char* b) {
      return (!a && !b) || (a && b && std::strcmp(a, b) == 0);
    };
    // The block is compared byte by byte, so 0.0 against -0.0 counts as a change. Texts are
    // compared by content, and two null texts are equal.
    if (std::memcmp(&s.params.block, &record->block, sizeof record->block) == 0 &&
        s.params.triggers.Equals(record->triggers) && sameText(s.params.pilotName, record->pilotName) &&
        sameText(s.params.soundTag, record->soundTag) && s.hasTrov3Flag == record->hasTrov3Flag &&
        s.trov3Flag == record->trov3Flag)
      return false;
  }
  auto stored = std::make_unique<CQAivStored>();
  stored->params.Assign(*record);
  stored->hasTrov3Flag = record->hasTrov3Flag;
  stored->trov3Flag = record->trov3Flag;
  // Replaces and destroys an older entry of the same name, so a pointer to that entry must not be
  // kept across this call.
  file.cache[name] = std::move(stored);
  return true;
}

// ---- trap and target records ----

CQTargetRecord::CQTargetRecord() { SetDefaults(); }

// Also called at the start of Read, so nothing from an earlier record survives in a reused object.
void CQTargetRecord::SetDefaults() {
  team = 2;
  hasName = false;
  name.clear();
  health = 100.0f;
  destroyAnim.clear();
  targetNode.clear();
  centroidNode.clear();
  for (int k = 0; k < 3; ++k) targetOffset[k] = centroidOffset[k] = 0.0f;
  healthTriggers.clear();
  height = 0.0f;
  mpOption = -1;
  flags = kTargetReticuleSelect | kTargetZoomSelect;
  footfallAnim.clear();
  loadLimit = 0.0f;
}

namespace {

// "target" and "centroid": a node name, then optionally three numbers.
void readNodeAndOffset(QRdrNode* record, const char* tag, std::string* node, float offset[3], const char* name) {
  TagValues v;
  if (!findTag(record, tag, &v)) return;
  // The node name is taken even when the offset after it turns out bad; the offset changes only
  // when all three numbers are readable.
  if (const char* text = textOf(v.item(1))) *node = text;
  if (v.count < 2) return;
  QRdrNode* list = v.item(2);
  const TagValues o = valuesOf(list);
  float p[3];
  if (list->type == kQRdrList && o.count == 3 && numberOf(o.item(1), &p[0]) && numberOf(o.item(2), &p[1]) &&
      numberOf(o.item(3), &p[2]))
    std::memcpy(offset, p, sizeof p);
  else
    AiDataReportf("%s: %s: the offset is not a list of three numbers", name, tag);
}

}  // namespace

// A null node returns null and leaves the object untouched. A node that is not a list returns this
// with the defaults in place.
CQTargetRecord* CQTargetRecord::Read(QRdrNode* node, const char* recordName) {
  if (!node) return nullptr;
  const char* rname = recordName ? recordName : "";
  SetDefaults();
  if (node->type != kQRdrList || !node->value.list) {
    AiDataReportf("%s: the record is not a list", rname);
    return this;
  }
  const TagValues items = valuesOf(node);
  int32_t firstTeam;
  if (intOf(items.item(1), &firstTeam)) team = firstTeam;
  TagValues v;
  float number;
  int32_t on;
  if (findTag(node, "health", &v)) {
    if (numberOf(v.item(1), &number)) {
      health = number;
      // Records that the health was given, so an explicit 100 can be told from the default 100.
      flags |= kTargetHealthGiven;
    } else {
      AiDataReportf("%s: health is not a number", rname);
    }
  }
  // This option is a bare word and not a tagged list, so each item of the record is compared with
  // it.
  for (int32_t k = 1; k <= items.count; ++k) {
    const char* word = textOf(items.item(k));
    if (word && std::strcmp(word, "translate_to_anim_root") == 0) flags |= kTargetTranslateToAnimRoot;
  }
  if (findTag(node, "destroy_anim", &v))
    if (const char* text = textOf(v.item(1))) destroyAnim = text;
  readNodeAndOffset(node, "target", &targetNode, targetOffset, rname);
  readNodeAndOffset(node, "centroid", &centroidNode, centroidOffset, rname);
  if (findTag(node, "name", &v)) {
    if (const char* text = textOf(v.item(1))) {
      const char* shown = qLocTextByName(text);
      name = shown ? shown : text;
      hasName = true;
    }
  }
  static const struct {
    const char* tag;
    uint8_t bit;
  } kBooleans[] = {{"radar", kTargetOnRadar},
                   {"display", kTargetDisplayed},
                   {"reticule_select", kTargetReticuleSelect},
                   {"zoom_select", kTargetZoomSelect}};
  for (const auto& b : kBooleans)
    if (findTag(node, b.tag, &v) && flagOf(v.item(1), &on)) setBit(flags, b.bit, on != 0);
  if (findTag(node, "height", &v) && numberOf(v.item(1), &number)) height = number;
  if (findTag(node, "health_below", &v)) {
    // Whole triples only; a partial one at the end is ignored.
    for (int32_t k = 1; k + 2 <= v.count; k += 3) {
      const char* valveName = textOf(v.item(k));
      int32_t value;
      float threshold;
      if (!valveName || !intOf(v.item(k + 1), &value) || !numberOf(v.item(k + 2), &threshold)) {
        AiDataReportf("%s: %s: entry %d is not a valve name, an integer and a number", rname, "health_below",
                      (k + 2) / 3);
        continue;
      }
      // Reached only after the whole triple was checked, so a malformed entry does not create a
      // valve.
      CQValve* valve = CQValve::GetOrCreate(valveName);
      if (!valve) {
        AiDataReportf("%s: %s: could not find a valve named \"%s\"", rname, "health_below", valveName);
        continue;
      }
      healthTriggers.push_back({valve, value, threshold});
    }
  }
  int32_t option;
  // Read into a local first, so an unreadable value leaves mpOption at -1.
  if (findTag(node, "mpoption", &v) && intOf(v.item(1), &option)) mpOption = option;
  if (findTag(node, "load_limit", &v) && numberOf(v.item(1), &number)) loadLimit = number;
  if (findTag(node, "footfall_anim", &v))
    if (const char* text = textOf(v.item(1))) footfallAnim = text;
  return this;
}
