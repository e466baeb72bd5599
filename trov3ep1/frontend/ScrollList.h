// The scrolling list of the front-end screens: text items in SIZE visible
// rows, a selection bar, a rollover highlight, up and down arrows that
// repeat while held. It reports (id, 10, index) for a new selection and
// (id, 1, 0) for a click on a row.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qtwod.h"

class CQScrollList;
class CQWinFont;
struct QSound;
struct QSndVoice;

class CQScrollListRow : public CQTwoDFlashText {
 public:
  explicit CQScrollListRow(CQScrollList* list);
  void Update(float seconds) override;
  void OnMouseEnter() override;
  void OnMouseLeave() override;

  CQScrollList* list;
  int32_t item = -1;
  CQTwoDObject* attached = nullptr;  // forwarded pointer and updates, when set
};

class CQScrollListArrow : public CQTwoDButton {
 public:
  CQScrollListArrow(CQScrollList* list, int direction) : list(list), direction(direction) {}
  void OnClick() override;
  // One scroll step as a click would make it (button look and sound included).
  void Step();

  CQScrollList* list;
  int32_t direction;  // -1 up, +1 down
};

class CQScrollList : public CQTwoDScreenButton {
 public:
  struct Item {
    std::string text;
    int32_t value;
  };
  static constexpr float kRepeatDelay = 0.5f;
  static constexpr float kRepeatInterval = 0.15f;

  explicit CQScrollList(int32_t id);
  ~CQScrollList() override;

  void SetPosition(int x, int y) override;
  void Update(float seconds) override;
  const QVidRect* GetBounds() override;
  bool HitTest(int x, int y) override;
  void OnClick() override;
  void OnPress() override;
  void OnMouseEnter() override;
  void OnMouseLeave() override;
  void Show(float seconds) override;
  void Hide() override;
  int ReadButtonDefinition(QRdrNode* node, CQTwoDDialog* dialog) override;
  void Finalize() override;

  int AddItem(const char* text, int32_t value);
  void ClearItems();
  int32_t GetItemValue(int index) const;
  void Select(int index);
  bool SelectByValue(int32_t value);
  int SelectByText(const char* text);
  void Scroll(int delta);
  virtual void ScrollUp() { Scroll(-1); }
  virtual void ScrollDown() { Scroll(+1); }
  void ForceArrows(bool up, bool down);
  void SetRowFont(int row, CQWinFont* font);
  virtual void Layout();
  virtual bool IsSelectable(int index) { return index >= 0 && index < Count(); }
  // Whether the item rollover shows over an item; every selectable one unless a list says otherwise.
  virtual bool ShowsRollover(int index) { return IsSelectable(index); }

  int Count() const { return static_cast<int>(items.size()); }
  int Selected() const { return selected; }
  int First() const { return first; }
  int VisibleRows() const;
  int Highlighted() const { return highlighted; }
  const std::vector<CQScrollListRow*>& Rows() const { return rows; }
  bool Repeating() const { return repeating; }

  int32_t listId;
  std::vector<Item> items;
  std::vector<CQScrollListRow*> rows;  // owned
  CQScrollListRow selectedRow;
  int32_t selected = -1;
  int32_t first = 0;
  int32_t size = 8;
  QVidRect listBounds{};
  int32_t spacingX = 0, pitch = 12;
  int32_t offsetX = 0, offsetY = 0;
  CQWinFont* normalFont = nullptr;
  CQWinFont* selectedFont = nullptr;
  CQWinFont* rolloverFont = nullptr;
  CQTwoDBitmap bar, itemRollover;
  bool hasBar = false, hasItemRollover = false;
  int32_t barOffsetX = 0, barOffsetY = 0, rolloverOffsetX = 0, rolloverOffsetY = 0;
  QSound* rolloverSoundOfRows = nullptr;
  QSound* selectSound = nullptr;
  QSndVoice* voices[2] = {nullptr, nullptr};
  CQScrollListArrow up, down;
  bool hasUp = false, hasDown = false;
  bool forceUp = false, forceDown = false;
  bool pointerInside = false;
  int32_t arrowHover = 0;  // 0 none, 1 up, 2 down
  int32_t highlighted = -1;  // the item highlighted, -1 for none
  float repeatTimer = kRepeatDelay;
  bool repeating = false;
  bool repeatDisabled = false;

 protected:
  // The item whose row is under the pointer, -1 for none.
  int ItemUnderPointer();
  CQScrollListArrow* ArrowUnderPointer();
  void SetHighlight(int item);
  void CreateRows(int count);

 private:
  void PlaceParts();
  CQScrollListRow* RowOfItem(int item);
  int32_t upOffsetX = 0, upOffsetY = 0, downOffsetX = 0, downOffsetY = 0;
  bool pressStepped = false;
  uint32_t savedColour = 0, savedColour2 = 0;
  CQScrollListRow* lit = nullptr;
};
