// `cmake --install` of the real build tree into scratch folders: the program, the sample pictures, the
// desktop entry (checked with desktop-file-validate, its Path= naming the installed pictures without
// DESTDIR) and the hicolor icons.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A scratch folder, removed with everything in it.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "texscene-install-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

struct Result {
  int status = -1;
  std::string output;  // stdout and stderr together
};

Result RunShell(const std::string& command) {
  Result result;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  std::array<char, 4096> buffer{};
  while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
    result.output.append(buffer.data(), n);
  const int wait = pclose(pipe);
  result.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
  return result;
}

std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::uint32_t BigEndian32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
         std::uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
}

// The build tree is the folder the program was built in.
const fs::path kBuildDir = fs::path(TEXSCENE_BINARY).parent_path();
const fs::path kSourceDir = TEXSCENE_SOURCE_DIR;

struct InstallCase {
  const char* name;
  bool useDestdir;  // install into DESTDIR/prefix, with the prefix an absolute path of its own
};

class InstallTest : public testing::TestWithParam<InstallCase> {};

TEST_P(InstallTest, LaysOutProgramPicturesEntryAndIcons) {
  ASSERT_TRUE(fs::exists(kBuildDir / "cmake_install.cmake")) << kBuildDir << " is not the build tree";
  const ScratchFolder scratch;
  // A space in the prefix catches paths that are not quoted on their way into the entry.
  const fs::path prefix =
      GetParam().useDestdir ? fs::path("/opt/texscene test") : scratch.path() / "my prefix";
  const fs::path root = GetParam().useDestdir ? scratch.path() / "stage" / prefix.relative_path() : prefix;
  const std::string destdir = GetParam().useDestdir
                                  ? "DESTDIR=" + Quoted((scratch.path() / "stage").string()) + " "
                                  : std::string("env -u DESTDIR ");
  const Result install = RunShell(destdir + "cmake --install " + Quoted(kBuildDir.string()) + " --prefix " +
                                  Quoted(prefix.string()));
  ASSERT_EQ(install.status, 0) << install.output;
  if (GetParam().useDestdir) {
    EXPECT_FALSE(fs::exists(prefix)) << "DESTDIR was ignored";
  }

  struct stat program {};
  ASSERT_EQ(stat((root / "bin/texscene").c_str(), &program), 0);
  EXPECT_TRUE(program.st_mode & S_IXUSR);

  for (const char* picture : {"Wald.jpg", "baum.png", "project1.ico"}) {
    const fs::path installed = root / "share/texscene" / picture;
    ASSERT_TRUE(fs::exists(installed)) << installed;
    EXPECT_EQ(ReadBytes(installed), ReadBytes(kSourceDir / "assets" / picture)) << picture;
  }

  const fs::path entry = root / "share/applications/texscene.desktop";
  ASSERT_TRUE(fs::exists(entry));
  std::ifstream entryFile(entry);
  const std::string text{std::istreambuf_iterator<char>(entryFile), {}};
  EXPECT_NE(text.find("\nExec=texscene\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nIcon=texscene\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nPath=" + (prefix / "share/texscene").string() + "\n"), std::string::npos) << text;
  const Result validate = RunShell("desktop-file-validate " + Quoted(entry.string()));
  EXPECT_EQ(validate.status, 0) << validate.output;
  EXPECT_EQ(validate.output, "");

  for (int size : {16, 32, 48, 64, 128, 256}) {
    const std::string folder = std::to_string(size) + "x" + std::to_string(size);
    const fs::path icon = root / "share/icons/hicolor" / folder / "apps/texscene.png";
    const std::vector<std::uint8_t> png = ReadBytes(icon);
    ASSERT_GE(png.size(), 26u) << icon;
    EXPECT_EQ(std::vector<std::uint8_t>(png.begin(), png.begin() + 8),
              (std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}));
    EXPECT_EQ(BigEndian32(png, 16), static_cast<std::uint32_t>(size)) << icon << " width";
    EXPECT_EQ(BigEndian32(png, 20), static_cast<std::uint32_t>(size)) << icon << " height";
    EXPECT_EQ(png[25], 6) << icon << " is not RGBA";
  }
}

INSTANTIATE_TEST_SUITE_P(Prefixes, InstallTest,
                         testing::Values(InstallCase{"Prefix", false}, InstallCase{"DestdirAndPrefix", true}),
                         [](const testing::TestParamInfo<InstallCase>& info) { return info.param.name; });

}  // namespace
