// Hostile image files through the whole program: the real binary, started by the driver in a folder
// holding one hostile file under one of the three names it reads and the other two sample pictures,
// under an address-space limit (none under AddressSanitizer, which reserves terabytes of shadow). Each
// must pass in silence: the window comes up with no message box, the picture outside the turning icons
// is exactly what the program draws when that file is missing (the rest of the scene is drawn, the
// hostile texture holds no image; for the few files the decoder accepts after all, the picture outside
// that file's quad), and closing the window ends the program with status 0 and nothing on standard
// error.
#include "hostile/hostile_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "frame_waits.h"
#include "program_driver.h"
#include "support/build_tree.h"
#include "support/picture_files.h"
#include "support/private_display.h"
#include "support/scene_pixels.h"

namespace {

using driver::Image;
using driver::Milliseconds;
using hostile::Slot;

constexpr Milliseconds kTimeout(60000);
// The program's address space is about 650 MiB (GTK, Mesa's llvmpipe and its threads); the limit
// leaves room for a picture at the size cap (256 MiB decoded) and little more.
constexpr long kAddressSpaceLimit = 1536L * 1024 * 1024;

// A folder with the sample pictures of every slot but `slot`.
void CopyOtherSamples(const testpictures::TempDir& folder, Slot slot) {
  for (const Slot other : {Slot::Background, Slot::Tree, Slot::Icon}) {
    if (other == slot) continue;
    std::filesystem::copy_file(std::string(TEXSCENE_SOURCE_DIR "/assets/") + hostile::FileName(other),
                               folder.Path(hostile::FileName(other)));
  }
}

struct ProgramRun {
  Image area;                  // the GL area after the first frames
  int topLevelWindows = 0;     // mapped while it ran: 1 unless a message box came up
  driver::ExitStatus status;   // after WM_DELETE_WINDOW
  std::string errors, output;  // standard error and output
};

ProgramRun RunProgramIn(const std::string& folder) {
  driver::LaunchOptions options;
  options.workingDirectory = folder;
  options.display = PrivateDisplay();
  if (build_tree::Sanitized()) {
    options.program = build_tree::Program();
  } else {
    // prlimit sets the limit on itself and executes the program in its place (same process).
    options.program = "prlimit";
    options.arguments = {"--as=" + std::to_string(kAddressSpaceLimit), "--", build_tree::Program()};
  }
  driver::ProgramDriver program(options);
  ProgramRun run;
  framewaits::WaitForWindow(program, kTimeout);
  run.area = program.CaptureGLArea();
  run.topLevelWindows = program.TopLevelWindowsMapped();
  program.RequestClose();
  run.status = program.WaitForExitOrKill(kTimeout);
  run.errors = program.Stderr();
  run.output = program.Stdout();
  return run;
}

// What the program draws with the slot's file missing, once per slot.
const Image& WithoutFile(Slot slot) {
  static std::map<Slot, Image> pictures;
  if (!pictures.contains(slot)) {
    testpictures::TempDir folder;
    CopyOtherSamples(folder, slot);
    ProgramRun run = RunProgramIn(folder.Path(""));
    EXPECT_TRUE(run.status.CleanExit()) << run.status.Describe() << "; " << run.errors;
    pictures[slot] = std::move(run.area);
  }
  return pictures[slot];
}

class HostileFileTest : public testing::TestWithParam<hostile::Case> {};

TEST_P(HostileFileTest, PassesInSilenceAndTheRestOfTheSceneIsDrawn) {
  const hostile::Case& c = GetParam();
  const Image& expected = WithoutFile(c.slot);

  testpictures::TempDir folder;
  CopyOtherSamples(folder, c.slot);
  c.make(folder.Path(hostile::FileName(c.slot)));
  const ProgramRun run = RunProgramIn(folder.Path(""));

  EXPECT_EQ(run.topLevelWindows, 1) << "a message box came up";
  // A background the decoder accepts covers everything: then only silence and a clean exit are checked.
  if (!(c.decodes && c.slot == Slot::Background)) {
    EXPECT_EQ(scenepixels::Differences(run.area, expected, c.decodes && c.slot == Slot::Tree), "");
  }
  EXPECT_TRUE(run.status.CleanExit()) << run.status.Describe();
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(run.output, "");
}

INSTANTIATE_TEST_SUITE_P(Files, HostileFileTest, testing::ValuesIn(hostile::Cases()),
                         [](const testing::TestParamInfo<hostile::Case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
