// The scene's GL calls, in-process on the real toolkit and GL: what holds for every frame (38 quads,
// one texture bind for each, the three textures only) and for every upload (nothing left bound), the
// order in which the set-up creates and loads its three textures, and the order in which they are
// freed. The frame's exact calls are in unit1_test. Runs in a working directory with three small
// pictures of different sizes, so each upload shows which file it came from. Beside a build tree of
// the other toolkit back end, the calls of a whole run are the same there, call by call.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "harness/picture_files.h"
#include "harness/temp_dir.h"
#include "platform/gl/gl.h"
#include "platform/gtk/application.h"
#include "support/gl_context.h"
#include "support/build_tree.h"
#include "support/gl_recorder.h"
#include "support/needs_display.h"
#include "unit1.h"
#include "virtual_x_server.h"
// After gtest: Xlib's macros (None, Bool, Status) would break its headers.
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

namespace {

namespace fs = std::filesystem;
namespace gl = platform::gl;
using gl::GLuint;
using platform::GuiApplication;

// Each picture has a size of its own: a texture's level-0 upload tells which file it holds.
struct PictureFile {
  const char* name;
  int width, height;
  const char* type;
};
constexpr PictureFile kTreeFile{"baum.png", 64, 32, "png"};
constexpr PictureFile kIconFile{"project1.ico", 16, 16, "ico"};
constexpr PictureFile kBackgroundFile{"Wald.jpg", 40, 24, "jpeg"};

// The working directory with the three pictures, for the whole test program.
class PictureDirectory : public testing::Environment {
 public:
  void SetUp() override {
    previous_ = fs::current_path();
    for (const PictureFile& file : {kTreeFile, kIconFile, kBackgroundFile}) {
      directory_.Write(file.name,
                       testpictures::Encode(testpictures::Quadrants(file.width, file.height), file.type));
    }
    fs::current_path(directory_.Path(""));
  }
  void TearDown() override { fs::current_path(previous_); }

 private:
  fs::path previous_;
  harness::TempDir directory_;
};
testing::Environment* const kPictureDirectory = testing::AddGlobalTestEnvironment(new PictureDirectory);

// A screen of the test program's own (and of the other tree's run it starts): a real pointer clicks and
// hovers, and exposures reset the viewport, so that no other test's window may lie over the form.
class OwnScreen : public testing::Environment {
 public:
  void SetUp() override {
    server_ = std::make_unique<driver::VirtualXServer>(
        std::vector<std::string>{"-screen", "0", "1280x1024x24", "+extension", "GLX"});
    setenv("DISPLAY", server_->Display().c_str(), 1);
  }
  void TearDown() override { server_.reset(); }

 private:
  std::unique_ptr<driver::VirtualXServer> server_;
};
testing::Environment* const kOwnScreen = testing::AddGlobalTestEnvironment(new OwnScreen);

class SceneCallsTest : public testing::Test {
 protected:
  void SetUp() override {
    RotationAngle = 0.0f;
    application_ = std::make_unique<GuiApplication>();
    application_->CreateForm(Form1);
    Form1->Timer1->SetEnabled(false);  // the test draws its own frames
    ASSERT_TRUE(BackgroundTexture && TreeTexture && IconTexture);
  }
  void TearDown() override {
    application_.reset();
    Form1 = nullptr;
  }

  std::unique_ptr<GuiApplication> application_;
};

// Every quad of a frame is one glBegin(GL_QUADS) … glEnd with four vertices, and exactly one
// glBindTexture of one of the three scene textures since the quad before it.
TEST_F(SceneCallsTest, FrameDrawsThirtyEightQuadsEachAfterOneBindOfASceneTexture) {
  std::vector<GLCall> frame;
  {
    GLRecorder recorder(true);
    Form1->Timer1Timer(Form1->Timer1);
    frame = recorder.Calls();
  }
  const std::vector<GLuint> sceneTextures = {BackgroundTexture->TextureID, IconTexture->TextureID,
                                             TreeTexture->TextureID};
  int quads = 0, binds = 0, bindsSinceQuad = 0, vertices = 0;
  bool inside = false;
  for (std::size_t i = 0; i < frame.size(); ++i) {
    const GLCall& call = frame[i];
    SCOPED_TRACE("call " + std::to_string(i) + ": " + Exact(call));
    if (call.name == "glBindTexture") {
      ++binds, ++bindsSinceQuad;
      EXPECT_FALSE(inside) << "a bind inside glBegin … glEnd";
      EXPECT_EQ(call.args[0], gl::GL_TEXTURE_2D);
      EXPECT_NE(std::find(sceneTextures.begin(), sceneTextures.end(), static_cast<GLuint>(call.args[1])),
                sceneTextures.end());
    } else if (call.name == "glBegin") {
      ++quads;
      ASSERT_FALSE(inside) << "glBegin inside glBegin … glEnd";
      EXPECT_EQ(call.args[0], gl::GL_QUADS);
      EXPECT_EQ(bindsSinceQuad, 1) << "one bind per quad";
      inside = true, bindsSinceQuad = 0, vertices = 0;
    } else if (call.name == "glVertex3f") {
      EXPECT_TRUE(inside);
      ++vertices;
    } else if (call.name == "glEnd") {
      ASSERT_TRUE(inside) << "glEnd without glBegin";
      EXPECT_EQ(vertices, 4);
      inside = false;
    }
  }
  EXPECT_FALSE(inside) << "the frame ends inside glBegin … glEnd";
  EXPECT_EQ(quads, 38);
  EXPECT_EQ(binds, 38) << "one bind per quad";
}

// Where a texture's name was generated and which file's picture went into it.
struct Upload {
  std::size_t generatedAt;  // index of the glGenTextures call
  GLuint bound;             // the first name bound after it
  int width, height;        // the first level-0 upload after it
  std::size_t uploadedAt;
};

std::vector<Upload> Uploads(const std::vector<GLCall>& calls) {
  std::vector<Upload> uploads;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const GLCall& call = calls[i];
    if (call.name == "glGenTextures") {
      uploads.push_back({i, 0, 0, 0, 0});
    } else if (!uploads.empty() && call.name == "glBindTexture" && call.args[1] != 0 &&
               uploads.back().bound == 0) {
      uploads.back().bound = static_cast<GLuint>(call.args[1]);
    } else if (!uploads.empty() && call.name == "glTexImage2D" && call.args[1] == 0 &&
               uploads.back().width == 0) {
      uploads.back().width = static_cast<int>(call.args[3]);
      uploads.back().height = static_cast<int>(call.args[4]);
      uploads.back().uploadedAt = i;
    }
  }
  return uploads;
}

// After every level-0 upload, texture 0 is bound again before anything else is bound, generated or
// drawn.
void NothingBoundAfterAnUpload(const std::vector<GLCall>& calls) {
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].name != "glTexImage2D" || calls[i].args[1] != 0) continue;
    const auto next =
        std::find_if(calls.begin() + static_cast<std::ptrdiff_t>(i) + 1, calls.end(), [](const GLCall& c) {
          return c.name == "glBindTexture" || c.name == "glGenTextures" || c.name == "glBegin";
        });
    ASSERT_TRUE(next != calls.end()) << "the upload at call " << i << " leaves its texture bound";
    EXPECT_EQ(Exact(*next), Exact(Call("glBindTexture", gl::GL_TEXTURE_2D, 0)))
        << "after the upload at call " << i;
  }
}

// Each texture is created and loaded at once: tree, then icon, then background. FormCreate resolves
// the GL entry points itself, which would replace a recorder installed before it; so the set-up step
// FormCreate calls is recorded on its own here, after the form's first textures are released. The
// names FormCreate itself generated are checked by their order only.
TEST_F(SceneCallsTest, SetUpCreatesAndLoadsTreeThenIconThenBackground) {
  // NOTE: Mesa hands out texture names of a fresh context in increasing order; GL does not promise it.
  EXPECT_LT(TreeTexture->TextureID, IconTexture->TextureID);
  EXPECT_LT(IconTexture->TextureID, BackgroundTexture->TextureID);

  ReleaseSceneTextures();
  std::vector<GLCall> calls;
  {
    GLRecorder recorder(true);
    CreateSceneTextures();
    calls = recorder.Calls();
  }
  const std::vector<Upload> uploads = Uploads(calls);
  ASSERT_EQ(uploads.size(), 3u) << testing::PrintToString(Exact(calls));
  NothingBoundAfterAnUpload(calls);
  EXPECT_EQ(testgl::BoundTexture2D(), 0);
  struct Expected {
    const char* texture;
    GLuint name;
    PictureFile file;
  };
  const Expected expected[] = {{"TreeTexture", TreeTexture->TextureID, kTreeFile},
                               {"IconTexture", IconTexture->TextureID, kIconFile},
                               {"BackgroundTexture", BackgroundTexture->TextureID, kBackgroundFile}};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(expected[i].texture);
    EXPECT_EQ(uploads[i].bound, expected[i].name);
    EXPECT_EQ(uploads[i].width, expected[i].file.width) << expected[i].file.name;
    EXPECT_EQ(uploads[i].height, expected[i].file.height) << expected[i].file.name;
    if (i + 1 < 3) {
      EXPECT_LT(uploads[i].uploadedAt, uploads[i + 1].generatedAt) << "loaded before the next is created";
    }
  }
}

// glDeleteTextures as the recorder logs it, but with the name itself (not the array's address) and
// whether a GL context was current.
void* (*getCurrentContext)() = nullptr;
std::vector<bool> contextCurrentAtDeletion;

void DeleteTexturesWithNames(gl::GLsizei n, const GLuint* textures) {
  GLRecorder::Active()->Log(Call("glDeleteTextures", n, n > 0 ? textures[0] : 0u));
  contextCurrentAtDeletion.push_back(getCurrentContext() != nullptr);
  GLRecorder::Active()->Real().glDeleteTextures(n, textures);
}

TEST_F(SceneCallsTest, ReleaseDeletesBackgroundThenTreeThenIconWhileTheContextLives) {
  getCurrentContext = reinterpret_cast<void* (*)()>(dlsym(RTLD_DEFAULT, "glXGetCurrentContext"));
  ASSERT_NE(getCurrentContext, nullptr);
  const GLuint background = BackgroundTexture->TextureID;
  const GLuint tree = TreeTexture->TextureID;
  const GLuint icon = IconTexture->TextureID;
  contextCurrentAtDeletion.clear();
  std::vector<GLCall> calls;
  {
    GLRecorder recorder(true);
    gl::glDeleteTextures = &DeleteTexturesWithNames;
    Form1->FormDestroy(Form1);
    calls = recorder.Calls();
  }
  EXPECT_EQ(Exact(calls),
            Exact(std::vector<GLCall>{Call("glDeleteTextures", 1, background),
                                      Call("glDeleteTextures", 1, tree), Call("glDeleteTextures", 1, icon)}));
  EXPECT_EQ(contextCurrentAtDeletion, (std::vector<bool>{true, true, true}));
  for (const GLuint name : {background, tree, icon}) EXPECT_FALSE(testgl::IsTexture(name)) << name;
  EXPECT_EQ(BackgroundTexture, nullptr);
  EXPECT_EQ(TreeTexture, nullptr);
  EXPECT_EQ(IconTexture, nullptr);
}

// --- The same calls on either toolkit back end ------------------------------------------------------

// Calls with every argument in full, the addresses of the arrays and pixels (which differ between
// processes) left out.
std::vector<std::string> Portable(const std::vector<GLCall>& calls) {
  std::vector<std::string> texts;
  for (GLCall call : calls) {
    const std::size_t pointer = call.name == "glGenTextures" || call.name == "glDeleteTextures" ? 1
                                : call.name == "glTexImage2D"                                  ? 8
                                                                                               : call.args.size();
    if (pointer < call.args.size()) call.args[pointer] = 0;
    texts.push_back(Exact(call));
  }
  return texts;
}

// Runs the toolkit's main loop until `done` holds (at most ten seconds).
bool PumpUntil(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done() && std::chrono::steady_clock::now() < end) {
    while (gtk_events_pending()) gtk_main_iteration();
    g_usleep(5000);
  }
  return done();
}

// The window sized so that the GL area is `width` x `height`, whatever the theme makes of the toolbar.
void ResizeAreaTo(int width, int height) {
  GtkWidget* form = GTK_WIDGET(Form1->Handle());
  GtkAllocation shown;
  gtk_widget_get_allocation(form, &shown);
  const int toolBar = shown.height - Form1->GLControl->ClientHeight();
  gtk_window_resize(GTK_WINDOW(form), width, height + toolBar);
  ASSERT_TRUE(PumpUntil([&] {
    return Form1->GLControl->ClientWidth() == width && Form1->GLControl->ClientHeight() == height;
  })) << "the GL area did not become " << width << " x " << height;
}

// Runs the main loop for `duration`, and on until nothing is pending: what the toolkit does of itself
// after an event (GTK 3 animates a button's change of state over a few hundred milliseconds).
// Then, until a round trip to the X server brings nothing more (the exposures that follow a change of
// the windows' sizes come a round trip after it), however busy the machine is.
void PumpFor(std::chrono::milliseconds duration) {
  const auto end = std::chrono::steady_clock::now() + duration;
  while (std::chrono::steady_clock::now() < end) {
    while (gtk_events_pending()) gtk_main_iteration();
    g_usleep(5000);
  }
  for (bool handled = true; handled;) {
    gdk_display_sync(gdk_display_get_default());
    handled = false;
    while (gtk_events_pending()) {
      gtk_main_iteration();
      handled = true;
    }
  }
}

// Real pointer events through the X server (XTest), at `widget`'s centre or `distance` pixels above
// it, and the loop run while the toolkit answers them: long enough for the toggle's tooltip to come up
// (GTK's hover delay is half a second on both), which covers part of the area until the click.
void PointerTo(GtkWidget* widget, int distance = 0) {
  GtkWidget* form = GTK_WIDGET(Form1->Handle());
  GtkAllocation allocation;
  gtk_widget_get_allocation(widget, &allocation);
  int x = 0, y = 0, originX = 0, originY = 0;
  gtk_widget_translate_coordinates(widget, form, allocation.width / 2, allocation.height / 2, &x, &y);
  gdk_window_get_origin(gtk_widget_get_window(form), &originX, &originY);
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  XTestFakeMotionEvent(display, -1, originX + x, originY + y - distance, CurrentTime);
  XSync(display, False);
  PumpFor(std::chrono::milliseconds(1000));
}

void ClickAtPointer() {
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XSync(display, False);
  PumpFor(std::chrono::milliseconds(600));
}

// Another theme of the toolkit's own, as a desktop's settings change it while the program runs.
void ChangeTheme() {
  g_object_set(gtk_settings_get_default(), "gtk-theme-name",
               build_tree::ToolkitMajor() == 3 ? "HighContrast" : "Clearlooks", nullptr);
  PumpFor(std::chrono::milliseconds(300));
}

// The window shown; then the set-up's uploads, frames with the toggle pressed and released (by a real
// click, after the pointer has come over it), the pointer leaving, a theme change, and a resize, then
// the release, as the GL table sees them; the GL area of the same size on both back ends (the toolbar
// is as high as the theme makes it). Between the frames the main loop runs as the toolkit needs: only
// a change of the area's size or an expose of its own window may reset the viewport. With
// TEXSCENE_GL_CALLS_OUT set, only writes them there, one call a line: the other tree's test program
// does so for this one.
TEST_F(SceneCallsTest, SameCallsOnBothToolkitBackEnds) {
  // The window's first sizing and exposure: the calls by name (the toolbar, and with it the area, is
  // as high as the theme makes it).
  std::vector<std::string> ours;
  {
    GLRecorder recorder(true);
    Form1->Show();
    GtkWidget* area = GTK_WIDGET(Form1->GLControl->Handle());
    ASSERT_TRUE(PumpUntil([area] { return gtk_widget_get_mapped(area) != FALSE; })) << "the window was not shown";
    PumpFor(std::chrono::milliseconds(300));
    ours = recorder.Names();
  }
  ASSERT_FALSE(ours.empty()) << "showing the window set no viewport";
  ours.push_back("--");
  ResizeAreaTo(348, 328);
  PumpFor(std::chrono::milliseconds(300));
  std::vector<GLCall> calls;
  {
    GLRecorder recorder(true);
    ReleaseSceneTextures();
    CreateSceneTextures();
    for (int tick = 0; tick < 3; ++tick) Form1->Timer1Timer(Form1->Timer1);
    GtkWidget* toggle = GTK_WIDGET(Form1->ToggleBox1->Handle());
    PointerTo(toggle);
    Form1->Timer1Timer(Form1->Timer1);
    ClickAtPointer();
    ASSERT_FALSE(Form1->ToggleBox1->Checked()) << "the click did not release the toggle";
    for (int tick = 0; tick < 2; ++tick) Form1->Timer1Timer(Form1->Timer1);
    PointerTo(toggle, 200);
    Form1->Timer1Timer(Form1->Timer1);
    ChangeTheme();
    Form1->Timer1Timer(Form1->Timer1);
    ResizeAreaTo(500, 300);
    PumpFor(std::chrono::milliseconds(300));  // the exposure of the area's new part
    Form1->Timer1Timer(Form1->Timer1);
    Form1->FormDestroy(Form1);
    calls = recorder.Calls();
  }
  const std::vector<std::string> frames = Portable(calls);
  ASSERT_GT(frames.size(), 100u);
  ours.insert(ours.end(), frames.begin(), frames.end());
  if (const char* out = std::getenv("TEXSCENE_GL_CALLS_OUT")) {
    std::ofstream file(out);
    for (const std::string& line : ours) file << line << "\n";
    ASSERT_TRUE(file.flush()) << out;
    return;
  }
  const std::string other = build_tree::OtherBackEndTree();
  if (other.empty()) {
    GTEST_SKIP() << "no build tree of the other toolkit back end to compare with (configure with "
                    "-DTEXSCENE_OTHER_BACK_END_TREE=DIR; ./test does so for its GTK 3 tree)";
  }
  const std::string program = other + "/tests/scene_calls_test";
  ASSERT_TRUE(fs::exists(program)) << program << " is not built";
  harness::TempDir work;
  const std::string out = work.Path("calls.txt"), log = work.Path("log.txt");
  const std::string command = "TEXSCENE_GL_CALLS_OUT='" + out + "' '" + program +
                              "' --gtest_filter=SceneCallsTest.SameCallsOnBothToolkitBackEnds >'" + log +
                              "' 2>&1";
  const int status = std::system(command.c_str());
  std::ifstream logFile(log);
  ASSERT_EQ(status, 0) << command << ":\n" << std::string(std::istreambuf_iterator<char>(logFile), {});
  std::ifstream theirsFile(out);
  std::vector<std::string> theirs;
  for (std::string line; std::getline(theirsFile, line);) theirs.push_back(line);
  ASSERT_FALSE(theirs.empty()) << program << " recorded nothing";
  const auto [mine, its] = std::mismatch(ours.begin(), ours.end(), theirs.begin(), theirs.end());
  EXPECT_TRUE(mine == ours.end() && its == theirs.end())
      << "the calls differ from " << program << "'s at call " << (mine - ours.begin()) << ": "
      << (mine != ours.end() ? *mine : "(none)") << " here, " << (its != theirs.end() ? *its : "(none)")
      << " there (" << ours.size() << " calls here, " << theirs.size() << " there)";
}

}  // namespace
