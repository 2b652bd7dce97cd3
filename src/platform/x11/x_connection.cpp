// The lost connection. Xlib calls the I/O error handler when it finds the connection broken. Mesa's GLX
// also talks through XCB, and some of its calls take a failed reply as valid and fault: a fault while
// the socket shows its peer gone is reported as the lost connection; any other goes to the handler from
// before.
#include "platform/x11/x_connection.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr char kMessage[] = "texscene: X11: lost the connection to the X server\n";

// What the signal handler reads: set once by WatchXConnection, for the rest of the process.
struct Guard {
  int connectionFd = -1;             // the display's socket
  struct sigaction previousSegv {};  // the handlers from before ours, put back for faults not ours
  struct sigaction previousBus {};
};
Guard guard;

[[noreturn]] void ReportLostConnection() {
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
  _exit(1);
}

int OnIOError(Display*) {
  ReportLostConnection();
}

// Async-signal-safe: poll, write, sigaction and raise only.
void OnFault(int signal, siginfo_t* info, void*) {
  pollfd socket{guard.connectionFd, POLLIN, 0};
  if (guard.connectionFd >= 0 && poll(&socket, 1, 0) == 1 && (socket.revents & (POLLHUP | POLLERR)) != 0) {
    ReportLostConnection();
  }
  // Not ours to explain: the handler from before us (the fatal signals' line, the default action or a
  // sanitizer's) is put back, and the faulting instruction runs again under it; a signal sent by a process
  // is sent to it again.
  sigaction(signal, signal == SIGSEGV ? &guard.previousSegv : &guard.previousBus, nullptr);
  if (info == nullptr || info->si_code <= 0) raise(signal);
}

}  // namespace

void WatchXConnection() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return;
  guard.connectionFd = ConnectionNumber(GDK_DISPLAY_XDISPLAY(display));
  XSetIOErrorHandler(&OnIOError);
  struct sigaction action {};
  action.sa_sigaction = &OnFault;
  action.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  sigaction(SIGSEGV, &action, &guard.previousSegv);
  sigaction(SIGBUS, &action, &guard.previousBus);
}

}  // namespace platform
