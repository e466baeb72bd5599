/*
 * Runs the lobby panel of a multiplayer session: its options, rosters, chat, scores and the way to
 * ready, lab, salvage and launch. The multiplayer state and the message handlers reach it through
 * the free functions, which act on a passed dialog or on the one panel registered in gLobby.
 * Widgets report through OnCommand, which changes the settings in MpLobby().lists and marks the
 * rosters dirty; the next Tick then sends the settings (host only), rebuilds the rosters and
 * refreshes which buttons work. Enter has to run before the panel is used, since it fills the
 * lists, registers the handlers and decides whether a series of rounds goes on or starts anew.
 */
#include "MpHostDialog.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "MpLobby.h"
#include "MultiplayerGame.h"
#include "MultiplayerState.h"
#include "MultiplayerStates.h"
#include "Pilot.h"
#include "LabState.h"
#include "SalvageState.h"
#include "TrovApp.h"
#include "TrovConfig.h"
#include "TrovDefinition.h"
#include "TrovLib.h"
#include "TrovStates.h"
#include "TrovUtil.h"
#include "qimg.h"
#include "qloc.h"
#include "qnet.h"
#include "qrdr.h"
#include "qutl_clock.h"

namespace {

// The panel built last. The constructor sets it and the destructor clears it, so the functions
// without a dialog argument test it for null and do nothing when no panel exists.
CQMultiplayerHostDialog* gLobby = nullptr;

// Two different things that share a number: the first is the answer compared with GameMessageBox's
// result, the second the box kind passed as its first argument.
constexpr int kBoxOk = 1, kBoxOkCancel = 1;

struct Item {
  const char* text;
  int32_t value;
};
// The value, not the row, goes into gameKind. Kind 0 is the one without teams, and Lock and
// RefreshEnabled test for 3 and 4, so the gap at 2 has to stay.
const Item kKinds[] = {{"Deathmatch without Teams", 0},
                       {"Deathmatch with Teams", 1},
                       {"Attack/Defend - One Base", 3},
                       {"Attack/Defend - Two Bases", 4}};
// Runs parallel to the eight texts from kMsgFirstMap on: entry i is the value stored for text i,
// so both must keep the same order and length.
const int32_t kMaps[] = {256, 512, 257, 513, 258, 514, 259, 515};
// The stored value is twice the factor shown, which keeps halves in an integer: "X 1.5" is 3, "X
// 3" is 6 and "X -.5" is -1.
const Item kAwards[] = {{"0", 0},      {"X .5", 1},    {"X 1", 2},  {"X 1.5", 3}, {"X 3", 6},
                        {"X -3", -6}, {"X -1.5", -3}, {"X -1", -2}, {"X -.5", -1}};
const int32_t kKillCounts[] = {1, 2, 5, 10, 20, 40, 50, 60, 80};
// Parallel to the four texts from kMsgFiveMinutes on, so a new duration needs a text at the
// matching place and a larger loop bound in FillCycles.
const int32_t kMinutes[] = {5, 10, 20, 30};
// The value that means no limit for kills and for time. Lock and ShowOptions test with >=, so a
// larger limit also counts as unlimited, and it still fits the 16-bit settings fields.
constexpr int32_t kUnlimited = 1000;

const char* kRuleError = "Multiplayer Rule Error";

// A text that is not found becomes an empty string, because building a std::string from a null
// pointer is undefined.
std::string message(int32_t id) {
  const char* t = qLocText(id);
  return t ? t : "";
}

// The cast to unsigned char is needed: tolower is undefined for the negative values that accented
// characters have where char is signed.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Ties a check box to its settings bit through a member pointer, so ShowOptions and TakeOptions
// walk one table and cannot disagree about which box holds which bit.
struct CheckFlag {
  CQMpCheck CQMultiplayerHostDialog::*box;
  uint32_t flag;
};
const CheckFlag kChecks[] = {
    {&CQMultiplayerHostDialog::regen, kMpSetRespawn},        {&CQMultiplayerHostDialog::mobile, kMpSetMobileFieldBases},
    {&CQMultiplayerHostDialog::stock, kMpSetStock},          {&CQMultiplayerHostDialog::ammo, kMpSetUnlimitedAmmo},
    {&CQMultiplayerHostDialog::select, kMpSetExternalCameras}, {&CQMultiplayerHostDialog::jets, kMpSetJumpJets},
    {&CQMultiplayerHostDialog::radar, kMpSetRadar},
};

}  // namespace

// ---- the panel as the state and the protocol reach it -----------------------------------------

CQTwoDScreenDialog* MpCreateLobbyPanel(CQMultiplayerState* owner) { return new CQMultiplayerHostDialog(owner); }

// The cast yields null for a null pointer or for another kind of dialog, and the call then does
// nothing. The other functions taking a dialog work the same way.
void MpLobbyPanelEnter(CQTwoDScreenDialog* lobby, bool afterRound) {
  if (auto* d = dynamic_cast<CQMultiplayerHostDialog*>(lobby)) d->Enter(afterRound);
}

void MpLobbyPanelSetPilot(CQTwoDScreenDialog* lobby, CQPilot* pilot, CQMultiplayerGame* game) {
  if (auto* d = dynamic_cast<CQMultiplayerHostDialog*>(lobby)) d->SetPilot(pilot, game);
}

void MpLobbyPanelReturnFromLab(CQTwoDScreenDialog* lobby) {
  if (auto* d = dynamic_cast<CQMultiplayerHostDialog*>(lobby)) d->ReturnFromLab();
}

void MpLobbyPanelReturnFromSalvage(CQTwoDScreenDialog* lobby) {
  if (auto* d = dynamic_cast<CQMultiplayerHostDialog*>(lobby)) d->ReturnFromSalvage();
}

void MpLobbyPanelTick(CQTwoDScreenDialog* lobby) {
  if (auto* d = dynamic_cast<CQMultiplayerHostDialog*>(lobby)) d->Tick();
}

void MpLobbyPanelFocusChat(CQTwoDScreenDialog* lobby) {
  if (auto* d = dynamic_cast<CQMultiplayerHostDialog*>(lobby)) d->FocusChat();
}

// The order matters: ShowOptions sets the stock box from the settings bit, and RefreshEnabled may
// then replace it with the remembered choice or clear it between rounds.
void MpHostDialogOptionsChanged() {
  if (gLobby) {
    gLobby->ShowOptions();
    gLobby->RefreshEnabled();
  }
}

void MpHostDialogCheckLabVehicle() {
  if (gLobby) gLobby->CheckLabVehicle();
}

void MpHostDialogCancel() {
  if (gLobby) gLobby->Cancel();
}

// Has to be called before the line is stored, because the window judges from the old size whether
// the reader is at the end. MpHostDialogChatAdded completes the pair afterwards.
void MpHostDialogChatArriving() {
  if (gLobby) gLobby->chatWindow.BeforeAdd(MpLobby().chat.size(), kMpChatHistory);
}

// The size read here already includes the new line. The flag tells whether the oldest line was
// removed to make room, which moves every index down by one.
void MpHostDialogChatAdded(bool dropped) {
  if (!gLobby) return;
  gLobby->chatWindow.AfterAdd(MpLobby().chat.size(), dropped);
  gLobby->ShowChat();
}

std::vector<std::string> MpHostDialogRosterLines(bool teams) {
  return gLobby ? gLobby->RosterLines(teams) : std::vector<std::string>{};
}

// ---- the results a lobby-launched game reports ---------------------------------------------------

std::vector<MpResultLine> MpLobbyResults(const CQMultiplayerGame& game) {
  const bool teams = game.IsTeamGame();
  // In a team game a player is credited with the rounds of the team, and with 0 when no team in
  // the record has that id.
  auto roundsOf = [&](const CQMpPlayer& p) {
    if (!teams) return p.roundsWon;
    for (const auto& t : game.teams)
      if (t && t->teamId == p.teamId) return t->roundsWon;
    return 0;
  };
  // The winners are those with the most rounds won, whatever their kills; in
  // a team game the teams are compared, so a team's members do not share.
  int best = 0, atBest = 0;
  // Keeps the highest count and how many reach it. The test for atBest == 0 accepts the first
  // value even when it is 0. For 2, 3, 3 it ends with best 3 and atBest 2, a tie.
  auto consider = [&](int r) {
    if (atBest == 0 || r > best) {
      best = r;
      atBest = 1;
    } else if (r == best) {
      ++atBest;
    }
  };
  if (teams) {
    for (const auto& t : game.teams)
      if (t) consider(t->roundsWon);
  } else {
    // Departed players do not compete here, so someone who left cannot hold the best count or turn
    // a sole win into a tie.
    for (const auto& p : game.players)
      if (p && !p->departed) consider(p->roundsWon);
  }
  std::vector<MpResultLine> out;
  // Departed players still get a line, with result 256. Of the others, those at the best count get
  // 2, or 8 when it is shared, and the rest get 4. Two members of one winning team both get 2,
  // because the tie was counted over teams.
  for (const auto& p : game.players) {
    if (!p) continue;
    MpResultLine line;
    line.index = p->index - 1;
    line.name = p->name;
    line.roundsWon = roundsOf(*p);
    line.side = teams ? game.GetSide(p->playerId) : 0;
    if (p->departed)
      line.result = 256;
    else if (roundsOf(*p) == best)
      line.result = atBest > 1 ? 8 : 2;
    else
      line.result = 4;
    out.push_back(line);
  }
  return out;
}

// Begin announces the number of lines, one record per line follows, and submit closes the report;
// a failed begin ends it at once. The records point into the names held by lines, which therefore
// has to live until the submit returns.
bool MpLobbyReportResults(const CQMultiplayerGame& game) {
  const std::vector<MpResultLine> lines = MpLobbyResults(game);
  if (!qNetResultsBegin(&kQNetLobbyResultGame, static_cast<int32_t>(lines.size()), 0, game.IsTeamGame() ? 1 : 0))
    return false;
  for (const MpResultLine& l : lines)
    qNetResultsAddPlayer(QNetResultRecord{l.index, l.name.c_str(), l.roundsWon, l.side, l.result});
  return qNetResultsSubmit();
}

// ---- the vehicle slot against the rules ------------------------------------------------------

namespace {

// A copy of a predefined configuration of the chassis bears its name; user-made
// ones never share a name with a predefined one.
bool isPredefined(const CQTrovConfig& config) {
  // Finds the configuration by name in the store of its chassis. A missing definition, store or
  // name counts as not predefined, and so does a match marked as user-made.
  const CQTrovDefinition* def = TrovLibGetDefinition(config.chassis);
  const CQTrovConfig* match = def && def->store ? def->store->FindByName(config.Name()) : nullptr;
  return match && !match->user;
}

// The first configuration in the chassis's store, or null when the chassis has no definition or
// store.
const CQTrovConfig* defaultConfig(int chassis) {
  const CQTrovDefinition* def = TrovLibGetDefinition(chassis);
  return def && def->store ? def->store->At(0) : nullptr;
}

}  // namespace

// Rebuilds the inventory for the given rules and makes the slot's vehicle obey them. Returns the
// chassis in the slot afterwards, or -1 without a game. Everything previously in the items is
// subject to the refill, so CheckLabVehicle skips this call between rounds.
int MpCheckLabVehicle(CQMultiplayerGame* game, int tonnageLimit, bool stockOnly) {
  if (!game) return -1;
  const float limit = static_cast<float>(tonnageLimit);
  CQInventory& items = game->items;
  items.FillWithEverything();
  // Walks from the end, so that a removal does not shift the entries still to be visited. Chassis
  // are taken out here and only those within the tonnage limit are put back below.
  for (int i = items.Count() - 1; i >= 0; --i) {
    CQInventoryItem* item = items.Item(i);
    if (item->GetKind() != kItemChassis) continue;
    item->unlimited = 0;
    // A chassis entry whose count is 0 is still removed with a count of 1, so the call does not
    // ask to remove nothing.
    items.RemoveItem(item, std::max(item->count, 1));
  }
  // Also finds the replacement for a vehicle that is too heavy. The comparison is strict, so the
  // first of equals stays: with a limit of 50 and tonnages 30, 50, 50, 60 the result is index 1.
  // It remains -1 when none fits.
  int heaviest = -1;
  for (int c = 0; c < kTrovChassisCount; ++c) {
    const float tons = TrovLibGetTonnage(c);
    if (tons > limit) continue;
    if (CQInventoryItem* item = items.AddChassis(c)) item->unlimited = 1;
    if (heaviest < 0 || tons > TrovLibGetTonnage(heaviest)) heaviest = c;
  }
  CQTrovSlot& slot = game->firstSlot;
  // The index is checked before the tonnage lookup, so an empty slot (-1) takes the replacement
  // branch without a lookup on a bad index.
  if (slot.chassis < 0 || slot.chassis >= kTrovChassisCount || TrovLibGetTonnage(slot.chassis) > limit) {
    // Nothing fits at all only with a damaged limit: the slot is then left alone.
    if (heaviest < 0) return slot.chassis;
    // The old configuration is taken out while the slot still has its old chassis; only then do
    // the new chassis and its default configuration go in.
    slot.SetConfig(nullptr, nullptr, false);
    slot.chassis = heaviest;
    slot.SetConfig(defaultConfig(heaviest), nullptr, false);
  } else if (slot.config && stockOnly && !isPredefined(*slot.config)) {
    // Under the stock rule a player-made configuration gives way to the chassis's default, while
    // the chassis itself stays, since it is within the limit.
    slot.SetConfig(defaultConfig(slot.chassis), nullptr, false);
  }
  return slot.chassis;
}

// ---- the chat window ---------------------------------------------------------------------------

void CQMpChatWindow::BeforeAdd(size_t size, size_t capacity) {
  // Decides whether the view follows new lines: yes if all lines fit or the last one is in view.
  // With a window of 8 lines, 20 lines stored and first at 12, 12 + 8 reaches 20 and it follows;
  // with first at 11 it stays where the reader scrolled.
  const int n = static_cast<int>(size);
  following = n <= kLines || first + kLines >= n;
  // The line about to be dropped is not left in view.
  if (size >= capacity && first == 0) Down(size);
}

void CQMpChatWindow::AfterAdd(size_t size, bool dropped) {
  // After a drop every line's index is one lower, so moving first down by one keeps the same lines
  // in view. A following view is then set to the end: 21 lines in a window of 8 give first 13.
  if (dropped && first > 0) --first;
  if (following) first = std::max(0, static_cast<int>(size) - kLines);
}

void CQMpChatWindow::Up() {
  if (first > 0) --first;
}

void CQMpChatWindow::Down(size_t size) {
  // Stops when the last line is at the bottom of the window, so scrolling cannot run into empty
  // rows.
  if (first + kLines < static_cast<int>(size)) ++first;
}

// ---- widgets ------------------------------------------------------------------------------------

CQMpChatField::CQMpChatField(CQMultiplayerHostDialog* owner) : dialog(owner) {
  SetMaxLength(CQMultiplayerHostDialog::kChatCapacity);
}

void CQMpChatField::OnClick() {
  CQTextField::OnClick();
  SetFocus(true);
}

// Enter takes the path through SendChat, which picks team or general chat and also empties the
// field.
void CQMpChatField::OnEnter() {
  if (dialog) dialog->SendChat();
}

// The base class handles the click first, because OnCommand and the settings code read the box's
// checked state and need the new one.
void CQMpCheck::OnClick() {
  if (!enabled) return;
  CQTwoDCheckBox::OnClick();
  if (dialog) dialog->OnCommand(commandId, 1, 0);
}

// The base steps first, so that the command handler finds the new item as the current value.
void CQMpCycle::Step(int delta) {
  CQCycleButton::Step(delta);
  // Filling a list steps to its first item: that is no choice of the player's.
  if (dialog && !dialog->filling) dialog->OnCommand(cycleId, 1, 0);
}

// Reads the two label fonts besides the base definition. Without an inactive font the active one
// serves for both states, and without a LABEL entry the fonts keep their earlier values.
int CQMpCycle::ReadButtonDefinition(QRdrNode* node, CQTwoDDialog* owner) {
  const int r = CQCycleButton::ReadButtonDefinition(node, owner);
  if (QRdrNode* label = qRdrFindKeyAt(node, "LABEL", 1)) {
    const char* active = qRdrGetStringAt(label, "font", 1);
    const char* inactive = qRdrGetStringAt(label, "inactive_font", 1);
    activeFont = active ? qImgWinFontFind(active) : nullptr;
    inactiveFont = inactive ? qImgWinFontFind(inactive) : activeFont;
  }
  return r;
}

// Runs after the base refresh and leaves a hidden list alone. A disabled list is shown through its
// normal state, with the inactive font marking the difference.
void CQMpCycle::RefreshState() {
  CQCycleButton::RefreshState();
  if (flags & kQTwoDHidden) return;
  if (!enabled) ShowList(kNormal, true);
  SetFont(enabled ? activeFont : inactiveFont);
}

// ---- the panel ----------------------------------------------------------------------------------

CQMultiplayerHostDialog::CQMultiplayerHostDialog(CQMultiplayerState* state) : owner(state) {
  // When the definition does not load, loaded stays false and no widget is bound, yet the panel is
  // still registered in gLobby and activated below.
  if (Load("dialog.qrd", "MULTIPLAYER_HOST_DIALOG", true)) {
    loaded = true;
    BindPrimitive(&backdrop, "BACKGROUND");
    BindPrimitive(&lines1, "LINES1");
    BindPrimitive(&sessionName, "SESSION_NAME");
    BindPrimitive(&playerName, "PLAYER_NAME");
    BindButton(&startButton, "START_BUTTON");
    // A lobby-launched game names its way out differently.
    if (!BindButton(&cancelButton, "CANCEL_BUTTON")) BindButton(&cancelButton, "CANCEL_ZONE");
    BindButton(&labButton, "TROVLAB_BUTTON");
    BindButton(&salvageButton, "SALVAGE_BUTTON");
    BindButton(&optionsButton, "OPTIONS_BUTTON");
    BindButton(&lockButton, "LOCK_OPTIONS_BUTTON");
    BindButton(&gameType, "GAME_TYPE");
    BindButton(&database, "DATABASE_LIST");
    BindButton(&award, "SALVAGE_AWARD");
    BindButton(&rounds, "ROUNDS_LIST");
    BindButton(&kills, "KILLS_LIST");
    BindButton(&time, "TIME_LIST");
    BindButton(&weight, "WEIGHT_LIST");
    BindButton(&regen, "REGEN_CHECKBOX");
    BindButton(&mobile, "MOBILE_CHECKBOX");
    BindButton(&stock, "STOCK_CHECKBOX");
    BindButton(&ammo, "AMMO_CHECKBOX");
    BindButton(&select, "SELECT_CHECKBOX");
    BindButton(&jets, "JETS_CHECKBOX");
    BindButton(&radar, "RADAR_CHECKBOX");
    BindButton(&ready, "READY_CHECKBOX");
    BindButton(&joinTeamButton, "JOIN_TEAM_BUTTON");
    BindButton(&removeTeamButton, "REMOVE_TEAM_BUTTON");
    BindButton(&kickButton, "KICK_PLAYER_BUTTON");
    BindButton(&newTeamButton, "NEW_TEAM_BUTTON");
    BindButton(&pickSkinButton, "PICK_SKIN_BUTTON");
    BindButton(&kick2Button, "KICK_PLAYER2_BUTTON");
    BindButton(&teamList, "TP_LIST");
    BindButton(&playerList, "PLAYERS_LIST");
    BindButton(&scoresList, "SCORES_LIST");
    BindButton(&chatEntry, "CHAT_ENTER_EDIT");
    BindButton(&chatTeam, "CHAT_TEAM_CHECKBOX");
    BindButton(&chatList, "CHAT_REC_LIST");
    BindButton(&chatUp, "CHAT_UP");
    BindButton(&chatDown, "CHAT_DOWN");
    FreeDefinition();
  }
  gLobby = this;
  Activate(true);
}

CQMultiplayerHostDialog::~CQMultiplayerHostDialog() {
  chatEntry.SetFocus(false);
  // The test keeps a panel that is destroyed late from clearing the registration of a newer one.
  if (gLobby == this) gLobby = nullptr;
}

// The refresh has to follow the flag, since the button's look is derived from it.
void CQMultiplayerHostDialog::Enable(CQTwoDButton& button, bool on) {
  button.enabled = on ? 1 : 0;
  button.RefreshState();
}

bool CQMultiplayerHostDialog::IsHost() const { return qNetIsHost(); }
bool CQMultiplayerHostDialog::TeamGame() const { return game && game->IsTeamGame(); }

// Keeps plain pointers that the destructor does not free. Set them before Enter, which skips the
// whole series and team handling when game is null.
void CQMultiplayerHostDialog::SetPilot(CQPilot* p, CQMultiplayerGame* g) {
  pilot = p;
  game = g;
}

void CQMultiplayerHostDialog::FocusChat() { chatEntry.SetFocus(true); }

std::string CQMultiplayerHostDialog::SkinName(int skin) const {
  // Skins count from 1 while the texts count from 0, so skin 3 uses kMsgFirstSkin + 2. Any number
  // outside 1 to 8 gives an empty name.
  return skin >= 1 && skin <= 8 ? message(kMsgFirstSkin + skin - 1) : std::string();
}

std::string CQMultiplayerHostDialog::StateText(int state) const {
  // A player who is not ready gets no text, as does any state not listed here.
  switch (state) {
    case kMpStateInLab: return message(kMsgInLab);
    case kMpStateInSalvage: return message(kMsgInSalvage);
    case kMpStateInOptions: return message(kMsgInOptions);
    case kMpStateReady: return message(kMsgReady);
    default: return "";
  }
}

// Refills all the option lists. The last one depends on betweenRounds and the game's rounds, so
// Enter calls this after it has settled both.
void CQMultiplayerHostDialog::FillCycles() {
  // Blocks the commands that CQMpCycle::Step would send while the lists fill. Without it the
  // host's settings would be overwritten by TakeOptions with half-filled lists.
  filling = true;
  gameType.Clear();
  for (const Item& k : kKinds) gameType.AddItem(k.text, k.value);
  database.Clear();
  for (int i = 0; i < 8; ++i) database.AddItem(message(kMsgFirstMap + i).c_str(), kMaps[i]);
  award.Clear();
  for (const Item& a : kAwards) award.AddItem(a.text, a.value);
  kills.Clear();
  char text[64];
  for (int32_t n : kKillCounts) {
    // If the localized pattern cannot be formatted, the bare number is shown; the stored value is
    // the same either way.
    if (qLocFormat(text, sizeof text, kMsgKills, n) <= 0) std::snprintf(text, sizeof text, "%d", n);
    kills.AddItem(text, n);
  }
  kills.AddItem(message(kMsgUnlimitedKills).c_str(), kUnlimited);
  time.Clear();
  for (int i = 0; i < 4; ++i) time.AddItem(message(kMsgFiveMinutes + i).c_str(), kMinutes[i]);
  time.AddItem(message(kMsgUnlimitedTime).c_str(), kUnlimited);
  weight.Clear();
  for (int tons = 10; tons <= 100; tons += 5) {
    if (qLocFormat(text, sizeof text, kMsgTons, tons) <= 0) std::snprintf(text, sizeof text, "%d", tons);
    weight.AddItem(text, tons);
  }
  rounds.Clear();
  const MpLobbyState& l = MpLobby();
  // Between rounds the list ends at the rounds agreed for the series, capped at 10: a game of 4
  // rounds offers 1 to 4, one of 12 offers 1 to 10. Otherwise all ten are offered.
  const int most = l.betweenRounds && game && game->rounds >= 1 ? std::min(game->rounds, 10) : 10;
  for (int n = 1; n <= most; ++n) rounds.AddItem(std::to_string(n).c_str(), n);
  filling = false;
}

// Copies the settings into the widgets, the reverse of TakeOptions. Score limits of 1000 or more
// all select the unlimited item.
void CQMultiplayerHostDialog::ShowOptions() {
  const MpSettings& s = MpLobby().lists;
  gameType.SelectByValue(s.gameKind);
  database.SelectByValue(s.mapValue);
  award.SelectByValue(s.salvageAward);
  rounds.SelectByValue(s.rounds);
  kills.SelectByValue(s.scoreLimit >= kUnlimited ? kUnlimited : s.scoreLimit);
  time.SelectByValue(s.timeLimit);
  weight.SelectByValue(s.tonnage);
  for (const CheckFlag& c : kChecks) (this->*c.box).SetChecked((s.flags & c.flag) != 0);
}

// Copies the widgets into the settings. A list with no current item keeps the value already
// stored, and only the bits named in kChecks change, so other flags survive.
void CQMultiplayerHostDialog::TakeOptions() {
  MpSettings& s = MpLobby().lists;
  auto value = [](const CQCycleButton& c, int32_t fallback) { return c.Current() >= 0 ? c.CurrentValue() : fallback; };
  s.gameKind = static_cast<int16_t>(value(gameType, s.gameKind));
  s.mapValue = static_cast<int16_t>(value(database, s.mapValue));
  s.salvageAward = value(award, s.salvageAward);
  s.rounds = static_cast<int16_t>(value(rounds, s.rounds));
  s.scoreLimit = static_cast<int16_t>(value(kills, s.scoreLimit));
  s.timeLimit = static_cast<int16_t>(value(time, s.timeLimit));
  s.tonnage = static_cast<int16_t>(value(weight, s.tonnage));
  for (const CheckFlag& c : kChecks) {
    if ((this->*c.box).checked)
      s.flags |= c.flag;
    else
      s.flags &= ~c.flag;
  }
}

// Prepares the panel for a fresh session or after a mission. It first decides whether the series
// goes on, then publishes the local result, refills the widgets from the settings, resets chat and
// readiness, and finally registers the handlers and asks for the session's members.
void CQMultiplayerHostDialog::Enter(bool afterRound) {
  MpLobbyState& l = MpLobby();
  if (game) MpLobbyEnter(game);
  const char* session = qNetGetSessionNameBuffer();
  sessionName.SetText(session && *session ? session : "Some Game");
  const char* me = qNetGetPlayerName(qNetGetLocalPlayer());
  playerName.SetText(me && *me ? me : "Unknown");
  // Counted before ControlSeries, which judges the series by the rounds finished including this
  // one.
  if (afterRound) ++l.roundsPlayed;
  extended = endedEarly = false;
  shownRounds = game ? game->rounds : 0;
  bool between = false;
  if (game) {
    game->FormatScoreboard(21, 7);
    if (afterRound && l.roundsPlayed > 0) {
      const MpSeriesStep step = game->ControlSeries(l.roundsPlayed, IsHost());
      extended = step.extended;
      endedEarly = step.endedEarly;
      shownRounds = step.shownRounds;
      between = !step.over;
    }
  }
  int roundsWon = 0, rank = 0;
  if (between) {
    // While a series runs, the options stay locked; teams and the count of rounds played are kept
    // for the next round.
    l.betweenRounds = l.optionsLocked = true;
    ShowScores(false);
    if (game) {
      roundsWon = game->GetRoundsWon(qNetGetLocalPlayer());
      rank = game->GetRank(qNetGetLocalPlayer());
    }
    if (IsHost()) MpLobbyWriteTeamRounds();
  } else {
    // Has to come before roundsPlayed is reset below, because ShowScores reads it for its heading
    // and shows the no-scores text at 0. Only here, with the series over, may the results be
    // reported.
    ShowScores(afterRound && l.roundsPlayed > 0);
    l.betweenRounds = l.optionsLocked = false;
    l.roundsPlayed = 0;
    if (game) {
      // The host removes the session's teams while the record still lists them; the local record
      // is emptied afterwards on every machine.
      if (IsHost()) MpLobbyDestroyTeams();
      game->ClearTeams();
      game->teamGame = 0;
    }
    teamList.ClearItems();
  }
  MpLobbyPublish(0, roundsWon, rank);
  // The second argument is the number of the finished round counted from 0, so after the first
  // round it is 0.
  if (between && game) game->ApplyRoundBonus(rank, l.roundsPlayed - 1);
  FillCycles();
  RebuildRosters();
  ShowOptions();
  // Taken before RefreshEnabled runs below, which puts this remembered choice back into the stock
  // box while the options are open to the host.
  stockRemembered = (l.lists.flags & kMpSetStock) != 0;
  chatTeam.SetChecked(false);
  teamList.Select(-1);
  playerList.Select(-1);
  l.chat.assign(1, "   ");
  chatWindow.Reset();
  ShowChat();
  chatEntry.SetText("");
  chatEntry.SetFocus(true);
  ready.SetChecked(false);
  everyoneReady = lockPending = false;
  l.launchDue = l.kicked = false;
  RefreshEnabled();
  if (TeamGame())
    chatTeam.Show(-1.0f);
  else
    chatTeam.Hide();
  // Makes the first Tick send the host's settings and rebuild the rosters from what the
  // enumerations below bring in.
  l.rostersDirty = true;
  MpLobbyRegisterHandlers();
  // Only a new series opens the session; between rounds its status is left as it was.
  if (IsHost() && !l.betweenRounds) MpLobbySetSessionStatus(kMpSessionOpen);
  qNetEnumPlayers();
  if (TeamGame()) {
    qNetEnumGroups();
    qNetEnumGroupMembers();
  }
}

void CQMultiplayerHostDialog::Update(float seconds) {
  Tick();
  Run(seconds);
}

void CQMultiplayerHostDialog::Tick() {
  MpLobbyState& l = MpLobby();
  // With no opponents left the series ends at once: the round total is cut to those played and the
  // local side gets the round. Enter(false) then clears betweenRounds, so the message does not
  // return on the next frame, and it still shows the scores because it reads roundsPlayed before
  // resetting it.
  if (l.betweenRounds && game && game->CountOpponents(qNetGetLocalPlayer()) == 0) {
    GameMessageBoxText(0, "Network Message", "Game over: No enemies left");
    game->rounds = l.roundsPlayed;
    game->AwardRoundToPlayerSide(qNetGetLocalPlayer());
    Enter(false);
  }
  if (l.rostersDirty) {
    // Cleared before the work, so a change marked during the rebuild is kept for the next tick.
    // The rebuild comes before RefreshEnabled, which needs the new everyoneReady.
    l.rostersDirty = false;
    if (IsHost()) MpLobbySendSettings();
    RebuildRosters();
    RefreshEnabled();
  }
  MpLobbyUpdate(qUtlFrameTotal());
  // Lock runs here and not within the button's command. The flag is cleared first, so one click
  // makes one attempt even when Lock refuses.
  if (lockPending) {
    lockPending = false;
    Lock();
  }
}

// The single entry for all widgets. Option widgets only change the settings and mark the rosters
// dirty; sending them is left to Tick, so several changes in one frame go out once.
void CQMultiplayerHostDialog::OnCommand(int id, int a, int b) {
  MpLobbyState& l = MpLobby();
  switch (id) {
    case kStart: MpLobbyLaunch(); break;
    case kCancel: Cancel(); break;
    case kChatAll:
    case kChatTeam: {
      MpLobbySendChat(chatEntry.GetText(), id == kChatTeam);
      chatEntry.SetText("");
      break;
    }
    case kJoinTeam:
      // RowTeam gives 0 for a player's row or no selection, and nothing is joined then. Both
      // buttons go off until another row is picked.
      if (const DPID team = RowTeam(teamList.Selected())) MpLobbyJoinTeam(team);
      Enable(removeTeamButton, false);
      Enable(joinTeamButton, false);
      break;
    case kRemoveTeam:
      if (const DPID team = RowTeam(teamList.Selected())) MpLobbyRemoveTeam(team);
      teamList.Select(-1);
      Enable(removeTeamButton, false);
      Enable(pickSkinButton, false);
      break;
    case kKick:
    case kKick2: {
      // Two kick buttons share this code: kKick works on the team list, kKick2 on the list of
      // players without a team.
      const CQScrollList& list = id == kKick ? teamList : playerList;
      if (const DPID player = RowPlayer(list, list.Selected())) {
        if (player == qNetGetLocalPlayer())
          GameMessageBox(0, kMsgNetworkProblem, kMsgCantKickYourself);
        else
          MpLobbyKick(player);
      }
      break;
    }
    case kNewTeam:
    case kPickSkin:
      if (owner) {
        // A new team and a change of skin share the team panel; the mode tells it which of the two
        // is wanted, and it has to be set before the panel is shown.
        owner->teamBoxMode = id == kNewTeam ? MpTeamBoxMode{true, true, true} : MpTeamBoxMode{false, true, false};
        chatEntry.SetFocus(false);
        owner->ShowPanel(CQMultiplayerState::kTeamPanel, true);
      }
      break;
    case kLab: OpenLab(); break;
    case kSalvage: OpenSalvage(); break;
    case kLock: lockPending = true; break;
    case kGameType:
    case kDatabase:
    case kAward:
    case kKills:
    case kTime:
    case kWeight:
    case kRegen:
    case kMobile:
    case kAmmo:
    case kSelect:
    case kJets:
    case kRadar:
    case kRounds:
      // Only the host's widgets may change the settings; on other machines the stored ones stay as
      // they are.
      if (IsHost()) TakeOptions();
      l.rostersDirty = true;
      if (id == kRounds) RefreshEnabled();
      break;
    case kStock:
      // Remembers the choice apart from the box, because RefreshEnabled clears the box between
      // rounds and restores it from here later.
      stockRemembered = stock.checked != 0;
      if (IsHost()) TakeOptions();
      l.rostersDirty = true;
      break;
    case kReady: Ready(ready.checked != 0); break;
    case kTeamList:
      // The row number is in b only when a is 10; other reports of the list are ignored.
      if (a == 10) OnTeamRow(b);
      break;
    case kChatUp:
      chatWindow.Up();
      ShowChat();
      break;
    case kChatDown:
      chatWindow.Down(l.chat.size());
      ShowChat();
      break;
    case kPlayerList:
      if (a == 10) OnPlayerRow(b);
      break;
    default: break;
  }
}

void CQMultiplayerHostDialog::CheckLabVehicle() {
  const MpLobbyState& l = MpLobby();
  // Between rounds the vehicle and items carry over from the round before, and the check would
  // refill the inventory and might replace the vehicle.
  if (l.betweenRounds && l.roundsPlayed >= 1) return;
  // The rules as locked or received; the record takes them at the launch.
  MpCheckLabVehicle(game, l.lists.tonnage, (l.lists.flags & kMpSetStock) != 0);
}

void CQMultiplayerHostDialog::OpenLab() {
  if (!pilot || !game) return;
  chatEntry.SetFocus(false);
  MpLobbySetState(kMpStateInLab);
  CQInventory* items = pilot->GetCurrentInventory();
  // The pilot's own inventory is used when there is one, else the items of the game record.
  CQLabState::Push(pilot, items ? items : &game->items, game->stock != 0);
}

void CQMultiplayerHostDialog::OpenSalvage() {
  if (!game) return;
  chatEntry.SetFocus(false);
  MpLobbySetState(kMpStateInSalvage);
  // The slot's vehicle goes back among the items, so that salvage may trade
  // it; the return takes one out again.
  CQTrovSlot& slot = game->firstSlot;
  // The copy is made before the slot is emptied, as ReturnFromSalvage needs its chassis and
  // configuration to find the vehicle again.
  keptSlot.reset(slot.Clone());
  if (slot.chassis >= 0) game->items.AddChassis(slot.chassis);
  game->items.AddConfigItems(slot.config);
  slot.SetConfig(nullptr, nullptr, false);
  // Marks the slot as empty. On the return, a chassis of 0 or more means a vehicle was picked in
  // salvage.
  slot.chassis = -1;
  CQSalvageState::Push();
}

void CQMultiplayerHostDialog::ReturnFromLab() {
  MpLobbySetState(kMpStateNotReady);
  FocusChat();
}

void CQMultiplayerHostDialog::ReturnFromSalvage() {
  MpLobbySetState(kMpStateNotReady);
  FocusChat();
  // The state and the chat focus are restored even if there is no kept slot to put back.
  if (!game || !keptSlot) return;
  CQTrovSlot& slot = game->firstSlot;
  // A vehicle picked in salvage stands in the slot; else the kept one is
  // looked for among the items, then the next chassis they hold.
  if (slot.chassis < 0) slot.chassis = keptSlot->chassis;
  // The kept configuration is asked for only if it belongs to the chassis now in the slot; after a
  // different vehicle was picked, null is passed instead.
  const CQTrovConfig* wanted = keptSlot->config && keptSlot->config->chassis == slot.chassis ? keptSlot->config : nullptr;
  slot.AssignFromInventory(&game->items, false, wanted);
  // Drops the copy, so a second return without a new OpenSalvage leaves the slot alone.
  keptSlot.reset();
}

void CQMultiplayerHostDialog::Cancel() {
  MpLobbyState& l = MpLobby();
  // The handlers go first, so that messages no longer reach a lobby that is being left. The player
  // and team records are emptied last, after the owner has left.
  MpLobbyRemoveHandlers();
  l.betweenRounds = false;
  chatEntry.SetFocus(false);
  if (owner) owner->Leave();
  if (game) {
    game->ClearPlayers();
    game->ClearTeams();
  }
}

void CQMultiplayerHostDialog::SendChat() {
  const bool toTeam = TeamGame() && chatTeam.checked;
  // Goes through OnCommand so that the field is emptied in one place. Outside a team game a
  // checked team box is ignored.
  OnCommand(toTeam ? kChatTeam : kChatAll, 1, 0);
}

// Checks the rules, asks the host for consent and then fixes the options for everyone. Returns
// false without locking for a client, a broken rule or a declined box. Corrections made on the way
// are kept in the settings, so the host can look at them and lock again.
bool CQMultiplayerHostDialog::Lock() {
  if (!IsHost()) return false;
  TakeOptions();
  MpSettings& s = MpLobby().lists;
  const bool noScore = s.scoreLimit >= kUnlimited, noTime = s.timeLimit >= kUnlimited;
  // A game with neither limit is refused for kind 3, accepted without a question for kind 4, and
  // needs the host's consent for the other kinds.
  if (noScore && noTime) {
    if (s.gameKind == 3) {
      GameMessageBoxText(0, kRuleError, "Attack/Defend with one base requires a time limit or a score limit");
      return false;
    }
    if (s.gameKind != 4 && GameMessageBox(kBoxOkCancel, kMsgNetwork, kMsgNoEnd) != kBoxOk) return false;
  }
  // Kind 4 takes no limit at all. With 20 kills and unlimited time, noScore is false, so both
  // limits are set to 1000 and shown, and the lock is refused this time.
  if ((!noScore || !noTime) && s.gameKind == 4) {
    GameMessageBoxText(0, kRuleError, "Attack/Defend with two bases requires unlimited time and unlimited score.");
    s.scoreLimit = s.timeLimit = kUnlimited;
    ShowOptions();
    return false;
  }
  if (s.gameKind >= 2 && !(s.flags & kMpSetRespawn)) {
    GameMessageBoxText(0, kRuleError, "Attack/Defend games and 'No RESPAWN' are incompatible.");
    s.flags |= kMpSetRespawn;
    ShowOptions();
    return false;
  }
  if (GameMessageBox(kBoxOkCancel, kMsgNetwork, kMsgWantToLock) != kBoxOk) return false;
  MpLobbyState& l = MpLobby();
  // Set before the TeamGame calls below, which read it to choose the chat box and the group
  // enumerations.
  if (game) game->teamGame = s.gameKind != 0 ? 1 : 0;
  if (TeamGame())
    chatTeam.Show(-1.0f);
  else
    chatTeam.Hide();
  qNetEnumPlayers();
  if (TeamGame()) {
    qNetEnumGroups();
    qNetEnumGroupMembers();
  }
  MpLobbySetSessionStatus(kMpSessionLocked);
  l.optionsLocked = true;
  ShowOptions();
  MpLobbySendSettings();
  MpLobbyApplySettings();
  l.rostersDirty = true;
  // Needs the settings as just locked, since the tonnage limit and stock rule are read from the
  // lobby's lists.
  CheckLabVehicle();
  RefreshEnabled();
  return true;
}

void CQMultiplayerHostDialog::Ready(bool on) {
  // The host applies the settings again, because the map list stays open to the host between
  // rounds and may have changed since the lock.
  if (IsHost()) {
    ShowOptions();
    MpLobbyApplySettings();
    if (TeamGame()) MpLobbyRefreshHostGroup(qUtlFrameTotal());
  }
  MpLobbySetState(on ? kMpStateReady : kMpStateNotReady);
  RefreshEnabled();
}

DPID CQMultiplayerHostDialog::RowPlayer(const CQScrollList& list, int row) const {
  if (row < 0 || row >= list.Count()) return 0;
  const auto r = static_cast<size_t>(row);
  // The list is told apart by its address. In the team list a team's heading row gives 0, as do a
  // row out of range and a row without a stored id.
  if (&list == &teamList) return r < teamRowIds.size() && !teamRowIsTeam[r] ? teamRowIds[r] : 0;
  return r < playerRowIds.size() ? playerRowIds[r] : 0;
}

// The counterpart of RowPlayer: only heading rows give an id here, so at most one of the two is
// nonzero for a row of the team list.
DPID CQMultiplayerHostDialog::RowTeam(int row) const {
  if (row < 0 || row >= teamList.Count()) return 0;
  const auto r = static_cast<size_t>(row);
  return r < teamRowIds.size() && teamRowIsTeam[r] ? teamRowIds[r] : 0;
}

std::vector<std::string> CQMultiplayerHostDialog::RosterLines(bool teams) const {
  std::vector<std::string> out;
  const CQScrollList& list = teams ? teamList : playerList;
  for (const auto& item : list.items) out.push_back(item.text);
  return out;
}

// Rebuilds both lists from the session and, beside them, the ids that RowPlayer and RowTeam look
// up by row. It also works out everyoneReady, which decides whether the host may start.
void CQMultiplayerHostDialog::RebuildRosters() {
  if (!game) return;
  // The layer's view of the session first: players, groups and members.
  qNetEnumPlayers();
  qNetEnumGroups();
  qNetEnumGroupMembers();
  MpLobbyRebuildRosters();
  const DPID me = qNetGetLocalPlayer();
  everyoneReady = true;
  const int ownChassis = game->firstSlot.chassis;
  // Builds name, host mark, state, optional skin and, for the local player, the chassis. A host
  // "Ann" who is not ready and has no skin shown gives "Ann++ ", and the chassis name follows
  // without a second space. The space added after the name also means line.back() has a character
  // to read.
  auto playerLine = [&](const CQMpPlayer& p, bool withSkin) {
    std::string line = p.name;
    if (p.host) line += "++";
    line.append(" ").append(StateText(p.readyState));
    if (withSkin && p.skin >= 1 && p.skin <= 8) line.append(" {").append(lower(SkinName(p.skin))).append("} ");
    if (p.playerId == me && ownChassis >= 0 && ownChassis < kTrovChassisCount) {
      if (line.back() != ' ') line += ' ';
      line += TrovLibGetChassisDisplayName(ownChassis);
    }
    return line;
  };
  // The selection is remembered by text, since row numbers shift when players or teams come and
  // go. If the row's text has changed, for instance by a new ready state, it is not found again.
  const std::string teamPicked =
      teamList.Selected() >= 0 ? teamList.items[static_cast<size_t>(teamList.Selected())].text : std::string();
  teamList.ClearItems();
  teamRowIds.clear();
  teamRowIsTeam.clear();
  if (TeamGame()) {
    for (const auto& t : game->teams) {
      std::string line = t->name;
      line.append("  {").append(lower(SkinName(t->skin))).append("} ");
      if (MpLobby().lists.gameKind == 3) line += (t->Side() & 1) ? " Attack" : "Defend";
      // The item's value is its row, taken before the ids are pushed. Each added item needs
      // exactly one push to both vectors, or the lookups would name the wrong player.
      teamList.AddItem(line.c_str(), static_cast<int32_t>(teamRowIds.size()));
      teamRowIds.push_back(t->teamId);
      teamRowIsTeam.push_back(true);
      for (const auto& p : game->players) {
        if (p->teamId != t->teamId) continue;
        const std::string member = std::string("   ").append(playerLine(*p, false));
        teamList.AddItem(member.c_str(), static_cast<int32_t>(teamRowIds.size()));
        teamRowIds.push_back(p->playerId);
        teamRowIsTeam.push_back(false);
      }
    }
    if (!teamPicked.empty()) teamList.SelectByText(teamPicked.c_str());
  }
  playerList.ClearItems();
  playerRowIds.clear();
  for (const auto& p : game->players) {
    // Tested before players in teams are skipped, so that every player counts towards
    // everyoneReady and not just those in this list.
    if (p->readyState != kMpStateReady) everyoneReady = false;
    // Compares with the teams that exist, not with 0: a player whose team is not in the record
    // still appears in this list.
    const bool inTeam = TeamGame() && std::any_of(game->teams.begin(), game->teams.end(),
                                                  [&](const auto& t) { return t->teamId == p->teamId; });
    if (inTeam) continue;
    playerList.AddItem(playerLine(*p, !TeamGame()).c_str(), static_cast<int32_t>(playerRowIds.size()));
    playerRowIds.push_back(p->playerId);
  }
  Enable(kickButton, RowPlayer(teamList, teamList.Selected()) != 0);
  Enable(kick2Button, RowPlayer(playerList, playerList.Selected()) != 0);
}

// Shows at most kLines lines from the window's first one. An item's value is its index in the chat
// history, not its row on screen.
void CQMultiplayerHostDialog::ShowChat() {
  const std::vector<std::string>& chat = MpLobby().chat;
  chatList.ClearItems();
  const size_t first = static_cast<size_t>(std::max(0, chatWindow.First()));
  for (size_t i = first; i < chat.size() && i < first + CQMpChatWindow::kLines; ++i)
    // Peer text is shown as it stands.
    chatList.AddItem(chat[i].c_str(), static_cast<int32_t>(i));
}

std::vector<std::string> CQMultiplayerHostDialog::ChatLines() const {
  std::vector<std::string> out;
  for (const auto& item : chatList.items) out.push_back(item.text);
  return out;
}

std::vector<std::string> CQMultiplayerHostDialog::ScoreLines() const {
  std::vector<std::string> out;
  for (const auto& item : scoresList.items) out.push_back(item.text);
  return out;
}

void CQMultiplayerHostDialog::ShowScores(bool report) {
  scoresList.ClearItems();
  const int played = MpLobby().roundsPlayed;
  // Without a finished round or a game, one line says there are no scores, and nothing is reported
  // even if asked.
  if (played <= 0 || !game) {
    scoresList.AddItem(message(kMsgNoScores).c_str(), 0);
    return;
  }
  char line[96];
  std::snprintf(line, sizeof line, "End of Round %d of %d", played, shownRounds);
  scoresList.AddItem(line, 0);
  if (extended) scoresList.AddItem(" Rounds extended due to tie.", 0);
  if (endedEarly) scoresList.AddItem(" Game over: No one else can win.", 0);
  game->FormatScoreboard(21, 7);
  for (const auto& s : game->scoreLines)
    if (s) scoresList.AddItem(s->text.c_str(), 0);
  // Results go out only for a game launched through a lobby, and only when the caller says the
  // series is over.
  if (report && theTrovApp().LobbyLaunched()) MpLobbyReportResults(*game);
}

// Derives the state of every button from the lobby, the rosters and the ready box. It has to run
// after RebuildRosters when players change, because everyoneReady is computed there.
void CQMultiplayerHostDialog::RefreshEnabled() {
  const MpLobbyState& l = MpLobby();
  const bool host = IsHost(), locked = l.optionsLocked, between = l.betweenRounds;
  const bool isReady = ready.checked != 0;
  const bool options = host && !locked;
  for (CQCycleButton* c : {static_cast<CQCycleButton*>(&gameType), static_cast<CQCycleButton*>(&award),
                           static_cast<CQCycleButton*>(&rounds), static_cast<CQCycleButton*>(&kills),
                           static_cast<CQCycleButton*>(&time), static_cast<CQCycleButton*>(&weight)})
    c->SetEnabled(options);
  // The map is the one option the host may still change between rounds, until the ready box is
  // checked.
  database.SetEnabled(options || (host && between && !isReady));
  for (CQMpCheck* c : {&regen, &mobile, &ammo, &select, &jets, &radar}) Enable(*c, options);
  Enable(lockButton, options);
  // Between the rounds of a longer game the stock box is shown unchecked and disabled.
  // stockRemembered is untouched, so the host's choice is back once the options are open again.
  const bool manyRounds = between && game && game->rounds > 1;
  if (manyRounds) stock.SetChecked(false);
  else if (options) stock.SetChecked(stockRemembered);
  Enable(stock, options && !manyRounds);
  const DPID me = qNetGetLocalPlayer();
  const CQMpPlayer* mine = game ? game->FindPlayer(me) : nullptr;
  // In a team game a player has a place once in a team, otherwise once a skin from 1 to 8 is
  // chosen. Ready, lab and options need this as well as locked options.
  const bool placed = TeamGame() ? (mine && mine->teamId != 0) : (l.local.skin >= 1 && l.local.skin <= 8);
  const bool readyAllowed = locked && placed;
  Enable(ready, readyAllowed);
  Enable(labButton, readyAllowed && !isReady);
  Enable(optionsButton, readyAllowed && !isReady);
  Enable(salvageButton, between && !isReady);
  Enable(startButton, host && everyoneReady);
  const int kind = l.lists.gameKind;
  // Kinds 3 and 4 have their own upper limit of teams; the new-team button goes off when the count
  // reaches it.
  const int mostTeams = kind == 3 || kind == 4 ? kMostAttackDefendTeams : kMostTeams;
  const int teams = game ? static_cast<int>(game->teams.size()) : 0;
  Enable(newTeamButton, TeamGame() && host && teams < mostTeams && !isReady && !between);
  // Once ready, the player can no longer act on roster rows: both selections are cleared and the
  // five buttons that depend on them go off.
  if (isReady) {
    teamList.Select(-1);
    playerList.Select(-1);
    for (CQTwoDButton* b : std::initializer_list<CQTwoDButton*>{&pickSkinButton, &joinTeamButton, &removeTeamButton,
                                                                 &kickButton, &kick2Button})
      Enable(*b, false);
  } else if (between) {
    Enable(pickSkinButton, false);
    Enable(joinTeamButton, false);
  }
}

// Sets the buttons for the picked row. A team's heading offers joining, removing and the skin; a
// player's row offers only the kick, and that to the host for someone else.
void CQMultiplayerHostDialog::OnTeamRow(int row) {
  if (ready.checked) {
    // Clearing the selection reports row -1 here again: only a real row is cleared.
    if (row >= 0) teamList.Select(-1);
    return;
  }
  const MpLobbyState& l = MpLobby();
  const bool host = IsHost();
  const DPID me = qNetGetLocalPlayer();
  if (const DPID team = RowTeam(row)) {
    const CQMpPlayer* mine = game ? game->FindPlayer(me) : nullptr;
    const int teams = game ? static_cast<int>(game->teams.size()) : 0;
    // Joining is off for the team the player is already in and between rounds, when the teams are
    // kept.
    Enable(joinTeamButton, !(mine && mine->teamId == team) && !l.betweenRounds);
    Enable(removeTeamButton, host);
    Enable(pickSkinButton, host && !l.betweenRounds && teams >= 1 && teams <= 7);
    Enable(kickButton, false);
  } else {
    const DPID player = RowPlayer(teamList, row);
    Enable(kickButton, host && player != 0 && player != me);
    Enable(joinTeamButton, false);
    Enable(removeTeamButton, false);
  }
}

void CQMultiplayerHostDialog::OnPlayerRow(int row) {
  if (ready.checked) {
    // Clearing the selection reports row -1 here again: only a real row is cleared.
    if (row >= 0) playerList.Select(-1);
    return;
  }
  const MpLobbyState& l = MpLobby();
  const DPID me = qNetGetLocalPlayer();
  const DPID player = RowPlayer(playerList, row);
  Enable(kick2Button, IsHost() && player != 0 && player != me);
  // Picking a skin here is for the player's own row in a game without teams, after the lock and
  // before the first round; in team games the host does it from a team's row.
  Enable(pickSkinButton, player == me && !TeamGame() && l.optionsLocked && !l.betweenRounds);
}
