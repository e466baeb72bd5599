/*
 * Starts, configures and shuts down the game as a whole. The constructor sets the working folder,
 * loads the message texts and checks DirectX; InitInstance then settles lobby launch, single
 * instance, settings, window and graphics device. InitEngine brings the engine modules up in a
 * fixed order and opens the video device from the stored settings. ShutdownEngine and ExitInstance
 * take everything down again, guarded by flags so that a failed start, the Exit State and a closed
 * window can share the same path.
 */
#include "TrovApp.h"

#include <cstdio>
#include <cstring>

#include "Detail.h"
#include "DialogState.h"
#include "ForceFeedback.h"
#include "HudText.h"
#include "MissionMap.h"
#include "Pilot.h"
#include "StandaloneGame.h"
#include "TrovFrame.h"
#include "TrovInterp.h"
#include "TrovCommands.h"
#include "TrovStates.h"
#include "TrovUtil.h"
#include "VoiceCue.h"
#include "gcls.h"
#include "gmod.h"
#include "plat_core.h"
#include "plat_files.h"
#include "plat_settings.h"
#include "qeff.h"
#include "qimg.h"
#include "qin.h"
#include "qlist.h"
#include "qloc.h"
#include "qnet.h"
#include "qrdr.h"
#include "qrndr.h"
#include "qsnd.h"
#include "qtwod.h"
#include "qutl_clock.h"
#include "qutl_misc.h"
#include "qutl_qar.h"
#include "qutl_save.h"
#include "qutl_sys.h"
#include "qvid.h"
#include "qwep.h"

namespace {

// Another running copy is found and signalled under this name.
const char* const kClassName = "Trov3Ep1Class";
const char* const kReaderArchive = "qbd\\reader.qbd";
constexpr int kRunDirBytes = 64;
constexpr int kBoxBytes = 1024;

// Message numbers.
constexpr int kMsgGameName = 5;
constexpr int kMsgDatabaseCorrupt = 333;
constexpr int kMsgFatalError = 487;
constexpr int kMsgVideoError = 491;
constexpr int kMsgFailedToInitVideo = 492;
constexpr int kMsgNetworkError = 3448;
constexpr int kMsgQuit = 3528;
constexpr int kMsgConfirmQuit = 3553;
constexpr int kMsgNeedDirectX = 3903;
constexpr int kMsgSoftwareRenderMissing = 3905;
constexpr int kMsgWinsockOld = 3936;
constexpr int kMsgNoTextureMemory = 4031;

const char* passed(bool ok) { return ok ? "PASSED" : "FAILED"; }

// Gives the fallback when the message library has no text for the number, so a box can still be
// shown if the library did not load.
const char* text(int id, const char* fallback) {
  const char* t = qLocText(id);
  return t ? t : fallback;
}

void onNetworkText(uint32_t sender, const NetMessageHeader* message) { TrovShowNetworkText(sender, message); }

// Windows Sockets 2.0 or newer; otherwise the player is told and the process ends.
void requireWinsock() {
  // The wanted version goes in and the found one comes back. A result of 0 and 0 means none was
  // found and is shown as "?.?"; 1 and 1 is shown as "1.1".
  int32_t major = 2, minor = 0;
  if (qUtlCheckWinsock(&major, &minor)) return;
  char found[64];
  if (major == 0 && minor == 0)
    std::snprintf(found, sizeof found, "?.?");
  else
    std::snprintf(found, sizeof found, "%d.%d", major, minor);
  char message[kBoxBytes] = "";
  qLocFormat(message, sizeof message, kMsgWinsockOld, found);
  platBeep(PlatBeep::Warning);
  platMsgBox(nullptr, message, text(kMsgNetworkError, ""), kPlatBoxOk | kPlatIconWarning);
  platExit(kTrovStartupFailed);
}

}  // namespace

int TrovShowNetworkText(uint32_t, const NetMessageHeader* message) {
  // The size counts the header too, so a message no longer than its header has no text and shows
  // no box.
  if (!message || message->size <= sizeof(NetMessageHeader)) return 0;
  const char* body = reinterpret_cast<const char*>(message) + sizeof(NetMessageHeader);
  const size_t limit = message->size - sizeof(NetMessageHeader);
  char shown[kBoxBytes];
  // The text need not be terminated: the search stops at the end of the message or after 1023
  // bytes, whichever comes first, which leaves room for the terminator.
  const size_t n = strnlen(body, limit < sizeof shown - 1 ? limit : sizeof shown - 1);
  std::memcpy(shown, body, n);
  shown[n] = '\0';
  return GameMessageBoxText(0, text(kMsgNetworkError, "Network Error:"), shown);
}

// Valid only while the current application object exists and is a CQTrovApp; the cast does not
// check this.
CQTrovApp& theTrovApp() { return *static_cast<CQTrovApp*>(PlatApp::Current()); }

// ---- construction ---------------------------------------------------------------------

CQTrovApp::CQTrovApp() {
  SetInitialState(TrovStateTable(kStateIntro));
  m_nextState = TrovStateTable(kStateMain);
  // Comes before the message library is loaded, since that is named by a relative path.
  SetRunDir();
  qLocStartupLoad("trov3Msg.dll");
  int32_t version = 0;
  // The message library is already loaded here, because the failure box takes its caption and text
  // from it.
  qVidProbeDirectX(&version, nullptr);
  if (version < 0x0700) {
    char caption[256] = "", message[256] = "";
    qLocFormat(caption, sizeof caption, kMsgFatalError);
    qLocFormat(message, sizeof message, kMsgNeedDirectX);
    StartupFailure(caption, message);
  }
  m_running = 0;
  m_beginAtOnce = 1;
  gTrovInterp = new CQTrovInterp();
  // Value 5 has bit 4 set, so CQDialogState::Update does not place the mouse from the system
  // cursor at this level.
  m_mouseCoopLevel = 5;
}

CQTrovApp::~CQTrovApp() {
  // ExitInstance may have deleted the interpreter already; it leaves null behind, which makes this
  // delete harmless.
  delete gTrovInterp;
  gTrovInterp = nullptr;
  qLocFreeLibrary();
  qInCmdMapDestroyAll();
  qUtlShutdown();
  qRdrShutdownPaths();
  qListPoolFree();
  DetailShutdown();
  qSysFreeSettings();
  if (CQGameFrame* frame = MainFrame()) {
    // The frame is detached before it is deleted, so nothing reaches a dying window through
    // MainFrame.
    SetMainWnd(nullptr);
    delete frame;
  }
  platSysInstanceRelease();
}

void CQTrovApp::SetRunDir() {
  char key[128];
  std::snprintf(key, sizeof key, "Software\\Quavel\\Trovlancer3\\%s", GetShortVersionText());
  PlatKey* k = nullptr;
  // Without the key the working folder stays as it was; a missing or unsuitable value has the same
  // effect.
  if (platSettingsOpen(PlatHive::Machine, key, false, &k) != PlatStatus::Ok) return;
  // The stored text need not be terminated: at most 63 bytes are taken and
  // the end is written here.
  char dir[kRunDirBytes + 1] = {};
  PlatValueType type;
  uint32_t size = 0;
  // The size is asked for first, and a value that is empty, not a string or longer than 64 bytes
  // is ignored.
  if (platSettingsQuery(k, "RunDir", &type, &size) == PlatStatus::Ok && type == PlatValueType::String && size > 0 &&
      size <= kRunDirBytes) {
    uint32_t got = kRunDirBytes;
    if (platSettingsRead(k, "RunDir", dir, &got) == PlatStatus::Ok) {
      // With 20 bytes read the end goes to index 20; with the full 64 it goes to index 63 and
      // replaces the last byte.
      dir[got < kRunDirBytes ? got : kRunDirBytes - 1] = '\0';
      if (dir[0] && !platSetWorkingFolder(dir))
        std::fprintf(stderr, "RunDir \"%s\" cannot be made the working folder\n", dir);
    }
  }
  platSettingsClose(k);
}

// Ends the process, so callers need no path for carrying on afterwards.
void CQTrovApp::StartupFailure(const char* caption, const char* message) {
  platBeep(PlatBeep::Error);
  platMsgBox(nullptr, message, caption, kPlatBoxOk | kPlatIconError);
  platExit(kTrovStartupFailed);
}

// ---- start-up --------------------------------------------------------------------------

int CQTrovApp::StartFromLobby() {
  // Three results are possible: no lobby, joined or failed. InitInstance goes on with the first
  // two and gives up on the last.
  m_lobbyLaunched = qNetDetectLobby() ? 1 : 0;
  if (!m_lobbyLaunched) {
    // A named lobby file that cannot be used is said plainly; the game then
    // starts as if no lobby had launched it.
    if (*qNetLobbyError()) {
      char message[kBoxBytes];
      std::snprintf(message, sizeof message, "%s\n\nThe game starts with its main menu instead.", qNetLobbyError());
      platMsgBox(nullptr, message, text(kMsgNetworkError, "Network Error"), kPlatBoxOk | kPlatIconWarning);
    }
    return kNoLobby;
  }
  // A lobby launch asks the running copy to close, whereas a normal start brings that copy to the
  // front and ends itself.
  if (platSysOtherInstance(kClassName)) platSysSignalInstance(kClassName, PlatSignal::Close);
  m_beginAtOnce = 1;
  ChooseNextState(1);
  requireWinsock();
  return qNetConnectLobby(&kQNetGameApplication) ? kLobbyJoined : kLobbyFailed;
}

bool CQTrovApp::InitInstance() {
  const int lobby = StartFromLobby();
  if (lobby == kLobbyFailed) return false;
  if (lobby == kNoLobby && platSysOtherInstance(kClassName)) {
    platSysSignalInstance(kClassName, PlatSignal::BringToFront);
    std::fprintf(stderr, "trov3ep1 is already running; its window was brought to the front\n");
    return false;
  }
  // ExitInstance cleans up only when this is set. The returns above leave it false, as nothing has
  // been started that far.
  m_classRegistered = true;

  // Must come before DetailInit, which reads the stored option values.
  qSysSetRegistryPath("Halcyra", "Trovlancer 3 EP1", GetShortVersionText());
  qInCmdMapCreate(176, "DefaultCmdMap");
  qListPoolInit(512);
  qRdrInitPath("..\\data\\common\\qrdr");
  // The rules are tried as a plain file first; if that fails, the reader archive is opened and the
  // same name is tried once more. A second failure ends the program.
  if (!DetailInit("detail.qrd")) {
    qRdrOpenArchive(kReaderArchive, 1);
    if (!DetailInit("detail.qrd"))
      StartupFailure(text(kMsgGameName, "Trovlancer 3"),
                     text(kMsgDatabaseCorrupt, "Cannot read required data. Please ensure proper installation."));
  }
  // Passes the getter itself and not its present value, so the option can be read anew when
  // needed.
  qTwoDSetFastMenuSource(DetailGetFastMenu);

  // Runs after the lobby check and leaves the lobby flag, the next state and the begin flag as
  // that check set them. It has to precede the test of m_fullscreen below.
  SetOptionDefaults();
  qSaveInit();

  // The engine's part makes the main window, shows it and asks for a paint.
  if (!CQGameApp::InitInstance()) {
    m_exitCode = kTrovStartupFailed;
    return false;
  }
  // Asks nothing of the player here unless the stored device still has to be chosen.
  if (m_fullscreen) SelectDevice(DetailGetHWCardFlag(), 0);
  if (m_beginAtOnce && Begin() != 1) {
    m_exitCode = kTrovStartupFailed;
    return false;
  }
  DetailApplyAll();
  // The pilot screen's standalone list and the standalone game type read
  // the missions found here until the program ends.
  StandaloneMissionScan();
  // Switched back on in ExitInstance.
  platSysScreenSaver(false);
  return true;
}

CQGameFrame* CQTrovApp::CreateMainFrame() {
  auto* frame = new CQTrovFrame();
  // A constructor cannot return a failure, so the frame is asked whether its window exists; null
  // tells the caller that it does not.
  if (!frame->Created()) {
    delete frame;
    return nullptr;
  }
  return frame;
}

void CQTrovApp::SetOptionDefaults() {
  // EnableNetwork clears this for a network game and sets it again when the network goes off.
  m_enableAI = 1;
  m_cdTrack = 0;
  m_verbose = 0;
  m_instantActionPending = 0;
  m_networkOn = 0;
  m_menuReentry = 0;
  m_instantActionFollowUp = 0;
  m_playSlideShows = 1;
  m_intensityFlags[0] = m_intensityFlags[1] = 0;
  m_resultPending = 0;
  m_creditsPending = 0;
  m_fullscreen = 1;
  m_intensityFactors[0] = m_intensityFactors[1] = m_intensityFactors[2] = 1.0f;
  m_swallowSystemKeys = 0;
}

void CQTrovApp::SelectDevice(int useHardware, int ask) {
  // Hardware rendering needs an install option within the low byte; OpenVideo asks for one within
  // the high byte before it uses software. The pair of flag 0 and device -1 means software.
  if (!useHardware || !qSysHasInstallOption(0x00FF)) {
    DetailSetHWCardFlag(0);
    DetailSetHWCardDev(-1);
    return;
  }
  int device;
  if (ask) {
    device = ChooseGraphicsDevice(1, 0);
  } else {
    device = DetailGetHWCardDev();
    // 999 marks a device not chosen yet. A real index or -1 is taken from the settings as it
    // stands.
    if (device == 999) device = ChooseGraphicsDevice(0, 0);
  }
  // A stored device the machine does not have falls back to software.
  if (device != -1 && (device < 0 || device >= qVidGetDeviceCount())) {
    std::fprintf(stderr, "HWCardDev %d names no 3D device of this machine; software rendering is used\n", device);
    device = -1;
  }
  if (device == -1) {
    DetailSetHWCardFlag(0);
    DetailSetHWCardDev(-1);
    // The mode is set to its own value so that the setter runs again under the changed renderer
    // flag.
    DetailSetVMode(DetailGetVMode());
    return;
  }
  DetailSetHWCardFlag(1);
  DetailSetHWCardDev(device);
  // Hardware rendering uses no mode below 5: a stored 3 becomes 5, while 7 stays. It also forces
  // full screen.
  if (DetailGetVMode() < 5) DetailSetVMode(5);
  DetailSetVMode(DetailGetVMode());
  m_fullscreen = 1;
}

int CQTrovApp::InitEngine(PlatWindow* window) {
  qImgAddSearchPath("qbd");
  // Set before the first module starts, so that a failure halfway still gets the complete
  // shutdown.
  m_engineUp = true;
  // Each module's line is written as it starts; a module that fails stops the
  // start, since later code would use it.
  auto check = [&](const char* format, const char* name, bool ok) {
    std::printf(format, passed(ok));
    std::fflush(stdout);
    if (ok) return true;
    // The box names the module as its log line does.
    char message[kBoxBytes];
    std::snprintf(message, sizeof message, "%s: FAILED", name);
    platBeep(PlatBeep::Error);
    platMsgBox(platMainWindow(), message, text(kMsgFatalError, "Fatal Error"), kPlatBoxOk | kPlatIconError);
    return false;
  };
  // The modules disagree on their success value: qSndInit and qTwoD_Init return 1, the others in
  // this group 0. Keep each comparison as it is when reordering.
  if (!check("qEffInit:  %s\n", "qEffInit", qEffInit() == 0)) return 0;
  if (!check("gClsInit:  %s\n", "gClsInit", gClsInit() == 0)) return 0;
  if (!check("gModInit:  %s\n", "gModInit", gModInit() == 0)) return 0;
  if (!check("qRndrInit: %s\n", "qRndrInit", qRndrInit() == 0)) return 0;
  if (!check("qSndInit:  %s\n", "qSndInit", qSndInit(window) == 1)) return 0;
  if (!check("qUtlInit:  %s\n", "qUtlInit", qUtlInit() == 0)) return 0;
  if (!check("qWepInit:  %s\n", "qWepInit", qWepInit() == 0)) return 0;
  if (!check("qTwoD_Init:  %s\n", "qTwoD_Init", qTwoD_Init() == 1)) return 0;
  std::printf("dshell(void): STARTING\n");
  std::fflush(stdout);
  // Archives are switched on before the fonts and sounds below are opened, so those can come from
  // an archive.
  qImgEnableArchives(1);
  qSndUseArchives(1);

  if (!OpenVideo(window)) {
    platBeep(PlatBeep::Error);
    platMsgBox(window, text(kMsgFailedToInitVideo, "Failed to initalize video device"),
               text(kMsgVideoError, "Video Error"), kPlatBoxOk | kPlatIconError);
    return 0;
  }
  // Chosen only after OpenVideo, when the render mode is settled. The name has to match the half
  // of the option pair that the getter reads.
  const char* flags = qVidRenderMode == 1 ? "GfxFlags_HW" : "GfxFlags_SW";
  gModBindFlags(flags, DetailGetGfxFlags());
  qRndrBindFlags(flags, DetailGetGfxFlags());

  // From here on a failed module is only logged and the start continues, unlike the checked
  // modules above.
  std::printf("qImgInit:  %s\n", passed(qImgInit("fonts.qrd", 1) == 0));
  qSndSetDistanceUnit(DetailGetObjectLOD() == 2 ? 0.5f : 1.0f);
  std::printf("qSndOpen:  %s\n", passed(qSndOpen(window, "sounds.qrd", VoiceCueRead) == 1));
  std::printf("qInInit:  %s\n", passed(qInInit(window, nullptr) == 0));
  std::fflush(stdout);
  // Can be asked only after qInInit. Without a joystick the stored option is turned off too.
  if (!qInHasJoystick()) {
    AxisNoJoystickAtStart();  // a key map's joystick layout gives way to the mouse layout
    DetailSetUseJoystick(0);
  }
  ForceFeedbackEngineStart();
  HudMessagesCreate();  // the mission's lines and the objectives page sit on it
  MapLoadAll("maps.qrd");  // a game without map descriptions has no maps

  qUtlClockReset();
  qUtlSetVideoActive(1);
  int insert = 0;
  // The number set by the check is put into the text of the message box.
  if (!CheckVideoMemory(qVidRenderMode == 1, &insert)) {
    GameMessageBox(0, kMsgVideoError, kMsgNoTextureMemory, insert);
    return 0;
  }
  return 1;
}

int CQTrovApp::OpenVideo(PlatWindow* window) {
  // Returns 1 on success and 0 on failure, the reverse of qVidOpen and qRndrHseOpen, which give 0
  // on success.
  const int hardware = DetailGetHWCardFlag();
  if (hardware) {
    const int device = DetailGetHWCardDev();
    // A device index from the settings is checked before it picks a record.
    if (device < 0 || device >= qVidGetDeviceCount() || !qVidSelectDevice(device)) {
      std::printf("Error opening video... ABORTING RUN\n");
      std::fflush(stdout);
      return 0;
    }
  } else if (!qSysHasInstallOption(0xFF00)) {
    platBeep(PlatBeep::Warning);
    platMsgBox(window, text(kMsgSoftwareRenderMissing, ""), text(kMsgVideoError, "Video Error"),
               kPlatBoxOk | kPlatIconWarning);
    return 0;
  }
  if (qVidOpen(window, hardware, m_fullscreen, DetailGetVMode()) != 0) {
    std::printf("Error opening video... ABORTING RUN\n");
    std::fflush(stdout);
    return 0;
  }
  // Needed by the software renderer only, and sized by the window height, so it has to follow
  // qVidOpen.
  if (qVidRenderMode == 0 && qRndrHseOpen(DetailGetWindowHeight()) != 0) {
    std::printf("Error opening HSE... ABORTING RUN\n");
    std::fflush(stdout);
    return 0;
  }
  // Address, depth and pitch exist only once the device is open.
  qRndrSetTarget(qVidGetBackBufferPixels(), qVidGetScreenRect(), qVidGetBitsPerPixel(), qVidGetBackBufferPitch());
  qRndrOpen();
  // If the lock fails, the clearing is skipped and the start goes on.
  if (qVidLockBackBuffer() == 0) {
    qVidClearBackBuffer(nullptr);
    qVidUnlockBackBuffer();
  }
  qVidPresent(nullptr, nullptr, 1, 0);
  return 1;
}

bool CQTrovApp::CheckVideoMemory(int hardware, int* insert) {
  // Software rendering and AGP devices pass without a look at the memory size.
  if (!hardware || !DetailGetHWCardFlag()) return true;
  const int device = DetailGetHWCardDev();
  if (qVidIsAgpDevice(device)) return true;
  int32_t total = 0, freeBytes = 0;
  int32_t mb = 1;  // a failed query counts as 1 MB
  // The shift turns bytes into whole megabytes, rounding down: 8388608 gives 8, and 3670016 (3.5
  // MB) gives 3, which is below the limit of 4.
  if (qVidGetVideoMemory(device, &total, &freeBytes)) mb = total >> 20;
  if (mb == 0 || mb >= 4) return true;
  // This install option lets a card with too little memory through.
  if (qSysHasInstallOption(0x0001)) return true;
  if (insert) *insert = 2;
  return false;
}

// ---- running --------------------------------------------------------------------------

CQState* CQTrovApp::GetState(int id) {
  // kStateNext is no state of its own but stands for the one ChooseNextState picked, or the main
  // menu until then.
  if (id == kStateNext) return m_nextState;
  return TrovStateTable(id);
}

void CQTrovApp::ChooseNextState(int flag) {
  m_launchIntoGame = flag ? 1 : 0;
  // A launch straight into the game goes to the mission loader only for the
  // default pilot; otherwise the main menu follows (and, connected, leads on
  // into the Multiplayer State by itself).
  const bool defaultPilot = CurrentPilot && std::strcmp(CurrentPilot->Name(), kDefaultPilotName) == 0;
  m_nextState = TrovStateTable(flag && defaultPilot ? kStateLoad : kStateMain);
}

bool CQTrovApp::ConfirmQuit() {
  // Only the answer 1 quits. The game then leaves through the Exit State and is not ended on the
  // spot.
  if (GameMessageBox(1, kMsgQuit, kMsgConfirmQuit) != 1) return false;
  ReplaceState(GetState(kStateExit), 0);
  return true;
}

void CQTrovApp::EnableNetwork(int on) {
  // Work is done only on a real change, so repeated calls with the same value neither start the
  // network twice nor shut it down twice.
  if (on && !m_networkOn) {
    m_netByte = 0;
    m_netWord = 0;
    // After a lobby launch the connection already exists, so only the local player is created on
    // it; otherwise the network is started from the beginning.
    if (m_lobbyLaunched && !qNetGetLocalPlayer()) {
      requireWinsock();
      qNetCreateLocalPlayer(qNetGetLobbyConnection());
    } else {
      qNetInit(&kQNetGameApplication);
    }
    m_netSession = 0;
    m_enableAI = 0;
    // Number and function must match the removal below.
    qNetAddHandler(12, onNetworkText, 2);
    m_networkOn = 1;
  } else if (!on && m_networkOn) {
    m_enableAI = 1;
    qNetRemoveHandler(12, onNetworkText);
    qNetShutdown();
    // The lobby launch counts for one network session; switching on again later takes the ordinary
    // start.
    m_lobbyLaunched = 0;
    m_netByte = 0;
    m_netWord = m_netSession = m_netExtra = 0;
    m_networkOn = 0;
  } else {
    m_networkOn = on ? 1 : 0;
  }
}

void CQTrovApp::SetMissionName(const char* name) {
  // A null name clears the mission name, and one too long for the field is cut.
  std::snprintf(m_missionName, sizeof m_missionName, "%s", name ? name : "");
}
void CQTrovApp::SetInstantActionPending(int a, int b) {
  m_instantActionPending = a ? 1 : 0;
  m_instantActionFollowUp = b ? 1 : 0;
}
void CQTrovApp::SetMenuReentry(int flag) { m_menuReentry = flag ? 1 : 0; }
void CQTrovApp::SetVideoMode(int mode) { DetailSetVMode(mode); }
int CQTrovApp::NoClutter() const { return DetailGetNoClutter(); }
void CQTrovApp::SetNoClutter(int on) { DetailSetNoClutter(on); }

bool CQTrovApp::PreTranslateMessage(const PlatMsg& msg) {
  // True means the message is used up and goes no further.
  if (m_swallowSystemKeys && (msg.id == kPlatMsgSysKeyDown || msg.id == kPlatMsgSysKeyUp)) return true;
  return false;
}

// ---- shut-down ------------------------------------------------------------------------

void CQTrovApp::ShutdownEngine() {
  if (MainFrame() && MainFrame()->Window()) platWindowShow(MainFrame()->Window(), PlatShow::Minimise);
  // The module shutdowns run once, whether the Exit State or a failed start
  // asked first.
  if (!m_engineUp) return;
  // Cleared before the shutdowns, so a call made while they run returns at once.
  m_engineUp = false;
  MapFreeAll();  // the maps hold library images
  StandaloneMissionFree();  // an entry may still hold its archive open
  HudMessagesDestroy();
  qRndrHseClose();
  qNetShutdown();
  qImgShutdown();
  qWepShutdown();
  qEffShutdown();
  gClsShutdown();
  gModShutdown();
  // VoiceCueFree is the counterpart of the VoiceCueRead given to qSndOpen.
  qSndShutdown(VoiceCueFree);
  qRndrShutdown();
  qSndClose();
  qUtlShutdown();
  ForceFeedbackShutdown();
  qInShutdown();
  qRdrShutdownPaths();
  // Video closes after the drawing modules above, which work on its buffers.
  qVidClose();
  qVidFreeWorkBuffer();
}

int CQTrovApp::ExitInstance() {
  // Does nothing but return the code when the start never got past the instance check, or on a
  // second call.
  if (!m_classRegistered || m_exited) return m_exitCode;
  m_exited = true;
  // A closed window ends the loop without the Exit State: the engine's
  // modules still go down (once).
  ShutdownEngine();
  // Repeated here because ShutdownEngine returns early, without freeing the missions, when the
  // engine is not up.
  StandaloneMissionFree();
  delete gTrovInterp;
  // The destructor deletes the same pointer later and relies on this null.
  gTrovInterp = nullptr;
  qSndCdStop();
  // Each of these is a no-op when the engine's shutdown already ran.
  qVidFreeWorkBuffer();
  qSndClose();
  qNetShutdown();
  qInShutdown();
  qListPoolFree();
  qSaveShutdown();
  platSysScreenSaver(true);
  platSysInstanceRelease();
  return m_exitCode;
}
