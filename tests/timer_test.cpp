// The timer's tick rule: ticks due on a fixed grid from the moment the timer is enabled, a late tick not
// moving the ones after it, ticks more than an interval late (a slow frame, a stall) dropped instead of
// run in a burst.
// Checked first on the schedule alone with a clock the test controls (times in microseconds), then on
// GLib's real loop for the wiring: the grid the real timer keeps, no re-entry, and disabling from a tick.
// No assertion depends on how fast the machine is.
#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/gtk/controls.h"
#include "platform/gtk/tick_schedule.h"

namespace platform {
namespace {

constexpr std::int64_t kMs = 1000;  // microseconds
constexpr std::int64_t kStart = 5'000'000;
constexpr std::int64_t kInterval = 40 * kMs;

// --- The rule, with a clock of our own ----------------------------------------------------------------

struct OneTickCase {
  const char* label;
  std::int64_t interval;
  std::int64_t began, ended;  // the first tick, after kStart
  std::int64_t expectedDue;   // the next one, after kStart
};

TEST(TickSchedule, NextTickIsDueOnTheGridWhateverTheTickBeforeDid) {
  const OneTickCase cases[] = {
      {"on time, no work", kInterval, 40 * kMs, 40 * kMs, 80 * kMs},
      {"on time, 3 ms of work", kInterval, 40 * kMs, 43 * kMs, 80 * kMs},
      {"30 ms late: the next keeps its time", kInterval, 70 * kMs, 73 * kMs, 80 * kMs},
      {"ended as the next came: it runs at once", kInterval, 40 * kMs, 80 * kMs, 80 * kMs},
      {"ran 15 ms into the next: it runs at once, late", kInterval, 40 * kMs, 95 * kMs, 80 * kMs},
      {"ran over two: the older is dropped, the latest runs at once", kInterval, 40 * kMs, 125 * kMs,
       120 * kMs},
      {"began 55 ms late: it stood for the next grid time", kInterval, 95 * kMs, 98 * kMs, 120 * kMs},
      {"began after a stall of a second: 25 grid times dropped", kInterval, 1043 * kMs, 1046 * kMs,
       1080 * kMs},
      {"an hour in, on time", kInterval, 3'600'000 * kMs + 2 * kMs, 3'600'000 * kMs + 5 * kMs,
       3'600'040 * kMs},
      {"interval 0: due again at once, every turn of the loop", 0, 123 * kMs, 125 * kMs, 125 * kMs},
  };
  for (const OneTickCase& c : cases) {
    TickSchedule schedule(kStart, c.interval);
    EXPECT_EQ(schedule.Due(), kStart + c.interval) << c.label << ": the first tick is due one interval in";
    schedule.Began(kStart + c.began);
    schedule.Ended(kStart + c.ended);
    EXPECT_EQ(schedule.Due(), kStart + c.expectedDue) << c.label;
  }
}

// A run of ticks on a simulated loop: tick i begins `late[i]` after it is due (or after the tick before
// it ended, if that is later) and its handler takes `work[i]`. The result is the grid time each tick
// stood for.
struct TickRun {
  const char* label;
  std::vector<std::int64_t> late, work;
  std::vector<std::int64_t> expectedGridTimes;  // after kStart, one per tick run
};

std::vector<std::int64_t> GridTimesRun(const TickRun& run) {
  TickSchedule schedule(kStart, kInterval);
  std::vector<std::int64_t> gridTimes;
  std::int64_t ended = kStart;
  for (std::size_t i = 0; i < run.work.size(); ++i) {
    // One loop: a tick due while the one before still runs begins when that one has ended.
    const std::int64_t began = std::max(schedule.Due(), ended) + run.late[i];
    schedule.Began(began);
    const std::int64_t gridTime = schedule.Current();
    EXPECT_EQ((gridTime - kStart) % kInterval, 0) << run.label << ", tick " << i << ": off the grid";
    EXPECT_LE(gridTime, began) << run.label << ", tick " << i << ": ran before its time";
    EXPECT_LT(began - gridTime, kInterval)
        << run.label << ", tick " << i << ": ran more than an interval late";
    if (!gridTimes.empty()) {
      EXPECT_GT(gridTime, kStart + gridTimes.back())
          << run.label << ", tick " << i << ": a grid time ran twice";
    }
    gridTimes.push_back(gridTime - kStart);
    ended = began + run.work[i];
    schedule.Ended(ended);
  }
  return gridTimes;
}

TEST(TickSchedule, LateTicksDoNotShiftLaterOnesAndTicksMoreThanAnIntervalLateAreDropped) {
  const std::int64_t ms = kMs;
  const TickRun runs[] = {
      {"every tick 3 ms of work: no drift",
       {0, 0, 0, 0, 0},
       {3 * ms, 3 * ms, 3 * ms, 3 * ms, 3 * ms},
       {40 * ms, 80 * ms, 120 * ms, 160 * ms, 200 * ms}},
      {"lateness of less than an interval does not add up",
       {1 * ms, 7 * ms, 30 * ms, 2 * ms, 0},
       {4 * ms, 4 * ms, 5 * ms, 4 * ms, 4 * ms},
       {40 * ms, 80 * ms, 120 * ms, 160 * ms, 200 * ms}},
      {"a stall of 100 ms: one tick, for the latest grid time; the two before it dropped",
       {0, 100 * ms, 0, 0},
       {3 * ms, 3 * ms, 3 * ms, 3 * ms},
       {40 * ms, 160 * ms, 200 * ms, 240 * ms}},
      {"one slow frame of 150 ms: the latest grid time it ran over runs at once, the older two are dropped",
       {0, 0, 0, 0},
       {3 * ms, 150 * ms, 3 * ms, 3 * ms},
       {40 * ms, 80 * ms, 200 * ms, 240 * ms}},
      {"every frame 50 ms: back to back, one grid time in five dropped",
       {0, 0, 0, 0, 0, 0},
       {50 * ms, 50 * ms, 50 * ms, 50 * ms, 50 * ms, 50 * ms},
       {40 * ms, 80 * ms, 120 * ms, 160 * ms, 240 * ms, 280 * ms}},
      {"a stall of a second: one tick, then on the grid again",
       {0, 1000 * ms, 0},
       {3 * ms, 3 * ms, 3 * ms},
       {40 * ms, 1080 * ms, 1120 * ms}},
  };
  for (const TickRun& run : runs) EXPECT_EQ(GridTimesRun(run), run.expectedGridTimes) << run.label;
}

// --- The real timer on GLib's loop --------------------------------------------------------------------

// When the timer's next tick is due, in microseconds of GLib's monotonic clock; -1 while disabled.
std::int64_t NextTickDue(const TTimer& timer) { return timer.Enabled() ? timer.Schedule().Due() : -1; }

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
  EXPECT_EQ(NextTickDue(timer), -1) << "disabled";
  int ticks = 0;
  std::vector<std::int64_t> gridTimes;
  timer.OnTimer = [&](TObject* sender) {
    EXPECT_EQ(sender, &timer);
    gridTimes.push_back(timer.Schedule().Current());
    ++ticks;
  };
  timer.SetEnabled(true);
  ASSERT_TRUE(timer.Enabled());
  const std::int64_t start = timer.Schedule().Start();
  const std::int64_t interval = timer.Schedule().Interval();
  EXPECT_EQ(interval, 5 * kMs);
  EXPECT_EQ(NextTickDue(timer), start + interval);

  for (int expected = 1; expected <= 6; ++expected) {
    ASSERT_TRUE(Pump([&] { return ticks == expected; })) << "the timer does not tick";
    const std::int64_t now = g_get_monotonic_time();
    const std::int64_t due = NextTickDue(timer);
    EXPECT_EQ((due - start) % interval, 0) << "off the grid after tick " << expected;
    EXPECT_LE(due - interval, now) << "a grid time was skipped after tick " << expected;
    EXPECT_GT(due, gridTimes.back()) << "tick " << expected << "'s grid time is due again";
  }
  for (std::size_t i = 0; i < gridTimes.size(); ++i) {
    EXPECT_EQ((gridTimes[i] - start) % interval, 0) << "tick " << i << " off the grid";
    if (i > 0) {
      EXPECT_GT(gridTimes[i], gridTimes[i - 1]) << "two ticks for one grid time";
    }
  }
}

TEST(Timer, HandlerThatOverrunsIsNotReenteredAndOnlyTheLatestGridTimeItRanOverRuns) {
  TTimer timer;
  timer.Interval = 10;
  int depth = 0, deepest = 0, ticks = 0;
  std::int64_t firstEnded = 0, secondGridTime = 0;
  timer.OnTimer = [&](TObject*) {
    deepest = std::max(deepest, ++depth);
    if (++ticks == 1) {
      // A nested loop for four intervals, as a handler that shows a modal dialog would run.
      PumpFor(40 * kMs);
      firstEnded = g_get_monotonic_time();
    } else {
      secondGridTime = timer.Schedule().Current();
    }
    --depth;
  };
  timer.SetEnabled(true);
  ASSERT_TRUE(Pump([&] { return ticks >= 1 && depth == 0; }));
  const std::int64_t looked = g_get_monotonic_time();
  const std::int64_t due = NextTickDue(timer);
  const std::int64_t start = timer.Schedule().Start();
  const std::int64_t interval = timer.Schedule().Interval();
  EXPECT_EQ(deepest, 1) << "a tick was delivered inside a tick";
  EXPECT_EQ(ticks, 1) << "a tick ran while the first was still running";
  EXPECT_EQ((due - start) % interval, 0) << "off the grid";
  EXPECT_LE(due, looked) << "the latest grid time that came while the first tick ran is not due at once";
  EXPECT_GT(due + interval, firstEnded) << "an older grid time than the latest is still to be run";

  ASSERT_TRUE(Pump([&] { return ticks == 2; }));
  EXPECT_EQ(deepest, 1);
  EXPECT_GE(secondGridTime, due) << "the second tick ran for a grid time that was dropped";
  EXPECT_EQ((secondGridTime - start) % interval, 0);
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
  EXPECT_EQ(NextTickDue(timer), -1);
  PumpFor(30 * kMs);
  EXPECT_EQ(ticks, 1) << "a disabled timer ticked";

  const std::int64_t before = g_get_monotonic_time();
  timer.SetEnabled(true);
  EXPECT_GE(timer.Schedule().Start(), before) << "the grid starts when the timer is enabled again";
  ASSERT_TRUE(Pump([&] { return ticks == 2; }));
}

}  // namespace
}  // namespace platform
