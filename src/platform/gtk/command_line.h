// The command line, by GNU's and the toolkit's conventions: --help (with --help-gtk and --help-all)
// and --version answer on standard output and end the program; -C DIR changes to DIR first, as make,
// tar and git do; -v asks for a line about each picture; the toolkit's own options (--display, --sync,
// --name, --class, ...) stay with the toolkit; anything else ends the program with one line on standard
// error, in the user's language. Parsing opens no display. It sets the locale up first (messages.h), and
// checks at exit that what went to standard output was written.
#pragma once

#include <optional>

namespace platform {

struct ProgramInfo {
  const char* name;     // "texscene"
  const char* version;  // "1.0"
  const char* summary;  // one paragraph for --help, lines of at most 79 columns; translated by GLib
};

struct CommandLine {
  // Set when the program is to end at once: 0 after --version (--help ends it inside the parser), 2
  // after an unknown option, an argument the program does not take or a -C folder it cannot change
  // to (each said in one line on standard error).
  std::optional<int> exitStatus;
  bool verbose = false;  // -v, --verbose
};

// Parses the command line, hands the toolkit its options and changes to the folders given with -C,
// in order (a relative one from the one before).
CommandLine ParseCommandLine(int argc, char** argv, const ProgramInfo& program);

}  // namespace platform
