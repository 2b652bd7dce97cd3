// The command line through GLib's option parser with GTK's option group, which is how a GTK program
// takes the toolkit's options. The group is asked not to open the display: the parser only records
// --display and the rest, and GuiApplication opens the display afterwards.
#include "platform/gtk/command_line.h"

#include <glib.h>
#include <gtk/gtk.h>

#include <cstdio>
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

}  // namespace

std::optional<int> ParseCommandLine(int argc, char** argv, const ProgramInfo& program) {
  gboolean version = FALSE;
  // GLib keeps the description and the flag's address until the context is freed, below.
  const GOptionEntry entries[] = {
      {"version", 0, 0, G_OPTION_ARG_NONE, &version, "Print the program's name and version, then exit",
       nullptr},
      {nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr},
  };
  OptionContext options(nullptr);
  g_option_context_set_summary(options.context, program.summary);
  g_option_context_add_main_entries(options.context, entries, nullptr);
  // The toolkit's options; FALSE: its parser does not open the display.
  g_option_context_add_group(options.context, gtk_get_option_group(FALSE));

  // The parser removes what it recognised from its own copy (and frees it); argv stays as it is.
  gchar** arguments = g_new0(gchar*, argc + 1);
  for (int i = 0; i < argc; ++i) arguments[i] = g_strdup(argv[i]);
  GError* error = nullptr;
  // --help, --help-gtk and --help-all print on standard output and exit with status 0 from here.
  const bool ok = g_option_context_parse_strv(options.context, &arguments, &error);
  const guint count = g_strv_length(arguments);
  gchar** parsed = arguments;
  std::optional<int> status;
  if (!ok) {
    status = ReportWrongCommandLine(program, error != nullptr ? error->message : "invalid command line");
    g_clear_error(&error);
  } else if (count > 1) {
    // "--" ends the options; the program takes no operands either way.
    const guint first = std::string(parsed[1]) == "--" ? 2 : 1;
    if (first < count)
      status = ReportWrongCommandLine(program, std::string("unexpected argument \"") + parsed[first] + "\"");
  }
  if (!status && version) {
    std::printf("%s %s\n", program.name, program.version);
    status = 0;
  }
  g_strfreev(arguments);
  return status;
}

}  // namespace platform
