// The command line, by GNU's and the toolkit's conventions: --help (with --help-gtk and --help-all)
// and --version answer on standard output and end the program; -C DIR changes to DIR first, as make,
// tar and git do; -v asks for a line about each picture; the toolkit's own options (--display, --sync,
// --name, --class, ...) stay with the toolkit; anything else ends the program with one line on standard
// error. Parsing opens no display.
#pragma once

#include <optional>

namespace platform {

struct ProgramInfo {
  const char* name;     // "texscene"
  const char* version;  // "1.0"
  const char* summary;  // one paragraph for --help, lines of at most 79 columns
};

struct CommandLine {
  // Set when the program is to end at once: 0 after --version or --help, 1 when that answer could not
  // be written, 2 after an unknown option, an argument the program does not take or a -C folder it
  // cannot change to (each said in one line on standard error).
  std::optional<int> exitStatus;
  bool verbose = false;  // -v, --verbose
};

// Parses the command line, hands the toolkit its options and changes to the folders given with -C,
// in order (a relative one from the one before).
CommandLine ParseCommandLine(int argc, char** argv, const ProgramInfo& program);

// Writes `text` to standard output and flushes it. Returns 0, or 1 after saying "program: write error:
// reason" on standard error, as GNU programs do when their output cannot be written (a full disk).
int WriteStandardOutput(const ProgramInfo& program, const char* text);

}  // namespace platform
