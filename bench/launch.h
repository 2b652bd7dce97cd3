// Measures a windowed program from outside, the same way for texscene and for the floor: starts it
// (posix_spawn, in a directory), times the first frame presented into its GL area, counts frames,
// reads its memory and CPU time from /proc, asks it to close with WM_DELETE_WINDOW and collects its
// exit status.
//
// How a frame is seen: a DAMAGE object on the root window reports every drawing on the screen (no
// compositor runs under Xvfb, so every window draws into the one screen pixmap), with its rectangle.
// The program's top-level window is the one mapped on the root with WM_NAME "Form1" and _NET_WM_PID =
// the child's pid; its GL area is its largest child window. GL presents a frame by writing into that
// area, and nothing else draws there (no background), so the first damage rectangle inside the GL area
// after the map is the first presented frame. Watching the root from before the start leaves no race
// with a program that draws right after mapping. A burst of damage (rectangles less than 10 ms apart)
// counts as one frame. With BENCH_VERBOSE set, each first frame is reported on stderr with the map time.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::milliseconds;

class BenchError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The X display under measurement, with the root window watched for maps and damage.
class Screen {
 public:
  Screen();  // DISPLAY of the environment
  ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;
  ::Display* display() const { return display_; }
  int damageEventBase() const { return damageEventBase_; }
  // The X server's clock (ms), read with a round trip: a property change on a window of our own.
  unsigned long ServerTime();

 private:
  ::Display* display_ = nullptr;
  unsigned long damage_ = 0;
  int damageEventBase_ = 0;
  unsigned long clockWindow_ = 0;
  unsigned long clockAtom_ = 0;
};

struct ExitInfo {
  bool exited = false;
  int code = -1;
  int signal = 0;
  bool killed = false;  // did not close in time
  long maxResidentKiB = 0;  // ru_maxrss
  std::string Describe() const;
};

// /proc figures of the running process.
struct ProcessUse {
  long residentKiB = 0;  // VmRSS
  long peakResidentKiB = 0;  // VmHWM
  double cpuSeconds = 0;  // utime + stime, all threads
};

// One run of a program on `screen`. The clock starts right before posix_spawn.
class Launch {
 public:
  Launch(Screen& screen, const std::vector<std::string>& argv, const std::string& directory,
         const std::vector<std::string>& extraEnvironment);
  ~Launch();  // kills the program if it still runs
  Launch(const Launch&) = delete;
  Launch& operator=(const Launch&) = delete;

  pid_t pid() const { return pid_; }
  // Milliseconds from the spawn to the first frame presented in the GL area. Throws on timeout or when
  // the program ends first.
  double WaitForFirstFrame(Milliseconds timeout);
  // Frames presented during the next `duration`.
  int CountFrames(Milliseconds duration);
  ProcessUse Use() const;
  // WM_DELETE_WINDOW, then waits for the exit (SIGKILL after `timeout`).
  ExitInfo Close(Milliseconds timeout);
  std::string Stderr() const;

 private:
  // Handles X events until `deadline`; returns early when `stopAtFirstFrame` and a frame came.
  void Pump(Clock::time_point deadline, bool stopAtFirstFrame);
  void OnMap(unsigned long window);
  bool Alive();

  Screen& screen_;
  pid_t pid_ = -1;
  int stderrFd_ = -1;
  bool reaped_ = false;
  ExitInfo exit_;
  Clock::time_point start_;
  unsigned long window_ = 0;
  int areaX_ = 0, areaY_ = 0, areaWidth_ = 0, areaHeight_ = 0;  // GL area, root coordinates
  int frames_ = 0;
  Clock::time_point mapped_{};
  Clock::time_point firstFrame_{};
  unsigned long serverStart_ = 0;
  unsigned long serverFirstFrame_ = 0;
  Clock::time_point lastDamage_{};
};

// The median of `values` (sorted copy); quartiles for the spread.
double Median(std::vector<double> values);
double Quantile(std::vector<double> values, double q);

}  // namespace bench
