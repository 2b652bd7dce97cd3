// The GL context is made current only on a window whose creation succeeded. On a Xinerama server of
// two 16-bit screens (Xephyr) the closest configurations' visuals make no window (BadMatch): the real
// program, with the libGL stand-in noting every glXMakeCurrent on a window the server does not have,
// tries the next configuration without making a context current on the window that failed (newer
// Mesa prints "failed to create drawable" for each such call).
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "harness/temp_dir.h"
#include "program_driver.h"
#include "support/build_tree.h"
#include "support/program_in.h"
#include "support/test_tools.h"

namespace {

using driver::VirtualXServer;

TEST(GLXContext, IsMadeCurrentOnlyOnAWindowWhoseCreationSucceeded) {
  const std::string missing = testtools::MissingProgram("Xephyr", "xserver-xephyr");
  if (!missing.empty()) GTEST_SKIP() << missing;
  // Xephyr shows its screens as windows on a host server of its own.
  VirtualXServer host(std::vector<std::string>{"-screen", "0", "1400x600x24"});
  VirtualXServer server("Xephyr",
                        std::vector<std::string>{"-screen", "640x480x16", "-screen", "640x480x16",
                                                 "+xinerama", "+extension", "GLX"},
                        std::map<std::string, std::string>{{"DISPLAY", host.Display()}});
  harness::TempDir work;
  // No pictures: no "Undefiniertes Format" box to close.
  driver::LaunchOptions options = ProgramIn(work.Path(""), server.Display(), {"-v"});
  options.setEnvironment = {{"LD_LIBRARY_PATH", build_tree::GlStandInDir()},
                            {"TEXSCENE_GL_LOG", work.Path("gl.log")}};
  driver::ProgramDriver program(options);
  program.WaitForWindow(kProgramTimeout);
  program.RequestClose();
  const driver::ExitStatus status = program.WaitForExitOrKill(kProgramTimeout);
  EXPECT_TRUE(status.CleanExit()) << status.Describe();

  const std::string errors = program.Stderr();
  // The case this is about: the first choice made no window, and a later one was taken.
  EXPECT_NE(errors.find(" configurations tried\n"), std::string::npos) << errors;
  std::ifstream log(work.Path("gl.log"));
  std::stringstream events;
  events << log.rdbuf();
  EXPECT_NE(events.str().find("gen "), std::string::npos) << "the stand-in was not used";
  EXPECT_EQ(events.str().find("current-on-missing-window"), std::string::npos) << events.str();
}

}  // namespace
