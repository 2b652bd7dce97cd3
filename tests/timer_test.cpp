// The timer's tick rule: ticks due on a fixed grid from the moment the timer is enabled, a late tick not
// moving the ones after it, ticks missed by a slow frame or a stall dropped instead of run in a burst.
// Checked first on the schedule alone with a clock the test controls (times in microseconds), then on
// GLib's real loop for the wiring: the grid the real timer keeps, no re-entry, and disabling from a tick.
// No assertion depends on how fast the machine is.
#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/controls.h"
#include "platform/tick_schedule.h"

namespace {

constexpr std::int64_t kMs = 1000;  // microseconds
constexpr std::int64_t kStart = 5'000'000;
constexpr std::int64_t kInterval = 40 * kMs;

// --- The rule, with a clock of our own ----------------------------------------------------------------

struct NextDueCase {
  const char* label;
  std::int64_t interval;
  std::int64_t endedAt;      // when the tick before ended, after kStart
  std::int64_t expectedDue;  // after kStart
};

TEST(TickSchedule, NextTickIsTheFirstGridTimeAfterTheTickBeforeEnded) {
  const NextDueCase cases[] = {
      {"on time, no work", kInterval, 40 * kMs, 80 * kMs},
      {"on time, 3 ms of work", kInterval, 43 * kMs, 80 * kMs},
      {"30 ms late: the next keeps its time", kInterval, 73 * kMs, 80 * kMs},
      {"ended a microsecond before the next is due", kInterval, 80 * kMs - 1, 80 * kMs},
      {"ended just as the next was due: that one is dropped", kInterval, 80 * kMs, 120 * kMs},
      {"more than one interval late: the missed one is dropped", kInterval, 95 * kMs, 120 * kMs},
      {"a stall of a second: 24 dropped", kInterval, 1043 * kMs, 1080 * kMs},
      {"long after start, on time", kInterval, 3'600'000 * kMs + 2 * kMs, 3'600'040 * kMs},
      {"interval 0: due at once, every turn of the loop", 0, 123 * kMs, 123 * kMs},
  };
  for (const NextDueCase& c : cases) {
    const TickSchedule schedule(kStart, c.interval);
    EXPECT_EQ(schedule.NextDue(kStart + c.endedAt), kStart + c.expectedDue) << c.label;
  }
}

TEST(TickSchedule, FirstTickIsDueOneIntervalAfterTheStart) {
  EXPECT_EQ(TickSchedule(kStart, kInterval).FirstDue(), kStart + kInterval);
  EXPECT_EQ(TickSchedule(kStart, 0).FirstDue(), kStart);
}

// A run of ticks on a simulated loop: tick i is run `late[i]` after it is due and its handler takes
// `work[i]`; the next due time comes from the schedule when the handler has ended.
struct TickRun {
  const char* label;
  std::vector<std::int64_t> late, work;
  std::vector<std::int64_t> expectedDue;  // after kStart, one per tick run
};

std::vector<std::int64_t> DueTimes(const TickRun& run) {
  const TickSchedule schedule(kStart, kInterval);
  std::vector<std::int64_t> due;
  std::int64_t next = schedule.FirstDue();
  for (std::size_t i = 0; i < run.work.size(); ++i) {
    due.push_back(next - kStart);
    const std::int64_t ended = next + run.late[i] + run.work[i];
    next = schedule.NextDue(ended);
    // Never two ticks back to back to catch up: the next is due strictly after this one ended.
    EXPECT_GT(next, ended) << run.label << ", tick " << i;
  }
  return due;
}

TEST(TickSchedule, LateTicksDoNotShiftLaterOnesAndMissedTicksAreDropped) {
  const std::int64_t ms = kMs;
  const TickRun runs[] = {
      {"every tick 3 ms of work: no drift",
       {0, 0, 0, 0, 0},
       {3 * ms, 3 * ms, 3 * ms, 3 * ms, 3 * ms},
       {40 * ms, 80 * ms, 120 * ms, 160 * ms, 200 * ms}},
      {"lateness of up to an interval does not add up",
       {1 * ms, 7 * ms, 30 * ms, 2 * ms, 0},
       {4 * ms, 4 * ms, 5 * ms, 4 * ms, 4 * ms},
       {40 * ms, 80 * ms, 120 * ms, 160 * ms, 200 * ms}},
      {"one tick 100 ms late: the two it missed are dropped",
       {0, 100 * ms, 0, 0},
       {3 * ms, 3 * ms, 3 * ms, 3 * ms},
       {40 * ms, 80 * ms, 200 * ms, 240 * ms}},
      {"one slow frame of 150 ms: the ticks it ran over are dropped",
       {0, 0, 0, 0},
       {3 * ms, 150 * ms, 3 * ms, 3 * ms},
       {40 * ms, 80 * ms, 240 * ms, 280 * ms}},
      {"every frame 50 ms: every other grid time",
       {0, 0, 0, 0},
       {50 * ms, 50 * ms, 50 * ms, 50 * ms},
       {40 * ms, 120 * ms, 200 * ms, 280 * ms}},
      {"a stall of a second: one tick, then on the grid again",
       {0, 1000 * ms, 0},
       {3 * ms, 3 * ms, 3 * ms},
       {40 * ms, 80 * ms, 1120 * ms}},
  };
  for (const TickRun& run : runs) EXPECT_EQ(DueTimes(run), run.expectedDue) << run.label;
}

// --- The real timer on GLib's loop --------------------------------------------------------------------

// Runs the default main context until `done` holds or 10 s have passed (a safety net, not a measure).
template <class Done>
bool Pump(Done done) {
  const std::int64_t deadline = g_get_monotonic_time() + 10'000 * kMs;
  while (!done()) {
    if (g_get_monotonic_time() > deadline) return false;
    g_main_context_iteration(nullptr, TRUE);
  }
  return true;
}

// Runs the default main context for `duration` (nested inside a tick, when called from one).
void PumpFor(std::int64_t duration) {
  const std::int64_t end = g_get_monotonic_time() + duration;
  while (g_get_monotonic_time() < end) {
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(500);
  }
}

TEST(Timer, KeepsItsTicksOnTheGridOfItsStart) {
  TTimer timer;
  timer.Interval = 5;
  EXPECT_EQ(timer.NextTickDue(), -1) << "disabled";
  int ticks = 0;
  timer.OnTimer = [&](TObject* sender) {
    EXPECT_EQ(sender, &timer);
    ++ticks;
  };
  timer.SetEnabled(true);
  ASSERT_TRUE(timer.Enabled());
  const TickSchedule schedule = timer.Schedule();
  EXPECT_EQ(schedule.Interval(), 5 * kMs);
  EXPECT_EQ(timer.NextTickDue(), schedule.FirstDue());

  for (int expected = 1; expected <= 6; ++expected) {
    ASSERT_TRUE(Pump([&] { return ticks == expected; })) << "the timer does not tick";
    const std::int64_t now = g_get_monotonic_time();
    const std::int64_t due = timer.NextTickDue();
    EXPECT_EQ((due - schedule.Start()) % schedule.Interval(), 0) << "off the grid, tick " << expected;
    EXPECT_LE(due - schedule.Interval(), now) << "a grid time was skipped after tick " << expected;
  }
}

TEST(Timer, HandlerThatOverrunsIsNotReenteredAndTheTicksItRanOverAreDropped) {
  TTimer timer;
  timer.Interval = 10;
  int depth = 0, deepest = 0, ticks = 0;
  std::int64_t firstEnded = 0, dueAfterFirst = 0;
  timer.OnTimer = [&](TObject*) {
    deepest = std::max(deepest, ++depth);
    if (++ticks == 1) {
      // A nested loop for four intervals, as a handler that shows a modal dialog would run.
      PumpFor(40 * kMs);
      firstEnded = g_get_monotonic_time();
    }
    --depth;
  };
  timer.SetEnabled(true);
  ASSERT_TRUE(Pump([&] { return ticks >= 1 && depth == 0; }));
  const std::int64_t looked = g_get_monotonic_time();
  dueAfterFirst = timer.NextTickDue();
  const TickSchedule& schedule = timer.Schedule();
  EXPECT_EQ(deepest, 1) << "a tick was delivered inside a tick";
  EXPECT_EQ(ticks, 1) << "a tick ran while the first was still running";
  // The four grid times the first tick ran over are dropped: the next one due is the first after it ended.
  EXPECT_EQ((dueAfterFirst - schedule.Start()) % schedule.Interval(), 0) << "off the grid";
  EXPECT_GT(dueAfterFirst, firstEnded) << "a tick due while the first ran is still to be run";
  EXPECT_LE(dueAfterFirst - schedule.Interval(), looked) << "a grid time after the slow tick was skipped";
  ASSERT_TRUE(Pump([&] { return ticks == 2; }));
  EXPECT_EQ(deepest, 1);
}

TEST(Timer, DisablingFromATickStopsTheTicksAndEnablingStartsANewGrid) {
  TTimer timer;
  timer.Interval = 5;
  int ticks = 0;
  timer.OnTimer = [&](TObject*) {
    ++ticks;
    timer.SetEnabled(false);
  };
  timer.SetEnabled(true);
  ASSERT_TRUE(Pump([&] { return ticks == 1; }));
  EXPECT_FALSE(timer.Enabled());
  EXPECT_EQ(timer.NextTickDue(), -1);
  PumpFor(30 * kMs);
  EXPECT_EQ(ticks, 1) << "a disabled timer ticked";

  const std::int64_t before = g_get_monotonic_time();
  timer.SetEnabled(true);
  EXPECT_GE(timer.Schedule().Start(), before) << "the grid starts when the timer is enabled again";
  ASSERT_TRUE(Pump([&] { return ticks == 2; }));
}

}  // namespace
