// The application object on GTK 2.
#include "platform/gtk/application.h"

#include <gtk/gtk.h>

#include <cstdlib>
#include <string>

#include "platform/error.h"
#include "platform/gtk/messages.h"

namespace platform {

GuiApplication::GuiApplication() {
  // Opens the display ParseCommandLine's --display names, or $DISPLAY.
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = gdk_get_display_arg_name();
    if (display == nullptr) display = std::getenv("DISPLAY");
    // An empty DISPLAY is reported as not set, rather than quoted as an empty name.
    throw Error("X11", display != nullptr && *display != '\0'
                           ? Format(_("cannot open display \"%s\""), display)
                           : std::string(_("cannot open display (DISPLAY is not set)")));
  }
}

GuiApplication::~GuiApplication() {
  // Done while the derived form is still whole, so OnDestroy is raised; ~TForm clears that handler
  // before its own Release.
  if (mainForm_) mainForm_->Release();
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
