// texscene: one window with a toolbar toggle above an OpenGL area that shows a textured scene.
#include <cstddef>
#include <cstdio>
#include <exception>

#include "platform/application.h"
#include "platform/error.h"
#include "platform/fpu.h"
#include "platform/x_connection.h"
#include "unit1.h"

// The application icon, built into the binary from resources/texscene.ico.
extern const unsigned char kAppIcon[];
extern const std::size_t kAppIconSize;

int main() {
  MaskFloatingPointExceptions();
  try {
    GuiApplication application;
    WatchXConnection();
    application.CreateForm(Form1);
    try {
      Form1->SetIconFromIcoData(kAppIcon, kAppIconSize);
    } catch (const PlatformError& error) {
      // The program works without its icon; say why it is missing and go on.
      std::fprintf(stderr, "texscene: warning: %s\n", error.what());
    }
    application.Run();
  } catch (const PlatformError& error) {
    std::fprintf(stderr, "texscene: %s\n", error.what());
    return 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "texscene: %s\n", error.what());
    return 1;
  }
  return 0;
}
