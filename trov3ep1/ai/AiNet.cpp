/*
 * Compares net headers and node records, runs the link handshake between nodes and tests points
 * against regions. A node keeps its links as indexes into its owner's element list, so each lookup
 * goes through the owner and a node without one has no reachable links. A link request appends the
 * entry first, offers it to the other element and takes it back on a zero answer; accepted changes
 * are reported to the owner. A region is a list of segments that each cut away a half space. Named
 * regions are built on demand through a temporary CQAiNetEdit, then belong to a list that deletes
 * them when it is cleared.
 */
#include "AiNet.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include "AiNetEdit.h"
#include "AiPilot.h"

namespace {

char nodeNameBuffer[32];
QOneThreadCheck nodeNameCheck{"AI net node name buffer"};

bool conditionsEqual(const CQValveCondition& a, const CQValveCondition& b) {
  return a.valve == b.valve && a.value == b.value;
}

std::vector<CQAiNamedNet*>& namedNets() {
  static std::vector<CQAiNamedNet*> list;
  return list;
}

// Empties the list at exit.
struct NamedNetsAtExit {
  ~NamedNetsAtExit() { AiNamedNetsClear(); }
} namedNetsAtExit;

}  // namespace

void CQAiNetHeader::FreeName() { name.reset(); }

const char* CQAiNetHeader::Name() const { return name ? name->c_str() : nullptr; }

// The names are optionals, so a header without a name differs from one whose name is empty.
bool CQAiNetHeader::operator==(const CQAiNetHeader& o) const {
  if (number != o.number || version != o.version || hasPosition != o.hasPosition || name != o.name) return false;
  if (!hasPosition) return true;
  return position.x == o.position.x && position.y == o.position.y && position.z == o.position.z;
}

bool CQAiNodeParams::operator==(const CQAiNodeParams& o) const {
  if (form != o.form || index != o.index) return false;
  if (form == 0) {
    if (position.x != o.position.x || position.y != o.position.y || position.z != o.position.z) return false;
  } else if (form != 1) {
    return false;
  }
  if (name != o.name || auxname != o.auxname) return false;
  // The cast picks the comparison of the tags alone; form, index and position were settled above.
  // Floats compare exactly, with no tolerance.
  if (!(static_cast<const CQAiNodeTags&>(*this) == static_cast<const CQAiNodeTags&>(o))) return false;
  if (gate != o.gate) return false;
  if (valveUnion.has_value() != o.valveUnion.has_value()) return false;
  if (valveUnion) {
    if (valveUnion->size() != o.valveUnion->size()) return false;
    for (size_t i = 0; i < valveUnion->size(); ++i)
      if (!conditionsEqual((*valveUnion)[i], (*o.valveUnion)[i])) return false;
  }
  if (valveAssign.has_value() != o.valveAssign.has_value()) return false;
  if (valveAssign && !conditionsEqual(*valveAssign, *o.valveAssign)) return false;
  // Links compare in order: {1, 2} and {2, 1} are different records.
  return viaFence == o.viaFence && links == o.links;
}

// Must agree with appendParameterStates, which pushes one state for each term counted here;
// BuildProgram sizes each node's block from this number. The three scan settings share one switch
// state, so a record with a speed, scanAim and scanHit counts 2, not 3.
int32_t CQAiNodeParams::ParameterStateCount() const {
  int32_t n = 0;
  n += speedMode != 0;
  n += waitIntervalMode != 0;
  n += waitTimeMode != 0;
  n += valveMode != 0;
  n += canleave != 0;
  n += jump != 0;
  n += sound != nullptr;
  n += (scanAim != 0 || scanHit != 0 || scanTime != 0);
  n += gate.has_value();
  n += shunt != 0;
  n += valveUnion.has_value();
  n += valveAssign.has_value();
  return n;
}

const char* AiNetNodeName(int32_t index) {
  QOneThreadScope scope(nodeNameCheck);
  std::snprintf(nodeNameBuffer, sizeof nodeNameBuffer, "node_%02d", index);
  return nodeNameBuffer;
}

// Uses a buffer of its own, so several names can be held at once. The format pads to two digits
// and does not cut longer numbers: 7 gives node_07, 123 gives node_123.
std::string AiNetNodeNameCopy(int32_t index) {
  char name[32];
  std::snprintf(name, sizeof name, "node_%02d", index);
  return name;
}

// ---- node ----

CQAiObject* CQAiNetNode::Link(int32_t i) {
  if (i < 0 || i >= LinkCount() || !owner) return nullptr;
  return AiObjectOf(owner->GetElement(params.links[static_cast<size_t>(i)]));
}

// Turns the element into its index in the owner, then looks that up in the links. When the links
// name it twice, the first place is returned.
int32_t CQAiNetNode::IndexOfLink(const CQAiObject* element) {
  if (!owner || !element) return -1;
  const int32_t index = owner->IndexOfElement(element);
  if (index < 0) return -1;
  for (size_t i = 0; i < params.links.size(); ++i)
    if (params.links[i] == index) return static_cast<int32_t>(i);
  return -1;
}

CQNodeElement* CQAiNetNode::NullElement() { return owner ? owner->DefaultNode() : nullptr; }

int32_t CQAiNetNode::OwnIndex() { return owner ? owner->IndexOfElement(this) : -1; }

// Both nodes must have the same owner, because an index means something only within one owner's
// list.
int32_t CQAiNetNode::IndexInOwner(CQAiObject* element) {
  CQAiNetNode* node = element ? element->AsNetNode() : nullptr;
  if (!node || !owner || node->owner != owner) return -1;
  return owner->IndexOfElement(node);
}

void CQAiNetNode::ReportChanged() {
  if (owner) owner->ReportChanged(this, &params);
}

int32_t CQAiNetNode::SetPosition(const QVec3& point) {
  params.position = point;
  ReportChanged();
  return 1;
}

// An element already linked is offered again at its present place instead of being appended twice.
// With links {4, 7}, a request for element 9 appends it and offers place 2, while a request for 7
// offers place 1.
int32_t CQAiNetNode::RequestLink(CQAiObject* element) {
  const int32_t index = IndexInOwner(element);
  if (index < 0) return 0;
  for (size_t i = 0; i < params.links.size(); ++i)
    if (params.links[i] == index) return element->OfferLink(this, static_cast<int32_t>(i));
  const size_t place = params.links.size();
  params.links.push_back(index);
  const int32_t answer = element->OfferLink(this, static_cast<int32_t>(place));
  // A refusal takes back the entry appended here, wherever it now stands.
  if (!answer) {
    for (size_t i = params.links.size(); i-- > 0;)
      if (i == place && params.links[i] == index) {
        params.links.erase(params.links.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
  }
  return answer;
}

int32_t CQAiNetNode::RequestUnlink(CQAiObject* element) {
  const int32_t place = IndexOfLink(element);
  if (place < 0) return 0;
  return element->OfferUnlink(this, place);
}

int32_t CQAiNetNode::NotifyLink(CQAiObject* element) {
  const int32_t place = IndexOfLink(element);
  if (place < 0) return 0;
  return element->OfferNotify(this, place);
}

// The place may equal the link count but not exceed it, so the list never gets a gap. With three
// links, place 3 appends, place 2 replaces the last entry and place 4 is refused.
int32_t CQAiNetNode::AcceptLink(CQAiObject* element, int32_t place) {
  const int32_t index = IndexInOwner(element);
  if (index < 0 || place < 0 || place > LinkCount()) return 0;
  if (place == LinkCount())
    params.links.push_back(index);
  else
    params.links[static_cast<size_t>(place)] = index;
  ReportChanged();
  return 1;
}

int32_t CQAiNetNode::AcceptNotify(CQAiObject* element, int32_t place) { return AcceptLink(element, place); }

int32_t CQAiNetNode::AcceptUnlink(CQAiObject*, int32_t place) {
  if (place < 0 || place >= LinkCount()) return 0;
  // Later links move down by one, so places found before this call no longer fit.
  params.links.erase(params.links.begin() + place);
  ReportChanged();
  return 1;
}

// Needs the element still listed in the owner, since the index to drop is looked up there.
// Repeated links to it go in one pass, and a node that had none reports no change.
void CQAiNetNode::ForgetElement(CQAiObject* element) {
  const int32_t index = IndexInOwner(element);
  if (index < 0 || element == this) return;
  const size_t before = params.links.size();
  std::erase(params.links, index);
  if (params.links.size() != before) ReportChanged();
}

// Each neighbour keeps its height and its rough direction: its bearing is rounded to the nearest
// multiple of a full turn divided by the link count. With four links the step is 90 degrees, so a
// neighbour at 100 degrees goes to 90. Two neighbours that round to the same multiple land on the
// same point.
void CQAiNetNode::ArrangeNeighbours() {
  const int32_t n = LinkCount();
  if (!params.arrangeSet || n < 1) return;
  const float r = params.arrangeRadius;
  const QVec3 c = params.position;
  const double step = 2.0 * 3.14159265358979323846 / n;
  // Rounds to the nearest tenth: 12.34 becomes 12.3.
  auto tenth = [](double v) { return static_cast<float>(std::floor(v * 10.0 + 0.5) * 0.1); };
  for (int32_t i = 0; i < n; ++i) {
    CQAiObject* link = Link(i);
    CQAiNetNode* neighbour = link ? link->AsNetNode() : nullptr;
    if (!neighbour) continue;
    const QVec3 q = neighbour->params.position;
    double dx = q.x - c.x, dz = q.z - c.z;
    const double length = std::sqrt(dx * dx + dz * dz);
    if (length > 0.0) {
      dx /= length;
      dz /= length;
    }
    // Bearing 0 points along +z and grows toward +x, which is why x takes the sine and z the
    // cosine below. A neighbour exactly at the centre gets bearing 0.
    double bearing = std::atan2(dx, dz);
    bearing = std::floor(bearing / step + 0.5) * step;
    const QVec3 placed{tenth(c.x + r * std::sin(bearing)), q.y, tenth(c.z + r * std::cos(bearing))};
    if (neighbour->SetPosition(placed)) neighbour->NotifyAllLinks();
  }
}

int32_t CQAiNetNode::ShowInNodeDialog() { return 1; }

void AiNetElementArrange(CQAiObject* element) {
  if (CQAiNetNode* node = element ? element->AsNetNode() : nullptr) node->ArrangeNeighbours();
}

// ---- regions ----

namespace {

CQAiNetSegment& nullSegment() {
  static CQAiNetSegment segment(nullptr, nullptr);
  return segment;
}

}  // namespace

CQAiNetSegment::CQAiNetSegment(const QVec3* a, const QVec3* b) {
  static const QVec3 origin{0.0f, 0.0f, 0.0f};
  if (!a) a = &origin;
  if (!b) b = &origin;
  start = *a;
  float dx = b->x - a->x, dz = b->z - a->z;
  const float length = std::sqrt(dx * dx + dz * dz);
  if (length > 0.0f) {
    dx /= length;
    dz /= length;
    // The horizontal direction turned by a quarter. A side from (0,0,0) to (10,0,0) gets the
    // normal (0,0,-1) and admits z <= 0, so the direction in which the loop runs decides which
    // side counts as inside.
    normal = {dz, 0.0f, -dx};
  } else {
    normal = {0.0f, 1.0f, 0.0f};
  }
}

// Segments hold no links; their order is that of the region's list. The index is ignored and the
// shared null segment answers.
CQAiObject* CQAiNetSegment::Link(int32_t) { return &nullSegment(); }

CQNodeElement* CQAiNetSegment::NullElement() { return &nullSegment(); }

bool CQAiNetSegment::Admits(const QVec3& p) const {
  return (p.x - start.x) * normal.x + (p.y - start.y) * normal.y + (p.z - start.z) * normal.z >= 0.0f;
}

CQAiNet::CQAiNet(int32_t id, int32_t reserve) : CQAiNetwork(id) {
  elements.reserve(static_cast<size_t>(reserve > 0 ? reserve : 0));
}

// The net owns its elements. Clearing the list leaves no deleted pointers for the base destructor.
CQAiNet::~CQAiNet() {
  for (CQNodeElement* element : elements) delete element;
  elements.clear();
}

// A point is inside when no segment rejects it, so an empty region contains all points, and a loop
// with an inward corner covers less than its outline. The search starts at the last rejecting
// segment, since nearby points tend to fail on the same side: with five segments and the cursor at
// 3, the order is 3, 4, 0, 1, 2. The elements must be segments because the cast is unchecked.
bool CQAiNet::Contains(const QVec3& point) {
  const int32_t n = static_cast<int32_t>(elements.size());
  if (cursor >= n) cursor = 0;
  auto rejects = [&](int32_t i) {
    auto* segment = static_cast<CQAiNetSegment*>(elements[static_cast<size_t>(i)]);
    return segment && !segment->Admits(point);
  };
  for (int32_t i = cursor; i < n; ++i)
    if (rejects(i)) {
      cursor = i;
      return false;
    }
  for (int32_t i = 0; i < cursor; ++i)
    if (rejects(i)) {
      cursor = i;
      return false;
    }
  cursor = 0;
  return true;
}

CQAiNamedNet::CQAiNamedNet(const char* text, int32_t id, int32_t reserve) : CQAiNet(id, reserve) {
  if (text) name = text;
}

CQAiNamedNet* AiNamedNetFind(const char* name) {
  if (!name) return nullptr;
  for (CQAiNamedNet* net : namedNets()) {
    const char* own = net->GetName();
    if (own && std::string_view(own) == name) return net;
  }
  return nullptr;
}

CQAiNamedNet* AiNamedNetGet(const char* name) {
  if (!name) return nullptr;
  if (CQAiNamedNet* listed = AiNamedNetFind(name)) return listed;
  const int32_t id = AiNetworkFreeId();
  if (id < 0) return nullptr;
  // The edit is only a builder: its destructor leaves the built object alone, so the region
  // outlives it and passes to the list.
  std::unique_ptr<CQAiNetEdit> edit(CQAiNetEdit::CreateForName(id, name, true));
  CQNodeNetwork* built = edit ? edit->Built() : nullptr;
  CQAiNet* region = dynamic_cast<CQAiNet*>(built);
  CQAiNamedNet* named = region ? region->AsNamedRegion() : nullptr;
  const char* builtName = named ? named->GetName() : nullptr;
  // The region is named by the net's header, which may differ from the name asked for. Listing
  // such a region would make later lookups of this name miss it and build again.
  if (named && builtName && std::string_view(builtName) == name) {
    namedNets().push_back(named);
    return named;
  }
  // The built object is no region of that name: it goes with the net.
  delete built;
  return nullptr;
}

void AiNamedNetsClear() {
  std::vector<CQAiNamedNet*> list;
  // The list is emptied before the first delete, so a lookup made during the deletes cannot find a
  // region that is already gone.
  list.swap(namedNets());
  for (CQAiNamedNet* net : list) delete net;
}
