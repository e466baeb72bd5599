// A Trov's collision volume and its answer to what it runs into: eleven
// points around the body cast segments from last frame's positions to this
// frame's, and the hits become vehicle, Trov, overhead, wall and callback
// contacts, each with its own response.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gcls.h"
#include "qmath.h"

class CQTrov;

enum {
  kTrovContactVehicle = 0,
  kTrovContactTrov = 1,
  kTrovContactOverhead = 2,
  kTrovContactWall = 3,
  kTrovContactSpare = 4,  // never filled
  kTrovContactCallback = 5,
  kTrovContactKinds = 6
};

// One contact: the database hit, its segment and the volume point behind it.
struct QTrovContact {
  gwDIHit hit;
  QVec3 start, end;
  int32_t point;
  QTrovContact* next;
};

// Released contacts return here and are reused before any is allocated.
namespace TrovContactPool {
QTrovContact* Take();
void Give(QTrovContact* contact);
// Contacts allocated so far, free ones waiting in the pool.
size_t Allocated();
size_t Waiting();
// Frees the waiting contacts (at the end of a mission).
void Drain();
}  // namespace TrovContactPool

// What a hit becomes; -1 when it is ignored.
enum class QTrovHitOwner { None, Trov, Vehicle };
int TrovContactKind(QTrovHitOwner owner, int point, float normalY, bool hasCallback, bool secondPass, bool airborne);

// The wall response for a contact with normal n at hit point p, segment end
// e, on a Trov moving at v: its position correction, new velocity and the
// turn it picks up (all zero when the normal is vertical).
struct QTrovWallAnswer {
  bool applies = false;
  QVec3 correction{0, 0, 0};
  QVec3 velocity{0, 0, 0};
  float yaw = 0.0f;
};
QTrovWallAnswer TrovWallResponse(const QVec3& n, const QVec3& p, const QVec3& e, const QVec3& v, float bounce,
                                 float spin);

// Collision energy of two Trovs by their summed velocities (u in x, w in z)
// and top speeds, and each one's share of it by tonnage.
float TrovCollisionEnergy(float u, float w, float topSpeed1, float topSpeed2);
void TrovCollisionShares(float tons1, float tons2, float* own, float* other);
// Whether a nearby Trov pushes this one away: another Trov, not of the
// chassis with plain effects, at least 0.9 of this one's tonnage.
bool TrovPushedBy(float ownTons, float otherTons, bool otherPlainChassis);
// How far a nearby target at distance d in x-z pushes a Trov away: (9 - d)
// x 1.1 within 9.0, else nothing.
float TrovProximityPushDistance(float d);
// The damage a breakable object of box volume (x1-x0)(y1-y0)(z1-z0) does to
// a Trov walking into it from below: v = volume / 180 x 0.25; the head
// takes 0.1 v, the torso 0.4 v on its centre and 0.25 v on each side, the
// hip v.
float TrovBreakableDamage(const float box[6]);
// A Trov on the ground under a breakable object nobody living owns takes
// its damage and walks on; false for anything else.
bool TrovBreaksOverhead(CQTrov* trov, gwNode* node);
// The damage and change of speed a Trov's collision with another player's
// vehicle sends to that player: the damage, and the own share times the
// bounce of the Trov's velocity in x and z.
void TrovReportCollision(CQTrov* trov, CQTrov* other, float damage, float ownShare);
// Whether a network impact that came at frame `at` is still answered at
// frame `now` (within the last five frames).
bool TrovNetworkImpactFresh(uint32_t at, uint32_t now);

class CQTrovCollision {
 public:
  CQTrovCollision();
  ~CQTrovCollision();
  CQTrovCollision(const CQTrovCollision&) = delete;
  CQTrovCollision& operator=(const CQTrovCollision&) = delete;

  // The volume from the body's box (min, max); skiHalf > 0 puts the front
  // and back rows at 0.9 of the skis' half length; footX is the left foot's x.
  void BuildVolume(const QVec3& min, const QVec3& max, float skiHalf, float footX);
  // World points through the Trov's matrix; a reset also sets the previous ones.
  void MovePoints(const QMatrix& m, bool reset);
  // The points to test for a Trov's local velocity z and yaw rate.
  int ChoosePoints(float velocityZ, float yawRate, bool player, int out[12]) const;
  // One segment pass over the chosen points; false when it found nothing.
  bool SegmentPass(gwNode* world, gwNode* own, const int* points, int count, bool second, bool airborne);
  // Returns every contact to the pool.
  void Release();
  // This frame's pass for the Trov; true when a blocking contact held it.
  bool Frame(CQTrov* trov, gwNode* world);
  // Vehicles run into: a shove, their push and the wall response; false
  // when a vehicle took the impact and the pass ends.
  bool AnswerVehicles(CQTrov* trov, bool* ended);
  // The push away from the first heavy Trov or solid target nearby; true
  // when it applied.
  bool ProximityPush(CQTrov* trov);
  // An impact another player reported, answered like a wall pushing the Trov
  // along the reported change of speed, when it came within the last five
  // frames; true when answered.
  bool AnswerNetworkImpact(CQTrov* trov);

  int32_t free = 1;
  QTrovContact* lists[kTrovContactKinds] = {};
  float bounce = 0.1f;
  float spin = 0.05f;
  int32_t pointCount = 11;
  QVec3 local[15] = {};
  QVec3 world[15] = {};
  QVec3 previous[15] = {};
  QMatrix matrix{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
  int32_t reserved = 0;
  bool vehicleAnswered = false, trovAnswered = false, overheadAnswered = false, blockingAnswered = false;
  bool enabled = true;
  bool built = false;  // the volume is made from the body on the first frame
  int32_t lastPointsTested = 0;  // the count of the last first pass

 private:
  void AnswerWall(CQTrov* trov, const QTrovContact& c);
  bool AnswerTrovs(CQTrov* trov);
  void AnswerOverhead(CQTrov* trov);
  bool AnswerCallbacks(CQTrov* trov);
  bool AnswerWalls(CQTrov* trov);
};
