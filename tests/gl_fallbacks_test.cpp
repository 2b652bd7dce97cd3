// The real program with our sample pictures on contexts that lack what the normal path uses, made with
// Mesa's own overrides, each beside a normal run on the same screen:
// - OpenGL 2.1 without the framebuffer-object extensions (no glGenerateMipmap by any name): mipmaps
//   come from GL_GENERATE_MIPMAP, and the scene's pixels are the normal run's;
// - no GL_ARB_texture_non_power_of_two on OpenGL 1.x: the 480 x 512 forest cannot be held; one line on
//   standard error names it, and the scene is the normal run's without a forest (as if the file were
//   missing), with status 0.
// The icons turn, so the pixels within their reach are left out of the comparison.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "harness/scene_geometry.h"
#include "harness/temp_dir.h"
#include "program_driver.h"
#include "support/build_tree.h"
#include "support/private_display.h"
#include "support/program_in.h"
#include "support/program_lines.h"
#include "support/scene_pixels.h"

namespace {

namespace fs = std::filesystem;
using driver::Image;
using driver::Rgb;

constexpr Rgb kWhite{255, 255, 255};

struct ProgramRun {
  Image area;
  driver::Outcome end;
};

// Starts the program in a directory holding the named sample pictures, captures its area once it has
// drawn, and closes it.
ProgramRun RunWith(const std::vector<std::string>& pictures,
                   const std::map<std::string, std::string>& environment) {
  harness::TempDir directory;
  for (const std::string& name : pictures) {
    fs::copy_file(fs::path(TEXSCENE_SOURCE_DIR) / "assets" / name, directory.Path(name));
  }
  driver::LaunchOptions options = ProgramIn(directory.Path(""), PrivateDisplay());
  options.setEnvironment = environment;
  ProgramRun run;
  run.end = driver::RunOnce(options, kProgramTimeout,
                            [&run](driver::ProgramDriver& program) { run.area = program.CaptureGLArea(); });
  return run;
}

// The icons' reach is left out with a margin of 0.02 for the filtering at their edges.
constexpr double kIconMargin = 0.02;

// An icon's middle, which it covers at any angle: an orange leaf, so the icon texture is complete.
Rgb IconMiddle(const Image& area) {
  const double centre = harness::GridCentre(harness::kIconGrid - 1);
  return area.At(static_cast<int>((centre + 1) / 2 * area.width),
                 static_cast<int>((1 - centre) / 2 * area.height));
}

struct FallbackCase {
  const char* label;
  std::map<std::string, std::string> environment;
  std::vector<std::string> referencePictures;  // the normal run's
  std::string message;                         // standard error of the run with the override
  bool forestShown;                            // false: the forest's quad is plain white
};

void PrintTo(const FallbackCase& c, std::ostream* out) {
  *out << c.label;
}

const std::vector<std::string> kAllPictures = {"Wald.jpg", "baum.png", "project1.ico"};

const FallbackCase kCases[] = {
    {"GenerateMipmapParameterWithoutFramebufferObjects",
     {{"MESA_GL_VERSION_OVERRIDE", "2.1"},
      {"MESA_EXTENSION_OVERRIDE", "-GL_EXT_framebuffer_object -GL_ARB_framebuffer_object"}},
     kAllPictures,
     "",
     true},
    {"NoNonPowerOfTwoTextures",
     {{"MESA_EXTENSION_OVERRIDE", "-GL_ARB_texture_non_power_of_two"}},
     {"baum.png", "project1.ico"},
     "texscene: Wald.jpg is 480 x 512 pixels: sides that are not powers of two need OpenGL 2.0 or "
     "GL_ARB_texture_non_power_of_two, and this OpenGL context has neither; it is left out\n",
     false},
};

class GLFallbackTest : public testing::TestWithParam<FallbackCase> {};

TEST_P(GLFallbackTest, DrawsWhatTheNormalPathDraws) {
  const FallbackCase& c = GetParam();
  const ProgramRun normal = RunWith(c.referencePictures, {});
  const ProgramRun fallback = RunWith(kAllPictures, c.environment);

  EXPECT_TRUE(normal.end.status.CleanExit()) << normal.end.status.Describe();
  EXPECT_EQ(ProgramLines(normal.end.errors), "") << normal.end.errors;
  EXPECT_TRUE(fallback.end.status.CleanExit()) << fallback.end.status.Describe();
  EXPECT_EQ(ProgramLines(fallback.end.errors), c.message) << fallback.end.errors;
  EXPECT_EQ(scenepixels::Differences(fallback.area, normal.area, false, kIconMargin), "");
  const Rgb leaf = IconMiddle(fallback.area);
  EXPECT_TRUE(leaf.r > leaf.g + 20 && leaf.g > leaf.b + 20) << "icon middle " << driver::ToString(leaf);
  EXPECT_EQ(fallback.area.At(2, 2) != kWhite, c.forestShown) << driver::ToString(fallback.area.At(2, 2));
}

INSTANTIATE_TEST_SUITE_P(Mesa, GLFallbackTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<FallbackCase>& info) { return info.param.label; });

}  // namespace
