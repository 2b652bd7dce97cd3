// The real program with its window unmapped from outside, as a window manager iconifies a window (none
// runs under Xvfb): the ticks go on, and the icons' angle with them, but no frame is drawn or swapped
// until the window is mapped again; the first tick after that draws, at the angle the ticks have reached.
// The frames are counted where the program hands them to the X server, by the libGL.so.1 stand-in,
// which logs every buffer swap with the frame's angle (an unmapped window shows no damage to count).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "harness/temp_dir.h"
#include "program_driver.h"
#include "support/build_tree.h"
#include "support/clean_exit.h"
#include "support/gl_log.h"
#include "support/private_display.h"
#include "support/program_in.h"

namespace {

using Clock = std::chrono::steady_clock;
using driver::Milliseconds;

constexpr std::int64_t kTickNanoseconds = 40'000'000;

// Waits until the log holds more than `count` swaps; returns them all (fewer on timeout).
std::vector<gllog::Swap> SwapsAfter(const std::string& log, std::size_t count, Milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  std::vector<gllog::Swap> swaps = gllog::Swaps(log);
  while (swaps.size() <= count && Clock::now() < deadline) {
    std::this_thread::sleep_for(Milliseconds(20));
    swaps = gllog::Swaps(log);
  }
  return swaps;
}

// Waits until no swap has come for `quiet`; false when swaps still come after `timeout`.
bool SwapsStop(const std::string& log, Milliseconds quiet, Milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  std::size_t seen = gllog::Swaps(log).size();
  auto lastChange = Clock::now();
  while (Clock::now() < deadline) {
    std::this_thread::sleep_for(Milliseconds(50));
    const std::size_t now = gllog::Swaps(log).size();
    if (now != seen) seen = now, lastChange = Clock::now();
    if (Clock::now() - lastChange >= quiet) return true;
  }
  return false;
}

TEST(HiddenWindow, TicksGoOnUnseenAndTheFirstTickAfterItIsMappedDraws) {
  harness::TempDir directory;
  const std::string log = directory.Path("gl.log");
  driver::LaunchOptions options = ProgramIn(TEXSCENE_SOURCE_DIR "/assets", PrivateDisplay());
  options.setEnvironment = {{"LD_LIBRARY_PATH", build_tree::GlStandInDir()}, {"TEXSCENE_GL_LOG", log}};
  driver::ProgramDriver program(options);
  program.WaitForWindow(kProgramTimeout);
  ASSERT_GE(SwapsAfter(log, 3, kProgramTimeout).size(), 4u) << "no frames logged: " << program.Stderr();

  program.UnmapWindow();
  // The swaps before the program has seen the unmap are not counted: it stops at its next tick.
  ASSERT_TRUE(SwapsStop(log, Milliseconds(1000), kProgramTimeout))
      << "frames go on while the window is unmapped: " << gllog::Swaps(log).size() << " swaps";
  const std::vector<gllog::Swap> hidden = gllog::Swaps(log);
  std::this_thread::sleep_for(Milliseconds(2000));
  EXPECT_EQ(gllog::Swaps(log).size(), hidden.size()) << "a frame was swapped while the window was unmapped";
  ASSERT_TRUE(program.Running());

  program.MapWindow();
  const std::vector<gllog::Swap> shown = SwapsAfter(log, hidden.size(), kProgramTimeout);
  ASSERT_GT(shown.size(), hidden.size()) << "no frame after the window was mapped again";
  program.WaitForFrame(kProgramTimeout);  // and it reaches the window

  // The toggle is pressed: every tick turns the icons by 1 degree, seen or not. The first frame after the
  // map shows as many degrees more than the last before the unmap as ticks ran between the two: more
  // than the one tick a timer stopped while hidden would give, and no more than the grid times between
  // them (no ticks made up for afterwards).
  const gllog::Swap before = hidden.back(), after = shown[hidden.size()];
  const double turned = std::fmod(after.angle - before.angle + 360.0, 360.0);
  // The grid times from the one the frame before the unmap stood for (up to a tick before its swap).
  const std::int64_t gridTimes = (after.nanoseconds - before.nanoseconds) / kTickNanoseconds + 2;
  ASSERT_LT(gridTimes, 360) << "hidden for a whole turn: the angle cannot tell the ticks";
  EXPECT_GE(turned, 3.0) << "from " << before.angle << " to " << after.angle << " degrees";
  EXPECT_LE(turned, static_cast<double>(gridTimes))
      << "from " << before.angle << " to " << after.angle << " degrees in " << gridTimes << " grid times";

  ExpectCleanExit(program.CloseAndWait(kProgramTimeout));
}

}  // namespace
