// Fitting the form's layout to its screen, as pure rules: the scale for a font resolution, the layout
// scaled, the size a caption needs inside a button, growth to the captions, placement on the screen.
#include "platform/gtk/form_layout.h"

#include <gtest/gtest.h>

#include "unit1.h"

namespace {

using namespace platform;

TEST(LayoutScale, QuarterStepsFrom120DpiOn) {
  const struct {
    double dpi, factor;
  } cases[] = {{0, 1},      {90, 1},    {96, 1},     {100.04, 1}, {110, 1}, {119.9, 1},
               {120, 1.25}, {144, 1.5}, {168, 1.75}, {192, 2},    {288, 3}};
  for (const auto& c : cases) EXPECT_EQ(LayoutScaleForDpi(c.dpi), c.factor) << c.dpi << " dpi";
}

TEST(LayoutScale, ScalesTheFormAndItsComponents) {
  const TFormLayout at192 = ScaleLayout(Form1Layout, 2.0);
  EXPECT_EQ((TRect{at192.left, at192.top, at192.width, at192.height}), (TRect{518, 160, 696, 708}));
  const TComponentLayout& toolBar = at192.components[1];
  const TComponentLayout& toggle = at192.components[2];
  EXPECT_EQ((TRect{toolBar.left, toolBar.top, toolBar.width, toolBar.height}), (TRect{0, 0, 696, 52}));
  EXPECT_EQ((TRect{toggle.left, toggle.top, toggle.width, toggle.height}), (TRect{2, 4, 180, 44}));
  EXPECT_EQ(at192.components[0].interval, 40u) << "the timer is no geometry";

  const TFormLayout at120 = ScaleLayout(Form1Layout, 1.25);  // 323.75, 442.5: to the nearest pixel
  EXPECT_EQ((TRect{at120.left, at120.top, at120.width, at120.height}), (TRect{324, 100, 435, 443}));
}

TEST(CaptionSize, TheSmallestSizeThatCutsNoRowOrColumnOfTheText) {
  const struct {
    const char* label;
    CaptionExtent extent;
    int size;
  } cases[] = {
      // Down, the default theme at 96 dpi: 17 rows of text with its pixels in rows 2 to 15, 8 pixels of
      // border: centred in 14 rows (two above cut off: empty ones), nothing is lost.
      {"down, default theme", {8, 17, 2, 14, false}, 22},
      {"down, wider border", {14, 17, 2, 14, false}, 28},
      {"down, pixels from the first row", {8, 17, 0, 17, false}, 25},
      // Across, an under-sized label keeps its left edge: only the right end of the ink counts; ink
      // outside the text's extent (a glyph's overhang) is not asked for.
      {"across", {10, 75, -1, 76, true}, 85},
      {"across, room to spare on the right", {10, 75, 0, 70, true}, 80},
  };
  for (const auto& c : cases) EXPECT_EQ(SizeShowingCaption(c.extent), c.size) << c.label;
}

TEST(GrowToContent, TheToggleAndItsToolBarGrowTheFormKeepsItsSize) {
  const TFormLayout grown = GrowToContent(Form1Layout, {{"ToggleBox1", TSize{91, 33}}});
  EXPECT_EQ((TRect{grown.left, grown.top, grown.width, grown.height}), (TRect{259, 80, 348, 354}));
  const TComponentLayout& toolBar = grown.components[1];
  const TComponentLayout& toggle = grown.components[2];
  EXPECT_EQ((TRect{toggle.left, toggle.top, toggle.width, toggle.height}), (TRect{1, 2, 91, 33}));
  EXPECT_EQ(toolBar.height, 37) << "2 above the toggle and 2 below, as drawn";
  EXPECT_EQ(toolBar.width, 348);

  // A caption that fits changes nothing.
  const TFormLayout same = GrowToContent(Form1Layout, {{"ToggleBox1", TSize{82, 20}}});
  EXPECT_EQ(same.components[2].width, 90);
  EXPECT_EQ(same.components[2].height, 22);
  EXPECT_EQ(same.components[1].height, 26);
}

TEST(PlaceOnScreen, OnTheScreenAndWhereTheLayoutSaysWithRoomEnough) {
  const struct {
    const char* label;
    TRect form, screen, placed;
  } cases[] = {
      {"room enough", {259, 80, 348, 354}, {0, 0, 1280, 1024}, {259, 80, 348, 354}},
      {"too small for the window", {259, 80, 348, 354}, {0, 0, 320, 240}, {0, 0, 320, 240}},
      {"too small for the place", {518, 160, 696, 708}, {0, 0, 1024, 768}, {328, 60, 696, 708}},
      {"a second monitor", {259, 80, 348, 354}, {1280, 0, 800, 600}, {1280, 80, 348, 354}},
  };
  for (const auto& c : cases) EXPECT_EQ(PlaceOnScreen(c.form, c.screen), c.placed) << c.label;
}

}  // namespace
