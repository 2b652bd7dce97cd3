// The floor: the least a program can do to show texscene's first frame, for the start-up and memory
// benchmarks. Plain Xlib + GLX (libGL linked) + gdk-pixbuf, no toolkit: it opens a top-level window
// "Form1" (348 × 354, _NET_WM_PID set) with a 348 × 328 GL child window in the same GLX visual as
// texscene (chosen by the same function: double-buffered RGB 8/8/8, no alpha, depth 24, no stencil
// wherever the screen has it), decodes Wald.jpg, baum.png and
// the project1.ico image texscene shows (the one nearest 128 × 128) from the current directory,
// uploads them as RGB(A) straight from the decoder's rows with mipmaps, and presents the same 38-quad
// scene as soon as the window is exposed; then on texscene's timer grid (40 ms from the first frame,
// missed frames dropped: TickSchedule) until WM_DELETE_WINDOW, so that it can be measured exactly like
// texscene from outside (bench/measure.cpp through harness/driver).
//
// Usage: texscene_floor [--first-frame-delay-ms N] [--renderer]
//   N > 0: the first frame waits until N ms after the uploads ended, as a program whose frames come
//   only from an N ms timer started at the end of its set-up must (texscene: 40).
//   --renderer: prints the GL renderer's name and exits.
#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/icon_file.h"
#include "platform/framebuffer_choice.h"
#include "platform/glx/framebuffer_configs.h"
#include "platform/gtk/tick_schedule.h"

using namespace formats;   // the icon directory reader
using namespace platform;  // the tick grid
using namespace platform::glx;  // reading the screen's framebuffer configurations

namespace {

using Clock = std::chrono::steady_clock;
using GenerateMipmapProc = void (*)(GLenum);

constexpr int kWidth = 348;
constexpr int kHeight = 354;
constexpr int kToolbarHeight = 26;
constexpr std::int64_t kFrameIntervalUs = 40'000;

std::int64_t MonotonicUs(Clock::time_point time) {
  return std::chrono::duration_cast<std::chrono::microseconds>(time.time_since_epoch()).count();
}

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "texscene_floor: %s\n", message.c_str());
  std::exit(1);
}

// --- Decoding, as plain as gdk-pixbuf allows ----------------------------------------------------------

GdkPixbuf* DecodeWith(const char* format, const uint8_t* bytes, std::size_t size) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(format, nullptr);
  if (loader == nullptr) Fail(std::string("no ") + format + " decoder");
  GError* error = nullptr;
  const bool ok = gdk_pixbuf_loader_write(loader, bytes, size, &error) && gdk_pixbuf_loader_close(loader, &error);
  if (!ok) {
    gdk_pixbuf_loader_close(loader, nullptr);
    Fail(std::string("cannot decode: ") + (error != nullptr ? error->message : "?"));
  }
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
  g_object_ref(pixbuf);
  g_object_unref(loader);
  return pixbuf;
}

GdkPixbuf* DecodeFile(const char* name) {
  GError* error = nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(name, &error);
  if (pixbuf == nullptr) Fail(std::string(name) + ": " + (error != nullptr ? error->message : "?"));
  return pixbuf;
}

// The image texscene shows from an icon file: the entry nearest 128 × 128 (gdk-pixbuf's own icon
// decoder takes the largest, and cannot decode PNG entries).
GdkPixbuf* DecodeIcon(const char* name, int screenDepth) {
  std::ifstream file(name, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (bytes.empty()) Fail(std::string(name) + ": cannot read");
  try {
    const IconDirectory directory = ParseIconDirectory(bytes.data(), bytes.size());
    const IconEntry& entry = directory.entries[ChooseIconEntry(directory.entries, screenDepth)];
    if (entry.isPng) return DecodeWith("png", EntryBytes(bytes.data(), entry), entry.size);
    const std::vector<uint8_t> icon = SingleImageIcon(bytes.data(), bytes.size(), entry);
    return DecodeWith("ico", icon.data(), icon.size());
  } catch (const IconFormatError& error) {
    Fail(std::string(name) + ": " + error.what());
  }
}

// Uploads the decoder's rows as they are (gdk-pixbuf rows are 4-byte aligned, GL's default unpack
// alignment), generates mipmaps, and releases the pixbuf.
GLuint Upload(GdkPixbuf* pixbuf, GenerateMipmapProc generateMipmap) {
  const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf) != FALSE;
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, gdk_pixbuf_get_rowstride(pixbuf) / channels == width
                                          ? 0
                                          : gdk_pixbuf_get_rowstride(pixbuf) / channels);
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexImage2D(GL_TEXTURE_2D, 0, alpha ? GL_RGBA8 : GL_RGB8, width, gdk_pixbuf_get_height(pixbuf), 0,
               alpha ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE, gdk_pixbuf_read_pixels(pixbuf));
  generateMipmap(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, 0);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  g_object_unref(pixbuf);
  return name;
}

// --- The scene, as texscene draws it ----------------------------------------------------------------

void Quad(GLuint texture, float s, float z) {
  glBindTexture(GL_TEXTURE_2D, texture);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex3f(-s, -s, z);
  glTexCoord2f(1, 0);
  glVertex3f(-s, s, z);
  glTexCoord2f(1, 1);
  glVertex3f(s, s, z);
  glTexCoord2f(0, 1);
  glVertex3f(s, -s, z);
  glEnd();
}

void DrawFrame(GLuint background, GLuint icon, GLuint tree, float angle) {
  glClearColor(0.8f, 0.5f, 0.3f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glEnable(GL_TEXTURE_2D);
  Quad(background, 1.0f, 0.99f);
  for (int x = 0; x <= 5; ++x) {
    for (int y = 0; y <= 5; ++y) {
      glPushMatrix();
      glTranslatef(static_cast<float>(x * 0.2 - 0.5), static_cast<float>(y * 0.2 - 0.5), 0);
      glRotatef(angle, 0, 0, 1);
      Quad(icon, 0.08f, 0.0f);
      glPopMatrix();
    }
  }
  glPushMatrix();
  glTranslatef(-0.2f, 0, 0);
  glRotatef(-90, 0, 0, 1);
  Quad(tree, 0.5f, -0.1f);
  glPopMatrix();
}

// --- Window and context -------------------------------------------------------------------------------

// The framebuffer texscene's OpenGL control takes: the same configurations, the same choice.
GLXFBConfig ChooseConfig(Display* display) {
  const FramebufferConfigList configs = ReadFramebufferConfigs(
      display, DefaultScreen(display), GLXConfigQueries{&glXGetFBConfigs, &glXGetFBConfigAttrib}, true);
  const std::vector<std::size_t> order = RankFramebufferConfigs(configs.configs);
  if (order.empty()) Fail("no double-buffered TrueColor RGBA framebuffer with a depth buffer");
  return configs.handles[order.front()];
}

}  // namespace

int main(int argc, char** argv) {
  int firstFrameDelayMs = 0;
  bool printRenderer = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--renderer") == 0) {
      printRenderer = true;
    } else if (std::strcmp(argv[i], "--first-frame-delay-ms") == 0 && i + 1 < argc) {
      firstFrameDelayMs = std::atoi(argv[++i]);
    } else {
      Fail(std::string("unknown argument ") + argv[i]);
    }
  }

  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) Fail("cannot open display");
  const Window root = DefaultRootWindow(display);
  const GLXFBConfig config = ChooseConfig(display);
  XVisualInfo* visual = glXGetVisualFromFBConfig(display, config);

  // The top-level in the default visual, like a toolkit's; the GL area a child in the GL visual, with
  // no background, so that only GL ever draws into it.
  const Window top = XCreateSimpleWindow(display, root, 259, 80, kWidth, kHeight, 0, 0,
                                         WhitePixel(display, DefaultScreen(display)));
  XStoreName(display, top, "Form1");
  const long pid = getpid();
  XChangeProperty(display, top, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(display, top, &deleteWindow, 1);
  XSetWindowAttributes attributes{};
  attributes.colormap = XCreateColormap(display, root, visual->visual, AllocNone);
  attributes.background_pixmap = None;
  attributes.border_pixel = 0;
  attributes.event_mask = ExposureMask;
  const Window area =
      XCreateWindow(display, top, 0, kToolbarHeight, kWidth, kHeight - kToolbarHeight, 0, visual->depth,
                    InputOutput, visual->visual, CWColormap | CWBackPixmap | CWBorderPixel | CWEventMask,
                    &attributes);
  const int screenDepth = DefaultDepth(display, DefaultScreen(display));
  XFree(visual);

  GLXContext context = glXCreateNewContext(display, config, GLX_RGBA_TYPE, nullptr, True);
  if (context == nullptr) Fail("cannot create a GL context");
  glXMakeCurrent(display, area, context);
  if (printRenderer) {
    std::printf("%s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    return 0;
  }
  auto generateMipmap = reinterpret_cast<GenerateMipmapProc>(
      glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glGenerateMipmap")));
  if (generateMipmap == nullptr) Fail("no glGenerateMipmap");

  // The same order as texscene: tree, icon, background.
  const GLuint tree = Upload(DecodeFile("baum.png"), generateMipmap);
  const GLuint icon = Upload(DecodeIcon("project1.ico", screenDepth), generateMipmap);
  const GLuint background = Upload(DecodeFile("Wald.jpg"), generateMipmap);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glViewport(0, 0, kWidth, kHeight - kToolbarHeight);

  XMapWindow(display, area);
  XMapWindow(display, top);
  XFlush(display);

  std::int64_t nextFrame = MonotonicUs(Clock::now()) + std::int64_t{firstFrameDelayMs} * 1000;
  std::optional<TickSchedule> grid;  // from the first frame on
  bool exposed = false;
  float angle = 0;
  for (;;) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == Expose && event.xexpose.window == area) exposed = true;
      if (event.type == ClientMessage && static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow) {
        glDeleteTextures(1, &background);
        glDeleteTextures(1, &tree);
        glDeleteTextures(1, &icon);
        glXMakeCurrent(display, None, nullptr);
        glXDestroyContext(display, context);
        XDestroyWindow(display, top);
        XCloseDisplay(display);
        return 0;
      }
    }
    const std::int64_t now = MonotonicUs(Clock::now());
    if (exposed && now >= nextFrame) {
      if (!grid) grid.emplace(now - kFrameIntervalUs, kFrameIntervalUs);  // this frame is the first on it
      grid->Began(now);
      angle = angle >= 360.0f ? 1.0f : angle + 1.0f;
      DrawFrame(background, icon, tree, angle);
      glXSwapBuffers(display, area);
      grid->Ended(MonotonicUs(Clock::now()));
      nextFrame = grid->Due();
      continue;
    }
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    // To the microsecond, as texscene's timer wakes: whole milliseconds would make frames late by up to one.
    const std::int64_t wait = nextFrame - now;
    const timespec timeout{static_cast<time_t>(wait / 1'000'000), static_cast<long>(wait % 1'000'000 * 1000)};
    ppoll(&connection, 1, exposed ? &timeout : nullptr, nullptr);
  }
}
