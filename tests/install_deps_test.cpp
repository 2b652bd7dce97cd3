// tools/install-deps choosing what to install (--print: nothing is installed), against this system's
// own apt and its package lists, with a dpkg database and apt preferences of the test's own: of
// alternatives (a|b) the first installed, else the first apt has a candidate for (not where the
// archive has no such package, nor where a preference of priority -1 keeps it away); a line for one
// package (group:PACKAGE) only where that package is installed or taken; an error naming the
// alternatives when apt can install none. Then the real list on a system without GTK 2: what it asks
// for takes GTK 3, and apt could install all of it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>

#include "support/shell.h"

namespace fs = std::filesystem;

namespace {

using testshell::Result;
using testshell::RunShell;

const fs::path kSourceDir = TEXSCENE_SOURCE_DIR;

void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// A system as install-deps sees it: a dpkg database (the packages named installed, nothing else), apt
// preferences keeping the given patterns away, and this machine's package lists.
class System {
 public:
  System(const std::string& installed, const std::string& pinnedAway) {
    std::string pattern = (fs::temp_directory_path() / "texscene-install-deps-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    std::string status;
    std::istringstream names(installed);
    for (std::string name; names >> name;) {
      status += "Package: " + name +
                "\nStatus: install ok installed\nPriority: optional\nSection: misc\nMaintainer: none <none@invalid>\n"
                "Architecture: all\nVersion: 1.0\nDescription: installed here\n\n";
    }
    Write(root_ / "dpkg/status", status);
    Write(root_ / "preferences.d/pinned-away",
          pinnedAway.empty() ? "" : "Package: " + pinnedAway + "\nPin: version *\nPin-Priority: -1\n");
    Write(root_ / "apt.conf", "Dir::State::status \"" + (root_ / "dpkg/status").string() +
                                  "\";\nDir::Etc::Preferences \"" + (root_ / "preferences").string() +
                                  "\";\nDir::Etc::PreferencesParts \"" + (root_ / "preferences.d").string() +
                                  "\";\n");
  }
  ~System() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  System(const System&) = delete;
  System& operator=(const System&) = delete;

  // The environment that makes dpkg-query and apt see this system.
  std::string Environment() const {
    return "DPKG_ADMINDIR='" + (root_ / "dpkg").string() + "' APT_CONFIG='" + (root_ / "apt.conf").string() + "' ";
  }
  // install-deps with the given list of packages (tools/packages' form), beside a copy of it.
  Result InstallDeps(const std::string& list, const std::string& arguments) const {
    fs::create_directories(root_ / "tools");
    fs::copy_file(kSourceDir / "tools/install-deps", root_ / "tools/install-deps",
                  fs::copy_options::overwrite_existing);
    Write(root_ / "tools/packages", list);
    return RunShell(Environment() + "'" + (root_ / "tools/install-deps").string() + "' " + arguments, false);
  }
  Result Shell(const std::string& command) const { return RunShell(Environment() + command); }

 private:
  fs::path root_;
};

// Whether this system's apt has a candidate for each of the packages.
bool AptOffers(const std::string& packages) {
  const Result offered = RunShell("apt-cache policy " + packages +
                                  " | awk '/^[^ ]/ { n++ } /^  Candidate: [^(]/ { c++ } END { exit !(n && n == c) }'");
  return offered.status == 0;
}

// make, gzip, sed, tar, bzip2, xz-utils and diffutils are in every Debian release's archive. The group
// cross is one installed only when named.
const char* const kList =
    "# a list\n"
    "build    make|gzip sed\n"
    "build:make  tar   # where make is taken\n"
    "test     texscene-no-such-package|gzip\n"
    "test:sed bzip2\n"
    "cross    diffutils\n";

struct Case {
  const char* name;
  const char* installed;
  const char* pinnedAway;
  const char* arguments;
  const char* printed;  // one package a line
};
const Case kCases[] = {
    {"FirstAlternativeAptOffers", "", "", "build", "make\nsed\ntar\n"},
    {"NextWhereTheFirstIsPinnedAway", "", "make", "build", "gzip\nsed\n"},
    {"NextWhereTheArchiveHasNoFirst", "", "", "test", "gzip\n"},
    {"InstalledOneEvenWherePinnedAway", "make", "make", "build", "make\nsed\ntar\n"},
    {"InstalledSecondOverAnOfferedFirst", "gzip", "", "build", "gzip\nsed\n"},
    {"LineLeftOutWhereItsPackageIsNeither", "", "", "test", "gzip\n"},
    {"LineWhereItsPackageIsInstalled", "sed", "", "test", "gzip\nbzip2\n"},
    {"LineWhereItsPackageIsTakenByAnotherGroup", "", "", "build test", "make\nsed\ntar\ngzip\nbzip2\n"},
    {"EveryGroupEachPackageOnceAndAnExtraOne", "", "make", "xz-utils", "gzip\nsed\nbzip2\nxz-utils\n"},
    {"CrossOnlyWhenNamed", "", "", "build cross", "make\nsed\ntar\ndiffutils\n"},
};

class InstallDepsChoice : public testing::TestWithParam<Case> {};

TEST_P(InstallDepsChoice, PrintsWhatTheGroupsComeTo) {
  const Case& c = GetParam();
  static const bool offered = AptOffers("make gzip sed tar bzip2 diffutils");
  if (!offered) {
    GTEST_SKIP() << "this system's package lists lack one of make, gzip, sed, tar, bzip2, diffutils";
  }
  const System system(c.installed, c.pinnedAway);
  const Result printed = system.InstallDeps(kList, std::string("--print ") + c.arguments);
  EXPECT_EQ(printed.status, 0);
  EXPECT_EQ(printed.output, c.printed);
}

INSTANTIATE_TEST_SUITE_P(Lists, InstallDepsChoice, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(InstallDeps, NamesTheAlternativesWhenAptCanInstallNone) {
  const System system("", "make gzip");
  const Result printed = system.InstallDeps(kList, "--print build");
  EXPECT_EQ(printed.status, 1);
  const Result message = system.InstallDeps(kList, "--print build 2>&1 >/dev/null");
  EXPECT_NE(message.output.find("apt can install none of make, gzip"), std::string::npos) << message.output;
}

// The project's own list where GTK 2 is gone (every package of GTK 2's source pinned away, as a
// distribution without it): the build takes GTK 3's development files, and apt could install
// everything ./test asks for, which, before, stopped at GTK 2's development files.
TEST(InstallDeps, TheListTakesGtk3WhereGtk2IsGoneAndAptCanInstallAllOfIt) {
  if (!AptOffers("libgtk-3-dev")) GTEST_SKIP() << "this system's package lists have no GTK 3";
  const System system("", "libgtk2.0-*");
  std::ifstream in(kSourceDir / "tools/packages");
  const std::string list((std::istreambuf_iterator<char>(in)), {});
  const Result printed = system.InstallDeps(list, "--print build run package test");
  ASSERT_EQ(printed.status, 0) << printed.output;
  EXPECT_NE(("\n" + printed.output).find("\nlibgtk-3-dev\n"), std::string::npos) << printed.output;
  EXPECT_EQ(printed.output.find("libgtk2.0"), std::string::npos) << printed.output;

  std::string packages;
  for (char c : printed.output) packages += c == '\n' ? ' ' : c;
  const Result simulated = system.Shell("apt-get -s -q install --no-install-recommends " + packages);
  EXPECT_EQ(simulated.status, 0) << simulated.output;
  EXPECT_EQ(simulated.output.find("Inst libgtk2.0"), std::string::npos) << simulated.output;
}

}  // namespace
