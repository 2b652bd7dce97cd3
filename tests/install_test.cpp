// `cmake --install` of the real build tree into scratch folders: the program, the sample pictures, the
// desktop entry (checked with desktop-file-validate; its Exec= and Path= name the installed binary and
// pictures by absolute paths without DESTDIR, a relative prefix included), the hicolor icons, the manual
// page (rendered by man without a warning), the copyright file and changelog (left out when the build
// is configured so: this tree, and a tree configured so for the purpose), and the AppStream metainfo
// (checked with appstreamcli). The installed program starts from its desktop entry through gio, with a
// launcher's standard PATH, which does not lead to it, and draws the scene from the installed pictures.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "harness/picture_files.h"
#include "support/build_tree.h"
#include "support/desktop_launch.h"
#include "support/metainfo_check.h"
#include "support/program_lines.h"
#include "support/scene_pixels.h"
#include "support/shell.h"
#include "support/test_tools.h"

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

using testshell::Result;
using testshell::RunShell;

std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::uint32_t BigEndian32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
         std::uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
}

// The build tree is the folder the program was built in.
const fs::path kBuildDir = fs::path(build_tree::Program()).parent_path();
const fs::path kSourceDir = TEXSCENE_SOURCE_DIR;
// Whether this build tree installs the copyright file and changelog (-DTEXSCENE_INSTALL_DOCS).
constexpr bool kInstallsDocs = TEXSCENE_INSTALLS_DOCS;

enum class Prefix {
  kAbsolute,  // an absolute prefix
  kDestdir,   // DESTDIR and an absolute prefix of its own
  kRelative,  // a relative prefix, taken from the folder the install runs in
};

struct InstallCase {
  const char* name;
  Prefix prefix;
};

// The value of `key` in the desktop entry's text; "" when it has none.
std::string EntryValue(const std::string& text, const std::string& key) {
  const std::size_t at = text.find("\n" + key + "=");
  if (at == std::string::npos) return "";
  const std::size_t start = at + key.size() + 2;
  return text.substr(start, text.find('\n', start) - start);
}

// Installs the build tree with `prefix` (relative: from within `scratch`); returns where the files are.
fs::path Install(const fs::path& scratch, Prefix kind, const fs::path& prefix) {
  std::string command;
  fs::path root = prefix;
  switch (kind) {
    case Prefix::kAbsolute:
      command = "env -u DESTDIR ";
      break;
    case Prefix::kDestdir:
      command = "DESTDIR=" + Quoted((scratch / "stage").string()) + " ";
      root = scratch / "stage" / prefix.relative_path();
      break;
    case Prefix::kRelative:
      command = "cd " + Quoted(scratch.string()) + " && env -u DESTDIR ";
      root = scratch / prefix;
      break;
  }
  const Result install = RunShell(command + "cmake --install " + Quoted(kBuildDir.string()) + " --prefix " +
                                  Quoted(prefix.string()));
  EXPECT_EQ(install.status, 0) << install.output;
  return root;
}

// The image/ MIME types of the installed gdk-pixbuf's formats that decode the kinds of picture the program
// reads, asked of gdk-pixbuf here: what the program should be offered for. A format serves a kind when it
// lists one of the kind's extensions, or the kind's own MIME type: gdk-pixbuf 2.44's glycin loaders list
// some formats without extensions (legacy-xpm names only image/x-xpixmap), and the program opens those.
std::set<std::string> PictureTypesOfThisGdkPixbuf() {
  struct Kind {
    std::set<std::string> extensions;
    std::string mimeType;
  };
  const Kind kinds[] = {
      {{"bmp"}, "image/bmp"},
      {{"xpm"}, "image/x-xpixmap"},
      {{"png"}, "image/png"},
      {{"pbm", "pgm", "ppm"}, "image/x-portable-anymap"},
      {{"ico", "cur"}, "image/x-icon"},
      {{"icns"}, "image/x-icns"},
      {{"jpeg", "jpg", "jpe", "jfif"}, "image/jpeg"},
      {{"tif", "tiff"}, "image/tiff"},
      {{"gif"}, "image/gif"},
  };
  const auto lists = [](gchar** listed, const auto& holds) {
    bool found = false;
    for (gchar** item = listed; item != nullptr && *item != nullptr; ++item) found = found || holds(*item);
    g_strfreev(listed);
    return found;
  };
  std::set<std::string> types;
  GSList* formats = gdk_pixbuf_get_formats();
  for (GSList* at = formats; at != nullptr; at = at->next) {
    auto* format = static_cast<GdkPixbufFormat*>(at->data);
    if (gdk_pixbuf_format_is_disabled(format)) continue;
    bool ours = false;
    for (const Kind& kind : kinds) {
      ours =
          ours ||
          lists(gdk_pixbuf_format_get_extensions(format),
                [&](const char* e) { return kind.extensions.contains(e); }) ||
          lists(gdk_pixbuf_format_get_mime_types(format), [&](const char* t) { return kind.mimeType == t; });
    }
    if (!ours) continue;
    gchar** mime = gdk_pixbuf_format_get_mime_types(format);
    for (gchar** t = mime; t != nullptr && *t != nullptr; ++t) {
      if (std::string(*t).starts_with("image/")) types.insert(*t);
    }
    g_strfreev(mime);
  }
  g_slist_free(formats);
  return types;
}

// A desktop entry's list ("a;b;"), each item ending in a semicolon; an item without one is named "?".
std::set<std::string> EntryTypes(const std::string& value) {
  std::set<std::string> types;
  std::size_t start = 0;
  for (std::size_t end; (end = value.find(';', start)) != std::string::npos; start = end + 1) {
    types.insert(value.substr(start, end - start));
  }
  if (start != value.size()) types.insert("?" + value.substr(start));
  return types;
}

class InstallTest : public testing::TestWithParam<InstallCase> {};

TEST_P(InstallTest, LaysOutProgramPicturesEntryIconsAndDocumentation) {
  ASSERT_TRUE(fs::exists(kBuildDir / "cmake_install.cmake")) << kBuildDir << " is not the build tree";
  const ScratchFolder scratch;
  // A space in the prefix catches paths that are not quoted on their way into the entry.
  const Prefix kind = GetParam().prefix;
  const fs::path prefix = kind == Prefix::kDestdir    ? fs::path("/opt/texscene test")
                          : kind == Prefix::kRelative ? fs::path("my prefix")
                                                      : scratch.path() / "my prefix";
  const fs::path root = Install(scratch.path(), kind, prefix);
  if (kind == Prefix::kDestdir) {
    EXPECT_FALSE(fs::exists(prefix)) << "DESTDIR was ignored";
  }
  // Where the files are for the system that runs them: without DESTDIR, absolute.
  const fs::path installed = kind == Prefix::kDestdir ? prefix : root;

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
  // Quoted for the space in the prefix.
  // %f: one file, from "Open with".
  EXPECT_EQ(EntryValue(text, "Exec"), "\"" + (installed / "bin/texscene").string() + "\" %f") << text;
  EXPECT_EQ(EntryValue(text, "Icon"), "texscene") << text;
  EXPECT_EQ(EntryValue(text, "Name"), "TexScene") << text;
  EXPECT_EQ(EntryValue(text, "Path"), (installed / "share/texscene").string()) << text;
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

  // The German messages, which the installed program finds beside its binary, whatever the prefix.
  EXPECT_EQ(ReadBytes(root / "share/locale/de/LC_MESSAGES/texscene.mo"),
            ReadBytes(kBuildDir / "locale/de/LC_MESSAGES/texscene.mo"));
  if (const std::string missing = testtools::MissingLocale("de_DE.UTF-8"); missing.empty()) {
    const Result german =
        RunShell("LC_ALL=de_DE.UTF-8 " + Quoted((root / "bin/texscene").string()) + " --bogus 2>&1");
    EXPECT_EQ(
        german.output,
        "texscene: unbekannte Option --bogus; \u00bbtexscene --help\u00ab gibt weitere Informationen\n");
  } else {
    std::cout << "skipped, the German messages: " << missing << "\n";
  }

  const std::vector<std::uint8_t> page = ReadBytes(root / "share/man/man1/texscene.1.gz");
  ASSERT_GE(page.size(), 10u);
  EXPECT_EQ(page[0], 0x1f);
  EXPECT_EQ(page[1], 0x8b);
  EXPECT_EQ(page[3] & 0x08, 0) << "gzip header names the file (gzip -n)";
  EXPECT_EQ(BigEndian32(page, 4), 0u) << "gzip header has a time stamp";
  EXPECT_EQ(page[8], 2) << "not compressed with gzip -9";
  // Unless this tree is configured for a distribution that installs its own (TEXSCENE_INSTALL_DOCS).
  if (kInstallsDocs) {
    EXPECT_EQ(ReadBytes(root / "share/doc/texscene/copyright"),
              ReadBytes(kSourceDir / "resources/copyright"));
    EXPECT_TRUE(fs::exists(root / "share/doc/texscene/changelog.gz"));
  } else {
    EXPECT_FALSE(fs::exists(root / "share/doc/texscene"))
        << "installed although TEXSCENE_INSTALL_DOCS is off";
  }

  // The metainfo software centres read: valid to AppStream's strictest check but for the homepage the
  // project does not have (support/metainfo_check.h), pointing at the entry, naming its developer.
  const fs::path metainfo = root / "share/metainfo/org.texscene.texscene.metainfo.xml";
  ASSERT_TRUE(fs::exists(metainfo));
  const metainfocheck::Validation appstream = metainfocheck::Validate(metainfo.string());
  EXPECT_EQ(appstream.refused, std::vector<std::string>{}) << appstream.output;
  std::ifstream metainfoFile(metainfo);
  const std::string metainfoText{std::istreambuf_iterator<char>(metainfoFile), {}};
  EXPECT_NE(metainfoText.find("<developer id=\"org.texscene\">\n    <name>The texscene authors</name>"),
            std::string::npos);
  EXPECT_NE(metainfoText.find("<launchable type=\"desktop-id\">texscene.desktop</launchable>"),
            std::string::npos);
  EXPECT_NE(metainfoText.find("<release version=\"" TEXSCENE_VERSION "\""), std::string::npos);

  // The picture types: the entry's and the metainfo's are those gdk-pixbuf's own list gives.
  const std::set<std::string> types = PictureTypesOfThisGdkPixbuf();
  EXPECT_EQ(EntryTypes(EntryValue(text, "MimeType")), types) << text;
  std::set<std::string> media;
  for (std::size_t at = 0; (at = metainfoText.find("<mediatype>", at)) != std::string::npos;) {
    at += std::strlen("<mediatype>");
    media.insert(metainfoText.substr(at, metainfoText.find('<', at) - at));
  }
  EXPECT_EQ(media, types) << metainfoText;
}

INSTANTIATE_TEST_SUITE_P(Prefixes, InstallTest,
                         testing::Values(InstallCase{"Prefix", Prefix::kAbsolute},
                                         InstallCase{"DestdirAndPrefix", Prefix::kDestdir},
                                         InstallCase{"RelativePrefix", Prefix::kRelative}),
                         [](const testing::TestParamInfo<InstallCase>& info) { return info.param.name; });

}  // namespace

namespace {

// The manual page as man shows it: no warning from man or groff, and the parts a user looks for.
TEST(ManualPage, RendersWithoutWarningsAndCoversTheProgram) {
  const Result page = RunShell("LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l " +
                               Quoted((kBuildDir / "texscene.1.gz").string()) + " 2>/dev/null");
  EXPECT_EQ(page.status, 0);
  const Result warnings = RunShell("LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l " +
                                   Quoted((kBuildDir / "texscene.1.gz").string()) + " >/dev/null");
  EXPECT_EQ(warnings.output, "");
  // Words as a reader sees them: justification and line breaks put more space between them.
  std::string text;
  for (char c : page.output) {
    const bool blank = c == ' ' || c == '\n';
    if (!blank || (!text.empty() && text.back() != ' ')) text += blank ? ' ' : c;
  }
  for (const char* part : {"NAME",
                           "texscene - show a forest",
                           "SYNOPSIS",
                           "DESCRIPTION",
                           "Wald.jpg",
                           "project1.ico",
                           "baum.png",
                           "OPTIONS",
                           "--help",
                           "--version",
                           "--display",
                           "-C dir, --directory=dir",
                           "-b file, --background=file",
                           "-i file, --icon=file",
                           "-t file, --tree=file",
                           "--fps",
                           "F11",
                           "GL_MAX_TEXTURE_SIZE",
                           "Open with",
                           "-v, --verbose",
                           "EXIT STATUS",
                           "Undefiniertes Format",
                           "FILES",
                           "ENVIRONMENT",
                           "DISPLAY",
                           "texscene " TEXSCENE_VERSION}) {
    EXPECT_NE(text.find(part), std::string::npos) << "\"" << part << "\" missing:\n" << page.output;
  }
}

// Installed under a prefix with a space, started from its desktop entry by gio with a launcher's
// standard PATH, which does not lead to it: the installed binary runs in the installed pictures' folder
// and draws what the build's program draws from the sample pictures.
TEST(InstalledProgram, StartsFromItsDesktopEntryAndDrawsTheInstalledPictures) {
  if (const std::string refused = desktoplaunch::LauncherCannotBeFollowed(); !refused.empty())
    GTEST_SKIP() << refused;
  const ScratchFolder scratch;
  const fs::path prefix = scratch.path() / "my prefix";
  Install(scratch.path(), Prefix::kAbsolute, prefix);
  driver::VirtualXServer server({"-noreset", "-screen", "0", "640x480x24", "+extension", "GLX"});

  const desktoplaunch::Run run = desktoplaunch::LaunchFromDesktopEntry(
      (prefix / "share/applications/texscene.desktop").string(), server.Display());

  EXPECT_EQ(run.executable, (prefix / "bin/texscene").string());
  EXPECT_EQ(run.workingDirectory, (prefix / "share/texscene").string());
  EXPECT_EQ(scenepixels::Differences(run.area, desktoplaunch::SampleScene(server.Display()), false), "");
  EXPECT_TRUE(run.end.status.CleanExit()) << run.end.status.Describe();
  EXPECT_EQ(ProgramLines(run.end.errors), "") << run.end.errors;

  // "Open with": a picture opened with the entry is the background, as with --background, the leaves and
  // the tree the installed ones.
  const ScratchFolder photos;
  const std::string photo = (photos.path() / "my photo.png").string();
  {
    std::ofstream out(photo, std::ios::binary);
    const testpictures::Bytes bytes = testpictures::Encode(testpictures::Quadrants(64, 32), "png");
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  const desktoplaunch::Run opened = desktoplaunch::LaunchFromDesktopEntry(
      (prefix / "share/applications/texscene.desktop").string(), server.Display(), photo);
  driver::Image asked;
  driver::LaunchOptions withBackground =
      ProgramIn(TEXSCENE_SOURCE_DIR "/assets", server.Display(), {"--background=" + photo});
  driver::RunOnce(withBackground, desktoplaunch::kTimeout,
                  [&asked](driver::ProgramDriver& program) { asked = program.CaptureGLArea(); });
  EXPECT_EQ(scenepixels::Differences(opened.area, asked, false), "");
  EXPECT_NE(scenepixels::Differences(opened.area, run.area, false), "") << "the picture was not opened";
  EXPECT_TRUE(opened.end.status.CleanExit()) << opened.end.status.Describe();
  EXPECT_EQ(opened.end.errors, "");

  // Started in a folder without the pictures, the installed program names the installed ones, quoted
  // for the shell (the prefix has a space).
  const ScratchFolder empty;
  driver::LaunchOptions options;
  options.program = (prefix / "bin/texscene").string();
  options.workingDirectory = empty.path().string();
  options.display = server.Display();
  driver::ProgramDriver program(options);
  program.WaitForWindow(desktoplaunch::kTimeout);
  program.RequestClose();
  EXPECT_TRUE(program.WaitForExitOrKill(desktoplaunch::kTimeout).CleanExit());
  const std::string pictures = (prefix / "share/texscene").string();
  EXPECT_EQ(ProgramLines(program.Stderr()),
            "texscene: none of Wald.jpg, project1.ico, baum.png in " + fs::canonical(empty.path()).string() +
                "; the sample pictures are in " + pictures + " (texscene -C " + Quoted(pictures) + ")\n");
}

}  // namespace

namespace {

// Configured with TEXSCENE_INSTALL_DOCS off, as a distribution that installs its own copyright file
// and changelog configures it, the install leaves share/doc/texscene out and installs the rest. The
// build's own texscene, picture types and metainfo are copied in, and its catalogues built, so that only
// the install rules are new.
TEST(InstallWithoutDocs, LeavesOutTheCopyrightFileAndChangelog) {
  const ScratchFolder scratch;
  const fs::path build = scratch.path() / "build";
  const Result configure =
      RunShell("cmake -S " + Quoted(kSourceDir.string()) + " -B " + Quoted(build.string()) +
               " -G Ninja -DBUILD_TESTING=OFF -DTEXSCENE_INSTALL_DOCS=OFF");
  ASSERT_EQ(configure.status, 0) << configure.output;
  const Result docs =
      RunShell("cmake --build " + Quoted(build.string()) + " --target texscene_docs texscene_catalogues");
  ASSERT_EQ(docs.status, 0) << docs.output;
  fs::copy_file(kBuildDir / "texscene", build / "texscene");
  for (const char* made : {"mime-types.txt", "org.texscene.texscene.metainfo.xml"}) {
    fs::copy_file(kBuildDir / made, build / made);
  }
  const fs::path prefix = scratch.path() / "prefix";
  const Result install = RunShell("env -u DESTDIR cmake --install " + Quoted(build.string()) + " --prefix " +
                                  Quoted(prefix.string()));
  ASSERT_EQ(install.status, 0) << install.output;
  EXPECT_FALSE(fs::exists(prefix / "share/doc/texscene/copyright"));
  EXPECT_FALSE(fs::exists(prefix / "share/doc/texscene/changelog.gz"));
  EXPECT_FALSE(fs::exists(prefix / "share/doc"));
  for (const char* file :
       {"bin/texscene", "share/man/man1/texscene.1.gz", "share/applications/texscene.desktop",
        "share/metainfo/org.texscene.texscene.metainfo.xml", "share/texscene/Wald.jpg"}) {
    EXPECT_TRUE(fs::exists(prefix / file)) << file;
  }
  // Its package target refuses to make a package without the copyright file.
  const Result package = RunShell("cd " + Quoted(build.string()) + " && cpack -G DEB");
  EXPECT_NE(package.status, 0) << package.output;
  EXPECT_NE(package.output.find("The package needs its copyright file and changelog"), std::string::npos)
      << package.output;
}

}  // namespace
