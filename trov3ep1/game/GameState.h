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
// The current game locks the external views (only the cockpit camera).
bool GameLocksExternalViews();
// Spoken lines with their repeat delays.
#include "VoiceCue.h"

// Appends a name to the current campaign record's persistent names; false
// when no campaign record is current.
bool GameCampaignAddPersistentName(const char* name);
// With a training record current its objective sets own the mission's
// objective groups: releases them and answers true; otherwise false.
bool GameReleaseObjectiveSets();
// The instant-action record's mode (1 waves, 2 progression, 3 attack, 4
// defend) and wave number; 0 without an instant-action record.
int GameInstantActionMode();
int GameInstantActionWave();
// The current pilot's name; null without a pilot.
const char* GamePlayerName();
// The game's AI-enabled flag (on from start-up; off for multiplayer clients):
// turrets are built only while it is set.
bool GameAiEnabled();
