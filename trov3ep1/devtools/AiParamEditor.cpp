/*
 * Runs a developer window that edits the AI parameters of one listed vehicle at a time. The editor
 * owns one working copy, held in editing units, and its tab pages move their controls in and out
 * of that same copy, so a value shown on two pages is one value. Loading takes the vehicle's
 * record, converts it and snapshots what the pages read back; storing converts a copy back, writes
 * the record if it differs, then updates the live pilot and its team masks. Three global pointers
 * and functions at the end manage the open window, the closed one awaiting deletion and the pause
 * hook.
 */
#include "AiParamEditor.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "AiNet.h"
#include "AiNetEdit.h"
#include "AiPilot.h"
#include "DebugDialogs.h"
#include "InOutNets.h"
#include "MissionServices.h"
#include "Trov.h"
#include "TrovConfig.h"
#include "TrovData.h"
#include "TrovLib.h"
#include "TrovApp.h"
#include "Valve.h"
#include "Vehicle.h"
#include "qnodenet.h"

namespace {

// Refresh tries ids 0 to 24 and skips those without a name, so this is an upper bound and not the
// length of the combo.
constexpr int kChassisCount = 25;
// Checked when the Vehicle page is saved; a longer name brings up a notice and the previous name
// stays.
constexpr size_t kPilotNameMax = 32;
constexpr size_t kTypedNameMax = 63;
constexpr const char* kIoNetName = "ionet";

// Ids need to be unique within one page, not across pages: 1274 is kChassisCombo on page 166 and
// kP11Value1 on page 168. Where one name sits on two pages, such as kLeash on 167 and 169, both
// controls edit the same word.
enum : int32_t {
  // page 165
  kNetCombo = 1238,
  // page 167
  kActivation = 1209, kLeaveNet = 1210, kLeash = 1211, kApproach = 1212, kMinRange = 1214, kMayLeave = 1217,
  kMayLeaveLive = 1257, kAlwaysActive = 1231, kP6Value1 = 1251, kContactCombo = 1229,
  // page 166
  kNetId = 1117, kStartX = 1200, kStartY = 1201, kStartZ = 1202, kHeading = 1203, kTeam = 1111, kFriendly = 1197,
  // The three team radios must stay consecutive in the order friendly, enemy, neutral, because
  // PageCommand takes the choice as id - kFriendly: 1199 - 1197 = 2 for neutral.
  kEnemy = 1198, kNeutral = 1199, kPilotName = 1243, kShowNet = 1249, kNetDialog = 1250, kPlace = 1255,
  kFlag4 = 1275, kFlag5 = 1276, kCanConfigure = 1279, kIoNets = 1282, kLancemate = 1283, kSkin = 1284,
  kConfigCombo = 1273, kChassisCombo = 1274,
  // page 168
  kStyleCombo = 1233, kP4Value4 = 1234, kP5Value2 = 1248, kP10Value1 = 1272, kP11Value1 = 1274,
  // pages 173-176, 183
  kAttackRadius = 1220, kP2Value6 = 1219,
  // page 175 and 170
  kScanDelayMin = 1223, kScanDelayMax = 1225, kScanDurationMin = 1226, kScanDurationMax = 1227,
  // page 169
  kLeaveHealth = 1213, kLeaveLeash = 1221, kLeaveDeadline = 1224, kLeaveHealthBit = 1222, kLeaveSecond = 1271,
  kP2Value7 = 1215, kP6Value2 = 1254, kP9Value5 = 1270, kP6Value3 = 1253, kP6Value4 = 1252,
  // page 170
  kScanRange = 1228, kP3Value6 = 1230, kP5Value1 = 1247, kP5Value3 = 1246, kScanOnAim = 1261, kScanOnHit = 1260,
  kScanOnTime = 1244, kAimLive = 1263, kHitLive = 1262, kTimeLive = 1245, kScanKind = 1258, kScanKindJump = 1259,
  kFlag6 = 1278,
  // page 171
  kValue7 = 1145, kValue8 = 1191, kValue9 = 1216, kP4Value3 = 1232,
  // page 172
  kKeyCombo = 1176, kRegionCombo = 1177, kValueOff = 1178, kValueOn = 1179, kEnabled = 1256, kCtrlHealthBit = 1181,
  kCtrlHealth = 1193, kHitBit = 1182, kVehHealthBit = 1180, kVehHealth = 1192, kHeatBit = 1186, kHeat = 1195,
  kSightBit = 1190, kSight = 1196, kNearBit = 1184, kNear = 1194, kInside = 1188, kOutside = 1189,
};

// An edit row: its label, then the edit.
#define ROW_F(id, col, row, label) {ToolKind::kText, 0, col, row, 14, label}, {ToolKind::kFloatEdit, id, (col) + 14, row, 8, nullptr}
#define ROW_I(id, col, row, label, lo, hi) \
  {ToolKind::kText, 0, col, row, 14, label}, {ToolKind::kIntEdit, id, (col) + 14, row, 8, nullptr, lo, hi}
#define CHECK(id, col, row, label) {ToolKind::kCheck, id, col, row, 22, label}
// The three-state check serves the "Live" rows, whose overrides start as kAiParamKeep, and
// Lancemate, which takes the values 0, 1 and 2.
#define CHECK3(id, col, row, label) {ToolKind::kCheck3, id, col, row, 22, label}

// The order of the tab captions is the order of the main-tab rows in kPages. SelectPage turns a
// tab index into a page by counting those rows, so a caption added or moved here needs the same
// change there.
const ToolControlDef kMainLayout[] = {
    {ToolKind::kCombo, kAiParamVehicles, 0, 0, 24, nullptr},
    {ToolKind::kCheck, kAiParamPause, 26, 0, 10, "Pause"},
    {ToolKind::kButton, kAiParamRefresh, 38, 0, 10, "Refresh"},
    {ToolKind::kTab, kAiParamMainTab, 0, 1, 60, "Activation|Vehicle|Attack|Leaving|Scanning|Misc|Triggers"},
    {ToolKind::kButton, kToolIdOk, 0, 2, 8, "OK"},
    {ToolKind::kButton, kAiParamApply, 10, 2, 8, "Apply"},
    {ToolKind::kButton, kToolIdCancel, 20, 2, 8, "Close"},
};

// The contact combo has no items here; OnInitDialog adds them.
const ToolControlDef k167[] = {
    ROW_F(kActivation, 0, 0, "Activation"), ROW_F(kLeaveNet, 0, 1, "Leave net"), ROW_F(kLeash, 0, 2, "Leash"),
    ROW_F(kApproach, 0, 3, "Approach"),     ROW_F(kMinRange, 0, 4, "Minimum"),
    CHECK(kMayLeave, 30, 0, "May leave net"), CHECK3(kMayLeaveLive, 30, 1, "Live: may leave"),
    CHECK(kAlwaysActive, 30, 2, "Always active"), CHECK(kP6Value1, 30, 3, "Hold on contact"),
    {ToolKind::kCombo, kContactCombo, 30, 4, 20, nullptr},
};

// Team is limited to -1..31 because a team is a bit in a 32-bit mask, with -1 for no team. The
// net, config and chassis combos are filled while the editor runs, by Refresh and LoadVehicle.
const ToolControlDef k166[] = {
    ROW_I(kNetId, 0, 0, "Net", -1, 1000000), ROW_F(kStartX, 0, 1, "Start x"), ROW_F(kStartY, 0, 2, "Start y"),
    ROW_F(kStartZ, 0, 3, "Start z"), ROW_F(kHeading, 0, 4, "Heading"), ROW_I(kTeam, 0, 5, "Team", -1, 31),
    {ToolKind::kRadio, kFriendly, 0, 6, 10, "Friendly", 0, 0, 1}, {ToolKind::kRadio, kEnemy, 10, 6, 10, "Enemy", 0, 0, 1},
    {ToolKind::kRadio, kNeutral, 20, 6, 10, "Neutral", 0, 0, 1},
    {ToolKind::kText, 0, 0, 7, 14, "Pilot"}, {ToolKind::kTextEdit, kPilotName, 14, 7, 16, nullptr},
    ROW_I(kSkin, 0, 8, "Skin", 0, 100),
    CHECK(kShowNet, 32, 0, "Show net"), {ToolKind::kCombo, kNetCombo, 32, 1, 20, nullptr},
    {ToolKind::kButton, kNetDialog, 32, 2, 10, "Net file"}, {ToolKind::kButton, kPlace, 44, 2, 10, "Place"},
    CHECK(kFlag4, 32, 3, "Flag 4"), CHECK(kFlag5, 32, 4, "Flag 5"), CHECK(kCanConfigure, 32, 5, "Can configure"),
    CHECK(kIoNets, 32, 6, "Entry/exit nets"), CHECK3(kLancemate, 32, 7, "Lancemate"),
    {ToolKind::kCombo, kConfigCombo, 32, 8, 20, nullptr}, {ToolKind::kCombo, kChassisCombo, 32, 9, 20, nullptr},
};

// The captions of the nested tab must follow the order of the kAiParamAttackTab rows in kPages.
const ToolControlDef k168[] = {
    {ToolKind::kCombo, kStyleCombo, 0, 0, 16, nullptr},
    ROW_F(kP4Value4, 0, 1, "Style time"), ROW_F(kP5Value2, 0, 2, "Style range"),
    {ToolKind::kText, 0, 0, 3, 14, "Style rate"}, {ToolKind::kFloatEdit, kP10Value1, 14, 3, 8, nullptr, 0, 1000},
    {ToolKind::kText, 0, 30, 1, 14, "Style turn"}, {ToolKind::kFloatEdit, kP11Value1, 44, 1, 8, nullptr},
    {ToolKind::kTab, kAiParamAttackTab, 0, 4, 60, "Direct|Approach|Scan|Circle|Strafe"},
};

const ToolControlDef k174[] = {ROW_F(kAttackRadius, 0, 0, "Attack radius")};
const ToolControlDef k176[] = {ROW_F(kApproach, 0, 0, "Approach"), ROW_F(kMinRange, 0, 1, "Minimum")};
const ToolControlDef k175[] = {ROW_F(kScanDelayMin, 0, 0, "Delay min"), ROW_F(kScanDelayMax, 0, 1, "Delay max"),
                               ROW_F(kScanDurationMin, 0, 2, "Look min"), ROW_F(kScanDurationMax, 0, 3, "Look max")};
const ToolControlDef k173[] = {ROW_F(kAttackRadius, 0, 0, "Attack radius"), ROW_F(kP2Value6, 0, 1, "Circle")};
const ToolControlDef k183[] = {ROW_F(kAttackRadius, 0, 0, "Attack radius")};

const ToolControlDef k169[] = {
    ROW_F(kLeaveHealth, 0, 0, "Leave health"), ROW_F(kLeash, 0, 1, "Leash"), ROW_F(kP2Value7, 0, 2, "Deadline"),
    ROW_F(kP6Value2, 0, 3, "Hold time"), ROW_F(kP9Value5, 0, 4, "Second health"),
    CHECK(kLeaveLeash, 30, 0, "Outside leash"), CHECK(kLeaveDeadline, 30, 1, "After deadline"),
    CHECK(kLeaveHealthBit, 30, 2, "Below health"), CHECK(kLeaveSecond, 30, 3, "Below second"),
    CHECK(kP6Value3, 30, 4, "Hold 3"), CHECK(kP6Value4, 30, 5, "Hold 4"),
};

// The first four rows edit the same words as page 175, under the same ids, so both pages share one
// case in DoDataExchange.
const ToolControlDef k170[] = {
    ROW_F(kScanDelayMin, 0, 0, "Delay min"), ROW_F(kScanDelayMax, 0, 1, "Delay max"),
    ROW_F(kScanDurationMin, 0, 2, "Look min"), ROW_F(kScanDurationMax, 0, 3, "Look max"),
    ROW_F(kScanRange, 0, 4, "Scan range"), ROW_F(kP3Value6, 0, 5, "Scan 6"), ROW_F(kP5Value1, 0, 6, "Scan 7"),
    CHECK(kP5Value3, 30, 0, "Scan 8"), CHECK(kScanOnAim, 30, 1, "On aim"), CHECK(kScanOnHit, 30, 2, "On hit"),
    CHECK(kScanOnTime, 30, 3, "On time"), CHECK3(kAimLive, 30, 4, "Live: on aim"),
    CHECK3(kHitLive, 30, 5, "Live: on hit"), CHECK3(kTimeLive, 30, 6, "Live: on time"),
    {ToolKind::kRadio, kScanKind, 30, 7, 10, "Ground", 0, 0, 2}, {ToolKind::kRadio, kScanKindJump, 40, 7, 10, "Jump", 0, 0, 2},
    CHECK(kFlag6, 30, 8, "Clear ends face"),
};

const ToolControlDef k171[] = {ROW_F(kValue7, 0, 0, "Value 7"), ROW_F(kValue8, 0, 1, "Value 8"),
                               ROW_F(kValue9, 0, 2, "Value 9"), ROW_F(kP4Value3, 0, 3, "Value 10")};

// The threshold edits stand apart from their check boxes: the check sets a flag bit and the edit
// sets the number, so a number is kept while its bit is off.
const ToolControlDef k172[] = {
    {ToolKind::kText, 0, 0, 0, 10, "Valve"}, {ToolKind::kCombo, kKeyCombo, 10, 0, 20, nullptr},
    {ToolKind::kText, 0, 0, 1, 10, "Region"}, {ToolKind::kCombo, kRegionCombo, 10, 1, 20, nullptr},
    {ToolKind::kRadio, kValueOff, 32, 0, 8, "Off", 0, 0, 3}, {ToolKind::kRadio, kValueOn, 40, 0, 8, "On", 0, 0, 3},
    CHECK(kEnabled, 32, 1, "Enabled"),
    CHECK(kCtrlHealthBit, 0, 2, "Pilot health"), {ToolKind::kFloatEdit, kCtrlHealth, 22, 2, 8, nullptr},
    CHECK(kHitBit, 0, 3, "Hit last second"),
    CHECK(kVehHealthBit, 0, 4, "Vehicle health"), {ToolKind::kFloatEdit, kVehHealth, 22, 4, 8, nullptr},
    CHECK(kHeatBit, 0, 5, "Heat"), {ToolKind::kFloatEdit, kHeat, 22, 5, 8, nullptr},
    CHECK(kSightBit, 0, 6, "Sight range"), {ToolKind::kFloatEdit, kSight, 22, 6, 8, nullptr},
    CHECK(kNearBit, 0, 7, "Near range"), {ToolKind::kFloatEdit, kNear, 22, 7, 8, nullptr},
    CHECK(kInside, 32, 2, "Inside region"), CHECK(kOutside, 32, 3, "Outside region"),
};

#undef ROW_F
#undef ROW_I
#undef CHECK
#undef CHECK3

// One row per page: which tab control selects it, its control table and its size in rows.
struct PageDef {
  int32_t id;
  // The id of the owning tab control; it also decides how far down the page is placed.
  int32_t tab;
  const ToolControlDef* layout;
  int count;
  const char* caption;
  int rows;
};

#define PAGE(id, tab, table, caption, rows) {id, tab, table, static_cast<int>(std::size(table)), caption, rows}
// The constructor builds the pages vector in this order, and SelectPage uses one index for both,
// so the two must stay parallel. Within a tab the rows follow its captions: index 3 of the attack
// tab skips the seven main rows and reaches row 10, page 173, "Circle".
const PageDef kPages[] = {
    PAGE(167, kAiParamMainTab, k167, "Activation", 6),   PAGE(166, kAiParamMainTab, k166, "Vehicle", 10),
    PAGE(168, kAiParamMainTab, k168, "Attack", 5),       PAGE(169, kAiParamMainTab, k169, "Leaving", 6),
    PAGE(170, kAiParamMainTab, k170, "Scanning", 9),     PAGE(171, kAiParamMainTab, k171, "Misc", 4),
    PAGE(172, kAiParamMainTab, k172, "Triggers", 8),     PAGE(174, kAiParamAttackTab, k174, "Direct", 1),
    PAGE(176, kAiParamAttackTab, k176, "Approach", 2),   PAGE(175, kAiParamAttackTab, k175, "Scan", 4),
    PAGE(173, kAiParamAttackTab, k173, "Circle", 2),     PAGE(183, kAiParamAttackTab, k183, "Strafe", 1),
};
#undef PAGE

// The position in this list is the stored attackStrategy, since page 168 exchanges the combo's
// selection index directly: "Circle" is saved as 2. Reordering the names would change the meaning
// of stored records.
const char* const kStyles[] = {"Direct", "Zig Zag", "Circle", "Jump", "Random Move", "Strafe", "Back", "Ram"};

// The open editor, or null. OnDestroy moves the pointer to gClosed when the window closes itself.
CQAiParamEditor* gEditor = nullptr;
// A window closed by its own button cannot delete itself; it goes at the next open or close.
CQAiParamEditor* gClosed = nullptr;

// The pointer is cleared before the delete, so nothing reached from the destructor can find a
// half-destroyed editor in it.
void dropClosed() {
  CQAiParamEditor* closed = gClosed;
  gClosed = nullptr;
  delete closed;
}

void gamePause(bool pause) {
  if (pause)
    theTrovApp().Deactivate();
  else
    theTrovApp().Activate();
}
// Does not become null: AiParamEditorSetPauseHook puts gamePause back when it is given null.
AiParamPauseHook gPause = gamePause;

// Gives null for a null vehicle, for one without a controller and for a controller that is not an
// AI pilot, so callers need a single test.
CQAiPilot* pilotOf(CQVehicle* vehicle) {
  CQController* brain = vehicle ? vehicle->GetController() : nullptr;
  return brain ? brain->AsAiPilot() : nullptr;
}

// Shows one flag bit as a check box and on saving changes that bit alone: 0x31 with mask 0x10 and
// the box cleared becomes 0x21. When the page is being filled, the byte is left untouched.
void bit(CQToolExchange* ex, int32_t id, uint8_t* byte, uint8_t mask) {
  int32_t on = (*byte & mask) ? 1 : 0;
  ex->Check(id, &on);
  if (ex->Saving()) *byte = static_cast<uint8_t>(on ? (*byte | mask) : (*byte & ~mask));
}

// The 59 words, every flag bit that is read, both texts and the triggers.
bool sameParams(const CQAiParams& a, const CQAiParams& b) {
  const CQAiParamBlock &x = a.block, &y = b.block;
  // The words are compared as raw bits, not as floats, so 0.0 and -0.0 count as different and a
  // NaN equals the same NaN.
  if (std::memcmp(&x, &y, offsetof(CQAiParamBlock, flags)) != 0) return false;
  if (std::memcmp(x.flags, y.flags, 3) != 0) return false;
  // A missing text and an empty one count as different; two missing ones are equal.
  auto sameText = [](const char* p, const char* q) {
    return (!p && !q) || (p && q && std::strcmp(p, q) == 0);
  };
  return sameText(a.pilotName, b.pilotName) && sameText(a.soundTag, b.soundTag) && a.triggers.Equals(b.triggers);
}

// The words the developer did not change keep their stored values exactly:
// a square root and a square again need not give the same float back.
void keepUnedited(const CQAiParams& edited, const CQAiParams& loadedEdit, const CQAiParams& stored, CQAiParams* out) {
  // The words run from the start of the block up to flags. The copies below go through arrays of
  // uint32_t so that floats and integers are compared bit for bit alike.
  constexpr size_t kWords = offsetof(CQAiParamBlock, flags) / 4;
  uint32_t e[kWords], l[kWords], s[kWords], o[kWords];
  std::memcpy(e, &edited.block, sizeof e);
  std::memcpy(l, &loadedEdit.block, sizeof l);
  std::memcpy(s, &stored.block, sizeof s);
  std::memcpy(o, &out->block, sizeof o);
  // All three inputs are indexed by word: equal bits in the edited and loaded sets mean the
  // developer left that word alone, so the stored word replaces the one that went through the unit
  // conversions.
  for (size_t i = 0; i < kWords; ++i)
    if (e[i] == l[i]) o[i] = s[i];
  std::memcpy(&out->block, o, sizeof o);
  // Triggers are kept or replaced as a whole list: changing one of them sends the converted values
  // of the others through as well. Flags and texts are not touched here, so out keeps what it came
  // with.
  if (edited.triggers.Equals(loadedEdit.triggers) && edited.triggers.Count() == loadedEdit.triggers.Count())
    out->triggers = stored.triggers;
}

// Mask 0x0C gives 2. An empty mask gives -1, which the editor uses as "no team".
int lowestTeam(uint32_t mask) {
  for (int t = 0; t < 32; ++t)
    if (mask & (1u << t)) return t;
  return -1;
}

// Applies to valve and region names that are typed in; names already in a list are not put through
// it.
bool typedNameOk(const std::string& name) {
  if (name.empty() || name.size() > kTypedNameMax) return false;
  // The cast keeps characters above 127 from turning negative where char is signed, which would
  // reject them as control characters.
  return std::none_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 32 || c == '"'; });
}

void notice(const char* text) { NetEditorEnv().MessageBox(text, "AI Params", kNetEditNotice); }

// Loaded regions: the named nets the registry holds.
std::vector<CQAiNamedNet*> loadedRegions() {
  std::vector<CQAiNamedNet*> out;
  // The cast picks out the named nets among the other networks, and it gives null for a null
  // entry, so those are skipped too.
  for (CQNodeNetwork* n : NodeNetworkRegistry().Networks())
    if (auto* region = dynamic_cast<CQAiNamedNet*>(n)) out.push_back(region);
  return out;
}

}  // namespace

// ---- pages ----

CQAiParamPage::CQAiParamPage(CQAiParamEditor* editor, int32_t id, const ToolControlDef* layout, int count,
                             const char* text, int rows)
    : CQToolDialog(id, layout, count, text, 60, rows), owner(editor), pageId(id), caption(text) {}

// Hiding saves the controls into the editor's working copy before the window goes, and showing
// fills them again from that copy. That is how edits survive a change of tab.
void CQAiParamPage::ShowPage(bool show) {
  if (show) {
    if (!open) Create();
    for (ToolControl& c : controls_) c.enabled = true;
    UpdateData(false);
  } else if (open) {
    UpdateData(true);
    for (ToolControl& c : controls_) c.enabled = false;
    DestroyWindow();
  }
}

// One routine serves both directions: when Saving() is true the controls are read into the
// editor's working copy, otherwise the copy is written to the controls. Values that need
// translating go through a local variable and are stored only when saving.
void CQAiParamPage::DoDataExchange(CQToolExchange* ex) {
  CQAiParamEditor& e = *owner;
  CQAiParamBlock& b = e.params.block;
  switch (pageId) {
    case 167: {
      ex->Float(kActivation, &b.activationRange);
      ex->Float(kLeaveNet, &b.leaveNetRange);
      ex->Float(kLeash, &b.leashRange);
      ex->Float(kApproach, &b.approachRange);
      ex->Float(kMinRange, &b.minRange);
      ex->Check(kMayLeave, &b.mayLeaveNet);
      ex->Check(kMayLeaveLive, &e.overrides[0]);
      ex->Check(kAlwaysActive, &b.alwaysActive);
      ex->Check(kP6Value1, &b.p6Value1);
      // The selection is the reverse of the flag: item 0, "player", stands for activateOnContact =
      // 1 and item 1 for 0. A selection of -1 leaves the flag as it was.
      int32_t contact = b.activateOnContact ? 0 : 1;  // items: "player", "nearest enemy"
      ex->Selection(kContactCombo, &contact);
      if (ex->Saving() && contact >= 0) b.activateOnContact = contact == 0 ? 1 : 0;
      break;
    }
    case 166: {
      ex->Int(kNetId, &b.netId);
      ex->Float(kStartX, &b.startPosition[0]);
      ex->Float(kStartY, &b.startPosition[1]);
      ex->Float(kStartZ, &b.startPosition[2]);
      ex->Float(kHeading, &b.heading);
      ex->Int(kTeam, &b.team);
      ex->Radio(kFriendly, &e.teamChoice);
      std::string name = e.params.pilotName ? e.params.pilotName : "";
      ex->Text(kPilotName, &name);
      // The name is set only when the text differs, so a page that is merely read back does not
      // replace it. Clearing the edit removes the name instead of storing an empty text.
      if (ex->Saving() && name != (e.params.pilotName ? e.params.pilotName : "")) {
        if (name.size() > kPilotNameMax)
          notice("A pilot name holds at most 32 characters.");
        else
          e.params.SetPilotName(name.empty() ? nullptr : name.c_str());
      }
      ex->Check(kShowNet, &e.showNet);
      bit(ex, kFlag4, &b.flags[0], 0x10);
      bit(ex, kFlag5, &b.flags[0], 0x20);
      bit(ex, kCanConfigure, &b.flags[0], kAiCanConfigure);
      ex->Check(kIoNets, &e.ioNetsLoaded);
      // Two bits become one three-state value, with bit 0x02 taking precedence. Saving clears both
      // and sets at most one, so bits 0x03 are shown as 2 and come back as 0x02.
      int32_t lancemate = (b.flags[1] & 0x02) ? 2 : ((b.flags[1] & 0x01) ? 1 : 0);
      ex->Check(kLancemate, &lancemate);
      if (ex->Saving()) {
        b.flags[1] = static_cast<uint8_t>(b.flags[1] & ~0x03);
        if (lancemate == 2)
          b.flags[1] |= 0x02;
        else if (lancemate == 1)
          b.flags[1] |= 0x01;
      }
      ex->Int(kSkin, &b.skin);
      break;
    }
    case 168: {
      // The selection goes through a local so that -1, nothing selected, does not overwrite the
      // strategy.
      int32_t style = b.attackStrategy;
      ex->Selection(kStyleCombo, &style);
      if (ex->Saving() && style >= 0) b.attackStrategy = style;
      ex->Float(kP4Value4, &b.p4Value4);
      ex->Float(kP5Value2, &b.p5Value2);
      ex->Float(kP10Value1, &b.p10Value1);
      ex->Float(kP11Value1, &b.p11Value1);
      break;
    }
    case 174:
    case 183:
      ex->Float(kAttackRadius, &b.attackRadius);
      break;
    case 176:
      ex->Float(kApproach, &b.approachRange);
      ex->Float(kMinRange, &b.minRange);
      break;
    case 173:
      ex->Float(kAttackRadius, &b.attackRadius);
      ex->Float(kP2Value6, &b.p2Value6);
      break;
    case 175:
    // Page 175 holds the first four controls of page 170 and stops after them; the remaining ids
    // exist only on 170.
    case 170:
      ex->Float(kScanDelayMin, &b.scanDelayMin);
      ex->Float(kScanDelayMax, &b.scanDelayMax);
      ex->Float(kScanDurationMin, &b.scanDurationMin);
      ex->Float(kScanDurationMax, &b.scanDurationMax);
      if (pageId == 175) break;
      ex->Float(kScanRange, &b.scanRange);
      ex->Float(kP3Value6, &b.p3Value6);
      ex->Float(kP5Value1, &b.p5Value1);
      ex->Check(kP5Value3, &b.p5Value3);
      ex->Check(kScanOnAim, &b.scanOnAim);
      ex->Check(kScanOnHit, &b.scanOnHit);
      ex->Check(kScanOnTime, &b.scanOnTime);
      // The override indexes 1 to 3 stand for aim, hit and time, as 0 does for leaving the net on
      // page 167. StoreVehicle's table of words must keep that order.
      ex->Check(kAimLive, &e.overrides[1]);
      ex->Check(kHitLive, &e.overrides[2]);
      ex->Check(kTimeLive, &e.overrides[3]);
      ex->Radio(kScanKind, &b.scanKind);
      bit(ex, kFlag6, &b.flags[0], kAiFaceThreatEndsOnClear);
      break;
    case 169:
      ex->Float(kLeaveHealth, &b.leaveHealth);
      bit(ex, kLeaveLeash, &b.flags[0], kAiLeaveOutsideLeash);
      bit(ex, kLeaveDeadline, &b.flags[0], kAiLeaveAfterDeadline);
      bit(ex, kLeaveHealthBit, &b.flags[0], kAiLeaveBelowHealth);
      bit(ex, kLeaveSecond, &b.flags[0], kAiLeaveBelowSecondHealth);
      ex->Float(kLeash, &b.leashRange);
      ex->Float(kP2Value7, &b.p2Value7);
      ex->Float(kP6Value2, &b.p6Value2);
      ex->Float(kP9Value5, &b.p9Value5);
      ex->Check(kP6Value3, &b.p6Value3);
      ex->Check(kP6Value4, &b.p6Value4);
      break;
    case 171:
      ex->Float(kValue7, &b.paramsValue7);
      ex->Float(kValue8, &b.paramsValue8);
      ex->Float(kValue9, &b.paramsValue9);
      ex->Float(kP4Value3, &b.p4Value3);
      break;
    case 172: {
      // Looked up for each exchange, because the selected key can change in between. With no key
      // selected this is the editor's default trigger, so the controls still have something to
      // read and write.
      CQAiTrigger& t = *e.CurrentTrigger();
      int32_t value = (t.flags & CQAiTrigger::kValue) ? 1 : 0;
      ex->Radio(kValueOff, &value);
      if (ex->Saving() && value >= 0)
        t.flags = static_cast<uint8_t>(value ? (t.flags | CQAiTrigger::kValue) : (t.flags & ~CQAiTrigger::kValue));
      bit(ex, kEnabled, &t.flags, CQAiTrigger::kEnabled);
      bit(ex, kCtrlHealthBit, &t.flags, CQAiTrigger::kControllerHealth);
      ex->Float(kCtrlHealth, &t.controllerHealth);
      bit(ex, kHitBit, &t.flags, CQAiTrigger::kHitRecently);
      bit(ex, kVehHealthBit, &t.flags, CQAiTrigger::kVehicleHealth);
      ex->Float(kVehHealth, &t.vehicleHealth);
      bit(ex, kHeatBit, &t.flags, CQAiTrigger::kHeat);
      ex->Float(kHeat, &t.heat);
      bit(ex, kSightBit, &t.flags, CQAiTrigger::kSight);
      ex->Float(kSight, &t.sightRange);
      bit(ex, kNearBit, &t.flags, CQAiTrigger::kNear);
      ex->Float(kNear, &t.nearRange);
      bit(ex, kInside, &t.regionBits, CQAiTrigger::kInside);
      bit(ex, kOutside, &t.regionBits, CQAiTrigger::kOutside);
      break;
    }
    default:
      break;
  }
}

void CQAiParamPage::OnCommand(int32_t id, int32_t code) { owner->PageCommand(this, id, code); }

// ---- the editor ----

CQAiParamEditor::CQAiParamEditor()
    : CQToolDialog(kAiParamEditorId, kMainLayout, static_cast<int>(std::size(kMainLayout)), "AI Parameters", 60,
                   3) {
  // Only the page objects are made here; ShowPage creates their windows when they are selected.
  for (const PageDef& p : kPages) {
    auto page = std::make_unique<CQAiParamPage>(this, p.id, p.layout, p.count, p.caption, p.rows);
    page->x = x;
    // Main pages start 4 rows below the editor. The attack pages start at 10, because page 168
    // itself takes 5 rows from row 4 and they must lie beneath its nested tab.
    page->y = y + (p.tab == kAiParamMainTab ? 4 : 10) * kToolCellH;
    pages.push_back(std::move(page));
  }
}

// The window has to go first, while this class's own overrides are still in force. The globals are
// checked afterwards because OnDestroy may have moved this editor from gEditor to gClosed.
CQAiParamEditor::~CQAiParamEditor() {
  DestroyWindow();
  if (gEditor == this) gEditor = nullptr;
  if (gClosed == this) gClosed = nullptr;
}

// An id that is not a page, such as the -1 that SelectPage puts into attackPage, gives null.
CQAiParamPage* CQAiParamEditor::Page(int32_t pageId) {
  for (auto& p : pages)
    if (p->pageId == pageId) return p.get();
  return nullptr;
}

// Index counts within one tab control, not across kPages. Selecting the page already shown does
// not hide it; it is filled again from the working copy.
void CQAiParamEditor::SelectPage(int32_t tab, int index) {
  int n = 0;
  int32_t& shown = tab == kAiParamMainTab ? mainPage : attackPage;
  CQAiParamPage* chosen = nullptr;
  for (size_t i = 0; i < std::size(kPages); ++i) {
    if (kPages[i].tab != tab) continue;
    if (n++ == index) chosen = pages[i].get();
  }
  // An index outside the tab, such as -1 for no selection, leaves the current page in place.
  if (!chosen) return;
  if (CQAiParamPage* left = Page(shown); left && left != chosen) {
    // The nested tab's page goes with its owner page.
    if (left->pageId == 168 && attackPage >= 0)
      if (CQAiParamPage* inner = Page(attackPage)) inner->ShowPage(false);
    // This saves the page being left, so it has to happen before the new one is filled: both may
    // edit the same word.
    left->ShowPage(false);
  }
  shown = chosen->pageId;
  chosen->ShowPage(true);
  // The Attack page brings its nested page along by calling this method again for the inner tab.
  // attackPage is reset first so that the inner call finds no page to leave, and a missing
  // selection falls back to index 0, "Direct".
  if (chosen->pageId == 168) {
    const int inner = std::max(chosen->GetSelection(kAiParamAttackTab), 0);
    attackPage = -1;
    SelectPage(kAiParamAttackTab, inner);
  }
}

// The order matters: Refresh fills the vehicle list that LoadVehicle(0) indexes, and the page is
// shown last, when its values are in place. With an empty list LoadVehicle returns at once.
bool CQAiParamEditor::OnInitDialog() {
  CQToolDialog::OnInitDialog();
  Refresh();
  CQAiParamPage* first = Page(167);
  if (first) {
    // The item order is what page 167 translates in DoDataExchange, where index 0 means "player".
    first->AddItem(kContactCombo, "player", 1);
    first->AddItem(kContactCombo, "nearest enemy", 0);
  }
  if (CQAiParamPage* attack = Page(168))
    for (int i = 0; i < static_cast<int>(std::size(kStyles)); ++i) attack->AddItem(kStyleCombo, kStyles[i], i);
  SetSelection(kAiParamVehicles, 0);
  LoadVehicle(0);
  SelectPage(kAiParamMainTab, 0);
  // Comes after LoadVehicle, because followIoNets in there unloads the entry/exit nets while
  // ioNetsLoaded is clear.
  if (!InOutNetsLoaded()) {
    InOutNetsLoad(kIoNetName);
    ioNetsLoaded = 1;
  }
  return true;
}

// Rebuilds the lists from the running game and reselects the same vehicle by name, since its
// position may have changed. LoadVehicle then reads the record again, so edits that were not
// stored before are dropped.
void CQAiParamEditor::Refresh() {
  std::string keep;
  if (current >= 0 && current < static_cast<int32_t>(vehicles.size())) AiParamEditorVehicleName(vehicles[current], &keep);
  vehicles.clear();
  if (ToolControl* c = Control(kAiParamVehicles)) c->items.clear();
  // Only vehicles with an AI pilot that has parameters are listed. The vehicles vector and the
  // combo are filled together, because one index is used for both.
  for (CQVehicle* v : VehiclePickCandidates()) {
    CQAiPilot* pilot = pilotOf(v);
    if (!pilot || !pilot->GetParameters()) continue;
    std::string name;
    AiParamEditorVehicleName(v, &name);
    vehicles.push_back(v);
    // The item carries the pilot, which LoadVehicle and StoreVehicle take back out of it by the
    // same index.
    AddItem(kAiParamVehicles, name.c_str(), reinterpret_cast<intptr_t>(pilot));
  }
  CQAiParamPage* vehiclePage = Page(166);
  CQAiParamPage* triggerPage = Page(172);
  if (vehiclePage) {
    if (ToolControl* c = vehiclePage->Control(kNetCombo)) c->items.clear();
    for (CQNodeNetwork* n : NodeNetworkRegistry().Networks())
      if (n && n->GetName()) vehiclePage->AddItem(kNetCombo, n->GetName(), n->GetId());
    if (ToolControl* c = vehiclePage->Control(kChassisCombo)) c->items.clear();
    // "default" is item 0 with the data -1, and ids without a name are skipped, so the position in
    // the combo is not the chassis id. Lookups go by the item data.
    vehiclePage->AddItem(kChassisCombo, "default", -1);
    for (int id = 0; id < kChassisCount; ++id)
      if (const char* name = TrovLibGetChassisName(id)) vehiclePage->AddItem(kChassisCombo, name, id);
  }
  if (triggerPage) {
    if (ToolControl* c = triggerPage->Control(kKeyCombo)) c->items.clear();
    for (CQValve* valve : ValveList())
      if (valve && valve->GetName()) triggerPage->AddItem(kKeyCombo, valve->GetName(), reinterpret_cast<intptr_t>(valve));
    if (ToolControl* c = triggerPage->Control(kRegionCombo)) c->items.clear();
    for (CQAiNamedNet* region : loadedRegions())
      if (region->GetName()) triggerPage->AddItem(kRegionCombo, region->GetName(), reinterpret_cast<intptr_t>(region));
  }
  if (!keep.empty()) {
    const int at = FindItem(kAiParamVehicles, keep.c_str());
    if (at >= 0) {
      SetSelection(kAiParamVehicles, at);
      // If LoadVehicle returns early, current stays -1 and a later StoreVehicle does nothing,
      // instead of writing the old values to whatever vehicle now has that index.
      current = -1;
      LoadVehicle(at);
    }
  }
}

// The name is also the key of the vehicle's record, so vehicles with the same display name share
// one. The output is set in every case; false means that it is empty.
bool AiParamEditorVehicleName(CQVehicle* vehicle, std::string* out) {
  const char* name = vehicle ? vehicle->GetDisplayName() : nullptr;
  *out = name ? name : "";
  return !out->empty();
}

void CQAiParamEditor::followIoNets() {
  // Check 1282 is the flag: clear unloads the entry/exit nets, set loads "ionet" when none are.
  if (!ioNetsLoaded)
    InOutNetsUnload();
  else if (!InOutNetsLoaded())
    InOutNetsLoad(kIoNetName);
}

// Gives the radio index: 0 friendly, 1 enemy, 2 neutral, as the player's masks see the team. The
// range is tested before the shift, since shifting a 32-bit value by a negative count or by 32 and
// more is undefined. A team in both masks counts as friendly.
int32_t CQAiParamEditor::RadioForTeam(int32_t team) const {
  CQVehicle* player = MissionServices().PlayerVehicle();
  if (!player || team < 0 || team > 31) return 2;
  const uint32_t b = 1u << team;
  if (player->friendMask & b) return 0;
  if (player->enemyMask & b) return 1;
  return 2;
}

// Picks the lowest team of the chosen kind: with friendMask 0x06 and enemyMask 0xF8 the choices
// give 1, 3 and 0. Without a player vehicle the first two give -1 and neutral gives 0.
int32_t CQAiParamEditor::TeamForRadio(int32_t choice) const {
  CQVehicle* player = MissionServices().PlayerVehicle();
  const uint32_t friends = player ? player->friendMask : 0, enemies = player ? player->enemyMask : 0;
  if (choice == 0) return lowestTeam(friends);
  if (choice == 1) return lowestTeam(enemies);
  return lowestTeam(~(friends | enemies));
}

// Replaces the working copy with the vehicle's record and then brings the pages, the shown net and
// the combos into line. Whoever wants the old edits must call StoreVehicle first.
void CQAiParamEditor::LoadVehicle(int index) {
  if (index < 0 || index >= static_cast<int>(vehicles.size())) return;
  CQAiPilot* pilot = reinterpret_cast<CQAiPilot*>(ItemData(kAiParamVehicles, index));
  CQAiParams* live = pilot ? pilot->GetParameters() : nullptr;
  if (!live) return;
  std::string name;
  AiParamEditorVehicleName(vehicles[index], &name);
  if (!record.LoadByName(name.c_str())) {
    // A vehicle the file does not know yet gets a record made from its pilot.
    record.Reset();
    // The new record is built from the pilot's live parameters and put into the store at once, so
    // the next load by this name finds it.
    record.AssignParams(live);
    AivFileStoreRecord(name.c_str(), &record);
  }
  current = index;
  params.Assign(record);
  // Overrides belong to a single store of one vehicle; a value left over would be applied to the
  // next one.
  overrides.fill(kAiParamKeep);
  params.ToEditUnits();
  teamChoice = RadioForTeam(params.block.team);
  // With no key the Triggers page shows the default trigger, not one that may be absent from the
  // new vehicle's list.
  triggerKey.clear();
  // The values as the pages show them: a control that is never touched must
  // read back as what was loaded, whatever the printed precision.
  for (auto& page : pages) {
    page->UpdateData(false);
    page->UpdateData(true);
  }
  // Taken after the pages have been read back, so both sides of the later comparison carry the
  // same rounding. If a control prints 12.3456 as 12.35, params and loaded both hold 12.35, and
  // keepUnedited restores 12.3456 from the record.
  loaded.Assign(params);

  // The net of the previous vehicle is closed before the new one is shown, and it stays closed
  // when "Show net" is off.
  host.CloseEditor();
  if (showNet) host.ShowNet(CQNodeNetwork::FindById(params.block.netId));
  followIoNets();
  if (CQAiParamPage* page = Page(166)) {
    CQNodeNetwork* net = CQNodeNetwork::FindById(params.block.netId);
    page->SetSelection(kNetCombo, net && net->GetName() ? page->FindItem(kNetCombo, net->GetName()) : -1);
    if (ToolControl* c = page->Control(kConfigCombo)) c->items.clear();
    CQTrov* trov = vehicles[index]->AsTrov();
    CQTrovConfigStore* store = trov && trov->data ? trov->data->GetConfigStore() : nullptr;
    for (int i = 0; store && i < store->Count(); ++i) {
      const CQTrovConfig* config = store->At(i);
      // Configs with bit 0 of their first flag byte set are left out, so positions in the combo
      // and in the store can differ. The store index is therefore kept as the item data and
      // searched for below.
      if (config && !(config->flags[0] & 1)) page->AddItem(kConfigCombo, config->Name(), i);
    }
    int configAt = -1;
    if (ToolControl* c = page->Control(kConfigCombo))
      for (size_t i = 0; i < c->items.size(); ++i)
        if (c->items[i].data == params.block.p10Value2) configAt = static_cast<int>(i);
    page->SetSelection(kConfigCombo, configAt);
    int chassisAt = -1;
    if (ToolControl* c = page->Control(kChassisCombo))
      for (size_t i = 0; i < c->items.size(); ++i)
        if (c->items[i].data == params.block.chassisId) chassisAt = static_cast<int>(i);
    page->SetSelection(kChassisCombo, chassisAt);
  }
  // The visible pages are filled last, once the params and the combo lists they show belong to the
  // new vehicle.
  for (auto& page : pages)
    if (page->Showing()) page->UpdateData(false);
}

// Writes in two stages: first the record under the vehicle's name, then the live pilot with the
// overrides laid over it. Either stage is skipped when it would change nothing.
void CQAiParamEditor::StoreVehicle(int index) {
  if (index < 0 || index >= static_cast<int>(vehicles.size())) return;
  CQAiPilot* pilot = reinterpret_cast<CQAiPilot*>(ItemData(kAiParamVehicles, index));
  CQAiParams* live = pilot ? pilot->GetParameters() : nullptr;
  if (!live) return;
  // A visible page whose values cannot be read stops the store here, before the record or the
  // pilot has been touched. Hidden pages were already saved when they were left.
  for (auto& page : pages)
    if (page->Showing() && !page->UpdateData(true)) return;
  std::string name;
  AiParamEditorVehicleName(vehicles[index], &name);

  // The record is read again so that the comparison and the restored words use what the store
  // holds now.
  CQAivRecord stored;
  const bool known = stored.LoadByName(name.c_str()) != nullptr;
  // The conversion is done on a copy, because params has to stay in editing units for the open
  // pages.
  CQAiParams copy(params);
  copy.ToInternalUnits();
  if (known) keepUnedited(params, loaded, stored, &copy);
  if (!known || !sameParams(copy, stored)) {
    record.AssignParams(&copy);
    AivFileStoreRecord(name.c_str(), &record);
    // The stored values become the new baseline; against the old one, a value set back to its
    // earlier figure would look unedited and be replaced by the newer stored word.
    loaded.Assign(params);
  }

  // The entries stand in the order of the overrides array: 0 may leave, 1 on aim, 2 on hit, 3 on
  // time.
  int32_t CQAiParamBlock::*const words[kAiParamOverrides] = {&CQAiParamBlock::mayLeaveNet, &CQAiParamBlock::scanOnAim,
                                                            &CQAiParamBlock::scanOnHit, &CQAiParamBlock::scanOnTime};
  // This comes after the record is written, so an override reaches the pilot and not the record.
  // Keep takes the pilot's current value, not the record's: with 0 in the record and 1 in the
  // pilot, the pilot stays at 1.
  for (int i = 0; i < kAiParamOverrides; ++i)
    copy.block.*words[i] = overrides[i] != kAiParamKeep ? overrides[i] : live->block.*words[i];
  overrides.fill(kAiParamKeep);
  for (auto& page : pages)
    if (page->Showing()) page->UpdateData(false);

  // When the pilot already has these values, its team masks are left alone as well.
  if (sameParams(copy, *live)) return;
  live->Assign(copy);
  const int32_t t = copy.block.team;
  if (t < 0 || t > 31) return;  // no team: the masks stay
  const uint32_t own = 1u << t;
  CQVehicle* vehicle = vehicles[index];
  // Team 3 gives own = 0x08, friends 0x08 and enemies 0xFFFFFFF6. Bit 0 is kept out of both
  // relations, so team 0 is no enemy of the vehicle, and a vehicle of team 0 gets an empty friend
  // mask.
  vehicle->teamMask = own;
  vehicle->friendMask = own & ~1u;
  vehicle->enemyMask = ~(own | 1u);
  teamRelationsCurrent = false;
}

// Returns the selected key's trigger inside params, or defaultTrigger, which is not part of params
// and so is not stored. Fetch the pointer again after ChooseKey, which can add to the list.
CQAiTrigger* CQAiParamEditor::CurrentTrigger() {
  CQAiTrigger* t = triggerKey.empty() ? nullptr : params.triggers.FindByValveName(triggerKey.c_str());
  return t ? t : &defaultTrigger;
}

void CQAiParamEditor::ChooseKey(const char* typed) {
  CQAiParamPage* page = Page(172);
  // The fields on screen still belong to the previous trigger, so they are saved before triggerKey
  // changes.
  if (page && page->Showing()) page->UpdateData(true);
  const std::string name = typed ? typed : "";
  const bool listed = page && page->FindItem(kKeyCombo, name.c_str()) >= 0;
  if (listed) {
    triggerKey = name;
  } else if (name == "0" || name.empty()) {
    // An empty text or "0" selects no trigger; existing triggers stay in the list.
    triggerKey.clear();
  } else if (!typedNameOk(name)) {
    notice("A valve name is 1 to 63 characters, without quotes or control characters.");
    triggerKey.clear();
  } else {
    // A valid new name creates the valve, and the combo is then refilled so that FindItem below
    // can select it.
    CQValve::GetOrCreate(name.c_str());
    triggerKey = name;
    if (page) {
      if (ToolControl* c = page->Control(kKeyCombo)) c->items.clear();
      for (CQValve* valve : ValveList())
        if (valve && valve->GetName()) page->AddItem(kKeyCombo, valve->GetName(), reinterpret_cast<intptr_t>(valve));
    }
  }
  // Selecting a key is enough to add a trigger for it, even if no field is edited afterwards.
  if (!triggerKey.empty() && !params.triggers.FindByValveName(triggerKey.c_str())) {
    params.triggers.AddForValve(triggerKey.c_str());
    // The new trigger's ranges into editing units, like the rest.
    CQAiTrigger& made = params.triggers.items.back();
    // The new trigger is converted alone in a temporary set. Calling ToEditUnits on params would
    // convert the values that are already in editing units a second time.
    CQAiParams one;
    one.triggers.items.push_back(made);
    one.ToEditUnits();
    made = one.triggers.items.front();
  }
  if (page) {
    page->SetSelection(kKeyCombo, triggerKey.empty() ? -1 : page->FindItem(kKeyCombo, triggerKey.c_str()));
    if (triggerKey.empty())
      if (ToolControl* c = page->Control(kKeyCombo)) c->text.clear();
    if (page->Showing()) page->UpdateData(false);
  }
}

// Sets the region of the current trigger. A listed name is looked up; another valid one is
// requested with AiNamedNetGet and the combo refilled. An empty text, "0" or an unacceptable name
// leaves the trigger without a region.
void CQAiParamEditor::ChooseRegion(const char* typed) {
  CQAiParamPage* page = Page(172);
  const std::string name = typed ? typed : "";
  CQAiNamedNet* region = nullptr;
  const bool listed = page && page->FindItem(kRegionCombo, name.c_str()) >= 0;
  if (listed) {
    region = AiNamedNetFind(name.c_str());
  } else if (name != "0" && !name.empty()) {
    if (typedNameOk(name)) region = AiNamedNetGet(name.c_str());
    if (page) {
      if (ToolControl* c = page->Control(kRegionCombo)) c->items.clear();
      for (CQAiNamedNet* r : loadedRegions())
        if (r->GetName()) page->AddItem(kRegionCombo, r->GetName(), reinterpret_cast<intptr_t>(r));
    }
  }
  CQAiTrigger* t = CurrentTrigger();
  t->region = region;
  if (page) {
    const int at = region && region->GetName() ? page->FindItem(kRegionCombo, region->GetName()) : -1;
    // A region that the combo cannot show is taken off the trigger again, so the screen and the
    // data agree.
    if (at < 0) t->region = nullptr;
    page->SetSelection(kRegionCombo, at);
    if (at < 0)
      if (ToolControl* c = page->Control(kRegionCombo)) c->text.clear();
  }
}

// Handles the controls that affect more than their own field. Those that compute a new value first
// save the page and then overwrite the field, since saving afterwards would bring back the old
// text.
void CQAiParamEditor::PageCommand(CQAiParamPage* page, int32_t id, int32_t code) {
  switch (page->pageId) {
    case 168:
      if (id == kAiParamAttackTab && code == kToolSelChange) SelectPage(kAiParamAttackTab, page->GetSelection(id));
      return;
    case 172:
      // Both events are needed: choosing from the list sends a selection change, while a typed
      // name is complete only when the control loses focus.
      if (id == kKeyCombo && (code == kToolSelChange || code == kToolKillFocus)) ChooseKey(page->GetText(kKeyCombo));
      if (id == kRegionCombo && (code == kToolSelChange || code == kToolKillFocus))
        ChooseRegion(page->GetText(kRegionCombo));
      return;
    case 166:
      break;
    default:
      return;
  }
  CQAiParamBlock& b = params.block;
  // The reverse of the radio case below: the typed team number decides which radio is shown.
  if (id == kTeam && code == kToolKillFocus) {
    if (!page->UpdateData(true)) return;
    teamChoice = RadioForTeam(b.team);
    page->UpdateData(false);
  } else if ((id == kFriendly || id == kEnemy || id == kNeutral) && code == kToolClicked) {
    const int32_t choice = id - kFriendly;
    // Clicking the choice already in force must not replace the team. With friendMask 0x06 and
    // team 2, another click on Friendly would otherwise turn it into team 1.
    if (choice == teamChoice) return;
    page->UpdateData(true);
    // Set after the save, because UpdateData(true) also writes teamChoice and b.team from the
    // controls.
    teamChoice = choice;
    b.team = TeamForRadio(choice);
    page->UpdateData(false);
  } else if (id == kNetCombo && code == kToolSelChange) {
    const int at = page->GetSelection(kNetCombo);
    if (at < 0) return;
    page->UpdateData(true);
    // The id from the combo goes in after the save, which reads the old number from the net edit;
    // the refill at the end then shows the new one.
    b.netId = static_cast<int32_t>(page->ItemData(kNetCombo, at));
    if (showNet)
      host.ShowNet(CQNodeNetwork::FindById(b.netId));
    else
      host.CloseEditor();
    page->UpdateData(false);
  } else if (id == kConfigCombo && code == kToolSelChange) {
    const int at = page->GetSelection(kConfigCombo);
    // The data is the index in the config store. No edit control shows this word, so the page
    // needs no exchange.
    if (at >= 0) b.p10Value2 = static_cast<int32_t>(page->ItemData(kConfigCombo, at));
  } else if (id == kChassisCombo && code == kToolSelChange) {
    const int at = page->GetSelection(kChassisCombo);
    if (at >= 0) b.chassisId = static_cast<int32_t>(page->ItemData(kChassisCombo, at));
  } else if (id == kNetDialog && code == kToolClicked) {
    if (CQNetEditor* e = host.editor; e && e->net) e->net->ShowDialog();
  } else if (id == kPlace && code == kToolClicked) {
    // Place acts on the vehicle at once without storing a record. A program is set only if the net
    // id leads to an AI network that has one; otherwise the pilot keeps its own.
    if (current < 0 || current >= static_cast<int32_t>(vehicles.size())) return;
    page->UpdateData(true);
    CQVehicle* vehicle = vehicles[current];
    CQAiPilot* pilot = pilotOf(vehicle);
    auto* network = dynamic_cast<CQAiNetwork*>(CQNodeNetwork::FindById(b.netId));
    if (pilot && network && network->GetProgram()) pilot->SetProgram(network->GetProgram());
    const QVec3 at{b.startPosition[0], b.startPosition[1], b.startPosition[2]};
    // The edited heading is in degrees and is turned into radians here: 90 * 0.01745 gives about
    // 1.5708.
    vehicle->SetPlacement(&at, b.heading * 0.0174532925199f);
  } else if (id == kShowNet && code == kToolClicked) {
    page->UpdateData(true);
    if (showNet)
      host.ShowNet(CQNodeNetwork::FindById(b.netId));
    else
      host.CloseEditor();
  } else if (id == kIoNets && code == kToolClicked) {
    page->UpdateData(true);
    followIoNets();
  }
}

void CQAiParamEditor::OnCommand(int32_t id, int32_t code) {
  if (id == kAiParamVehicles && code == kToolSelChange) {
    // The combo already shows the new vehicle at this point, so the old one is stored through
    // current, which LoadVehicle changes afterwards.
    StoreVehicle(current);
    LoadVehicle(GetSelection(kAiParamVehicles));
  } else if (id == kAiParamApply && code == kToolClicked) {
    StoreVehicle(current);
  } else if (id == kAiParamMainTab && code == kToolSelChange) {
    SelectPage(kAiParamMainTab, GetSelection(kAiParamMainTab));
  } else if (id == kAiParamPause && code == kToolClicked) {
    pause = GetCheck(kAiParamPause);
    if (gPause) gPause(pause != 0);
  } else if (id == kAiParamRefresh && code == kToolClicked) {
    Refresh();
  } else {
    CQToolDialog::OnCommand(id, code);
  }
}

void CQAiParamEditor::OnOK() {
  StoreVehicle(current);
  DestroyWindow();
}

// Closes what the editor opened: its pages, the net editor and the pause. The pause hook is called
// with false even if Pause was not ticked, so closing the window does not leave the game held.
void CQAiParamEditor::OnDestroy() {
  for (auto& page : pages)
    if (page->Showing()) page->DestroyWindow();
  host.CloseEditor();
  if (gPause) gPause(false);
  // When the window closes itself, the object is still running its own code, so it is only parked.
  // AiParamEditorClose and a failed open clear gEditor first, and those editors are deleted
  // directly.
  if (gEditor == this) {
    gEditor = nullptr;
    gClosed = this;
  }
}

// Returns the open editor if there is one. Otherwise the parked one is freed first, then a new one
// is made; null means that its window could not be created.
CQAiParamEditor* AiParamEditorOpen() {
  if (gEditor) return gEditor;
  dropClosed();
  auto* editor = new CQAiParamEditor();
  // Set before Create so that AiParamEditorCurrent already finds the editor while its window is
  // being set up.
  gEditor = editor;
  if (!editor->Create()) {
    gEditor = nullptr;
    delete editor;
    return nullptr;
  }
  return editor;
}

CQAiParamEditor* AiParamEditorCurrent() { return gEditor; }

// Deletes the open editor and a parked one, so pointers from AiParamEditorOpen are invalid
// afterwards. Calling it with no editor is harmless.
void AiParamEditorClose() {
  CQAiParamEditor* editor = gEditor;
  gEditor = nullptr;
  delete editor;
  dropClosed();
}

// Returns the previous hook so that the caller can put it back; null selects gamePause.
AiParamPauseHook AiParamEditorSetPauseHook(AiParamPauseHook hook) {
  AiParamPauseHook old = gPause;
  gPause = hook ? hook : gamePause;
  return old;
}
