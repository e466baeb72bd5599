/*
 * Cuts the input into records, turns each into a message with a matching size word and passes it
 * through the check and then the dispatcher. A message the check accepts is first read into its
 * typed form and written again, and the bytes are compared. The dispatcher gets every message,
 * refused ones too, so it has to do its own refusing. Network hooks that send nothing are
 * installed before the first record and removed after the last; a broken rule prints its text and
 * aborts.
 */
#include "inputs_mp.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "MpMessages.h"

namespace {

void check(bool ok, const char* rule) {
  if (ok) return;
  std::fprintf(stderr, "fuzz_mp_dispatch: broken rule: %s\n", rule);
  std::abort();
}

constexpr DPID kLocal = 3, kHost = 7, kKnown = 11, kStranger = 13;

int gSent = 0;
// Drops the message and answers a new nonzero number each time, as if it had been queued.
uint32_t sendNowhere(const void*, uint32_t, uint8_t, DPID) { return static_cast<uint32_t>(++gSent); }
DPID local() { return kLocal; }
DPID host() { return kHost; }

// A message of a fixed layout that was accepted writes back to the same bytes.
template <typename M>
void sameBytes(const uint8_t* in, size_t size, bool (*read)(const uint8_t*, size_t, M*),
               int (*write)(const M&, uint8_t*, int)) {
  M m;
  check(read(in, size, &m), "an accepted message reads");
  // Eight spare bytes let a writer that produces too much show up as a wrong length in the check
  // below.
  std::vector<uint8_t> out(size + 8);
  const int n = write(m, out.data(), static_cast<int>(out.size()));
  check(n == static_cast<int>(size) && std::memcmp(out.data(), in, size) == 0, "it writes back the same bytes");
}

void roundTrip(const NetMessageHeader* h) {
  const uint8_t* in = reinterpret_cast<const uint8_t*>(h);
  const size_t size = h->size;
  switch (h->type) {
    case kMpMsgState: {
      // Its reserved bytes are not read and are written as zeros.
      std::vector<uint8_t> copy(in, in + size);
      // These four bytes are cleared in a copy because the input is const and the writer puts
      // zeros there; without this, a message with other values in them would fail the comparison.
      // The indexes need at least 40 bytes, which the earlier acceptance has to guarantee.
      copy[22] = copy[23] = copy[38] = copy[39] = 0;
      sameBytes<MpStateMessage>(copy.data(), size, MpReadState, MpWriteState);
      break;
    }
    case kMpMsgProbe: sameBytes<MpProbeMessage>(in, size, MpReadProbe, MpWriteProbe); break;
    case kMpMsgRespawn: sameBytes<MpRespawnMessage>(in, size, MpReadRespawn, MpWriteRespawn); break;
    case kMpMsgDeath: sameBytes<MpDeathMessage>(in, size, MpReadDeath, MpWriteDeath); break;
    case kMpMsgScores: sameBytes<MpScoresMessage>(in, size, MpReadScores, MpWriteScores); break;
    case kMpMsgAnimation: sameBytes<MpAnimationMessage>(in, size, MpReadAnimation, MpWriteAnimation); break;
    case kMpMsgCollision: sameBytes<MpCollisionMessage>(in, size, MpReadCollision, MpWriteCollision); break;
    case kMpMsgCrater: sameBytes<MpCraterMessage>(in, size, MpReadCrater, MpWriteCrater); break;
    case kMpMsgAnimRecord: sameBytes<MpAnimRecordMessage>(in, size, MpReadAnimRecord, MpWriteAnimRecord); break;
    case kMpMsgStation: sameBytes<MpStationMessage>(in, size, MpReadStation, MpWriteStation); break;
    case kMpMsgChat: {
      MpChatMessage m;
      check(MpReadChat(in, size, &m), "an accepted chat reads");
      // Nine bytes of the message are not text, so a 20-byte chat can carry at most 11 characters.
      check(m.text.size() + 9 <= size, "its text ends inside the message");
      break;
    }
    default: break;
  }
}

}  // namespace

void fuzzMpDispatch(const uint8_t* data, size_t size) {
  const MpNetHooks hooks{sendNowhere, local, host};
  MpSetNetHooks(&hooks);
  std::vector<uint8_t> message;
  size_t at = 0;
  while (at + 3 <= size) {
    const uint8_t route = data[at];
    // The low byte comes first: 0x05 then 0x01 gives 261.
    const size_t length = data[at + 1] | (data[at + 2] << 8);
    at += 3;
    // A length that runs past the input is cut to the bytes left, so the last record may be
    // shorter than it says.
    const size_t take = length < size - at ? length : size - at;
    // The layer hands on only messages whose size word is their length.
    message.assign(data + at, data + at + take);
    at += take;
    // The size word lies in bytes 2 and 3, so a shorter record is filled with zeros to 4 bytes
    // before it is written. A 300-byte message gets 0x2C and 0x01.
    if (message.size() < 4) message.resize(4);
    message[2] = static_cast<uint8_t>(message.size());
    message[3] = static_cast<uint8_t>(message.size() >> 8);
    if (message.size() > 65535) continue;
    const auto* h = reinterpret_cast<const NetMessageHeader*>(message.data());
    // Only the low two bits count: 0 is the host, 1 the known player, 2 and 3 the stranger.
    const DPID sender = (route & 3) == 0 ? kHost : (route & 3) == 1 ? kKnown : kStranger;
    const bool known = sender != kStranger;
    const MpVerdict v = MpCheckMessage(sender, known, h);
    if (v == MpVerdict::Handle || v == MpVerdict::Create) roundTrip(h);
    if (v == MpVerdict::Create) check(!known && h->type == kMpMsgState, "only a stranger's state makes a vehicle");
    // No vehicle exists in this fixture: the dispatcher itself must cope.
    MpDispatch(sender, h);
  }
  MpSetNetHooks(nullptr);
}
