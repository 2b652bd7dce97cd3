// When a repeating timer's ticks are due: on a fixed grid from the moment the timer was enabled, tick n
// at start + n × interval, however late the ticks before it ran. Pure arithmetic on microsecond counts
// of a monotonic clock (the caller reads the clock), so the rule can be checked with a clock of one's own.
#pragma once

#include <cstdint>

class TickSchedule {
 public:
  // `start`: when the timer was enabled; `interval`: microseconds between due times (0: every turn of
  // the loop).
  TickSchedule(std::int64_t start, std::int64_t interval) : start_(start), interval_(interval) {}

  std::int64_t Start() const { return start_; }
  std::int64_t Interval() const { return interval_; }

  // The first tick's due time.
  std::int64_t FirstDue() const { return start_ + interval_; }

  // After a tick has ended at `now`: the first grid time strictly after `now`. A late tick does not move
  // the ones after it; grid times that passed while it waited or ran are dropped, not made up in a burst,
  // so no tick follows another without a gap to catch up.
  std::int64_t NextDue(std::int64_t now) const {
    if (interval_ <= 0) return now;
    if (now < start_) return FirstDue();
    return start_ + ((now - start_) / interval_ + 1) * interval_;
  }

 private:
  std::int64_t start_;
  std::int64_t interval_;
};
