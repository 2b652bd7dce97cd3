// Test support: the test program's own X server (Xvfb, the suite's 1280 × 1024 × 24 screen with GLX),
// started on first use and stopped at exit: nobody else draws on it or moves its pointer.
#pragma once

#include <string>

#include "program_driver.h"

inline const std::string& PrivateDisplay() {
  static driver::VirtualXServer server({"-screen", "0", "1280x1024x24", "+extension", "GLX"});
  return server.Display();
}
