// The data linter: the data set passes, with and without the staged
// content; each fault of a broken set is found and named.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "datagen.h"
#include "gcls.h"
#include "trov_test.h"

namespace {

namespace fs = std::filesystem;

// Runs qrdlint over the real data set and over copies with one change each, and looks for a given
// phrase in the tool's error output. lint() serves the tests that change only the qrdr folder;
// copyStagedTree and lintStaged serve those that damage the built game tree, driven by
// expectStagedFaults or by the loop over scene archives. Each case gets a fresh temporary folder,
// so changes never add up and the source data is only read. Status 0 means a pass, 1 a fault in
// the data or a path that does not exist, and 2 arguments the tool refuses.
const fs::path kData = fs::path(TROV_SOURCE_DIR) / "data" / "common" / "qrdr";
// The built game tree. A data folder sits beside it, not inside it, and copyStagedTree reaches
// that one through kGame.parent_path().
const fs::path kGame = fs::path(TROV_STAGE_DIR) / "game";
// Passed as --messages by both lint() and lintStaged(), and so present in each run that expects a
// fault about a message's name or its inserts.
const std::string kMessages = std::string(TROV_SOURCE_DIR) + "/trov3Msg/trov3msg_texts.inc";

// Puts together the command line for one data folder. With game false the --game option is left
// out, and a fault that shows only against the archives, such as an image absent from
// qbd/image.qbd, cannot be expected from that run. The paths stand in single quotes so that a
// space in a folder's name does not split the argument; the paths themselves must therefore hold
// no single quote.
trovtest::ToolRun lint(const trovtest::TempDir& dir, const fs::path& folder, bool game) {
  std::string args = "--messages '" + kMessages + "' ";
  // This is the real staged tree, never a copy. A row that changes a text file and sets game is
  // thus compared with archives built from the unchanged text, which is how an edit of detail.qrd
  // shows up as a difference from the copy in qbd/reader.qbd.
  if (game) args += "--game '" + kGame.string() + "' ";
  return trovtest::runTool("qrdlint", args + "'" + folder.string() + "'", dir);
}

// The baseline for the tests below. If the unchanged data already gave status 1, a broken row's
// status would prove nothing about its own edit.
TEST(DataLinter, TheDataSetPasses) {
  trovtest::TempDir dir;
  // Both modes are tried because the rows of kBroken use both: a pass without the archives does
  // not show that the names in the text files are also found in them.
  for (bool game : {false, true}) {
    const trovtest::ToolRun r = lint(dir, kData, game);
    EXPECT_EQ(r.status, 0) << (game ? "with the staged tree\n" : "") << r.err;
  }
}

// A copy of the data with one change. from empty: the file is written whole
// (to null: removed); else the first occurrence of from becomes to.
struct Break {
  // A name inside the copied qrdr folder. When from is empty it may be a file the data set does
  // not have, as with extra.qrd and new.qrd.
  const char* file;
  // Has to occur in the file, or the test stops before the tool is run. A row that means a later
  // occurrence must quote enough of its surroundings: the row that takes away the tank's
  // common_mode goes on through the dynamics line to "mode track", since "common_mode ()" alone
  // could match an earlier entry.
  const char* from;
  // Null is tested before from is looked at, so in a removal row from has no effect. An empty
  // string is something else: it cuts the from text out and keeps the rest of the file, as in the
  // row that drops "mass 30.0".
  const char* to;
  // True for rows whose fault shows only with the staged tree at hand, such as a sound file absent
  // from qbd/soundsH.qbd. The other rows are linted as text, with the message file as the one
  // outside source.
  bool game;
  // A piece of the error output, matched anywhere in it, so other messages may stand beside it.
  // Empty means the edit is harmless and the tool has to return 0.
  const char* expected;
};

// Traced example: in sounds.qrd "VOLUME 0.8" becomes "VOLUME 1"; an integer where a float is read
// is a fault, so the run must give status 1 and say that the value of VOLUME is read as a float.
// Rows with an empty expectation guard against false alarms: a renamed debug_font that no dialog
// names, or a weapon without HEAT. The two rows with SHARED_IMAGE_PATH are a pair: the key after
// section S must be reported, the same key before it must pass.
const Break kBroken[] = {
    {"extra.qrd", "", "A (1)", false, "extra.qrd: does not end with a line break"},
    {"dialog.qrd", "  )\n)\n", "  )\n", false, "dialog.qrd: the list opened on line 5 is never closed"},
    {"dialog.qrd", "MSG_QUIT_BTN\" 120 5 0)", "MSG_QUIT_BTN\" 120 5 0))", false, "a ')' closes no list"},
    {"sounds.qrd", "VOLUME 0.8", "VOLUME 1", false, "the value of VOLUME is read as a float"},
    {"dialog.qrd", "(\"menu_blip\" 0.8)", "(\"menu_blip\" 1)", false, "the volume of SOUND (menu_blip)"},
    {"fmv.qrd", "(WAIT 1.5)", "(WAIT .5)", false, "\".5\" with digits on both sides"},
    {"fmv.qrd", "(FADEOUT (0 0 0) 0.5)", "(FADEOUT (0 0 0) 1)", false, "the time of FADEOUT"},
    {"extra.qrd", "", "S (A (KEY 1) KEY 2)\n", false, "key KEY in S comes after a nested list holding KEY"},
    {"extra.qrd", "", "S (\"", false, "unclosed string"},
    {"dialog.qrd", "    QUIT (", "    QUITTER (", false, "MAINMENU: no button QUIT under BUTTONS"},
    {"dialog.qrd", "    TROV3TEXT (", "    TITLE (", false, "MAINMENU: no primitive TROV3TEXT"},
    {"dlgMessage.qrd", "    MB_USERBTN (", "    MB_USER (", false, "MESSAGEBOX: no button MB_USERBTN"},
    {"dialog.qrd", "MAINMENU (", "MAIN_MENU (", false, "dialog.qrd: no dialog MAINMENU"},
    {"dlgMessage.qrd", "", nullptr, false, "the start-up file dlgMessage.qrd is missing"},
    {"vehicle.qrd", "", nullptr, false, "vehicle.qrd: missing: the observer would have no dynamics"},
    {"sounds.qrd", "  \"vorsalin\" (", "  \"commander\" (", false, "sounds.qrd: no set vorsalin with sounds in it"},
    {"sounds.qrd", "(\"com_success\" \"com_success.wav\"", "(\"com_won\" \"com_success.wav\"", false,
     "sounds.qrd: no sound com_success"},
    {"soils.qrd", "silt", "gravel silt", false, "sounds.qrd: no sound soilGravel"},
    {"vehicle.qrd", "stealth (", "observer (", false, "vehicle.qrd: the first entry is not stealth"},
    {"vehicle.qrd", "(1.9 0.4 -1.2) (1.9 1.8 0.0) (1.9 0.4 1.2))", "(1.9 0.4 -1.2) (1.9 1.8 0.0))", false,
     "tank: \"collision\" needs 12 points, has 11"},
    {"vehicle.qrd", "(-1.0 0.0 -1.0) (1.0 0.0 -1.0)", "(-1.0 0.0) (1.0 0.0 -1.0)", false,
     "stealth: point 1 of \"platform\" is not three numbers"},
    {"vehicle.qrd", "  common_mode ()\n  dynamics (\n    mode track", "  dynamics (\n    mode track", false,
     "tank: the fourth element is not the dynamics list"},
    // The field base the missions' "mobilehq" records make.
    {"vehicle.qrd", "mobilehq (", "mobilehq_old (", false, "vehicle.qrd: no mobilehq entry"},
    {"vehicle.qrd", "    sounds ( engine \"trov_engine\" )\n", "", false,
     "vehicle.qrd: mobilehq: its common_mode names no engine sound"},
    {"vehicle.qrd", "    mass 30.0\n", "", false, "vehicle.qrd: mobilehq: its dynamics give no mass"},
    {"fmv.qrd", "INTRO (", "OPENING (", false, "fmv.qrd: no INTRO slide show"},
    // The shows the campaign plays, and what they name.
    {"fmv.qrd", "c4win (", "c4_win (", false, "fmv.qrd: no c4win slide show (the game plays it)"},
    {"fmv.qrd", "m7 (", "m07 (", false, "fmv.qrd: no m7 slide show"},
    {"fmv.qrd", "campaign (", "campaign ()\nopening (", false, "fmv.qrd: no campaign slide show"},
    {"fmv.qrd", "(PLAYSOUND \"show_whoosh\")", "(PLAYSOUND \"menu_sweep\")", false,
     "slide show m1: no sound named menu_sweep in the set FMV"},
    {"fmv.qrd", "\"show_m3\"", "\"show_m33\"", true, "slide show m3: the image show_m33 is not in qbd/image.qbd"},
    {"fmv.qrd", "(SHOWIMAGE \"show_c4win2\")", "(LOADIMAGE \"show_c4win9\")", true, "the image show_c4win9 is not in"},
    {"dialog.qrd", "MSG_QUIT_BTN\" 120 5 0)", "MSG_QUIT_BUTTON\" 120 5 0)", false, "no message named MSG_QUIT_BUTTON"},
    {"dialog.qrd", "MSG_QUIT_BTN\" 120 5 0)", "MSG_QUIT_BTN\" 120 5 7)", false, "font slot 7"},
    {"dlgMessage.qrd", "TITLE (FONT 2", "TITLE (FONT 9", false, "FONT 9 is not defined in FONTS"},
    {"dialog.qrd", "(\"menu_blip\" 0.8)", "(\"menu_beep\" 0.8)", false, "no sound named menu_beep"},
    {"fonts.qrd", "\"debug_font\"", "\"debugfont\"", false, ""},  // no dialog names it: still passes
    {"dialog.qrd", "(\"mm_button\")", "(\"mm_buton\")", true, "the image mm_buton is not in qbd/image.qbd"},
    {"fmv.qrd", "\"intro_title\"", "\"intro_titel\"", true, "the image intro_titel is not in"},
    {"fonts.qrd", "FONTS (\"font_small\"", "FONTS (\"font_tiny\" \"font_small\"", true,
     "font:0: the image font_tiny is not in qbd/image.qbd"},
    {"fonts.qrd", "FONTS (\"font_small\"", "FONTS (\"mm_button\"", true, "the strip mm_button of font 0 gives"},
    {"sounds.qrd", "\"menu_deny.wav\"", "\"menu_no.wav\"", true, "the sound file menu_no.wav is not in qbd/soundsH.qbd"},
    {"detail.qrd", "(DEFAULT TRUE)", "(DEFAULT FALSE)", true, "detail.qrd: the copy in qbd/reader.qbd is not"},
    {"new.qrd", "", "A (1)\n", true, "new.qrd: not in qbd/reader.qbd"},
    {"weapons.qrd", "(VERSION 2)", "(VERSION 3)", false, "weapons.qrd: VERSION is not 2"},
    {"weapons.qrd", "", nullptr, false, "weapons.qrd: missing: the game would load no weapons"},
    {"weapons.qrd", "(MASS (clan (4.0 1.0) sphere (5.0 2.0)))", "(MASS (clan (4.0 1.0)))", false,
     "ERLaser_Large: MASS gives no sphere mass"},
    {"weapons.qrd", "    (HEAT (0.01 0.0))\n", "", false, ""},  // a type without heat: still passes
    {"weapons.qrd", "    (HEAT (0.12 0.0075))\n    (MASS (clan (4.0 1.0) sphere (5.0 2.0)))\n    (IMPACT (HEAT (3.0 9.0 0.0 1.0 0.35 0.05))))",
     "    (MASS (clan (4.0 1.0) sphere (5.0 2.0)))\n    (IMPACT (HEAT (3.0 9.0 0.0 1.0 0.35 0.05)))\n    (HEAT (0.12 0.0075)))",
     false, "ERLaser_Large: HEAT comes after IMPACT"},
    {"maps.qrd", "\"map_c1ia1\"", "\"map_c9\"", true, "maps.qrd: map c1ia1: the image map_c9 is not in qbd/image.qbd"},
    {"world.qrd", "defaults (", "default (", false, "world.qrd: no defaults section"},
    // Every campaign mission's environment, briefing and sounds.
    {"world.qrd", "\nm4 (", "\nm44 (", false, "world.qrd: campaign mission m4: no section m4"},
    {"briefing.qrd", "brief_c2m8 (", "brief_c2m80 (", false, "campaign mission m8: no section brief_c2m8"},
    {"briefing.qrd", "MAP \"c4m9\"", "MAP \"c4m99\"", false, "brief_c4m9: its MAP is not in maps.qrd"},
    {"sounds.qrd", "  \"brief_c3m6\" (", "  \"brief_c3m06\" (", false,
     "campaign mission m6: no set brief_c3m6 with sounds in it"},
    {"world.qrd", "mp2 (", "mp_two (", false, "world.qrd: operation c1, mp2: no section mp2"},
    {"briefing.qrd", "brief_c3mp1 (", "brief_c3mp_one (", false, "operation c3, mp1: no section brief_c3mp1"},
    {"sounds.qrd", "  \"brief_c4mp2\" (", "  \"brief_c4mp_two\" (", false, "operation c4, mp2: no set brief_c4mp2"},
    {"mprounds.qrd", "table (70.0 50.0 40.0 35.0 30.0 25.0 20.0 15.0)", "table (70.0 50.0 40.0 35.0 30.0 25.0 20.0)",
     false, "mprounds.qrd: default: \"table\" is not exactly eight floats"},
    {"mprounds.qrd", "table (80.0 60.0 45.0", "table (80 60.0 45.0", false,
     "mprounds.qrd: round2: \"table\" is not exactly eight floats"},
    {"mprounds.qrd", "", nullptr, false, "mprounds.qrd: missing"},
    // The training ground's map and sound sets, as an operation's.
    {"briefing.qrd", "brief_t1default (", "brief_t1 (", false,
     "the training ground, default: no section brief_t1default"},
    {"maps.qrd", "(name \"t1default\"", "(name \"t1lessons\"", false, "brief_t1default: its MAP is not in maps.qrd"},
    {"maps.qrd", "\"map_t1\"", "\"map_t9\"", true, "maps.qrd: map t1default: the image map_t9 is not in qbd/image.qbd"},
    {"sounds.qrd", "  \"t1default\" (", "  \"t1lesson\" (", false,
     "the training ground, default: no set t1default with sounds in it"},
    {"sounds.qrd", "  \"brief_t1default\" (", "  \"brief_t1\" (", false,
     "the training ground, default: no set brief_t1default with sounds in it"},
    {"sounds.qrd", "  \"t1\" (", "  \"t01\" (", false, "sounds.qrd: no set t1 with sounds in it"},
    // The screens' sections and the controls their code binds.
    {"dialog.qrd", "PILOTDIALOG (", "PILOT_DIALOG (", false, "dialog.qrd: no dialog PILOTDIALOG"},
    {"dialog.qrd", "    TRAINING (", "    TRAINER (", false, "MAINMENU: the screen binds no button TRAINER"},
    {"dialog.qrd", "    ENEMY_WAVE (", "    ENEMY_WAVES (", false, "ACTIONDIALOG: no button ENEMY_WAVE under BUTTONS"},
    {"dialog.qrd", "    LINES2 (BITMAP (\"ui_panel_single\")", "    LINE2 (BITMAP (\"ui_panel_single\")", false,
     "PILOTDIALOG: no primitive LINES2 under PRIMITIVES"},
    {"dlgOptions.qrd", "    LOAD_BOX (", "    LOADBOX (", false,
     "LOAD_SAVE_POPUP: the screen binds no primitive LOADBOX, so it is never drawn"},
    {"dlgOptions.qrd", "", nullptr, false, "dlgOptions.qrd: missing: the screen of GAME_OPTION_DIALOG reads it"},
    {"dlgOptions.qrd", "ASSIGN_AXIS_POPUP (", "AXIS_POPUP (", false, "no dialog ASSIGN_AXIS_POPUP"},
    {"dlgOptions.qrd", " FILLBITMAP (\"ui_fill\") LABEL", " LABEL", false, "the slider MUSICSLIDER has no FILLBITMAP"},
    {"dlgCredits.qrd", "SCROLL_RATE 6.0", "SCROLL_RATE 0.0", false, "SCROLL_RATE must be a float above 0"},
    {"dlgCredits.qrd", "SCROLL_RATE 6.0", "SCROLL_RATE 6", false, "the value of SCROLL_RATE is read as a float"},
    {"dlgCredits.qrd", "RECT ((110 80) (530 390))", "", false, "CREDITS_SCREEN: no RECT"},
    {"dialog.qrd", "inactive_font \"ia_grey\"", "inactive_font \"ia_gray\"", false, "no Windows font named ia_gray"},
    {"dlgCredits.qrd", "font \"credit_role\"", "font \"credit_body\"", false, "no Windows font named credit_body"},
    {"dialog.qrd", "MSG_DELETE_PILOT\"", "MSG_DELETE_PILOTS\"", false, "no message named MSG_DELETE_PILOTS"},
    {"dlgOptions.qrd", "(\"ui_fill\")", "(\"ui_fil\")", true, "the image ui_fil is not in qbd/image.qbd"},
    {"dialog.qrd", "(\"ui_arrow_left_off\")", "(\"ui_arrow_west_off\")", true, "the image ui_arrow_west_off is not in"},
    {"extra.qrd", "", "S (BUTTONS (B (POSITION (0 0) DISABLE (SOUND (\"menu_click\" 1.0)) FLASH (RATE 1.0))))\n", false,
     "S: FLASH comes after DISABLE"},
    {"dialog.qrd", "      BITMAP (\"ui_button\")\n      LABEL (\"MSG_CANCEL\" 60 5 0)\n      RADIUS 13.0\n      ROLLOVER (BITMAP (\"ui_button_over\") SOUND (\"menu_blip\" 0.8))\n",
     "      ROLLOVER (SOUND (\"menu_blip\" 0.8))\n      BITMAP (\"ui_button\")\n      LABEL (\"MSG_CANCEL\" 60 5 0)\n      RADIUS 13.0\n",
     false, "PILOTDIALOG: BITMAP comes after ROLLOVER"},
    {"extra.qrd", "", "S (BUTTONS (B (POSITION (0 0))))\nSHARED_IMAGE_PATH \"art\"\n", false,
     "extra.qrd: the file's key SHARED_IMAGE_PATH comes after the section S"},
    {"extra.qrd", "", "SHARED_IMAGE_PATH \"art\"\nS (BUTTONS (B (POSITION (0 0))))\n", false, ""},
    // The mission-flow screens and the lab: a missing section or a control
    // that cannot be reached leaves the player stuck or a panel blank.
    {"briefing.qrd", "BRIEFINGDIALOG (", "BRIEFING_DIALOG (", false, "briefing.qrd: no dialog BRIEFINGDIALOG"},
    {"dlgWin.qrd", "    ICON_CONTINUE (", "    ICON_NEXT (", false, "WINMENU: no button ICON_CONTINUE under BUTTONS"},
    {"dlgWin.qrd", "    ICON_ABORT (", "    ICON_QUIT (", false, "WINMENU: no button ICON_ABORT under BUTTONS"},
    {"dlgWin.qrd", " HTAL (pos (62 0) height 40 width 4 space 2)", "", false,
     "WINMENU: ICON_PLAYER0 has no HTAL list for its damage diagram"},
    {"dlgWin.qrd", "height 40 width 4 space 2", "height 40 width 4", false, "WINMENU: the HTAL of ICON_PLAYER0 gives no space"},
    {"dlgTrovLabII.qrd", "    ICON_ACCEPT (", "    ICON_OK (", false, "LABMENU: no button ICON_ACCEPT under BUTTONS"},
    {"dlgSalvage.qrd", "    ICON_ACCEPT (", "    ACCEPT (", false, "SALVAGEDIALOG: no button ICON_ACCEPT under BUTTONS"},
    {"dlgPause.qrd", "PAUSEDIALOG (", "PAUSE_DIALOG (", false, "dlgPause.qrd: no dialog PAUSEDIALOG"},
    {"dlgLoadSave.qrd", "    FILELIST (", "    FILE_LIST (", false, "LOADSAVE_DIALOG: the screen binds no button FILE_LIST"},
    {"dlgTrovLabII.qrd", "    SORT_CRIT (", "    SORT_CRITS (", false, "LABMENU: no button SORT_CRIT under BUTTONS"},
    {"dlgWin.qrd", "BAR (BITMAP (\"ui_bar\") OFFSET (-4 -2))", "BAR (\"ui_bar\")", false,
     "WINMENU: a list's BAR names no BITMAP, so it is never drawn"},
    {"dlgTrovLabII.qrd", " double2 \"lab_panel_double2\")", ")", false,
     "LABMENU: PANEL_LEFT names no picture for the style double2"},
    {"dlgTrovLabII.qrd", "(BITMAP (\"lab_glow\")", "(BITMAP (\"lab_glo\")", true, "the image lab_glo is not in"},
    {"dlgTrovLabII.qrd", "double \"lab_panel_double\"", "double \"lab_panel_duoble\"", true,
     "LABMENU/PANEL_LEFT: the image lab_panel_duoble is not in"},
    // The briefing's markers.
    {"briefing.qrd", "( circle (", "( Circle (", false, "the briefing makes no locator of kind \"Circle\""},
    {"briefing.qrd", "text ( at ( 230 204 ) string", "text ( string", false, "a text locator without at is never made"},
    {"briefing.qrd", "bitmap ( at ( 436 256 ) image", "bitmap ( image", false, "a bitmap locator without at is never made"},
    {"briefing.qrd", "string \"MSG_BRF_BASE\"", "string \"MSG_BRF_BASES\"", false, "no message named MSG_BRF_BASES"},
    {"briefing.qrd", "font \"ia_small_grey\"", "font \"ia_small_gray\"", false, "no Windows font named ia_small_gray"},
    {"briefing.qrd", "default (", "fallback (", false, "no \"default\" section"},
    {"briefing.qrd", "string \"MSG_BRF_BASE\"", "string \"MSG_SLV_MPB_PLURAL\"", false,
     "MSG_SLV_MPB_PLURAL takes inserts (\"i\") that a label never passes"},
    {"dlgPause.qrd", "LABEL (\"MSG_QUIT_BTN\" 60 5 0)", "LABEL (\"MSG_SLV_AMMO\" 60 5 0)", false,
     "PAUSEDIALOG: MSG_SLV_AMMO takes inserts (\"si\")"},
    {"briefing.qrd", "label \"Bravo\"", "label \"Delta\"", true, "waypoint Delta is no nav point of waynet_ia1.qrd"},
    {"briefing.qrd", "waypoint ( label \"Bravo\" radius", "waypoint ( radius", false,
     "a waypoint locator without its label is never made"},
    {"briefing.qrd", "SOUND \"brief_c1ia1\"", "SOUND \"brief_c1ia9\"", false, "no sound named brief_c1ia9"},
    // Every operation by every instant-action scenario leads to its data.
    {"world.qrd", "ia2 (", "ia2b (", false, "operation c1, ia2: no section ia2"},
    {"briefing.qrd", "brief_c3ia2 (", "brief_c3ia9 (", false, "operation c3, ia2: no section brief_c3ia2"},
    {"maps.qrd", "(name \"c4ia3\"", "(name \"c4ia4\"", false, "brief_c4ia3: its MAP is not in maps.qrd"},
    {"sounds.qrd", "  \"c2ia3\" (", "  \"c2ia4\" (", false, "operation c2, ia3: no set c2ia3 with sounds"},
    {"sounds.qrd", "  \"brief_c4ia1\" (", "  \"brief_c4ia0\" (", false, "operation c4, ia1: no set brief_c4ia1"},
    {"sounds.qrd", "  \"c3\" (", "  \"c3x\" (", false, "no set c3 with sounds in it"},
    // The battle progression.
    {"ia_progression.qrd", "", nullptr, false, "ia_progression.qrd: missing"},
    {"ia_progression.qrd", "\nc2 (", "\nc5 (", false, "ia_progression.qrd: c2: no list of waves"},
    {"ia_progression.qrd", "default (", "fallback (", false, "ia_progression.qrd: default: no list of waves"},
    {"ia_progression.qrd", "(\"zirrik\" 0)", "(\"zirrik\" 0.0)", false,
     "c1 wave 4: an enemy is not (chassis name, configuration index)"},
    {"ia_progression.qrd", "(\"zirrik\" 0)", "(\"zirrik\")", false, "an enemy is not (chassis name"},
    {"ia_progression.qrd", "(\"kestrune\" 0)", "(\"kestrel\" 0)", true, "no chassis named kestrel has a definition"},
    {"briefing.qrd", "image \"icon_nottrov_red\"", "image \"icon_none\"", true, "the image icon_none is not in"},
    {"briefing.qrd", "font \"ia_small_grey\" ) ) ))", "font \"ia_small_grey\" ) ) ( circle ( at ( 9 9 ) ) ) ))", true,
     "has 4 cue points for 5 marker groups: the later ones are never shown"},
};

// Each row goes through copy, edit, lint and compare. A failed ASSERT leaves the whole test, so
// the rows after it are not run; a failed EXPECT is noted and the loop goes on. ASSERT is
// therefore kept for a row that cannot be carried out, and EXPECT for what the tool answers.
TEST(DataLinter, EachFaultOfABrokenSetIsFound) {
  for (const Break& b : kBroken) {
    // Many rows edit the same file, so the expected phrase is added to tell them apart in a
    // failure report. For rows that must pass the phrase is empty and just the file's name is
    // shown.
    SCOPED_TRACE(std::string(b.file) + ": " + b.expected);
    trovtest::TempDir dir;
    const fs::path copy = dir.path() / "qrdr";
    // Creates the target folder and copies the files directly in kData. Without the recursive
    // option subfolders are not followed, so a row can edit only files at the top level of the
    // data folder.
    fs::copy(kData, copy);
    const fs::path file = copy / b.file;
    // The null test has to come first: removal rows also have an empty from, so the next branch
    // would take them and stream a null pointer, which is undefined.
    if (!b.to) {
      fs::remove(file);
    } else if (!*b.from) {
      // Makes the file or replaces all of it. Binary mode writes the bytes as given on every
      // platform, which matters for the row "A (1)": its fault is that the last byte is not a line
      // break.
      std::ofstream(file, std::ios::binary) << b.to;
    } else {
      std::string text = trovtest::readFile(file);
      const size_t at = text.find(b.from);
      // Catches a row whose from text no longer stands in the data. Without this stop replace
      // would throw on npos, and the failure would say nothing about which text is out of date.
      ASSERT_NE(at, std::string::npos);
      // The length is that of from, not of to, so the text after the edit moves up or down as
      // needed. Turning "(WAIT 1.5)" into "(WAIT .5)" takes out ten characters and puts in nine.
      text.replace(at, std::string(b.from).size(), b.to);
      // The unnamed stream is flushed and closed at the end of this statement, so the tool finds
      // the complete text when it opens the file. Opening it for output empties the old file
      // first; a shorter text leaves no tail behind.
      std::ofstream(file, std::ios::binary) << text;
    }
    const trovtest::ToolRun r = lint(dir, copy, b.game);
    // Rows that must pass end here. They cannot fall through, because status 1 is demanded below,
    // and the search for an empty phrase would succeed on any output.
    if (!*b.expected) {
      EXPECT_EQ(r.status, 0) << r.err;
      continue;
    }
    // Status and phrase are checked apart: a status of 1 could come from some other fault, and the
    // phrase alone would not show that the tool also reports failure to its caller.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(b.expected), std::string::npos) << r.err;
  }
}

// Overwrites one sound archive in a copy of the game tree with an archive that holds a single bad
// entry. That gives two faults at once, an entry that is no sound file and entries that are not
// there, while the untouched soundsH.qbd shows whether the tool keeps the archives apart.
TEST(DataLinter, ADamagedSoundArchiveIsFound) {
  trovtest::TempDir dir;
  const fs::path game = dir.path() / "game";
  // The recursive option is needed because the archives lie in subfolders of game. The data folder
  // beside the staged game is not copied, so the tool may have more to report than the sound
  // faults, and status 1 alone says little here; the phrases below carry the test.
  fs::copy(kGame, game, fs::copy_options::recursive);
  // Sixteen bytes with the RIFF and WAVE tags where a sound file has them, but with no format
  // chunk and no samples. A check that looked at the two tags alone would accept it.
  dir.write("junk.wav", "RIFF....WAVEdata");
  // The part before the equals sign is the entry's name in the archive, the part after it the file
  // whose bytes it gets. The archive then holds menu_blip.wav and nothing else, which is why
  // menu_hum.wav is looked for as missing.
  ASSERT_EQ(trovtest::runTool("qbdtool", "create game/qbd/soundsM.qbd menu_blip.wav=junk.wav", dir).status, 0);
  // No --messages is given and the data folder is the source one, unchanged. The faults looked for
  // come from the copied archives, so nothing in the text files has to differ.
  const trovtest::ToolRun r = trovtest::runTool(
      "qrdlint", "--game '" + game.string() + "' '" + kData.string() + "'", dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("the sound file menu_blip.wav in qbd/soundsM.qbd is not a WAVE file"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("the sound file menu_hum.wav is not in qbd/soundsM.qbd"), std::string::npos) << r.err;
  // Asks for absence: the name soundsH must not turn up anywhere in the output, since that archive
  // was copied as it was. A tool that reported the bad entry for each sound archive would fail
  // here.
  EXPECT_EQ(r.err.find("soundsH"), std::string::npos) << r.err;
}

// The part of the staged tree the battles read, copied into dir.
void copyStagedTree(const trovtest::TempDir& dir) {
  // fs::copy makes the last folder of its target but not the parents, so game and data/common/qrdr
  // have to exist before the copies below. The folder for saved games is made empty, not copied;
  // one of the rows takes away its write permission.
  fs::create_directories(dir.path() / "game/pilots/games");
  fs::create_directories(dir.path() / "data/common/qrdr");
  // Recursive because each database has a folder of its own under qbd, such as qbd/c1 with its
  // scene, texture and animation archives.
  fs::copy(kGame / "qbd", dir.path() / "game/qbd", fs::copy_options::recursive);
  fs::copy(kGame / "support", dir.path() / "game/support", fs::copy_options::recursive);
  // The copy keeps data beside game as the staged tree does. The tool's messages name mission
  // folders as ..\\data\\c2\\qrdr\\aipath\\ia2, seen from the game folder, so another arrangement
  // would make every one of them missing. This copy is not recursive and takes the definition
  // files directly in trovs.
  fs::copy(kGame.parent_path() / "data/common/qrdr/trovs", dir.path() / "data/common/qrdr/trovs");
  fs::copy(kGame.parent_path() / "data/common/trovs", dir.path() / "data/common/trovs", fs::copy_options::recursive);
  // The databases the staged tests damage. Each needs its .gs script in the staged tree: fs::copy
  // throws when the source does not exist, and the test then ends with that error instead of a
  // lint result.
  for (const std::string db : {"c1", "c2", "c3", "c4", "t1", "lab", "dev1", "dev2"}) {
    fs::copy(kGame / (db + ".gs"), dir.path() / "game" / (db + ".gs"));
    // A database may have no data folder of its own. It is then left out without an error, and the
    // copy stays like the staged tree in this too.
    if (fs::exists(kGame.parent_path() / "data" / db))
      fs::copy(kGame.parent_path() / "data" / db, dir.path() / "data" / db, fs::copy_options::recursive);
  }
}

// Here --game names the damaged copy while the folder argument stays the source data. lint() does
// it the other way round, with changed text and an unchanged game tree, so a test uses one or the
// other according to which side carries the fault.
trovtest::ToolRun lintStaged(const trovtest::TempDir& dir) {
  return trovtest::runTool("qrdlint", "--messages '" + kMessages + "' --game '" + (dir.path() / "game").string() +
                                          "' '" + kData.string() + "'",
                           dir);
}

// One fault put into a copy of the staged tree.
struct StagedCase {
  // Shown when a row fails. Nothing is decided by it, so it may be worded freely.
  const char* label;
  // When it is not empty the edit fields are not looked at, and those rows leave them as empty
  // strings. It is a std::string, not a pointer like the rest, because many rows build it at run
  // time from TROV_BIN_DIR, kAiv or the result of remake().
  std::string command;  // run in the copy's root; empty: the edit below
  // A name inside data/common/qrdr/trovs of the copy, the one folder this edit reaches. Mission
  // files, scripts and archives are changed through command.
  const char* file;     // a definition file to edit
  // Swapped at its first occurrence, as in Break. There is no null or whole-file form here: to
  // remove or create a file a row uses a command such as rm or printf.
  const char* from;
  const char* to;
  // A piece of the error output, matched anywhere in it. It should name the file or record at
  // fault, so that a message about something else does not satisfy the row.
  const char* expected;
};

// Each case on its own copy: the copy as made passes, so each fault below is
// the only one; an empty expectation: the copy still passes.
void expectStagedFaults(const std::vector<StagedCase>& cases) {
  // The tree is copied again for every row because the commands delete and overwrite files in
  // place. On a shared copy the row that removes game/c1.gs would make each later row fail with
  // it.
  for (const StagedCase& c : cases) {
    SCOPED_TRACE(c.label);
    trovtest::TempDir dir;
    copyStagedTree(dir);
    // Raw material for the rows that build a texture archive: a picture of 24 by 16, so 24 * 16 *
    // 3 = 1152 bytes follow the header. Neither the header nor the data is at fault; only the
    // width of 24, which is no power of two, has to be reported.
    std::string odd = "P6 24 16 255\n" + std::string(24 * 16 * 3, '\x40');
    dir.write("odd.ppm", odd);
    // Eight by eight is the smallest size the tool's message allows, with 192 bytes of data. Rows
    // about bad texture names use this picture, so that the name is the one thing wrong with the
    // entry.
    dir.write("sq.ppm", "P6 8 8 255\n" + std::string(8 * 8 * 3, '\x40'));
    // The rows about skins and definition texts leave command empty and take the second branch.
    if (!c.command.empty()) {
      // The command starts in the copy's root, so its paths begin with game/ or data/. With && a
      // failed cd keeps an rm or sed from running in some other folder, and a failed step makes
      // the status non-zero. A sed pattern that matches nothing still gives 0, though; such a row
      // shows up further down, as a copy that passes where status 1 was expected.
      ASSERT_EQ(std::system(("cd '" + dir.str() + "' && " + c.command).c_str()), 0);
    } else {
      // Built only in this branch: for a command row file is empty and the path would name the
      // folder itself.
      const fs::path file = dir.path() / "data/common/qrdr/trovs" / c.file;
      std::string text = trovtest::readFile(file);
      const size_t at = text.find(c.from);
      // Stops a row whose text is gone from the definition file. The SCOPED_TRACE label says which
      // row it is.
      ASSERT_NE(at, std::string::npos);
      // An empty to removes the text. The row for the missing team skin takes out "MSG_SKIN_8
      // (_s8)" together with its indent and line break, so the list simply ends one entry sooner
      // or closes up.
      text.replace(at, std::string(c.from).size(), c.to);
      // Written back in binary so that the edit is the only change to the bytes, and closed at the
      // end of the statement, before lintStaged reads the copy.
      std::ofstream(file, std::ios::binary) << text;
    }
    const trovtest::ToolRun r = lintStaged(dir);
    // Rows that must pass leave here, the untouched copy among them. They show that the tree made
    // by copyStagedTree is complete enough, without which no other row could be read as the effect
    // of its own fault.
    if (!*c.expected) {
      EXPECT_EQ(r.status, 0) << r.err;
      continue;
    }
    EXPECT_EQ(r.status, 1);
    // The whole error output is printed on failure, which shows whether the tool reported the
    // fault in other words or did not see it.
    EXPECT_NE(r.err.find(c.expected), std::string::npos) << r.err;
  }
}

// What the staged rows build their commands from.
const std::string kAiv = "data/c1/qrdr/aipath/ia1/aiv.qrd";
const std::string kNamed =
    "anim crater_blast\\n  at 0 end\\nanim crater_dust\\n  at 0 end\\nanim clutter_rock_break\\n  at 0 end\\n";
// Relative to the copy's root, where the commands run. The rows replace it with >, add to it with
// >> or delete it, and these differ in effect: after >> the lesson steps already in the file are
// still there.
const std::string kTrainingObjectives = "data/t1/qrdr/aipath/default/objectives.qrd";

// Replaces a database's animation file with one made from a recipe (printf's form).
std::string remakeOf(const std::string& db, const std::string& recipe) {
  // Two shell steps: printf writes the recipe to r.anim, then animgen builds the database's
  // anim.qbd from it. The recipe is printf's format and stands in single quotes, so it must hold
  // neither a single quote nor a bare percent sign. Nothing of the old archive is meant to stay:
  // an animation the recipe leaves out is gone, and the rows for a missing crater or clutter
  // animation rest on that.
  return "printf '" + recipe + "' > r.anim && '" + std::string(TROV_BIN_DIR) + "/animgen' game/qbd/" + db +
         "/anim.qbd r.anim";
}
// The form for c1, the database whose animation file the walker rows replace.
std::string remake(const std::string& recipe) { return remakeOf("c1", recipe); }
// The training ground's lesson starts, with lesson 2's as given.
std::string lessons(const std::string& second) {
  // Starts from kNamed, then adds lessons 1, 3 and 4, which differ only in their end time: for "3"
  // the entry is start_training_m3 with radar_up at 0 and the end at 3. The caller's text comes
  // last. An empty one leaves lesson 2 out, one with radar_up and an end at 1 repeats lesson 1
  // under another name, and one with radar_down and the same end differs from it in the sound.
  std::string r = kNamed;
  for (const char* l : {"1", "3", "4"})
    r += std::string("anim start_training_m") + l + "\\n  at 0 sound radar_up none\\n  at " + l + " end\\n";
  return remakeOf("t1", r + second);
}

// The staged walker and battle content: a copy of the staged archives,
// definition files, motions and battle records with one fault each.
TEST(DataLinter, EachFaultOfTheWalkerContentIsFound) {
  // The command "true" changes nothing. Skin names are a base and a suffix: MSG_SKIN_3 (_dark)
  // makes zirrik_hull_dark, which the archive lacks. The limit of 19 characters is met twice:
  // brenmoor_hull_s2_repainted has 13 + 13 = 26, and skitterling_enemy_01 has 20, one too many. In
  // the unsorted archive, seek=65 is the second letter of the second name, so rb becomes r0, which
  // sorts before ra. The two key-map rows are a pair: an empty KEYS list fails, one with a FIRE
  // key passes.
  expectStagedFaults({
      // The copy as made passes: each fault below is the only one.
      {"untouched copy", "true", "", "", "", ""},
      {"skin texture missing", "", "dfn_kestrune.qrd", "kestrune_limb", "kestrune_limp",
       "trovs/dfn_kestrune.qrd: the skin texture kestrune_limp is not in qbd/trovtexS.qbd"},
      {"derived skin missing", "", "dfn_zirrik.qrd", "MSG_SKIN_3 (_s3)", "MSG_SKIN_3 (_dark)",
       "the skin texture zirrik_hull_dark is not in qbd/trovtex.qbd"},
      // The team liveries the multiplayer teams pick by number.
      {"team skin missing", "", "dfn_kestrune.qrd", "  MSG_SKIN_8 (_s8)\n", "",
       "trovs/dfn_kestrune.qrd: no skin 8 (MSG_SKIN_8)"},
      {"team skin out of its place", "", "dfn_zirrik.qrd", "MSG_SKIN_1 (", "MSG_SKIN_9 (",
       "trovs/dfn_zirrik.qrd: skin 1 is MSG_SKIN_9, not MSG_SKIN_1"},
      {"skin texture name too long", "", "dfn_brenmoor.qrd", "MSG_SKIN_2 (_s2)", "MSG_SKIN_2 (_s2_repainted)",
       "the skin texture brenmoor_hull_s2_repainted is longer than 19 characters"},
      // The field base's model and its arms' script.
      {"field base model missing", "rm game/qbd/mobilehq.qbd", "", "", "", "qbd/mobilehq.qbd: missing"},
      {"field base model not a scene", "echo junk > game/qbd/mobilehq.qbd", "", "", "",
       "qbd/mobilehq.qbd: not a readable scene archive"},
      {"field base arms' script missing", "rm data/common/trovs/animations/mobilehq.qan", "", "", "",
       "animations/mobilehq.qan: missing"},
      {"field base arms' script without an arm",
       "sed -i 's/Object arm03 /Object arm3 /' data/common/trovs/animations/mobilehq.qan", "", "", "",
       "animations/mobilehq.qan: does not move arm03"},
      {"definition with an integer where a float is read", "", "dfn_zirrik.qrd", "(part torso radius 0.5",
       "(part torso RADIUS 1", "the value of RADIUS is read as a float"},
      {"skin archives differ", "cp game/qbd/c1/texture.qbd game/qbd/trovtex.qbd", "", "", "",
       "qbd/trovtexS.qbd and qbd/trovtex.qbd do not hold the same skins"},
      // The walkers' models wear what the skins repaint, found in both archives.
      {"walker texture in one skin archive only",
       "grep -v '^#' '" + std::string(TROV_BIN_DIR) + "/../catalogue/chassis.txt' | head -1 > c.txt && '" +
           std::string(TROV_BIN_DIR) + "/texgen' skins c.txt game/qbd/trovtex.qbd",
       "", "", "", "qbd/trovlib.qbd: the walkers' texture kestrune_hull is not in qbd/trovtex.qbd"},
      {"walkers wearing another chassis's skin",
       "'" + std::string(TROV_BIN_DIR) + "/trovgen' zzwalker w.qbd w.txt && '" + std::string(TROV_BIN_DIR) +
           "/qnodelib' w.qbd game/qbd/trovlib.qbd",
       "", "", "", "qbd/trovlib.qbd: the walkers' texture zzwalker_limb is not in qbd/trovtexS.qbd"},
      {"walkers wearing no skin", "printf 'junk' > m.bin && '" + std::string(TROV_BIN_DIR) +
           "/qbdtool' create game/qbd/trovlib.qbd materials=m.bin", "", "", "",
       "qbd/trovlib.qbd: no readable material table"},
      {"terrain texture not a power of two", "'" + std::string(TROV_BIN_DIR) + "/qimgtool' archive game/qbd/c1/texture.qbd odd.ppm",
       "", "", "", "qbd/c1/texture.qbd: odd: 24x16 is not a power of two from 8 to 256"},
      {"terrain archive missing", "rm game/qbd/c1/texture.qbd", "", "", "", "qbd/c1/texture.qbd: missing"},
      // The archive tool folds and sorts names: these faults are patched in
      // (the first entry's name at byte 24, the second's at 64).
      {"terrain texture name in upper case", "'" + std::string(TROV_BIN_DIR) + "/qimgtool' archive game/qbd/c1/texture.qbd rock=sq.ppm && printf R | dd of=game/qbd/c1/texture.qbd bs=1 seek=24 conv=notrunc status=none", "", "", "",
       "qbd/c1/texture.qbd: Rock: upper case in a texture name"},
      {"terrain texture name with an extension", "'" + std::string(TROV_BIN_DIR) + "/qimgtool' archive game/qbd/c1/texture.qbd rock.tga=sq.ppm", "", "", "",
       "qbd/c1/texture.qbd: rock.tga: a texture name with an extension"},
      {"terrain texture names unsorted", "'" + std::string(TROV_BIN_DIR) + "/qimgtool' archive game/qbd/c1/texture.qbd ra=sq.ppm rb=sq.ppm && printf 0 | dd of=game/qbd/c1/texture.qbd bs=1 seek=65 conv=notrunc status=none", "", "", "",
       "qbd/c1/texture.qbd: r0: names not sorted"},
      {"key map without keys", "mkdir game/keys && printf '(\\n\\tKEYS (\\n\\t)\\n)\\n' > game/keys/Bare.qrd", "", "", "",
       "keys/Bare.qrd: no key in KEYS: every command would be unbound"},
      {"key map with keys", "mkdir game/keys && printf '(\\n\\tKEYS (\\n\\t\\t(FIRE (key 32))\\n\\t)\\n)\\n' > game/keys/Set.qrd",
       "", "", "", ""},
      {"no definitions", "rm -r data/common/qrdr/trovs/*", "", "", "", "no definition files"},
      {"database script missing", "rm game/c1.gs", "", "", "", "c1.gs is missing or does not read qbd\\c1\\c1.qbd"},
      {"additive script missing", "rm game/support/additive.gw", "", "", "", "support/additive.gw is missing"},
      {"scene archive missing", "rm game/qbd/c1/c1.qbd", "", "", "", "qbd/c1/c1.qbd is missing"},
      {"model library missing", "rm game/qbd/trovlib.qbd", "", "", "", "qbd/trovlib.qbd: missing or damaged"},
      {"motion missing", "rm data/common/trovs/animations/kestrune_run.qan", "", "", "",
       "animations/kestrune_run.qan: missing"},
      {"motion without a foot", "sed -i 's/Object lfoot /Object lfooot /' data/common/trovs/animations/zirrik_walk.qan",
       "", "", "", "animations/zirrik_walk.qan: does not move lfoot"},
      {"player record not first", "sed -i 's/^  player (/  pilot (/' " + kAiv, "", "", "",
       "records 0 and 1 are not player and stealth"},
      {"two top-level lists", "echo '(extra)' >> " + kAiv, "", "", "", "aiv.qrd: is not exactly one top-level list"},
      {"enemy kept on its net", "sed -i '0,/params (900.0 1 /s//params (900.0 0 /' " + kAiv, "", "", "",
       "may leave its net"},
      {"record name too long", "sed -i 's/skitterling_e1 /skitterling_enemy_01 /' " + kAiv, "", "", "",
       "record skitterling_enemy_01: the name is longer than 19 characters"},
      {"net missing", "rm data/c1/qrdr/aipath/ia1/net_10.qrd", "", "", "", "aipath/ia1/net_10.qrd: missing"},
      {"a net in two lists", "echo '(extra)' >> data/c1/qrdr/aipath/ia1/net_11.qrd", "", "", "",
       "aipath/ia1/net_11.qrd: is not exactly one top-level list"},
      {"net of another version", "sed -i 's/version ( 106 )/version ( 105 )/' data/c1/qrdr/aipath/ia1/net_11.qrd",
       "", "", "", "aipath/ia1/net_11.qrd: version is not 106"},
      // The other operations and missions.
      {"another operation's script missing", "rm game/c4.gs", "", "", "", "c4.gs is missing or does not read qbd\\c4\\c4.qbd"},
      {"another operation's scene missing", "rm game/qbd/c2/c2.qbd", "", "", "", "qbd/c2/c2.qbd is missing"},
      {"another operation's terrain missing", "rm game/qbd/c3/texture.qbd", "", "", "", "qbd/c3/texture.qbd: missing"},
      {"a scenario without its mission folder", "rm -r data/c2/qrdr/aipath/ia2", "", "", "",
       "operation c2, ia2: no folder ..\\data\\c2\\qrdr\\aipath\\ia2"},
      {"a defence's records in two lists", "echo '(extra)' >> data/c3/qrdr/aipath/ia3/aiv.qrd", "", "", "",
       "c3/aipath/ia3/aiv.qrd: is not exactly one top-level list"},
      {"an attack's enemy kept on its net", "sed -i '0,/params (900.0 1 /s//params (900.0 0 /' data/c4/qrdr/aipath/ia2/aiv.qrd",
       "", "", "", "c4/aipath/ia2/aiv.qrd: record"},
      {"an attack's net missing", "rm data/c2/qrdr/aipath/ia2/net_12.qrd", "", "", "", "c2/aipath/ia2/net_12.qrd: missing"},
      {"objectives without a primary group",
       "printf 'ia2 (\\n  secondary ( destroy_entity ( \"x\" ) )\\n)\\n' > data/c3/qrdr/aipath/ia2/objectives.qrd",
       "", "", "", "ia2: no primary objectives"},
      {"an objective naming no record",
       "printf 'ia3 (\\n  primary ( destroy_entity ( \"ghost_e9\" ) )\\n)\\n' > data/c4/qrdr/aipath/ia3/objectives.qrd",
       "", "", "", "ia3: destroy_entity names ghost_e9, no record of aiv.qrd"},
      // The campaign's missions: each one's folder, records, objectives and squad.
      {"a campaign mission without its folder", "rm -r data/c3/qrdr/aipath/m7", "", "", "",
       "campaign mission m7: no folder ..\\data\\c3\\qrdr\\aipath\\m7"},
      {"a campaign mission's records in two lists", "echo '(extra)' >> data/c2/qrdr/aipath/m8/aiv.qrd", "", "", "",
       "c2/aipath/m8/aiv.qrd: is not exactly one top-level list"},
      {"a campaign enemy kept on its net",
       "sed -i 's/ 2 params (900.0 1 / 2 params (900.0 0 /' data/c1/qrdr/aipath/m5/aiv.qrd", "", "", "",
       "c1/aipath/m5/aiv.qrd: record"},
      {"a campaign mission without its final group",
       "sed -i '/final (/d' data/c4/qrdr/aipath/m10/objectives.qrd", "", "", "", "m10: no final group"},
      {"a campaign mission without a squad", "sed -i 's/can_configure 1/can_configure 0/' data/c1/qrdr/aipath/m2/aiv.qrd",
       "", "", "", "m2: no squad record"},
      {"a leftover mission file in an operation's folder", "cp data/c1/qrdr/aipath/m1/aiv.qrd data/c1/qrdr/aiv.qrd",
       "", "", "", "data/c1/qrdr/aiv.qrd: a leftover that every mission of c1 reads instead of its own"},
      {"a mission file in an operation's reader archive",
       "'" + std::string(TROV_BIN_DIR) + "/qbdtool' create game/qbd/c2/reader.qbd objectives.qrd=data/c2/qrdr/aipath/m3/objectives.qrd",
       "", "", "", "qbd/c2/reader.qbd: holds objectives.qrd"},
      {"the saved games' folder not writable", "mkdir -p game/pilots/games && chmod a-w game/pilots/games", "", "", "",
       "pilots/games is not writable"},
      {"a campaign objective with a message taking inserts",
       "sed -i 's/MSG_OBJ_0xA00/MSG_OBJ_COMPLETED/' data/c1/qrdr/aipath/m1/objectives.qrd", "", "", "",
       "m1: MSG_OBJ_COMPLETED takes inserts"},
      {"a jumping mission's squad without jump jets",
       "sed -i '/_sq1/s/ p10 (1.0 1)//; /_sq1/s/p12 (lanterjack /p12 (kestrune /' data/c1/qrdr/aipath/m5/aiv.qrd",
       "", "", "", "m5: record lanterjack_sq1: its configuration carries no jump jets"},
      {"a starting walker's first configuration without jump jets",
       "sed -i '0,/(jjets ltorso) (jjets rtorso)/s///' data/common/qrdr/trovs/dfn_pellquill.qrd", "", "", "",
       "trovs/dfn_pellquill.qrd: the campaign's lance starts on its first configuration, which carries no jump jets"},
      {"a campaign mission without valves", "rm data/c2/qrdr/aipath/m3/valves.qrd", "", "", "",
       "c2/aipath/m3/valves.qrd: missing"},
      // The multiplayer maps.
      {"a map without a player's spawn record", "sed -i '/^  remote_17 (/d' data/c2/qrdr/aipath/mp1/aiv.qrd", "", "",
       "", "c2/aipath/mp1/aiv.qrd: no record remote_17: a player who spawns there gets no in-mission protocol"},
      {"a spawn record off the map", "sed -i 's/^  remote_30 (0 ([0-9.]*/  remote_30 (0 (4096.0/' data/c3/qrdr/aipath/mp2/aiv.qrd",
       "", "", "", "c3/aipath/mp2/aiv.qrd: remote_30: stands outside the map"},
      {"a map without its folder", "rm -r data/c4/qrdr/aipath/mp2", "", "", "",
       "operation c4, mp2: no folder ..\\data\\c4\\qrdr\\aipath\\mp2"},
      {"a map's records in two lists", "echo '(extra)' >> data/c1/qrdr/aipath/mp1/aiv.qrd", "", "", "",
       "c1/aipath/mp1/aiv.qrd: is not exactly one top-level list"},
      {"a map without its primary objective", "printf 'mp2 ( secondary ( time_limit (10) ) )\\n' > data/c1/qrdr/aipath/mp2/objectives.qrd",
       "", "", "", "mp2: no primary objectives"},
      {"animation file missing", "rm game/qbd/c1/anim.qbd", "", "", "", "qbd/c1/anim.qbd: refused, no animation would load"},
      {"animation file of another version",
       "printf '\\063' | dd of=game/qbd/c1/anim.qbd bs=1 seek=4 conv=notrunc status=none", "", "", "",
       "qbd/c1/anim.qbd: refused, no animation would load"},
      {"script without its animation file", "sed -i '/AnimSetQBDFile/d' game/c1.gs", "", "", "",
       "c1.gs does not name its animation file qbd\\c1\\anim.qbd"},
      {"animation naming an unknown sound", remake(kNamed + "anim a\\n  at 0 sound no_such\\n"),
       "", "", "", "animation a: no sound no_such in sounds.qrd"},
      {"animation naming an unknown effect", remake(kNamed + "anim a\\n  at 0 effect fx_none\\n"),
       "", "", "", "animation a: no effect fx_none in effects.qrd"},
      {"clutter animation missing", remake("anim crater_blast\\n  at 0 end\\nanim crater_dust\\n  at 0 end\\n"),
       "", "", "", "templates.qrd: the animation clutter_rock_break is not in qbd/c1/anim.qbd"},
      {"crater animation missing",
       remake("anim crater_blast\\n  at 0 end\\nanim clutter_rock_break\\n  at 0 end\\n"), "", "", "",
       "declient.qrd: the animation crater_dust is not in qbd/c1/anim.qbd"},
      {"walker without its lance-slot icons", "cp data/common/qrdr/trovs/dfn_zirrik.qrd data/common/qrdr/trovs/dfn_quellmoth.qrd",
       "", "", "", "lance slot icon: the image icon_quellmoth_yellow is not in qbd/image.qbd"},
      // The standalone missions the list offers.
      {"no standalone archive", "rm game/qbd/c1/readersa1.qbd", "", "", "", "no standalone mission archive"},
      {"standalone archive in folder 5", "mkdir game/qbd/c5 && cp game/qbd/c1/readersa1.qbd game/qbd/c5/readersa2.qbd",
       "", "", "", "qbd/c5/readersa2.qbd: a standalone archive outside c1-c4"},
      {"standalone archive without a title",
       "printf 'order 1\\n' > s.qrd && '" + std::string(TROV_BIN_DIR) + "/qrdrc' compile s.qrd c.qrd && '" +
           std::string(TROV_BIN_DIR) + "/qbdtool' create game/qbd/c1/readersa1.qbd sainfo.qrd=c.qrd",
       "", "", "", "qbd/c1/readersa1.qbd: sainfo.qrd has no db_name"},
      {"standalone archive not an archive", "echo junk > game/qbd/c1/readersa1.qbd", "", "", "",
       "no readable sainfo.qrd"},
      {"standalone AI folder missing", "rm -r data/c1/qrdr/aipath/sa1", "", "", "", "no vehicle records"},
      {"loose copy of another archived file",
       "printf 'sa1 (\\n  primary ( )\\n)\\n' > data/c1/qrdr/aipath/sa1/objectives.qrd && '" +
           std::string(TROV_BIN_DIR) + "/qbdtool' extract game/qbd/c1/readersa1.qbd sa && '" + std::string(TROV_BIN_DIR) +
           "/qrdrc' compile data/c1/qrdr/aipath/sa1/objectives.qrd sa/objectives.qrd && '" + std::string(TROV_BIN_DIR) +
           "/qbdtool' create game/qbd/c1/readersa1.qbd sa/sainfo.qrd sa/objectives.qrd",
       "", "", "", "aipath/sa1/objectives.qrd: a loose copy"},
      {"loose sainfo.qrd", "echo 'db_name \"X\"' > data/c1/qrdr/aipath/sa1/sainfo.qrd", "", "", "",
       "aipath/sa1/sainfo.qrd: a loose copy"},
  });
}

// The missions' fixed objects against the operation's scene and animation
// file: each fault leaves a turret, target or base without what makes it
// work, with nothing said by the game.
const std::string kDefended = "data/c1/qrdr/aipath/m5/";
// A multiplayer map, where base targets and stations belong. kDefended is a campaign mission,
// where the same mpoption entry is itself the fault, so the two are not interchangeable.
const std::string kRound = "data/c2/qrdr/aipath/mp1/";

// All rows here use commands, since mission files lie outside the folder the text edit reaches.
// Where sed is given 0,/pattern/ it changes the first match only, and the empty s/// uses that
// same pattern again: one station loses its name or its fixed flag, the others keep theirs, and
// the message can be expected to name node_00.
TEST(DataLinter, EachFaultOfTheMissionsFixedObjectsIsFound) {
  // A target has to agree in three places: the record's name, a node of the scene and an animation
  // on that node. Renaming the record to powerhouse_09 breaks the first link, renaming
  // powerhouse_01_destroy to powerhouse_01_wreck the second, and dropping destroy_anim leaves no
  // animation to look for. In the last row mfb_station01 and mfb_station0X both have 13
  // characters, so the archive keeps its size and every offset in it still holds.
  expectStagedFaults({
      {"target naming no node", "sed -i 's/powerhouse_01 (/powerhouse_09 (/' " + kDefended + "targets.qrd", "", "",
       "", "m5/targets.qrd: record powerhouse_09: no node of the scene qbd/c1/c1.qbd matches it"},
      {"target without its animation on the node",
       "sed -i 's/\"powerhouse_01_destroy\"/\"powerhouse_01_wreck\"/' " + kDefended + "targets.qrd", "", "", "",
       "m5/targets.qrd: record powerhouse_01: no animation powerhouse_01_wreck... of qbd/c1/anim.qbd on node powerhouse_01"},
      {"target without a destroy animation", "sed -i 's/ destroy_anim \"powerhouse_01_destroy\"//' " + kDefended + "targets.qrd",
       "", "", "", "record powerhouse_01: no destroy_anim: its target is built inert"},
      {"trap naming no node", "printf '(\\n  gate ( destroy_anim \"gate_fall\" )\\n)\\n' > " + kDefended + "traps.qrd", "",
       "", "", "m5/traps.qrd: record gate: no node of the scene qbd/c1/c1.qbd matches it"},
      {"turret prefix matching no turret", "sed -i 's/  turret_ (/  gunpost_ (/' " + kDefended + "aiTurrets.qrd", "", "",
       "", "m5/aiTurrets.qrd: TURRET gunpost_: no node of the scene qbd/c1/c1.qbd begins with it"},
      {"turret part missing", "sed -i 's/\"fp2\"/\"fp3\"/' " + kDefended + "aiTurrets.qrd", "", "", "",
       "TURRET turret_: turret_01 has no part fp3"},
      {"turrets' destroy animation missing", "sed -i 's/\"turret_destroy\"/\"turret_wreck\"/' " + kDefended + "aiTurrets.qrd",
       "", "", "", "GENERIC_DESTROY_ANIM turret_wreck: no such animation in qbd/c1/anim.qbd"},
      {"turret weapon missing", "sed -i 's/\"SRM4\"/\"SRM9\"/' " + kDefended + "aiTurrets.qrd", "", "", "",
       "TURRET turret_: no weapon type SRM9 in weapons.qrd"},
      {"base target of a side missing", "sed -i 's/ mpoption 2//' " + kRound + "targets.qrd", "", "", "",
       "c2/aipath/mp1/targets.qrd: no base target of side 2 (mpoption 2)"},
      {"base targets missing", "rm " + kRound + "targets.qrd", "", "", "", "c2/aipath/mp1/targets.qrd: missing"},
      {"base target in a campaign mission", "sed -i 's/ health 300.0/ mpoption 1 health 300.0/' " + kDefended + "targets.qrd",
       "", "", "", "record powerhouse_01: a base target outside a multiplayer map is built inert"},
      {"station network missing", "rm " + kRound + "net_90.qrd", "", "", "",
       "c2/aipath/mp1/: no field-base station network"},
      {"station without a name", "sed -i '0,/name ( \"mfb_pad_west\" )/s///' " + kRound + "net_90.qrd", "", "", "",
       "c2/aipath/mp1/net_90.qrd: node_00: a station without a name"},
      {"station not a fixed bay", "sed -i '0,/fixed ( 1 )/s///' " + kRound + "net_90.qrd", "", "", "",
       "c2/aipath/mp1/net_90.qrd: node_00: a station that is not a fixed bay"},
      // The archive holds names as written; one letter changed keeps its size.
      {"station template missing", "sed -i 's/mfb_station01/mfb_station0X/' game/qbd/c2/c2.qbd", "", "", "",
       "the scene qbd/c2/c2.qbd has no station template mfb_station01"},
  });
}

// The training ground, the lab's floor and the developers' grounds in a copy
// of the staged tree with one fault each.
TEST(DataLinter, EachFaultOfTheOtherDatabasesIsFound) {
  // The objectives rows fix an order of reading: default hides default_set, and default_set hides
  // default1. A default1 alone therefore passes, while the same text added with >> behind the
  // steps is reported as never read. For lesson starts, radar_up with an end at 1 equals lesson 1
  // and must fail; with radar_down in its place the same recipe must pass. The step row misspells
  // the first User_Command, after which step 1 has no objective left.
  expectStagedFaults({
      {"training script missing", "rm game/t1.gs", "", "", "", "t1.gs is missing or does not read qbd\\t1\\t1.qbd"},
      {"lab scene missing", "rm game/qbd/lab/lab.qbd", "", "", "", "qbd/lab/lab.qbd is missing"},
      {"developers' terrain missing", "rm game/qbd/dev2/texture.qbd", "", "", "", "qbd/dev2/texture.qbd: missing"},
      {"developers' animation file damaged", "echo junk > game/qbd/dev1/anim.qbd", "", "", "",
       "qbd/dev1/anim.qbd: refused, no animation would load"},
      {"lesson start missing", lessons(""), "", "", "",
       "qbd/t1/anim.qbd: no animation start_training_m2: lesson 2 would start as the others do"},
      {"two lessons starting alike", lessons("anim start_training_m2\\n  at 0 sound radar_up none\\n  at 1 end\\n"),
       "", "", "", "start_training_m2 is the same as start_training_m1: the two lessons would start alike"},
      {"lessons each their own", lessons("anim start_training_m2\\n  at 0 sound radar_down none\\n  at 1 end\\n"),
       "", "", "", ""},
      {"training mission missing", "rm -r data/t1/qrdr/aipath/default", "", "", "", "t1/aipath/default: missing"},
      {"lesson objectives missing", "rm " + kTrainingObjectives, "", "", "",
       "t1/aipath/default/objectives.qrd: missing: every lesson would run without objectives"},
      {"lesson objectives empty", "printf 'default (\\n  desc (\\\"x\\\")\\n)\\n' > " + kTrainingObjectives, "", "", "",
       "no objectives under default, default_set or default1"},
      {"numbered lesson sets", "printf 'default1 (\\n  primary ( time_limit (2.0) )\\n)\\n' > " + kTrainingObjectives,
       "", "", "", ""},
      {"numbered sets behind the steps", "printf 'default1 (\\n  primary ( time_limit (2.0) )\\n)\\n' >> " + kTrainingObjectives,
       "", "", "", "default1 is never read: default_set gives the lesson's steps"},
      {"steps behind plain objectives",
       "printf 'default (\\n  primary ( time_limit (2.0) )\\n)\\ndefault_set (\\n  (primary ( time_limit (3.0) ))\\n)\\n' > " +
           kTrainingObjectives,
       "", "", "", "default_set is never read: default gives the lesson's objectives"},
      {"a step without objectives", "sed -i '0,/User_Command/s//Usr_Command/' " + kTrainingObjectives, "", "", "",
       "default_set: step 1 gives no objectives and is skipped"},
      {"free game's records in two lists", "echo '(extra)' >> data/dev1/qrdr/aipath/default/aiv.qrd", "", "", "",
       "dev1/aipath/default/aiv.qrd: is not exactly one top-level list"},
      {"free game never won", "printf 'default (\\n  secondary ( time_limit (2.0) )\\n)\\n' > data/dev2/qrdr/aipath/default/objectives.qrd",
       "", "", "", "default: no primary objectives"},
  });
}

// A scene archive rewritten with one node renamed or one ground cell's
// surface flag cleared: the database would load a half-built world (null
// wrappers) or let vehicles fall through.
TEST(DataLinter, EachFaultOfASceneArchiveIsFound) {
  // Renaming a node keeps the scene whole and readable, so the name that cannot be found is its
  // one fault. The two ground rows clear one flag each, on different cells: a check that looked at
  // just one of the flags, or at the first cell alone, would miss one of them.
  const struct {
    const char* label;
    // Serves as folder and as file name: "c2" leads to game/qbd/c2/c2.qbd.
    const char* db;
    // The name before the edit, looked up in the loaded scene. It has no use when edit is null.
    const char* node;
    // A plain function pointer; the lambdas in the table convert to it because they capture
    // nothing. An edit must therefore get all it needs from the node. Null means the archive is
    // replaced by text that is no scene.
    void (*edit)(gwNode*);
    // Every row here has to fail: an empty phrase has no special meaning in this test, unlike in
    // the other tables.
    const char* expected;
  } cases[] = {
      {"camera renamed", "c2", "camera1", [](gwNode* n) { gwNodeSetName(n, "camera9"); }, "qbd/c2/c2.qbd: no node camera1"},
      {"world renamed", "c2", "world1", [](gwNode* n) { gwNodeSetName(n, "world9"); }, "qbd/c2/c2.qbd: no node world1"},
      {"sun renamed", "c2", "sunlight", [](gwNode* n) { gwNodeSetName(n, "moonlight"); }, "qbd/c2/c2.qbd: no node sunlight"},
      {"ground without altitude", "c2", "ground_03_04", [](gwNode* n) { gwNodeSetAltitudeSurface(n, 0); },
       "qbd/c2/c2.qbd: ground_03_04: not an active altitude and intersect surface"},
      {"ground without intersection", "c2", "ground_00_00", [](gwNode* n) { gwNodeSetIntersectSurface(n, 0); },
       "qbd/c2/c2.qbd: ground_00_00: not an active altitude and intersect surface"},
      {"not a scene archive", "c2", "", nullptr, "qbd/c2/c2.qbd: not a readable scene archive"},
      {"training ground without its window", "t1", "window1", [](gwNode* n) { gwNodeSetName(n, "window9"); },
       "qbd/t1/t1.qbd: no node window1"},
      {"lab floor without its display", "lab", "display", [](gwNode* n) { gwNodeSetName(n, "screen"); },
       "qbd/lab/lab.qbd: no node display"},
      {"developers' ground without its camera", "dev2", "camera1", [](gwNode* n) { gwNodeSetName(n, "camera2"); },
       "qbd/dev2/dev2.qbd: no node camera1"},
  };
  // Separate from expectStagedFaults because the change is made through the engine's own calls,
  // not by a shell command or a text edit.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    trovtest::TempDir dir;
    copyStagedTree(dir);
    const std::string archive = std::string("game/qbd/") + c.db + "/" + c.db + ".qbd";
    // The engine gets the full path, while dir.write below takes the one relative to the temporary
    // folder.
    const std::string path = (dir.path() / archive).string();
    // The row without an edit needs no engine: it only has to leave a file that cannot be read as
    // a scene.
    if (!c.edit) {
      dir.write(archive, "not a scene\n");
    } else {
      // Has to be started before the archive is read. It belongs to this block and is destroyed at
      // its end, so it no longer exists when the linter runs on the rewritten file.
      datagen::SceneEngine engine;
      ASSERT_TRUE(engine.started);
      // Both archive calls give 0 for success, here and at the write below.
      ASSERT_EQ(gClsReadArchive(path.c_str()), 0);
      gwNode* n = gwListFindByName(kGwListAll, c.node);
      // Keeps a null pointer from reaching the edit when the staged scene has no node of that
      // name.
      ASSERT_NE(n, nullptr);
      c.edit(n);
      // Written over the file it was read from, so the linter finds the change where it looks for
      // the database's scene. If this step failed unnoticed, the old archive could stay in place
      // and the row would blame the linter.
      ASSERT_EQ(gClsWriteArchive(path.c_str()), 0);
    }
    const trovtest::ToolRun r = lintStaged(dir);
    EXPECT_EQ(r.status, 1);
    // The phrase holds the archive's path as well as the node, so the same complaint about another
    // database does not count.
    EXPECT_NE(r.err.find(c.expected), std::string::npos) << r.err;
  }
}

// Tells two kinds of failure apart by status alone; the text of the message is not checked. A
// command line that cannot be understood gives 2, one that is well formed but leads to nothing on
// disk gives 1.
TEST(DataLinter, BadArguments) {
  trovtest::TempDir dir;
  // The data folder is required: there is no default to fall back on.
  EXPECT_EQ(trovtest::runTool("qrdlint", "", dir).status, 2);
  EXPECT_EQ(trovtest::runTool("qrdlint", "--frob x", dir).status, 2);
  // Exactly one folder is taken. A second one is refused, not linted as well or ignored.
  EXPECT_EQ(trovtest::runTool("qrdlint", "a b", dir).status, 2);
  // From here on the form of the command line is right. The folder does not exist, which counts as
  // a failed check and not as misuse.
  EXPECT_EQ(trovtest::runTool("qrdlint", "nowhere", dir).status, 1);
  // The data folder is the real one, so the message file that cannot be found has to be what turns
  // the result into 1. If it were skipped in silence, no message name would be checked and the run
  // would look like a pass.
  EXPECT_EQ(trovtest::runTool("qrdlint", "--messages nowhere.inc '" + kData.string() + "'", dir).status, 1);
  // The same for the game tree: a wrong --game must not fall back to the run without archives,
  // which would pass on this data.
  EXPECT_EQ(trovtest::runTool("qrdlint", "--game nowhere '" + kData.string() + "'", dir).status, 1);
}

}  // namespace
