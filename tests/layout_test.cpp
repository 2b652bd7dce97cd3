// The window as users of different desktops see it, with the real program on Xvfb: the form's geometry
// scaled for the screen's font resolution (Xft.dpi in the X resources, as HiDPI desktops set it, or
// none, as Xvfb has by itself), the toggle's label whole under the default theme, Adwaita and
// Clearlooks (its pixels those of a plain GTK toggle button at its natural size under the same theme
// and resolution), and the window placed on a screen too small for it.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>
// After gtest: Xlib's macros (None, Bool, Status) would break its headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "harness/temp_dir.h"
#include "program_driver.h"
#include "support/build_tree.h"
#include "support/program_in.h"

namespace {

using driver::Geometry;
using driver::Image;
using driver::ProgramDriver;
using driver::VirtualXServer;

constexpr driver::Milliseconds kTimeout(30000);
// How much the face of a button may differ behind its label between buttons of different sizes.
constexpr int kFaceShading = 16;

// Sets the server's X resources (the root window's RESOURCE_MANAGER, which xrdb writes).
void SetXResources(const std::string& display, const std::string& resources) {
  Display* connection = XOpenDisplay(display.c_str());
  ASSERT_NE(connection, nullptr) << display;
  const Atom property = XInternAtom(connection, "RESOURCE_MANAGER", False);
  XChangeProperty(connection, DefaultRootWindow(connection), property, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(resources.data()),
                  static_cast<int>(resources.size()));
  XSync(connection, False);
  XCloseDisplay(connection);
}

std::optional<Image> ReadPng(const std::string& path) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
  if (pixbuf == nullptr) return std::nullopt;
  Image image;
  image.width = gdk_pixbuf_get_width(pixbuf);
  image.height = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  for (int y = 0; y < image.height; ++y) {
    const guchar* row = gdk_pixbuf_get_pixels(pixbuf) + y * gdk_pixbuf_get_rowstride(pixbuf);
    for (int x = 0; x < image.width; ++x)
      image.pixels.insert(image.pixels.end(), row + x * channels, row + x * channels + 3);
  }
  g_object_unref(pixbuf);
  return image;
}

// The largest difference of one colour channel between `part` and the same-sized piece of `image` at
// (left, top), giving up once it exceeds `limit`.
int Difference(const Image& image, const Image& part, int left, int top, int limit) {
  int largest = 0;
  for (int y = 0; y < part.height; ++y) {
    for (int x = 0; x < part.width; ++x) {
      const driver::Rgb a = image.At(left + x, top + y), b = part.At(x, y);
      largest = std::max({largest, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
      if (largest > limit) return largest;
    }
  }
  return largest;
}

// The least difference at which `part` appears in `image` above row `bottom`.
int BestMatch(const Image& image, const Image& part, int bottom) {
  int best = 256;
  for (int top = 0; top + part.height <= bottom; ++top) {
    for (int left = 0; left + part.width <= image.width; ++left) {
      best = std::min(best, Difference(image, part, left, top, best));
    }
  }
  return best;
}

enum class Theme { kDefault, kAdwaita, kClearlooks };

struct Look {
  const char* label;
  Theme theme;
  int dpi;          // Xft.dpi; 0: none set (Xvfb's own 100 dpi)
  Geometry window;  // where the top-level window is, and its size
  int toolBar;      // the toolbar's height as the layout has it at this resolution: the least it has
};

void PrintTo(const Look& look, std::ostream* out) {
  *out << look.label;
}

// clang-format off
const std::vector<Look> kLooks = {
    {"DefaultXvfb", Theme::kDefault, 0, {259, 80, 348, 354}, 26},
    {"Default96", Theme::kDefault, 96, {259, 80, 348, 354}, 26},
    {"Default144", Theme::kDefault, 144, {389, 120, 522, 531}, 39},
    {"Default192", Theme::kDefault, 192, {518, 160, 696, 708}, 52},
    {"AdwaitaXvfb", Theme::kAdwaita, 0, {259, 80, 348, 354}, 26},
    {"Adwaita96", Theme::kAdwaita, 96, {259, 80, 348, 354}, 26},
    {"Adwaita144", Theme::kAdwaita, 144, {389, 120, 522, 531}, 39},
    {"Adwaita192", Theme::kAdwaita, 192, {518, 160, 696, 708}, 52},
    {"ClearlooksXvfb", Theme::kClearlooks, 0, {259, 80, 348, 354}, 26},
    {"Clearlooks96", Theme::kClearlooks, 96, {259, 80, 348, 354}, 26},
    {"Clearlooks144", Theme::kClearlooks, 144, {389, 120, 522, 531}, 39},
    {"Clearlooks192", Theme::kClearlooks, 192, {518, 160, 696, 708}, 52},
};
// clang-format on

class LookTest : public testing::TestWithParam<Look> {};

TEST_P(LookTest, GeometryFollowsTheResolutionAndTheLabelIsWhole) {
  const Look& look = GetParam();
  VirtualXServer server({"-screen", "0", "1280x1024x24", "+extension", "GLX"});
  if (look.dpi != 0) SetXResources(server.Display(), "Xft.dpi:\t" + std::to_string(look.dpi) + "\n");
  std::map<std::string, std::string> environment;
  if (look.theme == Theme::kAdwaita) environment["GTK2_RC_FILES"] = "/usr/share/themes/Adwaita/gtk-2.0/gtkrc";
  if (look.theme == Theme::kClearlooks)
    environment["GTK2_RC_FILES"] = "/usr/share/themes/Clearlooks/gtk-2.0/gtkrc";
  // The default theme: no rc file of the user's or the system's either.
  if (look.theme == Theme::kDefault) environment["GTK2_RC_FILES"] = "/dev/null";

  driver::LaunchOptions options = ProgramIn(TEXSCENE_SOURCE_DIR "/assets", server.Display());
  options.setEnvironment = environment;
  ProgramDriver program(options);
  program.WaitForWindow(kTimeout);
  const Geometry window = program.WindowGeometry();
  EXPECT_EQ(window, look.window);
  const Geometry area = program.GLAreaGeometry();
  EXPECT_EQ(area.x, 0);
  EXPECT_EQ(area.width, window.width);
  EXPECT_EQ(area.y + area.height, window.height) << "the area keeps the rest of the form";
  EXPECT_GE(area.y, look.toolBar);
  if (look.theme == Theme::kDefault) {
    EXPECT_EQ(area.y, look.toolBar) << "the default theme needs no more";
  }
  const Image shown = program.CaptureWindow();

  // The same label on a plain toggle button at its natural size, under the same theme and resolution.
  harness::TempDir directory;
  const std::string reference = directory.Path("reference.png");
  driver::LaunchOptions referenceOptions;
  referenceOptions.program = build_tree::ToggleReference();
  referenceOptions.arguments = {reference};
  referenceOptions.workingDirectory = directory.Path("");
  referenceOptions.display = server.Display();
  referenceOptions.setEnvironment = environment;
  ProgramDriver referenceRun(referenceOptions);
  const driver::ExitStatus status = referenceRun.WaitForExitOrKill(kTimeout);
  ASSERT_TRUE(status.CleanExit()) << status.Describe() << ": " << referenceRun.Stderr();
  const std::optional<Image> label = ReadPng(reference);
  ASSERT_TRUE(label) << "no reference picture";
  // NOTE: a little leeway: themes shade the button's face from top to bottom (Clearlooks), and the face
  // behind the text differs a little between buttons of other heights. A row or column of the text cut
  // off leaves the face where the text's dark pixels were, a difference of well over 100.
  EXPECT_LE(BestMatch(shown, *label, area.y), kFaceShading)
      << "the toggle's label differs from a plain toggle button's at its natural size (" << label->width
      << " x " << label->height << " pixels)";

  program.RequestClose();
  EXPECT_TRUE(program.WaitForExitOrKill(kTimeout).CleanExit());
  EXPECT_EQ(program.Stderr(), "");
}

INSTANTIATE_TEST_SUITE_P(Looks, LookTest, testing::ValuesIn(kLooks),
                         [](const testing::TestParamInfo<Look>& info) {
                           return std::string(info.param.label);
                         });

// Without a window manager, on a screen smaller than the window: the window is placed and sized to lie
// on the screen, toggle and area in it. (With room enough it stays at 259, 80: LookTest.)
TEST(Placement, AWindowTooLargeForTheScreenLiesOnIt) {
  VirtualXServer server({"-screen", "0", "320x240x24", "+extension", "GLX"});
  driver::LaunchOptions options = ProgramIn(TEXSCENE_SOURCE_DIR "/assets", server.Display());
  ProgramDriver program(options);
  program.WaitForWindow(kTimeout);
  EXPECT_EQ(program.WindowGeometry(), (Geometry{0, 0, 320, 240}));
  EXPECT_EQ(program.GLAreaGeometry(), (Geometry{0, 26, 320, 214}));
  program.RequestClose();
  EXPECT_TRUE(program.WaitForExitOrKill(kTimeout).CleanExit());
}

}  // namespace
