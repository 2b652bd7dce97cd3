// Child processes for the driver: see process.h.
#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>

extern char** environ;

namespace driver {

std::string ExitStatus::Describe() const {
  std::string text = timedOut ? "did not end in time, " : "";
  if (exited) return text + "exit status " + std::to_string(code);
  text += "killed by signal " + std::to_string(signal);
  if (const char* name = sigabbrev_np(signal)) text += std::string(" (SIG") + name + ")";
  if (coreDumped) text += " (core dumped)";
  return text;
}

}  // namespace driver

namespace driver::process {
namespace {

// What the child writes to the parent when it cannot get as far as exec.
struct StartFailure {
  int step;  // 0: chdir, 1: exec, 2: set-up
  int error;
};

[[noreturn]] void FailInChild(int pipeFd, int step) {
  const StartFailure failure{step, errno};
  [[maybe_unused]] const ssize_t written = write(pipeFd, &failure, sizeof failure);
  _exit(127);
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

double Seconds(const timeval& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

// A folder in TMPDIR (else /tmp), removed with what is in it by the process that made it (not by a
// child forked from it that exits).
class ScratchFolder {
 public:
  explicit ScratchFolder(const char* prefix) : owner_(getpid()) {
    std::string pattern = (std::filesystem::temp_directory_path() / prefix).string() + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      throw DriverError("cannot make the folder " + pattern + ": " + std::strerror(errno));
    }
    path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    if (getpid() == owner_) std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& Path() const { return path_; }

 private:
  pid_t owner_;
  std::string path_;
};

}  // namespace

const std::string& ProgramCacheFolder() {
  static const ScratchFolder folder("texscene-cache");
  return folder.Path();
}

std::vector<std::string> MakeEnvironment(const std::map<std::string, std::string>& set,
                                         const std::vector<std::string>& unset) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string variable = *entry;
    const std::string name = variable.substr(0, variable.find('='));
    bool dropped = set.contains(name);
    for (const std::string& removed : unset) dropped = dropped || removed == name;
    if (!dropped) environment.push_back(variable);
  }
  for (const auto& [name, value] : set) environment.push_back(std::string(name).append("=").append(value));
  return environment;
}

pid_t Spawn(const SpawnRequest& request) {
  // Everything the child needs is prepared before fork: after it, only async-signal-safe calls.
  std::string program = request.program;
  if (program.find('/') != std::string::npos) program = std::filesystem::absolute(program).string();
  std::vector<std::string> argumentStrings{request.program};
  argumentStrings.insert(argumentStrings.end(), request.arguments.begin(), request.arguments.end());
  std::vector<std::string> environmentStrings = request.environment;
  std::vector<char*> argv = Pointers(argumentStrings);
  std::vector<char*> envp = Pointers(environmentStrings);
  const bool searchPath = program.find('/') == std::string::npos;

  int failurePipe[2];
  if (pipe2(failurePipe, O_CLOEXEC) != 0) throw DriverError(std::string("pipe: ") + std::strerror(errno));
  const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
  const pid_t parent = getpid();

  const pid_t pid = fork();
  if (pid == 0) {
    close(failurePipe[0]);
    // No orphans: a test that crashes takes its program with it.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) FailInChild(failurePipe[1], 2);
    sigset_t blocked;
    sigemptyset(&blocked);
    for (const int number : request.blockedSignals) sigaddset(&blocked, number);
    sigprocmask(SIG_SETMASK, &blocked, nullptr);
    const int out = request.stdoutFd >= 0 ? request.stdoutFd : devNull;
    const int err = request.stderrFd >= 0 ? request.stderrFd : devNull;
    if (dup2(devNull, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) FailInChild(failurePipe[1], 2);
    if (request.inheritedFd >= 0 && fcntl(request.inheritedFd, F_SETFD, 0) != 0)
      FailInChild(failurePipe[1], 2);
    for (const int fd : request.closedFds) {
      if (fd >= 0 && fd <= 2) close(fd);
    }
    if (chdir(request.workingDirectory.c_str()) != 0) FailInChild(failurePipe[1], 0);
    if (searchPath) {
      execvpe(program.c_str(), argv.data(), envp.data());
    } else {
      execve(program.c_str(), argv.data(), envp.data());
    }
    FailInChild(failurePipe[1], 1);
  }
  const int forkError = errno;
  close(failurePipe[1]);
  if (devNull >= 0) close(devNull);
  if (pid < 0) {
    close(failurePipe[0]);
    throw DriverError(std::string("fork: ") + std::strerror(forkError));
  }

  StartFailure failure{};
  ssize_t got;
  do {
    got = read(failurePipe[0], &failure, sizeof failure);
  } while (got < 0 && errno == EINTR);
  close(failurePipe[0]);
  if (got == static_cast<ssize_t>(sizeof failure)) {
    waitpid(pid, nullptr, 0);
    const std::string step = failure.step == 0
                                 ? "cannot change to directory \"" + request.workingDirectory + "\""
                             : failure.step == 1 ? "cannot execute it"
                                                 : "cannot set up the child";
    throw DriverError("starting " + request.program + ": " + step + ": " + std::strerror(failure.error));
  }
  return pid;
}

int NewOutputFile(const char* name) {
  const int fd = memfd_create(name, MFD_CLOEXEC);
  if (fd < 0) throw DriverError(std::string("memfd_create: ") + std::strerror(errno));
  return fd;
}

std::string ReadAll(int fd) {
  std::string text;
  if (fd < 0) return text;
  char buffer[4096];
  off_t offset = 0;
  for (;;) {
    const ssize_t got = pread(fd, buffer, sizeof buffer, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
    offset += got;
  }
  return text;
}

std::optional<ExitStatus> Reap(pid_t pid, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // NOTE: a short sleep between checks rather than SIGCHLD: the driver lives inside test processes
  // that may install their own handlers, and a child's end is seen within a few milliseconds.
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    int status = 0;
    rusage usage{};
    const pid_t done = wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) {
      ExitStatus result;
      result.exited = WIFEXITED(status);
      result.code = result.exited ? WEXITSTATUS(status) : -1;
      result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
      result.coreDumped = WIFSIGNALED(status) && WCOREDUMP(status);
      result.userSeconds = Seconds(usage.ru_utime);
      result.systemSeconds = Seconds(usage.ru_stime);
      result.peakResidentKiB = usage.ru_maxrss;
      return result;
    }
    if (done < 0 && errno != EINTR) throw DriverError(std::string("wait4: ") + std::strerror(errno));
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(10));
  }
}

bool WaitReadable(int fd, std::chrono::milliseconds timeout) {
  pollfd entry{fd, POLLIN, 0};
  int ready;
  do {
    ready = poll(&entry, 1, static_cast<int>(timeout.count()));
  } while (ready < 0 && errno == EINTR);
  return ready > 0;
}

}  // namespace driver::process
