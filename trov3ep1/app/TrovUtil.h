// Small services of the game shell: video mode switching and cycling, the
// game's message boxes, screenshots, CD music, the version text, the 3D
// device choice, an owned string and a few geometry helpers.
#pragma once

#include <cstdint>

struct gwNode;

// Points the rasteriser and the screen effects at the back buffer, in the
// display rectangle of the settings (depth and line stride included).
void PointTargetsAtDisplay();

// ---- video modes ------------------------------------------------------------

// The mode now in effect: mode when the switch took, else the old mode with
// everything (display, settings, targets) as it was.
int VideoModeSwitch(int mode);
bool VideoModeRange(int device, int* lowest, int* highest);
int VideoModeNext(int mode);
int VideoModeCycle();

// ---- message boxes -----------------------------------------------------------

// Button sets follow the system's box types (0 OK, 1 OK/Cancel, 4 Yes/No ...).
// The text is message textId with its inserts (as the message's signature
// reads them), the caption message captionId. Returns the button pressed
// (1 OK ... 7 No). The game's own box needs open video and its dialog file;
// without either the system's box is shown, so the player is always told.
int GameMessageBox(int buttons, int captionId, int textId, ...);
// The same with a caption text and a printf format; 0 when either is null.
int GameMessageBoxf(int buttons, const char* caption, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// The same with a text shown as it stands (never read as a format).
int GameMessageBoxText(int buttons, const char* caption, const char* text);

// ---- screenshots, CD music ---------------------------------------------------

// Writes "kx3%08x.bmp" under the first unused number; false when the capture
// or the write failed.
bool ScreenShotTake();
int ScreenShotCounter();
void ScreenShotResetCounter();
void CdMusicPlay(int track, int mode);
void CdVolumeSet(int left, int right);
bool CdMusicOn();
int CdMusicTrack();
int CdMusicMode();

// ---- version -------------------------------------------------------------------

// "%d.%d.%d.%d" and "%d.%d" of the build's version.
const char* GetVersionText();
const char* GetShortVersionText();

// ---- devices -------------------------------------------------------------------

// -1 without a 3D device; the last device found without either flag; -1 when
// asked (the chooser's dialog does not exist in this program).
int ChooseGraphicsDevice(int ask, int askAgain);

// ---- an owned string ----------------------------------------------------------

class CQString {
 public:
  explicit CQString(const char* text = nullptr);
  CQString(const CQString& other);
  ~CQString();
  CQString& operator=(const CQString& other);
  void Assign(const char* text);
  bool operator<(const CQString& other) const;
  bool operator==(const CQString& other) const;
  const char* Text() const { return m_text; }

 private:
  char* m_text = nullptr;
};

// ---- geometry ----------------------------------------------------------------------

void EulerToMatrix(const float angles[3], float m[3][3]);
void MatrixSetIdentity(float* m, bool withTranslation);
gwNode* NodeFindByPrefix(gwNode* node, const char* prefix);
float StickResponseCurve(float value, float knee, float limit);
void DirSetY(float dir[3], float y);
void PlaneSolveY(float p[3], const float q[3], const float n[3]);
float GetUnitValue();
