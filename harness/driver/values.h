// What the driver reports: its error type, pixels read back, window geometry, resource use and how a
// process ended. Plain values, no X.
#pragma once

#include <chrono>
#include <cstdint>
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

}  // namespace driver
