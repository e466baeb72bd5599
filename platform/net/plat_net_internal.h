// Shared between the session logic and its two transports (ENet, the
// in-process loopback hub). Nothing outside platform/net includes it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platnet {

// A link is one connection to another peer; ids are the transport's own.
using LinkId = uint32_t;

struct LinkEvent {
  enum class Kind { Connected, Disconnected, Data, Sent } kind;
  LinkId link = 0;
  // Data: 0 guaranteed and ordered, 1 unguaranteed and sequenced.
  // Disconnected: 1 when the link timed out, 0 for a goodbye.
  int channel = 0;
  std::vector<uint8_t> data;
  uint32_t token = 0;  // Sent: the token given to send
};

// What a transport offers the session logic. Nothing runs in the background:
// poll services the transport with no wait (or up to waitMs).
class Transport {
 public:
  virtual ~Transport() = default;
  // The address other peers reach this one at ("" when it cannot listen).
  virtual std::string localAddress() const = 0;
  // Starts a link to an address; its Connected or Disconnected event follows.
  virtual LinkId open(const std::string& address) = 0;
  // token != 0: a Sent event with it follows once the packet was acknowledged
  // (guaranteed) or left (unguaranteed).
  virtual void send(LinkId link, int channel, const uint8_t* data, size_t size, uint32_t token) = 0;
  // Closes with a goodbye; the other side sees Disconnected.
  virtual void close(LinkId link) = 0;
  virtual bool poll(LinkEvent* out, uint32_t waitMs) = 0;
  // The address a link was opened to, or the one its peer came from.
  virtual std::string linkAddress(LinkId link) const = 0;
  // Where a session query goes: the hosts of a hub, or the connected address.
  virtual std::vector<std::string> queryTargets() const = 0;
  virtual void setHosting(bool hosting) = 0;
  // Test hooks: the loopback transport's peer behind a link, a silent cut.
  virtual void cut(LinkId) {}
  virtual bool isLoopback() const { return false; }
  virtual void refuseLinks(bool) {}
  // Bytes this peer sent and received on the wire (datagram payloads).
  virtual uint64_t wireBytes() const = 0;
  // The link to a given local address, 0 when none.
  virtual LinkId linkTo(const std::string& address) const = 0;
};

std::unique_ptr<Transport> makeLoopback(const std::string& hub);
std::unique_ptr<Transport> makeEnet(const std::string& target, std::string* error);

// Impairment shared by both transports: whether a received datagram is lost,
// and how long its delivery waits.
struct Impair {
  int lossPercent = 0;
  uint32_t delayMs = 0, jitterMs = 0;
  uint64_t state = 1;
  bool active() const { return lossPercent > 0 || delayMs > 0 || jitterMs > 0; }
  uint32_t next();  // a pseudo-random 32-bit value
  bool lose() { return lossPercent > 0 && next() % 100 < uint32_t(lossPercent); }
  uint32_t delay() { return delayMs + (jitterMs ? next() % (2 * jitterMs + 1) : 0) - (jitterMs ? jitterMs : 0); }
};
Impair& impair();  // the process's impairment (test hook or TROV_NET_IMPAIR)
bool loopbackAllowed();

// Little-endian record writing and checked reading.
class Writer {
 public:
  explicit Writer(std::vector<uint8_t>* out) : out_(out) {}
  void u8(uint8_t v) { out_->push_back(v); }
  void u16(uint16_t v) { u8(uint8_t(v)), u8(uint8_t(v >> 8)); }
  void u32(uint32_t v) { u16(uint16_t(v)), u16(uint16_t(v >> 16)); }
  void bytes(const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    out_->insert(out_->end(), b, b + n);
  }
  void str(const std::string& s, size_t most);  // u8 length then the bytes, cut to most
  void blob(const std::vector<uint8_t>& b);  // u16 length then the bytes

 private:
  std::vector<uint8_t>* out_;
};

class Reader {
 public:
  Reader(const uint8_t* p, size_t n) : p_(p), n_(n) {}
  bool u8(uint8_t* v);
  bool u16(uint16_t* v);
  bool u32(uint32_t* v);
  bool bytes(void* to, size_t n);
  bool str(std::string* s, size_t most);  // fails when longer than most
  bool blob(std::vector<uint8_t>* b);
  bool done() const { return n_ == 0; }
  size_t left() const { return n_; }
  const uint8_t* here() const { return p_; }

 private:
  const uint8_t* p_;
  size_t n_;
};

}  // namespace platnet
