// Test support: the frames the libGL.so.1 stand-in (tools/gl_stand_in) logged for a run of the program
// (TEXSCENE_GL_LOG): one per buffer swap, with the program's monotonic time and the icons' angle.
// Header-only.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "harness/gl_log_lines.h"

namespace gllog {

struct Swap {
  std::int64_t nanoseconds = 0;  // CLOCK_MONOTONIC, when the frame went to the server
  double angle = 0;              // the icons' rotation in that frame, in degrees
};

// The swaps logged so far in `path` (none when it does not exist yet); a line still being written is
// left out.
inline std::vector<Swap> Swaps(const std::string& path) {
  std::vector<Swap> swaps;
  ForEachLine(path, "swap", [&swaps](long long nanoseconds, std::istringstream& fields) {
    Swap swap{nanoseconds, 0};
    std::uint64_t alive = 0, generated = 0, deleted = 0;
    if (fields >> alive >> generated >> deleted >> swap.angle) swaps.push_back(swap);
  });
  return swaps;
}

}  // namespace gllog
