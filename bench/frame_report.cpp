// Frame timing of one run, from the GL stand-in's swap log (tools/gl_stand_in/gl_stand_in.cpp), for
// bench/run:
//
//   texscene_frame_report NAME LOG [--skip S] [--seconds S] [--data FILE]
//
// takes the frames presented in the S seconds (default 10) that begin --skip seconds (default 1) after
// the first frame, and prints one line "NAME frames=… fps=… median_ms=… p99_ms=… max_ms=…
// deg_per_s=… grid_offset_ms=…". With --data, writes one line per frame for plotting: seconds since the
// first frame counted, the interval before it (ms), its distance from the 40 ms grid (ms). A log that
// measured nothing (no frame, a run shorter than the span, fewer than two frames in it, frames that never
// turned) prints no line and ends with status 1.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "frame_timing.h"

namespace {

[[noreturn]] void Usage(const std::string& problem) {
  std::fprintf(stderr, "texscene_frame_report: %s\n", problem.c_str());
  std::exit(2);
}

[[noreturn]] void Unmeasured(const std::string& problem) {
  std::fprintf(stderr, "texscene_frame_report: %s; no figures\n", problem.c_str());
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) Usage("usage: texscene_frame_report NAME LOG [--skip S] [--seconds S] [--data FILE]");
  const std::string name = argv[1], log = argv[2];
  double skip = 1, seconds = 10;
  std::string data;
  for (int i = 3; i < argc; i += 2) {
    const std::string key = argv[i];
    if (i + 1 >= argc) Usage(key + " needs a value");
    if (key == "--skip")
      skip = std::stod(argv[i + 1]);
    else if (key == "--seconds")
      seconds = std::stod(argv[i + 1]);
    else if (key == "--data")
      data = argv[i + 1];
    else
      Usage("unknown argument " + key);
  }
  const std::vector<bench::Frame> all = bench::ReadSwaps(log);
  if (all.empty()) Unmeasured("no frames in " + log);
  const long long from = all.front().ns + static_cast<long long>(skip * 1e9);
  const long long to = from + static_cast<long long>(seconds * 1e9);
  if (all.back().ns < to - 100'000'000LL)
    Unmeasured(log + ": the run ended before the " + std::to_string(seconds) + " s");
  const std::vector<bench::Frame> frames = bench::Between(all, from, to);
  const bench::FrameFigures f = bench::Figures(frames, seconds);
  if (const std::string problem = bench::Unmeasured(f); !problem.empty()) Unmeasured(log + ": " + problem);
  std::printf(
      "%s frames=%ld fps=%.2f median_ms=%.2f p99_ms=%.2f max_ms=%.2f deg_per_s=%.2f grid_offset_ms=%.1f\n",
      name.c_str(), f.frames, f.perSecond, f.medianMs, f.p99Ms, f.maxMs, f.degreesPerSecond, f.lastOffsetMs);
  if (!data.empty()) {
    FILE* out = std::fopen(data.c_str(), "w");
    if (out == nullptr) Usage("cannot write " + data);
    for (std::size_t k = 1; k < frames.size(); ++k) {
      std::fprintf(out, "%.4f %.3f %.3f\n", static_cast<double>(frames[k].ns - frames.front().ns) / 1e9,
                   static_cast<double>(frames[k].ns - frames[k - 1].ns) / 1e6,
                   bench::GridOffsetMs(frames, k, 40));
    }
    std::fclose(out);
  }
  return 0;
}
