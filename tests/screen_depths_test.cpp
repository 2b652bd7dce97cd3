// The real program with the sample pictures on X screens of every depth it may meet, driven from
// outside: 24- and 30-bit screens show the scene at once; on 15- and 16-bit ones the opaque forest
// decodes to the display's 16-bit layout, which no row of the format table holds, so the
// "Undefiniertes Format" box comes first, on its own, findable and in the middle of the screen; once it
// is closed (its OK key, or the window manager's close) the window shows the scene with a white
// background. Closing the window ends the program with status 0 on every screen. Each takes the first
// framebuffer configuration of its choice, but for a Xinerama server of two 16-bit screens, where that
// one makes no window and the next in rank order is taken.
// gtest first: Xlib defines None, a name gtest uses.
#include <gtest/gtest.h>
// clang-format off
#include <GL/glx.h>
#include <X11/Xlib.h>
// clang-format on

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/framebuffer_choice.h"
#include "platform/glx/framebuffer_configs.h"
#include "program_driver.h"
#include "support/build_tree.h"
#include "support/program_in.h"
#include "support/program_lines.h"
#include "support/test_tools.h"
#include "support/tool_bar.h"

namespace {

using driver::ExitStatus;
using driver::Image;
using driver::ProgramDriver;
using driver::Rgb;
using driver::VirtualXServer;

constexpr Rgb kWhite{255, 255, 255};

enum class Box { kNone, kCloseWithOk, kCloseThroughWindowManager };

enum class Server { kXvfb, kXephyrXinerama };

struct ScreenRun {
  const char* label;
  int depth;
  int areaDepth;  // of the GL area's visual: the chosen framebuffer's
  Box box;
  bool firstChoice = true;  // the area has the visual of the rank's first configuration, no other tried
  Server server = Server::kXvfb;
};

void PrintTo(const ScreenRun& run, std::ostream* out) {
  *out << run.label;
}

const ScreenRun kRuns[] = {
    {"Depth24", 24, 24, Box::kNone},
    {"Depth30", 30, 30, Box::kNone},
    // The depth-32 8/8/8/8 visual, in a window of its own colormap inside the 16-bit top-level.
    {"Depth16", 16, 32, Box::kCloseWithOk},
    {"Depth15", 15, 32, Box::kCloseThroughWindowManager},
    // Two 16-bit screens joined by Xinerama (Xephyr): the closest configurations' depth-24 visuals make
    // no window there (BadMatch, then BadDrawable for the context), and the next in rank order, on the
    // depth-32 visual, is taken.
    {"XineramaOfTwo16BitScreens", 16, 32, Box::kCloseWithOk, false, Server::kXephyrXinerama},
};

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};

// The visual of the configuration the shared rank puts first among the server's own (read with the
// system's GLX, as the program reads them): the configuration ids and visual ids are the server's
// numbering, which moves between releases.
unsigned long FirstChoiceVisual(const std::string& displayName) {
  const std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(displayName.c_str()));
  if (!display) throw std::runtime_error("cannot open the display " + displayName);
  const platform::glx::GLXConfigQueries queries{&::glXGetFBConfigs, &::glXGetFBConfigAttrib};
  const platform::glx::FramebufferConfigList list =
      platform::glx::ReadFramebufferConfigs(display.get(), DefaultScreen(display.get()), queries, true);
  const std::vector<std::size_t> order = platform::RankFramebufferConfigs(list.configs);
  if (order.empty()) throw std::runtime_error("no usable configuration on " + displayName);
  return static_cast<unsigned long>(list.configs[order.front()].visualId);
}

std::vector<Rgb> Corners(const Image& image) {
  return {image.At(0, 0), image.At(image.width - 1, 0), image.At(0, image.height - 1),
          image.At(image.width - 1, image.height - 1)};
}

int CountOf(const Image& image, Rgb colour) {
  int count = 0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) count += image.At(x, y) == colour;
  }
  return count;
}

class ScreenDepthTest : public testing::TestWithParam<ScreenRun> {};

TEST_P(ScreenDepthTest, StartsShowsTheSceneAndEndsCleanly) {
  const ScreenRun& run = GetParam();
  std::unique_ptr<VirtualXServer> host;
  std::unique_ptr<VirtualXServer> server;
  const std::string size = "1024x768x" + std::to_string(run.depth);
  if (run.server == Server::kXvfb) {
    server =
        std::make_unique<VirtualXServer>(std::vector<std::string>{"-screen", "0", size, "+extension", "GLX"});
  } else {
    const std::string missing = testtools::MissingProgram("Xephyr", "xserver-xephyr");
    if (!missing.empty()) GTEST_SKIP() << missing;
    // Xephyr shows its screens as windows on a host server of its own.
    host = std::make_unique<VirtualXServer>(std::vector<std::string>{"-screen", "0", "2200x900x24"});
    server = std::make_unique<VirtualXServer>(
        "Xephyr",
        std::vector<std::string>{"-screen", size, "-screen", size, "+xinerama", "+extension", "GLX"},
        std::map<std::string, std::string>{{"DISPLAY", host->Display()}});
  }
  driver::LaunchOptions options = ProgramIn(std::string(TEXSCENE_SOURCE_DIR) + "/assets", server->Display());
  ProgramDriver program(options);

  if (run.box != Box::kNone) {
    const driver::TopLevelWindow box = program.WaitForTopLevel("texscene", kProgramTimeout);
    EXPECT_FALSE(program.MainWindowMapped()) << "the box comes before the main window";
    EXPECT_TRUE(box.modal);
    EXPECT_FALSE(box.transient) << "no window is shown that the box could belong to";
    EXPECT_FALSE(box.skipTaskbar) << "the box must be listed in the taskbar";
    // The application's icon, for the window manager's title bar and taskbar: all six sizes.
    EXPECT_EQ(box.iconSizes, (std::vector<int>{256, 128, 64, 48, 32, 16}));
    // Centred on the monitor the window will open on: with Xephyr's two screens, the left half of the
    // root window (GTK 3 centred it across the seam: RandR names one monitor over the whole root window
    // there).
    const bool xineramaHalves = run.server == Server::kXephyrXinerama;
    const int monitorWidth = xineramaHalves ? box.screen.width / 2 : box.screen.width;
    EXPECT_NEAR(box.geometry.x + box.geometry.width / 2, monitorWidth / 2, 1) << "centred across";
    EXPECT_NEAR(box.geometry.y + box.geometry.height / 2, box.screen.height / 2, 1) << "centred down";
    if (run.box == Box::kCloseWithOk) {
      program.PressKeyIn(box.id, "Return");
    } else {
      program.RequestClose(box.id);
    }
    program.WaitUntilUnmapped(box.id, kProgramTimeout);
  }

  program.WaitForWindow(kProgramTimeout);
  EXPECT_EQ(program.Depth(program.Window()), run.depth) << "the form keeps the screen's default visual";
  EXPECT_EQ(program.Depth(program.GLAreaWindow()), run.areaDepth);
  if (run.firstChoice) {
    EXPECT_EQ(program.VisualId(program.GLAreaWindow()), FirstChoiceVisual(server->Display()))
        << "not the first choice";
  }
  const Image area = program.CaptureGLArea();
  const int white = CountOf(area, kWhite);
  const int pixels = area.width * area.height;
  EXPECT_EQ(program.WindowGeometry().width, 348);
  EXPECT_EQ(program.WindowGeometry().height, 354);
  const int toolBar = DefaultThemeToolBar(program.GLAreaGeometry().y);
  EXPECT_EQ(program.GLAreaGeometry(), (driver::Geometry{0, toolBar, 348, 354 - toolBar}));
  if (run.box != Box::kNone) {
    // The background quad has no texture, so it is white; the icons and the tree are drawn over it.
    EXPECT_EQ(Corners(area), std::vector<Rgb>(4, kWhite));
    EXPECT_GT(white, pixels / 4);
    EXPECT_GT(pixels - white, pixels / 10) << "the icons and the tree are missing";
  } else {
    // The forest fills the area.
    for (const Rgb corner : Corners(area)) EXPECT_NE(corner, kWhite);
    EXPECT_LT(white, pixels / 10);
  }

  program.RequestClose();
  const ExitStatus status = program.WaitForExitOrKill(kProgramTimeout);
  EXPECT_TRUE(status.CleanExit()) << status.Describe();
  EXPECT_EQ(ProgramLines(program.Stderr()), "") << program.Stderr();
  EXPECT_EQ(program.Stdout(), "");
}

INSTANTIATE_TEST_SUITE_P(Xvfb, ScreenDepthTest, testing::ValuesIn(kRuns),
                         [](const testing::TestParamInfo<ScreenRun>& info) { return info.param.label; });

}  // namespace
