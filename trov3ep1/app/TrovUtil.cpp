/*
 * Holds the game's shared helpers for message boxes, display modes, screenshots, CD music, version
 * text, strings and geometry. A mode change runs from VideoModeCycle through VideoModeNext to
 * VideoModeSwitch, which keeps the display, the detail settings and the render targets in step.
 * The message box functions prepare their text and end in one routine that picks the game's own
 * box or the system's. The CD functions share the last track and mode asked for and an on/off
 * flag, so silenced music can start again.
 */
#include "TrovUtil.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Detail.h"
#include "gcls.h"
#include "plat_core.h"
#include "plat_files.h"
#include "qimg.h"
#include "qin.h"
#include "qloc.h"
#include "qrndr.h"
#include "qsnd.h"
#include "qtwod.h"
#include "qvid.h"

namespace {

constexpr int kMessageBytes = 1024;

// The first number to try for a screenshot name; it moves on only past files that exist.
int gScreenShotCounter = 0;
int gCdTrack = 0;
int gCdMode = 2;
bool gCdMusicOn = true;

// Returns the game box's answer. The system's box is used when the video is closed, the dialog
// could not be bound or the game's box returned 0.
int showBox(int buttons, const char* caption, const char* text) {
  if (qVidIsOpen()) {
    qVidLockRenderBuffer();
    qVidUnlockRenderBuffer();
    const int fastMenu = DetailSetFastMenu(0);
    int result = 0;
    {
      // The inner block destroys the box before the fast menu setting is put back.
      CQTwoDMessageBox box("dlgMessage.qrd", "MESSAGEBOX", false);
      // Without its dialog file the box would have nothing to draw but a
      // bare button: the system's box tells the player instead.
      if (box.bound) result = box.Run(text, caption, buttons);
    }
    DetailSetFastMenu(fastMenu);
    if (result) return result;
    qVidFlipToGdi();
  }
  platBeep(PlatBeep::Error);
  return platMsgBox(platMainWindow(), text, caption, static_cast<unsigned>(buttons));
}

}  // namespace

void PointTargetsAtDisplay() {
  const QScreenRect* d = DetailGetDisplayRect();
  QVidRect clip{d->left, d->top, d->right, d->bottom};
  // The row stride widens the pitch: a back buffer pitch of 1280 with a stride of 2 gives 2560, so
  // the renderer steps over every second row.
  const int32_t pitch = qVidGetBackBufferPitch() * DetailGetVStride();
  qRndrSetTarget(qVidGetBackBufferPixels(), &clip, d->depth, pitch);
  qRndrSetEffectTarget(qVidGetBackBufferPixels(), d->width, d->height, pitch);
}

// ---- video modes ------------------------------------------------------------------

int VideoModeSwitch(int mode) {
  // The result is the mode in force afterwards, so a caller learns of a refusal by comparing it
  // with the mode it asked for.
  const int old = DetailGetVMode();
  if (mode == old) {
    if (qVidRenderMode == 1) qVidEvictTextures();
    return mode;
  }
  QImage* captured = nullptr;
  // The picture is taken before the mode changes, and this function must free it on every way out.
  // If the lock fails it stays null and the redraw below is skipped.
  if (qVidRenderMode == 0 && qVidLockBackBuffer() == 0) {
    captured = qVidCaptureBuffer(1);
    qVidUnlockBackBuffer();
  }
  // The display changes first: a refused mode leaves everything as it was.
  if (qVidChangeMode(mode) != 0) {
    if (captured) qImgFree(captured);
    return old;
  }
  // The settings must change first, because PointTargetsAtDisplay reads the display rectangle from
  // them.
  DetailSetVMode(mode);
  PointTargetsAtDisplay();
  if (qVidRenderMode == 1) {
    qVidClearDepth(nullptr);
    qVidClearRenderBuffer(nullptr);
  } else {
    const QScreenRect* d = DetailGetDisplayRect();
    // Drawn and presented twice, so that with two swapped buffers both carry the old picture.
    for (int pass = 0; pass < 2 && captured; ++pass) {
      if (qVidLockBackBuffer() == 0) {
        QVidRect src{0, 0, d->width, d->height};
        qVidBlitImage(captured, d->left, d->top, &src);
        qVidUnlockBackBuffer();
      }
      qVidPresent(nullptr, nullptr, 1, 1);
    }
    // The span buffer is opened for a given window height, so it has to be reopened once the new
    // mode is set.
    qRndrHseClose();
    if (qRndrHseOpen(DetailGetWindowHeight()) != 0) {
      std::printf("Error opening HSE... ABORTING RUN\n");
      std::fflush(stdout);
      // Back to the old mode, so the display, the settings and the span
      // buffer agree again.
      qVidChangeMode(old);
      DetailSetVMode(old);
      PointTargetsAtDisplay();
      qRndrHseOpen(DetailGetWindowHeight());
      if (captured) qImgFree(captured);
      return old;
    }
  }
  const int pixelDouble = DetailGetPixelDouble();
  qVidSetBufferSwap(pixelDouble);
  qTwoDSetDoubleBuffered(pixelDouble != 0);
  if (captured) qImgFree(captured);
  qImgLoadPendingTextures();
  return mode;
}

bool VideoModeRange(int device, int* lowest, int* highest) {
  if (device < 0) {
    *lowest = 3;
    *highest = 5;
    return true;
  }
  *lowest = 5;
  *highest = 5;
  // Tried from the highest down, so the first hit is the upper end: a device with modes 6 and 7
  // but not 9 or 10 gets the range 5 to 7. With no hit the range stays 5 to 5.
  for (int m : {10, 9, 7, 6, 5})
    if (qVidDeviceHasMode(device, m)) {
      *highest = m;
      break;
    }
  return true;
}

// Steps up and wraps to the lowest mode past the highest. With the range 3 to 5, 3 leads to 5, and
// 5 leads to 6, which is too high and becomes 3. An unlisted mode comes back unchanged, which
// VideoModeCycle takes as the sign to stop.
int VideoModeNext(int mode) {
  int lowest = 0, highest = 0;
  VideoModeRange(DetailGetHWCardDev(), &lowest, &highest);
  int next = mode;
  switch (mode) {
    case 3:
      next = 5;
      break;
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
      next = mode + 1;
      break;
    case 10:
      next = lowest;
      break;
    default:
      return mode;
  }
  return next > highest ? lowest : next;
}

int VideoModeCycle() {
  const int current = DetailGetVMode();
  int mode = VideoModeNext(current);
  // A refused mode is passed over: from 5 with a highest mode of 7, a refused 6 leads to 7, and a
  // refused 7 leads back to 5, which ends the loop.
  while (mode != current) {
    if (VideoModeSwitch(mode) == mode) {
      DetailSetInGameVMode(mode);
      return mode;
    }
    const int next = VideoModeNext(mode);
    if (next == mode) break;
    mode = next;
  }
  return current;
}

// ---- message boxes ------------------------------------------------------------

int GameMessageBox(int buttons, int captionId, int textId, ...) {
  char text[kMessageBytes] = "";
  va_list args;
  va_start(args, textId);
  qLocFormatV(text, sizeof text, textId, args);
  va_end(args);
  const char* caption = qLocText(captionId);
  return showBox(buttons, caption ? caption : "", text);
}

int GameMessageBoxf(int buttons, const char* caption, const char* format, ...) {
  if (!caption || !format) return 0;
  char text[kMessageBytes];
  va_list args;
  va_start(args, format);
  // vsnprintf always ends the text inside the buffer, truncated or not.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return showBox(buttons, caption, text);
}

// No formatting is done here, so percent signs in the text are not read as a format, and the
// 1024-byte limit of the other two does not apply.
int GameMessageBoxText(int buttons, const char* caption, const char* text) {
  if (!caption || !text) return 0;
  return showBox(buttons, caption, text);
}

// ---- screenshots, CD --------------------------------------------------------------

bool ScreenShotTake() {
  char name[32];
  // The counter is written in hex, so 10 gives "kx30000000a.bmp". It is not raised after a write;
  // the next call finds that file and steps past it, and a shot that left no file has its number
  // used again.
  for (;;) {
    std::snprintf(name, sizeof name, "kx3%08x.bmp", static_cast<unsigned>(gScreenShotCounter));
    if (!platPathExists(name)) break;
    ++gScreenShotCounter;
  }
  CQScreenShot shot;
  bool ok = shot.Capture() && shot.Write(name);
  qInKbdFlush();
  return ok;
}
int ScreenShotCounter() { return gScreenShotCounter; }
void ScreenShotResetCounter() { gScreenShotCounter = 0; }

void CdMusicPlay(int track, int mode) {
  // Remembered even while the music is off, so that CdVolumeSet can start what was last asked for.
  gCdTrack = track;
  gCdMode = mode;
  if (gCdMusicOn)
    qSndCdPlay(track, mode);
  else
    qSndCdStop();
}

void CdVolumeSet(int left, int right) {
  // One side at 2048 is enough to count as on; 2047 on both is off. Playback is touched only when
  // this changes, so other volume changes do not restart the track.
  const bool on = left >= 2048 || right >= 2048;
  if (on != gCdMusicOn) {
    // Set before the call, since CdMusicPlay reads the flag to choose between playing and
    // stopping.
    gCdMusicOn = on;
    CdMusicPlay(gCdTrack, gCdMode);
  }
  qSndCdSetVolume(left, right);
}
bool CdMusicOn() { return gCdMusicOn; }
int CdMusicTrack() { return gCdTrack; }
int CdMusicMode() { return gCdMode; }

// ---- version ----------------------------------------------------------------------------

const char* GetVersionText() {
  // The text lives in a static buffer that the next call writes again; callers must not free it.
  static char text[48];
  uint16_t w[4] = {1, 0, 0, 0};
  if (!platSysProgramVersion(w)) w[0] = 1, w[1] = w[2] = w[3] = 0;
  std::snprintf(text, sizeof text, "%d.%d.%d.%d", w[0], w[1], w[2], w[3]);
  return text;
}

const char* GetShortVersionText() {
  static char text[24];
  uint16_t w[4] = {1, 0, 0, 0};
  if (!platSysProgramVersion(w)) w[0] = 1, w[1] = 0;
  std::snprintf(text, sizeof text, "%d.%d", w[0], w[1]);
  return text;
}

// ---- devices ----------------------------------------------------------------------------

int ChooseGraphicsDevice(int ask, int askAgain) {
  if (qVidGetDriverCount() <= 0) return -1;
  if (!ask && !askAgain) return qVidGetDeviceCount() - 1;
  return -1;
}

// ---- CQString ----------------------------------------------------------------------------

namespace {
// Null stays null and is kept apart from an empty text. The copy comes from malloc, so its owner
// must release it with free.
char* copyText(const char* text) {
  if (!text) return nullptr;
  const size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(std::malloc(n));
  if (copy) std::memcpy(copy, text, n);
  return copy;
}
}  // namespace

CQString::CQString(const char* text) : m_text(copyText(text)) {}
CQString::CQString(const CQString& other) : m_text(copyText(other.m_text)) {}
CQString::~CQString() { std::free(m_text); }
CQString& CQString::operator=(const CQString& other) {
  if (this != &other) Assign(other.m_text);
  return *this;
}
void CQString::Assign(const char* text) {
  // Copied before the old text is freed, so the argument may point into this string's own text.
  char* copy = copyText(text);
  std::free(m_text);
  m_text = copy;
}
bool CQString::operator<(const CQString& other) const {
  if (m_text == other.m_text || !m_text || !other.m_text) return false;
  return std::strcmp(m_text, other.m_text) < 0;
}
bool CQString::operator==(const CQString& other) const {
  if (m_text == other.m_text) return true;
  if (!m_text || !other.m_text) return false;
  return std::strcmp(m_text, other.m_text) == 0;
}

// ---- geometry -----------------------------------------------------------------------------

void EulerToMatrix(const float a[3], float m[3][3]) {
  // Angles are in radians about x, y and z. For row vectors the matrix turns about z first, then
  // x, then y. The last row is where the z axis ends up: a quarter turn about y alone gives (1, 0,
  // 0).
  const float sx = std::sin(a[0]), cx = std::cos(a[0]);
  const float sy = std::sin(a[1]), cy = std::cos(a[1]);
  const float sz = std::sin(a[2]), cz = std::cos(a[2]);
  m[0][0] = sy * sx * sz + cz * cy;
  m[0][1] = sz * cx;
  m[0][2] = sz * cy * sx - cz * sy;
  m[1][0] = sy * sx * cz - sz * cy;
  m[1][1] = cz * cx;
  m[1][2] = cz * cy * sx + sz * sy;
  m[2][0] = sy * cx;
  m[2][1] = -sx;
  m[2][2] = cy * cx;
}

// The array needs 9 floats, or 12 with the translation.
void MatrixSetIdentity(float* m, bool withTranslation) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m[r * 3 + c] = r == c ? 1.0f : 0.0f;
  if (withTranslation) m[9] = m[10] = m[11] = 0.0f;
}

gwNode* NodeFindByPrefix(gwNode* node, const char* prefix) {
  if (!node || !prefix) return nullptr;
  // The node itself is tested before its children, depth first, so the first match in tree order
  // wins. An empty prefix matches the starting node.
  if (std::strncmp(node->name, prefix, std::strlen(prefix)) == 0) return node;
  for (int i = 0; i < node->childCount; ++i)
    if (gwNode* found = NodeFindByPrefix(node->children[i], prefix)) return found;
  return nullptr;
}

float StickResponseCurve(float v, float knee, float limit) {
  const float d = std::fabs(v);
  if (d == 0.0f) return 0.0f;
  float r;
  if (d <= knee)
    r = 2.0f * (d / limit) * (d / limit);
  else if (d > limit)
    r = 1.0f;
  else
    r = 1.0f - 2.0f * ((d - limit) / limit) * ((d - limit) / limit);
  return v < 0.0f ? -r : r;
}

namespace {
float approxSqrt(float x) {
  uint32_t bits;
  std::memcpy(&bits, &x, 4);
  // Shifting the bits halves the exponent, and the constant puts back the half of the bias that
  // was lost. 4.0 gives exactly 2.0, but 2.0 gives 1.5, so this is only an estimate. The input
  // must not be negative.
  bits = (bits >> 1) + 0x1FC00000u;
  float r;
  std::memcpy(&r, &bits, 4);
  return r;
}
}  // namespace

void DirSetY(float d[3], float y) {
  const float h = d[0] * d[0] + d[2] * d[2];
  if (h != 0.0f) {
    // Scales x and z so that their squares add up to about 1 - y * y, keeping the heading and a
    // length near 1. This needs y between -1 and 1.
    const float s = approxSqrt((1.0f - y * y) / h);
    d[0] *= s;
    d[2] *= s;
    d[1] = y;
  } else if (y != 0.0f) {
    // With no heading to keep, x and z share the remaining length equally.
    d[0] = d[2] = approxSqrt((1.0f - y * y) * 0.5f);
    d[1] = y;
  } else {
    d[0] = 0.0f;
    d[1] = 0.0f;
    d[2] = 1.0f;
  }
}

// Puts p on the plane through q with normal n by solving for y. Only ratios of n count, so it need
// not have unit length. With q at the origin, n = (1, 1, 0) and p[0] = 2, y becomes -2. An upright
// plane has no single height, so q's is taken.
void PlaneSolveY(float p[3], const float q[3], const float n[3]) {
  if (n[1] == 0.0f) {
    p[1] = q[1];
    return;
  }
  p[1] = q[1] - (n[2] / n[1]) * (p[2] - q[2]) - (n[0] / n[1]) * (p[0] - q[0]);
}

float GetUnitValue() { return 300.0f; }
