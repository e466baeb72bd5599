// Wrecks: destroyed Trovs kept in the world as ground, sliding to a stop and,
// by game type, fading out and removed (instant action), respawned
// (multiplayer) or left standing; and the limbs they shed.
#pragma once

#include <cstddef>

class CQTrov;

// What a wreck's handling does this frame by its game type.
struct QWreckStep {
  float fade = -1.0f;   // the opacity to fade to; -1 leaves it
  bool unfade = false;  // opacity back to 1
  bool remove = false;  // switched off, kill booked, deleted
  bool respawn = false; // the local player comes back
  bool ownFade = false; // the Trov's own fade step runs
  bool networkTick = false;  // the wreck keeps talking to the other players
};
QWreckStep TrovWreckStep(int gameType, float elapsed, bool fadeFlags, bool localPlayer, bool respawns);

// Adds a wreck on the frame its Trov dies (nothing for a living Trov or one
// already listed).
void DeadTrovAdd(CQTrov* trov);
// Handles every wreck once a frame; those done leave the list in order.
void DeadTrovUpdateAll(float dt);
size_t DeadTrovCount();
bool DeadTrovContains(const CQTrov* trov);
// Takes a Trov out of the list (it is being deleted).
void DeadTrovForget(const CQTrov* trov);
// Empties the list without touching the Trovs (mission unload).
void DeadTrovClear();

// Where the wreck handling finds the mission clock, the game type, how to
// delete a Trov and whether the multiplayer game respawns players; tests
// set their own (null restores the game's).
struct QDeadTrovHooks {
  float (*clock)() = nullptr;
  int (*gameType)() = nullptr;
  void (*remove)(CQTrov*) = nullptr;
  bool (*respawns)() = nullptr;
  bool (*respawnLocalPlayer)() = nullptr;
};
void DeadTrovSetHooks(const QDeadTrovHooks& hooks);
