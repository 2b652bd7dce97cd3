// The allocation counter (tools/alloc_counter) on the real program: preloaded into it, it must see the
// program's ticks (a counter that hooks a timer the program does not use counts nothing, and every
// figure bench/run prints from it is then zero), and over those ticks the program's own code allocates
// nothing and looks up no entry point, as bench/run reports.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "harness/temp_dir.h"
#include "program_driver.h"
#include "support/build_tree.h"
#include "support/private_display.h"
#include "support/program_in.h"

namespace {

using driver::Milliseconds;

constexpr Milliseconds kTimeout(60000);
constexpr int kWarmupTicks = 5;

// The counter's report: "key=value" lines; the callers' lines are left out.
std::map<std::string, long> ReadReport(const std::string& path) {
  std::map<std::string, long> report;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    const auto equals = line.find('=');
    if (equals == std::string::npos || line.starts_with("caller=")) continue;
    report[line.substr(0, equals)] = std::strtol(line.c_str() + equals + 1, nullptr, 10);
  }
  return report;
}

TEST(AllocCounter, CountsTheProgramsTicksAndNoAllocationOfOurs) {
  harness::TempDir folder;
  const std::string reportPath = folder.Path("report");
  driver::LaunchOptions options = ProgramIn(TEXSCENE_SOURCE_DIR "/assets", PrivateDisplay());
  options.setEnvironment = {{"LD_PRELOAD", build_tree::AllocCounter()},
                            {"TEXSCENE_ALLOC_REPORT", reportPath},
                            {"TEXSCENE_WARMUP_TICKS", std::to_string(kWarmupTicks)}};
  driver::ProgramDriver program(options);
  program.WaitForWindow(kTimeout);
  // Past the warm-up: a few steady ticks.
  for (int frame = 0; frame < kWarmupTicks + 5; ++frame) program.WaitForFrame(kTimeout);
  const driver::Outcome end = program.CloseAndWait(kTimeout);
  ASSERT_TRUE(end.status.CleanExit()) << end.status.Describe() << "; " << end.errors;

  std::map<std::string, long> report = ReadReport(reportPath);
  ASSERT_FALSE(report.empty()) << "no report in " << reportPath;
  EXPECT_EQ(report["warmup_ticks"], kWarmupTicks);
  ASSERT_GT(report["steady_ticks"], 0) << "the counter saw no tick of the program";
  // Each tick draws: the GL driver allocates inside it, which the counter must see as not ours.
  EXPECT_GT(report["steady_allocations_by_libraries"], 0);
  EXPECT_EQ(report["steady_allocations_by_program"], 0);
  EXPECT_EQ(report["warmup_allocations_by_program"], 0);
  EXPECT_EQ(report["steady_lookups"] + report["warmup_lookups"], 0);
  // Every GL entry point is looked up once, at start-up.
  EXPECT_GT(report["lookups_outside_ticks"], 0);
}

}  // namespace
