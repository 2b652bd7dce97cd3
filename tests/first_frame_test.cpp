// The first frame the program presents is a whole one: drawn at the size its drawing area is shown
// with, not at a size the area had while the window was being made (the GL context is made current
// before the window is first shown). The real program runs with the libGL.so.1 stand-in
// (tools/gl_stand_in), which reads every frame's back buffer at the four corners of its window just
// before the swap; a corner outside the buffer the frame was drawn into reads back nothing.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "harness/gl_log_lines.h"
#include "harness/temp_dir.h"
#include "program_driver.h"
#include "support/build_tree.h"
#include "support/program_in.h"

namespace {

using driver::Milliseconds;

constexpr Milliseconds kTimeout(60000);

// One "corners" line of the stand-in's log: the window's size when the frame was presented, and the
// four corners ("x,y=rrggbb", or "x,y=unwritten").
struct Corners {
  std::string size;
  std::vector<std::string> pixels;
};

std::vector<Corners> ReadCorners(const std::string& path) {
  std::vector<Corners> frames;
  gllog::ForEachLine(path, "corners", [&frames](long long, std::istringstream& fields) {
    Corners frame;
    if (!(fields >> frame.size)) return;
    for (std::string pixel; fields >> pixel;) frame.pixels.push_back(pixel);
    frames.push_back(frame);
  });
  return frames;
}

TEST(FirstFrame, IsDrawnOverTheWholeDrawingArea) {
  driver::VirtualXServer server({"-screen", "0", "1280x1024x24", "+extension", "GLX"});
  const harness::TempDir folder;
  const std::string log = folder.Path("gl.log");
  driver::LaunchOptions options = ProgramIn(TEXSCENE_SOURCE_DIR "/assets", server.Display());
  options.setEnvironment = {{"LD_LIBRARY_PATH", build_tree::GlStandInDir()},
                            {"TEXSCENE_GL_LOG", log},
                            {"TEXSCENE_GL_READ_CORNERS", "1"}};
  driver::ProgramDriver program(options);
  program.WaitForWindow(kTimeout);
  const driver::Geometry area = program.GLAreaGeometry();
  const driver::Outcome outcome = program.CloseAndWait(kTimeout);
  const std::vector<Corners> frames = ReadCorners(log);
  ASSERT_TRUE(outcome.status.CleanExit()) << outcome.status.Describe() << "; " << outcome.errors;

  ASSERT_GE(frames.size(), 2u) << "the stand-in read no corners: is it the program's libGL.so.1?";
  const std::string shown = std::to_string(area.width) + "x" + std::to_string(area.height);
  const Corners& first = frames.front();
  EXPECT_EQ(first.size, shown) << "frame 0 was presented in a window of another size";
  ASSERT_EQ(first.pixels.size(), 4u);
  for (const std::string& pixel : first.pixels) {
    EXPECT_FALSE(pixel.ends_with("=unwritten"))
        << "frame 0 was drawn into a buffer smaller than its " << shown << " window: " << pixel;
  }
  // The corners are the background's, the same in every frame at one size: frame 0 is as the last.
  EXPECT_EQ(first.pixels, frames.back().pixels) << "frame 0 against frame " << frames.size() - 1;
}

}  // namespace
