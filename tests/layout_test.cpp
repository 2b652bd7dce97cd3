// The window as users of different desktops see it, with the real program on Xvfb: the form's geometry
// scaled for the screen's font resolution (Xft.dpi in the X resources, as HiDPI desktops set it, or
// none, as Xvfb has by itself), the toggle's label whole under each toolkit's themes (GTK 2: its
// default, Adwaita and Clearlooks; GTK 3: Adwaita and HighContrast), its pixels those of a plain GTK
// toggle button at its natural size under the same theme and resolution; the window placed on a screen
// too small for it; and with GTK 3's window scale (GDK_SCALE=2), the window, its GL area and the scene
// in device pixels. HiDPI both ways X11 desktops set it: GNOME's XSettings (window scale 2, the
// resolution 96 per logical pixel) and, as the guides for other desktops have it, GDK_SCALE=2 with
// GDK_DPI_SCALE=0.5 and Xft.dpi 192: the same window.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>
// After gtest: Xlib's macros (None, Bool, Status) would break its headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "harness/temp_dir.h"
#include "program_driver.h"
#include "support/build_tree.h"
#include "support/program_in.h"
#include "support/program_lines.h"
#include "support/scene_pixels.h"

namespace {

using driver::Geometry;
using driver::Image;
using driver::ProgramDriver;
using driver::VirtualXServer;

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

// An XSettings manager on a display, as a desktop's settings daemon is (the XSETTINGS protocol of
// freedesktop.org): owns the screen's _XSETTINGS_S0 selection with a window whose _XSETTINGS_SETTINGS
// property holds the settings, integers only, until it is destroyed.
class XSettingsManager {
 public:
  XSettingsManager(const std::string& display, const std::vector<std::pair<std::string, int>>& settings)
      : connection_(XOpenDisplay(display.c_str())) {
    if (connection_ == nullptr) throw std::runtime_error("cannot open " + display);
    window_ = XCreateSimpleWindow(connection_, DefaultRootWindow(connection_), 0, 0, 1, 1, 0, 0, 0);
    std::vector<unsigned char> bytes;
    const auto card32 = [&bytes](std::uint32_t value) {
      for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<unsigned char>(value >> shift));
    };
    bytes = {0 /* LSBFirst */, 0, 0, 0};
    card32(1);  // serial
    card32(static_cast<std::uint32_t>(settings.size()));
    for (const auto& [name, value] : settings) {
      bytes.insert(bytes.end(), {0 /* integer */, 0, static_cast<unsigned char>(name.size()),
                                 static_cast<unsigned char>(name.size() >> 8)});
      bytes.insert(bytes.end(), name.begin(), name.end());
      bytes.resize((bytes.size() + 3) / 4 * 4, 0);
      card32(0);  // last change's serial
      card32(static_cast<std::uint32_t>(value));
    }
    const Atom property = XInternAtom(connection_, "_XSETTINGS_SETTINGS", False);
    XChangeProperty(connection_, window_, property, property, 8, PropModeReplace, bytes.data(),
                    static_cast<int>(bytes.size()));
    XSetSelectionOwner(connection_, XInternAtom(connection_, "_XSETTINGS_S0", False), window_, CurrentTime);
    XSync(connection_, False);
  }
  ~XSettingsManager() { XCloseDisplay(connection_); }
  XSettingsManager(const XSettingsManager&) = delete;
  XSettingsManager& operator=(const XSettingsManager&) = delete;

 private:
  Display* connection_;
  Window window_ = 0;
};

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

// GTK 2's themes come from an rc file (GTK2_RC_FILES), GTK 3's by name (GTK_THEME); each toolkit
// ignores the other's.
enum class Theme { kDefault, kAdwaita, kClearlooks, kGtk3Adwaita, kGtk3HighContrast };

// The GTK whose theme a row shows.
int ToolkitOf(Theme theme) {
  return theme == Theme::kGtk3Adwaita || theme == Theme::kGtk3HighContrast ? 3 : 2;
}

// The environment that chooses the theme.
std::map<std::string, std::string> ThemeEnvironment(Theme theme) {
  switch (theme) {
    // The default theme: no rc file of the user's or the system's either.
    case Theme::kDefault:
      return {{"GTK2_RC_FILES", "/dev/null"}};
    case Theme::kAdwaita:
      return {{"GTK2_RC_FILES", "/usr/share/themes/Adwaita/gtk-2.0/gtkrc"}};
    case Theme::kClearlooks:
      return {{"GTK2_RC_FILES", "/usr/share/themes/Clearlooks/gtk-2.0/gtkrc"}};
    case Theme::kGtk3Adwaita:
      return {{"GTK_THEME", "Adwaita"}};
    case Theme::kGtk3HighContrast:
      return {{"GTK_THEME", "HighContrast"}};
  }
  return {};
}

struct Look {
  const char* label;
  Theme theme;
  int dpi;          // Xft.dpi; 0: none set (Xvfb's own 100 dpi)
  Geometry window;  // where the top-level window is, and its size
  int toolBar;      // the toolbar's height as the layout has it at this resolution: the least it has
  // HiDPI by the environment (GDK_SCALE, GDK_DPI_SCALE) or by a desktop's XSettings; none by default.
  std::map<std::string, std::string> scaleEnvironment = {};
  std::vector<std::pair<std::string, int>> xsettings = {};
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
    {"Gtk3AdwaitaXvfb", Theme::kGtk3Adwaita, 0, {259, 80, 348, 354}, 26},
    {"Gtk3Adwaita96", Theme::kGtk3Adwaita, 96, {259, 80, 348, 354}, 26},
    {"Gtk3Adwaita144", Theme::kGtk3Adwaita, 144, {389, 120, 522, 531}, 39},
    {"Gtk3Adwaita192", Theme::kGtk3Adwaita, 192, {518, 160, 696, 708}, 52},
    {"Gtk3HighContrastXvfb", Theme::kGtk3HighContrast, 0, {259, 80, 348, 354}, 26},
    {"Gtk3HighContrast96", Theme::kGtk3HighContrast, 96, {259, 80, 348, 354}, 26},
    {"Gtk3HighContrast144", Theme::kGtk3HighContrast, 144, {389, 120, 522, 531}, 39},
    {"Gtk3HighContrast192", Theme::kGtk3HighContrast, 192, {518, 160, 696, 708}, 52},
    // GNOME's settings at scale 2: the window scale, and the resolution per logical pixel beside the one
    // per device pixel (both in 1024ths of a dot per inch).
    {"Gtk3AdwaitaXSettingsScale2", Theme::kGtk3Adwaita, 0, {518, 160, 696, 708}, 52, {},
     {{"Gdk/WindowScalingFactor", 2}, {"Gdk/UnscaledDPI", 96 * 1024}, {"Xft/DPI", 192 * 1024}}},
    // Other desktops, as their guides for HiDPI have it: GTK's fonts would be twice too large.
    {"Gtk3AdwaitaGdkScale2DpiScaleHalf", Theme::kGtk3Adwaita, 192, {518, 160, 696, 708}, 52,
     {{"GDK_SCALE", "2"}, {"GDK_DPI_SCALE", "0.5"}}},
};
// clang-format on

class LookTest : public testing::TestWithParam<Look> {};

TEST_P(LookTest, GeometryFollowsTheResolutionAndTheLabelIsWhole) {
  const Look& look = GetParam();
  if (ToolkitOf(look.theme) != build_tree::ToolkitMajor()) {
    GTEST_SKIP() << "a GTK " << ToolkitOf(look.theme) << " theme; the program is built with GTK "
                 << build_tree::ToolkitMajor() << ", which does not read it";
  }
  VirtualXServer server({"-screen", "0", "1280x1024x24", "+extension", "GLX"});
  if (look.dpi != 0) SetXResources(server.Display(), "Xft.dpi:\t" + std::to_string(look.dpi) + "\n");
  std::optional<XSettingsManager> settings;
  if (!look.xsettings.empty()) settings.emplace(server.Display(), look.xsettings);
  std::map<std::string, std::string> environment = ThemeEnvironment(look.theme);
  environment.insert(look.scaleEnvironment.begin(), look.scaleEnvironment.end());

  driver::LaunchOptions options = ProgramIn(TEXSCENE_SOURCE_DIR "/assets", server.Display());
  options.setEnvironment = environment;
  ProgramDriver program(options);
  program.WaitForWindow(kProgramTimeout);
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
  const driver::ExitStatus status = referenceRun.WaitForExitOrKill(kProgramTimeout);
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
  EXPECT_TRUE(program.WaitForExitOrKill(kProgramTimeout).CleanExit());
  EXPECT_EQ(ProgramLines(program.Stderr()), "") << program.Stderr();
}

INSTANTIATE_TEST_SUITE_P(Looks, LookTest, testing::ValuesIn(kLooks),
                         [](const testing::TestParamInfo<Look>& info) {
                           return std::string(info.param.label);
                         });

// --- Settings changed while the program runs -----------------------------------------------------------

// The desktop's settings through XSettings (xsettingsd, as desktops without a settings daemon of their own
// run it): a configuration file, read again on SIGHUP.
class SettingsDaemon {
 public:
  SettingsDaemon(const std::string& display, const std::string& settings) : display_(display) {
    Write(settings);
    driver::LaunchOptions options;
    options.program = "xsettingsd";
    options.arguments = {"-c", directory_.Path("xsettings.conf")};
    options.display = display;
    daemon_ = std::make_unique<ProgramDriver>(options);
  }
  // Whether it owns the screen's settings selection within the time.
  bool Serving() const {
    Display* connection = XOpenDisplay(display_.c_str());
    if (connection == nullptr) return false;
    const Atom selection = XInternAtom(connection, "_XSETTINGS_S0", False);
    bool owned = false;
    for (int tries = 0; tries < 500 && !owned; ++tries) {
      owned = XGetSelectionOwner(connection, selection) != 0;
      if (!owned) usleep(10000);
    }
    XCloseDisplay(connection);
    return owned;
  }
  void Change(const std::string& settings) {
    Write(settings);
    kill(daemon_->Pid(), SIGHUP);
  }

 private:
  void Write(const std::string& settings) { std::ofstream(directory_.Path("xsettings.conf")) << settings; }
  std::string display_;
  harness::TempDir directory_;
  std::unique_ptr<ProgramDriver> daemon_;
};

// The window, its GL area and the toggle's label after a font or resolution change while the program
// runs (XSettings' Xft/DPI 96 to 192, Gtk/FontName "Sans 20"): as a program started under the new
// settings lays them out, the label whole; the window keeps its place.
TEST(SettingsChange, TheLayoutFollowsAFontOrResolutionChangedWhileRunning) {
  if (std::system("command -v xsettingsd >/dev/null") != 0) GTEST_SKIP() << "xsettingsd is not installed";
  VirtualXServer server({"-screen", "0", "1280x1024x24", "+extension", "GLX"});
  SettingsDaemon settings(server.Display(), "Xft/DPI 98304\n");
  ASSERT_TRUE(settings.Serving()) << "xsettingsd took no settings selection";
  driver::LaunchOptions options = ProgramIn(TEXSCENE_SOURCE_DIR "/assets", server.Display());
  if (build_tree::Sanitized()) {
    // NOTE: GTK 2 on Debian testing loses the styles it replaces when the font changes (GtkStyle copies
    // made in gtk_style_attach, in a cycle it never frees); its stacks name only GTK's libraries, which
    // no suppression may name whole. The leak check of the program's own code runs in every other test.
    const char* given = std::getenv("ASAN_OPTIONS");
    options.setEnvironment["ASAN_OPTIONS"] = std::string(given != nullptr ? given : "") + ":detect_leaks=0";
  }
  ProgramDriver program(options);
  program.WaitForWindow(kProgramTimeout);
  const Geometry before = program.WindowGeometry();
  Geometry lastWindow = before, lastArea = program.GLAreaGeometry();
  for (const char* changed : {"Xft/DPI 196608\n", "Xft/DPI 98304\nGtk/FontName \"Sans 20\"\n"}) {
    SCOPED_TRACE(changed);
    settings.Change(changed);
    // A program started now, under the new settings.
    Geometry window, area;
    driver::RunOnce(ProgramIn(TEXSCENE_SOURCE_DIR "/assets", server.Display()), kProgramTimeout,
                    [&](ProgramDriver& fresh) {
                      window = fresh.WindowGeometry();
                      area = fresh.GLAreaGeometry();
                    });
    const auto size = [](const Geometry& g) { return std::pair(g.width, g.height); };
    ASSERT_TRUE(size(window) != size(lastWindow) || area != lastArea)
        << "the new settings change nothing at a start";
    const auto deadline = std::chrono::steady_clock::now() + kProgramTimeout;
    while ((size(program.WindowGeometry()) != size(window) || program.GLAreaGeometry() != area) &&
           std::chrono::steady_clock::now() < deadline)
      usleep(20000);
    program.WaitForFrame(kProgramTimeout);
    const Geometry now = program.WindowGeometry();
    EXPECT_EQ((Geometry{now.x, now.y, now.width, now.height}),
              (Geometry{before.x, before.y, window.width, window.height}));
    EXPECT_EQ(program.GLAreaGeometry(), area);
    // The label as a plain toggle button shows it under the same settings.
    harness::TempDir directory;
    driver::LaunchOptions referenceOptions;
    referenceOptions.program = build_tree::ToggleReference();
    referenceOptions.arguments = {directory.Path("reference.png")};
    referenceOptions.workingDirectory = directory.Path("");
    referenceOptions.display = server.Display();
    ProgramDriver referenceRun(referenceOptions);
    ASSERT_TRUE(referenceRun.WaitForExitOrKill(kProgramTimeout).CleanExit()) << referenceRun.Stderr();
    const std::optional<Image> label = ReadPng(directory.Path("reference.png"));
    ASSERT_TRUE(label) << "no reference picture";
    EXPECT_LE(BestMatch(program.CaptureWindow(), *label, area.y), kFaceShading)
        << "the toggle's label differs from a plain toggle button's at its natural size";
    lastWindow = window;
    lastArea = area;
  }
  program.RequestClose();
  EXPECT_TRUE(program.WaitForExitOrKill(kProgramTimeout).CleanExit());
  EXPECT_EQ(program.Stderr(), "");
}

// The toolbar's height where the window has room, in the environment's theme: what a window made to fit a
// smaller screen keeps.
int ToolBarWithRoom() {
  VirtualXServer server({"-screen", "0", "1280x1024x24", "+extension", "GLX"});
  int toolBar = 0;
  driver::RunOnce(ProgramIn(TEXSCENE_SOURCE_DIR "/assets", server.Display()), kProgramTimeout,
                  [&toolBar](ProgramDriver& program) { toolBar = program.GLAreaGeometry().y; });
  return toolBar;
}

// Without a window manager, on a screen smaller than the window: the window is placed and sized to lie
// on the screen, toggle and area in it, the toolbar as high as with room. (With room enough it stays at
// 259, 80: LookTest.)
TEST(Placement, AWindowTooLargeForTheScreenLiesOnIt) {
  const int toolBar = ToolBarWithRoom();
  if (build_tree::ToolkitMajor() == 2) {
    EXPECT_EQ(toolBar, 26) << "GTK 2's default theme needs no more";
  }
  VirtualXServer server({"-screen", "0", "320x240x24", "+extension", "GLX"});
  driver::LaunchOptions options = ProgramIn(TEXSCENE_SOURCE_DIR "/assets", server.Display());
  ProgramDriver program(options);
  program.WaitForWindow(kProgramTimeout);
  EXPECT_EQ(program.WindowGeometry(), (Geometry{0, 0, 320, 240}));
  EXPECT_EQ(program.GLAreaGeometry(), (Geometry{0, toolBar, 320, 240 - toolBar}));
  program.RequestClose();
  EXPECT_TRUE(program.WaitForExitOrKill(kProgramTimeout).CleanExit());
}

Geometry Twice(const Geometry& g) {
  return {2 * g.x, 2 * g.y, 2 * g.width, 2 * g.height};
}

// GTK 3's window scale (GDK_SCALE=2, as HiDPI desktops set it): GTK lays the form out as with scale 1
// and every X window is twice that in device pixels, the GL area's too; the scene fills the whole area
// at full resolution, pixel for pixel what the program draws into an area of that size at scale 1 (a
// viewport in GTK's own units would draw a quarter of it, a scene drawn small and scaled up would
// blur).
TEST(WindowScale, TwiceTheLayoutInDevicePixelsAndTheSceneAtFullResolution) {
  if (build_tree::ToolkitMajor() != 3) GTEST_SKIP() << "GTK 2 has no window scale (GDK_SCALE)";
  VirtualXServer server({"-screen", "0", "1280x1024x24", "+extension", "GLX"});
  driver::LaunchOptions scaled = ProgramIn(TEXSCENE_SOURCE_DIR "/assets", server.Display());
  scaled.setEnvironment["GDK_SCALE"] = "2";
  Geometry scaledWindow, scaledArea;
  Image scaledScene;
  const driver::Outcome scaledEnd = driver::RunOnce(scaled, kProgramTimeout, [&](ProgramDriver& program) {
    scaledWindow = program.WindowGeometry();
    scaledArea = program.GLAreaGeometry();
    scaledScene = program.CaptureGLArea();
  });
  EXPECT_TRUE(scaledEnd.status.CleanExit()) << scaledEnd.status.Describe();
  EXPECT_EQ(ProgramLines(scaledEnd.errors), "") << scaledEnd.errors;

  driver::LaunchOptions plain = ProgramIn(TEXSCENE_SOURCE_DIR "/assets", server.Display());
  plain.unsetEnvironment = {"GDK_SCALE", "GDK_DPI_SCALE"};
  Image plainScene;
  const driver::Outcome plainEnd = driver::RunOnce(plain, kProgramTimeout, [&](ProgramDriver& program) {
    EXPECT_EQ(scaledWindow, Twice(program.WindowGeometry())) << "the window is not twice the layout";
    const Geometry area = program.GLAreaGeometry();
    EXPECT_EQ(scaledArea, Twice(area)) << "the GL area is not twice the layout";
    // The same scene drawn at scale 1 into an area of the scaled one's size.
    program.ResizeWindow(scaledArea.width, scaledArea.height + area.y, kProgramTimeout);
    plainScene = program.CaptureGLArea();
  });
  EXPECT_TRUE(plainEnd.status.CleanExit()) << plainEnd.status.Describe();
  EXPECT_EQ(scenepixels::Differences(scaledScene, plainScene, false), "")
      << "the scene at window scale 2 differs from the scene drawn at that size at scale 1";
}

}  // namespace
