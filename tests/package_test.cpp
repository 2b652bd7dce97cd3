// The Debian package that `cmake --build <build> --target package` makes (CPack), built by the
// package_build test before this one: its control fields and files, lintian's verdict, and on the test
// machine (as root) `dpkg -i`, the installed program started from its desktop entry through gio and
// drawing the scene, and `dpkg --purge` leaving none of the package's files behind. dpkg works on the
// whole machine: a lock file keeps two runs of this test (from two build trees) apart, and the package
// is purged at the end whatever happened, also when it was installed before the test.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/desktop_launch.h"
#include "support/scene_pixels.h"
#include "support/shell.h"

namespace fs = std::filesystem;

namespace {

const fs::path kBuildDir = fs::path(TEXSCENE_BINARY).parent_path();
const fs::path kPackage = kBuildDir / ("texscene_" TEXSCENE_VERSION "_amd64.deb");

using testshell::Result;
using testshell::RunShell;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Field(const std::string& name) {
  const Result field = RunShell("dpkg-deb -f '" + kPackage.string() + "' " + name, false);
  return field.output.empty() ? "" : field.output.substr(0, field.output.size() - 1);
}

class PackageTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(fs::exists(kPackage)) << kPackage << " was not made (package_build)"; }
};

TEST_F(PackageTest, HasItsFieldsAndItsFilesUnderUsr) {
  EXPECT_EQ(Field("Package"), "texscene");
  EXPECT_EQ(Field("Version"), TEXSCENE_VERSION);
  EXPECT_EQ(Field("Architecture"), "amd64");
  EXPECT_EQ(Field("Section"), "graphics");
  EXPECT_EQ(Field("Maintainer"), "texscene maintainers <maintainers@users.noreply.c-seed-225c2081.example>");
  const std::string description = Field("Description");
  EXPECT_EQ(description.substr(0, description.find('\n')),
            "forest with turning leaves and a tree, drawn with OpenGL");
  EXPECT_GT(Lines(description).size(), 3u) << description;
  // From the binary's libraries (dpkg-shlibdeps), and libGL, which it opens at run time.
  const std::string depends = Field("Depends");
  for (const char* package : {"libgl1", "libgtk2.0-0 (>=", "libgdk-pixbuf-2.0-0 (>=", "libglib2.0-0 (>=",
                              "libx11-6", "libc6 (>=", "libstdc++6 (>="}) {
    EXPECT_NE(depends.find(package), std::string::npos) << package << " missing from: " << depends;
  }

  std::set<std::string> files;
  for (const std::string& line : Lines(RunShell("dpkg-deb -c '" + kPackage.string() + "'", false).output)) {
    if (line.empty() || line[0] == 'd') continue;
    files.insert(line.substr(line.find("./") + 1));
  }
  std::set<std::string> expected = {
      "/usr/bin/texscene",
      "/usr/share/texscene/Wald.jpg",
      "/usr/share/texscene/baum.png",
      "/usr/share/texscene/project1.ico",
      "/usr/share/applications/texscene.desktop",
      "/usr/share/man/man1/texscene.1.gz",
      "/usr/share/doc/texscene/copyright",
      "/usr/share/doc/texscene/changelog.gz",
  };
  for (const char* size : {"16", "32", "48", "64", "128", "256"}) {
    expected.insert(std::string("/usr/share/icons/hicolor/") + size + "x" + size + "/apps/texscene.png");
  }
  EXPECT_EQ(files, expected);

  const Result entry = RunShell("dpkg-deb --fsys-tarfile '" + kPackage.string() +
                                    "' | tar -xO ./usr/share/applications/texscene.desktop",
                                false);
  EXPECT_NE(entry.output.find("\nExec=/usr/bin/texscene\n"), std::string::npos) << entry.output;
  EXPECT_NE(entry.output.find("\nPath=/usr/share/texscene\n"), std::string::npos) << entry.output;
}

// Warnings lintian may give that we accept, each with the reason. Errors are never accepted.
const std::map<std::string, std::string> kAcceptedWarnings = {
    // None at present: the package has a changelog, a machine-readable copyright file, a compressed
    // manual page and a stripped binary, and its description differs from its synopsis.
};

TEST_F(PackageTest, LintianReportsNoErrorAndNoUnacceptedWarning) {
  const Result lintian = RunShell("lintian --no-tag-display-limit '" + kPackage.string() + "'");
  // 0: no errors; 2: lintian itself failed.
  EXPECT_NE(lintian.status, 2) << lintian.output;
  for (const std::string& line : Lines(lintian.output)) {
    EXPECT_NE(line.rfind("E: ", 0), 0u) << line;
    if (line.rfind("W: ", 0) == 0) {
      // "W: texscene: tag [details]"
      std::istringstream words(line.substr(3));
      std::string package, tag;
      words >> package >> tag;
      EXPECT_TRUE(kAcceptedWarnings.contains(tag)) << line;
    }
  }
}

// Holds a lock on the machine's dpkg work of this test, across build trees.
class MachineLock {
 public:
  MachineLock() : fd_(open("/run/lock/texscene-package-test.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0644)) {
    if (fd_ >= 0) flock(fd_, LOCK_EX);
  }
  ~MachineLock() {
    if (fd_ >= 0) close(fd_);
  }
  MachineLock(const MachineLock&) = delete;
  MachineLock& operator=(const MachineLock&) = delete;

 private:
  int fd_;
};

// dpkg with the given arguments; waits while another package tool holds dpkg's lock (apt-get run by
// another job), a bounded number of times.
Result Dpkg(const std::string& arguments) {
  Result result;
  for (int attempt = 0; attempt < 120; ++attempt) {
    result = RunShell("DEBIAN_FRONTEND=noninteractive dpkg " + arguments);
    if (result.output.find("lock") == std::string::npos || result.status == 0) break;
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  return result;
}

// Purges the package when it goes out of scope, whatever the test's outcome.
class PurgeAtEnd {
 public:
  PurgeAtEnd() = default;
  ~PurgeAtEnd() {
    if (!purged_) Dpkg("--purge texscene");
  }
  PurgeAtEnd(const PurgeAtEnd&) = delete;
  PurgeAtEnd& operator=(const PurgeAtEnd&) = delete;
  Result Purge() {
    purged_ = true;
    return Dpkg("--purge texscene");
  }

 private:
  bool purged_ = false;
};

std::string InstalledStatus() {
  return RunShell("dpkg-query -W -f='${Status} ${Version}' texscene", false).output;
}

TEST_F(PackageTest, InstallsStartsFromItsDesktopEntryAndIsPurgedWithoutATrace) {
  if (geteuid() != 0) GTEST_SKIP() << "installing a package with dpkg needs root";
  const MachineLock lock;
  PurgeAtEnd purge;

  const Result install = Dpkg("-i '" + kPackage.string() + "'");
  ASSERT_EQ(install.status, 0) << install.output;
  ASSERT_EQ(InstalledStatus(), "install ok installed " TEXSCENE_VERSION);
  const std::vector<std::string> listed = Lines(RunShell("dpkg -L texscene", false).output);
  std::vector<std::string> files;
  for (const std::string& path : listed) {
    if (fs::is_regular_file(path)) files.push_back(path);
  }
  EXPECT_EQ(files.size(), 14u) << RunShell("dpkg -L texscene").output;
  EXPECT_TRUE(fs::exists("/usr/share/man/man1/texscene.1.gz"));

  {
    driver::VirtualXServer server({"-noreset", "-screen", "0", "640x480x24", "+extension", "GLX"});
    const desktoplaunch::Run run =
        desktoplaunch::LaunchFromDesktopEntry("/usr/share/applications/texscene.desktop", server.Display());
    EXPECT_EQ(run.executable, "/usr/bin/texscene");
    EXPECT_EQ(run.workingDirectory, "/usr/share/texscene");
    EXPECT_EQ(scenepixels::Differences(run.area, desktoplaunch::SampleScene(server.Display()), false), "");
    EXPECT_TRUE(run.status.CleanExit()) << run.status.Describe();
    EXPECT_EQ(run.errors, "");
  }

  const Result purged = purge.Purge();
  ASSERT_EQ(purged.status, 0) << purged.output;
  EXPECT_EQ(InstalledStatus(), "");
  for (const std::string& file : files) EXPECT_FALSE(fs::exists(file)) << file << " was left behind";
  for (const char* folder : {"/usr/share/texscene", "/usr/share/doc/texscene"}) {
    EXPECT_FALSE(fs::exists(folder)) << folder << " was left behind";
  }
}

}  // namespace
