// The soak benchmark: texscene runs for a long while (default 10 minutes) in assets/ on a private Xvfb
// while the toggle is clicked and the window resized at random (fixed seed) through real X events, and
// we report whether anything grows: resident memory (from /proc) and the number of GL texture names
// alive (counted by the libGL.so.1 stand-in of tools/gl_stand_in), with the frame timing (from the
// stand-in's time of every glXSwapBuffers, the program presenting one frame per timer tick): frames per
// second, the intervals between frames, the icons' turning speed while the toggle is pressed (from the
// angle of each frame's first glRotatef), and how far the last frame is from the 40 ms grid begun by the
// first.
//
// Memory is compared like with like: before the start figure and before the end figure the window is
// put back to its first size and left to draw for a few seconds, and the start figure is taken after a
// warm-up that already went through the largest window sizes (Mesa's buffers for them, and the heap
// they leave behind, are then part of both figures).
//
// Usage: soak --program texscene --shim DIR --dir assets [--seconds 600] [--seed 1] [--warmup 20]
//             [--no-resize]
// Status 0 when nothing grew and the program exited cleanly; 1 when something grew or when the soak
// measured nothing (then it prints no figure); 2 when it could not run.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "frame_timing.h"
#include "program_driver.h"

namespace {

using driver::Milliseconds;
using Clock = std::chrono::steady_clock;

constexpr Milliseconds kTimeout(60000);
constexpr int kFirstWidth = 348, kFirstHeight = 354;
constexpr int kMinWidth = 300, kMaxWidth = 1000, kMinHeight = 150, kMaxHeight = 800;

struct Options {
  std::string program, shim, dir;
  double seconds = 600, warmup = 20;
  unsigned seed = 1;
  bool resize = true;  // --no-resize: toggle clicks only, to tell the window's sizes from the rest
};

// One line of the stand-in's log.
struct Event {
  std::string kind;
  long long ns = 0;
  long alive = 0;
  long long generated = 0, deleted = 0;
};

std::vector<Event> ReadLog(const std::string& path) {
  std::vector<Event> events;
  std::ifstream file(path);
  for (std::string line; std::getline(file, line);) {
    std::istringstream fields(line);
    Event e;
    if (fields >> e.kind >> e.ns >> e.alive >> e.generated >> e.deleted) events.push_back(e);
  }
  return events;
}

long long MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Texture names alive after the last event logged so far.
long AliveNow(const std::string& log) {
  const std::vector<Event> events = ReadLog(log);
  return events.empty() ? -1 : events.back().alive;
}

void Sleep(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

// Window back to its first size, then a few seconds of drawing before a memory figure.
long SettledResidentKiB(driver::ProgramDriver& program) {
  program.ResizeWindow(kFirstWidth, kFirstHeight, kTimeout);
  Sleep(3);
  program.WaitForFrame(kTimeout);
  return program.Resources().residentKiB;
}

Options Parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; i += 2) {
    if (std::string(argv[i]) == "--no-resize") {
      o.resize = false;
      --i;
      continue;
    }
    if (i + 1 >= argc) throw std::invalid_argument(std::string("missing value for ") + argv[i]);
    const std::string key = argv[i], value = argv[i + 1];
    if (key == "--program") o.program = value;
    else if (key == "--shim") o.shim = value;
    else if (key == "--dir") o.dir = value;
    else if (key == "--seconds") o.seconds = std::stod(value);
    else if (key == "--warmup") o.warmup = std::stod(value);
    else if (key == "--seed") o.seed = static_cast<unsigned>(std::stoul(value));
    else throw std::invalid_argument("unknown option " + key);
  }
  if (o.program.empty() || o.shim.empty() || o.dir.empty())
    throw std::invalid_argument("usage: soak --program P --shim DIR --dir ASSETS [--seconds N] [--seed S] [--warmup N]");
  return o;
}

}  // namespace

int main(int argc, char** argv) try {
  const Options options = Parse(argc, argv);
  char logName[] = "/tmp/texscene-soak-XXXXXX";
  const int logFd = mkstemp(logName);
  if (logFd < 0) throw std::runtime_error("mkstemp failed");
  close(logFd);
  const std::string log = logName;

  driver::VirtualXServer server({"-screen", "0", "1280x1024x24", "+extension", "GLX"});
  driver::LaunchOptions launch;
  launch.program = options.program;
  launch.workingDirectory = options.dir;
  launch.display = server.Display();
  launch.setEnvironment = {
      {"LD_LIBRARY_PATH", options.shim}, {"TEXSCENE_GL_LOG", log}, {"LIBGL_ALWAYS_SOFTWARE", "1"}};
  driver::ProgramDriver program(launch);
  program.WaitForWindow(kTimeout);

  std::mt19937 random(options.seed);
  const auto uniform = [&random](double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(random);
  };
  const auto between = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  long clicks = 0, resizes = 0;
  bool pressed = true;  // ToggleBox1 starts pressed
  const auto act = [&] {
    const double choice = uniform(0, 1);
    if (choice < 0.45) {
      program.ClickToggle();
      pressed = !pressed;
      ++clicks;
    } else if (choice < 0.8 && options.resize) {
      program.ResizeWindow(between(kMinWidth, kMaxWidth), between(kMinHeight, kMaxHeight), kTimeout);
      ++resizes;
    }
  };

  // Warm-up: the largest size once, then random actions.
  if (options.resize) program.ResizeWindow(kMaxWidth, kMaxHeight, kTimeout);
  for (const auto end = Clock::now() + std::chrono::duration<double>(options.warmup); Clock::now() < end;) {
    act();
    Sleep(uniform(0.2, 1.5));
  }
  const long startResident = SettledResidentKiB(program);
  const long startAlive = AliveNow(log);
  const long long startNs = MonotonicNs();
  clicks = resizes = 0;

  std::vector<std::pair<double, long>> samples;  // (seconds, resident KiB)
  const auto soakStart = Clock::now();
  const auto soakEnd = soakStart + std::chrono::duration<double>(options.seconds);
  auto nextSample = soakStart;
  while (Clock::now() < soakEnd) {
    if (Clock::now() >= nextSample) {
      samples.emplace_back(std::chrono::duration<double>(Clock::now() - soakStart).count(),
                           program.Resources().residentKiB);
      nextSample += std::chrono::seconds(60);
    }
    act();
    Sleep(std::min(uniform(0.2, 2.0), std::max(0.0, std::chrono::duration<double>(soakEnd - Clock::now()).count())));
  }
  if (!pressed) program.ClickToggle();
  const long long endNs = MonotonicNs();
  const long endResident = SettledResidentKiB(program);
  const long endAlive = AliveNow(log);
  const driver::ResourceUse use = program.Resources();

  program.RequestClose();
  const driver::ExitStatus status = program.WaitForExitOrKill(kTimeout);
  const std::vector<Event> events = ReadLog(log);
  const long afterClose = events.empty() ? -1 : events.back().alive;

  const double soakSeconds = static_cast<double>(endNs - startNs) / 1e9;
  const bench::FrameFigures frames =
      bench::Figures(bench::Between(bench::ReadSwaps(log), startNs, endNs), soakSeconds);
  std::remove(log.c_str());

  // A soak that measured nothing (no frame, no texture count from the stand-in, no memory figure)
  // prints no figure and no verdict.
  std::string unmeasured = bench::Unmeasured(frames);
  if (startAlive < 0 || endAlive < 0) unmeasured = "the stand-in logged nothing (is --shim its folder?)";
  if (startResident <= 0 || endResident <= 0) unmeasured = "no resident memory figure";
  if (!unmeasured.empty()) {
    std::fprintf(stderr, "soak: measured nothing: %s\n", unmeasured.c_str());
    return 1;
  }
  const bool texturesGrew = endAlive > startAlive;
  // Resident memory: growth beyond 2 MiB and 5 % counts.
  const bool memoryGrew = endResident - startResident > std::max(2048L, startResident / 20);
  std::printf("texscene soak: %.0f s after a %.0f s warm-up, seed %u, %ld toggle clicks, %ld resizes\n", soakSeconds,
              options.warmup, options.seed, clicks, resizes);
  std::printf("  resident memory   start %.1f MiB, end %.1f MiB (%+.1f MiB), peak %.1f MiB  %s\n",
              startResident / 1024.0, endResident / 1024.0, (endResident - startResident) / 1024.0,
              use.peakResidentKiB / 1024.0, memoryGrew ? "GREW" : "steady");
  std::printf("  GL texture names  start %ld, end %ld, after close %ld  %s\n", startAlive, endAlive, afterClose,
              texturesGrew ? "GREW" : "steady");
  std::printf("  frames            %ld presented, %.2f per second; the last %.0f ms off the 40 ms grid\n",
              frames.frames, frames.perSecond, frames.lastOffsetMs);
  std::printf("  frame interval    median %.2f ms, 99th percentile %.1f ms, max %.1f ms\n", frames.medianMs,
              frames.p99Ms, frames.maxMs);
  std::printf("  turning speed     %.2f degrees per second while the toggle is pressed\n",
              frames.degreesPerSecond);
  std::printf("  CPU time          %.1f s user, %.1f s system\n", use.userSeconds, use.systemSeconds);
  std::printf("  resident memory over the soak (MiB):");
  for (const auto& [seconds, kib] : samples) std::printf(" %.0fs=%.1f", seconds, kib / 1024.0);
  std::printf("\n  exit              %s\n", status.Describe().c_str());
  const bool ok = !texturesGrew && !memoryGrew && afterClose == 0 && status.CleanExit();
  std::printf("  verdict           %s\n", ok ? "OK" : "FAILED");
  return ok ? 0 : 1;
} catch (const std::exception& error) {
  std::fprintf(stderr, "soak: %s\n", error.what());
  return 2;
}
