// The briefing's parts that do not need its screen: the progress that the
// loader thread reports, the voice-over script whose timed cues reveal the
// map markers, which buttons a game type offers before and after loading,
// and the campaign's questions before a launch.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CQGameType;
class CQTwoDObject;
struct QSndVoice;

// ---- progress ---------------------------------------------------------------------------

// What the loader thread hands to the briefing: the fraction it reached and
// its progress lines. Lines are queued under a lock and taken by the main
// thread before it draws, so the list on screen is only touched by one thread.
class CQBriefingProgress {
 public:
  void SetTarget(float fraction) { m_target.store(fraction, std::memory_order_relaxed); }
  float Target() const { return m_target.load(std::memory_order_relaxed); }
  // Stores the text as it stands (it is never read as a format).
  void AddLine(const char* text);
  // The lines queued since the last call, oldest first.
  std::vector<std::string> TakeLines();

  // The bar's next shown value: it creeps towards the target by kStep a
  // frame, never back, and is full once the mission is loaded.
  static constexpr float kStep = 0.005f;
  static float NextBarValue(float shown, float target, bool loaded);

 private:
  std::atomic<float> m_target{0.0f};
  std::mutex m_lock;
  std::vector<std::string> m_queued;
};

// The current briefing's progress (null while no briefing exists); set before
// the loader thread starts and cleared after the briefing is left.
void BriefingAttachProgress(CQBriefingProgress* progress);
CQBriefingProgress* BriefingCurrentProgress();

// Both do nothing while no briefing exists. Safe on the loader thread.
void BriefingSetProgress(float fraction);
void BriefingPrintProgress(const char* text);

// ---- the voice-over script -------------------------------------------------------------

// The cue counter: the last cue point the briefing voice reached; -1 before
// the first, kBriefingCueAll when the voice is missing (every cue passed).
constexpr int32_t kBriefingNoCue = -1;
constexpr int32_t kBriefingCueAll = 999;
int32_t BriefingCueCounter();
void BriefingSetCueCounter(int32_t value);
// The sound module's cue hook for the briefing voice.
void BriefingCueCallback(int point);
// The voice that plays the voice-over (null when none) and stopping it.
QSndVoice* BriefingVoice();
void BriefingStopVoice();

class CQBriefingStep {
 public:
  virtual ~CQBriefingStep() = default;
  // True when the step is complete.
  virtual bool Run(float seconds) = 0;
  virtual void Idle() {}
  virtual void Reset() {}
};

// Plays the voice-over; a missing sound counts every cue as passed.
class CQBriefingVoiceStep : public CQBriefingStep {
 public:
  static constexpr size_t kNameLimit = 80;
  // Names longer than kNameLimit characters are cut there.
  explicit CQBriefingVoiceStep(const char* name, float volume = 1.0f);
  bool Run(float seconds) override;
  const std::string& Name() const { return m_name; }

 private:
  std::string m_name;
  float m_volume;
};

// Waits for a cue point; index -1 waits for the voice's end.
class CQBriefingCueStep : public CQBriefingStep {
 public:
  explicit CQBriefingCueStep(int32_t index) : m_index(index) {}
  bool Run(float seconds) override;
  int32_t Index() const { return m_index; }

 private:
  int32_t m_index;
};

// Reveals a map locator; Reset hides it again.
class CQBriefingShowStep : public CQBriefingStep {
 public:
  explicit CQBriefingShowStep(CQTwoDObject* locator) : m_locator(locator) {}
  bool Run(float seconds) override;
  void Reset() override;
  CQTwoDObject* Locator() const { return m_locator; }

 private:
  CQTwoDObject* m_locator;  // owned by the briefing
};

class CQBriefingScript {
 public:
  // Seconds each remaining step gets when the voice-over is skipped.
  static constexpr float kSkipSeconds = 60.0f;

  void Add(std::unique_ptr<CQBriefingStep> step);
  size_t Count() const { return m_steps.size(); }
  CQBriefingStep* At(size_t i) const { return i < m_steps.size() ? m_steps[i].get() : nullptr; }
  size_t Current() const { return m_current; }
  bool Running() const { return m_running; }
  bool AtEnd() const { return m_current >= m_steps.size(); }

  // From the first step.
  void Start();
  // One frame: the current step runs; at most one step completes.
  void Advance(float seconds);
  // Voice stopped, cue counter back to -1, script at its end.
  void Stop();
  // Every remaining step once with kSkipSeconds, then Stop.
  void Skip();
  // Stop, every step reset (locators hidden), then Start.
  void Replay();

 private:
  std::vector<std::unique_ptr<CQBriefingStep>> m_steps;
  size_t m_current = 0;
  bool m_running = false;
};

// ---- buttons ---------------------------------------------------------------------------

enum BriefingButton { kBriefAbort = 0, kBriefLaunch, kBriefTrovLab, kBriefReplay, kBriefSalvage, kBriefLoading,
                      kBriefButtons };

// Which of ABORT, LAUNCH, TROVLAB, REPLAY and SALVAGE a game type offers.
struct QBriefingButtons {
  bool enabled[kBriefLoading] = {};
  bool hidden[kBriefLoading] = {};
  bool clearSalvageVisited = false;  // a campaign's load completed
  bool launchAtOnce = false;  // multiplayer launches by itself
};
QBriefingButtons BriefingButtonsFor(int gameType, bool loaded);

// ---- the campaign's questions before a launch -------------------------------------------

constexpr int kMsgWarning = 480;
constexpr int kMsgSalvageNotAllocated = 481;
constexpr int kMsgJumpJetsRequired = 4195;
constexpr int kMsgJumpJetsRequiredOver50 = 4198;

// The questions a launch of this game type asks, in order (message ids);
// each must be answered OK for the launch to go on. Only a campaign asks.
std::vector<int> BriefingLaunchQuestions(CQGameType* game, bool salvageVisited);
// Asks them (OK and Cancel boxes); true when every one was confirmed.
bool BriefingConfirmLaunch(CQGameType* game, bool salvageVisited);
