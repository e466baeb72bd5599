// Voice cues: spoken lines are ordinary sounds of "sounds.qrd" with two keys
// of their own, a minimum delay between two plays ("MINDELAY") and a subtitle
// message ("SUBTITLE"); a line that comes again before its delay has passed
// is dropped. Allied AI pilots own a radio set, the 16 lines of their voice.
#pragma once

#include <cstdint>
#include <vector>

#include "qmath.h"

struct QSound;
struct QSndVoice;
struct QRdrNode;
class CQAiPilot;

struct QVoiceCueRecord {
  char* subtitle = nullptr;  // owned
  float minDelay = 0.0f;  // seconds between two plays; 0: no limit
  float nextTime = 0.0f;  // mission time before which the cue does not play again
};

// The sound module's per-sound hook (qSndOpen): a record for a sound that has
// "MINDELAY" or "SUBTITLE", else null. Records join the global list.
void* VoiceCueRead(QSound* sound, QRdrNode* definition);
// The sound module's release hook: leaves the list and frees the record.
void VoiceCueFree(QSound* sound, void* record);
// Every record, in creation order.
const std::vector<QVoiceCueRecord*>& VoiceCueRecords();

// Plays a sound through its cue record (or the default record, which always
// plays); null for a null sound, a dropped repeat or a sound that did not play.
QSndVoice* VoiceCuePlay(QSound* sound, float volume);
// The same at a world position (null: not positioned). owner and parameter
// are the positional play's and not read here.
QSndVoice* VoiceCuePlayAt(QSound* sound, float volume, const QVec3* position, void* owner, float parameter);
// Plays both parts of a two-part message without any delay check; answers the
// first's voice and stores the second's in secondVoice when given.
QSndVoice* VoiceCuePlayPair(QSound* first, QSound* second, float volume, const QVec3* position, void* owner,
                            float parameter, QSndVoice** secondVoice);

// The radio lines of one voice, found as "<voice>_<line>".
constexpr int kRadioLines = 16;
struct RadioSet {
  QSound* lines[kRadioLines] = {};
};
// The line names in order ("call_help" ... "objective").
const char* RadioLineName(int index);
// A new set for a voice; lines the loaded sound sets lack (or whose name
// would not fit 31 characters) are null.
RadioSet* RadioSetCreate(const char* voice);
// Replaces the holder's set: none for a null voice or for a pilot whose team
// is not on the player's side (only allies talk on the radio).
void RadioSetAcquireFor(RadioSet** holder, const char* voice, int team);
void RadioSetAcquire(RadioSet** holder, CQAiPilot* pilot);
void RadioSetRelease(RadioSet** holder);
// The bit of a team in a team mask; numbers of 32 and more OR the bits of
// their base-32 digits.
uint32_t RadioTeamBit(int team);
