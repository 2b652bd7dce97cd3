// texscene: one window with a toolbar toggle above an OpenGL area that shows a textured scene.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>

#include "platform/error.h"
#include "platform/gl/fpu.h"
#include "platform/gl/gl.h"
#include "platform/gtk/application.h"
#include "platform/gtk/command_line.h"
#include "platform/gtk/messages.h"
#include "platform/picture/picture.h"
#include "platform/process/fatal_signals.h"
#include "platform/process/standard_descriptors.h"
#include "unit1.h"

// The application icon, built into the binary from resources/texscene.ico.
extern const unsigned char kAppIcon[];
extern const std::size_t kAppIconSize;

namespace {

// One option for each of the scene's pictures, under the picture's own option name (scene_pictures.h).
constexpr platform::FileOption kPictureOptions[] = {
    {"background", 'b', N_("Draw the background from FILE instead of Wald.jpg")},
    {"icon", 'i', N_("Draw the leaves from FILE instead of project1.ico")},
    {"tree", 't', N_("Draw the tree from FILE instead of baum.png")},
};

constexpr platform::ProgramInfo kProgram = {
    "texscene", TEXSCENE_VERSION,
    N_("Shows a forest with a grid of turning leaves and a tree in front, drawn with\n"
       "OpenGL and redrawn every 40 ms. The pictures are read from the working\n"
       "directory (or the one given with -C): Wald.jpg (the forest), project1.ico (the\n"
       "leaf) and baum.png (the tree); --background, --icon and --tree name other\n"
       "files, and a FILE argument is the background. The toggle button stops and\n"
       "restarts the leaves; F11 shows the window on the whole screen; closing the\n"
       "window ends the program."),
    kPictureOptions, "background"};

namespace fs = std::filesystem;

// Whether `folder` holds one of the scene's pictures, by their default names or by the ones in use.
bool HoldsAScenePicture(const fs::path& folder, bool defaultNames) {
  for (const ScenePicture& picture : ScenePictures.pictures) {
    std::error_code error;
    if (fs::exists(folder / (defaultNames ? picture.defaultFile : picture.fileName), error)) return true;
  }
  return false;
}

// The sample pictures' folder, relative to the binary's: an install's share/texscene (compiled in), or
// the one texscene.pictures beside a build tree's binary names (no build path in the program); or empty.
fs::path SamplePicturesFolder() {
  std::error_code error;
  const fs::path binary = fs::read_symlink("/proc/self/exe", error);
  if (error) return {};
  const fs::path here = binary.parent_path();
  std::string buildTree;
  std::ifstream note(here / "texscene.pictures");
  if (!std::getline(note, buildTree)) buildTree.clear();
  for (const std::string& relative : {std::string(TEXSCENE_INSTALLED_PICTURES), buildTree}) {
    if (relative.empty()) continue;
    fs::path folder = (here / relative).lexically_normal();  // not const: returned by moving
    if (HoldsAScenePicture(folder, true)) return folder;
  }
  return {};
}

// A path as a shell word that gives back its own bytes, whatever they are: as it is when it needs no
// quoting; in single quotes; with control characters, which a terminal would act on, in $'...' with
// octal escapes (bash, ksh, zsh and POSIX sh since 2024).
std::string ShellWord(const std::string& path) {
  if (!path.empty() && path.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                              "0123456789/._-+,:@%") == std::string::npos)
    return path;
  const bool controls = std::any_of(path.begin(), path.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
  std::string quoted = controls ? "$'" : "'";
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (!controls) {
      quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    } else if (byte < 0x20 || byte == 0x7F || c == '\\' || c == '\'') {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\%03o", byte);
      quoted += escape;
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// None of the scene's pictures in the working directory is a white scene that looks like a fault: say
// so. One picture found and the others missing is a scene the user made.
void ReportMissingPictures() {
  // By the names the pictures are opened with: the working directory's absolute path may be longer than
  // a path the system takes (PATH_MAX).
  if (HoldsAScenePicture(fs::path(), false)) return;
  std::error_code error;
  const fs::path here = fs::current_path(error);
  const std::string names = platform::DisplayName(ScenePictures.Names());
  const std::string where = error ? _("the working directory") : platform::DisplayName(here.string());
  const fs::path samples = SamplePicturesFolder();
  platform::PrintLine(
      samples.empty()
          ? platform::Format(_("texscene: none of %s in %s"), names.c_str(), where.c_str())
          : platform::Format(_("texscene: none of %s in %s; the sample pictures are in %s (texscene -C %s)"),
                             names.c_str(), where.c_str(), platform::DisplayName(samples.string()).c_str(),
                             platform::kVerbatim),
      // The command is pasted into a shell: its word is the folder's own bytes, not its display name.
      ShellWord(samples.string()));
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything opens a descriptor: with one of 0–2 closed, the X connection would take its place.
  platform::OpenClosedStandardDescriptors();
  platform::WatchFatalSignals();
  platform::gl::MaskFloatingPointExceptions();
  // --help, --version and a wrong command line end the program here, before any display is opened.
  const platform::CommandLine commandLine = platform::ParseCommandLine(argc, argv, kProgram);
  if (commandLine.exitStatus) return *commandLine.exitStatus;
  for (const platform::NamedFile& file : commandLine.files) {
    for (ScenePicture& picture : ScenePictures.pictures) {
      if (file.option == picture.option) ScenePictures.Choose(picture.part, file.fileName);
    }
  }
  if (commandLine.framesPerSecond) ReportFramesPerSecond = true;
  if (commandLine.verbose) {
    SetTextureFileReporter([](const TextureFileReport& report) {
      if (const std::string content = DescribeTextureFileContent(report); !content.empty())
        platform::PrintLine("texscene: " + content);
      platform::PrintLine("texscene: " + DescribeTextureFile(report));
    });
  } else if (!commandLine.files.empty()) {
    // A picture the user named is not passed over in silence: why it could not be decoded, in -v's words.
    // (One decoded but left out by the context, or the table, says so itself.)
    SetTextureFileReporter([](const TextureFileReport& report) {
      if (report.decoded || report.reason.empty()) return;
      for (const ScenePicture& picture : ScenePictures.pictures) {
        if (picture.chosen && picture.fileName == report.fileName) {
          platform::PrintLine("texscene: " + DescribeTextureFile(report));
          return;
        }
      }
    });
  }
  if (commandLine.verbose) {
    platform::SetPictureNoteReporter(
        [](const std::string& note) { platform::PrintLine("texscene: " + note); });
    platform::gl::SetGLContextReporter([](const platform::gl::GLContextFacts& facts) {
      for (const std::string& line : DescribeGLContext(facts)) platform::PrintLine("texscene: " + line);
    });
  }
  try {
    platform::GuiApplication application;
    if (commandLine.verbose) platform::PrintLine("texscene: toolkit: " + platform::GuiApplication::Toolkit());
    try {
      // Every window's icon, the message box's too, which can come before the form is shown.
      platform::GuiApplication::SetDefaultIconFromIcoData(kAppIcon, kAppIconSize);
    } catch (const platform::Error& error) {
      // The program works without its icon; say why it is missing and go on.
      platform::PrintLine(platform::Format(_("texscene: warning: %s"), error.what()));
    }
    application.CreateForm(Form1);
    ReportMissingPictures();
    platform::SetActivity(platform::Activity::kBetweenFrames);
    application.Run();
    platform::SetActivity(platform::Activity::kShutDown);
  } catch (const std::exception& error) {
    // The platform's errors and the standard library's alike: one line, then status 1.
    platform::PrintLine(std::string("texscene: ") + error.what());
    return 1;
  }
  return 0;
}
