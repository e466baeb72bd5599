// Numbered networks of linked elements and the one registry of every live
// network. The game's AI nets, behaviour programs, path nets and the field
// base's waynet all derive from CQNodeNetwork; any part of the game finds a
// network by id, picks a free id in a range, and the mission unload drops the
// mission's networks in one purge.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <thread>
#include <vector>

struct QVec3;

// Ids from here up belong to persistent networks that outlive a mission
// (10000-10099, the waynet among them); the purge at unload deletes only the
// ids below it.
constexpr int32_t kNodeNetPersistentIdStart = 10000;
constexpr int32_t kNodeNetPersistentIdEnd = 10100;

// What a network needs of its elements. The game's element classes derive
// from it.
class CQNodeElement {
 public:
  virtual ~CQNodeElement() = default;
  // The element that out-of-range lookups answer; asked of the default
  // element (slot 0) only.
  virtual CQNodeElement* NullElement() { return nullptr; }
  // Null when the element has no position.
  virtual const QVec3* Position() { return nullptr; }
  // Null when the element has no name.
  virtual const char* Name() { return nullptr; }
};

// Checks, in debug builds only, that state meant for one thread at a time
// (the mission loader until its load event, the main thread after) is never
// entered by two threads at once. Nesting on one thread is allowed.
class QOneThreadCheck {
 public:
  void Enter();
  void Leave();
  // What a clash calls; the default reports and aborts. Tests install their own.
  static void SetClashHandler(void (*handler)(const char* what));
  explicit QOneThreadCheck(const char* what) : what_(what) {}
  // The name a clash report gives.
  const char* What() const { return what_; }

 private:
  const char* what_;
  std::atomic<std::thread::id> owner_{};
  std::atomic<int32_t> depth_{0};
};

// Enters a check for one scope.
class QOneThreadScope {
 public:
  explicit QOneThreadScope(QOneThreadCheck& check) : check_(check) { check_.Enter(); }
  ~QOneThreadScope() { check_.Leave(); }
  QOneThreadScope(const QOneThreadScope&) = delete;
  QOneThreadScope& operator=(const QOneThreadScope&) = delete;

 private:
  QOneThreadCheck& check_;
};

class CQNodeNetwork {
 public:
  // Registers the network; the element vector starts empty.
  explicit CQNodeNetwork(int32_t id);
  // Unregisters the network (unless the registry is purging). Elements are
  // not deleted: the derived classes own them.
  virtual ~CQNodeNetwork();
  CQNodeNetwork(const CQNodeNetwork&) = delete;
  CQNodeNetwork& operator=(const CQNodeNetwork&) = delete;

  // The default element's position; null without one.
  virtual const QVec3* GetReferencePosition();
  // The first element whose name equals text (case-sensitive); null when none.
  virtual CQNodeElement* FindElementByName(const char* text);
  // Out of range: the default element's null element, or null when the
  // network holds no default element.
  virtual CQNodeElement* GetElement(int32_t index);
  virtual int32_t GetElementCount();
  // -1 when the element is not in the vector.
  virtual int32_t IndexOfElement(const CQNodeElement* element);
  virtual int32_t GetId();
  virtual const char* GetName() { return nullptr; }
  virtual int32_t ExtraQuery(int32_t) { return 0; }

  static CQNodeNetwork* FindById(int32_t id);
  // An id in [lo, hi) that no network has, searched from preferred (lo when
  // negative or outside) and wrapping at hi; a free preferred id outside the
  // range is answered as is. -1 when every id of the range is taken.
  static int32_t FindFreeId(int32_t lo, int32_t hi, int32_t preferred);

 protected:
  int32_t id;
  std::vector<CQNodeElement*> elements;
};

class CQNodeNetworkRegistry {
 public:
  CQNodeNetworkRegistry() = default;
  ~CQNodeNetworkRegistry() = default;  // frees the list only; networks stay
  CQNodeNetworkRegistry(const CQNodeNetworkRegistry&) = delete;
  CQNodeNetworkRegistry& operator=(const CQNodeNetworkRegistry&) = delete;

  void Add(CQNodeNetwork* network);
  // Unlinks every entry equal to network (null: every emptied entry); does
  // nothing while purging.
  void Remove(CQNodeNetwork* network);
  // Deletes every network whose id is below the persistent range.
  void PurgeMissionNetworks();
  bool IsPurging() const { return purging; }
  // Registration order; null entries exist only during a purge.
  const std::list<CQNodeNetwork*>& Networks() const { return networks; }

  // Guards the registry's list in debug builds.
  QOneThreadCheck threadCheck{"node network registry"};

 private:
  std::list<CQNodeNetwork*> networks;
  bool purging = false;
};

// The program's one registry.
CQNodeNetworkRegistry& NodeNetworkRegistry();
