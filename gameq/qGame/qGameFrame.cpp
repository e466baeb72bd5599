/*
 * Ties the main window's life and events to the engine: moves and resizes keep the video rectangle
 * in step, activation pauses or resumes the application and input, and destruction closes the
 * network player, video and CD. The application sets the back pointer only after the frame is
 * constructed, so activation and CD events must cope with a null one. The base handler runs first
 * for size, move and activation, but OnDestroy releases the engine's parts before calling it.
 */
#include "qGameFrame.h"

#include "qGameApp.h"
#include "qin.h"
#include "qnet.h"
#include "qsnd.h"
#include "qutl_log.h"
#include "qutl_misc.h"
#include "qvid.h"

namespace {
// Registered during static initialisation, so the number is known before any window exists.
const uint32_t gAutoplayMessage = platMsgRegister("QueryCancelAutoplay");
}  // namespace

std::string qAppCompanyName() { return "Quavel Interactive"; }
uint32_t qAppAutoplayMessage() { return gAutoplayMessage; }

CQGameFrame::CQGameFrame(const char* name) {
  qUtlRedirectLogs(name);
  qVidInitGlobals();
}

CQGameFrame::~CQGameFrame() {
  qVidFreeWorkBuffer();
  m_bitmap.clear();
}

CQGameFrame* CQGameFrame::CreateObject() { return new CQGameFrame("gameq"); }

int CQGameFrame::OnCreate() {
  int result = PlatFrame::OnCreate();
  if (result == -1) return result;
  // No "GAMEBMP" picture ships with the program: the window stays blank
  // until video is up.
  m_bitmap.clear();
  qInMouseShutdown();
  return 0;
}

void CQGameFrame::OnDestroy() {
  qNetDestroyLocalPlayer();
  qVidClose();
  qSndCdStop();
  PlatFrame::OnDestroy();
  m_bitmap.clear();
}

void CQGameFrame::OnClose() { PlatFrame::OnClose(); }

void CQGameFrame::OnPaint() {
  if (qUtlVideoActive() || m_bitmap.empty()) return;
  // The last argument is the row length in bytes, two per 16-bit pixel: a row of 640 pixels takes
  // 1280.
  platWindowShowPicture(Window(), m_bitmap.data(), m_bitmapWidth, m_bitmapHeight, m_bitmapWidth * 2);
}

void CQGameFrame::OnSize(int kind, int w, int h) {
  PlatFrame::OnSize(kind, w, h);
  SyncVideoWindow();
}

void CQGameFrame::OnMove(int x, int y) {
  PlatFrame::OnMove(x, y);
  SyncVideoWindow();
}

void CQGameFrame::SyncVideoWindow() {
  if (qUtlVideoActive()) qVidUpdateWindowRect();
}

void CQGameFrame::OnActivate(int state, bool minimised) {
  PlatFrame::OnActivate(state, minimised);
  if (!m_application) return;
  // The state hears of the change before the running flag and the input follow; state 0 means the
  // window went inactive.
  if (CQState* current = m_application->CurrentState()) current->OnActivate(state);
  if (state != 0) {
    m_application->Activate();
    qInResume();
    qVidRestoreIconic();
  } else {
    m_application->Deactivate();
    qInSuspend();
  }
}

intptr_t CQGameFrame::OnCdNotify(uint32_t flags, uint32_t device) {
  if (!m_application) return 0;
  return m_application->OnMciNotify(static_cast<int>(flags), static_cast<int>(device));
}

intptr_t CQGameFrame::OnRegistered(uint32_t id, uintptr_t w, intptr_t l) {
  // Answering the AutoPlay query cancels a CD's autorun while the game is in front.
  if (id == gAutoplayMessage) return 1;
  return PlatFrame::OnRegistered(id, w, l);
}
