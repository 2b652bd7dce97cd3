// The benchmark floors copy the program's drawing on purpose (a floor links no platform code): the
// quads, the steps of the angle, the textures' uploads, the framebuffer, and with GTK the window and its
// toolbar. Frames are read back where they are handed to the X server (the libGL.so.1 stand-in,
// TEXSCENE_GL_FRAME_FILES), on the suite's screen, and must be the program's pixel for pixel: the
// floor of the program's own toolkit its first two frames, the bare floor (Xlib alone, a toolbar of 26
// pixels) its second wherever the program's drawing area has its size. A drift in either side fails.
// NOTE: GTK 2 realises a drawing area before its window is laid out, and Mesa keeps the buffer of that
// size (91 x 1) until the first swap. The program realises its area at the size it is shown with, so that
// its first frame is whole; the GTK 2 floor keeps the obvious order, and with it a first frame drawn into
// 91 x 1 pixels: there the first frames differ on purpose, and the second ones are compared. GTK 3 lays
// the window out first, and the bare floor makes its window at its final size.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "harness/temp_dir.h"
#include "program_driver.h"
#include "support/build_tree.h"
#include "support/program_in.h"

namespace {

struct Frame {
  int width = 0, height = 0;
  std::string pixels;  // 8-bit R, G, B, rows top first
};

// The PPM the stand-in wrote; an empty frame when there is none.
Frame ReadFrame(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  Frame frame;
  std::string magic;
  int maximum = 0;
  if (!(in >> magic >> frame.width >> frame.height >> maximum) || magic != "P6" || maximum != 255) return {};
  in.get();
  frame.pixels.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (frame.pixels.size() != static_cast<std::size_t>(frame.width) * frame.height * 3) return {};
  return frame;
}

// Runs `program` in the sample pictures' folder until its window has frames, closes it, and returns its
// first `count` frames (empty ones for frames it did not draw).
std::vector<Frame> FirstFramesOf(const std::string& program, int count) {
  harness::TempDir work;
  driver::LaunchOptions options = ProgramIn(TEXSCENE_SOURCE_DIR "/assets", "");
  options.program = program;
  options.setEnvironment = {{"LD_LIBRARY_PATH", build_tree::GlStandInDir()},
                            {"TEXSCENE_GL_FRAME_FILES", work.Path("frame-")},
                            {"TEXSCENE_GL_FRAME_COUNT", std::to_string(count)}};
  const driver::Outcome outcome =
      driver::RunOnce(options, kProgramTimeout, [&](driver::ProgramDriver& shown) {
        // Until the frames asked for have been drawn: the window has at least one.
        for (int frame = 1; frame <= count; ++frame) {
          while (!std::filesystem::exists(work.Path("frame-" + std::to_string(frame) + ".ppm"))) {
            shown.WaitForFrame(kProgramTimeout);
          }
        }
      });
  EXPECT_TRUE(outcome.status.CleanExit()) << program << ": " << outcome.status.Describe() << "\n"
                                          << outcome.errors;
  std::vector<Frame> frames;
  for (int frame = 1; frame <= count; ++frame) {
    frames.push_back(ReadFrame(work.Path("frame-" + std::to_string(frame) + ".ppm")));
  }
  return frames;
}

// "n pixels differ, the first at (x, y): (r, g, b) against (r, g, b)"; empty when none does.
std::string Difference(const Frame& floor, const Frame& program) {
  int differing = 0;
  std::ostringstream first;
  for (std::size_t at = 0; at + 2 < program.pixels.size(); at += 3) {
    if (floor.pixels.compare(at, 3, program.pixels, at, 3) == 0) continue;
    if (differing++ == 0) {
      const auto pixel = [&](const std::string& p) {
        return "(" + std::to_string(static_cast<unsigned char>(p[at])) + ", " +
               std::to_string(static_cast<unsigned char>(p[at + 1])) + ", " +
               std::to_string(static_cast<unsigned char>(p[at + 2])) + ")";
      };
      const std::size_t index = at / 3;
      first << ", the first at (" << index % program.width << ", " << index / program.width
            << "): " << pixel(floor.pixels) << " against " << pixel(program.pixels);
    }
  }
  return differing == 0 ? std::string() : std::to_string(differing) + " pixels differ" + first.str();
}

// Whether `frame` is `program`'s, with what differs.
testing::AssertionResult SameFrame(const Frame& frame, const Frame& program) {
  if (frame.width == 0) return testing::AssertionFailure() << "the frame was not written";
  if (frame.width != program.width || frame.height != program.height) {
    return testing::AssertionFailure() << frame.width << " x " << frame.height << " against the program's "
                                       << program.width << " x " << program.height;
  }
  const std::string difference = Difference(frame, program);
  if (!difference.empty()) return testing::AssertionFailure() << difference;
  return testing::AssertionSuccess();
}

TEST(FloorFrames, TheFloorsFramesAreTheProgramsPixelForPixel) {
  const std::vector<Frame> program = FirstFramesOf(build_tree::Program(), 2);
  ASSERT_GT(program[0].width, 0) << "the program's first frame was not written";
  ASSERT_GT(program[1].width, 0) << "the program's second frame was not written";
  const std::string ownFloor = std::string("/texscene_floor_") + build_tree::Toolkit();
  bool ownCompared = false;
  std::stringstream floors(TEXSCENE_FLOORS);
  for (std::string floor; std::getline(floors, floor, ';');) {
    SCOPED_TRACE(floor);
    const bool own = floor.ends_with(ownFloor);
    const bool bare = floor.ends_with("/texscene_floor");
    if (!own && !bare) continue;  // the other GTK's floor: its tree compares it with its program
    const std::vector<Frame> frames = FirstFramesOf(floor, 2);
    if (own) {
      if (build_tree::Toolkit() == std::string("gtk2")) {
        EXPECT_FALSE(SameFrame(frames[0], program[0]))
            << "the GTK 2 floor's first frame is the program's: one of them no longer realises its drawing "
               "area as it did";
      } else {
        EXPECT_TRUE(SameFrame(frames[0], program[0])) << "first frame";
      }
      EXPECT_TRUE(SameFrame(frames[1], program[1])) << "second frame";
      ownCompared = true;
    } else if (frames[1].height == program[1].height) {
      EXPECT_TRUE(SameFrame(frames[1], program[1])) << "second frame";
    } else {
      std::printf("The bare floor's drawing area is %d pixels high, the program's %d (its toolbar differs): "
                  "not compared\n", frames[1].height, program[1].height);
    }
  }
  EXPECT_TRUE(ownCompared) << "no floor " << ownFloor << " was built";
}

}  // namespace
