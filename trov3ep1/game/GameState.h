// The current pilot and its game type, as the vehicles read them.
#pragma once

#include "qmath.h"

class CQVehicle;

// Game types of the current pilot's record.
constexpr int kGameSandbox = 0;
constexpr int kGameCampaign = 1;
constexpr int kGameInstantAction = 2;
constexpr int kGameMultiplayer = 3;

// The current pilot's own vehicle; null without a pilot or before launch.
CQVehicle* GamePlayerVehicle();
// The type id of the current pilot's game record; 0 without one.
int GameTypeId();
// The multiplayer game's unlimited-sensor flag; false outside multiplayer.
bool GameUnlimitedSensors();

// The current game type allows only plain jump jets (no directed pushes).
bool GamePlainJumpJets();
// World gravity, units per second squared.
float GameWorldGravity();
// The "ThrottleConst" game option: the throttle holds without input.
bool GameThrottleConst();
struct QSound;
struct QVoiceCue;
// Plays a sound as a voice cue; null when it does not play.
QVoiceCue* VoiceCuePlayAt(QSound* sound, float volume, const QVec3* position, void* owner, float parameter);
// The current game locks the external views (only the cockpit camera).
bool GameLocksExternalViews();
