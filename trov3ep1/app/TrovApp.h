// The game's application object: start-up, the engine's init and shutdown,
// the main window, the state table and the game-wide option flags.
#pragma once

#include <cstdint>

#include "qGameApp.h"

class CQTrovFrame;

// The exit code of a start that could not go on (a box told the player why).
constexpr int kTrovStartupFailed = 1;
// The exit code of a run that ended for want of a valid reader archive.
constexpr int kTrovNoReaderArchive = 2;

class CQTrovApp : public CQGameApp {
 public:
  CQTrovApp();
  ~CQTrovApp() override;

  bool InitInstance() override;
  bool PreTranslateMessage(const PlatMsg& msg) override;
  int ExitInstance() override;
  int InitEngine(PlatWindow* window) override;
  void ShutdownEngine() override;
  CQGameFrame* CreateMainFrame() override;

  CQState* GetState(int id);
  void ChooseNextState(int flag);
  void SelectDevice(int useHardware, int ask);
  int OpenVideo(PlatWindow* window);
  bool CheckVideoMemory(int hardware, int* insert);
  void EnableNetwork(int on);
  // The lobby part of the start: with a usable lobby file (TROV_LOBBY) the
  // game closes a running copy, goes straight on to the game and joins the
  // lobby's session; a named file that cannot be used gets a box and the
  // ordinary start follows.
  static constexpr int kNoLobby = 0, kLobbyJoined = 1, kLobbyFailed = -1;
  int StartFromLobby();
  bool ConfirmQuit();
  void SetMissionName(const char* name);
  void SetInstantActionPending(int a, int b);
  void SetMenuReentry(int flag);
  int InstantActionPending() const { return m_instantActionPending; }
  int InstantActionFollowUp() const { return m_instantActionFollowUp; }
  int MenuReentry() const { return m_menuReentry; }
  // The credits follow when the main menu is entered next (after the campaign's end).
  int CreditsPending() const { return m_creditsPending; }
  void SetCreditsPending(int on) { m_creditsPending = on ? 1 : 0; }
  void SetVideoMode(int mode);
  void SetOptionDefaults();

  // The option block, read by the frame, the states and the mission.
  const char* MissionName() const { return m_missionName; }
  int LaunchIntoGame() const { return m_launchIntoGame; }
  int MouseCoopLevel() const { return m_mouseCoopLevel; }
  int LobbyLaunched() const { return m_lobbyLaunched; }
  int EnableAI() const { return m_enableAI; }
  int CdTrack() const { return m_cdTrack; }
  void SetCdTrack(int track) { m_cdTrack = track; }
  int Verbose() const { return m_verbose; }
  void SetVerbose(int on) { m_verbose = on ? 1 : 0; }
  int NetworkOn() const { return m_networkOn; }
  int PlaySlideShows() const { return m_playSlideShows; }
  void SetPlaySlideShows(int on) { m_playSlideShows = on ? 1 : 0; }
  int NoClutter() const;
  void SetNoClutter(int on);
  int Fullscreen() const { return m_fullscreen; }
  void SetSwallowSystemKeys(int on) { m_swallowSystemKeys = on ? 1 : 0; }
  CQState* NextState() const { return m_nextState; }

  // The process's exit code once the loop ends (0 for a normal quit).
  void SetExitCode(int code) { m_exitCode = code; }
  int ExitCode() const { return m_exitCode; }

 private:
  void SetRunDir();
  // Fatal start-up box: error beep, box, process ends.
  [[noreturn]] void StartupFailure(const char* caption, const char* text);

  char m_missionName[64] = {};
  uint8_t m_beginAtOnce = 0;
  uint8_t m_launchIntoGame = 0;
  int32_t m_mouseCoopLevel = 5;
  uint8_t m_lobbyLaunched = 0;
  int32_t m_netWord = 0;
  uint8_t m_netByte = 0;
  int32_t m_netSession = 0;
  int32_t m_netExtra = 0;
  uint8_t m_enableAI = 1;
  int32_t m_cdTrack = 0;
  uint8_t m_verbose = 0;
  uint8_t m_instantActionPending = 0;
  uint8_t m_networkOn = 0;
  uint8_t m_menuReentry = 0;
  uint8_t m_instantActionFollowUp = 0;
  uint8_t m_playSlideShows = 1;
  uint8_t m_intensityFlags[2] = {};
  uint8_t m_resultPending = 0;
  uint8_t m_creditsPending = 0;
  uint8_t m_fullscreen = 1;
  float m_intensityFactors[3] = {1.0f, 1.0f, 1.0f};
  uint8_t m_swallowSystemKeys = 0;
  CQState* m_nextState = nullptr;

  bool m_classRegistered = false;
  bool m_engineUp = false;  // module inits ran and their shutdown has not
  bool m_exited = false;
  int m_exitCode = 0;
};

// The program's one application object.
CQTrovApp& theTrovApp();

struct NetMessageHeader;
// Shows the text of a network text message (type 12): the bytes after its
// four-byte header, never past the message's size, as text and never as a
// format. Returns the box's answer, 0 when there was nothing to show.
int TrovShowNetworkText(uint32_t sender, const NetMessageHeader* message);

