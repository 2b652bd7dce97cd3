// The frame counter behind --fps: the frames drawn in each period of 5 seconds and their rate, in the
// line GL demos print ("125 frames in 5.0 seconds = 25.0 FPS"). Times are passed in: no clock of its own.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

class FrameRateCounter {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kPeriod{5};

  // The first period begins at `now`, with no frame counted.
  void Start(Clock::time_point now);
  void FrameDrawn() { ++frames_; }
  // At the end of each tick: once a period has passed since the start of the current one, the line for
  // the frames drawn since, and the next period begins, on the grid of periods; otherwise nothing.
  std::optional<std::string> Tick(Clock::time_point now);

 private:
  Clock::time_point start_{};
  std::int64_t frames_ = 0;
};

// "125 frames in 5.0 seconds = 25.0 FPS": tenths, with a point in every locale.
std::string FrameRateLine(std::int64_t frames, std::chrono::nanoseconds elapsed);
