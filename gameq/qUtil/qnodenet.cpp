/*
 * Keeps every live network in one list, so that networks can be found by id, given free ids and
 * dropped together at mission unload. A network's constructor adds it to the list and its
 * destructor takes it out, while the lookups walk the same list. Each list operation holds a
 * one-thread check for its scope, which in debug builds reports a second thread entering at the
 * same time.
 */
#include "qnodenet.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void abortOnClash(const char* what) {
  std::fprintf(stderr, "%s: used by two threads at once\n", what);
  std::abort();
}

std::atomic<void (*)(const char*)> clashHandler{abortOnClash};

}  // namespace

void QOneThreadCheck::SetClashHandler(void (*handler)(const char*)) {
  clashHandler.store(handler ? handler : abortOnClash);
}

#ifdef NDEBUG
void QOneThreadCheck::Enter() {}
void QOneThreadCheck::Leave() {}
#else
void QOneThreadCheck::Enter() {
  const std::thread::id me = std::this_thread::get_id();
  std::thread::id expected{};
  // On failure the exchange writes the current owner into expected, so expected equal to me means
  // this thread is only nesting and goes on to count one level deeper.
  if (!owner_.compare_exchange_strong(expected, me) && expected != me) {
    clashHandler.load()(what_);
    return;
  }
  depth_.fetch_add(1);
}

void QOneThreadCheck::Leave() {
  if (owner_.load() != std::this_thread::get_id()) return;  // a reported clash
  // fetch_sub returns the old depth, so 1 means the outermost scope is leaving and the owner can
  // be cleared for another thread.
  if (depth_.fetch_sub(1) == 1) owner_.store(std::thread::id{});
}
#endif

CQNodeNetworkRegistry& NodeNetworkRegistry() {
  // Built on the first call, which the first network's constructor makes, so networks with static
  // storage are destroyed before the registry.
  static CQNodeNetworkRegistry registry;
  return registry;
}

void CQNodeNetworkRegistry::Add(CQNodeNetwork* network) {
  QOneThreadScope scope(threadCheck);
  networks.push_back(network);
}

void CQNodeNetworkRegistry::Remove(CQNodeNetwork* network) {
  QOneThreadScope scope(threadCheck);
  if (purging) return;
  networks.remove(network);
}

void CQNodeNetworkRegistry::PurgeMissionNetworks() {
  QOneThreadScope scope(threadCheck);
  // Destructors skip unregistering while the flag is set, so the walk never
  // sees the list change under it.
  purging = true;
  for (CQNodeNetwork*& network : networks) {
    if (network && network->GetId() < kNodeNetPersistentIdStart) {
      delete network;
      network = nullptr;
    }
  }
  purging = false;
  // The flag must be down first, or Remove would return early and leave the emptied entries in the
  // list.
  Remove(nullptr);
}

CQNodeNetwork::CQNodeNetwork(int32_t id) : id(id) {
  elements.reserve(1);
  // The network can be found from here on, even while a derived constructor is still running.
  NodeNetworkRegistry().Add(this);
}

CQNodeNetwork::~CQNodeNetwork() { NodeNetworkRegistry().Remove(this); }

const QVec3* CQNodeNetwork::GetReferencePosition() {
  CQNodeElement* element = GetElement(0);
  return element ? element->Position() : nullptr;
}

CQNodeElement* CQNodeNetwork::FindElementByName(const char* text) {
  if (!text) return nullptr;
  for (CQNodeElement* element : elements) {
    const char* name = element ? element->Name() : nullptr;
    if (name && std::strcmp(name, text) == 0) return element;
  }
  return nullptr;
}

CQNodeElement* CQNodeNetwork::GetElement(int32_t index) {
  if (index >= 0 && static_cast<size_t>(index) < elements.size()) return elements[index];
  // Without a default element there is no null element to answer.
  if (elements.empty() || !elements[0]) return nullptr;
  return elements[0]->NullElement();
}

int32_t CQNodeNetwork::GetElementCount() { return static_cast<int32_t>(elements.size()); }

int32_t CQNodeNetwork::IndexOfElement(const CQNodeElement* element) {
  for (size_t i = 0; i < elements.size(); ++i)
    if (elements[i] == element) return static_cast<int32_t>(i);
  return -1;
}

int32_t CQNodeNetwork::GetId() { return id; }

CQNodeNetwork* CQNodeNetwork::FindById(int32_t wanted) {
  CQNodeNetworkRegistry& registry = NodeNetworkRegistry();
  QOneThreadScope scope(registry.threadCheck);
  for (CQNodeNetwork* network : registry.Networks())
    if (network && network->GetId() == wanted) return network;
  return nullptr;
}

int32_t CQNodeNetwork::FindFreeId(int32_t lo, int32_t hi, int32_t preferred) {
  if (preferred < 0) preferred = lo;
  const bool inRange = lo <= preferred && preferred < hi;
  // A preferred id outside the range gets one test of its own; if it is taken, the search starts
  // at lo.
  if (!inRange && !FindById(preferred)) return preferred;
  const int32_t start = inRange ? preferred : lo;
  if (lo >= hi) return -1;
  int32_t candidate = start;
  // With lo 10, hi 13 and preferred 12 this tries 12, 10 and 11, then gives -1.
  do {
    if (!FindById(candidate)) return candidate;
    candidate = candidate + 1 >= hi ? lo : candidate + 1;
  } while (candidate != start);
  return -1;
}
