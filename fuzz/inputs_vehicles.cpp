/*
 * Reads a ground vehicle's dynamics keys from fuzz text against a model whose nodes the first
 * input byte chooses, then checks the resulting block. One byte thus sets the node mix, the
 * missing-model case and the starting mode together, and the remaining bytes are the text.
 */
#include "inputs_vehicles.h"

#include <cstdio>

#include "VehicleDynamics.h"
#include "fuzz_inputs.h"
#include "gcls.h"
#include "gmod.h"
#include "qrdr.h"

namespace {

// A model with the support nodes (bit 0), collide nodes 00 up to a count
// (bits 1-4, at most 15 so that some lack one or carry extra), and the
// track nodes (bit 5).
gwNode* fuzzVehicleModel(uint8_t pick) {
  gwNode* root = gwObject3DNew();
  gwNodeSetName(root, "fuzzer");
  char name[24];
  auto add = [root](const char* n, float x, float y, float z) {
    gwNode* c = gwObject3DNew();
    gwNodeSetName(c, n);
    gwObject3DTranslate(c, x, y, z);
    gwObject3DAddChild(root, c);
  };
  if (pick & 1) {
    for (int i = 0; i < 4; ++i) {
      std::snprintf(name, sizeof name, "support%02d", i);
      add(name, static_cast<float>(i), -1.0f, 2.0f);
    }
  }
  // A pick of 43 (binary 101011) gives support nodes, (43 >> 1) & 15 = 5 collide nodes and both
  // track nodes.
  const int collides = (pick >> 1) & 15;
  for (int i = 0; i < collides; ++i) {
    std::snprintf(name, sizeof name, "collide%02d", i);
    add(name, 0.5f * static_cast<float>(i), 0.0f, -1.0f);
  }
  if (pick & 32) {
    add("rtracks", 1, 0, 0);
    add("ltracks", -1, 0, 0);
  }
  return root;
}

}  // namespace

void fuzzDynamicsBlock(const uint8_t* data, size_t size) {
  if (size < 1) return;
  const uint8_t pick = data[0];
  gModInit();
  fuzzCheck(gModStart() == 0, "the model module starts");
  gClsInit();
  // Bit 6 overrides the node bits: the reader then gets no model at all.
  gwNode* node = (pick & 64) ? nullptr : fuzzVehicleModel(pick);
  QRdrNode* tree = qRdrParseMemory("vehicle.qrd", data + 1, size - 1);
  CQDynamicsBlock block;
  block.mode = pick % 6;
  // A value no count can take, so a count that was never written can be told from one written as
  // 0.
  const int32_t unset = -12345;
  int32_t count = unset;
  const bool usable = ReadDynamicsBlock(&block, node, tree, "fuzzer", "fuzz_type", &count);
  fuzzCheck(block.supportCount >= 0 && block.supportCount <= kDynSupportPoints, "the support count fits its array");
  fuzzCheck(count == unset || (count >= 0 && count <= kDynCollisionPoints), "the collision count fits its array");
  if (usable) {
    fuzzCheck(block.supportCount > 0, "a usable type has points to stand on");
    // An unwritten count passes here as well; only a written 0 fails.
    fuzzCheck(count != 0, "a usable type has points to collide with");
  }
  fuzzCheck(!(block.slideFriction > block.staticFriction), "sliding never grips harder than standing");
  fuzzCheck(block.mode >= kDynModeBasic && block.mode <= kDynModeAmphib, "the mode is one of six");
  // A NaN differs from itself, so the second half lets it through; only a real negative number
  // fails.
  fuzzCheck(block.chassisSmooth >= 0.0f || block.chassisSmooth != block.chassisSmooth, "the smoothing is not negative");
  qRdrFree(tree);
  gClsSceneFree();
  gModShutdown();
}
