// texscene: one window with a toolbar toggle above an OpenGL area that shows a textured scene.
#include <cstdio>
#include <exception>

#include "platform/application.h"
#include "platform/error.h"
#include "platform/fpu.h"
#include "unit1.h"

int main() {
  MaskFloatingPointExceptions();
  try {
    GuiApplication application;
    application.CreateForm(Form1);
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
