// See launch.h.
#include "launch.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xdamage.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

// Spawns a program and times its drawing from the X events it causes. Screen sets up the watch on
// the root window and has to outlive each Launch, which holds a reference to it. Pump is the event
// loop behind WaitForFirstFrame and CountFrames: a map event goes to OnMap, which finds the window
// and its drawing area, and from then on damage inside that area is counted as frames. Alive reaps
// the child and fills in the exit status that Close returns.
extern char** environ;

namespace bench {
namespace {

// Ignores X errors: windows come and go while we look at them.
int IgnoreXError(::Display*, XErrorEvent*) { return 0; }

double MsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

}  // namespace

std::string ExitInfo::Describe() const {
  // Tested first because Close's kill path leaves exited false and signal 0, which would otherwise
  // read as "killed by signal 0".
  if (killed) return "did not close in time, killed";
  if (exited) return "exit status " + std::to_string(code);
  return "killed by signal " + std::to_string(signal);
}

Screen::Screen() {
  display_ = XOpenDisplay(nullptr);
  if (display_ == nullptr) throw BenchError("cannot open the X display (DISPLAY not set?)");
  // Xlib's default handler ends the process, so a window that vanishes before it is queried would
  // stop the benchmark. The handler applies to the whole process, not just this display.
  XSetErrorHandler(&IgnoreXError);
  int errorBase = 0;
  if (!XDamageQueryExtension(display_, &damageEventBase_, &errorBase)) {
    throw BenchError("the X server has no DAMAGE extension");
  }
  const ::Window root = DefaultRootWindow(display_);
  XSelectInput(display_, root, SubstructureNotifyMask);
  // Raw rectangles are reported on each drawing without XDamageSubtract; the other report levels
  // need the damage cleared before they report the same region again.
  damage_ = XDamageCreate(display_, root, XDamageReportRawRectangles);
  XSetWindowAttributes attributes{};
  attributes.event_mask = PropertyChangeMask;
  clockWindow_ = XCreateWindow(display_, root, 0, 0, 1, 1, 0, 0, InputOnly, CopyFromParent, CWEventMask, &attributes);
  clockAtom_ = XInternAtom(display_, "TEXSCENE_BENCH_CLOCK", False);
  // Makes sure the server has processed the event selection and the damage object before a program
  // is started.
  XSync(display_, False);
}

unsigned long Screen::ServerTime() {
  // Appending zero bytes leaves the property as it is but still produces a PropertyNotify, which
  // carries the server's time. XWindowEvent then takes just that event and leaves map and damage
  // events queued for Pump.
  XChangeProperty(display_, clockWindow_, clockAtom_, XA_STRING, 8, PropModeAppend, nullptr, 0);
  XEvent event;
  XWindowEvent(display_, clockWindow_, PropertyChangeMask, &event);
  return event.xproperty.time;
}

Screen::~Screen() {
  XDamageDestroy(display_, damage_);
  XCloseDisplay(display_);
}

Launch::Launch(Screen& screen, const std::vector<std::string>& argv, const std::string& directory,
               const std::vector<std::string>& extraEnvironment)
    : screen_(screen) {
  ::Display* display = screen_.display();
  // Events left from an earlier run.
  XSync(display, False);
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
  }

  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    // Comparing with the "=" included keeps longer names apart: an extra "LANG=C" drops "LANG=de"
    // but keeps "LANGUAGE=de".
    const bool replaced = std::any_of(extraEnvironment.begin(), extraEnvironment.end(),
                                      [&](const std::string& extra) { return extra.rfind(name + "=", 0) == 0; });
    if (!replaced) environment.push_back(entry);
  }
  environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
  std::vector<char*> envp;
  // These pointers lead into the strings of `environment`, so the vector must not change between
  // here and the spawn.
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> argvp;
  for (std::string& arg : args) argvp.push_back(arg.data());
  argvp.push_back(nullptr);

  // A memory file cannot fill up and block the child as an unread pipe would. MFD_CLOEXEC closes
  // this descriptor in the child, while the copy dup2 makes as descriptor 2 stays open.
  stderrFd_ = memfd_create("bench-stderr", MFD_CLOEXEC);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, stderrFd_, 2);
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  // Read before start_ is taken, so that the round trip to the server does not count as start-up
  // time.
  serverStart_ = screen_.ServerTime();
  start_ = Clock::now();
  // posix_spawn does not search PATH, so argv[0] must be a path; a relative one is resolved in
  // `directory`, because the file actions run before the exec.
  const int error = posix_spawn(&pid_, argvp[0], &actions, nullptr, argvp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw BenchError("cannot start " + argv[0] + ": " + std::strerror(error));
}

Launch::~Launch() {
  // After reaping, the system may give the pid to another process, so it must not be signalled any
  // more.
  if (!reaped_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (stderrFd_ >= 0) close(stderrFd_);
}

bool Launch::Alive() {
  if (reaped_) return false;
  int status = 0;
  rusage usage{};
  // WNOHANG returns 0 while the child runs. The status can be collected just once, so it is stored
  // in exit_ and reaped_ answers later calls.
  const pid_t got = wait4(pid_, &status, WNOHANG, &usage);
  if (got != pid_) return true;
  reaped_ = true;
  exit_.exited = WIFEXITED(status);
  exit_.code = exit_.exited ? WEXITSTATUS(status) : -1;
  exit_.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  exit_.maxResidentKiB = usage.ru_maxrss;
  return false;
}

std::string Launch::Stderr() const {
  std::string text;
  char buffer[4096];
  for (off_t at = 0;;) {
    // The child's descriptor 2 shares its file offset with stderrFd_. pread leaves that offset
    // alone; read or lseek would move the place where the child writes next.
    const ssize_t got = pread(stderrFd_, buffer, sizeof buffer, at);
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
    at += got;
  }
  return text;
}

void Launch::OnMap(unsigned long candidate) {
  ::Display* display = screen_.display();
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, remaining = 0;
  unsigned char* data = nullptr;
  bool ours = false;
  if (XGetWindowProperty(display, candidate, XInternAtom(display, "_NET_WM_PID", False), 0, 1, False,
                         XA_CARDINAL, &type, &format, &items, &remaining, &data) == Success &&
      data != nullptr && format == 32 && items == 1) {
    // Xlib hands out format 32 items as longs, even where a long has 64 bits, hence the cast to
    // unsigned long.
    ours = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid_;
  }
  if (data != nullptr) XFree(data);
  char* name = nullptr;
  if (!ours || !XFetchName(display, candidate, &name) || name == nullptr) return;
  const bool named = std::strcmp(name, "Form1") == 0;
  XFree(name);
  if (!named) return;

  ::Window rootReturn = 0, parentReturn = 0;
  ::Window* children = nullptr;
  unsigned count = 0;
  ::Window area = candidate;
  // Starts below any real size, so the first usable child wins over the top-level window, which
  // stays the area when there is no such child. Equal sizes keep the earlier child.
  long largest = -1;
  if (XQueryTree(display, candidate, &rootReturn, &parentReturn, &children, &count)) {
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes attributes{};
      if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.c_class != InputOutput) continue;
      const long size = static_cast<long>(attributes.width) * attributes.height;
      if (size > largest) largest = size, area = children[i];
    }
  }
  if (children != nullptr) XFree(children);
  XWindowAttributes attributes{};
  ::Window child = 0;
  if (!XGetWindowAttributes(display, area, &attributes) ||
      !XTranslateCoordinates(display, area, DefaultRootWindow(display), 0, 0, &areaX_, &areaY_, &child)) {
    return;
  }
  areaWidth_ = attributes.width;
  areaHeight_ = attributes.height;
  // A nonzero window_ makes Pump count damage and stop looking at maps, so it is set after the
  // area is known. The early returns above leave it 0, and a later map can still match.
  window_ = candidate;
  mapped_ = Clock::now();
}

void Launch::Pump(Clock::time_point deadline, bool stopAtFirstFrame) {
  ::Display* display = screen_.display();
  for (;;) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      const auto now = Clock::now();
      if (event.type == MapNotify && window_ == 0 && event.xmap.event == DefaultRootWindow(display)) {
        OnMap(event.xmap.window);
      } else if (event.type == screen_.damageEventBase() + XDamageNotify && window_ != 0) {
        const auto& notify = reinterpret_cast<const XDamageNotifyEvent&>(event);
        const XRectangle& r = notify.area;
        // Half-open overlap test: for an area at x 100 and 300 wide, a rectangle starting at 399
        // counts and one starting at 400 does not.
        const bool inArea = r.x < areaX_ + areaWidth_ && r.x + r.width > areaX_ && r.y < areaY_ + areaHeight_ &&
                            r.y + r.height > areaY_;
        if (!inArea) continue;
        // The gap is measured from the last damage, not from the start of the frame: damage at 0,
        // 8, 16 and 56 ms makes two frames, as only the step from 16 to 56 exceeds 10 ms.
        if (frames_ == 0 || now - lastDamage_ > Milliseconds(10)) {
          if (frames_ == 0) firstFrame_ = now, serverFirstFrame_ = notify.timestamp;
          ++frames_;
        }
        lastDamage_ = now;
      }
    }
    const auto now = Clock::now();
    if ((stopAtFirstFrame && frames_ > 0) || now >= deadline) return;
    if (!Alive()) {
      throw BenchError("the program ended (" + exit_.Describe() + ") before its first frame; stderr: " + Stderr());
    }
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    // The cast drops fractions, so 0.6 ms left would become 0 and poll would spin; adding 1
    // prevents that. The 20 ms cap below brings the loop back to Alive, since an exit need not
    // cause an X event.
    const auto left = std::chrono::duration_cast<Milliseconds>(deadline - now).count() + 1;
    poll(&connection, 1, static_cast<int>(std::min<long>(left, 20)));
  }
}

double Launch::WaitForFirstFrame(Milliseconds timeout) {
  // The timeout runs from the spawn, not from this call.
  Pump(start_ + timeout, true);
  if (frames_ == 0) throw BenchError("no frame within " + std::to_string(timeout.count()) + " ms; stderr: " + Stderr());
  if (std::getenv("BENCH_VERBOSE") != nullptr) {
    // Server time is a 32-bit millisecond count that wraps. Subtracting in 32 bits stays right
    // across the wrap: from 4294967290 to 10 gives 16.
    std::fprintf(stderr, "pid %d: mapped at %.1f ms, GL area %dx%d+%d+%d, first frame at %.1f ms (server: %ld ms)\n", pid_,
                 MsBetween(start_, mapped_), areaWidth_, areaHeight_, areaX_, areaY_, MsBetween(start_, firstFrame_),
                 static_cast<long>(static_cast<uint32_t>(serverFirstFrame_ - serverStart_)));
  }
  return MsBetween(start_, firstFrame_);
}

int Launch::CountFrames(Milliseconds duration) {
  const int before = frames_;
  Pump(Clock::now() + duration, false);
  return frames_ - before;
}

ProcessUse Launch::Use() const {
  const std::string directory = "/proc/" + std::to_string(pid_);
  std::ifstream statusFile(directory + "/status");
  std::ifstream statFile(directory + "/stat");
  if (!statusFile || !statFile) throw BenchError("the program is no longer running");
  ProcessUse use;
  for (std::string line; std::getline(statusFile, line);) {
    std::istringstream fields(line);
    std::string key;
    long value = 0;
    fields >> key >> value;
    if (key == "VmRSS:") use.residentKiB = value;
    if (key == "VmHWM:") use.peakResidentKiB = value;
  }
  const std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
  // The command name in parentheses may itself hold blanks or ")", so splitting starts after the
  // last ")". The state, field 3 of the line, becomes index 0, which puts utime (14) at 11 and
  // stime (15) at 12.
  std::istringstream after(stat.substr(stat.rfind(')') + 2));
  std::vector<std::string> fields;
  for (std::string field; after >> field;) fields.push_back(field);
  if (fields.size() < 13) throw BenchError("cannot read " + directory + "/stat");
  const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
  use.cpuSeconds = (std::stod(fields[11]) + std::stod(fields[12])) / ticks;  // utime, stime
  return use;
}

ExitInfo Launch::Close(Milliseconds timeout) {
  ::Display* display = screen_.display();
  if (window_ != 0 && Alive()) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window_;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window_, False, NoEventMask, &event);
    // Pushes the request out now, because the waiting loop below makes no Xlib call that would
    // flush it.
    XSync(display, False);
  }
  const auto deadline = Clock::now() + timeout;
  while (Alive() && Clock::now() < deadline) std::this_thread::sleep_for(Milliseconds(2));
  if (Alive()) {
    kill(pid_, SIGKILL);
    int status = 0;
    rusage usage{};
    // Blocks until the killed child is reaped; SIGKILL cannot be caught or ignored.
    wait4(pid_, &status, 0, &usage);
    reaped_ = true;
    exit_.killed = true;
    exit_.maxResidentKiB = usage.ru_maxrss;
  }
  return exit_;
}

double Quantile(std::vector<double> values, double q) {
  if (values.empty()) return std::nan("");
  std::sort(values.begin(), values.end());
  // Interpolates between neighbours, with q from 0 to 1: for 10, 20, 30, 40 and q = 0.25, `at` is
  // 0.75 and the result 17.5.
  const double at = q * static_cast<double>(values.size() - 1);
  const auto low = static_cast<std::size_t>(std::floor(at));
  const auto high = static_cast<std::size_t>(std::ceil(at));
  return values[low] + (values[high] - values[low]) * (at - static_cast<double>(low));
}

double Median(std::vector<double> values) { return Quantile(std::move(values), 0.5); }

}  // namespace bench
