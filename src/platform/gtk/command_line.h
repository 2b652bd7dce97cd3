// The command line, by GNU's and the toolkit's conventions: --help (with --help-gtk and --help-all)
// and --version answer on standard output and end the program; the toolkit's own options (--display,
// --sync, --name, --class, ...) stay with the toolkit; anything else ends the program with one line on
// standard error. Parsing opens no display.
#pragma once

#include <optional>

namespace platform {

struct ProgramInfo {
  const char* name;     // "texscene"
  const char* version;  // "1.0"
  const char* summary;  // one paragraph for --help
};

// Parses the command line and hands the toolkit its options. Returns the exit status when the program
// is to end at once: 0 after --version or --help, 2 after an unknown option or an argument the program
// does not take (said in one line on standard error). std::nullopt: go on and open the window.
std::optional<int> ParseCommandLine(int argc, char** argv, const ProgramInfo& program);

}  // namespace platform
