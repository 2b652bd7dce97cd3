// Test support: the launch of the build's own program in a folder, on a display: what most runs of
// the end-to-end tests start from, their own options added. Header-only; needs the driver.
#pragma once

#include <string>

#include "build_tree.h"
#include "program_driver.h"

inline driver::LaunchOptions ProgramIn(const std::string& folder, const std::string& display) {
  driver::LaunchOptions options;
  options.program = build_tree::Program();
  options.workingDirectory = folder;
  options.display = display;
  return options;
}
