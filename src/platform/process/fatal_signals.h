// The one line a fatal signal leaves: SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT, from a fault of any
// thread (the GL driver's among them) or sent from outside, write "texscene: fatal signal <name>
// (<what>) <what was under way>" to standard error, then take the action they had before (the default:
// the exit status is the signal's). Needs nothing but the C library; the line is written
// async-signal-safely, in English, from strings made before any signal comes.
#pragma once

namespace platform {

// What the program's main thread is doing, for that line.
enum class Activity { kStartUp, kBetweenFrames, kFrame, kShutDown };

// Installs the handler for the five signals; the activity is start-up until told otherwise. Call once,
// early in main.
void WatchFatalSignals();
void SetActivity(Activity activity);

// Whether WatchFatalSignals has run; then a new thread is made ready for the line before its work: its
// own alternate signal stack and the faults unblocked (thread_start.cpp calls this in every thread).
bool WatchingFatalSignals();
void PrepareThreadForFatalSignals();

// An activity for the life of the object (a frame), then the one before it again.
class ActivityScope {
 public:
  explicit ActivityScope(Activity activity);
  ~ActivityScope();
  ActivityScope(const ActivityScope&) = delete;
  ActivityScope& operator=(const ActivityScope&) = delete;

 private:
  Activity previous_;
};

}  // namespace platform
