// Test support: the launch of the build's own program in a folder, on a display: what most runs of
// the end-to-end tests start from, their own options added. Header-only; needs the driver.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "build_tree.h"
#include "program_driver.h"

// How long such a run is waited for (its window, a change it is asked for, its exit), and a frame it is
// to draw, with room for a loaded machine drawing with software OpenGL.
constexpr driver::Milliseconds kProgramTimeout(30000);
constexpr driver::Milliseconds kFrameTimeout(10000);

// `display` empty: DISPLAY of the environment.
inline driver::LaunchOptions ProgramIn(const std::string& folder, const std::string& display,
                                       std::vector<std::string> arguments = {}) {
  driver::LaunchOptions options;
  options.program = build_tree::Program();
  options.arguments = std::move(arguments);
  options.workingDirectory = folder;
  options.display = display;
  return options;
}
