// The program's pthread_create: every thread of the process, the libraries' too, starts here, made ready
// for the fatal signals' line first (fatal_signals.h). Linked into the program itself, never into a
// library: the binary exports the symbol (its link options), so that it comes before the C library's for
// every library, those loaded later (the GL driver) included. The thread is started through the next
// pthread_create in the search order: the C library's, or a sanitizer runtime's that is loaded before it.
// NOTE: not in builds whose sanitizer runtime is linked into the binary (clang's, the fuzzing build):
// there the next one is the C library's, and the runtime would not see the program's threads.
#include <dlfcn.h>
#include <pthread.h>

#include <cerrno>
#include <new>

#include "platform/process/fatal_signals.h"

namespace {

using StartRoutine = void* (*)(void*);
using CreateFunction = int (*)(pthread_t*, const pthread_attr_t*, StartRoutine, void*);

struct ThreadStart {
  StartRoutine routine;
  void* argument;
};

void* StartPrepared(void* data) {
  const ThreadStart start = *static_cast<ThreadStart*>(data);
  delete static_cast<ThreadStart*>(data);
  platform::PrepareThreadForFatalSignals();
  return start.routine(start.argument);
}

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, StartRoutine routine,
                              void* argument) noexcept {
  static const auto next = reinterpret_cast<CreateFunction>(dlsym(RTLD_NEXT, "pthread_create"));
  if (next == nullptr) return EAGAIN;
  if (!platform::WatchingFatalSignals()) return next(thread, attributes, routine, argument);
  auto* start = new (std::nothrow) ThreadStart{routine, argument};
  if (start == nullptr) return EAGAIN;
  const int result = next(thread, attributes, &StartPrepared, start);
  if (result != 0) delete start;
  return result;
}
