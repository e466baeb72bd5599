// The objectives page: the mission's title, its objective groups with a
// status column, the result of the mission or the multiplayer score table,
// and the key that closes it; it sits above the message window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "HudPanel.h"
#include "qtwod.h"

class CQObjective;
class CQObjectiveList;

// What the page lists; the mission fills it (MissionObjectivesPage), tests directly.
struct HudObjectivesSource {
  std::string title;  // the mission's objectives title; "" none
  int32_t gameType = 1;  // 1 campaign, 2 instant action, 3 multiplayer, 4 training, 5 standalone
  std::string gameTypeText;
  int32_t missionIndex = 0;
  CQObjectiveList* primary = nullptr;
  CQObjectiveList* secondary = nullptr;
  CQObjectiveList* finalGroup = nullptr;
  CQObjectiveList* failed = nullptr;
  bool missionFailed = false;
  std::string exitKey, closeKey;  // display names of the keys bound to the two commands
  std::vector<std::string> scoreLines;  // multiplayer: formatted by the game type
};

// A text list that takes lines as they stand, each in a font.
class CQHudTextColumn : public CQTwoDTextList {
 public:
  explicit CQHudTextColumn(int lines) : CQTwoDTextList(lines) {}
  void AddText(const char* text, CQWinFont* font);
  int Added() const { return added; }
  void Clear();
  // The texts added since the last Clear, in order.
  std::vector<std::string> texts;

 private:
  int added = 0;
};

class CQHudObjectives : public CQHudTextColumn {
 public:
  CQHudObjectives();
  ~CQHudObjectives() override;
  void Show(float seconds) override;
  void Hide() override;
  void SetPosition(int x, int y) override;
  void Build(const HudObjectivesSource& source);
  // Rebuilds from the last source given (the page follows objective changes while open).
  void Rebuild();
  void Step(int32_t windowX, int32_t windowY);
  void PlaceAbove(int x, int y);
  // A line of text with an empty status; the text is never read as a format.
  void AddText(const char* text);
  void AddStatusLine(int32_t statusId, const char* text, CQWinFont* font);
  // The lines added for the objective (0 none); clears *allComplete unless it is complete.
  int AddObjective(CQObjective* objective, bool* allComplete);
  void Update(float seconds) override;  // the draw
  // The rows added, as "text|status" (tests and the debugger).
  std::vector<std::string> Rows() const;

  static constexpr int kLines = 25;
  static constexpr int kStatusOffset = 260;
  static constexpr int kBackdropWidth = 320;
  CQHudPanel backdrop;
  CQHudTextColumn status{kLines};
  CQWinFont* titleFont = nullptr;
  CQWinFont* completeFont = nullptr;
  CQWinFont* incompleteFont = nullptr;
  CQWinFont* scoresFont = nullptr;
  CQWinFont* columnFont = nullptr;
  int32_t lineHeight = 0;
  int32_t counted = 0;
  HudObjectivesSource last;
  bool built = false;
};
