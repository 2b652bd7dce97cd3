// The user's own pictures, end to end: --background, --icon and --tree (and a lone file argument, the
// background) name any path, relative to the folder -C leads to, and the program draws exactly what it
// draws with the same files under the default names; a named picture that cannot be decoded is said in
// one line; the names in -v and in the missing-pictures line are the files asked for. Also --fps, a
// picture larger than the context's GL_MAX_TEXTURE_SIZE (through the libGL stand-in reporting a small
// limit), and ./run's screenshot tool passing its arguments on.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "harness/picture_files.h"
#include "harness/temp_dir.h"
#include "program_driver.h"
#include "support/build_tree.h"
#include "support/clean_exit.h"
#include "support/private_display.h"
#include "support/program_in.h"
#include "support/scene_pixels.h"

namespace {

namespace fs = std::filesystem;
using driver::Image;
using driver::ProgramDriver;
using testpictures::Rgba;

// An icon whose every texel is transparent draws nothing over what lies behind it, whatever its angle:
// with it two runs' pictures can be compared whole, although the icons turn at their own pace in each.
testpictures::Image Transparent(int side) {
  return testpictures::Image{side, side,
                             std::vector<Rgba>(static_cast<std::size_t>(side * side), Rgba{0, 0, 0, 0})};
}

// The three pictures: a JPEG photo (the background), an icon and a PNG tree with a transparent corner.
struct Pictures {
  harness::Bytes photo = testpictures::Encode(testpictures::Quadrants(96, 64), "jpeg");
  harness::Bytes icon;
  harness::Bytes tree = testpictures::Encode(testpictures::Quadrants(64, 64, 0), "png");
};

// The GL area of a run, once it shows its frames; the run then closed, and what it said.
struct Shown {
  Image area;
  driver::Outcome end;
};

Shown Draw(const std::string& folder, const std::vector<std::string>& arguments) {
  Shown run;
  run.end = driver::RunOnce(ProgramIn(folder, PrivateDisplay(), arguments), kProgramTimeout,
                            [&run](ProgramDriver& program) { run.area = program.CaptureGLArea(); });
  return run;
}

// The program's own lines of standard error (a library may add its own, as glycin does where its sandbox
// cannot run).
std::string OwnLines(const std::string& errors) {
  std::string own;
  std::istringstream lines(errors);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("texscene: ", 0) == 0) own += line + "\n";
  }
  return own;
}

struct IconCase {
  const char* label;
  bool transparent;  // the whole area compared; otherwise away from the turning icons
};

class ChosenPictures : public testing::TestWithParam<IconCase> {};

// --background, --icon and --tree with paths of every kind (one relative to the folder -C led to, one
// absolute, one with a space) draw what the same files draw as Wald.jpg, project1.ico and baum.png.
TEST_P(ChosenPictures, DrawWhatTheSameFilesDrawUnderTheDefaultNames) {
  Pictures pictures;
  pictures.icon =
      testpictures::Encode(GetParam().transparent ? Transparent(32) : testpictures::Quadrants(32, 32), "ico");
  harness::TempDir defaults;
  defaults.Write("Wald.jpg", pictures.photo);
  defaults.Write("project1.ico", pictures.icon);
  defaults.Write("baum.png", pictures.tree);
  harness::TempDir mine;
  fs::create_directories(mine.Path("my pictures/sub"));
  mine.Write("my pictures/sub/photo.jpg", pictures.photo);
  mine.Write("my pictures/mine.ico", pictures.icon);
  const std::string tree = mine.Write("mine.png", pictures.tree);

  const Shown expected = Draw(defaults.Path(""), {});
  const Shown chosen = Draw(mine.Path(""), {"-C", "my pictures", "--background=sub/photo.jpg",
                                            "--icon=mine.ico", "--tree=" + tree});
  const Shown shortForms =
      Draw(mine.Path("my pictures"), {"-b", "sub/photo.jpg", "-i", "mine.ico", "-t", tree});

  for (const Shown* run : {&chosen, &shortForms}) {
    if (GetParam().transparent) {
      EXPECT_TRUE(run->area == expected.area) << "the pictures differ";
    } else {
      EXPECT_EQ(scenepixels::Differences(run->area, expected.area, false), "");
    }
    EXPECT_TRUE(run->end.status.CleanExit()) << run->end.status.Describe();
    EXPECT_EQ(OwnLines(run->end.errors), "");
  }
  // Not a scene of white quads that would match anything alike: the photo fills the area.
  EXPECT_NE(expected.area.At(0, 0), (driver::Rgb{255, 255, 255}));
}

INSTANTIATE_TEST_SUITE_P(Icons, ChosenPictures,
                         testing::Values(IconCase{"TransparentIcon", true}, IconCase{"OpaqueIcon", false}),
                         [](const testing::TestParamInfo<IconCase>& info) {
                           return std::string(info.param.label);
                         });

// "texscene photo.jpg", as "Open with" starts it, is --background=photo.jpg; the other pictures are the
// folder's own.
TEST(FileArgument, IsTheBackground) {
  Pictures pictures;
  harness::TempDir folder;
  folder.Write("project1.ico", testpictures::Encode(Transparent(32), "ico"));
  folder.Write("baum.png", pictures.tree);
  folder.Write("photo.jpg", pictures.photo);
  const Shown argument = Draw(folder.Path(""), {"photo.jpg"});
  const Shown option = Draw(folder.Path(""), {"--background=photo.jpg"});
  const Shown none = Draw(folder.Path(""), {});
  EXPECT_TRUE(argument.area == option.area) << "the pictures differ";
  EXPECT_FALSE(argument.area == none.area) << "the photo was not drawn";
  for (const Shown* run : {&argument, &option}) {
    EXPECT_TRUE(run->end.status.CleanExit()) << run->end.status.Describe();
    EXPECT_EQ(OwnLines(run->end.errors), "");
  }
}

// The names the scene reports are the ones it loads: a folder with only the chosen tree is no folder
// without pictures (the line that says so would name the default files), and -v names the chosen file,
// in loading order. A chosen file that cannot be decoded is one line without -v, in -v's words, and the
// rest of the scene is drawn.
TEST(ChosenPictureNames, AreTheOnesReportedAndLoaded) {
  harness::TempDir folder;
  fs::create_directory(folder.Path("sub"));
  folder.Write("sub/tree.png", testpictures::Encode(testpictures::Quadrants(64, 64, 0), "png"));
  folder.Write("not a picture.png", {'h', 'e', 'l', 'l', 'o', '\n'});

  const Shown quiet = Draw(folder.Path(""), {"--tree=sub/tree.png"});
  EXPECT_TRUE(quiet.end.status.CleanExit()) << quiet.end.status.Describe();
  EXPECT_EQ(OwnLines(quiet.end.errors), "");

  const Shown verbose = Draw(folder.Path(""), {"-v", "--tree=sub/tree.png"});
  const std::string lines = OwnLines(verbose.end.errors);
  const std::size_t tree = lines.find("texscene: sub/tree.png: 64x64, 32 bits per pixel");
  const std::size_t icon = lines.find("texscene: project1.ico: passed over: ");
  EXPECT_NE(tree, std::string::npos) << lines;
  EXPECT_NE(icon, std::string::npos) << lines;
  EXPECT_LT(tree, icon) << "the tree is loaded first: " << lines;
  EXPECT_EQ(lines.find("baum.png"), std::string::npos) << lines;

  const Shown undecodable = Draw(folder.Path(""), {"--tree=not a picture.png"});
  EXPECT_TRUE(undecodable.end.status.CleanExit()) << undecodable.end.status.Describe();
  const std::string said = OwnLines(undecodable.end.errors);
  EXPECT_EQ(said.rfind("texscene: not a picture.png: passed over: ", 0), 0u) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

// --fps: every 5 seconds one line on standard output, as GL demos print it; the frames and the time
// agree with the rate, and the 40 ms grid allows at most one frame every 40 ms.
TEST(FramesPerSecond, OneLineEveryFiveSeconds) {
  ProgramDriver program(ProgramIn(TEXSCENE_SOURCE_DIR "/assets", PrivateDisplay(), {"--fps"}));
  program.WaitForWindow(kProgramTimeout);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (program.Stdout().find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  const std::string output = program.Stdout();
  const driver::Outcome end = program.CloseAndWait(kProgramTimeout);
  std::smatch match;
  const std::string first = output.substr(0, output.find('\n'));
  ASSERT_TRUE(std::regex_match(
      first, match, std::regex(R"(([0-9]+) frames in ([0-9]+\.[0-9]) seconds = ([0-9]+\.[0-9]) FPS)")))
      << "standard output: " << output;
  const int frames = std::stoi(match[1]);
  const double seconds = std::stod(match[2]);
  const double rate = std::stod(match[3]);
  EXPECT_GE(seconds, 5.0);
  EXPECT_LT(seconds, 6.0);
  EXPECT_GT(frames, 0);
  EXPECT_LE(frames, 126) << "more frames than the 40 ms grid holds";
  EXPECT_NEAR(rate, frames / seconds, 0.6);
  EXPECT_TRUE(end.status.CleanExit()) << end.status.Describe();
}

// A context that takes textures of at most 256 pixels a side (the libGL stand-in says so): the 480 x 512
// forest is left out with one line naming it, its size and the limit, and -v says why; the 256 x 256 tree
// and the 128 x 128 leaf are drawn. Without the limit the same run draws the forest.
TEST(MaxTextureSize, APictureAboveTheLimitIsLeftOutWithOneLine) {
  driver::LaunchOptions options = ProgramIn(TEXSCENE_SOURCE_DIR "/assets", PrivateDisplay(), {"-v"});
  options.setEnvironment = {{"LD_LIBRARY_PATH", build_tree::GlStandInDir()}};
  Shown unlimited;
  unlimited.end = driver::RunOnce(options, kProgramTimeout, [&unlimited](ProgramDriver& program) {
    unlimited.area = program.CaptureGLArea();
  });
  options.setEnvironment["TEXSCENE_GL_MAX_TEXTURE_SIZE"] = "256";
  Shown limited;
  limited.end = driver::RunOnce(options, kProgramTimeout, [&limited](ProgramDriver& program) {
    limited.area = program.CaptureGLArea();
  });

  const std::string lines = OwnLines(limited.end.errors);
  EXPECT_NE(
      lines.find("texscene: Wald.jpg is 480 x 512 pixels: this OpenGL context takes textures of at most "
                 "256 x 256 pixels (GL_MAX_TEXTURE_SIZE); it is left out\n"),
      std::string::npos)
      << lines;
  EXPECT_NE(
      lines.find("texscene: Wald.jpg: 480x512, 32 bits per pixel, red 8/16, green 8/8, blue 8/0, alpha 0/0 "
                 "(precision/shift): passed over: larger than GL_MAX_TEXTURE_SIZE, 256\n"),
      std::string::npos)
      << lines;
  EXPECT_NE(
      lines.find("texscene: baum.png: 256x256, 32 bits per pixel, red 8/16, green 8/8, blue 8/0, alpha 8/24 "
                 "(precision/shift): row 1"),
      std::string::npos)
      << lines;
  EXPECT_EQ(OwnLines(unlimited.end.errors).find("left out"), std::string::npos) << unlimited.end.errors;
  // The forest's corner: white without its texture, the forest with it.
  EXPECT_EQ(limited.area.At(0, 0), (driver::Rgb{255, 255, 255}));
  EXPECT_NE(unlimited.area.At(0, 0), (driver::Rgb{255, 255, 255}));
  EXPECT_TRUE(limited.end.status.CleanExit()) << limited.end.status.Describe();
}

// ./run without a display runs the program through the screenshot tool, which hands it what follows "--":
// -C and -v reach the program (the forest drawn from the folder named, -v's lines passed on), and a
// command line the program refuses is its one line and its status.
TEST(ScreenshotTool, PassesTheArgumentsAfterDoubleDashOn) {
  harness::TempDir empty;
  const std::string shot = empty.Path("shot.png");
  driver::LaunchOptions options;
  options.program = TEXSCENE_SCREENSHOT_TOOL;
  options.workingDirectory = empty.Path("");
  options.display = PrivateDisplay();
  options.arguments = {"--program", build_tree::Program(),
                       "--dir",     empty.Path(""),
                       "--seconds", "0",
                       "--output",  shot,
                       "--",        "-v",
                       "-C",        TEXSCENE_SOURCE_DIR "/assets"};
  ProgramDriver tool(options);
  const driver::ExitStatus status = tool.WaitForExitOrKill(kProgramTimeout);
  EXPECT_TRUE(status.CleanExit()) << status.Describe() << tool.Stderr();
  EXPECT_NE(OwnLines(tool.Stderr()).find("texscene: Wald.jpg: 480x512"), std::string::npos) << tool.Stderr();
  EXPECT_TRUE(fs::exists(shot));

  options.arguments = {
      "--program", build_tree::Program(), "--dir", empty.Path(""), "--seconds", "0", "--output", shot, "--",
      "--bogus"};
  ProgramDriver refused(options);
  const driver::ExitStatus refusal = refused.WaitForExitOrKill(kProgramTimeout);
  EXPECT_EQ(refusal.code, 2) << refusal.Describe();
  EXPECT_EQ(refused.Stderr(),
            "texscene: unknown option --bogus; try 'texscene --help' for more information\n");
}

}  // namespace
