// The contact pass over 64 active objects within sensor range of one
// another, standing on the reference scene's terrain: 32 of each side,
// four of them the player's lancemates, the player with a command computer
// and two friendly network members. One iteration is one frame's pass.
#include <benchmark/benchmark.h>

#include <vector>

#include "../tests/trov3ep1/contacts/contact_objects.h"
#include "refscene.h"

namespace {

using contacttest::Obj;

uint32_t gSeed = 4242;
float nextUnit() {
  gSeed = gSeed * 1103515245u + 12345u;
  return static_cast<float>((gSeed >> 8) & 0xFFFF) / 65535.0f;
}

void BM_ContactPass64(benchmark::State& state) {
  refscene::Options options;
  options.objects = 64;
  refscene::Scene scene(options);
  int (*savedSource)(CQTargetable*, int) = contactEquipmentSource;
  contactEquipmentSource = contacttest::equipmentOf;
  std::vector<Obj*> objects;
  for (int i = 0; i < 64; ++i) {
    auto* o = new Obj(i < 32 ? 1 : 2, i < 8 || i >= 56, 0, 0);
    const float x = 2000.0f + 600.0f * nextUnit(), z = -2000.0f - 600.0f * nextUnit();
    o->MoveTo(x, z, refscene::Scene::groundHeight(x, z) + 3.0f);
    gwNodeAddChild(scene.world(), o->node);
    objects.push_back(o);
  }
  gwSceneUpdate();
  for (int i = 1; i < 5; ++i) objects[static_cast<size_t>(i)]->targetFlags |= kTargetLancemate;
  objects[0]->Carry(kEquipCommandComputer);
  objects[5]->Carry(kEquipNetworkSlave);
  objects[6]->Carry(kEquipNetworkSlave);
  QContactPassScene pass;
  pass.player = objects[0];
  size_t contacts = 0;
  for (auto _ : state) {
    RunContactPass(pass);
    contacts += objects[40]->contacts.size();
  }
  state.counters["contacts"] = static_cast<double>(contacts) / static_cast<double>(state.iterations());
  for (Obj* o : objects) delete o;
  contacttest::equipment().clear();
  contactEquipmentSource = savedSource;
}

}  // namespace

BENCHMARK(BM_ContactPass64)->Unit(benchmark::kMicrosecond);
