// The message box, on either GTK: a modal dialog with one OK button, run on the main thread, in the
// middle of the monitor the program's window is on, or will open on.
#include "platform/gtk/message_box.h"

#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <utility>

#include "platform/gtk/toolkit.h"

namespace platform {
namespace {

MessageBoxHandler handler;  // tests replace the dialog by a script; empty means the real dialog

// Where the program's main window is, or will open when it has not been shown yet (GTK answers with
// the place it will ask for): the top-left corner of its one top-level window other than `dialog`.
std::optional<GdkPoint> MainWindowPlace(GtkWidget* dialog) {
  std::optional<GdkPoint> place;
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item != nullptr && !place; item = item->next) {
    GtkWindow* window = GTK_WINDOW(item->data);
    if (GTK_WIDGET(window) == dialog || GTK_IS_DIALOG(window) ||
        gtk_window_get_window_type(window) != GTK_WINDOW_TOPLEVEL)
      continue;
    GdkPoint corner;
    gtk_window_get_position(window, &corner.x, &corner.y);
    place = corner;
  }
  g_list_free(windows);
  return place;
}

}  // namespace

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler newHandler) {
  return std::exchange(handler, std::move(newHandler));
}

void ShowMessageBox(const std::string& text) {
  if (handler) {
    handler(text);
    return;
  }
  // GTK breaks lines at LF; the CR of each CR LF would show as a stray glyph.
  std::string shown = text;
  std::erase(shown, '\r');
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_OTHER, GTK_BUTTONS_OK,
                                             "%s", shown.c_str());
  // The box may come before any other window of the program (a picture found wanting at start-up):
  // with no window to belong to, it must be findable on its own, under the program's name, in the
  // taskbar or window list and in the middle of the screen.
  gtk_window_set_title(GTK_WINDOW(dialog), g_get_prgname() != nullptr ? g_get_prgname() : "texscene");
  // NOTE: not GTK's own centring, which takes a monitor of its own choice: GTK 3 one over all the
  // screens of a Xinerama server (the box across the seam), GTK 2 the middle one of a row.
  if (const std::optional<GdkPoint> place = MainWindowPlace(dialog)) {
    const GdkRectangle monitor = toolkit::MonitorArea(place->x, place->y);
    const GtkRequisition size = toolkit::NaturalSize(dialog);
    gtk_window_move(GTK_WINDOW(dialog), monitor.x + (monitor.width - size.width) / 2,
                    monitor.y + (monitor.height - size.height) / 2);
  } else {
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  }
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(dialog), FALSE);
  gtk_window_set_skip_pager_hint(GTK_WINDOW(dialog), FALSE);
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

}  // namespace platform
