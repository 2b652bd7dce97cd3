// The layering of src/, read from the #include lines: main → unit1 → oglTextur → platform → formats,
// never back, with no include cycle among the modules (a header and its .cpp are one module); the
// toolkit's, X's and GL's headers only in the platform folder that owns them (the build links them to
// the platform library alone); and outside the platform layer only the headers it publishes (the
// build puts no others on its dependants' include path: TEXSCENE_INCLUDE_DIR holds, for each library,
// the headers it publishes).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/shell.h"

namespace fs = std::filesystem;

namespace {

struct Module {
  std::set<std::string> dependencies;  // other modules, by path below src/ without extension
  std::set<std::string> systemHeaders;
};

// The header named by an #include line, with its opening delimiter ('<' or '"'); empty otherwise.
std::pair<char, std::string> IncludedHeader(const std::string& line) {
  std::size_t at = line.find_first_not_of(" \t");
  if (at == std::string::npos || line[at] != '#') return {};
  at = line.find_first_not_of(" \t", at + 1);
  if (at == std::string::npos || line.compare(at, 7, "include") != 0) return {};
  at = line.find_first_not_of(" \t", at + 7);
  if (at == std::string::npos || (line[at] != '<' && line[at] != '"')) return {};
  const char open = line[at];
  const std::size_t end = line.find(open == '<' ? '>' : '"', at + 1);
  if (end == std::string::npos) return {};
  return {open, line.substr(at + 1, end - at - 1)};
}

std::map<std::string, Module> ReadModules() {
  std::map<std::string, Module> modules;
  const fs::path src = fs::path(TEXSCENE_SOURCE_DIR) / "src";
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = fs::relative(entry.path(), src).replace_extension().generic_string();
    Module& module = modules[name];
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);) {
      const auto [open, header] = IncludedHeader(line);
      if (header.empty()) continue;
      if (open == '<') {
        module.systemHeaders.insert(header);
      } else {
        // As the compiler looks: beside the including file first, then from src/.
        const fs::path beside = entry.path().parent_path() / header;
        const fs::path path = fs::exists(beside) ? fs::relative(beside, src) : fs::path(header);
        const std::string dependency = fs::path(path).replace_extension().generic_string();
        if (dependency != name) module.dependencies.insert(dependency);
      }
    }
  }
  return modules;
}

// 0: formats, 1: platform, 2: oglTextur, the picture list and the frame counter, 3: unit1, 4: main.
int Layer(const std::string& module) {
  if (module.rfind("formats/", 0) == 0) return 0;
  if (module.rfind("platform/", 0) == 0) return 1;
  if (module == "app/oglTextur" || module == "app/scene_pictures" || module == "app/frame_rate") return 2;
  if (module == "app/unit1") return 3;
  return 4;
}

TEST(Layering, IncludesPointDownwardOnly) {
  const auto modules = ReadModules();
  ASSERT_TRUE(modules.count("formats/icon_file") && modules.count("platform/picture/picture") &&
              modules.count("app/unit1"));
  for (const auto& [name, module] : modules) {
    for (const std::string& dependency : module.dependencies) {
      EXPECT_TRUE(modules.count(dependency)) << name << " includes an unknown header " << dependency;
      EXPECT_LE(Layer(dependency), Layer(name)) << name << " includes " << dependency;
    }
  }
}

TEST(Layering, NoIncludeCycle) {
  const auto modules = ReadModules();
  std::map<std::string, int> state;  // 1: on the current path, 2: done
  std::vector<std::string> path;
  std::function<void(const std::string&)> visit = [&](const std::string& name) {
    state[name] = 1;
    path.push_back(name);
    const auto found = modules.find(name);
    if (found != modules.end()) {
      for (const std::string& dependency : found->second.dependencies) {
        if (state[dependency] == 1) {
          std::string cycle;
          for (const std::string& step : path) cycle += step + " → ";
          ADD_FAILURE() << "include cycle: " << cycle << dependency;
        } else if (state[dependency] == 0) {
          visit(dependency);
        }
      }
    }
    path.pop_back();
    state[name] = 2;
  };
  for (const auto& [name, module] : modules) {
    if (state[name] == 0) visit(name);
  }
}

// System headers of the toolkit, the window system and GL, by the prefix of their include path.
constexpr const char* kToolkitPrefixes[] = {"gtk/", "gdk/", "gdk-pixbuf/", "glib", "gio/",
                                            "X11/", "GL/",  "EGL/",        "xcb/"};

bool IsToolkitHeader(const std::string& header) {
  for (const char* prefix : kToolkitPrefixes) {
    if (header.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

// Which toolkit headers each folder may include; a module in no folder of the table may include none.
struct Owner {
  const char* folder;
  std::vector<const char*> prefixes;
};
const Owner kOwners[] = {
    {"platform/gtk/", {"gtk/", "gdk/", "glib"}},
    {"platform/gtk2/", {"gtk/", "gdk/", "glib"}},
    {"platform/gtk3/", {"gtk/", "gdk/", "glib"}},
    {"platform/glx/", {"GL/", "X11/"}},
    {"platform/picture/", {"gdk-pixbuf/", "gdk/"}},
    {"platform/x11/", {"X11/", "gdk/"}},
};

TEST(Layering, ToolkitHeadersOnlyInTheFolderThatOwnsThem) {
  for (const auto& [name, module] : ReadModules()) {
    const Owner* owner = nullptr;
    for (const Owner& candidate : kOwners) {
      if (name.rfind(candidate.folder, 0) == 0) owner = &candidate;
    }
    for (const std::string& header : module.systemHeaders) {
      if (!IsToolkitHeader(header)) continue;
      bool allowed = false;
      for (const char* prefix : owner != nullptr ? owner->prefixes : std::vector<const char*>{}) {
        allowed = allowed || header.rfind(prefix, 0) == 0;
      }
      EXPECT_TRUE(allowed) << name << " includes <" << header << ">";
    }
  }
}

// What differs between the GTK versions is in the back ends' folders (platform/gtk2/, platform/gtk3/):
// no other file of src/ asks which GTK it is compiled against.
TEST(Layering, OnlyTheBackEndsKnowTheGtkVersion) {
  const fs::path src = fs::path(TEXSCENE_SOURCE_DIR) / "src";
  int read = 0;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = fs::relative(entry.path(), src).generic_string();
    if (name.rfind("platform/gtk2/", 0) == 0 || name.rfind("platform/gtk3/", 0) == 0) continue;
    ++read;
    std::ifstream in(entry.path());
    int number = 0;
    for (std::string line; std::getline(in, line);) {
      ++number;
      const std::size_t at = line.find_first_not_of(" \t");
      if (at == std::string::npos || line[at] != '#') continue;
      for (const char* asked : {"GTK_CHECK_VERSION", "GTK_MAJOR_VERSION", "GTK_MINOR_VERSION", "GDK_VERSION_"}) {
        EXPECT_EQ(line.find(asked), std::string::npos) << name << ":" << number << ": " << line;
      }
    }
  }
  EXPECT_GT(read, 0);
}

// The headers a library publishes, as module names ("platform/gtk/controls").
std::set<std::string> Published(const std::string& library) {
  std::set<std::string> headers;
  const fs::path root = fs::path(TEXSCENE_INCLUDE_DIR) / library;
  if (!fs::exists(root)) return headers;
  for (const auto& entry :
       fs::recursive_directory_iterator(root, fs::directory_options::follow_directory_symlink)) {
    if (entry.path().extension() != ".h") continue;
    headers.insert(entry.path().lexically_relative(root).replace_extension().generic_string());
  }
  return headers;
}

// What the program's own modules see: the platform library and what it hands on.
std::set<std::string> VisibleToTheProgram() {
  std::set<std::string> visible;
  for (const char* library : {"texscene_platform", "texscene_framebuffer_choice", "texscene_formats"}) {
    visible.merge(Published(library));
  }
  return visible;
}

TEST(Layering, OutsideThePlatformOnlyWhatItPublishes) {
  const std::set<std::string> visible = VisibleToTheProgram();
  ASSERT_TRUE(visible.count("platform/gtk/controls") && visible.count("platform/gl/gl") &&
              visible.count("formats/raw_image"))
      << "nothing published under " << TEXSCENE_INCLUDE_DIR;
  const auto modules = ReadModules();
  for (const auto& [name, module] : modules) {
    if (Layer(name) <= 1) continue;
    for (const std::string& dependency : module.dependencies) {
      if (Layer(dependency) > 1) continue;
      EXPECT_TRUE(visible.count(dependency))
          << name << " includes " << dependency << ", which the platform layer does not publish";
    }
  }
}

// A published header stands on its own: it includes only published headers and no toolkit header, so
// that a dependant compiles without the toolkit's include directories.
TEST(Layering, PublishedHeadersIncludeOnlyPublishedOnesAndNoToolkit) {
  std::set<std::string> published = VisibleToTheProgram();
  published.merge(Published("texscene_app"));
  for (const std::string& name : published) {
    fs::path header = fs::path(TEXSCENE_SOURCE_DIR) / "src" / (name + ".h");
    if (!fs::exists(header)) header = fs::path(TEXSCENE_SOURCE_DIR) / "src" / "app" / (name + ".h");
    std::ifstream in(header);
    ASSERT_TRUE(in) << header << " is published but not in src/";
    for (std::string line; std::getline(in, line);) {
      const auto [open, included] = IncludedHeader(line);
      if (open == '<') {
        EXPECT_FALSE(IsToolkitHeader(included)) << name << ".h includes <" << included << ">";
      } else if (open == '"') {
        const std::string dependency = fs::path(included).replace_extension().generic_string();
        EXPECT_TRUE(published.count(dependency))
            << name << ".h includes " << dependency << ", which is not published";
      }
    }
  }
}

// The compiler holds the boundary: a file where the program's modules sit (src/app/), compiled with
// the app library's include path, cannot include a header of src/platform/ that the layer does not
// publish ("No such file"), while published headers and its neighbours compile.
TEST(Layering, TheCompilerKeepsTheAppOutOfThePlatformsInsides) {
  std::string includes;
  std::ifstream list(TEXSCENE_APP_INCLUDES);
  for (std::string directory; std::getline(list, directory);) includes += " -I'" + directory + "'";
  ASSERT_FALSE(includes.empty()) << "no include path in " << TEXSCENE_APP_INCLUDES;
  const fs::path app = fs::path(TEXSCENE_SOURCE_DIR) / "src" / "app";
  const auto compiles = [&](const std::string& header) {
    return testshell::RunShell("cd '" + app.string() + "' && printf '#include \"%s\"\\n' '" + header +
                               "' | '" TEXSCENE_CXX "' -std=c++20 -fsyntax-only" + includes + " -x c++ -");
  };
  const std::set<std::string> visible = VisibleToTheProgram();
  int internal = 0;
  const fs::path platform = fs::path(TEXSCENE_SOURCE_DIR) / "src" / "platform";
  for (const auto& entry : fs::recursive_directory_iterator(platform)) {
    if (entry.path().extension() != ".h") continue;
    const std::string header = fs::relative(entry.path(), platform.parent_path()).generic_string();
    if (visible.count(fs::path(header).replace_extension().generic_string())) continue;
    ++internal;
    const testshell::Result result = compiles(header);
    EXPECT_NE(result.status, 0) << "src/app/ reaches " << header;
    EXPECT_NE(result.output.find("No such file"), std::string::npos) << header << ": " << result.output;
  }
  EXPECT_GT(internal, 0);
  for (const char* header : {"platform/gl/gl.h", "platform/gtk/controls.h", "oglTextur.h"}) {
    const testshell::Result result = compiles(header);
    EXPECT_EQ(result.status, 0) << header << ": " << result.output;
  }
}

}  // namespace
