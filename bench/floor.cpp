// The bare floor: the least a program can do to show texscene's first frame, with no toolkit at all
// (each back end's own floor, with its GTK, is bench/floor_gtk.cpp). Plain Xlib + GLX (libGL linked) +
// gdk-pixbuf: it opens a top-level window "Form1" (348 × 354, _NET_WM_PID set) with a 348 × 328 GL
// child window in the same GLX visual as texscene, decodes and uploads the pictures as every floor
// does (floor_scene.h), and presents the same 38-quad scene as soon as the window is exposed; then on
// texscene's timer grid (40 ms from the first frame, missed frames dropped: TickSchedule) until
// WM_DELETE_WINDOW, so that it can be measured exactly like texscene from outside (bench/measure.cpp
// through harness/driver).
//
// Usage: texscene_floor [--first-frame-delay-ms N] [--renderer]
//   N > 0: the first frame waits until N ms after the uploads ended, as a program whose frames come
//   only from an N ms timer started at the end of its set-up must (texscene: 40).
//   --renderer: prints the GL renderer's name and exits.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "floor_scene.h"
#include "platform/gtk/tick_schedule.h"

using namespace floor_scene;
using platform::TickSchedule;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kToolbarHeight = 26;

std::int64_t MonotonicUs(Clock::time_point time) {
  return std::chrono::duration_cast<std::chrono::microseconds>(time.time_since_epoch()).count();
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
  const GLXFBConfig config = ChooseConfig(display, DefaultScreen(display));
  XVisualInfo* visual = glXGetVisualFromFBConfig(display, config);

  // The top-level in the default visual, like a toolkit's; the GL area a child in the GL visual, with
  // no background, so that only GL ever draws into it.
  const Window top = XCreateSimpleWindow(display, root, kLeft, kTop, kWidth, kHeight, 0, 0,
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
  const Textures textures = LoadScene(screenDepth);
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
        ReleaseScene(textures);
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
      angle = NextAngle(angle);
      DrawFrame(textures, angle);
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
