// The timed run: the reference scene rendered headless along its fixed
// camera path, by the software renderer or the 3D device, with frames, seconds, frames per second and the fastest,
// mean and slowest frame, and a screenshot of the last frame.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "refscene.h"

namespace {

void usage() {
  std::fprintf(stderr,
               "usage: timedrun [--path software|3d] [--width W] [--height H] [--frames N] [--screenshot FILE]\n");
}

}  // namespace

// Exit status is 2 for a bad command line, 1 when the scene cannot start or the screenshot cannot
// be written, and 0 otherwise.
int main(int argc, char** argv) {
  refscene::Options options;
  int32_t frames = 300;
  std::string shot;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Each option takes a value, so a name in last place is an error; this also keeps the read of
    // the next argument in bounds.
    if (i + 1 >= argc) {
      usage();
      return 2;
    }
    const char* v = argv[++i];
    if (a == "--path") {
      if (!refscene::parsePath(v, &options.device3D)) {
        std::fprintf(stderr, "timedrun: unknown path '%s' (software or 3d)\n", v);
        return 2;
      }
    } else if (a == "--width") {
      options.width = std::atoi(v);
    } else if (a == "--height") {
      options.height = std::atoi(v);
    } else if (a == "--frames") {
      frames = std::atoi(v);
    } else if (a == "--screenshot") {
      shot = v;
    } else {
      usage();
      return 2;
    }
  }
  // atoi gives 0 for text that is not a number, so "--width abc" is refused here. At least one
  // frame is needed for ms[0] and the divisions below.
  if (options.width < 16 || options.height < 16 || options.width > 4096 || options.height > 4096 || frames < 1) {
    usage();
    return 2;
  }

  refscene::Scene scene(options);
  if (!scene.ok()) {
    std::fprintf(stderr, "timedrun: the 3D device cannot draw a %dx%d picture\n", options.width, options.height);
    return 1;
  }
  std::vector<double> ms;
  // Reserved up front so that the timed loop does not reallocate.
  ms.reserve(static_cast<size_t>(frames));
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  for (int32_t f = 0; f < frames; ++f) {
    const auto t0 = Clock::now();
    scene.placeCamera(f, frames);
    scene.render();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  // Spans the whole loop, bookkeeping included, so it can slightly exceed the sum of the frame
  // times. 300 frames in 6 s print as 50.0 frames per second, with an average near 20 ms.
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  double lo = ms[0], hi = ms[0], sum = 0;
  for (double m : ms) {
    lo = std::min(lo, m);
    hi = std::max(hi, m);
    sum += m;
  }
  std::printf("timedrun %s %dx%d: %d frames, %.3f s, %.1f frames per second, ms per frame min %.3f avg %.3f max %.3f\n",
              options.device3D ? "3d" : "software", options.width, options.height, frames, seconds, frames / seconds, lo, sum / frames, hi);
  // Written after the clock has stopped, so the file's cost stays out of the figures.
  if (!shot.empty()) {
    if (!refscene::writeBmp(shot, scene.pixels(), scene.width(), scene.height())) {
      std::fprintf(stderr, "timedrun: cannot write %s\n", shot.c_str());
      return 1;
    }
    std::printf("screenshot: %s\n", shot.c_str());
  }
  return 0;
}
