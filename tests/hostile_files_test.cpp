// Hostile image files through the whole program: the real binary, started by the driver in a folder
// holding one hostile file under one of the three names it reads and the other two sample pictures,
// under an address-space limit (what an ordinary run takes on this machine and room for a picture at
// the size cap; none under AddressSanitizer, which reserves terabytes of shadow, nor where the decoders
// run in processes of their own). Each must pass in silence: the window comes up with no message box,
// the picture outside the turning icons is exactly what the program draws when that file is missing
// (the rest of the scene is drawn, the hostile texture holds no image; for the few files the decoder
// accepts after all, the picture outside that file's quad), and closing the window ends the program
// with status 0 and nothing on standard error.
#include "hostile/hostile_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "harness/temp_dir.h"
#include "program_driver.h"
#include "support/build_tree.h"
#include "support/clean_exit.h"
#include "support/private_display.h"
#include "support/program_in.h"
#include "support/scene_pixels.h"

namespace {

using driver::Image;
using driver::Milliseconds;
using hostile::Slot;

constexpr Milliseconds kTimeout(60000);
// The address-space limit is what the program takes in an ordinary run on this machine, measured, plus
// room for a picture at the size cap: its decoded pixels, their conversion and the driver's copy of the
// texture (256 MiB each), and a little more. Measured, because the ordinary size depends on the machine:
// Mesa's llvmpipe starts a thread for each core, each with its stack and malloc's arena (about 650 MiB
// on 4 cores, 2.5 GiB on 15). A picture far beyond the cap would need gigabytes more.
constexpr long kRoomForTheSizeCap = 896L * 1024 * 1024;
#ifdef TEXSCENE_SANDBOXED_DECODERS
constexpr bool kDecodersInOtherProcesses = true;
#else
constexpr bool kDecodersInOtherProcesses = false;
#endif

// A folder with the sample pictures of every slot but `slot` (nullopt: of all three).
void CopyOtherSamples(const harness::TempDir& folder, std::optional<Slot> slot) {
  for (const Slot other : {Slot::Background, Slot::Tree, Slot::Icon}) {
    if (other == slot) continue;
    std::filesystem::copy_file(std::string(TEXSCENE_SOURCE_DIR "/assets/") + hostile::FileName(other),
                               folder.Path(hostile::FileName(other)));
  }
}

// VmPeak of a running process, in bytes (0 when it cannot be read).
long PeakAddressSpace(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmPeak:", 0) == 0) return std::strtol(line.c_str() + 7, nullptr, 10) * 1024;
  }
  return 0;
}

// The program's address space in an ordinary run with the three sample pictures and no limit, once
// the scene is drawn: measured once.
long OrdinaryAddressSpace() {
  static const long bytes = [] {
    harness::TempDir folder;
    CopyOtherSamples(folder, std::nullopt);
    driver::LaunchOptions options = ProgramIn(folder.Path(""), PrivateDisplay());
    long peak = 0;
    const driver::Outcome end = driver::RunOnce(options, kTimeout, [&peak](driver::ProgramDriver& program) {
      peak = PeakAddressSpace(program.Pid());
    });
    if (!end.status.CleanExit() || peak == 0) {
      throw std::runtime_error("the ordinary run: " + end.status.Describe() + ", VmPeak " +
                               std::to_string(peak));
    }
    return peak;
  }();
  return bytes;
}

struct ProgramRun {
  Image area;               // the GL area after the first frames
  int topLevelWindows = 0;  // mapped while it ran: 1 unless a message box came up
  driver::Outcome end;      // after WM_DELETE_WINDOW
};

ProgramRun RunProgramIn(const std::string& folder) {
  driver::LaunchOptions options;
  options.workingDirectory = folder;
  options.display = PrivateDisplay();
  // NOTE: where gdk-pixbuf decodes through glycin, the decoders run in processes of their own, which
  // would inherit a limit measured on the program; glycin bounds them itself.
  if (build_tree::Sanitized() || kDecodersInOtherProcesses) {
    options.program = build_tree::Program();
  } else {
    // prlimit sets the limit on itself and executes the program in its place (same process).
    options.program = "prlimit";
    options.arguments = {"--as=" + std::to_string(OrdinaryAddressSpace() + kRoomForTheSizeCap), "--",
                         build_tree::Program()};
  }
  ProgramRun run;
  run.end = driver::RunOnce(options, kTimeout, [&run](driver::ProgramDriver& program) {
    run.area = program.CaptureGLArea();
    run.topLevelWindows = program.TopLevelWindowsMapped();
  });
  return run;
}

// What the program draws with the slot's file missing, once per slot.
const Image& WithoutFile(Slot slot) {
  static std::map<Slot, Image> pictures;
  if (!pictures.contains(slot)) {
    harness::TempDir folder;
    CopyOtherSamples(folder, slot);
    ProgramRun run = RunProgramIn(folder.Path(""));
    EXPECT_TRUE(run.end.status.CleanExit()) << run.end.status.Describe() << "; " << run.end.errors;
    pictures[slot] = std::move(run.area);
  }
  return pictures[slot];
}

class HostileFileTest : public testing::TestWithParam<hostile::Case> {};

TEST_P(HostileFileTest, PassesInSilenceAndTheRestOfTheSceneIsDrawn) {
  const hostile::Case& c = GetParam();
  const Image& expected = WithoutFile(c.slot);

  harness::TempDir folder;
  CopyOtherSamples(folder, c.slot);
  c.make(folder.Path(hostile::FileName(c.slot)));
  const ProgramRun run = RunProgramIn(folder.Path(""));

  EXPECT_EQ(run.topLevelWindows, 1) << "a message box came up";
  // A background the decoder accepts covers everything: then only silence and a clean exit are checked.
  if (!(c.decodes && c.slot == Slot::Background)) {
    EXPECT_EQ(scenepixels::Differences(run.area, expected, c.decodes && c.slot == Slot::Tree), "");
  }
  ExpectCleanExit(run.end);
}

INSTANTIATE_TEST_SUITE_P(Files, HostileFileTest, testing::ValuesIn(hostile::Cases()),
                         [](const testing::TestParamInfo<hostile::Case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
