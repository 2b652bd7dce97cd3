// See frame_timing.h.
#include "frame_timing.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "harness/gl_log_lines.h"

namespace bench {

std::vector<Frame> ReadSwaps(const std::string& path) {
  std::vector<Frame> frames;
  gllog::ForEachLine(path, "swap", [&frames](long long ns, std::istringstream& fields) {
    std::string angle;
    long long alive = 0, generated = 0, deleted = 0;
    if (!(fields >> alive >> generated >> deleted)) return;
    Frame frame{ns, NAN};
    if (fields >> angle && angle != "nan" && angle != "-nan") frame.angle = std::stod(angle);
    frames.push_back(frame);
  });
  return frames;
}

std::vector<Frame> Between(const std::vector<Frame>& frames, long long fromNs, long long toNs) {
  std::vector<Frame> inside;
  for (const Frame& frame : frames) {
    if (frame.ns >= fromNs && frame.ns < toNs) inside.push_back(frame);
  }
  return inside;
}

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return NAN;
  std::sort(values.begin(), values.end());
  // Rounds to the nearest rank, so the result is a value that occurred: with 250 values and p =
  // 99, 0.99 * 249 + 0.5 = 247.01 picks index 247.
  const auto at = static_cast<std::size_t>(p / 100.0 * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

double Advance(double from, double to) {
  // fmod keeps the sign of the difference, so 350 to 10 gives -340 and then 20. A NaN angle on
  // either side comes out as NaN.
  const double step = std::fmod(to - from, 360.0);
  return step < 0 ? step + 360.0 : step;
}

double GridOffsetMs(const std::vector<Frame>& frames, std::size_t k, double intervalMs) {
  return static_cast<double>(frames[k].ns - frames.front().ns) / 1e6 - static_cast<double>(k) * intervalMs;
}

FrameFigures Figures(const std::vector<Frame>& frames, double seconds) {
  FrameFigures figures;
  figures.frames = static_cast<long>(frames.size());
  figures.seconds = seconds;
  figures.perSecond = seconds > 0 ? static_cast<double>(frames.size()) / seconds : 0;
  std::vector<double> intervals;
  double turned = 0, turningSeconds = 0;
  for (std::size_t k = 1; k < frames.size(); ++k) {
    const double ms = static_cast<double>(frames[k].ns - frames[k - 1].ns) / 1e6;
    intervals.push_back(ms);
    const double advance = Advance(frames[k - 1].angle, frames[k].angle);
    // Leaves out NaN and standing intervals together with their time, so a pause does not lower
    // the turning speed.
    if (std::isfinite(advance) && advance > 0) {
      turned += advance;
      turningSeconds += ms / 1000;
    }
  }
  figures.medianMs = Percentile(intervals, 50);
  figures.p99Ms = Percentile(intervals, 99);
  figures.maxMs = Percentile(intervals, 100);
  figures.degreesPerSecond = turningSeconds > 0 ? turned / turningSeconds : NAN;
  figures.lastOffsetMs = frames.empty() ? NAN : GridOffsetMs(frames, frames.size() - 1, 40);
  return figures;
}

std::string Unmeasured(const FrameFigures& figures) {
  if (figures.frames < 2) return std::to_string(figures.frames) + " frames, no interval between frames";
  if (!(figures.seconds > 0)) return "a span of no time";
  const struct {
    const char* name;
    double value;
  } all[] = {{"frames per second", figures.perSecond}, {"the median interval", figures.medianMs},
             {"the 99th percentile interval", figures.p99Ms}, {"the longest interval", figures.maxMs},
             {"the turning speed (no frame turned)", figures.degreesPerSecond},
             {"the distance from the grid", figures.lastOffsetMs}};
  for (const auto& figure : all) {
    if (!std::isfinite(figure.value)) return std::string(figure.name) + " is not a number";
  }
  return "";
}

}  // namespace bench
