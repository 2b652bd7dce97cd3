// The command line through GLib's option parser with GTK's option group, which is how a GTK program
// takes the toolkit's options. The group is asked not to open the display: the parser only records
// --display and the rest, and GuiApplication opens the display afterwards. GLib's own --help is turned
// off: it prints and exits inside the parser, where a failed write would go unnoticed; the help text is
// still GLib's, asked for and written here.
#include "platform/gtk/command_line.h"

#include <glib.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace platform {
namespace {

// Owns a GOptionContext.
struct OptionContext {
  GOptionContext* context;
  explicit OptionContext(const char* parameters) : context(g_option_context_new(parameters)) {}
  ~OptionContext() { g_option_context_free(context); }
  OptionContext(const OptionContext&) = delete;
  OptionContext& operator=(const OptionContext&) = delete;
};

// Owns a string vector of GLib's.
struct StringVector {
  gchar** strings = nullptr;
  ~StringVector() { g_strfreev(strings); }
};

// "program: what was wrong; try 'program --help' for more information", in one line. GLib's messages
// begin with a capital ("Unknown option --x"); after the program's name, as GNU tools write, they
// begin in lower case.
int ReportWrongCommandLine(const ProgramInfo& program, std::string what) {
  if (what.size() > 1 && g_ascii_isupper(what[0]) && g_ascii_islower(what[1]))
    what[0] = g_ascii_tolower(what[0]);
  std::fprintf(stderr, "%s: %s; try '%s --help' for more information\n", program.name, what.c_str(),
               program.name);
  return 2;
}

// Which help was asked for; the first one named wins, as with GLib's own.
enum class Help { kNone, kMain, kAll, kToolkit };

gboolean RecordHelp(const gchar* name, const gchar*, gpointer data, GError**) {
  auto* help = static_cast<Help*>(data);
  if (*help != Help::kNone) return TRUE;
  const std::string option = name;
  *help = option == "--help-all" ? Help::kAll : option == "--help-gtk" ? Help::kToolkit : Help::kMain;
  return TRUE;
}

}  // namespace

int WriteStandardOutput(const ProgramInfo& program, const char* text) {
  const std::size_t size = std::strlen(text);
  errno = 0;
  if (std::fwrite(text, 1, size, stdout) == size && std::fflush(stdout) == 0) return 0;
  const int error = errno != 0 ? errno : EIO;
  std::fprintf(stderr, "%s: write error: %s\n", program.name, std::strerror(error));
  return 1;
}

CommandLine ParseCommandLine(int argc, char** argv, const ProgramInfo& program) {
  gboolean version = FALSE;
  gboolean verbose = FALSE;
  Help help = Help::kNone;
  StringVector directories;
  OptionContext context(nullptr);
  // GLib keeps the descriptions and the addresses until the context is freed, below.
  const GOptionEntry entries[] = {
      {"directory", 'C', 0, G_OPTION_ARG_FILENAME_ARRAY, &directories.strings,
       "Change to DIR first and read the pictures there", "DIR"},
      {"verbose", 'v', 0, G_OPTION_ARG_NONE, &verbose, "Say what became of each picture", nullptr},
      {"version", 0, 0, G_OPTION_ARG_NONE, &version, "Print the program's name and version, then exit",
       nullptr},
      {nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr},
  };
  // The help options GLib would have, recorded instead of acted on; hidden here, since GLib lists them
  // under "Help Options" itself when the help text is made.
  const GOptionEntry helpEntries[] = {
      {"help", '?', G_OPTION_FLAG_HIDDEN | G_OPTION_FLAG_NO_ARG, G_OPTION_ARG_CALLBACK,
       reinterpret_cast<gpointer>(&RecordHelp), nullptr, nullptr},
      {"help-all", 0, G_OPTION_FLAG_HIDDEN | G_OPTION_FLAG_NO_ARG, G_OPTION_ARG_CALLBACK,
       reinterpret_cast<gpointer>(&RecordHelp), nullptr, nullptr},
      {"help-gtk", 0, G_OPTION_FLAG_HIDDEN | G_OPTION_FLAG_NO_ARG, G_OPTION_ARG_CALLBACK,
       reinterpret_cast<gpointer>(&RecordHelp), nullptr, nullptr},
      {nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr},
  };
  g_option_context_set_summary(context.context, program.summary);
  g_option_context_set_help_enabled(context.context, FALSE);
  GOptionGroup* helpGroup = g_option_group_new("help-options", "", "", &help, nullptr);
  g_option_group_add_entries(helpGroup, helpEntries);
  g_option_context_add_group(context.context, helpGroup);
  g_option_context_add_main_entries(context.context, entries, nullptr);
  // The toolkit's options; FALSE: its parser does not open the display.
  GOptionGroup* toolkit = gtk_get_option_group(FALSE);
  g_option_context_add_group(context.context, toolkit);

  // The parser removes what it recognised from its own copy (and frees it); argv stays as it is.
  // NOTE: -h is read as --help here rather than given to the entry: GLib lists "-?" in place of "-h"
  // in its help text once any entry has the short name h.
  StringVector arguments;
  arguments.strings = g_new0(gchar*, argc + 1);
  bool options = true;
  for (int i = 0; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--") options = false;
    arguments.strings[i] = g_strdup(i > 0 && options && argument == "-h" ? "--help" : argv[i]);
  }
  GError* error = nullptr;
  const bool ok = g_option_context_parse_strv(context.context, &arguments.strings, &error);
  const guint count = g_strv_length(arguments.strings);
  gchar** parsed = arguments.strings;
  CommandLine result;
  result.verbose = verbose != FALSE;
  if (!ok) {
    result.exitStatus =
        ReportWrongCommandLine(program, error != nullptr ? error->message : "invalid command line");
    g_clear_error(&error);
    return result;
  }
  if (count > 1) {
    // "--" ends the options; the program takes no operands either way.
    const guint first = std::string(parsed[1]) == "--" ? 2 : 1;
    if (first < count) {
      result.exitStatus =
          ReportWrongCommandLine(program, std::string("unexpected argument \"") + parsed[first] + "\"");
      return result;
    }
  }
  if (help != Help::kNone) {
    g_option_context_set_help_enabled(context.context, TRUE);
    gchar* text = g_option_context_get_help(context.context, help == Help::kMain,
                                            help == Help::kToolkit ? toolkit : nullptr);
    result.exitStatus = WriteStandardOutput(program, text);
    g_free(text);
    return result;
  }
  if (version) {
    const std::string text = std::string(program.name) + " " + program.version + "\n";
    result.exitStatus = WriteStandardOutput(program, text.c_str());
    return result;
  }
  for (gchar** directory = directories.strings; directory != nullptr && *directory != nullptr; ++directory) {
    if (chdir(*directory) != 0) {
      std::fprintf(stderr, "%s: cannot change to directory \"%s\": %s\n", program.name, *directory,
                   std::strerror(errno));
      result.exitStatus = 2;
      return result;
    }
  }
  return result;
}

}  // namespace platform
