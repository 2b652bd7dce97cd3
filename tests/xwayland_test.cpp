// The real program under a real Wayland compositor with X clients, as most desktops run X programs
// today: Debian's weston (headless backend) with XWayland, whose window manager puts the program's
// window into a frame of its own, with the application's icon. The scene is drawn and a close request
// ends the program with 0.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program_driver.h"
#include "support/build_tree.h"
#include "support/program_in.h"
#include "support/tool_bar.h"

namespace {

using driver::Milliseconds;
using driver::ProgramDriver;
using driver::Rgb;

constexpr Milliseconds kTimeout(30000);

TEST(Xwayland, DrawsTheSceneAndEndsWithStatus0OnACloseRequest) {
  driver::XwaylandCompositor compositor;
  driver::LaunchOptions options =
      ProgramIn(std::string(TEXSCENE_SOURCE_DIR) + "/assets", compositor.Display());
  ProgramDriver program(options);

  program.WaitForWindow(kTimeout);
  EXPECT_TRUE(program.WindowFramed()) << "weston's window manager did not take the window";
  // The application's icon in all six sizes, for the window manager's title bar and task list.
  EXPECT_EQ(program.WaitForTopLevel("Form1", kTimeout).iconSizes,
            (std::vector<int>{256, 128, 64, 48, 32, 16}));
  const int toolBar = DefaultThemeToolBar(program.GLAreaGeometry().y);
  EXPECT_EQ(program.GLAreaGeometry(), (driver::Geometry{0, toolBar, 348, 354 - toolBar}));
  const driver::Image area = program.CaptureGLArea();
  // The forest fills the area: neither the untextured white nor the clear colour at its corners.
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{area.width - 1, 0}, std::pair{0, area.height - 1},
                             std::pair{area.width - 1, area.height - 1}}) {
    EXPECT_NE(area.At(x, y), (Rgb{255, 255, 255})) << x << ", " << y;
    EXPECT_NE(area.At(x, y), (Rgb{204, 128, 77})) << x << ", " << y;
    EXPECT_NE(area.At(x, y), (Rgb{0, 0, 0})) << x << ", " << y;
  }

  program.RequestClose();
  const driver::ExitStatus status = program.WaitForExitOrKill(kTimeout);
  EXPECT_TRUE(status.CleanExit()) << status.Describe() << "; weston's log: " << compositor.Log();
  EXPECT_EQ(program.Stderr(), "");
}

}  // namespace
