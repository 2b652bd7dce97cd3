// The frame counter of --fps.
#include "frame_rate.h"

#include <cmath>

void FrameRateCounter::Start(Clock::time_point now) {
  start_ = now;
  frames_ = 0;
}

std::optional<std::string> FrameRateCounter::Tick(Clock::time_point now) {
  const auto elapsed = now - start_;
  if (elapsed < kPeriod) return std::nullopt;
  std::string line = FrameRateLine(frames_, elapsed);
  // The next period begins on the grid of periods, not at this tick: a tick that came a little late does
  // not shorten the next period by a frame (126 frames in one line, 124 in the next).
  Start(now - elapsed % kPeriod);
  return line;
}

std::string FrameRateLine(std::int64_t frames, std::chrono::nanoseconds elapsed) {
  // Written by hand: printf's %.1f takes the locale's decimal comma, and the line is for comparing.
  const auto tenths = [](double value) {
    const auto rounded = static_cast<std::int64_t>(std::llround(value * 10));
    return std::to_string(rounded / 10) + "." + std::to_string(rounded % 10);
  };
  const double seconds = std::chrono::duration<double>(elapsed).count();
  const double rate = seconds > 0 ? static_cast<double>(frames) / seconds : 0.0;
  return std::to_string(frames) + " frames in " + tenths(seconds) + " seconds = " + tenths(rate) + " FPS";
}
