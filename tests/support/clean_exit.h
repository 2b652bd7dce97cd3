// Test support: the checks of a run that ended as it should: status 0 in time, nothing on standard
// output, and standard error as `errors` wants it (empty unless told otherwise). Header-only; needs
// GoogleTest's matchers and the driver's Outcome.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "program_driver.h"

inline void ExpectCleanExit(const driver::Outcome& end,
                            const testing::Matcher<const std::string&>& errors = testing::IsEmpty()) {
  EXPECT_TRUE(end.status.CleanExit()) << end.status.Describe();
  EXPECT_THAT(end.errors, errors);
  EXPECT_EQ(end.output, "");
}
