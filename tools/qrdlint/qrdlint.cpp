// qrdlint: the data linter. Checks every reader file of a folder, and what
// the start-up files name against what exists.
//
//   qrdlint [--game GAMEFOLDER] [--messages TEXTS.inc] FOLDER
//
// Each .qrd of FOLDER, as text:
//   - ends with a line break; lists balance; no token reaches the reader's
//     token limit; a number with a point has digits on both sides;
//   - the engine's reader parses it and compiles it;
//   - no key is hidden: keys are found depth first, so a key written after a
//     nested list that holds the same key would never be found;
//   - values read as floats (RADIUS, RATE, VOLUME, sound volumes, slide-show
//     times) are written with a decimal point.
// The start-up files: detail.qrd, fonts.qrd, sounds.qrd, fmv.qrd (with every
// show the game plays: INTRO, ATTRACT, campaign, m1-m10, c4win; each sound a
// show plays in its set FMV),
// dialog.qrd (MAINMENU with its seven buttons, BACKGROUND and TROV3TEXT) and
// dlgMessage.qrd (MESSAGEBOX with its eight buttons, TITLE and MESSAGE) exist.
// Every dialog: the font slots its labels and texts use are defined, the
// Windows fonts it names are in fonts.qrd, the sounds it names are in
// sounds.qrd, its message names exist and those its labels show take no
// inserts (with --messages).
// Each screen's section binds every control its code binds and no other (the
// table below); a list's BAR and ITEMROLLOVER name their BITMAP; the lab's
// panels name a picture per style; each debriefing vehicle panel has its
// HTAL.
// With --game: every image the dialogs, fonts and slide shows name is in the
// image archive qbd/image.qbd; each font strip gives all its glyphs; every
// sound file is in each sound archive, a WAVE file with sound in it;
// qbd/reader.qbd holds every file of FOLDER, compiled, equal to a fresh
// compile.
// weapons.qrd: present, VERSION 2, every MASS gives both tech bases (clan and
// sphere), each type's HEAT comes before its IMPACT. With --game, also: the texture archives qbd/<db>/texture.qbd,
// qbd/trovtexS.qbd and qbd/trovtex.qbd have their names sorted, in lower
// case, without extension and within the name limit, and every texture is a
// power of two from 8 to 256 on each side; the two skin archives hold the
// same names; the walkers' definition files (..\data\common\qrdr\trovs)
// keep the reader's rules and every skin texture they name is in both;
// support/additive.gw exists; every key map keys/*.qrd has keys in KEYS.
// Standalone missions: at least one archive qbd/c<N>/readersa<M>.qbd, only in
// c1-c4, each with a sainfo.qrd holding db_name (a message, with --messages)
// and its objectives, briefing and environment sections, its AI folder
// ..\data\c<N>\qrdr\aipath\sa<M> with aiv.qrd and no loose copy of a file
// the archive holds.
// briefing.qrd: each marker's kind is one the briefing makes, written in
// lower case; texts and bitmaps have their `at`, bitmaps their image (in the
// image archive), lines their points; fonts and sounds exist; with --game the
// voice has a cue point for every marker group and every waypoint stands on a
// nav point of its mission's waynet. With --game, every lance-slot
// icon of the lab (icon_<chassis>_<shade> for each walker and "nottrov") and
// the debriefing's rank icons are in the image archive.
// maps.qrd: every map's picture is in the image archive (with --game);
// world.qrd has its defaults section.
// vehicle.qrd: "stealth" is its first entry; each entry's fourth element is
// its dynamics list, whose "platform" gives 1 to 4 points and "collision"
// twelve, each of three numbers; the field base's "mobilehq" entry names its
// engine sound and gives its mode, rates, turns and mass. With --game, every
// definition's skins 1-8 are the team liveries MSG_SKIN_1..8 with texture
// names the texture directory holds, and the field base's model archive
// qbd/mobilehq.qbd and its arms' script are there with every arm and cover.
// sounds.qrd: the sets a battle loads (common, trov, vorsalin) are there with
// sounds in them; the mission's result and objective voices and a footstep
// "soil<Soil>" for the engine's soils and every soil of soils.qrd are
// defined.
// Instant action: every operation (c1-c4) by every scenario (missions ia1,
// ia2, ia3) leads to its data, since the set-up screen quietly falls back to
// the first scenario for a mission it cannot find: world.qrd has the
// mission's section, briefing.qrd a section brief_<db><mission> whose MAP
// is in maps.qrd, sounds.qrd the sets <db>, <db><mission> and
// brief_<db><mission>. ia_progression.qrd has "default" and every operation
// a section, each a list of waves of (chassis name, configuration index);
// with --game each chassis has a definition file.
// With --game, the battles: qbd/trovlib.qbd holds both model levels of every
// chassis that has a definition; each chassis has all its motions in
// ..\data\common\trovs\animations naming lfoot, rfoot, hip and torso; each
// operation's <db>.gs reads qbd\<db>\<db>.qbd, which exists and loads with
// world1, camera1, window1, display, sunlight and ground_* nodes that are
// active altitude and intersect surfaces, beside its texture archive; each
// mission's records
// ..\data\<db>\qrdr\aipath\<mission>\aiv.qrd are one list whose first
// records are "player" and "stealth", names within 19 characters, each AI
// record with "params" free to leave its net, which is a file net_NN.qrd
// beside it: one list, version 106, at least two nodes; objectives.qrd
// beside them has the mission's section whose primary objectives destroy
// records of the file.
// With --game, the animations: each operation's <db>.gs names
// qbd\<db>\anim.qbd, which the engine's reader takes, whose sounds are in
// sounds.qrd and effects in effects.qrd, and which holds the animations
// declient.qrd and templates.qrd name.
// The training ground t1, the lab's floor and the developers' dev1 and dev2
// are checked as the operations are (script, scene with its required nodes,
// terrain, animations); t1's mission "default" has its briefing section with
// a map of maps.qrd and, with the set t1, its own and its briefing's sound
// sets, as an operation's mission has. The one mission "default" of t1, dev1 and dev2 has
// its records; t1's lessons have objectives under "default", "default_set"
// or "default1" and no key the game never reads (lesson_checks.h), and its
// animation file holds start_training_m1 to m4, no two alike.
// Multiplayer (multiplayer_checks.h): every operation's maps mp1 and mp2 have
// their world.qrd section, briefing section, map and sound sets; mprounds.qrd
// has "default" and each "table" is exactly eight floats; with --game each
// map's records keep the battles' rules and hold remote_0 to remote_39.
// Problems go to stderr as FILE: message; the exit code is 1 when any was
// found (toolkit.h codes otherwise).
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "datagen.h"
#include "multiplayer_checks.h"
#include "gcls.h"
#include "lesson_checks.h"
#include "lint_skins.h"
#include "plat_files.h"
#include "qeff_anim_file.h"
#include "qimg.h"
#include "qrdr.h"
#include "qsnd.h"
#include "qutl_qar.h"
#include "toolkit.h"
#include "lint_shared.h"

namespace fs = std::filesystem;

namespace lint {

int gProblems = 0;

void problem(const std::string& file, const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", file.c_str(), what.c_str());
  ++gProblems;
}

// ---- the text ----------------------------------------------------------------------

bool isNumberStart(const std::string& t) {
  size_t i = t[0] == '-' || t[0] == '+' ? 1 : 0;
  return i < t.size() && (std::isdigit(static_cast<unsigned char>(t[i])) || t[i] == '.');
}

void checkText(const std::string& name, const std::string& text) {
  if (text.empty() || text.back() != '\n') problem(name, "does not end with a line break");
  int depth = 0, line = 1, openLine = 0;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\n') {
      ++line;
      ++i;
    } else if (c == ';') {
      while (i < text.size() && text[i] != '\n') ++i;
    } else if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == '(') {
      if (depth++ == 0) openLine = line;
      ++i;
    } else if (c == ')') {
      if (--depth < 0) {
        problem(name, "line " + std::to_string(line) + ": a ')' closes no list");
        depth = 0;
      }
      ++i;
    } else {
      std::string token;
      if (c == '"') {
        ++i;
        while (i < text.size() && text[i] != '"' && text[i] != '\n') token += text[i++];
        if (i >= text.size() || text[i] != '"') problem(name, "line " + std::to_string(line) + ": unclosed string");
        else ++i;
      } else {
        while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])) && text[i] != '(' &&
               text[i] != ')' && text[i] != ';')
          token += text[i++];
        if (isNumberStart(token) && token.find('.') != std::string::npos) {
          static const std::regex kFloat("[-+]?[0-9]+\\.[0-9]+");
          if (!std::regex_match(token, kFloat))
            problem(name, "line " + std::to_string(line) + ": write the number \"" + token +
                              "\" with digits on both sides of its point");
        }
      }
      if (token.size() >= static_cast<size_t>(kQRdrTokenMax))
        problem(name, "line " + std::to_string(line) + ": a token of " + std::to_string(token.size()) +
                          " characters (the reader keeps fewer than " + std::to_string(kQRdrTokenMax) + ")");
    }
  }
  if (depth > 0) problem(name, "the list opened on line " + std::to_string(openLine) + " is never closed");
}

// ---- the tree ----------------------------------------------------------------------

int32_t count(const QRdrNode* list) { return list && list->type == kQRdrList ? qRdrListSize(list) : 0; }
QRdrNode* item(QRdrNode* list, int32_t i) { return i > 0 && i < count(list) ? &list->value.list[i] : nullptr; }
const char* str(const QRdrNode* n) { return n && n->type == kQRdrString ? n->value.s : nullptr; }
// A string, or the first element of a list when that is a string.
const char* firstString(QRdrNode* n) {
  if (!n) return nullptr;
  if (n->type == kQRdrString) return n->value.s;
  return str(item(n, 1));
}

bool looksLikeKey(const char* s) {
  static const std::regex kKey("[A-Z][A-Z0-9_]*");
  return s && std::strncmp(s, "MSG_", 4) != 0 && std::regex_match(s, kKey);
}

void stringsIn(QRdrNode* n, std::set<std::string>* out) {
  for (int32_t i = 1; i < count(n); ++i) {
    QRdrNode* e = item(n, i);
    if (const char* s = str(e)) out->insert(s);
    if (e->type == kQRdrList) stringsIn(e, out);
  }
}

// A key at one level after a nested list that holds the same word: the
// depth-first search stops at the nested one.
void checkHidden(const std::string& name, QRdrNode* list, const std::string& where) {
  std::set<std::string> nested;
  for (int32_t i = 1; i < count(list); ++i) {
    QRdrNode* e = item(list, i);
    if (e->type == kQRdrList) {
      const char* owner = i > 1 ? str(item(list, i - 1)) : nullptr;
      checkHidden(name, e, !owner ? where : where.empty() ? std::string(owner) : where + "/" + owner);
      stringsIn(e, &nested);
    } else if (const char* s = str(e); looksLikeKey(s) && nested.count(s) && i + 1 < count(list)) {
      problem(name, "key " + std::string(s) + (where.empty() ? "" : " in " + where) +
                        " comes after a nested list holding " + s + ", so it is never found");
    }
  }
}

// Values that are read as floats must be written as floats.
const std::set<std::string> kFloatKeys = {"RADIUS", "RATE", "VOLUME", "A3DDIST", "WAIT", "SCROLL_RATE"};

void checkFloats(const std::string& name, QRdrNode* list) {
  for (int32_t i = 1; i < count(list); ++i) {
    QRdrNode* e = item(list, i);
    const char* s = str(e);
    QRdrNode* next = item(list, i + 1);
    if (s && next && kFloatKeys.count(s) && next->type == kQRdrInt)
      problem(name, std::string("the value of ") + s + " is read as a float: write it with a decimal point");
    if (s && next && (std::strcmp(s, "FADEIN") == 0 || std::strcmp(s, "FADEOUT") == 0) && item(list, i + 2) &&
        item(list, i + 2)->type == kQRdrInt)
      problem(name, std::string("the time of ") + s + " is read as a float: write it with a decimal point");
    if (s && next && std::strcmp(s, "SOUND") == 0 && item(next, 2) && item(next, 2)->type == kQRdrInt)
      problem(name, "the volume of SOUND (" + std::string(firstString(next) ? firstString(next) : "") +
                        ") is read as a float: write it with a decimal point");
    if (e->type == kQRdrList) checkFloats(name, e);
  }
}

// A file's own keys come before its sections: a key is found depth first,
// so one written after a section holding the same key would read the
// section's value.
void checkTopLevel(const std::string& name, QRdrNode* tree) {
  const char* section = nullptr;
  for (int32_t i = 1; i + 1 < count(tree); ++i) {
    const char* s = str(item(tree, i));
    QRdrNode* v = item(tree, i + 1);
    if (!s || !v) continue;
    if (v->type == kQRdrList) {
      if (!section && looksLikeKey(s) && (qRdrFindKeyAt(v, "BUTTONS", 1) || qRdrFindKeyAt(v, "PRIMITIVES", 1)))
        section = s;
    } else if (section && looksLikeKey(s)) {
      problem(name, std::string("the file's key ") + s + " comes after the section " + section +
                        ": write the file's keys before its sections");
    }
    ++i;
  }
}

// ---- the data set ------------------------------------------------------------------


bool readMessages(const std::string& path, std::set<std::string>* out, std::map<std::string, std::string>* inserts) {
  std::ifstream in(path);
  if (!in) return false;
  static const std::regex kLine("\\s*TROV_MSG\\(\\s*[0-9]+,\\s*([A-Za-z0-9_]+),\\s*\"([a-z]*)\".*");
  std::string line;
  std::smatch m;
  while (std::getline(in, line))
    if (std::regex_match(line, m, kLine)) {
      out->insert(m[1]);
      (*inserts)[m[1]] = m[2];
    }
  return true;
}

// A label or a briefing text shows its message as it stands: one whose text
// takes inserts would show its %1 marks.
void checkShownAsIs(DataSet* d, const std::string& file, const std::string& where, const char* name) {
  if (!d->haveMessages || !name) return;
  auto it = d->inserts.find(name);
  if (it != d->inserts.end() && !it->second.empty())
    problem(file, where + ": " + name + " takes inserts (\"" + it->second +
                      "\") that a label never passes: its text would show them unfilled");
}

void collectNames(DataSet* d) {
  if (QRdrNode* fonts = d->tree("fonts.qrd")) {
    QRdrNode* list = qRdrFindKey(fonts, "WINDOWS_FONTS");
    for (int32_t i = 1; i + 1 < count(list); i += 2)
      if (const char* s = str(item(list, i))) d->windowFonts.insert(s);
  }
  if (QRdrNode* snd = d->tree("sounds.qrd")) {
    QRdrNode* sets = qRdrFindKey(snd, "SETS");
    for (int32_t i = 1; i + 1 < count(sets); i += 2) {
      QRdrNode* set = item(sets, i + 1);
      const char* setName = str(item(sets, i));
      const bool shows = setName && std::strcmp(setName, "FMV") == 0;
      for (int32_t k = 1; k < count(set); ++k) {
        QRdrNode* e = item(set, k);
        const char* n = str(item(e, 1));
        const char* f = str(item(e, 2));
        if (n && f) {
          d->sounds.insert(n);
          if (shows) d->showSounds.insert(n);
          d->soundFiles.insert(f);
          d->soundFileOf[n] = f;
        }
      }
    }
  }
}

struct Dialog {
  std::string file, name;
  QRdrNode* node;
  std::set<int> fontSlots;
};

void checkMessageName(DataSet* d, const Dialog& g, const char* s) {
  if (d->haveMessages && s && std::strncmp(s, "MSG_", 4) == 0 && !d->messages.count(s))
    problem(g.file, g.name + ": no message named " + s);
}

void useImage(DataSet* d, const std::string& file, const std::string& where, const char* image) {
  if (image) d->images.insert(file + "\t" + where + "\t" + image);
}

// A label: ("MSG_NAME" dx dy font) or ("MSG_NAME" offset (dx dy) font "name").
void checkLabel(DataSet* d, const Dialog& g, QRdrNode* e) {
  checkMessageName(d, g, str(item(e, 1)));
  checkShownAsIs(d, g.file, g.name, str(item(e, 1)));
  if (QRdrNode* f = item(e, 4); f && f->type == kQRdrInt && !g.fontSlots.count(f->value.i))
    problem(g.file, g.name + ": a label uses font slot " + std::to_string(f->value.i) + ", which FONTS does not define");
}

// A control's own picture, label and flash come before its states: a state
// holding the same key would otherwise be found first.
const std::set<std::string> kStateKeys = {"ROLLOVER", "DISABLE", "ACTIVATE"};
const std::set<std::string> kOwnKeys = {"BITMAP", "LABEL", "FLASH"};

void walkDialog(DataSet* d, const Dialog& g, QRdrNode* list) {
  const char* state = nullptr;
  for (int32_t i = 1; i < count(list); ++i) {
    QRdrNode* e = item(list, i);
    const char* s = str(e);
    QRdrNode* v = item(list, i + 1);
    if (e->type == kQRdrList) {
      walkDialog(d, g, e);
      continue;
    }
    if (!s) continue;
    checkMessageName(d, g, s);
    if (!v) continue;
    const std::string key = s;
    if (v->type == kQRdrList && kStateKeys.count(key) && !state) state = s;
    if (state && v->type == kQRdrList && kOwnKeys.count(key))
      problem(g.file, g.name + ": " + key + " comes after " + state + ": write a control's " + key + " before its states");
    if ((key == "BAR" || key == "ITEMROLLOVER") && v->type == kQRdrList && !qRdrFindKeyAt(v, "BITMAP", 1))
      problem(g.file, g.name + ": a list's " + key + " names no BITMAP, so it is never drawn");
    if (key == "BITMAP" || key == "AUXBITMAP" || key == "FILLBITMAP") {
      useImage(d, g.file, g.name, firstString(v));
    } else if (key == "BACKGROUND_IMAGES") {
      for (int32_t k = 1; k < count(v); ++k) useImage(d, g.file, g.name, firstString(item(v, k)));
    } else if (key == "SOUND" || key == "ROLLOVER_SOUND" || key == "SELECT_SOUND") {
      const char* n = firstString(v);
      if (n && !d->sounds.count(n)) problem(g.file, g.name + ": no sound named " + n + " in sounds.qrd");
    } else if (key == "BACKGROUND_SOUNDS") {
      for (int32_t k = 1; k < count(v); ++k) {
        const char* n = firstString(item(v, k));
        if (n && !d->sounds.count(n)) problem(g.file, g.name + ": no sound named " + n + " in sounds.qrd");
      }
    } else if (key == "LABEL" || key == "TEXT") {
      if (v->type == kQRdrList && item(v, 1) && item(v, 1)->type == kQRdrList) {
        for (int32_t k = 1; k < count(v); ++k) checkLabel(d, g, item(v, k));
      } else if (v->type == kQRdrList) {
        checkLabel(d, g, v);
      }
    } else if (key == "FONT" && v->type == kQRdrInt && !g.fontSlots.count(v->value.i)) {
      problem(g.file, g.name + ": FONT " + std::to_string(v->value.i) + " is not defined in FONTS");
    } else if ((key == "font" || key == "inactive_font" || key == "FONT" || key.find("_FONT") != std::string::npos) && str(v) &&
               !d->windowFonts.count(str(v))) {
      problem(g.file, g.name + ": no Windows font named " + str(v) + " in fonts.qrd");
    }
  }
}

void checkDialog(DataSet* d, Dialog g) {
  QRdrNode* fonts = qRdrFindKey(g.node, "FONTS");
  for (int32_t k = 1; k < count(fonts); ++k) {
    QRdrNode* slot = item(item(fonts, k), 1);
    if (slot && slot->type == kQRdrInt && slot->value.i >= 0 && slot->value.i < 20)
      g.fontSlots.insert(slot->value.i);
    else
      problem(g.file, g.name + ": a FONTS entry without a slot number 0..19");
  }
  walkDialog(d, g, g.node);
}

// The screens built so far: each section, the buttons and primitives its
// code binds by name. A missing one leaves the screen without that control;
// one the code does not bind is a misspelling, never shown. Grows with the
// screens.
struct Screen {
  const char* file;
  const char* dialog;
  std::vector<const char*> buttons, primitives;
};

const Screen kScreens[] = {
    {"dialog.qrd",
     "MAINMENU",
     {"INSTANTACTION", "NEWCAMPAIGN", "MULTIPLAYER", "STANDALONE", "OPTIONS", "CREDITS", "QUIT", "TRAINING"},
     {"BACKGROUND", "TROV3TEXT"}},
    {"dialog.qrd",
     "PILOTDIALOG",
     {"CANCEL", "ACCEPT", "DELETE", "RENAME", "PILOTLIST", "GAMELIST", "EDITBAR", "RENAMEBAR"},
     {"LINES", "LINES2"}},
    {"dialog.qrd",
     "ACTIONDIALOG",
     {"ACCEPT", "CANCEL", "ALLY_TITLE", "DATABASE_LIST", "SCENARIO_LIST", "SCENARIO_DESC", "ENEMY_TITLE",
      "ALLY_LIST", "ENEMY_LIST", "ENEMY_CONFIG_LIST", "ENEMY_WAVE"},
     {"LINES", "LINES1", "LINES2", "LINES3", "ENEMYLINES"}},
    {"dlgMessage.qrd",
     "MESSAGEBOX",
     {"MB_OK", "MB_CANCEL", "MB_YES", "MB_NO", "MB_ABORT", "MB_RETRY", "MB_IGNORE", "MB_USERBTN"},
     {"TITLE", "MESSAGE"}},
    {"dlgCredits.qrd", "CREDITSDIALOG", {"CANCEL", "CREDITS_SCREEN"}, {"CREDIT_LINES", "CREDIT_TEXT"}},
    {"dlgOptions.qrd",
     "GAME_OPTION_DIALOG",
     {"ACCEPT", "BACK", "GFX_AUDIO_OPTIONS", "CONTROLS_CFG", "DIFFICULTY", "CAMERA", "INVINCIBLE", "INFINITE_AMMO",
      "HEAT_MGMT", "TORSO_AUTO_RTN", "THROTTLE_CONST", "KX2JJETS", "CMD_INVERT_MOUSE_Y"},
     {"LINES", "LINES1", "TITLE"}},
    {"dlgOptions.qrd",
     "GFX_AUDIO_OPTIONDIALOG",
     {"ACCEPT", "BACK", "MUSICSLIDER", "SFXSLIDER", "VIDEO_DEVICE", "RESOLUTION", "TEXTURES", "LIGHTING", "SHADOWS",
      "SELF_SHADOWS", "OBJECT_DETAIL", "SPECIAL_EFFECTS", "SOUND_QUALITY"},
     {"LINES", "LINES1", "TITLE"}},
    {"dlgOptions.qrd",
     "CTL_CFG_DIALOG",
     {"ACCEPT", "CANCEL", "CMD_RESET_TO_MOUSE_BTN", "CMD_RESET_TO_JSTICK_BTN", "CMD_ASSIGN_AXIS_BTN", "CMD_EXPORT_BTN",
      "CMD_IMPORT_BTN", "CMD_NEXT_CMD_BTN", "CMD_PREV_CMD_BTN", "CMD_SET_BTN", "CMD_COMMAND_BTN", "CMD_KEYA_BTN",
      "CMD_KEYB_BTN", "CMD_JOY_BTN", "CMD_MOUSE_BTN"},
     {"LINES", "CURRENT_FILENAME", "CMD_DESCRIPTION", "OPTIONTEXT"}},
    {"dlgOptions.qrd",
     "ASSIGN_AXIS_POPUP",
     {"MB_OK", "MB_CANCEL", "CMD_AXIS_CYCLE_BTN", "AXIS_VALUE", "INVERT_CHECKBOX"},
     {"ASSIGN_BOX", "INSTRUCTIONS"}},
    {"dlgOptions.qrd", "LOAD_SAVE_POPUP", {"MB_OK", "MB_CANCEL", "EDITBAR", "FILELIST"}, {"LOAD_BOX"}},
    {"dialog.qrd",
     "MULTIPLAYER_DIALOG",
     {"CANCEL_BUTTON", "JOIN_BUTTON", "HOST_BUTTON", "ANSWER_BUTTON", "DIAL_BUTTON", "FIND_GAME_BUTTON", "SESSION_LIST",
      "CONNECT_CHECKBOX", "CALL_BUTTON", "CONNECTION_LIST", "PLAYER_NAME", "MAX_PLAYERS_LIST", "NEW_SESSION_NAME",
      "CONNECT_INFO_EDIT"},
     {"LINES1", "LINES2", "INFO_TEXT1", "INFO_TEXT2"}},
    {"dialog.qrd",
     "MULTIPLAYER_NEW_TEAM_DIALOG",
     {"CANCEL_BUTTON", "OK_BUTTON", "NEW_TEAM_NAME_EDIT", "JOIN_TEAM_CHECKBOX", "SKIN_LIST"},
     {"BOX", "SKIN_TEXTURES"}},
    {"dialog.qrd",
     "MULTIPLAYER_HOST_DIALOG",
     {"START_BUTTON", "CANCEL_BUTTON", "TROVLAB_BUTTON", "SALVAGE_BUTTON", "OPTIONS_BUTTON",
      "LOCK_OPTIONS_BUTTON", "GAME_TYPE", "DATABASE_LIST", "SALVAGE_AWARD", "ROUNDS_LIST", "KILLS_LIST", "TIME_LIST",
      "WEIGHT_LIST", "REGEN_CHECKBOX", "MOBILE_CHECKBOX", "STOCK_CHECKBOX", "AMMO_CHECKBOX", "SELECT_CHECKBOX",
      "JETS_CHECKBOX", "RADAR_CHECKBOX", "READY_CHECKBOX", "JOIN_TEAM_BUTTON", "REMOVE_TEAM_BUTTON",
      "KICK_PLAYER_BUTTON", "NEW_TEAM_BUTTON", "PICK_SKIN_BUTTON", "KICK_PLAYER2_BUTTON", "TP_LIST", "PLAYERS_LIST",
      "SCORES_LIST", "CHAT_ENTER_EDIT", "CHAT_TEAM_CHECKBOX", "CHAT_REC_LIST", "CHAT_UP", "CHAT_DOWN"},
     {"LINES1", "SESSION_NAME", "PLAYER_NAME"}},
    {"briefing.qrd",
     "BRIEFINGDIALOG",
     {"ABORT", "LAUNCH", "TROVLAB", "REPLAY", "SALVAGE", "LOADING", "TRANSPORT_PROGRESS", "REALLOC_LIST", "REALLOC_OK"},
     {}},
    {"dlgPause.qrd", "PAUSEDIALOG", {"RESUME", "QUIT", "OPTIONS", "REPLAY"}, {"PAUSETEXT"}},
    {"dlgWin.qrd",
     "WINMENU",
     {"ICON_CONTINUE", "ICON_REPLAY", "ICON_ABORT", "WIN_TITLE", "ICON_RANK", "SALVAGE_LIST", "ICON_PLAYER0",
      "ICON_PLAYER1", "ICON_PLAYER2", "ICON_PLAYER3"},
     {"WIN_BACKGROUND"}},
    {"dlgSalvage.qrd",
     "SALVAGEDIALOG",
     {"ICON_ACCEPT", "PLAYER_SALVAGE", "MISSION_SALVAGE", "SALVAGE_TEXT", "ICON_PILOT"},
     {"BACKGROUND"}},
    {"dlgLoadSave.qrd", "LOADSAVE_DIALOG", {"BTN_ACCEPT", "BTN_CANCEL", "EDITBAR", "FILELIST"}, {"LOAD_BOX"}},
    {"dlgTrovLabII.qrd",
     "LABMENU",
     {"CURRENT_CHASSIS", "ICON_CHASSIS", "ICON_WEAPONS", "ICON_EQUIPMENT", "ICON_CRITICALS", "ICON_WEAPONGROUP",
      "ICON_MISSIONDATA", "ICON_ACCEPT", "ICON_TROV1", "ICON_TROV2", "ICON_TROV3", "ICON_TROV4", "PART_HEAD",
      "PART_TORSO", "PART_LTORSO", "PART_RTORSO", "PART_LLEG", "PART_RLEG", "PART_LARM", "PART_RARM", "CHASSIS_LIST",
      "CONFIG_LIST", "CONFIG_ADD", "CONFIG_RENAME", "CONFIG_DELETE", "CONFIG_SAVE", "CONFIG_EDIT", "ENGINE_TABLE",
      "WEAPONS_UNGROUPED", "WEAPONS_GROUPED", "SORT_CHASSISMASS", "SORT_CHASSISNAME", "SKIN_LIST", "UNASSIGNED_LIST",
      "SELECT_AMMO", "SELECT_EQUIP", "SELECT_WEAPON", "SELECT_ARMOR", "SORT_ITEM", "SORT_QTY", "SORT_MASS", "SORT_CRIT",
      "ALIST_TITLES", "ASSIGNED_LIST", "ARMOR_TITLES", "ARMOR_REMOVE", "ARMOR_DISTRIBUTE", "ARMOR_TOGGLE", "TROV_DATA",
      "ENDOSTEEL", "CHASSIS_DATA", "LOADOUT_LIST"},
     {"TEMP_BACKGROUND", "PANEL_LEFT", "PANEL_RIGHT", "PANEL_CENTER", "MESSAGE_AREA", "ICON_GLOW", "PILOT_GLOW"}},
};

// The lab's panels name their picture for each style; a list names the
// sounds of its rows.
const char* const kPanelStyles[] = {"single", "double", "double2"};

// Each slider shows its level with a fill picture.
const std::set<std::string> kSliders = {"MUSICSLIDER", "SFXSLIDER"};

void checkScreen(DataSet* d, const Screen& r, QRdrNode* node) {
  QRdrNode* buttons = qRdrFindKeyAt(node, "BUTTONS", 1);
  QRdrNode* primitives = qRdrFindKeyAt(node, "PRIMITIVES", 1);
  for (const char* b : r.buttons)
    if (!qRdrFindKeyAt(buttons, b, 1)) problem(r.file, std::string(r.dialog) + ": no button " + b + " under BUTTONS");
  for (const char* p : r.primitives)
    if (!qRdrFindKeyAt(primitives, p, 1))
      problem(r.file, std::string(r.dialog) + ": no primitive " + p + " under PRIMITIVES");
  for (int32_t i = 1; i + 1 < count(buttons); ++i) {
    const char* n = str(item(buttons, i));
    QRdrNode* v = item(buttons, i + 1);
    if (!n || v->type != kQRdrList) continue;
    ++i;
    if (std::none_of(r.buttons.begin(), r.buttons.end(), [&](const char* b) { return std::strcmp(b, n) == 0; }))
      problem(r.file, std::string(r.dialog) + ": the screen binds no button " + n);
    if (kSliders.count(n) && !qRdrFindKeyAt(v, "FILLBITMAP", 1))
      problem(r.file, std::string(r.dialog) + ": the slider " + n + " has no FILLBITMAP");
  }
  // Only the primitives a screen binds are drawn (the backdrop by every one).
  for (int32_t i = 1; i + 1 < count(primitives); i += 2) {
    const char* n = str(item(primitives, i));
    if (!n || std::strcmp(n, "BACKGROUND") == 0) continue;
    if (std::none_of(r.primitives.begin(), r.primitives.end(), [&](const char* p) { return std::strcmp(p, n) == 0; }))
      problem(r.file, std::string(r.dialog) + ": the screen binds no primitive " + n + ", so it is never drawn");
  }
  if (std::strcmp(r.dialog, "LABMENU") == 0) {
    for (const char* panel : {"PANEL_LEFT", "PANEL_RIGHT"}) {
      QRdrNode* p = qRdrFindKeyAt(primitives, panel, 1);
      for (const char* style : kPanelStyles) {
        const char* image = p ? str(qRdrFindKeyAt(p, style, 1)) : nullptr;
        if (!p) continue;
        if (!image) problem(r.file, std::string("LABMENU: ") + panel + " names no picture for the style " + style);
        else useImage(d, r.file, std::string("LABMENU/") + panel, image);
      }
    }
  }
  if (std::strcmp(r.dialog, "WINMENU") == 0) {
    // Each vehicle panel places its damage diagram by its HTAL node.
    for (const char* panel : {"ICON_PLAYER0", "ICON_PLAYER1", "ICON_PLAYER2", "ICON_PLAYER3"}) {
      QRdrNode* p = qRdrFindKeyAt(buttons, panel, 1);
      QRdrNode* htal = p ? qRdrFindKeyAt(p, "HTAL", 1) : nullptr;
      if (p && (!htal || htal->type != kQRdrList)) {
        problem(r.file, std::string("WINMENU: ") + panel + " has no HTAL list for its damage diagram");
        continue;
      }
      for (const char* key : {"pos", "height", "width", "space"})
        if (htal && !qRdrFindKeyAt(htal, key, 1))
          problem(r.file, std::string("WINMENU: the HTAL of ") + panel + " gives no " + key);
    }
  }
  if (std::strcmp(r.dialog, "CREDITSDIALOG") == 0) {
    QRdrNode* screen = qRdrFindKeyAt(buttons, "CREDITS_SCREEN", 1);
    if (screen && !qRdrFindKeyAt(screen, "RECT", 1)) problem(r.file, "CREDITS_SCREEN: no RECT");
    QRdrNode* rate = screen ? qRdrFindKeyAt(screen, "SCROLL_RATE", 1) : nullptr;
    if (screen && (!rate || rate->type != kQRdrFloat || !(rate->value.f > 0.0f)))
      problem(r.file, "CREDITS_SCREEN: SCROLL_RATE must be a float above 0 (the lines would never move)");
  }
}
// The briefing's markers: a group per cue point of the voice, each group
// pairs of a kind and its parameters. A kind the briefing does not make (in
// another case, say) or a text or bitmap without `at` is skipped, unseen.
const std::set<std::string> kLocatorKinds = {"circle",    "triangle", "line",          "text",          "bitmap",
                                             "game_type", "db_name",  "scenario_name", "scenario_desc", "waypoint"};
const std::set<std::string> kPlacedKinds = {"text", "bitmap", "game_type", "db_name", "scenario_name", "scenario_desc"};

void checkBriefing(DataSet* d) {
  QRdrNode* tree = d->tree("briefing.qrd");
  if (!tree) return;
  if (!qRdrFindKeyAt(tree, "default", 1)) problem("briefing.qrd", "no \"default\" section for missions without their own");
  for (int32_t i = 1; i + 1 < count(tree); i += 2) {
    const char* name = str(item(tree, i));
    QRdrNode* section = item(tree, i + 1);
    if (!name || section->type != kQRdrList) continue;
    const std::string where = std::string(name);
    QRdrNode* markers = qRdrFindKeyAt(section, "MARKERS", 1);
    const char* voice = str(qRdrFindKeyAt(section, "SOUND", 1));
    if (voice && !d->sounds.count(voice)) problem("briefing.qrd", where + ": no sound named " + voice + " in sounds.qrd");
    if (!markers) continue;
    if (!voice) problem("briefing.qrd", where + ": MARKERS without a SOUND: no cue point ever shows them");
    else d->voiceCues[voice] = std::max(d->voiceCues[voice], count(markers) - 1);
    for (int32_t g = 1; g < count(markers); ++g) {
      QRdrNode* group = item(markers, g);
      const std::string at = where + " marker group " + std::to_string(g - 1);
      if (group->type != kQRdrList) {
        problem("briefing.qrd", at + ": not a list of locators");
        continue;
      }
      for (int32_t e = 1; e < count(group); e += 2) {
        const char* kind = str(item(group, e));
        QRdrNode* params = item(group, e + 1);
        if (!kind || !params || params->type != kQRdrList) {
          problem("briefing.qrd", at + ": a locator is not a kind followed by its parameter list");
          break;
        }
        const std::string k = kind;
        if (!kLocatorKinds.count(k)) {
          problem("briefing.qrd", at + ": the briefing makes no locator of kind \"" + k + "\" (kinds are lower case)");
          continue;
        }
        if (kPlacedKinds.count(k) && !qRdrFindKeyAt(params, "at", 1))
          problem("briefing.qrd", at + ": a " + k + " locator without at is never made");
        if (k == "text") {
          const char* message = str(qRdrFindKeyAt(params, "string", 1));
          if (!message) problem("briefing.qrd", at + ": a text locator without its string");
          else if (d->haveMessages && !d->messages.count(message))
            problem("briefing.qrd", at + ": no message named " + message);
          else
            checkShownAsIs(d, "briefing.qrd", at, message);
        }
        if (k == "bitmap") {
          const char* image = str(qRdrFindKeyAt(params, "image", 1));
          if (!image) problem("briefing.qrd", at + ": a bitmap locator without its image");
          else useImage(d, "briefing.qrd", at, image);
        }
        if (k == "waypoint") {
          const char* label = str(qRdrFindKeyAt(params, "label", 1));
          if (!label) problem("briefing.qrd", at + ": a waypoint locator without its label is never made");
          else d->waypoints.push_back({where, at, label});
        }
        if (k == "line" && count(qRdrFindKeyAt(params, "points", 1)) < 3)
          problem("briefing.qrd", at + ": a line locator needs two points or more");
        if (const char* font = str(qRdrFindKeyAt(params, "font", 1)); font && !d->windowFonts.count(font))
          problem("briefing.qrd", at + ": no Windows font named " + std::string(font) + " in fonts.qrd");
        if (const char* sound = str(qRdrFindKeyAt(params, "sound", 1)); sound && !d->sounds.count(sound))
          problem("briefing.qrd", at + ": no sound named " + std::string(sound) + " in sounds.qrd");
      }
    }
  }
}

// A waypoint stands on a nav point of its mission's waynet: the section
// brief_<db><mission> reads data/<db>/qrdr/aipath/<mission>/waynet_<mission>.qrd,
// whose nodes answer to their auxname (or name) in any case. A waypoint that
// is no nav point there is never made.
void checkWaypoints(DataSet* d, const std::string& game) {
  if (d->waypoints.empty()) return;
  const fs::path data = fs::path(game).parent_path() / "data";
  auto lower = [](std::string t) {
    for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return t;
  };
  std::error_code ec;
  for (const DataSet::Waypoint& w : d->waypoints) {
    fs::path waynet;
    std::string mission;
    for (const auto& db : fs::directory_iterator(data, ec)) {
      const fs::path aipath = db.path() / "qrdr" / "aipath";
      if (!fs::is_directory(aipath, ec)) continue;
      for (const auto& m : fs::directory_iterator(aipath, ec))
        if ("brief_" + db.path().filename().string() + m.path().filename().string() == w.section) {
          mission = m.path().filename().string();
          waynet = m.path() / ("waynet_" + mission + ".qrd");
        }
    }
    std::vector<uint8_t> bytes;
    std::string why;
    if (mission.empty() || !toolkit::readInput(waynet.string(), &bytes, &why)) {
      problem("briefing.qrd", w.at + ": waypoint " + w.label + ": the mission has no waynet to stand on");
      continue;
    }
    const std::string text(bytes.begin(), bytes.end());
    QRdrNode* tree = qRdrParseMemory(waynet.filename().string().c_str(), text.data(), text.size());
    // The net is one list of key and record pairs.
    QRdrNode* body = count(tree) == 2 && item(tree, 1)->type == kQRdrList ? item(tree, 1) : tree;
    auto tag = [](QRdrNode* record, const char* key) {
      QRdrNode* v = qRdrFindKeyAt(record, key, 1);
      return v && v->type == kQRdrList ? str(item(v, 1)) : str(v);
    };
    bool found = false;
    for (int32_t i = 1; i + 1 < count(body); ++i) {
      const char* key = str(item(body, i));
      QRdrNode* record = item(body, i + 1);
      if (!key || std::strncmp(key, "node_", 5) != 0 || record->type != kQRdrList) continue;
      const char* name = tag(record, "auxname");
      if (!name) name = tag(record, "name");
      if (name && lower(name) == lower(w.label)) found = true;
    }
    qRdrFree(tree);
    if (!found)
      problem("briefing.qrd", w.at + ": waypoint " + w.label + " is no nav point of " + waynet.filename().string());
  }
}

// The shows the game plays: the start-up and idle ones, the campaign's
// opening, one per campaign mission while it loads, and the victory. A
// missing one plays nothing and says nothing.
void checkSlideShows(DataSet* d) {
  QRdrNode* fmv = d->tree("fmv.qrd");
  if (!fmv) return;
  std::vector<std::string> played{"INTRO", "ATTRACT", "campaign", "c4win"};
  for (int m = 1; m <= 10; ++m) played.push_back("m" + std::to_string(m));
  for (const std::string& name : played) {
    QRdrNode* show = qRdrFindKeyAt(fmv, name.c_str(), 1);
    if (!show || show->type != kQRdrList || count(show) < 2)
      problem("fmv.qrd", "no " + name + " slide show (the game plays it)");
  }
  for (int32_t i = 1; i + 1 < count(fmv); i += 2) {
    const char* name = str(item(fmv, i));
    QRdrNode* show = item(fmv, i + 1);
    if (!name || show->type != kQRdrList) continue;
    for (int32_t k = 1; k < count(show); ++k) {
      QRdrNode* e = item(show, k);
      const char* keyword = str(item(e, 1));
      const char* arg = str(item(e, 2));
      if (!keyword) continue;
      const std::string where = std::string("slide show ") + name;
      if (std::strcmp(keyword, "SHOWIMAGE") == 0 || std::strcmp(keyword, "BLITIMAGE") == 0 ||
          std::strcmp(keyword, "LOADIMAGE") == 0)
        useImage(d, "fmv.qrd", where, arg);
      if (std::strcmp(keyword, "PLAYSOUND") == 0 && arg && !d->showSounds.count(arg))
        problem("fmv.qrd", where + ": no sound named " + arg + " in the set FMV of sounds.qrd");
    }
  }
}

void checkStartup(DataSet* d) {
  for (const char* f : {"detail.qrd", "fonts.qrd", "sounds.qrd", "fmv.qrd", "dialog.qrd", "dlgMessage.qrd"})
    if (!d->texts.count(f)) problem(d->folder, std::string("the start-up file ") + f + " is missing");
  std::set<std::string> missing;
  for (const Screen& r : kScreens) {
    QRdrNode* tree = d->tree(r.file);
    if (!tree) {
      if (d->texts.count(r.file) == 0 && missing.insert(r.file).second)
        problem(r.file, std::string("missing: the screen of ") + r.dialog + " reads it");
      continue;
    }
    QRdrNode* node = qRdrFindKey(tree, r.dialog);
    if (!node || node->type != kQRdrList) {
      problem(r.file, std::string("no dialog ") + r.dialog);
      continue;
    }
    checkScreen(d, r, node);
  }
  // Every list section holding BUTTONS or PRIMITIVES is a dialog.
  for (auto& [file, tree] : d->trees)
    for (int32_t i = 1; i + 1 < count(tree); ++i) {
      const char* n = str(item(tree, i));
      QRdrNode* v = item(tree, i + 1);
      if (n && v->type == kQRdrList && (qRdrFindKey(v, "BUTTONS") || qRdrFindKey(v, "PRIMITIVES")))
        checkDialog(d, Dialog{file, n, v, {}});
    }
  checkSlideShows(d);
  if (QRdrNode* fonts = d->tree("fonts.qrd")) {
    QRdrNode* strips = qRdrFindKey(fonts, "FONTS");
    for (int32_t i = 1; i < count(strips); ++i) {
      const char* s = str(item(strips, i));
      if (!s) problem("fonts.qrd", "FONTS entry " + std::to_string(i - 1) + " is not a strip name");
      else useImage(d, "fonts.qrd", "font:" + std::to_string(i - 1), s);
    }
  }
}

// ---- the built content -------------------------------------------------------------

void checkBuilt(DataSet* d, const std::string& game) {
  // The engine's file layer keeps to the working folder: work from the game's.
  if (chdir(game.c_str()) != 0) {
    problem(game, "cannot enter the game folder");
    return;
  }
  if (!fs::exists("qbd/image.qbd")) problem(game, "qbd/image.qbd is missing");
  qImgAddSearchPath("qbd");
  qImgAddImagePool("image", 0, 0);
  qImgEnableArchives(1);
  if (d->tree("dlgTrovLabII.qrd")) {
    // The lance slots show icon_<chassis>_<shade>, by the walkers' internal
    // names (their definition files are dfn_<name>.qrd), and "nottrov" for
    // an empty slot.
    std::vector<std::string> chassis{"nottrov"};
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(fs::path("..") / "data" / "common" / "qrdr" / "trovs", ec)) {
      const std::string stem = e.path().stem().string();
      if (e.is_regular_file() && e.path().extension() == ".qrd" && stem.rfind("dfn_", 0) == 0)
        chassis.push_back(stem.substr(4));
    }
    for (const std::string& c : chassis)
      for (const char* shade : {"green", "grey", "red", "yellow"})
        d->images.insert("dlgTrovLabII.qrd\tlance slot icon\ticon_" + c + "_" + shade);
  }
  if (d->tree("dlgWin.qrd"))
    for (int rank = 0; rank < 5; ++rank)
      d->images.insert("dlgWin.qrd\trank icon\ticon_rank" + std::to_string(rank) + "_green");
  for (const std::string& use : d->images) {
    const size_t a = use.find('\t'), b = use.find('\t', a + 1);
    const std::string file = use.substr(0, a), where = use.substr(a + 1, b - a - 1), name = use.substr(b + 1);
    QImage* image = qImgLoad(name.c_str(), 0);
    if (!image) {
      problem(file, where + ": the image " + name + " is not in qbd/image.qbd");
      continue;
    }
    if (where.rfind("font:", 0) == 0) {
      QBitmapFont font{};
      const int32_t found = qImgScanFontStrip(&font, image);
      if (found != kQImgFontGlyphs)
        problem(file, "the strip " + name + " of font " + where.substr(5) + " gives " + std::to_string(found - 1) +
                          " glyphs, not " + std::to_string(kQImgFontGlyphs - 1));
    }
    qImgFree(image);
  }
  qImgClosePools();
  for (const char* level : {"qbd/soundsH.qbd", "qbd/soundsM.qbd", "qbd/soundsL.qbd"}) {
    CQArchive archive;
    if (!archive.Open(level)) {
      problem(game, std::string(level) + " is missing or damaged");
      continue;
    }
    for (const std::string& f : d->soundFiles) {
      if (archive.FindEntry(f.c_str()) < 0) {
        problem("sounds.qrd", "the sound file " + f + " is not in " + level);
        continue;
      }
      QSndSample* sample = qSndReadSampleEntry(&archive, f.c_str());
      if (!sample || !sample->loaded || sample->dataSize == 0)
        problem("sounds.qrd", "the sound file " + f + " in " + level + " is not a WAVE file with sound in it");
      for (const auto& [voice, groups] : d->voiceCues) {
        auto it = d->soundFileOf.find(voice);
        if (sample && it != d->soundFileOf.end() && it->second == f && sample->cueCount < static_cast<uint32_t>(groups))
          problem("briefing.qrd", "the voice " + voice + " (" + f + " in " + level + ") has " +
                                      std::to_string(sample->cueCount) + " cue points for " + std::to_string(groups) +
                                      " marker groups: the later ones are never shown");
      }
      qSndFreeSample(sample);
    }
    archive.Close();
  }
  CQArchive reader;
  if (!reader.Open("qbd/reader.qbd")) {
    problem(game, "qbd/reader.qbd is missing or damaged");
    return;
  }
  for (auto& [file, tree] : d->trees) {
    const int index = reader.FindEntry(file.c_str());
    std::vector<uint8_t> fresh, held;
    const QArchiveEntry* e = reader.Entry(index);
    if (!e) {
      problem(file, "not in qbd/reader.qbd");
      continue;
    }
    held.resize(static_cast<size_t>(std::max(e->size, 0)));
    uint32_t size = static_cast<uint32_t>(held.size());
    if (!qRdrCompile(tree, &fresh) || reader.ReadEntry(index, held.data(), &size) != kQArchiveOk || fresh != held)
      problem(file, "the copy in qbd/reader.qbd is not this file compiled (rebuild the archive)");
  }
  reader.Close();
}

// ---- weapons and walkers ------------------------------------------------------------

void checkWeapons(DataSet* d) {
  QRdrNode* tree = d->tree("weapons.qrd");
  if (!tree) {
    problem("weapons.qrd", "missing: the game would load no weapons");
    return;
  }
  int32_t version = 0;
  if (!qRdrGetInt(tree, "VERSION", &version) || version != 2)
    problem("weapons.qrd", "VERSION is not 2: the game would load no weapons");
  QRdrNode* list = qRdrFindKey(tree, "BALLISTICS");
  for (int32_t k = 1; k + 1 < count(list); k += 2) {
    const char* name = str(item(list, k));
    QRdrNode* def = item(list, k + 1);
    if (!name) continue;
    // The type's HEAT must come before its IMPACT: keys are found depth
    // first, and an impact's glow key is also called HEAT.
    int heat = 0, impact = 0;
    for (int32_t i = 1; i < count(def); ++i) {
      QRdrNode* e = item(def, i);
      const char* key = e->type == kQRdrList ? str(item(e, 1)) : str(e);
      if (!key) continue;
      if (!heat && std::strcmp(key, "HEAT") == 0) heat = i;
      if (!impact && std::strcmp(key, "IMPACT") == 0) impact = i;
    }
    if (heat && impact && impact < heat)
      problem("weapons.qrd", std::string(name) + ": HEAT comes after IMPACT (the impact's HEAT would be read)");
    QRdrNode* mass = qRdrFindKey(def, "MASS");
    if (!mass) continue;
    for (const char* tech : {"clan", "sphere"})
      if (!qRdrFindKey(mass, tech)) problem("weapons.qrd", std::string(name) + ": MASS gives no " + tech + " mass");
  }
}

uint32_t le(const std::string& b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
  return v;
}

// The names of a texture archive, each checked as the loader needs it.
std::vector<std::string> checkTextureArchive(const std::string& path) {
  std::vector<std::string> names;
  std::vector<uint8_t> bytes;
  std::string why;
  if (!toolkit::readInput(path, &bytes, &why)) {
    problem(path, "missing: " + why);
    return names;
  }
  const std::string b(bytes.begin(), bytes.end());
  const size_t header = kQImgArchiveHeaderBytes, entry = kQImgArchiveEntryBytes;
  const uint32_t n = b.size() >= header ? le(b, 12, 4) : 0;
  if (b.size() < header || le(b, 4, 4) != static_cast<uint32_t>(kQImgArchiveVersion) ||
      n > (b.size() - header) / entry) {
    problem(path, "not a texture archive");
    return names;
  }
  for (uint32_t i = 0; i < n; ++i) {
    const size_t e = header + i * entry;
    std::string name(b.data() + e, strnlen(b.data() + e, kQImgArchiveNameBytes));
    if (name.empty() || name.size() >= static_cast<size_t>(kQImgArchiveNameBytes))
      problem(path, "entry " + std::to_string(i) + ": a name empty or without its end");
    else if (std::any_of(name.begin(), name.end(), [](char c) { return std::isupper(static_cast<unsigned char>(c)); }))
      problem(path, name + ": upper case in a texture name");
    else if (name.find('.') != std::string::npos)
      problem(path, name + ": a texture name with an extension");
    if (!names.empty() && std::strcmp(names.back().c_str(), name.c_str()) >= 0)
      problem(path, name + ": names not sorted (the loader searches them in order)");
    const uint32_t at = le(b, e + 32, 4);
    if (uint64_t{at} + kQImgStreamHeaderBytes > b.size()) {
      problem(path, name + ": image outside the file");
    } else {
      const uint32_t w = le(b, at + 4, 2), h = le(b, at + 6, 2);
      auto fits = [](uint32_t v) { return v >= 8 && v <= 256 && (v & (v - 1)) == 0; };
      if (!fits(w) || !fits(h))
        problem(path, name + ": " + std::to_string(w) + "x" + std::to_string(h) +
                          " is not a power of two from 8 to 256 on each side");
    }
    names.push_back(name);
  }
  return names;
}

// The textures a definition's skins name: the first skin and the damage skin
// in full, the others derived from the first by a suffix.
std::vector<std::string> skinNames(QRdrNode* skins) {
  std::vector<std::string> out, first;
  for (int32_t k = 1; k + 1 < count(skins); k += 2) {
    const char* name = str(item(skins, k));
    QRdrNode* body = item(skins, k + 1);
    if (!name || count(body) < 2) continue;
    if (k == 1 || std::strcmp(name, "damage") == 0) {
      for (int32_t i = 1; i < count(body); ++i) {
        QRdrNode* e = item(body, i);
        const char* t = e->type == kQRdrList ? str(item(e, 1)) : str(e);
        if (!t) continue;
        out.push_back(t);
        if (k == 1) first.push_back(t);
      }
    } else if (const char* suffix = str(item(body, 1))) {
      for (const std::string& f : first) out.push_back(f + suffix);
    }
  }
  return out;
}

// The mission files: every map picture is an image the staged archive must
// hold; the environments have their defaults.
void checkWorldFiles(DataSet* d) {
  if (QRdrNode* maps = d->tree("maps.qrd")) {
    QRdrNode* list = qRdrFindKey(maps, "maps");
    if (count(list) < 2) problem("maps.qrd", "no map under maps");
    for (int32_t i = 1; i < count(list); ++i) {
      QRdrNode* entry = item(list, i);
      const char* name = firstString(qRdrFindKeyAt(entry, "name", 1));
      const char* bitmap = firstString(qRdrFindKeyAt(entry, "bitmap", 1));
      if (!bitmap) problem("maps.qrd", std::string("map ") + (name ? name : "?") + ": no bitmap");
      else useImage(d, "maps.qrd", std::string("map ") + (name ? name : "?"), bitmap);
    }
  }
  if (QRdrNode* world = d->tree("world.qrd"); world && !qRdrFindKeyAt(world, "defaults", 1))
    problem("world.qrd", "no defaults section");
}

// The sound set of sounds.qrd of that name, if it has sounds in it.
bool haveSoundSet(DataSet* d, const std::string& wanted) {
  QRdrNode* sets = qRdrFindKey(d->tree("sounds.qrd"), "SETS");
  QRdrNode* set = nullptr;
  for (int32_t i = 1; i + 1 < count(sets) && !set; i += 2)
    if (const char* n = str(item(sets, i)); n && wanted == n) set = item(sets, i + 1);
  return count(set) >= 2;
}

// The sets and sounds every battle looks up by name.
void checkBattleSounds(DataSet* d) {
  QRdrNode* snd = d->tree("sounds.qrd");
  if (!snd) return;
  for (const char* wanted : {"common", "trov", "vorsalin"})
    if (!haveSoundSet(d, wanted)) problem("sounds.qrd", std::string("no set ") + wanted + " with sounds in it");
  std::vector<std::string> names = {"com_success", "com_failed", "obj_primary", "obj_secondary"};
  std::vector<std::string> soils = {"default", "water", "lava"};
  if (QRdrNode* table = d->tree("soils.qrd"); table && count(item(table, 1)) > 0)
    for (int32_t i = 1; i < count(item(table, 1)); ++i)
      if (const char* s = str(item(item(table, 1), i))) soils.push_back(s);
  for (std::string soil : soils) {
    soil[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(soil[0])));
    names.push_back("soil" + soil);
  }
  for (const std::string& n : names)
    if (!d->sounds.count(n)) problem("sounds.qrd", "no sound " + n);
}

const char* const kOperations[4] = {"c1", "c2", "c3", "c4"};
// Every database with a world of its own: the operations, the training
// ground, the lab's floor and the developers' grounds. Each loads its script,
// scene, terrain and animations the same way.
const char* const kWorldDatabases[] = {"c1", "c2", "c3", "c4", "t1", "lab", "dev1", "dev2"};
// The databases whose one mission is "default": the training ground (every
// lesson) and the developers' free games.
const char* const kDefaultMissionDatabases[] = {"t1", "dev1", "dev2"};
constexpr const char* kTrainingDatabase = "t1";
const char* const kActionMissions[] = {"ia1", "ia2", "ia3"};

// The names of the maps maps.qrd describes.
std::set<std::string> mapNamesOf(DataSet* d) {
  QRdrNode* maps = qRdrFindKey(d->tree("maps.qrd"), "maps");
  std::set<std::string> names;
  for (int32_t i = 1; i < count(maps); ++i)
    if (const char* n = firstString(qRdrFindKeyAt(item(maps, i), "name", 1))) names.insert(n);
  return names;
}

// What a mission of an operation loads from the shared reader files: its
// environment section, its briefing section with a map of maps.qrd, its own
// and its briefing's sound sets.
void checkMissionReaders(DataSet* d, const std::set<std::string>& mapNames, const std::string& db,
                         const std::string& mission, const std::string& where, bool ownEnvironment) {
  const std::string own = db + mission;
  if (ownEnvironment && !qRdrFindKeyAt(d->tree("world.qrd"), mission.c_str(), 1))
    problem("world.qrd", where + ": no section " + mission);
  QRdrNode* section = qRdrFindKeyAt(d->tree("briefing.qrd"), ("brief_" + own).c_str(), 1);
  const char* map = str(qRdrFindKeyAt(section, "MAP", 1));
  if (!section) problem("briefing.qrd", where + ": no section brief_" + own);
  else if (!map || !mapNames.count(map)) problem("briefing.qrd", "brief_" + own + ": its MAP is not in maps.qrd");
  for (const std::string& set : {own, "brief_" + own})
    if (!haveSoundSet(d, set)) problem("sounds.qrd", where + ": no set " + set + " with sounds in it");
}

// Every operation by every scenario of the instant-action set-up leads to
// the reader data its mission loads.
void checkActionScenarios(DataSet* d) {
  const std::set<std::string> mapNames = mapNamesOf(d);
  for (const char* db : kOperations) {
    if (!haveSoundSet(d, db)) problem("sounds.qrd", std::string("no set ") + db + " with sounds in it");
    for (const char* mission : kActionMissions)
      checkMissionReaders(d, mapNames, db, mission, std::string("operation ") + db + ", " + mission, true);
  }
}

// The training ground's one mission as the operations' missions, but for
// its environment: the missions named "default" take the defaults.
void checkTrainingReaders(DataSet* d) {
  const std::string db = kTrainingDatabase;
  if (!haveSoundSet(d, db)) problem("sounds.qrd", "no set " + db + " with sounds in it");
  checkMissionReaders(d, mapNamesOf(d), db, "default", "the training ground, default", false);
}

// The multiplayer maps the lobby offers and the round table.
void checkMultiplayerMaps(DataSet* d) {
  mplint::Sources s;
  s.world = d->tree("world.qrd");
  s.briefing = d->tree("briefing.qrd");
  s.rounds = d->tree("mprounds.qrd");
  QRdrNode* maps = qRdrFindKey(d->tree("maps.qrd"), "maps");
  for (int32_t i = 1; i < count(maps); ++i)
    if (const char* n = firstString(qRdrFindKeyAt(item(maps, i), "name", 1))) s.mapNames.insert(n);
  s.haveSoundSet = [d](const std::string& set) { return haveSoundSet(d, set); };
  mplint::CheckSources(kOperations, 4, s, problem);
}

// The battle progression: waves of (chassis name, configuration index) for
// "default" and every operation. With the definitions' chassis, each name
// must be one of them: an unknown one is an empty row.
void checkProgression(DataSet* d, const std::vector<std::string>* chassis) {
  const char* file = "ia_progression.qrd";
  QRdrNode* tree = d->tree(file);
  if (!tree) {
    problem(file, "missing: the battle progression would have no waves");
    return;
  }
  std::vector<std::string> keys = {"default"};
  keys.insert(keys.end(), std::begin(kOperations), std::end(kOperations));
  for (const std::string& key : keys) {
    QRdrNode* waves = qRdrFindKeyAt(tree, key.c_str(), 1);
    if (!waves || waves->type != kQRdrList || count(waves) < 2) {
      problem(file, key + ": no list of waves");
      continue;
    }
    for (int32_t w = 1; w < count(waves); ++w) {
      QRdrNode* wave = item(waves, w);
      const std::string at = key + " wave " + std::to_string(w);
      if (wave->type != kQRdrList || count(wave) < 2) {
        problem(file, at + ": not a list of enemies");
        continue;
      }
      for (int32_t e = 1; e < count(wave); ++e) {
        QRdrNode* entry = item(wave, e);
        const char* name = count(entry) == 3 ? str(item(entry, 1)) : nullptr;
        QRdrNode* config = count(entry) == 3 ? item(entry, 2) : nullptr;
        if (!name || !config || config->type != kQRdrInt || config->value.i < 0) {
          problem(file, at + ": an enemy is not (chassis name, configuration index)");
          continue;
        }
        if (chassis && std::find(chassis->begin(), chassis->end(), name) == chassis->end())
          problem(file, at + ": no chassis named " + name + " has a definition");
      }
    }
  }
}

// A point list of a vehicle type: between lo and hi points of three numbers.
void checkPoints(const std::string& type, QRdrNode* dynamics, const char* key, int32_t lo, int32_t hi) {
  QRdrNode* points = qRdrFindKey(dynamics, key);
  const int32_t n = count(points) - 1;
  if (n < lo || n > hi) {
    problem("vehicle.qrd", type + ": \"" + key + "\" needs " + std::to_string(lo) +
                               (lo == hi ? "" : " to " + std::to_string(hi)) + " points, has " +
                               std::to_string(n < 0 ? 0 : n));
    return;
  }
  for (int32_t i = 1; i <= n; ++i) {
    QRdrNode* p = item(points, i);
    bool ok = count(p) == 4;
    for (int32_t k = 1; ok && k <= 3; ++k) ok = item(p, k)->type == kQRdrFloat || item(p, k)->type == kQRdrInt;
    if (!ok) problem("vehicle.qrd", type + ": point " + std::to_string(i) + " of \"" + key + "\" is not three numbers");
  }
}

// The vehicle types: the observer needs "stealth"; the game reads an
// entry's dynamics as its fourth element.
void checkVehicles(DataSet* d) {
  QRdrNode* tree = d->tree("vehicle.qrd");
  if (!tree) {
    problem("vehicle.qrd", "missing: the observer would have no dynamics");
    return;
  }
  if (!str(item(tree, 1)) || std::strcmp(str(item(tree, 1)), "stealth") != 0)
    problem("vehicle.qrd", "the first entry is not stealth");
  for (int32_t i = 1; i + 1 < count(tree); i += 2) {
    const char* name = str(item(tree, i));
    const std::string type = name ? name : "?";
    QRdrNode* dynamics = item(item(tree, i + 1), 4);
    if (!dynamics || dynamics->type != kQRdrList) {
      problem("vehicle.qrd", type + ": the fourth element is not the dynamics list");
      continue;
    }
    checkPoints(type, dynamics, "platform", 1, 4);
    checkPoints(type, dynamics, "collision", 12, 12);
  }
  lintskins::CheckFieldBaseEntry(tree, problem);
}

// A reader file of the staged tree, checked as text and parsed; null (with
// the problem given) when it cannot be read or parsed.
QRdrNode* readStaged(const fs::path& p, const std::string& name) {
  std::vector<uint8_t> bytes;
  std::string why;
  if (!toolkit::readInput(p.string(), &bytes, &why)) {
    problem(name, "cannot be read: " + why);
    return nullptr;
  }
  const std::string text(bytes.begin(), bytes.end());
  checkText(name, text);
  QRdrNode* tree = qRdrParseMemory(name.c_str(), text.data(), text.size());
  if (!tree) problem(name, std::string("the reader refuses it: ") + (qRdrLastError() ? qRdrLastError() : ""));
  return tree;
}

// The walkers of every chassis with a definition: both model levels in the
// model library, every motion with the nodes the feet and body follow.
void checkWalkers(const std::vector<std::string>& chassis) {
  CQArchive library;
  const bool haveLibrary = library.Open("qbd/trovlib.qbd");
  if (!haveLibrary) problem("qbd/trovlib.qbd", "missing or damaged");
  const fs::path motions = fs::path("..") / "data" / "common" / "trovs" / "animations";
  for (const std::string& c : chassis) {
    for (const std::string& model : {"trov_" + c + ".flt", "trov_" + c + "_1.flt"})
      if (haveLibrary && library.FindEntry(model.c_str()) < 0) problem("qbd/trovlib.qbd", "no model " + model);
    for (const char* m : {"stand", "step", "walk", "trot", "run", "limp", "fallb", "fallf", "getupb", "getupf",
                          "landb", "landf", "collapser"}) {
      const std::string file = c + "_" + m + ".qan";
      std::vector<uint8_t> bytes;
      std::string why;
      if (!toolkit::readInput((motions / file).string(), &bytes, &why)) {
        problem("animations/" + file, "missing: " + why);
        continue;
      }
      const std::string text(bytes.begin(), bytes.end());
      for (const char* node : {"lfoot", "rfoot", "hip", "torso"})
        if (text.find(std::string("Object ") + node + " ") == std::string::npos)
          problem("animations/" + file, std::string("does not move ") + node);
    }
  }
}

// A mission's records and their nets.
void checkBattleRecords(const std::string& db, const std::string& mission, bool ownObjectives) {
  const fs::path folder = fs::path("..") / "data" / db / "qrdr" / "aipath" / mission;
  const std::string aipath = db + "/aipath/" + mission + "/";
  const std::string aivName = aipath + "aiv.qrd";
  QRdrNode* file = readStaged(folder / "aiv.qrd", aivName);
  if (!file) return;
  QRdrNode* records = item(file, 1);
  if (count(file) != 2 || !records || records->type != kQRdrList) {
    problem(aivName, "is not exactly one top-level list: the game would find no records");
    qRdrFree(file);
    return;
  }
  checkHidden(aivName, records, "");
  checkFloats(aivName, records);
  const char* first = str(item(records, 1));
  const char* second = str(item(records, 3));
  if (!first || std::strcmp(first, "player") != 0 || !second || std::strcmp(second, "stealth") != 0)
    problem(aivName, "records 0 and 1 are not player and stealth");
  std::set<int32_t> nets;
  for (int32_t i = 1; i + 1 < count(records); i += 2) {
    const char* name = str(item(records, i));
    QRdrNode* record = item(records, i + 1);
    const std::string who = name ? name : "?";
    if (!name || std::strlen(name) > 19) problem(aivName, "record " + who + ": the name is longer than 19 characters");
    if (!record || record->type != kQRdrList) {
      problem(aivName, "record " + who + ": not a list");
      continue;
    }
    QRdrNode* params = qRdrFindKey(record, "params");
    if (!params) continue;
    QRdrNode* leave = item(params, 2);
    if (count(params) != 10 || !leave || leave->type != kQRdrInt || leave->value.i == 0)
      problem(aivName, "record " + who + ": \"params\" needs 9 values and may leave its net (the second)");
    QRdrNode* net = item(record, 1);
    if (!net || net->type != kQRdrInt || net->value.i < 0 || net->value.i > 99) {
      problem(aivName, "record " + who + ": the net id is not a number from 0 to 99");
      continue;
    }
    nets.insert(net->value.i);
  }
  // Objectives of the mission's own (instant action arms the roster's): a
  // section without a primary group is never won; a destroy objective
  // naming no record stays open for ever.
  std::set<std::string> names;
  for (int32_t i = 1; i + 1 < count(records); i += 2)
    if (const char* n = str(item(records, i))) names.insert(n);
  qRdrFree(file);
  const std::string objectivesName = aipath + "objectives.qrd";
  if (QRdrNode* objectives = ownObjectives && fs::is_regular_file(folder / "objectives.qrd")
                                 ? readStaged(folder / "objectives.qrd", objectivesName)
                                 : nullptr) {
    QRdrNode* primary = qRdrFindKey(qRdrFindKeyAt(objectives, mission.c_str(), 1), "primary");
    QRdrNode* destroy = qRdrFindKey(primary, "destroy_entity");
    if (count(primary) < 2) problem(objectivesName, mission + ": no primary objectives: the mission is never won");
    // The names it destroys: its strings, less the keys every objective may
    // carry and their values.
    static const std::set<std::string> kCommonKeys = {"desc",    "salvage", "cond_salvage", "sound",    "fail_sound",
                                                      "visible", "silent",  "persist",      "set_valve", "nav"};
    std::set<std::string> wanted;
    for (int32_t i = 1; i < count(destroy); ++i) {
      const char* n = str(item(destroy, i));
      if (n && kCommonKeys.count(n)) ++i;
      else if (n) wanted.insert(n);
    }
    for (const std::string& n : wanted)
      if (!names.count(n)) problem(objectivesName, mission + ": destroy_entity names " + n + ", no record of aiv.qrd");
    qRdrFree(objectives);
  }
  for (int32_t id : nets) {
    char base[16];
    std::snprintf(base, sizeof base, "net_%02d", static_cast<int>(id));
    const std::string name = aipath + base + ".qrd";
    if (!fs::is_regular_file(folder / (std::string(base) + ".qrd"))) {
      problem(name, "missing: the records on it would have no program");
      continue;
    }
    QRdrNode* tree = readStaged(folder / (std::string(base) + ".qrd"), name);
    if (!tree) continue;
    QRdrNode* body = item(tree, 1);
    int32_t version = 0, nodes = 0;
    if (count(tree) != 2 || !body || body->type != kQRdrList) {
      problem(name, "is not exactly one top-level list");
    } else {
      QRdrNode* v = qRdrFindKey(body, "version");
      QRdrNode* n = count(v) >= 2 ? item(v, 1) : v;
      if (n && n->type == kQRdrInt) version = n->value.i;
      for (int32_t i = 1; i < count(body); ++i)
        if (const char* k = str(item(body, i)); k && std::strncmp(k, "node_", 5) == 0) ++nodes;
      if (version != 106) problem(name, "version is not 106: the net is no behaviour program");
      if (nodes < 2) problem(name, "fewer than two nodes");
    }
    qRdrFree(tree);
  }
}

// Run in the game folder.
// Each operation's scene archive as its database script reads it. A world
// without its camera, window, display or sun loads without complaint into a
// half-built world, and ground that is not an active altitude and intersect
// surface lets every vehicle fall through it. Runs last: the engine's stores
// are started and freed here.
void checkScenes(const std::string& game) {
  for (const std::string db : kWorldDatabases) {
    const std::string name = "qbd/" + db + "/" + db + ".qbd";
    const std::string path = (fs::path(game) / name).string();
    if (!fs::is_regular_file(path)) continue;  // reported with the script
    datagen::SceneEngine engine;
    if (!engine.started) {
      problem(name, "the model store cannot start");
      continue;
    }
    if (gClsReadArchive(path.c_str()) != 0) {
      problem(name, "not a readable scene archive: the database would load half a world");
      continue;
    }
    const struct {
      int list;
      const char* node;
    } kRequired[] = {{kGwListWorlds, "world1"},
                     {kGwListCameras, "camera1"},
                     {kGwListWindows, "window1"},
                     {kGwListDisplays, "display"},
                     {kGwListAll, "sunlight"}};
    for (const auto& r : kRequired)
      if (!gwListFindByName(r.list, r.node)) problem(name, std::string("no node ") + r.node);
    int ground = 0;
    const uint32_t want = kGwNodeActive | kGwNodeAltitudeSurface | kGwNodeIntersectSurface;
    for (gwListEntry* e = gwListFirst(kGwListAll); e; e = e->next) {
      const gwNode* n = e->node;
      if (!n || std::strncmp(n->name, "ground_", 7) != 0) continue;
      ++ground;
      if ((n->flags & want) != want)
        problem(name, std::string(n->name) + ": not an active altitude and intersect surface (vehicles fall through)");
    }
    if (!ground) problem(name, "no ground nodes");
  }
  platFilesSetGameFolder(game.c_str());
}

// The shipped key maps in keys/: a map whose KEYS list is absent or empty
// loads without complaint and leaves every command unbound.
void checkKeyMaps() {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("keys", ec)) {
    if (!e.is_regular_file() || e.path().extension() != ".qrd") continue;
    const std::string name = "keys/" + e.path().filename().string();
    QRdrNode* tree = readStaged(e.path(), name);
    if (!tree) continue;
    QRdrNode* keys = qRdrFindKey(tree, "KEYS");
    if (count(keys) < 2) problem(name, "no key in KEYS: every command would be unbound");
    qRdrFree(tree);
  }
}

// The one mission "default" of the training ground and of the developers'
// grounds: its records, and the lessons' objectives file (a lesson without
// objectives never ends; a key the game never reads hides a mistake).
void checkDefaultMissions() {
  for (const std::string db : kDefaultMissionDatabases) {
    const bool training = db == kTrainingDatabase;
    const fs::path folder = fs::path("..") / "data" / db / "qrdr" / "aipath" / "default";
    if (!fs::is_directory(folder)) {
      problem(db + "/aipath/default", "missing: the database's mission has no records");
      continue;
    }
    checkBattleRecords(db, "default", !training);
    if (!training) continue;
    const std::string name = db + "/aipath/default/objectives.qrd";
    if (!fs::is_regular_file(folder / "objectives.qrd")) {
      problem(name, "missing: every lesson would run without objectives and never end");
      continue;
    }
    QRdrNode* tree = readStaged(folder / "objectives.qrd", name);
    if (!tree) continue;
    for (const std::string& p : lessonchecks::objectiveProblems(tree)) problem(name, p);
    qRdrFree(tree);
  }
}

// The lessons' start animations in the training ground's animation file.
void checkLessonStarts(const std::string& file) {
  std::vector<uint8_t> bytes;
  std::string why;
  QAnimFileImage image;
  if (!toolkit::readInput(file, &bytes, &why) || !qEffAnimParseFile(bytes.data(), bytes.size(), &image, &why))
    return;  // reported as refused
  for (const std::string& p : lessonchecks::startAnimationProblems(image)) problem(file, p);
}

void checkStaged(DataSet* d, const std::string& game) {
  checkKeyMaps();
  for (const std::string db : kWorldDatabases) {
    std::vector<uint8_t> b;
    std::string why;
    const std::string script = toolkit::readInput(db + ".gs", &b, &why) ? std::string(b.begin(), b.end()) : "";
    const std::string archive = "qbd\\" + db + "\\" + db + ".qbd";
    if (script.find("GameQReadQBDFile " + archive) == std::string::npos)
      problem(game, db + ".gs is missing or does not read " + archive);
    if (!fs::is_regular_file("qbd/" + db + "/" + db + ".qbd")) problem(game, "qbd/" + db + "/" + db + ".qbd is missing");
    if (script.find("AnimSetQBDFile qbd\\" + db + "\\anim.qbd") == std::string::npos)
      problem(game, db + ".gs does not name its animation file qbd\\" + db + "\\anim.qbd");
    checkTextureArchive("qbd/" + db + "/texture.qbd");
  }
  if (!fs::is_regular_file("support/additive.gw")) problem(game, "support/additive.gw is missing");
  const std::vector<std::string> small = checkTextureArchive("qbd/trovtexS.qbd");
  const std::vector<std::string> large = checkTextureArchive("qbd/trovtex.qbd");
  if (small != large) problem(game, "qbd/trovtexS.qbd and qbd/trovtex.qbd do not hold the same skins");
  const std::set<std::string> skins(small.begin(), small.end()), skinsLarge(large.begin(), large.end());
  const fs::path folder = fs::path("..") / "data" / "common" / "qrdr" / "trovs";
  std::error_code ec;
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(folder, ec))
    if (e.is_regular_file() && e.path().extension() == ".qrd") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  if (files.empty()) problem(folder.string(), "no definition files");
  std::vector<std::string> chassis;
  for (const fs::path& p : files) {
    const std::string name = "trovs/" + p.filename().string();
    const std::string stem = p.stem().string();
    if (stem.rfind("dfn_", 0) == 0) chassis.push_back(stem.substr(4));
    QRdrNode* tree = readStaged(p, name);
    if (!tree) continue;
    checkHidden(name, tree, "");
    checkFloats(name, tree);
    QRdrNode* list = qRdrFindKeyAt(tree, "skins", 1);
    const std::vector<std::string> textures = skinNames(list);
    for (const std::string& t : textures) {
      if (!skins.count(t)) problem(name, "the skin texture " + t + " is not in qbd/trovtexS.qbd");
      if (!skinsLarge.count(t)) problem(name, "the skin texture " + t + " is not in qbd/trovtex.qbd");
    }
    lintskins::CheckTeamSkins(name, list, textures, problem);
    qRdrFree(tree);
  }
  checkWalkers(chassis);
  lintskins::CheckWalkerModelSkins("qbd/trovlib.qbd", chassis, small, large, problem);
  lintskins::CheckFieldBaseModel(game, problem);
  checkProgression(d, &chassis);
  // The set-up screen looks for the mission's folder before it launches.
  for (const std::string db : kOperations)
    for (const std::string mission : kActionMissions) {
      if (!fs::is_directory(fs::path("..") / "data" / db / "qrdr" / "aipath" / mission))
        problem(game, "operation " + db + ", " + mission + ": no folder ..\\data\\" + db + "\\qrdr\\aipath\\" +
                          mission + ": the set-up screen would launch the first scenario instead");
      else
        checkBattleRecords(db, mission);
    }
  checkDefaultMissions();
  checkCampaignMissions(d, game);
  checkMissionSites(d, game);
  // The multiplayer maps: the battles' rules for their records, and every
  // spawn record a player may take.
  for (const std::string db : kOperations)
    for (const std::string map : mplint::kMaps) {
      if (!fs::is_directory(fs::path("..") / "data" / db / "qrdr" / "aipath" / map)) {
        problem(game, "operation " + db + ", " + map + ": no folder ..\\data\\" + db + "\\qrdr\\aipath\\" + map +
                          ": the lobby's map would load no records");
        continue;
      }
      checkBattleRecords(db, map);
      mplint::CheckSpawnRecords(db, map, readStaged, problem);
    }
}

// A database's animation file as the mission loads it: the engine's reader
// takes it whole (a refused file loads no animation at all), every sound it
// names is in sounds.qrd and every effect in effects.qrd (an unknown effect
// ends the load), and the animations the crater and clutter files name are
// in it.
void checkAnimations(DataSet* d, const std::string& file) {
  std::vector<uint8_t> bytes;
  std::string why;
  QAnimFileImage image;
  if (!toolkit::readInput(file, &bytes, &why) || !qEffAnimParseFile(bytes.data(), bytes.size(), &image, &why)) {
    problem(file, "refused, no animation would load: " + why);
    return;
  }
  std::set<std::string> effects, anims;
  QRdrNode* list = d->tree("effects.qrd") ? qRdrFindKey(d->tree("effects.qrd"), "EFFECTS") : nullptr;
  for (int32_t i = 1; i < count(list); ++i)
    if (const char* n = qRdrGetString(item(list, i), "NAME")) effects.insert(n);
  for (size_t i = 1; i < image.defs.size(); ++i) {
    const QAnimDef* a = image.defs[i];
    anims.insert(a->name);
    for (size_t k = 1; k < a->sounds.size(); ++k)
      if (!d->sounds.count(a->sounds[k].name))
        problem(file, std::string("animation ") + a->name + ": no sound " + a->sounds[k].name + " in sounds.qrd");
    for (size_t k = 1; k < a->effects.size(); ++k)
      if (!effects.count(a->effects[k].name))
        problem(file, std::string("animation ") + a->name + ": no effect " + a->effects[k].name + " in effects.qrd");
  }
  std::vector<std::pair<const char*, std::string>> named;  // file, animation
  if (QRdrNode* crater = d->tree("declient.qrd") ? qRdrFindKey(d->tree("declient.qrd"), "CRATER") : nullptr) {
    if (const char* n = qRdrGetString(crater, "DEFAULT_ANIM")) named.emplace_back("declient.qrd", n);
    QRdrNode* pairs = qRdrFindKey(crater, "TEXTURE_ANIM");
    for (int32_t i = 2; i < count(pairs); i += 2)
      if (const char* n = str(item(item(pairs, i), 2))) named.emplace_back("declient.qrd", n);
  }
  // The clutter's reactions: each entry of templates.qrd, each section.
  QRdrNode* clutter = d->tree("templates.qrd");
  for (int32_t i = 1; i < count(clutter); ++i)
    for (const char* key : {"OnWeaponHit", "OnCrater", "OnCollide"})
      if (QRdrNode* section = item(clutter, i)->type == kQRdrList ? qRdrFindKey(item(clutter, i), key) : nullptr)
        if (const char* n = qRdrGetString(section, "anim")) named.emplace_back("templates.qrd", n);
  for (const auto& [from, n] : named)
    if (!anims.count(n)) problem(from, "the animation " + n + " is not in " + file);
}

// The standalone missions: archives qbd/c<N>/readersa<M>.qbd. The game scans
// folders 1-7 but only c1-c4 are databases; an archive without a titled
// sainfo.qrd is skipped, one without its sections falls back on shared files,
// and a loose sainfo.qrd in the mission's AI folder would be read instead.
void checkStandalone(DataSet* d) {
  int found = 0;
  std::error_code ec;
  for (int n = 1; n <= 9; ++n) {
    const fs::path folder = fs::path("qbd") / ("c" + std::to_string(n));
    for (const auto& e : fs::directory_iterator(folder, ec)) {
      const std::string name = e.path().filename().string();
      if (!e.is_regular_file() || name.size() < 13 || strncasecmp(name.c_str(), "readersa", 8) != 0) continue;
      const std::string where = (folder / name).string();
      if (n > 4) {
        problem(where, "a standalone archive outside c1-c4 loads on no database of the game");
        continue;
      }
      ++found;
      CQArchive archive;
      const int index = archive.Open(where.c_str()) ? archive.FindEntry("sainfo.qrd") : -1;
      std::vector<char> bytes(index >= 0 ? static_cast<size_t>(std::max(archive.Entry(index)->size, 0)) : 0);
      uint32_t size = static_cast<uint32_t>(bytes.size());
      QRdrNode* info = index >= 0 && archive.ReadEntry(index, bytes.data(), &size) == kQArchiveOk
                           ? qRdrReadCompiled("sainfo.qrd", bytes.data(), size)
                           : nullptr;
      std::vector<std::string> held;
      for (int i = 0; i < archive.Count(); ++i) held.emplace_back(archive.Entry(i)->name);
      archive.Close();
      if (!info) {
        problem(where, "no readable sainfo.qrd: the game skips the mission");
        continue;
      }
      const char* title = str(qRdrFindKeyAt(info, "db_name", 1));
      if (!title) problem(where, "sainfo.qrd has no db_name: the game skips the mission");
      for (const char* message : {title, str(qRdrFindKeyAt(info, "db_verbose", 1))})
        if (d->haveMessages && message && !d->messages.count(message))
          problem(where, std::string("sainfo.qrd: no message named ") + message);
      for (const char* section : {"objectives", "briefing", "environment"}) {
        QRdrNode* v = qRdrFindKeyAt(info, section, 1);
        if (!v || v->type != kQRdrList) problem(where, std::string("sainfo.qrd has no ") + section + " section");
      }
      qRdrFree(info);
      const std::string stem = name.substr(6, name.size() - 10);  // "sa<M>"
      const fs::path aipath = fs::path("..") / "data" / ("c" + std::to_string(n)) / "qrdr" / "aipath" / stem;
      if (!fs::is_regular_file(aipath / "aiv.qrd")) problem(where, "no vehicle records " + (aipath / "aiv.qrd").string());
      // The game reads the mission's folder before its archive: a file left
      // there from an older build wins over the archive's.
      for (const std::string& entry : held)
        if (fs::exists(aipath / entry))
          problem((aipath / entry).string(), "a loose copy that the game reads instead of the archive's");
    }
  }
  if (found == 0) problem("qbd", "no standalone mission archive: the standalone list would be empty");
}

void usage() { std::fprintf(stderr, "usage: qrdlint [--game GAMEFOLDER] [--messages TEXTS.inc] FOLDER\n"); }

int body(int argc, char** argv) {
  std::string game, messages, folder;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--game" && i + 1 < argc) game = argv[++i];
    else if (a == "--messages" && i + 1 < argc) messages = argv[++i];
    else if (a.rfind("--", 0) != 0 && folder.empty()) folder = a;
    else {
      usage();
      return toolkit::kExitUsage;
    }
  }
  if (folder.empty()) {
    usage();
    return toolkit::kExitUsage;
  }
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    std::fprintf(stderr, "qrdlint: %s is not a folder\n", folder.c_str());
    return toolkit::kExitBadInput;
  }
  if (!game.empty()) {
    // The engine's file layer keeps to the game's folders: this tree's.
    if (!fs::is_directory(game, ec)) {
      std::fprintf(stderr, "qrdlint: %s is not a folder\n", game.c_str());
      return toolkit::kExitBadInput;
    }
    game = fs::canonical(game).string();
    folder = fs::absolute(folder).string();
    platFilesSetGameFolder(game.c_str());
  }
  DataSet d;
  d.folder = folder;
  if (!messages.empty()) {
    if (!readMessages(messages, &d.messages, &d.inserts)) {
      std::fprintf(stderr, "qrdlint: cannot read %s\n", messages.c_str());
      return toolkit::kExitBadInput;
    }
    d.haveMessages = true;
  }
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(folder, ec))
    if (e.is_regular_file() && e.path().extension() == ".qrd") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  for (const fs::path& p : files) {
    std::vector<uint8_t> bytes;
    std::string why;
    const std::string name = p.filename().string();
    if (!toolkit::readInput(p.string(), &bytes, &why)) {
      problem(name, "cannot be read: " + why);
      continue;
    }
    std::string text(bytes.begin(), bytes.end());
    d.texts[name] = text;
    checkText(name, text);
    QRdrNode* tree = qRdrParseMemory(name.c_str(), text.data(), text.size());
    if (!tree) {
      problem(name, std::string("the reader refuses it: ") + (qRdrLastError() ? qRdrLastError() : ""));
      continue;
    }
    std::vector<uint8_t> compiled;
    if (!qRdrCompile(tree, &compiled)) problem(name, "the reader cannot compile it");
    d.trees[name] = tree;
    checkHidden(name, tree, "");
    checkFloats(name, tree);
    checkTopLevel(name, tree);
  }
  collectNames(&d);
  checkStartup(&d);
  checkBriefing(&d);
  checkWeapons(&d);
  checkWorldFiles(&d);
  checkVehicles(&d);
  checkBattleSounds(&d);
  checkActionScenarios(&d);
  checkTrainingReaders(&d);
  checkCampaignReaders(&d);
  checkMultiplayerMaps(&d);
  if (!game.empty()) {
    checkBuilt(&d, game);
    checkStaged(&d, game);
    checkWaypoints(&d, game);
    checkStandalone(&d);
    for (const std::string db : kWorldDatabases) checkAnimations(&d, "qbd/" + db + "/anim.qbd");
    checkLessonStarts("qbd/" + std::string(kTrainingDatabase) + "/anim.qbd");
    checkScenes(game);
  } else {
    checkProgression(&d, nullptr);
  }
  if (gProblems) {
    std::fprintf(stderr, "qrdlint: %d problem%s\n", gProblems, gProblems == 1 ? "" : "s");
    return toolkit::kExitBadInput;
  }
  return toolkit::kExitOk;
}

}  // namespace lint

int main(int argc, char** argv) { return toolkit::runGuarded("qrdlint", lint::body, argc, argv); }
