// What the player's own Trov tells the other players in a multiplayer game:
// its state several times a second, probes of the links, the host's round
// status, its position, death and animations; and the chat entry window.
#pragma once

#include <string>

#include "qtwod.h"

class CQTrov;
struct MpStateMessage;

// The seconds between state messages: by the number of players on the
// connection kinds 0-2, a quarter second on any other.
float TrovStateInterval(int players, int connectionKind);

// A velocity component as it travels: times 127, truncated toward zero and
// held within 16 bits (a fast Trov reads as the fastest that fits, never as
// one going backward).
int16_t TrovNetVelocity(float v);
// A control value as it travels: times 127, held within -127..127, truncated.
int8_t TrovNetAxis(float v);

// The head of the state message as the Trov's fields give it.
void TrovFillState(CQTrov* trov, MpStateMessage* out);

// Starts the module's timing over for a new game: the first tick sends a
// state message at once; the minute's notice may show again.
void TrovNetReset();
// Where the sender reads the game time; null puts the mission clock back.
void TrovNetSetClock(float (*now)());

// The typed text of a chat line (the text after the prompt's first ">"),
// trimmed of blanks at both ends and cut to the line's 40 characters; ""
// when nothing was typed.
constexpr int kTrovChatMost = 40;
std::string TrovChatTakeLine(const char* line);

// The chat entry window: a one-line console whose prompt says who hears it.
class CQTrovChatWindow : public CQTwoDConsole {
 public:
  CQTrovChatWindow(CQTrov* owner, bool toAll);

  void ExecuteLine() override;
  void ResetLine() override;
  void OnLineAdded(bool advanced) override;
  int OnChar(int ch, int key) override;

  const std::string& Prompt() const { return prompt; }

  CQTrov* owner;
  bool toAll;
  // Enter was pressed: the owner closes the window at its next tick (never
  // inside the key's own call, which still uses the console).
  bool finished = false;

 private:
  void ShowChatPrompt();
  std::string prompt;
};
