/*
 * Projects a node network into the viewport each frame, runs pointer input over the result and
 * draws it as circles, lines and arrowheads. The constructor builds fixed records for elements and
 * links, and registers their markers and heads with the input group. Update then brings the
 * records up to date, lets the input group call the markers' and heads' event methods, and draws.
 * Those events change the view's shared lists: pressed and hovered elements, pressed links, and
 * the temporary links from the cursor to pressed elements.
 */
#include "qnodenet_view.h"

#include <algorithm>
#include <cmath>

#include "gmod.h"
#include "qin.h"
#include "qrndr_2d.h"
#include "qvid.h"

namespace {

constexpr int32_t kShiftScan = 42;
// Update hands the input group this fixed step and ignores the seconds it is given.
constexpr float kFrameTime = 0.1f;

QRndrRect rndrRect(const QVidRect& r) { return QRndrRect{r.left, r.top, r.right, r.bottom}; }

// For coordinates from zero up: 7.4 gives 7 and 7.5 gives 8.
int roundHalfUp(float v) { return static_cast<int>(v + 0.5f); }

// Point inside (or on) the triangle.
bool inTriangle(const int32_t t[3][2], int x, int y) {
  // The sign tells on which side of edge a-b the point lies. For the triangle (0,0), (4,0), (0,4)
  // and the point (1,1) the three values are 4, 8 and 4, so it is inside. Both all-positive and
  // all-negative pass because the corners may run either way round.
  auto side = [&](int a, int b) {
    return static_cast<int64_t>(t[b][0] - t[a][0]) * (y - t[a][1]) -
           static_cast<int64_t>(t[b][1] - t[a][1]) * (x - t[a][0]);
  };
  const int64_t s0 = side(0, 1), s1 = side(1, 2), s2 = side(2, 0);
  return (s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0);
}

}  // namespace

uint16_t qNetViewRed() { return qVidPackColor(255, 0, 0); }
uint16_t qNetViewGreen() { return qVidPackColor(0, 255, 0); }
uint16_t qNetViewYellow() { return qVidPackColor(255, 255, 0); }
uint16_t qNetViewBlue() { return qVidPackColor(0, 0, 255); }

// ---- markers ----

bool CQNetViewMarker::HitTest(int px, int py) {
  if (IsHidden()) return false;
  // Comparing squares avoids a root: with radius 6, an offset of (3,5) gives 34 against 36 and
  // hits.
  const float dx = static_cast<float>(px - x), dy = static_cast<float>(py - y);
  return dx * dx + dy * dy <= radius * radius;
}

void CQNetViewMarker::OnMouseEnter() {
  colour = qNetViewGreen();
  markerFlags |= kNetViewUnderPointer;
  // The cursor's record has index -1 and must stay out of the list, which holds network indices.
  if (record && record->index >= 0) view->hovered.push_back(record->index);
}

void CQNetViewMarker::OnMouseLeave() {
  colour = (markerFlags & kNetViewKeptSelected) ? qNetViewYellow() : qNetViewRed();
  markerFlags &= ~kNetViewUnderPointer;
  if (record && record->index >= 0) {
    auto& h = view->hovered;
    h.erase(std::remove(h.begin(), h.end(), record->index), h.end());
  }
}

void CQNetViewMarker::OnPress() { view->MarkerPressed(this); }
void CQNetViewMarker::OnRelease() {
  // With Shift held the element stays in the pressed list and keeps its cursor link, which is how
  // a multi-selection builds up. Without Shift both are dropped.
  if (view->ShiftHeld())
    markerFlags |= kNetViewKeptSelected;
  else
    view->MarkerReleased(this);
  // The input group leaves the pressed bit to its objects; the next press must count again.
  inputState &= ~kQTwoDPressed;
}

void CQNetViewMarker::OnClick() {
  // A negative index marks the cursor's own marker, whose click takes over the selection instead
  // of selecting an element.
  if (record && record->index < 0) {
    view->CursorButton();
    return;
  }
  markerFlags |= kNetViewButtonSeen;
  // Only a release over the marker it was pressed on is a click.
  if (!(inputState & kQTwoDPressed)) return;
  markerFlags |= kNetViewKeptSelected;
  // A click normally keeps the marker selected, but a Shift click on a marker other than the last
  // clicked one clears the flag again and releases the element.
  if (view->lastClicked != this && view->ShiftHeld()) {
    markerFlags &= ~kNetViewKeptSelected;
    view->MarkerReleased(this);
  }
  view->lastClicked = this;
}

bool CQNetViewArrows::HitTest(int px, int py) {
  if (IsHidden()) return false;
  // A head not marked as drawn belongs to an end that cannot be placed on screen, so its points
  // must not be tested.
  for (int h = 0; h < 2; ++h)
    if (drawn[h] && inTriangle(points[h], px, py)) return true;
  return false;
}

void CQNetViewArrows::OnMouseEnter() { colour = qNetViewGreen(); }
void CQNetViewArrows::OnMouseLeave() {
  colour = (markerFlags & kNetViewKeptSelected) ? qNetViewYellow() : qNetViewRed();
}
void CQNetViewArrows::OnPress() {
  colour = qNetViewYellow();
  view->pressedLinks.push_back(link);
}
void CQNetViewArrows::OnRelease() {
  colour = qNetViewRed();
  auto& list = view->pressedLinks;
  auto it = std::find(list.begin(), list.end(), link);
  // Erases one entry only, to match one press: the two head objects of a two-way link push the
  // same link separately.
  if (it != list.end()) list.erase(it);
  inputState &= ~kQTwoDPressed;
}

// ---- the view ----

CQNodeNetworkView::CQNodeNetworkView(CQNodeNetwork* network, gwNode* camera, CQNetViewSource* source)
    : network(network), camera(camera), source(source) {
  // Without a network the view holds only the cursor's record.
  const int32_t count = network ? network->GetElementCount() : 0;
  for (int32_t j = 0; j < count; ++j) {
    // Each record is allocated on its own, so the raw pointers that markers and links keep to it
    // stay valid when the vector grows.
    auto record = std::make_unique<CQNetViewElement>();
    record->element = network->GetElement(j);
    record->index = j;
    record->marker.record = record.get();
    record->marker.view = this;
    record->marker.colour = qNetViewRed();
    elementRecords.push_back(std::move(record));
  }
  // One record per linked pair: the lower index makes it, or the linking
  // element when the other does not link back.
  for (int32_t j = 0; j < count && source; ++j) {
    CQNodeElement* e = elementRecords[j]->element;
    const int32_t links = source->LinkCount(e);
    for (int32_t k = 0; k < links; ++k) {
      const int32_t d = source->LinkedIndex(e, k);
      // Skips absent links, indices outside the network and links of an element to itself.
      if (d < 0 || d >= count || d == j) continue;
      CQNodeElement* other = elementRecords[d]->element;
      bool back = false;
      for (int32_t m = 0, n = source->LinkCount(other); m < n && !back; ++m) back = source->LinkedIndex(other, m) == j;
      // If 2 and 5 link to each other, the pass for 2 makes a record of kind 3 and the pass for 5
      // skips it. If only 5 links to 2, the pass for 5 makes one of kind 1.
      if (!(j < d || !back)) continue;
      auto link = std::make_unique<CQNetViewLink>();
      link->from = elementRecords[j].get();
      link->to = elementRecords[d].get();
      link->kind = back ? 3 : 1;
      for (CQNetViewArrows* a : {&link->headsForward, &link->headsBackward}) {
        a->link = link.get();
        a->view = this;
        a->colour = qNetViewRed();
      }
      linkRecords.push_back(std::move(link));
    }
  }
  cursor.record.marker.record = &cursor.record;
  cursor.record.marker.view = this;
  cursor.record.marker.colour = qNetViewRed();
  cursor.record.marker.Hide();
  // Without a source no element marker joins the group, so elements are drawn but do not react to
  // the pointer.
  for (auto& r : elementRecords)
    if (source && source->IsFree(r->element)) inputGroup.AddObject(&r->marker);
  for (auto& l : linkRecords) {
    inputGroup.AddObject(&l->headsForward);
    if (l->kind == 3) inputGroup.AddObject(&l->headsBackward);
  }
  // The cursor's marker takes the button event that copies the selection.
  inputGroup.AddObject(&cursor.record.marker);
  inputGroup.SetActive(1);
}

CQNodeNetworkView::~CQNodeNetworkView() {
  // The markers leave the group before the records that hold them go.
  while (inputGroup.first) inputGroup.RemoveObject(inputGroup.first);
}

void CQNodeNetworkView::SetViewport(const QVidRect& rect) {
  viewport_ = rect;
  viewportSet_ = true;
}

bool CQNodeNetworkView::ShiftHeld() const {
  const int32_t s = qInGetKeyState(kShiftScan);
  return s == 1 || s == 2 || s == 3;
}

CQNetViewElement* CQNodeNetworkView::RecordOf(CQNodeElement* element) {
  for (auto& r : elementRecords)
    if (r->element == element) return r.get();
  return nullptr;
}

// The state works as a per-frame cache: each step runs only if the record has not got that far, so
// links sharing an element do not transform or project it again. Update must reset the state to 0
// first, or last frame's points would be reused. A point out of the depth range goes to 5, which
// skips projection and leaves the older screen point and size in place.
void CQNodeNetworkView::UpdateElement(CQNetViewElement* r) {
  if (r->state < 1) {
    // An element without a position is placed at the world origin.
    QVec3 world{0, 0, 0};
    if (r->index < 0)
      world = cursor.position;
    else if (const QVec3* p = r->element ? r->element->Position() : nullptr)
      world = *p;
    gModTransformPoints(&world, &r->cameraPoint, 1);
    r->state = 1;
  }
  if (r->state < 2) r->state = qTwoDPointInZRange(&r->cameraPoint) ? 2 : 5;
  if (r->state < 3) {
    qProjProjectPoints(&r->cameraPoint, &r->screenPoint, 1);
    r->size = 1.0f * r->screenPoint.z * viewportHeight_;
    // The drawn size is held between 8 pixels and an eighth of the viewport height. At height 480
    // the upper limit is 60, so a size of 3 becomes 8 and one of 100 becomes 60. The upper limit
    // is applied last and wins in viewports lower than 64.
    float c = r->size;
    if (c < 8.0f) c = 8.0f;
    if (c > viewportHeight_ * 0.125f) c = viewportHeight_ * 0.125f;
    r->clampedSize = c;
    r->state = 3;
  }
  if (r->state < 4) {
    const QTwoDPointF p{r->screenPoint.x, r->screenPoint.y};
    // State 6 still has a valid screen point, which UpdateLink needs to clip a line that runs off
    // the screen.
    r->state = qTwoDPointInXYRange(&p) ? 4 : 6;
  }
  CQNetViewMarker& m = r->marker;
  // Writing the size test as a negated comparison also hides the marker when the size is not a
  // number.
  if (r->state == 5 || !(r->size > 0.0f)) {
    m.Hide();
    return;
  }
  const int radius = static_cast<int>(r->clampedSize * kNetViewRadiusFactor);
  const int px = roundHalfUp(r->screenPoint.x), py = roundHalfUp(r->screenPoint.y);
  m.x = px;
  m.y = py;
  m.radius = r->clampedSize * kNetViewRadiusFactor;
  // The marker shows only while its square lies wholly inside the viewport.
  const bool inside = px - radius >= viewport_.left && px + radius <= viewport_.right &&
                      py - radius >= viewport_.top && py + radius <= viewport_.bottom;
  if (inside)
    m.Show(-1.0f);
  else
    m.Hide();
}

void CQNodeNetworkView::UpdateLink(CQNetViewLink* l) {
  CQNetViewElement *a = l->from, *b = l->to;
  UpdateElement(a);
  UpdateElement(b);
  l->visible = 0;
  // The cursor's record has no element, so its index is tested before the source is asked. Without
  // a source every link counts as free.
  const bool freeEnds = !source || ((a->index < 0 || source->IsFree(a->element)) && source->IsFree(b->element));
  QTwoDPointF p{a->screenPoint.x, a->screenPoint.y}, q{b->screenPoint.x, b->screenPoint.y};
  bool shown = freeEnds;
  int32_t moved1 = 0, moved2 = 0;
  // An end in state 5 has no usable screen point, so the segment is first cut in camera space and
  // the cut ends are projected. The work is done on copies, because other links share the same
  // records.
  if (shown && (a->state == 5 || b->state == 5)) {
    QVec3 ca = a->cameraPoint, cb = b->cameraPoint;
    shown = qTwoDClipSegmentZ(&ca, &cb);
    if (shown) {
      QVec3 sa, sb;
      qProjProjectPoints(&ca, &sa, 1);
      qProjProjectPoints(&cb, &sb, 1);
      p = {sa.x, sa.y};
      q = {sb.x, sb.y};
      shown = qTwoDClipSegment2D(&p, &q, &moved1, &moved2);
    }
  } else if (shown && !(a->state == 4 && b->state == 4)) {
    shown = qTwoDClipSegment2D(&p, &q, &moved1, &moved2);
  }
  const float dx = q.x - p.x, dy = q.y - p.y, length = std::sqrt(dx * dx + dy * dy);
  // Ends that fall together would divide by zero, so they get a fixed direction. An offset of
  // (3,4) has length 5 and gives direction (0.6, 0.8) and perpendicular (-0.8, 0.6).
  l->direction = length > 0.0f ? QTwoDPointF{dx / length, dy / length} : QTwoDPointF{1.0f, 0.0f};
  l->perpendicular = QTwoDPointF{-l->direction.y, l->direction.x};
  l->endpoints[0] = roundHalfUp(p.x);
  l->endpoints[1] = roundHalfUp(p.y);
  l->endpoints[2] = roundHalfUp(q.x);
  l->endpoints[3] = roundHalfUp(q.y);
  // Under two pixels a link is no more than a dot.
  l->visible = shown && length >= 2.0f ? 1 : 0;
  PlaceHeads(l);
}

void CQNodeNetworkView::PlaceHeads(CQNetViewLink* l) {
  // The corners are in units of the element's clamped size: the tip lies at 1 along the link and
  // the base at 0.5.
  static const float kHead[3][2] = {{0.5f, 0.5f}, {1.0f, 0.0f}, {0.5f, -0.5f}};
  auto head = [&](int32_t out[3][2], const CQNetViewElement* at, float scale, float offset) {
    for (int i = 0; i < 3; ++i) {
      const float along = offset + kHead[i][0], across = kHead[i][1];
      out[i][0] = roundHalfUp((along * l->direction.x + across * l->perpendicular.x) * scale + at->screenPoint.x);
      out[i][1] = roundHalfUp((along * l->direction.y + across * l->perpendicular.y) * scale + at->screenPoint.y);
    }
  };
  auto drawable = [](const CQNetViewElement* e) { return e->state != 5 && e->size > 0.0f; };
  // The offsets match the circle's radius of 0.75 sizes. At the from end the base lies 1.25 and
  // the tip 1.75 sizes out; at the to end the tip lies at -1.75 + 1 = -0.75, right on the circle.
  CQNetViewArrows& f = l->headsForward;
  head(f.points[0], l->from, l->from->clampedSize, 0.75f);
  head(f.points[1], l->to, l->to->clampedSize, -1.75f);
  f.drawn[0] = drawable(l->from);
  f.drawn[1] = drawable(l->to);
  // The negative scale turns the heads round to point back. With from at x 100, size 20 and the
  // link running right, the tip at from lies at 100 + (-0.75 * -20) = 115, on the edge of its
  // circle of radius 15.
  CQNetViewArrows& b = l->headsBackward;
  head(b.points[0], l->to, -l->to->clampedSize, 0.75f);
  head(b.points[1], l->from, -l->from->clampedSize, -1.75f);
  b.drawn[0] = drawable(l->to);
  b.drawn[1] = drawable(l->from);
  if (l->visible) {
    f.Show(-1.0f);
    if (l->kind == 3) b.Show(-1.0f);
  } else {
    f.Hide();
    b.Hide();
  }
  if (l->kind != 3) b.Hide();
}

void CQNodeNetworkView::AddCursorLink(CQNetViewElement* to) {
  auto link = std::make_unique<CQNetViewLink>();
  link->from = &cursor.record;
  link->to = to;
  // DrawLink draws no heads for kind 2, and these heads are not added to the input group, so a
  // cursor link is a plain line that does not react to the pointer.
  link->kind = 2;
  for (CQNetViewArrows* a : {&link->headsForward, &link->headsBackward}) {
    a->link = link.get();
    a->view = this;
    a->colour = qNetViewRed();
  }
  cursorLinks.push_back(std::move(link));
}

void CQNodeNetworkView::RemoveCursorLink(CQNetViewElement* to) {
  for (auto it = cursorLinks.begin(); it != cursorLinks.end(); ++it)
    if ((*it)->to == to) {
      // The erase invalidates the iterator, so the loop must end here.
      cursorLinks.erase(it);
      return;
    }
}

void CQNodeNetworkView::MarkerPressed(CQNetViewMarker* m) {
  m->colour = qNetViewYellow();
  if (!m->record || m->record->index < 0) return;
  // Keeps each index at most once in the list.
  if (std::find(pressed.begin(), pressed.end(), m->record->index) == pressed.end())
    pressed.push_back(m->record->index);
  AddCursorLink(m->record);
}

void CQNodeNetworkView::MarkerReleased(CQNetViewMarker* m) {
  m->colour = qNetViewRed();
  if (!m->record || m->record->index < 0) return;
  pressed.erase(std::remove(pressed.begin(), pressed.end(), m->record->index), pressed.end());
  RemoveCursorLink(m->record);
}

void CQNodeNetworkView::CursorButton() {
  // An empty pressed list leaves the earlier selection as it was, and with Shift held nothing is
  // copied.
  if (!ShiftHeld() && !pressed.empty()) selection = pressed;
}

bool CQNodeNetworkView::Highlight(CQNodeElement* element) {
  CQNetViewElement* r = RecordOf(element);
  if (!r) return false;
  // The bit lets only the first call press the marker; each further press would add another cursor
  // link to the same element.
  if (!(r->highlighted & 2)) {
    r->highlighted |= 2;
    r->marker.OnPress();
  }
  return true;
}

void CQNodeNetworkView::Update(float, const QVec3* cursorPoint) {
  // Until SetViewport is called, the clip box is read again every frame and so follows its
  // changes.
  if (!viewportSet_) {
    QVec3 lo{}, hi{};
    qTwoDGetClipBox(&lo, &hi);
    viewport_ = QVidRect{static_cast<int32_t>(lo.x), static_cast<int32_t>(lo.y), static_cast<int32_t>(hi.x),
                         static_cast<int32_t>(hi.y)};
  }
  // Both edges belong to the viewport: rows 0 to 479 give a height of 480.
  viewportHeight_ = static_cast<float>(viewport_.bottom - viewport_.top + 1);
  for (auto& r : elementRecords) r->state = 0;
  for (auto& r : elementRecords) UpdateElement(r.get());
  for (auto& l : linkRecords) UpdateLink(l.get());
  cursor.shown = cursorPoint != nullptr;
  if (cursorPoint) {
    cursor.position = *cursorPoint;
    cursor.record.state = 0;
    UpdateElement(&cursor.record);
  } else {
    cursor.record.marker.Hide();
  }
  // The hit tests use the marker centres and head corners, so these must already hold this frame's
  // positions.
  inputGroup.Run(kFrameTime);
  // Comes after the input run because a press or release there adds or removes cursor links, and a
  // new link has no endpoints until it is updated.
  if (cursorPoint)
    for (auto& l : cursorLinks) UpdateLink(l.get());
  for (auto& r : elementRecords) DrawElement(*r);
  for (auto& l : linkRecords) DrawLink(*l);
  // The cursor's circle is drawn only while at least one element is linked to it.
  if (cursorPoint && !cursorLinks.empty()) {
    DrawElement(cursor.record);
    for (auto& l : cursorLinks) DrawLink(*l);
  }
}

void CQNodeNetworkView::DrawElement(const CQNetViewElement& r) {
  if (r.marker.IsHidden()) return;
  const QRndrRect clip = rndrRect(viewport_);
  qRndrCircle(r.marker.x, r.marker.y, static_cast<int32_t>(r.clampedSize * kNetViewRadiusFactor), r.marker.colour,
              &clip);
}

void CQNodeNetworkView::DrawLink(const CQNetViewLink& l) {
  if (!l.visible) return;
  const bool pressedLink = (l.headsForward.inputState & kQTwoDPressed) || (l.headsBackward.inputState & kQTwoDPressed);
  uint16_t colour = qNetViewRed();
  // A cursor link has no from element to ask about, so it gets no label.
  const char* label = source && l.from->index >= 0 ? source->LinkLabel(l.from->element, l.to->element) : nullptr;
  // A press takes precedence over a label, so a labelled link turns yellow while one of its heads
  // is pressed.
  if (pressedLink)
    colour = qNetViewYellow();
  else if (label && *label)
    colour = qNetViewBlue();
  qRndrLine(l.endpoints[0], l.endpoints[1], l.endpoints[2], l.endpoints[3], colour);
  const bool under = (l.headsForward.inputState & kQTwoDInside) || (l.headsBackward.inputState & kQTwoDInside);
  // Hovering recolours only the heads; the line keeps its colour.
  const uint16_t headColour = under ? qNetViewGreen() : colour;
  const QRndrRect clip = rndrRect(viewport_);
  auto drawHeads = [&](const CQNetViewArrows& a) {
    for (int h = 0; h < 2; ++h) {
      if (!a.drawn[h]) continue;
      // The first corner is repeated at the end so that the three segments close the triangle.
      const int32_t closed[8] = {a.points[h][0][0], a.points[h][0][1], a.points[h][1][0], a.points[h][1][1],
                                 a.points[h][2][0], a.points[h][2][1], a.points[h][0][0], a.points[h][0][1]};
      qRndrPolyline(closed, 3, &clip, headColour);
    }
  };
  if ((l.kind == 1 || l.kind == 3) && !l.headsForward.IsHidden()) drawHeads(l.headsForward);
  if (l.kind == 3 && !l.headsBackward.IsHidden()) drawHeads(l.headsBackward);
}
