// The application object: connects to the X display and watches the connection and its X errors, owns
// the main form, runs the event loop until the main form is closed, and destroys the form at shutdown
// (hidden, OnDestroy, then its components).
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/gtk/controls.h"

namespace platform {

class GuiApplication {
 public:
  // Throws platform::Error when there is no X display to connect to. From here on a lost connection or
  // an unexpected X error ends the program with one line (x11/x_connection.h, x11/x_errors.h).
  GuiApplication();
  ~GuiApplication();
  GuiApplication(const GuiApplication&) = delete;
  GuiApplication& operator=(const GuiApplication&) = delete;

  // Creates the main form, sets `reference`, then raises OnCreate. An exception from OnCreate propagates;
  // the form is then destroyed with the application.
  template <class F>
  void CreateForm(F*& reference) {
    auto form = std::make_unique<F>();
    reference = form.get();
    AdoptMainForm(std::move(form));
  }

  // The icon of every window the program opens from now on, from an .ico file's bytes (PictureError).
  static void SetDefaultIconFromIcoData(const unsigned char* data, std::size_t size);

  void Run();  // shows the main form, then the event loop until the form is closed

  // The toolkit and its version, with how it was started where that matters: "GTK 3.24.38", for -v.
  static std::string Toolkit();

 private:
  void AdoptMainForm(std::unique_ptr<TForm> form);
  std::unique_ptr<TForm> mainForm_;
};

}  // namespace platform
