// The real program started as launchers, cron and daemons start programs, and from wherever a user
// stands: with standard input, output or error closed (each is then /dev/null, and the window comes up
// and closes as usual), and in a working directory whose absolute path is longer than the system takes
// (PATH_MAX), where the pictures are found and drawn by their names, with no word about them missing;
// and with GDK_BACKEND naming a back end other than X11, as users of Wayland desktops export it: the
// program takes X11 all the same, for itself only, and -v says so; and by the tests from a builder's
// environment (HOME=/nonexistent), with a cache folder of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "harness/temp_dir.h"
#include "program_driver.h"
#include "support/build_tree.h"
#include "support/private_display.h"
#include "support/program_in.h"
#include "support/program_lines.h"
#include "support/scene_pixels.h"

namespace {

driver::LaunchOptions Launch(const std::string& directory) {
  return ProgramIn(directory, PrivateDisplay());
}

// --- Closed standard descriptors ---------------------------------------------------------------------

// With standard error closed, the X connection's socket took descriptor 2, and -v's lines went into the
// X protocol stream: the program hung before its window came up. With input or output closed, the
// descriptor was the socket all the same.
// Under qemu's user emulation registered with binfmt_misc's open-binary mode, the kernel opens the
// program's binary for the emulator on the lowest free descriptor: with standard input closed, that is
// descriptor 0, the binary itself, which the program rightly leaves alone. That case is skipped there.
TEST(ClosedDescriptor, IsDevNullAndTheWindowComesUpAndCloses) {
  const std::string binary = std::filesystem::canonical(build_tree::Program()).string();
  std::string skipped;
  for (const int closed : {0, 1, 2}) {
    SCOPED_TRACE("descriptor " + std::to_string(closed) + " closed");
    driver::LaunchOptions options = Launch(TEXSCENE_SOURCE_DIR "/assets");
    options.arguments = {"-v"};
    options.closedDescriptors = {closed};
    bool openBinary = false;
    const driver::Outcome end =
        driver::RunOnce(options, kProgramTimeout, [&](driver::ProgramDriver& program) {
          std::error_code error;
          const auto target = std::filesystem::read_symlink(
              "/proc/" + std::to_string(program.Pid()) + "/fd/" + std::to_string(closed), error);
          openBinary = target.string() == binary;
          if (!openBinary) {
            EXPECT_EQ(target.string(), "/dev/null") << error.message();
          }
        });
    if (openBinary) {
      skipped += "descriptor " + std::to_string(closed) +
                 " was the program's own binary, as binfmt_misc's open-binary mode (qemu's user emulation)"
                 " hands it to the emulator; ";
    }
    EXPECT_TRUE(end.status.CleanExit()) << end.status.Describe();
    // -v's lines on standard error, unless it is the one closed.
    EXPECT_EQ(end.errors.empty(), closed == 2) << end.errors;
  }
  if (!skipped.empty()) GTEST_SKIP() << "not checked: " << skipped;
}

// --- A working directory deeper than PATH_MAX --------------------------------------------------------

// Folders nested below `parent`, made and removed one step at a time (no path of the whole depth is
// ever given to the system), their names of 200 bytes each.
class DeepFolder {
 public:
  DeepFolder(const std::string& parent, int depth) {
    int at = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (at < 0) throw std::runtime_error("cannot open " + parent);
    levels_.push_back(at);
    for (int i = 0; i < depth; ++i) {
      std::string name = "level-" + std::to_string(i) + "-";
      name.resize(200, 'd');
      if (mkdirat(at, name.c_str(), 0700) != 0) throw std::runtime_error("mkdirat failed at level " + name);
      at = openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (at < 0) throw std::runtime_error("openat failed at level " + name);
      names_.push_back(name);
      levels_.push_back(at);
    }
  }
  ~DeepFolder() {
    for (const std::string& file : files_) unlinkat(levels_.back(), file.c_str(), 0);
    for (std::size_t i = names_.size(); i > 0; --i) {
      close(levels_[i]);
      unlinkat(levels_[i - 1], names_[i - 1].c_str(), AT_REMOVEDIR);
    }
    close(levels_[0]);
  }
  DeepFolder(const DeepFolder&) = delete;
  DeepFolder& operator=(const DeepFolder&) = delete;

  // Copies `source` into the deepest folder as `name`.
  void Copy(const std::string& source, const std::string& name) {
    std::ifstream in(source, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    const int fd = openat(levels_.back(), name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
      throw std::runtime_error("cannot copy " + source);
    close(fd);
    files_.push_back(name);
  }
  const std::vector<std::string>& Names() const { return names_; }
  std::size_t Length() const { return names_.size() * 201; }  // below the parent, "/" included

 private:
  std::vector<int> levels_;  // the parent's descriptor, then each level's
  std::vector<std::string> names_;
  std::vector<std::string> files_;
};

TEST(DeepWorkingDirectory, FindsAndDrawsThePicturesWithNoWordAboutThemMissing) {
  const std::string assets = TEXSCENE_SOURCE_DIR "/assets";
  harness::TempDir parent;
  DeepFolder deep(parent.Path(""), 24);
  ASSERT_GT(deep.Length(), static_cast<std::size_t>(PATH_MAX));
  for (const char* name : {"Wald.jpg", "project1.ico", "baum.png"}) deep.Copy(assets + "/" + name, name);

  // The program goes down one level at a time (each -C relative to the one before).
  driver::LaunchOptions options = Launch(parent.Path(""));
  for (const std::string& name : deep.Names()) {
    options.arguments.insert(options.arguments.end(), {"-C", name});
  }
  // The scene as a run in the sample pictures' own folder draws it; one window at a time, as both
  // would take the same place on the screen.
  std::vector<driver::Image> pictures;
  for (const driver::LaunchOptions& launch : {options, Launch(assets)}) {
    const driver::Outcome end = driver::RunOnce(
        launch, kProgramTimeout,
        [&pictures](driver::ProgramDriver& program) { pictures.push_back(program.CaptureGLArea()); });
    EXPECT_TRUE(end.status.CleanExit()) << end.status.Describe();
    EXPECT_EQ(ProgramLines(end.errors), "") << launch.workingDirectory << ": " << end.errors;
  }
  EXPECT_EQ(scenepixels::Differences(pictures[0], pictures[1], false), "");
}

// --- GDK_BACKEND ---------------------------------------------------------------------------------------

struct Backend {
  const char* label;
  const char* value;  // GDK_BACKEND
};

void PrintTo(const Backend& backend, std::ostream* out) {
  *out << backend.label;
}

class GdkBackend : public testing::TestWithParam<Backend> {};

// GTK 3 took GDK_BACKEND before its allowed back ends: "wayland" or "quartz" left it none, and the
// program said it could not open a display that was there. GTK 2 knows X11 only and ignores it.
TEST_P(GdkBackend, X11IsTakenForTheProgramOnlyAndVerboseSaysSo) {
  const Backend& backend = GetParam();
  harness::TempDir directory;
  const std::string report = directory.Path("inherited");
  driver::LaunchOptions options = Launch(TEXSCENE_SOURCE_DIR "/assets");
  options.arguments = {"-v"};
  options.unsetEnvironment = {"WAYLAND_DISPLAY"};
  options.setEnvironment = {{"GDK_BACKEND", backend.value},
                            {"LD_PRELOAD", ENVIRONMENT_REPORT_LIBRARY},
                            {"ENVIRONMENT_REPORT_VARIABLE", "GDK_BACKEND"},
                            {"ENVIRONMENT_REPORT_FILE", report}};
  if (build_tree::Sanitized()) {
    // The preloaded library comes before the sanitizers' runtime, which would refuse to start.
    const char* own = std::getenv("ASAN_OPTIONS");
    options.setEnvironment["ASAN_OPTIONS"] =
        std::string(own != nullptr ? own : "") + ":verify_asan_link_order=0";
  }
  const driver::Outcome end = driver::RunOnce(options, kProgramTimeout);
  ASSERT_TRUE(end.status.CleanExit()) << end.status.Describe() << ": " << end.errors;

  std::istringstream lines(end.errors);
  std::string first, line;
  std::getline(lines, first);
  EXPECT_EQ(first.rfind("texscene: toolkit: GTK ", 0), 0u) << end.errors;
  const bool setAside = build_tree::ToolkitMajor() == 3 && std::string(backend.value) != "x11";
  EXPECT_EQ(first.find("X11 taken in place of GDK_BACKEND \"" + std::string(backend.value) + "\"") !=
                std::string::npos,
            setAside)
      << first;
  while (std::getline(lines, line)) EXPECT_EQ(line.rfind("texscene: ", 0), 0u) << line;

  // What a program it started would have inherited: the user's value, unchanged.
  std::ifstream inherited(report);
  const std::string value{std::istreambuf_iterator<char>(inherited), {}};
  EXPECT_EQ(value, "=" + std::string(backend.value));
}

INSTANTIATE_TEST_SUITE_P(Values, GdkBackend,
                         testing::Values(Backend{"Wayland", "wayland"}, Backend{"Quartz", "quartz"},
                                         Backend{"WaylandThenX11", "wayland,x11"}, Backend{"Any", "*"},
                                         Backend{"X11", "x11"}),
                         [](const testing::TestParamInfo<Backend>& info) {
                           return std::string(info.param.label);
                         });

// --- Started by the tests from a builder's environment ----------------------------------------------

// Sets an environment variable of this process for as long as it lives, then puts back what was there.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value, 1);
  }
  ~ScopedVariable() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// A distribution builds and tests as a user whose HOME does not exist (HOME=/nonexistent), where Mesa
// finds no cache folder and says so on standard error. The program the tests start is given a cache
// folder of its own, which exists, and standard error holds nothing at all.
TEST(BuildersEnvironment, TheProgramHasACacheFolderOfItsOwnAndStandardErrorStaysEmpty) {
  const ScopedVariable home("HOME", "/nonexistent");
  const ScopedVariable cache("XDG_CACHE_HOME", "");  // as unusable as a missing HOME, for any user
  std::string folder;
  const driver::Outcome end = driver::RunOnce(
      Launch(TEXSCENE_SOURCE_DIR "/assets"), kProgramTimeout, [&folder](driver::ProgramDriver& program) {
        std::ifstream environ("/proc/" + std::to_string(program.Pid()) + "/environ", std::ios::binary);
        for (std::string entry; std::getline(environ, entry, '\0');) {
          if (entry.rfind("XDG_CACHE_HOME=", 0) == 0) folder = entry.substr(15);
        }
      });
  EXPECT_TRUE(end.status.CleanExit()) << end.status.Describe();
  EXPECT_FALSE(folder.empty()) << "the program has no XDG_CACHE_HOME";
  EXPECT_TRUE(std::filesystem::is_directory(folder)) << folder;
  EXPECT_EQ(end.errors, "");
}

}  // namespace
