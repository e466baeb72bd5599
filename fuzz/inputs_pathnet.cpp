/*
 * Reads a path net from the input, checks its structure node by node and then lets a scripted
 * driver follow it. The checks come first because the drive relies on them: it moves from node to
 * node through the links. The driver's position and blocked flag are set by the loop before each
 * call of AiPathFollow, which asks for them through the driver interface. The net is found through
 * a global list, so all nets are freed at the end to leave the list empty for the next input.
 */
#include "inputs_pathnet.h"

#include "AiPathNet.h"
#include "fuzz_inputs.h"
#include "qrdr.h"

namespace {

// Arrives at whatever node it heads for, each frame.
struct Driver : CQAiPathDriver {
  float Now() override { return now; }
  QVec3 Position() override { return position; }
  QVec3 Centroid() override { return position; }
  QVec3 Heading() override { return {0.0f, 0.0f, 1.0f}; }
  QVec3 Velocity() override { return {0.0f, 0.0f, 1.0f}; }
  float HealthFraction() override { return 1.0f; }
  bool BouncedOrHitWall() override { return blocked; }
  bool ProbeBlocked(const QVec3&, const QVec3&) override { return false; }
  void SetThrottle(float) override {}
  void SetTurn(float) override {}
  void RequestHeading(const QVec3&) override {}
  bool HeadingRequestDone() override { return true; }
  void SetAimPoint(const QVec3&) override {}
  CQAiPathWeapon* CurrentWeapon() override { return nullptr; }
  void StartBeam() override {}
  void LockOn(const QVec3&, const QVec3&) override {}
  void ClearLock() override {}
  // A counter stands in for chance, so an input replays the same way. With n at 3 the answers run
  // 0, 1, 2, 0; an n of zero or less gives 0 and avoids a division by zero.
  int32_t Random(int32_t n) override { return n > 0 ? static_cast<int32_t>(seed++ % static_cast<uint32_t>(n)) : 0; }

  float now = 1.0f;
  QVec3 position{0.0f, 0.0f, 0.0f};
  bool blocked = false;
  uint32_t seed = 0;
};

// Compares addresses only, so a link that leads outside the net is found without reading through
// it.
bool inNet(CQAiPathNet* net, const CQAiPathNode* node) {
  for (CQAiPathNode* n = net->firstNode; n; n = n->nextNode)
    if (n == node) return true;
  return false;
}

}  // namespace

void fuzzPathNet(const uint8_t* data, size_t size) {
  if (size < 1) return;
  QRdrNode* tree = (data[0] & 1) ? qRdrReadCompiled("fuzz", data + 1, size - 1)
                                 : qRdrParseMemory("fuzz", data + 1, size - 1);
  if (!tree) return;
  auto* net = static_cast<CQAiPathNet*>(AiPathNetRead(5, tree, "fuzz"));
  qRdrFree(tree);
  fuzzCheck(net != nullptr, "a tree gives a net");
  fuzzCheck(AiPathNetFind(5) == net, "the net joins the list");
  // Equal ranges pass.
  fuzzCheck(!(net->pursuitFar < net->pursuitNear), "the far pursuit range is the larger");
  int32_t unlinked = 0;
  for (CQAiPathNode* node = net->firstNode; node; node = node->nextNode) {
    fuzzCheck(node->index >= 0 && node->index <= kAiPathNodeLast, "node numbers stay in range");
    fuzzCheck(net->GetElement(node->index) == node, "a node sits in its element slot");
    for (int32_t k = 0; k < kAiPathNodeLinks; ++k) {
      CQAiPathNode* to = node->LinkedNode(k);
      fuzzCheck(!to || inNet(net, to), "links stay inside the net");
      fuzzCheck((to != nullptr) == (node->linkRecords[k] != nullptr), "every link has its record");
    }
    if (node->ExistingLinks() == 0) ++unlinked;
  }
  fuzzCheck(unlinked == net->unlinkedNodes, "nodes without links are counted");

  CQAiPathState state;
  AiPathStateBegin(&state, net, nullptr);
  Driver driver;
  // Up to 300 frames of 0.05 make about 15 units of clock time. A state that began without a
  // current node skips the drive.
  for (int frame = 0; frame < 300 && state.current; ++frame) {
    driver.now += 0.05f;
    // The bytes after the first are reused in a circle: with a size of 4, frames 0 to 3 look at
    // bytes 1, 2, 3, 1. The size test keeps the modulo from dividing by zero.
    driver.blocked = size > 1 && (data[1 + frame % (size - 1)] & 0x80) != 0;
    CQAiPathNode* next = state.current->LinkedNode(state.link);
    // Without a linked node the driver stands on its current one.
    driver.position = next ? next->position : state.current->position;
    AiPathFollow(&state, &driver, CQAiPathTarget{});
    // Temporary nodes are let through, as they need not be in the net's own node list.
    fuzzCheck(state.current && (state.current->IsTemporary() || inNet(net, state.current)), "the vehicle stays on its net");
    fuzzCheck(state.stranded == (state.current->ExistingLinks() == 0), "only a node without links strands");
  }
  // The state points at nodes of the net, so it is cleared before the nets are freed.
  AiPathStateClear(&state);
  AiPathNetsFreeAll();
}
