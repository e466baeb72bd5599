// The pocket commander: orders by key and the command screen.
#include "TrovPocket.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "AiPilot.h"
#include "CameraManager.h"
#include "HudRoot.h"
#include "HudState.h"
#include "Trov.h"
#include "CmdTarget.h"
#include "Mission.h"
#include "Vehicle.h"
#include "Waynet.h"
#include "gcls.h"
#include "gmod.h"
#include "qerr.h"
#include "qent.h"
#include "qimg.h"
#include "qin.h"
#include "qtwod.h"
#include "qloc.h"
#include "qsnd.h"
#include "qvid.h"

namespace {

// The menu column starts kMenuRight pixels in from the right edge: PocketCommanderAction passes
// ScreenWidth() - 140, so with a width of 640 the rows begin at x = 500, and y = 95.
constexpr int32_t kMenuRight = 140;
constexpr int32_t kMenuTop = 95;
// Updates counted down between the choice of an order and leaving the command screen; see the
// state machine in CQPocketController::Update.
constexpr int kClosingFrames = 3;
constexpr int kCommandCamera = 5;
constexpr const char* kMenuFont = "pocket_menu_grey";
constexpr const char* kMarkerNode = "cmd_target.flt";
constexpr int32_t kTargetTextMessage = 2205;
// Runs parallel to sounds[]: Start looks up entry i here and stores it in sounds[i], and PlaySound
// searches by the same index. Since sounds[] is sized from this table, a name added here needs no
// other change.
constexpr const char* kSoundNames[] = {"sure_sir", "right_away", "solong", "noway",
                                       "cannot",   "pckt_select", "pckt_rollover"};

CQPocketWorld defaultWorld;
// Stays non-null, because PocketSetWorld turns null into defaultWorld; PocketWorld() can therefore
// dereference it unchecked.
CQPocketWorld* world = &defaultWorld;
// The open screen's controller, or null. The constructor sets it and the destructor puts back the
// one before it. The key handler and the drawing function get no controller passed in and reach
// the screen through this pointer.
CQPocketController* openController = nullptr;
QSound* sounds[std::size(kSoundNames)] = {};

// The order rows: command, text message, action type.
struct OrderRow {
  int32_t command;
  int32_t message;
  int32_t type;
};
// The menu shows its order rows in this sequence. kPocketProgram has no row, so it can be given by
// command (PocketActionOfCommand) but not clicked.
constexpr OrderRow kOrderRows[] = {
    {kCmdDirectAttack, 2195, kPocketAttack}, {kCmdDirectDefend, 2196, kPocketDefend},
    {kCmdDirectFollow, 2142, kPocketFollow}, {kCmdDirectPause, 2143, kPocketHold},
    {kCmdDirectRefit, 2197, kPocketRepair},
};

const OrderRow* rowOf(int32_t type) {
  for (const OrderRow& r : kOrderRows)
    if (r.type == type) return &r;
  return nullptr;
}

// Returns an empty string when there is no command map, the command is unbound or the key has no
// name. The result is a std::string because the name may lie in the local buffer.
std::string keyNameOf(int32_t command) {
  CQCmdMap* map = qInGetCmdMap();
  const int32_t key = map ? map->GetKey(command) : 0;
  if (key <= 0) return "";
  char buffer[64] = {};
  const char* name = map->GetKeyDisplayName(key, buffer, sizeof buffer);
  return name ? name : "";
}

// The key is right-aligned in three columns so that the names line up: key "F" with text "Hold"
// gives "  F Hold". A longer key name pushes the text to the right, and anything past 159
// characters is cut.
std::string rowLabel(const std::string& key, const char* text) {
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, "%3s %s", key.c_str(), text ? text : "");
  return buffer;
}

const char* textOf(int32_t message, const char* fallback) {
  const char* t = qLocText(message);
  return t && *t ? t : fallback;
}

// A null target returns before the marker comparison; otherwise a null marker would equal it and
// count as a marker. Enemy and friendly are tested separately against the commander's masks, so a
// target can be both or neither.
QPocketTargetKind kindOf(CQTargetable* commander, CQTargetable* target, CQTargetable* marker) {
  QPocketTargetKind k;
  if (!target) return k;
  k.exists = true;
  k.marker = target == marker;
  if (commander) {
    k.enemy = (target->teamMask & commander->enemyMask) != 0;
    k.friendly = (target->teamMask & commander->friendMask) != 0;
  }
  return k;
}

// The pilot of a unit, when an AI pilot drives it.
CQAiPilot* pilotOf(CQTargetable* unit) {
  // Null for no unit, a unit that is no vehicle, a vehicle without a controller, or one that
  // something other than an AI pilot drives. PocketIssueOrder refuses a null pilot.
  CQVehicle* vehicle = unit ? unit->AsVehicle() : nullptr;
  CQController* c = vehicle ? vehicle->GetController() : nullptr;
  return c ? c->AsAiPilot() : nullptr;
}

// The select keys reach the open screen.
void selectHandler(int32_t command) {
  // Handlers in the command map are plain functions that receive just the command number, hence
  // the detour through openController.
  if (openController) openController->HandleCommand(command);
}

// The HUD of the Trov the camera follows; the others have none on screen.
CQHud* hudOf(CQVehicle* vehicle) {
  CQTrov* trov = vehicle ? vehicle->AsTrov() : nullptr;
  return trov && vehicle == CameraFollowedVehicle() ? TrovGetHud(trov) : nullptr;
}

// The targetable object whose node is the hit node or one above it.
CQTargetable* ownerOf(gwNode* hit, const std::vector<CQTargetable*>& objects) {
  // The outer loop climbs through first parents, so the nearest owner above the hit wins over one
  // further up, whatever the order of the objects.
  for (gwNode* n = hit; n; n = n->parentCount >= 1 && n->parents ? n->parents[0] : nullptr)
    for (CQTargetable* t : objects)
      if (t && t->GetNode() == n) return t;
  return nullptr;
}

constexpr QPocketColour kYellow{255, 255, 0};

// Looks the address up without reading through t, which is why it can be asked about a marker that
// the mission may already have deleted.
bool stillNamed(CQNamedTarget* t) {
  const std::vector<CQNamedTarget*>& all = NamedTargets();
  return t && std::find(all.begin(), all.end(), t) != all.end();
}

}  // namespace

// ---- the pilots' own markers ----

bool AiPilotHasCommandMarker(const CQAiPilot* pilot) { return pilot && pilot->commandMarker; }
CQCmdTarget* AiPilotCommandMarker(const CQAiPilot* pilot) { return pilot ? pilot->commandMarker : nullptr; }

// Replaces a marker the pilot already has. The new one starts with flag 0 and stays hidden until
// PocketIssueOrder places and shows it.
void AiPilotCreateCommandMarker(CQAiPilot* pilot) {
  if (!pilot) return;
  AiPilotDeleteCommandMarker(pilot);
  pilot->commandMarker = new CQCmdTarget();
  pilot->commandMarker->flag = 0;
}

void AiPilotDeleteCommandMarker(CQAiPilot* pilot) {
  if (!pilot || !pilot->commandMarker) return;
  CQCmdTarget* marker = pilot->commandMarker;
  // Cleared before the delete and also when the marker is already gone, so the pilot is not left
  // with a dangling pointer in either case.
  pilot->commandMarker = nullptr;
  // The mission's named targets may already be freed with it.
  if (stillNamed(marker)) delete marker;
}

// ---- the world ----

void CQPocketWorld::PlaySound(const char* name) {
  // A name outside the table, or a sound that Start did not find, plays nothing.
  for (size_t i = 0; i < std::size(kSoundNames); ++i)
    if (sounds[i] && std::string(kSoundNames[i]) == name) qSndPlay(sounds[i], 1.0f);
}
int CQPocketWorld::ActiveFieldBases() { return MfbCommanderCountAvailable(); }
int CQPocketWorld::ScreenWidth() { return 640; }
void CQPocketWorld::ShowMarker(CQTargetable* marker, bool show) {
  if (!marker) return;
  // The flag and the node's active state change together. A marker may have no node, in which case
  // just the flag changes; the flag is what the unit searches test.
  marker->flag = show ? 1 : 0;
  if (gwNode* node = marker->GetNode()) gwNodeSetActive(node, show ? 1 : 0);
}
void CQPocketWorld::MoveMarker(CQTargetable* marker, const QVec3& p) {
  if (gwNode* node = marker ? marker->GetNode() : nullptr) gwObject3DTranslate(node, p.x, p.y, p.z);
}
// Writes out only when it returns true, so callers must check the answer before they use the
// position.
bool CQPocketWorld::MarkerPosition(CQTargetable* marker, QVec3* out) {
  const float* p = marker ? marker->GetTargetableWorldPosition() : nullptr;
  if (!p || !out) return false;
  *out = {p[0], p[1], p[2]};
  return true;
}
void CQPocketWorld::EnterScreen(CQVehicle* vehicle, bool on) {
  // The green filter, the command camera and the HUD without its side panels.
  static int savedCamera = -1;
  if (CQCameraManager* cameras = CameraManager()) {
    cameras->SetOverlay(on ? 1 : 0);
    if (on) {
      // Read before the command camera is selected, or it would name that camera instead of the
      // one to return to. It stays at -1 when no camera is current, and leaving then keeps the
      // command camera's selection untouched. The variable is static because entering and leaving
      // are separate calls.
      savedCamera = cameras->current ? cameras->current->id : -1;
      cameras->SelectCamera(kCommandCamera);
    } else if (savedCamera >= 0) {
      cameras->SelectCamera(savedCamera);
    }
  }
  CQTrov* trov = vehicle ? vehicle->AsTrov() : nullptr;
  if (trov && vehicle == CameraFollowedVehicle())
    if (CQHud* hud = TrovGetHud(trov)) {
      hud->ShowPanels(!on);
      hud->SetCommandScreen(on);
    }
}
// The nav point's address serves as its identity: FollowPlayerTarget compares it with the last one
// to notice a change. On false none of the outputs is written; on true, named can still be null,
// and the bare position is then the target.
bool CQPocketWorld::CurrentNav(const void** id, QVec3* position, CQTargetable** named) {
  CQWaynet* waynet = MissionGetWaynet();
  CQNavPoint* nav = waynet ? waynet->CurrentNav() : nullptr;
  if (!nav) return false;
  *id = nav;
  *position = nav->position;
  *named = nav->label ? FindTargetableByName(nav->label) : nullptr;
  return true;
}
bool CQPocketWorld::FireDown() { return IsFireCommandDown(); }
// Tries three sources in turn. Without a HUD the vehicle's own reticule point is used and no
// object is reported. With the large map up, the reticle is converted from map to world.
// Otherwise, or when that conversion fails, the HUD's aim hit decides. True with a null object
// means a point on the ground.
bool CQPocketWorld::PickUnderReticle(CQVehicle* vehicle, CQTargetable** object, QVec3* point) {
  *object = nullptr;
  CQHud* hud = hudOf(vehicle);
  if (!hud) return vehicle && vehicle->GetReticulePoint(point) != nullptr;
  int32_t x = 0, y = 0;
  if (hud->LargeMapShown() && hud->ReticlePosition(&x, &y) && hud->radar.map->MapToWorld(x, y, point)) {
    // Units are tried before the ground, so a click within a unit's bracket picks the unit and not
    // the terrain below it.
    if (CQTargetable* unit = PocketUnitUnderPoint(vehicle, x, y, Candidates())) {
      *object = unit;
      return MarkerPosition(unit, point);
    }
    // The ground under the map point.
    point->y = 1000.0f;
    float ground = 0.0f;
    // Without ground here the pick fails while point->y still holds 1000, so the point means
    // nothing after a false return.
    if (!AiWorld().GroundHeight(*point, &ground)) return false;
    point->y = ground;
    return true;
  }
  // A hit on a node that belongs to no candidate, such as terrain, still succeeds: ownerOf gives
  // null and the caller treats the hit as a ground point.
  const HudAimHit* aim = hud->ReticleAim();
  if (!aim || !aim->node) return false;
  *point = aim->point;
  *object = ownerOf(aim->node, Candidates());
  return true;
}
// Gives map coordinates while the large map is shown and projected screen coordinates otherwise.
// Marks and map picks both use it, so a click is measured against the place where the bracket was
// drawn. The projection reports success as 0, and its fractions are dropped.
bool CQPocketWorld::ScreenPoint(CQVehicle* vehicle, const QVec3& p, int32_t* x, int32_t* y) {
  CQHud* hud = hudOf(vehicle);
  if (hud && hud->LargeMapShown()) return hud->radar.map->WorldToMap(p, x, y);
  QVec3 screen{0.0f, 0.0f, 0.0f};
  if (gModProjectPoint(&p, &screen) != 0) return false;
  *x = static_cast<int32_t>(screen.x);
  *y = static_cast<int32_t>(screen.y);
  return true;
}
// Built anew on each call, with pointers it does not own. InterfaceC returns void*, and a cast
// from void* adjusts nothing, so the address it hands out must be that of the CQTargetable part
// itself.
std::vector<CQTargetable*> CQPocketWorld::Candidates() {
  std::vector<CQTargetable*> out;
  for (CQEntity* e : qEntList().Entities())
    if (void* t = e ? e->InterfaceC() : nullptr) out.push_back(static_cast<CQTargetable*>(t));
  return out;
}

CQPocketWorld& PocketWorld() { return *world; }
// The caller keeps ownership of w and must leave it alive until another world is set; null brings
// back the default.
void PocketSetWorld(CQPocketWorld* w) { world = w ? w : &defaultWorld; }

// Distance is the larger of the horizontal and vertical offsets, which makes the hit area a square
// like the bracket. A unit 3 pixels across and 7 down is at distance 7. Starting from kHalf + 1
// lets in distances up to and including kHalf, and on a tie the earlier object stays.
CQTargetable* PocketUnitUnderPoint(CQVehicle* commander, int32_t x, int32_t y,
                                   const std::vector<CQTargetable*>& objects) {
  CQPocketWorld& w = PocketWorld();
  CQTargetable* best = nullptr;
  int32_t nearest = CQPocketMark::kHalf + 1;
  for (CQTargetable* t : objects) {
    if (!t || t == commander || !t->flag || !t->AsVehicle()) continue;
    QVec3 at{0.0f, 0.0f, 0.0f};
    int32_t mx = 0, my = 0;
    if (!w.MarkerPosition(t, &at) || !w.ScreenPoint(commander, at, &mx, &my)) continue;
    const int32_t d = std::max(std::abs(mx - x), std::abs(my - y));
    if (d < nearest) {
      nearest = d;
      best = t;
    }
  }
  return best;
}

// ---- rows ----

CQPocketMark::CQPocketMark() {
  // The lines keep a pointer to this object's screen member, so a mark must stay at its address.
  // The menu holds marks through unique_ptr for that: when its vector grows, the pointers move and
  // the marks do not.
  for (auto& line : lines) {
    line = std::make_unique<CQTwoDLine>(0, 0, 0, 0, 0);
    line->clipped = 1;
    line->clipRect = &screen;
  }
}
CQPocketMark::~CQPocketMark() = default;

void CQPocketMark::Clip() {
  const QVidRect* s = qVidGetScreenRect();
  // The clip rectangle's last column and row are inclusive: a screen rect of 0 to 640 becomes 0 to
  // 639. Without a screen rect the previous clip is kept.
  if (s) screen = QVidRect{s->left, s->top, s->right - 1, s->bottom - 1};
}

void CQPocketMark::DrawBracket(int32_t x, int32_t y, const QPocketColour& c) {
  Clip();
  const uint16_t colour = qVidPackColor(c.r, c.g, c.b);
  // Three segments for the left bracket and three for the right: upright sides 2 * kHalf long at x
  // - kHalf and x + kHalf, with arms of kArm pointing inward at top and bottom.
  const int32_t ends[6][4] = {
      {x - kHalf, y - kHalf, x - kHalf + kArm, y - kHalf}, {x - kHalf, y - kHalf, x - kHalf, y + kHalf},
      {x - kHalf, y + kHalf, x - kHalf + kArm, y + kHalf}, {x + kHalf, y - kHalf, x + kHalf - kArm, y - kHalf},
      {x + kHalf, y - kHalf, x + kHalf, y + kHalf},        {x + kHalf, y + kHalf, x + kHalf - kArm, y + kHalf}};
  for (int i = 0; i < 6; ++i) {
    lines[i]->colour = colour;
    lines[i]->SetEndpoints(ends[i][0], ends[i][1], ends[i][2], ends[i][3]);
    lines[i]->Draw();
  }
}

// Borrows the first two of the bracket's six lines. Both drawing methods set colour and endpoints
// before drawing, so one mark can change between bracket and cross from frame to frame, as the
// target's mark does.
void CQPocketMark::DrawCross(int32_t x, int32_t y, const QPocketColour& c) {
  Clip();
  const uint16_t colour = qVidPackColor(c.r, c.g, c.b);
  lines[0]->colour = lines[1]->colour = colour;
  lines[0]->SetEndpoints(x - kArm, y, x + kArm, y);
  lines[1]->SetEndpoints(x, y - kArm, x, y + kArm);
  lines[0]->Draw();
  lines[1]->Draw();
}

CQPocketItem::CQPocketItem() = default;
CQPocketItem::~CQPocketItem() = default;

void CQPocketItem::Draw(const QPocketColour& c) {
  // The text object is made at the first draw, so rows can be built and tested for clicks before
  // any font is looked up. If the font is missing, the text keeps the one it was made with.
  if (!text) {
    text = std::make_unique<CQTwoDText>("", x, y);
    if (CQWinFont* font = qImgWinFontFind(kMenuFont)) text->SetFontRecord(font);
  }
  // Red goes in the lowest byte, then green, then blue: yellow {255, 255, 0} becomes 0x00FFFF.
  const uint32_t rgb = static_cast<uint32_t>(c.r) | static_cast<uint32_t>(c.g) << 8 | static_cast<uint32_t>(c.b) << 16;
  text->SetColours(rgb, rgb);
  text->SetPosition(x, y);
  text->SetText(label.c_str());
  text->Draw();
}

QPocketColour CQPocketItem::ColourOf(uint32_t state) {
  // The lowest three bits choose the colour and higher ones are ignored, so 12 counts as 4 and is
  // green. Values 0 to 3, which lack the 4 bit, share one grey.
  switch (state & 7u) {
    case 4:
      return {0, 255, 0};
    case 5:
      return {128, 128, 0};
    case 6:
      return {255, 255, 0};
    case 7:
      return {255, 0, 0};
    default:
      return {190, 190, 190};
  }
}

CQPocketUnitItem::CQPocketUnitItem(CQTargetable* unit, const char* keyName) : unit(unit) {
  label = rowLabel(keyName ? keyName : "", unit ? unit->GetDisplayName() : "");
  // Set once here, because Evaluate enables and disables order rows only.
  state = kEnabled;
}

CQPocketOrderItem::CQPocketOrderItem(int32_t type, const char* keyName, const char* text) : type(type) {
  label = rowLabel(keyName ? keyName : "", text);
}

// Attack and defend both accept the ground marker, since PocketIssueOrder turns an attack on it
// into a defence. Example: with two units selected and a target that is just an enemy, attack,
// follow and hold are enabled; defend is not, and repair is not because it wants exactly one unit
// and a field base.
bool PocketOrderEnabled(int32_t type, int selected, const QPocketTargetKind& t, int activeFieldBases) {
  switch (type) {
    case kPocketAttack:
      return selected > 0 && t.exists && (t.marker || t.enemy);
    case kPocketDefend:
      return selected > 0 && t.exists && (t.marker || t.friendly);
    case kPocketFollow:
    case kPocketHold:
      return selected > 0;
    case kPocketRepair:
      return selected == 1 && activeFieldBases > 0;
    default:
      return false;
  }
}

// The caller owns the returned row. Null for a type without an entry in kOrderRows.
CQPocketOrderItem* PocketItemCreate(int32_t type, CQPocketMenu*, int32_t x, int32_t y) {
  const OrderRow* row = rowOf(type);
  if (!row) return nullptr;
  auto* item = new CQPocketOrderItem(type, keyNameOf(row->command).c_str(), textOf(row->message, ""));
  item->x = x;
  item->y = y;
  return item;
}

// ---- the menu ----

void CQPocketMenu::SetTargetLabel(const char* name) {
  // Row 0 exists only after Build, so a label set earlier is dropped. A null name falls back to
  // the localized text, and an empty one of those to "Target".
  if (rows.empty()) return;
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, "   %s", name ? name : textOf(kTargetTextMessage, "Target"));
  rows[0]->label = buffer;
}

void CQPocketMenu::Build(CQTargetable* commander, const std::vector<CQTargetable*>& candidates) {
  rows.clear();
  // Selection lives in the rows just cleared, so the count has to restart with them.
  selected = 0;
  int32_t rowY = y;
  auto label = std::make_unique<CQPocketItem>();
  label->label = "   target";
  label->x = x;
  label->y = rowY;
  rows.push_back(std::move(label));
  CQCmdMap* map = qInGetCmdMap();
  int units = 0;
  for (CQTargetable* t : candidates) {
    if (!t || t == commander || !t->flag) continue;
    // Both bits must be set: flags of 0x08 are skipped, 0x1C passes.
    if ((t->targetFlags & 0x18) != 0x18) continue;
    // Asks whether the unit counts the commander as a friend, the reverse of the test in kindOf.
    // Without a commander no unit gets a row.
    if (!commander || !(commander->teamMask & t->friendMask)) continue;
    if (!t->GetDisplayName()) continue;
    std::string key;
    // Units beyond the select keys still get a row, which can be clicked but shows no key.
    if (units < kPocketSelectKeys) {
      const int32_t command = kCmdSelectFirstUnit + units;
      // Defined only when the command has no key yet, so an existing binding is kept. The unit
      // with index 3 uses text 2110 and passes 5. This has to come before keyNameOf, which reads
      // the binding for the label.
      if (map && map->GetKey(command) <= 0)
        map->Define(command, textOf(2107 + units, ""), 2 + units, 0, 0, 0);
      if (map) map->SetHandler(command, selectHandler);
      key = keyNameOf(command);
    }
    rowY += kRowStep;
    auto row = std::make_unique<CQPocketUnitItem>(t, key.c_str());
    row->x = x;
    row->y = rowY;
    rows.push_back(std::move(row));
    ++units;
  }
  reservedUnits = std::max(units, kReservedUnits);
  // Rows 1 to firstOrder - 1 are unit rows. DrawMarks and SelectedUnits cast them without a check
  // on the strength of this, so another kind of row must not be put among them.
  firstOrder = rows.size();
  rowY = y + kRowStep * (1 + reservedUnits);
  for (const OrderRow& r : kOrderRows) {
    rowY += kRowStep;
    if (CQPocketOrderItem* item = PocketItemCreate(r.type, this, x, rowY)) rows.emplace_back(item);
  }
}

// Order rows depend on the selection count, the target and the marker, so this has to run again
// after a change to one of them; Attach, SetTarget and a unit click do so.
void CQPocketMenu::Evaluate(CQTargetable* commander, CQTargetable* target, CQTargetable* marker) {
  const QPocketTargetKind kind = kindOf(commander, target, marker);
  const int bases = PocketWorld().ActiveFieldBases();
  for (size_t i = firstOrder; i < rows.size(); ++i)
    if (auto* order = dynamic_cast<CQPocketOrderItem*>(rows[i].get()))
      order->Set(CQPocketItem::kEnabled, PocketOrderEnabled(order->type, selected, kind, bases));
}

// Returns 0 when no row took the click (the label or an index past the end), 2 when a row took it
// without giving an order, and 1 when an enabled order was chosen. type is written only with 1. A
// disabled order still plays the sound and answers 2, so the click does not fall through to the
// world.
int CQPocketMenu::Click(size_t index, int32_t* type, CQTargetable* commander, CQTargetable* target,
                        CQTargetable* marker) {
  if (index == 0 || index >= rows.size()) return 0;
  CQPocketItem* row = rows[index].get();
  PocketWorld().PlaySound("pckt_select");
  if (row->IsUnit()) {
    const bool on = !row->Selected();
    row->Set(CQPocketItem::kSelected, on);
    // Keeps the count equal to the number of selected rows. It must change before Evaluate, which
    // reads it: going from one unit to two, for instance, disables repair.
    selected += on ? 1 : -1;
    Evaluate(commander, target, marker);
    return 2;
  }
  auto* order = static_cast<CQPocketOrderItem*>(row);
  if (!order->Enabled()) return 2;
  if (type) *type = order->type;
  return 1;
}

// The sound plays only when a row becomes hovered, not on each call while the pointer rests there.
// Index 0 or one past the end clears the hover from all rows.
void CQPocketMenu::Hover(size_t index) {
  for (size_t i = 0; i < rows.size(); ++i) {
    CQPocketItem* row = rows[i].get();
    const bool over = i == index && i > 0;
    if (over && !(row->state & CQPocketItem::kHovered)) PocketWorld().PlaySound("pckt_rollover");
    row->Set(CQPocketItem::kHovered, over);
  }
}

bool CQPocketMenu::ToggleUnit(int n, CQTargetable* commander, CQTargetable* target, CQTargetable* marker) {
  if (n < 0 || n >= UnitCount()) return false;
  int32_t ignored = 0;
  // Unit n is row n + 1, because row 0 is the label. Unit rows do not write the type, so it can be
  // ignored.
  Click(static_cast<size_t>(n) + 1, &ignored, commander, target, marker);
  return true;
}

void CQPocketMenu::Draw() {
  for (size_t i = 0; i < rows.size(); ++i)
    rows[i]->Draw(i == 0 ? QPocketColour{255, 0, 0} : rows[i]->Colour());
}

// marks runs parallel to rows, grows when needed and fills its entries at their first use. Units
// without a position or a screen point are left out for that frame. The target gets a bracket if
// it is an object and a cross if it is the ground marker.
void CQPocketMenu::DrawMarks(CQVehicle* commander, CQTargetable* target, CQTargetable* marker) {
  CQPocketWorld& w = PocketWorld();
  if (marks.size() < rows.size()) marks.resize(rows.size());
  auto markAt = [&](size_t i) -> CQPocketMark& {
    if (!marks[i]) marks[i] = std::make_unique<CQPocketMark>();
    return *marks[i];
  };
  QVec3 at{0.0f, 0.0f, 0.0f};
  int32_t sx = 0, sy = 0;
  for (size_t i = 1; i < firstOrder && i < rows.size(); ++i) {
    CQTargetable* unit = static_cast<CQPocketUnitItem*>(rows[i].get())->unit;
    if (w.MarkerPosition(unit, &at) && w.ScreenPoint(commander, at, &sx, &sy))
      markAt(i).DrawBracket(sx, sy, rows[i]->Colour());
  }
  // Row 0 is the label: its mark is the order target's.
  if (!target || !w.MarkerPosition(target, &at) || !w.ScreenPoint(commander, at, &sx, &sy)) return;
  if (target != marker)
    markAt(0).DrawBracket(sx, sy, kYellow);
  else
    markAt(0).DrawCross(sx, sy, kYellow);
}

std::vector<CQTargetable*> CQPocketMenu::SelectedUnits() const {
  std::vector<CQTargetable*> out;
  for (size_t i = 1; i < firstOrder && i < rows.size(); ++i)
    if (rows[i]->Selected()) out.push_back(static_cast<CQPocketUnitItem*>(rows[i].get())->unit);
  return out;
}

// ---- orders ----

bool PocketIssueOrder(CQAiPilot* pilot, int32_t type, CQTargetable* argument, CQTargetable* globalMarker) {
  // Handles two kinds of argument. For a real object the pilot's own marker is hidden and the
  // object is passed on. For the shared marker its position is copied to the pilot's own marker,
  // so that moving the shared one for the next order does not shift orders already given. False
  // means that no command reached the pilot.
  if (!pilot || !argument) return false;
  CQPocketWorld& w = PocketWorld();
  CQCmdTarget* own = AiPilotCommandMarker(pilot);
  if (argument != globalMarker || !globalMarker) {
    if (own) {
      // Clears the marker's teams as well as its flag, so that a ground point from an earlier
      // order no longer matches a team mask.
      own->SetTeams(0);
      w.ShowMarker(own, false);
    }
  } else {
    // A ground point: the unit defends its own marker placed there.
    if (type == kPocketAttack) type = kPocketDefend;
    if (!own) {
      AiPilotCreateCommandMarker(pilot);
      own = AiPilotCommandMarker(pilot);
    }
    if (!own) return false;
    // Must follow the change of type above: an attack on a ground point has become a defence by
    // now and gets the friendly teams too.
    own->SetTeams(type == kPocketDefend ? kTeamMarkerFriend : 0);
    QVec3 at;
    if (w.MarkerPosition(globalMarker, &at)) w.MoveMarker(own, at);
    w.ShowMarker(own, true);
    argument = own;
  }
  // This reference is a local and ends with the function, so the pilot's command methods must take
  // what they need from it during the call.
  CQTargetRef ref(nullptr, argument);
  switch (type) {
    case kPocketFollow:
      pilot->CommandFollow(&ref);
      break;
    case kPocketHold:
      pilot->CommandStop(&ref);
      break;
    case kPocketProgram:
      pilot->CommandRunTargetProgram(&ref);
      break;
    case kPocketAttack:
      pilot->CommandEngageEnemy(&ref);
      break;
    case kPocketDefend:
      pilot->CommandRunIfAlly(&ref);
      break;
    case kPocketRepair:
      pilot->CommandDeployFieldBase(&ref);
      break;
    default:
      return false;
  }
  return true;
}

namespace {

// The argument a unit's order takes: the target for attack and defend, else
// the unit's reference to the player.
CQTargetable* argumentFor(int32_t type, CQTargetable* unit, CQTargetable* target) {
  if (type == kPocketAttack || type == kPocketDefend) return target;
  // Null when the unit has no player reference; PocketIssueOrder then refuses the order.
  return unit && unit->playerRef ? unit->playerRef->GetTarget() : nullptr;
}

bool isOrder(int32_t type) {
  return type == kPocketFollow || type == kPocketHold || type == kPocketProgram || type == kPocketAttack ||
         type == kPocketDefend || type == kPocketRepair;
}

}  // namespace

// ---- the controller ----

CQPocketController::CQPocketController(CQTrovController* previous, int32_t menuX, int32_t menuY)
    : CQPlayerTrovController(previous ? previous->modeFlags : 0), previous(previous), menu(menuX, menuY) {
  // Remembering the earlier screen lets the destructor restore it. pendingAction starts as
  // kPocketScreen, which GetReplacement reads as "no order chosen, just close".
  previousPocket = openController;
  openController = this;
  pendingAction = kPocketScreen;
}

CQPocketController::~CQPocketController() {
  // Leaves the pointer alone if it no longer names this object, for example after Start has
  // cleared a leftover one.
  if (openController == this) openController = previousPocket;
}

void CQPocketController::Attach(CQVehicle* v) {
  attached = v;
  vehicle = v;
  // Pushed before Build, which defines keys and installs handlers on the current map; Close pops
  // it again.
  savedMap = qInCmdMapPush(nullptr);
  menu.Build(v, PocketWorld().Candidates());
  menu.Evaluate(v, target, PocketOrderMarker());
}

// Sets the target, the label and the enabled orders together. Assigning target alone would leave
// the menu showing the old one. Null is allowed and means no target.
void CQPocketController::SetTarget(CQTargetable* t) {
  target = t;
  menu.SetTargetLabel(t ? t->GetDisplayName() : nullptr);
  menu.Evaluate(attached, target, PocketOrderMarker());
}

void CQPocketController::ClickRow(size_t index) {
  // Goes in as the current pendingAction and is stored back only for result 1, so selecting units
  // does not disturb a pending order.
  int32_t type = pendingAction;
  menuResult = menu.Click(index, &type, attached, target, PocketOrderMarker());
  if (menuResult == 1) pendingAction = type;
}

bool CQPocketController::PickOnRelease() {
  CQPocketWorld& w = PocketWorld();
  const bool down = w.FireDown();
  const bool released = fireWasDown && !down;
  // Updated before the early returns, so a release that lands on a menu row is used up and is not
  // taken for a world pick in a later update.
  fireWasDown = down;
  if (!released || menuResult != 0 || !attached) return false;
  CQTargetable* object = nullptr;
  QVec3 point{0.0f, 0.0f, 0.0f};
  if (!w.PickUnderReticle(attached, &object, &point)) return false;
  if (object) {
    SetTarget(object);
    for (CQTargetRef* contact : attached->contacts)
      if (contact && contact->GetTarget() == object) {
        attached->HasTarget(object);
        break;
      }
    // Marks the picked object as seen, so that FollowPlayerTarget does not take it for a new
    // choice once it becomes the vehicle's current target.
    lastSeen = object;
    return true;
  }
  CQTargetable* marker = PocketOrderMarker();
  if (!marker) return false;
  // One unit above the highest surface within 10 units above the point.
  float top = point.y;
  // Worked for a point at y = 20: a surface at 24 puts the marker at 25; one at 35 is more than 10
  // above and one at 18 is below, so both fall back to 20 and the marker goes to 21.
  if (AiWorld().GroundHeight(point, &top) && (top < point.y || top > point.y + 10.0f)) top = point.y;
  point.y = top + 1.0f;
  w.MoveMarker(marker, point);
  SetTarget(marker);
  return true;
}

// Reacts to changes of the vehicle's target or the nav point, not to their present values, so a
// target picked on the screen stays until one of them changes. A new vehicle target comes first; a
// nav change in the same update is picked up in the next. Losing the vehicle's target leaves the
// order target in place.
void CQPocketController::FollowPlayerTarget() {
  if (menuResult != 0 || !attached) return;
  CQTargetable* now = attached->currentTarget ? attached->currentTarget->GetTarget() : nullptr;
  if (now != lastSeen) {
    lastSeen = now;
    if (now) {
      SetTarget(now);
      return;
    }
  }
  const void* nav = nullptr;
  QVec3 at{0.0f, 0.0f, 0.0f};
  CQTargetable* named = nullptr;
  CQPocketWorld& w = PocketWorld();
  if (!w.CurrentNav(&nav, &at, &named) || nav == lastNav) return;
  lastNav = nav;
  if (named) {
    SetTarget(named);
  } else if (CQTargetable* marker = PocketOrderMarker()) {
    w.MoveMarker(marker, at);
    SetTarget(marker);
  }
}

void CQPocketController::HandleCommand(int32_t command) {
  const int n = command - kCmdSelectFirstUnit;
  // Select commands are used up here even when no unit has that number. Result 2 keeps the same
  // frame from also picking in the world.
  if (n >= 0 && n < kPocketSelectKeys) {
    if (menu.ToggleUnit(n, attached, target, PocketOrderMarker())) menuResult = 2;
    return;
  }
  CQPlayerTrovController::HandleCommand(command);
}

int CQPocketController::Update(float dt) {
  // A pick skips the follow step, so the vehicle's target or nav point cannot replace a fresh
  // choice within the same update.
  if (!PickOnRelease()) FollowPlayerTarget();
  // States: 0 open, 1 closing delay, 2 leave the screen, 3 wait once more, 4 done. The update that
  // sees menuResult 1 sets the counter to 3; the next three bring it to 0, the fourth restores the
  // view, and the fifth raises swapRequest. GetReplacement is what then turns pendingAction into
  // orders.
  switch (state) {
    case 0:
      if (menuResult == 1) {
        state = 1;
        stateCounter = kClosingFrames;
      }
      break;
    case 1:
      if (--stateCounter <= 0) state = 2;
      break;
    case 2:
      PocketWorld().EnterScreen(attached, false);
      // This bit records that the screen has been left: Close then skips EnterScreen, and the
      // block below stops suppressing jump and fire.
      doneFlags |= 1u;
      state = 3;
      stateCounter = 1;
      break;
    case 3:
      if (--stateCounter <= 0) {
        state = 4;
        swapRequest = 1;
      }
      break;
    default:
      break;
  }
  // The player's driving keys go on working while the screen is open.
  const int result = CQPlayerTrovController::Update(dt);
  // Has to follow the base update, which would otherwise fill these inputs in again from the
  // player's keys.
  if (!(doneFlags & 1u)) {
    // Neither jumping nor firing while the screen is open.
    jump = jumpTarget = 0.0f;
    jetForward = jetSideways = 0.0f;
    trigger = false;
  }
  return result;
}

// Deletes this object, so callers must use the returned controller and not touch this one again.
// The result is null if there was no previous controller.
CQTrovController* CQPocketController::Close() {
  // Pops only while the map kept from Attach is the current one; a different map on top is left
  // alone.
  if (savedMap && qInGetCmdMap() == savedMap) qInCmdMapPop();
  savedMap = nullptr;
  if (!(doneFlags & 1u)) PocketWorld().EnterScreen(attached, false);
  CQTrovController* back = previous;
  if (back) {
    // Hands over the vehicle and the present stick values, so that it drives on as it was instead
    // of falling back to what the old controller held when the screen opened. The trigger is not
    // handed over.
    back->SetVehicle(attached);
    back->SetMode(back->modeFlags);
    back->throttle = throttle;
    back->turn = turn;
    back->twist = twist;
    back->pitch = pitch;
    back->jump = jump;
    back->lookPitch = lookPitch;
    back->lookTwist = lookTwist;
    back->viewMode = viewMode;
  }
  delete this;
  return back;
}

// More than a query, despite its name: it closes the screen and deletes this object, so the caller
// may use nothing but the answer afterwards.
bool CQPocketController::IsOwnedByVehicle() {
  Close();
  return false;
}

void CQPocketController::OnVehicleDestroyed() {
  // Copied out first, because Close deletes the object that holds attached.
  CQVehicle* v = attached;
  CQTrovController* back = Close();
  // Nothing of this controller is touched after the close.
  if (CQTrov* trov = v ? v->AsTrov() : nullptr) trov->controller = back;
}

CQTrovController* CQPocketController::GetReplacement() {
  // kPocketScreen here means that no order was chosen, so the screen simply closes. Any other type
  // is issued to the selected units, which can also return this same controller when none of them
  // took it.
  const int32_t type = pendingAction;
  if (type == kPocketScreen) return Close();
  return PocketCommanderAction(this, type);
}

CQPocketController* PocketControllerOpen() { return openController; }

// Translates a key command into an action type, with -1 for commands that are not the pocket
// commander's.
int32_t PocketActionOfCommand(int32_t command) {
  switch (command) {
    case kCmdDirectPocket:
      return kPocketScreen;
    case kCmdDirectPause:
      return kPocketHold;
    case kCmdDirectFollow:
      return kPocketFollow;
    case kCmdDirectProgram:
      return kPocketProgram;
    case kCmdDirectAttack:
      return kPocketAttack;
    case kCmdDirectDefend:
      return kPocketDefend;
    case kCmdDirectRefit:
      return kPocketRepair;
    default:
      return -1;
  }
}

// Returns the controller the vehicle is to use from now on; the caller must install it and drop
// the old pointer, since closing deletes the pocket controller. kPocketScreen toggles the screen.
// An order goes to the selected units if the screen is open, and otherwise to the locked
// lancemate.
CQTrovController* PocketCommanderAction(CQTrovController* controller, int32_t type) {
  if (!controller) return controller;
  CQVehicle* vehicle = controller->vehicle;
  auto* pocket = dynamic_cast<CQPocketController*>(controller);
  if (pocket) vehicle = pocket->attached;
  if (!vehicle) return controller;
  CQTargetable* marker = PocketOrderMarker();
  if (type == kPocketScreen) {
    if (pocket) return pocket->Close();
    // The new controller keeps the old one as previous without owning it, so the old one must stay
    // alive until Close hands the vehicle back.
    auto* opened =
        new CQPocketController(controller, PocketWorld().ScreenWidth() - kMenuRight, kMenuTop);
    PocketWorld().EnterScreen(vehicle, true);
    opened->viewMode = 2;
    opened->Attach(vehicle);
    return opened;
  }
  if (!isOrder(type)) return controller;
  if (!pocket) {
    // The locked lancemate, when an AI pilot drives that Trov.
    CQTargetRef* locked = vehicle->GetLockedTarget();
    CQTargetable* unit = locked ? locked->GetTarget() : nullptr;
    if (!unit || !unit->AsTrov() || !(unit->targetFlags & kTargetLancemate)) return controller;
    CQTargetable* current = vehicle->currentTarget ? vehicle->currentTarget->GetTarget() : nullptr;
    // Without the screen the locked target is the unit that obeys, while the vehicle's current
    // target is what attack and defend refer to.
    PocketIssueOrder(pilotOf(unit), type, argumentFor(type, unit, current), marker);
    return controller;
  }
  // Counts the orders that were really issued. With three units selected, one of them without an
  // AI pilot, it can reach 2, and one success is enough to close the screen.
  int given = 0;
  for (CQTargetable* unit : pocket->menu.SelectedUnits()) {
    CQAiPilot* pilot = pilotOf(unit);
    if (!pilot) continue;
    if (PocketIssueOrder(pilot, type, argumentFor(type, unit, pocket->target), marker)) ++given;
  }
  if (given == 0) {
    pocket->pendingAction = kPocketScreen;
    pocket->state = 0;
    pocket->menuResult = 0;
    return pocket;
  }
  return pocket->Close();
}

void PocketCommanderDrawMenu(float) {
  if (!openController) return;
  // Rendered before the menu, so that the rows and marks are drawn over the world and not under
  // it.
  if (CQCameraManager* cameras = CameraManager()) cameras->Render();
  openController->menu.Draw();
  openController->menu.DrawMarks(openController->attached, openController->target, PocketOrderMarker());
  // The menu result lives from one frame's input handling to its drawing.
  openController->menuResult = 0;
}

void AiSquadMenuDraw(float seconds) { PocketCommanderDrawMenu(seconds); }

bool IsFireCommandDown() { return qInCmdIsActive(kCmdTrigger1) != 0; }

// ---- the module ----

CQPocketCommander& PocketCommander() {
  // Constructed at the first call, so start-up code elsewhere may call this before the reference
  // below has been initialized.
  static CQPocketCommander commander;
  return commander;
}

namespace {
// Made at program start, so that it hears the first mission load.
[[maybe_unused]] CQPocketCommander& startup = PocketCommander();
}  // namespace

// Null before Start, after Stop and once the mission has freed its named targets, so callers check
// it each time and do not keep the pointer.
CQTargetable* PocketOrderMarker() {
  CQNamedTarget* m = PocketCommander().marker;
  return stillNamed(m) ? m : nullptr;
}

int CQPocketCommander::OnMissionLoaded() {
  Start();
  return 1;
}

int CQPocketCommander::OnMissionUnload() {
  Stop();
  return 1;
}

// Loads what lasts for one mission: the sounds and the shared marker. A second call without Stop
// reports an error and changes nothing, which keeps the first marker from being lost.
bool CQPocketCommander::Start() {
  if (started) {
    qErrReportf(kQErrLevel, __FILE__, __LINE__, "sounds are already loaded?");
    return false;
  }
  if (openController) {
    qErrReportf(kQErrLevel, __FILE__, __LINE__, "leftover pocket commander?");
    openController = nullptr;
  }
  for (size_t i = 0; i < std::size(kSoundNames); ++i) sounds[i] = qSndFind(kSoundNames[i]);
  // Looks for the node by name first, so one that already exists is reused instead of a second
  // being made. If creation fails the marker is still made without a node, which the marker
  // functions allow for.
  gwNode* node = gwListFindByName(kGwListAll, kMarkerNode);
  if (!node) {
    node = gwObject3DNew();
    if (node) {
      gwNodeSetName(node, kMarkerNode);
      gwNodeSetAltitudeSurface(node, 0);
      gwNodeSetIntersectSurface(node, 0);
    }
  }
  // The marker only holds a picked point: its node stays out of the drawn
  // world (even inactive there, it changed the rendered frames).
  marker = new CQNamedTarget(node);
  marker->teamMask = 1u;
  // A friendMask of 0 shares no bit with any commander, so Build cannot list the marker as a unit.
  // enemyMask is the complement of its own team bit.
  marker->friendMask = 0u;
  marker->enemyMask = ~1u;
  PocketWorld().ShowMarker(marker, false);
  started = true;
  return true;
}

void CQPocketCommander::Stop() {
  // The sounds are only forgotten here, not freed. Clearing marker before the delete makes
  // PocketOrderMarker answer null from then on, and calling Stop without a Start does no harm.
  for (QSound*& s : sounds) s = nullptr;
  // The mission's named targets may already be freed with it.
  CQNamedTarget* m = marker;
  marker = nullptr;
  if (stillNamed(m)) delete m;
  started = false;
}
