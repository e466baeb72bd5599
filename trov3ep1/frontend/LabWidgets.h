// The small widgets of the vehicle lab that other screens share: the page
// icon that glows and flashes under the pointer, and the vehicle-slot icon
// showing a chassis picture in green, grey or red.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "qtwod.h"

constexpr int kLabNoChassis = 25;
// Colours of the chassis icon pictures.
enum { kLabIconRed = 0, kLabIconGreen = 1, kLabIconYellow = 2, kLabIconGrey = 3 };

// "icon_<internal name>_<colour>"; "nottrov" stands for no chassis (an id
// outside 0..24).
std::string LabIconName(int chassis, int colour);
// The picture of a chassis in a colour, a new use of the library image (the
// caller releases it); null when there is none.
QImage* LabIconImageName(int chassis, int colour);

// A screen button with a selected look, a glow drawn beside it while
// selected, help objects shown while the pointer rests on it, and a quick
// flash between its normal and selected looks under the pointer.
class CQGlowButton : public CQTwoDScreenButton {
 public:
  static constexpr float kFlashPeriod = 0.08f;

  explicit CQGlowButton(int32_t id);
  ~CQGlowButton() override;

  void Update(float seconds) override;
  void OnMouseEnter() override;
  void OnMouseLeave() override;
  void Hide() override;
  void RefreshState() override;
  int ReadButtonDefinition(QRdrNode* node, CQTwoDDialog* dialog) override;

  // Selected shows the selected look and puts the glow at the button's
  // place plus GLOW_OFFSET; not selected shows the normal look.
  virtual void SetGlow(bool selected, CQTwoDObject* glow);

  // The look that the button shows now.
  QImage* ShownImage() const { return image; }
  QImage* SelectedImage() const { return pressedImage; }
  bool Selected() const { return selected; }
  bool Flashing() const { return flash; }
  const std::vector<CQTwoDFlashText*>& Help() const { return help; }

  int32_t glowOffsetX = 0, glowOffsetY = 0;
  bool selected = false;
  bool flash = false;
  float flashTimer = kFlashPeriod;
  bool flashPhase = false;  // true while the selected look shows in a flash

 protected:
  void ShowLook();
  std::vector<CQTwoDFlashText*> help;
};

// A vehicle slot: the chassis picture (green normal, grey disabled, red
// selected) with the chassis name under it in "lab_small_white".
class CQLabIcon : public CQGlowButton {
 public:
  explicit CQLabIcon(int32_t id);
  ~CQLabIcon() override;

  void SetPosition(int x, int y) override;
  void Show(float seconds) override;
  void Hide() override;

  // Loads the chassis's pictures when it differs from the one shown (an id
  // outside 0..24 shows the empty slot), writes its name under the icon,
  // then SetGlow.
  void SetChassis(int chassis, bool selected, CQTwoDObject* glow);
  void ShowName(bool on);

  int Chassis() const { return chassis; }
  CQTwoDFlashText& NameText() { return name; }

  int32_t chassis = kLabNoChassis;
  CQTwoDFlashText name;
  bool nameOn = true;
  bool loaded = false;  // pictures of the shown chassis (or of none) loaded

 private:
  void PlaceName();
};

// ---- the lab dialog's own widgets -------------------------------------------------------

#include "HudPanel.h"
#include "InventoryList.h"
#include "ScreenWidgets.h"
#include "ScrollList.h"

class CQTrovConfig;
class CQInventory;
struct QSound;

// A panel background with three looks: 1 single, 2 double, 3 double2.
class CQLabPanel : public CQTwoDBitmap {
 public:
  CQLabPanel() = default;
  ~CQLabPanel() override;
  bool ReadDefinition(QRdrNode* node, CQTwoDDialog* dialog) override;
  void SetStyle(int style);

  QImage* looks[4] = {nullptr, nullptr, nullptr, nullptr};
  int32_t style = 0;
};

// Rule messages: shown 3 seconds with a sound.
class CQLabMessageArea : public CQTwoDFlashText {
 public:
  static constexpr float kShowTime = 3.0f;
  bool ReadDefinition(QRdrNode* node, CQTwoDDialog* dialog) override;
  void ShowText(const char* text);

  QSound* sound = nullptr;
  float volume = 1.0f;
};

// The chassis of the inventory, one row per chassis item, sorted by id or by
// tonnage; each row shows its tonnage 175 pixels right of it.
class CQLabChassisList : public CQInventoryList {
 public:
  static constexpr int kTonnageOffset = 175;

  CQLabChassisList();
  ~CQLabChassisList() override;

  void Refill() override;
  void Layout() override;
  void Hide() override;
  void SendCommand(int a, int b) override;

  void SetSortMode(int mode);
  void SelectChassis(int chassis);
  void Rebuild() { Refill(); }
  // The chassis of a row (-1 for "No 'Trov").
  int ChassisAt(int row) const;

  int32_t sortMode = 0;
  std::vector<int32_t> rowChassis;
  std::vector<std::unique_ptr<CQTwoDFlashText>> tonnage;  // one per row widget
  bool quiet = false;
};

// The configurations of the current slot's chassis, with their buttons.
class CQLabConfigList : public CQScrollList {
 public:
  CQLabConfigList();
  int ReadButtonDefinition(QRdrNode* node, CQTwoDDialog* dialog) override;
  void Show(float seconds) override;
  void Hide() override;
  void SendCommand(int a, int b) override;

  void Rebuild();
  void SelectConfig(const CQTrovConfig* config);
  void UpdateButtons();
  CQTrovConfig* ConfigAt(int row) const;
  CQTrovConfig* SelectedConfig() const { return ConfigAt(selected); }

  std::vector<CQTrovConfig*> rowConfigs;
  CQTwoDScreenButton addButton{13}, renameButton{14}, deleteButton{15}, saveButton{16};
  bool quiet = false;
};

// Gives the slot the first configuration of its chassis that the inventory
// can supply (stock ones only when stock-only), else the first stored one.
void AssignFirstBuildableConfig();

// The skins of the chassis; choosing one puts it on the player's vehicle.
class CQLabSkinList : public CQCycleButton {
 public:
  CQLabSkinList() : CQCycleButton(-1) {}
  void Step(int delta) override;
};

// The name editor over a configuration row.
class CQLabNameEdit : public CQTextField {
 public:
  enum { kNewName = 0, kRename = 1 };
  CQLabNameEdit();
  void OnEnter() override;
  void OnEscape() override;

  void Begin(CQLabConfigList* list, int mode);
  // False keeps the editor open and refuses the command that asked.
  bool Commit(bool cancel);
  bool Open() const { return config != nullptr; }

  CQTrovConfig* config = nullptr;
  int32_t mode = kRename;
  CQLabConfigList* list = nullptr;
  CQScrollListRow* hiddenRow = nullptr;
};

// A text summary of the configuration; no row can be chosen.
class CQLabLoadoutSummary : public CQScrollList {
 public:
  CQLabLoadoutSummary() : CQScrollList(-1) {}
  bool IsSelectable(int) override { return false; }
  void Fill(const CQTrovConfig* config);
};

// The weapon grouping lists: ungrouped weapons, and groups 1-5 with theirs.
class CQLabGroupList : public CQScrollList {
 public:
  static constexpr int kRowPitch = 17;
  explicit CQLabGroupList(bool grouped);
  ~CQLabGroupList() override;
  int ReadButtonDefinition(QRdrNode* node, CQTwoDDialog* dialog) override;
  void Layout() override;
  void Hide() override;
  void SendCommand(int a, int b) override;
  bool IsSelectable(int index) override { return index >= 0 && index < Count(); }
  // Headers are chosen but never lit: the rollover marks weapon rows only.
  bool ShowsRollover(int index) override { return IsSelectable(index) && !(grouped && IsHeader(index)); }

  void Fill(CQTrovConfig* config);
  bool IsHeader(int row) const { return row >= 0 && row < Count() && rowItems[static_cast<size_t>(row)] == nullptr; }

  bool grouped;
  std::vector<CQInventoryItem*> rowItems;
  CQWinFont* staticFont = nullptr;
  // The zone tag beside a weapon row: a dark 172 x 12 panel with the zone's
  // name 5 pixels in from its right edge.
  struct Tag {
    CQHudPanel panel;
    CQTwoDFlashText text;
  };
  std::vector<std::unique_ptr<Tag>> tags;
  bool quiet = false;
};

// Refills both grouping lists of the lab dialog.
void LabRefillGroups();

// A check box that tells the dialog (id, 1, value) when activated.
class CQLabCheckButton : public CQTwoDCheckBox {
 public:
  CQLabCheckButton(int32_t id, int32_t value) : commandId(id), value(value) {}
  void OnClick() override;
  int32_t commandId, value;
};

// A check box per body zone; activating it asks the dialog for its zone.
class CQLabPartButton : public CQLabCheckButton {
 public:
  explicit CQLabPartButton(int zone) : CQLabCheckButton(18, zone), zone(zone) {}
  int32_t zone;
};
