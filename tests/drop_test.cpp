// Files dropped on the running program through a real XDND exchange, as a file manager drops them: a
// drag source of the test's own (harness/driver/xdnd_source.h) offers the files as GNOME's file manager
// does, the program's toolkit answers, asks for text/uri-list and finishes. A picture dropped on the
// tree, on a leaf or on the background replaces that one texture (read back as pixels); a file that is
// no usable picture leaves the scene as it was and writes one line; a "move" is not taken.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "harness/picture_files.h"
#include "harness/scene_geometry.h"
#include "harness/temp_dir.h"
#include "program_driver.h"
#include "support/clean_exit.h"
#include "support/private_display.h"
#include "support/program_in.h"
#include "xdnd_source.h"

namespace {

using driver::Image;
using driver::ProgramDriver;
using driver::Rgb;
using testpictures::Rgba;

// The scene's own pictures, each one opaque colour, and the colour of the picture dropped.
constexpr Rgb kForest{0, 0, 160};
constexpr Rgb kTree{255, 0, 0};
constexpr Rgb kLeaf{255, 255, 0};
constexpr Rgb kDropped{0, 255, 0};

testpictures::Image Plain(int size, Rgb c) {
  return {size, size, std::vector<Rgba>(static_cast<std::size_t>(size) * size, Rgba{c.r, c.g, c.b, 255})};
}

// Points in the scene's coordinates: on the tree, on a leaf outside the tree (a grid centre lies on its
// leaf at any angle), and on the background away from every leaf and the tree.
struct Point {
  double x, y;
};
constexpr Point kOnTree{-0.45, 0.3};
constexpr Point kOnLeaf{0.5, 0.5};
constexpr Point kOnAnotherLeaf{0.5, -0.3};
constexpr Point kOnBackground{0.85, -0.85};
constexpr Point kOnBackgroundElsewhere{-0.9, 0.9};

int PixelX(Point p, int width) {
  return std::clamp(static_cast<int>((p.x + 1) / 2 * width), 0, width - 1);
}
int PixelY(Point p, int height) {
  return std::clamp(static_cast<int>((1 - p.y) / 2 * height), 0, height - 1);
}

bool Near(Rgb a, Rgb b) {
  const auto close = [](int u, int v) { return std::abs(u - v) <= 8; };  // the forest is a JPEG
  return close(a.r, b.r) && close(a.g, b.g) && close(a.b, b.b);
}

// What the program is asked to take, where, what the scene shows afterwards at each probe, and the
// starts of the lines it writes meanwhile.
struct DropStep {
  const char* label;
  std::vector<std::string> files;  // in the test's folder
  Point at;
  bool replaces;  // the scene changes (else: the same pixels)
  std::vector<std::pair<Point, Rgb>> probes;
  std::vector<std::string> lines;
};

// Waits until two frames in a row are the same picture: the leaves have stopped.
Image StillArea(ProgramDriver& program) {
  Image last = program.CaptureGLArea();
  for (int attempt = 0; attempt < 50; ++attempt) {
    program.WaitForFrame(kFrameTimeout);
    Image now = program.CaptureGLArea();
    if (now == last) return now;
    last = std::move(now);
  }
  ADD_FAILURE() << "the scene does not hold still with the toggle released";
  return last;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The folder the program runs in: the scene's pictures, each one colour, and the files dropped.
const char* const kPicture = "mein Bild \xC3\xA4.png";  // file managers send it percent-encoded

void WriteFiles(const harness::TempDir& directory) {
  directory.Write("Wald.jpg", testpictures::Encode(Plain(64, kForest), "jpeg", {{"quality", "100"}}));
  directory.Write("baum.png", testpictures::Encode(Plain(64, kTree), "png"));
  directory.Write("project1.ico", testpictures::Encode(Plain(32, kLeaf), "ico"));
  directory.Write(kPicture, testpictures::Encode(Plain(16, kDropped), "png"));
  directory.Write("notes.txt", {'h', 'e', 'l', 'l', 'o', '\n'});
  directory.Write("broken.png", {'n', 'o', 't', ' ', 'a', ' ', 'P', 'N', 'G'});
}

// Runs the program with `arguments`, the leaves held still, and drops the steps' files one after the
// other through XDND, checking each exchange, the pixels and the lines; returns the lines of each step.
std::vector<std::vector<std::string>> RunDrops(const harness::TempDir& directory,
                                               const std::vector<std::string>& arguments,
                                               const std::vector<DropStep>& steps) {
  std::vector<std::vector<std::string>> said;
  ProgramDriver program(ProgramIn(directory.Path(""), PrivateDisplay(), arguments));
  program.WaitForWindow(kProgramTimeout);
  program.ClickToggle();  // the leaves hold still: a scene that does not change is the same pixels
  const driver::Geometry area = program.GLAreaGeometry();
  std::size_t linesBefore = Lines(program.Stderr()).size();
  for (const DropStep& step : steps) {
    SCOPED_TRACE(step.label);
    const Image before = StillArea(program);
    std::vector<std::string> paths;
    for (const std::string& file : step.files) paths.push_back(directory.Path(file));
    const driver::DropResult result = driver::DropOn(
        PrivateDisplay(), program.Window(), area.x + PixelX(step.at, area.width),
        area.y + PixelY(step.at, area.height), driver::FileManagerOffer(paths), kProgramTimeout);
    EXPECT_TRUE(result.accepted);
    EXPECT_EQ(result.acceptedAction, "XdndActionCopy");
    EXPECT_TRUE(result.finished && result.succeeded);
    EXPECT_EQ(result.typesAsked, std::vector<std::string>{"text/uri-list"});
    // Loaded on the main loop after the exchange, drawn by the next tick.
    program.WaitForFrame(kFrameTimeout);
    const Image after = StillArea(program);
    if (!step.replaces) {
      EXPECT_EQ(after, before) << "the scene changed";
    }
    for (const auto& [point, colour] : step.probes) {
      const Rgb seen = after.At(PixelX(point, after.width), PixelY(point, after.height));
      EXPECT_TRUE(Near(seen, colour))
          << "at (" << point.x << ", " << point.y << "): " << driver::ToString(seen) << " instead of "
          << driver::ToString(colour);
    }
    const std::vector<std::string> lines = Lines(program.Stderr());
    said.emplace_back(lines.begin() + static_cast<std::ptrdiff_t>(linesBefore), lines.end());
    linesBefore = lines.size();
    EXPECT_EQ(said.back().size(), step.lines.size()) << program.Stderr();
    for (std::size_t i = 0; i < std::min(said.back().size(), step.lines.size()); ++i)
      EXPECT_TRUE(said.back()[i].starts_with(step.lines[i])) << said.back()[i] << "\ninstead of\n"
                                                             << step.lines[i];
  }
  ExpectCleanExit(program.CloseAndWait(kProgramTimeout), testing::_);
  return said;
}

TEST(Drop, APictureReplacesTheTextureUnderTheDropPointAndAnythingElseLeavesTheScene) {
  harness::TempDir directory;
  WriteFiles(directory);
  const std::vector<std::pair<Point, Rgb>> untouched = {
      {kOnTree, kTree}, {kOnLeaf, kLeaf}, {kOnBackground, kForest}};
  // A file that is no usable picture: one line, in -v's words (the file, then why it was passed over).
  const auto passedOver = [&](const char* file) {
    return "texscene: " + directory.Path(file) + ": passed over: ";
  };
  const std::vector<DropStep> steps = {
      {"TextOnTheTree", {"notes.txt"}, kOnTree, false, untouched, {passedOver("notes.txt")}},
      {"BrokenPngOnTheBackground",
       {"broken.png"},
       kOnBackground,
       false,
       untouched,
       {passedOver("broken.png")}},
      {"PngOnTheTree",
       {kPicture},
       kOnTree,
       true,
       {{kOnTree, kDropped}, {{0.2, -0.4}, kDropped}, {kOnLeaf, kLeaf}, {kOnBackground, kForest}},
       {}},
      // All the leaves share one texture. Of two files the first is taken, and the rest is said.
      {"PngAndTextOnALeaf",
       {kPicture, "notes.txt"},
       kOnLeaf,
       true,
       {{kOnLeaf, kDropped}, {kOnAnotherLeaf, kDropped}, {kOnBackground, kForest}},
       {"texscene: 2 files dropped: only the first, "}},
      {"PngOnTheBackground",
       {kPicture},
       kOnBackground,
       true,
       {{kOnBackground, kDropped}, {kOnBackgroundElsewhere, kDropped}},
       {}},
  };
  const std::vector<std::vector<std::string>> plain = RunDrops(directory, {}, steps);

  // With -v, each drop's picture gets -v's two lines, and an unusable one no third: its line is -v's own.
  const std::string what = "texscene: " + directory.Path("broken.png") + ": ";
  const std::vector<DropStep> verbose = {
      {"BrokenPngOnTheBackground",
       {"broken.png"},
       kOnBackground,
       false,
       untouched,
       {what + "the file's bytes are of no picture format known here; its name says PNG",
        passedOver("broken.png")}},
      {"PngOnTheTree", {kPicture}, kOnTree, true, {{kOnTree, kDropped}}, {"texscene: ", "texscene: "}},
  };
  const std::vector<std::vector<std::string>> said = RunDrops(directory, {"-v"}, verbose);
  ASSERT_EQ(plain.size(), steps.size());
  ASSERT_EQ(said.size(), verbose.size());
  ASSERT_EQ(plain[1].size(), 1u);
  ASSERT_EQ(said[0].size(), 2u);
  EXPECT_EQ(said[0][1], plain[1][0]) << "the line of an unusable drop is not -v's";
  if (said[1].size() == 2) {
    EXPECT_TRUE(said[1][0].ends_with(": PNG, 16 x 16, 8-bit RGB")) << said[1][0];
    EXPECT_TRUE(said[1][1].ends_with(": row 4, GL_RGB8, GL_BGRA, GL_UNSIGNED_BYTE")) << said[1][1];
  }
}

// A source that proposes only a move is refused: taking it would have the file manager delete the
// user's file once the drop is done. The scene stays as it was.
TEST(Drop, AMoveIsNotTaken) {
  harness::TempDir directory;
  directory.Write("baum.png", testpictures::Encode(Plain(64, kTree), "png"));
  const std::string picture = directory.Write("leaf.png", testpictures::Encode(Plain(16, kDropped), "png"));
  ProgramDriver program(ProgramIn(directory.Path(""), PrivateDisplay()));
  program.WaitForWindow(kProgramTimeout);
  const driver::Geometry area = program.GLAreaGeometry();
  driver::DropOffer offer = driver::FileManagerOffer({picture});
  offer.action = "XdndActionMove";
  const driver::DropResult result =
      driver::DropOn(PrivateDisplay(), program.Window(), area.x + PixelX(kOnTree, area.width),
                     area.y + PixelY(kOnTree, area.height), offer, kProgramTimeout);
  EXPECT_FALSE(result.accepted);
  EXPECT_TRUE(result.typesAsked.empty());
  program.WaitForFrame(kFrameTimeout);
  const Image after = program.CaptureGLArea();
  EXPECT_TRUE(Near(after.At(PixelX(kOnTree, after.width), PixelY(kOnTree, after.height)), kTree));
  ExpectCleanExit(program.CloseAndWait(kProgramTimeout));
}

}  // namespace
