// Entry/exit fences: polygons that keep AI vehicles inside their areas or out
// of them, the groups of fences one mission uses, the per-vehicle route
// record, and the crossing analysis and decision that turn a way from -> to
// into a point to steer to.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qmath.h"

class CQAiProgram;
class CQAiViaStateDef;
struct CQInOutEdge;

constexpr float kInOutFar = 3.4e38f;

// Colour classes.
constexpr int32_t kInOutRed = 0;     // inside forbidden, active at start
constexpr int32_t kInOutYellow = 1;  // inside forbidden, inactive at start
constexpr int32_t kInOutBlue = 2;    // outside forbidden, active at start
constexpr int32_t kInOutCyan = 3;    // outside forbidden, inactive at start

// Decision status codes (some gain +1/+3 toward the next corner, +1 when
// that corner is not seen, +5 at a gate).
constexpr int32_t kInOutStatusClear = 0;
constexpr int32_t kInOutStatusWayOut = 1;
constexpr int32_t kInOutStatusAround = 2;
constexpr int32_t kInOutStatusFar = 3;
constexpr int32_t kInOutStatusLong = 4;
constexpr int32_t kInOutStatusOwnEdge = 11;
constexpr int32_t kInOutStatusTowardEdge = 12;
constexpr int32_t kInOutStatusVia = 19;
constexpr int32_t kInOutStatusCorner = 20;

// A gate near a fence: a via state of a behaviour program (neither owned).
struct CQInOutViaLink {
  CQAiProgram* program = nullptr;
  CQAiViaStateDef* via = nullptr;
  int32_t targetEdge = -1;  // the fence edge nearest to the via's target state
  int32_t viaEdge = -1;     // the fence edge nearest to the via state
};

// One corner of a fence and the edge from it to the next corner.
struct CQInOutEdge {
  QVec3 point{0, 0, 0};   // the corner moved toward the allowed side by the margin
  QVec3 vertex{0, 0, 0};  // the polygon vertex
  QVec3 outerPoint{0, 0, 0};  // moved by the margin plus 0.5
  float length = 0.0f;    // horizontal, to the next corner's point
  float start = 0.0f;     // along the fence from the first corner
  QVec3 normal{0, 0, 0};  // (d.z, 0, -d.x): toward the forbidden side
  QVec3 direction{0, 0, 0};  // d, horizontal unit vector to the next vertex
  std::vector<CQInOutViaLink> viaLinks;
};

class CQInOutFence {
 public:
  int32_t Count() const { return static_cast<int32_t>(corners.size()); }
  int32_t Next(int32_t i) const { return i + 1 < Count() ? i + 1 : 0; }
  int32_t Previous(int32_t i) const { return i > 0 ? i - 1 : Count() - 1; }
  int32_t IndexOf(const CQInOutEdge* edge) const;

  std::vector<CQInOutEdge> corners;
  float perimeter = 0.0f;
  float margin = 3.0f;
  QVec3 bounds[2] = {{kInOutFar, kInOutFar, kInOutFar}, {-kInOutFar, -kInOutFar, -kInOutFar}};
  float routeLimit = 15000.0f;
  float farDistance = 1000.0f;
  float nearDistance = 2.0f;
  uint8_t parity = 0;
  uint8_t active = 1;
  int32_t colourClass = kInOutRed;
  std::string name;
  std::vector<CQInOutViaLink> viaLinks;
};

// The class of a material colour (0..255 each); null (no material) is
// reported and gives red, as does any colour not in the table.
int32_t InOutColourClass(const float* rgb);
// The fence name of a scene node's name: less a leading "inout" and two more
// characters when the name is longer than seven.
std::string InOutFenceName(const char* nodeName);
// A fence from a polygon's vertices in polygon order; null for fewer than
// three vertices.
CQInOutFence* InOutFenceBuild(const QVec3* vertices, int32_t count, const float* rgb, const char* nodeName);

// The nearest edge of a fence to a point: its index (-1 for a fence without
// edges), horizontal distance, along coordinate and signed distance.
struct CQInOutNearest {
  int32_t edge = -1;
  float distance = kInOutFar;
  float along = 0.0f;
  float side = kInOutFar;
};
CQInOutNearest InOutNearestEdge(const CQInOutFence& fence, const QVec3& point);
// The nearest point on an edge for an along coordinate: clamped to the
// edge, moved 0.5 toward the allowed side.
QVec3 InOutEdgePoint(const CQInOutFence& fence, int32_t edge, float along);

// The state of one query.
struct CQInOutQuery {
  QVec3 from{0, 0, 0};
  QVec3 to{0, 0, 0};
  CQInOutFence* fence = nullptr;  // whose crossings and nearest edge are held
  int32_t edgeA = -1;
  float tA = kInOutFar;
  int32_t edgeB = -1;
  float tB = 0.0f;
  QVec3 pointA{0, 0, 0};
  QVec3 pointB{0, 0, 0};
  bool hasPointA = false;
  bool hasPointB = false;
  int32_t crossings = 0;
  int32_t forwardRays = 0;
  int32_t backwardRays = 0;
  CQInOutViaLink* via = nullptr;
  float routeLength = kInOutFar;
  CQInOutNearest nearest;
  float stepFraction = 0.0f;  // 0.1 over the way's length
  bool fromForbidden = false;
  bool toForbidden = false;
  QVec3 result{0, 0, 0};
  uint8_t mode = 0;
  int32_t status = kInOutStatusClear;
  bool atVia = false;
};

class CQInOutGroup {
 public:
  CQInOutGroup() = default;
  ~CQInOutGroup();
  CQInOutGroup(const CQInOutGroup&) = delete;
  CQInOutGroup& operator=(const CQInOutGroup&) = delete;

  // Owned from here on.
  void Add(CQInOutFence* fence);
  // Starts a query: the state back to its template.
  void Reset(const QVec3& from, const QVec3& to, uint8_t mode);
  // Adds one (active) fence's crossings to the query.
  void Analyse(CQInOutFence* fence);
  // Decides from the query; writes the point to steer to (to when no
  // detour) and answers the status.
  int32_t Decide(bool viasAllowed, QVec3* out);
  // Whether the straight line a -> b crosses an edge of an active fence.
  bool Crosses(const QVec3& a, const QVec3& b) const;

  std::vector<CQInOutFence*> fences;
  CQInOutQuery query;
  QVec3 bounds[2] = {{kInOutFar, kInOutFar, kInOutFar}, {-kInOutFar, -kInOutFar, -kInOutFar}};

 private:
  bool ViaNear(int32_t edge, bool viasAllowed, QVec3* out);
  void NextCorner(int32_t fromEdge, int32_t toEdge, QVec3* out);
  float AlongFence(int32_t a, int32_t b) const;
};

// What game modes use which groups: the children of the scene's "inout"
// group named with the prefix (and a mission number when numbered).
struct CQInOutSelector {
  int32_t selected = 0;
  int32_t groupCount = 0;
  int32_t gameType = -1;
  int32_t prefixLength = 0;
  bool numbered = false;
  bool enabled = false;
  char prefix[9] = {0};
};
// From a game type (1 campaign, 2 instant action, 4 training, 5 standalone)
// and its 1-based mission index; disabled for any other game type.
CQInOutSelector InOutSelectorFor(int32_t gameType, int32_t missionIndex);
// The group a child of "inout" fills; -1 when its name matches nothing.
int32_t InOutSelectorGroupOf(const CQInOutSelector& selector, const char* childName);

// The per-vehicle result of the latest query (kept in the vehicle's push
// record; the ground-vehicle push-back reads it).
struct CQInOutRoute {
  uint32_t queryFrame = 0;
  uint32_t allowedFrame = 0;
  uint8_t fromForbidden = 0;
  uint8_t toForbidden = 0;
  uint8_t detour = 0;
  uint8_t positionRecorded = 0;
  QVec3 from{0, 0, 0};
  QVec3 target{0, 0, 0};
  QVec3 resultPoint{0, 0, 0};
  QVec3 allowedPosition{0, 0, 0};
  CQInOutFence* fence = nullptr;
  CQInOutEdge* nearestEdge = nullptr;
  float edgeDistance = 0.0f;
  int32_t status = 0;
  CQInOutViaLink* viaLink = nullptr;
  uint8_t atVia = 0;
};

// One whole query over a group: the fence last used first, then the others
// when it needs no detour; fills route (when given). True for a detour; out
// takes the point with to's height.
bool InOutGroupRoute(CQInOutGroup* group, CQInOutRoute* route, const QVec3& from, const QVec3& to, QVec3* out,
                     uint8_t mode, bool viasAllowed, uint32_t frame, const QVec3& vehiclePosition);
// Attaches one via state of program to every fence of group near it; false
// (and reported) when none takes it.
bool InOutGroupBindVia(CQInOutGroup* group, CQAiProgram* program, CQAiViaStateDef* via, const char* programName);
// Drops every via link of the group's fences and edges.
void InOutGroupRewind(CQInOutGroup* group);
// Switches fences named name: those of the event's class (57 yellow, 59 cyan,
// 60 blue, any other red) on, the rest of that name off.
void InOutGroupAnimEvent(CQInOutGroup* group, const char* name, int32_t code);
