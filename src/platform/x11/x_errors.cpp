// Unexpected X errors after start-up. GDK prints a long report and exits for an error outside every
// error trap region, so one region of our own stays open below all others from start-up on. Xlib tells
// us of every error as it converts it (before any handler sees it), and the main loop then looks at that
// region. NOTE: not an error handler of our own: GTK 3 puts its own back at every trap it opens.
#include "platform/x11/x_errors.h"

#include <X11/Xlib.h>
#include <X11/Xlibint.h>
// NOTE: Xlibint.h defines min and max as macros, which break the standard library's min() and max()
// members in any header that comes after it (a unity build's next file, clang's <string>).
#undef min
#undef max
#include <gdk/gdkx.h>
#include <unistd.h>

#include <cstdio>

#include "platform/x11/x_error_text.h"

namespace platform {
namespace {

using ErrorConversion = Bool (*)(Display*, XErrorEvent*, xError*);

// The watch over X errors: set once by WatchXErrors, for the rest of the process.
struct Watch {
  Display* display = nullptr;
  XErrorTrapRegion trap{};  // the toolkit's, whose bottom region is ours
  // Xlib's conversions of each error code before ours (0 is no error code).
  ErrorConversion previousConversion[256] = {};
  bool checkPending = false;  // a look at our region is queued on the main loop
};
Watch watch;

// _exit: the window is gone or unusable, and the GL driver's exit-time code would only meet more errors.
[[noreturn]] void Report(const char* text) {
  std::fprintf(stderr, "texscene: X11: %s\n", text);
  std::fflush(nullptr);
  _exit(1);
}

constexpr char kDestroyedWindow[] = "the window was destroyed by another X client";

// A DestroyNotify for a window of ours that GDK did not destroy itself (its own windows are marked
// destroyed before the request goes out; foreign windows are not ours to mind).
bool DestroyedBehindOurBack(const XEvent& event) {
  if (event.type != DestroyNotify) return false;
  GdkWindow* window = gdk_x11_window_lookup_for_display(gdk_x11_lookup_xdisplay(event.xdestroywindow.display),
                                                        event.xdestroywindow.window);
  return window != nullptr && !gdk_window_is_destroyed(window) &&
         gdk_window_get_window_type(window) != GDK_WINDOW_FOREIGN &&
         gdk_window_get_window_type(window) != GDK_WINDOW_ROOT;
}

// Before GDK sees the event (it would print a warning and carry on without the window).
GdkFilterReturn OnEvent(GdkXEvent* native, GdkEvent*, gpointer) {
  if (DestroyedBehindOurBack(*static_cast<XEvent*>(native))) Report(kDestroyedWindow);
  return GDK_FILTER_CONTINUE;
}

// Looks through the events Xlib has queued without taking any: the errors that a destroyed window
// causes come in after its DestroyNotify, which may still wait in the queue.
Bool NoteDestroyedWindow(Display*, XEvent* event, XPointer found) {
  if (DestroyedBehindOurBack(*event)) *reinterpret_cast<bool*>(found) = true;
  return False;
}

[[noreturn]] void ReportXError(int code) {
  bool destroyed = false;
  XEvent unused;
  XCheckIfEvent(watch.display, &unused, &NoteDestroyedWindow, reinterpret_cast<XPointer>(&destroyed));
  if (destroyed) Report(kDestroyedWindow);
  Report(XErrorText(watch.display, code).c_str());
}

// Ends the program when an error has landed in our own region, else opens a fresh one. Only where no
// other region is open: from the main loop, or after it has ended.
void CheckOwnRegion() {
  const int code = watch.trap.pop();
  if (code != 0) ReportXError(code);
  watch.trap.push();
}

Bool OnErrorConverted(Display* display, XErrorEvent* event, xError* wire) {
  if (!watch.checkPending) {
    watch.checkPending = true;
    const auto checkOnce = [](gpointer) -> gboolean {
      watch.checkPending = false;
      CheckOwnRegion();
      return G_SOURCE_REMOVE;
    };
    g_idle_add_full(G_PRIORITY_HIGH, checkOnce, nullptr, nullptr);
  }
  const ErrorConversion previous = watch.previousConversion[event->error_code];
  return previous != nullptr ? previous(display, event, wire) : True;
}

}  // namespace

void WatchXErrors(XErrorTrapRegion trap) {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return;
  watch.display = GDK_DISPLAY_XDISPLAY(display);
  watch.trap = trap;
  watch.trap.push();
  for (int code = 1; code < 256; ++code)
    watch.previousConversion[code] = XESetWireToError(watch.display, code, &OnErrorConverted);
  gdk_window_add_filter(nullptr, &OnEvent, nullptr);
}

void CheckXErrors() {
  if (watch.display == nullptr) return;
  XSync(watch.display, False);
  CheckOwnRegion();
}

}  // namespace platform
