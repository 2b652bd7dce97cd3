// Drives the real texscene binary from outside, as a user and a window manager would: starts it in a
// directory with an environment of our choosing, finds its top-level window, waits for frames, reads
// pixels, clicks with real pointer events (XTest), resizes, unmaps and maps it, asks it to close
// (WM_DELETE_WINDOW) and collects its exit status, output and resource use. The X servers it may run on
// come with it (virtual_x_server.h, xwayland_compositor.h). Needs Xlib, XTest, XDamage and gdk-pixbuf (PNG
// writing). Used by the end-to-end tests, ./run's screenshot and the benchmarks. Every failure is a
// DriverError with a message that says what was awaited.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "values.h"
// The servers the driven program may run on come with the driver.
#include "virtual_x_server.h"
#include "xwayland_compositor.h"

namespace driver {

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
  // the first whole frame can be timed from the spawn and frames counted (TimeFirstFrame, CountFrames).
  bool timeFrames = false;
  // Standard descriptors (0, 1, 2) the program starts with closed, as a launcher, cron or a daemon may
  // start it; the others are as below.
  std::vector<int> closedDescriptors;
  // Signals the program starts with blocked, as a launcher that blocks them before it executes the
  // program leaves them (the mask is inherited across exec).
  std::vector<int> blockedSignals;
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
  // largest child at the map. A frame is a whole one: a burst of drawing inside that area (rectangles
  // less than 10 ms apart) that covers all of it, counted when it has. Drawing into part of the area
  // only (a frame drawn at a size the area had before it was shown) is no frame, nor is drawing that
  // reaches outside the area (the top-level's exposure when it is mapped). Watching the screen from
  // before the start leaves no race with a program that draws right after mapping.
  // Waits for the first whole frame; returns the milliseconds from right before the spawn to it. Throws
  // DriverError on timeout or when the program ends first. BENCH_VERBOSE in our environment reports
  // the map, the first whole frame and the drawings of part of the area before it on standard error.
  double TimeFirstFrame(Milliseconds timeout);
  // Whole frames presented during the next `duration`. Throws DriverError when the program ends meanwhile.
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

}  // namespace driver
