// Game objects bound to object3d scene nodes: their motion as a quaternion
// and velocities, helper nodes, zone from the ground, and the global list
// that updates them once a frame in a rotating order within a budget.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "gcls.h"
#include "gmod_idset.h"
#include "qmath.h"

// The node-holding base of every game object.
class CQEntityNode {
 public:
  explicit CQEntityNode(gwNode* node = nullptr);
  CQEntityNode(const CQEntityNode&) = delete;
  CQEntityNode& operator=(const CQEntityNode&) = delete;

  virtual ~CQEntityNode();  // slot 0
  // Binds a node (null unbinds); helper names default to "centroid" and "target".
  virtual gwNode* SetNode(gwNode* node, const char* name = nullptr, const char* centroidName = nullptr,
                          const char* targetName = nullptr);  // 1
  virtual void GetVelocity(QVec3* out);  // 2
  virtual const QVec3* GetVelocityPtr();  // 3
  virtual void GetForward(QVec3* out);  // 4
  virtual void GetHeading(QVec3* out);  // 5
  virtual void SetPosition(const QVec3* position);  // 6
  virtual void Refresh();  // 7: applies the matrix
  // Interface casts the game's classes answer for themselves.
  virtual void* InterfaceA();  // 8
  virtual void* InterfaceB();  // 9
  virtual void* InterfaceC();  // 10
  virtual void* InterfaceD();  // 11

  void SetName(const char* name);
  void UpdateHelperMatrices();
  void UpdateDirections();
  void ApplyMatrix();
  gwNode* RefreshIfLinked();
  // World positions inside the nodes' cached world matrices; null without a
  // node or for a node that is not an object3d.
  float* GetWorldPosition();
  float* GetTargetPosition();
  void SetTargetNode(gwNode* node);
  gwNode* GetTargetNode() const { return target; }
  gwNode* GetCentroidNode() const { return centroid; }
  gwNode* GetNode() const { return node; }

  gwNode* node = nullptr;
  uint8_t flag = 1;
  uint8_t updateFlag = 1;  // 0: the per-frame pass skips the object
  QMatrix* matrix = nullptr;
  gwNode* target = nullptr;
  gwNode* centroid = nullptr;
  QVec3 forward{0, 0, 0};
  QVec3 heading{0, 0, 0};
};

// A game object that moves.
class CQEntity : public CQEntityNode {
 public:
  explicit CQEntity(gwNode* node = nullptr);
  ~CQEntity() override;

  const QVec3* GetVelocityPtr() override;
  void GetForward(QVec3* out) override;
  void GetHeading(QVec3* out) override;
  void Refresh() override;
  void* InterfaceA() override;
  void* InterfaceB() override;

  virtual int PrepareForDeletion();  // 12
  virtual void PreUpdate(int32_t value);  // 13
  virtual void Integrate(float dt);  // 14
  virtual void PostUpdate(int32_t value);  // 15
  virtual void CheckZone(gwNode* world, const QIdSet* ids);  // 16

  void SetZoneID(int id);
  void SetZone(const QIdSet* zone, int id);

  QVec3 velocity{0, 0, 0};
  QVec3 localVelocity{0, 0, 0};
  QQuat orientation{1, 0, 0, 0};
  QVec3 angularVelocity{0, 0, 0};
  QIdSet zone{0, {0, 0, 0}};
};

// Every registered entity, updated once a frame starting one further on each time.
class CQEntityList {
 public:
  CQEntityList();
  void Add(CQEntity* entity);
  void Remove(CQEntity* entity);
  void BroadcastSlot13(int32_t value);
  void BroadcastSlot15(int32_t value);
  void UpdateAll(float dt);
  bool IsUpdateDue() const;
  void StepBudget();

  const std::vector<CQEntity*>& Entities() const { return entities; }
  size_t Start() const { return start; }
  CQEntity* Cursor() const { return cursor; }
  bool Running() const { return running; }

  int32_t reserved = 0;
  std::vector<CQEntity*> entities;
  size_t start = 0;  // the entity the next pass begins with
  CQEntity* cursor = nullptr;  // the entity being updated
  int32_t counter = 0;
  int32_t budget = 64;

 private:
  bool running = false;
  // The entities still to be updated in the running pass, in order; one
  // deleted during the pass is taken out here too, so the rest are each
  // updated once.
  std::vector<CQEntity*> pending;
  size_t pendingAt = 0;
};

CQEntityList& qEntList();
void qEntRegister(CQEntity* entity);
void qEntUnregister(CQEntity* entity);
CQEntity* qEntFindByName(const char* name);
void qEntDeleteAll();
