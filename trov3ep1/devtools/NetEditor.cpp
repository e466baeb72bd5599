/*
 * Runs an in-game editor for AI node networks: it shows a net over the camera view and lets the
 * player select, move, link, add and delete nodes with the mouse and a console menu. A host owns
 * one editor, and the editor owns the net and a view that reads it. Once a frame the host updates
 * its editor, which renders the camera, finds the aim point, advances a node move, runs the view
 * and turns links drawn to the cursor into net links. A change to nodes or links sets a rebuild
 * flag, and the next frame starts with a fresh editor around the same net. Access to the game's
 * camera, world and message boxes goes through a replaceable environment object.
 */
#include "NetEditor.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "AiNetEdit.h"
#include "AivFile.h"
#include "CameraManager.h"
#include "Mission.h"
#include "Player.h"
#include "Teleport.h"
#include "TrovUtil.h"
#include "Vehicle.h"
#include "gcls.h"
#include "plat_files.h"
#include "qlist.h"
#include "qrdr.h"
#include "qtwod.h"
#include "qvid.h"

namespace {

// Start values for the nearest-surface search in DropNodeToGround. A result still equal to its
// start value means that no surface was found on that side.
constexpr float kNoFloor = -3.4028235e38f;
constexpr float kNoCeiling = 3.4028235e38f;
constexpr int32_t kNewNetIdLow = 1, kNewNetIdEnd = 100;

CQNetEditorEnv gGameEnv;
// Not null at any time: it starts at the game's environment, and NetEditorSetEnv puts that one
// back when it is given null.
CQNetEditorEnv* gEnv = &gGameEnv;
// The tree dialog now in existence. Its constructor sets this pointer, and the window's end or the
// destructor clears it.
CQTreeViewDialog* gTreeView = nullptr;

// Null both for an element with no AI object behind it and for an object that is not a net node,
// so callers need one test.
CQAiNetNode* nodeOf(CQNodeElement* element) {
  CQAiObject* object = AiObjectOf(element);
  return object ? object->AsNetNode() : nullptr;
}

// The elements the editor acts on: the copied selection, else the markers
// held down right now.
const std::vector<int32_t>& chosenIndexes(CQNodeNetworkView& view) {
  // The reference points into the view, so it must not be kept across a view update or a rebuild.
  return view.selection.empty() ? view.pressed : view.selection;
}

// The low four bits of the style pick the buttons: 0x31 gives 1, while 0x30 and 0x04 give 0.
int buttonsOf(int style) { return (style & 0x0F) == 1 ? 1 : 0; }

}  // namespace

// ---- the game's environment ----

gwNode* CQNetEditorEnv::Camera() { return CameraSceneNode(); }
gwNode* CQNetEditorEnv::World() { return MissionGetWorld(); }

// Fails when no vehicle is followed or the vehicle has no reticule point. Update then runs the
// frame without an aim point.
bool CQNetEditorEnv::AimPoint(QVec3* out) {
  CQVehicle* viewed = CameraFollowedVehicle();
  return viewed && out && viewed->GetReticulePoint(out) != nullptr;
}

int CQNetEditorEnv::MessageBox(const char* text, const char* caption, int style) {
  return GameMessageBoxText(buttonsOf(style), caption, text);
}

// Appends to the list without clearing it. True means that the query succeeded, which can still
// leave the list as it was if there were no hits.
bool CQNetEditorEnv::GroundHeights(float x, float y, float z, std::vector<float>* heights) {
  gwNode* world = World();
  if (!world || !heights) return false;
  gwDIResult result{};
  if (!gwDIQueryGround(world, x, y, z, &result)) return false;
  // The reported count is capped before it is used to index the hits array.
  const int count = std::min<int>(result.count, kGwDIMaxHits);
  for (int i = 0; i < count; ++i) heights->push_back(result.hits[i].point.y);
  return true;
}

// Zero stands for no known distance. The editor tests for a value above zero before it puts a
// saved distance back.
float CQNetEditorEnv::FarClip() {
  float nearDist = 0, farDist = 0;
  gwNode* camera = Camera();
  if (!camera || !gwCameraGetNearFarClip(camera, &nearDist, &farDist)) return 0.0f;
  return farDist;
}

// The near distance is read first because the camera takes both in one call, and it has to stay as
// it was.
void CQNetEditorEnv::SetFarClip(float distance) {
  float nearDist = 0, farDist = 0;
  gwNode* camera = Camera();
  if (camera && gwCameraGetNearFarClip(camera, &nearDist, &farDist)) gwCameraSetNearFarClip(camera, nearDist, distance);
}

int32_t CQNetEditorEnv::FogState() {
  int32_t state = 0;
  if (gwNode* world = World()) gwWorldGetFogState(world, &state);
  return state;
}

void CQNetEditorEnv::SetFogState(int32_t state) {
  if (gwNode* world = World()) gwWorldSetFogState(world, state);
}

float CQNetEditorEnv::CameraPitchDown() {
  QVec3 forward{};
  if (!CameraCurrentForward(&forward)) return 0.0f;
  // Rounding can push a unit vector's y slightly past 1, where asin would return NaN, hence the
  // clamp.
  return std::asin(std::clamp(-forward.y, -1.0f, 1.0f));
}

QVec3 CQNetEditorEnv::CameraPosition() {
  QMatrix m{};
  gwNode* camera = Camera();
  if (!camera || !gwNodeGetWorldMatrix(camera, &m)) return QVec3{0, 0, 0};
  // Elements 9 to 11 of the matrix hold the translation. Without a camera the result is the
  // origin.
  return QVec3{m.m[9], m.m[10], m.m[11]};
}

void CQNetEditorEnv::PlaceViewedVehicle(const QVec3& position, float heading) {
  if (CQVehicle* viewed = CameraFollowedVehicle()) viewed->SetPlacement(&position, heading);
}

void CQNetEditorEnv::RenderCamera() {
  gwNode* camera = Camera();
  if (!camera) return;
  gwCameraRender(camera, 0, 0);
  // The overlay clips to the rendered picture, between the camera's near and far distances.
  const QVidRect* screen = qVidGetScreenRect();
  // These distances serve when the camera query leaves them unwritten.
  float nearDist = 1.0f, farDist = 1000.0f;
  gwCameraGetNearFarClip(camera, &nearDist, &farDist);
  if (!screen) return;
  const QVec3 lo{0.0f, 0.0f, nearDist};
  // The right and bottom limits lie 0.9375 inside the size, so a picture 640 wide clips at
  // 639.0625.
  const QVec3 hi{static_cast<float>(screen->right - screen->left) - 0.9375f,
                 static_cast<float>(screen->bottom - screen->top) - 0.9375f, farDist};
  qTwoDSetClipBox(&lo, &hi);
}

CQNetEditorEnv& NetEditorEnv() { return *gEnv; }

// Null means the game's environment both as argument and as result, so handing the returned
// pointer back restores the earlier state. The environment is not owned here.
CQNetEditorEnv* NetEditorSetEnv(CQNetEditorEnv* env) {
  CQNetEditorEnv* old = gEnv;
  gEnv = env ? env : &gGameEnv;
  return old == &gGameEnv ? nullptr : old;
}

// Text beyond 127 characters is cut off. The result is the button chosen, which the delete
// commands compare with kNetEditOk.
int NetEditMessage(int style, const char* format, ...) {
  char text[128];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return NetEditorEnv().MessageBox(text, "Net Edit", style);
}

// ---- what the view reads of the net's nodes ----

int32_t CQAiNetViewSource::LinkCount(CQNodeElement* element) {
  CQAiObject* object = AiObjectOf(element);
  return object ? object->LinkCount() : 0;
}

// Gives -1 when the element has no object or the link leads to none, so callers must test before
// using it as an index.
int32_t CQAiNetViewSource::LinkedIndex(CQNodeElement* element, int32_t link) {
  CQAiObject* object = AiObjectOf(element);
  CQAiObject* linked = object ? object->LinkAsObject(link) : nullptr;
  return linked ? net_->IndexOfElement(linked) : -1;
}

bool CQAiNetViewSource::IsFree(CQNodeElement* element) { return nodeOf(element) != nullptr; }

const char* CQAiNetViewSource::LinkLabel(CQNodeElement*, CQNodeElement*) { return nullptr; }

// ---- the editor ----

CQNetEditor::CQNetEditor(CQAiNetEdit* edited, bool wasDirty) : net(edited), source(edited), dirty(wasDirty) {
  CQNetEditorEnv& env = NetEditorEnv();
  // The editor takes over the net from here on and deletes it in its destructor, unless Detach
  // gives it away first.
  if (net) net->SetEditing(true);
  view = std::make_unique<CQNodeNetworkView>(net, env.Camera(), &source);
  // Far clip and fog are saved before the editor changes them, and the destructor puts them back.
  savedFarClip = env.FarClip();
  savedFog = env.FogState();
  env.SetFogState(0);
}

// After Detach both net and view are null, so this only restores fog and far clip.
CQNetEditor::~CQNetEditor() {
  CQNetEditorEnv& env = NetEditorEnv();
  env.SetFogState(savedFog);
  if (savedFarClip > 0.0f) env.SetFarClip(savedFarClip);
  // The view reads the net; it goes first.
  view.reset();
  delete net;
}

// Hands the net to the caller, who must then delete it or give it to another editor. The view goes
// first because it reads the net.
CQAiNetEdit* CQNetEditor::Detach() {
  CQAiNetEdit* out = net;
  view.reset();
  net = nullptr;
  return out;
}

// Can open a message box when several nodes are chosen. Returns null if nothing is chosen, the
// index is out of range or the element is not a net node.
CQAiNetNode* CQNetEditor::FirstSelectedNode() {
  if (!view || !net) return nullptr;
  const std::vector<int32_t>& chosen = chosenIndexes(*view);
  if (chosen.empty()) return nullptr;
  if (chosen.size() > 1) NetEditMessage(kNetEditNotice, "Using first of %d selected nodes", static_cast<int>(chosen.size()));
  const int32_t index = chosen.front();
  // The indexes come from the view, so they are checked against the net's present size.
  if (index < 0 || index >= net->GetElementCount()) return nullptr;
  return nodeOf(net->GetElement(index));
}

// Writes the two outputs only on success. Both ends must have an AI object, otherwise the line
// does not count as selected.
bool CQNetEditor::FirstSelectedLink(CQAiObject** from, CQAiObject** to) {
  if (!view || view->pressedLinks.empty()) return false;
  if (view->pressedLinks.size() > 1)
    NetEditMessage(kNetEditNotice, "Using first of %d selected lines", static_cast<int>(view->pressedLinks.size()));
  const CQNetViewLink* link = view->pressedLinks.front();
  CQAiObject* a = AiObjectOf(link->from->element);
  CQAiObject* b = AiObjectOf(link->to->element);
  // A cursor link runs from the cursor to the element; read it the other way.
  if (link->kind == 2) std::swap(a, b);
  if (!a || !b) return false;
  *from = a;
  *to = b;
  return true;
}

void CQNetEditor::Save() {
  if (net) net->Sync();
  dirty = false;
}

// Puts a node 0.5 above the nearest surface at or below it. If surfaces above and below are less
// than 1 apart, it goes halfway: at y 10 with surfaces at 9.8 and 10.6, 10.3 is too close to the
// upper one, so y becomes 10.2. With surfaces only above, it rises through the lowest: from 10
// with one at 12, it goes to 12.5.
void CQNetEditor::DropNodeToGround(CQAiObject* node) {
  const QVec3* at = node ? node->Position() : nullptr;
  if (!at) return;
  const QVec3 p = *at;
  std::vector<float> heights;
  if (!NetEditorEnv().GroundHeights(p.x, p.y, p.z, &heights)) return;
  float floor = kNoFloor, ceiling = kNoCeiling;
  for (float h : heights) {
    if (h <= p.y) floor = std::max(floor, h);
    if (h >= p.y) ceiling = std::min(ceiling, h);
  }
  float y = p.y;
  if (floor > kNoFloor) {
    y = floor + 0.5f;
    if (ceiling - 0.5f < y) y = (floor + ceiling) * 0.5f;
  } else if (ceiling < kNoCeiling) {
    y = ceiling + 0.5f;
  }
  // A shift of 0.1 or less is dropped, so running the command again over settled nodes does not
  // mark the net as changed.
  if (std::fabs(y - p.y) <= 0.1f) return;
  if (node->SetPosition(QVec3{p.x, y, p.z})) {
    // The links are told after the new position has been accepted, and a refused position leaves
    // the net unmarked.
    node->NotifyAllLinks();
    dirty = true;
  }
}

void CQNetEditor::DropAllNodesToGround() {
  if (!net) return;
  for (int32_t i = net->GetElementCount() - 1; i >= 0; --i)
    if (CQAiNetNode* node = nodeOf(net->GetElement(i))) DropNodeToGround(node);
}

// Only arms the move. The node stays where it is until Update has seen the pointer leave the
// marker and come back.
void CQNetEditor::StartMove() {
  CQAiNetNode* node = FirstSelectedNode();
  if (!node) {
    NetEditMessage(kNetEditNotice, "Select a node first");
    return;
  }
  moving = node;
  moveState = 1;
}

void CQNetEditor::DeleteSelected() {
  CQAiObject *from = nullptr, *to = nullptr;
  CQAiNetNode* node = net && view && !chosenIndexes(*view).empty() ? FirstSelectedNode() : nullptr;
  // A node takes precedence: the line is looked up only when no node was found.
  const bool link = !node && net && FirstSelectedLink(&from, &to);
  if (!node && !link) {
    NetEditMessage(kNetEditNotice, "Select a node or line first");
    return;
  }
  if (node) {
    // The question comes before any change, so cancelling leaves the net, the dirty mark and the
    // view untouched.
    if (NetEditMessage(kNetEditConfirm, "Confirm node deletion") != kNetEditOk) return;
    dirty = true;
    // A move in progress must not keep pointing at the removed node, since Update and the rebuild
    // both carry that pointer on.
    if (node == moving) {
      moving = nullptr;
      moveState = 0;
    }
    if (net->RemoveNode(node)) rebuild = true;
    return;
  }
  if (NetEditMessage(kNetEditConfirm, "Confirm line deletion") != kNetEditOk) return;
  dirty = true;
  // The view holds its own link records, so it is rebuilt once the net has really dropped the
  // link.
  if (from->RequestUnlink(to)) rebuild = true;
}

// Asks for a vehicle type and placement, starting from the node's position, then passes them with
// the net's number to the node hook. If the hook yields a record name, the record is loaded and
// the vehicle is created from its section in vehicle.qrd.
void CQNetEditor::AddVehicleToNode() {
  CQNetEditorEnv& env = NetEditorEnv();
  CQAiNetNode* node = FirstSelectedNode();
  if (!node) {
    env.MessageBox("Select a node first", "CaiEdit", kNetEditNotice);
    return;
  }
  CQPlacementDialog dialog(0);
  dialog.px = node->params.position.x;
  dialog.py = node->params.position.y;
  dialog.pz = node->params.position.z;
  dialog.heading = 0.0f;
  if (dialog.Run() != kToolIdOk || dialog.typeName.empty()) return;
  CQAivRecord record;
  CQAiProgram* program = net->GetProgram();
  // A net with no program yet is synced first, so that the program is built from the current
  // edits. The pointer serves only to check that one exists.
  if (!program) {
    net->Sync();
    program = net->BuildProgram();
  }
  if (!program) {
    env.MessageBox("Could not locate the net", "CaiEdit", kNetEditNotice);
    return;
  }
  CQAivRecord temporary;
  temporary.block.netId = net->Header().number;
  temporary.block.startPosition[0] = dialog.px;
  temporary.block.startPosition[1] = dialog.py;
  temporary.block.startPosition[2] = dialog.pz;
  temporary.block.heading = dialog.heading;
  temporary.block.team = dialog.team;
  char name[32] = {};
  // No hook of this game makes records; a vehicle is added only where one does.
  if (!AiNetEditorNodeHook(&record, name, sizeof name, dialog.typeName.c_str(), &temporary)) return;
  // The hook fills this buffer, so the terminator is set here whatever it wrote.
  name[sizeof name - 1] = '\0';
  char text[128];
  std::snprintf(text, sizeof text, "Entry for %s on net %d is %s", dialog.typeName.c_str(),
                static_cast<int>(net->Header().number), name);
  env.MessageBox(text, "CaiEdit", kNetEditNotice);
  if (!record.LoadByName(name)) return;
  const char* found = qRdrFindFile("vehicle.qrd", nullptr);
  QRdrNode* tree = found ? qRdrReadFile(found, nullptr) : nullptr;
  // The file is ( ... ( name section name section ... ) ); its shape is checked before use.
  if (tree && tree->type == kQRdrList && qRdrListSize(tree) == 2 && tree->value.list[1].type == kQRdrList) {
    QRdrNode* list = &tree->value.list[1];
    // Element 0 is not part of a pair. A list of size 7 gives (7 - 1) / 2 = 3 pairs, with names at
    // 1, 3 and 5 and their sections at 2, 4 and 6.
    const int32_t pairs = (qRdrListSize(list) - 1) / 2;
    for (int32_t i = 0; i < pairs; ++i) {
      const QRdrNode& key = list->value.list[2 * i + 1];
      if (key.type == kQRdrString && std::strcmp(key.value.s, dialog.typeName.c_str()) == 0) {
        // The section points into the tree, so the tree is freed only after this call. The first
        // matching name ends the search.
        CreateAiVehicleFromRecord(&list->value.list[2 * i + 2], &record, dialog.typeName.c_str(), name, nullptr);
        break;
      }
    }
  }
  if (tree) qRdrFree(tree);
}

int AiNetEditorNodeHook(void*, char*, int, const char*, void*) { return 0; }

void CQNetEditor::Update(float step) {
  CQNetEditorEnv& env = NetEditorEnv();
  env.RenderCamera();
  // Taken once and used for the far clip, the move and new nodes, so they agree within a frame.
  hasAim = env.AimPoint(&aim);

  // Looking steeply down, nothing beyond the aimed ground needs drawing.
  if (env.CameraPitchDown() >= kNetEditLookDown) {
    if (hasAim) {
      const QVec3 c = env.CameraPosition();
      // The sum of the axis distances is at least the straight distance, so the aimed point stays
      // in range. A camera at (0, 50, 0) aiming at (10, 0, 20) gives 1.5 * (10 + 50 + 20) = 120.
      // Without an aim point the last distance stays.
      env.SetFarClip(1.5f * (std::fabs(c.x - aim.x) + std::fabs(c.y - aim.y) + std::fabs(c.z - aim.z)));
    }
  } else if (savedFarClip > 0.0f) {
    env.SetFarClip(savedFarClip);
  }

  // The move goes through three states. State 1 waits for the pointer to leave the marker, so the
  // click that started the move does not also end it. State 2 waits for it to return. State 3
  // makes the node follow the aim point until the pointer leaves the marker or the marker is kept
  // selected again.
  if (moveState != 0) {
    // Looked up each frame because a rebuild replaces the view and its records. A node without a
    // record ends the move.
    CQNetViewElement* record = moving && view ? view->RecordOf(moving) : nullptr;
    if (!record) {
      moveState = 0;
    } else {
      CQNetViewMarker& marker = record->marker;
      const bool over = (marker.markerFlags & kNetViewUnderPointer) != 0;
      if (moveState == 1) {
        if (!over) moveState = 2;
      } else if (moveState == 2) {
        if (over) {
          // The flag is cleared so that state 3 can read its return as the signal to let go of the
          // node.
          marker.markerFlags &= ~kNetViewKeptSelected;
          moveState = 3;
        }
      } else if (over && !(marker.markerFlags & kNetViewKeptSelected)) {
        // A frame without an aim point leaves the node in place but does not end the move.
        if (hasAim && moving->SetPosition(aim)) {
          moving->NotifyAllLinks();
          dirty = true;
        }
      } else {
        moveState = 0;
      }
    }
  }

  // Runs after the move step, so the view sees the node's new position in the same frame.
  if (view) view->Update(step, hasAim ? &aim : nullptr);

  if (view && net && !view->cursorLinks.empty()) {
    CQAiObject* target = nullptr;
    bool changed = false;
    // Elements pressed with nothing selected are linked to a new node at the aim point.
    if (view->selection.empty()) {
      if (hasAim) {
        if (CQAiNetNode* made = net->AddNode(nullptr)) {
          made->SetPosition(aim);
          target = made;
          changed = true;
        }
      }
    } else {
      // With a selection present, the pressed elements are linked to its first node and no node is
      // made.
      target = FirstSelectedNode();
    }
    if (target) {
      for (const auto& link : view->cursorLinks) {
        CQAiObject* element = AiObjectOf(link->to ? link->to->element : nullptr);
        // Skips elements without an AI object and the target itself, so a node is not linked to
        // itself.
        if (!element || element == target) continue;
        // The link runs from the pressed element to the target.
        if (element->RequestLink(target)) changed = true;
      }
    }
    if (changed) dirty = true;
    // The view keeps link records from when it was made; a changed net needs a new one.
    if (changed) rebuild = true;
    // Cleared even if nothing could be linked, so the same request is not handled again next
    // frame.
    view->cursorLinks.clear();
  }
}

// ---- hosts ----

namespace {

// A static inside the function is built on first use, so a host constructed during program start
// can register whatever the order. The list does not own the hosts.
std::vector<CQNetEditorHost*>& hostList() {
  static std::vector<CQNetEditorHost*> hosts;
  return hosts;
}

}  // namespace

CQNetEditorHost::CQNetEditorHost() { hostList().push_back(this); }

CQNetEditorHost::~CQNetEditorHost() {
  CloseEditor();
  auto& hosts = hostList();
  hosts.erase(std::remove(hosts.begin(), hosts.end(), this), hosts.end());
}

// Deleting the editor also deletes its net and puts back fog and far clip.
void CQNetEditorHost::CloseEditor() {
  delete editor;
  editor = nullptr;
}

// Takes ownership of the new editor. The equality test keeps the host from deleting the very
// editor it was just given.
void CQNetEditorHost::SetEditor(CQNetEditor* replacement) {
  if (replacement == editor) return;
  CloseEditor();
  editor = replacement;
}

// The old editor is closed before the data is looked at, so null or unusable data leaves the host
// empty.
void CQNetEditorHost::OpenEditor(const char* data) {
  CloseEditor();
  if (!data) return;
  if (CQAiNetEdit* net = CQAiNetEdit::CreateFromData(data, false)) editor = new CQNetEditor(net, false);
}

// Keeps the present editor if it already shows this net or the one built from it. Null closes the
// editor.
void CQNetEditorHost::ShowNet(CQNodeNetwork* network) {
  if (!network) {
    CloseEditor();
    return;
  }
  if (editor && editor->net && (editor->net == network || editor->net->Built() == network)) return;
  CloseEditor();
  // This host's own editor is gone by now, so a match belongs to another host, and this one stays
  // empty.
  if (NetEditorFindHost(network)) return;
  // An editable net stands for the net of its number.
  auto* editable = dynamic_cast<CQAiNetEdit*>(network);
  const int32_t number = editable ? editable->Header().number : network->GetId();
  editor = new CQNetEditor(CQAiNetEdit::CreateForNet(number, false), false);
}

// The main host is created on demand here, so it is in the list even if nobody has asked for it
// yet.
const std::vector<CQNetEditorHost*>& NetEditorHosts() {
  NetEditorMainHost();
  return hostList();
}

CQNetEditorHost& NetEditorMainHost() {
  // Held by pointer and not deleted, so its destructor does not run at program exit when other
  // statics may be gone.
  static CQNetEditorHost* main = new CQNetEditorHost();
  return *main;
}

// An editor matches by its own net, by the net built from it or by number: an editor with header
// number 7 is found for a network whose id is 7.
CQNetEditorHost* NetEditorFindHost(CQNodeNetwork* network) {
  if (!network) return nullptr;
  for (CQNetEditorHost* host : NetEditorHosts()) {
    CQNetEditor* e = host->editor;
    if (e && e->net && (e->net == network || e->net->Built() == network ||
                        e->net->Header().number == network->GetId()))
      return host;
  }
  return nullptr;
}

void NetEditorUpdateHost(float step, CQNetEditorHost* host) {
  if (!host || !host->editor) return;
  CQNetEditor* old = host->editor;
  if (old->rebuild) {
    // What the new editor needs is read before the old one is deleted. The moving node stays valid
    // because it belongs to the net, which Detach keeps alive.
    const bool dirty = old->dirty;
    CQAiObject* moving = old->moving;
    const int moveState = old->moveState;
    CQAiNetEdit* net = old->Detach();
    // The old editor must go before the new one is made: its destructor restores fog and far clip,
    // and the new constructor then saves those values instead of the editing ones.
    delete old;
    host->editor = new CQNetEditor(net, dirty);
    // A move in progress carries over to the rebuilt editor.
    host->editor->moving = moving;
    host->editor->moveState = moving ? moveState : 0;
  }
  // One update a frame: a rebuilt view run again in the same frame would
  // take the same pointer press a second time. A rebuild asked now happens
  // at the start of the next frame.
  host->editor->Update(step);
}

void NetEditorUpdateHosts(bool skipMain) {
  // Loops over a copy, since an update can open dialogs that add hosts and so change the real
  // list.
  for (CQNetEditorHost* host : std::vector<CQNetEditorHost*>(NetEditorHosts())) {
    if (skipMain && host == &NetEditorMainHost()) continue;
    if (host->editor) NetEditorUpdateHost(0.1f, host);
  }
}

// Exact comparison without tolerance; a NaN in any component makes the vectors unequal.
bool Vec3Equal(const QVec3& a, const QVec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

void NetEditorFrameUpdate(float step) { NetEditorUpdateHost(step, &NetEditorMainHost()); }

// ---- the console menu ----

namespace {

CQNetEditor* mainEditor() { return NetEditorMainHost().editor; }

void gotoNet(int, int, int) {
  CQNetEditor* e = mainEditor();
  const QVec3* at = e && e->net ? e->net->GetReferencePosition() : nullptr;
  if (at) NetEditorEnv().PlaceViewedVehicle(*at, 0.0f);
}

void netParams(int, int, int) {
  if (CQNetEditor* e = mainEditor(); e && e->net) e->net->ShowDialog();
}

void nodeParams(int, int, int) {
  if (CQNetEditor* e = mainEditor())
    if (CQAiNetNode* node = e->FirstSelectedNode()) node->ShowInNodeDialog();
}

void addVehicle(int, int, int) {
  if (CQNetEditor* e = mainEditor()) e->AddVehicleToNode();
}

void moveNode(int, int, int) {
  if (CQNetEditor* e = mainEditor()) e->StartMove();
}

void deleteNode(int, int, int) {
  if (CQNetEditor* e = mainEditor())
    e->DeleteSelected();
  else
    NetEditMessage(kNetEditNotice, "Select a node or line first");
}

void deleteNet(int, int, int) {}

void saveChanges(int, int, int) {
  if (CQNetEditor* e = mainEditor())
    e->Save();
  else
    NetEditMessage(kNetEditNotice, "no network to save");
}

void treeView(int, int, int) {
  if (!mainEditor() || gTreeView) return;
  auto* dialog = new CQTreeViewDialog();
  // The constructor has already set gTreeView. Deleting after a failed Create clears it again, so
  // the command can be tried later.
  if (!dialog->Create()) delete dialog;
}

void exitEditor(int, int, int) {
  NetEditorMainHost().CloseEditor();
  // The tree view can be opened from the menu only while an editor exists, so it closes along with
  // it.
  if (gTreeView) gTreeView->DestroyWindow();
  GameEditorShowMainMenu();
}

// The count must match the 13 rows below. Rows without a function are the prompt and the spacers,
// and each text has to fit 19 characters plus the terminator.
const GameEditorMenu kMenu = {kNetEditMenuLines,
                              {{"Pick CMD or Point", nullptr},
                               {" GOTO Net", gotoNet},
                               {" Change Net Params", netParams},
                               {" Node Params", nodeParams},
                               {" Add veh to node", addVehicle},
                               {" Move Node", moveNode},
                               {" Delete Node", deleteNode},
                               {" Delete Net", deleteNet},
                               {" Save Changes", saveChanges},
                               {" Tree View", treeView},
                               {"", nullptr},
                               {"", nullptr},
                               {" Exit Net Editor", exitEditor}}};

const ToolControlDef kChooserLayout[] = {
    {ToolKind::kCombo, kNetChooserCombo, 0, 0, 28, nullptr},
    {ToolKind::kButton, kToolIdOk, 0, 2, 8, "OK"},
    {ToolKind::kButton, kToolIdCancel, 10, 2, 8, "Cancel"},
};

const ToolControlDef kTreeLayout[] = {
    {ToolKind::kTree, kTreeViewTree, 0, 0, 36, nullptr},
    {ToolKind::kButton, kToolIdOk, 0, 12, 8, "Close"},
};

const ToolControlDef kElementLayout[] = {
    {ToolKind::kText, 0, 0, 0, 8, "Net"},
    {ToolKind::kIntEdit, CQNetElementDialog::kNetId, 8, 0, 8, "0"},
    {ToolKind::kText, 0, 0, 1, 8, "Element"},
    {ToolKind::kIntEdit, CQNetElementDialog::kIndex, 8, 1, 8, "0"},
    {ToolKind::kButton, CQNetElementDialog::kShow, 18, 0, 8, "Show"},
    {ToolKind::kFloatEdit, CQNetElementDialog::kX, 0, 2, 8, "0"},
    {ToolKind::kFloatEdit, CQNetElementDialog::kY, 9, 2, 8, "0"},
    {ToolKind::kFloatEdit, CQNetElementDialog::kZ, 18, 2, 8, "0"},
    {ToolKind::kIntEdit, CQNetElementDialog::kCount, 0, 3, 8, "0"},
    {ToolKind::kList, CQNetElementDialog::kLinkedFrom, 0, 4, 12, nullptr},
    {ToolKind::kList, CQNetElementDialog::kLinksTo, 14, 4, 12, nullptr},
    {ToolKind::kButton, kToolIdOk, 0, 10, 8, "Close"},
};

void addTree(CQToolDialog* dialog, gwNode* node, int depth) {
  // Scene trees are shallow; a bound keeps a looped graph from running away.
  if (!node || depth > 64) return;
  // Each node is added before its children, one level deeper per step, and its pointer is kept as
  // the row's data.
  dialog->AddItem(kTreeViewTree, node->name, reinterpret_cast<intptr_t>(node), depth);
  for (int i = 0; i < node->childCount; ++i) addTree(dialog, node->children[i], depth + 1);
}

}  // namespace

const GameEditorMenu& NetEditorMenu() { return kMenu; }

CQNetChooserDialog::CQNetChooserDialog()
    : CQToolDialog(kNetChooserId, kChooserLayout, static_cast<int>(std::size(kChooserLayout)), "AI Nets", 28, 3) {}

bool CQNetChooserDialog::OnInitDialog() {
  CQToolDialog::OnInitDialog();
  // Must be the first entry: OnOK reads position 0 as a request for a new net and looks for a
  // network pointer only at later positions.
  AddItem(kNetChooserCombo, "New Net", 0);
  for (CQNodeNetwork* network : NodeNetworkRegistry().Networks()) {
    if (!network) continue;
    const char* name = network->GetName();
    // Declared outside the test because name may point to it until AddItem has run.
    char fallback[24];
    if (!name) {
      std::snprintf(fallback, sizeof fallback, "%d", static_cast<int>(network->GetId()));
      name = fallback;
    }
    AddItem(kNetChooserCombo, name, reinterpret_cast<intptr_t>(network));
  }
  SetSelection(kNetChooserCombo, 0);
  return true;
}

// The choice is stored before the base class ends the dialog. Entry 0 and no selection both give a
// null network; the index tells them apart later.
void CQNetChooserDialog::OnOK() {
  chosen = GetSelection(kNetChooserCombo);
  network = chosen > 0 ? reinterpret_cast<CQNodeNetwork*>(ItemData(kNetChooserCombo, chosen)) : nullptr;
  CQToolDialog::OnOK();
}

// A negative index means no choice. Otherwise the network decides: null starts a new net at the
// aim point, and a registered one is opened. False means that the main host and the menu were left
// alone.
bool NetEditorOpenChoice(int32_t index, CQNodeNetwork* network) {
  if (index < 0) return false;
  CQNetEditor* editor = nullptr;
  if (network) {
    // Only a net still registered is taken; the list may be stale.
    const auto& nets = NodeNetworkRegistry().Networks();
    if (std::find(nets.begin(), nets.end(), network) == nets.end()) return false;
    CQAiNetEdit* net = dynamic_cast<CQAiNetEdit*>(network);
    // An editable net already open in a host is refused, because each editor deletes its net and
    // two must not share one.
    if (net && NetEditorFindHost(net)) return false;
    if (!net) net = CQAiNetEdit::CreateForNet(network->GetId(), false);
    editor = new CQNetEditor(net, false);
  } else {
    QVec3 aim{};
    // The first node needs a place, so the aim point is required before any number is looked up or
    // net created.
    if (!NetEditorEnv().AimPoint(&aim)) return false;
    const int32_t id = CQNodeNetwork::FindFreeId(kNewNetIdLow, kNewNetIdEnd, kNewNetIdLow);
    if (id < kNewNetIdLow) {
      NetEditMessage(kNetEditNotice, "No free net number below %d", kNewNetIdEnd);
      return false;
    }
    CQAiNetEdit* net = CQAiNetEdit::CreateForNet(id, false);
    net->SetEditing(true);
    CQAiNetNode* first = net->AddNode(nullptr);
    if (first) first->SetPosition(aim);
    // Starts as changed, since the net is new and has not been synced from this editor.
    editor = new CQNetEditor(net, true);
    if (first) {
      // Highlighting comes first because StartMove takes its node from the view's selection. The
      // new node can then be placed with the mouse straight away.
      editor->view->Highlight(first);
      editor->StartMove();
    }
  }
  NetEditorMainHost().SetEditor(editor);
  GameEditorShowMenu(1, &kMenu, "AI NET EDITOR");
  return true;
}

void NetEditorChooseAndOpen(int, int, int) {
  CQNetChooserDialog chooser;
  if (chooser.DoModal() != kToolIdOk) return;
  NetEditorOpenChoice(chooser.chosen, chooser.network);
}

// ---- dialog 155 ----

CQTreeViewDialog::CQTreeViewDialog()
    : CQToolDialog(kTreeViewId, kTreeLayout, static_cast<int>(std::size(kTreeLayout)), "World", 36, 13) {
  gTreeView = this;
}

CQTreeViewDialog::~CQTreeViewDialog() {
  // Compared first, because after this window was destroyed a newer dialog may have registered
  // itself.
  if (gTreeView == this) gTreeView = nullptr;
}

// Lists the scene tree from the world node, then the partition grid: one heading per cell, such as
// "area 2 5" for row 2 and column 5, with the trees of its entries below it.
bool CQTreeViewDialog::OnInitDialog() {
  CQToolDialog::OnInitDialog();
  gwNode* world = NetEditorEnv().World();
  addTree(this, world, 0);
  // The class is checked before classData is read as world data, since other node classes store
  // something else there.
  const bool isWorld = world && world->classType == kGwClassWorld;
  const auto* w = isWorld ? static_cast<const gwWorldData*>(world->classData) : nullptr;
  if (w && w->grid) {
    for (int32_t row = 0; row < w->rows; ++row)
      for (int32_t column = 0; column < w->columns; ++column) {
        char text[32];
        std::snprintf(text, sizeof text, "area %d %d", static_cast<int>(row), static_cast<int>(column));
        AddItem(kTreeViewTree, text, 0, 1);
        const gwPartitionCell* cells = w->grid[row];
        // A grid row without cells still shows its headings, just with nothing under them.
        if (!cells) continue;
        const gwPartitionCell& cell = cells[column];
        for (int16_t e = 0; e < cell.entryCount && cell.entries; ++e) addTree(this, cell.entries[e].node, 2);
      }
  }
  return true;
}

void CQTreeViewDialog::OnDestroy() {
  if (gTreeView == this) gTreeView = nullptr;
}

CQTreeViewDialog* TreeViewDialogCurrent() { return gTreeView; }

// ---- the net element inspector ----

CQNetElementDialog::CQNetElementDialog()
    : CQToolDialog(1050, kElementLayout, static_cast<int>(std::size(kElementLayout)), "Net element", 28, 11) {}

// Serves both directions: UpdateData(true) reads the controls into the fields, and
// UpdateData(false) writes the fields back.
void CQNetElementDialog::DoDataExchange(CQToolExchange* exchange) {
  exchange->Int(kNetId, &netId);
  exchange->Int(kIndex, &index);
  exchange->Float(kX, &px);
  exchange->Float(kY, &py);
  exchange->Float(kZ, &pz);
  exchange->Int(kCount, &count);
}

// Show reads the net number and index, then fills in the position, element count and both link
// lists. A failed lookup returns before the lists are cleared, so the earlier contents stay.
void CQNetElementDialog::OnCommand(int32_t id, int32_t code) {
  if (id != kShow || code != kToolClicked) {
    CQToolDialog::OnCommand(id, code);
    return;
  }
  if (!UpdateData(true)) return;
  CQNodeNetwork* network = CQNodeNetwork::FindById(netId);
  if (!network || index < 0 || index >= network->GetElementCount()) return;
  CQAiObject* element = AiObjectOf(network->GetElement(index));
  if (!element) return;
  const QVec3* p = element->PositionOrDefault();
  if (!p) return;
  px = p->x;
  py = p->y;
  pz = p->z;
  count = network->GetElementCount();
  ToolControl* linksTo = Control(kLinksTo);
  ToolControl* linkedFrom = Control(kLinkedFrom);
  if (linksTo) linksTo->items.clear();
  if (linkedFrom) linkedFrom->items.clear();
  char text[16];
  for (int32_t k = 0; k < element->LinkCount(); ++k) {
    CQAiObject* linked = element->LinkAsObject(k);
    const int32_t at = linked ? network->IndexOfElement(linked) : -1;
    // A link to an object outside this net has no index here and is left out.
    if (at < 0) continue;
    std::snprintf(text, sizeof text, "%d", static_cast<int>(at));
    AddItem(kLinksTo, text, at);
  }
  // Incoming links are found by asking each element in turn. If 3 links to 5, showing 5 lists 3
  // here, while showing 3 lists 5 among the outgoing links.
  for (int32_t i = 0; i < count; ++i) {
    CQAiObject* other = AiObjectOf(network->GetElement(i));
    if (!other || other->IndexOfLink(element) < 0) continue;
    std::snprintf(text, sizeof text, "%d", static_cast<int>(i));
    AddItem(kLinkedFrom, text, i);
  }
  UpdateData(false);
}

// ---- dialog 181 ----

namespace {

CQNetDialog* gNetDialog = nullptr;
// A window closed by its own button cannot delete itself; it goes at the next show or close.
CQNetDialog* gNetDialogClosed = nullptr;

void dropClosedNetDialog() {
  CQNetDialog* closed = gNetDialogClosed;
  // Emptied before the delete, so the pointer does not refer to a dialog that is being destroyed.
  gNetDialogClosed = nullptr;
  delete closed;
}

const ToolControlDef kNetDialogLayout[] = {
    {ToolKind::kButton, CQNetDialog::kBrowse, 0, 0, 10, "Browse"},
    {ToolKind::kList, CQNetDialog::kFiles, 0, 1, 30, nullptr},
    {ToolKind::kButton, kToolIdCancel, 0, 9, 8, "Cancel"},
};

}  // namespace

CQNetDialog::CQNetDialog()
    : CQToolDialog(181, kNetDialogLayout, static_cast<int>(std::size(kNetDialogLayout)), "AI Net", 30, 10) {}

CQNetDialog::~CQNetDialog() {
  // Comes first because closing the window can run OnDestroy, which parks this dialog for a later
  // delete. The lines below then remove it from both pointers, so it is not deleted twice.
  DestroyWindow();
  if (gNetDialog == this) gNetDialog = nullptr;
  if (gNetDialogClosed == this) gNetDialogClosed = nullptr;
}

// Fills the list with the .qrd files of the search folders and returns how many are shown, or 0
// without a list control.
int CQNetDialog::Browse() {
  ToolControl* list = Control(kFiles);
  if (!list) return 0;
  list->items.clear();
  list->selected = -1;
  QList* folders = qRdrFiles().Paths();
  QListNode* node = folders ? folders->head : nullptr;
  // Stops at the list's count as well as at a null node, so it does not depend on how the last
  // node is linked.
  for (int32_t i = 0; node && folders && i < folders->count; ++i, node = node->next) {
    const char* folder = static_cast<const char*>(node->data);
    if (!folder) continue;
    std::string pattern = folder;
    // "data" becomes "data\*.qrd". An empty folder gets no separator and searches as "*.qrd".
    if (!pattern.empty() && pattern.back() != '\\' && pattern.back() != '/') pattern += '\\';
    pattern += "*.qrd";
    PlatFindData found{};
    PlatFind* find = platFindFirst(pattern.c_str(), &found);
    for (bool more = find != nullptr; more; more = platFindNext(find, &found)) {
      found.name[sizeof found.name - 1] = '\0';
      // A name found in several folders is listed once, from the first folder that has it.
      if (!found.folder && FindItem(kFiles, found.name) < 0) AddItem(kFiles, found.name, 0);
    }
    if (find) platFindClose(find);
  }
  return static_cast<int>(list->items.size());
}

void CQNetDialog::OnCommand(int32_t id, int32_t code) {
  if (id == kBrowse && code == kToolClicked) {
    Browse();
  } else if (id == kFiles && code == kToolDblClick) {
    const int line = GetSelection(kFiles);
    if (line >= 0) host.OpenEditor(Control(kFiles)->items[static_cast<size_t>(line)].text.c_str());
  } else {
    CQToolDialog::OnCommand(id, code);
  }
}

// Parks the dialog only if it is still the current one. NetDialogClose empties that pointer
// beforehand, so a dialog being deleted there is not parked.
void CQNetDialog::OnDestroy() {
  host.CloseEditor();
  if (gNetDialog == this) {
    gNetDialog = nullptr;
    gNetDialogClosed = this;
  }
}

void NetDialogShow(CQAiNetEdit* net) {
  if (!gNetDialog) {
    // A dialog closed earlier by its own button is deleted here, before its successor is made.
    dropClosedNetDialog();
    auto* dialog = new CQNetDialog();
    gNetDialog = dialog;
    if (!dialog->Create()) {
      gNetDialog = nullptr;
      delete dialog;
      return;
    }
  }
  // An open dialog is reused and switched to the given net; null leaves it open with no editor.
  gNetDialog->host.ShowNet(net);
}

CQNetDialog* NetDialogCurrent() { return gNetDialog; }

void NetDialogClose() {
  CQNetDialog* dialog = gNetDialog;
  // Emptied before the delete so that OnDestroy does not park the dialog, which the last call
  // would otherwise delete a second time.
  gNetDialog = nullptr;
  delete dialog;
  dropClosedNetDialog();
}
