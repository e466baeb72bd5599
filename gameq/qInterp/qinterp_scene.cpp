// The scene command table of the interpreter: words that create and set up
// nodes, cameras, worlds, windows, lights, sequences and models, build models
// polygon by polygon, set renderer and model switches, and print diagnostics.
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "gcls.h"
#include "gcls_clutter.h"
#include "gmod.h"
#include "gmod_clip.h"
#include "gmod_idset.h"
#include "plat_files.h"
#include "qeff.h"
#include "qimg.h"
#include "qinterp_parse.h"
#include "qrdr.h"
#include "qrndr.h"
#include "qvid.h"

namespace {

// Pi / 180. Rows that multiply by it take degrees in the script and hand radians on, so
// "CameraSetFOV 90 60" passes about 1.571 and 1.047. The conversion is per row, not general:
// CameraSetRotate forwards its three numbers as written.
constexpr float kDegrees = 0.0174532925199f;

// How a row's word is compared, case by case. kExact wants the whole word. kBegins wants the table
// word as a prefix, so the row "Echo" also takes "EchoAll". kFirst looks at the first n characters
// alone, so "CameraSetRotate" with n = 12 compares "CameraSetRot" and also accepts
// "CameraSetRotation".
enum Match { kExact, kBegins, kFirst };

// One row of a command table. Tables are scanned from the top and the first row that matches runs,
// so a row's position is part of its meaning.
struct Command {
  // Must not be empty: DoSceneCommand picks the candidate rows of kTable by the first character of
  // this text.
  const char* word;
  Match match;
  // Read for kFirst alone; the other rows leave it 0. Characters of the table word past n are
  // never compared: "CountCameraNodes" with n = 14 is really the prefix "CountCameraNod".
  int n;  // characters compared for kFirst
  // A wrong count makes the row not match at all, rather than fail with a message. "MipBias" needs
  // 2, the command and one number; written alone it counts 1, the scan goes on, and the line ends
  // up counted as unhandled.
  int words;  // the exact word count it needs (command word included); 0 any
  // A plain function pointer, which the lambdas of the tables convert to because they capture
  // nothing. It receives the word as the script wrote it, not the table's spelling, so failure
  // messages show what was typed.
  void (*run)(CQInterp& in, const char* word);
};

// True when both the text and the word count fit the row. Nothing is consumed from the line here,
// so a failed match leaves the arguments untouched for the next row.
bool matches(const Command& c, const char* word, uint32_t wordCount) {
  bool ok = false;
  switch (c.match) {
    case kExact:
      ok = std::strcmp(word, c.word) == 0;
      break;
    case kBegins:
      // The length is the table word's. A shorter script word fails at its terminator: "Ech" does
      // not match "Echo".
      ok = std::strncmp(word, c.word, std::strlen(c.word)) == 0;
      break;
    case kFirst:
      ok = std::strncmp(word, c.word, static_cast<size_t>(c.n)) == 0;
      break;
  }
  // The text must already match before the count is looked at; the cast only brings the row's
  // signed count to the type of wordCount.
  return ok && (c.words == 0 || static_cast<uint32_t>(c.words) == wordCount);
}

// Arguments.
float F(CQInterp& in) { return in.NextFloatArg(0.0f); }
// Each call of F, I, B or S takes the next argument of the line, so the calls must happen in
// script order. C++ does not fix the order in which function arguments are evaluated, which is why
// rows with several values read them into locals first, or into a braced list, which is evaluated
// left to right. Two reads inside one call's parentheses could swap x and y.
int I(CQInterp& in) { return in.NextIntArg(0); }
int B(CQInterp& in) { return in.NextBoolArg(0); }
// The next argument as a copy. A missing argument gives an empty string, because building a
// std::string from a null pointer is undefined. The pointer in S(in).c_str() lasts only to the end
// of the full expression, so rows that need the text again, for a message or a second call, keep
// the string in a local.
std::string S(CQInterp& in) {
  const char* a = in.NextArg();
  return a ? a : "";
}
// Looks up the node named by the next argument in the given list. A missing name gives null
// without a search, so the caller cannot tell it from a name that was not found. Some rows test
// the result; others pass it on to the setter as it is, null included.
gwNode* named(CQInterp& in, int list) {
  const std::string name = S(in);
  return name.empty() ? nullptr : gwListFindByName(list, name.c_str());
}
// Returns a reference, so rows both read and replace the current node through it. This selection
// is what links the lines of a script: "NewCamera Main" sets it, and a following "CameraSetFOV 60
// 45" acts on it.
gwNode*& cur(CQInterp& in) { return in.currentNode; }
// The model of the current node, or null without a node. It is not the same as in.currentModel,
// which keeps its value between lines: CycleTextureSetOn stores this result there, and the later
// CycleTexture lines work on the stored model even if the current node has changed since.
QModel3D* curModel(CQInterp& in) { return in.currentNode ? in.currentNode->model : nullptr; }

// A path a script names for writing, deleting or loading must stay inside
// the game's folders.
bool pathAllowed(CQInterp& in, const char* word, const std::string& path) {
  // An empty result from platPathResolve means refusal. The resolved path is used for this test
  // alone; the caller goes on with the path as the script wrote it. The empty path is refused
  // before resolving.
  if (!path.empty() && !platPathResolve(path.c_str()).empty()) return true;
  CQInterp::PrintFailure(&in, "%s %s FAILED: the path is outside the game's folders", word, path.c_str());
  return false;
}

// Shared end of the rows that create a node. The node has been made by the time this runs, and the
// name is the next argument; a line without one leaves the node with an empty name. Nothing here
// looks for a node that already bears the name, so running the same line twice creates two nodes.
void newNamed(CQInterp& in, gwNode* node) {
  const std::string name = S(in);
  // The new node replaces the selection at once, so the lines that follow set it up. The former
  // current node is merely deselected.
  cur(in) = node;
  gwNodeSetName(node, name.c_str());
}

// NodeSetOverride...Value: above 1 as given, else a fraction of 255.
int overrideValue(float f) { return static_cast<int>(f > 1.0f ? f : f * 255.0f); }

// Shared body of the light switches that report a missing current node; the setter comes in as a
// pointer and its return value is dropped. The other light rows pass the current node on without
// this test.
void lightFlag(CQInterp& in, const char* word, int (*set)(gwNode*, int)) {
  const int b = B(in);
  if (!cur(in)) {
    CQInterp::PrintFailure(&in, "%s Failed: no current node", word);
    return;
  }
  set(cur(in), b);
}

// Hands the polygon collected in the scratch to its model. ModelPolygonBegin zeroes the counts,
// the Vertex and UV lines append, and this submits what has gathered. The counts are not cleared
// here, so a second ModelPolygonEnd without a Begin between them submits the same vertices again.
void polygonEnd(CQInterp& in) {
  InterpScratch* s = in.scratch;
  // The scratch material is a template edited by the Matl lines; the polygon gets the interned
  // material instead of a pointer to the template. The template is not reset here, so one set of
  // Matl lines can serve a whole run of polygons.
  s->interned = gModInternMaterial(&s->material);
  // The set lives in the scratch from one polygon to the next, so it has to be reset before it is
  // passed along with a new one.
  gModIdSetReset(&s->idSet);
  // gModAddPolygon takes arrays of coordinate lists and of materials; a script polygon has one of
  // each, hence the two arrays of length one.
  const QTexCoord* layers[1] = {s->uvs};
  QMaterial* materials[1] = {s->interned};
  // Among the scene commands ModelNew alone sets this model. With null the polygon is dropped
  // without a message. It also does not follow the current node: after "ModelNew hut Solid" and
  // then "FindNode tree", polygons still go to the model of hut.
  if (s->model)
    gModAddPolygon(s->model, s->vertexCount, s->vertices, nullptr, layers, s->morph, s->morphs, 1, materials, 0, 0, 0,
                   &s->idSet, nullptr);
}

// Turns a keyword into the number gwWorldSetFogState takes: "linear" gives 1, "exponential" 2,
// "off" 0.
void fogState(CQInterp& in, const char*) {
  // Tested before anything is read, so a line that CheckArgs turns down leaves the fog state as it
  // was.
  if (!in.CheckArgs(1, kGwClassWorld, cur(in))) return;
  const std::string w = S(in);
  // -1 stands for "no keyword matched"; it cannot be 0, since that is the state for "off".
  int state = -1;
  // Compares at most the first six characters, so "linearly" passes too, while "lin" and "Linear"
  // do not. Starting at position 0 is valid even for an empty string, which simply matches
  // nothing.
  if (w.compare(0, 6, "linear") == 0)
    state = 1;
  else if (w.compare(0, 11, "exponential") == 0)
    state = 2;
  else if (w.compare(0, 3, "off") == 0)
    state = 0;
  // The message goes to standard output and not through PrintFailure, so the line is not marked as
  // failed by it. The world keeps its former state.
  if (state < 0) {
    std::printf("Did not understand: %s\n", w.c_str());
    return;
  }
  gwWorldSetFogState(cur(in), state);
}

// Releases the node named on the line, which need not be the current one. The class decides which
// release function applies, and rc carries the outcome: 0 is success, anything else is reported
// and keeps the selection.
void freeNode(CQInterp& in, const char*) {
  const std::string name = S(in);
  gwNode* n = name.empty() ? nullptr : gwListFindByName(kGwListAll, name.c_str());
  // A missing or unknown name ends the command silently, so a script may free a node that was
  // never made.
  if (!n) return;
  int rc = 0;
  switch (n->classType) {
    // Cameras, windows and 3D objects share the general release; a world has its own below. Any
    // other class, kGwClassLOD for one, reaches the default and is not freed.
    case kGwClassCamera:
    case kGwClassWindow:
    case kGwClassObject3D:
      rc = gwNodeFree(n);
      break;
    case kGwClassWorld:
      rc = gwWorldFree(n);
      break;
    default:
      std::printf("Unrecognized node class = %d\n", static_cast<int>(n->classType));
      // Counts as an error, so the node's name is printed after its class number and the current
      // node stays selected, the node being still there.
      rc = 1;
      break;
  }
  // Prints the local copy of the name, because after a release call the node's own memory may no
  // longer be readable.
  if (rc != 0) std::printf("   Error freeing node %s\n", name.c_str());
  // Compares pointer values without reading through n, which may be gone by now. Without the
  // reset, the next line that acts on the current node would use a freed one.
  if (cur(in) == n && rc == 0) cur(in) = nullptr;
}

// Common body of Object3DSetScroll and Object3DSetScrollAlways, whose arguments are a switch and
// the u and v amounts.
void scroll(CQInterp& in, const char* word, bool always) {
  // All three arguments are read before the node is tested, since the failure message repeats
  // them.
  const int on = B(in);
  const float u = F(in), v = F(in);
  // Without a current node the plain form reports a failure, while the "always" form returns
  // quietly.
  if (!cur(in)) {
    if (!always)
      CQInterp::PrintFailure(&in, "%s %s %.1f %.1f Failed: current_node is NULL", word, on ? "ON" : "OFF",
                             static_cast<double>(u), static_cast<double>(v));
    return;
  }
  if (on)
    in.ScrollNode(cur(in), u, v, always);
  else
    in.StopScroll(cur(in));
}

// ---- the table, per first character in matching order ------------------------------

#define RUN [](CQInterp & in [[maybe_unused]], const char* w [[maybe_unused]])

// Order matters, as the first match wins. A row whose word begins with another kBegins row's word
// must stand above it: "CameraSetHorizonXZ" above "CameraSetHorizon", "TextureAdditiveTransparent"
// above "TextureAdd", "WorldPartitionMaxDECFeatureCount" above "WorldPartition". Swapped, the
// shorter row would take the longer word and run the wrong action. Where the shorter word is
// kExact, as "WorldSetFogRange" is beside its Near and Far forms, the order is free.
const Command kTable[] = {
    // A
    {"AddChild", kBegins, 0, 0, RUN {
       const std::string name = S(in);
       gwNode* child = name.empty() ? nullptr : gwListFindByName(kGwListAll, name.c_str());
       if (!cur(in))
         CQInterp::PrintFailure(&in, "%s %s FAILED because current node is NULL", w, name.c_str());
       else if (!child)
         CQInterp::PrintFailure(&in, "%s %s FAILED because node [%s] wasn't found", w, name.c_str(), name.c_str());
       else
         gwNodeAddChild(cur(in), child);
     }},
    {"AddClutterTemplates", kBegins, 0, 0, RUN {
       if (in.wordCount == 2) ClutterAddTemplate(S(in).c_str());
     }},
    {"AddEnhancerImage", kBegins, 0, 0, RUN { qImgGetTexture(S(in).c_str()); }},
    {"AnimSetQBDFile", kBegins, 0, 0, RUN { qEffAnimSetQbdFileName(S(in).c_str()); }},
    {"AnimSetDebugFrame", kBegins, 0, 0, RUN { qEffAnimSetFrameStamp(); }},
    // C
    {"CameraSetRotate", kFirst, 12, 0, RUN {
       const float x = F(in), y = F(in), z = F(in);
       gwCameraSetRotate(cur(in), x, y, z);
     }},
    {"CameraGetTranslate", kExact, 0, 0, RUN {
       if (!cur(in)) return;
       float x = 0, y = 0, z = 0;
       gwCameraGetTranslate(cur(in), &x, &y, &z);
       InterpPrint(&in, "%s --> ( %.2f %.2f %.2f )", cur(in)->name, static_cast<double>(x), static_cast<double>(y),
                   static_cast<double>(z));
     }},
    {"CameraSetActive", kBegins, 0, 0, RUN { gwCameraSetActive(cur(in), B(in)); }},
    {"CameraSetDynamicLOD", kBegins, 0, 0, RUN { gwCameraSetDynamicLOD(1, F(in)); }},
    {"CameraSetFOV", kBegins, 0, 0, RUN {
       const float h = F(in), v = F(in);
       gwCameraSetFOV(cur(in), h * kDegrees, v * kDegrees);
     }},
    {"CameraSetHorizonXZ", kBegins, 0, 0, RUN { gwCameraBindHorizonXZ(cur(in), named(in, kGwListAll)); }},
    {"CameraSetHorizon", kBegins, 0, 0, RUN { gwCameraBindHorizon(cur(in), named(in, kGwListAll)); }},
    {"CameraSetLODMultiplier", kBegins, 0, 0, RUN { gwCameraSetLODMultiplier(cur(in), F(in)); }},
    {"CameraSetNearFarClip", kBegins, 0, 0, RUN {
       const float n = F(in), f = F(in);
       gwCameraSetNearFarClip(cur(in), n, f);
     }},
    {"CameraSetNearClip", kExact, 0, 0, RUN {
       float n = 0, f = 0;
       gwCameraGetNearFarClip(cur(in), &n, &f);
       gwCameraSetNearFarClip(cur(in), F(in), f);
     }},
    {"CameraSetFarClip", kExact, 0, 0, RUN {
       float n = 0, f = 0;
       gwCameraGetNearFarClip(cur(in), &n, &f);
       gwCameraSetNearFarClip(cur(in), n, F(in));
     }},
    {"CameraSetObjectHSETest", kBegins, 0, 0, RUN { gwCameraSetObjectHSETest(B(in)); }},
    {"CameraSetWindow", kBegins, 0, 0, RUN { gwCameraSetWindow(cur(in), named(in, kGwListWindows)); }},
    {"CameraSetWorld", kBegins, 0, 0, RUN { gwCameraSetWorld(cur(in), named(in, kGwListWorlds)); }},
    {"CameraSetTranslate", kFirst, 15, 0, RUN {
       const float x = F(in), y = F(in), z = F(in);
       gwCameraSetTranslate(cur(in), x, y, z);
     }},
    {"CountCameraNodes", kFirst, 14, 0, RUN {
       InterpPrint(&in, "# of nodes in camera list = %d\n", gwListCount(kGwListCameras));
     }},
    {"CountUsedNodes", kBegins, 0, 0, RUN {
       InterpPrint(&in, "# of nodes in used list = %d\n", gwListCount(kGwListAll));
     }},
    {"CreateUniqueMaterials", kBegins, 0, 0, RUN {
       int recursive = 0, separate = 0;
       for (uint32_t i = 1; i < in.wordCount; ++i) {
         // Walks the words directly instead of through the argument cursor, so the two keywords
         // may stand in either order and in any letter case. The |= keeps a hit once found: in
         // "CreateUniqueMaterials Recursive polygon" the second word does not clear the first.
         // Other words are ignored.
         recursive |= strcasecmp(in.words[i], "recursive") == 0;
         separate |= strcasecmp(in.words[i], "polygon") == 0;
       }
       gwNodeMakeUniqueMaterials(cur(in), recursive, separate);
     }},
    {"CycleTextureSetLooping", kBegins, 0, 0, RUN {
       gModSetCycleLoop(in.currentModel, static_cast<uint32_t>(B(in)));
     }},
    {"CycleTextureSetMap", kBegins, 0, 0, RUN {
       gModAddCycleTexture(in.currentModel, qImgGetTexture(S(in).c_str()));
     }},
    {"CycleTextureSetOn", kBegins, 0, 0, RUN {
       const int frames = I(in);
       if (!cur(in)) return;
       in.currentModel = curModel(in);
       gModSetCycleTexture(in.currentModel, frames);
     }},
    {"CycleTextureSetSpeed", kBegins, 0, 0, RUN { gModSetCycleSpeed(in.currentModel, F(in)); }},
    {"ClearScreenBuffer", kBegins, 0, 0, RUN { qVidSetClearEnable(B(in)); }},
    // D
    {"DeleteChildFromDB", kBegins, 0, 0, RUN {
       gwNode* child = gwNodeFindSubNode(cur(in), S(in).c_str());
       if (cur(in) && child) {
         // Detached first, so that the parent is not left holding a pointer to a deleted node. The
         // DeleteChild row stops after this step and deletes nothing.
         gwNodeRemoveChild(cur(in), child);
         gwNodeDeleteTree(child);
       }
     }},
    {"DeleteChild", kBegins, 0, 0, RUN {
       gwNode* child = gwNodeFindSubNode(cur(in), S(in).c_str());
       if (cur(in) && child) gwNodeRemoveChild(cur(in), child);
     }},
    {"DeleteFile", kBegins, 0, 0, RUN {
       const std::string path = S(in);
       if (pathAllowed(in, w, path)) platDeleteFile(path.c_str());
     }},
    {"DeleteTree", kBegins, 0, 0, RUN {
       if (gwNode* n = named(in, kGwListAll)) {
         // Deselects the node when it is the one about to be deleted; otherwise the next line
         // would act on a stale pointer. A name that is not found skips both steps without a
         // message.
         if (cur(in) == n) cur(in) = nullptr;
         gwNodeDeleteTree(n);
       }
     }},
    {"DirectedLightFluctuate", kExact, 0, 2, RUN { gModLightFluctuateEnable(B(in)); }},
    {"DirectedLightFluctuatePeriod", kExact, 0, 2, RUN { gModLightFluctuateSetPeriod(F(in)); }},
    {"DirectedLightFluctuateWavelength", kExact, 0, 2, RUN { gModLightFluctuateSetWavelength(F(in)); }},
    {"DirectedLightFluctuateBaseAndAmp", kExact, 0, 3, RUN {
       const float base = F(in), amplitude = F(in);
       gModLightFluctuateSetBaseAndAmp(base, amplitude);
     }},
    {"DirectedLightFluctuateHeading", kExact, 0, 2, RUN { F(in); }},
    {"DisplayOrigin", kBegins, 0, 0, RUN {
       const int x = I(in), y = I(in);
       gwDisplaySetOrigin(cur(in), x, y);
     }},
    {"DisplayResolution", kBegins, 0, 0, RUN {
       const int x = I(in), y = I(in);
       gwDisplaySetResolution(cur(in), x, y);
     }},
    {"DisplaySetClearColor", kBegins, 0, 0, RUN {
       const float r = F(in), g = F(in), b = F(in);
       gwDisplaySetClearColor(cur(in), r, g, b);
     }},
    // E, e
    {"Echo", kBegins, 0, 0, RUN { in.EchoLine(); }},
    {"echo", kBegins, 0, 0, RUN { in.EchoLine(); }},
    // F
    {"FindNode", kBegins, 0, 0, RUN {
       const std::string name = S(in);
       cur(in) = name.empty() ? nullptr : gwListFindByName(kGwListAll, name.c_str());
       if (!cur(in)) CQInterp::PrintFailure(&in, "FindNode %s: FAILED", name.c_str());
     }},
    {"FindSubNode", kBegins, 0, 0, RUN {
       const std::string name = S(in);
       gwNode* former = cur(in);
       cur(in) = gwNodeFindSubNode(former, name.c_str());
       if (!cur(in) && former) CQInterp::PrintFailure(&in, "FindSubNode %s: FAILED for node %s", name.c_str(), former->name);
     }},
    {"FogLargeObjects", kBegins, 0, 0, RUN { B(in); }},
    {"FreeNode", kBegins, 0, 0, freeNode},
    // G
    {"GameQReadQBDFile", kBegins, 0, 0, RUN {
       const std::string path = S(in);
       if (!pathAllowed(in, w, path)) return;
       if (gClsReadArchive(path.c_str()) != 0) CQInterp::PrintFailure(&in, "%s %s FAILED", w, path.c_str());
     }},
    {"GameQWriteQBDFile", kBegins, 0, 0, RUN {
       const std::string path = S(in);
       if (!pathAllowed(in, w, path)) return;
       gwSceneUpdate();
       gwListFlushDeletes();
       gClsWriteArchive(path.c_str());
     }},
    {"GetBFETolerance", kBegins, 0, 0, RUN {
       InterpPrint(&in, "BFE Tolerance: %.7f", static_cast<double>(gModGetBackFaceTolerance()));
     }},
    {"GlobalWindRandomMaxSpeed", kBegins, 0, 2, RUN { gModSetWindRandomMaxSpeed(F(in)); }},
    {"GlobalWindRandomAccel", kBegins, 0, 2, RUN { gModSetWindRandomAccel(F(in)); }},
    {"GlobalWindRandomAngVel", kBegins, 0, 2, RUN { gModSetWindRandomAngVel(F(in) * kDegrees); }},
    {"GlobalWindStaticVelocity", kBegins, 0, 4, RUN {
       const float x = F(in), y = F(in), z = F(in);
       const QVec3 v{x, y, z};
       gModSetWindStaticVelocity(&v);
     }},
    // L
    {"LensFlareTexture", kBegins, 0, 0, RUN {
       const int i = I(in);
       qRndrSetFlareParam(i, qImgGetTexture(S(in).c_str()));
     }},
    {"LightMapTexture", kExact, 0, 0, RUN { qVidSetLightMapTexture(qImgGetTexture(S(in).c_str())); }},
    {"LightNew", kBegins, 0, 0, RUN { newNamed(in, gwLightNew()); }},
    {"LightSetActive", kBegins, 0, 0, RUN { gwNodeSetActive(cur(in), B(in)); }},
    {"LightSetAmbient", kExact, 0, 0, RUN { gwLightSetAmbient(cur(in), F(in)); }},
    {"LightSetBicolored", kBegins, 0, 0, RUN { gwLightSetBicolored(cur(in), B(in)); }},
    {"LightSetColor", kBegins, 0, 0, RUN {
       const float r = F(in), g = F(in), b = F(in);
       gwLightSetColor(cur(in), r, g, b);
     }},
    {"LightSetDiffuseColor", kExact, 0, 0, RUN {
       const float r = F(in), g = F(in), b = F(in);
       gwLightSetDiffuseColor(cur(in), r, g, b);
     }},
    {"LightSetAmbientColor", kExact, 0, 0, RUN {
       const float r = F(in), g = F(in), b = F(in);
       gwLightSetAmbientColor(cur(in), r, g, b);
     }},
    {"LightSetDiffuse", kExact, 0, 0, RUN { gwLightSetDiffuse(cur(in), F(in)); }},
    {"LightSetDirectedSource", kBegins, 0, 0, RUN { gwLightSetDirectedSource(cur(in)); }},
    {"LightSetDirectional", kBegins, 0, 0, RUN { gwLightSetDirectional(cur(in), B(in)); }},
    {"LightSetLightMap", kExact, 0, 0, RUN { gwLightSetLightMap(cur(in), B(in)); }},
    {"LightSetOrientation", kBegins, 0, 0, RUN {
       const float x = F(in), y = F(in), z = F(in);
       gwLightSetOrientation(cur(in), x * kDegrees, y * kDegrees, z * kDegrees);
     }},
    {"LightSetPointSource", kBegins, 0, 0, RUN { gwLightSetPointSource(cur(in)); }},
    {"LightSetRanges", kBegins, 0, 0, RUN {
       const float a = F(in), b = F(in);
       gwLightSetRanges(cur(in), a, b);
     }},
    {"LightSetSaturated", kBegins, 0, 0, RUN { lightFlag(in, w, gwLightSetSaturated); }},
    {"LightSetStatic", kBegins, 0, 0, RUN { lightFlag(in, w, gwLightSetStatic); }},
    {"LightSetSubdivide", kBegins, 0, 0, RUN { lightFlag(in, w, gwLightSetSubdivide); }},
    {"LightSetTranslate", kBegins, 0, 0, RUN {
       const float x = F(in), y = F(in), z = F(in);
       gwLightSetTranslate(cur(in), x, y, z);
     }},
    {"LoadSoils", kBegins, 0, 0, RUN { gModLoadMaterialList(S(in).c_str()); }},
    {"LODAddChild", kBegins, 0, 0, RUN { gwLODAddChild(cur(in), named(in, kGwListAll)); }},
    {"LODSetRange", kBegins, 0, 0, RUN {
       const float n = F(in), f = F(in);
       gwNode* lod = cur(in);
       if (lod && lod->classType == kGwClassLOD && lod->classData) {
         // What classData points to depends on the node's class, so the cast is valid only behind
         // the classType test above. Any other current node makes the line do nothing.
         auto* d = static_cast<gwLODData*>(lod->classData);
         // Both limits are stored squared, the form in which they can be compared with a squared
         // distance without taking a root. "LODSetRange 10 200" stores 100 and 40000. The sign of
         // a limit is lost in the squaring.
         d->nearSq = n * n;
         d->farSq = f * f;
       }
     }},
    // M
    {"MakeShadows", kExact, 0, 0, RUN { gModPreLightWorld(); }},
    {"MatlFaceColor", kBegins, 0, 0, RUN {
       QMaterial& m = in.scratch->material;
       m.color[0] = F(in);
       m.color[1] = F(in);
       m.color[2] = F(in);
       m.packedColor = qVidPackColorVec(m.color);
     }},
    {"MatlNew", kBegins, 0, 0, RUN { gModMaterialDefaults(&in.scratch->material); }},
    {"MatlTexture", kBegins, 0, 0, RUN {
       QMaterial& m = in.scratch->material;
       m.texture = qImgFindTexture(S(in).c_str());
       if (m.texture)
         m.flags |= kQMatTextured;
       else
         m.flags &= static_cast<uint16_t>(~kQMatTextured);
     }},
    {"ModelNew", kBegins, 0, 0, RUN {
       // Both the name and the kind word are needed: a line without them
       // builds nothing.
       if (in.wordCount < 3) {
         // wordCount includes the command word, so 3 means the command, a name and a kind;
         // "ModelNew hut" counts 2. Returning here leaves the former current node and scratch
         // model in place, and polygon lines that follow still go to that former model.
         CQInterp::PrintFailure(&in, "%s requires a name and a model type", w);
         return;
       }
       const std::string name = S(in);
       const std::string kind = S(in);
       gwNode* node = gwObject3DNew();
       gwNodeSetName(node, name.c_str());
       cur(in) = node;
       in.scratch->model = gModNewModel();
       gwNodeSetModel(node, in.scratch->model);
       gModSetModelKind(in.scratch->model, kind.compare(0, 6, "Facade") == 0 ? 1 : 0);
     }},
    {"ModelDoShadows", kBegins, 0, 2, RUN {
       const int b = B(in);
       if (qVidRenderMode == 1) gModSetShadows(b);
     }},
    {"MipBias", kBegins, 0, 2, RUN {
       const float f = F(in);
       if (qVidRenderMode == 1) qVidSetMipLodBias(f);
     }},
    {"ModelPolygonBegin", kBegins, 0, 0, RUN {
       in.scratch->vertexCount = 0;
       in.scratch->uvCount = 0;
       in.scratch->morph = 0;
     }},
    {"ModelPolygonEnd", kBegins, 0, 0, RUN { polygonEnd(in); }},
    {"ModelPolygonUV", kBegins, 0, 0, RUN {
       InterpScratch* s = in.scratch;
       const float u = F(in), v = F(in);
       if (s->uvCount >= kInterpPolygonVertices) {
         // Tested before the write, so the valid indices stay 0 to 9 and the eleventh pair is
         // refused. The ten stored pairs are kept, and a later ModelPolygonEnd still submits the
         // polygon with them.
         CQInterp::PrintFailure(&in, "%s: a polygon takes at most %d coordinate pairs", w, kInterpPolygonVertices);
         return;
       }
       s->uvs[s->uvCount++] = QTexCoord{u, v};
     }},
    {"ModelPolygonVertex", kBegins, 0, 0, RUN {
       InterpScratch* s = in.scratch;
       const float x = F(in), y = F(in), z = F(in);
       if (s->vertexCount >= kInterpPolygonVertices) {
         // The same limit for vertices, counted apart from the coordinate pairs: a polygon with
         // ten vertices can still take its UV lines, and the two kinds of line may be mixed in any
         // order after ModelPolygonBegin.
         CQInterp::PrintFailure(&in, "%s: a polygon takes at most %d vertices", w, kInterpPolygonVertices);
         return;
       }
       s->vertices[s->vertexCount++] = QVec3{x, y, z};
     }},
    // N
    {"NewCamera", kBegins, 0, 0, RUN { newNamed(in, gwCameraNew()); }},
    {"NewDisplay", kBegins, 0, 0, RUN { newNamed(in, gwDisplayNew()); }},
    {"NewLOD", kBegins, 0, 0, RUN { newNamed(in, gwLODNew()); }},
    {"NewNode", kBegins, 0, 0, RUN { newNamed(in, gwNodeNew()); }},
    {"NewObject3D", kBegins, 0, 0, RUN { newNamed(in, gwObject3DNew()); }},
    {"NewSEQ", kBegins, 0, 0, RUN { newNamed(in, gwSequenceNew()); }},
    {"NewWindow", kBegins, 0, 0, RUN { newNamed(in, gwWindowNew()); }},
    {"NewWorld", kBegins, 0, 0, RUN { newNamed(in, gwWorldNew()); }},
    {"NodeDump", kExact, 0, 0, RUN { in.DumpNode(cur(in)); }},
    {"NodeSetActive", kBegins, 0, 0, RUN { gwNodeSetActive(cur(in), B(in)); }},
    {"NodeSetDescription", kBegins, 0, 0, RUN { gwNodeSetName(cur(in), S(in).c_str()); }},
    {"NodeSetCanModify", kBegins, 0, 0, RUN { gwNodeSetCanModify(cur(in), B(in)); }},
    {"NodeSetLighting", kBegins, 0, 0, RUN { gwNodeSetLighting(cur(in), B(in)); }},
    {"NodeSetOverrideAmbient", kExact, 0, 0, RUN { gwNodeSetOverrideAmbient(cur(in), B(in)); }},
    {"NodeSetOverrideAmbientValue", kExact, 0, 0, RUN {
       gwNodeSetOverrideAmbientValue(cur(in), overrideValue(F(in)));
     }},
    {"NodeSetOverrideDiffuse", kExact, 0, 0, RUN { gwNodeSetOverrideDiffuse(cur(in), B(in)); }},
    {"NodeSetOverrideDiffuseValue", kExact, 0, 0, RUN {
       gwNodeSetOverrideDiffuseValue(cur(in), overrideValue(F(in)));
     }},
    {"NodeSetOverwrite", kBegins, 0, 0, RUN { gwNodeSetOverwrite(cur(in), B(in)); }},
    // O
    {"Object3DAddChild", kBegins, 0, 0, RUN {
       gwNode* child = named(in, kGwListAll);
       if (cur(in) && child) gwObject3DAddChild(cur(in), child);
     }},
    {"Object3DGetTranslate", kExact, 0, 0, RUN {
       if (!cur(in)) return;
       float x = 0, y = 0, z = 0;
       gwObject3DGetTranslate(cur(in), &x, &y, &z);
       InterpPrint(&in, "%s --> ( %.2f %.2f %.2f )", cur(in)->name, static_cast<double>(x), static_cast<double>(y),
                   static_cast<double>(z));
     }},
    {"Object3DRegisterTexturesToWorld", kBegins, 0, 0, RUN {
       const int b = B(in);
       in.currentModel = curModel(in);
       if (!in.currentModel) return;
       if (b)
         in.currentModel->flags |= 0x4u;
       else
         in.currentModel->flags &= ~0x4u;
     }},
    {"Object3DRotate", kBegins, 0, 0, RUN {
       const float x = F(in), y = F(in), z = F(in);
       gwObject3DRotate(cur(in), x * kDegrees, y * kDegrees, z * kDegrees);
     }},
    {"Object3DScale", kBegins, 0, 0, RUN {
       const float x = F(in), y = F(in), z = F(in);
       gwObject3DScale(cur(in), x, y, z);
     }},
    {"Object3DSetActionPriority", kBegins, 0, 0, RUN { gwNodeSetActionPriority(cur(in), I(in)); }},
    {"Object3DSetActive", kBegins, 0, 0, RUN { gwNodeSetActive(cur(in), B(in)); }},
    {"Object3DSetColor", kBegins, 0, 0, RUN { gModSetModelTint(curModel(in), static_cast<float>(I(in))); }},
    {"Object3DSetFacade", kBegins, 0, 0, RUN {
       in.currentModel = curModel(in);
       gModSetModelKind(in.currentModel, 1);
     }},
    {"Object3DSetOpacityIsSet", kBegins, 0, 0, RUN { gwObject3DSetOpacityIsSet(cur(in), I(in)); }},
    {"Object3DSetOpacity", kBegins, 0, 0, RUN { gwObject3DSetOpacity(cur(in), F(in)); }},
    {"Object3DSetPoints", kBegins, 0, 0, RUN {
       in.currentModel = curModel(in);
       gModSetModelKind(in.currentModel, 2);
     }},
    {"Object3DSetPriority", kBegins, 0, 0, RUN { gModSetPriority(curModel(in), I(in)); }},
    {"Object3DSetScrollAlways", kBegins, 0, 0, RUN { scroll(in, w, true); }},
    {"Object3DSetScroll", kBegins, 0, 0, RUN { scroll(in, w, false); }},
    {"Object3DSetShowBackFace", kBegins, 0, 0, RUN { gModSetShowBackFace(curModel(in), B(in)); }},
    {"Object3DSetTextureWorldBaseCoordinates", kBegins, 0, 0, RUN {
       const float u = F(in), v = F(in);
       gModSetTextureWorldBase(u, v);
     }},
    {"Object3DSetTextureWorldTexturesPerMeter", kFirst, 37, 0, RUN {
       const float u = F(in), v = F(in);
       gModSetTextureWorldScale(u, v);
     }},
    {"Object3DSetMorphVertex", kBegins, 0, 0, RUN {
       const float f = F(in);
       in.currentModel = curModel(in);
       gModSetMorphVertices(in.currentModel, f, nullptr, 0, 6);
     }},
    {"Object3DTranslate", kBegins, 0, 0, RUN {
       const float x = F(in), y = F(in), z = F(in);
       gwObject3DTranslate(cur(in), x, y, z);
     }},
    // P
    {"PerspectiveTexture", kBegins, 0, 0, RUN { qRndrPerspectiveTexture = B(in); }},
    {"PrintNodeCount", kBegins, 0, 0, RUN {
       const std::string name = S(in);
       int n = 0;
       for (gwListEntry* e = gwListFirst(kGwListAll); e; e = e->next)
         if (e->node && std::strcmp(e->node->name, name.c_str()) == 0) ++n;
       std::printf("Node count for %s = %d\n", name.c_str(), n);
       InterpPrint(&in, "Node count for %s = %d", name.c_str(), n);
     }},
    {"PrintChildren", kExact, 0, 0, RUN {
       if (!cur(in)) {
         // Going through PrintFailure marks the line as failed, so the interpreter's failure hook
         // runs after it; a plain InterpPrint would only show the text.
         CQInterp::PrintFailure(&in, "No current node");
         return;
       }
       in.PrintChildren(cur(in));
     }},
    {"PrintTree", kExact, 0, 0, RUN {
       if (!cur(in)) {
         CQInterp::PrintFailure(&in, "No current node");
         return;
       }
       in.PrintTree(cur(in), 2);
     }},
    {"PrintUsedNodes", kBegins, 0, 0, RUN { gwListPrint(kGwListAll); }},
    {"PrintUsedTextures", kBegins, 0, 0, RUN { S(in); }},
    // R
    {"RdrAddPath", kBegins, 0, 0, RUN { qRdrAddPath(S(in).c_str()); }},
    {"RdrSetPath", kBegins, 0, 0, RUN { qRdrSetPath(S(in).c_str()); }},
    // S (the SEQ words are matched apart)
    {"SetAltitudeSurface", kBegins, 0, 0, RUN { gwNodeSetAltitudeSurface(cur(in), B(in)); }},
    {"SetBFETolerance", kBegins, 0, 0, RUN {
       if (in.CheckArgs(1)) gModSetBackFaceTolerance(F(in));
     }},
    {"SetCoplanarTolerance", kBegins, 0, 0, RUN { gModSetCoplanarTolerance(F(in)); }},
    {"SetColinearTolerance", kBegins, 0, 0, RUN { gModSetColinearTolerance(F(in)); }},
    {"SetGameQNodeArraySize", kBegins, 0, 0, RUN { I(in); }},
    {"SetMaterialArraySize", kBegins, 0, 0, RUN { gModSetMaterialArraySize(I(in)); }},
    {"SetModel3DArraySize", kBegins, 0, 0, RUN { gModSetModelArraySize(I(in)); }},
    {"SetIntersectBBOX", kBegins, 0, 0, RUN { gwNodeSetIntersectBBOX(cur(in), B(in)); }},
    {"SetIntersectSurface", kBegins, 0, 0, RUN { gwNodeSetIntersectSurface(cur(in), B(in)); }},
    {"SetLandmark", kBegins, 0, 0, RUN { gwNodeSetLandmark(cur(in), B(in)); }},
    {"SetPaletteName", kBegins, 0, 0, RUN {
       const std::string path = S(in);
       if (pathAllowed(in, w, path)) qVidLoadPalette(path.c_str());
     }},
    {"SetPaletteShading", kBegins, 0, 0, RUN { gModSetPaletteShading(B(in)); }},
    {"SetPerspectiveAdaptiveCorrection", kBegins, 0, 0, RUN {
       const int a = I(in), b = I(in);
       qRndrSetAdaptiveCorrection(a, b, F(in));
     }},
    {"SetPerspectiveTextureDeltaX", kBegins, 0, 0, RUN { qRndrSetSubdivision(I(in)); }},
    {"SetInverseZTolerance", kBegins, 0, 0, RUN { gModSetInverseZTolerance(F(in)); }},
    {"SetPerspectiveInverseZTolerance", kFirst, 20, 0, RUN { qRndrSetPerspectiveInverseZTolerance(F(in)); }},
    {"SetPerspectiveTextureFarZ", kBegins, 0, 0, RUN { qRndrSetPerspectiveFarZ(F(in)); }},
    {"SetProximity", kBegins, 0, 0, RUN { gwNodeSetProximity(cur(in), B(in)); }},
    {"SetSmallPolygonRejectArea", kBegins, 0, 0, RUN { gModSetSmallPolygonReject(F(in)); }},
    {"SetTextureDirectory", kBegins, 0, 0, RUN { qImgAddSearchPath(S(in).c_str()); }},
    {"SetVertexShading", kBegins, 0, 0, RUN { gModSetVertexShading(B(in)); }},
    {"ShowTStrips", kBegins, 0, 0, RUN { qInterpSetShowStrips(B(in)); }},
    {"ShowClip", kExact, 0, 0, RUN { qInterpSetShowClip(B(in)); }},
    {"ShowNoClip", kExact, 0, 0, RUN { qInterpSetShowNoClip(B(in)); }},
    // T
    {"TextureAdditiveTransparent", kExact, 0, 0, RUN {
       if (!in.CheckArgs(1)) return;
       QTextureEntry* e = qImgFindTexture(S(in).c_str());
       if (e && e->image) e->image->textureFlags |= kQImgTexAdditive;
     }},
    {"TextureAdd", kBegins, 0, 0, RUN {
       if (in.CheckArgs(1)) qImgGetTexture(S(in).c_str());
     }},
    // V
    {"Verbose", kBegins, 0, 0, RUN { B(in); }},
    {"VideoSetDither", kExact, 0, 0, RUN { qVidSetDither(B(in)); }},
    {"VideoSetWireFrame", kExact, 0, 0, RUN { qVidSetWireframe(B(in)); }},
    // W
    {"WindowAddClearPolygonVertex", kBegins, 0, 0, RUN {
       if (!in.CheckArgs(3, kGwClassWindow, cur(in))) return;
       const float v[3] = {F(in), F(in), F(in)};
       gwWindowAddClearPolygonVertex(cur(in), v);
     }},
    {"WindowBuffer", kExact, 0, 0, RUN {
       if (in.CheckArgs(1, kGwClassWindow, cur(in))) gwWindowSetBuffer(cur(in), I(in));
     }},
    {"WindowCloseClearPolygon", kBegins, 0, 0, RUN { gwWindowCloseClearPolygon(cur(in)); }},
    {"WindowOrigin", kBegins, 0, 0, RUN {
       const int x = I(in), y = I(in);
       gwWindowSetOrigin(cur(in), x, y);
     }},
    {"WindowResolution", kBegins, 0, 0, RUN {
       const int x = I(in), y = I(in);
       gwWindowSetResolution(cur(in), x, y);
     }},
    {"WindowSetClearPolygon", kBegins, 0, 0, RUN { gwWindowSetClearPolygon(cur(in), B(in)); }},
    {"WorldAddLight", kBegins, 0, 0, RUN { gwWorldAddLight(cur(in), named(in, kGwListLights)); }},
    {"WorldExtents", kBegins, 0, 0, RUN {
       const float a = F(in), b = F(in);
       gwWorldSetExtents(cur(in), a, b);
     }},
    {"WorldOrigin", kBegins, 0, 0, RUN {
       const float a = F(in), b = F(in);
       gwWorldSetOrigin(cur(in), a, b);
     }},
    {"WorldPartitionInclusionTolerance", kBegins, 0, 0, RUN {
       const float a = F(in), b = F(in);
       gwWorldSetPartitionInclusionTolerance(cur(in), a, b);
     }},
    {"WorldPartitionMaxDECFeatureCount", kBegins, 0, 0, RUN {
       gwWorldSetPartitionMaxDECFeatureCount(cur(in), I(in));
     }},
    {"WorldPartition", kBegins, 0, 0, RUN {
       const float a = F(in), b = F(in);
       gwWorldSetPartition(cur(in), a, b);
     }},
    {"WorldSetFogAltitude", kBegins, 0, 0, RUN {
       if (!in.CheckArgs(2, kGwClassWorld, cur(in))) return;
       const float a = F(in), b = F(in);
       gwWorldSetFogAltitude(cur(in), a, b);
     }},
    {"WorldSetFogColor", kBegins, 0, 0, RUN {
       const float r = F(in), g = F(in), b = F(in);
       gwWorldSetFogColor(cur(in), r, g, b);
     }},
    {"WorldGetFogColor", kExact, 0, 0, RUN {
       if (!in.CheckArgs(0, kGwClassWorld, cur(in))) return;
       float r = 0, g = 0, b = 0;
       gwWorldGetFogColor(cur(in), &r, &g, &b);
       InterpPrint(&in, "Fog Color: [%s] [ %.2f, %.2f %.2f ]", cur(in)->name, static_cast<double>(r),
                   static_cast<double>(g), static_cast<double>(b));
     }},
    {"WorldSetFogDensity", kBegins, 0, 0, RUN { gwWorldSetFogDensity(cur(in), F(in)); }},
    {"WorldSetFogRange", kExact, 0, 0, RUN {
       if (!in.CheckArgs(2, kGwClassWorld, cur(in))) return;
       const float a = F(in), b = F(in);
       gwWorldSetFogRange(cur(in), a, b);
     }},
    {"WorldSetFogRangeNear", kExact, 0, 0, RUN {
       if (!in.CheckArgs(1, kGwClassWorld, cur(in))) return;
       float n = 0, f = 0;
       gwWorldGetFogRange(cur(in), &n, &f);
       gwWorldSetFogRange(cur(in), F(in), f);
     }},
    {"WorldSetFogRangeFar", kExact, 0, 0, RUN {
       if (!in.CheckArgs(1, kGwClassWorld, cur(in))) return;
       float n = 0, f = 0;
       gwWorldGetFogRange(cur(in), &n, &f);
       gwWorldSetFogRange(cur(in), n, F(in));
     }},
    {"WorldGetFogRange", kExact, 0, 0, RUN {
       if (!in.CheckArgs(0, kGwClassWorld, cur(in))) return;
       float n = 0, f = 0;
       gwWorldGetFogRange(cur(in), &n, &f);
       InterpPrint(&in, "Fog Range: [%s] [ %.2f, %.2f ]", cur(in)->name, static_cast<double>(n), static_cast<double>(f));
     }},
    {"WorldSetFogState", kBegins, 0, 0, fogState},
    {"WorldSetVirtualPartitionMapSize", kBegins, 0, 0, RUN {
       const int a = I(in), b = I(in);
       gwWorldSetVirtualPartitionMapSize(cur(in), a, b);
     }},
    {"WorldSetVirtualPartition", kBegins, 0, 0, RUN { gwWorldSetVirtualPartition(cur(in), B(in)); }},
    {"WriteTextureSetType", kBegins, 0, 0, RUN { gModSetWriteTextureType(I(in)); }},
    {"WriteTextureSetMap", kBegins, 0, 0, RUN { gModSetWriteTextureMap(qImgGetTexture(S(in).c_str())); }},
};

// The words that start with SEQ, kept apart because DoSceneCommand gives them a rule of their own:
// one that matches no row here is still taken as handled. SEQNew does the same as NewSEQ in the
// main table. SEQAddChild reads a node name, an index and a number, in that order.
const Command kSeqTable[] = {
    {"SEQAddChild", kBegins, 0, 0, RUN {
       gwNode* child = named(in, kGwListAll);
       const int index = I(in);
       gwSequenceAddChild(cur(in), child, index, F(in));
     }},
    {"SEQNew", kBegins, 0, 0, RUN { newNamed(in, gwSequenceNew()); }},
    {"SEQSetActive", kBegins, 0, 0, RUN { gwSequenceSetActive(cur(in), I(in)); }},
    {"SEQSetLoop", kBegins, 0, 0, RUN { gwSequenceSetLoop(cur(in), I(in)); }},
    {"SEQSetPause", kBegins, 0, 0, RUN { gwSequenceSetPause(cur(in), I(in)); }},
    {"SEQSetRepeat", kBegins, 0, 0, RUN { gwSequenceSetRepeat(cur(in), I(in)); }},
};

#undef RUN

}  // namespace

// Runs at most one row for the word. The function returns nothing, so a caller learns of an
// unknown word only from unhandledCount. Handled means that a row took the word, not that its
// action succeeded; failures are reported by the rows themselves.
void CQInterp::DoSceneCommand(const char* word) {
  // Keeps word[0] below from reading through null. It also rules out the terminator as first
  // character, which the strchr test further down would otherwise find in its list.
  if (!word || !*word) {
    CountUnhandled();
    return;
  }
  const char first = word[0];
  if (first == 'I') return;  // taken as handled
  // Has to come before the main scan: S is in the letter list but kTable holds no SEQ rows, so an
  // unmatched SEQ word would end there as unhandled.
  if (std::strncmp(word, "SEQ", 3) == 0) {
    for (const Command& c : kSeqTable)
      if (matches(c, word, wordCount)) {
        c.run(*this, word);
        return;
      }
    return;  // handled: no SEQ word matched
  }
  // Lower-case m shares the M words (which, compared case by case, it never
  // matches); e has echo.
  const char table = first == 'm' ? 'M' : first;
  // The first characters that have rows in kTable. A word such as "Bogus" is counted without a
  // scan. A row added under a new first letter needs that letter here too, or it can never be
  // reached.
  if (std::strchr("ACDEFGLMNOPRSTVWe", table) == nullptr) {
    CountUnhandled();
    return;
  }
  for (const Command& c : kTable) {
    // Skips the rows of other letters before any string is compared. The rows need not be grouped
    // by letter for this to work; only the order among rows that could match the same word counts.
    if (c.word[0] != table) continue;
    // A row whose text fits but whose word count does not is passed over and the search goes on.
    // "DirectedLightFluctuate 1 2" has three words where the row wants two, and no later row takes
    // it, so it falls through to the count below.
    if (matches(c, word, wordCount)) {
      c.run(*this, word);
      return;
    }
  }
  // Reached when the letter is known but no row fits, for example "Camera" alone, which is shorter
  // than the part each camera row compares.
  CountUnhandled();
}
