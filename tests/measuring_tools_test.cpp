// The measuring tools of bench/ and checks/, fed measurements of nothing: an empty swap log, a log of one
// frame, frames that never turned, a run that sees no frame or no whole one, a soak whose stand-in logged
// nothing, a results folder with one file empty, no run to count. Each must end with its "measured nothing"
// status and print nothing on standard output: no figure, no "met". Beside them, the same tools fed a
// real measurement print their figures, so that a failure here is the empty input's.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/build_tree.h"
#include "virtual_x_server.h"
#include "support/shell.h"

namespace {

const std::string kSource = TEXSCENE_SOURCE_DIR;

// A folder of its own for one test, removed with it.
struct Folder {
  std::string path;
  Folder() {
    char name[] = "/tmp/texscene-measuring-XXXXXX";
    path = mkdtemp(name) != nullptr ? name : "";
  }
  ~Folder() { std::filesystem::remove_all(path); }
  std::string Write(const std::string& file, const std::string& text) const {
    std::ofstream(path + "/" + file) << text;
    return path + "/" + file;
  }
};

// The stand-in's swap lines: `frames` frames 40 ms apart from 1 s on, turning `degrees` each (nan: no
// glRotatef in the frame).
std::string SwapLog(int frames, const std::string& degrees) {
  std::string log;
  for (int k = 0; k < frames; ++k) {
    const std::string angle = degrees == "nan" ? "nan" : std::to_string(k * std::stod(degrees));
    log += "swap " + std::to_string(1'000'000'000LL + k * 40'000'000LL) + " 2 2 0 " + angle + "\n";
  }
  return log;
}

struct Case {
  const char* name;
  std::string command;  // run with /bin/sh; its standard output is what it printed as results
  int status;           // the status of a measurement of nothing (0: a real one)
};

void Expect(const Case& c) {
  SCOPED_TRACE(c.name);
  const testshell::Result result = testshell::RunShell(c.command, false);
  EXPECT_EQ(result.status, c.status) << c.command << "\nprinted: " << result.output;
  if (c.status == 0) {
    EXPECT_NE(result.output, "") << c.command;
  } else {
    EXPECT_EQ(result.output, "") << c.command << ": printed figures from nothing";
  }
}

TEST(MeasuringTools, FrameReportPrintsNoFigureFromTooFewFrames) {
  Folder folder;
  const std::string report = std::string(TEXSCENE_FRAME_REPORT) + " texscene ";
  const std::string span = " --skip 1 --seconds 10";
  for (const Case& c : std::vector<Case>{
           {"an empty swap log", report + folder.Write("empty", "") + span, 1},
           {"a log of one frame", report + folder.Write("one", SwapLog(1, "1")) + span, 1},
           {"a run shorter than the span", report + folder.Write("short", SwapLog(100, "1")) + span, 1},
           {"frames that never turned", report + folder.Write("still", SwapLog(400, "nan")) + span, 1},
           {"frames over the whole span", report + folder.Write("real", SwapLog(400, "1")) + span, 0},
       }) {
    Expect(c);
  }
}

// bench/run's table, from a folder of measurements (as BENCH_KEEP leaves them): with every file it
// prints the table; with any one of them empty, nothing.
TEST(MeasuringTools, BenchRunPrintsNoTableWhenAMeasurementIsEmpty) {
  Folder folder;
  const std::string startup =
      "program runs=1 first_frame_ms=250.0 first_frame_ms_q1=250.0 first_frame_ms_q3=250.0 "
      "cpu_to_first_frame_ms=200 cpu_to_first_frame_ms_q1=200 cpu_to_first_frame_ms_q3=200 peak_kib=100000 "
      "peak_kib_q1=100000 peak_kib_q3=100000\n";
  const std::string cpu =
      "program runs=1 cpu_ms_per_s=30.0 cpu_ms_per_s_q1=30.0 cpu_ms_per_s_q3=30.0 cpu_ms_per_frame=1.20 "
      "cpu_ms_per_frame_q1=1.20 cpu_ms_per_frame_q3=1.20 fps=25.00 fps_q1=25.00 fps_q3=25.00\n";
  auto both = [](std::string line) {
    std::string floor = line;
    floor.replace(0, 7, "floor");
    return line + floor;
  };
  std::string conversion = "name,iterations,real_time,cpu_time,time_unit,bytes_per_second\n";
  for (const char* name : {"Memcpy", "NewMemcpy", "RgbaToBgra", "RgbToBgrx", "NewRgbaToBgra", "NewRgbToBgrx"}) {
    for (const char* size : {"256", "1024", "2048"})
      conversion += std::string("\"BM_") + name + "/" + size + "_median\",10,1,1,ns,8e9\n";
  }
  const std::map<std::string, std::string> files = {
      {"settings", "runs=1\nframe_seconds=10\npriority=none\ncores=2\nrenderer=llvmpipe\n"},
      {"startup", both(startup)},
      {"scale1", both(startup)},
      {"scale4", both(startup)},
      {"scale16", both(startup)},
      {"cpu", both(cpu)},
      {"alloc",
       "warmup_tick_limit=5\nsteady_ticks=245\nsteady_allocations_by_program=0\nwarmup_allocations_by_program=0\n"
       "steady_allocations_by_libraries=4900\nsteady_allocations_other_threads=100\nsteady_lookups=0\n"
       "warmup_lookups=0\nlookups_outside_ticks=300\nsteady_type_checks=245\n"},
      {"frames",
       "texscene frames=250 fps=25.00 median_ms=40.00 p99_ms=40.50 max_ms=41.00 deg_per_s=25.00 grid_offset_ms=0.3\n"
       "floor frames=250 fps=25.00 median_ms=40.00 p99_ms=40.40 max_ms=40.90 deg_per_s=25.00 grid_offset_ms=0.2\n"},
      {"conversion", conversion},
  };
  const std::string table = "BENCH_FLOOR=/bin/false " + kSource + "/bench/run --table " + folder.path;
  for (const auto& [file, text] : files) folder.Write(file, text);
  Expect({"every measurement", table, 0});
  for (const auto& [file, text] : files) {
    folder.Write(file, "");
    Expect({file.c_str(), table, 1});
    folder.Write(file, text);
  }
}

// The tools that run the program, on runs that see no frame; the scripts of checks/ with no run to make.
TEST(MeasuringTools, RunsThatSeeNoFrameGiveNoFigure) {
  Folder folder;
  const std::string measure = std::string(TEXSCENE_MEASURE) + " ";
  const std::string program = std::string(" texscene=") + build_tree::Program();
  const std::string assets = " --dir " + kSource + "/assets";
  // The drawer's runs on a screen of their own: the measure times drawing on the screen where the area
  // lies, and another test's window at the same place on the suite's screen (texscene's own position)
  // would draw a whole frame there.
  const driver::VirtualXServer screen({"-screen", "0", "1280x1024x24"});
  const auto drawer = [](const std::string& mode) {
    return "'" + mode + "=" + std::string(TEXSCENE_FRAME_DRAWER) + " " + mode + "'";
  };
  const std::string own = "DISPLAY=" + screen.Display() + " ";
  std::filesystem::create_directory(folder.path + "/no-stand-in");
  for (const Case& c : std::vector<Case>{
           {"start-up of a program that ends at once", measure + "startup --runs 1 true=/bin/true", 1},
           // Drawing that never covers the area whole is no first frame: into part of it only, or over the
           // whole window as its exposure at the map; a program that draws whole frames is measured.
           {"start-up of a program that draws into part of its area",
            own + measure + "startup --runs 1 " + drawer("part"), 1},
           {"start-up of a program that draws across its whole window",
            own + measure + "startup --runs 1 " + drawer("across"), 1},
           {"start-up of a program that draws whole frames", own + measure + "startup --runs 1 " + drawer("whole"),
            0},
           {"CPU over no time", measure + "cpu --runs 1 --seconds 0" + assets + program, 1},
           {"a run of no time", measure + "run --seconds 0" + assets + program, 1},
           {"a soak whose stand-in logged nothing",
            std::string(TEXSCENE_SOAK) + " --program " + build_tree::Program() + " --shim " + folder.path +
                "/no-stand-in" + assets + " --seconds 0 --warmup 0 --no-resize",
            1},
           {"instructions of a program that shows no window", kSource + "/bench/startup_instructions /bin/true", 1},
           {"the suite under load, no run", "UNDER_LOAD_RUNS=0 " + kSource + "/checks/under_load suite", 2},
           {"a new machine, no run", "NEW_MACHINE_RUNS=0 " + kSource + "/checks/new_machine", 2},
           {"a new machine of no package",
            "NEW_MACHINE_PACKAGES=" + folder.Write("none", "# nothing\n") + " " + kSource + "/checks/new_machine", 2},
           {"a suite's log that counts no test",
            "bash -c '. " + kSource + "/checks/tests_counted && tests_counted " +
                folder.Write("test.log", "No tests were found!!!\n") + "'",
            1},
           {"a suite's log that counts tests",
            "bash -c '. " + kSource + "/checks/tests_counted && tests_counted " +
                folder.Write("test2.log", "100% tests passed, 0 tests failed out of 36\n") + "'",
            0},
       }) {
    Expect(c);
  }
}

}  // namespace
