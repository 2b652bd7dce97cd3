// Frames slower than the timer's interval, as on a slow machine: every tick of the real program
// takes longer than 40 ms (its buffer swap waits 150 ms, through a stand-in for libGL.so.1 that passes
// everything else to the real library). The window must still follow resizes and close: ticks must
// not starve the toolkit's layout and event handling.
#include <gtest/gtest.h>

#include <string>

#include "program_driver.h"
#include "support/build_tree.h"
#include "support/program_in.h"
#include "support/program_lines.h"
#include "support/tool_bar.h"

namespace {

using driver::Geometry;
using driver::Milliseconds;

constexpr Milliseconds kTimeout(60000);

TEST(SlowFrames, WindowStillFollowsResizesAndCloses) {
  driver::VirtualXServer server({"-screen", "0", "1280x1024x24", "+extension", "GLX"});
  driver::LaunchOptions options = ProgramIn(TEXSCENE_SOURCE_DIR "/assets", server.Display());
  options.setEnvironment = {{"LD_LIBRARY_PATH", build_tree::GlStandInDir()},
                            {"TEXSCENE_GL_SWAP_DELAY_MS", "150"}};
  driver::ProgramDriver program(options);
  program.WaitForWindow(kTimeout);

  const int toolBar = DefaultThemeToolBar(program.GLAreaGeometry().y);
  for (const auto& [width, height] : {std::pair{700, 500}, std::pair{420, 380}}) {
    program.ResizeWindow(width, height, kTimeout);
    EXPECT_EQ(program.GLAreaGeometry(), (Geometry{0, toolBar, width, height - toolBar}));
  }
  program.RequestClose();
  const driver::ExitStatus status = program.WaitForExitOrKill(kTimeout);
  EXPECT_TRUE(status.CleanExit()) << status.Describe();
  EXPECT_EQ(ProgramLines(program.Stderr()), "") << program.Stderr();
}

}  // namespace
