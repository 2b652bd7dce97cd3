// The choice of the drawing area's framebuffer, as a pure function over lists of configurations: the
// real lists of Xvfb screens at depths 15, 16, 24 and 30 (captured by tools/glx_configs), lists like
// a GPU driver's, and the hard rules one by one.
#include "platform/framebuffer_choice.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "harness/framebuffer_table.h"

namespace platform {
namespace {

// Reads a captured table of tests/data/glx_configs/.
std::vector<FramebufferConfig> ReadTable(const std::string& name) {
  std::ifstream file(std::string(TEXSCENE_TEST_DATA_DIR) + "/glx_configs/" + name);
  if (!file) throw std::runtime_error("cannot read " + name);
  return ReadFramebufferConfigTable(file, name);
}

// What a screen's choice must be: its id and the sizes that matter to the program.
struct ScreenCase {
  const char* label;
  const char* table;
  int id;  // GLX_FBCONFIG_ID
  int visualDepth, red, green, blue, alpha, depth, stencil, samples;
};

void PrintTo(const ScreenCase& c, std::ostream* out) {
  *out << c.label;
}

// clang-format off
const ScreenCase kScreens[] = {
    // The exact request, and the very configuration the exact-match search chose on this screen before.
    {"Depth24TheExactRequest",     "xvfb-depth24.txt", 0x130, 24,  8,  8,  8, 0, 24, 0, 0},
    // 10/10/10 without alpha beats the depth-32 ARGB visual.
    {"Depth30TenBitsAChannel",     "xvfb-depth30.txt", 0x082, 30, 10, 10, 10, 0, 24, 0, 0},
    // The only 8/8/8 configurations are the depth-32 ARGB visual's; 5-6-5 has too few bits.
    {"Depth16TheArgbVisual",       "xvfb-depth16.txt", 0x372, 32,  8,  8,  8, 8, 24, 0, 0},
    {"Depth15TheArgbVisual",       "xvfb-depth15.txt", 0x376, 32,  8,  8,  8, 8, 24, 0, 0},
};
// clang-format on

class ScreenTest : public testing::TestWithParam<ScreenCase> {};

TEST_P(ScreenTest, ChoosesTheClosestConfigurationOfTheScreen) {
  const ScreenCase& want = GetParam();
  const std::vector<FramebufferConfig> configs = ReadTable(want.table);
  ASSERT_GT(configs.size(), 100u);
  const std::optional<std::size_t> chosen = ChooseFramebufferConfig(configs);
  ASSERT_TRUE(chosen);
  const FramebufferConfig& c = configs[*chosen];
  EXPECT_EQ(c.id, want.id) << DescribeFramebufferConfig(c);
  EXPECT_EQ((std::vector<int>{c.visualDepth, c.red, c.green, c.blue, c.alpha, c.depth, c.stencil, c.samples}),
            (std::vector<int>{want.visualDepth, want.red, want.green, want.blue, want.alpha, want.depth,
                              want.stencil, want.samples}));
  EXPECT_EQ(c.visualClass, VisualClass::TrueColour);
  EXPECT_TRUE(c.doubleBuffer && c.window && c.rgba && !c.stereo);
  EXPECT_EQ(c.caveat, ConfigCaveat::NoCaveat);
  EXPECT_EQ(c.auxBuffers + c.accumRed + c.accumGreen + c.accumBlue + c.accumAlpha, 0);

  // The order the control tries them in when a window or context fails: the choice first, then every
  // other usable configuration, each no closer than the one before it.
  const std::vector<std::size_t> order = RankFramebufferConfigs(configs);
  ASSERT_FALSE(order.empty());
  EXPECT_EQ(order.front(), *chosen);
  for (std::size_t i = 1; i < order.size(); ++i) {
    const std::size_t earlier = order[i - 1], later = order[i];
    // Taken as a list of two in the server's order, the earlier one of the order is chosen.
    const bool inServerOrder = earlier < later;
    const std::vector<FramebufferConfig> pair = inServerOrder ? std::vector{configs[earlier], configs[later]}
                                                              : std::vector{configs[later], configs[earlier]};
    EXPECT_EQ(ChooseFramebufferConfig(pair), std::optional<std::size_t>(inServerOrder ? 0 : 1))
        << "after " << DescribeFramebufferConfig(configs[earlier]) << ": "
        << DescribeFramebufferConfig(configs[later]);
  }
}

INSTANTIATE_TEST_SUITE_P(Xvfb, ScreenTest, testing::ValuesIn(kScreens),
                         [](const testing::TestParamInfo<ScreenCase>& info) { return info.param.label; });

// --- Made-up lists ------------------------------------------------------------------------------------

// A usable configuration: double-buffered TrueColor RGBA with a window visual; sizes as given.
FramebufferConfig Config(int id, int red, int green, int blue, int alpha, int depth, int stencil = 0,
                         int samples = 0) {
  FramebufferConfig c;
  c.id = id;
  c.visualId = 0x20 + id;
  c.visualDepth = alpha > 0 ? 32 : 24;
  c.visualClass = VisualClass::TrueColour;
  c.window = c.rgba = c.doubleBuffer = true;
  c.red = red;
  c.green = green;
  c.blue = blue;
  c.alpha = alpha;
  c.depth = depth;
  c.stencil = stencil;
  c.samples = samples;
  return c;
}

template <class Change>
FramebufferConfig With(FramebufferConfig c, Change change) {
  change(c);
  return c;
}

struct ListCase {
  const char* label;
  std::vector<FramebufferConfig> configs;
  std::optional<int> id;  // the chosen configuration's id; nullopt: none usable
};

void PrintTo(const ListCase& c, std::ostream* out) {
  *out << c.label;
}

const FramebufferConfig kExact = Config(9, 8, 8, 8, 0, 24);

// clang-format off
const ListCase kLists[] = {
    {"Empty", {}, std::nullopt},
    // A GPU driver that gives every configuration with a depth buffer an 8-bit stencil.
    {"OnlyStencil8", {Config(1, 8, 8, 8, 8, 24, 8), Config(2, 8, 8, 8, 0, 24, 8), Config(3, 8, 8, 8, 0, 16, 8)}, 2},
    // One whose every configuration has alpha: the nearest colour, then depth 24.
    {"OnlyAlpha8", {Config(1, 10, 10, 10, 2, 24), Config(2, 8, 8, 8, 8, 32), Config(3, 8, 8, 8, 8, 24)}, 3},
    // Extras beyond the request are multisample buffers only: the fewest samples.
    {"OnlyMultisampleExtras", {Config(1, 8, 8, 8, 0, 24, 0, 8), Config(2, 8, 8, 8, 0, 24, 0, 4), Config(3, 8, 8, 8, 0, 24, 0, 2)}, 3},
    // A stencil buffer costs less than multisampling, which changes what is drawn.
    {"StencilBeforeMultisample", {Config(1, 8, 8, 8, 0, 24, 0, 4), Config(2, 8, 8, 8, 0, 24, 8)}, 2},
    {"ExactWinsOverEverything", {Config(1, 10, 10, 10, 0, 24), Config(2, 8, 8, 8, 8, 24), Config(3, 8, 8, 8, 0, 32), kExact, Config(4, 8, 8, 8, 0, 24, 8)}, 9},
    {"ServerOrderOnATie", {Config(5, 8, 8, 8, 0, 24), Config(4, 8, 8, 8, 0, 24)}, 5},
    {"SlowOnlyWhenNothingElse", {With(kExact, [](auto& c) { c.caveat = ConfigCaveat::Slow; }), Config(1, 5, 6, 5, 0, 16)}, 1},
    {"SlowCaveatIsUsable", {With(kExact, [](auto& c) { c.caveat = ConfigCaveat::Slow; })}, 9},
    {"EightBitsBeforeFewerEvenWithAlpha", {Config(1, 5, 6, 5, 0, 24), Config(2, 8, 8, 8, 8, 24)}, 2},
    {"NoAlphaBeforeNearerColour", {Config(1, 8, 8, 8, 8, 24), Config(2, 10, 10, 10, 0, 24)}, 2},
    {"Nearest565Before555", {Config(1, 5, 5, 5, 0, 24), Config(2, 5, 6, 5, 0, 24)}, 2},
    {"DepthLargerBeforeSmaller", {Config(1, 8, 8, 8, 0, 16), Config(2, 8, 8, 8, 0, 32)}, 2},
    {"DepthNearestLarger", {Config(1, 8, 8, 8, 0, 32), Config(2, 8, 8, 8, 0, 16), Config(3, 8, 8, 8, 0, 28)}, 3},
    {"DepthBeforeExtras", {Config(1, 8, 8, 8, 0, 32), Config(2, 8, 8, 8, 0, 24, 8)}, 2},
    {"AccumulationIsAnExtra", {With(kExact, [](auto& c) { c.accumRed = c.accumGreen = c.accumBlue = 16; }), Config(1, 8, 8, 8, 0, 24, 0, 0)}, 1},
    {"AuxIsAnExtra", {With(kExact, [](auto& c) { c.auxBuffers = 1; }), Config(1, 8, 8, 8, 0, 24)}, 1},
    // The hard rules: each of these is passed over, however close it is otherwise.
    {"SingleBufferedNever", {With(kExact, [](auto& c) { c.doubleBuffer = false; })}, std::nullopt},
    {"DirectColorNever", {With(kExact, [](auto& c) { c.visualClass = VisualClass::DirectColour; })}, std::nullopt},
    {"StereoNever", {With(kExact, [](auto& c) { c.stereo = true; })}, std::nullopt},
    {"NonConformantNever", {With(kExact, [](auto& c) { c.caveat = ConfigCaveat::NonConformant; }), Config(1, 5, 6, 5, 0, 16)}, 1},
    {"NoDepthBufferNever", {Config(1, 8, 8, 8, 0, 0), Config(2, 5, 6, 5, 0, 16)}, 2},
    {"NotForWindowsNever", {With(kExact, [](auto& c) { c.window = false; })}, std::nullopt},
    {"NoVisualNever", {With(kExact, [](auto& c) { c.visualId = 0; })}, std::nullopt},
    {"NotRgbaNever", {With(kExact, [](auto& c) { c.rgba = false; })}, std::nullopt},
};
// clang-format on

class ListTest : public testing::TestWithParam<ListCase> {};

TEST_P(ListTest, ChoosesAsTheRankingSays) {
  const ListCase& list = GetParam();
  const std::optional<std::size_t> chosen = ChooseFramebufferConfig(list.configs);
  if (!list.id) {
    EXPECT_FALSE(chosen) << DescribeFramebufferConfig(list.configs[*chosen]);
    EXPECT_TRUE(RankFramebufferConfigs(list.configs).empty());
    return;
  }
  ASSERT_TRUE(chosen);
  EXPECT_EQ(list.configs[*chosen].id, *list.id) << DescribeFramebufferConfig(list.configs[*chosen]);
  EXPECT_EQ(RankFramebufferConfigs(list.configs).front(), *chosen);
}

INSTANTIATE_TEST_SUITE_P(Lists, ListTest, testing::ValuesIn(kLists),
                         [](const testing::TestParamInfo<ListCase>& info) { return info.param.label; });

}  // namespace
}  // namespace platform
