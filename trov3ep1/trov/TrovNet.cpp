/*
 * Tells the other players about the local player's Trov, runs the timers of a multiplayer round
 * and handles the chat window. NetworkTick decides when something is due, and SendNetworkMessage
 * builds and sends it. Shots and damaged zones are not sent when they happen: they gather in
 * netShots and netDirty until the next state message takes them along. The send times, probe order
 * and minute announcement live in variables shared by the whole file, not in one Trov.
 */
#include "TrovNet.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "CameraManager.h"
#include "Hud.h"
#include "Mission.h"
#include "MpMessages.h"
#include "MpRemote.h"
#include "MultiplayerGame.h"
#include "MultiplayerStates.h"
#include "Trov.h"
#include "TrovController.h"
#include "TrovParts.h"
#include "WeaponGroups.h"
#include "Weapon.h"
#include "plat_core.h"
#include "qin.h"
#include "qloc.h"

namespace {

constexpr int kMsgChatAll = 286;
constexpr int kMsgChatTeam = 287;
constexpr int kMsgSixtySeconds = 3851;
// Every zone 1-8: the 26th state message carries them all.
constexpr uint32_t kAllZones = 0x1FE;
constexpr int kStateCycle = 25;
constexpr float kProbeInterval = 5.1f;
constexpr float kRoundStatusInterval = 5.0f;

float (*gClock)() = MissionGetTime;
float gNextState = 0.0f;
float gNextProbe = 0.0f;
int gStateCounter = 0;
int32_t gProbeSerial = 0;
DPID gLastProbed = 0;
bool gMinuteAnnounced = false;

// The zone record of a zone: its part's section (1 and 2 for the side
// torsos) and the rear section three above it.
void zoneRecord(CQTrov* trov, int zone, uint8_t* out) {
  out[0] = static_cast<uint8_t>(zone);
  out[1] = out[2] = out[3] = 0;
  CQTrovPart* part = trov->GetPart(zone);
  if (!part) return;
  const int section = zone == 7 ? 1 : zone == 8 ? 2 : 0;
  out[1] = MpEncodeFraction(part->GetInternal(section));
  out[2] = MpEncodeFraction(part->GetArmour(section));
  out[3] = MpEncodeFraction(part->GetArmour(section + 3));
}

int sendState(CQTrov* trov) {
  MpStateMessage m;
  TrovFillState(trov, &m);
  // At most 127 shots fit the count: the rest wait for the next message.
  const int n = static_cast<int>(std::min<size_t>(trov->netShots.size(), kMpMostShots));
  uint8_t shots[kMpMostShots];
  for (int i = 0; i < n; ++i) {
    const CQTrov::NetShot& s = trov->netShots[static_cast<size_t>(i)];
    shots[i] = static_cast<uint8_t>((s.slot & kMpShotWeaponMask) | ((s.trigger & 3) << kMpShotTriggerShift) |
                                    (s.locked ? kMpShotLocked : 0));
  }
  // Bits 0 and 9 count as records too; theirs stay zero.
  const uint32_t dirty = trov->netDirty & 0x3FF;
  // The count must match the records that follow. With bits 0, 3 and 9 set it is 3: zone 3 fills
  // the first record and two zero records follow it.
  const int d = std::popcount(dirty);
  uint8_t zones[4 * 10] = {};
  int at = 0;
  for (int z = 1; z <= 8; ++z)
    if (dirty & (1u << z)) zoneRecord(trov, z, zones + 4 * at++);
  m.shots = shots;
  m.shotCount = n;
  m.zones = zones;
  m.zoneCount = d;
  // The largest message is a few hundred bytes: it is built on the stack.
  uint8_t bytes[kMpStateMostBytes];
  const int size = MpWriteState(m, bytes, sizeof bytes);
  // Returning before the queue and the dirty bits are cleared keeps them for the next state
  // message.
  if (!size) return 0;
  const uint32_t id = MpSend(bytes, static_cast<uint32_t>(size), false, 0);
  trov->netShots.erase(trov->netShots.begin(), trov->netShots.begin() + n);
  trov->netDirty = 0;
  return static_cast<int>(id);
}

int sendProbe() {
  const int count = MpRemoteCount();
  if (count <= 0) return 0;
  // The remote after the last probed one is next, wrapping at the end: after index 2 of 3 comes 0.
  // It is also 0 when the last probed player has left.
  int index = 0;
  for (int i = 0; i < count; ++i)
    if (MpRemoteOwner(MpRemoteAt(i)) == gLastProbed) {
      index = i + 1 < count ? i + 1 : 0;
      break;
    }
  CQRemoteTrov* remote = MpRemoteAt(index);
  const DPID to = MpRemoteOwner(remote);
  if (!remote || !to) return 0;
  MpProbeMessage m;
  m.serial = gProbeSerial++;
  uint32_t tick = 0;
  int32_t echo = 0;
  const uint32_t now = platClockTickMs();
  if (MpRemoteProbeReceived(remote, &echo, &tick)) {
    m.echo = echo;
    // How long the echoed probe has waited here. Unsigned subtraction stays right when the tick
    // counter wraps past zero.
    m.sinceMs = now - tick;
  }
  m.duration = MpLastStateSendDuration();
  uint8_t bytes[20];
  if (!MpWriteProbe(m, bytes, sizeof bytes)) return 0;
  const uint32_t id = MpSend(bytes, sizeof bytes, false, to);
  MpRemoteNoteProbeSent(remote, now, m.serial);
  gLastProbed = to;
  return id != 0;
}

int sendRoundStatus(CQMultiplayerGame* game) {
  if (!game) return 0;
  MpRoundStatusMessage m;
  m.status = static_cast<uint32_t>(MpGameRoundState(game)) & 7u;
  float left = 0.0f;
  if (MpGameTimeLeft(game, &left)) m.timeLeft = left;
  uint8_t bytes[12];
  if (!MpWriteRoundStatus(m, bytes, sizeof bytes)) return 0;
  const uint32_t id = MpSend(bytes, sizeof bytes, m.status != 0, 0);
  // The host hears its own status as everybody else does.
  MpOnRoundStatus(MpLocalPlayer(), m);
  return id != 0;
}

int sendDeath(CQTrov* trov, CQTargetable* attacker) {
  MpDeathMessage m;
  m.victim = MpLocalPlayer();
  // Only another player's vehicle takes the credit; anything else is the
  // player's own doing.
  const DPID owner = attacker && attacker != trov ? MpRemoteOwnerOf(attacker) : 0;
  m.killer = owner ? owner : m.victim;
  uint8_t bytes[12];
  if (!MpWriteDeath(m, bytes, sizeof bytes)) return 0;
  const uint32_t id = MpSend(bytes, sizeof bytes, true, 0);
  MpOnDeathReport(m.victim, m);
  return id != 0;
}

void queueShot(CQTrov* trov, CQWeapon* weapon) {
  if (!weapon) return;
  CQTrov::NetShot s;
  // Slot, trigger state and lock are copied now, because the weapon may have changed by the time
  // sendState packs the shot.
  s.slot = weapon->slot;
  s.trigger = trov->weaponGroups ? trov->weaponGroups->triggerState : 0;
  s.locked = weapon->locked != 0;
  if (s.locked && weapon->lockedEntity) {
    auto* entity = static_cast<CQEntityNode*>(weapon->lockedEntity);
    s.target = MpRemoteOwnerOf(static_cast<CQTargetable*>(entity->InterfaceC()));
  }
  trov->netShots.push_back(s);
  if (CQMultiplayerGame* game = MpCurrentGame()) ++game->shotsFired;
}

}  // namespace

float TrovStateInterval(int players, int connectionKind) {
  // Outside kinds 0 to 2 the player count does not matter. Within them more players means fewer
  // messages: 4 players send 7 a second each, 8 players 3, and counts not listed, such as 1 or 9,
  // get 2.
  if (connectionKind < 0 || connectionKind > 2) return 0.25f;
  switch (players) {
    case 2: case 3: case 4: return 1.0f / 7.0f;
    case 5: return 0.2f;
    case 6: return 0.25f;
    case 7: return 2.0f / 7.0f;
    case 8: return 1.0f / 3.0f;
    default: return 0.5f;
  }
}

int16_t TrovNetVelocity(float v) {
  const float scaled = v * 127.0f;
  // Only a NaN differs from itself. It and the out-of-range values must be caught before the cast,
  // whose result would be undefined for them.
  if (!(scaled == scaled)) return 0;
  if (scaled >= 32767.0f) return 32767;
  if (scaled <= -32768.0f) return -32768;
  return static_cast<int16_t>(scaled);
}

int8_t TrovNetAxis(float v) {
  const float scaled = v * 127.0f;
  if (!(scaled == scaled)) return 0;
  if (scaled >= 127.0f) return 127;
  // The limits are symmetric, so -128 is never produced: -1 gives -127, and 0.5 gives 63.
  if (scaled <= -127.0f) return -127;
  return static_cast<int8_t>(scaled);
}

void TrovFillState(CQTrov* trov, MpStateMessage* out) {
  MpStateMessage m;
  if (const float* p = trov->GetWorldPosition())
    for (int i = 0; i < 3; ++i) m.position[i] = p[i];
  m.velocity[0] = TrovNetVelocity(trov->velocity.x);
  m.velocity[1] = TrovNetVelocity(trov->velocity.y);
  m.velocity[2] = TrovNetVelocity(trov->velocity.z);
  // Half the turn about the vertical: the receiver rebuilds (cos h, 0, sin h, 0).
  m.heading = std::atan2(trov->orientation.y, trov->orientation.w);
  if (trov->torso) {
    QVec3 e{0, 0, 0};
    qQuatToEuler(&trov->torso->aim, &e);
    m.torso[0] = e.x;
    m.torso[1] = e.y;
  }
  CQController* c = trov->controller;
  CQTrovController* tc = c ? c->AsTrovController() : nullptr;
  if (c) {
    m.turn = TrovNetAxis(c->GetTurnTarget());
    m.throttle = TrovNetAxis(c->GetThrottle());
  }
  if (trov->weaponGroups) {
    m.aim[0] = trov->weaponGroups->aimPoint.x;
    m.aim[1] = trov->weaponGroups->aimPoint.y;
    m.aim[2] = trov->weaponGroups->aimPoint.z;
  }
  if (trov->currentTarget) m.target = MpRemoteOwnerOf(trov->currentTarget->GetTarget());
  uint32_t f = 0;
  if (trov->collision.free == 0) f |= kMpStateContact;
  if (CameraFollowedVehicle() != trov) f |= kMpStateUnfollowed;
  // Four bits each are kept for the state and the queued animation, so a value of 16 or more would
  // lose its high bits: 17 arrives as 1.
  f |= (static_cast<uint32_t>(trov->state) & 15u) << kMpStateStateShift;
  if (!trov->animationQueue.empty())
    f |= (static_cast<uint32_t>(trov->animationQueue.front()) & 15u) << kMpStateAnimationShift;
  if (trov->legLoss != 0) f |= kMpStateLegLost;
  if (trov->targetFlags & kTargetLongRangeRadar) f |= kMpStateRadarAlert;
  if (trov->IsShutDown()) f |= kMpStateShutDown;
  if (trov->mascMarker != 0.0f) f |= kMpStateBooster;
  if (trov->amsActive) f |= kMpStateAntiMissile;
  if (trov->narcTimer > 0.0f) f |= kMpStateJetRecharge;
  if (tc && tc->twist != 0.0f) f |= kMpStateTwist;
  if (trov->crouching) f |= kMpStateCrouched;
  if (trov->IsTorsoLightOn()) f |= kMpStateTorsoLight;
  m.flags = f;
  *out = m;
}

void TrovNetReset() {
  // Makes the next tick send a state at once, as any clock value from 0 up has passed it.
  gNextState = 0.0f;
  gMinuteAnnounced = false;
  gStateCounter = 0;
}

void TrovNetSetClock(float (*now)()) { gClock = now ? now : MissionGetTime; }

int CQTrov::NetworkIdentity() { return static_cast<int>(MpLocalPlayer()); }

// The meaning of value and object depends on kind. object is cast without a check, so it must have
// been passed as exactly the type its case names. A result of 0 is not always a failure: the zone
// and shot cases only queue and return 0 too, while a state returns its message id.
int CQTrov::SendNetworkMessage(int kind, int value, void* object) {
  if (!MpIsActive()) return 0;
  switch (kind) {
    case kMpMsgState:
      return sendState(this);
    case kMpMsgProbe:
      return sendProbe();
    case kMpMsgRoundStatus:
      return sendRoundStatus(static_cast<CQMultiplayerGame*>(object));
    case kMpMsgRespawn: {
      MpRespawnMessage m;
      if (const float* p = GetWorldPosition())
        for (int i = 0; i < 3; ++i) m.position[i] = p[i];
      uint8_t bytes[16];
      return MpWriteRespawn(m, bytes, sizeof bytes) && MpSend(bytes, sizeof bytes, true, 0) != 0;
    }
    case kMpMsgDeath:
      return sendDeath(this, static_cast<CQTargetable*>(object));
    case kMpMsgZoneDirty:
      // A shift by a negative count or by 32 and more is undefined, so such zones are ignored;
      // sendState later takes only bits 0 to 9.
      if (value >= 0 && value < 32) netDirty |= 1u << value;
      return 0;
    case kMpMsgShot:
      queueShot(this, static_cast<CQWeapon*>(object));
      return 0;
    case kMpMsgAnimation: {
      uint8_t bytes[8];
      return MpWriteAnimation(MpAnimationMessage{value}, bytes, sizeof bytes) && MpSend(bytes, sizeof bytes, false, 0) != 0;
    }
    default:
      return 0;
  }
}

void CQTrov::NetworkTick(float) {
  CQMultiplayerGame* game = MpCurrentGame();
  if (!game) return;
  // The window is deleted here and not in ExecuteLine, which only marks it finished, since OnChar
  // still reads the window after that call returns.
  if (chatWindow && chatWindow->finished) CloseChatWindow();
  const float now = gClock();
  if (now >= gNextState) {
    // The counter is tested before it grows: values 0 to 24 let 25 messages pass, and the message
    // that finds 25 marks every zone.
    if (gStateCounter++ >= kStateCycle) {
      gStateCounter = 0;
      netDirty |= kAllZones;
    }
    lastStateId = static_cast<uint32_t>(SendNetworkMessage(kMpMsgState, 0));
    stateDelivered = false;
    gNextState = now + TrovStateInterval(MpGamePlayerCount(game), MpGameConnectionKind(game));
  }
  if (now >= gNextProbe) {
    SendNetworkMessage(kMpMsgProbe, 0);
    gNextProbe = now + kProbeInterval;
  }
  float left = 0.0f;
  const bool timed = MpGameTimeLeft(game, &left);
  if (timed && left <= 60.0f && !gMinuteAnnounced) {
    const char* text = qLocText(kMsgSixtySeconds);
    HudMessagePrintText(4.0f, text ? text : "");
    gMinuteAnnounced = true;
  }
  if (MpIsHost()) {
    if (timed && left < 3.0f && MpGameRoundState(game) == 0) {
      MpGameSetRoundState(game, MpGameTimeUpState(game));
      // Setting the state time to now makes the test below send the new state in this same tick
      // instead of up to five seconds later.
      MpGameSetStateTime(game, now);
    }
    if (now >= MpGameStateTime(game)) {
      SendNetworkMessage(kMpMsgRoundStatus, 0, game);
      MpGameSetStateTime(game, now + kRoundStatusInterval);
    }
  }
  // This stands outside the host branch: each player's game ends the round by itself once the end
  // time has passed.
  float end = 0.0f;
  if (MpGameRoundOver(game, &end) && now > end) MpEndRound();
}

// ---- chat ----

std::string TrovChatTakeLine(const char* line) {
  if (!line) return "";
  // The prompt ends at the first '>', so a later one belongs to the message: "Team> a > b" yields
  // "a > b".
  const char* start = std::strchr(line, '>');
  start = start ? start + 1 : line;
  std::string text(start);
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  const size_t last = text.find_last_not_of(" \t");
  text = text.substr(first, last - first + 1);
  if (text.size() > static_cast<size_t>(kTrovChatMost)) text.resize(kTrovChatMost);
  return text;
}

namespace {

// The line editor of the chat window: the prompt is not the player's to edit.
class ChatLineEdit : public CQTwoDConsoleLineEdit {
 public:
  ChatLineEdit(CQTwoDConsole* console, int promptLength)
      : CQTwoDConsoleLineEdit(console, promptLength + kTrovChatMost + 1), promptLength(promptLength) {}
  void Backspace() override {
    if (cursor > promptLength) CQTwoDLineEdit::Backspace();
  }
  // The cursor stops at the prompt's end: with a prompt of 6, 9 goes to 8 and 6 stays 6. The inner
  // minimum keeps a cursor already inside the prompt, such as 3, where it is instead of pushing it
  // right.
  void CursorLeft() override { cursor = std::max(cursor - 1, std::min(promptLength, cursor)); }
  int promptLength;
};

}  // namespace

CQTrovChatWindow::CQTrovChatWindow(CQTrov* owner, bool toAll) : owner(owner), toAll(toAll) {
  const char* text = qLocText(toAll ? kMsgChatAll : kMsgChatTeam);
  prompt = std::string(text ? text : "") + "> ";
  // Replaces the base class's editor; prompt must be complete first, because its length fixes how
  // far back the new one can go.
  delete editor;
  editor = new ChatLineEdit(this, static_cast<int>(prompt.size()));
  ShowChatPrompt();
}

void CQTrovChatWindow::ShowChatPrompt() {
  SetCurrentLineText(prompt.c_str());
  if (editor) {
    editor->SetText(prompt.c_str());
    editor->SetCursor(static_cast<int>(prompt.size()));
  }
}

void CQTrovChatWindow::ResetLine() { ShowChatPrompt(); }

void CQTrovChatWindow::OnLineAdded(bool advanced) {
  if (advanced) CQTwoDTextList::NextLine();
  ShowChatPrompt();
}

// The console lays itself out on every move; a change of text does it here.
int CQTrovChatWindow::OnChar(int ch, int key) {
  if (finished) return 0;
  const int r = CQTwoDConsole::OnChar(ch, key);
  // Tested again because the key may have ended the line, which marks the window finished.
  if (!finished) LayoutBackdrop();
  return r;
}

void CQTrovChatWindow::ExecuteLine() {
  if (finished) return;
  const std::string text = TrovChatTakeLine(GetCurrentLineText());
  ClearLines();
  qInFlush();
  if (!text.empty()) MpSendChat(text.c_str(), toAll);
  finished = true;
}

void CQTrov::OpenChatWindow(bool toAll) {
  CQMultiplayerGame* game = MpCurrentGame();
  if (!game) return;
  // An open window is closed first, or its pointer would be lost below.
  CloseChatWindow();
  // A game without teams has nobody but everybody to talk to.
  const bool all = toAll || MpGameTeamGroup(game, MpLocalPlayer()) == 0;
  chatWindow = new CQTrovChatWindow(this, all);
}

void CQTrov::CloseChatWindow() {
  delete chatWindow;
  chatWindow = nullptr;
}

void CQTrov::DrawChatWindow() {
  if (chatWindow && !chatWindow->finished) chatWindow->Draw();
}
