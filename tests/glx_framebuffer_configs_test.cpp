// Reading a real screen's framebuffer configurations, on Xvfb servers of depths 15, 16, 24 and 30:
// the quick read (the usable configurations only, each read up to the first rule it breaks) holds
// exactly the configurations of the full read that can be used, in the server's order and with the
// same values, and so gives the same choice, with the sizes the captured lists' choice has (the ids are
// the server's own numbering, which moves between Mesa releases).
// The GLX functions are the system's own, linked (the program resolves its own at run time and hands
// them to the same reading functions).
// gtest first: Xlib defines None, a name gtest uses.
#include <gtest/gtest.h>
// clang-format off
#include <GL/glx.h>
#include <X11/Xlib.h>
// clang-format on

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "harness/framebuffer_table.h"
#include "platform/framebuffer_choice.h"
#include "platform/glx/framebuffer_configs.h"
#include "program_driver.h"

namespace platform::glx {
namespace {

struct ScreenCase {
  const char* label;
  int depth;
  // The sizes of the configuration chosen on it (its visual's depth, colour, depth and stencil buffers,
  // samples), as in tests/data/glx_configs.
  std::vector<int> chosen;
};

void PrintTo(const ScreenCase& c, std::ostream* out) {
  *out << c.label;
}

const ScreenCase kScreens[] = {
    {"Depth24", 24, {24, 8, 8, 8, 0, 24, 0, 0}},
    {"Depth30", 30, {30, 10, 10, 10, 0, 24, 0, 0}},
    // The only 8/8/8 configurations are the depth-32 ARGB visual's.
    {"Depth16", 16, {32, 8, 8, 8, 8, 24, 0, 0}},
    {"Depth15", 15, {32, 8, 8, 8, 8, 24, 0, 0}},
};

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};

class UsableConfigsTest : public testing::TestWithParam<ScreenCase> {};

TEST_P(UsableConfigsTest, HoldTheFullReadsUsableConfigurationsAndTheSameChoice) {
  const ScreenCase& screen = GetParam();
  driver::VirtualXServer server(
      {"-screen", "0", "640x480x" + std::to_string(screen.depth), "+extension", "GLX"});
  const std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(server.Display().c_str()));
  ASSERT_TRUE(display);
  const GLXConfigQueries queries{&::glXGetFBConfigs, &::glXGetFBConfigAttrib};

  const FramebufferConfigList full =
      ReadFramebufferConfigs(display.get(), DefaultScreen(display.get()), queries, false);
  const FramebufferConfigList usable =
      ReadFramebufferConfigs(display.get(), DefaultScreen(display.get()), queries, true);

  ASSERT_GT(full.configs.size(), 100u);
  EXPECT_EQ(usable.screenCount, full.configs.size());
  // The usable ones of the full read, in the server's order.
  std::vector<std::size_t> expected = RankFramebufferConfigs(full.configs);
  std::sort(expected.begin(), expected.end());
  ASSERT_EQ(usable.configs.size(), expected.size());
  ASSERT_EQ(usable.handles.size(), expected.size());
  EXPECT_LT(usable.configs.size(), full.configs.size() / 2) << "most of Mesa's list is passed over";
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(usable.handles[i], full.handles[expected[i]]) << i;
    EXPECT_EQ(usable.configs[i], full.configs[expected[i]]) << DescribeFramebufferConfig(usable.configs[i]);
  }

  const std::optional<std::size_t> quick = ChooseFramebufferConfig(usable.configs);
  const std::optional<std::size_t> slow = ChooseFramebufferConfig(full.configs);
  ASSERT_TRUE(quick && slow);
  EXPECT_EQ(usable.handles[*quick], full.handles[*slow]);
  const FramebufferConfig& c = usable.configs[*quick];
  EXPECT_EQ((std::vector<int>{c.visualDepth, c.red, c.green, c.blue, c.alpha, c.depth, c.stencil, c.samples}),
            screen.chosen)
      << DescribeFramebufferConfig(c);
}

INSTANTIATE_TEST_SUITE_P(Xvfb, UsableConfigsTest, testing::ValuesIn(kScreens),
                         [](const testing::TestParamInfo<ScreenCase>& info) { return info.param.label; });

}  // namespace
}  // namespace platform::glx
