// The real program end to end, driven from outside through X on Xvfb servers of this test's own: its
// window and the white area it shows without pictures, the toggle clicked with real pointer events and
// worked with real key events, resizing, closing with WM_DELETE_WINDOW and with the keys that close, and
// each start-up failure with its one line on standard error, exit status 1 and no window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "harness/picture_files.h"
#include "harness/temp_dir.h"
#include "program_driver.h"
#include "support/build_tree.h"
#include "support/clean_exit.h"
#include "support/private_display.h"
#include "support/program_in.h"
#include "support/program_lines.h"
#include "support/tool_bar.h"

namespace {

using driver::ExitStatus;
using driver::Geometry;
using driver::Image;
using driver::Milliseconds;
using driver::ProgramDriver;
using driver::VirtualXServer;

// The number of pixels of `image` that are not `colour`, and the first of them.
std::string OffColour(const Image& image, driver::Rgb colour) {
  int count = 0;
  std::string first;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      if (image.At(x, y) == colour) continue;
      if (count++ == 0)
        first = driver::ToString(image.At(x, y)) + " at " + std::to_string(x) + ", " + std::to_string(y);
    }
  }
  return count == 0 ? "" : std::to_string(count) + " pixels, the first " + first;
}

// The line a start without any of the pictures writes, in `directory`, for the build's own binary.
std::string NoPicturesLine(const std::string& directory) {
  const std::string samples = std::filesystem::canonical(TEXSCENE_SOURCE_DIR "/assets").string();
  return "texscene: none of Wald.jpg, project1.ico, baum.png in " +
         std::filesystem::canonical(directory).string() + "; the sample pictures are in " + samples +
         " (texscene -C " + samples + ")\n";
}

// --- Working runs ------------------------------------------------------------------------------------

// All three pictures missing: every quad is drawn untextured in white, and the background quad covers
// the whole area. One line says so, and where the sample pictures are.
TEST(Program, ShowsItsWindowWithAWhiteAreaWithoutPicturesAndExitsCleanlyOnClose) {
  harness::TempDir empty;
  ProgramDriver program(ProgramIn(empty.Path(""), PrivateDisplay()));
  program.WaitForWindow(kProgramTimeout);

  const Geometry window = program.WindowGeometry();
  EXPECT_EQ(window.width, 348);
  EXPECT_EQ(window.height, 354);
  const int toolBar = DefaultThemeToolBar(program.GLAreaGeometry().y);
  EXPECT_EQ(program.GLAreaGeometry(), (Geometry{0, toolBar, 348, 354 - toolBar}));
  EXPECT_EQ(OffColour(program.CaptureGLArea(), {255, 255, 255}), "");

  // What benchmarks read: the running program's memory and CPU time.
  const driver::ResourceUse use = program.Resources();
  EXPECT_GT(use.residentKiB, 0);
  EXPECT_GE(use.peakResidentKiB, use.residentKiB);
  EXPECT_GT(use.CpuSeconds(), 0.0);

  ExpectCleanExit(program.CloseAndWait(kProgramTimeout), NoPicturesLine(empty.Path("")));
  EXPECT_THROW(program.Resources(), driver::DriverError) << "the program has ended";
}

TEST(Program, AreaFollowsResizesOfTheWindow) {
  harness::TempDir empty;
  ProgramDriver program(ProgramIn(empty.Path(""), PrivateDisplay()));
  program.WaitForWindow(kProgramTimeout);
  const int toolBar = DefaultThemeToolBar(program.GLAreaGeometry().y);
  for (const auto& [width, height] : {std::pair{500, 400}, std::pair{200, 150}}) {
    program.ResizeWindow(width, height, kProgramTimeout);
    EXPECT_EQ(program.GLAreaGeometry(), (Geometry{0, toolBar, width, height - toolBar}));
    EXPECT_EQ(OffColour(program.CaptureGLArea(), {255, 255, 255}), "") << width << " x " << height;
  }
  ExpectCleanExit(program.CloseAndWait(kProgramTimeout), NoPicturesLine(empty.Path("")));
}

// Waits up to `frames` frames for the area to look different from `before`.
bool ChangesWithin(ProgramDriver& program, const Image& before, int frames) {
  for (int i = 0; i < frames; ++i) {
    program.WaitForFrame(kFrameTimeout);
    if (program.CaptureGLArea() != before) return true;
  }
  return false;
}

// Waits until the area looks the same across five frames; returns that picture.
std::optional<Image> ComesToRest(ProgramDriver& program, int attempts) {
  for (int i = 0; i < attempts; ++i) {
    const Image before = program.CaptureGLArea();
    if (!ChangesWithin(program, before, 5)) return before;
  }
  return std::nullopt;
}

// The toggle starts pressed, so the icons turn; a click releases it and they stop where they are; a
// second click sets them turning again. The icon is a picture of four coloured quadrants.
TEST(Program, ClickingTheToggleStopsAndRestartsTheTurningIcons) {
  harness::TempDir directory;
  directory.Write("project1.ico", testpictures::Encode(testpictures::Quadrants(32, 32), "ico"));
  ProgramDriver program(ProgramIn(directory.Path(""), PrivateDisplay()));
  program.WaitForWindow(kProgramTimeout);

  ASSERT_TRUE(ChangesWithin(program, program.CaptureGLArea(), 30)) << "the icons do not turn at start";

  program.ClickToggle();
  const std::optional<Image> still = ComesToRest(program, 20);
  ASSERT_TRUE(still) << "the icons go on turning after the toggle was clicked";
  EXPECT_FALSE(ChangesWithin(program, *still, 10)) << "the angle does not hold while released";

  program.ClickToggle();
  EXPECT_TRUE(ChangesWithin(program, *still, 30)) << "the icons do not turn again after the second click";

  ExpectCleanExit(program.CloseAndWait(kProgramTimeout));
}

// A click leaves the pointer off the window, so that the next program on the display does not come up
// with its toggle under the pointer: its tooltip would show half a second later over the area, in any
// capture that comes late (on a slow or emulated machine). Here the capture comes late on purpose.
TEST(Program, AClickLeavesNoTooltipOverTheNextProgramsArea) {
  harness::TempDir empty;
  {
    ProgramDriver first(ProgramIn(empty.Path(""), PrivateDisplay()));
    first.WaitForWindow(kProgramTimeout);
    first.ClickToggle();
    first.CloseAndWait(kProgramTimeout);
  }
  ProgramDriver next(ProgramIn(empty.Path(""), PrivateDisplay()));
  next.WaitForWindow(kProgramTimeout);
  for (int frame = 0; frame < 30; ++frame) next.WaitForFrame(kFrameTimeout);  // 1.2 s
  EXPECT_EQ(OffColour(next.CaptureGLArea(), {255, 255, 255}), "");
  ExpectCleanExit(next.CloseAndWait(kProgramTimeout), NoPicturesLine(empty.Path("")));
}

// The toggle has the keyboard focus from the start, and Space and Enter work it as a click does:
// released, the icons stop; pressed again, they turn.
TEST(Program, SpaceAndEnterWorkTheToggleWithoutClosingTheWindow) {
  harness::TempDir directory;
  directory.Write("project1.ico", testpictures::Encode(testpictures::Quadrants(32, 32), "ico"));
  ProgramDriver program(ProgramIn(directory.Path(""), PrivateDisplay()));
  program.WaitForWindow(kProgramTimeout);

  program.PressKeyIn(program.Window(), "space");
  const std::optional<Image> still = ComesToRest(program, 20);
  ASSERT_TRUE(still) << "the icons go on turning after Space";
  program.PressKeyIn(program.Window(), "Return");
  EXPECT_TRUE(ChangesWithin(program, *still, 30)) << "the icons do not turn again after Enter";

  EXPECT_TRUE(program.Running());
  ExpectCleanExit(program.CloseAndWait(kProgramTimeout));
}

// Escape, Ctrl+W and Ctrl+Q close the window as the window manager's close does: the same shutdown,
// status 0, the same output.
TEST(Program, CloseKeysEndTheProgramAsTheWindowManagersCloseDoes) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> keys = {
      {"Escape", {}}, {"w", {"Control_L"}}, {"q", {"Control_L"}}};
  for (const auto& [key, held] : keys) {
    SCOPED_TRACE(key);
    harness::TempDir empty;
    ProgramDriver program(ProgramIn(empty.Path(""), PrivateDisplay()));
    program.WaitForWindow(kProgramTimeout);
    program.PressKeyIn(program.Window(), key, held);
    ExpectCleanExit(program.WaitForOutcome(kProgramTimeout), NoPicturesLine(empty.Path("")));
  }
}

// --- Start-up failures -------------------------------------------------------------------------------

// The line of an X server's log that says why it ended (Xvfb: "Caught signal 11 (Segmentation fault).
// Server aborting"), else the end of the log.
std::string FatalLine(const std::string& log) {
  std::istringstream lines(log);
  std::string last;
  for (std::string line; std::getline(lines, line);) {
    if (line.find("Caught signal") != std::string::npos) return line;
    if (!line.empty()) last = line;
  }
  return last.empty() ? "its log is empty" : last;
}

enum class Server { kNoDisplayVariable, kNobodyListening, kShared, kWithoutGlx, kEightBit, kIndirectGlx };

enum class LibGL {
  kSystem,
  kNotALibrary,  // LD_LIBRARY_PATH leads to a "libGL.so.1" that is no library
  kWithoutGlx,   // ... to one that loads but has no GL or GLX function
};

struct StartupFailure {
  const char* label;
  Server server;
  std::map<std::string, std::string> environment;
  LibGL libGL;          // what "libGL.so.1" the program finds
  std::string message;  // the line on standard error; "%s" stands for the display's name, "%d" for the
                        // directory of the libGL.so.1 found
  int onlyToolkit = 0;  // the GTK major version the case can be made on; 0: both
};

void PrintTo(const StartupFailure& failure, std::ostream* out) {
  *out << failure.label;
}

// clang-format off
const std::vector<StartupFailure> kStartupFailures = {
    {"NoDisplayVariable", Server::kNoDisplayVariable, {}, LibGL::kSystem,
     "texscene: X11: cannot open display (DISPLAY is not set)"},
    {"NoServerOnTheDisplay", Server::kNobodyListening, {}, LibGL::kSystem,
     "texscene: X11: cannot open display \"%s\""},
    // A toolkit that does not start on a display that opens: its own reason, not the display's.
    {"ToolkitRefusesTheDisplay", Server::kShared, {{"LD_PRELOAD", DISPLAY_REFUSAL_LIBRARY}}, LibGL::kSystem,
     "texscene: GTK: could not start on display \"%s\", which does accept connections", 2},
    {"ServerWithoutGlx", Server::kWithoutGlx, {}, LibGL::kSystem,
     "texscene: GLX: the X server has no GLX extension"},
    // An 8-bit (pseudo-colour) screen: Xvfb offers no GLX on it at all.
    {"EightBitScreen", Server::kEightBit, {}, LibGL::kSystem, "texscene: GLX: the X server has no GLX extension"},
    // Indirect rendering: refused by a server without +iglx, with the X error by its name and what to
    // do; Mesa falls back to it when the driver the environment chooses cannot be loaded ...
    {"IndirectContextRefused", Server::kShared, {{"LIBGL_ALWAYS_INDIRECT", "1"}}, LibGL::kSystem,
     "texscene: GLX: could not create an OpenGL context (BadValue (integer parameter out of range for "
     "operation)): texscene needs direct rendering, and LIBGL_ALWAYS_INDIRECT=1 asks for indirect rendering; "
     "unset LIBGL_ALWAYS_INDIRECT"},
    // (Mesa 26 loads no driver by LIBGL_DRIVERS_PATH and starts: with GALLIUM_DRIVER beside it, it fails.)
    {"DriversPathWithoutDrivers", Server::kShared,
     {{"LIBGL_DRIVERS_PATH", "/nonexistent"}, {"GALLIUM_DRIVER", "nonexistent"}}, LibGL::kSystem,
     "texscene: GLX: could not create an OpenGL context (BadValue (integer parameter out of range for "
     "operation)): texscene needs direct rendering, which needs the OpenGL driver these settings choose "
     "(LIBGL_DRIVERS_PATH=/nonexistent, GALLIUM_DRIVER=nonexistent); unset them or make them name an "
     "installed driver"},
    {"UnknownGalliumDriver", Server::kShared, {{"GALLIUM_DRIVER", "nonexistent"}}, LibGL::kSystem,
     "texscene: GLX: could not create an OpenGL context (BadValue (integer parameter out of range for "
     "operation)): texscene needs direct rendering, which needs the OpenGL driver these settings choose "
     "(GALLIUM_DRIVER=nonexistent); unset them or make them name an installed driver"},
    // ... and a context that reports no version at all where the server allows it.
    {"IndirectContextWithoutVersion", Server::kIndirectGlx, {{"LIBGL_ALWAYS_INDIRECT", "1"}}, LibGL::kSystem,
     "texscene: OpenGL: the OpenGL context reports no version at all (an indirect GLX context? texscene "
     "needs direct rendering)"},
    // Mesa reports OpenGL 1.3 with no extension younger than 1996: no glGenerateMipmap by any name, and
    // neither OpenGL 1.4 nor GL_SGIS_generate_mipmap for GL_GENERATE_MIPMAP.
    {"GenerateMipmapMissing", Server::kShared,
     {{"MESA_GL_VERSION_OVERRIDE", "1.3"}, {"MESA_EXTENSION_MAX_YEAR", "1996"}}, LibGL::kSystem,
     "texscene: OpenGL: required entry points are missing: glGenerateMipmap"},
    {"NoUsableLibGL", Server::kShared, {}, LibGL::kNotALibrary,
     "texscene: GLX: the OpenGL library libGL.so.1 could not be loaded: %d/libGL.so.1: file too short"},
    {"LibGLWithoutGlx", Server::kShared, {}, LibGL::kWithoutGlx,
     "texscene: GLX: required functions are missing from %d/libGL.so.1: glXQueryExtension, glXGetFBConfigs, "
     "glXGetFBConfigAttrib, glXCreateNewContext, glXMakeCurrent, glXSwapBuffers, glXDestroyContext, "
     "glXGetCurrentContext"},
};
// clang-format on

class StartupFailureTest : public testing::TestWithParam<StartupFailure> {};

TEST_P(StartupFailureTest, PrintsOneLineAndExitsWithStatus1BeforeAnyWindowIsShown) {
  const StartupFailure& failure = GetParam();
  if (failure.onlyToolkit != 0 && failure.onlyToolkit != build_tree::ToolkitMajor()) {
    GTEST_SKIP() << "the case is made with GTK " << failure.onlyToolkit
                 << "'s functions; the program is built with GTK " << build_tree::ToolkitMajor();
  }
  harness::TempDir directory;
  std::unique_ptr<VirtualXServer> ownServer;
  driver::LaunchOptions options = ProgramIn(directory.Path(""), "");
  switch (failure.server) {
    case Server::kNoDisplayVariable:
      options.unsetEnvironment.push_back("DISPLAY");
      break;
    case Server::kNobodyListening:
      options.display = driver::UnusedDisplay();
      break;
    case Server::kShared:
      options.display = PrivateDisplay();
      break;
    case Server::kWithoutGlx:
      ownServer = std::make_unique<VirtualXServer>(
          std::vector<std::string>{"-screen", "0", "640x480x24", "-extension", "GLX"});
      options.display = ownServer->Display();
      break;
    case Server::kEightBit:
      ownServer = std::make_unique<VirtualXServer>(
          std::vector<std::string>{"-screen", "0", "640x480x8", "+extension", "GLX"});
      options.display = ownServer->Display();
      break;
    case Server::kIndirectGlx:
      ownServer = std::make_unique<VirtualXServer>(
          std::vector<std::string>{"-screen", "0", "640x480x24", "+extension", "GLX", "+iglx"});
      options.display = ownServer->Display();
      break;
  }
  options.setEnvironment.insert(failure.environment.begin(), failure.environment.end());
  if (failure.environment.contains("LD_PRELOAD") && build_tree::Sanitized()) {
    // The preloaded library comes before the sanitizers' runtime, which would refuse to start.
    const char* own = std::getenv("ASAN_OPTIONS");
    options.setEnvironment["ASAN_OPTIONS"] =
        std::string(own != nullptr ? own : "") + ":verify_asan_link_order=0";
  }
  std::string libraryDirectory;
  if (failure.libGL == LibGL::kNotALibrary) {
    libraryDirectory = directory.Path("lib");
    std::filesystem::create_directory(libraryDirectory);
    directory.Write("lib/libGL.so.1", {'n', 'o', 't', ' ', 'E', 'L', 'F', '\n'});
  } else if (failure.libGL == LibGL::kWithoutGlx) {
    libraryDirectory = build_tree::GlxLessGlDir();
  }
  if (!libraryDirectory.empty()) options.setEnvironment["LD_LIBRARY_PATH"] = libraryDirectory;
  std::string message = failure.message;
  if (const auto at = message.find("%s"); at != std::string::npos) message.replace(at, 2, options.display);
  if (const auto at = message.find("%d"); at != std::string::npos) message.replace(at, 2, libraryDirectory);

  ProgramDriver program(options);
  const ExitStatus status = program.WaitForExitOrKill(kProgramTimeout);

  // The windows mapped meanwhile, read through the driver's connection. A server of the case's own that
  // died takes only the driver's connection to it, not the test process; it is then awaited for how it
  // ended.
  const bool onAServer =
      failure.server != Server::kNoDisplayVariable && failure.server != Server::kNobodyListening;
  int windows = 0;
  std::string lost;
  if (onAServer) {
    try {
      windows = program.TopLevelWindowsMapped();
    } catch (const driver::DriverError& error) {
      lost = error.what();
    }
  }
  if (const std::optional<ExitStatus> ended =
          ownServer ? ownServer->Ended(lost.empty() ? Milliseconds(0) : kProgramTimeout) : std::nullopt) {
    // NOTE: Xvfb 21.1.16 and later crash making an indirect context (a fault of the server's, with the
    // program only asking). What the program must do then is what it does when any server goes: one
    // line, status 1. What it says of the context itself cannot be seen on such a server: skipped, with
    // the server's own words.
    EXPECT_TRUE(status.exited && status.code == 1 && !status.coreDumped) << status.Describe();
    EXPECT_EQ(ProgramLines(program.Stderr()), "texscene: X11: lost the connection to the X server\n");
    GTEST_SKIP() << "the X server " << options.display << " died while the program ran (" << ended->Describe()
                 << "): " << FatalLine(ownServer->Log())
                 << "; the program's own line for this case cannot be checked on this server";
  }
  if (!lost.empty()) {
    ADD_FAILURE() << lost;
  }
  EXPECT_TRUE(status.exited) << status.Describe();
  EXPECT_EQ(status.code, 1) << status.Describe();
  EXPECT_FALSE(status.coreDumped);
  EXPECT_EQ(ProgramLines(program.Stderr()), message + "\n") << program.Stderr();
  EXPECT_EQ(program.Stdout(), "");
  if (onAServer && lost.empty()) {
    EXPECT_EQ(windows, 0) << "a window was shown";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, StartupFailureTest, testing::ValuesIn(kStartupFailures),
                         [](const testing::TestParamInfo<StartupFailure>& info) { return info.param.label; });

}  // namespace
