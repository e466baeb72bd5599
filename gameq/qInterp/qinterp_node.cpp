// Node diagnostics of the interpreter and the list of nodes whose textures
// scroll every frame.
#include <algorithm>
#include <cstdio>
#include <string>

#include "gcls.h"
#include "gmod.h"
#include "qinterp_parse.h"

// Scrolls model textures either through a callback on each node or through one helper node that
// steps a shared list, and prints node and camera data for the interpreter. The helper's callback
// gets at the list through this global object, so the list works as a single instance. The console
// class connects a text window to an interpreter: entered lines go to ExecuteLine, and printed
// text comes back through a static output function and the current console.
CQScrollAlwaysList qInterpScrollAlways;

// ---- scrolling ----------------------------------------------------------------

void CQScrollAlwaysList::StepNode(gwNode* node) {
  // The model is tested on each step because it may have been removed since Add accepted the node.
  if (node && node->model) gModScrollTexture(node->model);
}

// Ignores its argument, which is the helper node. The list holds plain pointers, so a listed node
// must stay alive until Reset(true) clears the list.
void CQScrollAlwaysList::StepAll(gwNode*) {
  for (gwNode* n : qInterpScrollAlways.nodes_)
    if (n->model) gModScrollTexture(n->model);
}

// Returns false for a node without a model. With always false the node's own action callback is
// taken for scrolling, replacing one set before.
bool CQScrollAlwaysList::Add(gwNode* node, float u, float v, bool always) {
  if (!node || !node->model) return false;
  gModSetTextureScroll(node->model, 1, u, v);
  if (!always) {
    gwNodeSetActionCallback(node, StepNode);
    return true;
  }
  // The helper node is made on first use and again after a full Reset.
  if (!actionNode_) {
    actionNode_ = gwObject3DNew();
    gwNodeSetName(actionNode_, "ScrollAlways");
    gwNodeSetActionCallback(actionNode_, StepAll);
  }
  // Adding a node twice only updates its speed; a second entry would scroll it twice per step.
  if (std::find(nodes_.begin(), nodes_.end(), node) == nodes_.end()) nodes_.push_back(node);
  return true;
}

// With all set, the list and the helper node go. Otherwise the nodes stay listed and only their
// scroll stamps return to 0.
void CQScrollAlwaysList::Reset(bool all) {
  if (all) {
    nodes_.clear();
    // The helper is freed only while the scene is ready; otherwise its pointer is merely dropped.
    if (actionNode_ && gClsIsSceneReady()) {
      gwNodeSetActionCallback(actionNode_, nullptr);
      gwNodeFree(actionNode_);
    }
    actionNode_ = nullptr;
    return;
  }
  for (gwNode* n : nodes_)
    if (n->model) n->model->scrollStamp = 0;
}

CQScrollAlwaysList::~CQScrollAlwaysList() {
  // The scene may be gone by now: only forget the nodes.
  nodes_.clear();
  actionNode_ = nullptr;
}

bool CQInterp::ScrollNode(gwNode* node, float u, float v, bool always) {
  return qInterpScrollAlways.Add(node, u, v, always);
}

// Takes off the node's own callback, whichever it is, and leaves the shared list alone. The result
// is false in every case.
bool CQInterp::StopScroll(gwNode* node) {
  if (node) gwNodeSetActionCallback(node, nullptr);
  return false;
}

// ---- dumps ------------------------------------------------------------------------

void CQInterp::DumpNode(gwNode* node) {
  if (!node) {
    InterpPrint(this, "no node to dump");
    return;
  }
  InterpPrint(this, (node->flags & kGwNodeActive) ? "node %s is Active" : "node %s is Inactive", node->name);
  if (node->classType == kGwClassCamera)
    DumpCamera(node);
  else
    InterpPrint(this, "node not currently dumpable");
}

void CQInterp::DumpCamera(gwNode* node) {
  const auto* c = static_cast<const gwCameraData*>(node->classData);
  // A camera without class data prints nothing beyond its active line.
  if (!c) return;
  auto nameOf = [](const gwNode* n) { return n ? n->name : "none"; };
  auto d = [](float f) { return static_cast<double>(f); };
  auto vec = [&](const char* label, const QVec3& v) { InterpPrint(this, "%s = %.1f %.1f %.1f", label, d(v.x), d(v.y), d(v.z)); };
  auto mtx = [&](const char* label, const QMatrix& m) {
    // Twelve values in four groups of three, in storage order.
    InterpPrint(this, "%s = [ %.1f %.1f %.1f ][ %.1f %.1f %.1f ][ %.1f %.1f %.1f ][ %.1f %.1f %.1f ]", label, d(m.m[0]),
                d(m.m[1]), d(m.m[2]), d(m.m[3]), d(m.m[4]), d(m.m[5]), d(m.m[6]), d(m.m[7]), d(m.m[8]), d(m.m[9]),
                d(m.m[10]), d(m.m[11]));
  };
  InterpPrint(this, "world = %s", nameOf(c->world));
  InterpPrint(this, "window = %s", nameOf(c->window));
  InterpPrint(this, "horizon = %s", nameOf(c->horizon));
  InterpPrint(this, "horizonXZ = %s", nameOf(c->flatHorizon));
  vec("translate", c->position);
  vec("rotate", c->rotation);
  vec("world_translate", c->worldPosition);
  vec("world_rotate", c->worldAngles);
  mtx("mtw_matrix", c->worldMatrix);
  mtx("matrix", c->explicitMatrix);
  vec("view_vector", c->forward);
  InterpPrint(this, "near_far = %.1f %.1f", d(c->nearDist), d(c->farDist));
  vec("near_clip_view_vector", c->nearPoint);
  vec("far_clip_view_vector", c->farPoint);
  InterpPrint(this, "lod_multiplier = %.2f", d(c->lodMultiplier));
  InterpPrint(this, "inverse_lod_multiplier_squared = %.2f", d(c->lodFactor));
  InterpPrint(this, "zoom_factor: h=%.2f, v=%.2f", d(c->zoom[0]), d(c->zoom[1]));
  InterpPrint(this, "base_fov: h=%.2f, v=%.2f", d(c->baseFov[0]), d(c->baseFov[1]));
  InterpPrint(this, "h_fov: h=%.2f, v=%.2f", d(c->fov[0]), d(c->fov[1]));
  InterpPrint(this, "half_fov: h=%.2f v=%.2f", d(c->halfAngles[0]), d(c->halfAngles[1]));
  InterpPrint(this, "stride = %d", 0);
  InterpPrint(this, "%s = %s", "zone_set", c->fixedZone ? "true" : "false");
  InterpPrint(this, "%s = [ ", "zone");
  // Prints at most three zone ids, even if count is higher.
  for (int i = 0; i < c->zone.count && i < 3; ++i) InterpPrint(this, "%d ", c->zone.ids[i]);
  InterpPrint(this, "]");
}

// ---- the console window -------------------------------------------------------------

CQInterpConsole* CQInterpConsole::current_ = nullptr;

// The newest console becomes the current one and receives the output of every interpreter whose
// output is this function. The interpreter must outlive the console, whose destructor writes to
// it.
CQInterpConsole::CQInterpConsole(CQInterp* interp) : interp_(interp) {
  current_ = this;
  if (interp_) {
    interp_->output = Output;
    interp_->consoleAttached = 1;
  }
  SetTextF("%s", "GameQ Interpreter");
}

CQInterpConsole::~CQInterpConsole() {
  if (interp_) {
    interp_->output = nullptr;
    interp_->consoleAttached = 0;
  }
  // An older console being destroyed must not unset a newer one.
  if (current_ == this) current_ = nullptr;
}

bool CQInterpConsole::OnEnter() {
  const char* text = GetCurrentLineText();
  // Copied before ClearLines, which may change the window's text.
  const std::string line = text ? text : "";
  ClearLines();
  // The input line begins with the two-character prompt "> ".
  const bool result = interp_ ? interp_->ExecuteLine(line.size() > 2 ? line.c_str() + 2 : "") : false;
  ResetLine();
  return result;
}

void CQInterpConsole::ExecuteLine() { OnEnter(); }

void CQInterpConsole::Output(const char* format, va_list args) {
  if (!current_) return;
  // Longer output is cut to kInterpLineChars characters.
  char text[kInterpLineChars + 1];
  std::vsnprintf(text, sizeof text, format, args);
  // Passed as an argument, not as the format, so percent signs in the text are printed as they
  // are.
  current_->SetTextF("%s", text);
}
