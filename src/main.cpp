// texscene: one window with a toolbar toggle above an OpenGL area that shows a textured scene.
#include <cstddef>
#include <cstdio>
#include <exception>
#include <optional>

#include "platform/gtk/application.h"
#include "platform/gtk/command_line.h"
#include "platform/error.h"
#include "platform/gl/fpu.h"
#include "platform/x11/x_connection.h"
#include "platform/x11/x_errors.h"
#include "unit1.h"

// The application icon, built into the binary from resources/texscene.ico.
extern const unsigned char kAppIcon[];
extern const std::size_t kAppIconSize;

namespace {

constexpr platform::ProgramInfo kProgram = {
    "texscene", TEXSCENE_VERSION,
    "Shows a forest with a grid of turning leaves and a tree in front, drawn with OpenGL and redrawn\n"
    "every 40 ms. The pictures are read from the working directory: Wald.jpg (the forest), project1.ico\n"
    "(the leaf) and baum.png (the tree). The toggle button stops and restarts the leaves; closing the\n"
    "window ends the program."};

}  // namespace

int main(int argc, char** argv) {
  platform::gl::MaskFloatingPointExceptions();
  // --help, --version and a wrong command line end the program here, before any display is opened.
  if (const std::optional<int> status = platform::ParseCommandLine(argc, argv, kProgram)) return *status;
  try {
    {
      platform::GuiApplication application;
      platform::WatchXConnection();
      platform::WatchXErrors();
      application.CreateForm(Form1);
      try {
        Form1->SetIconFromIcoData(kAppIcon, kAppIconSize);
      } catch (const platform::Error& error) {
        // The program works without its icon; say why it is missing and go on.
        std::fprintf(stderr, "texscene: warning: %s\n", error.what());
      }
      application.Run();
    }
    // X errors from the shutdown, which the event loop no longer sees.
    platform::CheckXErrors();
  } catch (const std::exception& error) {
    // The platform's errors and the standard library's alike: one line, then status 1.
    std::fprintf(stderr, "texscene: %s\n", error.what());
    return 1;
  }
  return 0;
}
