// The frame counter of --fps: nothing before a period of 5 seconds has passed, then the line for the
// frames drawn since, with the time and the rate in tenths and a point whatever the locale; each line
// starts the next period.
#include "frame_rate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <string>

namespace {

using namespace std::chrono_literals;

TEST(FrameRateLine, ReadsAsGlDemosPrintIt) {
  const struct {
    std::int64_t frames;
    std::chrono::nanoseconds elapsed;
    const char* line;
  } cases[] = {
      {125, 5s, "125 frames in 5.0 seconds = 25.0 FPS"},
      {105, 5'010ms, "105 frames in 5.0 seconds = 21.0 FPS"},  // 20.96: rounded
      {0, 5s, "0 frames in 5.0 seconds = 0.0 FPS"},
      {63, 7'960ms, "63 frames in 8.0 seconds = 7.9 FPS"},
  };
  // A decimal comma in the locale changes nothing.
  const bool german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  for (const auto& c : cases) EXPECT_EQ(FrameRateLine(c.frames, c.elapsed), c.line);
  if (german) std::setlocale(LC_NUMERIC, "C");
}

TEST(FrameRateCounter, GivesOneLineForEachPeriodOfFiveSeconds) {
  FrameRateCounter counter;
  const FrameRateCounter::Clock::time_point start{};
  counter.Start(start);
  for (int i = 1; i <= 124; ++i) {
    counter.FrameDrawn();
    EXPECT_EQ(counter.Tick(start + i * 40ms), std::nullopt) << i;
  }
  counter.FrameDrawn();
  // The 125th tick a little late: its frame is in this period, and the next one begins at 5 s.
  EXPECT_EQ(counter.Tick(start + 5'000'300us), "125 frames in 5.0 seconds = 25.0 FPS");
  for (int i = 1; i <= 124; ++i) {
    counter.FrameDrawn();
    EXPECT_EQ(counter.Tick(start + 5s + i * 40ms), std::nullopt) << i;
  }
  counter.FrameDrawn();
  EXPECT_EQ(counter.Tick(start + 10'000'100us), "125 frames in 5.0 seconds = 25.0 FPS");
  // Ticks without frames (a hidden window) count the time.
  EXPECT_EQ(counter.Tick(start + 14'960ms), std::nullopt);
  EXPECT_EQ(counter.Tick(start + 15s), "0 frames in 5.0 seconds = 0.0 FPS");
}

}  // namespace
