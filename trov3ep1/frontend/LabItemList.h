// The lab's scrolling item lists: a fixed set of row widgets over a longer
// vector of rows, scrolled by two arrows that repeat while held. The
// loadout list offers the inventory's items under the vehicle rules; the
// critical-slot list shows the configuration zone by zone.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "HudPanel.h"
#include "LabWidgets.h"
#include "qtwod.h"

class CQInventory;
class CQInventoryItem;
class CQTrovConfig;
class CQWinFont;
class CQLabItemList;
struct QSound;
struct QSndVoice;

class CQLabItemRow : public CQTwoDFlashText {
 public:
  static constexpr int kWidth = 172, kHeight = 13;
  explicit CQLabItemRow(CQLabItemList* list);
  void SetPosition(int x, int y) override;
  void Update(float seconds) override;
  bool HitTest(int x, int y) override;
  void Hide() override;
  void OnClick() override;

  // Shows data row index (its text, the value "%02d" in the dark box).
  void SetRow(int index);
  // "%2d/%2d" in place of the number, the box hidden and the line shown.
  void ShowCounts(int used, int total);

  CQLabItemList* list;
  int32_t row = -1;
  CQHudPanel panel;
  CQTwoDFlashText number, mass, count;
  CQTwoDLine line{0, 0, 0, 0, 0x07E0};
  bool lineOn = false;
};

class CQLabItemList : public CQTwoDScreenButton {
 public:
  struct Row {
    std::string text;
    const void* item;  // an item, or a zone id for zone rows (as an integer)
    int32_t value;
    CQWinFont* font;
    int32_t kind;  // what the derived list made the row for
  };
  static constexpr float kRepeatDelay = 0.5f, kRepeatPeriod = 0.15f;

  explicit CQLabItemList(int32_t id);
  ~CQLabItemList() override;

  void SetPosition(int x, int y) override;
  void Update(float seconds) override;
  void OnClick() override;
  void OnRightClick() override;
  void OnMouseEnter() override;
  void OnMouseLeave() override;
  bool HitTest(int x, int y) override;
  const QVidRect* GetBounds() override;
  void Show(float seconds) override;
  void Hide() override;
  int ReadButtonDefinition(QRdrNode* node, CQTwoDDialog* dialog) override;
  void Finalize() override;

  virtual int AddRow(const char* text, int32_t value);
  virtual int AddItemRow(const CQInventoryItem* item, int32_t value);
  virtual int AddZoneRow(int zone);
  virtual void Scroll(int delta);
  virtual bool IsRowEnabled(int) { return true; }
  virtual bool CanAdd(int) { return true; }
  virtual void OnRowActivated(int index);
  virtual bool IsItemRow(int) { return true; }
  virtual void Layout();
  virtual void Rebuild();

  // Row widgets for the list's height; made again only when the size changes.
  void MakeRowWidgets();
  void ClearRows() { rows.clear(); }
  int RowCount() const { return static_cast<int>(rows.size()); }
  CQLabItemRow* WidgetAt(int x, int y);
  CQLabItemRow* WidgetOfRow(int row);
  void PlaySound(int which, float volume);
  // The arrows' clicks (mouse or auto-repeat).
  void ClickArrow(int which);

  std::vector<Row> rows;
  std::vector<std::unique_ptr<CQLabItemRow>> widgets;
  int32_t widgetsMade = 0;  // times row widgets were created
  int32_t first = 0, last = 0, selected = -1;
  CQLabItemRow* hovered = nullptr;
  CQWinFont *normalFont = nullptr, *selectedFont = nullptr, *largeFont = nullptr, *staticFont = nullptr,
            *massFont = nullptr, *countFont = nullptr, *greyFont = nullptr, *rolloverFont = nullptr;
  QSound* sounds[2] = {nullptr, nullptr};  // rollover, select
  QSndVoice* voices[2] = {nullptr, nullptr};
  int32_t spacingX = 0, spacingY = 12, offsetX = 0, offsetY = 0, sizeX = 0, sizeY = 0, rowHeight = 12;
  QVidRect listRect{};
  CQTwoDBitmap bar, rollover;
  int32_t barX = 0, barY = 0, rolloverX = 0, rolloverY = 0;
  CQTwoDButton up, down;
  bool hasUp = false, hasDown = false;
  int32_t upX = 0, upY = 0, downX = 0, downY = 0;
  int32_t arrowHover = 0;  // 0 none, 1 up, 2 down
  float repeatTimer = kRepeatDelay;
  bool repeatStarted = false;
  bool rolloverOn = false;
  CQInventory* inventory = nullptr;
  CQTrovConfig* config = nullptr;
  bool (*filter)(const CQInventoryItem*) = nullptr;
};

// Inventory items to add: weapons, ammunition, equipment or armour.
class CQLabLoadoutList : public CQLabItemList {
 public:
  CQLabLoadoutList();
  void Show(float seconds) override;
  void Hide() override;
  int ReadButtonDefinition(QRdrNode* node, CQTwoDDialog* dialog) override;
  int AddItemRow(const CQInventoryItem* item, int32_t value) override;
  bool IsRowEnabled(int index) override { return CanAdd(index); }
  bool CanAdd(int index) override;
  void OnRowActivated(int index) override { AddItem(index); }
  void Rebuild() override { Refill(); }

  void SetMode(int mode, bool armour);
  void SetSortMode(int mode);
  void AddItem(int index);
  void Refill();
  const CQInventoryItem* ItemAt(int row) const;

  int32_t mode = 1;
  bool armourMode = false;
  int32_t sortMode = 0;
  int32_t shortX = 0, shortY = 0, fullX = 0, fullY = 0;
  CQLabCheckButton selectAmmo{23, 0}, selectEquip{24, 0}, selectWeapon{25, 0}, selectArmour{26, 0};
  CQTwoDScreenButton sortItem{27}, sortQty{28}, sortMass{29}, sortCrit{30};
  CQTwoDButton titles;
};

// The configuration's critical slots, zone by zone.
class CQLabCriticalList : public CQLabItemList {
 public:
  CQLabCriticalList();
  bool IsRowEnabled(int index) override;
  bool IsItemRow(int index) override;
  void OnRowActivated(int index) override;
  void Scroll(int delta) override { StepZone(delta); }
  void Rebuild() override;
  void Layout() override;

  void SelectZone(int zone);
  void StepZone(int delta);
  int SelectedZone() const;
  int HeaderOf(int zone) const;

  int32_t zone = 6;
  std::vector<int32_t> rowUsed, rowTotal;
};
