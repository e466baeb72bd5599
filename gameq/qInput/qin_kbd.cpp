// The buffered keyboard: the key-state table with its per-key handlers, the
// text callback, scan code to character, and the keys' display names.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "plat_input.h"
#include "qin_internal.h"
#include "qloc.h"

// Turns the device's buffered key events into a table of key states, indexed by scan code combined
// with the modifiers held at the time. Each poll first ages the states left by the previous one,
// then applies the new events, feeds typed characters to the text callback and finally runs the
// handlers of keys that went down. Polling, flushing and the setters all work on one global
// keyboard record, so qInKbdInit has to succeed before events are read. The display names live in
// a separate table that loadNames fills and freeNames empties, and the name lookups return null
// until it is loaded.
#define QIN_SOURCE "qin_kbd"

namespace {

struct KeyEntry {
  // Bits: 1 is a fresh press, 2 held since an earlier poll, 3 a second down event in the same
  // poll, and 4 is added on release. Handlers run when bit 1 is set, so 5, a key tapped within one
  // poll, still counts as a press.
  int32_t state;
  QInKeyHandler handler;
};

// One buffered event, with the modifiers that were active tagged into its
// data word (0x40 Alt, 0x20 Ctrl, 0x10 Shift) so the next poll can age the
// code it was recorded under.
struct KeyEvent {
  uint8_t scan;
  uint32_t data;  // 0x80 when the key went down
};

constexpr uint32_t kTagAlt = 0x40, kTagCtrl = 0x20, kTagShift = 0x10;
constexpr int32_t kAltF4 = kQInAlt | 0x3E;

struct Keyboard {
  bool created = false;
  KeyEvent events[kPlatKeyBufferSize] = {};
  int count = 0;  // events read by the latest poll
  int32_t modifiers = 0;
  KeyEntry keys[kQInKeyCodes] = {};
  std::vector<int32_t> codes;  // distinct key codes of the latest poll
  // Code of the newest fresh press in the latest poll; 0 when there was none or when a modifier
  // key was pressed after it.
  int32_t lastKey = 0;
  QInTextCallback text = nullptr;
  void* textContext = nullptr;
  bool textRecallKey = false;
};
Keyboard gKbd;

// Up: the key a command line recalls its last line with.
constexpr int kRecallScan = 0xC8;

// Left and right keys share one bit, so a handler bound to a Ctrl combination answers to both Ctrl
// keys. The result is 0 for a key that is no modifier, which qInKbdPoll uses as its test.
int32_t modifierBit(int scan) {
  switch (scan) {
    case 0x1D: case 0x9D: return kQInCtrl;
    case 0x2A: case 0x36: return kQInShift;
    case 0x38: case 0xB8: return kQInAlt;
  }
  return 0;
}

// Rebuilds the table index qInKbdPoll used for this event. The tags matter because the modifiers
// may have changed since the event was recorded.
int32_t codeOf(const KeyEvent& e) {
  int32_t code = e.scan;
  if (e.data & kTagAlt) code |= kQInAlt;
  if (e.data & kTagCtrl) code |= kQInCtrl;
  if (e.data & kTagShift) code |= kQInShift;
  return code;
}

bool validCode(int32_t code) { return code >= 0 && code < kQInKeyCodes; }

// Drops what the device buffered; false when the read failed.
bool drain() {
  PlatKeyEvent scratch[kPlatKeyBufferSize];
  for (;;) {
    PlatStatus st;
    int n = platKeyboardRead(scratch, kPlatKeyBufferSize, &st);
    // Lost input counts as drained: the device is acquired again and the caller carries on.
    if (st == PlatStatus::InputLost) {
      platKeyboardAcquire();
      return true;
    }
    if (st != PlatStatus::Ok) {
      QIN_REPORT(qin::resultOf(st));
      return false;
    }
    // A full batch may have left more events waiting, so only a short one ends the loop.
    if (n < kPlatKeyBufferSize) return true;
  }
}

// ---- display names -----------------------------------------------------

struct KeyId {
  uint8_t scan;
  const char* id;
};

// The keys that have a display name: message MSG_KEY_<id>, else the id.
constexpr KeyId kKeyIds[] = {
    {0x01, "ESCAPE"}, {0x02, "1"}, {0x03, "2"}, {0x04, "3"}, {0x05, "4"}, {0x06, "5"}, {0x07, "6"},
    {0x08, "7"}, {0x09, "8"}, {0x0A, "9"}, {0x0B, "0"}, {0x0C, "MINUS"}, {0x0D, "EQUALS"}, {0x0E, "BACK"},
    {0x0F, "TAB"}, {0x10, "Q"}, {0x11, "W"}, {0x12, "E"}, {0x13, "R"}, {0x14, "T"}, {0x15, "Y"}, {0x16, "U"},
    {0x17, "I"}, {0x18, "O"}, {0x19, "P"}, {0x1A, "LBRACKET"}, {0x1B, "RBRACKET"}, {0x1C, "RETURN"},
    {0x1D, "LCONTROL"}, {0x1E, "A"}, {0x1F, "S"}, {0x20, "D"}, {0x21, "F"}, {0x22, "G"}, {0x23, "H"},
    {0x24, "J"}, {0x25, "K"}, {0x26, "L"}, {0x27, "SEMICOLON"}, {0x28, "APOSTROPHE"}, {0x29, "GRAVE"},
    {0x2A, "LSHIFT"}, {0x2B, "BACKSLASH"}, {0x2C, "Z"}, {0x2D, "X"}, {0x2E, "C"}, {0x2F, "V"}, {0x30, "B"},
    {0x31, "N"}, {0x32, "M"}, {0x33, "COMMA"}, {0x34, "PERIOD"}, {0x35, "SLASH"}, {0x36, "RSHIFT"},
    {0x37, "MULTIPLY"}, {0x38, "LMENU"}, {0x39, "SPACE"}, {0x3A, "CAPITAL"}, {0x3B, "F1"}, {0x3C, "F2"},
    {0x3D, "F3"}, {0x3E, "F4"}, {0x3F, "F5"}, {0x40, "F6"}, {0x41, "F7"}, {0x42, "F8"}, {0x43, "F9"},
    {0x44, "F10"}, {0x45, "NUMLOCK"}, {0x46, "SCROLL"}, {0x47, "NUMPAD7"}, {0x48, "NUMPAD8"},
    {0x49, "NUMPAD9"}, {0x4A, "SUBTRACT"}, {0x4B, "NUMPAD4"}, {0x4C, "NUMPAD5"}, {0x4D, "NUMPAD6"},
    {0x4E, "ADD"}, {0x4F, "NUMPAD1"}, {0x50, "NUMPAD2"}, {0x51, "NUMPAD3"}, {0x52, "NUMPAD0"},
    {0x53, "DECIMAL"}, {0x57, "F11"}, {0x58, "F12"}, {0x64, "F13"}, {0x65, "F14"}, {0x66, "F15"},
    {0x70, "KANA"}, {0x79, "CONVERT"}, {0x7B, "NOCONVERT"}, {0x7D, "YEN"}, {0x8D, "NUMPADEQUALS"},
    {0x90, "CIRCUMFLEX"}, {0x91, "AT"}, {0x92, "COLON"}, {0x93, "UNDERLINE"}, {0x94, "KANJI"},
    {0x95, "STOP"}, {0x96, "AX"}, {0x97, "UNLABELED"}, {0x9C, "NUMPADENTER"}, {0x9D, "RCONTROL"},
    {0xB3, "NUMPADCOMMA"}, {0xB5, "DIVIDE"}, {0xB7, "SYSRQ"}, {0xB8, "RMENU"}, {0xC7, "HOME"},
    {0xC8, "UP"}, {0xC9, "PRIOR"}, {0xCB, "LEFT"}, {0xCD, "RIGHT"}, {0xCF, "END"}, {0xD0, "DOWN"},
    {0xD1, "NEXT"}, {0xD2, "INSERT"}, {0xD3, "DELETE"}, {0xDB, "LWIN"}, {0xDC, "RWIN"}, {0xDD, "APPS"},
};
// Only the number of rows is checked. If a scan code were listed twice, loadNames would keep the
// last row while qInKeyIdentifier returned the first.
static_assert(std::size(kKeyIds) == 120, "every key of the keyboard's numbering has a name");

const char* fallbackName(const KeyId& k) {
  if (std::strcmp(k.id, "PRIOR") == 0) return "PAGE UP";
  if (std::strcmp(k.id, "NEXT") == 0) return "PAGE DOWN";
  return k.id;
}

struct Names {
  // Entry 0 of the two button arrays below stays empty, because buttons are numbered from 1.
  std::vector<std::string> keys;  // by scan code; empty: no name
  std::string joy[kQInJoyButtons + 1];
  std::string mouse[kQInMouseButtons + 1];
  bool loaded = false;
};
Names gNames;

// Copies the text into a string, so callers may pass a fallback held in a local buffer, as
// loadNames does.
std::string localizedName(const char* messageName, const char* fallback) {
  return qin::localizedText(messageName, fallback);
}

}  // namespace

// An id of 0 means the message is unknown. The fallback pointer itself is returned, so it must
// live as long as the caller uses the result.
const char* qin::localizedText(const char* messageName, const char* fallback) {
  int32_t id = qLocGetIdByName(messageName);
  const char* text = id ? qLocText(id) : nullptr;
  return text ? text : fallback;
}

// ---- names -------------------------------------------------------------------

void qin::loadNames() {
  // Starts from empty names, so scan codes missing from kKeyIds yield null in qInKeyName. The
  // table is indexed by scan without a check: kQInKeyNames must stay above 0xDD, the highest scan
  // listed.
  gNames.keys.assign(kQInKeyNames, std::string());
  for (const KeyId& k : kKeyIds)
    gNames.keys[k.scan] = localizedName(("MSG_KEY_" + std::string(k.id)).c_str(), fallbackName(k));
  for (int b = 1; b <= kQInJoyButtons; ++b) {
    char message[32], fallback[32];
    std::snprintf(message, sizeof message, "MSG_JBTN_%d", b);
    std::snprintf(fallback, sizeof fallback, "Button %d", b);
    gNames.joy[b] = localizedName(message, fallback);
  }
  gNames.mouse[1] = localizedName("MSG_MBTN_LEFT", "Left");
  gNames.mouse[2] = localizedName("MSG_MBTN_RIGHT", "Right");
  gNames.mouse[3] = localizedName("MSG_MBTN_MIDDLE", "Middle");
  gNames.loaded = true;
}

// Pointers obtained earlier from the name getters are invalid after this.
void qin::freeNames() { gNames = Names{}; }

const char* qin::joyButtonName(int32_t button) {
  if (!gNames.loaded || button < 1 || button > kQInJoyButtons) return nullptr;
  return gNames.joy[button].c_str();
}

const char* qin::mouseButtonName(int32_t button) {
  if (!gNames.loaded || button < 1 || button > kQInMouseButtons) return nullptr;
  return gNames.mouse[button].c_str();
}

const char* qInKeyName(int32_t scan) {
  if (!gNames.loaded || scan < 0 || scan >= kQInKeyNames || gNames.keys[scan].empty()) return nullptr;
  return gNames.keys[scan].c_str();
}

// Returns the fixed id rather than the translated name, so it works before loadNames and does not
// change with the language.
const char* qInKeyIdentifier(int32_t scan) {
  for (const KeyId& k : kKeyIds)
    if (k.scan == scan) return k.id;
  return nullptr;
}

// Compares with the display names, case included, and returns the lowest matching scan code.
// Before loadNames nothing matches and the result is -1.
int32_t qInFindKeyByName(const char* text) {
  if (!text) return -1;
  for (int32_t scan = 0; scan < kQInKeyNames; ++scan) {
    const char* name = qInKeyName(scan);
    if (name && std::strcmp(name, text) == 0) return scan;
  }
  return -1;
}

// ---- keyboard ----------------------------------------------------------------

int qInKbdInit() {
  gKbd = Keyboard{};
  PlatStatus st = platKeyboardAcquire();
  if (st != PlatStatus::Ok) {
    QIN_REPORT(qin::resultOf(st));
    return 1;
  }
  // Must be set before the flush, which returns at once while the keyboard is not created.
  gKbd.created = true;
  qInKbdFlush();
  qInClearKeyHandlers();
  return 0;
}

// Resetting the record also drops the key handlers and the text callback, so both must be set
// again after the next init.
int qInKbdShutdown() {
  if (gKbd.created) platKeyboardUnacquire();
  gKbd = Keyboard{};
  return 0;
}

int qInKbdEnable() {
  return qin::enableDevice(qin::kKeyboard, qin::gModule.flags[qin::kKeyboard] & qin::kPresent, qInKbdFlush);
}

// Forgets key states and modifiers but keeps the handlers. A Ctrl key held across the flush no
// longer modifies other keys until it is pressed again, and a key released afterwards goes from 0
// to 4, which runs no handler.
void qInKbdFlush() {
  if (!gKbd.created) return;
  gKbd.count = 0;
  drain();
  for (KeyEntry& k : gKbd.keys) k.state = 0;
  gKbd.modifiers = 0;
}

// Walks the events of the latest poll. A key pressed in one poll has state 1, the next poll makes
// it 2, a later release gives 2 | 4 = 6, and the poll after that clears it to 0.
void qInKbdAgeStates() {
  for (int i = 0; i < gKbd.count; ++i) {
    int32_t code = codeOf(gKbd.events[i]);
    if (!validCode(code)) continue;
    int32_t& state = gKbd.keys[code].state;
    if (state & 4) state = 0;
    else if (state == 1) state = 2;
  }
}

void qInKbdPoll(int dispatch) {
  // Has to come before the new events overwrite the old ones, which tell it which states to age.
  qInKbdAgeStates();
  PlatKeyEvent read[kPlatKeyBufferSize];
  PlatStatus st;
  int n = platKeyboardRead(read, kPlatKeyBufferSize, &st);
  if (st == PlatStatus::InputLost) {
    platKeyboardAcquire();
  } else if (st != PlatStatus::Ok) {
    QIN_REPORT(qin::resultOf(st));
    // The old events have been aged already; with a count of 0 the next poll does not go through
    // them again.
    gKbd.count = 0;
    return;
  }
  gKbd.count = n;
  gKbd.lastKey = 0;
  gKbd.codes.clear();
  for (int i = 0; i < n; ++i) {
    KeyEvent& e = gKbd.events[i];
    e.scan = read[i].scan;
    e.data = read[i].down ? 0x80u : 0u;
    const bool down = read[i].down;
    int32_t code = e.scan;
    // A modifier key keeps its bare scan code whatever else is held: Shift pressed during Ctrl is
    // 0x2A, without the Ctrl bit.
    if (int32_t bit = modifierBit(e.scan)) {
      if (down) gKbd.modifiers |= bit;
      else gKbd.modifiers &= ~bit;
    } else if (gKbd.modifiers) {
      // The plain key stops counting once a modifier joins it.
      if (gKbd.keys[e.scan].state != 0) gKbd.keys[e.scan].state = 4;
      // The tags must mirror the bits added to the code below, or codeOf would age a different
      // table entry.
      if (gKbd.modifiers & kQInAlt) e.data |= kTagAlt;
      if (gKbd.modifiers & kQInCtrl) e.data |= kTagCtrl;
      if (gKbd.modifiers & kQInShift) e.data |= kTagShift;
      code |= gKbd.modifiers;
    }
    if (!validCode(code)) continue;
    int32_t& state = gKbd.keys[code].state;
    if (down) {
      // Ageing has already turned the previous poll's 1 into 2, so a 1 here comes from an earlier
      // event of this same poll.
      if (state == 1) {
        state = 3;
      } else {
        state = 1;
        gKbd.lastKey = modifierBit(e.scan) ? 0 : code;
      }
      if (gKbd.text) {
        int ch = qInScanToAscii(code);
        // The callback normally gets only keys that yield a character; the recall key also passes
        // with character 0.
        if (ch || (gKbd.textRecallKey && e.scan == kRecallScan)) gKbd.text(ch, code, gKbd.textContext);
      }
    } else {
      // Adding the bit keeps the press visible: 1 becomes 5, and the handler still runs.
      state |= 4;
    }
    // Each code is listed once, so several events of one key run its handler once per poll.
    if (std::find(gKbd.codes.begin(), gKbd.codes.end(), code) == gKbd.codes.end()) gKbd.codes.push_back(code);
  }
  // Alt+F4 reaches its handler even while text is being typed.
  auto altF4 = std::find(gKbd.codes.begin(), gKbd.codes.end(), kAltF4);
  // This runs even with dispatch 0, so also while qInGetLastKey waits. The code is erased first to
  // keep the loop below from calling the handler a second time.
  if (altF4 != gKbd.codes.end() && gKbd.keys[kAltF4].handler && (gKbd.keys[kAltF4].state & 1)) {
    gKbd.codes.erase(altF4);
    gKbd.keys[kAltF4].handler(kAltF4);
  }
  if (!dispatch || gKbd.text) return;
  // A handler may change the table (a screen rebinding keys): walk a copy.
  std::vector<int32_t> codes = gKbd.codes;
  for (int32_t code : codes) {
    // The entry is read afresh for each code, so a handler that flushes the keyboard or clears the
    // handlers also stops the remaining calls.
    const KeyEntry& k = gKbd.keys[code];
    if (k.handler && (k.state & 1)) k.handler(code);
  }
}

int32_t qInGetKeyState(int32_t keyCode) { return validCode(keyCode) ? gKbd.keys[keyCode].state : 0; }

// Without wait it returns the latest poll's key, possibly 0. With wait it polls without dispatch
// until a key arrives or waitStep ends the wait, which gives 0. The key is not consumed: asking
// again before the next poll returns it again.
int32_t qInGetLastKey(int wait) {
  if (!wait || gKbd.lastKey) return gKbd.lastKey;
  if (!gKbd.created) return 0;
  uint32_t start = platClockTickMs();
  do {
    qInKbdPoll(0);
    if (gKbd.lastKey) return gKbd.lastKey;
  } while (qin::waitStep(start));
  return 0;
}

// Every call switches the recall key off, so qInSetTextRecallKey must come after it; without a
// callback that setter has no effect.
void qInSetTextCallback(QInTextCallback callback, void* context) {
  gKbd.text = callback;
  gKbd.textContext = callback ? context : nullptr;
  gKbd.textRecallKey = false;
}

void qInSetTextRecallKey(int on) { gKbd.textRecallKey = on != 0 && gKbd.text != nullptr; }

// The first handler keeps its key: a second one is refused with -1 until qInClearKeyHandlers frees
// the table.
int qInSetKeyHandler(int32_t keyCode, QInKeyHandler handler, const char*) {
  if (!validCode(keyCode) || gKbd.keys[keyCode].handler) return -1;
  gKbd.keys[keyCode].handler = handler;
  return 0;
}

void qInClearKeyHandlers() {
  for (KeyEntry& k : gKbd.keys) k.handler = nullptr;
}

int qInScanToAscii(int32_t keyCode) {
  // Drops the modifier bits, leaving the key itself.
  const int scan = keyCode & 0xFF;
  switch (scan) {
    case 0xC7: return 1;  // HOME
    case 0xCB: return 2;  // LEFT
    case 0xCD: return 6;  // RIGHT
    case 0xCF: return 4;  // END
    case 0xD3: return 127;  // DELETE
  }
  if (int ch = platKeyToChar(scan)) return ch;
  struct Pad {
    uint8_t scan;
    int num, plain;
  };
  // Used only for keys platKeyToChar gives no character for. Scan 0x47 yields '7' with Num Lock on
  // and 1, the same as HOME, with it off; a plain value of 0 means no character.
  static constexpr Pad kPad[] = {
      {0x37, '*', '*'}, {0x47, '7', 1}, {0x48, '8', 0}, {0x49, '9', 0}, {0x4A, '-', '-'}, {0x4B, '4', 2},
      {0x4C, '5', 0},   {0x4D, '6', 6}, {0x4E, '+', '+'}, {0x4F, '1', 4}, {0x50, '2', 0}, {0x51, '3', 0},
      {0x52, '0', 0},   {0x53, '.', 127}, {0x9C, 13, 13}, {0xB5, '/', '/'},
  };
  for (const Pad& p : kPad)
    if (p.scan == scan) return platKeyLock(PlatLockKey::Num) ? p.num : p.plain;
  return 0;
}
