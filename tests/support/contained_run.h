// Test support: running a piece of a test in a forked child with a bounded address space and time, so
// that a load that allocates without bound or hangs fails the test instead of taking the machine.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

// Runs `body` in a forked child whose address space may grow by only `headroom` bytes beyond what it
// has at the fork (relative, so that AddressSanitizer's reserved shadow counts as already there), for
// at most 20 s. Returns the child's exit code (90: the limit could not be set, 91: `body` threw), or 100
// plus the number of the signal that ended it (SIGALRM: it hung).
inline int RunContained(const std::function<int()>& body, rlim_t headroom) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    std::ifstream status("/proc/self/status");
    long sizeKiB = 0;
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("VmSize:", 0) == 0) sizeKiB = std::strtol(line.c_str() + 7, nullptr, 10);
    }
    const rlim_t limit = (static_cast<rlim_t>(sizeKiB) << 10) + headroom;
    const rlimit bound = {limit, limit};
    if (sizeKiB == 0 || setrlimit(RLIMIT_AS, &bound) != 0) _exit(90);
    alarm(20);
    try {
      _exit(body());
    } catch (...) {
      _exit(91);  // never let the child fall back into the test runner
    }
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}
