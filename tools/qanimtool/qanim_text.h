// The text description of an animation file, in the reader's format, and its
// conversion to and from the engine's definitions (qeff_anim_file.h). The
// animation writer and the tests share it.
//
//   VERSION 50                      ; optional; any other value is refused
//   STAMP 0                         ; scene time stamp (optional)
//   RECORDS 0                       ; number of skipped 84-byte records (optional)
//   ANIMATIONS (
//     ( NAME "door"  ROOT "Door"  IDENTITY 0  OBJECT "Door"
//       PATH ( ("Hall" 7) ("Door" 0) )        ; root path: name, identity word
//       FLAGS 32  STATE 0  TRIGGER 3  PRIORITY 2
//       RANGE (0.0 400.0)  STOPDELAY -1.0  HEALTH (100.0 100.0)  THRESHOLD 0.0
//       NODES ( ("Panel" 0 0) )               ; name, flags, parent entry
//       REFS ( ("Panel" 0 0) )                ; name, flags, parent reference
//       LIGHTS ("Lamp")  PUFFERS ()  SOUNDNODES ()  SOUNDS ("creak")  EFFECTS ("spark")
//       PREREQS ( (1 0 "other") (2 1 1 "Switch") )  ; kind optional name, or kind optional flags node
//       REQUIRED 0
//       CHILDREN ( ("slot" "child" 1) )       ; slot name, child animation, stop with parent
//       RESET ( events )  DAMAGE ( events )
//       SEQUENCES ( (NAME "open" INITIAL 0 EVENTS ( events )) )
//     ) )
//   TRACKS ( (CURVE 0 A "first" B "second" KEYS (1 0.0 2.0 ...)) )  ; keys: ints 32-bit, floats 32-bit
//   TEXTS ("MSG_DOOR_OPEN")
//
// Node entries, references, lights, puffers, sound nodes, sounds and effects
// are indexed from 1 as events see them: the placeholder entry 0 is added.
// An event is (CODE BASE TIME field...), each field (TYPE OFFSET value...)
// with TYPE u8, i16, i32 or f (values stored one after another from OFFSET),
// (s OFFSET WIDTH "text") for a name, or (size N) for a record longer than
// its code's arguments. Offsets count from the record's start; the head
// (code, time base, size, time) is written by the tool.
#pragma once

#include <string>

#include "qeff_anim_file.h"

struct QRdrNode;

// Builds the definitions from a parsed description; false with the reason.
bool qAnimFromTree(QRdrNode* root, QAnimFileImage* out, std::string* why);
// Parses and builds; false with the reason.
bool qAnimFromText(const std::string& text, QAnimFileImage* out, std::string* why);
// The description of a file image; events are written as raw bytes, so a
// description read back writes the same file.
std::string qAnimToText(const QAnimFileImage& image);
