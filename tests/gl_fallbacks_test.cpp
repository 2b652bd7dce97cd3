// The real program with our sample pictures on contexts that lack what the normal path uses, made with
// Mesa's own overrides, each beside a normal run on the same screen:
// - OpenGL 2.1 without the framebuffer-object extensions (no glGenerateMipmap by any name): mipmaps
//   come from GL_GENERATE_MIPMAP, and the scene's pixels are the normal run's;
// - no GL_ARB_texture_non_power_of_two on OpenGL 1.x: the 480 x 512 forest cannot be held; one line on
//   standard error names it, and the scene is the normal run's without a forest (as if the file were
//   missing), with status 0.
// The icons turn, so the pixels within their reach are left out of the comparison.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "program_driver.h"
#include "support/build_tree.h"
#include "support/picture_files.h"
#include "support/private_display.h"

namespace {

namespace fs = std::filesystem;
using driver::Image;
using driver::Milliseconds;
using driver::ProgramDriver;
using driver::Rgb;

constexpr Milliseconds kTimeout(30000);
constexpr Rgb kWhite{255, 255, 255};

struct ProgramRun {
  Image area;
  driver::Outcome end;
};

// Starts the program in a directory holding the named sample pictures, captures its area once it has
// drawn, and closes it.
ProgramRun RunWith(const std::vector<std::string>& pictures,
                   const std::map<std::string, std::string>& environment) {
  testpictures::TempDir directory;
  for (const std::string& name : pictures) {
    fs::copy_file(fs::path(TEXSCENE_SOURCE_DIR) / "assets" / name, directory.Path(name));
  }
  driver::LaunchOptions options;
  options.program = build_tree::Program();
  options.workingDirectory = directory.Path("");
  options.display = PrivateDisplay();
  options.setEnvironment = environment;
  ProgramRun run;
  run.end = driver::RunOnce(options, kTimeout,
                            [&run](ProgramDriver& program) { run.area = program.CaptureGLArea(); });
  return run;
}

// Normalised area coordinates of a pixel's centre.
double AreaX(int x, int width) {
  return (x + 0.5) / width * 2 - 1;
}
double AreaY(int y, int height) {
  return 1 - (y + 0.5) / height * 2;
}

// Whether a pixel lies within reach of a turning icon (half-size 0.08 at any angle, and a margin for
// the filtering at its edges).
bool NearAnIcon(double x, double y) {
  for (int i = 0; i < 6; ++i) {
    for (int j = 0; j < 6; ++j) {
      if (std::hypot(x - (i * 0.2 - 0.5), y - (j * 0.2 - 0.5)) < 0.08 * std::sqrt(2.0) + 0.02) return true;
    }
  }
  return false;
}

// The pixels clear of the icons that differ, as a message; empty when there are none.
std::string Differences(const Image& got, const Image& want) {
  if (got.width != want.width || got.height != want.height) return "the areas differ in size";
  int count = 0, compared = 0;
  std::string first;
  for (int y = 0; y < got.height; ++y) {
    for (int x = 0; x < got.width; ++x) {
      if (NearAnIcon(AreaX(x, got.width), AreaY(y, got.height))) continue;
      ++compared;
      if (got.At(x, y) == want.At(x, y)) continue;
      if (count++ == 0) {
        first = driver::ToString(got.At(x, y)) + " instead of " + driver::ToString(want.At(x, y)) + " at " +
                std::to_string(x) + ", " + std::to_string(y);
      }
    }
  }
  if (compared < got.width * got.height / 3) return "too few pixels compared";
  return count == 0 ? "" : std::to_string(count) + " pixels differ, the first " + first;
}

// An icon's middle, which it covers at any angle: an orange leaf, so the icon texture is complete.
Rgb IconMiddle(const Image& area) {
  return area.At(static_cast<int>((0.5 + 1) / 2 * area.width), static_cast<int>((1 - 0.5) / 2 * area.height));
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
  EXPECT_EQ(normal.end.errors, "");
  EXPECT_TRUE(fallback.end.status.CleanExit()) << fallback.end.status.Describe();
  EXPECT_EQ(fallback.end.errors, c.message);
  EXPECT_EQ(Differences(fallback.area, normal.area), "");
  const Rgb leaf = IconMiddle(fallback.area);
  EXPECT_TRUE(leaf.r > leaf.g + 20 && leaf.g > leaf.b + 20) << "icon middle " << driver::ToString(leaf);
  EXPECT_EQ(fallback.area.At(2, 2) != kWhite, c.forestShown) << driver::ToString(fallback.area.At(2, 2));
}

INSTANTIATE_TEST_SUITE_P(Mesa, GLFallbackTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<FallbackCase>& info) { return info.param.label; });

}  // namespace
