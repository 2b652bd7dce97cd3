// The locale, the message catalogue and the lines on standard error.
#include "platform/gtk/messages.h"

#include <glib.h>

#include <clocale>
#include <filesystem>
#include <system_error>

namespace platform {

void SetUpMessages() {
  std::setlocale(LC_ALL, "");
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path binary = fs::read_symlink("/proc/self/exe", error);
  // Relative to the binary's folder, so that the path of the build tree is not built into the binary.
  for (const char* relative : {TEXSCENE_INSTALLED_LOCALE, "locale"}) {
    const fs::path folder = (binary.parent_path() / relative).lexically_normal();
    std::error_code unreadable;
    if (!error && fs::is_directory(folder, unreadable)) {
      bindtextdomain(kTextDomain, folder.c_str());
      break;
    }
  }
  bind_textdomain_codeset(kTextDomain, "UTF-8");
  textdomain(kTextDomain);
}

void PrintLine(const std::string& line) {
  g_printerr("%s\n", line.c_str());
}

}  // namespace platform
