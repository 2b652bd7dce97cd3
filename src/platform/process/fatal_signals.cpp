// Fatal signals: see fatal_signals.h. A handler may run in any thread, at any instruction: it reads only
// constant tables and one lock-free atomic, and calls only write, sigaction and raise.
#include "platform/process/fatal_signals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>

namespace platform {
namespace {

struct FatalSignal {
  int number;
  const char* name;  // as the line shows it
};
constexpr FatalSignal kFatalSignals[] = {
    {SIGSEGV, "SIGSEGV (segmentation fault)"},
    {SIGBUS, "SIGBUS (bus error)"},
    {SIGFPE, "SIGFPE (arithmetic error)"},
    {SIGILL, "SIGILL (illegal instruction)"},
    {SIGABRT, "SIGABRT (aborted)"},
};
constexpr std::size_t kSignalCount = sizeof kFatalSignals / sizeof kFatalSignals[0];

// By Activity's value.
constexpr const char* kActivityText[] = {"during start-up", "between frames", "during a frame",
                                         "during shut-down"};

std::atomic<int> activity{static_cast<int>(Activity::kStartUp)};
static_assert(std::atomic<int>::is_always_lock_free, "read in a signal handler");

// The actions from before ours, by the index in kFatalSignals; put back when a signal comes.
struct sigaction previousActions[kSignalCount];

std::size_t Append(char* line, std::size_t length, std::size_t capacity, const char* text) {
  while (*text != '\0' && length < capacity) line[length++] = *text++;
  return length;
}

void OnFatalSignal(int number, siginfo_t* info, void*) {
  std::size_t index = 0;
  while (index < kSignalCount && kFatalSignals[index].number != number) ++index;
  if (index == kSignalCount) return;
  const int now = activity.load(std::memory_order_relaxed);
  char line[160];
  constexpr std::size_t kCapacity = sizeof line - 1;
  std::size_t length = Append(line, 0, kCapacity, "texscene: fatal signal ");
  length = Append(line, length, kCapacity, kFatalSignals[index].name);
  length = Append(line, length, kCapacity, " ");
  length = Append(line, length, kCapacity, kActivityText[now]);
  line[length++] = '\n';
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, line, length);

  // The action from before (the default, or a sanitizer's) takes the signal: a fault happens again when
  // the instruction runs again; a signal sent by a process is sent again, and comes when this handler
  // returns. An action that ignored a fatal signal would let the program go on after that line: the
  // default instead.
  struct sigaction previous = previousActions[index];
  if ((previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler == SIG_IGN) previous.sa_handler = SIG_DFL;
  sigaction(number, &previous, nullptr);
  if (info == nullptr || info->si_code <= 0) raise(number);
}

}  // namespace

void WatchFatalSignals() {
  struct sigaction action {};
  action.sa_sigaction = &OnFatalSignal;
  action.sa_flags = SA_SIGINFO;
  // One line, even when a second of these signals comes while the first is handled.
  sigemptyset(&action.sa_mask);
  for (const FatalSignal& fatal : kFatalSignals) sigaddset(&action.sa_mask, fatal.number);
  for (std::size_t i = 0; i < kSignalCount; ++i) {
    sigaction(kFatalSignals[i].number, &action, &previousActions[i]);
  }
}

void SetActivity(Activity now) {
  activity.store(static_cast<int>(now), std::memory_order_relaxed);
}

ActivityScope::ActivityScope(Activity now)
    : previous_(static_cast<Activity>(activity.exchange(static_cast<int>(now), std::memory_order_relaxed))) {}

ActivityScope::~ActivityScope() {
  SetActivity(previous_);
}

}  // namespace platform
