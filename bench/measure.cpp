// Runs programs from outside and prints medians over repeated runs, one line per program:
//
//   texscene_measure startup --dir D --runs N [--env K=V]... NAME=COMMAND...
//     start-up to the first whole frame presented (ms: drawing that covers the whole GL area, as the
//     driver's TimeFirstFrame has it; a frame drawn into part of the area, at a size it had before it
//     was shown, is not one), the CPU time the program had used by then (all threads, clock ticks of
//     10 ms), and peak resident memory (VmHWM, KiB, read 300 ms after the first frame, just before
//     closing). The programs' runs are interleaved (a, b, a, b, ...), so that slow phases of the
//     machine hit all of them alike. A program that presents no whole frame in 30 s, or ends first,
//     stops the measurement.
//   texscene_measure cpu --dir D --runs N --seconds S [--env K=V]... NAME=COMMAND...
//     CPU time (user + system, all threads) per second of running and per presented frame, over S seconds
//     that start 1 s after the first frame; and the frame rate seen.
//   texscene_measure run --dir D --seconds S [--env K=V]... NAME=COMMAND
//     one run of S seconds after the first frame, closed with WM_DELETE_WINDOW; prints the frames seen
//     (for the allocation counter, which reports on its own when the program exits).
//
// COMMAND is split on blanks. Output: "NAME key=value ..." lines; a failed run stops with status 1, and
// so does a run that measured nothing (no whole first frame, no frame counted, no memory figure): then no
// line is printed.
// Each run goes through the program driver (harness/driver): spawn, the window, the first frame timed
// from the spawn, frames counted, /proc figures, WM_DELETE_WINDOW and the exit status.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "program_driver.h"

namespace {

using driver::Milliseconds;
using Clock = std::chrono::steady_clock;

struct Subject {
  std::string name;
  std::vector<std::string> argv;
};

struct Options {
  std::string mode;
  std::string directory = ".";
  int runs = 15;
  double seconds = 10;
  std::vector<std::string> environment;
  std::vector<Subject> subjects;
};

[[noreturn]] void Usage(const std::string& problem) {
  std::fprintf(stderr, "texscene_measure: %s\n", problem.c_str());
  std::exit(2);
}

Options Parse(int argc, char** argv) {
  Options options;
  if (argc < 2) Usage("which measurement? startup, cpu or run");
  options.mode = argv[1];
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc) Usage(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "--dir") {
      options.directory = value();
    } else if (arg == "--runs") {
      options.runs = std::stoi(value());
    } else if (arg == "--seconds") {
      options.seconds = std::stod(value());
    } else if (arg == "--env") {
      options.environment.push_back(value());
    } else if (const auto equals = arg.find('='); equals != std::string::npos && arg.rfind("--", 0) != 0) {
      Subject subject{arg.substr(0, equals), {}};
      std::istringstream words(arg.substr(equals + 1));
      for (std::string word; words >> word;) subject.argv.push_back(word);
      if (subject.argv.empty()) Usage("no command for " + subject.name);
      options.subjects.push_back(subject);
    } else {
      Usage("unknown argument " + arg);
    }
  }
  if (options.subjects.empty()) Usage("no program to measure");
  if (options.runs < 1) Usage("--runs must be at least 1");
  return options;
}

// Starts `subject` in the directory with the extra environment, its frames timed.
std::unique_ptr<driver::ProgramDriver> Start(const Options& options, const Subject& subject) {
  driver::LaunchOptions launch;
  launch.program = subject.argv.front();
  launch.arguments.assign(subject.argv.begin() + 1, subject.argv.end());
  launch.workingDirectory = options.directory;
  for (const std::string& entry : options.environment) {
    const auto equals = entry.find('=');
    if (equals == std::string::npos) Usage("--env takes NAME=VALUE, not " + entry);
    launch.setEnvironment[entry.substr(0, equals)] = entry.substr(equals + 1);
  }
  launch.timeFrames = true;
  return std::make_unique<driver::ProgramDriver>(launch);
}

// Closes the program and insists on a clean exit: a crash at shutdown would make the figures suspect.
void CloseCleanly(driver::ProgramDriver& program, const Subject& subject) {
  program.RequestClose();
  const driver::ExitStatus status = program.WaitForExitOrKill(Milliseconds(10000));
  if (!status.CleanExit()) {
    throw driver::DriverError(subject.name + " did not exit cleanly (" + status.Describe() +
                              "); stderr: " + program.Stderr());
  }
}

// A figure from nothing is no figure: the measurement stops before anything is printed.
void Need(bool measured, const Subject& subject, const std::string& what) {
  if (!measured) throw std::runtime_error(subject.name + " measured nothing: " + what + "; no figures");
}

double Quantile(std::vector<double> values, double q) {
  if (values.empty()) return std::nan("");
  std::sort(values.begin(), values.end());
  const double at = q * static_cast<double>(values.size() - 1);
  const auto low = static_cast<std::size_t>(std::floor(at));
  const auto high = static_cast<std::size_t>(std::ceil(at));
  return values[low] + (values[high] - values[low]) * (at - static_cast<double>(low));
}

std::string Figure(const char* key, const std::vector<double>& values, int decimals) {
  char text[160];
  std::snprintf(text, sizeof text, " %s=%.*f %s_q1=%.*f %s_q3=%.*f", key, decimals, Quantile(values, 0.5),
                key, decimals, Quantile(values, 0.25), key, decimals, Quantile(values, 0.75));
  return text;
}

// A figure a measurement takes of each run: its key on the output line and the decimals it is printed with.
struct FigureKind {
  const char* key;
  int decimals;
};

// Runs every program options.runs times, the programs' runs interleaved; `measure` makes one run and
// returns its figures in the order of `kinds`. Prints each program's line of medians and quartiles.
void Measure(const Options& options, const std::vector<FigureKind>& kinds,
             const std::function<std::vector<double>(const Subject&)>& measure) {
  std::map<std::string, std::vector<std::vector<double>>> figures;
  for (const Subject& subject : options.subjects) figures[subject.name].resize(kinds.size());
  for (int run = 0; run < options.runs; ++run) {
    for (const Subject& subject : options.subjects) {
      const std::vector<double> taken = measure(subject);
      for (std::size_t i = 0; i < kinds.size(); ++i) figures[subject.name][i].push_back(taken.at(i));
    }
  }
  for (const Subject& subject : options.subjects) {
    std::string line = subject.name + " runs=" + std::to_string(options.runs);
    for (std::size_t i = 0; i < kinds.size(); ++i) {
      line += Figure(kinds[i].key, figures[subject.name][i], kinds[i].decimals);
    }
    std::printf("%s\n", line.c_str());
  }
}

void Startup(const Options& options) {
  Measure(options, {{"first_frame_ms", 1}, {"cpu_to_first_frame_ms", 0}, {"peak_kib", 0}},
          [&](const Subject& subject) -> std::vector<double> {
            const auto program = Start(options, subject);
            const double firstFrameMs = program->TimeFirstFrame(Milliseconds(30000));
            const double cpuMs = 1000 * program->Resources().CpuSeconds();
            program->CountFrames(Milliseconds(300));
            const long peakKiB = program->Resources().peakResidentKiB;
            CloseCleanly(*program, subject);
            Need(std::isfinite(firstFrameMs) && firstFrameMs > 0, subject,
                 "no time to the first whole frame");
            Need(std::isfinite(cpuMs) && cpuMs >= 0, subject, "no CPU time");
            Need(peakKiB > 0, subject, "no peak memory");
            return {firstFrameMs, cpuMs, static_cast<double>(peakKiB)};
          });
}

void Cpu(const Options& options) {
  const auto window = Milliseconds(static_cast<long>(options.seconds * 1000));
  Measure(options, {{"cpu_ms_per_s", 1}, {"cpu_ms_per_frame", 2}, {"fps", 2}},
          [&](const Subject& subject) -> std::vector<double> {
            const auto program = Start(options, subject);
            program->TimeFirstFrame(Milliseconds(30000));
            program->CountFrames(Milliseconds(1000));  // start-up work and first allocations are over
            const double cpuBefore = program->Resources().CpuSeconds();
            const auto begin = Clock::now();
            const int frames = program->CountFrames(window);
            const double cpu = program->Resources().CpuSeconds() - cpuBefore;
            const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
            CloseCleanly(*program, subject);
            Need(frames > 0 && seconds > 0, subject, "no frame in " + std::to_string(seconds) + " s");
            // Frames drawn cost processor time: none measured means the window held none of the drawing.
            Need(std::isfinite(cpu) && cpu > 0, subject, "no CPU time");
            return {1000 * cpu / seconds, 1000 * cpu / frames, frames / seconds};
          });
}

void Run(const Options& options) {
  const Subject& subject = options.subjects.front();
  const auto program = Start(options, subject);
  program->TimeFirstFrame(Milliseconds(120000));
  const int frames = program->CountFrames(Milliseconds(static_cast<long>(options.seconds * 1000)));
  CloseCleanly(*program, subject);
  const std::string errors = program->Stderr();
  if (!errors.empty()) std::fputs(errors.c_str(), stderr);
  Need(frames > 0, subject, "no frame in " + std::to_string(options.seconds) + " s");
  std::printf("%s frames=%d\n", subject.name.c_str(), frames);
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = Parse(argc, argv);
  try {
    if (options.mode == "startup") {
      Startup(options);
    } else if (options.mode == "cpu") {
      Cpu(options);
    } else if (options.mode == "run") {
      Run(options);
    } else {
      Usage("unknown measurement " + options.mode);
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "texscene_measure: %s\n", error.what());
    return 1;
  }
  return 0;
}
