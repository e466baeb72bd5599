// The 2D layer: objects, dialogs, text and overlays.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <vector>

#include "qimg.h"
#include "qin.h"
#include "qmath.h"
#include "qrndr_2d.h"
#include "qvid.h"

struct QImage;
struct QRdrNode;
struct QSound;
struct QSndVoice;
struct QInMouseState;
struct PlatFont;
class CQWinFont;

// The 2D overlay's target, set each time video locks the render or back buffer.
void qTwoDOverlaySetTarget(uint16_t* pixels, int32_t width, int32_t height, int32_t pitch);

// Frees the image's hardware tile set and clears its slot; the image module
// calls it when it frees an image that has one.
void qTwoDFreeImageTiles(QImage* image);
// Marks the image's tile set for re-upload, when it has one.
void qTwoDMarkImageTiles(QImage* image);

// Updates and draws the 2D overlay group for this frame (the render walk
// calls it inside the frame when asked for the overlay).
void qTwoDOverlayUpdate(float frameTime);

// ---- the module ---------------------------------------------------------------

int qTwoD_Init();
bool qTwoDIsHardware();
bool qTwoDSetHardware(bool on);
// Redraw mask 12 (each change drawn into both off-screen buffers) or 4.
void qTwoDSetDoubleBuffered(bool on);
int32_t qTwoDGetRedrawMask();
void qTwoDBeginDraw();
void qTwoDEndDraw();
void qTwoDPresent();
// Draws the image (or its source rectangle) with its top left at (x, y).
int qTwoDDrawImage(QImage* image, int x, int y, int key, const QVidRect* source);
// The largest power of two not above n; 1 for n of 1 or less.
int qTwoDFloorPow2(int n);

// The power-of-two tiles (16 to 256 a side, neither side above 8 times the
// other) that cut a rectangle of an image for the 3D device, in the order
// they are made. A tile may reach past the rectangle; the inside parts
// cover the rectangle exactly once.
struct QTwoDTileRect {
  QVidRect tile, inside;
};
void qTwoDSplitTiles(const QVidRect& rect, std::vector<QTwoDTileRect>* tiles);

// Where input groups read the mouse each frame: the input module's copy by
// default. Tests and tools may hand in their own source; null restores the
// default. Returns the previous source.
using QTwoDMouseSource = int (*)(QInMouseState* out);
QTwoDMouseSource qTwoDSetMouseSource(QTwoDMouseSource source);

// ---- objects ------------------------------------------------------------------

// Flag bits of an object.
constexpr uint32_t kQTwoDTimed = 0x01;
constexpr uint32_t kQTwoDOnDemand = 0x02;
constexpr uint32_t kQTwoDDirtyNow = 0x04;
constexpr uint32_t kQTwoDDirtyOther = 0x08;
constexpr uint32_t kQTwoDHidden = 0x10;
// Input state bits.
constexpr uint16_t kQTwoDInside = 0x01;
constexpr uint16_t kQTwoDPressed = 0x02;
// Mouse button states.
constexpr int32_t kQTwoDButtonPressed = 1;
constexpr int32_t kQTwoDButtonHeld = 2;
constexpr int32_t kQTwoDButtonReleased = 4;

class CQTwoDObjectGroup;
class CQTwoDInputGroup;
class CQTwoDDialog;
class CQTwoDText;
class CQTwoDFlashText;

class CQTwoDObject {
 public:
  explicit CQTwoDObject(int x = 0, int y = 0);
  CQTwoDObject(const CQTwoDObject& other);
  CQTwoDObject& operator=(const CQTwoDObject& other);
  // Leaves its group first, so no group keeps a dangling link.
  virtual ~CQTwoDObject();

  virtual void Draw();
  virtual void RestoreBackground();
  virtual void SetPosition(int x, int y);
  virtual void SetX(int x);
  virtual void SetY(int y);
  virtual void SetBackground(QImage* image, const QVidRect* clip);
  virtual void SetClipRect(const QVidRect* clip);
  virtual void Invalidate();
  virtual void Update(float seconds);
  virtual void OnNotify(int value);
  virtual const QVidRect* GetBounds();
  virtual void OnClick();
  virtual void OnRightClick();
  virtual void OnHover();
  virtual void OnMouseEnter();
  virtual void OnMouseLeave();
  virtual void OnPress();
  virtual void OnCancel();
  virtual void OnDrag(int x, int y);
  virtual void OnRelease();
  virtual bool AcceptsInput(CQTwoDInputGroup* group, bool hit);
  virtual void AfterInput(CQTwoDInputGroup* group, bool hit);
  virtual bool HitTest(int x, int y);
  virtual void Show(float seconds);
  virtual void Hide();
  virtual int GetX();
  virtual int GetY();
  virtual void SetArea(const QVidRect* area);
  virtual void GetExtent(QVidRect* out);
  virtual bool ReadDefinition(QRdrNode* node, CQTwoDDialog* dialog);

  void SetDisplayTime(float seconds);
  // A whole flag word from outside; the hidden bit stays as it was.
  void SetFlags(uint32_t value) { flags = (value & ~kQTwoDHidden) | (flags & kQTwoDHidden); }
  bool IsHidden() const { return (flags & kQTwoDHidden) != 0; }

  CQTwoDObject* next = nullptr;
  CQTwoDObjectGroup* owner = nullptr;
  uint32_t flags = 0;
  float displayTime = 0.0f;
  int32_t x = 0, y = 0;
  QImage* background = nullptr;
  QVidRect clip{};
  uint16_t inputState = 0;
};

// ---- bitmaps, buttons, check boxes, sliders ---------------------------------------

class CQTwoDBitmap : public CQTwoDObject {
 public:
  explicit CQTwoDBitmap(bool centred = false);
  CQTwoDBitmap(const char* imageName, int x, int y, bool centred);
  CQTwoDBitmap(QImage* image, int x, int y, bool centred);
  ~CQTwoDBitmap() override;
  CQTwoDBitmap(const CQTwoDBitmap&) = delete;
  CQTwoDBitmap& operator=(const CQTwoDBitmap&) = delete;

  void Draw() override;
  void SetPosition(int x, int y) override;
  int GetX() override;
  int GetY() override;
  bool ReadDefinition(QRdrNode* node, CQTwoDDialog* dialog) override;
  virtual void FitClipRect();

  QImage* LoadImage(const char* name);
  QImage* SetImage(QImage* image);
  void ReleaseImage();

  struct QueuedDraw {
    int32_t framesLeft;
    int32_t x, y;
    QVidRect source;
  };
  int32_t owned = 0;
  int32_t queued = 0;
  QImage* image = nullptr;
  uint16_t marker = 0;
  QVidRect* source = nullptr;
  int32_t centred = 0;
  QueuedDraw queue[4]{};
};

class CQTwoDFlashBitmap : public CQTwoDBitmap {
 public:
  using CQTwoDBitmap::CQTwoDBitmap;
  void Update(float seconds) override;

  float halfPeriod = 0.35f;
  float timer = 0.0f;
  int32_t flashing = 0;
  int32_t mode = 0;  // 0 steady, 1 blink, 2 alternate image
  int32_t phase = 1;
  QImage* alternate = nullptr;
  void* belongsTo = nullptr;
};

class CQTwoDButton : public CQTwoDBitmap {
 public:
  CQTwoDButton();
  // Unlinks its labels from the dialog before deleting them.
  ~CQTwoDButton() override;

  void Invalidate() override;
  const QVidRect* GetBounds() override;
  void OnClick() override;
  void OnMouseEnter() override;
  void OnMouseLeave() override;
  bool HitTest(int x, int y) override;
  void Show(float seconds) override;
  void Hide() override;
  virtual void RefreshState();
  virtual int ReadButtonDefinition(QRdrNode* node, CQTwoDDialog* dialog);
  virtual void Finalize();

  // The label lists.
  enum LabelList { kNormal = 0, kRollover = 1, kActivate = 2, kDisable = 3 };

  int32_t baseX = 0, baseY = 0;
  int32_t enabled = 1;
  CQTwoDDialog* ownerDialog = nullptr;
  QVidRect bounds{};
  // Each look image holds its own use of the library image.
  QImage* normalImage = nullptr;
  QImage* disabledImage = nullptr;
  QImage* rolloverImage = nullptr;
  QSound* rolloverSound = nullptr;
  QSndVoice* rolloverVoice = nullptr;
  float rolloverVolume = 1.0f;
  QImage* pressedImage = nullptr;
  QSound* activateSound = nullptr;
  QSndVoice* activateVoice = nullptr;
  float activateVolume = 1.0f;
  QSound* disableSound = nullptr;
  float disableVolume = 1.0f;
  std::vector<CQTwoDFlashText*> labels[4];

 protected:
  // Labels of a LABEL value at the base position, added to the dialog.
  void ReadLabels(QRdrNode* value, CQTwoDDialog* dialog, std::vector<CQTwoDFlashText*>* out, bool hidden);
  void ReadSection(QRdrNode* section, CQTwoDDialog* dialog, QImage** image, QSound** sound, float* volume,
                   LabelList list, bool moves);
  // Deletes a label the button made, unlinking it from its group first.
  static void DeleteLabel(CQTwoDFlashText* label);
  void ShowList(LabelList list, bool show);
  // Drops the button's use of a look image.
  static void ReleaseLook(QImage* image);
  // Puts a new use into a look slot, dropping the slot's old one.
  void ReplaceLook(QImage** slot, QImage* image);
  // Label rectangle by alignment: left and right edges.
  static void LabelSpan(CQTwoDFlashText* label, int* left, int* right);
};

class CQTwoDCheckBox : public CQTwoDButton {
 public:
  CQTwoDCheckBox() = default;
  ~CQTwoDCheckBox() override;

  const QVidRect* GetBounds() override;
  void OnClick() override;
  void OnMouseEnter() override;
  void OnMouseLeave() override;
  void Show(float seconds) override;
  void Hide() override;
  void RefreshState() override;
  int ReadButtonDefinition(QRdrNode* node, CQTwoDDialog* dialog) override;
  virtual bool SetChecked(bool on);

  CQTwoDText* checkText = nullptr;
  int32_t checked = 0;
  QImage* disabledCheckedImage = nullptr;
  QImage* disabledUncheckedImage = nullptr;
  QImage* uncheckedImage = nullptr;  // the normal image, not a use of its own
  QImage* checkedImage = nullptr;
  std::vector<CQTwoDFlashText*> checkLabels;  // the texts read under CHECKED, DISABLE_UNSEL, DISABLE_SEL
};

class CQTwoDSlider : public CQTwoDButton {
 public:
  CQTwoDSlider() = default;
  ~CQTwoDSlider() override;

  void Draw() override;
  int ReadButtonDefinition(QRdrNode* node, CQTwoDDialog* dialog) override;
  virtual void SetValue(float value);

  float value = 0.0f;
  QImage* fillImage = nullptr;
  QVidRect fillRect{};
  int32_t fillX = 0, fillY = 0;
  QImage* fullImage = nullptr;  // the normal image, not a use of its own
  QVidRect restRect{};
  int32_t restX = 0, restY = 0;
};

class CQTwoDSliderBar : public CQTwoDSlider {
 public:
  void OnClick() override;
  void SetValue(float value) override;
};

// ---- text -------------------------------------------------------------------------

constexpr int kQTwoDTextMax = 512;  // 511 characters and the terminator

class CQTwoDBitmapText : public CQTwoDObject {
 public:
  CQTwoDBitmapText(const char* text, int x, int y, int32_t bitmapFont);
  void Draw() override;
  void SetBackground(QImage* image, const QVidRect* clip) override;
  bool HitTest(int x, int y) override;
  virtual void SetTextF(const char* format, ...) __attribute__((format(printf, 2, 3)));

  void CentreInBox();

  char text[kQTwoDTextMax] = {};
  int32_t bitmapFont = 0;
  int32_t centreInBox = 0, boxLeft = 0, boxRight = 0;
  int32_t alignment = 0;  // 0 left, 1 centred on x, 2 right-aligned on x
};

class CQTwoDText : public CQTwoDBitmapText {
 public:
  explicit CQTwoDText(const char* text = "", int x = 0, int y = 0);
  CQTwoDText(const CQTwoDText& other);
  CQTwoDText& operator=(const CQTwoDText& other);
  ~CQTwoDText() override;

  void Draw() override;
  void SetPosition(int x, int y) override;
  void SetBackground(QImage* image, const QVidRect* clip) override;
  void Invalidate() override;
  bool HitTest(int x, int y) override;
  void SetArea(const QVidRect* area) override;
  void GetExtent(QVidRect* out) override;
  bool ReadDefinition(QRdrNode* node, CQTwoDDialog* dialog) override;
  void SetTextF(const char* format, ...) override __attribute__((format(printf, 2, 3)));

  virtual void FitTextRect();
  virtual PlatFont* GetFontHandle();
  // 0, or the error code when no font could be made.
  virtual int32_t CreateFont(const char* face, int height, int weight, int width, int italic, int charset,
                             int pitchAndFamily);
  virtual bool SetFont(CQWinFont* font, bool force);
  virtual void SetFontRecord(CQWinFont* font);
  virtual int32_t CopyFont(PlatFont* font);
  virtual void SetMessageF(int32_t id, ...);
  virtual void SetMessageV(int32_t id, va_list arguments);
  virtual void SetTextV(const char* format, va_list arguments) __attribute__((format(printf, 2, 0)));
  virtual void SetText(const char* text);
  virtual void SetMessage(int32_t id);
  virtual void Render();

  const char* GetText();
  int GetHeight();
  // The extent of the first n characters from the rectangle's left and top
  // (right and bottom filled in); below 1, a zero-width line. False when the
  // text is shorter than n.
  bool MeasurePrefix(int n, QVidRect* rect);
  void ReleaseFont();
  // Both colours (0x00BBGGRR); a change marks the text for rendering.
  void SetColours(uint32_t first, uint32_t second);
  // A dialog font-table entry: alignment, face, colours, shadow, background.
  void ApplyDialogFont(CQTwoDDialog* dialog, int32_t index);

  QImage* image = nullptr;
  uint32_t colour = 0xFFFFFF, colour2 = 0xFFFFFF;
  uint32_t shadowColour = 0x141414;
  PlatFont* font = nullptr;  // null: the shared stock fixed font
  int32_t copiedWord = 0;
  char previous[kQTwoDTextMax] = {};
  int32_t width = 0, height = 0;
  int32_t shadow = 0;
  int32_t backMode = 1;  // 1 transparent, 2 opaque
  uint32_t backColour = 0;
  int32_t dirty = 1;
  int32_t externalLeading = 0;
  int32_t wordWrap = 0;
  QVidRect wrapBox{};
  QVidRect renderRect{};
  int32_t shadowX = -1, shadowY = -1;
  int32_t maxWidth = -1;
  int32_t measuredWidth = 0, measuredHeight = 0;
  CQWinFont* fontRecord = nullptr;

 private:
  void CopyFrom(const CQTwoDText& other);
};

class CQTwoDFlashText : public CQTwoDText {
 public:
  CQTwoDFlashText();
  CQTwoDFlashText(const char* text, int x, int y, CQWinFont* font);
  CQTwoDFlashText(const CQTwoDFlashText& other);
  CQTwoDFlashText& operator=(const CQTwoDFlashText& other);

  void Update(float seconds) override;
  bool ReadDefinition(QRdrNode* node, CQTwoDDialog* dialog) override;
  void SetFlashRate(float seconds);
  void SetFlashColour(uint32_t colour, float seconds);
  void StopFlash();

  float flashTimer = 0.0f;
  float halfPeriod = 0.35f;
  uint32_t flashColour = 0, flashColour2 = 0;
  int32_t flashing = 0;
  int32_t mode = 0;  // 0 none, 1 blink, 2 or 3 alternate colours
  int32_t phase = 1;

 private:
  void CopyFlash(const CQTwoDFlashText& o);
};

// ---- segment clipping ---------------------------------------------------------------

struct QTwoDPointF {
  float x, y;
};

// The process-wide clip box: x and y bounds of a 2D view, near and far z.
void qTwoDSetClipBox(const QVec3* minimum, const QVec3* maximum);
void qTwoDGetClipBox(QVec3* minimum, QVec3* maximum);
// Clips a 3D segment to near <= z <= far, moving its ends in place.
bool qTwoDClipSegmentZ(QVec3* a, QVec3* b);
// Clips in x; the flags are set (never cleared) for the ends that moved.
bool qTwoDClipSegmentX(QTwoDPointF* p, QTwoDPointF* q, int32_t* startMoved, int32_t* endMoved);
bool qTwoDClipSegmentY(QTwoDPointF* p, QTwoDPointF* q, int32_t* startMoved, int32_t* endMoved);
// In x, then (while still visible) in y.
bool qTwoDClipSegment2D(QTwoDPointF* p, QTwoDPointF* q, int32_t* startMoved, int32_t* endMoved);
bool qTwoDPointInZRange(const QVec3* p);
bool qTwoDPointInXYRange(const QTwoDPointF* p);

// ---- the video widget ---------------------------------------------------------------

// The movie decoder: no movie format is decoded here, so a clip opens
// nothing and its image keeps no pixels; the widget works with that.
class CQMovieClip {
 public:
  CQMovieClip(const char* path, int flags);
  virtual ~CQMovieClip() = default;
  CQMovieClip(const CQMovieClip&) = delete;
  CQMovieClip& operator=(const CQMovieClip&) = delete;
  virtual void ShowFrame(int32_t frame);
  virtual void Close() {}

  QImage image{};  // the current frame
  int32_t frameCount = 0;
  float frameRate = 0.0f;  // frames per second
  int32_t currentFrame = 0;
};

constexpr int kQTwoDPathMax = 260;

class CQTwoDVideo : public CQTwoDObject {
 public:
  CQTwoDVideo() = default;
  ~CQTwoDVideo() override;
  CQTwoDVideo(const CQTwoDVideo&) = delete;
  CQTwoDVideo& operator=(const CQTwoDVideo&) = delete;

  void Draw() override;
  void RestoreBackground() override;
  void Update(float seconds) override;
  virtual void FitClipRect();

  // Looks for the file where named, then under the root of each CD-ROM drive.
  void Open(const char* fileName);
  void SetKeyColour(uint16_t pixel);

  CQMovieClip* movie = nullptr;
  float playTime = 0.0f;
  uint16_t keyColour = 0;
  uint8_t cleared = 0;
  char fileName[kQTwoDPathMax] = {};
};

// ---- groups, cursor, dialogs --------------------------------------------------------

class CQTwoDObjectGroup {
 public:
  CQTwoDObjectGroup() = default;
  // Unlinks the objects still in the group (they are not freed).
  virtual ~CQTwoDObjectGroup();
  CQTwoDObjectGroup(const CQTwoDObjectGroup&) = delete;
  CQTwoDObjectGroup& operator=(const CQTwoDObjectGroup&) = delete;

  virtual void UpdateAll(float seconds);
  virtual void Broadcast(int value);
  virtual void SetActive(int value);

  // 1, or 0 for a null object or one already in a group (this or another).
  int AddObject(CQTwoDObject* object);
  bool FindObject(CQTwoDObject* object, CQTwoDObject** previous);
  bool RemoveObject(CQTwoDObject* object);
  void SetAllFlags(uint32_t value);
  int Count() const;

  int32_t active = 0;
  CQTwoDObject* first = nullptr;
  CQTwoDObject* last = nullptr;
};

// The mouse as a group reads it.
struct QTwoDMouse {
  int32_t x, y;
  int32_t left, right;
};

class CQTwoDInputGroup : public CQTwoDObjectGroup {
 public:
  CQTwoDInputGroup(int32_t pressMask, int32_t cancelMask);
  void UpdateAll(float seconds) override;
  void SetActive(int value) override;
  virtual int Run(float seconds);
  void SetCursor(CQTwoDObject* object) { cursor = object; }

  CQTwoDObject* cursor = nullptr;
  QTwoDMouse mouse{};
  int32_t pressMask, cancelMask;
};

class CQTwoDCursor : public CQTwoDBitmap {
 public:
  CQTwoDCursor(const char* imageName, bool capture);
  ~CQTwoDCursor() override;

  void Draw() override;
  void RestoreBackground() override;
  void SetPosition(int x, int y) override;
  virtual void SetImageCaptured(QImage* image);
  virtual void LoadImageCaptured(const char* name);
  void SetCapture(bool on);

  QImage* saved = nullptr;
  int32_t capture = 1;
  int32_t buffer = 1;
  int32_t reserved[2] = {0, 0};

 private:
  void SaveUnder();
  void FreeSaved();
};

constexpr int kQTwoDDialogFonts = 20;
constexpr int kQTwoDDialogImages = 20;
constexpr int kQTwoDDialogVideos = 10;
constexpr int kQTwoDDialogTexts = 50;
constexpr int kQTwoDDialogSounds = 10;

struct QTwoDDialogFont {
  int32_t valid = 0;
  char face[32] = {};
  int32_t height = 0;
  uint32_t colour = 0, backColour = 0;
  int32_t colourCount = 1;  // 1 transparent background, 2 opaque
  int32_t shadow = 0;
  int32_t weight = 500;
  int32_t alignment = 0;
};

struct QTwoDDialogSound {
  int32_t isCd = 0;
  QSound* sound = nullptr;
  int32_t track = 0;
  QSndVoice* voice = nullptr;
  float volume = 1.0f;
};

class CQTwoDDialog : public CQTwoDInputGroup {
 public:
  CQTwoDDialog();
  ~CQTwoDDialog() override;

  virtual void Reserved(int) {}

  bool Load(const char* fileName, const char* dialogName, bool keepBackground);
  bool LoadNamed(QRdrNode* tree, const char* dialogName, bool keepBackground);
  bool ReadDefinition(QRdrNode* tree, QRdrNode* node, bool keepBackground);
  bool BindButton(CQTwoDButton* button, const char* name);
  bool BindPrimitive(CQTwoDObject* object, const char* name);
  void FreeDefinition();
  void DrawBackground();
  void InvalidateAll();
  void SetBackgroundImage(QImage* image);
  int Activate(bool on);
  void StopSounds(bool stopCd);
  void StartSounds(int firstIndex);
  // A valid font-table entry, or null for an index outside the table or an unset slot.
  const QTwoDDialogFont* Font(int32_t index) const;

  CQTwoDCursor dialogCursor{nullptr, true};
  QRdrNode* fileTree = nullptr;
  QRdrNode* definition = nullptr;
  QImage* captured = nullptr;
  QImage* composed = nullptr;
  CQTwoDBitmap images[kQTwoDDialogImages];
  CQTwoDVideo videos[kQTwoDDialogVideos];
  int32_t soundCount = 0, firstSound = 0;
  QTwoDDialogSound sounds[kQTwoDDialogSounds];
  QTwoDDialogFont fonts[kQTwoDDialogFonts];
  CQTwoDFlashText* texts[kQTwoDDialogTexts] = {};
  int32_t originX = 0, originY = 0;
  int32_t soundsOff = 1;
  // What MOUSETRAP gave the last bound primitive (origin added); no class reads it yet.
  QVidRect mouseTrap{};
};

// Binds a button to its definition under BUTTONS of the node.
bool BindButton(CQTwoDDialog* dialog, QRdrNode* node, CQTwoDButton* button, const char* name);

class CQTwoDScreenDialog : public CQTwoDDialog {
 public:
  virtual void Apply(int) {}
  virtual void OnCommand(int, int, int) {}
  virtual uint8_t SetFlag(uint8_t value);
  virtual uint8_t GetFlag() { return flag; }

  void* reservedPointer = nullptr;
  uint8_t flag = 0;
  CQTwoDBitmap bitmaps[2];
};

class CQTwoDScreenButton : public CQTwoDButton {
 public:
  explicit CQTwoDScreenButton(int32_t id);
  ~CQTwoDScreenButton() override;
  void OnClick() override;
  bool AcceptsInput(CQTwoDInputGroup* group, bool hit) override;
  const QVidRect* GetBounds() override;
  int ReadButtonDefinition(QRdrNode* node, CQTwoDDialog* dialog) override;
  virtual void SendCommand(int a, int b);

  uint8_t reading = 0;
  int32_t commandId;
  int32_t sharedImages = 0;
};

// Shows one object when a timed marker starts and hides it when it stops.
class CQTwoDShowAction {
 public:
  explicit CQTwoDShowAction(CQTwoDObject* object = nullptr) : object_(object) {}
  virtual ~CQTwoDShowAction() = default;
  virtual bool Start();
  virtual void Step() {}
  virtual void Stop();
  CQTwoDObject* Object() const { return object_; }

 private:
  CQTwoDObject* object_;
};

// The detail setting that keeps screen buttons from taking a background
// while their definition is read; off until the game hands in its reader.
void qTwoDSetFastMenuSource(int (*source)());

// ---- message box --------------------------------------------------------------------

// Results, in the numbering of the system's message boxes.
constexpr int kQTwoDResultOk = 1;
constexpr int kQTwoDResultCancel = 2;
constexpr int kQTwoDResultAbort = 3;
constexpr int kQTwoDResultRetry = 4;
constexpr int kQTwoDResultIgnore = 5;
constexpr int kQTwoDResultYes = 6;
constexpr int kQTwoDResultNo = 7;

class CQTwoDMessageBox : public CQTwoDDialog {
 public:
  enum Button { kOk, kCancel, kYes, kNo, kAbort, kRetry, kIgnore, kUser, kButtons };

  CQTwoDMessageBox(const char* fileName, const char* dialogName, bool keepBackground);
  ~CQTwoDMessageBox() override;

  using CQTwoDDialog::Run;
  int Run(const char* message, const char* title, int type);
  // The frame loop's own dialog run (the group's).
  int RunFrame(float seconds) { return CQTwoDDialog::Run(seconds); }

  virtual void OnOk();
  virtual void OnCancelButton();
  virtual void OnYes();
  virtual void OnNo();
  virtual void OnAbort();
  virtual void OnRetry();
  virtual void OnIgnore();
  virtual void OnUser();

  // Which buttons a type shows (bit per Button); the low four bits count.
  static unsigned ButtonSet(int type);

  class BoxButton : public CQTwoDButton {
   public:
    BoxButton() = default;
    void OnClick() override;
    CQTwoDMessageBox* box = nullptr;
    Button which = kOk;
  };

  QVidRect screen{};
  int32_t result = 0;
  int32_t framesLeft = 0;
  QImage* frontCapture = nullptr;
  int32_t reserved[2] = {0, 0};
  CQTwoDText messageText;
  CQTwoDText titleText;
  BoxButton buttons[kButtons];
  CQTwoDBitmap frontBitmap;
  int32_t bound = 0;  // bit per button bound from the dialog file
  CQTwoDFlashText* fallbackLabel = nullptr;

 private:
  void End(int value);
  void MakeFallbackOk();
  void AnswerKeys(unsigned set);
};

// ---- text lists and list boxes --------------------------------------------------------

// A column of flashing-text lines that scrolls as lines are added. Its own
// text ("W") only measures the line height.
class CQTwoDTextList : public CQTwoDText {
 public:
  explicit CQTwoDTextList(int lineCount);
  ~CQTwoDTextList() override;
  // The lines are owned: a list is never copied.
  CQTwoDTextList(const CQTwoDTextList&) = delete;
  CQTwoDTextList& operator=(const CQTwoDTextList&) = delete;

  void SetPosition(int x, int y) override;
  void Update(float seconds) override;
  // A line whose text is the formatted string; the string itself is data.
  void SetTextF(const char* format, ...) override __attribute__((format(printf, 2, 3)));
  void SetTextV(const char* format, va_list arguments) override __attribute__((format(printf, 2, 0)));
  void SetMessageF(int32_t id, ...) override;
  void SetMessageV(int32_t id, va_list arguments) override;
  int32_t CreateFont(const char* face, int height, int weight, int width, int italic, int charset,
                     int pitchAndFamily) override;
  void SetFontRecord(CQWinFont* font) override;

  virtual void AddLineAtTopF(const char* format, ...) __attribute__((format(printf, 2, 3)));
  virtual void AddLineAtTopV(const char* format, va_list arguments) __attribute__((format(printf, 2, 0)));
  virtual void NextLine();
  virtual void PushDown();
  virtual void OnLineAdded(bool advanced);

  void SetLineCount(int count);
  void ClearLines();
  void ClearRange(int first, int last);
  void SetCurrentLineText(const char* text);
  CQTwoDFlashText* GetCurrentLine();
  const char* GetCurrentLineText();
  CQTwoDFlashText* Line(int index);
  int LineCount() const { return static_cast<int>(lines.size()); }
  void NewLine();
  void SetColour(uint32_t colour);
  int GetVisibleHeight();
  int GetWidestLine();

  int32_t current = 0;
  uint8_t newestFirst = 0;
  uint8_t relayout = 0;
  std::vector<CQTwoDFlashText*> lines;  // owned

 protected:
  // Adds the already formatted text as a new line.
  void AddLine(const char* text);
  void AddLineAtTop(const char* text);
};

// An entry of a list box: screens derive their item records from it.
struct QTwoDListItem {
  const char* text;
};

class CQTwoDListBox;

class CQTwoDListLine : public CQTwoDText {
 public:
  CQTwoDListLine() = default;
  void Draw() override;
  const QVidRect* GetBounds() override;
  void OnClick() override;

  int32_t index = -1;
  CQTwoDListBox* box = nullptr;
};

// Lines beyond this many in one box are not made (the count comes from a file).
constexpr int kQTwoDListMaxLines = 100;

class CQTwoDListBox : public CQTwoDCheckBox {
 public:
  CQTwoDListBox() = default;
  ~CQTwoDListBox() override;

  int ReadButtonDefinition(QRdrNode* node, CQTwoDDialog* dialog) override;
  virtual void SelectItem(int index);

  void SetListSize(int count, int above);

  CQTwoDListLine selectedLine;
  int32_t lineCount = 0;
  int32_t linesAbove = 0;
  std::vector<CQTwoDListLine*> lines;  // owned
  std::vector<QTwoDListItem*> items;  // the screen's
  int32_t spacing = 15;
  int32_t selected = -1;
  float aboveX = 0, aboveY = 0, belowX = 0, belowY = 0;

 private:
  void ShowItem(CQTwoDListLine* line, int item);
  void DeleteLines();
};

// ---- primitives ------------------------------------------------------------------------

constexpr int kQTwoDPolyPoints = 21;

class CQTwoDPolyline : public CQTwoDObject {
 public:
  CQTwoDPolyline();
  void Draw() override;
  // Index 0..20; others are ignored.
  void SetPoint(int index, int x, int y);

  int32_t points[kQTwoDPolyPoints][2] = {};
  int32_t pointCount = 0;
  uint16_t colour = 0;
  const QVidRect* clipRect = nullptr;
  uint8_t clipToDisc = 0;
};

// The visible part of p0..p1 inside the disc inscribed in the rectangle
// (centre its centre, radius half its width); false when none.
bool qTwoDClipSegmentToDisc(const QVidRect& rect, int32_t p0[2], int32_t p1[2]);

// A triangle marker, apex up, drawn as a closed outline.
class CQTwoDPolygon : public CQTwoDPolyline {
 public:
  CQTwoDPolygon();
  CQTwoDPolygon(int x, int y, float height, uint16_t colour);
  void SetPosition(int x, int y) override;
  void Update(float seconds) override;
  bool HitTest(int x, int y) override;
  int GetX() override;
  int GetY() override;

  void SetCentre(float x, float y, float z);
  void SetSize(float size);

  int32_t shapeDirty = 0;  // 1 centre moved, 2 size changed
  QVec3 centre{};
  QVec3 corners[3]{};
  float size = 0.0f;

 private:
  void BuildShape();
};

// Circles whose area is set without a rectangle clip to it (the HUD sets it).
void qTwoDSetDefaultRect(const QVidRect* rect);

class CQTwoDCircle : public CQTwoDObject {
 public:
  CQTwoDCircle();
  CQTwoDCircle(int x, int y, int radius, uint16_t colour, const QVidRect* clipRect);
  void Draw() override;
  bool HitTest(int x, int y) override;
  void SetArea(const QVidRect* area) override;
  void SetRadius(int radius);

  int32_t radius = 0, radiusSquared = 0;
  uint16_t colour = 0;
  uint8_t clipped = 0;
  QVidRect clipRect{};
};

class CQTwoDNoisyCircle : public CQTwoDCircle {
 public:
  CQTwoDNoisyCircle(int x, int y, int radius, uint16_t colour, const QVidRect* clipRect);
  void Draw() override;
  float GetNoise() const { return noise; }
  void SetNoise(float value) { noise = value; }

  float noise = 0.0f;
};

class CQTwoDLine : public CQTwoDObject {
 public:
  CQTwoDLine(int x1, int y1, int x2, int y2, uint16_t colour);
  void Draw() override;
  bool ReadDefinition(QRdrNode* node, CQTwoDDialog* dialog) override;
  void SetEndpoints(int x1, int y1, int x2, int y2);

  int32_t endX = 0, endY = 0;
  uint16_t colour = 0;
  int32_t clipped = 0;
  const QVidRect* clipRect = nullptr;
  int32_t dash = 0;  // below 2 solid, else the dash length
};

class CQTwoDNoisyLine : public CQTwoDLine {
 public:
  CQTwoDNoisyLine(int x1, int y1, int x2, int y2, uint16_t colour);
  void Draw() override;
  void SetNoise(float value) { noise = value; }

  float noise = 0.0f;
};

class CQTwoDPoint : public CQTwoDObject {
 public:
  CQTwoDPoint(int x, int y, uint16_t colour);
  void Draw() override;

  uint16_t colour = 0;
};

// A filled polygon with float corners.
class CQTwoDFloatPolyline : public CQTwoDObject {
 public:
  CQTwoDFloatPolyline();
  void Draw() override;
  void SetPoint(int index, float x, float y);

  QVec3 points[kQTwoDPolyPoints]{};
  int32_t pointCount = 0;
  uint16_t colour = 0;
};

// The line and circle routines of the primitives, on either drawing path.
void qTwoDDrawLine(int x1, int y1, int x2, int y2, uint16_t colour);
void qTwoDDrawCircle(int x, int y, int radius, uint16_t colour, const QVidRect* clipRect);
void qTwoDDrawNoisyCircle(int x, int y, int radius, uint16_t colour, float noise, const QVidRect* clipRect);
void qTwoDDrawJitterLine(int x1, int y1, int x2, int y2, uint16_t colour, float noise, const QVidRect* clipRect);

// ---- screen overlays -------------------------------------------------------------------

struct gwNode;
class CQTwoDOverlay;

class CQTwoDOverlayEffect : public CQTwoDObject {
 public:
  void Draw() override;
  virtual void Render() {}

  const QVidRect* rect = nullptr;  // where it draws now
};

class CQTwoDOverlayTint : public CQTwoDOverlayEffect {
 public:
  void Render() override;

  uint16_t colour = 0;
  double intensity = 0.0;
};

class CQTwoDRipple : public CQTwoDOverlayEffect {
 public:
  void Render() override;

  int32_t params[5] = {};
};

class CQTwoDGreenFilter : public CQTwoDOverlayEffect {
 public:
  void Render() override;
};

// Snow or rain: particles in a box before the camera, drawn as streaks.
class CQTwoDSnowFx : public CQTwoDOverlayEffect {
 public:
  explicit CQTwoDSnowFx(int count);
  ~CQTwoDSnowFx() override;
  CQTwoDSnowFx(const CQTwoDSnowFx&) = delete;
  CQTwoDSnowFx& operator=(const CQTwoDSnowFx&) = delete;

  void Render() override;
  void Respawn(int index);
  // The particles' current positions (x, y, z each).
  const QVec3* Positions() const { return buffers[currentBuffer].data(); }

  std::vector<QRndrLineRecord> records;
  int32_t allocated = 0, count = 0;
  uint16_t weatherColour = 0x7FFF;
  float nearGradient = 1.0f, farGradient = 0.05f;
  gwNode* camera = nullptr;
  int32_t size = 0;
  std::vector<QVec3> buffers[2];
  int32_t currentBuffer = 0, previousBuffer = 1;
  float windHeading = 0.0f, windSpeed = 1.0f;
  float gravity = 1.0f;
  QVec3 gravityDirection{0.0f, 1.0f, 0.0f};

 protected:
  // The shared step of snow and rain; rain respawns every particle.
  void Step(float seconds, QVec3* lastCamera, bool rain);
};

class CQTwoDSnowFall : public CQTwoDSnowFx {
 public:
  explicit CQTwoDSnowFall(int count);
  void Update(float seconds) override;
  int32_t unusedFlag = 1;
  float unused[2] = {20.0f, 400.0f};
};

class CQTwoDRainFall : public CQTwoDSnowFx {
 public:
  explicit CQTwoDRainFall(int count);
  void Update(float seconds) override;
  int32_t unusedFlag = 1;
  float unused[2] = {20.0f, 400.0f};
};

constexpr int kQTwoDRipples = 5;

class CQTwoDOverlay : public CQTwoDObjectGroup {
 public:
  CQTwoDOverlay();
  void UpdateAll(float seconds) override;

  const QVidRect* rects[2] = {nullptr, nullptr};
  uint16_t* pixels = nullptr;
  int32_t width = 0, height = 0, pitch = 0;
  CQTwoDOverlayTint tint;
  CQTwoDRipple ripples[kQTwoDRipples];
  int32_t ripplesStarted = 0;
};

// The screen overlay and the console's.
CQTwoDOverlay* qTwoDGetOverlay();
CQTwoDOverlay* qTwoDGetConsoleOverlay();
// Arms the tint for this frame.
void qTwoDOverlaySet(uint16_t colour, double intensity);
void qTwoDOverlayStartEffect(int x, int y, const int32_t params[5]);
// Index 0 or 1.
void qTwoDOverlaySetRect(int index, const QVidRect* rect);

// ---- the centre message stack ------------------------------------------------------------

constexpr int kQTwoDStackLines = 15;

CQTwoDObjectGroup* qTwoDMessageStack();
CQTwoDText* qTwoDMessageStackLine(int index);
void qTwoDMessageStackSetFont(const char* face, int height, int weight, int width);
void qTwoDMessageStackSetColours(uint32_t colour, uint32_t colour2);
void qTwoDMessageStackPrint(const char* text, float seconds);

// ---- line editor, console, edit box --------------------------------------------------------

// Character classes of the line editor.
enum : int32_t {
  kQTwoDCharPrintable = 1,
  kQTwoDCharControl = 2,
  kQTwoDCharEscape = 3,
  kQTwoDCharEnter = 4,
  kQTwoDCharBackspace = 5,
  kQTwoDCharDelete = 6,
  kQTwoDCharLeft = 7,
  kQTwoDCharRight = 8,
};

class CQTwoDLineEdit {
 public:
  explicit CQTwoDLineEdit(int capacity);
  virtual ~CQTwoDLineEdit();
  CQTwoDLineEdit(const CQTwoDLineEdit&) = delete;
  CQTwoDLineEdit& operator=(const CQTwoDLineEdit&) = delete;

  virtual void OnEndChar(int ch);
  virtual void InsertChar(int ch);
  virtual void OnControl(int ch);
  virtual void OnEnterKey();
  virtual void OnEscapeKey();
  virtual void Backspace();
  virtual void DeleteChar();
  virtual void CursorLeft();
  virtual void CursorRight();
  virtual void OnFull();

  // The character's class after it was handled; 0 for an end character or
  // a character outside 0..255.
  int OnChar(int ch);
  void SetCapacity(int capacity);
  void SetText(const char* text);
  const char* GetText() const { return buffer; }
  int Length() const;
  void SetCursor(int position);
  int GetCursor() const { return cursor; }
  void SetEndChars(const char* chars);
  int Capacity() const { return capacity; }

  char* endChars = nullptr;
  char* buffer = nullptr;
  int32_t capacity = 0;
  int32_t cursor = 0;
  int32_t classes[256] = {};
  void* owner = nullptr;

 protected:
  void DeleteAt(int position);
};

class CQTwoDCaret : public CQTwoDPolyline {
 public:
  CQTwoDCaret();
  void Update(float seconds) override;
  void SetShape(int x, int y, int halfWidth, int height);

  int32_t caretX = 0, caretY = 0;
  int32_t halfWidth = 1, caretHeight = 10;
  int32_t blinking = 0;
  float halfPeriod = 0.35f;
  float timer = 0.0f;
  int32_t phase = 1;
};

class CQTwoDConsole;

class CQTwoDConsoleLineEdit : public CQTwoDLineEdit {
 public:
  CQTwoDConsoleLineEdit(CQTwoDConsole* console, int capacity);
  void OnEnterKey() override;
  void OnEscapeKey() override;
  void Backspace() override;
  void CursorLeft() override;
};

// The key codes the console treats apart.
constexpr int32_t kQTwoDKeyUp = 200;
constexpr int32_t kQTwoDKeySpecial = 0x400 | 43;
constexpr int kQTwoDConsoleLines = 25;
constexpr int kQTwoDCommandMax = 512;

class CQTwoDConsole : public CQTwoDTextList {
 public:
  CQTwoDConsole();
  ~CQTwoDConsole() override;

  void Draw() override;
  void SetPosition(int x, int y) override;
  void Update(float seconds) override;
  int32_t CreateFont(const char* face, int height, int weight, int width, int italic, int charset,
                     int pitchAndFamily) override;
  void NextLine() override;
  void OnLineAdded(bool advanced) override;

  virtual int OnChar(int ch, int key);
  virtual void OnSpecialKey() {}
  virtual void LayoutBackdrop();
  virtual void ExecuteLine();
  virtual void ResetLine();
  virtual void RecallLine();

  char commandLine[kQTwoDCommandMax] = {};
  CQCmdMap* cmdMap = nullptr;
  CQTwoDConsoleLineEdit* editor = nullptr;
  CQTwoDGreenFilter backdrop;
  QVidRect backdropRect{};

 private:
  static void TextCallback(int32_t ch, int32_t key, void* context);
  void ShowPrompt();
};

CQTwoDConsole* qTwoDGetConsole();

class CQTwoDEditBox;

class CQTwoDEditBoxLineEdit : public CQTwoDLineEdit {
 public:
  CQTwoDEditBoxLineEdit(CQTwoDEditBox* box, int capacity);
  void OnEnterKey() override;
  void OnEscapeKey() override;
};

class CQTwoDEditBox : public CQTwoDButton {
 public:
  CQTwoDEditBox();
  ~CQTwoDEditBox() override;

  void Update(float seconds) override;
  void OnClick() override;
  virtual int OnChar(int ch, int key);
  virtual void OnEnter() {}
  virtual void OnEscape() {}

  void SetFocus(bool on);
  void SetMaxLength(int length);
  void SetText(const char* text);
  const char* GetText() const { return editor.GetText(); }

  CQTwoDEditBoxLineEdit editor;
  CQTwoDCaret caret;
  int32_t caretWidth = 0;
  uint8_t focus = 0;
  int32_t clicked = 1;
  uint8_t digitsOnly = 0;

 private:
  static void TextCallback(int32_t ch, int32_t key, void* context);
  CQTwoDFlashText* FirstLabel();
};
