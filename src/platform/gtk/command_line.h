// The command line, by GNU's and the toolkit's conventions: --help and --version on standard output,
// -C DIR, -v, --fps, the program's options that name files, at most one file argument, the toolkit's
// own options; anything else ends the program with one line on standard error, in the user's language.
// Parsing opens no display; it sets the locale up first (messages.h).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform {

// An option that names a file to read: --NAME=FILE, -S FILE.
struct FileOption {
  const char* name;         // "background"
  char shortName;           // 'b'
  const char* description;  // for --help; translated by GLib
};

struct ProgramInfo {
  const char* name;     // "texscene"
  const char* version;  // "1.0"
  const char* summary;  // one paragraph for --help, lines of at most 79 columns; translated by GLib
  std::span<const FileOption> fileOptions = {};
  // The file option a lone file argument stands for ("texscene FILE"); none: the program takes none.
  const char* operandOption = nullptr;
};

// A file named on the command line, by the option's name, as it was given (in the file system's bytes).
struct NamedFile {
  std::string option;
  std::string fileName;
  friend bool operator==(const NamedFile&, const NamedFile&) = default;
};

struct CommandLine {
  // Set when the program is to end at once: 0 after --version (--help ends it inside the parser), 2 after
  // a wrong option or argument, a -C folder it cannot change to or a named file it cannot read (said in
  // one line on standard error).
  std::optional<int> exitStatus;
  bool verbose = false;               // -v, --verbose
  bool framesPerSecond = false;       // --fps
  std::vector<NamedFile> files = {};  // in the order of ProgramInfo::fileOptions; each file read once already
};

// Parses the command line, hands the toolkit its options, changes to the folders given with -C, in order
// (a relative one from the one before), and then checks that every named file can be read from there.
CommandLine ParseCommandLine(int argc, char** argv, const ProgramInfo& program);

}  // namespace platform
