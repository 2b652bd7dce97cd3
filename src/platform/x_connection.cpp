// The lost-connection path. Xlib calls the I/O error handler when a request or a read finds the
// connection broken, and ends the process if the handler returns. Mesa's GLX talks to the server through
// XCB as well, and some of its calls take a failed reply as valid and fault: a fault while the
// connection's socket shows its peer gone is reported as the lost connection; any other fault keeps
// its default action.
//
// X errors. GDK 2's own handler records an error for the innermost gdk_error_trap_push() region and,
// outside every region, prints a long report and calls exit(1); whether a region is open is private to
// GDK. So one region of our own stays open from start-up on, below all others: GDK's handler then never
// ends the process, regions opened by GTK, GDK and our own code keep their handling (they nest above
// ours and restore its code when they close), and an error outside all of them lands in ours. Our
// handler chains to GDK's and asks the main loop to look at our region; the main loop never runs inside
// a region, so there our region is the innermost one: an error recorded in it ends the program with
// one line. The GL driver, which installs a handler of its own around the requests it expects to fail,
// puts ours back afterwards.
#include "platform/x_connection.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>

namespace {

constexpr char kMessage[] = "texscene: X11: lost the connection to the X server\n";

Display* watchedDisplay = nullptr;
XErrorHandler gdkErrorHandler = nullptr;  // GDK's, which records errors for its trap regions
bool checkPending = false;

int connectionFd = -1;  // the display's socket
struct sigaction previousSegv {};
struct sigaction previousBus {};

[[noreturn]] void ReportLostConnection() {
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
  _exit(1);
}

int OnIOError(Display*) {
  ReportLostConnection();
}

// Async-signal-safe: poll, write and sigaction only.
void OnFault(int signal) {
  pollfd socket{connectionFd, POLLIN, 0};
  if (connectionFd >= 0 && poll(&socket, 1, 0) == 1 && (socket.revents & (POLLHUP | POLLERR)) != 0) {
    ReportLostConnection();
  }
  // Not ours to explain: the handler from before us (the default action, or a sanitizer's) is put back,
  // and the faulting instruction runs again under it.
  sigaction(signal, signal == SIGSEGV ? &previousSegv : &previousBus, nullptr);
}

[[noreturn]] void Report(const char* text) {
  std::fprintf(stderr, "texscene: X11: %s\n", text);
  std::fflush(nullptr);
  // As for the lost connection: the window is gone or unusable, and exit-time code of the GL driver
  // would only run into more errors.
  _exit(1);
}

constexpr char kDestroyedWindow[] = "the window was destroyed by another X client";

// A DestroyNotify for a window of ours that GDK did not destroy itself (its own windows are marked
// destroyed before the request goes out; foreign windows are not ours to mind).
bool DestroyedBehindOurBack(const XEvent& event) {
  if (event.type != DestroyNotify) return false;
  GdkWindow* window = gdk_window_lookup_for_display(gdk_x11_lookup_xdisplay(event.xdestroywindow.display),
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
  XCheckIfEvent(watchedDisplay, &unused, &NoteDestroyedWindow, reinterpret_cast<XPointer>(&destroyed));
  if (destroyed) Report(kDestroyedWindow);
  char text[256] = "";
  XGetErrorText(watchedDisplay, code, text, sizeof text);
  Report(text);
}

// Ends the program when an error has landed in our own region; opens a fresh one otherwise. Only where
// no other region is open: from the main loop, or after it has ended.
void CheckOwnRegion() {
  const int code = gdk_error_trap_pop();
  if (code != 0) ReportXError(code);
  gdk_error_trap_push();
}

gboolean CheckOwnRegionOnce(gpointer) {
  checkPending = false;
  CheckOwnRegion();
  return G_SOURCE_REMOVE;
}

int OnXError(Display* display, XErrorEvent* event) {
  const int result = gdkErrorHandler != nullptr ? gdkErrorHandler(display, event) : 0;
  if (!checkPending) {
    checkPending = true;
    g_idle_add_full(G_PRIORITY_HIGH, &CheckOwnRegionOnce, nullptr, nullptr);
  }
  return result;
}

}  // namespace

void WatchXConnection() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return;
  watchedDisplay = GDK_DISPLAY_XDISPLAY(display);
  connectionFd = ConnectionNumber(watchedDisplay);
  XSetIOErrorHandler(&OnIOError);
  gdk_error_trap_push();
  gdkErrorHandler = XSetErrorHandler(&OnXError);
  gdk_window_add_filter(nullptr, &OnEvent, nullptr);
  struct sigaction action {};
  action.sa_handler = &OnFault;
  action.sa_flags = SA_NODEFER;
  sigemptyset(&action.sa_mask);
  sigaction(SIGSEGV, &action, &previousSegv);
  sigaction(SIGBUS, &action, &previousBus);
}

void CheckXErrors() {
  if (watchedDisplay == nullptr) return;
  XSync(watchedDisplay, False);
  CheckOwnRegion();
}
