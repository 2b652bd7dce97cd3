// Waits on the driven program that get past a lost frame notification, for the tests and the soak.
// The driver's frame wait resets the damage tracking of the GL area and then forgets the frames seen
// so far; a frame presented between the two is forgotten, and as the area is then already damaged, no
// further notification comes until the next reset. These wrappers retry the frame wait when that
// happened: the window is there and the program runs, it only went unseen.
#pragma once

#include <chrono>

#include "program_driver.h"

namespace framewaits {

inline constexpr driver::Milliseconds kFrameWait(5000);
inline constexpr int kFrameTries = 6;

inline void WaitForFrame(driver::ProgramDriver& program) {
  for (int attempt = 1;; ++attempt) {
    try {
      program.WaitForFrame(kFrameWait);
      return;
    } catch (const driver::DriverError&) {
      if (attempt == kFrameTries || !program.Running()) throw;
    }
  }
}

// The window mapped and its first frames drawn.
inline void WaitForWindow(driver::ProgramDriver& program, driver::Milliseconds timeout) {
  try {
    program.WaitForWindow(timeout);
  } catch (const driver::DriverError&) {
    if (program.GLAreaWindow() == 0 || !program.Running()) throw;
    WaitForFrame(program);
  }
}

// The window and its GL area at the new size, and frames drawn at it.
inline void ResizeWindow(driver::ProgramDriver& program, int width, int height,
                         driver::Milliseconds timeout) {
  try {
    program.ResizeWindow(width, height, timeout);
  } catch (const driver::DriverError&) {
    const driver::Geometry window = program.WindowGeometry(), area = program.GLAreaGeometry();
    if (!program.Running() || window.width != width || window.height != height || area.width != width ||
        area.y + area.height != height) {
      throw;
    }
    WaitForFrame(program);
    WaitForFrame(program);
  }
}

}  // namespace framewaits
