// A window like texscene's for the measuring tools' tests: the top-level "Form1" (348 x 354 at 259,80,
// _NET_WM_PID set) with a child window where the GL area would be (348 x 328 at 0,26), into which it
// draws every 40 ms as its argument says, with the core protocol instead of GL:
//   whole    fills the whole area: a whole frame
//   part     fills its top left 91 x 1 only, as a frame drawn at the size of an area not yet shown
//   across   fills the whole top-level window, children included, as its exposure at the map does
// It ends with status 0 after 2 s, or at once on WM_DELETE_WINDOW.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

enum class Drawing { Whole, Part, Across };

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc == 2 ? argv[1] : "";
  Drawing drawing;
  if (mode == "whole") {
    drawing = Drawing::Whole;
  } else if (mode == "part") {
    drawing = Drawing::Part;
  } else if (mode == "across") {
    drawing = Drawing::Across;
  } else {
    std::fprintf(stderr, "usage: frame_drawer whole|part|across\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "frame_drawer: cannot open the display\n");
    return 1;
  }
  const int screen = DefaultScreen(display);
  const Window top = XCreateSimpleWindow(display, RootWindow(display, screen), 259, 80, 348, 354, 0,
                                         BlackPixel(display, screen), WhitePixel(display, screen));
  XSetWindowAttributes none{};
  none.background_pixmap = None;
  const Window area = XCreateWindow(display, top, 0, 26, 348, 328, 0, CopyFromParent, InputOutput,
                                    CopyFromParent, CWBackPixmap, &none);
  XStoreName(display, top, "Form1");
  const unsigned long pid = static_cast<unsigned long>(getpid());
  XChangeProperty(display, top, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(display, top, &deleteWindow, 1);
  XMapWindow(display, area);
  XMapWindow(display, top);

  XGCValues values{};
  values.foreground = BlackPixel(display, screen);
  values.subwindow_mode = IncludeInferiors;
  const GC gc = XCreateGC(display, top, GCForeground | GCSubwindowMode, &values);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (std::chrono::steady_clock::now() < end) {
    if (drawing == Drawing::Whole) XFillRectangle(display, area, gc, 0, 0, 348, 328);
    if (drawing == Drawing::Part) XFillRectangle(display, area, gc, 0, 0, 91, 1);
    if (drawing == Drawing::Across) XFillRectangle(display, top, gc, 0, 0, 348, 354);
    XFlush(display);
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    poll(&connection, 1, 40);
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == ClientMessage && static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow) {
        XCloseDisplay(display);
        return 0;
      }
    }
  }
  XCloseDisplay(display);
  return 0;
}
