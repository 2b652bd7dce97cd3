// The lines of the libGL.so.1 stand-in's log (tools/gl_stand_in, TEXSCENE_GL_LOG), read by the tests
// and the benchmarks: each line an event's name, its time (CLOCK_MONOTONIC, nanoseconds) and the
// event's own fields. Header-only.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace gllog {

// Calls take(nanoseconds, fields) for each line of `event` in the log at `path` (none when it does not
// exist yet), `fields` the rest of the line. A line still being written (no newline yet) is left out.
template <typename Take>
void ForEachLine(const std::string& path, const std::string& event, const Take& take) {
  std::ifstream log(path);
  std::string line;
  while (std::getline(log, line)) {
    if (log.eof()) break;  // no newline yet
    std::istringstream fields(line);
    std::string name;
    long long nanoseconds = 0;
    if (fields >> name >> nanoseconds && name == event) take(nanoseconds, fields);
  }
}

}  // namespace gllog
