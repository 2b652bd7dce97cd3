// Test support: the checks of a run that ended as it should: status 0 in time, nothing on standard
// output, and the program's lines on standard error as `errors` wants them (none unless told
// otherwise). Header-only; needs
// GoogleTest's matchers and the driver's Outcome.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "program_driver.h"
#include "program_lines.h"

inline void ExpectCleanExit(const driver::Outcome& end,
                            const testing::Matcher<const std::string&>& errors = testing::IsEmpty()) {
  EXPECT_TRUE(end.status.CleanExit()) << end.status.Describe();
  // The program's own lines (support/program_lines.h), not its libraries'.
  EXPECT_THAT(ProgramLines(end.errors), errors) << end.errors;
  EXPECT_EQ(end.output, "");
}
