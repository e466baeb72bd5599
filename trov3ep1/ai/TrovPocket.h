// The pocket commander: the player's orders to the AI-driven members of the
// squad, straight from the order keys or from the command screen (a menu of
// squad members, the order target and the orders, with the player's Trov
// still driving under a reduced set of keys).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "PhaseListener.h"
#include "Targetable.h"
#include "TrovController.h"
#include "qvid.h"

class CQAiPilot;
class CQCmdTarget;
class CQCmdMap;
struct QSound;

// The commands that reach the commander, and the unit select commands.
constexpr int32_t kCmdDirectPocket = 83;
constexpr int32_t kCmdDirectPause = 85;
constexpr int32_t kCmdDirectFollow = 86;
constexpr int32_t kCmdDirectProgram = 87;
constexpr int32_t kCmdDirectAttack = 88;
constexpr int32_t kCmdDirectDefend = 89;
constexpr int32_t kCmdDirectRefit = 90;
constexpr int32_t kCmdSelectFirstUnit = 93;
constexpr int32_t kPocketSelectKeys = 4;
constexpr int32_t kCmdTrigger1 = 62;

// Action types.
constexpr int32_t kPocketFollow = 0;
constexpr int32_t kPocketHold = 1;
constexpr int32_t kPocketScreen = 2;
constexpr int32_t kPocketProgram = 9;
constexpr int32_t kPocketAttack = 10;
constexpr int32_t kPocketDefend = 11;
constexpr int32_t kPocketRepair = 12;

// What the commander reads and tells outside the AI: sounds, markers, the
// field bases, the screen width and the view. Tests install their own.
class CQPocketWorld {
 public:
  virtual ~CQPocketWorld() = default;
  virtual void PlaySound(const char* name);
  virtual int ActiveFieldBases();
  virtual int ScreenWidth();
  virtual void ShowMarker(CQTargetable* marker, bool show);
  virtual void MoveMarker(CQTargetable* marker, const QVec3& position);
  virtual bool MarkerPosition(CQTargetable* marker, QVec3* out);
  // Opening and closing the screen: the overlay, the camera and the HUD mode.
  virtual void EnterScreen(CQVehicle* vehicle, bool on);
  // The player's current nav point: an identity to notice a change, its
  // position and its named target (null without one); false without a nav point.
  virtual bool CurrentNav(const void** id, QVec3* position, CQTargetable** named);
  // Whether the fire button is down.
  virtual bool FireDown();
  // What lies under the reticle: the object hit (null for ground and
  // buildings) and the point; false when nothing is hit.
  virtual bool PickUnderReticle(CQVehicle* vehicle, CQTargetable** object, QVec3* point);
  // Every targetable object that may become a unit row, in world order.
  virtual std::vector<CQTargetable*> Candidates();
  // Where a world point shows: on the large map while the HUD shows it,
  // else through the camera; false when it falls off.
  virtual bool ScreenPoint(CQVehicle* vehicle, const QVec3& p, int32_t* x, int32_t* y);
};
CQPocketWorld& PocketWorld();
// Null restores the default.
void PocketSetWorld(CQPocketWorld* world);

// ---- rows ----

struct QPocketColour {
  uint8_t r, g, b;
  bool operator==(const QPocketColour&) const = default;
};

class CQTwoDText;


// A square bracket pair around a screen point, or a cross for a bare point.
class CQPocketMark {
 public:
  CQPocketMark();
  ~CQPocketMark();
  CQPocketMark(const CQPocketMark&) = delete;
  CQPocketMark& operator=(const CQPocketMark&) = delete;
  void DrawBracket(int32_t x, int32_t y, const QPocketColour& colour);
  void DrawCross(int32_t x, int32_t y, const QPocketColour& colour);
  static constexpr int32_t kHalf = 8, kArm = 4;

 private:
  // The lines are held to the screen.
  void Clip();
  std::unique_ptr<class CQTwoDLine> lines[6];
  QVidRect screen{0, 0, 0, 0};
};

class CQPocketItem {
 public:
  static constexpr uint32_t kHovered = 1, kSelected = 2, kEnabled = 4;

  CQPocketItem();
  virtual ~CQPocketItem();
  // Draws the label in its colour (the text object is made on first use).
  void Draw(const QPocketColour& colour);
  // The colour of the state's low three bits.
  static QPocketColour ColourOf(uint32_t state);
  QPocketColour Colour() const { return ColourOf(state); }
  bool Enabled() const { return state & kEnabled; }
  bool Selected() const { return state & kSelected; }
  void Set(uint32_t bit, bool on) { state = on ? (state | bit) : (state & ~bit); }
  virtual bool IsUnit() const { return false; }
  virtual bool IsOrder() const { return false; }

  std::string label;
  uint32_t state = 0;
  int32_t x = 0, y = 0;

 private:
  std::unique_ptr<CQTwoDText> text;
};

class CQPocketUnitItem : public CQPocketItem {
 public:
  CQPocketUnitItem(CQTargetable* unit, const char* keyName);
  bool IsUnit() const override { return true; }
  CQTargetable* unit;
};

class CQPocketOrderItem : public CQPocketItem {
 public:
  CQPocketOrderItem(int32_t type, const char* keyName, const char* text);
  bool IsOrder() const override { return true; }
  int32_t type;
};

// The active vehicle other than the commander whose mark (a bracket round
// where it shows) holds the screen point (x, y), the nearest of them; null
// when none. The large map shows units only by their marks: the ground
// under a map point is all a ground query finds there.
CQTargetable* PocketUnitUnderPoint(CQVehicle* commander, int32_t x, int32_t y,
                                   const std::vector<CQTargetable*>& objects);

// The rule of an order row of type: whether it is enabled.
struct QPocketTargetKind {
  bool exists = false;
  bool marker = false;
  bool enemy = false;
  bool friendly = false;
};
bool PocketOrderEnabled(int32_t type, int selected, const QPocketTargetKind& target, int activeFieldBases);
// The order row of type at (x, y) on the menu (null for type 2 and unknown types).
CQPocketOrderItem* PocketItemCreate(int32_t type, class CQPocketMenu* menu, int32_t x, int32_t y);

class CQPocketMenu {
 public:
  static constexpr int32_t kRowStep = 12;
  static constexpr int32_t kReservedUnits = 3;

  CQPocketMenu(int32_t x, int32_t y) : x(x), y(y) {}
  // The target label, one row a unit (select keys on the first four), then the order rows.
  void Build(CQTargetable* commander, const std::vector<CQTargetable*>& candidates);
  void SetTargetLabel(const char* name);
  // Re-evaluates the order rows for the commander and target.
  void Evaluate(CQTargetable* commander, CQTargetable* target, CQTargetable* globalMarker);
  // A click on row index: 0 nothing, 1 an order was chosen (its type in
  // *type), 2 the menu was clicked otherwise.
  int Click(size_t index, int32_t* type, CQTargetable* commander, CQTargetable* target, CQTargetable* marker);
  // The mouse over row index (none when out of range): entering a row sets
  // hovered and plays the rollover sound, leaving clears it.
  void Hover(size_t index);
  // Toggles the selection of unit n (0-based); false without that unit.
  bool ToggleUnit(int n, CQTargetable* commander, CQTargetable* target, CQTargetable* marker);
  std::vector<CQTargetable*> SelectedUnits() const;
  // The target label in red, every other row in the colour of its state.
  void Draw();
  // A bracket round every unit in its row's colour, and the order target:
  // bracketed in yellow, or a yellow cross where the order-target marker
  // stands when it is the target.
  void DrawMarks(CQVehicle* commander, CQTargetable* target, CQTargetable* marker);
  int UnitCount() const { return static_cast<int>(firstOrder) - 1; }
  int ReservedUnitRows() const { return reservedUnits; }

  std::vector<std::unique_ptr<CQPocketItem>> rows;
  size_t firstOrder = 1;
  int selected = 0;
  int reservedUnits = kReservedUnits;
  int32_t x, y;

 private:
  std::vector<std::unique_ptr<CQPocketMark>> marks;
};

// Gives one unit the order of type with argument, redirecting through the
// unit's own marker; false when the unit has no AI pilot or no argument.
bool PocketIssueOrder(CQAiPilot* pilot, int32_t type, CQTargetable* argument, CQTargetable* globalMarker);

class CQPocketController : public CQPlayerTrovController {
 public:
  CQPocketController(CQTrovController* previous, int32_t menuX, int32_t menuY);
  ~CQPocketController() override;

  CQPocketController* AsPocketController() { return this; }
  CQTrovController* GetReplacement() override;
  bool IsOwnedByVehicle() override;
  // Hands control back; a Trov takes the previous controller again.
  void OnVehicleDestroyed() override;
  void HandleCommand(int32_t command) override;
  int Update(float dt) override;
  // Builds the menu for vehicle: the command map copy with the select commands.
  void Attach(CQVehicle* vehicle);
  // A click on a menu row (the mouse path of the screen).
  void ClickRow(size_t index);
  // The target the screen's orders aim at.
  void SetTarget(CQTargetable* target);
  CQTargetable* Target() const { return target; }
  // The fire button released this frame picks what lies under the reticle:
  // an object, or a ground point that the order-target marker marks. Whether
  // it picked.
  bool PickOnRelease();
  // Follows the player's current target while the menu was not clicked this
  // frame: a change makes it the screen's target; else a change of nav point
  // gives its named target, or the order-target marker moved onto it.
  void FollowPlayerTarget();
  // Hands control back: the command map, the screen and the driving values.
  CQTrovController* Close();

  int32_t state = 0;  // 0 open, 1 closing wait, 2 restore display, 3 wait, 4 done
  int32_t stateCounter = 0;
  uint32_t doneFlags = 0;
  CQTrovController* previous;
  CQPocketController* previousPocket = nullptr;
  int32_t pendingAction = kPocketScreen;
  CQTargetable* target = nullptr;
  CQPocketMenu menu;
  int32_t menuResult = 0;
  CQCmdMap* savedMap = nullptr;
  CQVehicle* attached = nullptr;
  CQTargetable* lastSeen = nullptr;
  bool fireWasDown = false;
  const void* lastNav = nullptr;
};

// The action type of a command the Trov hands to the commander; -1 for any other.
int32_t PocketActionOfCommand(int32_t command);
// The open command screen's controller; null when it is closed.
CQPocketController* PocketControllerOpen();
// Performs action type on the Trov's controller and answers the controller
// the Trov is to use from now on.
CQTrovController* PocketCommanderAction(CQTrovController* controller, int32_t type);
void PocketCommanderDrawMenu(float argument);
bool IsFireCommandDown();
// The global order-target marker (null outside a mission).
CQTargetable* PocketOrderMarker();

// The module object: sounds and the order-target marker from mission load to unload.
class CQPocketCommander : public CQPhaseListener {
 public:
  int OnMissionLoaded() override;
  int OnMissionUnload() override;
  bool Start();
  void Stop();

  bool started = false;
  // Not owned past the mission: the mission frees its named targets.
  CQNamedTarget* marker = nullptr;
};
CQPocketCommander& PocketCommander();
