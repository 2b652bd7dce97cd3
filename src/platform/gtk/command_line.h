// The command line, by GNU's and the toolkit's conventions: --help and --version on standard output,
// -C DIR, -v, the toolkit's own options; anything else ends the program with one line on standard error,
// in the user's language. Parsing opens no display; it sets the locale up first (messages.h).
#pragma once

#include <optional>

namespace platform {

struct ProgramInfo {
  const char* name;     // "texscene"
  const char* version;  // "1.1.0", the project's
  const char* summary;  // one paragraph for --help, lines of at most 79 columns; translated by GLib
};

struct CommandLine {
  // Set when the program is to end at once: 0 after --version (--help ends it inside the parser), 2 after
  // a wrong option or argument or a -C folder it cannot change to (said in one line on standard error).
  std::optional<int> exitStatus;
  bool verbose = false;  // -v, --verbose
};

// Parses the command line, hands the toolkit its options and changes to the folders given with -C,
// in order (a relative one from the one before).
CommandLine ParseCommandLine(int argc, char** argv, const ProgramInfo& program);

}  // namespace platform
