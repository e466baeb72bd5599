// Text entry on the 2D layer: the one-line editing buffer driven by
// characters, the console (a text list with a command line behind a "> "
// prompt over a green-filtered backdrop) and the edit box (a button with a
// line editor and a caret).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qin.h"
#include "qsnd.h"
#include "qtwod.h"
#include "qtwod_internal.h"
#include "qvid.h"

namespace {

// Turns typed characters into edits of a terminated text buffer and shows the result in a console
// or an edit box. The input layer calls a static TextCallback with the object as context, which
// leads to the object's OnChar and on to its line editor, where a class table picks the edit.
// Enter and Escape travel back from the derived editors to their owner. The console copies the
// editor's text into its current list line after an edit, while the edit box copies it into its
// label during Update. Both take the same input callback and release it when destroyed.
CQTwoDConsole* gConsole = nullptr;
QSound* gTypingSound = nullptr;

constexpr char kPrompt[] = "> ";
// Must equal the length of kPrompt, since it is the first column the console's cursor may stand
// in.
constexpr int kPromptLength = 2;

// The copy comes from malloc, so its owner releases it with free. Null comes back for null input
// and for a failed allocation.
char* copyString(const char* s) {
  if (!s) return nullptr;
  const size_t n = std::strlen(s) + 1;
  auto* out = static_cast<char*>(std::malloc(n));
  if (out) std::memcpy(out, s, n);
  return out;
}

}  // namespace

// ---- the line editor -------------------------------------------------------------------

CQTwoDLineEdit::CQTwoDLineEdit(int n) {
  // Codes 32 to 255 start as printable and the lines below override single codes, so the loop has
  // to run first: 127 would otherwise be typed as text.
  for (int c = 0; c < 256; ++c) classes[c] = c < 32 ? kQTwoDCharControl : kQTwoDCharPrintable;
  classes[27] = kQTwoDCharEscape;
  classes[13] = kQTwoDCharEnter;
  classes[8] = kQTwoDCharBackspace;
  classes[127] = kQTwoDCharDelete;
  classes[2] = kQTwoDCharLeft;
  classes[6] = kQTwoDCharRight;
  SetCapacity(n);
}

CQTwoDLineEdit::~CQTwoDLineEdit() {
  std::free(buffer);
  std::free(endChars);
}

void CQTwoDLineEdit::SetCapacity(int n) {
  // At least room for the terminator; the old text is cut to fit, terminated.
  n = std::max(n, 1);
  auto* fresh = static_cast<char*>(std::calloc(static_cast<size_t>(n), 1));
  // On a failed allocation the old buffer and its capacity stay in force together.
  if (!fresh) return;
  if (buffer) {
    // A capacity of 5 keeps 4 characters of a longer text, and the zeroed memory supplies the
    // terminator.
    const size_t keep = std::min(std::strlen(buffer), static_cast<size_t>(n) - 1);
    std::memcpy(fresh, buffer, keep);
    std::free(buffer);
  }
  buffer = fresh;
  capacity = n;
  cursor = std::clamp(cursor, 0, Length());
}

int CQTwoDLineEdit::Length() const { return buffer ? static_cast<int>(std::strlen(buffer)) : 0; }

// The cursor is clamped, not moved to the end; callers that want it there call SetCursor
// afterwards. Null counts as empty text.
void CQTwoDLineEdit::SetText(const char* text) {
  if (!buffer) return;
  const char* t = text ? text : "";
  const size_t keep = std::min(std::strlen(t), static_cast<size_t>(capacity) - 1);
  // Unlike memcpy, memmove allows the text to point into this same buffer.
  std::memmove(buffer, t, keep);
  buffer[keep] = '\0';
  cursor = std::clamp(cursor, 0, Length());
}

void CQTwoDLineEdit::SetCursor(int position) { cursor = std::clamp(position, 0, Length()); }

void CQTwoDLineEdit::SetEndChars(const char* chars) {
  std::free(endChars);
  endChars = copyString(chars);
}

int CQTwoDLineEdit::OnChar(int ch) {
  if (ch < 0 || ch > 255) return 0;
  // End characters win over the class table. Zero is tested first because strchr would find the
  // set's own terminator and report a match.
  if (ch && endChars && std::strchr(endChars, ch)) {
    OnEndChar(ch);
    return 0;
  }
  const int c = classes[ch];
  switch (c) {
    case kQTwoDCharPrintable: InsertChar(ch); break;
    case kQTwoDCharControl: OnControl(ch); break;
    case kQTwoDCharEscape: OnEscapeKey(); break;
    case kQTwoDCharEnter: OnEnterKey(); break;
    case kQTwoDCharBackspace: Backspace(); break;
    case kQTwoDCharDelete: DeleteChar(); break;
    case kQTwoDCharLeft: CursorLeft(); break;
    case kQTwoDCharRight: CursorRight(); break;
    default: break;
  }
  return c;
}

void CQTwoDLineEdit::OnEndChar(int) {}
void CQTwoDLineEdit::OnControl(int) {}
void CQTwoDLineEdit::OnEnterKey() {}
void CQTwoDLineEdit::OnEscapeKey() {}
void CQTwoDLineEdit::OnFull() {}

void CQTwoDLineEdit::InsertChar(int ch) {
  const int length = Length();
  // One byte is kept for the terminator, so a capacity of 4 takes 3 characters and the next one
  // goes to OnFull.
  if (!buffer || length >= capacity - 1) {
    OnFull();
    return;
  }
  cursor = std::clamp(cursor, 0, length);
  // The extra byte moves the terminator too: with "abc" and the cursor at 1, three bytes move up,
  // and typing X gives "aXbc" with the cursor at 2.
  std::memmove(buffer + cursor + 1, buffer + cursor, static_cast<size_t>(length - cursor) + 1);
  buffer[cursor] = static_cast<char>(ch);
  ++cursor;
}

void CQTwoDLineEdit::DeleteAt(int position) {
  const int length = Length();
  if (position < 0 || position >= length) return;
  // The tail moves with its terminator: deleting position 1 of "abc" moves two bytes and leaves
  // "ac".
  std::memmove(buffer + position, buffer + position + 1, static_cast<size_t>(length - position));
}

void CQTwoDLineEdit::Backspace() {
  if (cursor <= 0) return;
  --cursor;
  DeleteAt(cursor);
}

// At the end of the text the cursor equals the length, which DeleteAt refuses.
void CQTwoDLineEdit::DeleteChar() { DeleteAt(cursor); }

void CQTwoDLineEdit::CursorLeft() { cursor = std::max(cursor - 1, 0); }

void CQTwoDLineEdit::CursorRight() { cursor = std::min(cursor + 1, Length()); }

// ---- the caret ------------------------------------------------------------------------------

CQTwoDCaret::CQTwoDCaret() { SetShape(0, 0, 1, 10); }

void CQTwoDCaret::SetShape(int px, int py, int w, int h) {
  caretX = px;
  caretY = py;
  halfWidth = w;
  caretHeight = h;
  // A closed outline in the shape of an I; the last point repeats the first. For position 0, 0,
  // width 1 and height 10, the top bar spans x -1 to 1 and y 0 to 1, the stem runs along x 0 down
  // to y 9, and the bottom bar ends at y 10.
  const int32_t shape[13][2] = {{px - w, py},         {px + w, py},         {px + w, py + 1},     {px, py + 1},
                                {px, py + h - 1},     {px + w, py + h - 1}, {px + w, py + h},     {px - w, py + h},
                                {px - w, py + h - 1}, {px, py + h - 1},     {px, py + 1},         {px - w, py + 1},
                                {px - w, py}};
  for (int i = 0; i < 13; ++i) SetPoint(i, shape[i][0], shape[i][1]);
}

void CQTwoDCaret::Update(float seconds) {
  if (flags & kQTwoDHidden) return;
  if (blinking) {
    timer -= seconds;
    // Flips at most once per call and restarts a full half period, so a long frame cannot cause a
    // burst of flips. Phase -1 is the dark half.
    if (timer < 0.0f) {
      phase = -phase;
      timer = halfPeriod;
    }
  }
  if (phase == -1) return;
  Draw();
}

// ---- the console ----------------------------------------------------------------------------

CQTwoDConsoleLineEdit::CQTwoDConsoleLineEdit(CQTwoDConsole* console, int n) : CQTwoDLineEdit(n) { owner = console; }

void CQTwoDConsoleLineEdit::OnEnterKey() {
  if (owner) static_cast<CQTwoDConsole*>(owner)->ExecuteLine();
}

void CQTwoDConsoleLineEdit::OnEscapeKey() {
  if (owner) static_cast<CQTwoDConsole*>(owner)->ResetLine();
}

// The prompt is not part of what the user edits.
void CQTwoDConsoleLineEdit::Backspace() {
  if (cursor > kPromptLength) CQTwoDLineEdit::Backspace();
}

// Stops at the prompt: 5 goes to 4, and 2 stays 2. The inner min keeps a cursor already inside the
// prompt from being pushed right.
void CQTwoDConsoleLineEdit::CursorLeft() { cursor = std::max(cursor - 1, std::min(kPromptLength, cursor)); }

CQTwoDConsole* qTwoDGetConsole() { return gConsole; }

CQTwoDConsole::CQTwoDConsole() : CQTwoDTextList(kQTwoDConsoleLines) {
  gConsole = this;
  editor = new CQTwoDConsoleLineEdit(this, kQTwoDCommandMax);
  gTypingSound = qSndFind("snd_ricochet1");
  cmdMap = qInCmdMapPush(nullptr);
  // Held controls read inactive while the console has the keyboard.
  if (cmdMap) cmdMap->m_enabled = 0;
  qTwoDGetConsoleOverlay()->AddObject(&backdrop);
  qInSetTextCallback(&CQTwoDConsole::TextCallback, this);
  qInSetTextRecallKey(1);  // Up recalls the last line
  CreateFont("Arial", 10, 400, 5, 0, 0, 2);
  LayoutBackdrop();
  SetColour(0xFFFFFF);
  SetPosition(160, 100);
  LayoutBackdrop();
  // Pressing Up before any line has been entered then recalls a bare prompt.
  std::snprintf(commandLine, sizeof commandLine, "%s", kPrompt);
  // Typing starts behind the prompt.
  ResetLine();
}

CQTwoDConsole::~CQTwoDConsole() {
  // Done first, so that no character reaches the console while it is being torn down.
  qInSetTextCallback(nullptr, nullptr);
  CQTwoDOverlay* overlay = qTwoDGetConsoleOverlay();
  overlay->RemoveObject(&backdrop);
  // The slot points at a member of this console and would dangle.
  overlay->rects[0] = nullptr;
  if (cmdMap) qInCmdMapPop();
  cmdMap = nullptr;
  delete editor;
  editor = nullptr;
  // A console created later may have taken over the pointer, which is then left alone.
  if (gConsole == this) gConsole = nullptr;
}

void CQTwoDConsole::TextCallback(int32_t ch, int32_t key, void* context) {
  if (context) static_cast<CQTwoDConsole*>(context)->OnChar(ch, key);
}

// The overlay is aimed at the back buffer anew on each draw and drawn before the lines, so the
// text lands on the backdrop. The base Update is named explicitly because the console's own does
// nothing.
void CQTwoDConsole::Draw() {
  CQTwoDOverlay* overlay = qTwoDGetConsoleOverlay();
  overlay->pixels = qVidGetBackBufferPixels();
  overlay->width = qVidGetBackBufferWidth();
  overlay->height = qVidGetBackBufferHeight();
  overlay->pitch = qVidGetBackBufferPitch();
  overlay->UpdateAll(0.0f);
  CQTwoDTextList::Update(0.0f);
}

void CQTwoDConsole::Update(float) {}

void CQTwoDConsole::SetPosition(int px, int py) {
  CQTwoDTextList::SetPosition(px, py);
  LayoutBackdrop();
}

int32_t CQTwoDConsole::CreateFont(const char* face, int h, int weight, int w, int italic, int charset,
                                  int pitchAndFamily) {
  const int32_t r = CQTwoDTextList::CreateFont(face, h, weight, w, italic, charset, pitchAndFamily);
  LayoutBackdrop();
  return r;
}

// Has to run again after a change of position or font, because the height comes from the line
// height times the line count. The overlay and the backdrop both keep a pointer to the member
// rectangle.
void CQTwoDConsole::LayoutBackdrop() {
  backdropRect = QVidRect{x, y, x + 320, y + GetVisibleHeight()};
  qTwoDGetConsoleOverlay()->rects[0] = &backdropRect;
  backdrop.rect = &backdropRect;
}

void CQTwoDConsole::NextLine() {
  // A line holding just the prompt is still free, so it is reused and no bare prompts pile up in
  // the list.
  if (std::strcmp(GetCurrentLineText(), kPrompt) != 0) CQTwoDTextList::NextLine();
}

void CQTwoDConsole::ShowPrompt() {
  SetCurrentLineText(kPrompt);
  if (editor) {
    editor->SetText(kPrompt);
    editor->SetCursor(kPromptLength);
  }
}

void CQTwoDConsole::OnLineAdded(bool advanced) {
  // After added text the current line is occupied and the prompt needs the next one; after NewLine
  // the list has already moved on. Either way the editor starts over.
  if (advanced) CQTwoDTextList::NextLine();
  ShowPrompt();
}

int CQTwoDConsole::OnChar(int ch, int key) {
  // Tested before the character, since Up may come with a character of zero and would be dropped
  // below.
  if (key == kQTwoDKeyUp) {
    RecallLine();
    return 0;
  }
  // Up with a modifier gives no character: nothing to type.
  if (ch == 0) return 0;
  if (key == kQTwoDKeySpecial) {
    OnSpecialKey();
    return 0;
  }
  if (gTypingSound) qSndPlay(gTypingSound, 0.2f);
  const int c = editor ? editor->OnChar(ch) : 0;
  // Enter and Escape have already set both the line and the editor through ExecuteLine or
  // ResetLine.
  if (editor && c != kQTwoDCharEscape && c != kQTwoDCharEnter) SetCurrentLineText(editor->GetText());
  return 1;
}

// The line is saved with its prompt, so RecallLine can put it back whole and the cursor limits
// still hold. This must precede NewLine, which changes the current line.
void CQTwoDConsole::ExecuteLine() {
  std::snprintf(commandLine, sizeof commandLine, "%s", GetCurrentLineText());
  NewLine();
}

void CQTwoDConsole::ResetLine() { ShowPrompt(); }

void CQTwoDConsole::RecallLine() {
  SetCurrentLineText(commandLine);
  if (editor) {
    editor->SetText(commandLine);
    editor->SetCursor(editor->Length());
  }
}

// ---- the edit box ---------------------------------------------------------------------------

CQTwoDEditBoxLineEdit::CQTwoDEditBoxLineEdit(CQTwoDEditBox* box, int n) : CQTwoDLineEdit(n) { owner = box; }

void CQTwoDEditBoxLineEdit::OnEnterKey() {
  if (owner) static_cast<CQTwoDEditBox*>(owner)->OnEnter();
}

void CQTwoDEditBoxLineEdit::OnEscapeKey() {
  if (owner) static_cast<CQTwoDEditBox*>(owner)->OnEscape();
}

CQTwoDEditBox::CQTwoDEditBox() : editor(this, kQTwoDCommandMax) {
  caret.Show(-1.0f);
  Show(-1.0f);
}

CQTwoDEditBox::~CQTwoDEditBox() { SetFocus(false); }

void CQTwoDEditBox::TextCallback(int32_t ch, int32_t key, void* context) {
  if (context) static_cast<CQTwoDEditBox*>(context)->OnChar(ch, key);
}

void CQTwoDEditBox::SetFocus(bool on) {
  // A box without focus must not clear a callback that another object has registered since.
  if ((focus != 0) == on) return;
  focus = on ? 1 : 0;
  if (on) qInSetTextCallback(&CQTwoDEditBox::TextCallback, this);
  else qInSetTextCallback(nullptr, nullptr);
}

void CQTwoDEditBox::SetMaxLength(int length) { editor.SetCapacity(length); }

CQTwoDFlashText* CQTwoDEditBox::FirstLabel() {
  const auto& list = labels[kNormal];
  return list.empty() ? nullptr : list.front();
}

void CQTwoDEditBox::SetText(const char* text) {
  editor.SetText(text);
  editor.SetCursor(editor.Length());
  // The label takes the editor's text, not the argument, which may have been cut to the capacity.
  if (CQTwoDFlashText* label = FirstLabel()) label->SetText(editor.GetText());
  Invalidate();
}

int CQTwoDEditBox::OnChar(int ch, int) {
  static constexpr char kDigits[] = "0123456789.-";
  static constexpr int kEditing[] = {27, 13, 8, 127, 2, 6};
  // Filters single characters, not the number's form: "1.-2" passes, a letter is dropped. The
  // editing codes are let through so that the line editor still gets Enter, Escape, deletions and
  // cursor moves.
  if (digitsOnly) {
    const bool digit = ch > 0 && ch < 256 && std::strchr(kDigits, ch);
    const bool editing = std::find(std::begin(kEditing), std::end(kEditing), ch) != std::end(kEditing);
    if (!digit && !editing) return 0;
  }
  editor.OnChar(ch);
  return 0;
}

void CQTwoDEditBox::OnClick() {
  clicked = 1;
  CQTwoDButton::OnClick();
}

void CQTwoDEditBox::Update(float seconds) {
  CQTwoDFlashText* label = FirstLabel();
  if (flags & kQTwoDHidden) {
    if (label) {
      label->Hide();
      label->Invalidate();
    }
    caret.Hide();
    caret.Invalidate();
    return;
  }
  if (focus) {
    if (label) {
      label->Show(-1.0f);
      label->SetText(editor.GetText());
      // Starts as an empty rectangle at the label's corner; after measuring the text before the
      // cursor, its right edge is where the caret stands. If measuring fails the caret keeps its
      // former shape.
      QVidRect r{label->x, label->y, label->x, label->y};
      if (label->MeasurePrefix(editor.GetCursor(), &r)) {
        caret.colour = qtwod::packColour(label->colour);
        caret.SetShape(r.right, r.top, caretWidth, r.bottom - r.top);
        caret.Show(-1.0f);
      }
    }
    Invalidate();
  } else {
    caret.Hide();
  }
  CQTwoDButton::Update(seconds);
  // Follows the button's update so that the caret is drawn over the text.
  caret.Update(seconds);
}
