// Objects for the contact pass: vehicles that pose as Trovs or basic
// vehicles, with equipment counts, shut-down and exclusion switches, placed
// on unparented nodes. Free of the test framework so the bench shares it.
#pragma once

#include <array>
#include <map>

#include "../vehicles/objects_support.h"
#include "Contacts.h"
#include "gcls.h"
#include "qent.h"

namespace contacttest {

// The equipment the fake Trovs carry, read through the pass's source.
inline std::map<const CQTargetable*, std::array<int, 15>>& equipment() {
  static std::map<const CQTargetable*, std::array<int, 15>> table;
  return table;
}

inline int equipmentOf(CQTargetable* object, int type) {
  auto it = equipment().find(object);
  return it != equipment().end() && type >= 0 && type < 15 ? it->second[static_cast<size_t>(type)] : 0;
}

// A pretend vehicle (the vehicle tests' own, which answers the kinds built
// elsewhere with its own address) with switches the pass reads, on an
// unparented node of its own.
class Obj : public objtest::Vehicle {
 public:
  Obj(uint32_t spec, bool trov, float x, float z, bool basic = false) : objtest::Vehicle(spec, trov, basic) {
    SetNode(gwObject3DNew());
    MoveTo(x, z);
    qEntRegister(this);
  }
  ~Obj() override { equipment().erase(this); }

  void MoveTo(float x, float z, float y = 0.0f) { gwObject3DTranslate(node, x, y, z); }
  void Carry(int type, int count = 1) {
    auto& e = equipment()[this];
    e[static_cast<size_t>(type)] = count;
  }
  Obj* Range(float r) {
    SetEffectiveSensorRange(r);
    return this;
  }

  bool IsShutDown() override { return shut; }
  bool IsExcludedFromCollisions() override { return excluded; }
  bool KeepUpdating() override { return keep; }

  bool shut = false;
  bool excluded = false;
  bool keep = true;
};

// The contact whose target is t; null when there is none.
inline CQTargetRef* contactTo(CQTargetable* looker, const CQTargetable* t) {
  for (CQTargetRef* r : looker->contacts)
    if (r->GetTarget() == t) return r;
  return nullptr;
}

}  // namespace contacttest
