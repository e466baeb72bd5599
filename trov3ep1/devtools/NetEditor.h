// The AI net editor: one AI net drawn over the 3D view, its nodes selected,
// moved, linked, dropped to the ground and deleted in the running mission;
// the editor hosts that own editors, the console's editor menu, the net
// chooser, the world tree view and the net element inspector.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "GameEditor.h"
#include "ToolDialog.h"
#include "qmath.h"
#include "qnodenet_view.h"

class CQAiNetEdit;
class CQAiNetNode;
class CQAiObject;
class CQNodeNetwork;
struct gwNode;

// Message-box styles the editor uses.
constexpr int kNetEditNotice = 48;   // exclamation, OK
constexpr int kNetEditConfirm = 33;  // question, OK and Cancel
constexpr int kNetEditOk = 1;
constexpr float kNetEditLookDown = 1.2217304763958f;  // 70 degrees
constexpr int kNetEditMenuLines = 13;
constexpr int32_t kNetChooserId = 139;
constexpr int32_t kNetChooserCombo = 1072;
constexpr int32_t kTreeViewId = 155;
constexpr int32_t kTreeViewTree = 1110;

// What the editor needs of the game: the camera, the world, the viewed
// vehicle and the message box. The game's own unless a test installs others.
class CQNetEditorEnv {
 public:
  virtual ~CQNetEditorEnv() = default;
  virtual gwNode* Camera();
  virtual gwNode* World();
  // The point the viewed vehicle aims at; false when it gives none.
  virtual bool AimPoint(QVec3* out);
  // Shows a text in a box; the button chosen (1 for OK).
  virtual int MessageBox(const char* text, const char* caption, int style);
  // Every ground height at (x, z); false when the query fails.
  virtual bool GroundHeights(float x, float y, float z, std::vector<float>* heights);
  // The far clip distance and the fog state.
  virtual float FarClip();
  virtual void SetFarClip(float distance);
  virtual int32_t FogState();
  virtual void SetFogState(int32_t state);
  // How far the camera looks down (radians, positive down) and where it is.
  virtual float CameraPitchDown();
  virtual QVec3 CameraPosition();
  // Places the viewed vehicle.
  virtual void PlaceViewedVehicle(const QVec3& position, float heading);
  // Renders the game camera before the overlay draws; nothing by default in tests.
  virtual void RenderCamera();
};
CQNetEditorEnv& NetEditorEnv();
// Installs an environment (null restores the game's); returns the previous one.
CQNetEditorEnv* NetEditorSetEnv(CQNetEditorEnv* env);

// The editor's message: at most 127 characters, caption "Net Edit".
int NetEditMessage(int style, const char* format, ...) __attribute__((format(printf, 2, 3)));

// What the view asks of the nodes of a net program object.
class CQAiNetViewSource : public CQNetViewSource {
 public:
  explicit CQAiNetViewSource(CQAiNetEdit* net) : net_(net) {}
  int32_t LinkCount(CQNodeElement* element) override;
  int32_t LinkedIndex(CQNodeElement* element, int32_t link) override;
  bool IsFree(CQNodeElement* element) override;
  const char* LinkLabel(CQNodeElement* from, CQNodeElement* to) override;

 private:
  CQAiNetEdit* net_;
};

class CQNetEditor {
 public:
  CQNetEditor(CQAiNetEdit* net, bool dirty);
  ~CQNetEditor();
  CQNetEditor(const CQNetEditor&) = delete;
  CQNetEditor& operator=(const CQNetEditor&) = delete;

  void Update(float step);
  void Save();
  void DropNodeToGround(CQAiObject* node);
  void DropAllNodesToGround();
  // Hands the net over (the editor then no longer deletes it).
  CQAiNetEdit* Detach();

  // The first selected node; with several, the notice names how many.
  CQAiNetNode* FirstSelectedNode();
  // The first pressed link as (from, to); false when none is pressed.
  bool FirstSelectedLink(CQAiObject** from, CQAiObject** to);
  // The menu's commands on this editor.
  void StartMove();
  void DeleteSelected();
  void AddVehicleToNode();

  CQAiNetEdit* net;
  CQAiNetViewSource source;
  std::unique_ptr<CQNodeNetworkView> view;
  QVec3 aim{0, 0, 0};
  bool hasAim = false;
  float savedFarClip = 0.0f;
  int32_t savedFog = 0;
  int moveState = 0;
  CQAiObject* moving = nullptr;
  bool dirty = false;
  bool rebuild = false;
};

class CQNetEditorHost {
 public:
  CQNetEditorHost();
  ~CQNetEditorHost();
  CQNetEditorHost(const CQNetEditorHost&) = delete;
  CQNetEditorHost& operator=(const CQNetEditorHost&) = delete;

  void CloseEditor();
  // Opens an editor on a net read from data (a net file's name); null data closes only.
  void OpenEditor(const char* data);
  // Shows the net in this host's editor unless another host already edits it.
  void ShowNet(CQNodeNetwork* network);
  // Replaces the editor (the old one is deleted).
  void SetEditor(CQNetEditor* editor);

  CQNetEditor* editor = nullptr;
};

// Every registered host, the main host first.
const std::vector<CQNetEditorHost*>& NetEditorHosts();
CQNetEditorHost& NetEditorMainHost();
CQNetEditorHost* NetEditorFindHost(CQNodeNetwork* network);
// One frame of a host's editor, rebuilding it while its rebuild flag is set.
void NetEditorUpdateHost(float step, CQNetEditorHost* host);
// Every host's editor; the main host's is skipped while the game editor is
// on, since the console runs that one itself.
void NetEditorUpdateHosts(bool skipMain);
bool Vec3Equal(const QVec3& a, const QVec3& b);

// The console's " EDIT AI NETS" line: choose a net and open the editor on it.
void NetEditorChooseAndOpen(int line, int x, int y);
// One frame of the main host's editor (menu modes 1 to 3).
void NetEditorFrameUpdate(float step);
// The console menu of the editor.
const GameEditorMenu& NetEditorMenu();

// Dialog 139: every registered net by name after "New Net".
class CQNetChooserDialog : public CQToolDialog {
 public:
  CQNetChooserDialog();
  bool OnInitDialog() override;
  void OnOK() override;
  int32_t chosen = -1;  // the combo index; 0 is "New Net"
  CQNodeNetwork* network = nullptr;
};
// Opens the editor for a choice of the chooser: index 0 with no network
// makes a new net at the aim point. False when nothing was opened.
bool NetEditorOpenChoice(int32_t index, CQNodeNetwork* network);

// Dialog 155: the world's scene tree and its areas.
class CQTreeViewDialog : public CQToolDialog {
 public:
  CQTreeViewDialog();
  ~CQTreeViewDialog() override;
  bool OnInitDialog() override;
  void OnDestroy() override;
};
CQTreeViewDialog* TreeViewDialogCurrent();

// The net element inspector: a net id and element index typed in, the
// element's position, the net's element count, and the elements that link
// to it and that it links to. Command 1051 shows them.
class CQNetElementDialog : public CQToolDialog {
 public:
  static constexpr int32_t kShow = 1051, kNetId = 1052, kIndex = 1053, kX = 1054, kY = 1055, kZ = 1056,
                           kCount = 1057, kLinkedFrom = 1058, kLinksTo = 1059;
  CQNetElementDialog();
  void OnCommand(int32_t id, int32_t code) override;
  void DoDataExchange(CQToolExchange* exchange) override;

  int32_t netId = 0, index = 0, count = 0;
  float px = 0, py = 0, pz = 0;
};

// Dialog 181: a net's own editor host, and a browse list of the reader
// folders' "*.qrd" files to open in it; one at a time.
class CQNetDialog : public CQToolDialog {
 public:
  static constexpr int32_t kBrowse = 1281, kFiles = 1285;
  CQNetDialog();
  ~CQNetDialog() override;
  void OnCommand(int32_t id, int32_t code) override;
  void OnDestroy() override;
  // Fills the file list; the number of files listed.
  int Browse();
  CQNetEditorHost host;
};
CQNetDialog* NetDialogCurrent();
void NetDialogClose();

// The hook that makes an AI vehicle record for a node; this game's declines (0).
int AiNetEditorNodeHook(void* record, char* name, int nameSize, const char* typeName, void* temporary);
