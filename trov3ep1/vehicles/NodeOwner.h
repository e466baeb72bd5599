// Owner marks on scene nodes: every node of a game object's subtree names its
// owner and the owner's kind, so a hit node gives its object in one read.
#pragma once

#include <cstdint>

#include "gcls.h"

struct gwNode;
class CQTargetable;
class CQTrov;
class CQTrovPart;
class CQVehicle;
class CQBasicVehicle;
class CQTurret;
class CQTarget;
class CQTrap;
class CQNamedTarget;

// Owner kind words.
constexpr uint32_t kOwnerTrovPartMask = 0x000000FF;
constexpr uint32_t kOwnerTrov = 0x00001000;
constexpr uint32_t kOwnerTrovMask = 0x0000F000;
constexpr uint32_t kOwnerEntity = 0x00010000;
constexpr uint32_t kOwnerTurret = 0x00020000;
constexpr uint32_t kOwnerVehicle = 0x00040000;
constexpr uint32_t kOwnerBasicVehicle = 0x00080000;
constexpr uint32_t kOwnerNamedTarget = 0x00100000;
constexpr uint32_t kOwnerTarget = 0x00200000;
constexpr uint32_t kOwnerTrap = 0x00400000;


class CQNodeOwner {
 public:
  explicit CQNodeOwner(gwNode* n) : node(n) {}

  void SetOwner(CQTargetable* object);
  void ClearOwner(CQTargetable* object);
  // Marks the subtree, parents before children; each node's former kind is replaced.
  void Mark(uint32_t kind, void* owner);
  // Clears the kind on the subtree's nodes that owner owns, children first.
  void Unmark(uint32_t kind, void* owner);

  CQTrovPart* GetTrovPart() const;
  CQTrov* GetTrov() const;
  CQBasicVehicle* GetBasicVehicle() const;
  CQVehicle* GetVehicle() const;
  CQTurret* GetTurret() const;
  CQTarget* GetTarget() const;
  CQTrap* GetTrap() const;
  CQNamedTarget* GetNamedTarget() const;
  CQTargetable* GetEntity() const;

  gwNode* node;

 private:
  uint32_t Kind() const;
  void* Owner() const;
  CQTargetable* Object() const;
};
