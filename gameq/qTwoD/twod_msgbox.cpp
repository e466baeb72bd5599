// The engine's modal message box: a dialog with eight standard buttons, a
// title and a message, run in its own frame loop until a button ends it.
#include <initializer_list>

#include "plat_net.h"
#include "qGameApp.h"
#include "qimg.h"
#include "qin.h"
#include "qrndr.h"
#include "qtwod.h"
#include "qutl_clock.h"
#include "qvid.h"

namespace {

const char* const kButtonNames[CQTwoDMessageBox::kButtons] = {"MB_OK",    "MB_CANCEL", "MB_YES",    "MB_NO",
                                                              "MB_ABORT", "MB_RETRY",  "MB_IGNORE", "MB_USERBTN"};

constexpr int32_t kModalFrames = 100000;
constexpr int32_t kEscapeKey = 0x01, kEnterKey = 0x1C, kPadEnterKey = 0x9C;

unsigned bit(CQTwoDMessageBox::Button b) { return 1u << b; }

}  // namespace

unsigned CQTwoDMessageBox::ButtonSet(int type) {
  switch (type & 0xF) {
    case 0: return bit(kOk);
    case 1: return bit(kOk) | bit(kCancel);
    case 2: return bit(kAbort) | bit(kRetry) | bit(kIgnore);
    case 3: return bit(kYes) | bit(kNo) | bit(kCancel);
    case 4: return bit(kYes) | bit(kNo);
    case 5: return bit(kRetry) | bit(kCancel);
    default: return 0;
  }
}

void CQTwoDMessageBox::BoxButton::OnClick() {
  if (!enabled) return;
  if (box) {
    switch (which) {
      case kOk: box->OnOk(); break;
      case kCancel: box->OnCancelButton(); break;
      case kYes: box->OnYes(); break;
      case kNo: box->OnNo(); break;
      case kAbort: box->OnAbort(); break;
      case kRetry: box->OnRetry(); break;
      case kIgnore: box->OnIgnore(); break;
      default: box->OnUser(); break;
    }
  }
  CQTwoDButton::OnClick();
}

CQTwoDMessageBox::CQTwoDMessageBox(const char* fileName, const char* dialogName, bool keepBackground) {
  for (int i = 0; i < kButtons; ++i) {
    buttons[i].box = this;
    buttons[i].which = static_cast<Button>(i);
  }
  screen = *qVidGetScreenRect();
  if (!keepBackground) {
    frontCapture = qVidCaptureBuffer(2);
    frontBitmap.SetImage(frontCapture);
    frontBitmap.SetPosition(0, 0);
    AddObject(&frontBitmap);
  }
  if (fileName && dialogName && Load(fileName, dialogName, keepBackground)) {
    for (int i = 0; i < kButtons; ++i)
      if (BindButton(&buttons[i], kButtonNames[i])) bound |= 1 << i;
    BindPrimitive(&titleText, "TITLE");
    BindPrimitive(&messageText, "MESSAGE");
    FreeDefinition();
  }
  if (fileName && dialogName) {
    titleText.Show(-1.0f);
    messageText.Show(-1.0f);
    SetAllFlags(0);
  }
}

CQTwoDMessageBox::~CQTwoDMessageBox() {
  frontBitmap.SetImage(nullptr);
  if (frontCapture) qImgFree(frontCapture);
  frontCapture = nullptr;
  // The fallback label belongs to the OK button, which deletes it.
}

void CQTwoDMessageBox::OnOk() { End(kQTwoDResultOk); }
void CQTwoDMessageBox::OnCancelButton() { End(kQTwoDResultCancel); }
void CQTwoDMessageBox::OnYes() { End(kQTwoDResultYes); }
void CQTwoDMessageBox::OnNo() { End(kQTwoDResultNo); }
void CQTwoDMessageBox::OnAbort() { End(kQTwoDResultAbort); }
void CQTwoDMessageBox::OnRetry() { End(kQTwoDResultRetry); }
void CQTwoDMessageBox::OnIgnore() { End(kQTwoDResultIgnore); }
void CQTwoDMessageBox::OnUser() { framesLeft = 1; }

// Enter takes the box's first answer (OK, Yes, Abort or Retry), Escape its
// way out (Cancel, No, or OK when that is all there is), as a player expects
// of any dialog box.
void CQTwoDMessageBox::AnswerKeys(unsigned set) {
  auto pressed = [](int32_t key) { return (qInGetKeyState(key) & 1) != 0; };
  auto answer = [&](std::initializer_list<Button> order) {
    for (Button b : order)
      if (set & bit(b)) {
        buttons[b].OnClick();
        return;
      }
  };
  if (pressed(kEnterKey) || pressed(kPadEnterKey))
    answer({kOk, kYes, kAbort, kRetry});
  else if (pressed(kEscapeKey))
    answer({kCancel, kNo, kOk});
}

void CQTwoDMessageBox::End(int value) {
  result = value;
  framesLeft = 0;
}

void CQTwoDMessageBox::MakeFallbackOk() {
  // No OK button came from the dialog file: one of plain text, so the box can
  // always be answered. The title and message show with it.
  CQTwoDButton& ok = buttons[kOk];
  const int w = screen.right - screen.left, h = screen.bottom - screen.top;
  if (!titleText.owner) AddObject(&titleText);
  if (!messageText.owner) AddObject(&messageText);
  titleText.SetPosition(screen.left + w / 8, screen.top + h / 4);
  messageText.SetPosition(screen.left + w / 8, screen.top + h / 4 + 24);
  titleText.Show(-1.0f);
  messageText.Show(-1.0f);
  if (!fallbackLabel) {
    fallbackLabel = new CQTwoDFlashText();
    fallbackLabel->SetText("OK");
    fallbackLabel->alignment = 1;
    fallbackLabel->SetPosition(screen.left + w / 2, screen.top + (h * 2) / 3);
    AddObject(fallbackLabel);
    ok.labels[CQTwoDButton::kNormal].push_back(fallbackLabel);
    ok.ownerDialog = this;
    ok.baseX = fallbackLabel->x;
    ok.baseY = fallbackLabel->y;
    if (!ok.owner) AddObject(&ok);
  }
  SetAllFlags(0);
}

int CQTwoDMessageBox::Run(const char* message, const char* title, int type) {
  if (qVidRenderMode == 1) qVidCopyRenderToBack(nullptr, nullptr);
  const int previousSwap = qVidSetBufferSwap(0);
  const int32_t previousMask = qTwoDGetRedrawMask();
  qTwoDSetDoubleBuffered(false);
  int32_t tw = 0, th = 0, tbits = 0, tpitch = 0;
  uint16_t* const previousTarget = qRndrGetTarget(&tw, &th, &tbits, &tpitch);
  if (qVidRenderMode == 1)
    qRndrSetTarget(qVidGetBackBufferPixels(), &screen, qVidGetBitsPerPixel(), qVidGetBackBufferPitch());
  else
    qRndrSetTarget(qVidGetRenderBufferPixels(), &screen, qVidGetBitsPerPixel(), qVidGetRenderBufferPitch());

  result = 0;
  framesLeft = kModalFrames;
  Activate(true);
  messageText.SetText(message);
  titleText.SetText(title);
  for (CQTwoDButton& b : buttons) b.Hide();
  unsigned set = ButtonSet(type);
  // A type that names no button set, or a set of which the dialog file bound
  // no button, still gets an OK button: the loop has no other way to end.
  if (set == 0) set = bit(kOk);
  if (!(set & static_cast<unsigned>(bound))) {
    MakeFallbackOk();
    set |= bit(kOk);
  }
  for (int i = 0; i < kButtons; ++i)
    if (set & (1u << i)) buttons[i].Show(-1.0f);

  while (framesLeft-- >= 1) {
    qAppPumpPending();
    platNetServiceAll();  // a session's links stay alive while the box waits
    qInPoll(0);
    AnswerKeys(set);
    qUtlClockTick();
    qTwoDBeginDraw();
    RunFrame(qUtlFrameDelta());
    qTwoDEndDraw();
    qTwoDPresent();
  }

  DrawBackground();
  Activate(false);
  qVidSetBufferSwap(previousSwap);
  qTwoDSetDoubleBuffered(previousMask == 12);
  const QVidRect clipRect{0, 0, tw, th};
  qRndrSetTarget(previousTarget, &clipRect, tbits, tpitch);
  return result;
}
