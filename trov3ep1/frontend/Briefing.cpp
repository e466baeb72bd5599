/*
 * Backs a mission briefing from loading to launch. Progress calls go through gProgress to the
 * attached object, where text lines wait in a locked queue until they are taken. The script runs
 * its steps in order: a voice step starts the sound, the sound's callback moves gCueCounter, and
 * cue steps hold back the steps behind them until the counter reaches their index. Separate
 * functions derive the button states from game type and load state, and put the campaign's
 * warnings to the player before a launch.
 */
#include "Briefing.h"

#include <algorithm>

#include "CampaignGame.h"
#include "FrontEndStates.h"
#include "GameState.h"
#include "GameType.h"
#include "TrovConfig.h"
#include "TrovLib.h"
#include "TrovUtil.h"
#include "qsnd.h"
#include "qtwod.h"

namespace {

// The atomic covers only the pointer: the object must outlive any call that has already fetched
// it.
std::atomic<CQBriefingProgress*> gProgress{nullptr};
// Written by the sound module's cue hook, read by the script's cue steps.
std::atomic<int32_t> gCueCounter{kBriefingNoCue};
QSndVoice* gVoice = nullptr;

constexpr int kBoxOkCancel = 1;
constexpr int kBoxOk = 1;
// Mission indexes of the campaign that need jump jets.
constexpr int kJumpJetMission = 2;
constexpr int kJumpJetHeavyMission = 5;
constexpr float kJumpJetTonnage = 50.0f;
// The lesson games' type id.
constexpr int kGameTraining = 4;

}  // namespace

// ---- progress ---------------------------------------------------------------------------

void CQBriefingProgress::AddLine(const char* text) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_queued.emplace_back(text ? text : "");
}

std::vector<std::string> CQBriefingProgress::TakeLines() {
  std::lock_guard<std::mutex> lock(m_lock);
  std::vector<std::string> out;
  // Swapping empties the queue in one move, so the lock is held only briefly and no line is
  // delivered twice.
  out.swap(m_queued);
  return out;
}

float CQBriefingProgress::NextBarValue(float shown, float target, bool loaded) {
  if (loaded) return 1.0f;
  // The last step may overshoot by less than kStep: shown 0.500 with target 0.502 becomes 0.505,
  // then waits there until the target passes it.
  if (shown < target) shown += kStep;
  return std::clamp(shown, 0.0f, 1.0f);
}

void BriefingAttachProgress(CQBriefingProgress* progress) { gProgress.store(progress); }
CQBriefingProgress* BriefingCurrentProgress() { return gProgress.load(); }

void BriefingSetProgress(float fraction) {
  // The pointer is loaded once into p, so a detach between the test and the call cannot turn it
  // null.
  if (CQBriefingProgress* p = gProgress.load()) p->SetTarget(fraction);
}

void BriefingPrintProgress(const char* text) {
  if (CQBriefingProgress* p = gProgress.load()) p->AddLine(text);
}

void BriefingProgressLine(const char* text) { BriefingPrintProgress(text); }

// ---- the voice-over script -------------------------------------------------------------

int32_t BriefingCueCounter() { return gCueCounter.load(); }
void BriefingSetCueCounter(int32_t value) { gCueCounter.store(value); }
void BriefingCueCallback(int point) { gCueCounter.store(point); }
QSndVoice* BriefingVoice() { return gVoice; }

void BriefingStopVoice() {
  if (gVoice) qSndStop(gVoice);
  gVoice = nullptr;
}

CQBriefingVoiceStep::CQBriefingVoiceStep(const char* name, float volume)
    : m_name(name ? std::string(name).substr(0, kNameLimit) : std::string()), m_volume(volume) {}

bool CQBriefingVoiceStep::Run(float) {
  QSound* sound = qSndFind(m_name.c_str());
  // The old voice is stopped first because gVoice holds just one; overwriting it would leave a
  // playing voice that nothing here could stop.
  BriefingStopVoice();
  if (sound) {
    // The callback is set before playback starts, so that an early cue point is not missed.
    qSndSetCallback(sound, BriefingCueCallback);
    gVoice = qSndPlay(sound, m_volume);
  } else {
    // With no sound there will be no callbacks, so the counter jumps to 999 and cue steps with an
    // index up to that pass at once.
    gCueCounter.store(kBriefingCueAll);
  }
  return true;
}

bool CQBriefingCueStep::Run(float) {
  // Without a voice the wait for its end is over immediately, which keeps a script with a missing
  // sound from hanging.
  if (m_index == kBriefingNoCue) return !gVoice || qSndIsPlaying(gVoice) == 0;
  return gCueCounter.load() >= m_index;
}

bool CQBriefingShowStep::Run(float) {
  if (m_locator) {
    m_locator->Show(-1.0f);
    m_locator->Invalidate();
  }
  return true;
}

void CQBriefingShowStep::Reset() {
  if (m_locator) m_locator->Hide();
}

void CQBriefingScript::Add(std::unique_ptr<CQBriefingStep> step) {
  if (step) m_steps.push_back(std::move(step));
}

void CQBriefingScript::Start() {
  m_current = 0;
  m_running = true;
}

void CQBriefingScript::Advance(float seconds) {
  if (!m_running || AtEnd()) return;
  // A step that returns false stays current and runs again on the next call.
  if (m_steps[m_current]->Run(seconds)) ++m_current;
}

void CQBriefingScript::Stop() {
  BriefingStopVoice();
  // Without this, cue steps after a replay would pass at once on the counter left by the previous
  // run.
  gCueCounter.store(kBriefingNoCue);
  m_running = false;
  m_current = m_steps.size();
}

void CQBriefingScript::Skip() {
  // Results are ignored, so waiting cue steps hold nothing up and the remaining locators appear. A
  // voice step run here may start its sound, which the Stop below silences.
  for (size_t i = m_current; i < m_steps.size(); ++i) m_steps[i]->Run(kSkipSeconds);
  Stop();
}

void CQBriefingScript::Replay() {
  // Stop comes first because it moves m_current to the end; Start then sets it back to 0.
  Stop();
  for (auto& step : m_steps) step->Reset();
  Start();
}

// ---- buttons ---------------------------------------------------------------------------

QBriefingButtons BriefingButtonsFor(int gameType, bool loaded) {
  QBriefingButtons b;
  auto set = [&](int button, bool on) { b.enabled[button] = on; };
  auto hide = [&](int button) {
    b.enabled[button] = false;
    b.hidden[button] = true;
  };
  // Runs before the switch, so the cases need only take buttons away or set flags. kBriefLoading
  // is the size of both arrays and must not be used as an index.
  for (int i = kBriefAbort; i < kBriefLoading; ++i) set(i, loaded);
  switch (gameType) {
    case kGameSandbox:
      break;
    case kGameCampaign:
      b.clearSalvageVisited = loaded;
      break;
    case kGameInstantAction:
      hide(kBriefReplay);
      hide(kBriefSalvage);
      break;
    case kGameMultiplayer:
      hide(kBriefAbort);
      hide(kBriefTrovLab);
      hide(kBriefReplay);
      hide(kBriefSalvage);
      b.launchAtOnce = loaded;
      break;
    case kGameTraining:
      hide(kBriefTrovLab);
      hide(kBriefReplay);
      hide(kBriefSalvage);
      break;
    // Other types keep SALVAGE in view but disabled, whereas hide also marks a button hidden.
    default:
      set(kBriefSalvage, false);
      break;
  }
  return b;
}

// ---- the campaign's questions -----------------------------------------------------------

namespace {

// The first slot holding a configuration without jump jets, among those
// heavier than minTons (a slot without a configuration counts as fitted).
bool lacksJumpJets(CQGameType* game, float minTons) {
  const int count = game->GetSlotCount();
  for (int i = 0; i < count; ++i) {
    CQTrovSlot* slot = game->GetTrovSlot(i);
    if (!slot || !slot->config) continue;
    // A minTons of 0 turns the weight filter off; with 50, a chassis of exactly 50 tons is still
    // exempt.
    if (minTons > 0.0f && TrovLibGetTonnage(slot->config->chassis) <= minTons) continue;
    if (slot->config->CountJumpJets() <= 0) return true;
  }
  return false;
}

}  // namespace

std::vector<int> BriefingLaunchQuestions(CQGameType* game, bool salvageVisited) {
  std::vector<int> asked;
  if (!game || game->GetType() != kGameCampaign) return asked;
  auto* campaign = dynamic_cast<CQCampaignGame*>(game);
  // If the cast fails, only the salvage question is dropped; the jump jet checks below need just
  // the base type.
  if (campaign && !salvageVisited && campaign->pendingSalvage.Count() > 0) asked.push_back(kMsgSalvageNotAllocated);
  const int mission = game->GetMissionIndex();
  if (mission == kJumpJetMission && lacksJumpJets(game, 0.0f)) asked.push_back(kMsgJumpJetsRequired);
  if (mission == kJumpJetHeavyMission && lacksJumpJets(game, kJumpJetTonnage))
    asked.push_back(kMsgJumpJetsRequiredOver50);
  return asked;
}

bool BriefingConfirmLaunch(CQGameType* game, bool salvageVisited) {
  for (int text : BriefingLaunchQuestions(game, salvageVisited)) {
    // The first refusal ends the loop, so later questions are not shown. An empty list confirms
    // the launch without a box.
    if (GameMessageBox(kBoxOkCancel, kMsgWarning, text) != kBoxOk) return false;
  }
  return true;
}
