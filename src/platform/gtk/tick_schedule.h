// When a repeating timer's ticks are due: tick n at start + n × interval, however late the ticks before
// it ran; a grid time more than one interval past is dropped (after a stall one tick runs, not one for
// each time missed). Pure arithmetic on microseconds of a monotonic clock the caller reads.
#pragma once

#include <algorithm>
#include <cstdint>

namespace platform {

class TickSchedule {
 public:
  // `start`: when the timer was enabled; `interval`: microseconds between grid times (0: a tick on
  // every turn of the loop).
  TickSchedule(std::int64_t start, std::int64_t interval)
      : start_(start),
        interval_(std::max<std::int64_t>(interval, 0)),
        due_(start + interval_),
        current_(due_) {}

  // The grid and the tick the last Began stood for (Current): a seam for timer_test, which checks them.
  std::int64_t Start() const { return start_; }
  std::int64_t Interval() const { return interval_; }
  std::int64_t Current() const { return current_; }

  std::int64_t Due() const { return due_; }  // when the next tick is due

  // A tick begins at `now` (not before Due()), for the latest grid time that has come.
  void Began(std::int64_t now) { current_ = std::max(due_, Latest(now)); }

  // The tick ended at `now`: the next is due at the grid time after its own, or at the latest one that
  // came while it ran (then at once).
  void Ended(std::int64_t now) { due_ = std::max(current_ + interval_, Latest(now)); }

 private:
  // The latest grid time at or before `now`.
  std::int64_t Latest(std::int64_t now) const {
    if (interval_ == 0) return now;
    if (now < start_) return start_;
    return start_ + (now - start_) / interval_ * interval_;
  }

  std::int64_t start_;
  std::int64_t interval_;
  std::int64_t due_;
  std::int64_t current_;
};

}  // namespace platform
