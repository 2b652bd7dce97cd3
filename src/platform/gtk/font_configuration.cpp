// fontconfig's configuration, loaded early in two cases.
// NOTE: fontconfig (2.15) makes the relative names in its configuration absolute against the working
// directory; in a folder whose absolute path is longer than PATH_MAX that fails ("out of memory", or a
// fault in 2.17) and no font configuration is loaded at all. There it is loaded from the root folder,
// and the program goes back to its own (by descriptor: no path would lead back). And Pango (1.56) loads
// it on a thread of its own, which GTK 3 may start while the command line is still being read: before
// -C changes the working directory, the configuration is loaded where the program started.
#include "platform/gtk/font_configuration.h"

#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <unistd.h>

#include <climits>

#include "platform/error.h"

namespace platform {

bool WorkingDirectoryTooLong() {
  char path[PATH_MAX];
  return getcwd(path, sizeof path) == nullptr;
}

void LoadFontConfiguration() {
  if (!WorkingDirectoryTooLong()) {
    FcInit();
    return;
  }
  const int here = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (here < 0) return;
  if (chdir("/") == 0) {
    FcInit();
    if (fchdir(here) != 0) {
      close(here);
      throw Error("GTK", "cannot return to the working directory after loading the font configuration");
    }
  }
  close(here);
}

}  // namespace platform
