// Lobby records as a test spells them: little-endian fields in order.
#pragma once

#include <cstdint>
#include <vector>

namespace lobbytest {

struct Bytes {
  std::vector<uint8_t> b;
  Bytes& u8(uint8_t v) {
    b.push_back(v);
    return *this;
  }
  Bytes& u16(uint16_t v) { return u8(uint8_t(v)).u8(uint8_t(v >> 8)); }
  Bytes& i16(int16_t v) { return u16(uint16_t(v)); }
  Bytes& u32(uint32_t v) { return u16(uint16_t(v)).u16(uint16_t(v >> 16)); }
  Bytes& i32(int32_t v) { return u32(uint32_t(v)); }
};

}  // namespace lobbytest
