// Frame timing from the swap log of the GL stand-in (tools/gl_stand_in/gl_stand_in.cpp): the time of every
// presented frame and the icons' angle in it, turned into the figures the benchmarks print: frames per
// second, the interval between frames (median, 99th percentile, maximum), the turning speed, and each
// frame's distance from the 40 ms grid that starts at the first frame counted. Pure: no X, no GL.
#pragma once

#include <string>
#include <vector>

namespace bench {

// One presented frame: monotonic time and the first rotation angle drawn in it (NaN if none).
struct Frame {
  long long ns = 0;
  double angle = 0;
};

// The swap lines of a stand-in log, in order.
std::vector<Frame> ReadSwaps(const std::string& path);

// The frames presented in [fromNs, toNs).
std::vector<Frame> Between(const std::vector<Frame>& frames, long long fromNs, long long toNs);

struct FrameFigures {
  long frames = 0;
  double seconds = 0;                         // the span the figures are over
  double perSecond = 0;                       // frames in the span / its length
  double medianMs = 0, p99Ms = 0, maxMs = 0;  // intervals between consecutive frames
  double degreesPerSecond = 0;  // while turning: degrees turned / time of the intervals in which it turned
  double lastOffsetMs = 0;      // the last frame's distance from the grid (see GridOffsetMs)
};

// Figures of `frames` over a span of `seconds` (frames per second = frames / seconds).
FrameFigures Figures(const std::vector<Frame>& frames, double seconds);

// Why `figures` measured nothing (fewer than two frames, so no interval; a span of no time; a figure
// that is not a number, as the turning speed of frames that never turned), or "" when they are figures.
std::string Unmeasured(const FrameFigures& figures);

// Frame k's distance from where the k-th frame would be at exactly one per `intervalMs`, counted from
// the first: positive when behind. A program whose ticks drift shows a line that climbs.
double GridOffsetMs(const std::vector<Frame>& frames, std::size_t k, double intervalMs);

// The degrees the angle moved from one frame to the next, in [0, 360).
double Advance(double from, double to);

double Percentile(std::vector<double> values, double p);

}  // namespace bench
