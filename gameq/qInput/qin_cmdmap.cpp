// The command map: up to two keys, a joystick button and a mouse button per
// command, kept as binding words in a user setting; reverse tables from input
// to command; handlers fired by the polls; held commands read each frame; a
// stack of maps for screens that edit or silence the bindings.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "qin_internal.h"
#include "qloc.h"
#include "qutl_sys.h"

namespace {

// Each command's inputs are packed into one 32-bit word, and tables running the other way give the
// command for a key or button. Presses go input to table to handler, while held commands are read
// from the word straight to the device states. The words are the source: Bind keeps word and
// tables in step, but after words change in any other way Rebuild must run. Command 0 stands for
// no command. One current map serves the free functions and the key callback, and push and pop
// swap it and rebuild the tables and key handlers.
enum Field { kKey1 = 0, kKey2 = 1, kJoy = 2, kMouse = 3 };

struct FieldLayout {
  int shift;
  uint32_t mask;
};
// Eleven bits hold 0-2047 but the key tables end at 2013, so key fields need a range check before
// they index a table. The 4-bit and 2-bit button fields cannot exceed their 16 and 4 slots.
constexpr FieldLayout kFields[4] = {{0, 0x7FF}, {11, 0x7FF}, {22, 0xF}, {26, 0x3}};

int32_t fieldOf(uint32_t word, int field) {
  return static_cast<int32_t>((word >> kFields[field].shift) & kFields[field].mask);
}

// Clears the field before writing it and masks the value, so neighbouring fields stay intact. A
// value too wide loses its upper bits: 2048 in a key field becomes 0, which means unbound.
void setField(uint32_t* word, int field, int32_t value) {
  const FieldLayout& f = kFields[field];
  *word = (*word & ~(f.mask << f.shift)) | ((static_cast<uint32_t>(value) & f.mask) << f.shift);
}

// A saved entry may be null, when a map was pushed while there was no current one.
struct MapStack {
  CQCmdMap* current = nullptr;
  std::vector<CQCmdMap*> saved;  // the maps under the current one, oldest first
};
MapStack gMaps;

// strncpy adds no terminator when the text fills its limit, so the last byte is set by hand: a
// size of 80 keeps at most 79 characters. Null text gives an empty string.
void copyText(char* buffer, int32_t size, const char* text) {
  if (!buffer || size <= 0) return;
  std::strncpy(buffer, text ? text : "", static_cast<size_t>(size) - 1);
  buffer[size - 1] = '\0';
}

// The buffer must already hold a terminated string. strncat writes its terminator beyond the count
// it is given, hence the extra 1: with size 10 and 5 characters used, at most 4 more are added.
void appendText(char* buffer, int32_t size, const char* text) {
  size_t used = std::strlen(buffer);
  if (used + 1 >= static_cast<size_t>(size)) return;
  std::strncat(buffer, text, static_cast<size_t>(size) - used - 1);
}

}  // namespace

// Keys 200 and 286 (0x100 + 30), joystick button 3 and mouse button 1 give 0xC8 + 0x8F000 +
// 0xC00000 + 0x4000000 = 0x4C8F0C8. The top four bits stay 0.
uint32_t qInPackBinding(int32_t key1, int32_t key2, int32_t joyButton, int32_t mouseButton) {
  uint32_t word = 0;
  setField(&word, kKey1, key1);
  setField(&word, kKey2, key2);
  setField(&word, kJoy, joyButton);
  setField(&word, kMouse, mouseButton);
  return word;
}

// ---- a map -------------------------------------------------------------------

CQCmdMap::CQCmdMap() = default;

// Copies the words into an array of its own, so edits to the copy leave the source and its setting
// alone. A null or empty source leaves a map with no commands, whose lookups all give 0.
CQCmdMap::CQCmdMap(const CQCmdMap* source) {
  if (!source || source->m_count <= 0 || !source->m_bindings) return;
  const size_t n = static_cast<size_t>(source->m_count);
  m_ownedBindings = new uint32_t[n];
  std::memcpy(m_ownedBindings, source->m_bindings, n * sizeof(uint32_t));
  m_bindings = m_ownedBindings;
  m_handlers = new QInCmdHandler[n];
  std::copy(source->m_handlers, source->m_handlers + n, m_handlers);
  m_names = new char[n][kQInCmdNameSize];
  std::memcpy(m_names, source->m_names, n * kQInCmdNameSize);
  m_count = source->m_count;
  Rebuild();
}

// Release only drops the pointer to the words, since they may belong to the setting; the array
// this map allocated is freed separately.
CQCmdMap::~CQCmdMap() {
  Release();
  delete[] m_ownedBindings;
}

// Starts every command unbound and without a handler, whatever the block held. Words loaded into
// the setting later reach the tables only through Rebuild. A count of 0 or less leaves the map
// empty and returns 0.
int CQCmdMap::Init(int32_t count, const char* settingName) {
  Release();
  if (count <= 0) return 0;
  const size_t n = static_cast<size_t>(count);
  QSetting* setting = qSysAddSetting(settingName ? settingName : "CmdMap", kQSettingBlockFirst,
                                     count * static_cast<int32_t>(sizeof(uint32_t)), kQScopeUser);
  if (setting) {
    m_bindings = static_cast<uint32_t*>(setting->value.block);
  } else {
    // A setting of that name with another size: the map works, unstored.
    delete[] m_ownedBindings;
    m_ownedBindings = new uint32_t[n];
    m_bindings = m_ownedBindings;
  }
  m_handlers = new QInCmdHandler[n];
  m_names = new char[n][kQInCmdNameSize];
  std::memset(m_names, 0, n * kQInCmdNameSize);
  m_count = count;
  // The handler array was allocated uninitialised, so it must be nulled before Rebuild tests it.
  // This needs m_count and m_bindings set first, as the loop runs on both.
  ClearBindings(1);
  return 1;
}

// Derives the tables and the key handlers from the words alone. Where two words hold the same code
// in the same field, the higher command gets the table slot, yet both words keep the code and so
// both commands read as active.
void CQCmdMap::Rebuild() {
  std::fill(std::begin(m_key1Commands), std::end(m_key1Commands), 0);
  std::fill(std::begin(m_key2Commands), std::end(m_key2Commands), 0);
  std::fill(std::begin(m_joyCommands), std::end(m_joyCommands), 0);
  std::fill(std::begin(m_mouseCommands), std::end(m_mouseCommands), 0);
  // Key handlers belong to the module, not to a map, so those left from earlier bindings or
  // another map go before this map registers its own.
  qInClearKeyHandlers();
  if (!m_bindings) return;
  for (int32_t c = 1; c < m_count; ++c) {
    // The words may come from the settings file: a code outside the tables
    // stays stored but reaches no table.
    const uint32_t word = m_bindings[c];
    if (int32_t k = fieldOf(word, kKey1); k < kQInKeyCodes) m_key1Commands[k] = c;
    if (int32_t k = fieldOf(word, kKey2); k < kQInKeyCodes) m_key2Commands[k] = c;
    // An unbound field writes slot 0, so that slot says nothing about a real button; the dispatch
    // loops start at 1.
    m_joyCommands[fieldOf(word, kJoy)] = c;
    m_mouseCommands[fieldOf(word, kMouse)] = c;
    // Registers the command's keys again. A handler whose command has no key now stays stored but
    // is not registered.
    if (m_handlers[c]) SetHandler(c, m_handlers[c]);
  }
}

// With clearHandlers 0 the handlers stay in the array, and a Rebuild after new keys are bound
// registers them again.
void CQCmdMap::ClearBindings(int clearHandlers) {
  for (int32_t c = 0; c < m_count && m_bindings; ++c) {
    m_bindings[c] = 0;
    if (clearHandlers) m_handlers[c] = nullptr;
  }
  Rebuild();
}

// Replaces all four inputs: a code of 0 clears that field. The command number comes back even when
// the map refuses it, so the result does not show success.
int32_t CQCmdMap::Define(int32_t command, const char* name, int32_t key1, int32_t key2, int32_t joyButton,
                         int32_t mouseButton) {
  if (name && *name && ValidCommand(command)) copyText(m_names[command], kQInCmdNameSize, name);
  BindKey1(key1, command);
  BindKey2(key2, command);
  BindJoyButton(joyButton, command);
  BindMouseButton(mouseButton, command);
  return command;
}

// Changes the word and the table together but registers no key handler; SetHandler or Rebuild does
// that.
void CQCmdMap::Bind(int field, int32_t code, int32_t command) {
  static constexpr int32_t kTableSize[4] = {kQInKeyCodes, kQInKeyCodes, kQInJoyButtonSlots, kQInMouseButtonSlots};
  int32_t* tables[4] = {m_key1Commands, m_key2Commands, m_joyCommands, m_mouseCommands};
  int32_t* table = tables[field];
  // Masking also makes the code non-negative: -1 becomes 2047 in a key field, which the next test
  // refuses.
  code = static_cast<int32_t>(static_cast<uint32_t>(code) & kFields[field].mask);
  if (code >= kTableSize[field] || !ValidCommand(command)) return;
  if (code) {
    int32_t owner = table[code];
    // Without this the former owner's word would still hold the code, and IsActive would report
    // both commands.
    if (ValidCommand(owner)) setField(&m_bindings[owner], field, 0);
    table[code] = command;
  }
  if (command) {
    int32_t previous = fieldOf(m_bindings[command], field);
    // The old slot is cleared only if it still names this command, since another command may hold
    // it by now. Moving command 5 from key 30 to key 31 empties slot 30 and fills slot 31.
    if (previous != code && previous < kTableSize[field] && table[previous] == command) table[previous] = 0;
    setField(&m_bindings[command], field, code);
  }
}

void CQCmdMap::BindKey1(int32_t code, int32_t command) { Bind(kKey1, code, command); }
void CQCmdMap::BindKey2(int32_t code, int32_t command) { Bind(kKey2, code, command); }
void CQCmdMap::BindJoyButton(int32_t code, int32_t command) { Bind(kJoy, code, command); }
void CQCmdMap::BindMouseButton(int32_t code, int32_t command) { Bind(kMouse, code, command); }

// The command needs a key first: without one nothing is stored and 0 is returned. The stored
// handler also serves the command's joystick and mouse buttons, since the dispatch loops go
// through Invoke.
int CQCmdMap::SetHandler(int32_t command, QInCmdHandler handler) {
  if (!ValidCommand(command)) return 0;
  int32_t key1 = GetKey1(command), key2 = GetKey2(command);
  if (!key1 && !key2) return 0;
  m_handlers[command] = handler;
  // A key that already has the callback keeps it; qInSetKeyHandler refuses
  // codes outside the key table.
  if (key1) qInSetKeyHandler(key1, qInCmdKeyCallback, nullptr);
  if (key2) qInSetKeyHandler(key2, qInCmdKeyCallback, nullptr);
  return 1;
}

// Merges the states of all bound inputs bit by bit, so a key held (2) and a mouse button just
// pressed (1) give 3. Test for nonzero or for bits, not for one state; a release in this poll (4)
// counts as nonzero too.
int32_t CQCmdMap::IsActive(int32_t command) const {
  if (!m_enabled || !ValidCommand(command)) return 0;
  int32_t state = 0;
  if (int32_t k = GetKey1(command)) state |= qInGetKeyState(k);
  if (int32_t k = GetKey2(command)) state |= qInGetKeyState(k);
  if (int32_t b = GetJoyButton(command); b >= 1 && b <= kQInJoyButtons) state |= qInJoyButtonState(b);
  if (int32_t b = GetMouseButton(command); b >= 1 && b <= kQInMouseButtons) state |= qInMouseButtonState(b);
  return state;
}

// Returns 0 when the command is invalid or has no handler, so callers may pass the result of a
// table lookup unchecked.
int CQCmdMap::Invoke(int32_t command) {
  QInCmdHandler h = GetHandler(command);
  if (!h) return 0;
  h(command);
  return 1;
}

int32_t CQCmdMap::GetKey1(int32_t command) const {
  return ValidCommand(command) ? fieldOf(m_bindings[command], kKey1) : 0;
}
int32_t CQCmdMap::GetKey2(int32_t command) const {
  return ValidCommand(command) ? fieldOf(m_bindings[command], kKey2) : 0;
}
int32_t CQCmdMap::GetKey(int32_t command) const {
  int32_t k = GetKey1(command);
  return k ? k : GetKey2(command);
}
int32_t CQCmdMap::GetJoyButton(int32_t command) const {
  return ValidCommand(command) ? fieldOf(m_bindings[command], kJoy) : 0;
}
int32_t CQCmdMap::GetMouseButton(int32_t command) const {
  return ValidCommand(command) ? fieldOf(m_bindings[command], kMouse) : 0;
}

int32_t CQCmdMap::ForKey1(int32_t keyCode) const {
  return keyCode >= 0 && keyCode < kQInKeyCodes ? m_key1Commands[keyCode] : 0;
}
int32_t CQCmdMap::ForKey2(int32_t keyCode) const {
  return keyCode >= 0 && keyCode < kQInKeyCodes ? m_key2Commands[keyCode] : 0;
}
// A key can be key 1 of one command and key 2 of another. The key 1 command wins here, so only its
// handler fires, though IsActive sees both.
int32_t CQCmdMap::ForKey(int32_t keyCode) const {
  int32_t c = ForKey1(keyCode);
  return c ? c : ForKey2(keyCode);
}
int32_t CQCmdMap::ForJoyButton(int32_t button) const {
  return button >= 0 && button < kQInJoyButtonSlots ? m_joyCommands[button] : 0;
}
int32_t CQCmdMap::ForMouseButton(int32_t button) const {
  return button >= 0 && button < kQInMouseButtonSlots ? m_mouseCommands[button] : 0;
}

QInCmdHandler CQCmdMap::GetHandler(int32_t command) const {
  return ValidCommand(command) && m_handlers ? m_handlers[command] : nullptr;
}

char* CQCmdMap::GetName(int32_t command, char* buffer, int32_t size) const {
  copyText(buffer, size, ValidCommand(command) && m_names ? m_names[command] : "");
  return buffer;
}

// Callers should use the returned pointer: for a code without a name it is a static empty string
// and the buffer is left untouched. Code 0x31E gives the Ctrl prefix, the Alt prefix and then the
// name of scan code 30.
const char* CQCmdMap::GetKeyDisplayName(int32_t keyCode, char* buffer, int32_t size) const {
  static const char kEmpty[] = "";
  const char* name = qInKeyName(keyCode & 0xFF);
  if (!name || !buffer || size <= 0) return kEmpty;
  buffer[0] = '\0';
  // The prefixes are looked up each time, so a reloaded library shows at once.
  if (keyCode & kQInCtrl) appendText(buffer, size, qin::localizedText("MSG_KEY_CTRL", "Ctrl-"));
  if (keyCode & kQInAlt) appendText(buffer, size, qin::localizedText("MSG_KEY_ALT", "Alt-"));
  if (keyCode & kQInShift) appendText(buffer, size, qin::localizedText("MSG_KEY_SHIFT", "Shift-"));
  appendText(buffer, size, name);
  return buffer;
}

char* CQCmdMap::GetJoyButtonName(int32_t button, char* buffer, int32_t size) const {
  copyText(buffer, size, qin::joyButtonName(button));
  return buffer;
}

char* CQCmdMap::GetMouseButtonName(int32_t button, char* buffer, int32_t size) const {
  copyText(buffer, size, qin::mouseButtonName(button));
  return buffer;
}

// Fires on state 1 alone, so a button held down (2) does not repeat its command.
void CQCmdMap::DispatchMouse() {
  for (int32_t b = 1; b <= kQInMouseButtons; ++b)
    if (qInMouseButtonState(b) == 1) Invoke(ForMouseButton(b));
}

void CQCmdMap::DispatchJoystick() {
  for (int32_t b = 1; b <= kQInJoyButtons; ++b)
    if (qInJoyButtonState(b) == 1) Invoke(ForJoyButton(b));
}

// Leaves m_ownedBindings allocated; Init replaces it when it needs an array, or the destructor
// frees it.
void CQCmdMap::Release() {
  delete[] m_handlers;
  delete[] m_names;
  m_handlers = nullptr;
  m_names = nullptr;
  m_bindings = nullptr;
  m_count = 0;
}

// ---- the current map and the stack -------------------------------------------

void qInCmdKeyCallback(int32_t keyCode) {
  // The map is looked up when the key fires, so one callback serves whichever map is current, and
  // a callback still registered after the maps are gone does nothing.
  if (CQCmdMap* map = gMaps.current) map->Invoke(map->ForKey(keyCode));
}

// Ends the previous map and its whole stack, so pointers to them are invalid afterwards. With a
// count of 0 or less an empty map still becomes current.
CQCmdMap* qInCmdMapCreate(int32_t count, const char* settingName) {
  qInCmdMapDestroyAll();
  gMaps.current = new CQCmdMap;
  gMaps.current->Init(count, settingName);
  qin::loadNames();
  return gMaps.current;
}

void qInCmdMapDestroyAll() {
  // Every pushed map comes off (copies are freed), so only the base map,
  // which this module made, is destroyed here.
  while (!gMaps.saved.empty()) qInCmdMapPop();
  qin::freeNames();
  delete gMaps.current;
  gMaps.current = nullptr;
}

CQCmdMap* qInGetCmdMap() { return gMaps.current; }

CQCmdMap* qInCmdMapPush(CQCmdMap* map) {
  if (!map) {
    map = new CQCmdMap(gMaps.current);
    // Marks the copy for deletion by the pop. A map passed in by the caller stays unmarked and
    // remains the caller's.
    map->m_owned = 1;
  }
  gMaps.saved.push_back(gMaps.current);
  gMaps.current = map;
  // Moves the key handlers to the new map, and takes in words changed while it was not current.
  map->Rebuild();
  return map;
}

CQCmdMap* qInCmdMapPop() {
  // An unmatched pop keeps the current map: every lookup needs one.
  if (gMaps.saved.empty()) return gMaps.current;
  if (gMaps.current && gMaps.current->m_owned) delete gMaps.current;
  gMaps.current = gMaps.saved.back();
  gMaps.saved.pop_back();
  // Restores the key handlers of the map underneath, which the push had replaced.
  if (gMaps.current) gMaps.current->Rebuild();
  return gMaps.current;
}

int qInCmdMapDepth() { return static_cast<int>(gMaps.saved.size()); }

// Calls the current map, or yields the second argument without one. Void calls pass void(), since
// both branches of the conditional must then be void.
#define QIN_CURRENT(call, none) (gMaps.current ? gMaps.current->call : (none))

void qInCmdRebuild() { QIN_CURRENT(Rebuild(), void()); }
void qInCmdClearBindings(int clearHandlers) { QIN_CURRENT(ClearBindings(clearHandlers), void()); }
int32_t qInCmdDefine(int32_t command, const char* name, int32_t key1, int32_t key2, int32_t joyButton,
                     int32_t mouseButton) {
  return QIN_CURRENT(Define(command, name, key1, key2, joyButton, mouseButton), command);
}
int qInCmdSetHandler(int32_t command, QInCmdHandler handler) { return QIN_CURRENT(SetHandler(command, handler), 0); }
int32_t qInCmdIsActive(int32_t command) { return QIN_CURRENT(IsActive(command), 0); }
int qInCmdInvoke(int32_t command) { return QIN_CURRENT(Invoke(command), 0); }
int32_t qInCmdGetKey(int32_t command) { return QIN_CURRENT(GetKey(command), 0); }
int32_t qInCmdGetKey1(int32_t command) { return QIN_CURRENT(GetKey1(command), 0); }
int32_t qInCmdGetKey2(int32_t command) { return QIN_CURRENT(GetKey2(command), 0); }
int32_t qInCmdGetJoyButton(int32_t command) { return QIN_CURRENT(GetJoyButton(command), 0); }
int32_t qInCmdGetMouseButton(int32_t command) { return QIN_CURRENT(GetMouseButton(command), 0); }
int32_t qInCmdForKey1(int32_t keyCode) { return QIN_CURRENT(ForKey1(keyCode), 0); }
int32_t qInCmdForKey2(int32_t keyCode) { return QIN_CURRENT(ForKey2(keyCode), 0); }
int32_t qInCmdForJoyButton(int32_t button) { return QIN_CURRENT(ForJoyButton(button), 0); }
int32_t qInCmdForMouseButton(int32_t button) { return QIN_CURRENT(ForMouseButton(button), 0); }
void qInCmdBindKey1(int32_t code, int32_t command) { QIN_CURRENT(BindKey1(code, command), void()); }
void qInCmdBindKey2(int32_t code, int32_t command) { QIN_CURRENT(BindKey2(code, command), void()); }
void qInCmdBindJoyButton(int32_t code, int32_t command) { QIN_CURRENT(BindJoyButton(code, command), void()); }
void qInCmdBindMouseButton(int32_t code, int32_t command) { QIN_CURRENT(BindMouseButton(code, command), void()); }
// Written out without the macro because the caller's buffer must be emptied even when there is no
// map.
char* qInCmdGetName(int32_t command, char* buffer, int32_t size) {
  if (!gMaps.current) {
    copyText(buffer, size, "");
    return buffer;
  }
  return gMaps.current->GetName(command, buffer, size);
}
const char* qInCmdGetKeyDisplayName(int32_t keyCode, char* buffer, int32_t size) {
  return QIN_CURRENT(GetKeyDisplayName(keyCode, buffer, size), "");
}
char* qInCmdGetJoyButtonName(int32_t button, char* buffer, int32_t size) {
  if (!gMaps.current) {
    copyText(buffer, size, "");
    return buffer;
  }
  return gMaps.current->GetJoyButtonName(button, buffer, size);
}
char* qInCmdGetMouseButtonName(int32_t button, char* buffer, int32_t size) {
  if (!gMaps.current) {
    copyText(buffer, size, "");
    return buffer;
  }
  return gMaps.current->GetMouseButtonName(button, buffer, size);
}
