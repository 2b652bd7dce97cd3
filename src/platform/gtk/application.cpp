// The application object, on either GTK (what differs is in toolkit.h).
#include "platform/gtk/application.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "platform/gtk/font_configuration.h"
#include "platform/gtk/messages.h"
#include "platform/gtk/toolkit.h"
#include "platform/x11/x_connection.h"
#include "platform/x11/x_errors.h"

namespace platform {
namespace {

// Whether a D-Bus address list names a bus to connect to: an entry of another transport than
// "autolaunch:", which means "start one" (libdbus runs dbus-launch for it).
bool NamesABus(std::string_view addresses) {
  while (!addresses.empty()) {
    const std::size_t end = std::min(addresses.find(';'), addresses.size());
    std::string_view entry = addresses.substr(0, end);
    while (!entry.empty() && g_ascii_isspace(entry.front())) entry.remove_prefix(1);
    if (!entry.empty() && !entry.starts_with("autolaunch:")) return true;
    addresses.remove_prefix(std::min(end + 1, addresses.size()));
  }
  return false;
}

// Whether a screen reader could be reached: a session bus (named, or the user's bus socket that
// libdbus finds by itself), or the accessibility bus named directly. The root window's AT_SPI_BUS
// property is set by the bus launcher of a session, which has a session bus.
bool AccessibilityBusReachable() {
  for (const char* variable : {"DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && NamesABus(value)) return true;
  }
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') return false;
  gchar* socket = g_build_filename(runtime, "bus", nullptr);
  const bool found = g_file_test(socket, G_FILE_TEST_EXISTS);
  g_free(socket);
  return found;
}

}  // namespace

GuiApplication::GuiApplication() {
  // The toolkit's first text would load it here, relative to a folder whose path does not fit.
  if (WorkingDirectoryTooLong()) LoadFontConfiguration();
  // NOTE: with no bus to reach, the accessibility bridge (GTK 3's own, or GTK 2's atk-bridge module
  // where GTK_MODULES names it) has libdbus start a session bus of its own (dbus-launch), and with it
  // the accessibility bus's daemons, which all outlive the program. No screen reader could listen
  // there: the bridge is left out.
  if (!AccessibilityBusReachable()) g_setenv("NO_AT_BRIDGE", "1", TRUE);
  toolkit::BeforeStart();
  // Opens the display ParseCommandLine's --display names, or $DISPLAY.
  const bool started = gtk_init_check(nullptr, nullptr);
  toolkit::AfterStart();
  if (!started) {
    const char* display = gdk_get_display_arg_name();
    if (display == nullptr) display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0')
      throw Error("X11", _("cannot open display (DISPLAY is not set)"));
    if (!DisplayOpens(display)) throw Error("X11", Format(_("cannot open display \"%s\""), display));
    throw Error("GTK",
                Format(_("could not start on display \"%s\", which does accept connections"), display));
  }
  WatchXConnection();
  WatchXErrors({&toolkit::PushErrorTrap, &toolkit::PopErrorTrap});
}

GuiApplication::~GuiApplication() {
  if (mainForm_) mainForm_->Release();
  // X errors from the shutdown, which the event loop no longer sees.
  CheckXErrors();
}

std::string GuiApplication::Toolkit() {
  const std::string note = toolkit::StartNote();
  return Format("GTK %u.%u.%u", gtk_major_version, gtk_minor_version, gtk_micro_version) +
         (note.empty() ? "" : "; " + note);
}

void GuiApplication::AdoptMainForm(std::unique_ptr<TForm> form) {
  mainForm_ = std::move(form);
  // Replaces any handler the form's constructor set; closing only ends gtk_main in Run.
  mainForm_->OnCloseRequest = [] { gtk_main_quit(); };
  if (mainForm_->OnCreate) mainForm_->OnCreate(mainForm_.get());
}

void GuiApplication::Run() {
  // With no form, no close request could end the loop.
  if (!mainForm_) return;
  mainForm_->Show();
  gtk_main();
}

}  // namespace platform
