// The slide-show player: reads a script of "fmv.qrd" into a list of actions
// and steps it once a frame, cutting skippable actions short on the skip keys.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plat_core.h"
#include "qerr.h"
#include "qfmv.h"
#include "qimg.h"
#include "qin.h"
#include "qrdr.h"
#include "qrndr.h"
#include "qrndr_2d.h"
#include "qsnd.h"
#include "qtwod.h"
#include "qtwod_internal.h"
#include "qvid.h"

using namespace qtwod;

namespace {

constexpr int32_t kSkipKeys[] = {0x39, 0x01, 0x1C, 0x9C};  // Space, Escape, Return, keypad Enter

bool hardwareMode() { return qVidRenderMode == 1; }

void pointEffectsAt(const qVidBufferDesc& b) { qRndrSetEffectTarget(b.pixels, b.width, b.height, b.pitch); }

// The image actions draw into both buffers of a flip chain on the 3D path.
template <typename Fn>
void drawAndPresent(Fn&& draw) {
  // Presenting flips the buffers in this mode, so a single draw would leave the other buffer with
  // an older picture. draw runs twice and has to give the same result both times.
  const int passes = hardwareMode() ? 2 : 1;
  for (int i = 0; i < passes; ++i) {
    qTwoDBeginDraw();
    draw();
    qTwoDEndDraw();
    qTwoDPresent();
  }
}

// A float argument; an integer is taken as the same number.
bool numberAt(QRdrNode* entry, int i, float* out) {
  QRdrNode* n = item(entry, i);
  if (!n) return false;
  if (n->type == kQRdrFloat) *out = n->value.f;
  else if (n->type == kQRdrInt) *out = static_cast<float>(n->value.i);
  else return false;
  return std::isfinite(*out);
}

// Takes a list of exactly three integers from 0 to 255: (255 0 0) passes, while (256 0 0) or a
// list of two makes the whole entry bad.
bool colourAt(QRdrNode* entry, int i, uint16_t* out) {
  QRdrNode* list = item(entry, i);
  if (itemCount(list) != 3) return false;
  int32_t c[3];
  for (int k = 0; k < 3; ++k)
    if (!intItem(list, k + 1, &c[k]) || c[k] < 0 || c[k] > 255) return false;
  *out = qVidPackColor(c[0], c[1], c[2]);
  return true;
}

// The action of one entry; null for a bad entry, and sets known to false for
// an unknown keyword (which is passed over).
CQFmvAction* buildAction(QRdrNode* entry, bool* known) {
  *known = true;
  const char* keyword = stringItem(entry, 1);
  if (!keyword) return nullptr;
  // Items count from 1 and the first is the keyword: a BLITIMAGE entry with a name, 10 and 20 has
  // four items, so args is 3 and the coordinates are items 3 and 4.
  const int args = itemCount(entry) - 1;
  const bool image = std::strcmp(keyword, "SHOWIMAGE") == 0 || std::strcmp(keyword, "LOADIMAGE") == 0;
  if (image || std::strcmp(keyword, "BLITIMAGE") == 0) {
    const char* name = stringItem(entry, 2);
    if (!name) return nullptr;
    int32_t px = 0, py = 0;
    if (args == 3 && intItem(entry, 3, &px) && intItem(entry, 4, &py)) return new CQFmvBlitAction(name, px, py);
    if (args == 1 && image) return new CQFmvImageAction(name);
    return nullptr;
  }
  if (std::strcmp(keyword, "WAIT") == 0) {
    float s = 0;
    return args == 1 && numberAt(entry, 2, &s) ? new CQFmvWaitAction(s) : nullptr;
  }
  if (std::strcmp(keyword, "FADEIN") == 0 || std::strcmp(keyword, "FADEOUT") == 0) {
    uint16_t pixel = 0;
    float s = 0, level = 1.0f;
    if ((args != 2 && args != 3) || !colourAt(entry, 2, &pixel) || !numberAt(entry, 3, &s)) return nullptr;
    if (args == 3 && !numberAt(entry, 4, &level)) return nullptr;
    // A negative time would never end; a level outside 0..1 is no tint.
    if (s < 0.0f || level < 0.0f || level > 1.0f) return nullptr;
    return new CQFmvFadeAction(keyword[4] == 'O', pixel, s, level);
  }
  if (std::strcmp(keyword, "BLUR") == 0 || std::strcmp(keyword, "BLURH") == 0 || std::strcmp(keyword, "BLURV") == 0) {
    int32_t n = 0;
    if (args != 1 || !intItem(entry, 2, &n) || n < 0 || n > kQFmvMaxBlurCount) return nullptr;
    // For plain BLUR, index 4 is the terminating zero, which gives mode 3.
    const int mode = keyword[4] == 'H' ? 1 : keyword[4] == 'V' ? 2 : 3;
    return new CQFmvBlurAction(mode, n);
  }
  if (std::strcmp(keyword, "PLAYSOUND") == 0) {
    const char* name = stringItem(entry, 2);
    return args == 1 && name ? new CQFmvSoundAction(name) : nullptr;
  }
  if (std::strcmp(keyword, "PLAYCD") == 0) {
    int32_t track = 0;
    if (args != 1 || !intItem(entry, 2, &track) || track < 1 || track > kQFmvMaxCdTrack) return nullptr;
    return new CQFmvCdAction(track);
  }
  if (std::strcmp(keyword, "STOPCD") == 0) return args == 0 ? new CQFmvCdStopAction() : nullptr;
  *known = false;
  return nullptr;
}

}  // namespace

// ---- the action base -----------------------------------------------------------------------

bool CQFmvAction::Update(double) { return false; }
void CQFmvAction::Start(double) {}
void CQFmvAction::Finish() {}
bool CQFmvAction::CanSkip() { return true; }

// Plays the action alone and blocks until it is over. Its clock starts at zero here, so Start and
// Update get times from the same origin.
void CQFmvAction::RunToEnd() {
  const double begin = CQFmvScript::Now();
  Start(0.0);
  while (Update(CQFmvScript::Now() - begin)) platSleep(10);
  Finish();
}

// ---- images ------------------------------------------------------------------------------------

CQFmvImageAction::~CQFmvImageAction() { Finish(); }

void CQFmvImageAction::Start(double) {
  Finish();
  image = qImgAcquire(name.c_str());
}

void CQFmvImageAction::Finish() {
  if (image) qImgRelease(image);
  // Cleared so that the destructor's Finish does not release the image again after the script has
  // already finished the action.
  image = nullptr;
}

void CQFmvImageAction::DrawImage() {
  if (!image || !qVidHookTable.blitImage) return;
  const QVidRect whole{0, 0, image->width, image->height};
  qVidHookTable.blitImage(image, 0, &whole, &whole);
}

bool CQFmvImageAction::Update(double) {
  // Draws once and is over; the picture stays until something else is drawn, so holding it on
  // screen takes a WAIT after it.
  drawAndPresent([this] { DrawImage(); });
  return false;
}

void CQFmvBlitAction::DrawImage() {
  if (image) qRndrBlitImage(image, x, y, 0, nullptr);
}

// ---- waits and fades ------------------------------------------------------------------------------

void CQFmvWaitAction::Start(double time) { start = time; }

// Started at 2.0 with 1.5 seconds, it goes on while time is below 3.5. A zero or negative wait is
// over at the first update.
bool CQFmvWaitAction::Update(double time) { return start + seconds > time; }

CQFmvFadeAction::~CQFmvFadeAction() { Finish(); }

void CQFmvFadeAction::Start(double time) {
  start = time;
  Finish();
  // The screen as it was before the fade. Each update draws it again under the tint, since tinting
  // the previous frame's result would add up.
  capture = qVidCaptureBuffer(1);
}

void CQFmvFadeAction::Finish() { freeCapture(capture); }

bool CQFmvFadeAction::Update(double time) {
  // A fade-out goes from 0 to level, a fade-in from level to 0. With 2 seconds and level 0.5, a
  // fade-out has f = 0.5 after one second and an intensity of 0.25.
  const double f = (time - start) / seconds;
  // Written as negations so that a NaN counts as over: a fade of 0 seconds updated at its start
  // time divides 0 by 0.
  const bool over = out ? !(f <= 1.0) : !(1.0 - f > 0.0);
  double amount = out ? std::min(f, 1.0) : std::max(1.0 - f, 0.0);
  // A NaN passes through min and max in this argument order, so it is replaced by the final
  // amount: full tint for out, none for in.
  if (std::isnan(amount)) amount = out ? 1.0 : 0.0;
  lastIntensity = level * amount;
  qTwoDBeginDraw();
  if (capture) qRndrBlitImage(capture, 0, 0, 0, nullptr);
  qRndrSetTint(colour, lastIntensity, nullptr);
  if (hardwareMode()) {
    if (qVidHookTable.drawTint) qVidHookTable.drawTint();
  } else {
    qRndrApplyTint();
  }
  qTwoDEndDraw();
  qTwoDPresent();
  // The end is reported only after the last frame is drawn, so the fade's final state reaches the
  // screen.
  return !over;
}

// ---- blurs ----------------------------------------------------------------------------------------

void CQFmvBlurAction::Start(double) {
  // Both paths fill the buffer that Update will blur: the back buffer from the render buffer in
  // hardware mode, the reverse otherwise.
  if (hardwareMode()) {
    pointEffectsAt(qVidBackBufferDesc);
    if (qVidHookTable.copyRenderToBack) qVidHookTable.copyRenderToBack(nullptr, nullptr);
  } else {
    pointEffectsAt(qVidRenderBufferDesc);
    if (qVidHookTable.copyBackToRender) qVidHookTable.copyBackToRender(nullptr, nullptr);
  }
}

bool CQFmvBlurAction::Update(double) {
  const bool hw = hardwareMode();
  qVidBufferDesc& b = hw ? qVidBackBufferDesc : qVidRenderBufferDesc;
  const int32_t status = hw ? qVidLockBackBuffer() : qVidLockRenderBuffer();
  if (status == 0 && b.pixels) {
    pointEffectsAt(b);
    const int32_t whole[4] = {0, 0, b.width, b.height};
    // Each pass blurs the result of the one before, so a higher count blurs more; 0 leaves the
    // picture as copied.
    for (int i = 0; i < count; ++i) qRndrBlur(whole, mode);
  }
  if (status == 0) {
    if (hw) qVidUnlockBackBuffer();
    else qVidUnlockRenderBuffer();
  }
  if (!hw && qVidHookTable.copyRenderToBack) qVidHookTable.copyRenderToBack(nullptr, nullptr);
  qVidPresent(nullptr, nullptr, 1, 1);
  return false;
}

void CQFmvBlurAction::Finish() { pointEffectsAt(qVidBackBufferDesc); }

void CQFmvBlurAction::RunToEnd() {
  Start(0.0);
  while (Update(0.0)) {
  }
  Finish();
}

// ---- sounds and CD tracks ---------------------------------------------------------------------------

CQFmvSoundAction::CQFmvSoundAction(const char* soundName) : name(soundName ? soundName : "") {
  if (name.size() > kQFmvSoundNameMax) name.resize(kQFmvSoundNameMax);
}

void CQFmvSoundAction::Start(double) {
  QSound* sound = qSndFind(name.c_str());
  if (voice) qSndStop(voice);
  voice = qSndPlay(sound, 1.0f);
}

void CQFmvCdAction::Start(double) { qSndCdPlay(track, 6); }

void CQFmvCdStopAction::Start(double) { qSndCdStop(); }

// ---- the script --------------------------------------------------------------------------------------

double CQFmvScript::Now() { return static_cast<double>(platClockTickMs()) * 0.001; }

CQFmvScript::CQFmvScript(const char* file, const char* scriptName, PlatWindow* w)
    : window(w ? w : platMainWindow()) {
  if (file && scriptName) Load(file, scriptName);
}

CQFmvScript::~CQFmvScript() {
  Clear(true);
  std::free(movieFolder);
}

// Takes ownership: Clear(true) deletes the action. current is null before the first action and
// after the show has run out, and adding one then points it at the front of the list.
void CQFmvScript::AddAction(CQFmvAction* action) {
  if (!action) return;
  action->next = nullptr;
  if (last) last->next = action;
  else first = action;
  last = action;
  if (!current) current = first;
}

void CQFmvScript::Clear(bool destroy) {
  if (!destroy) {
    // Rewinds only, which a finished show needs before StartAt can play it again; the action that
    // was current gets no Finish.
    current = first;
    return;
  }
  for (CQFmvAction* a = first; a;) {
    CQFmvAction* n = a->next;
    delete a;
    a = n;
  }
  first = last = current = nullptr;
}

// Returns 0 for a missing script as well as for a bad entry. Otherwise it returns the number of
// entries, not of actions: five entries with one unknown keyword give 5 and add four actions.
int CQFmvScript::ReadActions(QRdrNode* tree, const char* file, const char* scriptName) {
  if (!tree || !scriptName) return 0;
  QRdrNode* script = qRdrFindKey(tree, scriptName);
  if (!isList(script)) return 0;
  const int entries = itemCount(script);
  for (int i = 1; i <= entries; ++i) {
    QRdrNode* entry = item(script, i);
    bool known = true;
    CQFmvAction* action = isList(entry) ? buildAction(entry, &known) : nullptr;
    if (!action && known) {
      // A bad entry ends the reading; the actions before it stay.
      const char* tag = isList(entry) ? stringItem(entry, 1) : entry->type == kQRdrString ? entry->value.s : nullptr;
      char message[256];
      std::snprintf(message, sizeof message, "Error in parsing fmv actions:  file=%s, tag=%s", file ? file : "",
                    tag ? tag : "");
      qTrace(kQErrLevel, __FILE__, __LINE__, message);
      return 0;
    }
    AddAction(action);
  }
  return entries;
}

int CQFmvScript::Load(const char* file, const char* scriptName) {
  QRdrNode* tree = file ? qRdrReadFile(file, nullptr) : nullptr;
  if (!tree) {
    qTrace(kQErrLevel, __FILE__, __LINE__, "Failed to find FMV definitions (fmv.qrd)");
    return -1;
  }
  if (const char* folder = stringValue(qRdrFindKey(tree, "FMV_PATH"))) {
    std::free(movieFolder);
    // Copied because the tree is freed before this function returns.
    movieFolder = static_cast<char*>(std::malloc(std::strlen(folder) + 1));
    if (movieFolder) std::strcpy(movieFolder, folder);
  }
  if (const char* path = stringValue(qRdrFindKey(tree, "IMAGE_PATH"))) qImgAddSearchPath(path);
  const int result = ReadActions(tree, file, scriptName);
  qRdrFree(tree);
  return result;
}

bool CQFmvScript::StartAt(double time) {
  if (!current) return false;
  pointEffectsAt(qVidBackBufferDesc);
  qSndLoadSet("FMV");
  // A key held since before the show does not skip it.
  qInKbdFlush();
  startTime = time;
  current->Start(0.0);
  return true;
}

bool CQFmvScript::UpdateAt(double time) {
  if (!current) return false;
  // Times handed to the actions count from the start of the show, so a timed action has to keep
  // its own start time.
  const double d = time - startTime;
  bool skip = false;
  for (int32_t key : kSkipKeys) skip = skip || qInGetKeyState(key) != 0;
  // While an action that cannot be skipped is running, the keys have no effect and are not
  // flushed.
  if (skip && current->CanSkip()) {
    qInKbdFlush();
    current->Finish();
    // Goes on to the next action that cannot be skipped; those in between are passed over without
    // Start or Finish. With A and B skippable and C not, a press during A leads to C.
    current = current->next;
    while (current && current->CanSkip()) current = current->next;
    if (current) {
      current->Start(d);
      return true;
    }
    // Nothing is left to play, so the sounds still going are stopped here; a show that runs out by
    // itself does not pass this way.
    QSndSnapshot* playing = qSndSnapshotPlaying();
    qSndStopSnapshot(playing);
    qSndFreeSnapshot(playing);
    return false;
  }
  if (!current->Update(d)) {
    current->Finish();
    current = current->next;
    // The next action starts in this call but gets its first update in the following one. After
    // the last action this call still returns true, and the next returns false.
    if (current) current->Start(d);
  }
  return true;
}

bool CQFmvScript::Start() { return StartAt(Now()); }
bool CQFmvScript::Update() { return UpdateAt(Now()); }
