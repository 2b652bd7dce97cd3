// The direction of dependencies in src/, read from the #include lines: main → unit1 → oglTextur →
// platform → formats, never back, with no include cycle among the modules (a header and its .cpp
// are one module); and the formats library includes no toolkit, X or GL header (its target links
// none of them either).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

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
        const std::string dependency = fs::path(header).replace_extension().generic_string();
        if (dependency != name) module.dependencies.insert(dependency);
      }
    }
  }
  return modules;
}

// 0: formats, 1: platform, 2: oglTextur, 3: unit1, 4: main.
int Layer(const std::string& module) {
  if (module.rfind("formats/", 0) == 0) return 0;
  if (module.rfind("platform/", 0) == 0) return 1;
  if (module == "oglTextur") return 2;
  if (module == "unit1") return 3;
  return 4;
}

TEST(Layering, IncludesPointDownwardOnly) {
  const auto modules = ReadModules();
  ASSERT_TRUE(modules.count("formats/icon_file") && modules.count("platform/picture/picture") &&
              modules.count("unit1"));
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

TEST(Layering, FormatsIncludeNoToolkitXOrGL) {
  for (const auto& [name, module] : ReadModules()) {
    if (Layer(name) != 0) continue;
    for (const std::string& header : module.systemHeaders) {
      for (const char* prefix : {"gtk/", "gdk/", "gdk-pixbuf/", "glib", "X11/", "GL/", "EGL/"}) {
        EXPECT_NE(header.rfind(prefix, 0), 0u) << name << " includes <" << header << ">";
      }
    }
  }
}

}  // namespace
