/*
 * Attaches cue records to sounds from their definitions, then checks those records before a sound
 * is played. Single plays go through recordOf and mayPlay, which share the next allowed time
 * stored in the record; the pair play goes straight to the mission services. The radio part looks
 * up one voice's sounds by composed names and keeps them in a set owned through the caller's
 * holder pointer.
 */
#include "VoiceCue.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "AiPilot.h"
#include "MissionServices.h"
#include "qloc.h"
#include "qrdr.h"

namespace {

std::vector<QVoiceCueRecord*> gRecords;
// Shared by the sounds without a record. Its minDelay stays 0, so mayPlay never books a time in it
// and one such sound cannot block another.
QVoiceCueRecord gDefaultRecord;

const char* const kLineNames[kRadioLines] = {
    "call_help", "last_shot",     "confirm_order", "confirm_refit", "disregard_order", "disengages_order",
    "ejecting",  "engaging",      "friendly_fire", "low_ammo",      "out_of_ammo",     "nuke",
    "follow",    "stop",          "repairs",       "objective",
};
constexpr int kRadioNameChars = 32;

QVoiceCueRecord* recordOf(QSound* sound) {
  auto* r = static_cast<QVoiceCueRecord*>(MissionServices().SoundUserData(sound));
  return r ? r : &gDefaultRecord;
}

// The delay check: false drops the play; a cue with a delay books its next time.
bool mayPlay(QVoiceCueRecord* r) {
  float now = MissionServices().Clock();
  if (r->nextTime > now) return false;
  // Booked before the sound is started, so a play that then fails still uses up the delay. A delay
  // of 5 at clock 12 books 17, and a call at exactly 17 passes.
  if (r->minDelay > 0.0f) r->nextTime = now + r->minDelay;
  return true;
}

}  // namespace

void* VoiceCueRead(QSound*, QRdrNode* definition) {
  QRdrNode* delay = qRdrFindKey(definition, "MINDELAY");
  QRdrNode* subtitle = qRdrFindKey(definition, "SUBTITLE");
  if (!delay && !subtitle) return nullptr;
  auto* r = new QVoiceCueRecord;
  // An integer delay is whole seconds.
  float seconds = 0.0f;
  if (delay && qRdrNodeFloat(delay, &seconds) && seconds > 0.0f) r->minDelay = seconds;
  const char* name = nullptr;
  if (subtitle && subtitle->type == kQRdrList && qRdrNodeString(subtitle, &name) && name) {
    const char* text = qLocTextByName(name);
    // When no text is found the key's own name becomes the subtitle. strdup makes a private copy,
    // which is why VoiceCueFree uses std::free on it.
    r->subtitle = strdup(text ? text : name);
  }
  gRecords.push_back(r);
  return r;
}

void VoiceCueFree(QSound*, void* record) {
  auto* r = static_cast<QVoiceCueRecord*>(record);
  if (!r) return;
  // The pointer is looked up before anything is read through it, so a foreign record is left
  // untouched.
  auto at = std::find(gRecords.begin(), gRecords.end(), r);
  if (at == gRecords.end()) return;  // not one of ours
  gRecords.erase(at);
  std::free(r->subtitle);
  delete r;
}

const std::vector<QVoiceCueRecord*>& VoiceCueRecords() { return gRecords; }

QSndVoice* VoiceCuePlay(QSound* sound, float volume) {
  if (!sound || !mayPlay(recordOf(sound))) return nullptr;
  return MissionServices().PlaySound(sound, volume);
}

QSndVoice* VoiceCuePlayAt(QSound* sound, float volume, const QVec3* position, void*, float) {
  if (!sound || !mayPlay(recordOf(sound))) return nullptr;
  return MissionServices().PlaySoundAt(sound, volume, position);
}

QSndVoice* VoiceCuePlayPair(QSound* first, QSound* second, float volume, const QVec3* position, void*, float,
                            QSndVoice** secondVoice) {
  CQMissionServices& s = MissionServices();
  QSndVoice* a = first ? s.PlaySoundAt(first, volume, position) : nullptr;
  QSndVoice* b = second ? s.PlaySoundAt(second, volume, position) : nullptr;
  if (secondVoice) *secondVoice = b;
  return a;
}

const char* RadioLineName(int index) { return index >= 0 && index < kRadioLines ? kLineNames[index] : nullptr; }

RadioSet* RadioSetCreate(const char* voice) {
  auto* set = new RadioSet;
  for (int i = 0; i < kRadioLines; ++i) {
    char name[kRadioNameChars];
    // n leaves out the terminator, so 31 is the longest that fits: a 17-letter voice still forms
    // "_confirm_refit" (31) but not "_disregard_order" (33).
    int n = std::snprintf(name, sizeof name, "%s_%s", voice ? voice : "", kLineNames[i]);
    // A name that does not fit stays unformed: the line is silent.
    if (n > 0 && n < kRadioNameChars) set->lines[i] = MissionServices().FindSound(name);
  }
  return set;
}

uint32_t RadioTeamBit(int team) {
  if (team < 0) return 0;
  uint32_t bits = 0;
  // Runs at least once so that team 0 gets bit 0. Team 35 splits into the digits 3 and 1, giving
  // 0x8 | 0x2 = 0xA.
  do {
    bits |= 1u << (team % 32);
    team /= 32;
  } while (team > 0);
  return bits;
}

void RadioSetAcquireFor(RadioSet** holder, const char* voice, int team) {
  // Released before any test, so each early return leaves the holder empty. Without a player
  // vehicle the team test is skipped and the set is created.
  RadioSetRelease(holder);
  if (!voice) return;
  CQMissionServices& s = MissionServices();
  if (CQVehicle* player = s.PlayerVehicle())
    if ((RadioTeamBit(team) & s.VehicleTeamMask(player)) == 0) return;
  *holder = RadioSetCreate(voice);
}

void RadioSetAcquire(RadioSet** holder, CQAiPilot* pilot) {
  if (!pilot) {
    RadioSetRelease(holder);
    return;
  }
  RadioSetAcquireFor(holder, AiPilotVoiceName(pilot), AiPilotTeam(pilot));
}

void RadioSetRelease(RadioSet** holder) {
  if (!holder) return;
  delete *holder;
  *holder = nullptr;
}
