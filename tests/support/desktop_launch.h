// Test support: the program started as a desktop would start it, from its desktop entry with
// `gio launch`, on a display of the caller's, with the standard PATH a desktop session's launcher has
// (/usr/local/bin:/usr/bin:/bin), not the caller's: what the program and its libraries run (such as
// an image decoder's sandbox, bwrap) is found there, and a binary installed elsewhere only when the
// entry names it itself; and the picture the build's own program draws from the sample pictures, to compare
// with. The display's server must run with -noreset: the two runs connect one after the other, and a
// server whose last client has left resets, refusing connections meanwhile. Header-only; needs the
// driver.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

#include "program_driver.h"
#include "program_in.h"

namespace desktoplaunch {

inline constexpr driver::Milliseconds kTimeout(60000);
// The PATH of a desktop session's launcher, whatever the caller's.
inline constexpr const char* kLauncherPath = "/usr/local/bin:/usr/bin:/bin";

struct Run {
  driver::Image area;            // the GL area after the first frames
  std::string executable;        // the running program's binary
  std::string workingDirectory;  // and its working directory
  driver::Outcome end;           // after WM_DELETE_WINDOW; the output of gio and the program
};

// Follows the symbolic link /proc/<pid>/<name> of a running process; "" when it cannot be read.
inline std::string ProcessLink(pid_t pid, const char* name) {
  std::error_code error;
  const auto target = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/" + name, error);
  return error ? "" : target.string();
}

// `file`, when given, is opened with the entry, as a file manager's "Open with" does.
inline Run LaunchFromDesktopEntry(const std::string& entry, const std::string& display,
                                  const std::string& file = "") {
  driver::LaunchOptions options;
  options.program = "/usr/bin/gio";
  options.arguments = {"launch", entry};
  if (!file.empty()) options.arguments.push_back(file);
  options.display = display;
  options.setEnvironment["PATH"] = kLauncherPath;
  options.throughLauncher = true;
  Run run;
  run.end = driver::RunOnce(options, kTimeout, [&run](driver::ProgramDriver& program) {
    run.area = program.CaptureGLArea();
    run.executable = ProcessLink(program.Pid(), "exe");
    run.workingDirectory = ProcessLink(program.Pid(), "cwd");
  });
  return run;
}

// What the build's program draws in the source tree's assets/ on `display`.
inline driver::Image SampleScene(const std::string& display) {
  driver::LaunchOptions options = ProgramIn(TEXSCENE_SOURCE_DIR "/assets", display);
  driver::Image area;
  driver::RunOnce(options, kTimeout,
                  [&area](driver::ProgramDriver& program) { area = program.CaptureGLArea(); });
  return area;
}

}  // namespace desktoplaunch
