// Test support: the tools some tests need beyond the suite's libraries, which a distribution's builder
// may not have installed (another X server, a compositor, locales, GTK 2's accessibility modules). A
// test that needs one skips with its name when it is missing; the configure step lists what is missing
// (cmake/testing.cmake). Each function returns "" when the tool is there, else the reason to skip.
// Header-only.
#pragma once

#include <locale.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

namespace testtools {

// `program` found in PATH as an executable file.
inline std::string MissingProgram(const std::string& program, const std::string& package) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0 && !std::filesystem::is_directory(candidate)) return "";
  }
  return program + " is not installed (" + package + ")";
}

// The locale `name` ("de_DE.UTF-8") available to programs.
inline std::string MissingLocale(const std::string& name) {
  const locale_t locale = newlocale(LC_ALL_MASK, name.c_str(), locale_t{});
  if (locale != locale_t{}) {
    freelocale(locale);
    return "";
  }
  return "the locale " + name + " is not available (locales-all has it, or locale-gen makes it)";
}

// GTK 2's accessibility modules, which a desktop loads through GTK_MODULES=gail:atk-bridge, in GTK 2's
// module folder (TEXSCENE_GTK2_MODULES: empty in a GTK 3 build, which has its bridge built in).
inline std::string MissingGtk2AccessibilityModules() {
  const std::string folder = TEXSCENE_GTK2_MODULES;
  std::string missing;
  for (const char* module : {"libgail.so", "libatk-bridge.so"}) {
    if (!std::filesystem::exists(folder + "/" + module))
      missing += (missing.empty() ? "" : " and ") + folder + "/" + module;
  }
  return missing.empty()
             ? ""
             : "GTK 2's accessibility modules are not installed (libgail-common, libatk-adaptor): no " +
                   missing;
}

}  // namespace testtools
