// A node network drawn over the 3D view for the developer net editor: a
// circle at every element, a line with arrowheads for every link, a cursor
// marker at a point the editor passes, and pointer hover, press and
// multi-selection of elements through the 2D layer's input group.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "qmath.h"
#include "qnodenet.h"
#include "qtwod.h"

struct gwNode;
class CQNodeNetworkView;
struct CQNetViewElement;
struct CQNetViewLink;

// What the view asks of a network's elements beyond position and name; the
// game's element classes answer through it.
class CQNetViewSource {
 public:
  virtual ~CQNetViewSource() = default;
  virtual int32_t LinkCount(CQNodeElement* element) = 0;
  // The network index of the element a link reaches; -1 for none.
  virtual int32_t LinkedIndex(CQNodeElement* element, int32_t link) = 0;
  // Not attached to anything that places it (only free elements take the pointer).
  virtual bool IsFree(CQNodeElement* element) = 0;
  // The label of the link from one element to another; null or empty for none.
  virtual const char* LinkLabel(CQNodeElement* from, CQNodeElement* to) = 0;
};

// Colours: red normal, green under the pointer, yellow pressed or selected,
// blue a labelled link.
uint16_t qNetViewRed();
uint16_t qNetViewGreen();
uint16_t qNetViewYellow();
uint16_t qNetViewBlue();

// Marker flag bits.
constexpr uint32_t kNetViewUnderPointer = 1;
constexpr uint32_t kNetViewKeptSelected = 2;
constexpr uint32_t kNetViewButtonSeen = 4;
constexpr float kNetViewRadiusFactor = 0.75f;

// The pointer's shape for one element.
class CQNetViewMarker : public CQTwoDObject {
 public:
  void Draw() override {}
  bool HitTest(int x, int y) override;
  void OnMouseEnter() override;
  void OnMouseLeave() override;
  void OnPress() override;
  void OnRelease() override;
  void OnClick() override;

  CQNetViewElement* record = nullptr;
  CQNodeNetworkView* view = nullptr;
  uint16_t colour = 0;
  uint32_t markerFlags = 0;
  float radius = 0.0f;
};

struct CQNetViewElement {
  CQNodeElement* element = nullptr;
  int32_t index = -1;  // network index; -1 for the cursor
  QVec3 cameraPoint{};
  QVec3 screenPoint{};
  int32_t state = 0;  // 0 none, 1 transformed, 2 in front, 3 projected, 4 on screen, 5 behind, 6 off screen
  float size = 0.0f, clampedSize = 0.0f;
  CQNetViewMarker marker;
  uint16_t highlighted = 0;  // bit 2 set by Highlight
};

// Two arrowheads (one at each end) of one direction of a link.
class CQNetViewArrows : public CQTwoDObject {
 public:
  void Draw() override {}
  bool HitTest(int x, int y) override;
  void OnMouseEnter() override;
  void OnMouseLeave() override;
  void OnPress() override;
  void OnRelease() override;

  int32_t points[2][3][2] = {};
  uint8_t drawn[2] = {0, 0};
  CQNetViewLink* link = nullptr;
  CQNodeNetworkView* view = nullptr;
  uint16_t colour = 0;
  uint32_t markerFlags = 0;
};

struct CQNetViewLink {
  CQNetViewElement* from = nullptr;
  CQNetViewElement* to = nullptr;
  int32_t kind = 1;  // 1 one-way, 3 two-way, 2 a cursor link
  CQNetViewArrows headsForward, headsBackward;
  QTwoDPointF direction{1, 0}, perpendicular{0, 1};
  int32_t endpoints[4] = {};
  int32_t visible = 0;
};

// The cursor: a pseudo element at the editor's point.
struct CQNetViewCursor {
  CQNetViewElement record;
  QVec3 position{};
  bool shown = false;
};

class CQNodeNetworkView : public CQTwoDObject {
 public:
  CQNodeNetworkView(CQNodeNetwork* network, gwNode* camera, CQNetViewSource* source);
  ~CQNodeNetworkView() override;
  CQNodeNetworkView(const CQNodeNetworkView&) = delete;
  CQNodeNetworkView& operator=(const CQNodeNetworkView&) = delete;

  // One frame: records, pointer, cursor links, drawing. cursorPoint (world
  // space) may be null.
  void Update(float seconds, const QVec3* cursorPoint);
  using CQTwoDObject::Update;
  // Presses the element's marker as the pointer would; false when the
  // element has no record.
  bool Highlight(CQNodeElement* element);
  // The viewport the view sizes and clips by; the 2D clip box's x-y range
  // until set.
  void SetViewport(const QVidRect& rect);

  CQNetViewElement* RecordOf(CQNodeElement* element);
  bool ShiftHeld() const;

  CQNodeNetwork* network;
  gwNode* camera;
  CQNetViewSource* source;
  std::vector<std::unique_ptr<CQNetViewElement>> elementRecords;
  std::vector<std::unique_ptr<CQNetViewLink>> linkRecords;
  CQNetViewCursor cursor;
  std::vector<std::unique_ptr<CQNetViewLink>> cursorLinks;
  std::vector<int32_t> pressed, hovered, selection;
  std::vector<CQNetViewLink*> pressedLinks;
  CQTwoDInputGroup inputGroup{kQTwoDButtonPressed, 0};
  CQNetViewMarker* lastClicked = nullptr;

  // For the markers' and arrowheads' pointer events.
  void MarkerPressed(CQNetViewMarker* marker);
  void MarkerReleased(CQNetViewMarker* marker);
  void CursorButton();

 private:
  void UpdateElement(CQNetViewElement* record);
  void UpdateLink(CQNetViewLink* link);
  void PlaceHeads(CQNetViewLink* link);
  void DrawElement(const CQNetViewElement& record);
  void DrawLink(const CQNetViewLink& link);
  void AddCursorLink(CQNetViewElement* to);
  void RemoveCursorLink(CQNetViewElement* to);

  QVidRect viewport_{};
  bool viewportSet_ = false;
  float viewportHeight_ = 0.0f;
};
