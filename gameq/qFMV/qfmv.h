// Slide shows: scripts of timed actions from "fmv.qrd" that show images,
// wait, fade the screen from or to a colour, blur it, play sounds and start
// or stop CD tracks. Stepped once a frame by the state that shows them; Space,
// Escape or Enter cut the skippable parts short.
#pragma once

#include <cstdint>
#include <string>

struct PlatWindow;
struct QImage;
struct QRdrNode;
struct QSound;
struct QSndVoice;

// The base of every action. Times are seconds since the script started.
class CQFmvAction {
 public:
  CQFmvAction() = default;
  virtual ~CQFmvAction() = default;
  CQFmvAction(const CQFmvAction&) = delete;
  CQFmvAction& operator=(const CQFmvAction&) = delete;

  // False once the action is over.
  virtual bool Update(double time);
  virtual void Start(double time);
  virtual void Finish();
  virtual bool CanSkip();
  // Starts at 0 and updates with the seconds since, from the system tick,
  // until over; then finishes.
  virtual void RunToEnd();

  CQFmvAction* next = nullptr;
};

// SHOWIMAGE name, LOADIMAGE name: the image over the whole screen.
class CQFmvImageAction : public CQFmvAction {
 public:
  explicit CQFmvImageAction(const char* imageName) : name(imageName ? imageName : "") {}
  ~CQFmvImageAction() override;
  bool Update(double time) override;
  void Start(double time) override;
  void Finish() override;
  bool CanSkip() override { return false; }

  std::string name;
  QImage* image = nullptr;

 protected:
  virtual void DrawImage();
};

// SHOWIMAGE, LOADIMAGE or BLITIMAGE name x y: the image at (x, y).
class CQFmvBlitAction : public CQFmvImageAction {
 public:
  CQFmvBlitAction(const char* imageName, int32_t px, int32_t py) : CQFmvImageAction(imageName), x(px), y(py) {}
  int32_t x, y;

 protected:
  void DrawImage() override;
};

// WAIT seconds.
class CQFmvWaitAction : public CQFmvAction {
 public:
  explicit CQFmvWaitAction(float s) : seconds(s) {}
  bool Update(double time) override;
  void Start(double time) override;
  bool CanSkip() override { return true; }

  float seconds;
  double start = 0.0;
};

// FADEIN / FADEOUT (r g b) seconds [level]: from or to a colour.
class CQFmvFadeAction : public CQFmvAction {
 public:
  CQFmvFadeAction(bool fadeOut, uint16_t pixel, float s, float maxLevel)
      : out(fadeOut), colour(pixel), seconds(s), level(maxLevel) {}
  ~CQFmvFadeAction() override;
  bool Update(double time) override;
  void Start(double time) override;
  void Finish() override;
  bool CanSkip() override { return true; }

  bool out;
  uint16_t colour;
  float seconds, level;
  double start = 0.0;
  QImage* capture = nullptr;
  double lastIntensity = 0.0;  // the intensity the last update drew
};

// BLUR, BLURH, BLURV count: mode 3 both ways, 1 across, 2 down.
class CQFmvBlurAction : public CQFmvAction {
 public:
  CQFmvBlurAction(int32_t blurMode, int32_t times) : mode(blurMode), count(times) {}
  bool Update(double time) override;
  void Start(double time) override;
  void Finish() override;
  bool CanSkip() override { return true; }
  void RunToEnd() override;

  int32_t mode, count;
};

// PLAYSOUND name.
class CQFmvSoundAction : public CQFmvAction {
 public:
  explicit CQFmvSoundAction(const char* soundName);
  void Start(double time) override;
  bool CanSkip() override { return true; }

  std::string name;  // at most 50 characters
  QSndVoice* voice = nullptr;
};

// PLAYCD track: the track repeated.
class CQFmvCdAction : public CQFmvAction {
 public:
  explicit CQFmvCdAction(int32_t t) : track(t) {}
  void Start(double time) override;
  bool CanSkip() override { return true; }

  int32_t track;
};

// STOPCD.
class CQFmvCdStopAction : public CQFmvAction {
 public:
  void Start(double time) override;
  bool CanSkip() override { return false; }
};

// Limits of what a script may ask for.
constexpr int32_t kQFmvMaxBlurCount = 100;
constexpr int32_t kQFmvMaxCdTrack = 99;
constexpr size_t kQFmvSoundNameMax = 50;

class CQFmvScript {
 public:
  // The main window when none is given; loads the script when both names are given.
  CQFmvScript(const char* file = nullptr, const char* scriptName = nullptr, PlatWindow* window = nullptr);
  ~CQFmvScript();
  CQFmvScript(const CQFmvScript&) = delete;
  CQFmvScript& operator=(const CQFmvScript&) = delete;

  // The script's entry count; 0 for a missing script or a bad entry (the
  // actions before it stay), -1 when the file cannot be read.
  int Load(const char* file, const char* scriptName);
  // Steps 3 and 4 of loading on a tree already read: the actions of the
  // named script appended; the same results as Load, without -1.
  int ReadActions(QRdrNode* tree, const char* file, const char* scriptName);
  void AddAction(CQFmvAction* action);
  // With destroy, deletes every action; otherwise rewinds.
  void Clear(bool destroy);
  void Reset(bool destroy) { Clear(destroy); }
  bool StartAt(double time);
  bool UpdateAt(double time);
  // The same with the system time in seconds.
  bool Start();
  bool Update();

  CQFmvAction* First() const { return first; }
  CQFmvAction* Current() const { return current; }
  const char* MovieFolder() const { return movieFolder; }

  // The system time the script runs on: the millisecond tick in seconds.
  static double Now();

 private:
  char* movieFolder = nullptr;
  PlatWindow* window = nullptr;
  double startTime = 0.0;
  CQFmvAction* first = nullptr;
  CQFmvAction* last = nullptr;
  CQFmvAction* current = nullptr;
};
