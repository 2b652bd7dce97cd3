// The command line through GLib's option parser with GTK's option group, asked not to open the display.
// --help and its kin are GLib's own, which print and exit inside the parser; whether standard output
// took the text is checked at exit, for them and for --version alike.
#include "platform/gtk/command_line.h"

#include <glib.h>
#include <gtk/gtk.h>
#include <stdio_ext.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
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
  StringVector directories;
  const std::unique_ptr<GOptionContext, decltype(&g_option_context_free)> context(
      g_option_context_new(nullptr), &g_option_context_free);
  // GLib keeps the addresses until the context is freed, and translates through the program's catalogue.
  const GOptionEntry entries[] = {
      {"directory", 'C', 0, G_OPTION_ARG_FILENAME_ARRAY, &directories.strings,
       N_("Change to DIR first and read the pictures there"), N_("DIR")},
      {"verbose", 'v', 0, G_OPTION_ARG_NONE, &verbose, N_("Say what became of each picture"), nullptr},
      {"version", 0, 0, G_OPTION_ARG_NONE, &version, N_("Print the program's name and version, then exit"),
       nullptr},
      {nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr},
  };
  g_option_context_set_translation_domain(context.get(), kTextDomain);
  g_option_context_set_summary(context.get(), program.summary);
  g_option_context_add_main_entries(context.get(), entries, kTextDomain);
  // Before the toolkit starts anything that may load it (font_configuration.cpp).
  if (MayChangeDirectory(argv)) {
    try {
      LoadFontConfiguration();
    } catch (const Error& error) {
      PrintLine(Format("%s: %s", program.name, error.what()));
      return CommandLine{.exitStatus = 1};
    }
  }
  // The toolkit's options; FALSE: its parser does not open the display.
  g_option_context_add_group(context.get(), gtk_get_option_group(FALSE));

  // The parser removes what it recognised from its own copy (and frees it); argv stays as it is.
  StringVector arguments{g_strdupv(argv)};
  GError* error = nullptr;
  const bool ok = g_option_context_parse_strv(context.get(), &arguments.strings, &error);
  const guint count = g_strv_length(arguments.strings);
  gchar** parsed = arguments.strings;
  CommandLine result;
  result.verbose = verbose != FALSE;
  if (!ok) {
    result.exitStatus = ReportWrongCommandLine(program, error->message);
    g_clear_error(&error);
    return result;
  }
  // "--" ends the options; the program takes no operands either way.
  const guint first = count > 1 && std::string(parsed[1]) == "--" ? 2 : 1;
  if (first < count) {
    result.exitStatus =
        ReportWrongCommandLine(program, Format(_("unexpected argument \"%s\""), parsed[first]));
    return result;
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
  return result;
}

}  // namespace platform
