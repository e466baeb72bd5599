/*
 * Reads AI net files into node parameters and a header, hands them out through counted handles,
 * and writes them back as text. A handle finds or creates the one file object for its name in a
 * global map. On load the header is parsed and the first node key located; records are then parsed
 * one by one from the tree. The header's version decides both which header lines are written and
 * whether records take the old three-link form or the tagged one. Saving gathers file records and
 * pending edits, parses its own output and compares it before the target is replaced.
 */
#include "AiNetFile.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>

#include "AiNetEdit.h"
#include "AiReport.h"
#include "AiTagValues.h"
#include "AivFile.h"
#include "Valve.h"
#include "qloc.h"
#include "qrdr.h"
#include "qsnd.h"

namespace {

// Expected as the second value of the version tag; with it, a net of the oldest version counts as
// 106.
constexpr const char* kOldVersionString = "trov3";
// A net file may not claim this name; the header parser reports it and leaves the name as it was.
constexpr const char* kReservedName = "mcbwaynet";
constexpr const char* kIndent = "              ";  // fourteen spaces
constexpr const char* kVersionComment = ";;reader file version";

// Pads to two digits but does not cut longer numbers: 7 gives "net_07", 123 gives "net_123". The
// result serves as map key, expected file name and fallback net name alike.
std::string netName(int32_t id) {
  char text[32];
  std::snprintf(text, sizeof text, "net_%02d", id);
  return text;
}

// Declared apart from its definition so the attribute can be attached; the compiler then checks
// each call's arguments against its format.
void appendf(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void appendf(std::string* out, const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // A negative count means the format failed; nothing is appended then.
  if (n < 0) return;
  if (static_cast<size_t>(n) < sizeof text) {
    out->append(text, static_cast<size_t>(n));
    return;
  }
  // vsnprintf returned the full length without the terminator, so the second pass gets one byte
  // more and the resize drops it again. The argument list was used up by the first pass and has to
  // be started anew.
  std::string big(static_cast<size_t>(n) + 1, '\0');
  va_start(args, format);
  std::vsnprintf(big.data(), big.size(), format, args);
  va_end(args);
  big.resize(static_cast<size_t>(n));
  *out += big;
}

// The inner list of a tree whose top level is one list; else null.
QRdrNode* topList(QRdrNode* tree) {
  // Slot 0 of a reader list is not an item: items count from 1 and the size includes that slot. A
  // size below 2 therefore means an empty list.
  if (!tree || tree->type != kQRdrList || !tree->value.list || qRdrListSize(tree) < 2) return nullptr;
  QRdrNode* inner = &tree->value.list[1];
  return inner->type == kQRdrList && inner->value.list ? inner : nullptr;
}

// Zero for null and for anything that is not a list, so loops from 1 to the count simply do not
// run on them.
int32_t itemCount(const QRdrNode* list) {
  return list && list->type == kQRdrList && list->value.list ? qRdrListSize(list) - 1 : 0;
}
QRdrNode* itemAt(QRdrNode* list, int32_t k) { return k >= 1 && k <= itemCount(list) ? &list->value.list[k] : nullptr; }

// A bare word among the record's own elements (not inside a tag's values,
// where it would be some tag's text).
bool hasWord(QRdrNode* list, const char* word) {
  for (int32_t k = 1; k <= itemCount(list); ++k) {
    QRdrNode* item = itemAt(list, k);
    if (item->type == kQRdrString && !std::strcmp(item->value.s, word)) return true;
  }
  return false;
}

// The element types a tag's values are checked against.
enum class T : uint8_t { Int, Num, Text };

// The tag's values when there are at least as many as types and each has
// its type; otherwise a report and false.
bool tagValues(QRdrNode* record, const char* tag, std::initializer_list<T> types, const char* name, CQTagValues* v) {
  // A missing tag is silent, since tags are optional; only a tag that is present but short or
  // mistyped is reported. Values beyond the listed types are allowed, which lets valve carry an
  // optional third one. On false, v may already be filled and must not be used.
  if (!AiFindTag(record, tag, v)) return false;
  if (v->count < static_cast<int32_t>(types.size())) {
    AiDataReportf("%s: tag %s needs %d values, has %d", name, tag, static_cast<int>(types.size()), v->count);
    return false;
  }
  int32_t k = 1;
  for (T t : types) {
    QRdrNode* item = v->item(k);
    float f;
    int32_t i;
    // The type test is the conversion itself; the converted number is thrown away and fetched
    // again later through intAt or numAt.
    const bool ok = t == T::Int ? AiIntOf(item, &i) : t == T::Num ? AiNumberOf(item, &f) : AiTextOf(item) != nullptr;
    if (!ok) {
      AiDataReportf("%s: tag %s: value %d has the wrong type", name, tag, k);
      return false;
    }
    ++k;
  }
  return true;
}

// Used after tagValues has checked the type, so the zero is only a fallback. The same holds for
// numAt.
int32_t intAt(const CQTagValues& v, int32_t k) {
  int32_t i = 0;
  AiIntOf(v.item(k), &i);
  return i;
}
float numAt(const CQTagValues& v, int32_t k) {
  float f = 0.0f;
  AiNumberOf(v.item(k), &f);
  return f;
}
const char* textAt(const CQTagValues& v, int32_t k) { return AiTextOf(v.item(k)); }

// Links: integers; negative entries (and anything not an integer) dropped.
bool readLinks(QRdrNode* list, std::vector<int32_t>* links) {
  // Appends to links without clearing them. Dropping negatives also removes the padding of the old
  // form: ( 4 -1 -1 ) gives just {4}. An empty list still counts as read.
  if (!list || list->type != kQRdrList) return false;
  for (int32_t k = 1; k <= itemCount(list); ++k) {
    int32_t link;
    if (AiIntOf(itemAt(list, k), &link) && link >= 0) links->push_back(link);
  }
  return true;
}

bool readPosition(QRdrNode* list, QVec3* out) {
  // Needs exactly three numbers. The output is written only once all three have converted, so a
  // failure leaves it untouched.
  if (itemCount(list) != 3) return false;
  float p[3];
  for (int32_t k = 0; k < 3; ++k)
    if (!AiNumberOf(itemAt(list, k + 1), &p[k])) return false;
  *out = {p[0], p[1], p[2]};
  return true;
}

// Keeps "given as 0" apart from "not given": set becomes 1 as soon as the tag is well formed,
// while any nonzero value is stored as 1.
void readFlag(QRdrNode* record, const char* tag, const char* name, uint8_t* set, uint8_t* value) {
  CQTagValues v;
  if (!tagValues(record, tag, {T::Int}, name, &v)) return;
  *set = 1;
  *value = intAt(v, 1) != 0 ? 1 : 0;
}

// Writes only the fields whose tags are present and well formed, so the caller must have reset the
// parameters first; everything else stays at its default.
void readTags(CQAiNodeParams* p, QRdrNode* r, const char* name) {
  CQTagValues v;
  if (tagValues(r, "speed", {T::Int, T::Num}, name, &v)) {
    p->speedMode = intAt(v, 1);
    p->speed = numAt(v, 2);
  }
  if (tagValues(r, "wait_interval", {T::Int, T::Num}, name, &v)) {
    p->waitIntervalMode = intAt(v, 1);
    p->waitInterval = numAt(v, 2);
  }
  if (tagValues(r, "wait_time", {T::Int, T::Num}, name, &v)) {
    p->waitTimeMode = intAt(v, 1);
    p->waitTime = numAt(v, 2);
  }
  if (tagValues(r, "valve", {T::Int, T::Text}, name, &v)) {
    p->valveMode = intAt(v, 1);
    p->valve = CQValve::GetOrCreate(textAt(v, 2));
    // The third value is optional. valveHasValue remembers whether it was there, so the writer can
    // give back the two-value or the three-value form.
    int32_t value;
    if (AiIntOf(v.item(3), &value)) {
      p->valveHasValue = 1;
      p->valveValue = value;
    }
  }
  if (tagValues(r, "canleave", {T::Int, T::Int}, name, &v)) {
    p->canleave = intAt(v, 1);
    p->canleaveKind = intAt(v, 2);
  }
  if (AiFindTag(r, "jump", &v)) {
    // Each jump value is taken on its own: a missing or mistyped one leaves its field at the
    // default without a report, and the other is still used.
    QRdrNode* first = v.item(1);
    int32_t on;
    if (first && first->type != kQRdrList && qRdrNodeBool(first, &on)) p->jump = on;
    float value;
    if (AiNumberOf(v.item(2), &value)) p->jumpValue = value;
  }
  if (tagValues(r, "scan_aim", {T::Int, T::Int}, name, &v)) {
    p->scanAim = intAt(v, 1);
    p->scanAimKind = intAt(v, 2);
  }
  if (tagValues(r, "scan_hit", {T::Int, T::Int}, name, &v)) {
    p->scanHit = intAt(v, 1);
    p->scanHitKind = intAt(v, 2);
  }
  if (tagValues(r, "scan_time", {T::Int, T::Int}, name, &v)) {
    p->scanTime = intAt(v, 1);
    p->scanTimeKind = intAt(v, 2);
  }
  readFlag(r, "hidden", name, &p->hiddenSet, &p->hidden);
  readFlag(r, "fixed", name, &p->fixedSet, &p->fixed);
  readFlag(r, "autonext", name, &p->autonextSet, &p->autonext);
  readFlag(r, "visible", name, &p->visibleSet, &p->visible);
  if (tagValues(r, "deploy", {T::Text, T::Int, T::Text, T::Int, T::Int}, name, &v)) {
    p->deploySet = 1;
    p->deployFirstValve = CQValve::GetOrCreate(textAt(v, 1));
    // Both numbers are narrowed to eight bits and the node index to sixteen signed bits, so the
    // file has to stay within 0 to 255 and -32768 to 32767.
    p->deployFirstNumber = static_cast<uint8_t>(intAt(v, 2));
    p->deploySecondValve = CQValve::GetOrCreate(textAt(v, 3));
    p->deploySecondNumber = static_cast<uint8_t>(intAt(v, 4));
    p->deployNode = static_cast<int16_t>(intAt(v, 5));
  }
  if (tagValues(r, "mcbwait", {T::Text, T::Int, T::Num}, name, &v)) {
    p->mcbwaitSet = 1;
    p->mcbwaitValve = CQValve::GetOrCreate(textAt(v, 1));
    p->mcbwaitNumber = static_cast<uint8_t>(intAt(v, 2));
    p->mcbwaitTime = numAt(v, 3);
  }
  if (tagValues(r, "arrangenodes", {T::Num}, name, &v)) {
    p->arrangeSet = 1;
    p->arrangeRadius = numAt(v, 1);
  }
  if (tagValues(r, "sound", {T::Text}, name, &v)) p->sound = qSndFind(textAt(v, 1));
  // Only the key's presence counts, here and for shunt; whatever values follow it are not looked
  // at.
  if (qRdrFindKey(r, "backup")) p->backup = 1;
  if (tagValues(r, "gate", {T::Text}, name, &v)) p->gate = textAt(v, 1);
  if (qRdrFindKey(r, "shunt")) p->shunt = 1;
  // Collects the entries that are switched on. ( 1 "a" 3 ) gives valve a with 3, ( 1 "a" ) gives a
  // with the default 1, and ( 0 "a" 3 ) is dropped. A malformed entry is reported and skipped
  // without losing the others.
  if (AiFindTag(r, "valveunion", &v) && v.node->type == kQRdrList && v.count >= 1) {
    std::vector<CQValveCondition> pairs;
    for (int32_t k = 1; k <= v.count; ++k) {
      QRdrNode* entry = v.item(k);
      int32_t on;
      // Fetching the text before the entry's type is checked works because itemAt yields null for
      // anything that is not a list.
      const char* valve = AiTextOf(itemAt(entry, 2));
      if (!entry || entry->type != kQRdrList || !AiIntOf(itemAt(entry, 1), &on) || !valve) {
        AiDataReportf("%s: tag valveunion: entry %d is not ( int text [int] )", name, k);
        continue;
      }
      if (!on) continue;
      int32_t value = 1;
      AiIntOf(itemAt(entry, 3), &value);
      pairs.push_back({CQValve::GetOrCreate(valve), value});
    }
    p->valveUnion = std::move(pairs);
  }
  if (tagValues(r, "valve_assign", {T::Text, T::Int}, name, &v))
    p->valveAssign = CQValveCondition{CQValve::GetOrCreate(textAt(v, 1)), intAt(v, 2)};
  if (tagValues(r, "name", {T::Text}, name, &v)) {
    // The string is first tried as the name of a localised text. The text found, or else the
    // string itself, becomes name, while the raw string is kept as auxname.
    const char* raw = textAt(v, 1);
    const char* text = qLocTextByName(raw);
    p->name = text ? text : raw;
    p->auxname = raw;
  }
  // Has to come after the name tag, which sets auxname too, so that an explicit auxname wins. The
  // writer emits both tags, and after a save the raw string survives only through this one.
  if (tagValues(r, "auxname", {T::Text}, name, &v)) p->auxname = textAt(v, 1);
  // Fence, node and range are each optional and unreported when missing. The range is stored
  // squared, so 20 in the file becomes 400 here; the writer takes the root again.
  if (AiFindTag(r, "via", &v)) {
    if (const char* fence = textAt(v, 1)) p->viaFence = fence;
    int32_t node;
    if (AiIntOf(v.item(2), &node)) p->viaNode = node;
    float range;
    if (AiNumberOf(v.item(3), &range)) p->viaRadiusSquared = range * range;
  }
  // A bare word without a value list, unlike the other tags, so it is searched among the record's
  // own items.
  p->terminus = hasWord(r, "terminus") ? 1 : 0;
  readFlag(r, "static_mfb", name, &p->staticMfbSet, &p->staticMfb);
}

// Gives an empty string for a null or nameless valve, so the result can go straight to a %s.
const char* valveName(const CQValve* valve) { return valve && valve->GetName() ? valve->GetName() : ""; }

// The global map of net files by name, deleted at program exit.
std::map<std::string, std::unique_ptr<CQAiNetFile>>& netFiles() {
  static std::map<std::string, std::unique_ptr<CQAiNetFile>> files;
  return files;
}

// The folder of the AI vehicle file, looked up once per run.
const char* aivFolder() {
  // The optional tells "not looked up yet" from "looked up and found nothing", which is stored as
  // an empty string. The folder is copied while the file is held, so the returned pointer stays
  // valid after the release.
  static std::optional<std::string> folder;
  if (!folder) {
    CQAivFile& aiv = AivFile();
    aiv.Acquire();
    folder = aiv.Folder() ? aiv.Folder() : "";
    aiv.Release();
  }
  return folder->empty() ? nullptr : folder->c_str();
}

// The source a net program object reads: a handle on the net's file.
class CQAiNetFileSource : public CQAiNetSource {
 public:
  CQAiNetFileSource(int32_t id, const char* name) : ref(id, name), fileName(ref.GetFileName()) {}
  void GetHeader(CQAiNetHeader* out) override {
    // Without a header the caller's copy is left as it was.
    if (const CQAiNetHeader* h = ref.GetHeader()) *out = *h;
  }
  int32_t RecordCount() override { return ref.GetRecordCount(); }
  const CQAiNodeParams* Record(int32_t i) override { return ref.GetRecordAt(i, nullptr); }
  void StoreRecord(const char* name, const CQAiNodeParams* record) override { ref.StoreRecord(name, record); }
  void StoreHeader(const CQAiNetHeader& header) override { ref.SetHeader(header); }
  bool HasUnsavedChanges() override { return ref.IsModified(); }
  QRdrNode* Tree() override { return ref.GetTree(); }
  const char* FileName() override { return fileName.c_str(); }

 private:
  // Must stay declared before fileName: members are built in this order, and fileName is
  // initialised through the handle.
  CQAiNetFileRef ref;
  std::string fileName;
};

}  // namespace

// ---- records ----

bool CQAiNodeRecord::Equals(const CQFileRecord& other) const {
  // A record of another type compares as unequal; in CopyFrom such a record changes nothing.
  const auto* o = dynamic_cast<const CQAiNodeRecord*>(&other);
  return o && params == o->params;
}

void CQAiNodeRecord::CopyFrom(const CQFileRecord& other) {
  if (const auto* o = dynamic_cast<const CQAiNodeRecord*>(&other)) params = o->params;
}

// ---- reading ----

void AiNetHeaderParse(QRdrNode* tree, const char* fileBase, CQAiNetHeader* header, bool report) {
  // Fills in only what the tree holds, so anything else keeps the value the caller preset. The
  // number is not in the file and has to be set beforehand, because the name checks below are
  // built on it. With report false the same parsing runs silently, as the save check and
  // IsModified need.
  const char* file = fileBase ? fileBase : "";
  CQTagValues v;
  const char* versionString = nullptr;
  bool hasVersion = false;
  if (AiFindTag(tree, "version", &v)) {
    int32_t version;
    if (AiIntOf(v.item(1), &version)) {
      hasVersion = true;
      header->version = version;
      versionString = AiTextOf(v.item(2));
    }
  }
  if (AiFindTag(tree, "name", &v)) {
    if (const char* name = AiTextOf(v.item(1))) {
      // The refused name counts as absent, so the check for a missing name further down can still
      // fire.
      if (!std::strcmp(name, kReservedName)) {
        if (report) AiDataReportf("%s: ignoring attempt to assign reserved net name: %s", file, name);
      } else {
        header->name = name;
      }
    }
  }
  if (QRdrNode* params = qRdrFindKey(tree, "netparams")) {
    // Cleared as soon as netparams exists, so an incomplete position does not leave an earlier one
    // marked as valid.
    header->hasPosition = 0;
    QVec3 position;
    if (params->type == kQRdrList && readPosition(qRdrFindKey(params, "pos"), &position)) {
      header->position = position;
      header->hasPosition = 1;
    }
  }
  // All version and name complaints go through here, so one flag silences them.
  auto say = [&](auto... args) {
    if (report) AiDataReportf(args...);
  };
  // These checks report but do not reject the net. The only one that changes the header is the
  // oldest version with the expected marker string, which is taken as 106.
  if (!hasVersion) {
    say("%s has no version", file);
  } else if (header->version < kAiNetVersionOldest) {
    say("%s has past version: %d will update on save", file, header->version);
  } else if (header->version > kAiNetVersionNewest) {
    say("%s has future version: %d", file, header->version);
  } else if (header->version == kAiNetVersionOldest) {
    if (versionString) {
      if (!std::strcmp(versionString, kOldVersionString))
        header->version = 106;
      else
        say("%s has incompatible version string: expected %s got %s", file, kOldVersionString, versionString);
    } else if (header->name) {
      // In this version the name and the file name both follow from the number: net 7 must be
      // called "net_07" and lie in net_07.qrd. The two are checked separately, so both can be
      // reported.
      const std::string expected = netName(header->number);
      if (*header->name != expected)
        say("%s.qrd: name field (\"%s\") must be \"%s\" for this net version (%d)", file, header->name->c_str(),
            expected.c_str(), header->version);
      if (expected != file)
        say("%s.qrd: file name must be \"%s.qrd\" for this net version (%d)", file, expected.c_str(),
            header->version);
    }
  } else if (header->version >= 107 && !header->name) {
    say("%s.qrd: name field must be present for this net version (%d)", file, header->version);
  }
}

void AiNetNodeParse(CQAiNodeParams* into, QRdrNode* record, const char* name) {
  into->Reset();
  const char* recordName = name ? name : "";
  // The index comes from the key, not from the record: "node_12" gives 12. Without digits after
  // the underscore the index stays as Reset left it.
  if (!std::strncmp(recordName, "node_", 5)) {
    char* end = nullptr;
    const long number = std::strtol(recordName + 5, &end, 10);
    if (end != recordName + 5 && number >= 0 && number <= INT32_MAX) into->index = static_cast<int32_t>(number);
  }
  const int32_t n = itemCount(record);
  QRdrNode* first = itemAt(record, 1);
  int32_t ignored;
  // Two shapes are accepted. ( 12 ( x y z ) ( links ) tags ) is form 0, where the leading integer
  // must be there but its value is ignored; ( ( links ) tags ) is form 1 and has no position.
  if (n >= 3 && AiIntOf(first, &ignored) && readPosition(itemAt(record, 2), &into->position) &&
      itemAt(record, 3)->type == kQRdrList) {
    into->form = 0;
    readLinks(itemAt(record, 3), &into->links);
    if (n > 3) readTags(into, record, recordName);
  } else if (n >= 1 && first->type == kQRdrList) {
    into->form = 1;
    readLinks(first, &into->links);
    readTags(into, record, recordName);
  } else {
    // The first test may already have stored a position before failing on the third item, so
    // everything is reset again and only the index from the key is kept.
    const int32_t index = into->index;
    into->Reset();
    into->index = index;
    AiDataReportf("%s: the record is neither a positioned node nor a link list", recordName);
  }
}

// ---- writing ----

std::string AiNetHeaderText(const CQAiNetHeader& h, const char* baseName) {
  // The version sets which lines appear and in what order: 105 has no netparams, 107 and 108 put
  // it before the name, the others after. A missing name falls back to "net_NN", but for 107 and
  // 108 to the file's base name when there is one.
  std::string out;
  appendf(&out, "  version ( %d )    %s\n", h.version, kVersionComment);
  const std::string fallback = netName(h.number);
  auto nameLine = [&](const char* name) { appendf(&out, "  name ( %s )\n", name); };
  auto paramsLine = [&] {
    if (h.hasPosition)
      appendf(&out, "netparams ( pos ( %6.1f %6.1f %6.1f ) )\n", h.position.x, h.position.y, h.position.z);
  };
  if (h.version == 105) {
    nameLine(h.name ? h.name->c_str() : fallback.c_str());
  } else if (h.version == 107 || h.version == 108) {
    paramsLine();
    nameLine(h.name ? h.name->c_str() : (baseName ? baseName : fallback.c_str()));
  } else {
    nameLine(h.name ? h.name->c_str() : fallback.c_str());
    paramsLine();
  }
  return out;
}

// Appends one node to out. It fails only for a version 105 net whose node has too many links, and
// then before anything has been appended.
bool AiNetRecordText(const CQAiNetHeader& h, const CQAiNodeParams& p, const char* name, std::string* out) {
  const size_t start = out->size();
  const int32_t links = static_cast<int32_t>(p.links.size());
  if (h.version == 105) {
    // Dropping links would change the net silently: refuse instead.
    if (links > kAiNetOldLinkMax) {
      AiDataReportf("net %d %s has too many connections for a FM style net: %d > 3", h.number, name ? name : "",
                    links);
      return false;
    }
    // The old form has exactly three link slots, unused ones filled with -1: links {4} are written
    // as 4 -1 -1. The reader drops the negatives again. No tags are written.
    appendf(out, "  node_%02d ( 12 ( %6.1f %6.1f %6.1f ) ( ", p.index, p.position.x, p.position.y, p.position.z);
    for (int32_t k = 0; k < kAiNetOldLinkMax; ++k) appendf(out, " %2d", k < links ? p.links[static_cast<size_t>(k)] : -1);
    *out += " ) )\n";
    return true;
  }
  if (p.form == 0)
    appendf(out, "  node_%02d ( 12 ( %6.1f %6.1f %6.1f ) ( ", p.index, p.position.x, p.position.y, p.position.z);
  else
    appendf(out, "  node_%02d ( ( ", p.index);
  for (int32_t link : p.links) appendf(out, " %2d", link);
  *out += " )";
  // Marks the end of the link list. If any tag was added after it, the closing bracket goes on its
  // own indented line; otherwise the record stays on one line.
  const size_t head = out->size();
  // A default record to compare with. Fields equal to it are left out, because the parser's Reset
  // puts them back on reading.
  const CQAiNodeParams d;
  const char* I = kIndent;
  if (p.name) appendf(out, "\n%sname ( \"%s\" )", I, p.name->c_str());
  // Mode and value are written together when either differs, since the reader rejects the tag
  // unless both are there.
  if (p.speedMode != d.speedMode || p.speed != d.speed) appendf(out, "\n%sspeed ( %d %6.3f )", I, p.speedMode, p.speed);
  if (p.waitIntervalMode != d.waitIntervalMode || p.waitInterval != d.waitInterval)
    appendf(out, "\n%swait_interval ( %d %6.3f )", I, p.waitIntervalMode, p.waitInterval);
  if (p.waitTimeMode != d.waitTimeMode || p.waitTime != d.waitTime)
    appendf(out, "\n%swait_time ( %d %6.3f )", I, p.waitTimeMode, p.waitTime);
  if (p.valve) {
    if (p.valveHasValue)
      appendf(out, "\n%svalve ( %d \"%s\" %d )", I, p.valveMode, valveName(p.valve), p.valveValue);
    else
      appendf(out, "\n%svalve ( %d \"%s\" )", I, p.valveMode, valveName(p.valve));
  }
  if (p.canleave != d.canleave || p.canleaveKind != d.canleaveKind)
    appendf(out, "\n%scanleave ( %d %d )", I, p.canleave, p.canleaveKind);
  if (p.jump != d.jump || p.jumpValue != d.jumpValue) appendf(out, "\n%sjump ( %d %6.3f )", I, p.jump, p.jumpValue);
  if (p.scanAim != d.scanAim || p.scanAimKind != d.scanAimKind)
    appendf(out, "\n%sscan_aim ( %d %d )", I, p.scanAim, p.scanAimKind);
  if (p.scanTime != d.scanTime || p.scanTimeKind != d.scanTimeKind)
    appendf(out, "\n%sscan_time ( %d %d )", I, p.scanTime, p.scanTimeKind);
  if (p.scanHit != d.scanHit || p.scanHitKind != d.scanHitKind)
    appendf(out, "\n%sscan_hit ( %d %d )", I, p.scanHit, p.scanHitKind);
  // A flag that was given as 0 still differs from the default through its set byte, so it is
  // written as ( 0 ) and not lost.
  auto flag = [&](const char* tag, uint8_t set, uint8_t value, uint8_t defSet, uint8_t defValue) {
    if (set != defSet || value != defValue) appendf(out, "\n%s%s ( %d )", I, tag, value ? 1 : 0);
  };
  flag("hidden", p.hiddenSet, p.hidden, d.hiddenSet, d.hidden);
  flag("fixed", p.fixedSet, p.fixed, d.fixedSet, d.fixed);
  flag("autonext", p.autonextSet, p.autonext, d.autonextSet, d.autonext);
  flag("visible", p.visibleSet, p.visible, d.visibleSet, d.visible);
  if (p.deploySet != d.deploySet || p.deployFirstValve != d.deployFirstValve ||
      p.deployFirstNumber != d.deployFirstNumber || p.deploySecondValve != d.deploySecondValve ||
      p.deploySecondNumber != d.deploySecondNumber || p.deployNode != d.deployNode)
    appendf(out, "\n%sdeploy ( \"%s\" %d \"%s\" %d %d )", I, valveName(p.deployFirstValve), p.deployFirstNumber,
            valveName(p.deploySecondValve), p.deploySecondNumber, p.deployNode);
  if (p.mcbwaitSet != d.mcbwaitSet || p.mcbwaitValve != d.mcbwaitValve || p.mcbwaitNumber != d.mcbwaitNumber ||
      p.mcbwaitTime != d.mcbwaitTime)
    appendf(out, "\n%smcbwait ( \"%s\" %d %6.3f )", I, valveName(p.mcbwaitValve), p.mcbwaitNumber, p.mcbwaitTime);
  if (p.arrangeSet) appendf(out, "\n%sarrangenodes ( %6.3f )", I, p.arrangeRadius);
  if (p.backup) appendf(out, "\n%sbackup ( )", I);
  if (p.gate) appendf(out, "\n%sgate ( \"%s\" )", I, p.gate->c_str());
  if (p.shunt) appendf(out, "\n%sshunt ( )", I);
  if (p.valveUnion) {
    appendf(out, "\n%svalveunion (", I);
    // The leading 1 is the entry's on switch. The reader keeps only entries that are on, so each
    // one held here is written as on.
    for (const CQValveCondition& c : *p.valveUnion)
      if (c.valve) appendf(out, "\n%s  ( 1 \"%s\", %d )", I, valveName(c.valve), c.value);
    appendf(out, "\n%s)", I);
  }
  if (p.valveAssign) appendf(out, "\n%svalve_assign ( \"%s\" %d )", I, valveName(p.valveAssign->valve), p.valveAssign->value);
  if (p.auxname) appendf(out, "\n%sauxname ( \"%s\" )", I, p.auxname->c_str());
  // Takes the root because the reader squares the range: 400 is written as 20.000. The whole tag
  // depends on a fence name being there.
  if (!p.viaFence.empty())
    appendf(out, "\n%svia ( \"%s\" %d %6.3f )", I, p.viaFence.c_str(), p.viaNode,
            std::sqrt(static_cast<double>(p.viaRadiusSquared)));
  // Written without brackets, since the reader looks for it as a bare word.
  if (p.terminus) appendf(out, "\n%sterminus", I);
  flag("static_mfb", p.staticMfbSet, p.staticMfb, d.staticMfbSet, d.staticMfb);
  if (out->size() > head) appendf(out, "\n%s", I);
  *out += " )\n";
  (void)start;
  return true;
}

// ---- the file object ----

CQAiNetFile::CQAiNetFile(const char* name, int32_t id) : CQRecordFile(name, 128, 0, true, new CQAiNodeRecord) {
  // The number is set before anything is loaded, because the header parser checks names against
  // it.
  header.number = id;
}

// Worked out on the first call and kept from then on. Only the last extension is cut, so "a.b.qrd"
// gives "a.b", and a name without a dot stays whole.
const char* CQAiNetFile::BaseName() {
  if (baseName.empty()) {
    baseName = fileName;
    const size_t dot = baseName.rfind('.');
    if (dot != std::string::npos) baseName.erase(dot);
  }
  return baseName.c_str();
}

void CQAiNetFile::OnLoaded() {
  AiNetHeaderParse(tree, BaseName(), &header);
  QRdrNode* list = topList(tree);
  const int32_t n = itemCount(list);
  // Index of the first node key, counted from 0 while items count from 1. With version ( .. ) name
  // ( .. ) ahead of it, node_00 is item 5 and the index becomes 4. If no key starts with "node_",
  // n - 1 remains, which is -1 for an empty list.
  firstRecordIndex = n - 1;
  for (int32_t k = 1; k <= n; ++k) {
    QRdrNode* item = itemAt(list, k);
    if (item->type == kQRdrString && !std::strncmp(item->value.s, "node_", 5)) {
      firstRecordIndex = k - 1;
      break;
    }
  }
  recordStart = firstRecordIndex;
  lastRecord = nullptr;
}

const char* CQAiNetFile::GetFolder() {
  // A folder of the file's own comes first; otherwise net files are looked for beside the AI
  // vehicle file. Null when neither is known.
  if (const char* own = CQRecordFile::GetFolder()) return own;
  return aivFolder();
}

CQFileRecord* CQAiNetFile::ParseRecord(CQFileRecord* into, QRdrNode* node, const char* name) {
  auto* record = dynamic_cast<CQAiNodeRecord*>(into);
  // Only node records can be filled; the record passed in is also the one returned.
  if (!record) return nullptr;
  AiNetNodeParse(&record->params, node, name);
  return record;
}

// Returns the number of bytes written, or -1 for a null file or a short write.
int32_t CQAiNetFile::WriteHeader(void* file) {
  const std::string text = AiNetHeaderText(header, BaseName());
  if (!file || std::fwrite(text.data(), 1, text.size(), static_cast<FILE*>(file)) != text.size()) return -1;
  return static_cast<int32_t>(text.size());
}

int32_t CQAiNetFile::WriteRecord(const CQFileRecord* record, void* file, const char* name) {
  const auto* node = dynamic_cast<const CQAiNodeRecord*>(record);
  std::string text;
  // A node with too many links for the net's version fails here as well, before any byte reaches
  // the file.
  if (!node || !file || !AiNetRecordText(header, node->params, name, &text)) return -1;
  if (std::fwrite(text.data(), 1, text.size(), static_cast<FILE*>(file)) != text.size()) return -1;
  return static_cast<int32_t>(text.size());
}

bool CQAiNetFile::IsModified() const {
  // Pending record edits count as changes, and so does a missing tree, as there is nothing to
  // compare with.
  if (!editCache.empty() || !tree) return true;
  CQAiNetHeader loaded;
  // The number has to be copied over because the tree does not hold it; otherwise the headers
  // could differ for that alone. Both headers pass through the same parser, so the step from the
  // oldest version to 106 is not seen as a change by itself.
  loaded.number = header.number;
  // Worked out locally because BaseName fills its cache and cannot be called from a const method.
  std::string base = fileName.substr(0, fileName.rfind('.'));
  AiNetHeaderParse(tree, base.c_str(), &loaded, false);
  return !(loaded == header);
}

// Gathers the net as a save would write it: records in file order first, then those that exist
// only in the edit cache.
int32_t CQAiNetFile::CollectRecords(std::vector<std::pair<std::string, CQAiNodeParams>>* out) {
  out->clear();
  std::vector<std::string> seen;
  for (int32_t i = 0; i < GetRecordCount(); ++i) {
    const char* name = nullptr;
    CQFileRecord* record = GetRecordAt(i, &name);
    if (!name) continue;
    // Noted even when the record itself is null, so the name is not considered again in the cache
    // pass.
    seen.push_back(name);
    if (auto* node = dynamic_cast<CQAiNodeRecord*>(record)) out->push_back({name, node->params});
  }
  for (const auto& [name, record] : editCache) {
    // A null entry in the cache marks a removed record; a name already met was handled in the
    // first pass.
    if (!record || std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
    if (auto* node = dynamic_cast<CQAiNodeRecord*>(record.get())) out->push_back({name, node->params});
  }
  return static_cast<int32_t>(out->size());
}

// ---- handles ----

CQAiNetFile* AiNetFileFind(const char* name) {
  // Only looks up; unlike a handle it does not create the file object.
  if (!name) return nullptr;
  auto at = netFiles().find(name);
  return at == netFiles().end() ? nullptr : at->second.get();
}

CQAiNetFileRef::CQAiNetFileRef(int32_t id, const char* name) {
  const std::string key = name ? name : netName(id);
  // The id is used only when the object is created: a later handle for the same key shares the
  // object and its original number. The map goes on owning it after the handles are gone.
  std::unique_ptr<CQAiNetFile>& slot = netFiles()[key];
  if (!slot) slot = std::make_unique<CQAiNetFile>(key.c_str(), id);
  file = slot.get();
  file->Acquire();
}

CQAiNetFileRef::~CQAiNetFileRef() {
  if (file) file->Release();
}

void CQAiNetFileRef::SetHeader(const CQAiNetHeader& h) {
  if (file) file->header = h;
}

const CQAiNodeParams* CQAiNetFileRef::GetRecordAt(int32_t i, const char** name) {
  auto* record = file ? dynamic_cast<CQAiNodeRecord*>(file->GetRecordAt(i, name)) : nullptr;
  return record ? &record->params : nullptr;
}

const CQAiNodeParams* CQAiNetFileRef::GetFileRecordAt(int32_t i, const char** name) {
  if (name) *name = nullptr;
  if (!file) return nullptr;
  const char* recordName = nullptr;
  QRdrNode* node = file->GetRecord(i, &recordName);
  if (name) *name = recordName;
  // One scratch record shared by all handles: the returned pointer is good only until the next
  // call, so a caller comparing two records must copy the first.
  static CQAiNodeRecord scratchRecord;
  if (!node) return nullptr;
  file->ParseRecord(&scratchRecord, node, recordName);
  return &scratchRecord.params;
}

const CQAiNodeParams* CQAiNetFileRef::GetRecordByName(const char* name) {
  auto* record = file ? dynamic_cast<CQAiNodeRecord*>(file->GetRecordByName(name)) : nullptr;
  return record ? &record->params : nullptr;
}

void CQAiNetFileRef::StoreRecord(const char* name, const CQAiNodeParams* record) {
  if (!file) return;
  if (!record) {
    file->StoreRecord(name, nullptr);
    return;
  }
  // The wrapper lives only for the duration of the call.
  const CQAiNodeRecord wrapped(*record);
  file->StoreRecord(name, &wrapped);
}

// The source comes from new, so whoever receives it has to delete it, which also releases its
// handle on the file.
CQAiNetSource* AiNetFileOpen(int32_t number, const char* name) { return new CQAiNetFileSource(number, name); }

// ---- whole files ----

bool AiNetFileSave(CQAiNetFile& file, const char* path, std::string* error, bool* writeFailed) {
  // writeFailed is optional and tells disk trouble from a refusal: it turns true only when writing
  // or replacing fails, not when the net cannot be expressed or read back. error must not be null.
  if (writeFailed) *writeFailed = false;
  std::vector<std::pair<std::string, CQAiNodeParams>> records;
  file.CollectRecords(&records);
  std::string text = "(\n";
  text += AiNetHeaderText(file.header, file.BaseName());
  for (const auto& [name, record] : records) {
    // The only way this fails is a node with more than three links in a version 105 net, hence the
    // fixed wording of the message.
    if (!AiNetRecordText(file.header, record, name.c_str(), &text)) {
      *error = "net " + std::to_string(file.header.number) + ": node " + name +
               " has more links than this net version keeps (" + std::to_string(record.links.size()) + " > 3)";
      return false;
    }
  }
  text += ")\n";

  // Read back what would be written before anything is replaced.
  QRdrNode* tree = qRdrParseMemory(path, text.data(), text.size());
  if (!tree) {
    *error = std::string(path) + ": the written text does not read back";
    return false;
  }
  CQAiNetHeader again;
  // Preset because the text does not hold it; the parse is silent, as its findings concern text
  // that is not yet on disk.
  again.number = file.header.number;
  AiNetHeaderParse(tree, file.BaseName(), &again, false);
  QRdrNode* list = topList(tree);
  int32_t k = 1;
  // Skips the header's items up to the first node key.
  while (k <= itemCount(list) && !(itemAt(list, k)->type == kQRdrString && !std::strncmp(itemAt(list, k)->value.s, "node_", 5)))
    ++k;
  // A version within the known range must read back unchanged; one outside it is not compared.
  bool same = again.version == file.header.version || (file.header.version < kAiNetVersionOldest) ||
              file.header.version > kAiNetVersionNewest;
  size_t r = 0;
  // From here on items alternate between key and record, so k moves by two while r counts nodes. A
  // surplus node or a key that is not a word ends the comparison.
  for (; same && k + 1 <= itemCount(list); k += 2, ++r) {
    QRdrNode* key = itemAt(list, k);
    if (r >= records.size() || key->type != kQRdrString) {
      same = false;
      break;
    }
    CQAiNodeParams read;
    AiNetNodeParse(&read, itemAt(list, k + 1), key->value.s);
    CQAiNodeParams expected = records[r].second;
    // The old form keeps no tags.
    if (file.header.version == 105) {
      CQAiNodeParams bare;
      bare.index = expected.index;
      bare.position = expected.position;
      bare.links = expected.links;
      expected = bare;
    }
    // Positions are written with one decimal, so rounding can move a coordinate by up to 0.05:
    // 12.34 comes back as 12.3. The limit of 0.06 leaves a little room for float error. Index and
    // links must match exactly; tags are not compared.
    same = read.index == expected.index && read.links == expected.links &&
           std::fabs(read.position.x - expected.position.x) < 0.06f &&
           std::fabs(read.position.y - expected.position.y) < 0.06f &&
           std::fabs(read.position.z - expected.position.z) < 0.06f;
  }
  qRdrFree(tree);
  // The loop also ends quietly when the text holds fewer nodes than were collected; the count
  // catches that.
  if (!same || r != records.size()) {
    *error = std::string(path) + ": the written net does not read back the same";
    return false;
  }

  // Written beside the target so the rename stays within one folder, and the old net remains in
  // place until the new text is completely written.
  const std::string temp = std::string(path) + ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closed before the test so that errors from the last flush show up in the stream's state too.
    out.close();
    if (!out) {
      std::error_code ignored;
      std::filesystem::remove(temp, ignored);
      *error = temp + ": cannot write";
      if (writeFailed) *writeFailed = true;
      return false;
    }
  }
  std::error_code failed;
  std::filesystem::rename(temp, path, failed);
  if (failed) {
    // The outcome of this clean-up does not matter; the failed rename is what gets reported.
    std::filesystem::remove(temp, failed);
    *error = std::string(path) + ": cannot replace";
    if (writeFailed) *writeFailed = true;
    return false;
  }
  return true;
}
