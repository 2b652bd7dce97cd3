// The command line through GLib's option parser with GTK's option group, asked not to open the display.
// --help and its kin are GLib's own, which print and exit inside the parser; whether standard output
// took the text is checked at exit, for them and for --version alike.
#include "platform/gtk/command_line.h"

#include <fcntl.h>
#include <glib.h>
#include <gtk/gtk.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>

#include "platform/error.h"
#include "platform/gtk/font_configuration.h"
#include "platform/gtk/messages.h"

namespace platform {
namespace {

const char* programName = "";
int writeError = 0;  // why the first write to standard output failed

// Standard output in the locale's character set, as standard error is, keeping the reason of a failed
// write, which the stream forgets once its buffer is dropped.
void Print(const gchar* text) {
  if ((std::fputs(ToLocaleCharset(text).c_str(), stdout) == EOF || std::fflush(stdout) != 0) &&
      writeError == 0)
    writeError = errno;
}

// At exit: standard output written and closed without error, or "program: write error: reason" and
// status 1, as GNU programs check it (a full disk). Nothing written to a closed one is no error.
void CloseStandardOutput() {
  const bool pending = __fpending(stdout) != 0;
  const bool failed = std::ferror(stdout) != 0;
  errno = 0;
  const bool closeFailed = std::fclose(stdout) != 0;
  if (!failed && !(closeFailed && (pending || errno != EBADF))) return;
  const int error = closeFailed ? errno : writeError;
  PrintLine(error != 0 ? Format(_("%s: write error: %s"), programName, g_strerror(error))
                       : Format(_("%s: write error"), programName));
  _exit(1);
}

struct StringVector {
  gchar** strings = nullptr;
  ~StringVector() { g_strfreev(strings); }
};

// What GLib fills for the file options: one string each, null when the option was not given.
struct FileValues {
  std::vector<gchar*> values;
  explicit FileValues(std::size_t count) : values(count, nullptr) {}
  ~FileValues() {
    for (gchar* value : values) g_free(value);
  }
  FileValues(const FileValues&) = delete;
  FileValues& operator=(const FileValues&) = delete;
};

// Why the file `fileName` cannot be read as a picture; empty when it can. Not a regular file (a folder, a
// FIFO that would block) is refused as the picture loader refuses it, without opening it.
std::string UnreadableBecause(const char* fileName) {
  struct stat status {};
  if (stat(fileName, &status) != 0) return g_strerror(errno);
  if (S_ISDIR(status.st_mode)) return g_strerror(EISDIR);
  if (!S_ISREG(status.st_mode)) return _("not a regular file");
  const int fd = open(fileName, O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return g_strerror(errno);
  close(fd);
  return {};
}

// "program: what was wrong; try 'program --help' for more information". GLib's messages begin with a
// capital ("Unknown option --x"); after the program's name, as GNU tools write, in lower case.
int ReportWrongCommandLine(const ProgramInfo& program, std::string what) {
  if (what.size() > 1 && g_ascii_isupper(what[0]) && g_ascii_islower(what[1]))
    what[0] = g_ascii_tolower(what[0]);
  PrintLine(
      Format(_("%s: %s; try '%s --help' for more information"), program.name, what.c_str(), program.name));
  return 2;
}

// Whether the arguments may change the working directory (-C DIR, -vC DIR, -CDIR, --directory[=DIR]),
// read before the parser: more than that costs a font configuration loaded early, never a wrong one.
bool MayChangeDirectory(char** argv) {
  for (char** argument = argv + 1; *argument != nullptr; ++argument) {
    const std::string word = *argument;
    if (word == "--") return false;
    if (word.starts_with("--directory") ||
        (word.size() > 1 && word[0] == '-' && word[1] != '-' && word.find('C') != std::string::npos))
      return true;
  }
  return false;
}

}  // namespace

CommandLine ParseCommandLine(int /*argc*/, char** argv, const ProgramInfo& program) {
  SetUpMessages();
  programName = program.name;
  g_set_print_handler(Print);
  std::atexit(CloseStandardOutput);
  gboolean version = FALSE;
  gboolean verbose = FALSE;
  gboolean framesPerSecond = FALSE;
  StringVector directories;
  FileValues files(program.fileOptions.size());
  // The usage line names the file argument where there is one ("Usage: texscene [OPTION…] [FILE]").
  const std::unique_ptr<GOptionContext, decltype(&g_option_context_free)> context(
      g_option_context_new(program.operandOption != nullptr ? N_("[FILE]") : nullptr),
      &g_option_context_free);
  // GLib keeps the addresses until the context is freed, and translates through the program's catalogue.
  std::vector<GOptionEntry> entries = {
      {"directory", 'C', 0, G_OPTION_ARG_FILENAME_ARRAY, &directories.strings,
       N_("Change to DIR first and read the pictures there"), N_("DIR")},
  };
  for (std::size_t i = 0; i < program.fileOptions.size(); ++i) {
    const FileOption& option = program.fileOptions[i];
    entries.push_back({option.name, option.shortName, 0, G_OPTION_ARG_FILENAME, &files.values[i],
                       option.description, N_("FILE")});
  }
  const GOptionEntry last[] = {
      {"fps", 0, 0, G_OPTION_ARG_NONE, &framesPerSecond, N_("Print the frame rate every 5 seconds"), nullptr},
      {"verbose", 'v', 0, G_OPTION_ARG_NONE, &verbose, N_("Say what became of each picture"), nullptr},
      {"version", 0, 0, G_OPTION_ARG_NONE, &version, N_("Print the program's name and version, then exit"),
       nullptr},
      {nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr},
  };
  entries.insert(entries.end(), std::begin(last), std::end(last));
  g_option_context_set_translation_domain(context.get(), kTextDomain);
  g_option_context_set_summary(context.get(), program.summary);
  g_option_context_add_main_entries(context.get(), entries.data(), kTextDomain);
  // Before the toolkit starts anything that may load it (font_configuration.cpp).
  if (MayChangeDirectory(argv)) {
    try {
      LoadFontConfiguration();
    } catch (const Error& error) {
      PrintLine(Format("%s: %s", program.name, error.what()));
      return CommandLine{.exitStatus = 1};
    }
  }
  // The toolkit's options; FALSE: its parser does not open the display. The locale is set (above, with
  // the catalogue): GTK's group would set it again, and warn of one the C library lacks, before the
  // program's own line says what was wrong.
  gtk_disable_setlocale();
  g_option_context_add_group(context.get(), gtk_get_option_group(FALSE));
  // The toolkit ignores SIGPIPE once it starts; --help, which GLib's parser prints before that, as
  // --version: a closed pipe is a write error at exit, not a silent death.
  std::signal(SIGPIPE, SIG_IGN);

  // The parser removes what it recognised from its own copy (and frees it); argv stays as it is.
  StringVector arguments{g_strdupv(argv)};
  GError* error = nullptr;
  const bool ok = g_option_context_parse_strv(context.get(), &arguments.strings, &error);
  const guint count = g_strv_length(arguments.strings);
  gchar** parsed = arguments.strings;
  CommandLine result;
  result.verbose = verbose != FALSE;
  result.framesPerSecond = framesPerSecond != FALSE;
  if (!ok) {
    result.exitStatus = ReportWrongCommandLine(program, error->message);
    g_clear_error(&error);
    return result;
  }
  // "--" ends the options; what follows is the one file argument, where the program takes one.
  const guint first = count > 1 && std::string(parsed[1]) == "--" ? 2 : 1;
  if (first < count) {
    std::size_t operand = program.fileOptions.size();
    for (std::size_t i = 0; program.operandOption != nullptr && i < program.fileOptions.size(); ++i) {
      if (std::string(program.fileOptions[i].name) == program.operandOption) operand = i;
    }
    if (operand == program.fileOptions.size()) {
      result.exitStatus = ReportWrongCommandLine(
          program, Format(_("unexpected argument \"%s\""), DisplayName(parsed[first]).c_str()));
      return result;
    }
    if (first + 1 < count) {
      result.exitStatus =
          ReportWrongCommandLine(program, Format(_("one file argument at most, and \"%s\" is a second"),
                                                 DisplayName(parsed[first + 1]).c_str()));
      return result;
    }
    // A file argument beside the option it stands for would leave one of the two unread.
    if (files.values[operand] != nullptr) {
      result.exitStatus = ReportWrongCommandLine(
          program, Format(_("\"%s\" and --%s=%s name the same picture"), DisplayName(parsed[first]).c_str(),
                          program.operandOption, DisplayName(files.values[operand]).c_str()));
      return result;
    }
    files.values[operand] = g_strdup(parsed[first]);
  }
  if (version) {
    g_print("%s %s\n", program.name, program.version);
    result.exitStatus = 0;
    return result;
  }
  for (gchar** directory = directories.strings; directory != nullptr && *directory != nullptr; ++directory) {
    if (chdir(*directory) != 0) {
      const int reason = errno;
      PrintLine(Format(_("%s: cannot change to directory \"%s\": %s"), program.name,
                       DisplayName(*directory).c_str(), g_strerror(reason)));
      result.exitStatus = 2;
      return result;
    }
  }
  // Asked for by name, a picture that cannot be read is an error now, before any window: the scene would
  // pass it over in silence.
  for (std::size_t i = 0; i < program.fileOptions.size(); ++i) {
    if (files.values[i] == nullptr) continue;
    const std::string reason = UnreadableBecause(files.values[i]);
    if (!reason.empty()) {
      PrintLine(Format(_("%s: cannot read the picture \"%s\": %s"), program.name,
                       DisplayName(files.values[i]).c_str(), reason.c_str()));
      result.exitStatus = 2;
      return result;
    }
    result.files.push_back({program.fileOptions[i].name, files.values[i]});
  }
  return result;
}

}  // namespace platform
