// The real program under a real Wayland compositor with X clients, as most desktops run X programs
// today: Debian's weston (headless backend) with XWayland, whose window manager puts the program's
// window into a frame of its own, with the application's icon. Started as an X client alone (DISPLAY)
// and as a Wayland session starts it (XDG_RUNTIME_DIR and WAYLAND_DISPLAY too, where GTK 3 would pick
// its Wayland back end, on which GLX cannot draw): either way the scene is drawn on XWayland, the GTK 3
// back end says in -v that it asked for X11, and a close request ends the program with 0.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "program_driver.h"
#include "support/build_tree.h"
#include "support/program_in.h"
#include "support/program_lines.h"
#include "support/test_tools.h"
#include "support/tool_bar.h"

namespace {

using driver::Milliseconds;
using driver::ProgramDriver;
using driver::Rgb;

constexpr Milliseconds kTimeout(30000);

struct Session {
  const char* label;
  // XDG_RUNTIME_DIR and WAYLAND_DISPLAY lead to the compositor, as in a Wayland desktop session.
  bool wayland;
};

void PrintTo(const Session& session, std::ostream* out) {
  *out << session.label;
}

class Xwayland : public testing::TestWithParam<Session> {};

TEST_P(Xwayland, DrawsTheSceneAndEndsWithStatus0OnACloseRequest) {
  for (const std::string& why :
       {testtools::MissingProgram("weston", "weston"), testtools::MissingProgram("Xwayland", "xwayland")}) {
    if (!why.empty()) GTEST_SKIP() << why;
  }
  driver::XwaylandCompositor compositor;
  driver::LaunchOptions options =
      ProgramIn(std::string(TEXSCENE_SOURCE_DIR) + "/assets", compositor.Display());
  if (GetParam().wayland) {
    options.setEnvironment["XDG_RUNTIME_DIR"] = compositor.RuntimeDirectory();
    options.setEnvironment["WAYLAND_DISPLAY"] = compositor.WaylandDisplay();
    options.arguments = {"-v"};
  } else {
    options.unsetEnvironment = {"WAYLAND_DISPLAY"};
  }
  ProgramDriver program(options);

  program.WaitForWindow(kTimeout);
  EXPECT_TRUE(program.WindowFramed()) << "weston's window manager did not take the window";
  // The application's icon in all six sizes, for the window manager's title bar and task list.
  EXPECT_EQ(program.WaitForTopLevel("Form1", kTimeout).iconSizes,
            (std::vector<int>{256, 128, 64, 48, 32, 16}));
  const driver::Geometry window = program.WindowGeometry();
  EXPECT_EQ(window.width, 348);
  EXPECT_EQ(window.height, 354);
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
  if (!GetParam().wayland) {
    EXPECT_EQ(ProgramLines(program.Stderr()), "") << program.Stderr();
    return;
  }
  // -v: the toolkit's line first.
  std::istringstream lines(ProgramLines(program.Stderr()));
  std::string first;
  std::getline(lines, first);
  EXPECT_EQ(first.rfind("texscene: toolkit: GTK ", 0), 0u) << program.Stderr();
  if (build_tree::ToolkitMajor() == 3) {
    EXPECT_NE(first.find("X11 asked for in a Wayland session"), std::string::npos) << first;
  }
}

INSTANTIATE_TEST_SUITE_P(Sessions, Xwayland,
                         testing::Values(Session{"XClient", false}, Session{"WaylandSession", true}),
                         [](const testing::TestParamInfo<Session>& info) {
                           return std::string(info.param.label);
                         });

}  // namespace
