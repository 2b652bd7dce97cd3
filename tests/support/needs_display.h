// Test support: for the test programs that cannot run without an X display of the environment's (an
// in-process window or GL context; ./test starts Xvfb for them). Without one the program says so in one
// line and skips all its tests, which CTest then counts as skipped (tests/CMakeLists.txt matches the
// line), instead of failing or crashing in the toolkit. Include it in such a test program.
#pragma once

#include <gtest/gtest.h>

namespace testdisplay {

// Whether the display that DISPLAY names accepts a connection (checked once).
bool Available();

// The line said when it does not.
inline constexpr const char* kNoDisplay =
    "no X display (DISPLAY is unset or names no server): this test program needs one, its tests are "
    "skipped";

// Registered first, before the program's own environments: they may need the display too.
class NeedsDisplay : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!Available()) GTEST_SKIP() << kNoDisplay;
  }
};
inline ::testing::Environment* const kNeedsDisplay = ::testing::AddGlobalTestEnvironment(new NeedsDisplay);

}  // namespace testdisplay
