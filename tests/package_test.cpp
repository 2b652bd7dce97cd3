// The Debian package that `cmake --build <build> --target package` makes (CPack), built by the
// package_build test before this one (tests/package/build_packages.sh: a Release build of the last
// commit): its control fields and files, lintian's verdict, the hardening of its binary, and on the test
// machine (as root) `dpkg -i`, the installed program started from its desktop entry through gio and
// drawing the scene, and `dpkg --purge` leaving none of the package's files behind. dpkg works on the
// whole machine: a lock file keeps two runs of this test (from two build trees) apart, and the package
// is purged at the end whatever happened, also when it was installed before the test. The package is
// built with this build tree's toolkit back end (GTK 2 or GTK 3), which its description names.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/desktop_launch.h"
#include "support/metainfo_check.h"
#include "support/scene_pixels.h"
#include "support/shell.h"

namespace fs = std::filesystem;

namespace {

using testshell::Result;
using testshell::RunShell;

// The architecture of this system as dpkg names it, which the package is built for.
std::string Architecture() {
  std::string architecture = RunShell("dpkg --print-architecture", false).output;
  while (!architecture.empty() && architecture.back() == '\n') architecture.pop_back();
  return architecture;
}

const fs::path kPackageBuildDir = TEXSCENE_PACKAGE_BUILD_DIR;
// The toolkit back end the package was built with (this build tree's), and the GTK libraries of each
// back end (their sonames).
const std::string kToolkit = TEXSCENE_PACKAGE_TOOLKIT;
struct ToolkitLibraries {
  const char* gtk;
  const char* gdk;
};
ToolkitLibraries LibrariesOf(const std::string& toolkit) {
  return toolkit == "gtk3" ? ToolkitLibraries{"libgtk-3.so.0", "libgdk-3.so.0"}
                           : ToolkitLibraries{"libgtk-x11-2.0.so.0", "libgdk-x11-2.0.so.0"};
}
const std::string kOtherToolkit = kToolkit == "gtk3" ? "gtk2" : "gtk3";
// "GTK 3" for gtk3.
std::string ToolkitName(const std::string& toolkit) { return "GTK " + toolkit.substr(3); }
const fs::path kPackage = kPackageBuildDir / ("texscene_" TEXSCENE_VERSION "_" + Architecture() + ".deb");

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

// The entries of a Depends field ("libc6 (>= 2.34), libx11-6"), each as written.
std::set<std::string> DependsEntries(const std::string& field) {
  std::set<std::string> entries;
  std::istringstream in(field);
  for (std::string entry; std::getline(in, entry, ',');) {
    entry.erase(0, entry.find_first_not_of(" \n"));
    entry.erase(entry.find_last_not_of(" \n") + 1);
    if (!entry.empty()) entries.insert(entry);
  }
  return entries;
}

// The package name in an entry ("libc6 (>= 2.34)" -> "libc6").
std::string PackageName(const std::string& entry) { return entry.substr(0, entry.find(' ')); }

// What dpkg-shlibdeps on this system writes for `binary`: the packages of the libraries it links, under
// the names and versions this release has (libgtk2.0-0 here, libgtk2.0-0t64 on later releases).
std::set<std::string> ShlibDepends(const fs::path& binary) {
  const Result result = RunShell(
      "folder=$(mktemp -d) && cd \"$folder\" && mkdir debian && "
      "printf 'Source: probe\\n\\nPackage: probe\\nArchitecture: any\\n' >debian/control && "
      "dpkg-shlibdeps -O '" + binary.string() + "' 2>/dev/null; status=$?; cd / && rm -rf \"$folder\"; exit $status",
      false);
  const std::string prefix = "shlibs:Depends=";
  if (result.status != 0 || result.output.rfind(prefix, 0) != 0) return {};
  return DependsEntries(result.output.substr(prefix.size()));
}

// The package holding the library `soname` that `binary` loads, as dpkg knows it (trying the path with
// and without /usr, which merged-/usr systems record either way); "" when none does.
std::string OwnerOfLinkedLibrary(const fs::path& binary, const std::string& soname) {
  const Result owner = RunShell(
      "path=$(ldd '" + binary.string() + "' | awk '$1 == \"" + soname + "\" { print $3 }'); "
      "[ -n \"$path\" ] || exit 1; "
      "for file in \"$path\" \"$(realpath \"$path\")\"; do for candidate in \"$file\" \"${file#/usr}\" \"/usr$file\"; do "
      "dpkg -S \"$candidate\" 2>/dev/null | sed -n 's/^\\([^ :,]*\\)\\(:[^ :]*\\)\\{0,1\\}: \\/.*/\\1/p' | head -1 | grep . "
      "&& exit 0; done; done; exit 1",
      false);
  std::string name = owner.output;
  while (!name.empty() && name.back() == '\n') name.pop_back();
  return owner.status == 0 ? name : "";
}

class PackageTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(fs::exists(kPackage)) << kPackage << " was not made (package_build)"; }
};

TEST_F(PackageTest, HasItsFieldsAndItsFilesUnderUsr) {
  EXPECT_EQ(Field("Package"), "texscene");
  EXPECT_EQ(Field("Version"), TEXSCENE_VERSION);
  EXPECT_EQ(Field("Architecture"), Architecture());
  EXPECT_FALSE(Architecture().empty());
  EXPECT_EQ(Field("Section"), "graphics");
  EXPECT_EQ(Field("Maintainer"), "texscene maintainers <maintainers@users.noreply.c-seed-225c2081.example>");
  const std::string description = Field("Description");
  EXPECT_EQ(description.substr(0, description.find('\n')),
            "forest with turning leaves and a tree, drawn with OpenGL");
  EXPECT_GT(Lines(description).size(), 3u) << description;
  // Its last paragraph names the toolkit back end it was built with, and only that one.
  const std::string lastParagraph = description.substr(description.rfind("\n .\n") + 1);
  EXPECT_NE(description.rfind("\n .\n"), std::string::npos) << description;
  EXPECT_NE(lastParagraph.find(ToolkitName(kToolkit) + " toolkit"), std::string::npos) << description;
  EXPECT_EQ(description.find(ToolkitName(kOtherToolkit)), std::string::npos) << description;
  // From the binary's libraries (dpkg-shlibdeps), and libGL, which it opens at run time.
  const std::set<std::string> depends = DependsEntries(Field("Depends"));
  EXPECT_TRUE(depends.contains("libgl1")) << Field("Depends");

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
      "/usr/share/metainfo/org.texscene.texscene.metainfo.xml",
      "/usr/share/locale/de/LC_MESSAGES/texscene.mo",
  };
  for (const char* size : {"16", "32", "48", "64", "128", "256"}) {
    expected.insert(std::string("/usr/share/icons/hicolor/") + size + "x" + size + "/apps/texscene.png");
  }
  EXPECT_EQ(files, expected);

  const Result entry = RunShell("dpkg-deb --fsys-tarfile '" + kPackage.string() +
                                    "' | tar -xO ./usr/share/applications/texscene.desktop",
                                false);
  EXPECT_NE(entry.output.find("\nExec=/usr/bin/texscene %f\n"), std::string::npos) << entry.output;
  EXPECT_NE(entry.output.find("\nMimeType=image/"), std::string::npos) << entry.output;
  EXPECT_NE(entry.output.find("\nPath=/usr/share/texscene\n"), std::string::npos) << entry.output;
}

// Tags lintian may give that we accept, each with the reason. Errors are never accepted.
const std::map<std::string, std::string> kAcceptedTags = {
    // None at present: the package has a changelog, a machine-readable copyright file (MIT), a
    // compressed manual page, AppStream metainfo, and a hardened binary stripped of .comment.
};
// lintian's report of appstreamcli's verdict on the metainfo: accepted when, checked by the same
// appstreamcli, the metainfo has no issue but the homepage the project does not have
// (support/metainfo_check.h).
const std::string kMetainfoTag = "appstream-metadata-validation-failed";

// The issues appstreamcli finds in the package's metainfo that are not accepted.
std::vector<std::string> PackagedMetainfoIssues() {
  char pattern[] = "/tmp/texscene-metainfo-XXXXXX";
  const int fd = mkstemp(pattern);
  if (fd < 0) return {"no scratch file for the metainfo"};
  close(fd);
  RunShell("dpkg-deb --fsys-tarfile '" + kPackage.string() +
           "' | tar -xO ./usr/share/metainfo/org.texscene.texscene.metainfo.xml >" + pattern);
  const metainfocheck::Validation validation = metainfocheck::Validate(pattern);
  unlink(pattern);
  return validation.refused;
}

TEST_F(PackageTest, LintianPedanticReportsNoTagBeyondTheAcceptedOnes) {
  const Result lintian =
      RunShell("lintian --pedantic --display-info --tag-display-limit 0 '" + kPackage.string() + "'");
  // 0: no errors; 2: lintian itself failed.
  EXPECT_NE(lintian.status, 2) << lintian.output;
  for (const std::string& line : Lines(lintian.output)) {
    // "X: texscene: tag [details]" with X one of Error, Warning, Info, Pedantic (N: is a note).
    if (line.size() < 3 || line.find_first_of("EWIP") != 0 || line.compare(1, 2, ": ") != 0) continue;
    EXPECT_NE(line[0], 'E') << line;
    std::istringstream words(line.substr(3));
    std::string package, tag;
    words >> package >> tag;
    if (tag == kMetainfoTag) {
      EXPECT_EQ(PackagedMetainfoIssues(), std::vector<std::string>{}) << line;
      continue;
    }
    EXPECT_TRUE(kAcceptedTags.contains(tag)) << line;
  }
}

// The package's files, unpacked into a scratch folder removed at the end.
class UnpackedPackage {
 public:
  UnpackedPackage() {
    std::string pattern = (fs::temp_directory_path() / "texscene-deb-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) root_ = pattern;
    RunShell("dpkg-deb -x '" + kPackage.string() + "' '" + root_.string() + "'");
  }
  ~UnpackedPackage() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  UnpackedPackage(const UnpackedPackage&) = delete;
  UnpackedPackage& operator=(const UnpackedPackage&) = delete;
  fs::path operator/(const std::string& path) const { return root_ / path; }

 private:
  fs::path root_;
};

// Depends holds what dpkg-shlibdeps on this system computes for the program (whatever this release
// names the libraries' packages), among them the packages of the libraries the program links itself,
// each with the version it needs where the library's symbols give one.
TEST_F(PackageTest, DependsOnThePackagesOfTheLibrariesItLinks) {
  const UnpackedPackage unpacked;
  const fs::path binary = unpacked / "usr/bin/texscene";
  ASSERT_TRUE(fs::exists(binary));
  const std::set<std::string> depends = DependsEntries(Field("Depends"));
  const std::set<std::string> computed = ShlibDepends(binary);
  ASSERT_FALSE(computed.empty()) << "dpkg-shlibdeps computed nothing for " << binary;
  for (const std::string& entry : computed) EXPECT_TRUE(depends.contains(entry)) << entry << " missing from Depends";
  // Nothing else but libGL's package: no library named by hand, none of the other toolkit.
  for (const std::string& entry : depends) {
    EXPECT_TRUE(computed.contains(entry) || entry == "libgl1") << entry << " in Depends is not the binary's";
  }

  std::map<std::string, std::string> computedByName;
  for (const std::string& entry : computed) computedByName[PackageName(entry)] = entry;
  struct Linked {
    const char* soname;
    bool versioned;
  };
  for (const Linked linked : {Linked{LibrariesOf(kToolkit).gtk, true}, Linked{LibrariesOf(kToolkit).gdk, true},
                              Linked{"libgdk_pixbuf-2.0.so.0", true},
                              Linked{"libglib-2.0.so.0", true}, Linked{"libX11.so.6", false},
                              Linked{"libc.so.6", true}, Linked{"libstdc++.so.6", true}}) {
    const std::string owner = OwnerOfLinkedLibrary(binary, linked.soname);
    ASSERT_FALSE(owner.empty()) << "no package holds " << linked.soname << " the program links";
    ASSERT_TRUE(computedByName.contains(owner)) << owner << " (" << linked.soname << ") missing from Depends";
    if (linked.versioned) {
      EXPECT_NE(computedByName[owner].find(" (>= "), std::string::npos) << computedByName[owner];
    }
  }
}

// The program built with one toolkit back end loads no library of the other, directly or through the
// libraries it links.
TEST_F(PackageTest, LinksItsOwnToolkitAndNotTheOther) {
  const UnpackedPackage unpacked;
  const fs::path binary = unpacked / "usr/bin/texscene";
  ASSERT_TRUE(fs::exists(binary));
  const std::string loaded = RunShell("ldd '" + binary.string() + "'", false).output;
  EXPECT_NE(loaded.find(std::string(LibrariesOf(kToolkit).gtk) + " => /"), std::string::npos) << loaded;
  for (const char* other : {LibrariesOf(kOtherToolkit).gtk, LibrariesOf(kOtherToolkit).gdk}) {
    EXPECT_EQ(loaded.find(other), std::string::npos) << loaded;
  }
}

// hardening-check's verdict on each line, "Stack protected" -> "yes".
std::map<std::string, std::string> HardeningVerdicts(const fs::path& binary) {
  std::map<std::string, std::string> verdicts;
  for (const std::string& line : Lines(RunShell("hardening-check '" + binary.string() + "'", false).output)) {
    const std::size_t colon = line.find(": ");
    if (line.rfind(" ", 0) != 0 || colon == std::string::npos) continue;
    verdicts[line.substr(1, colon - 1)] = line.substr(colon + 2);
  }
  return verdicts;
}

// The compile commands of the package's program, as its build recorded them (one line each in
// compile_commands.json), and the object file each wrote.
struct CompileCommand {
  std::string line;
  fs::path object;
};
std::vector<CompileCommand> ProgramCompileCommands() {
  std::vector<CompileCommand> commands;
  std::ifstream in(kPackageBuildDir / "compile_commands.json");
  for (std::string line; std::getline(in, line);) {
    if (line.find("\"command\":") == std::string::npos) continue;
    const std::size_t from = line.find(" -o ");
    if (from == std::string::npos) continue;
    const std::size_t to = line.find(' ', from + 4);
    if (to == std::string::npos) continue;
    commands.push_back({line, kPackageBuildDir / line.substr(from + 4, to - from - 4)});
  }
  return commands;
}

TEST_F(PackageTest, BinaryIsHardenedAndStrippedOfTheCompilerComment) {
  const UnpackedPackage unpacked;
  const fs::path binary = unpacked / "usr/bin/texscene";
  ASSERT_TRUE(fs::exists(binary));
  std::map<std::string, std::string> verdicts = HardeningVerdicts(binary);
  ASSERT_FALSE(verdicts.empty()) << RunShell("hardening-check '" + binary.string() + "'").output;
  for (const char* line :
       {"Position Independent Executable", "Stack protected", "Read-only relocations", "Immediate binding"}) {
    EXPECT_EQ(verdicts[line], "yes") << line;
  }
  EXPECT_EQ(verdicts["Fortify Source functions"].rfind("yes", 0), 0u) << verdicts["Fortify Source functions"];

  // Two lines hardening-check cannot answer "yes" to on this toolchain, whatever the flags:
  // - it knows the stack-clash probe loop only in an older compiler's form, and finds one only in a
  //   function whose frame is larger than a page, so every object must have been compiled with
  //   -fstack-clash-protection;
  // - the linker marks a binary IBT/SHSTK only when every object has the mark, and Debian 12's C
  //   library start files (Scrt1.o, crti.o, crtn.o) have none, so every object of ours must have it.
  const std::vector<CompileCommand> commands = ProgramCompileCommands();
  ASSERT_FALSE(commands.empty());
  // The package was built with CI set in the environment, as hosted CI has it: warnings stay warnings
  // (TEXSCENE_WERROR is off by default), and _FORTIFY_SOURCE is defined once.
  for (const CompileCommand& command : commands) {
    EXPECT_EQ(command.line.find("-Werror"), std::string::npos) << command.line;
    std::size_t fortify = 0;
    for (std::size_t at = command.line.find("_FORTIFY_SOURCE"); at != std::string::npos;
         at = command.line.find("_FORTIFY_SOURCE", at + 1)) {
      ++fortify;
    }
    EXPECT_EQ(fortify, 1u) << command.line;
  }
  if (verdicts["Stack clash protection"] != "yes") {
    EXPECT_EQ(verdicts["Stack clash protection"].rfind("unknown", 0), 0u)
        << verdicts["Stack clash protection"];
    for (const CompileCommand& command : commands) {
      EXPECT_NE(command.line.find(" -fstack-clash-protection "), std::string::npos) << command.line;
    }
  }
  if (verdicts["Control flow integrity"] != "yes") {
    const std::string startFiles = RunShell("readelf -n \"$(g++ -print-file-name=Scrt1.o)\"", false).output;
    EXPECT_EQ(startFiles.find("IBT, SHSTK"), std::string::npos) << "the C library's start files are marked";
    for (const CompileCommand& command : commands) {
      EXPECT_NE(RunShell("readelf -n '" + command.object.string() + "'", false)
                    .output.find("x86 feature: IBT, SHSTK"),
                std::string::npos)
          << command.object;
    }
  }

  const std::string sections = RunShell("readelf -SW '" + binary.string() + "'", false).output;
  EXPECT_EQ(sections.find(" .comment "), std::string::npos) << sections;
  EXPECT_EQ(sections.find(" .symtab "), std::string::npos) << sections;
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
  EXPECT_EQ(files.size(), 16u) << RunShell("dpkg -L texscene").output;
  EXPECT_TRUE(fs::exists("/usr/share/man/man1/texscene.1.gz"));
  // The installed program finds its German messages where the package put them.
  EXPECT_EQ(RunShell("LC_ALL=de_DE.UTF-8 /usr/bin/texscene --bogus").output,
            "texscene: unbekannte Option --bogus; \u00bbtexscene --help\u00ab gibt weitere Informationen\n");

  {
    driver::VirtualXServer server({"-noreset", "-screen", "0", "640x480x24", "+extension", "GLX"});
    const desktoplaunch::Run run =
        desktoplaunch::LaunchFromDesktopEntry("/usr/share/applications/texscene.desktop", server.Display());
    EXPECT_EQ(run.executable, "/usr/bin/texscene");
    EXPECT_EQ(run.workingDirectory, "/usr/share/texscene");
    EXPECT_EQ(scenepixels::Differences(run.area, desktoplaunch::SampleScene(server.Display()), false), "");
    EXPECT_TRUE(run.end.status.CleanExit()) << run.end.status.Describe();
    EXPECT_EQ(run.end.errors, "");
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
