// The message box, on either GTK: a modal dialog with one OK button, run on the main thread.
#include "platform/gtk/message_box.h"

#include <gtk/gtk.h>

#include <string>
#include <utility>

namespace platform {
namespace {

MessageBoxHandler handler;  // tests replace the dialog by a script; empty means the real dialog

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
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(dialog), FALSE);
  gtk_window_set_skip_pager_hint(GTK_WINDOW(dialog), FALSE);
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

}  // namespace platform
