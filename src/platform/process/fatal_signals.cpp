// Fatal signals: see fatal_signals.h. A handler may run in any thread, at any instruction: it reads only
// constant tables and one lock-free atomic, and calls only write, sigaction and raise. It runs on an
// alternate signal stack, so that a thread whose stack has overflowed still gets its line: the main
// thread's is made here, and every thread the program's pthread_create starts (thread_start.cpp) gets one
// of its own.
#include "platform/process/fatal_signals.h"

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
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

// Whether the handler is installed: from then on every new thread is made ready for it.
std::atomic<bool> watching{false};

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

// The fatal signals as a set.
sigset_t FatalSet(bool withAbort) {
  sigset_t set;
  sigemptyset(&set);
  for (const FatalSignal& fatal : kFatalSignals) {
    if (fatal.number != SIGABRT || withAbort) sigaddset(&set, fatal.number);
  }
  return set;
}

// A thread's alternate signal stack, made when the thread has none (a sanitizer's runtime may have given
// it one) and given back when the thread ends. The handler needs little; what it hands the signal on to
// (a sanitizer's report) more.
class AlternateStack {
 public:
  AlternateStack() {
    stack_t current{};
    if (sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE) == 0) return;
    size_ =
        std::max<std::size_t>(std::size_t{64} * 1024, 4 * static_cast<std::size_t>(sysconf(_SC_MINSIGSTKSZ)));
    // Its pages are taken only when a signal comes.
    void* memory =
        mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (memory == MAP_FAILED) return;
    const stack_t ours{memory, 0, size_};
    if (sigaltstack(&ours, nullptr) != 0) {
      munmap(memory, size_);
      return;
    }
    memory_ = memory;
  }
  ~AlternateStack() {
    if (memory_ == nullptr) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
    munmap(memory_, size_);
  }
  AlternateStack(const AlternateStack&) = delete;
  AlternateStack& operator=(const AlternateStack&) = delete;

 private:
  void* memory_ = nullptr;
  std::size_t size_ = 0;
};

// What a thread needs for the line: its alternate stack, and the faults unblocked. Libraries that start
// threads with every signal blocked (Mesa's workers, so that signals meant for the process go elsewhere)
// would otherwise take a fault of theirs without any handler: the kernel kills the process in silence.
// Only the faults, which belong to the thread that causes them; SIGABRT is unblocked by abort() itself.
void PrepareThread() {
  static thread_local AlternateStack stack;
  const sigset_t faults = FatalSet(false);
  pthread_sigmask(SIG_UNBLOCK, &faults, nullptr);
}

}  // namespace

void WatchFatalSignals() {
  struct sigaction action {};
  action.sa_sigaction = &OnFatalSignal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  // One line, even when a second of these signals comes while the first is handled.
  action.sa_mask = FatalSet(true);
  for (std::size_t i = 0; i < kSignalCount; ++i) {
    sigaction(kFatalSignals[i].number, &action, &previousActions[i]);
  }
  PrepareThread();
  // A launcher may have blocked them before it started the program (the mask outlives exec): a fault
  // would then kill the program in silence, and a signal sent would do nothing.
  const sigset_t all = FatalSet(true);
  pthread_sigmask(SIG_UNBLOCK, &all, nullptr);
  watching.store(true);
}

bool WatchingFatalSignals() {
  return watching.load();
}

void PrepareThreadForFatalSignals() {
  PrepareThread();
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
