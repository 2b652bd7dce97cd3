// The program driver: see program_driver.h. X specifics: no window manager is assumed, so the
// program's top-level window is a direct child of the root window; the GL area is the largest child
// window of the top-level (the toolbar has no X window of its own, or a smaller one). A frame counts as
// drawn when the X server reports damage to the GL area (XDamage): GL presents its frames by writing
// into that window, and nothing else draws there (the area has no background to clear).
#include "program_driver.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "process.h"

namespace driver {
namespace {

using Clock = std::chrono::steady_clock;

// The driver's own connections, so that a server that dies does not end the test process with them:
// Xlib's I/O error handler is process-wide, the exit handler that follows it is per connection (and
// marks the connection lost, State::connectionLost). Anyone else's connection still gets the handler
// that was there before (GTK's, or Xlib's own, which ends the process).
std::set<::Display*>& OwnConnections() {
  static std::set<::Display*> connections;
  return connections;
}
XIOErrorHandler previousIOErrorHandler = nullptr;

int OnIOError(::Display* display) {
  if (OwnConnections().contains(display)) return 0;
  return previousIOErrorHandler != nullptr ? previousIOErrorHandler(display) : 0;
}

void OnConnectionLost(::Display*, void* lost) {
  *static_cast<bool*>(lost) = true;
}

// Collects X errors instead of letting Xlib's default handler end the process. Scoped: the handler
// that was installed before (GTK's, in a process that has one) is put back afterwards.
class XErrorTrap {
 public:
  explicit XErrorTrap(::Display* display) : display_(display) {
    XSync(display_, False);
    lastError = 0;
    previous_ = XSetErrorHandler(&Record);
  }
  ~XErrorTrap() {
    XSync(display_, False);
    XSetErrorHandler(previous_);
  }
  XErrorTrap(const XErrorTrap&) = delete;
  XErrorTrap& operator=(const XErrorTrap&) = delete;
  // The first error since the trap was set (0: none), after all requests have been answered.
  int Error() {
    XSync(display_, False);
    return lastError;
  }

 private:
  static int Record(::Display*, XErrorEvent* event) {
    if (lastError == 0) lastError = event->error_code;
    return 0;
  }
  static inline int lastError = 0;
  ::Display* display_;
  int (*previous_)(::Display*, XErrorEvent*);
};

int ShiftOf(unsigned long mask) {
  int shift = 0;
  while (mask != 0 && (mask & 1) == 0) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

uint8_t Channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  const unsigned long value = (pixel & mask) >> ShiftOf(mask);
  const unsigned long maximum = mask >> ShiftOf(mask);
  return static_cast<uint8_t>((value * 255 + maximum / 2) / maximum);
}

std::string Milli(Milliseconds timeout) {
  return std::to_string(timeout.count()) + " ms";
}

}  // namespace

Milliseconds Scaled(Milliseconds timeout) {
  static const double scale = [] {
    const char* text = std::getenv("TEXSCENE_TIMEOUT_SCALE");
    if (text == nullptr || *text == '\0') return 1.0;
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (*end != '\0' || !(value >= 1) || value > 1000)
      throw DriverError(std::string("TEXSCENE_TIMEOUT_SCALE is \"") + text + "\": a number from 1 to 1000");
    return value;
  }();
  return Milliseconds(static_cast<Milliseconds::rep>(static_cast<double>(timeout.count()) * scale));
}

// --- ProgramDriver -----------------------------------------------------------------------------------

struct ProgramDriver::State {
  LaunchOptions options;
  pid_t pid = -1;
  int stdoutFd = -1;
  int stderrFd = -1;
  std::optional<ExitStatus> status;

  bool adopted = false;          // through a launcher: `pid` is now the program's, no longer the launcher's
  pid_t windowPid = -1;          // through a launcher: _NET_WM_PID of the window found
  ::Display* display = nullptr;  // our own connection to the program's display; null without one
  bool connectionLost = false;   // the server went away under it (it died)
  ::Window root = 0;
  ::Window window = 0;  // the program's top-level window, once found
  ::Window area = 0;    // its GL area
  Damage damage = 0;    // damage tracking of the GL area
  int damageEventBase = 0;
  bool frameDrawn = false;
  int topLevelsMapped = 0;
  Atom wmProtocols = 0;
  Atom wmDeleteWindow = 0;
  Atom netWmPid = 0;
  Atom netWmState = 0;

  // Frames timed from outside (options.timeFrames).
  Damage screenDamage = 0;    // the root window's, raw rectangles
  Clock::time_point spawned;  // right before the spawn
  Clock::time_point mapped;   // the top-level window's map
  Clock::time_point firstFrame;
  Clock::time_point lastDrawing;
  Geometry timedArea;  // the GL area in root coordinates, once the window is mapped
  int framesTimed = 0;
  Region burst = nullptr;   // what the drawing since lastDrawing has covered of the area
  bool burstWhole = false;  // and whether it covered all of it (then it was counted)
  int partialDrawings = 0;  // bursts inside the area that never covered it whole

  ~State();
  void OpenDisplay();
  ::Display* RequireDisplay() const;
  void ThrowIfConnectionLost() const;
  void PumpEvents();
  void OnTopLevelMapped(::Window candidate);
  void OnScreenDrawn(const XRectangle& drawn);
  bool Running();
  // Through a launcher: takes the process that mapped the window as the program, once the launcher
  // has ended (then the program is our child).
  void Adopt(Milliseconds timeout);
  // Waits until `done` holds; throws when the time is up or the program ends first.
  void WaitUntil(const std::function<bool()>& done, Milliseconds timeout, const std::string& what);
  ::Window FindTopLevel() { return FindTopLevelTitled(options.windowTitle); }
  ::Window FindTopLevelTitled(const std::string& title);
  bool OursAndTitled(::Window candidate, const std::string& title);
  std::vector<std::string> AtomListProperty(::Window target, Atom property);
  void SendDeleteWindow(::Window target);
  ::Window FindGLArea(::Window topLevel);
  std::optional<Geometry> GeometryOf(::Window target) const;
  Image Capture(::Window target) const;
  // The attributes of `target`; throws, naming `what` was to be read, when the window is gone.
  XWindowAttributes AttributesOf(::Window target, const char* what) const;
};

ProgramDriver::State::~State() {
  if (pid > 0 && !status) {
    kill(pid, SIGKILL);
    status = process::Reap(pid, Milliseconds(10000));
  }
  if (display != nullptr) {
    if (!connectionLost) {
      XErrorTrap trap(display);
      if (damage != 0) XDamageDestroy(display, damage);
      if (screenDamage != 0) XDamageDestroy(display, screenDamage);
    }
    XCloseDisplay(display);
    OwnConnections().erase(display);
  }
  if (burst != nullptr) XDestroyRegion(burst);
  if (stdoutFd >= 0) close(stdoutFd);
  if (stderrFd >= 0) close(stderrFd);
}

void ProgramDriver::State::OpenDisplay() {
  if (options.display.empty()) return;
  display = XOpenDisplay(options.display.c_str());
  if (display == nullptr) return;  // the program will find out for itself; window calls then throw
  static const XIOErrorHandler installed = previousIOErrorHandler = XSetIOErrorHandler(&OnIOError);
  (void)installed;
  OwnConnections().insert(display);
  XSetIOErrorExitHandler(display, &OnConnectionLost, &connectionLost);
  root = DefaultRootWindow(display);
  wmProtocols = XInternAtom(display, "WM_PROTOCOLS", False);
  wmDeleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
  netWmPid = XInternAtom(display, "_NET_WM_PID", False);
  netWmState = XInternAtom(display, "_NET_WM_STATE", False);
  int damageErrorBase = 0;
  if (!XDamageQueryExtension(display, &damageEventBase, &damageErrorBase)) {
    XCloseDisplay(display);
    display = nullptr;
    throw DriverError("the X server on " + options.display + " has no DAMAGE extension");
  }
  int xtestEvent = 0, xtestError = 0, xtestMajor = 0, xtestMinor = 0;
  if (!XTestQueryExtension(display, &xtestEvent, &xtestError, &xtestMajor, &xtestMinor)) {
    XCloseDisplay(display);
    display = nullptr;
    throw DriverError("the X server on " + options.display + " has no XTEST extension");
  }
  // Seen from before the program starts, so that no top-level window's mapping is missed.
  XSelectInput(display, root, SubstructureNotifyMask);
  if (options.timeFrames) screenDamage = XDamageCreate(display, root, XDamageReportRawRectangles);
  XSync(display, False);
}

::Display* ProgramDriver::State::RequireDisplay() const {
  if (display == nullptr) {
    throw DriverError(options.display.empty() ? "no X display: DISPLAY is not set for the program"
                                              : "cannot open X display " + options.display);
  }
  ThrowIfConnectionLost();
  return display;
}

void ProgramDriver::State::ThrowIfConnectionLost() const {
  if (connectionLost) throw DriverError("lost the connection to the X server on " + options.display);
}

void ProgramDriver::State::PumpEvents() {
  if (display == nullptr || connectionLost) return;
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == MapNotify && event.xmap.event == root) {
      ++topLevelsMapped;
      if (screenDamage != 0 && timedArea.width == 0) OnTopLevelMapped(event.xmap.window);
    } else if (event.type == damageEventBase + XDamageNotify) {
      const auto& notify = reinterpret_cast<const XDamageNotifyEvent&>(event);
      if (notify.damage == damage) frameDrawn = true;
      if (notify.damage == screenDamage && screenDamage != 0) OnScreenDrawn(notify.area);
    }
  }
}

void ProgramDriver::State::OnTopLevelMapped(::Window candidate) {
  if (!OursAndTitled(candidate, options.windowTitle)) return;
  const ::Window glArea = FindGLArea(candidate);
  XErrorTrap trap(display);
  XWindowAttributes attributes{};
  ::Window child = 0;
  int x = 0, y = 0;
  if (glArea == 0 || !XGetWindowAttributes(display, glArea, &attributes) ||
      !XTranslateCoordinates(display, glArea, root, 0, 0, &x, &y, &child)) {
    return;
  }
  mapped = Clock::now();
  if (window == 0) window = candidate;
  timedArea = {x, y, attributes.width, attributes.height};
}

void ProgramDriver::State::OnScreenDrawn(const XRectangle& drawn) {
  if (timedArea.width == 0) return;
  const Geometry& a = timedArea;
  // Drawing that reaches outside the area is not the area's own (the top-level's exposure when it is
  // mapped, another window).
  if (drawn.x < a.x || drawn.y < a.y || drawn.x + drawn.width > a.x + a.width ||
      drawn.y + drawn.height > a.y + a.height) {
    return;
  }
  const auto now = Clock::now();
  if (burst == nullptr || now - lastDrawing > Milliseconds(10)) {
    if (burst != nullptr && !burstWhole) ++partialDrawings;
    if (burst != nullptr) XDestroyRegion(burst);
    burst = XCreateRegion();
    burstWhole = false;
  }
  lastDrawing = now;
  XRectangle part = drawn;
  XUnionRectWithRegion(&part, burst, burst);
  if (burstWhole || XRectInRegion(burst, a.x, a.y, static_cast<unsigned>(a.width),
                                  static_cast<unsigned>(a.height)) != RectangleIn) {
    return;
  }
  burstWhole = true;
  if (framesTimed == 0) firstFrame = now;
  ++framesTimed;
}

bool ProgramDriver::State::Running() {
  if (!status) status = process::Reap(pid, Milliseconds(0));
  // A launcher that has done its part: the program it started is still awaited.
  if (options.throughLauncher && !adopted && status && status->CleanExit()) return true;
  return !status;
}

void ProgramDriver::State::Adopt(Milliseconds timeout) {
  if (!status) status = process::Reap(pid, Scaled(timeout));
  if (!status) throw DriverError("the launcher did not end after the window appeared");
  pid = windowPid;
  status.reset();
  adopted = true;
}

void ProgramDriver::State::WaitUntil(const std::function<bool()>& done, Milliseconds unscaled,
                                     const std::string& what) {
  const Milliseconds timeout = Scaled(unscaled);
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    PumpEvents();
    ThrowIfConnectionLost();
    if (done()) return;
    if (!Running()) {
      std::string message = "the program ended (" + status->Describe() + ") while waiting for " + what;
      const std::string errors = process::ReadAll(stderrFd);
      if (!errors.empty()) message += "; its standard error: " + errors;
      throw DriverError(message);
    }
    const auto left = std::chrono::duration_cast<Milliseconds>(deadline - Clock::now());
    if (left <= Milliseconds(0))
      throw DriverError("timed out after " + Milli(timeout) + " waiting for " + what);
    // Woken by X events at once; conditions that send none (and the program's end) are checked again
    // after a few milliseconds.
    const Milliseconds slice = std::min(left, Milliseconds(10));
    if (display != nullptr) {
      if (XPending(display) == 0) process::WaitReadable(ConnectionNumber(display), slice);
    } else {
      pollfd none{};
      poll(&none, 0, static_cast<int>(slice.count()));
    }
  }
}

bool ProgramDriver::State::OursAndTitled(::Window candidate, const std::string& title) {
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, candidate, &attributes) || attributes.map_state != IsViewable)
    return false;
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, remaining = 0;
  unsigned char* data = nullptr;
  bool ours = false;
  if (XGetWindowProperty(display, candidate, netWmPid, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                         &remaining, &data) == Success &&
      data != nullptr && format == 32 && items == 1) {
    const auto owner = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
    ours = owner == pid || (options.throughLauncher && !adopted);
    if (ours) windowPid = owner;
  }
  if (data != nullptr) XFree(data);
  char* name = nullptr;
  bool titled = false;
  if (ours && XFetchName(display, candidate, &name) && name != nullptr) titled = title == name;
  if (name != nullptr) XFree(name);
  return titled;
}

// The program's top-level windows are children of the root window, or with a reparenting window
// manager (XWayland's) children of its frame windows there.
::Window ProgramDriver::State::FindTopLevelTitled(const std::string& title) {
  XErrorTrap trap(display);  // windows may vanish while we look at them
  const auto children = [this](::Window parent) {
    ::Window rootReturn = 0, parentReturn = 0;
    ::Window* list = nullptr;
    unsigned count = 0;
    std::vector<::Window> result;
    if (XQueryTree(display, parent, &rootReturn, &parentReturn, &list, &count) && list != nullptr) {
      result.assign(list, list + count);
    }
    if (list != nullptr) XFree(list);
    return result;
  };
  for (::Window top : children(root)) {
    if (OursAndTitled(top, title)) return top;
    for (::Window inner : children(top)) {
      if (OursAndTitled(inner, title)) return inner;
    }
  }
  return 0;
}

std::vector<std::string> ProgramDriver::State::AtomListProperty(::Window target, Atom property) {
  std::vector<std::string> names;
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, remaining = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, target, property, 0, 64, False, XA_ATOM, &type, &format, &items, &remaining,
                         &data) == Success &&
      data != nullptr && format == 32) {
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < items; ++i) {
      if (char* name = XGetAtomName(display, atoms[i])) {
        names.emplace_back(name);
        XFree(name);
      }
    }
  }
  if (data != nullptr) XFree(data);
  return names;
}

void ProgramDriver::State::SendDeleteWindow(::Window target) {
  RequireDisplay();
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = target;
  event.xclient.message_type = wmProtocols;
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(wmDeleteWindow);
  event.xclient.data.l[1] = CurrentTime;
  XErrorTrap trap(display);
  XSendEvent(display, target, False, NoEventMask, &event);
  if (trap.Error() != 0) throw DriverError("cannot send WM_DELETE_WINDOW: the window is gone");
}

::Window ProgramDriver::State::FindGLArea(::Window topLevel) {
  XErrorTrap trap(display);
  ::Window rootReturn = 0, parentReturn = 0;
  ::Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, topLevel, &rootReturn, &parentReturn, &children, &count)) return 0;
  ::Window largest = 0;
  long largestArea = -1;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.c_class != InputOutput)
      continue;
    const long area = static_cast<long>(attributes.width) * attributes.height;
    if (area > largestArea) {
      largest = children[i];
      largestArea = area;
    }
  }
  if (children != nullptr) XFree(children);
  return largest;
}

std::optional<Geometry> ProgramDriver::State::GeometryOf(::Window target) const {
  XErrorTrap trap(display);
  ::Window rootReturn = 0;
  int x = 0, y = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  if (!XGetGeometry(display, target, &rootReturn, &x, &y, &width, &height, &border, &depth) ||
      trap.Error() != 0) {
    return std::nullopt;
  }
  return Geometry{x, y, static_cast<int>(width), static_cast<int>(height)};
}

Image ProgramDriver::State::Capture(::Window target) const {
  RequireDisplay();
  const std::optional<Geometry> geometry = GeometryOf(target);
  if (target == 0 || !geometry) throw DriverError("cannot capture: the window is gone");
  XErrorTrap trap(display);
  XImage* image = XGetImage(display, target, 0, 0, static_cast<unsigned>(geometry->width),
                            static_cast<unsigned>(geometry->height), AllPlanes, ZPixmap);
  if (image == nullptr || trap.Error() != 0) {
    if (image != nullptr) XDestroyImage(image);
    throw DriverError("cannot capture the window: XGetImage failed (is it mapped?)");
  }
  Image result{image->width, image->height, {}};
  result.pixels.reserve(static_cast<std::size_t>(image->width) * image->height * 3);
  for (int y = 0; y < image->height; ++y) {
    for (int x = 0; x < image->width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      result.pixels.push_back(Channel(pixel, image->red_mask));
      result.pixels.push_back(Channel(pixel, image->green_mask));
      result.pixels.push_back(Channel(pixel, image->blue_mask));
    }
  }
  XDestroyImage(image);
  return result;
}

ProgramDriver::ProgramDriver(LaunchOptions options) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.options = std::move(options);
  if (s.options.display.empty()) {
    if (auto set = s.options.setEnvironment.find("DISPLAY"); set != s.options.setEnvironment.end()) {
      s.options.display = set->second;
    } else if (const char* ours = std::getenv("DISPLAY");
               ours != nullptr &&
               std::find(s.options.unsetEnvironment.begin(), s.options.unsetEnvironment.end(), "DISPLAY") ==
                   s.options.unsetEnvironment.end()) {
      s.options.display = ours;
    }
  } else {
    s.options.setEnvironment["DISPLAY"] = s.options.display;
  }
  // A cache folder of its own (Mesa keeps its shader cache there), unless the test chooses: the
  // user's is none of a test's business, and a distribution's builder runs with HOME=/nonexistent,
  // where Mesa says on standard error that it cannot make one.
  if (!s.options.setEnvironment.contains("XDG_CACHE_HOME") &&
      std::find(s.options.unsetEnvironment.begin(), s.options.unsetEnvironment.end(), "XDG_CACHE_HOME") ==
          s.options.unsetEnvironment.end()) {
    s.options.setEnvironment["XDG_CACHE_HOME"] = process::ProgramCacheFolder();
  }
  if (s.options.throughLauncher && prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
    throw DriverError(std::string("prctl(PR_SET_CHILD_SUBREAPER): ") + std::strerror(errno));
  }
  s.OpenDisplay();
  s.stdoutFd = process::NewOutputFile("program-stdout");
  s.stderrFd = process::NewOutputFile("program-stderr");
  process::SpawnRequest request;
  request.program = s.options.program;
  request.arguments = s.options.arguments;
  request.workingDirectory = s.options.workingDirectory;
  request.environment = process::MakeEnvironment(s.options.setEnvironment, s.options.unsetEnvironment);
  request.stdoutFd = s.stdoutFd;
  request.stderrFd = s.stderrFd;
  request.closedFds = s.options.closedDescriptors;
  request.blockedSignals = s.options.blockedSignals;
  s.spawned = Clock::now();
  s.pid = process::Spawn(request);
}

ProgramDriver::~ProgramDriver() = default;

pid_t ProgramDriver::Pid() const {
  return state_->pid;
}
std::string ProgramDriver::Stdout() const {
  return process::ReadAll(state_->stdoutFd);
}
std::string ProgramDriver::Stderr() const {
  return process::ReadAll(state_->stderrFd);
}
bool ProgramDriver::Running() {
  return state_->Running();
}

std::optional<ExitStatus> ProgramDriver::WaitForExit(Milliseconds timeout) {
  State& s = *state_;
  const auto deadline = Clock::now() + Scaled(timeout);
  while (s.Running()) {
    s.PumpEvents();
    const auto left = std::chrono::duration_cast<Milliseconds>(deadline - Clock::now());
    if (left <= Milliseconds(0)) return std::nullopt;
    s.status = process::Reap(s.pid, std::min(left, Milliseconds(10)));
  }
  s.PumpEvents();
  return s.status;
}

ExitStatus ProgramDriver::WaitForExitOrKill(Milliseconds timeout) {
  if (std::optional<ExitStatus> status = WaitForExit(timeout)) return *status;
  State& s = *state_;
  kill(s.pid, SIGKILL);
  s.status = process::Reap(s.pid, Milliseconds(10000));
  if (!s.status) throw DriverError("the program did not end even after SIGKILL");
  s.status->timedOut = true;
  return *s.status;
}

Outcome ProgramDriver::CloseAndWait(Milliseconds timeout) {
  RequestClose();
  return WaitForOutcome(timeout);
}

Outcome ProgramDriver::WaitForOutcome(Milliseconds timeout) {
  Outcome outcome;
  outcome.status = WaitForExitOrKill(timeout);
  outcome.output = Stdout();
  outcome.errors = Stderr();
  return outcome;
}

Outcome RunOnce(const LaunchOptions& options, Milliseconds timeout,
                const std::function<void(ProgramDriver&)>& whileShown) {
  ProgramDriver program(options);
  program.WaitForWindow(timeout);
  if (whileShown) whileShown(program);
  return program.CloseAndWait(timeout);
}

ResourceUse ProgramDriver::Resources() const {
  const State& s = *state_;
  const std::string directory = "/proc/" + std::to_string(s.pid);
  std::ifstream statusFile(directory + "/status");
  std::ifstream statFile(directory + "/stat");
  if (s.status || !statusFile || !statFile) throw DriverError("the program is no longer running");
  ResourceUse use;
  for (std::string line; std::getline(statusFile, line);) {
    std::istringstream fields(line);
    std::string key;
    long value = 0;
    fields >> key >> value;
    if (key == "VmRSS:") use.residentKiB = value;
    if (key == "VmHWM:") use.peakResidentKiB = value;
  }
  // Fields after the command name, which is in parentheses and may itself contain spaces.
  std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
  std::istringstream after(stat.substr(stat.rfind(')') + 2));
  std::vector<std::string> fields;
  for (std::string field; after >> field;) fields.push_back(field);
  // Counting from the state (field 3 of stat): utime is field 14, stime field 15.
  if (fields.size() < 13) throw DriverError("cannot read " + directory + "/stat");
  const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
  use.userSeconds = std::stod(fields[11]) / ticks;
  use.systemSeconds = std::stod(fields[12]) / ticks;
  return use;
}

unsigned long ProgramDriver::WaitForWindow(Milliseconds timeout) {
  State& s = *state_;
  s.RequireDisplay();
  const auto start = Clock::now();
  s.WaitUntil(
      [&s] {
        if (s.window == 0) s.window = s.FindTopLevel();
        return s.window != 0;
      },
      timeout,
      "the window \"" + s.options.windowTitle + "\" of process " + std::to_string(s.pid) + " to be mapped");
  if (s.options.throughLauncher && !s.adopted) s.Adopt(timeout);
  s.WaitUntil(
      [&s] {
        s.area = s.FindGLArea(s.window);
        const auto window = s.GeometryOf(s.window);
        const auto area = s.area != 0 ? s.GeometryOf(s.area) : std::nullopt;
        return window && area && area->width == window->width && area->y + area->height == window->height;
      },
      timeout - std::chrono::duration_cast<Milliseconds>(Clock::now() - start),
      "the GL area to fill the window");
  {
    XErrorTrap trap(s.display);
    s.damage = XDamageCreate(s.display, s.area, XDamageReportNonEmpty);
    if (trap.Error() != 0) throw DriverError("cannot watch the GL area for drawing (XDamageCreate failed)");
  }
  WaitForFramesAfterSizeChange(start, timeout);
  // NOTE: an area whose depth differs from its window's (the depth-32 visual on a 16-bit screen) is
  // redirected by the server itself, and that reports damage of its own when the area is mapped: two
  // more frames, so that the frames counted include ones that GL drew.
  XWindowAttributes window{}, area{};
  if (XGetWindowAttributes(s.display, s.window, &window) && XGetWindowAttributes(s.display, s.area, &area) &&
      window.depth != area.depth) {
    WaitForFramesAfterSizeChange(start, timeout);
  }
  return s.window;
}

unsigned long ProgramDriver::Window() const {
  return state_->window;
}
unsigned long ProgramDriver::GLAreaWindow() const {
  return state_->area;
}

Geometry ProgramDriver::WindowGeometry() const {
  state_->RequireDisplay();
  if (auto geometry = state_->GeometryOf(state_->window)) return *geometry;
  throw DriverError("the program's window is gone");
}

bool ProgramDriver::WindowFramed() const {
  const State& s = *state_;
  s.RequireDisplay();
  XErrorTrap trap(s.display);
  ::Window rootReturn = 0, parent = 0;
  ::Window* children = nullptr;
  unsigned count = 0;
  const bool known = XQueryTree(s.display, s.window, &rootReturn, &parent, &children, &count) != 0;
  if (children != nullptr) XFree(children);
  if (!known || trap.Error() != 0) throw DriverError("the program's window is gone");
  return parent != s.root;
}

Geometry ProgramDriver::GLAreaGeometry() const {
  state_->RequireDisplay();
  if (auto geometry = state_->GeometryOf(state_->area)) return *geometry;
  throw DriverError("the program's GL area is gone");
}

void ProgramDriver::WaitForFrame(Milliseconds timeout) {
  State& s = *state_;
  s.RequireDisplay();
  if (s.damage == 0) throw DriverError("WaitForFrame: call WaitForWindow first");
  // Forgets what was reported so far, then empties the damage region, so that the next drawing
  // reports afresh. In this order a drawing that lands between the two is still reported: with the
  // region non-empty the server sends no further notification until it is emptied.
  s.PumpEvents();
  s.frameDrawn = false;
  XDamageSubtract(s.display, s.damage, None, None);
  XSync(s.display, False);
  s.WaitUntil([&s] { return s.frameDrawn; }, timeout, "a frame to be drawn into the GL area");
}

Image ProgramDriver::CaptureWindow() const {
  return state_->Capture(state_->window);
}
Image ProgramDriver::CaptureGLArea() const {
  return state_->Capture(state_->area);
}

void ProgramDriver::ClickAt(int x, int y) {
  State& s = *state_;
  s.RequireDisplay();
  int rootX = 0, rootY = 0;
  ::Window child = 0;
  XErrorTrap trap(s.display);
  if (!XTranslateCoordinates(s.display, s.window, s.root, x, y, &rootX, &rootY, &child) ||
      trap.Error() != 0) {
    throw DriverError("cannot click: the program's window is gone");
  }
  XTestFakeMotionEvent(s.display, DefaultScreen(s.display), rootX, rootY, CurrentTime);
  XTestFakeButtonEvent(s.display, 1, True, CurrentTime);
  XTestFakeButtonEvent(s.display, 1, False, CurrentTime);
  // Then off the window, as a hand moves on: a pointer left on the toggle shows its tooltip half a
  // second later, over the GL area, in any capture that comes late (a slow or emulated machine).
  const std::optional<Geometry> window = s.GeometryOf(s.window);
  const std::optional<Geometry> screen = s.GeometryOf(s.root);
  int awayX = 0, awayY = 0;
  if (window && screen) {
    awayX = window->x + window->width < screen->width ? screen->width - 1 : 0;
    awayY = window->y + window->height < screen->height ? screen->height - 1 : 0;
  }
  XTestFakeMotionEvent(s.display, DefaultScreen(s.display), awayX, awayY, CurrentTime);
  XSync(s.display, False);
}

void ProgramDriver::ClickToggle() {
  ClickAt(state_->options.toggleCentreX, state_->options.toggleCentreY);
}

void ProgramDriver::ResizeWindow(int width, int height, Milliseconds timeout) {
  State& s = *state_;
  s.RequireDisplay();
  const auto start = Clock::now();
  XResizeWindow(s.display, s.window, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XSync(s.display, False);
  s.WaitUntil(
      [&s, width, height] {
        const auto window = s.GeometryOf(s.window);
        const auto area = s.GeometryOf(s.area);
        return window && area && window->width == width && window->height == height && area->width == width &&
               area->y + area->height == height;
      },
      timeout,
      "the window and its GL area to take the size " + std::to_string(width) + " x " +
          std::to_string(height));
  WaitForFramesAfterSizeChange(start, timeout);
}

void ProgramDriver::WaitForFramesAfterSizeChange(std::chrono::steady_clock::time_point start,
                                                 Milliseconds timeout) {
  // NOTE: two frames: Mesa's software rasteriser may present the first frame after its drawable
  // changed size at the old size (or not at all).
  for (int frame = 0; frame < 2; ++frame) {
    WaitForFrame(
        std::max(Milliseconds(1), timeout - std::chrono::duration_cast<Milliseconds>(Clock::now() - start)));
  }
}

void ProgramDriver::RequestClose() {
  state_->SendDeleteWindow(state_->window);
}

void ProgramDriver::UnmapWindow() {
  State& s = *state_;
  if (s.window == 0) throw DriverError("UnmapWindow: call WaitForWindow first");
  XUnmapWindow(s.RequireDisplay(), s.window);
  XSync(s.display, False);
}

void ProgramDriver::MapWindow() {
  State& s = *state_;
  if (s.window == 0) throw DriverError("MapWindow: call WaitForWindow first");
  XMapWindow(s.RequireDisplay(), s.window);
  XSync(s.display, False);
}

int ProgramDriver::TopLevelWindowsMapped() {
  state_->PumpEvents();
  state_->ThrowIfConnectionLost();  // the count stops where the server did
  return state_->topLevelsMapped;
}

double ProgramDriver::TimeFirstFrame(Milliseconds timeout) {
  State& s = *state_;
  s.RequireDisplay();
  if (s.screenDamage == 0) throw DriverError("TimeFirstFrame: the launch options do not time frames");
  s.WaitUntil([&s] { return s.framesTimed > 0; }, timeout,
              "the first whole frame (drawing that covers the whole GL area)");
  const auto since = [&s](Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - s.spawned).count();
  };
  if (std::getenv("BENCH_VERBOSE") != nullptr) {
    const Geometry& a = s.timedArea;
    std::fprintf(stderr,
                 "pid %d: mapped at %.1f ms, GL area %dx%d+%d+%d, first whole frame at %.1f ms, after %d "
                 "drawing%s of part of the area\n",
                 static_cast<int>(s.pid), since(s.mapped), a.width, a.height, a.x, a.y, since(s.firstFrame),
                 s.partialDrawings, s.partialDrawings == 1 ? "" : "s");
  }
  return since(s.firstFrame);
}

int ProgramDriver::CountFrames(Milliseconds duration) {
  State& s = *state_;
  s.RequireDisplay();
  if (s.screenDamage == 0) throw DriverError("CountFrames: the launch options do not time frames");
  // Frames drawn before now, whose events are still queued (a slow machine), are not the window's.
  s.PumpEvents();
  const int before = s.framesTimed;
  const auto end = Clock::now() + duration;
  s.WaitUntil([end] { return Clock::now() >= end; }, duration + Milliseconds(1000), "frames to be counted");
  return s.framesTimed - before;
}

TopLevelWindow ProgramDriver::WaitForTopLevel(const std::string& title, Milliseconds timeout) {
  State& s = *state_;
  s.RequireDisplay();
  ::Window found = 0;
  s.WaitUntil(
      [&] {
        found = s.FindTopLevelTitled(title);
        return found != 0;
      },
      timeout, "a window \"" + title + "\" of process " + std::to_string(s.pid) + " to be mapped");
  XErrorTrap trap(s.display);
  TopLevelWindow result;
  result.id = found;
  result.title = title;
  XWindowAttributes attributes{};
  XGetWindowAttributes(s.display, found, &attributes);
  int rootX = 0, rootY = 0;
  ::Window child = 0;
  XTranslateCoordinates(s.display, found, s.root, 0, 0, &rootX, &rootY, &child);
  result.geometry = {rootX, rootY, attributes.width, attributes.height};
  XWindowAttributes rootAttributes{};
  XGetWindowAttributes(s.display, s.root, &rootAttributes);
  result.screen = {0, 0, rootAttributes.width, rootAttributes.height};
  ::Window transientFor = 0;
  result.transient = XGetTransientForHint(s.display, found, &transientFor) != 0;
  for (const std::string& state : s.AtomListProperty(found, s.netWmState)) {
    if (state == "_NET_WM_STATE_SKIP_TASKBAR" || state == "_NET_WM_STATE_SKIP_PAGER")
      result.skipTaskbar = true;
    if (state == "_NET_WM_STATE_MODAL") result.modal = true;
  }
  // _NET_WM_ICON: width, height, then width × height pixels, for each image.
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(s.display, found, XInternAtom(s.display, "_NET_WM_ICON", False), 0, 1 << 24, False,
                         XA_CARDINAL, &type, &format, &items, &after, &data) == Success &&
      data != nullptr) {
    const auto* values = reinterpret_cast<const unsigned long*>(data);  // format 32: longs
    for (unsigned long at = 0; at + 1 < items && format == 32;) {
      result.iconSizes.push_back(static_cast<int>(values[at]));
      at += 2 + values[at] * values[at + 1];
    }
    XFree(data);
  }
  if (trap.Error() != 0) throw DriverError("the window \"" + title + "\" went away while it was read");
  return result;
}

bool ProgramDriver::MainWindowMapped() {
  state_->RequireDisplay();
  return state_->FindTopLevel() != 0;
}

void ProgramDriver::PressKeyIn(unsigned long window, const std::string& keysym,
                               const std::vector<std::string>& held) {
  State& s = *state_;
  s.RequireDisplay();
  const auto keyCode = [&](const std::string& name) {
    const KeySym symbol = XStringToKeysym(name.c_str());
    const KeyCode code = symbol != NoSymbol ? XKeysymToKeycode(s.display, symbol) : 0;
    if (code == 0) throw DriverError("no key for the keysym " + name);
    return code;
  };
  std::vector<KeyCode> heldCodes;
  for (const std::string& name : held) heldCodes.push_back(keyCode(name));
  const KeyCode code = keyCode(keysym);
  XErrorTrap trap(s.display);
  XWindowAttributes attributes{};
  int rootX = 0, rootY = 0;
  ::Window child = 0;
  if (!XGetWindowAttributes(s.display, window, &attributes) ||
      !XTranslateCoordinates(s.display, window, s.root, attributes.width / 2, attributes.height / 2, &rootX,
                             &rootY, &child) ||
      trap.Error() != 0) {
    throw DriverError("cannot press " + keysym + ": the window is gone");
  }
  XTestFakeMotionEvent(s.display, DefaultScreen(s.display), rootX, rootY, CurrentTime);
  XSync(s.display, False);
  for (const KeyCode held : heldCodes) XTestFakeKeyEvent(s.display, held, True, CurrentTime);
  XTestFakeKeyEvent(s.display, code, True, CurrentTime);
  XTestFakeKeyEvent(s.display, code, False, CurrentTime);
  for (auto held = heldCodes.rbegin(); held != heldCodes.rend(); ++held)
    XTestFakeKeyEvent(s.display, *held, False, CurrentTime);
  XSync(s.display, False);
}

void ProgramDriver::RequestClose(unsigned long window) {
  state_->SendDeleteWindow(window);
}

void ProgramDriver::WaitUntilUnmapped(unsigned long window, Milliseconds timeout) {
  State& s = *state_;
  s.RequireDisplay();
  s.WaitUntil(
      [&] {
        XErrorTrap trap(s.display);
        XWindowAttributes attributes{};
        const bool exists = XGetWindowAttributes(s.display, window, &attributes) != 0;
        return trap.Error() != 0 || !exists || attributes.map_state != IsViewable;
      },
      timeout, "the window " + std::to_string(window) + " to go away");
}

Image ProgramDriver::Capture(unsigned long window) const {
  return state_->Capture(window);
}

int ProgramDriver::Depth(unsigned long window) const {
  return state_->AttributesOf(window, "depth").depth;
}

unsigned long ProgramDriver::VisualId(unsigned long window) const {
  return XVisualIDFromVisual(state_->AttributesOf(window, "visual").visual);
}

XWindowAttributes ProgramDriver::State::AttributesOf(::Window window, const char* what) const {
  RequireDisplay();
  XErrorTrap trap(display);
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, window, &attributes) || trap.Error() != 0) {
    throw DriverError(std::string("cannot read the ") + what + " of window " + std::to_string(window) +
                      ": it is gone");
  }
  return attributes;
}

}  // namespace driver
