// Running a shell command from a test and collecting what it prints, for the tests that drive
// installation and packaging tools.
#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace testshell {

struct Result {
  int status = -1;  // the exit status; -1 when the command could not run or was killed
  std::string output;
};

// Runs `command` with /bin/sh; `errors` chooses whether standard error is collected with standard output.
inline Result RunShell(const std::string& command, bool errors = true) {
  Result result;
  FILE* pipe = popen((command + (errors ? " 2>&1" : "")).c_str(), "r");
  if (pipe == nullptr) return result;
  std::array<char, 4096> buffer{};
  while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
    result.output.append(buffer.data(), n);
  const int wait = pclose(pipe);
  result.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
  return result;
}

}  // namespace testshell
