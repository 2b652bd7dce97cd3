// The real program under a real Wayland compositor with X clients, as most desktops run X programs
// today: Debian's weston (headless backend) with XWayland, whose window manager puts the program's
// window into a frame of its own, with the application's icon. Started as an X client alone (DISPLAY)
// and as a Wayland session starts it (XDG_RUNTIME_DIR and WAYLAND_DISPLAY too, where GTK 3 would pick
// its Wayland back end, on which GLX cannot draw), also with GDK_BACKEND=wayland exported as users of
// Wayland desktops often do: either way the scene is drawn on XWayland, the GTK 3 back end says in -v
// that it asked for X11, and a close request ends the program with 0. Also F11 and
// Escape with a window manager that can show a window on the whole screen.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "program_driver.h"
#include "support/build_tree.h"
#include "support/program_in.h"
#include "support/program_lines.h"
#include "support/test_tools.h"
#include "support/tool_bar.h"

namespace {

using driver::ProgramDriver;
using driver::Rgb;

struct Session {
  const char* label;
  // XDG_RUNTIME_DIR and WAYLAND_DISPLAY lead to the compositor, as in a Wayland desktop session.
  bool wayland;
  const char* gdkBackend = nullptr;  // GDK_BACKEND; null: unset
};

void PrintTo(const Session& session, std::ostream* out) {
  *out << session.label;
}

class Xwayland : public testing::TestWithParam<Session> {};

// The compositor, or why the test cannot have one here: weston or Xwayland not installed, or weston
// crashing as it starts (the tool's own fault: the reason is its words).
std::unique_ptr<driver::XwaylandCompositor> StartCompositor(std::string& skip) {
  for (const std::string& why :
       {testtools::MissingProgram("weston", "weston"), testtools::MissingProgram("Xwayland", "xwayland")}) {
    if (!why.empty()) {
      skip = why;
      return nullptr;
    }
  }
  try {
    return std::make_unique<driver::XwaylandCompositor>();
  } catch (const driver::CompositorCrashed& crash) {
    skip = crash.what();
    return nullptr;
  }
}

TEST_P(Xwayland, DrawsTheSceneAndEndsWithStatus0OnACloseRequest) {
  std::string skip;
  const std::unique_ptr<driver::XwaylandCompositor> compositor = StartCompositor(skip);
  if (!compositor) GTEST_SKIP() << skip;
  driver::LaunchOptions options =
      ProgramIn(std::string(TEXSCENE_SOURCE_DIR) + "/assets", compositor->Display());
  if (GetParam().wayland) {
    options.setEnvironment["XDG_RUNTIME_DIR"] = compositor->RuntimeDirectory();
    options.setEnvironment["WAYLAND_DISPLAY"] = compositor->WaylandDisplay();
    options.arguments = {"-v"};
  } else {
    options.unsetEnvironment = {"WAYLAND_DISPLAY"};
  }
  if (GetParam().gdkBackend != nullptr) {
    options.setEnvironment["GDK_BACKEND"] = GetParam().gdkBackend;
  } else {
    options.unsetEnvironment.push_back("GDK_BACKEND");
  }
  ProgramDriver program(options);

  program.WaitForWindow(kProgramTimeout);
  EXPECT_TRUE(program.WindowFramed()) << "weston's window manager did not take the window";
  // The application's icon in all six sizes, for the window manager's title bar and task list.
  EXPECT_EQ(program.WaitForTopLevel("Form1", kProgramTimeout).iconSizes,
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
  const driver::ExitStatus status = program.WaitForExitOrKill(kProgramTimeout);
  EXPECT_TRUE(status.CleanExit()) << status.Describe() << "; weston's log: " << compositor->Log();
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
    if (GetParam().gdkBackend != nullptr) {
      EXPECT_NE(first.find("GDK_BACKEND \"" + std::string(GetParam().gdkBackend) + "\" set aside"),
                std::string::npos)
          << first;
    }
  }
}

// Why the keys the driver presses through XTest cannot reach `window` on this XWayland, or "" when they
// can: they go to the window under XWayland's pointer, which XTest's own motion puts on the window's
// centre. NOTE: XWayland 24.1 under weston 16's headless backend does not move its pointer for XTest (it
// stays at the screen's centre, over no window of the client's): that weston's seat has no pointer and
// no keyboard, gives no X window focus, and XWayland takes its input from that seat alone.
std::string FakeInputMissesWindow(const std::string& display, unsigned long window,
                                  const std::string& westonLog) {
  const std::unique_ptr<Display, int (*)(Display*)> x(XOpenDisplay(display.c_str()), XCloseDisplay);
  if (x == nullptr) return "cannot open " + display;
  XWindowAttributes attributes{};
  int wantedX = 0, wantedY = 0;
  ::Window child = 0;
  const ::Window root = DefaultRootWindow(x.get());
  if (!XGetWindowAttributes(x.get(), window, &attributes) ||
      !XTranslateCoordinates(x.get(), window, root, attributes.width / 2, attributes.height / 2, &wantedX,
                             &wantedY, &child)) {
    return "the program's window is gone";
  }
  XTestFakeMotionEvent(x.get(), DefaultScreen(x.get()), wantedX, wantedY, CurrentTime);
  XSync(x.get(), False);
  int atX = -1, atY = -1;
  ::Window under = 0;
  for (int i = 0; i < 40; ++i) {
    ::Window rootReturn = 0;
    int windowX = 0, windowY = 0;
    unsigned mask = 0;
    XQueryPointer(x.get(), root, &rootReturn, &under, &atX, &atY, &windowX, &windowY, &mask);
    if (atX == wantedX && atY == wantedY && under != 0) return "";
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  const std::size_t version = westonLog.find("weston ");
  const std::string weston = version == std::string::npos
                                 ? "weston"
                                 : westonLog.substr(version, westonLog.find('\n', version) - version);
  return "XWayland under " + weston + " does not move its pointer for XTest's fake motion (asked for " +
         std::to_string(wantedX) + "," + std::to_string(wantedY) + ", it stays at " + std::to_string(atX) +
         "," + std::to_string(atY) + (under == 0 ? ", over no window" : "") +
         "), so no key pressed through XTest reaches the program: that weston's headless seat has no " +
         "pointer or keyboard and gives no X window the focus";
}

// F11 under a real window manager (weston's): the window takes the whole screen, and F11 again gives it
// back its size; Escape leaves the whole screen first and closes the window only when it is not on it.
TEST(XwaylandFullscreen, F11TogglesTheWholeScreenAndEscapeLeavesItBeforeClosing) {
  std::string skip;
  const std::unique_ptr<driver::XwaylandCompositor> compositor = StartCompositor(skip);
  if (!compositor) GTEST_SKIP() << skip;
  driver::LaunchOptions options =
      ProgramIn(std::string(TEXSCENE_SOURCE_DIR) + "/assets", compositor->Display());
  options.unsetEnvironment = {"WAYLAND_DISPLAY"};
  ProgramDriver program(options);
  program.WaitForWindow(kProgramTimeout);
  if (const std::string missed =
          FakeInputMissesWindow(compositor->Display(), program.Window(), compositor->Log());
      !missed.empty()) {
    GTEST_SKIP() << missed;
  }
  const driver::Geometry normal = program.WindowGeometry();
  // Waits until the window's size is `wanted` (true) or anything but `unwanted` (false).
  const auto sizeBecomes = [&](const std::function<bool(const driver::Geometry&)>& wanted) {
    for (int i = 0; i < 200; ++i) {
      if (wanted(program.WindowGeometry())) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
  };
  const auto larger = [&](const driver::Geometry& g) {
    return g.width > normal.width && g.height > normal.height;
  };
  const auto asBefore = [&](const driver::Geometry& g) {
    return g.width == normal.width && g.height == normal.height;
  };

  program.PressKeyIn(program.Window(), "F11");
  ASSERT_TRUE(sizeBecomes(larger)) << "F11 did not take the whole screen; weston's log: " << compositor->Log();
  program.WaitForFrame(kProgramTimeout);
  const driver::Geometry area = program.GLAreaGeometry();
  EXPECT_EQ(area.width, program.WindowGeometry().width) << "the GL area does not follow the window";
  program.PressKeyIn(program.Window(), "F11");
  ASSERT_TRUE(sizeBecomes(asBefore)) << "F11 again did not give the window back its size";

  program.PressKeyIn(program.Window(), "F11");
  ASSERT_TRUE(sizeBecomes(larger));
  program.PressKeyIn(program.Window(), "Escape");
  ASSERT_TRUE(sizeBecomes(asBefore)) << "Escape did not leave the whole screen";
  EXPECT_TRUE(program.Running()) << "Escape on the whole screen closed the window";
  program.PressKeyIn(program.Window(), "Escape");
  const driver::ExitStatus status = program.WaitForExitOrKill(kProgramTimeout);
  EXPECT_TRUE(status.CleanExit()) << status.Describe();
  EXPECT_EQ(program.Stderr(), "");
}

INSTANTIATE_TEST_SUITE_P(Sessions, Xwayland,
                         testing::Values(Session{"XClient", false}, Session{"WaylandSession", true},
                                         Session{"WaylandSessionWithGdkBackendWayland", true, "wayland"}),
                         [](const testing::TestParamInfo<Session>& info) {
                           return std::string(info.param.label);
                         });

}  // namespace
