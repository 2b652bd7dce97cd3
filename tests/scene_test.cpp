// The scene end to end: the real program, started in a directory of pictures and read back through X.
// Small pictures made here make every expected pixel exact: a background of four coloured quadrants,
// a tree of three coloured quadrants and a transparent one, an icon of one colour with a black corner
// mark. Checked against a model of the scene in normalised coordinates (x, y from -1 to 1 across the
// GL area): the background fills the area, turned a quarter turn by its texture mapping; the icons sit
// at the grid centres; the tree stands upright in front of them and shows what lies behind its
// transparent part; all of it stretches with the window. Also the icons turning and holding still, a
// run without pictures, an undecodable background, and our sample pictures as shipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "harness/picture_files.h"
#include "harness/scene_geometry.h"
#include "harness/temp_dir.h"
#include "program_driver.h"
#include "support/build_tree.h"
#include "support/clean_exit.h"
#include "support/private_display.h"
#include "support/program_in.h"
#include "support/tool_bar.h"

namespace {

namespace fs = std::filesystem;
using driver::Image;
using driver::ProgramDriver;
using driver::Rgb;
using testpictures::Rgba;

ProgramDriver Start(const harness::TempDir& directory) {
  return ProgramDriver(ProgramIn(directory.Path(""), PrivateDisplay()));
}

// --- The pictures ------------------------------------------------------------------------------------

constexpr Rgb kClearColour{204, 128, 77};
constexpr Rgb kWhite{255, 255, 255};

// The background as stored: four quadrants, top row first.
constexpr Rgb kBackgroundTopLeft{0, 0, 160};
constexpr Rgb kBackgroundTopRight{0, 128, 0};
constexpr Rgb kBackgroundBottomLeft{128, 0, 128};
constexpr Rgb kBackgroundBottomRight{0, 128, 128};
// The tree as stored (it shows upright): its bottom-left quadrant is transparent.
constexpr Rgb kTreeTopLeft{255, 0, 0};
constexpr Rgb kTreeTopRight{255, 255, 0};
constexpr Rgb kTreeBottomRight{255, 0, 255};
// The icon: one colour with a black mark in its top-left corner, so only a full turn maps it onto
// itself. The mark lies outside the disc the model looks at.
constexpr Rgb kIcon{0, 255, 255};

Rgba Opaque(Rgb c) {
  return {c.r, c.g, c.b, 255};
}

testpictures::Image Picture(int size, const std::function<Rgba(int x, int y)>& colour) {
  testpictures::Image image{size, size, {}};
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) image.pixels.push_back(colour(x, y));
  }
  return image;
}

testpictures::Bytes BackgroundJpeg() {
  return testpictures::Encode(
      Picture(64,
              [](int x, int y) {
                const bool right = x >= 32, bottom = y >= 32;
                return Opaque(bottom ? (right ? kBackgroundBottomRight : kBackgroundBottomLeft)
                                     : (right ? kBackgroundTopRight : kBackgroundTopLeft));
              }),
      "jpeg", {{"quality", "100"}});
}

testpictures::Bytes TreePng() {
  return testpictures::Encode(
      Picture(64,
              [](int x, int y) {
                const bool right = x >= 32, bottom = y >= 32;
                if (bottom && !right) return Rgba{0, 0, 0, 0};
                return Opaque(bottom ? kTreeBottomRight : (right ? kTreeTopRight : kTreeTopLeft));
              }),
      "png");
}

testpictures::Bytes IconIco() {
  return testpictures::Encode(Picture(32,
                                      [](int x, int y) {
                                        return x < 6 && y < 6 ? Rgba{0, 0, 0, 255} : Opaque(kIcon);
                                      }),
                              "ico");
}

// Bytes that no decoder takes for a picture (fixed, so every run sees the same).
testpictures::Bytes Noise() {
  testpictures::Bytes bytes;
  uint32_t state = 12345;
  for (int i = 0; i < 4096; ++i) {
    state = state * 1664525u + 1013904223u;
    bytes.push_back(static_cast<uint8_t>(state >> 24));
  }
  return bytes;
}

// --- The model of the scene --------------------------------------------------------------------------

// Which textures hold their picture; one without shows its quad in plain white.
struct Textures {
  bool background = true;
  bool icon = true;
  bool tree = true;
};

// The tree's quad spans x from -0.7 to 0.3 and y from -0.5 to 0.5.
constexpr double kTreeLeft = -0.7, kTreeRight = 0.3, kTreeBottom = -0.5, kTreeTop = 0.5;
constexpr double kTreeMiddleX = (kTreeLeft + kTreeRight) / 2, kTreeMiddleY = 0.0;
// Near an edge the filtering blends neighbouring texels, or neighbouring quads meet: no expectation.
constexpr double kEdgeMargin = 0.025;
// An icon covers the disc of its half-size whatever its angle, and nothing beyond its half diagonal.
constexpr double kIconDisc = 0.045;  // inside the mark's reach (0.07 from the centre) as well
const double kIconReach = harness::kIconReach + 0.002;

// The background at (x, y). Its texture coordinates are s = (y + 1) / 2 up the left edge and
// t = (x + 1) / 2 along the bottom edge; s runs along the picture's columns, t down its rows, so the
// picture's top row lies along the left edge: a quarter turn counter-clockwise.
std::optional<Rgb> BackgroundAt(const Textures& textures, double x, double y) {
  if (!textures.background) return kWhite;
  if (std::abs(x) < 0.1 || std::abs(y) < 0.1 || std::abs(x) > 0.97 || std::abs(y) > 0.97) return std::nullopt;
  const bool pictureRight = y > 0, pictureBottom = x > 0;
  return pictureBottom ? (pictureRight ? kBackgroundBottomRight : kBackgroundBottomLeft)
                       : (pictureRight ? kBackgroundTopRight : kBackgroundTopLeft);
}

bool Near(double value, double line) {
  return std::abs(value - line) < kEdgeMargin;
}

// What the area shows at (x, y), or nullopt where the model makes no claim.
std::optional<Rgb> Expected(const Textures& textures, double x, double y) {
  const bool inTreeX = x > kTreeLeft - kEdgeMargin && x < kTreeRight + kEdgeMargin;
  const bool inTreeY = y > kTreeBottom - kEdgeMargin && y < kTreeTop + kEdgeMargin;
  if (inTreeX && inTreeY) {
    if (Near(x, kTreeLeft) || Near(x, kTreeRight) || Near(y, kTreeBottom) || Near(y, kTreeTop) ||
        Near(x, kTreeMiddleX) || Near(y, kTreeMiddleY)) {
      return std::nullopt;
    }
    const bool left = x<kTreeMiddleX, top = y> kTreeMiddleY;
    if (!textures.tree) return kWhite;
    if (top) return left ? kTreeTopLeft : kTreeTopRight;
    if (!left) return kTreeBottomRight;
    // The transparent quadrant: what was drawn before shows through.
  }
  const double nearest = harness::DistanceToNearestIcon(x, y);
  if (nearest <= kIconDisc) return textures.icon ? kIcon : kWhite;
  if (nearest < kIconReach) return std::nullopt;
  return BackgroundAt(textures, x, y);
}

int PixelX(double x, int width) {
  return std::clamp(static_cast<int>((x + 1) / 2 * width), 0, width - 1);
}
int PixelY(double y, int height) {
  return std::clamp(static_cast<int>((1 - y) / 2 * height), 0, height - 1);
}

bool Close(Rgb a, Rgb b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}

// Compares the area with the model on a lattice of points 0.02 apart; returns the mismatches.
std::string CompareWithModel(const Image& area, const Textures& textures) {
  constexpr int kTolerance = 12;  // the JPEG's rounding
  int checked = 0, wrong = 0;
  std::string report;
  for (int i = -48; i <= 48; ++i) {
    for (int j = -48; j <= 48; ++j) {
      const double x = i * 0.02, y = j * 0.02;
      const std::optional<Rgb> expected = Expected(textures, x, y);
      if (!expected) continue;
      ++checked;
      const Rgb actual = area.At(PixelX(x, area.width), PixelY(y, area.height));
      if (Close(actual, *expected, kTolerance)) continue;
      if (wrong++ < 12) {
        char point[48];
        std::snprintf(point, sizeof point, "\n  at (%.2f, %.2f): ", x, y);
        report += point + driver::ToString(actual) + ", expected " + driver::ToString(*expected);
      }
    }
  }
  if (checked < 4000) return "only " + std::to_string(checked) + " points checked";
  return wrong == 0 ? ""
                    : std::to_string(wrong) + " of " + std::to_string(checked) + " points differ:" + report;
}

// Pixels of the clear colour: the background leaves none.
int ClearColourPixels(const Image& area) {
  int count = 0;
  for (int y = 0; y < area.height; ++y) {
    for (int x = 0; x < area.width; ++x) count += Close(area.At(x, y), kClearColour, 6) ? 1 : 0;
  }
  return count;
}

void ExpectSceneAsModelled(const Image& area, const Textures& textures) {
  EXPECT_EQ(ClearColourPixels(area), 0) << "pixels of the clear colour";
  const std::string mismatch = CompareWithModel(area, textures);
  EXPECT_TRUE(mismatch.empty()) << mismatch;
}

// --- Turning -----------------------------------------------------------------------------------------

// The icon at (0.5, 0.1), clear of the tree, with the room it needs to turn.
Image IconAt05x01(const Image& area) {
  const int left = PixelX(0.5 - kIconReach, area.width), right = PixelX(0.5 + kIconReach, area.width);
  const int top = PixelY(0.1 + kIconReach, area.height), bottom = PixelY(0.1 - kIconReach, area.height);
  return area.Crop(left, top, right - left + 1, bottom - top + 1);
}

// Waits up to `frames` frames for the icon to look different from `before`.
bool IconChangesWithin(ProgramDriver& program, const Image& before, int frames) {
  for (int i = 0; i < frames; ++i) {
    program.WaitForFrame(kFrameTimeout);
    if (IconAt05x01(program.CaptureGLArea()) != before) return true;
  }
  return false;
}

// --- Tests -------------------------------------------------------------------------------------------

// One run: the icons turn, a click on the toggle stops them, and the still picture is compared with the
// model at the start size and at two other sizes.
TEST(Scene, ShowsBackgroundIconsAndUprightTreeAndStretchesWithTheWindow) {
  harness::TempDir directory;
  directory.Write("Wald.jpg", BackgroundJpeg());
  directory.Write("baum.png", TreePng());
  directory.Write("project1.ico", IconIco());
  ProgramDriver program = Start(directory);
  program.WaitForWindow(kProgramTimeout);

  const Image turning = IconAt05x01(program.CaptureGLArea());
  ASSERT_TRUE(IconChangesWithin(program, turning, 30)) << "the icons do not turn while the toggle is pressed";

  program.ClickToggle();
  std::optional<Image> still;
  for (int attempt = 0; attempt < 20 && !still; ++attempt) {
    const Image before = IconAt05x01(program.CaptureGLArea());
    if (!IconChangesWithin(program, before, 5)) still = before;
  }
  ASSERT_TRUE(still) << "the icons go on turning after the toggle was released";
  EXPECT_FALSE(IconChangesWithin(program, *still, 10)) << "the icons do not hold still while released";

  const Image area = program.CaptureGLArea();
  ASSERT_EQ(area.width, 348);
  const int toolBar = DefaultThemeToolBar(program.GLAreaGeometry().y);
  ASSERT_EQ(area.height, 354 - toolBar);
  ExpectSceneAsModelled(area, {});

  for (const auto& [width, height] : {std::pair{520, 400}, std::pair{260, 480}}) {
    program.ResizeWindow(width, height, kProgramTimeout);
    const Image resized = program.CaptureGLArea();
    ASSERT_EQ(resized.width, width);
    ASSERT_EQ(resized.height, height - toolBar);
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    ExpectSceneAsModelled(resized, {});
  }

  ExpectCleanExit(program.CloseAndWait(kProgramTimeout));
}

// Pictures that are missing or cannot be decoded leave their textures without an image: those quads
// come out white, and the rest of the scene is drawn as usual.
struct FileSet {
  const char* label;
  std::vector<std::pair<const char*, testpictures::Bytes>> files;
  Textures textures;
};

void PrintTo(const FileSet& set, std::ostream* out) {
  *out << set.label;
}

class SceneWithoutSomePictures : public testing::TestWithParam<FileSet> {};

TEST_P(SceneWithoutSomePictures, DrawsWhiteQuadsForThemAndTheRestAsUsual) {
  harness::TempDir directory;
  for (const auto& [name, bytes] : GetParam().files) directory.Write(name, bytes);
  ProgramDriver program = Start(directory);
  program.WaitForWindow(kProgramTimeout);

  const Image area = program.CaptureGLArea();
  ExpectSceneAsModelled(area, GetParam().textures);
  const Textures& t = GetParam().textures;
  if (!t.background && !t.icon && !t.tree) {
    int white = 0;
    for (int y = 0; y < area.height; ++y) {
      for (int x = 0; x < area.width; ++x) white += area.At(x, y) == kWhite ? 1 : 0;
    }
    EXPECT_EQ(white, area.width * area.height) << "the whole area is white";
    // Nothing at all to show is said (program_test checks the whole line).
    ExpectCleanExit(program.CloseAndWait(kProgramTimeout),
                    testing::StartsWith("texscene: none of Wald.jpg, project1.ico, baum.png in "));
    return;
  }
  // One picture undecodable, the others there: passed over in silence, as ever.
  ExpectCleanExit(program.CloseAndWait(kProgramTimeout));
}

INSTANTIATE_TEST_SUITE_P(
    Scene, SceneWithoutSomePictures,
    testing::Values(FileSet{"NoPictures", {}, {false, false, false}},
                    FileSet{"UndecodableBackground",
                            {{"Wald.jpg", Noise()}, {"baum.png", TreePng()}, {"project1.ico", IconIco()}},
                            {false, true, true}}),
    [](const testing::TestParamInfo<FileSet>& info) { return std::string(info.param.label); });

// Our sample pictures as shipped: a forest meadow whose sky is up, orange leaves in the grid, the
// tree's crown, and no clear colour anywhere.
TEST(Scene, ShowsTheSamplePicturesTheRightWayUp) {
  harness::TempDir directory;
  for (const char* name : {"Wald.jpg", "baum.png", "project1.ico"}) {
    fs::copy_file(fs::path(TEXSCENE_SOURCE_DIR) / "assets" / name, directory.Path(name));
  }
  ProgramDriver program = Start(directory);
  program.WaitForWindow(kProgramTimeout);
  const Image area = program.CaptureGLArea();
  EXPECT_EQ(ClearColourPixels(area), 0);

  struct Sample {
    const char* what;
    double x, y;
    std::function<bool(Rgb)> looks;
  };
  const auto sky = [](Rgb c) { return c.b > c.r + 20 && c.b >= c.g; };
  const auto green = [](Rgb c) { return c.g > c.r + 20 && c.g > c.b + 20; };
  const auto leaf = [](Rgb c) { return c.r > c.g + 20 && c.g > c.b + 20; };
  const std::vector<Sample> samples = {
      {"sky, top left", -0.95, 0.95, sky},          {"sky, top right", 0.95, 0.95, sky},
      {"meadow, bottom left", -0.95, -0.95, green}, {"meadow, bottom right", 0.95, -0.95, green},
      {"leaf at (0.5, 0.5)", 0.5, 0.5, leaf},       {"leaf at (0.5, -0.5)", 0.5, -0.5, leaf},
      {"crown of the tree", -0.2, 0.3, green},
  };
  for (const Sample& s : samples) {
    const Rgb c = area.At(PixelX(s.x, area.width), PixelY(s.y, area.height));
    EXPECT_TRUE(s.looks(c)) << s.what << ": " << driver::ToString(c);
  }

  ExpectCleanExit(program.CloseAndWait(kProgramTimeout));
}

}  // namespace
