// WAVE files made in the test: a PCM image from samples, with optional cue
// points and extra chunks, for the sound layer's and the sound module's tests;
// and the mixer's output over a stretch of the manual clock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plat_sound_test.h"
#include "plat_test.h"

namespace trovtest {

struct WaveSpec {
  uint16_t channels = 1;
  uint16_t bits = 16;
  uint32_t rate = 22050;
  uint32_t fmtBytes = 16;  // 16, or 18 with a zero extension size
  std::vector<uint32_t> cues;  // sample positions
};

inline void waveLE16(std::string* s, uint32_t v) {
  s->push_back(static_cast<char>(v & 0xFF));
  s->push_back(static_cast<char>((v >> 8) & 0xFF));
}
inline void waveLE32(std::string* s, uint32_t v) {
  waveLE16(s, v & 0xFFFF);
  waveLE16(s, v >> 16);
}

// A chunk: identifier, size, body, pad byte when odd.
inline std::string waveChunk(const char* id, const std::string& body) {
  std::string s(id, 4);
  waveLE32(&s, static_cast<uint32_t>(body.size()));
  s += body;
  if (body.size() & 1) s.push_back('\0');
  return s;
}

inline std::string waveFmt(const WaveSpec& w) {
  std::string f;
  const uint32_t align = w.channels * w.bits / 8u;
  waveLE16(&f, 1);
  waveLE16(&f, w.channels);
  waveLE32(&f, w.rate);
  waveLE32(&f, w.rate * align);
  waveLE16(&f, align);
  waveLE16(&f, w.bits);
  if (w.fmtBytes >= 18) waveLE16(&f, 0);
  return waveChunk("fmt ", f);
}

inline std::string waveCue(const std::vector<uint32_t>& cues) {
  std::string c;
  waveLE32(&c, static_cast<uint32_t>(cues.size()));
  for (size_t i = 0; i < cues.size(); ++i) {
    waveLE32(&c, static_cast<uint32_t>(i + 1));  // id
    waveLE32(&c, cues[i]);                       // position
    c += "data";
    waveLE32(&c, 0);
    waveLE32(&c, 0);
    waveLE32(&c, cues[i]);
  }
  return waveChunk("cue ", c);
}

// "RIFF" size "WAVE" around the chunks.
inline std::string waveRiff(const std::string& chunks) {
  std::string s = "RIFF";
  waveLE32(&s, static_cast<uint32_t>(chunks.size() + 4));
  return s + "WAVE" + chunks;
}

// Raw PCM bytes of interleaved samples (16-bit signed, or 8-bit unsigned
// given as 0..255).
inline std::string wavePcm(const WaveSpec& w, const std::vector<int32_t>& samples) {
  std::string d;
  for (int32_t v : samples) {
    if (w.bits == 16) waveLE16(&d, static_cast<uint16_t>(static_cast<int16_t>(v)));
    else d.push_back(static_cast<char>(v));
  }
  return d;
}

inline std::string makeWave(const WaveSpec& w, const std::vector<int32_t>& samples) {
  std::string chunks = waveFmt(w);
  if (!w.cues.empty()) chunks += waveCue(w.cues);
  chunks += waveChunk("data", wavePcm(w, samples));
  return waveRiff(chunks);
}

// n frames of one value on every channel.
inline std::vector<int32_t> constantSamples(const WaveSpec& w, size_t frames, int32_t value) {
  return std::vector<int32_t>(frames * w.channels, value);
}

// What the mixer makes while the manual clock moves ms (interleaved stereo).
inline std::vector<int16_t> mixedOver(uint32_t ms) {
  platTestCapturedSound(nullptr);
  platTestAdvanceClock(ms);
  std::vector<int16_t> out;
  platTestCapturedSound(&out);
  return out;
}

}  // namespace trovtest
