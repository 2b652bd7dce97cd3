// The main window in-process, on the real toolkit and GL: the layout, the OpenGL bring-up and its pixel
// format, the GL state FormCreate leaves, the timer-driven frame with its exact GL calls and clear
// colour, the rotation angle, resizing, the floating-point set-up, and shutdown. Runs in an empty
// working directory, so all three scene textures stay without an image.
#include "unit1.h"

#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "harness/scene_geometry.h"
#include "platform/gl/fpu.h"
#include "platform/gl/gl.h"
#include "platform/gtk/application.h"
#include "support/gl_context.h"
#include "support/gl_recorder.h"
#include "support/needs_display.h"
#include "support/tool_bar.h"

// X and GTK last: their macros (None, Status, ...) must not reach the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace {

namespace fs = std::filesystem;
namespace gl = platform::gl;
using namespace std::chrono_literals;
using platform::GuiApplication;
using platform::gl::MaskFloatingPointExceptions;

// --- Helpers ---------------------------------------------------------------------------------------

GtkWidget* Widget(const TWinControl* control) {
  return reinterpret_cast<GtkWidget*>(control->Handle());
}

// Runs the toolkit's event loop until `done` holds; false when 10 s pass first.
bool PumpUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (gtk_events_pending()) {
      gtk_main_iteration_do(FALSE);
    } else {
      g_usleep(1000);
    }
  }
  return true;
}

#if defined(__x86_64__) || defined(__i386__)
// The SSE unit's control and status word, by instruction: Debian's i386 code is built for CPUs without
// SSE (i686), where the compiler's intrinsics do not compile, and may still run on one that has it
// (glibc's fenv functions then set the unit's masks too).
bool HasSse() {
#if defined(__x86_64__)
  return true;
#else
  return __builtin_cpu_supports("sse");
#endif
}
unsigned SseControl() {
  unsigned value = 0;
  __asm__ volatile("stmxcsr %0" : "=m"(value));
  return value;
}
void SetSseControl(unsigned value) {
  __asm__ volatile("ldmxcsr %0" : : "m"(value));
}
#endif

// Whether all six floating-point exceptions are masked, in the x87 control word and, where the CPU has
// one, the SSE unit's.
bool FloatingPointExceptionsMasked() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned short control = 0;
  __asm__ volatile("fnstcw %0" : "=m"(control));
  return (!HasSse() || (SseControl() & 0x1F80u) == 0x1F80u) && (control & 0x3Fu) == 0x3Fu;
#else
  return true;
#endif
}

// GL and GLX functions the program itself never calls, looked up for the test.
template <class F>
F GLProc(const char* name) {
  using GetProcAddress = void* (*)(const unsigned char*);
  static const auto getProcAddress =
      reinterpret_cast<GetProcAddress>(dlsym(RTLD_DEFAULT, "glXGetProcAddressARB"));
  void* proc =
      getProcAddress != nullptr ? getProcAddress(reinterpret_cast<const unsigned char*>(name)) : nullptr;
  if (proc == nullptr) throw std::runtime_error(std::string("no GL function ") + name);
  return reinterpret_cast<F>(proc);
}

std::vector<int> GetIntegers(unsigned pname, int count) {
  std::vector<int> values(16, -1);
  GLProc<void (*)(unsigned, int*)>("glGetIntegerv")(pname, values.data());
  values.resize(static_cast<std::size_t>(count));
  return values;
}
bool IsEnabled(unsigned cap) {
  return GLProc<unsigned char (*)(unsigned)>("glIsEnabled")(cap) != 0;
}

constexpr unsigned kViewport = 0x0BA2;
constexpr unsigned kBlendSrc = 0x0BE1;
constexpr unsigned kBlendDst = 0x0BE0;
constexpr unsigned kDepthFunc = 0x0B74;
constexpr unsigned kAuxBuffers = 0x0C00;
constexpr unsigned kRgbaMode = 0x0C31;
constexpr unsigned kDoubleBuffer = 0x0C32;
constexpr unsigned kRedBits = 0x0D52;
constexpr unsigned kGreenBits = 0x0D53;
constexpr unsigned kBlueBits = 0x0D54;
constexpr unsigned kAlphaBits = 0x0D55;
constexpr unsigned kDepthBits = 0x0D56;
constexpr unsigned kStencilBits = 0x0D57;
constexpr unsigned kSampleBuffers = 0x80A8;

// Handles every event that is waiting (the window's first exposure, for one).
void Settle() {
  for (int i = 0; i < 10000 && gtk_events_pending(); ++i) gtk_main_iteration_do(FALSE);
}

// Whether the X server shows the widget's window (not only GTK's idea of it being mapped).
bool Viewable(GtkWidget* widget) {
  XWindowAttributes attributes{};
  return XGetWindowAttributes(gdk_x11_get_default_xdisplay(), GDK_WINDOW_XID(gtk_widget_get_window(widget)),
                              &attributes) != 0 &&
         attributes.map_state == IsViewable;
}

void Tick() {
  Form1->Timer1Timer(Form1->Timer1);
}

// The pixels of the GL area's X window as R, G, B.
struct Pixels {
  int width = 0, height = 0;
  std::vector<unsigned long> values;  // X pixel values
  unsigned long redMask = 0, greenMask = 0, blueMask = 0;
};

Pixels ReadGLArea() {
  Display* display = gdk_x11_get_default_xdisplay();
  GtkWidget* area = Widget(Form1->GLControl);
  XSync(display, False);
  GtkAllocation allocation;
  gtk_widget_get_allocation(area, &allocation);
  XImage* image = XGetImage(display, GDK_WINDOW_XID(gtk_widget_get_window(area)), 0, 0,
                            static_cast<unsigned>(allocation.width), static_cast<unsigned>(allocation.height),
                            AllPlanes, ZPixmap);
  if (image == nullptr) throw std::runtime_error("XGetImage failed on the GL area");
  Pixels pixels{image->width, image->height, {}, image->red_mask, image->green_mask, image->blue_mask};
  for (int y = 0; y < image->height; ++y) {
    for (int x = 0; x < image->width; ++x) pixels.values.push_back(XGetPixel(image, x, y));
  }
  XDestroyImage(image);
  return pixels;
}

int Channel(unsigned long pixel, unsigned long mask) {
  int shift = 0;
  while (((mask >> shift) & 1) == 0) ++shift;
  return static_cast<int>((pixel & mask) >> shift);
}

// --- Fixture: the program's start-up, in an empty working directory ---------------------------------

class EmptyWorkingDirectory : public testing::Environment {
 public:
  void SetUp() override {
    previous_ = fs::current_path();
    char name[] = "/tmp/texscene-unit1-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    directory_ = name;
    fs::current_path(directory_);
  }
  void TearDown() override {
    fs::current_path(previous_);
    fs::remove_all(directory_);
  }

 private:
  fs::path previous_;
  fs::path directory_;
};
testing::Environment* const kEmptyWorkingDirectory =
    testing::AddGlobalTestEnvironment(new EmptyWorkingDirectory);

class Form1Test : public testing::Test {
 protected:
  void SetUp() override {
    RotationAngle = 0.0f;
    application_ = std::make_unique<GuiApplication>();
    // What FormCreate's resolution found, as -v hears it.
    platform::gl::SetGLContextReporter(
        [this](const platform::gl::GLContextFacts& facts) { framebuffer_ = facts.framebuffer; });
    application_->CreateForm(Form1);
    platform::gl::SetGLContextReporter({});
    Form1->Show();
    ASSERT_TRUE(PumpUntil([] {
      GtkWidget* area = Widget(Form1->GLControl);
      GtkAllocation allocation;
      gtk_widget_get_allocation(area, &allocation);
      return gtk_widget_get_mapped(area) && allocation.height > 1 && Viewable(area);
    })) << "the window was not shown";
  }
  void TearDown() override {
    application_.reset();
    Form1 = nullptr;
  }

  std::unique_ptr<GuiApplication> application_;
  platform::ChosenFramebuffer framebuffer_;
};

// --- Layout ------------------------------------------------------------------------------------------

struct Placement {
  const char* name;
  std::function<const TWinControl*()> control;
  int x, y, width, height;  // allocation, relative to the control's parent window
};

// The toolbar's height: the layout's, or more where the theme needs a larger toggle (GTK 2's default
// theme needs none; GTK 3's gives its buttons a minimum size), with the layout's margins around it.
int ToolBarHeight() {
  const TSize need = Form1->ToggleBox1->CaptionSize();
  return DefaultThemeToolBar(2 + std::max(22, need.height) + 2);
}

TEST_F(Form1Test, LaysOutTheWindowAsItsLayoutSays) {
  const TSize need = Form1->ToggleBox1->CaptionSize();
  const int toolBar = ToolBarHeight();
  const Placement placements[] = {
      {"Form1", [] { return Form1; }, 0, 0, 348, 354},
      {"ToolBar1", [] { return Form1->ToolBar1; }, 0, 0, 348, toolBar},
      {"ToggleBox1", [] { return Form1->ToggleBox1; }, 1, 2, std::max(90, need.width), std::max(22, need.height)},
      {"GLControl", [] { return Form1->GLControl; }, 0, toolBar, 348, 354 - toolBar},
  };
  for (const Placement& p : placements) {
    GtkAllocation a;
    gtk_widget_get_allocation(Widget(p.control()), &a);
    EXPECT_EQ((std::vector<int>{a.x, a.y, a.width, a.height}),
              (std::vector<int>{p.x, p.y, p.width, p.height}))
        << p.name;
  }
  EXPECT_EQ(Form1->Caption(), "Form1");
  EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(Widget(Form1->ToggleBox1))), "ToggleBox1");
#if !GTK_CHECK_VERSION(3, 0, 0)
  // The caption gets the room of the focus padding: 22 pixels show it whole under the default theme.
  // (GTK 3's buttons have no focus padding of their own: the theme's minimum size above holds it.)
  gint focusPadding = -1;
  gtk_widget_style_get(Widget(Form1->ToggleBox1), "focus-padding", &focusPadding, nullptr);
  EXPECT_EQ(focusPadding, 0);
#endif
  EXPECT_TRUE(Form1->ToggleBox1->Checked());
  EXPECT_EQ(Form1->Timer1->Interval, 40u);
  EXPECT_TRUE(Form1->Timer1->Enabled()) << "FormCreate enables the timer";
  EXPECT_EQ(Form1->GLControl->ClientWidth(), 348);
  EXPECT_EQ(Form1->GLControl->ClientHeight(), 354 - toolBar);
}

// The framebuffer as GL itself reports it, and the area's window as GDK has it; the context's record of
// what it made (for -v) says the same.
TEST_F(Form1Test, ObtainsTheRequestedPixelFormat) {
  Form1->GLControl->MakeCurrent();
  const auto get = [](unsigned pname) { return GetIntegers(pname, 1)[0]; };
  EXPECT_EQ(get(kDoubleBuffer), 1);
  EXPECT_EQ(get(kRgbaMode), 1);
  EXPECT_EQ((std::vector<int>{get(kRedBits), get(kGreenBits), get(kBlueBits), get(kAlphaBits)}),
            (std::vector<int>{8, 8, 8, 0}));
  EXPECT_EQ(get(kDepthBits), 24);
  EXPECT_EQ(get(kStencilBits), 0);
  EXPECT_EQ(get(kAuxBuffers), 0);
  EXPECT_EQ(get(kSampleBuffers), 0);
  GdkVisual* visual = gtk_widget_get_visual(Widget(Form1->GLControl));
  ASSERT_NE(visual, nullptr);
  EXPECT_EQ(gdk_visual_get_depth(visual), 24) << "the 24-bit screen's own visual";

  const platform::ChosenFramebuffer& made = framebuffer_;
  EXPECT_EQ(made.tried, 1u);
  EXPECT_GE(made.offered, made.tried);
  EXPECT_NE(made.config.id, 0);
  EXPECT_EQ(static_cast<VisualID>(made.config.visualId), gdk_x11_visual_get_xvisual(visual)->visualid);
  EXPECT_EQ(made.config.visualDepth, 24);
  EXPECT_TRUE(made.config.doubleBuffer);
  EXPECT_EQ((std::vector<int>{made.config.red, made.config.green, made.config.blue, made.config.alpha,
                              made.config.depth}),
            (std::vector<int>{8, 8, 8, 0, 24}));
}

struct WindowSize {
  int width, height;
};

TEST_F(Form1Test, ControlAndViewportFollowEveryResize) {
  for (const WindowSize size : {WindowSize{640, 480}, WindowSize{200, 150}, WindowSize{348, 354}}) {
    gtk_window_resize(GTK_WINDOW(Widget(Form1)), size.width, size.height);
    const int areaHeight = size.height - ToolBarHeight();
    ASSERT_TRUE(PumpUntil([&] {
      return Form1->GLControl->ClientWidth() == size.width && Form1->GLControl->ClientHeight() == areaHeight;
    })) << "the GL control did not follow to "
        << size.width << " x " << size.height;
    EXPECT_EQ(GetIntegers(kViewport, 4), (std::vector<int>{0, 0, size.width, areaHeight}));
  }
}

// --- OpenGL state and the frame ----------------------------------------------------------------------

TEST_F(Form1Test, FormCreateLeavesBlendingAndDepthTestOn) {
  EXPECT_TRUE(IsEnabled(gl::GL_BLEND));
  EXPECT_EQ(GetIntegers(kBlendSrc, 1)[0], static_cast<int>(gl::GL_SRC_ALPHA));
  EXPECT_EQ(GetIntegers(kBlendDst, 1)[0], static_cast<int>(gl::GL_ONE_MINUS_SRC_ALPHA));
  EXPECT_TRUE(IsEnabled(gl::GL_DEPTH_TEST));
  EXPECT_EQ(GetIntegers(kDepthFunc, 1)[0], static_cast<int>(gl::GL_LESS));
}

// An icon centre, computed in double and rounded once to float. Kept out of line: GCC 12 at -O3
// folded the rounding away when this was written inside a loop.
[[gnu::noinline]] float GridCentre(int i) {
  volatile float centre = static_cast<float>(harness::GridCentre(i));
  return centre;
}

// One quad of the scene: its texture and square (half side `s` at depth `z`, s running up the left
// edge), and, for a placed quad, the translation and turn it is drawn with between push and pop.
struct ExpectedQuad {
  gl::GLuint texture;
  float s, z;
  bool placed;
  float x, y, angle;
};

// The calls that draw `quad`: bind on unit 0, texturing on, the square; placed quads inside a matrix
// push and pop.
void AppendQuad(std::vector<GLCall>& calls, const ExpectedQuad& q) {
  if (q.placed) {
    calls.push_back(Call("glPushMatrix"));
    calls.push_back(Call("glTranslatef", q.x, q.y, 0.0f));
    calls.push_back(Call("glRotatef", q.angle, 0.0f, 0.0f, 1.0f));
  }
  const std::vector<GLCall> square = {
      Call("glActiveTexture", gl::GL_TEXTURE0),
      Call("glBindTexture", gl::GL_TEXTURE_2D, q.texture),
      Call("glEnable", gl::GL_TEXTURE_2D),
      Call("glBegin", gl::GL_QUADS),
      Call("glTexCoord2f", 0.0f, 0.0f),
      Call("glVertex3f", -q.s, -q.s, q.z),
      Call("glTexCoord2f", 1.0f, 0.0f),
      Call("glVertex3f", -q.s, q.s, q.z),
      Call("glTexCoord2f", 1.0f, 1.0f),
      Call("glVertex3f", q.s, q.s, q.z),
      Call("glTexCoord2f", 0.0f, 1.0f),
      Call("glVertex3f", q.s, -q.s, q.z),
      Call("glEnd"),
  };
  calls.insert(calls.end(), square.begin(), square.end());
  if (q.placed) calls.push_back(Call("glPopMatrix"));
}

// One tick's GL calls, exactly: the frame's set-up (clear, matrices, texturing), then the 38 quads of
// the scene: the background filling the area, the 6 × 6 icons turned to the frame's angle, the tree
// upright in front.
TEST_F(Form1Test, OneFrameIsTheSetUpThenBackgroundIconGridAndTreeCallByCall) {
  Form1->Timer1->SetEnabled(false);
  RotationAngle = 41.0f;  // the frame advances it to 42 before drawing
  std::vector<GLCall> frame;
  {
    GLRecorder recorder(true);
    Tick();
    frame = recorder.Calls();
  }
  ASSERT_EQ(RotationAngle, 42.0f);

  std::vector<GLCall> expected = {
      Call("glClearColor", 0.8f, 0.5f, 0.3f, 1.0f),
      Call("glClear", 0x4100),
      Call("glEnable", gl::GL_DEPTH_TEST),
      Call("glMatrixMode", gl::GL_PROJECTION),
      Call("glLoadIdentity"),
      Call("glMatrixMode", gl::GL_MODELVIEW),
      Call("glLoadIdentity"),
      Call("glEnable", gl::GL_TEXTURE_2D),
  };
  std::vector<ExpectedQuad> quads = {{BackgroundTexture->TextureID, 1.0f, 0.99f, false, 0, 0, 0}};
  for (int x = 0; x < harness::kIconGrid; ++x) {
    for (int y = 0; y < harness::kIconGrid; ++y) {
      // Computed in double, rounded once: (float)(3 * 0.2 - 0.5) is 0.1f, 3 * 0.2f - 0.5f is not.
      quads.push_back({IconTexture->TextureID, static_cast<float>(harness::kIconHalfSize), 0.0f, true,
                       GridCentre(x), GridCentre(y), 42.0f});
    }
  }
  quads.push_back({TreeTexture->TextureID, 0.5f, -0.1f, true, -0.2f, 0.0f, -90.0f});
  for (const ExpectedQuad& quad : quads) AppendQuad(expected, quad);

  EXPECT_EQ(Exact(frame), Exact(expected));
}

// The control sets the viewport and makes the context current on resize and paint; a frame does
// neither: it draws into whatever is current, with whatever viewport is set.
TEST_F(Form1Test, FrameNeitherSetsTheViewportNorMakesTheContextCurrent) {
  Form1->Timer1->SetEnabled(false);
  using GetCurrent = void* (*)();
  using MakeCurrent = int (*)(Display*, unsigned long, void*);
  const auto getCurrentContext = reinterpret_cast<GetCurrent>(dlsym(RTLD_DEFAULT, "glXGetCurrentContext"));
  const auto getCurrentDrawable =
      reinterpret_cast<unsigned long (*)()>(dlsym(RTLD_DEFAULT, "glXGetCurrentDrawable"));
  const auto getCurrentDisplay =
      reinterpret_cast<Display* (*)()>(dlsym(RTLD_DEFAULT, "glXGetCurrentDisplay"));
  const auto makeCurrent = reinterpret_cast<MakeCurrent>(dlsym(RTLD_DEFAULT, "glXMakeCurrent"));
  ASSERT_TRUE(getCurrentContext && getCurrentDrawable && getCurrentDisplay && makeCurrent);

  GLProc<void (*)(int, int, int, int)>("glViewport")(3, 4, 50, 60);
  Tick();
  EXPECT_EQ(GetIntegers(kViewport, 4), (std::vector<int>{3, 4, 50, 60}));

  void* context = getCurrentContext();
  Display* display = getCurrentDisplay();
  const unsigned long drawable = getCurrentDrawable();
  ASSERT_NE(context, nullptr);
  makeCurrent(display, 0, nullptr);
  Tick();
  EXPECT_EQ(getCurrentContext(), nullptr);
  makeCurrent(display, drawable, context);
}

// With the quads left out, a presented frame is the clear colour (0.8, 0.5, 0.3) all over.
TEST_F(Form1Test, FrameClearsToTheBackgroundColour) {
  Form1->Timer1->SetEnabled(false);
  // The window's first exposure is handled first. No frame goes before the one under test: the area
  // had its size when the context was first made current (first_frame_test shows it end to end).
  Settle();
  const gl::GLTable real = gl::CurrentGLTable();
  gl::GLTable withoutQuads = real;
  withoutQuads.glBegin = [](gl::GLenum) {};
  withoutQuads.glEnd = [] {};
  withoutQuads.glVertex3f = [](gl::GLfloat, gl::GLfloat, gl::GLfloat) {};
  withoutQuads.glTexCoord2f = [](gl::GLfloat, gl::GLfloat) {};
  gl::InstallGLTable(withoutQuads);
  Tick();
  gl::InstallGLTable(real);

  const Pixels pixels = ReadGLArea();
  ASSERT_EQ(pixels.width, 348);
  ASSERT_EQ(pixels.height, 354 - ToolBarHeight());
  int wrong = 0;
  std::string first;
  for (std::size_t i = 0; i < pixels.values.size(); ++i) {
    const unsigned long v = pixels.values[i];
    const int r = Channel(v, pixels.redMask), g = Channel(v, pixels.greenMask),
              b = Channel(v, pixels.blueMask);
    if (std::abs(r - 204) > 1 || std::abs(g - 128) > 1 || std::abs(b - 77) > 1) {
      if (wrong++ == 0) {
        first = "(" + std::to_string(r) + ", " + std::to_string(g) + ", " + std::to_string(b) + ") at " +
                std::to_string(i % 348) + ", " + std::to_string(i / 348);
      }
    }
  }
  EXPECT_EQ(wrong, 0) << "pixels off the clear colour (204, 128, 77); the first: " << first;
}

// --- The rotation angle ------------------------------------------------------------------------------

struct AngleStep {
  float before;
  float after;
};

TEST_F(Form1Test, AngleAdvancesOneDegreePerFrameAndComesBackAfter360) {
  Form1->Timer1->SetEnabled(false);
  ASSERT_TRUE(Form1->ToggleBox1->Checked());
  // 360 itself stays for one frame: the comparison is strictly greater.
  for (const AngleStep step :
       {AngleStep{0, 1}, AngleStep{1, 2}, AngleStep{358, 359}, AngleStep{359, 360}, AngleStep{360, 1}}) {
    RotationAngle = step.before;
    Tick();
    EXPECT_EQ(RotationAngle, step.after) << "from " << step.before;
  }
}

struct TimerCase {
  const char* label;
  bool checked;
  float start;
  bool advances;
};

// The timer delivers the frames: each tick clears once, and the angle grows by one per tick while the
// toggle is pressed and holds while it is released.
TEST_F(Form1Test, TimerTicksDrawFramesAndAdvanceTheAngleOnlyWhilePressed) {
  for (const TimerCase c : {TimerCase{"pressed", true, 10, true}, TimerCase{"released", false, 37, false}}) {
    Form1->ToggleBox1->SetChecked(c.checked);
    RotationAngle = c.start;
    GLRecorder recorder(true);
    const auto frames = [&recorder] {
      const std::vector<std::string> names = recorder.Names();
      return std::count(names.begin(), names.end(), "glClear");
    };
    ASSERT_TRUE(PumpUntil([&] { return frames() >= 3; })) << c.label << ": the timer does not tick";
    EXPECT_EQ(RotationAngle, c.advances ? c.start + static_cast<float>(frames()) : c.start) << c.label;
  }
}

// --- Shutdown ----------------------------------------------------------------------------------------

struct Deletion {
  gl::GLuint texture;
  bool contextCurrent;
  bool windowVisible;
};
std::vector<Deletion> deletions;
gl::GLTable::glDeleteTexturesProc realDeleteTextures = nullptr;
GtkWidget* formWidget = nullptr;

void WatchedDeleteTextures(gl::GLsizei n, const gl::GLuint* textures) {
  static const auto getCurrentContext =
      reinterpret_cast<void* (*)()>(dlsym(RTLD_DEFAULT, "glXGetCurrentContext"));
  for (gl::GLsizei i = 0; i < n; ++i) {
    deletions.push_back(
        {textures[i], getCurrentContext() != nullptr, gtk_widget_get_visible(formWidget) != FALSE});
  }
  realDeleteTextures(n, textures);
}

TEST_F(Form1Test, ShutdownHidesTheWindowThenFreesTheTexturesWhileTheContextExists) {
  const std::vector<gl::GLuint> names = {BackgroundTexture->TextureID, TreeTexture->TextureID,
                                         IconTexture->TextureID};
  const gl::GLTable real = gl::CurrentGLTable();
  gl::GLTable watched = real;
  realDeleteTextures = real.glDeleteTextures;
  watched.glDeleteTextures = &WatchedDeleteTextures;
  formWidget = Widget(Form1);
  g_object_ref(formWidget);
  deletions.clear();
  gl::InstallGLTable(watched);

  application_.reset();  // frees the application object, which destroys the form

  gl::InstallGLTable(real);
  g_object_unref(formWidget);
  ASSERT_EQ(deletions.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(deletions[i].texture, names[i]) << "background, tree, icon: deletion " << i;
    EXPECT_TRUE(deletions[i].contextCurrent) << "deletion " << i;
    EXPECT_FALSE(deletions[i].windowVisible) << "deletion " << i;
  }
  EXPECT_EQ(BackgroundTexture, nullptr);
  EXPECT_EQ(TreeTexture, nullptr);
  EXPECT_EQ(IconTexture, nullptr);
}

// --- Floating point ------------------------------------------------------------------------------------

// The program masks every floating-point exception first thing, so that nothing inside a GL driver
// traps; here from a state where all of them would.
// --- A picture dropped on the scene ------------------------------------------------------------------

// What lies on top under a point: the tree's quad covers the leaves behind it, a leaf's quad turns with
// the angle, the background is everywhere else.
TEST(ScenePartAt, IsTheQuadOnTopTurnedAsDrawn) {
  const struct {
    const char* label;
    double x, y;
    float angle;
    ScenePart part;
  } cases[] = {
      {"TreeCentre", -0.2, 0, 0, ScenePart::kTree},
      {"TreeOverALeaf", -0.1, -0.1, 0, ScenePart::kTree},  // a leaf's centre, hidden by the tree
      {"TreeEdge", 0.3, 0.5, 0, ScenePart::kTree},
      {"BeyondTheTreeEdge", 0.31, 0, 0, ScenePart::kBackground},
      {"LeafCentre", 0.5, 0.5, 217, ScenePart::kIcon},
      {"LeafCornerUnturned", 0.57, 0.57, 0, ScenePart::kIcon},
      {"LeafCornerTurnedAway", 0.57, 0.57, 45, ScenePart::kBackground},
      {"BesideALeafUnturned", 0.6, 0.5, 0, ScenePart::kBackground},
      {"BesideALeafTurnedOnto", 0.6, 0.5, 45, ScenePart::kIcon},
      {"BetweenLeaves", 0.4, 0.4, 0, ScenePart::kBackground},
      {"Corner", -0.95, 0.95, 0, ScenePart::kBackground},
  };
  for (const auto& c : cases) EXPECT_EQ(ScenePartAt(c.x, c.y, c.angle), c.part) << c.label;
}

// A usable picture takes the place of the texture it was dropped on (the old name deleted); one that
// cannot be used leaves the texture as it was, and one line in -v's words says why.
TEST_F(Form1Test, ADroppedPictureReplacesOneTextureAndAnUnusableOneLeavesIt) {
  const fs::path picture = fs::current_path() / "dropped.png";
  {
    // A 2 x 2 PNG: IHDR, IDAT and IEND as gdk-pixbuf writes them, made by its own saver.
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 2, 2);
    gdk_pixbuf_fill(pixbuf, 0x00FF00FF);
    ASSERT_TRUE(gdk_pixbuf_save(pixbuf, picture.c_str(), "png", nullptr, nullptr));
    g_object_unref(pixbuf);
  }
  const gl::GLuint tree = TreeTexture->TextureID, icon = IconTexture->TextureID;
  Form1->GLControl->MakeCurrent();

  testing::internal::CaptureStderr();
  EXPECT_FALSE(ReplaceSceneTexture(ScenePart::kTree, "missing.png"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "texscene: missing.png: passed over: No such file or directory\n");
  EXPECT_EQ(TreeTexture->TextureID, tree);

  testing::internal::CaptureStderr();
  EXPECT_TRUE(ReplaceSceneTexture(ScenePart::kTree, picture.string()));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_NE(TreeTexture->TextureID, tree);
  EXPECT_EQ(IconTexture->TextureID, icon);
  EXPECT_FALSE(testgl::IsTexture(tree)) << "the replaced texture's name is still allocated";

  // A picture the context cannot take has its line already: no second one.
  const int limit = gl::CurrentMaxTextureSize();
  gl::InstallMaxTextureSize(1);
  const gl::GLuint background = BackgroundTexture->TextureID;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(ReplaceSceneTexture(ScenePart::kBackground, picture.string()));
  const std::string said = testing::internal::GetCapturedStderr();
  gl::InstallMaxTextureSize(limit);
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_NE(said.find("GL_MAX_TEXTURE_SIZE"), std::string::npos) << said;
  EXPECT_EQ(BackgroundTexture->TextureID, background);
}

TEST(FloatingPoint, StartUpMasksAllSixExceptions) {
#if defined(__x86_64__) || defined(__i386__)
  if (HasSse()) SetSseControl(SseControl() & ~0x1F80u);
  unsigned short control = 0;
  __asm__ volatile("fnstcw %0" : "=m"(control));
  control &= static_cast<unsigned short>(~0x3Fu);
  __asm__ volatile("fldcw %0" : : "m"(control));
  ASSERT_FALSE(FloatingPointExceptionsMasked());
#endif
  MaskFloatingPointExceptions();
  EXPECT_TRUE(FloatingPointExceptionsMasked());
  volatile double zero = 0.0;
  volatile double quotient = 1.0 / zero;  // would raise SIGFPE if division by zero were unmasked
  EXPECT_TRUE(std::isinf(quotient));
}

}  // namespace
