/*
 * Runs the 2D menu screens and the colour fade between states. A dialog state turns buffer
 * swapping off in Enter, draws one complete frame in each Update, and gives the saved swap mode
 * back in Exit; Suspend and Resume do similar work around a nested state. The fade must be armed
 * before its entry is requested, because the request captures the screen from the source that Arm
 * stored. Each Update then blends that picture with the colour, and the last one asks the
 * application for the target state or a pop.
 */
#include "DialogState.h"

#include <time.h>

#include <cstdio>

#include "Detail.h"
#include "TrovApp.h"
#include "plat_core.h"
#include "plat_input.h"
#include "qimg.h"
#include "qin.h"
#include "qrndr.h"
#include "qrndr_2d.h"
#include "qsnd.h"
#include "qtwod.h"
#include "qutl_clock.h"
#include "qvid.h"

namespace {

constexpr int32_t kEscapeKey = 1;

// Reads the address, depth and pitch afresh on each call, so no back buffer pointer is kept here
// between states.
void pointRasteriserAtBackBuffer() {
  QVidRect* screen = qVidGetScreenRect();
  qRndrSetTarget(qVidGetBackBufferPixels(), screen, qVidGetBitsPerPixel(), qVidGetBackBufferPitch());
}

bool gFirstFrameLogged = false;

// Whole seconds plus the nanosecond part: 3 s and 250000000 ns give 3.25. The zero point of the
// monotonic clock is arbitrary, so only differences of its values mean anything.
double seconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Taken during static initialisation, which is the start of the process for
// this purpose.
const double gStartWall = seconds(CLOCK_MONOTONIC);

}  // namespace

CQFadeState gFadeState;

void LogStateEntered(const char* name) {
  std::printf("state: %s\n", name ? name : "(unnamed)");
  std::fflush(stdout);
}

// Called after each presented menu frame; the flag lets only the first one through. The CPU clock
// already counts from process start, so it needs no subtraction.
void AppLogFirstMenuFrame() {
  if (gFirstFrameLogged) return;
  gFirstFrameLogged = true;
  std::printf("first menu frame: %.1f ms after start, %.1f ms of CPU\n",
              (seconds(CLOCK_MONOTONIC) - gStartWall) * 1000.0, seconds(CLOCK_PROCESS_CPUTIME_ID) * 1000.0);
  std::fflush(stdout);
}

// ---- dialog state -----------------------------------------------------------------

CQDialogState::CQDialogState(const char* name, CQTwoDScreenDialog* dialog) : m_dialog(dialog) {
  if (name) m_name = name;
}

CQDialogState::~CQDialogState() { DestroyDialog(); }

// The state owns its dialog. Clearing the pointer makes a second call harmless and lets the other
// methods carry on without a dialog.
void CQDialogState::DestroyDialog() {
  delete m_dialog;
  m_dialog = nullptr;
}

int CQDialogState::Enter() {
  LogStateEntered(Name());
  // The previous mode is kept for Exit, which hands it on to the next state.
  m_savedBufferSwap = qVidSetBufferSwap(0);
  qTwoDSetDoubleBuffered(false);
  qInFlush();
  pointRasteriserAtBackBuffer();
  qInMouseEnable();
  if (m_dialog) {
    m_dialog->Activate(true);
    m_dialog->InvalidateAll();
  }
  return 1;
}

int CQDialogState::Update() {
  qInPoll(0);
  // The test wants bit 8 set and bit 4 clear: level 9 passes, while the start value 5 leaves 4 and
  // fails. Only then, in a window, is the mouse placed from the system cursor.
  const uint32_t level = static_cast<uint32_t>(theTrovApp().MouseCoopLevel());
  if (!theTrovApp().Fullscreen() && (level & 0xC) == 8) {
    int x = 0, y = 0;
    platCursorGetPos(&x, &y);
    qInMouseSetScreenPos(x, y);
  }
  qSndUpdate(0, 0);
  // Comes before the dialog test, so an OnEscape that destroys the dialog leads to a skipped draw
  // and not to a dead pointer.
  if (qInGetKeyState(kEscapeKey) == 1) OnEscape();
  if (m_dialog) {
    const QScreenRect* w = DetailGetWindowRect();
    QVidRect rect{w->left, w->top, w->right, w->bottom};
    qVidClearRenderBuffer(&rect);
    qTwoDBeginDraw();
    m_dialog->Run(qUtlFrameDelta());
    qTwoDEndDraw();
    qTwoDPresent();
    AppLogFirstMenuFrame();
  }
  return 0;
}

void CQDialogState::Exit() {
  qVidLockBackBuffer();
  if (m_dialog) {
    m_dialog->Activate(false);
    m_dialog->DrawBackground();
  }
  qVidUnlockBackBuffer();
  qVidSetBufferSwap(m_savedBufferSwap);
  qTwoDSetDoubleBuffered(m_savedBufferSwap != 0);
  qInKbdFlush();
  qInMouseDisable();
}

void CQDialogState::Suspend(int argument) {
  // With argument 0 the dialog stays active and its picture stays on the screen.
  if (!m_dialog || !argument) return;
  qVidLockBackBuffer();
  m_dialog->Activate(false);
  m_dialog->DrawBackground();
  qVidUnlockBackBuffer();
  qVidPresent(nullptr, nullptr, 1, 1);
}

void CQDialogState::Resume(int argument) {
  // Done for any argument, since the state that ran in between may have changed the buffer mode or
  // the target.
  qVidSetBufferSwap(0);
  qTwoDSetDoubleBuffered(false);
  pointRasteriserAtBackBuffer();
  if (!m_dialog || argument != 1) return;
  // The old flag value comes back after one redraw with a time step of 0, so dialog time does not
  // advance here.
  const uint8_t previous = m_dialog->SetFlag(1);
  qTwoDBeginDraw();
  m_dialog->Activate(true);
  m_dialog->InvalidateAll();
  m_dialog->Run(0.0f);
  m_dialog->SetFlag(previous);
  qTwoDEndDraw();
  qTwoDPresent();
}

// ---- fade state -----------------------------------------------------------------------

CQFadeState::CQFadeState() { m_name = "Fade State"; }

CQFadeState::~CQFadeState() {
  if (m_captured) qImgFree(m_captured);
  m_captured = nullptr;
}

void CQFadeState::Start(CQState* target, int argument, int direction, int captureSource, float duration, int red,
                        int green, int blue) {
  Arm(target, argument, direction, captureSource, duration, red, green, blue);
  theTrovApp().ReplaceState(this, 0);
}

void CQFadeState::Arm(CQState* target, int argument, int direction, int captureSource, float duration, int red,
                      int green, int blue) {
  m_target = target;
  m_argument = argument;
  m_captureSource = captureSource;
  m_mode = 2;
  m_direction = direction;
  m_colour = qVidPackColor(red, green, blue);
  // A zero or negative duration would never end the fade.
  m_duration = duration > 0.0f ? duration : 2.0f;
  // Progress runs from 0 to 1 at this rate: a duration of 2 s gives 0.5 per second, so a frame of
  // 0.25 s adds 0.125.
  m_progress = 0.0f;
  m_rate = 1.0f / m_duration;
}

void CQFadeState::OnEnterRequested() {
  // A capture left from an earlier request is freed first; the fade owns the image.
  if (m_captured) qImgFree(m_captured);
  m_captured = qVidCaptureBuffer(m_captureSource);
}

int CQFadeState::Enter() {
  m_savedBufferSwap = qVidSetBufferSwap(0);
  qTwoDSetDoubleBuffered(false);
  return 1;
}

bool CQFadeState::Step(float t) {
  // Without a captured picture the fade counts as over at once, so the change of state still
  // happens.
  if (!m_captured) return true;
  m_progress += t * m_rate;
  bool over = false;
  float strength;
  if (m_direction != -1) {
    strength = m_progress;
    if (m_progress > 1.0f) {
      strength = 1.0f;
      over = true;
    }
  } else {
    // Direction -1 starts at full colour and clears: progress 0.25 gives strength 0.75. The other
    // direction uses progress itself.
    strength = 1.0f - m_progress;
    if (strength <= 0.0f) {
      strength = 0.0f;
      over = true;
    }
  }
  const bool hardware = qVidRenderMode == 1;
  // A non-zero lock result means failure. The frame is then skipped, but progress has already
  // moved on, so the fade still ends in time.
  if (hardware ? qVidLockRenderBuffer() : qVidLockBackBuffer()) return over;
  // The clean capture is copied again for each step, so tints do not pile up.
  qVidBlitImage(m_captured, 0, 0, nullptr);
  // The hardware tint is drawn as a scene after the unlock, while the software tint changes the
  // pixels and needs the lock until it is done.
  if (hardware) qVidUnlockRenderBuffer();
  qRndrSetTint(m_colour, strength, nullptr);
  if (hardware) {
    qVidBeginScene();
    qVidD3DDrawTint();
    qVidEndScene();
    qVidPresent(nullptr, nullptr, 0, 0);
  } else {
    qRndrApplyTint();
    qVidUnlockBackBuffer();
    qVidPresent(nullptr, nullptr, 1, 1);
  }
  return over;
}

int CQFadeState::Update() {
  if (Step(qUtlFrameDelta())) {
    // The stored argument is used only for the pop; a target state is entered with 0.
    if (m_target)
      theTrovApp().ReplaceState(m_target, 0);
    else
      theTrovApp().PopState(m_argument);
  }
  return 0;
}

void CQFadeState::Exit() {
  qVidSetBufferSwap(m_savedBufferSwap);
  qTwoDSetDoubleBuffered(m_savedBufferSwap != 0);
  if (m_captured) qImgFree(m_captured);
  m_captured = nullptr;
}
