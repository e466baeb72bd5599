// qsndgen: synthesized 16-bit mono WAVE files, reproducible bit for bit (a
// fixed-seed noise generator, no clock).
//
//   qsndgen OUTPUT.wav KIND [--rate N] [--cue SAMPLE]...
//
// KIND: click (a short tick), blip (a soft rising tone, pointer over a
// button), confirm (two tones, a button pressed), deny (a falling buzz),
// hum (a two-second ambient loop whose ends meet), sweep (a one-second
// rising whoosh). Cue points are sample positions inside the sound.
// Exit codes: toolkit.h (1 bad input, 2 usage, 3 failed write).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "datagen.h"
#include "toolkit.h"

namespace {

void usage() {
  std::fprintf(stderr,
               "usage: qsndgen OUTPUT.wav click|blip|confirm|deny|hum|sweep [--rate 8000..48000] [--cue SAMPLE]...\n");
}

struct Synth {
  int rate;
  std::vector<double> out;
  uint32_t seed = 12345;
  double noise() {
    seed = seed * 1103515245u + 12345u;
    return static_cast<double>((seed >> 16) & 0x7FFF) / 16383.5 - 1.0;
  }
  // A tone from f0 to f1 Hz with an attack and an exponential decay.
  void tone(double start, double seconds, double f0, double f1, double level, double decay) {
    const size_t from = static_cast<size_t>(start * rate), n = static_cast<size_t>(seconds * rate);
    if (out.size() < from + n) out.resize(from + n, 0.0);
    double phase = 0.0;
    for (size_t i = 0; i < n; ++i) {
      const double t = static_cast<double>(i) / rate;
      const double f = f0 + (f1 - f0) * (static_cast<double>(i) / n);
      phase += 2.0 * M_PI * f / rate;
      const double env = std::min(1.0, t * 400.0) * std::exp(-decay * t);
      out[from + i] += level * env * (std::sin(phase) + 0.25 * std::sin(2.0 * phase));
    }
  }
};

bool synthesize(const std::string& kind, Synth* s) {
  if (kind == "click") {
    s->out.resize(static_cast<size_t>(0.03 * s->rate));
    for (size_t i = 0; i < s->out.size(); ++i) s->out[i] = 0.6 * s->noise() * std::exp(-300.0 * i / s->rate);
  } else if (kind == "blip") {
    s->tone(0.0, 0.09, 880.0, 1320.0, 0.35, 30.0);
  } else if (kind == "confirm") {
    s->tone(0.0, 0.09, 660.0, 660.0, 0.4, 20.0);
    s->tone(0.08, 0.16, 990.0, 990.0, 0.4, 18.0);
  } else if (kind == "deny") {
    s->tone(0.0, 0.25, 220.0, 140.0, 0.45, 8.0);
  } else if (kind == "hum") {
    // Whole cycles of every partial in two seconds: the loop has no click.
    const size_t n = static_cast<size_t>(2 * s->rate);
    s->out.resize(n);
    for (size_t i = 0; i < n; ++i) {
      const double t = static_cast<double>(i) / s->rate;
      s->out[i] = 0.18 * std::sin(2 * M_PI * 55.0 * t) + 0.10 * std::sin(2 * M_PI * 82.5 * t) +
                  0.05 * std::sin(2 * M_PI * 110.0 * t) * (0.5 + 0.5 * std::sin(2 * M_PI * 0.5 * t));
    }
  } else if (kind == "sweep") {
    const size_t n = static_cast<size_t>(s->rate);
    s->out.resize(n);
    double lp = 0.0;
    for (size_t i = 0; i < n; ++i) {
      const double t = static_cast<double>(i) / n;
      const double a = 0.02 + 0.3 * t;  // the filter opens as the sweep rises
      lp += a * (s->noise() - lp);
      s->out[i] = 0.8 * lp * std::sin(M_PI * t);
    }
  } else {
    return false;
  }
  return true;
}

int body(int argc, char** argv) {
  if (argc < 3) {
    usage();
    return toolkit::kExitUsage;
  }
  Synth s;
  s.rate = 22050;
  std::vector<uint32_t> cues;
  for (int i = 3; i < argc; ++i) {
    int v = 0;
    if (std::strcmp(argv[i], "--rate") == 0 && i + 1 < argc && datagen::parseInt(argv[i + 1], 8000, 48000, &v)) {
      s.rate = v;
      ++i;
    } else if (std::strcmp(argv[i], "--cue") == 0 && i + 1 < argc &&
               datagen::parseInt(argv[i + 1], 0, 1 << 30, &v)) {
      cues.push_back(static_cast<uint32_t>(v));
      ++i;
    } else {
      usage();
      return toolkit::kExitUsage;
    }
  }
  if (!synthesize(argv[2], &s)) {
    std::fprintf(stderr, "qsndgen: unknown sound kind \"%s\"\n", argv[2]);
    usage();
    return toolkit::kExitUsage;
  }
  for (uint32_t c : cues)
    if (c >= s.out.size()) {
      std::fprintf(stderr, "qsndgen: cue %u lies beyond the sound's %zu samples\n", c, s.out.size());
      return toolkit::kExitUsage;
    }
  std::vector<int16_t> pcm(s.out.size());
  for (size_t i = 0; i < pcm.size(); ++i) {
    const double v = std::max(-1.0, std::min(1.0, s.out[i]));
    pcm[i] = static_cast<int16_t>(std::lround(v * 32767.0));
  }
  std::string why;
  if (!datagen::writeWave(argv[1], s.rate, pcm, cues, &why)) {
    std::fprintf(stderr, "qsndgen: cannot write %s: %s\n", argv[1], why.c_str());
    return toolkit::kExitWriteFailed;
  }
  return toolkit::kExitOk;
}

}  // namespace

int main(int argc, char** argv) { return toolkit::runGuarded("qsndgen", body, argc, argv); }
