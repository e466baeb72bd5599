// The lab's number panels (engine, speeds and tonnage, tonnage by category)
// and the armour panel with its eleven location toggles.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ScreenWidgets.h"
#include "qtwod.h"

class CQTrovConfig;
class CQWinFont;

// Rows of a label and a value, the value WIDTH pixels right of its label.
class CQLabDataPanel : public CQTwoDButton {
 public:
  explicit CQLabDataPanel(std::vector<int32_t> labelMessages);
  ~CQLabDataPanel() override;

  int ReadButtonDefinition(QRdrNode* node, CQTwoDDialog* dialog) override;
  void SetPosition(int x, int y) override;
  void Show(float seconds) override;
  void Hide() override;
  virtual void Fill(CQTrovConfig* config) = 0;

  // " %.1f" for masses and speeds, "%d" for whole numbers.
  void SetMass(int row, float value);
  void SetNumber(int row, int value);
  void SetValue(int row, const char* text);
  const char* Value(int row) const;
  int RowY(int row) const;

  struct Row {
    CQTwoDFlashText label, value;
  };
  std::vector<std::unique_ptr<Row>> rows;
  CQWinFont *labelFont = nullptr, *valueFont = nullptr, *alternateFont = nullptr;
  int32_t width = 130, offsetX = 5, offsetY = 12, spacingX = 0, spacingY = 14;
};

class CQLabEnginePanel : public CQLabDataPanel {
 public:
  CQLabEnginePanel();
  int ReadButtonDefinition(QRdrNode* node, CQTwoDDialog* dialog) override;
  void SetPosition(int x, int y) override;
  void Show(float seconds) override;
  void Hide() override;
  void Fill(CQTrovConfig* config) override;

  CQTwoDScreenButton ratingUp{19}, ratingDown{20}, typeRight{21}, typeLeft{22};
};

class CQLabTrovDataPanel : public CQLabDataPanel {
 public:
  CQLabTrovDataPanel();
  int ReadButtonDefinition(QRdrNode* node, CQTwoDDialog* dialog) override;
  void Show(float seconds) override;
  void Hide() override;
  void Fill(CQTrovConfig* config) override;

  // The internal-structure chooser: stepping it asks the rules first.
  class EndoSteel : public CQCycleButton {
   public:
    EndoSteel() : CQCycleButton(-1) {}
    void Step(int delta) override;
  };
  EndoSteel endoSteel;
};

class CQLabChassisDataPanel : public CQLabDataPanel {
 public:
  CQLabChassisDataPanel();
  void SetPosition(int x, int y) override;
  void Fill(CQTrovConfig* config) override;
};

class CQLabArmorPanel;

// One armour location's toggle.
class CQLabArmorToggle : public CQCycleButton {
 public:
  CQLabArmorToggle() : CQCycleButton(-1) {}
  void Step(int delta) override;
  int32_t location = 0;
  int32_t maxLabel = -1;
  CQLabArmorPanel* panel = nullptr;
};

class CQLabArmorPanel : public CQTwoDButton {
 public:
  struct Place {
    int32_t location, x, y, maxLabel;
  };
  static const Place kLayout[11];

  CQLabArmorPanel();
  ~CQLabArmorPanel() override;
  int ReadButtonDefinition(QRdrNode* node, CQTwoDDialog* dialog) override;
  void Show(float seconds) override;
  void Hide() override;
  void Fill(CQTrovConfig* config);
  CQTwoDFlashText* Label(int index);

  // "ARMOR_REMOVE" and "ARMOR_DISTRIBUTE" report to the panel.
  class Action : public CQTwoDScreenButton {
   public:
    Action(CQLabArmorPanel* panel, int which) : CQTwoDScreenButton(-1), panel(panel), which(which) {}
    void OnClick() override;
    CQLabArmorPanel* panel;
    int which;  // 0 remove, 1 distribute
  };
  void Remove();
  void Distribute();

  Action remove{this, 0}, distribute{this, 1};
  CQLabArmorToggle toggles[11];
};
