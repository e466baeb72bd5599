// Scene wrappers.
#include "SceneNode.h"

#include "gcls.h"
#include "gmod.h"
#include "qtwod.h"
#include "qvid.h"

namespace {

// Runs inside constructor initialisers, right after the engine call that creates the node. A null
// node passes through unnamed, so the wrapper ends up holding null and its methods have to cope
// with that.
gwNode* named(gwNode* n, const char* name) {
  if (n && name) gwNodeSetName(n, name);
  return n;
}

}  // namespace

// ---- CQSceneNode ---------------------------------------------------------------------------------------

bool CQSceneNode::AddChild(gwNode* child) { return node && child && gwNodeAddChild(node, child) == kGwOk; }
bool CQSceneNode::IsActive() { return node && (node->flags & kGwNodeActive); }
// The result tells whether the engine accepted the change, not the new state: a successful
// switch-off also answers true.
bool CQSceneNode::SetActive(bool on) { return node && gwNodeSetActive(node, on ? 1 : 0) == kGwOk; }

// ---- world ---------------------------------------------------------------------------------------------

CQSceneSequence::CQSceneSequence(gwNode* w) : CQSceneNode(w) {}
CQSceneSequence::CQSceneSequence(const char* name) : CQSceneNode(named(gwWorldNew(), name)) {}

bool CQSceneSequence::AddLight(CQSceneLight* light) {
  return node && light && light->node && gwWorldAddLight(node, light->node) == kGwOk;
}

bool CQSceneSequence::RemoveLight(CQSceneLight* light) {
  return node && light && light->node && gwWorldRemoveLight(node, light->node) == kGwOk;
}

// ---- window --------------------------------------------------------------------------------------------

CQSceneWindow::CQSceneWindow(gwNode* w) : CQSceneNode(w) {
  // Without a node these stay 0 and the wrapper gets an empty rectangle.
  int32_t x = 0, y = 0, width = 0, height = 0;
  if (node) {
    gwWindowGetOrigin(node, &x, &y);
    gwWindowGetResolution(node, &width, &height);
  }
  const int32_t r[4] = {x, y, x + width, y + height};
  SetRects(r, r);
}

CQSceneWindow::CQSceneWindow(const char* name) : CQSceneNode(named(gwWindowNew(), name)) {
  const int32_t zero[4] = {0, 0, 0, 0};
  SetRects(zero, zero);
}

// Takes the scale from the reference size to the current size, then pushes the current rectangle
// to the engine. The factors are reset first, so an empty or equally sized pair leaves 1 instead
// of old values. Only sizes count: a rectangle that merely moved is not scaled.
void CQSceneWindow::SetRects(const int32_t current[4], const int32_t ref[4]) {
  for (int i = 0; i < 4; ++i) {
    rect[i] = current[i];
    reference[i] = ref[i];
  }
  scaled = 0;
  scaleX = scaleY = inverseScaleX = inverseScaleY = 1.0f;
  const int32_t w = rect[2] - rect[0], h = rect[3] - rect[1];
  const int32_t rw = reference[2] - reference[0], rh = reference[3] - reference[1];
  // Scales only between two rectangles that differ and have an area.
  if ((w != rw || h != rh) && w > 0 && h > 0 && rw > 0 && rh > 0) {
    scaled = 1;
    // A current size of 1280 by 960 over a reference of 640 by 480 gives scales of 2 and inverses
    // of 0.5.
    scaleX = static_cast<float>(w) / static_cast<float>(rw);
    scaleY = static_cast<float>(h) / static_cast<float>(rh);
    inverseScaleX = 1.0f / scaleX;
    inverseScaleY = 1.0f / scaleY;
  }
  WriteBack();
}

void CQSceneWindow::WriteBack() {
  if (!node) return;
  // The engine takes a size and an origin while rect holds edges: 100, 50, 740, 530 goes out as
  // 640 by 480 at 100, 50.
  gwWindowSetResolution(node, rect[2] - rect[0], rect[3] - rect[1]);
  gwWindowSetOrigin(node, rect[0], rect[1]);
}

// ---- camera --------------------------------------------------------------------------------------------

CQSceneCamera::CQSceneCamera(gwNode* camera, CQSceneWindow* w, CQSceneSequence* s) : CQSceneNode(camera) {
  window = w;
  world = s;
  if (!window && node) {
    window = new CQSceneWindow(gwCameraGetWindow(node));
    // Marks the wrapper made here for deletion in the destructor; a window passed in by the caller
    // is not deleted.
    ownsWindow = true;
  }
  if (!world && node) {
    world = new CQSceneSequence(gwCameraGetWorld(node));
    ownsWorld = true;
  }
  Finish();
}

// Goes through the setters so that the engine camera is attached too. Unlike the adopting
// constructor, a null window or world stays null here.
CQSceneCamera::CQSceneCamera(const char* name, CQSceneWindow* w, CQSceneSequence* s)
    : CQSceneNode(named(gwCameraNew(), name)) {
  SetWindow(w);
  SetWorld(s);
  Finish();
}

CQSceneCamera::~CQSceneCamera() {
  // The filter object outlives the camera, so it has to be taken off the overlay before the camera
  // goes.
  if (overlayOn) SetOverlay(0);
  if (ownsWindow) delete window;
  if (ownsWorld) delete world;
}

void CQSceneCamera::Finish() {
  overlayOn = 0;
  // Sampled once at construction; a later change of qVidRenderMode does not reach this camera by
  // itself.
  hardwareRender = qVidRenderMode;
  // One zone, no codes: the camera sees what application zones allow.
  const QIdSet zone{1, {kQIdAny, kQIdAny, kQIdAny}};
  if (node) gwCameraSetZone(node, &zone);
}

void CQSceneCamera::SetWindow(CQSceneWindow* w) {
  window = w;
  if (node) gwCameraSetWindow(node, w ? w->node : nullptr);
}

void CQSceneCamera::SetWorld(CQSceneSequence* w) {
  world = w;
  if (node) gwCameraSetWorld(node, w ? w->node : nullptr);
}

// Draws nothing: RenderPass does that. The push and the pop must stay paired, so no return may be
// put between them.
void CQSceneCamera::Render() {
  if (!node) return;
  QMatrix m;
  qMtxPush(&m);
  gwCameraUpdate(node);
  if (node->classType == kGwClassCamera && node->classData) gModSetCamera(static_cast<gwCameraData*>(node->classData));
  qMtxPop();
}

void CQSceneCamera::RenderPass() {
  if (!node) return;
  if (hardwareRender)
    gwCameraRenderDirect3D(node, 0);
  else
    gwCameraRender(node, 0, 1);
}

// One filter object serves all cameras, and its owner field tells whether it is on an overlay.
// That test prevents adding it twice. Switching it off through one camera removes it for the
// others as well.
void CQSceneCamera::SetOverlay(int on) {
  overlayOn = on;
  CQTwoDObject* filter = SceneGreenFilterOverlay();
  if (on) {
    if (!filter->owner) qTwoDGetOverlay()->AddObject(filter);
  } else if (filter->owner) {
    filter->owner->RemoveObject(filter);
  }
}

CQTwoDObject* SceneGreenFilterOverlay() {
  static CQTwoDGreenFilter filter;
  return &filter;
}

// ---- light ---------------------------------------------------------------------------------------------

CQSceneLight::CQSceneLight(const char* name) : CQSceneNode(named(gwLightNew(), name)) { owned = node != nullptr; }

CQSceneLight::~CQSceneLight() {
  // Only a light created by name, and whose creation worked, starts out owned; an adopted node is
  // not freed.
  if (owned && node) gwLightFree(node);
  node = nullptr;
}
