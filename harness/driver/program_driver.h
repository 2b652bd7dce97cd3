// Drives the real texscene binary from outside, as a user and a window manager would: starts it in a
// directory with an environment of our choosing, finds its top-level window, waits for frames, reads
// pixels, clicks with real pointer events (XTest), resizes, unmaps and maps it, asks it to close
// (WM_DELETE_WINDOW) and collects its exit status, output and resource use. Also starts private Xvfb
// servers. Needs Xlib, XTest, XDamage and gdk-pixbuf (PNG writing). Used by the end-to-end tests, ./run's
// screenshot and the benchmarks. Every failure is a DriverError with a message that says what was awaited.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace driver {

using Milliseconds = std::chrono::milliseconds;

class DriverError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// `timeout` for this machine: times TEXSCENE_TIMEOUT_SCALE from the environment (a number of at least
// 1; 1 when unset), which a slow or emulated machine's run sets. Every wait of the driver takes it.
Milliseconds Scaled(Milliseconds timeout);

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};
std::string ToString(Rgb colour);  // "(204, 128, 77)"

// Pixels read back from a window: 8-bit R, G, B, rows top first, no padding.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;

  Rgb At(int x, int y) const;
  // The part of the image inside the rectangle (clipped to the image).
  Image Crop(int x, int y, int cropWidth, int cropHeight) const;
  // Writes the image as an 8-bit RGB PNG. Throws DriverError.
  void SavePng(const std::string& path) const;
  friend bool operator==(const Image&, const Image&) = default;
};

// A rectangle in pixels; x, y relative to the parent window (the top-level: to the root window).
struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const Geometry&, const Geometry&) = default;
};

// Another top-level window of the program (a message box), as a window manager or taskbar sees it.
struct TopLevelWindow {
  unsigned long id = 0;
  std::string title;           // WM_NAME
  Geometry geometry;           // relative to the root window
  Geometry screen;             // the root window's size
  bool transient = false;      // WM_TRANSIENT_FOR is set
  bool skipTaskbar = false;    // _NET_WM_STATE has _SKIP_TASKBAR or _SKIP_PAGER
  bool modal = false;          // _NET_WM_STATE has _MODAL
  std::vector<int> iconSizes;  // widths of the images in _NET_WM_ICON, the icon a window manager shows
};

// Resource use of a running process, from /proc.
struct ResourceUse {
  long residentKiB = 0;      // VmRSS
  long peakResidentKiB = 0;  // VmHWM
  double userSeconds = 0;    // utime
  double systemSeconds = 0;  // stime
  double CpuSeconds() const { return userSeconds + systemSeconds; }
};

// How the process ended, with its totals from wait4.
struct ExitStatus {
  bool exited = false;  // ended by exit(); `code` is valid
  int code = -1;
  int signal = 0;  // the signal that ended it, when not exited
  bool coreDumped = false;
  bool timedOut = false;  // did not end in time and was killed by the driver
  double userSeconds = 0;
  double systemSeconds = 0;
  long peakResidentKiB = 0;  // ru_maxrss
  bool CleanExit() const { return exited && code == 0 && !timedOut; }
  // "exit status 1", "killed by signal 11 (core dumped)", "timed out, killed by signal 9".
  std::string Describe() const;
};

// What a run left when it ended: how, and everything it wrote.
struct Outcome {
  ExitStatus status;
  std::string output;  // standard output
  std::string errors;  // standard error
};

struct LaunchOptions {
  std::string program;                 // path of the binary (relative paths: to our own directory)
  std::vector<std::string> arguments;  // after argv[0]
  std::string workingDirectory = ".";
  // The environment is ours, less `unsetEnvironment`, plus `setEnvironment`.
  std::map<std::string, std::string> setEnvironment;
  std::vector<std::string> unsetEnvironment;
  // The X display the program will use; empty: DISPLAY of the environment above.
  std::string display;
  // The top-level window: its WM_NAME. The toggle's centre, relative to the window.
  std::string windowTitle = "Form1";
  int toggleCentreX = 46;  // ToggleBox1 at (1, 2), 90 x 22, on the toolbar at (0, 0)
  int toggleCentreY = 13;
  // `program` is a launcher (gio launch with a desktop entry) that starts the real program and ends.
  // The window is then that of whichever process maps a top-level titled `windowTitle` (give the
  // program a display of its own), and once it is found the driver follows that process: Pid(), the
  // exit status, kill at the end. The test process becomes a child subreaper, so that the program,
  // orphaned when the launcher ends, becomes its child. Output is collected as long as the launcher
  // hands its own on, as gio does.
  bool throughLauncher = false;
  // For the benchmarks: watch the whole screen for drawing from before the start (a DAMAGE object on the
  // root window; no compositor runs under Xvfb, so every window draws into the one screen), so that
  // the first frame can be timed from the spawn and frames counted (TimeFirstFrame, CountFrames).
  bool timeFrames = false;
  // Standard descriptors (0, 1, 2) the program starts with closed, as a launcher, cron or a daemon may
  // start it; the others are as below.
  std::vector<int> closedDescriptors;
};

// One run of the program. The constructor starts it; the destructor kills it if it still runs.
// Standard input is /dev/null; standard output and error are collected in memory.
class ProgramDriver {
 public:
  // Starts the program. Throws DriverError when it cannot be started (no such directory or binary).
  explicit ProgramDriver(LaunchOptions options);
  ~ProgramDriver();
  ProgramDriver(const ProgramDriver&) = delete;
  ProgramDriver& operator=(const ProgramDriver&) = delete;

  pid_t Pid() const;

  // --- The process ---------------------------------------------------------------------------------
  std::string Stdout() const;  // everything written so far
  std::string Stderr() const;
  bool Running();
  // Waits until the program ends; nullopt when it still runs after `timeout`.
  std::optional<ExitStatus> WaitForExit(Milliseconds timeout);
  // Waits until the program ends; on timeout kills it (SIGKILL) and reports `timedOut`.
  ExitStatus WaitForExitOrKill(Milliseconds timeout);
  // WaitForExitOrKill, with everything the program wrote.
  Outcome WaitForOutcome(Milliseconds timeout);
  // Sends WM_DELETE_WINDOW to the top-level window, as a window manager's close button does, then
  // WaitForOutcome.
  Outcome CloseAndWait(Milliseconds timeout);
  // Current memory and CPU time of the running program. Throws DriverError once it has ended.
  ResourceUse Resources() const;

  // --- Its window (need an X display) --------------------------------------------------------------
  // Waits until the top-level window (WM_NAME as given, _NET_WM_PID = the program) is mapped, its GL
  // area has its size, and frames have been drawn into it at that size. Returns the window's id. Throws
  // DriverError on timeout, or when the program ends first (with its status and standard error).
  unsigned long WaitForWindow(Milliseconds timeout);
  unsigned long Window() const;        // 0 until found
  unsigned long GLAreaWindow() const;  // 0 until found
  Geometry WindowGeometry() const;
  // Whether a window manager has put the top-level window into a frame (its parent is not the root).
  bool WindowFramed() const;
  Geometry GLAreaGeometry() const;  // relative to the top-level window
  // Forgets the frames drawn so far and waits until the program presents a new one.
  void WaitForFrame(Milliseconds timeout);
  // The pixels of the whole top-level window (children included) and of the GL area alone.
  Image CaptureWindow() const;
  Image CaptureGLArea() const;
  // Moves the pointer to (x, y) of the top-level window and clicks button 1 there, through XTest, then
  // moves it off the window (no tooltip comes up over what a later capture reads).
  void ClickAt(int x, int y);
  void ClickToggle();
  // Resizes the top-level window (no window manager is assumed), then waits until the GL area has
  // followed (full width, down to the bottom edge) and frames have been drawn at the new size.
  void ResizeWindow(int width, int height, Milliseconds timeout);
  // Sends WM_DELETE_WINDOW to the top-level window, as a window manager's close button does.
  void RequestClose();
  // Unmaps the top-level window, as a window manager does when it iconifies it, and maps it again, as
  // one does when it restores it (no window manager is assumed: the driver does it itself).
  void UnmapWindow();
  void MapWindow();
  // How many top-level windows were mapped on the display since the start (any client's).
  int TopLevelWindowsMapped();

  // --- Frames timed from outside (LaunchOptions::timeFrames) ------------------------------------------
  // The top-level window is the first one mapped with the title and the program's pid, its GL area its
  // largest child; a frame is drawing inside that area after the map (nothing else draws there), and
  // a burst of drawing (rectangles less than 10 ms apart) is one frame. Watching the screen from before
  // the start leaves no race with a program that draws right after mapping.
  // Waits for the first frame; returns the milliseconds from right before the spawn to it. Throws
  // DriverError on timeout or when the program ends first. BENCH_VERBOSE in our environment reports
  // the map and the first frame on standard error.
  double TimeFirstFrame(Milliseconds timeout);
  // Frames presented during the next `duration`. Throws DriverError when the program ends meanwhile.
  int CountFrames(Milliseconds duration);

  // --- Other windows of the program ------------------------------------------------------------------
  // Waits until a top-level window of the program titled `title` is mapped; returns what a window
  // manager would read from it. Throws DriverError on timeout or when the program ends first.
  TopLevelWindow WaitForTopLevel(const std::string& title, Milliseconds timeout);
  // Whether the main window (LaunchOptions::windowTitle) is mapped now.
  bool MainWindowMapped();
  // Moves the pointer into the middle of `window` (keyboard focus follows the pointer without a window
  // manager) and types the key named `keysym` ("Return") through XTest, with the keys named in `held`
  // ("Control_L") held down meanwhile.
  void PressKeyIn(unsigned long window, const std::string& keysym, const std::vector<std::string>& held = {});
  // Sends WM_DELETE_WINDOW to `window`, as a window manager's close button does.
  void RequestClose(unsigned long window);
  // Waits until `window` is no longer mapped (or is gone).
  void WaitUntilUnmapped(unsigned long window, Milliseconds timeout);
  Image Capture(unsigned long window) const;
  // The depth of `window`'s visual (of the GL area: the framebuffer's visual).
  int Depth(unsigned long window) const;
  // The id of `window`'s visual.
  unsigned long VisualId(unsigned long window) const;

 private:
  void WaitForFramesAfterSizeChange(std::chrono::steady_clock::time_point start, Milliseconds timeout);
  struct State;
  std::unique_ptr<State> state_;
};

// One run of the program from start to close: starts it with `options`, waits for its window and first
// frames, hands it to `whileShown` (to read it or act on it), then closes it as a window manager does and
// waits until it ends (CloseAndWait). `timeout` bounds each wait. Throws DriverError as the waits do.
Outcome RunOnce(const LaunchOptions& options, Milliseconds timeout,
                const std::function<void(ProgramDriver&)>& whileShown = {});

// A private Xvfb server for tests that need a display of their own (a 16-bit screen, no GLX, or
// simply no other clients). The server picks a free display number itself (-displayfd).
class VirtualXServer {
 public:
  // Starts Xvfb with `arguments` (e.g. {"-screen", "0", "640x480x16"}) and waits until it accepts
  // connections. Throws DriverError when Xvfb cannot be started or does not come up in time.
  explicit VirtualXServer(const std::vector<std::string>& arguments,
                          Milliseconds timeout = Milliseconds(20000));
  // Starts another X server that takes the same start-up options (e.g. "Xephyr", which shows its screens
  // in windows on the server that `environment`'s DISPLAY names).
  VirtualXServer(const std::string& server, const std::vector<std::string>& arguments,
                 const std::map<std::string, std::string>& environment,
                 Milliseconds timeout = Milliseconds(20000));
  ~VirtualXServer();
  VirtualXServer(const VirtualXServer&) = delete;
  VirtualXServer& operator=(const VirtualXServer&) = delete;

  const std::string& Display() const { return display_; }  // ":N"
  // How the server ended, once it has (waiting up to `timeout` for it); nullopt while it runs. A server
  // that dies takes its clients' connections with it (the driver's own survive as lost: its calls then
  // throw DriverError).
  std::optional<ExitStatus> Ended(Milliseconds timeout = Milliseconds(0));
  // What the server has written to its standard error (a crash: its backtrace and the signal caught).
  std::string Log() const;

 private:
  pid_t pid_ = -1;
  int log_ = -1;
  std::optional<ExitStatus> ended_;
  std::string display_;
};

// A headless Wayland compositor (Debian's weston, headless backend) with XWayland for X clients, as
// most desktops run X programs today, in a runtime directory of its own. XWayland starts when the
// first X client connects; weston's X window manager puts every top-level window into a frame window.
class XwaylandCompositor {
 public:
  // Starts weston and waits until it says which X display XWayland will serve. Throws DriverError
  // when weston cannot be started or does not say so in time (with its log).
  explicit XwaylandCompositor(Milliseconds timeout = Milliseconds(20000));
  ~XwaylandCompositor();
  XwaylandCompositor(const XwaylandCompositor&) = delete;
  XwaylandCompositor& operator=(const XwaylandCompositor&) = delete;

  const std::string& Display() const { return display_; }  // ":N"
  // What a Wayland session's clients find it by: the runtime directory (XDG_RUNTIME_DIR) and the name
  // of its socket there (WAYLAND_DISPLAY).
  const std::string& RuntimeDirectory() const { return runtimeDirectory_; }
  std::string WaylandDisplay() const { return kSocket; }
  std::string Log() const;  // weston's log so far

 private:
  static constexpr const char* kSocket = "wayland-texscene";  // in the runtime directory
  void Stop();
  pid_t pid_ = -1;
  int log_ = -1;
  std::string runtimeDirectory_;
  std::string display_;
};

// A display name that no server answers on (for "cannot open display" runs).
std::string UnusedDisplay();

}  // namespace driver
